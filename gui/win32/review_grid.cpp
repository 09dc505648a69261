#include "review_grid.h"

void createGridColumns(HWND, float) {}
void rebuildDisplayedRows(MainWindowState&) {}
void fillGrid(MainWindowState&) {}
void updateTotals(MainWindowState&) {}
void updateSelectionCount(MainWindowState&) {}
void updateSelectedLabel(MainWindowState&) {}
void refreshGrid(MainWindowState&) {}
void showGridContextMenu(MainWindowState&, HWND, LPARAM) {}
void onGridItemChanged(MainWindowState&, const NMLISTVIEW&) {}
LRESULT onGridCustomDraw(MainWindowState&, NMLVCUSTOMDRAW&) { return 0; }
