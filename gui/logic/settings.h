#pragma once
// The five input paths the window remembers between runs, and their file.
#include <string>

struct InputPaths {
    std::string xdfPath;
    std::string srcBinPath;
    std::string srcListingPath;
    std::string dstBinPath;
    std::string dstListingPath;
};

// Byte-for-byte equality of all five fields (case and blanks count).
bool samePaths(const InputPaths& a, const InputPaths& b);

// Where the settings file lives. localAppData is the value of LOCALAPPDATA
// (empty when unset); programPath is the running program's own path as the
// system reported it (empty when unknown). folder is the one the caller must
// create before use; it is empty when nothing is to be created.
struct SettingsLocation {
    std::string folder;
    std::string file;
};
SettingsLocation settingsLocation(const std::string& localAppData, const std::string& programPath);

// Reads the first five lines of the file at path; missing lines stay empty,
// one trailing CR per line is dropped. An unreadable file gives five empty texts.
InputPaths loadSettings(const std::string& path);

// True when the file at path can be opened for reading.
bool settingsFileExists(const std::string& path);

// Writes the five paths through a temporary file in the same folder that then
// replaces the old file, reads them back and compares. On failure returns
// false with the reason in error; the old file is then left as it was.
bool writeSettingsVerified(const std::string& path, const InputPaths& paths, std::string& error);

// The log lines of the settings file.
std::string firstRunText(const std::string& path);
std::string emptySettingsText(const std::string& path);
std::string loadedSettingsText(const std::string& path);
std::string savedSettingsText(const std::string& reason, const std::string& path);
std::string notSavedWarningText(const std::string& reason, const std::string& error);
