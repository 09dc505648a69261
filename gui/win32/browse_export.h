#pragma once
// Browse buttons and the two exports.
#include <windows.h>

#include <string>

#include "main_window_state.h"

// File-type filters as double-NUL-terminated lists.
std::string xdfFileFilter();
std::string binaryFileFilter();
std::string listingFileFilter();

void browseForFile(MainWindowState& state, HWND box, const std::string& filter, bool mustExist);
void exportPortedXdf(MainWindowState& state);
void exportReportCsv(MainWindowState& state);
