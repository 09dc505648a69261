#pragma once
// Remembered decisions: saving after a decision, offering them after a port.
#include <windows.h>

#include <string>
#include <vector>

#include "main_window_state.h"
#include "mapping_memory.h"

// Folder of the memory files, ending in a backslash; created (one level) at every call.
std::string mappingsFolder();
std::string mappingMemoryPath(const InputPaths& paths);
// True when the file of these paths exists and its header names them.
bool loadMappingMemory(const InputPaths& paths, std::vector<SavedMapping>& records);

// Rewrites the file of the result's own five paths (resultPaths) from the result on view.
void saveMappingMemory(MainWindowState& state);
// After a new result: asks whether to put the decisions saved for its five paths back on it.
void offerReuseOfSavedMappings(MainWindowState& state, HWND owner);
