#pragma once
// Views of the focused row: panes, call sites, alternates.
#include <windows.h>

#include <cstdint>

#include "main_window_state.h"

void previewCandidate(MainWindowState& state, int32_t index);
void stepCallSite(MainWindowState& state, bool forward);
