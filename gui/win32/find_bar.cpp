#include "find_bar.h"

void updateFindStatus(MainWindowState&, FindSide, bool) {}
void findStep(MainWindowState&, FindSide, bool) {}
void showPaneContextMenu(MainWindowState&, HWND, HWND, LPARAM) {}
