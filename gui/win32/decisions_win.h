#pragma once
// The decision buttons and the grid's batch actions.
#include <windows.h>

#include <cstdint>
#include <string>

#include "main_window_state.h"

void previewTypedAddress(MainWindowState& state);   // "Preview" (1047)
void applyTypedAddress(MainWindowState& state);     // "Apply Address" (1048)
void useSelectedAlternate(MainWindowState& state);  // "Use Selected Alternate" (1049)
void markFocusedVerified(MainWindowState& state);   // "Mark Verified As-Is" (1050)

// Makes the focused row's address MANUAL with this destination.
void applyManualMapping(MainWindowState& state, uint32_t address, const std::string& reason);
void markSelectedVerified(MainWindowState& state, HWND owner);
void markSelectedNotApplicable(MainWindowState& state, HWND owner);
