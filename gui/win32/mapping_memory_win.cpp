/*
 * Saves and restores remembered mapping decisions in files under a per-user folder, one file for
 * each set of five input paths. saveMappingMemory writes the on-view result's decisions under
 * resultPaths. After a new port, offerReuseOfSavedMappings reads them back and, if the user
 * agrees, applies them and refreshes the grid.
 */
#include "mapping_memory_win.h"

#include <cstdlib>

#include "focused_views.h"
#include "log_panel.h"
#include "review_grid.h"

std::string mappingsFolder() {
    // An unset LOCALAPPDATA is passed on as an empty string.
    const char* localAppData = std::getenv("LOCALAPPDATA");
    char module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A full buffer means the path was cut; the folder rule then skips it.
    const std::string programPath(module, length <= MAX_PATH ? length : 0);
    const std::string folder = mappingsFolderFor(localAppData ? localAppData : "", programPath);
    // The result is not checked; a folder that already exists is simply reused.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string mappingMemoryPath(const InputPaths& paths) { return mappingsFolder() + mappingMemoryFileName(paths); }

bool loadMappingMemory(const InputPaths& paths, std::vector<SavedMapping>& records) {
    return readMappingFile(mappingMemoryPath(paths), paths, records);
}

void saveMappingMemory(MainWindowState& state) {
    if (!state.result) return;
    // Keyed by the files the result came from: the boxes may name others by now.
    const InputPaths& paths = state.resultPaths;
    // With no result, or any of the five paths empty, nothing is written.
    if (anyPathEmpty(paths)) return;
    const std::string path = mappingMemoryPath(paths);
    // A failed write only adds a warning to the log; nothing is thrown.
    if (!writeMappingFile(path, mappingFileText(paths, state.result->results)))
        appendWarning(state, mappingSaveFailedText(path));
}

void offerReuseOfSavedMappings(MainWindowState& state, HWND owner) {
    if (!state.result) return;
    std::vector<SavedMapping> records;
    if (!loadMappingMemory(state.resultPaths, records) || records.empty()) return;
    const size_t count = records.size();
    const int answer =
        MessageBoxA(owner, reuseQuestionText(count).c_str(), kReuseCaption, MB_YESNO | MB_ICONQUESTION);
    // Any answer but Yes leaves the result unchanged; the number of records offered is still
    // logged.
    if (answer != IDYES) {
        appendLog(state, reuseDeclinedText(count));
        return;
    }
    const ReuseCounts counts = applySavedMappings(*state.result, records);
    refreshGrid(state);
    updateSelectedLabel(state);
    appendLog(state, reuseAppliedText(counts));
}
