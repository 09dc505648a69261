#pragma once
// The log panel (1012): its intro, clearing it, and appending lines.
#include <string>

#include "main_window_state.h"

// The intro text that the panel shows after window creation.
void showLogIntro(MainWindowState& state);
void clearLog(MainWindowState& state);
// One line at the end, followed by CR LF; the panel scrolls to it.
void appendLog(MainWindowState& state, const std::string& text);
void appendWarning(MainWindowState& state, const std::string& text);
