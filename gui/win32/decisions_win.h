#pragma once
// The single-row decision buttons.
#include <windows.h>

#include "main_window_state.h"

void previewTypedAddress(MainWindowState& state);   // "Preview" (1047)
void applyTypedAddress(MainWindowState& state);     // "Apply Address" (1048)
void useSelectedAlternate(MainWindowState& state);  // "Use Selected Alternate" (1049)
void markFocusedVerified(MainWindowState& state);   // "Mark Verified As-Is" (1050)
