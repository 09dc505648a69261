#pragma once
// The review grid: filter, cells, totals, selection and its context menu.
#include <windows.h>
#include <commctrl.h>

#include "main_window_state.h"

void createGridColumns(HWND listView, float dpiScale);
void rebuildDisplayedRows(MainWindowState& state);
void fillGrid(MainWindowState& state);
void updateTotals(MainWindowState& state);
void updateSelectionCount(MainWindowState& state);
void updateSelectedLabel(MainWindowState& state);
void refreshGrid(MainWindowState& state);
void showGridContextMenu(MainWindowState& state, HWND owner, LPARAM lParam);

// List-view notifications of the grid (WM_NOTIFY from control 1022).
void onGridItemChanged(MainWindowState& state, const NMLISTVIEW& change);
LRESULT onGridCustomDraw(MainWindowState& state, NMLVCUSTOMDRAW& draw);
