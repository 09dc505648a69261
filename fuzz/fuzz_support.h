#pragma once
// Shared helpers of the fuzz targets.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// A scratch file for readers that take a path; one per target process.
inline std::string scratchPath(const char* name) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/orvelle-fuzz.XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir + "/" + name;
}

inline std::string writeScratch(const char* name, const uint8_t* data, size_t size) {
    const std::string path = scratchPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

} // namespace fuzzsupport
