#pragma once
// Shared helpers of the fuzz targets.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

// A scratch folder for readers that take a path; one per target process,
// in memory where the system has such a folder, removed when the process
// ends normally. The name is never freed, so that the exit handler can still
// read it.
inline const std::string& scratchFolder() {
    static const std::string* const dir = [] {
        std::error_code ec;
        std::string tmpl = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        tmpl += "/orvelle-fuzz.XXXXXX";
        const char* d = mkdtemp(&tmpl[0]);
        if (!d) std::abort();
        const std::string* name = new std::string(d);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return name;
    }();
    return *dir;
}

inline std::string scratchPath(const char* name) { return scratchFolder() + "/" + name; }

inline std::string writeScratch(const char* name, const uint8_t* data, size_t size) {
    const std::string path = scratchPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    return path;
}

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

} // namespace fuzzsupport
