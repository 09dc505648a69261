#pragma once
// Views of the focused row: its line, the panes, call sites, alternates.
#include <windows.h>

#include <cstdint>

#include "listing/listing.h"
#include "main_window_state.h"

// The focused-row line (1025).
void updateSelectedLabel(MainWindowState& state);
// Makes displayedRows[index] the focused row and fills every view.
void focusRow(MainWindowState& state, int32_t index);
// No focused row: the state at window creation, with the alternates list,
// the call-site and match-quality lines and the focused-row line to match.
void clearFocusedRow(MainWindowState& state);

void fillAlternatesList(MainWindowState& state, const AddrResult& addr);
void previewCandidate(MainWindowState& state, int32_t index);

void showSourceCodeRef(MainWindowState& state);
void showCandidateCallSite(MainWindowState& state);
void stepCallSite(MainWindowState& state, bool forward);

void highlightAddressLine(HWND pane, const Listing& listing, uint32_t address);
void scrollLineToCenter(HWND pane, uint32_t offset);
void resetPaneScroll(HWND pane);
