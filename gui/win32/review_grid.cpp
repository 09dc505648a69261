/*
 * Keeps a list-view grid in step with the port result. refreshGrid runs four steps in order. It
 * recomputes displayedRows from the result and the filter controls, deletes and reinserts every
 * grid item from those rows, then rewrites the totals and selection-count labels. Each item's
 * lParam is its index in displayedRows, so the grid must be refilled whenever displayedRows
 * changes. Selection lives only in the control. selectedRowAddresses and reselectRows carry it
 * across a refill by address. Notification handlers tie selection changes to the focused row and
 * colour in-sequence rows.
 */
#include "review_grid.h"

#include <string>

#include "controls.h"
#include "focused_views.h"
#include "window_text.h"

namespace {

// A null handle counts as unchecked, so a filter box that was never created reads as off.
bool isChecked(HWND box) {
    return box && SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// LVITEMA wants a non-const pointer, but the text is only read during this synchronous call, so
// the string needs to live only until it returns.
void setItemText(HWND grid, int32_t item, int32_t subItem, const std::string& text) {
    LVITEMA lv{};
    lv.iSubItem = subItem;
    lv.pszText = const_cast<char*>(text.c_str());
    SendMessageA(grid, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

// Only the state bits named in mask change, which is why reselectRows passes LVIS_SELECTED for
// both and leaves focus and other bits alone.
void setItemState(HWND grid, int32_t item, UINT state, UINT mask) {
    LVITEMA lv{};
    lv.stateMask = mask;
    lv.state = state;
    SendMessageA(grid, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

// Inserts column 0 with lParam set to the row's index in rows, then writes columns 1 to 6. The
// subitems go to the position the control returned, not to i, so they land on the item just
// inserted.
void insertGridItems(HWND grid, const PortResult& result, const std::vector<DisplayedRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DisplayedRow& row = rows[i];
        const std::string tag = gridCellText(result, row, 0);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.iSubItem = 0;
        item.pszText = const_cast<char*>(tag.c_str());
        item.lParam = static_cast<LPARAM>(i);
        const int32_t at = static_cast<int32_t>(
            SendMessageA(grid, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        // A failed insert returns -1. That row is skipped entirely and gets no cells.
        if (at < 0) continue;
        for (int32_t column = 1; column <= 6; ++column)
            setItemText(grid, at, column, gridCellText(result, row, column));
    }
}

}  // namespace

// The six filter flags and the search text are read afresh from the controls each time. A missing
// search box yields an empty search text.
RowFilter readRowFilter(const MainWindowState& state) {
    RowFilter filter;
    filter.high = isChecked(state.highCheck);
    filter.review = isChecked(state.reviewCheck);
    filter.medium = isChecked(state.mediumCheck);
    filter.low = isChecked(state.lowCheck);
    filter.unresolved = isChecked(state.unresolvedCheck);
    filter.manual = isChecked(state.manualCheck);
    filter.searchText = state.searchBox ? windowText(state.searchBox) : std::string();
    return filter;
}

// The focused row's DisplayedRow is copied before the clear, because its index means nothing once
// the rows are rebuilt. With no result the rows stay empty and the focus fields are left as they
// are. Example: the focused row sits at index 5 with item 12 and entry 0, and a narrower filter
// puts that pair at index 2, so focusedRow becomes 2. If the pair is filtered out, clearFocusedRow
// runs instead.
void rebuildDisplayedRows(MainWindowState& state) {
    DisplayedRow focused;
    if (state.focusedRow >= 0 && static_cast<std::size_t>(state.focusedRow) < state.displayedRows.size())
        focused = state.displayedRows[static_cast<std::size_t>(state.focusedRow)];
    state.displayedRows.clear();
    if (!state.result) return;
    state.displayedRows = rebuildDisplayedRows(state.result.get(), readRowFilter(state));
    // Nothing is focused, so there is nothing to find again.
    if (state.focusedRow < 0 && !state.focusedResult) return;
    const int32_t again = findDisplayedRow(state.displayedRows, focused.item, focused.entry);
    if (again >= 0)
        state.focusedRow = again;
    else
        clearFocusedRow(state);
}

// Reads displayedRows as they stand, so rebuildDisplayedRows must run first or the items' lParam
// indices point into stale rows.
void fillGrid(MainWindowState& state) {
    HWND grid = state.grid;
    if (!grid) return;
    // One repaint for the whole refill instead of one per cell.
    SendMessageA(grid, WM_SETREDRAW, FALSE, 0);
    SendMessageA(grid, LVM_DELETEALLITEMS, 0, 0);
    if (state.result) insertGridItems(grid, *state.result, state.displayedRows);
    SendMessageA(grid, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not repaint by itself, so the whole control is invalidated and
    // erased here.
    InvalidateRect(grid, nullptr, TRUE);
}

// The result may be null. The count shown is the number of displayed rows, not of all rows in the
// result.
void updateTotals(MainWindowState& state) {
    if (state.totalsLabel)
        SetWindowTextA(state.totalsLabel,
                       totalsText(state.result.get(), state.displayedRows.size()).c_str());
}

// Counts the selection as the control holds it now, not any count cached in state.
void updateSelectionCount(MainWindowState& state) {
    if (state.selectionCountLabel)
        SetWindowTextA(state.selectionCountLabel,
                       selectionCountText(selectedRowIndices(state).size()).c_str());
}

// The refill drops every item and its selection, so the count written last reflects the freshly
// filled grid. Callers restore a selection with reselectRows afterwards.
void refreshGrid(MainWindowState& state) {
    rebuildDisplayedRows(state);
    fillGrid(state);
    updateTotals(state);
    updateSelectionCount(state);
}

// Walks LVM_GETNEXTITEM from -1, each call returning the next selected item after the previous
// one, until it returns -1. The result is ascending grid positions. A returned index that does not
// grow ends the walk, so a control that repeats an index cannot loop forever.
std::vector<int32_t> selectedRowIndices(const MainWindowState& state) {
    std::vector<int32_t> out;
    if (!state.grid) return out;
    int32_t at = -1;
    for (;;) {
        at = static_cast<int32_t>(SendMessageA(state.grid, LVM_GETNEXTITEM, static_cast<WPARAM>(at),
                                               MAKELPARAM(LVNI_SELECTED, 0)));
        if (at < 0) break;
        if (!out.empty() && at <= out.back()) break;  // never loop on a confused control
        out.push_back(at);
    }
    return out;
}

// Addresses, unlike grid positions, still mean the same rows after a refilter, which lets
// reselectRows restore the selection.
std::set<uint32_t> selectedRowAddresses(const MainWindowState& state) {
    return rowAddresses(state.displayedRows, selectedRowIndices(state));
}

// Only adds selection and never clears it. Addresses that no longer match a displayed row are
// simply not selected.
void reselectRows(MainWindowState& state, const std::set<uint32_t>& addresses) {
    if (!state.grid) return;
    for (int32_t index : rowsWithAddresses(state.displayedRows, addresses))
        setItemState(state.grid, index, LVIS_SELECTED, LVIS_SELECTED);
}

// Returns 0 when there is no result or the menu cannot be created. Which items appear and are
// enabled depends on the previewed candidate, the focused result and the number of selected rows.
int showGridContextMenu(MainWindowState& state, HWND owner, LPARAM lParam) {
    if (!state.result) return 0;
    const std::size_t n = selectedRowIndices(state).size();
    const POINT pt = contextMenuPoint(state.grid, lParam);
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    for (const GridMenuItem& item : gridContextMenuItems(state.previewedCandidate, state.focusedResult, n)) {
        if (item.separator)
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuA(menu, MF_STRING | (item.enabled ? 0u : static_cast<UINT>(MF_GRAYED)),
                        item.id, item.text.c_str());
    }
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND, and 0 when
    // the menu is dismissed. The menu is destroyed on both paths.
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, owner, nullptr));
    DestroyMenu(menu);
    return chosen;
}

// When any item gains selection, focus moves to the lowest selected row, not necessarily the one
// that changed. The bounds check guards against a grid item without a matching displayed row. The
// count is refreshed on every change, deselection included.
void onGridItemChanged(MainWindowState& state, const NMLISTVIEW& change) {
    if (change.uNewState & LVIS_SELECTED) {
        const int32_t first = static_cast<int32_t>(
            SendMessageA(state.grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                         MAKELPARAM(LVNI_SELECTED, 0)));
        if (first >= 0 && static_cast<std::size_t>(first) < state.displayedRows.size())
            focusRow(state, first);
    }
    updateSelectionCount(state);
}

// Prepaint asks for a notification per item. At item prepaint, dwItemSpec is the item's index, and
// rows drawn in sequence get a light green text background. Every other stage returns 0, which is
// CDRF_DODEFAULT.
LRESULT onGridCustomDraw(MainWindowState& state, NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            if (rowDrawnInSequence(state.result.get(), state.displayedRows,
                                   static_cast<int32_t>(draw.nmcd.dwItemSpec)))
                draw.clrTextBk = RGB(210, 245, 210);
            return CDRF_DODEFAULT;
        default:
            return 0;
    }
}
