#pragma once
// Small helpers shared by the test programs.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace testsupport {

inline std::string sourcePath(const std::string& relative) { return std::string(ORVELLE_SOURCE_DIR) + "/" + relative; }

// A fresh, empty folder under the system's temporary folder; removed by the destructor.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::random_device rd;
        std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
        for (;;) {
            path = std::filesystem::temp_directory_path() / ("orvelle-test-" + std::to_string(gen()));
            if (std::filesystem::create_directory(path)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
