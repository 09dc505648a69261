#pragma once
// Creation of the main window's controls, its fonts, and their placement.
#include <windows.h>

#include <string>
#include <vector>

#include "main_window_state.h"

HWND makeButton(MainWindowState& state, int id, const char* caption);
HWND makeLabel(MainWindowState& state, int id, const char* caption);
HWND makeEdit(MainWindowState& state, int id, DWORD extraStyle);
HWND makeCheckBox(MainWindowState& state, int id, const char* caption, bool checked);
HWND makePane(MainWindowState& state, int id);
// The grid's seven columns.
void createGridColumns(HWND listView, float dpiScale);

// Every control, in creation order, with its handle kept in the state.
void createControls(MainWindowState& state);

// Every control id, in creation order.
const std::vector<int>& controlIdsInCreationOrder();

struct WindowFonts {
    HFONT monoFont = nullptr;
    HFONT uiFont = nullptr;
    HFONT boldFont = nullptr;
    HFONT largeBoldFont = nullptr;
};
WindowFonts createWindowFonts(float dpiScale);
void deleteWindowFonts(const WindowFonts& fonts);
// The font of the group a control was created in.
HFONT fontForControl(const MainWindowState& state, int id);

float queryDpiScale(HWND window);
void layoutControls(HWND window, MainWindowState& state);

// Where a control's context menu opens: at the pointer, or at the control's
// centre when the menu was opened from the keyboard.
POINT contextMenuPoint(HWND control, LPARAM lParam);
