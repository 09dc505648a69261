#pragma once
// "Run Port": the worker thread and its three messages.
#include <windows.h>

#include <string>

#include "main_window_state.h"
#include "model/records.h"

// Worker to window; lParam is a heap object that the window procedure takes over.
constexpr UINT WM_APP_LOG_LINE = WM_APP + 1;     // std::string*: one progress line
constexpr UINT WM_APP_PORT_RESULT = WM_APP + 2;  // PortResult*: the finished port
constexpr UINT WM_APP_PORT_ERROR = WM_APP + 3;   // std::string*: the failure's text

void runPortCommand(MainWindowState& state);
void portWorker(HWND window, PortInputs inputs);
void postLogLine(HWND window, const std::string& line);

LRESULT onLogLine(MainWindowState& state, std::string* line);
// Puts the new result on view; the saved decisions are offered after it by the caller.
LRESULT onPortResult(MainWindowState& state, HWND window, PortResult* result);
LRESULT onPortError(MainWindowState& state, HWND window, std::string* text);

// Frees the object of a worker message that will never be handled.
void discardWorkerMessage(UINT message, LPARAM lParam);
