#pragma once
// Pane headers: active-pane marker and the address under the caret.
#include <windows.h>

#include "main_window_state.h"

void refreshPaneHeaders(MainWindowState& state);
// The caret timer's step over the four panes (WM_TIMER, timer id 1).
void trackPaneCarets(MainWindowState& state);
