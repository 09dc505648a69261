/*
 * Reads a control's whole text into a buffer sized from the control's reported length, returning
 * an empty string when there is no text or the read fails.
 */
#include "window_text.h"

#include <vector>

std::string windowText(HWND control) {
    const int length = GetWindowTextLengthA(control);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(control, buffer.data(), length + 1);
    return std::string(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}
