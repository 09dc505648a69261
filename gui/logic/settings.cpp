#include "settings.h"

#include <cstdio>
#include <fstream>

bool samePaths(const InputPaths& a, const InputPaths& b) {
    return a.xdfPath == b.xdfPath && a.srcBinPath == b.srcBinPath && a.srcListingPath == b.srcListingPath &&
           a.dstBinPath == b.dstBinPath && a.dstListingPath == b.dstListingPath;
}

SettingsLocation settingsLocation(const std::string& localAppData, const std::string& programPath) {
    SettingsLocation location;
    if (!localAppData.empty()) {
        location.folder = localAppData + "\\Orvelle\\";
        location.file = location.folder + "settings.ini";
        return location;
    }
    // The system cuts a path that does not fit its 260-character buffer.
    if (!programPath.empty() && programPath.size() < 260) {
        const size_t slash = programPath.find_last_of("\\/");
        const std::string dir = slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
        location.file = dir + "orvelle_settings.ini";
        return location;
    }
    location.file = "orvelle_settings.ini";
    return location;
}

InputPaths loadSettings(const std::string& path) {
    InputPaths paths;
    std::ifstream in(path);
    if (!in.is_open()) return paths;
    std::string* fields[] = {&paths.xdfPath, &paths.srcBinPath, &paths.srcListingPath, &paths.dstBinPath,
                             &paths.dstListingPath};
    for (std::string* field : fields) {
        std::string line;
        if (!std::getline(in, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        *field = line;
    }
    return paths;
}

bool settingsFileExists(const std::string& path) {
    std::ifstream in(path);
    return in.is_open();
}

namespace {

// Puts the new file in place of the old one. Where rename cannot replace an
// existing file (the Windows C runtime), the old one goes first.
bool replaceFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    std::remove(to.c_str());
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool writeSettingsVerified(const std::string& path, const InputPaths& paths, std::string& error) {
    // Written beside the file first, so that a failed write leaves the old
    // settings intact.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::out | std::ios::trunc);
        if (!out.is_open()) {
            error = "could not open for write: " + path;
            return false;
        }
        out << paths.xdfPath << '\n'
            << paths.srcBinPath << '\n'
            << paths.srcListingPath << '\n'
            << paths.dstBinPath << '\n'
            << paths.dstListingPath << '\n';
        out.flush();
        out.close();
        if (out.fail()) {
            std::remove(temp.c_str());
            error = "write failed partway through: " + path;
            return false;
        }
    }
    if (!replaceFile(temp, path)) {
        std::remove(temp.c_str());
        error = "could not open for write: " + path;
        return false;
    }
    const InputPaths readBack = loadSettings(path);
    if (!samePaths(readBack, paths)) {
        error = "read-back after save did not match what was written (path: " + path + ")";
        return false;
    }
    return true;
}

std::string firstRunText(const std::string& path) {
    return "No saved settings found yet (first run?) - will be created at: " + path;
}

std::string emptySettingsText(const std::string& path) { return "Settings file exists but was empty: " + path; }

std::string loadedSettingsText(const std::string& path) { return "Loaded saved file paths from: " + path; }

std::string savedSettingsText(const std::string& reason, const std::string& path) {
    return "Settings saved and verified (" + reason + ") -> " + path;
}

std::string notSavedWarningText(const std::string& reason, const std::string& error) {
    return "settings NOT saved (" + reason + ") - " + error;
}
