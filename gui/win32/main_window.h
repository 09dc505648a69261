#pragma once
// The main window: process set-up, class, window procedure and pane subclass.
#include <windows.h>

#include "main_window_state.h"

constexpr char kMainWindowClass[] = "OrvelleMainWindow";

// Per-monitor DPI awareness when the system offers it, else system awareness.
void setProcessDpiAwareness();
void initCommonControls();
void registerMainWindowClass(HINSTANCE instance);
// The top-level window at its start size and title; nullptr when it cannot be made.
HWND createMainWindow(HINSTANCE instance);
// Runs until WM_QUIT.
void runMessageLoop();

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window's state, or nullptr before WM_CREATE and after WM_DESTROY.
MainWindowState* mainWindowState(HWND window);

void subclassPane(HWND pane, MainWindowState* state);
LRESULT CALLBACK paneSubclassProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
