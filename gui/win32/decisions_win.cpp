#include "decisions_win.h"

void previewTypedAddress(MainWindowState&) {}
void applyTypedAddress(MainWindowState&) {}
void useSelectedAlternate(MainWindowState&) {}
void markFocusedVerified(MainWindowState&) {}
