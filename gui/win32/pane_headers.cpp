#include "pane_headers.h"

void refreshPaneHeaders(MainWindowState&) {}
void trackPaneCarets(MainWindowState&) {}
