#pragma once
// Geometry of the main window: scale, window sizes and every control's place.
#include <cstdint>
#include <vector>

// A length in device-independent pixels at the given scale, rounded half away
// from zero.
int32_t scaledLength(float dip, float scale);

// Scale from the window's DPI (0 when unknown) or else the screen's LOGPIXELSX
// (0 or below when unknown).
float dpiScaleFrom(uint32_t windowDpi, int32_t screenDpi);

struct WindowSize {
    int32_t width = 0;
    int32_t height = 0;
};
WindowSize initialWindowSize(float scale);
WindowSize minimumTrackSize(float scale);

struct ControlRect {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Places every control for a client area of width by height; listItemHeight
// is the alternates list's item height (0 while unknown).
std::vector<ControlRect> layoutPositions(int32_t width, int32_t height, float scale, int32_t listItemHeight);
