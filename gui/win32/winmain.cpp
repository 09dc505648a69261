/*
 * Program entry: sets DPI awareness and common controls before registering the window class and
 * creating the window. Exits 1 when creation fails, 0 after the message loop ends.
 */
#include <windows.h>

#include "main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    setProcessDpiAwareness();
    initCommonControls();
    registerMainWindowClass(instance);
    HWND window = createMainWindow(instance);
    if (!window) return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    runMessageLoop();
    return 0;
}
