/*
 * Connects the source and destination find bars, and the panes' context menu, to the window state.
 * findBar gathers one side's controls, match cache, lowered text and active pane as references, so
 * each operation is written once and writes through to the state. Matching, stepping and label
 * text come from the find logic; this code feeds it the box text and shows the labels it returns.
 * A context-menu search fills the chosen side's find box with the pane selection, aims that bar at
 * the paired pane and steps to the first match.
 */
#include "find_bar.h"

#include "caret_logic.h"
#include "controls.h"
#include "focused_views.h"
#include "pane_headers.h"
#include "window_text.h"

namespace {

// The reference members alias MainWindowState members, so a FindBar must not outlive its state.
// Assigning activePane changes the state's active pane for that side.
struct FindBar {
    HWND box;
    HWND status;
    HWND hint;
    FindCache& cache;
    const std::string& lowered;
    HWND& activePane;
    HWND dataPane;
};

// Any side other than Source gets the destination controls.
FindBar findBar(MainWindowState& state, FindSide side) {
    if (side == FindSide::Source)
        return {state.srcFindBox, state.srcFindStatus, state.srcFindHint, state.srcFind,
                state.srcTextLower, state.activeSrcPane, state.srcDataPane};
    return {state.dstFindBox, state.dstFindStatus, state.dstFindHint, state.dstFind,
            state.dstTextLower, state.activeDstPane, state.dstDataPane};
}

// Only the labels that the logic marks for setting change; the others keep their text.
void showLabels(const FindBar& bar, const FindLabels& labels) {
    if (labels.setStatus) SetWindowTextA(bar.status, labels.status.c_str());
    if (labels.setHint) SetWindowTextA(bar.hint, labels.hint.c_str());
}

} // namespace

bool rebuildFindMatches(MainWindowState& state, FindSide side) {
    FindBar bar = findBar(state, side);
    // Whether a result exists is passed in, and the find logic decides the return value.
    return rebuildFindMatches(bar.cache, state.result != nullptr, windowText(bar.box), bar.lowered);
}

void updateFindStatus(MainWindowState& state, FindSide side, bool stepped) {
    FindBar bar = findBar(state, side);
    showLabels(bar, findStatusLabels(bar.cache, state.result != nullptr, windowText(bar.box), bar.lowered, stepped));
}

void findStep(MainWindowState& state, FindSide side, bool next) {
    FindBar bar = findBar(state, side);
    // Without a result there is nothing to search, so only the status line changes.
    if (!state.result) {
        SetWindowTextA(bar.status, kFindNoResultStatus);
        return;
    }
    // When no pane has been chosen yet, the search runs in the data pane.
    if (!bar.activePane) {
        bar.activePane = bar.dataPane;
        // The marker shows at once, as with the other ways of choosing a pane.
        refreshPaneHeaders(state);
    }
    // true is passed because a result was checked above. The outcome's offset and length are
    // character offsets into the pane text.
    const FindStepOutcome outcome = stepFind(bar.cache, true, windowText(bar.box), bar.lowered, next);
    if (outcome.moved) {
        SendMessageA(bar.activePane, EM_SETSEL, outcome.offset, outcome.offset + outcome.length);
        scrollLineToCenter(bar.activePane, outcome.offset);
    }
    showLabels(bar, outcome.labels);
}

// Falls back to a generic name for unknown or null panes, such as a missing search target.
std::string paneDisplayName(const MainWindowState& state, HWND pane) {
    const PaneDescription* description = describePane(state, pane);
    return description ? description->displayName : "Pane";
}

std::vector<PaneMenuItem> paneContextMenuItems(const MainWindowState& state, HWND pane, std::string& selected) {
    std::vector<PaneMenuItem> items;
    const PaneDescription* description = describePane(state, pane);
    DWORD start = 0;
    DWORD end = 0;
    // EM_GETSEL writes the selection's start and end character offsets.
    SendMessageA(pane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    bool haveSelection = false;
    if (state.result && description) {
        const std::string& text =
            description->sourceSide ? state.result->srcListing.text : state.result->dstListing.text;
        haveSelection = paneSelectionText(text, start, end, selected);
    }
    // Without a result, a known pane, or a selection that paneSelectionText accepts, the menu has
    // one disabled item, and selected must not be used.
    if (!haveSelection) {
        items.push_back({0, kNoSelectionItemText, false});
        return items;
    }
    const std::string label = paneMenuLabel(selected);
    HWND sourceTarget = paneHandle(state, description->sourceMember);
    HWND destinationTarget = paneHandle(state, description->destinationMember);
    // Each search item is still listed when its side has no paired pane, but it is disabled.
    items.push_back({kMenuSearchInSource, paneSearchItemText(true, label, paneDisplayName(state, sourceTarget)),
                     sourceTarget != nullptr});
    items.push_back({kMenuSearchInDestination,
                     paneSearchItemText(false, label, paneDisplayName(state, destinationTarget)),
                     destinationTarget != nullptr});
    return items;
}

void searchSelectionInPane(MainWindowState& state, FindSide side, HWND target, const std::string& selected) {
    FindBar bar = findBar(state, side);
    SetWindowTextA(bar.box, selected.c_str());
    bar.activePane = target;
    // Invalidating the cache makes the step rebuild matches for the new text. The headers are
    // refreshed before the step so that the active-pane marker follows the target.
    bar.cache.valid = false;
    refreshPaneHeaders(state);
    findStep(state, side, true);
}

void showPaneContextMenu(MainWindowState& state, HWND owner, HWND pane, LPARAM lParam) {
    if (!state.result) return;
    std::string selected;
    const std::vector<PaneMenuItem> items = paneContextMenuItems(state, pane, selected);
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (const PaneMenuItem& item : items)
        AppendMenuA(menu, MF_STRING | (item.enabled ? 0 : MF_GRAYED), item.id, item.text.c_str());
    const POINT at = contextMenuPoint(pane, lParam);
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, so the choice is handled
    // here; a dismissed menu returns 0, which the check below drops.
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner ? owner : state.mainWindow, nullptr));
    DestroyMenu(menu);
    if (chosen != kMenuSearchInSource && chosen != kMenuSearchInDestination) return;
    // The pane is described again because the menu items carry only ids and text.
    const PaneDescription* description = describePane(state, pane);
    if (!description || selected.empty()) return;
    const bool sourceSide = chosen == kMenuSearchInSource;
    HWND target = paneHandle(state, sourceSide ? description->sourceMember : description->destinationMember);
    if (!target) return;
    searchSelectionInPane(state, sourceSide ? FindSide::Source : FindSide::Destination, target, selected);
}
