/*
 * Carries out the reviewer's decisions on rows of the port result and refreshes the window after
 * each one. The single-row decisions take their address from the typed box, the previewed
 * alternate or the focused row's current destination. All of them go through applyManualMapping,
 * which records the decision, refills the grid, reselects the focused index and previews again.
 * The batch actions check for a result and a selection, act on every selected row, and rebuild the
 * grid with the same addresses selected. Each decision ends by saving the mapping memory.
 */
#include "decisions_win.h"

#include <commctrl.h>

#include "decisions.h"
#include "focused_views.h"
#include "log_panel.h"
#include "mapping_memory_win.h"
#include "review_grid.h"
#include "window_text.h"

namespace {

constexpr char kCaption[] = "Orvelle";

// The typed address, or the refusal box and nothing.
bool readTypedAddress(MainWindowState& state, uint32_t& address) {
    const ParsedAddress parsed =
        parseAddressText(state.manualAddrBox ? windowText(state.manualAddrBox) : std::string());
    if (!parsed.accepted) {
        MessageBoxA(state.mainWindow, kInvalidAddressMessage, kCaption, MB_OK);
        return false;
    }
    address = parsed.address;
    return true;
}

// The rebuild comes before the fill because the grid shows displayedRows, which the batch may have
// changed. Rows are reselected by address rather than by index, since rebuilt rows can move. The
// count is updated after reselection so that it matches.
void refreshAfterBatch(MainWindowState& state, const std::set<uint32_t>& saved) {
    rebuildDisplayedRows(state);
    fillGrid(state);
    updateTotals(state);
    reselectRows(state, saved);
    updateSelectionCount(state);
}

// The refusals are owned by the caller's window rather than the main window. indices is filled
// only once a result exists, and it is meaningful only when true is returned.
bool batchPreconditions(MainWindowState& state, HWND owner, std::vector<int32_t>& indices) {
    if (!state.result) {
        MessageBoxA(owner, kRunPortFirstMessage, kCaption, MB_OK);
        return false;
    }
    indices = selectedRowIndices(state);
    if (indices.empty()) {
        MessageBoxA(owner, kNoRowsSelectedMessage, kCaption, MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// previewCandidate ignores index 0 when the list is empty, so previewedCandidate stays as the
// caller left it.
void previewFirstAlternate(MainWindowState& state) {
    fillAlternatesList(state, *state.focusedResult);
    if (state.alternatesList) SendMessageA(state.alternatesList, LB_SETCURSEL, 0, 0);
    previewCandidate(state, 0);
}

}  // namespace

// Only shows the typed address in the destination data pane. Nothing is decided or saved.
void previewTypedAddress(MainWindowState& state) {
    if (!state.result) return;
    uint32_t address = 0;
    if (!readTypedAddress(state, address)) return;
    highlightAddressLine(state.dstDataPane, state.result->dstListing, address);
}

// A focused row is needed too, since applyManualMapping decides on state.focusedResult.
void applyTypedAddress(MainWindowState& state) {
    if (!state.result || !state.focusedResult) return;
    uint32_t address = 0;
    if (!readTypedAddress(state, address)) return;
    applyManualMapping(state, address, kReasonApplyAddress);
}

// Applies the address of the candidate that was last previewed.
void useSelectedAlternate(MainWindowState& state) {
    if (!state.result || !state.focusedResult || !state.previewedCandidate) return;
    const uint32_t address = state.previewedCandidate->address;
    applyManualMapping(state, address, kReasonUseAlternate);
}

void markFocusedVerified(MainWindowState& state) {
    if (!state.result || !state.focusedResult) return;
    // A focused result with confidence 8 gets a message instead of being verified at its current
    // destination.
    if (state.focusedResult->confidence == 8) {
        MessageBoxA(state.mainWindow, kNoCandidateYetMessage, kCaption, MB_OK);
        return;
    }
    const uint32_t address = state.focusedResult->dstAddress;
    applyManualMapping(state, address, kReasonVerifyAsIs);
}

void applyManualMapping(MainWindowState& state, uint32_t address, const std::string& reason) {
    // The decided row is captured first because the refresh can change focus. The comparison
    // before the preview relies on this captured pointer.
    AddrResult* decided = state.focusedResult;
    if (!decided) return;
    applyManualDecision(*decided, address, reason);
    // The candidate list may have grown; the preview is taken again below.
    state.previewedCandidate = nullptr;

    rebuildDisplayedRows(state);
    fillGrid(state);
    updateTotals(state);
    // The refill left no row selected; keep the count line true when the
    // decided row has left the grid and nothing is selected again.
    updateSelectionCount(state);

    // Reselects by the old focused index. The bound check skips this when the rebuilt grid is
    // shorter; for example, with focusedRow 5 and only 4 rows left, nothing is reselected.
    if (state.grid && state.focusedRow >= 0 &&
        static_cast<std::size_t>(state.focusedRow) < state.displayedRows.size()) {
        LVITEMA lv{};
        lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        lv.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(state.grid, LVM_SETITEMSTATE, static_cast<WPARAM>(state.focusedRow),
                     reinterpret_cast<LPARAM>(&lv));
    }
    // Only while the decided row is still the focused one: the views never
    // show another address than the focused-row line.
    if (state.focusedResult == decided) previewFirstAlternate(state);
    saveMappingMemory(state);
}

void markSelectedNotApplicable(MainWindowState& state, HWND owner) {
    std::vector<int32_t> indices;
    if (!batchPreconditions(state, owner, indices)) return;
    const std::set<uint32_t> saved = selectedRowAddresses(state);
    // marked is the count that the log line reports.
    const uint32_t marked = markRowsNotApplicable(*state.result, state.displayedRows, indices);
    refreshAfterBatch(state, saved);
    appendLog(state, notApplicableLogText(marked));
    saveMappingMemory(state);
}

void markSelectedVerified(MainWindowState& state, HWND owner) {
    std::vector<int32_t> indices;
    if (!batchPreconditions(state, owner, indices)) return;
    const std::set<uint32_t> saved = selectedRowAddresses(state);
    // verifyRows runs before the two confidence 7 tests, so they see the focused row's updated
    // value. The preview is cleared before the refresh and taken again after it.
    const BatchVerifyOutcome outcome = verifyRows(*state.result, state.displayedRows, indices);
    // A confirmed focused row may have a new first candidate; it is previewed anew below.
    if (state.focusedResult && state.focusedResult->confidence == 7)
        state.previewedCandidate = nullptr;
    refreshAfterBatch(state, saved);
    if (state.focusedResult && state.focusedResult->confidence == 7) previewFirstAlternate(state);
    appendLog(state, batchVerifyLogText(outcome));
    saveMappingMemory(state);
}
