/*
 * Connects the settings file with the window's five path boxes. settingsFilePath works out the
 * location again on each call from LOCALAPPDATA and the program path, creating the folder if
 * needed. Start-up loading fills the boxes and records the loaded paths as last saved.
 * saveSettingsIfChanged compares the boxes with that record, so unchanged paths are never
 * rewritten.
 */
#include "settings_win.h"

#include <cstdlib>

#include "log_panel.h"
#include "window_text.h"

// An unset LOCALAPPDATA is passed on as empty text. CreateDirectoryA's result is not checked, so a
// folder that already exists is no obstacle.
std::string settingsFilePath() {
    const char* localAppData = std::getenv("LOCALAPPDATA");
    char module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A full buffer means the path was cut; the location rule then skips it.
    const std::string programPath(module, length <= MAX_PATH ? length : 0);
    const SettingsLocation location = settingsLocation(localAppData ? localAppData : "", programPath);
    if (!location.folder.empty()) CreateDirectoryA(location.folder.c_str(), nullptr);
    return location.file;
}

InputPaths loadSettings() { return loadSettings(settingsFilePath()); }

bool writeSettingsVerified(const InputPaths& paths, std::string& error) {
    return writeSettingsVerified(settingsFilePath(), paths, error);
}

InputPaths readPathBoxes(const MainWindowState& state) {
    InputPaths paths;
    paths.xdfPath = windowText(state.xdfPathBox);
    paths.srcBinPath = windowText(state.srcBinPathBox);
    paths.srcListingPath = windowText(state.srcListingPathBox);
    paths.dstBinPath = windowText(state.dstBinPathBox);
    paths.dstListingPath = windowText(state.dstListingPathBox);
    return paths;
}

// A write is skipped only when an earlier save or load is on record with the same paths. After a
// failed write the record is left as it was, so the next call tries again. The reason text goes
// into the log or warning line.
void saveSettingsIfChanged(MainWindowState& state, const std::string& reason) {
    const InputPaths current = readPathBoxes(state);
    if (state.lastSavedValid && samePaths(current, state.lastSavedPaths)) return;
    std::string error;
    if (writeSettingsVerified(current, error)) {
        state.lastSavedPaths = current;
        state.lastSavedValid = true;
        appendLog(state, savedSettingsText(reason, settingsFilePath()));
    } else {
        appendWarning(state, notSavedWarningText(reason, error));
    }
}

// A missing file only logs the first run and leaves lastSavedValid untouched, so the first save
// always writes.
void loadSettingsAtStartup(MainWindowState& state) {
    const std::string path = settingsFilePath();
    if (!settingsFileExists(path)) {
        appendLog(state, firstRunText(path));
        return;
    }
    const InputPaths loaded = loadSettings(path);
    const InputPaths empty;
    // A file that loads as all-empty paths is reported and otherwise treated like no settings.
    if (samePaths(loaded, empty)) {
        appendLog(state, emptySettingsText(path));
        return;
    }
    // Each path box is paired with its loaded field so the five can be handled in one loop.
    const std::pair<HWND, const std::string*> boxes[] = {
        {state.xdfPathBox, &loaded.xdfPath},       {state.srcBinPathBox, &loaded.srcBinPath},
        {state.srcListingPathBox, &loaded.srcListingPath}, {state.dstBinPathBox, &loaded.dstBinPath},
        {state.dstListingPathBox, &loaded.dstListingPath},
    };
    for (const auto& box : boxes) {
        // An empty field leaves its box as it is rather than blanking it.
        if (!box.second->empty()) SetWindowTextA(box.first, box.second->c_str());
    }
    state.lastSavedPaths = loaded;
    state.lastSavedValid = true;
    appendLog(state, loadedSettingsText(path));
}
