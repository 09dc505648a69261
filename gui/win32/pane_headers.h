#pragma once
// Pane headers: active-pane marker and the address under the caret.
#include <windows.h>

#include <cstdint>
#include <string>

#include "caret_logic.h"
#include "main_window_state.h"

// The pane or header window of a pane id (1037 to 1040); nullptr for other ids.
HWND paneHandle(const MainWindowState& state, int paneId);
HWND paneHeaderHandle(const MainWindowState& state, int paneId);
// The description of a pane window, or nullptr when it is none of the four.
const PaneDescription* describePane(const MainWindowState& state, HWND pane);

// All four headers from the active panes, without cursor parts.
void refreshPaneHeaders(MainWindowState& state);
void setPaneHeaderText(HWND header, const std::string& caption, uint32_t address, bool active, bool sourceSide);
// The caret step for one pane: when its caret moved, the header shows the
// address under it, and with fillManualAddress the "Manual addr:" box too.
void trackPaneCaret(MainWindowState& state, HWND pane, bool destinationSide, bool fillManualAddress,
                    uint32_t& lastCaret, HWND header, const std::string& caption);
// The caret timer's step over the four panes (WM_TIMER, timer id 1).
void trackPaneCarets(MainWindowState& state);
