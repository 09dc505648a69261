/*
 * Locates, reads and writes the small text file that keeps the five input paths, one per line in a
 * fixed order, and builds the log lines about it. writeSettingsVerified writes the whole file
 * through writeFileSafely. It then reads the file back with loadSettings and compares the result
 * with samePaths. The writer's line order and the reader's field list must therefore stay the
 * same.
 */
#include "settings.h"

#include <exception>
#include <fstream>

#include "support/safe_file.h"

bool samePaths(const InputPaths& a, const InputPaths& b) {
    return a.xdfPath == b.xdfPath && a.srcBinPath == b.srcBinPath && a.srcListingPath == b.srcListingPath &&
           a.dstBinPath == b.dstBinPath && a.dstListingPath == b.dstListingPath;
}

// With LOCALAPPDATA set, the file goes in its own subfolder, which the caller creates. Otherwise
// the file sits next to the program and the folder is left empty. A program path without any
// slash, or no path at all, leaves a bare file name relative to the current directory.
SettingsLocation settingsLocation(const std::string& localAppData, const std::string& programPath) {
    SettingsLocation location;
    if (!localAppData.empty()) {
        location.folder = localAppData + "\\Orvelle\\";
        location.file = location.folder + "settings.ini";
        return location;
    }
    // The system cuts a path that does not fit its 260-character buffer.
    if (!programPath.empty() && programPath.size() < 260) {
        // Both separators are accepted, and the kept directory ends in its separator, so the file
        // name is appended directly.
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
    // This order is the line order: a file with two lines fills xdfPath and srcBinPath and leaves
    // the other three empty.
    std::string* fields[] = {&paths.xdfPath, &paths.srcBinPath, &paths.srcListingPath, &paths.dstBinPath,
                             &paths.dstListingPath};
    for (std::string* field : fields) {
        std::string line;
        if (!std::getline(in, line)) break;
        // Only one CR is removed per line, so a line ending in two keeps one.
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

// The bytes a text-mode stream writes for these lines: Windows stores every
// line feed as CR LF.
std::string textModeBytes(const std::string& text) {
#ifdef _WIN32
    std::string bytes;
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
#else
    return text;
#endif
}

} // namespace

bool writeSettingsVerified(const std::string& path, const InputPaths& paths, std::string& error) {
    const std::string text = paths.xdfPath + '\n' + paths.srcBinPath + '\n' + paths.srcListingPath + '\n' +
                             paths.dstBinPath + '\n' + paths.dstListingPath + '\n';
    // A temporary file in the same folder replaces the old one at once, so a
    // failure at any step leaves the old settings whole.
    try {
        writeFileSafely(path, textModeBytes(text));
    } catch (const std::exception& e) {
        // rfind from position 0 tests only for the prefix. Any other exception message is reported
        // as a partial write.
        const bool cannotOpen = std::string(e.what()).rfind("cannot open output file: ", 0) == 0;
        error = (cannotOpen ? "could not open for write: " : "write failed partway through: ") + path;
        return false;
    }
    // A path holding a line feed is split over two lines when read back, shifting the later
    // fields. The comparison then fails, and the save is reported as failed.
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
