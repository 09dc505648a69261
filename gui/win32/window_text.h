#pragma once
// Reading a control's text.
#include <windows.h>

#include <string>

// The control's whole text.
std::string windowText(HWND control);
