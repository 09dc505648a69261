#include "mapping_memory_win.h"

void offerReuseOfSavedMappings(MainWindowState&, HWND) {}
void saveMappingMemory(MainWindowState&) {}
