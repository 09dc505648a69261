#pragma once
// Remembered decisions: saving after a decision, offering them after a port.
#include <windows.h>

#include "main_window_state.h"

void offerReuseOfSavedMappings(MainWindowState& state, HWND owner);
// Rewrites the file of the current five paths from the result on view.
void saveMappingMemory(MainWindowState& state);
