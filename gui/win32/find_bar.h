#pragma once
// The source and destination find bars and the pane context menu.
#include <windows.h>

#include "find_logic.h"
#include "main_window_state.h"

void updateFindStatus(MainWindowState& state, FindSide side, bool stepped);
void findStep(MainWindowState& state, FindSide side, bool next);
void showPaneContextMenu(MainWindowState& state, HWND owner, HWND pane, LPARAM lParam);
