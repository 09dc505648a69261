#include "support/input_path.h"

#include <exception>
#include <filesystem>
#include <system_error>

bool isFolderPath(const std::string& path) {
    try {
        std::error_code ignored;
        return std::filesystem::is_directory(std::filesystem::path(path), ignored);
    } catch (const std::exception&) {
        return false;
    }
}
