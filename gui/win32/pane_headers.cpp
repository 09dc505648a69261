/*
 * Maps the four listing pane ids to their pane and header windows, marks the active pane of each
 * side in its header, and shows the address under the caret. refreshPaneHeaders rewrites all four
 * headers without an address when the active pane changes. trackPaneCarets, run by the caret
 * timer, updates only the focused pane's header and, for the destination data pane, the
 * manual-address box. The last caret offset of each pane, kept in the state, stops a header from
 * being rewritten while its caret stands still.
 */
#include "pane_headers.h"

#include "control_ids.h"

HWND paneHandle(const MainWindowState& state, int paneId) {
    switch (paneId) {
    case IDC_SRC_DATA_PANE: return state.srcDataPane;
    case IDC_DST_DATA_PANE: return state.dstDataPane;
    case IDC_SRC_CODE_PANE: return state.srcCodePane;
    case IDC_DST_CODE_PANE: return state.dstCodePane;
    default: return nullptr;
    }
}

HWND paneHeaderHandle(const MainWindowState& state, int paneId) {
    switch (paneId) {
    case IDC_SRC_DATA_PANE: return state.srcDataHeader;
    case IDC_DST_DATA_PANE: return state.dstDataHeader;
    case IDC_SRC_CODE_PANE: return state.srcCodeHeader;
    case IDC_DST_CODE_PANE: return state.dstCodeHeader;
    default: return nullptr;
    }
}

// Compares the window of each described pane id with the handle in turn; a null handle returns
// nullptr at once.
const PaneDescription* describePane(const MainWindowState& state, HWND pane) {
    if (!pane) return nullptr;
    for (int i = 0; i < paneDescriptionCount(); ++i) {
        const PaneDescription& description = paneDescriptions()[i];
        if (paneHandle(state, description.paneId) == pane) return &description;
    }
    return nullptr;
}

namespace {

bool isActivePane(const MainWindowState& state, const PaneDescription& description) {
    HWND pane = paneHandle(state, description.paneId);
    HWND active = description.sourceSide ? state.activeSrcPane : state.activeDstPane;
    // The null check stops a side that has no active pane yet from matching a pane whose handle is
    // also null.
    return active != nullptr && active == pane;
}

} // namespace

void setPaneHeaderText(HWND header, const std::string& caption, uint32_t address, bool active, bool sourceSide) {
    SetWindowTextA(header, paneHeaderText(caption, address, active, sourceSide).c_str());
}

void refreshPaneHeaders(MainWindowState& state) {
    for (int i = 0; i < paneDescriptionCount(); ++i) {
        const PaneDescription& description = paneDescriptions()[i];
        HWND header = paneHeaderHandle(state, description.paneId);
        // Address 0 gives the header text with no address part.
        setPaneHeaderText(header, description.caption, 0, isActivePane(state, description), description.sourceSide);
        // Repaint both, so that the active pane's colours follow at once.
        InvalidateRect(header, nullptr, TRUE);
        // Invalidating the pane as well makes it repaint with its new active or inactive colours.
        InvalidateRect(paneHandle(state, description.paneId), nullptr, TRUE);
    }
}

// The selection start from EM_GETSEL serves as the caret. For example, a caret that stays at
// offset 120 over two timer ticks updates the header once; on the second tick the comparison
// returns early.
void trackPaneCaret(MainWindowState& state, HWND pane, bool destinationSide, bool fillManualAddress,
                    uint32_t& lastCaret, HWND header, const std::string& caption) {
    if (!state.result) return;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(pane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const uint32_t caret = static_cast<uint32_t>(start);
    if (caret == lastCaret) return;
    lastCaret = caret;
    const Listing& listing = destinationSide ? state.result->dstListing : state.result->srcListing;
    const uint32_t address = addressAtCaret(listing, caret);
    // The header is always drawn as active, since only the focused pane is tracked; the side flag
    // is the opposite of destinationSide.
    setPaneHeaderText(header, caption, address, true, !destinationSide);
    // An address of 0 from addressAtCaret leaves the manual box as it is.
    if (fillManualAddress && address != 0) SetWindowTextA(state.manualAddrBox, formatHex(address).c_str());
}

void trackPaneCarets(MainWindowState& state) {
    if (!state.result) return;
    HWND focus = GetFocus();
    // When no window of this thread has focus, nothing is tracked.
    if (!focus) return;
    for (int i = 0; i < paneDescriptionCount(); ++i) {
        const PaneDescription& description = paneDescriptions()[i];
        HWND pane = paneHandle(state, description.paneId);
        // lastCaret is indexed by the description's position i, so paneDescriptions must list the
        // panes in the order used by lastCaret.
        if (pane != focus) continue;
        // Only the destination data pane fills the "Manual addr:" box.
        trackPaneCaret(state, pane, !description.sourceSide, description.paneId == IDC_DST_DATA_PANE,
                       state.lastCaret[static_cast<size_t>(i)], paneHeaderHandle(state, description.paneId),
                       description.caption);
    }
}
