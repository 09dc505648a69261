#pragma once
// The review grid: filter, cells, totals, selection and its context menu.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <set>
#include <vector>

#include "main_window_state.h"
#include "review_rows.h"

// The six confidence boxes and the search box as they stand.
RowFilter readRowFilter(const MainWindowState& state);
// Recomputes displayedRows; the focused row is found again by its item and
// entry, and cleared with its views when it is no longer displayed.
void rebuildDisplayedRows(MainWindowState& state);
void fillGrid(MainWindowState& state);
void updateTotals(MainWindowState& state);
void updateSelectionCount(MainWindowState& state);
void refreshGrid(MainWindowState& state);

std::vector<int32_t> selectedRowIndices(const MainWindowState& state);
std::set<uint32_t> selectedRowAddresses(const MainWindowState& state);
void reselectRows(MainWindowState& state, const std::set<uint32_t>& addresses);

// Shows the batch-action menu; the chosen item's id (5001 to 5004), or 0 for none.
int showGridContextMenu(MainWindowState& state, HWND owner, LPARAM lParam);

// List-view notifications of the grid (WM_NOTIFY from control 1022).
void onGridItemChanged(MainWindowState& state, const NMLISTVIEW& change);
LRESULT onGridCustomDraw(MainWindowState& state, NMLVCUSTOMDRAW& draw);
