/*
 * Answers two questions input readers ask before reading: whether a path is a folder, and whether
 * a 64-bit byte count fits a size limit.
 */
#include "support/input_path.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

bool isFolderPath(const std::string& path) {
    try {
        std::error_code ignored;
        // The error_code overload reports failures through ignored, so a missing path gives false.
        return std::filesystem::is_directory(std::filesystem::path(path), ignored);
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t sizeInMemory(uint64_t bytes, const std::string& path, std::size_t limit) {
    if (bytes > static_cast<uint64_t>(limit)) throw std::runtime_error("file too large to read: " + path);
    return static_cast<std::size_t>(bytes);
}
