#pragma once
// Remembered decisions: saving after a decision, offering them after a port.
#include <windows.h>

#include "main_window_state.h"

void offerReuseOfSavedMappings(MainWindowState& state, HWND owner);
