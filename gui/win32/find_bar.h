#pragma once
// The source and destination find bars and the pane context menu.
#include <windows.h>

#include <string>
#include <vector>

#include "find_logic.h"
#include "main_window_state.h"

bool rebuildFindMatches(MainWindowState& state, FindSide side);
void updateFindStatus(MainWindowState& state, FindSide side, bool stepped);
void findStep(MainWindowState& state, FindSide side, bool next);

std::string paneDisplayName(const MainWindowState& state, HWND pane);

struct PaneMenuItem {
    UINT id = 0;
    std::string text;
    bool enabled = false;
};
// The items of a pane's context menu, in order; selected receives the
// selection that items 5005 and 5006 would search for.
std::vector<PaneMenuItem> paneContextMenuItems(const MainWindowState& state, HWND pane, std::string& selected);
// What items 5005 (source side) and 5006 do: search the whole selection in target.
void searchSelectionInPane(MainWindowState& state, FindSide side, HWND target, const std::string& selected);
void showPaneContextMenu(MainWindowState& state, HWND owner, HWND pane, LPARAM lParam);
