#include "focused_views.h"

void previewCandidate(MainWindowState&, int32_t) {}
void stepCallSite(MainWindowState&, bool) {}
