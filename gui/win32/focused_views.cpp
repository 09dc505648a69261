/*
 * Fills the views that follow the focused grid row: the source and destination listing panes, the
 * code panes that show references, the alternates list and the labels. focusRow resolves the row's
 * address result, shows its source line and first source reference, then previews the first
 * candidate if there is one. previewCandidate shows that candidate in the destination panes and
 * the manual address box. Call-site stepping moves through evidence, destination references or
 * source references, as the step logic decides. Every line highlight goes through
 * highlightAddressLine, which selects the line and scrolls it to the pane's middle.
 */
#include "focused_views.h"

#include <string>

#include "focused_views_logic.h"
#include "review_rows.h"

namespace {

// A null control is skipped, so views the window lacks are left alone.
void setText(HWND control, const std::string& text) {
    if (control) SetWindowTextA(control, text.c_str());
}

// A move with touch false leaves the pane as it is. reset scrolls to the top instead of
// highlighting an address.
void applyPaneMove(HWND pane, const Listing& listing, const PaneMove& move) {
    if (!move.touch || !pane) return;
    if (move.reset)
        resetPaneScroll(pane);
    else
        highlightAddressLine(pane, listing, move.address);
}

}  // namespace

void updateSelectedLabel(MainWindowState& state) {
    if (state.focusedRowLabel)
        SetWindowTextA(state.focusedRowLabel,
                       selectedLabelText(state.displayedRows, state.focusedRow, state.focusedResult,
                                         state.previewedCandidate)
                           .c_str());
}

// Resets every field that focusRow sets, so no pointer into the result outlives the focus.
void clearFocusedRow(MainWindowState& state) {
    state.focusedRow = -1;
    state.focusedResult = nullptr;
    state.previewedCandidate = nullptr;
    state.callSiteIndex = 0;
    state.srcCodeRefs.clear();
    state.srcCodeRefIndex = 0;
    state.dstCodeRefs.clear();
    state.dstCodeRefIndex = 0;
    if (state.alternatesList) SendMessageA(state.alternatesList, LB_RESETCONTENT, 0, 0);
    setText(state.callSiteLabel, "");
    setText(state.matchQualityLabel, kNoMatchQualityText);
    updateSelectedLabel(state);
}

void focusRow(MainWindowState& state, int32_t index) {
    // A missing result or an out-of-range index is ignored, and the current focus stays.
    if (!state.result || index < 0 || static_cast<std::size_t>(index) >= state.displayedRows.size())
        return;
    const DisplayedRow& row = state.displayedRows[static_cast<std::size_t>(index)];
    // A row without an entry, or one whose address has no result, clears the focus.
    AddrResult* addr = row.entry ? findAddrResult(*state.result, row.entry->address) : nullptr;
    if (!addr) {
        // Nothing to decide on: no row is focused rather than a row without views.
        clearFocusedRow(state);
        return;
    }
    const PortResult& result = *state.result;
    state.focusedRow = index;
    state.focusedResult = addr;
    // The preview is cleared here so that a row with no candidates shows none.
    state.previewedCandidate = nullptr;
    state.callSiteIndex = 0;

    highlightAddressLine(state.srcDataPane, result.srcListing, row.entry->address);
    state.srcCodeRefs = findCodeRefs(result.srcListing, row.entry->address);
    state.srcCodeRefIndex = 0;
    // showSourceCodeRef reads srcCodeRefs, so it must run after they are found.
    showSourceCodeRef(state);

    fillAlternatesList(state, *addr);
    // The candidate path returns early because previewCandidate already sets the address box,
    // destination references, call site and label. The lines below do the same for a row with no
    // candidates.
    if (!addr->candidates.empty()) {
        if (state.alternatesList) SendMessageA(state.alternatesList, LB_SETCURSEL, 0, 0);
        previewCandidate(state, 0);
        return;
    }
    setText(state.manualAddrBox, "");
    state.dstCodeRefs.clear();
    state.dstCodeRefIndex = 0;
    showCandidateCallSite(state);
    updateSelectedLabel(state);
}

void fillAlternatesList(MainWindowState& state, const AddrResult& addr) {
    HWND list = state.alternatesList;
    if (!list) return;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // Each line's item data holds its index in candidates, so a line maps back even if the list
    // box orders its lines differently. A failed add (negative result) gets no data.
    for (std::size_t k = 0; k < addr.candidates.size(); ++k) {
        const std::string line = alternateLineText(addr.candidates[k]);
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(k));
    }
}

void previewCandidate(MainWindowState& state, int32_t index) {
    if (!state.result || !state.focusedResult || index < 0 ||
        static_cast<std::size_t>(index) >= state.focusedResult->candidates.size())
        return;
    const PortResult& result = *state.result;
    const Candidate& candidate = state.focusedResult->candidates[static_cast<std::size_t>(index)];
    state.callSiteIndex = 0;
    // This points into focusedResult's candidates vector, so it must be cleared whenever that
    // vector may change.
    state.previewedCandidate = &candidate;
    highlightAddressLine(state.dstDataPane, result.dstListing, candidate.address);
    setText(state.manualAddrBox, formatHex(candidate.address));
    state.dstCodeRefs = findCodeRefs(result.dstListing, candidate.address);
    state.dstCodeRefIndex = 0;
    showCandidateCallSite(state);
    updateSelectedLabel(state);
}

void showSourceCodeRef(MainWindowState& state) {
    if (state.srcCodeRefs.empty() || !state.result) {
        resetPaneScroll(state.srcCodePane);
        return;
    }
    // The stored index is clamped before use, so an index left from stepping stays within the
    // list.
    state.srcCodeRefIndex = clampedRefIndex(state.srcCodeRefIndex, state.srcCodeRefs.size());
    highlightAddressLine(state.srcCodePane, state.result->srcListing,
                         state.srcCodeRefs[static_cast<std::size_t>(state.srcCodeRefIndex)].instruction);
}

void showCandidateCallSite(MainWindowState& state) {
    const CallSiteView view =
        candidateCallSiteView(state.focusedResult, state.previewedCandidate, state.callSiteIndex,
                              state.srcCodeRefs, state.dstCodeRefs, state.dstCodeRefIndex);
    if (state.result) {
        applyPaneMove(state.dstCodePane, state.result->dstListing, view.dstCallingPane);
        applyPaneMove(state.srcCodePane, state.result->srcListing, view.srcCallingPane);
    } else {
        if (view.dstCallingPane.touch) resetPaneScroll(state.dstCodePane);
        if (view.srcCallingPane.touch) resetPaneScroll(state.srcCodePane);
    }
    setText(state.callSiteLabel, view.callSiteLine);
    setText(state.matchQualityLabel, view.matchQualityLine);
}

void stepCallSite(MainWindowState& state, bool forward) {
    // The step logic updates the indices in place and reports which view they affect. SourceRefs
    // moves only the source code pane, and its label is rebuilt from the new index and count.
    switch (stepCallSiteIndices(state.previewedCandidate, state.callSiteIndex, state.dstCodeRefs,
                                state.dstCodeRefIndex, state.srcCodeRefs, state.srcCodeRefIndex,
                                forward)) {
        case CallSiteStepKind::Evidence:
        case CallSiteStepKind::DestinationRefs:
            showCandidateCallSite(state);
            break;
        case CallSiteStepKind::SourceRefs:
            showSourceCodeRef(state);
            setText(state.callSiteLabel,
                    sourceCallSiteText(state.srcCodeRefIndex, state.srcCodeRefs.size()));
            break;
        case CallSiteStepKind::None:
            break;
    }
}

void highlightAddressLine(HWND pane, const Listing& listing, uint32_t address) {
    if (!pane) return;
    const LineSelection sel = addressLineSelection(listing, address);
    // The same range with the caret at the line's start: the pane scrolls the
    // caret into view, and the address column stays visible on long lines.
    SendMessageA(pane, EM_SETSEL, sel.end, sel.start);
    scrollLineToCenter(pane, sel.start);
}

// Works in lines: the offset's line, the client height and a line height from the pane's font give
// the first line to show. EM_LINESCROLL takes a relative count; for example, a first visible line
// of 10 and a target of 35 scrolls by 25.
void scrollLineToCenter(HWND pane, uint32_t offset) {
    if (!pane) return;
    const int32_t line = static_cast<int32_t>(SendMessageA(pane, EM_LINEFROMCHAR, offset, 0));
    RECT rc{};
    GetClientRect(pane, &rc);
    const int32_t height = rc.bottom - rc.top;

    bool haveMetrics = false;
    TEXTMETRICA tm{};
    // The pane's font is selected into the DC so that the metrics describe its text, and it is
    // deselected before release. Without a DC, haveMetrics stays false for paneLineHeight.
    if (HDC dc = GetDC(pane)) {
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(pane, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        haveMetrics = GetTextMetricsA(dc, &tm) != 0;
        if (old) SelectObject(dc, old);
        ReleaseDC(pane, dc);
    }
    const int32_t lineHeight =
        paneLineHeight(haveMetrics, tm.tmHeight, tm.tmExternalLeading);
    const int32_t target = centredFirstLine(line, height, lineHeight);
    const int32_t first = static_cast<int32_t>(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (target != first) SendMessageA(pane, EM_LINESCROLL, 0, target - first);
}

void resetPaneScroll(HWND pane) {
    if (!pane) return;
    // Collapses the selection at offset 0, then scrolls back by as many lines as sit above the
    // first visible one.
    SendMessageA(pane, EM_SETSEL, 0, 0);
    const int32_t first = static_cast<int32_t>(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (first != 0) SendMessageA(pane, EM_LINESCROLL, 0, -first);
}
