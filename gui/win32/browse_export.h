#pragma once
// Browse buttons and the two exports.
#include <windows.h>

#include <string>

#include "export_logic.h"
#include "main_window_state.h"

// One Browse button: the chosen file goes into the box and the settings are saved.
void browseForFile(MainWindowState& state, HWND box, const std::string& filter, bool mustExist);
void exportPortedXdf(MainWindowState& state);  // command 1052
void exportReportCsv(MainWindowState& state);  // command 1053
