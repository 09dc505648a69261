/*
 * Drives the main window's review grid in-process, after a real port of the sample inputs, and
 * checks what each control shows against the port result. Each test gets a fresh window through
 * the fixture, under a temporary LOCALAPPDATA, with the port already run. The tests act through
 * window messages (clicks, selection changes, context-menu keys, WM_NOTIFY). They then compare the
 * grid, the alternates list, the panes, the labels and the log with values computed from the
 * result and from the helper functions. GridMenuRun reads and answers the modal context menu from
 * thread timers while its WM_CONTEXTMENU is being handled. Decisions change the AddrResult entries
 * in place, and the tests read them back through resultOfRow.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controls.h"
#include "decisions.h"
#include "decisions_win.h"
#include "focused_views_logic.h"
#include "gui_fixture.h"
#include "layout.h"
#include "output/report_csv.h"
#include "review_grid.h"
#include "review_rows.h"
#include "settings.h"
#include "test_support.h"

using guitest::GuiWindow;
using guitest::listViewCell;
using guitest::listViewRowCount;
using guitest::MessageBoxWatcher;
using testsupport::TempDir;

namespace {

// The background the grid's custom draw gives rows whose result is inSequence; it is checked both
// in the WM_NOTIFY answer and in on-screen pixels.
constexpr COLORREF kInSequenceGreen = RGB(210, 245, 210);

// Sample inputs from the source tree, in InputPaths field order: xdf, source bin and listing,
// destination bin and listing.
InputPaths samplePaths() {
    const std::string dir = testsupport::sourcePath("examples/sample/");
    return InputPaths{dir + "src.xdf", dir + "src.bin", dir + "src.lst", dir + "dst.bin", dir + "dst.lst"};
}

std::string listBoxLine(HWND list, int index) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return "<none>";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

// LVM_GETNEXTITEM with -1 finds the first selected item, and each later call searches after the
// previous hit until it returns -1; with items 2 and 5 selected this gives {2, 5}, in ascending
// order.
std::vector<int> selectedItems(HWND grid) {
    std::vector<int> out;
    int at = -1;
    while ((at = static_cast<int>(SendMessageA(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(at),
                                               MAKELPARAM(LVNI_SELECTED, 0)))) >= 0)
        out.push_back(at);
    return out;
}

// Only LVIS_SELECTED is in the state mask, so the focus state of the item stays as it was.
void setItemSelected(HWND grid, int item, bool selected) {
    LVITEMA lv{};
    lv.stateMask = LVIS_SELECTED;
    lv.state = selected ? LVIS_SELECTED : 0;
    SendMessageA(grid, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

// The text a pane has selected.
std::string paneSelection(HWND pane) {
    // EM_GETSEL gives character offsets into the pane text; with start 10 and end 25 the result is
    // the 15 characters from offset 10.
    DWORD start = 0, end = 0;
    SendMessageA(pane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::string text = guitest::windowText(pane);
    if (start > end || end > text.size()) return "<bad selection>";
    return text.substr(start, end - start);
}

// An address with no listing line gives an empty string, which matches a pane that has nothing
// selected.
std::string rawLineOf(const Listing& listing, uint32_t address) {
    const LineSelection sel = addressLineSelection(listing, address);
    return sel.empty ? std::string() : listing.rawLines[sel.line].text;
}

// Opens the grid's context menu from the keyboard (at the grid's centre),
// reads its items while it is open, then presses the given keys in it.
struct GridMenuRun {
    // One menu entry as read from the open popup; the separator reads as id 0 with empty text.
    struct Item {
        UINT id;
        std::string text;
        bool greyed;
    };
    std::vector<Item> items;
    // Screen position of the popup's top-left corner; it stays at -1,-1 if the menu was never
    // read.
    POINT at{-1, -1};
    std::vector<WPARAM> keys;
    // Counts only ticks that find the popup visible, so the items are read one 30 ms interval
    // after it first appears.
    int ticks = 0;

    // Timer callbacks receive no user pointer, so the running instance is reached through this
    // static; the constructor sets it and clears it again, which allows one run at a time.
    static GridMenuRun*& current() {
        static GridMenuRun* run = nullptr;
        return run;
    }
    static void CALLBACK onTick(HWND, UINT, UINT_PTR id, DWORD) {
        GridMenuRun* self = current();
        // "#32768" is the system class of popup menu windows.
        HWND popup = FindWindowA("#32768", nullptr);
        if (!self || !popup || !IsWindowVisible(popup) || ++self->ticks < 2) return;
        // Killed at once, so the items are collected a single time and the keys are posted only
        // once.
        KillTimer(nullptr, id);
        // MN_GETHMENU returns the menu handle behind the popup window, which the menu APIs below
        // need.
        HMENU menu = reinterpret_cast<HMENU>(SendMessageA(popup, MN_GETHMENU, 0, 0));
        for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
            char text[256] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            self->items.push_back({GetMenuItemID(menu, i), text, (state & MF_GRAYED) != 0});

        }
        RECT rc{};
        GetWindowRect(popup, &rc);
        self->at = {rc.left, rc.top};

        // The keys go into the popup's queue for the menu loop to handle; with no item
        // highlighted, VK_UP moves to the last item and each further VK_UP moves one item up.
        for (WPARAM key : self->keys) PostMessageA(popup, WM_KEYDOWN, key, 0);
    }
    // After 5 seconds the menu is closed anyway, so the constructor cannot hang if the keys never
    // close it.
    static void CALLBACK giveUp(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

    // Runs the whole exchange before returning: while SendMessageA waits, the menu's modal loop
    // dispatches the two thread timers, and the command chosen by the keys has been handled by the
    // time the constructor ends.
    GridMenuRun(HWND window, HWND grid, std::vector<WPARAM> pressed) : keys(std::move(pressed)) {
        current() = this;
        // A pointer resting over the menu would highlight an item of its own.
        SetCursorPos(0, 0);
        const UINT_PTR tick = SetTimer(nullptr, 0, 30, &GridMenuRun::onTick);
        const UINT_PTR stop = SetTimer(nullptr, 0, 5000, &GridMenuRun::giveUp);
        // An lParam of -1,-1 marks a keyboard-opened context menu, which the window places at the
        // grid's centre.
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(grid), MAKELPARAM(-1, -1));
        KillTimer(nullptr, tick);
        KillTimer(nullptr, stop);
        current() = nullptr;
    }
};

// Each test starts from a new window and a new port of the sample, so decisions made in one test
// never reach another.
class ReviewGridTest : public ::testing::Test {
protected:
    // Declared before gui, so the temporary folder outlives the window that uses it.
    TempDir appData;
    std::unique_ptr<GuiWindow> gui;

    void SetUp() override {
        guitest::setLocalAppData(appData.path.string());
        gui = std::make_unique<GuiWindow>();
        ASSERT_NE(gui->window, nullptr);
        gui->setPaths(samplePaths());
        gui->click(IDC_RUN_PORT);
        ASSERT_TRUE(gui->waitForPortEnd());
        // A null result means the port failed; the log is printed to show why.
        ASSERT_TRUE(state().result) << gui->text(IDC_LOG);
    }
    void TearDown() override { gui.reset(); }

    MainWindowState& state() const { return gui->state(); }
    HWND grid() const { return gui->control(IDC_GRID); }
    PortResult& result() const { return *state().result; }
    // Maps a grid row to its displayed row and then, by source address, to its result; at() throws
    // instead of reading past the end for a bad row or address.
    AddrResult& resultOfRow(int row) const {
        return result().results.at(state().displayedRows.at(static_cast<size_t>(row)).entry->address);
    }

    // Selects exactly this row, as a click on it does.
    void focusGridRow(int row) const {
        // Clears every other selection first, as a plain click does; pumpPending lets the window
        // handle the resulting change notifications before the test reads its state.
        for (int i : selectedItems(grid())) setItemSelected(grid(), i, false);
        LVITEMA lv{};
        lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        lv.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(grid(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
        guitest::pumpPending();
    }

    // Resolved rows with candidates whose source address no other displayed row shares.
    std::vector<int> rowsWithOwnAddress() const {
        std::vector<int> out;
        const auto& rows = state().displayedRows;
        for (size_t i = 0; i < rows.size(); ++i) {
            const AddrResult& a = result().results.at(rows[i].entry->address);
            // Skips rows with confidence 8 or with no candidates; same counts every displayed row
            // with this source address, the row itself included, so only rows with a count of 1
            // are kept. Results are keyed by address, so a decision on a shared address would
            // change the other rows too.
            if (a.confidence == 8 || a.candidates.empty()) continue;
            int same = 0;
            for (const DisplayedRow& other : rows) same += other.entry->address == rows[i].entry->address;
            if (same == 1) out.push_back(static_cast<int>(i));
        }
        return out;
    }

    // Prefers a first candidate with at least two evidence items, so stepping between call sites
    // has somewhere to go; otherwise it takes one with any evidence, and -1 means no row has any.
    int firstRowWithEvidence() const {
        const auto& rows = state().displayedRows;
        for (size_t i = 0; i < rows.size(); ++i) {
            const AddrResult& a = result().results.at(rows[i].entry->address);
            if (!a.candidates.empty() && a.candidates[0].evidence.size() >= 2) return static_cast<int>(i);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const AddrResult& a = result().results.at(rows[i].entry->address);
            if (!a.candidates.empty() && !a.candidates[0].evidence.empty()) return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(ReviewGridTest, GridShowsOneRowPerEntryWithItsCells) {
    const PortResult& r = result();
    size_t entries = 0;
    for (const XdfItem& item : r.items) entries += item.entries.size();
    ASSERT_GT(entries, 3u);
    // The grid lists every entry of every item, in item order, as one row each.
    ASSERT_EQ(static_cast<size_t>(listViewRowCount(grid())), entries);

    // The columns, at the window's scale.
    const std::vector<std::pair<std::string, int>> columns = {
        {"Tag", 90},      {"Title", 300},    {"Category", 150},  {"Axis", 40},
        {"Src Addr", 90}, {"Dst Addr", 90}, {"Confidence", 260},
    };
    for (size_t c = 0; c < columns.size(); ++c) {
        char title[64] = {};
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = title;
        col.cchTextMax = sizeof title;
        ASSERT_TRUE(SendMessageA(grid(), LVM_GETCOLUMNA, c, reinterpret_cast<LPARAM>(&col)));
        EXPECT_EQ(title, columns[c].first);
        // Column widths are the design widths scaled by the window's DPI factor.
        EXPECT_EQ(col.cx, scaledLength(static_cast<float>(columns[c].second), state().dpiScale));
    }

    int row = 0;
    for (const XdfItem& item : r.items) {
        for (const AddressEntry& entry : item.entries) {
            const AddrResult& a = r.results.at(entry.address);
            EXPECT_EQ(listViewCell(grid(), row, 0), item.tag);
            EXPECT_EQ(listViewCell(grid(), row, 1), item.title);
            EXPECT_EQ(listViewCell(grid(), row, 2), item.category);
            EXPECT_EQ(listViewCell(grid(), row, 3), entry.axis);
            EXPECT_EQ(listViewCell(grid(), row, 4), formatHex(entry.address));
            EXPECT_EQ(listViewCell(grid(), row, 5), a.confidence == 8 ? "-" : formatHex(a.dstAddress));
            EXPECT_EQ(listViewCell(grid(), row, 6), confidenceCellText(&a));
            EXPECT_EQ(listViewCell(grid(), row, 6).rfind(confidenceLabel(a.confidence), 0), 0u);
            LVITEMA lv{};
            lv.mask = LVIF_PARAM;
            lv.iItem = row;
            SendMessageA(grid(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
            // In the unfiltered grid, each item's lParam is its own row index.
            EXPECT_EQ(lv.lParam, row);
            ++row;
        }
    }
    // The report of the same result lists the same rows: same item texts and
    // addresses, an empty destination where the grid shows "-", and the bare
    // label where the grid adds a suffix.
    const std::vector<std::vector<std::string>> report = testsupport::parseCsvRecords(formatReportCsv(r));
    // One header record plus one record per entry; the fields are compared by position below, with
    // field 1 not shown in the grid.
    ASSERT_EQ(report.size(), entries + 1);
    for (size_t i = 1; i < report.size(); ++i) {
        const std::vector<std::string>& f = report[i];
        ASSERT_EQ(f.size(), 12u) << i;
        const int g = static_cast<int>(i - 1);
        EXPECT_EQ(listViewCell(grid(), g, 0), f[0]);
        EXPECT_EQ(listViewCell(grid(), g, 1), f[2]);
        EXPECT_EQ(listViewCell(grid(), g, 2), f[3]);
        EXPECT_EQ(listViewCell(grid(), g, 3), f[4]);
        EXPECT_EQ(listViewCell(grid(), g, 4), f[5]);
        EXPECT_EQ(listViewCell(grid(), g, 5), f[6].empty() ? "-" : f[6]);
        // Only a prefix match, because the grid's confidence cell can add a suffix to the bare
        // label.
        EXPECT_EQ(listViewCell(grid(), g, 6).rfind(f[7], 0), 0u);
    }

    EXPECT_EQ(gui->text(IDC_TOTALS), totalsText(&r, entries));
    EXPECT_EQ(gui->text(IDC_TOTALS).rfind("Totals - HIGH:", 0), 0u);
    EXPECT_EQ(gui->text(IDC_SELECTION_COUNT), "0 rows selected");
    EXPECT_EQ(gui->text(IDC_FOCUSED_ROW), "Selected: (none - choose a row above)");
}

TEST_F(ReviewGridTest, FilterBoxesAndSearchRebuildTheGrid) {
    const PortResult& r = result();
    size_t constants = 0, high = 0;
    for (const XdfItem& item : r.items)
        for (const AddressEntry& entry : item.entries) {
            constants += item.tag == "XDFCONSTANT";
            // Counts the entries that pass a filter with only the first confidence box ticked,
            // which is the row count expected after clicking the HIGH box.
            high += passesConfidenceBoxes(RowFilter{true, false, false, false, false, false, ""},
                                          &r.results.at(entry.address));
        }
    // With no box ticked the grid is empty, and the totals report zero rows shown.
    gui->click(IDC_FILTER_NONE);
    EXPECT_EQ(listViewRowCount(grid()), 0);
    EXPECT_NE(gui->text(IDC_TOTALS).find("   |   Shown: 0"), std::string::npos);
    gui->click(IDC_FILTER_HIGH);
    EXPECT_EQ(static_cast<size_t>(listViewRowCount(grid())), high);
    gui->click(IDC_FILTER_ALL);

    // Focus a constant, then search for constants: the focus follows its row.
    int constantRow = -1;
    for (size_t i = 0; i < state().displayedRows.size() && constantRow < 0; ++i)
        if (state().displayedRows[i].item->tag == "XDFCONSTANT") constantRow = static_cast<int>(i);
    // The first constant must lie below row 0, so a rebuilt grid can give it a new index.
    ASSERT_GT(constantRow, 0);
    focusGridRow(constantRow);
    const std::string line = gui->text(IDC_FOCUSED_ROW);
    EXPECT_EQ(line.rfind("Selected: [XDFCONSTANT] \"", 0), 0u);

    // The search matches the tag without regard to case, since "XdfConstant" finds XDFCONSTANT
    // rows.
    gui->setText(IDC_SEARCH, "XdfConstant");
    ASSERT_EQ(static_cast<size_t>(listViewRowCount(grid())), constants);
    for (int i = 0; i < listViewRowCount(grid()); ++i) EXPECT_EQ(listViewCell(grid(), i, 0), "XDFCONSTANT");
    EXPECT_EQ(state().displayedRows.at(static_cast<size_t>(state().focusedRow)).item->tag, "XDFCONSTANT");
    EXPECT_EQ(gui->text(IDC_FOCUSED_ROW), line);
    // The rebuild keeps the focus but leaves no row selected.
    EXPECT_EQ(gui->text(IDC_SELECTION_COUNT), "0 rows selected");

    // Hiding the focused row clears the focus and its views.
    gui->setText(IDC_SEARCH, "xdftable");
    EXPECT_EQ(state().focusedRow, -1);
    EXPECT_EQ(state().focusedResult, nullptr);
    EXPECT_EQ(state().previewedCandidate, nullptr);
    EXPECT_EQ(gui->text(IDC_FOCUSED_ROW), "Selected: (none - choose a row above)");
    EXPECT_EQ(SendMessageA(gui->control(IDC_ALTERNATES), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(gui->text(IDC_CALL_SITE), "");
    EXPECT_EQ(gui->text(IDC_MATCH_QUALITY), "Match quality: n/a");
}

TEST_F(ReviewGridTest, FocusingARowFillsAlternatesPanesAndLines) {
    const int row = firstRowWithEvidence();
    ASSERT_GE(row, 0);
    focusGridRow(row);
    const DisplayedRow& shown = state().displayedRows[static_cast<size_t>(row)];
    const AddrResult& a = resultOfRow(row);
    ASSERT_EQ(state().focusedRow, row);
    ASSERT_EQ(state().focusedResult, &a);
    // Focusing a row previews its first candidate.
    ASSERT_EQ(state().previewedCandidate, &a.candidates[0]);
    EXPECT_EQ(gui->text(IDC_SELECTION_COUNT), "1 row selected");

    HWND list = gui->control(IDC_ALTERNATES);
    ASSERT_EQ(static_cast<size_t>(SendMessageA(list, LB_GETCOUNT, 0, 0)), a.candidates.size());
    for (size_t k = 0; k < a.candidates.size(); ++k) {
        EXPECT_EQ(listBoxLine(list, static_cast<int>(k)), alternateLineText(a.candidates[k]));
        // Each alternate line carries its candidate index as item data.
        EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, k, 0), static_cast<LRESULT>(k));
    }
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    const Candidate& first = a.candidates[0];
    EXPECT_EQ(gui->text(IDC_MANUAL_ADDR), formatHex(first.address));

    std::string expectedLine = "Selected: [" + shown.item->tag + "] \"" + shown.item->title + "\"";
    if (!shown.entry->axis.empty()) expectedLine += "  axis=" + shown.entry->axis;
    expectedLine += "   src=" + formatHex(shown.entry->address) + "   dst(previewing)=" + formatHex(first.address);
    EXPECT_EQ(gui->text(IDC_FOCUSED_ROW), expectedLine);

    // Data panes at the source address and at the candidate, calling-code panes at the reference.
    const PortResult& r = result();
    const EvidenceItem& site = first.evidence[0];
    EXPECT_EQ(paneSelection(gui->control(IDC_SRC_DATA_PANE)), rawLineOf(r.srcListing, shown.entry->address));
    EXPECT_EQ(paneSelection(gui->control(IDC_DST_DATA_PANE)), rawLineOf(r.dstListing, first.address));
    EXPECT_EQ(paneSelection(gui->control(IDC_DST_CODE_PANE)), rawLineOf(r.dstListing, site.dstInstruction));
    // A source instruction of 0 means the reference has no source side, so the source code pane is
    // not checked then.
    if (site.srcInstruction != 0) {
        EXPECT_EQ(paneSelection(gui->control(IDC_SRC_CODE_PANE)), rawLineOf(r.srcListing, site.srcInstruction));
    }

    const size_t n = first.evidence.size();
    EXPECT_EQ(gui->text(IDC_CALL_SITE), "Call site 1 of " + std::to_string(n) + " (" +
                                            (site.hard ? "hard" : "weak") +
                                            ") - source and destination panes below are synced to this same reference");
    EXPECT_EQ(gui->text(IDC_MATCH_QUALITY).rfind(matchQualityText(site), 0), 0u);

    // The selected line sits in the middle of its pane.
    HWND pane = gui->control(IDC_SRC_DATA_PANE);
    DWORD start = 0;
    SendMessageA(pane, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    const int line = static_cast<int>(SendMessageA(pane, EM_LINEFROMCHAR, start, 0));
    const int top = static_cast<int>(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0));
    RECT rc{};
    GetClientRect(pane, &rc);
    HDC dc = GetDC(pane);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(pane, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(pane, dc);
    const int visible = (rc.bottom - rc.top) / (tm.tmHeight + tm.tmExternalLeading);
    EXPECT_EQ(top, std::max(0, line - visible / 2)) << "line " << line << ", " << visible << " visible";

    // "Site >" steps to the next reference, cyclically.
    gui->click(IDC_SITE_NEXT);
    // From site 1, one step goes to site 2, or stays at 1 when there is a single site.
    EXPECT_EQ(gui->text(IDC_CALL_SITE).rfind("Call site " + std::to_string(n > 1 ? 2 : 1) + " of " + std::to_string(n), 0), 0u);
    EXPECT_EQ(paneSelection(gui->control(IDC_DST_CODE_PANE)),
              rawLineOf(r.dstListing, first.evidence[n > 1 ? 1 : 0].dstInstruction));
    // From site 2, two steps back go to 1 and then wrap to n; with one site every step stays at 1,
    // so "n of n" holds either way.
    gui->click(IDC_SITE_PREV);
    gui->click(IDC_SITE_PREV);
    EXPECT_EQ(gui->text(IDC_CALL_SITE).rfind("Call site " + std::to_string(n) + " of " + std::to_string(n), 0), 0u);

    // Clicking another alternate previews it.
    if (a.candidates.size() >= 2) {
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        // LB_SETCURSEL sends no notification, so the LBN_SELCHANGE that a click would send is
        // delivered by hand.
        SendMessageA(gui->window, WM_COMMAND, MAKEWPARAM(IDC_ALTERNATES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        EXPECT_EQ(state().previewedCandidate, &a.candidates[1]);
        EXPECT_EQ(gui->text(IDC_MANUAL_ADDR), formatHex(a.candidates[1].address));
        EXPECT_EQ(paneSelection(gui->control(IDC_DST_DATA_PANE)), rawLineOf(r.dstListing, a.candidates[1].address));
    }

    // Deselecting keeps the focus and its views.
    setItemSelected(grid(), row, false);
    EXPECT_EQ(gui->text(IDC_SELECTION_COUNT), "0 rows selected");
    EXPECT_EQ(state().focusedRow, row);
    EXPECT_EQ(gui->text(IDC_FOCUSED_ROW).rfind("Selected: [", 0), 0u);
}

TEST_F(ReviewGridTest, RowWithoutCandidatesShowsItsOwnReferencesOnly) {
    int row = -1;
    for (size_t i = 0; i < state().displayedRows.size() && row < 0; ++i) {
        const AddrResult& a = result().results.at(state().displayedRows[i].entry->address);
        if (a.candidates.empty() && a.confidence == 8) row = static_cast<int>(i);
    }
    if (row < 0) GTEST_SKIP() << "the sample has no unresolved row without candidates";
    // Filled in beforehand, to show that focusing the row clears it.
    gui->setText(IDC_MANUAL_ADDR, "0x1234");
    focusGridRow(row);
    const DisplayedRow& shown = state().displayedRows[static_cast<size_t>(row)];
    const AddrResult& a = resultOfRow(row);
    EXPECT_EQ(state().focusedResult, &a);
    EXPECT_EQ(state().previewedCandidate, nullptr);
    EXPECT_EQ(SendMessageA(gui->control(IDC_ALTERNATES), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(gui->text(IDC_MANUAL_ADDR), "");
    EXPECT_EQ(gui->text(IDC_CALL_SITE), "");
    const std::string notes = autoCheckNotes(a);
    EXPECT_EQ(gui->text(IDC_MATCH_QUALITY), notes.empty() ? "Match quality: n/a" : notes);
    std::string expectedLine = "Selected: [" + shown.item->tag + "] \"" + shown.item->title + "\"";
    if (!shown.entry->axis.empty()) expectedLine += "  axis=" + shown.entry->axis;
    EXPECT_EQ(gui->text(IDC_FOCUSED_ROW), expectedLine + "   src=" + formatHex(shown.entry->address));

    // The row has no candidate, so stepping uses the source references alone: one step reaches
    // index 1 when there are at least two, and stays at 0 otherwise.
    const std::vector<CodeRef> refs = findCodeRefs(result().srcListing, shown.entry->address);
    gui->click(IDC_SITE_NEXT);
    if (refs.empty()) {
        EXPECT_EQ(gui->text(IDC_CALL_SITE), "");
    } else {
        const size_t at = refs.size() > 1 ? 1 : 0;
        EXPECT_EQ(gui->text(IDC_CALL_SITE), "Source call site " + std::to_string(at + 1) + " of " +
                                                std::to_string(refs.size()) +
                                                " (no destination reference found for this candidate)");
        EXPECT_EQ(paneSelection(gui->control(IDC_SRC_CODE_PANE)),
                  rawLineOf(result().srcListing, refs[at].instruction));
    }

    // Nothing to confirm: the button says so and changes nothing.
    MessageBoxWatcher boxes;
    gui->click(IDC_MARK_VERIFIED);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, "Orvelle");
    EXPECT_EQ(boxes.seen[0].text,
              "This address has no resolved candidate yet - use Preview/Apply Address instead.");
    EXPECT_EQ(a.confidence, 8u);
    EXPECT_TRUE(a.candidates.empty());
}

TEST_F(ReviewGridTest, ApplyAddressMakesTheRowManual) {
    const std::vector<int> own = rowsWithOwnAddress();
    ASSERT_FALSE(own.empty());
    const int row = own.front();
    focusGridRow(row);
    AddrResult& a = resultOfRow(row);
    // A copy taken before the refused inputs, to show that they change nothing.
    const AddrResult before = a;

    {
        MessageBoxWatcher boxes;
        // Both a bare prefix and a value with an inner space are refused, each with a message box.
        for (const char* refused : {"0x", "12 34"}) {
            gui->setText(IDC_MANUAL_ADDR, refused);
            gui->click(IDC_APPLY_ADDRESS);
        }
        ASSERT_EQ(boxes.seen.size(), 2u);
        for (const auto& seen : boxes.seen) {
            EXPECT_EQ(seen.caption, "Orvelle");
            EXPECT_EQ(seen.text, "Enter a valid hex address (e.g. 14804 or 0x14804).");
        }
    }
    EXPECT_EQ(a.confidence, before.confidence);
    EXPECT_EQ(a.dstAddress, before.dstAddress);
    EXPECT_EQ(a.notes, before.notes);
    EXPECT_EQ(a.candidates.size(), before.candidates.size());

    // Spaces around the value and an upper-case 0X prefix are accepted, giving 0x3a5c7.
    gui->setText(IDC_MANUAL_ADDR, "  0X3A5C7 ");
    gui->click(IDC_APPLY_ADDRESS);
    EXPECT_EQ(a.confidence, 7u);
    EXPECT_EQ(a.dstAddress, 0x3a5c7u);
    EXPECT_FALSE(a.notApplicable);
    EXPECT_EQ(a.notes, std::vector<std::string>{"user-entered manual address via GUI"});
    // The manual candidate goes first in the list, and the earlier candidates are kept behind it.
    ASSERT_EQ(a.candidates.size(), before.candidates.size() + 1);
    EXPECT_EQ(a.candidates[0].method, "manual");
    EXPECT_EQ(a.candidates[0].detail, "user-entered manual address via GUI");

    EXPECT_EQ(listViewCell(grid(), row, 5), "0x3a5c7");
    EXPECT_EQ(listViewCell(grid(), row, 6).rfind("MANUAL (user-verified)", 0), 0u);
    EXPECT_EQ(selectedItems(grid()), std::vector<int>{row});
    EXPECT_EQ(gui->text(IDC_SELECTION_COUNT), "1 row selected");
    EXPECT_EQ(state().focusedRow, row);
    EXPECT_EQ(listBoxLine(gui->control(IDC_ALTERNATES), 0), "0x3a5c7  score=1.00  [manual]");
    EXPECT_EQ(gui->text(IDC_MANUAL_ADDR), "0x3a5c7");
    const std::string line = gui->text(IDC_FOCUSED_ROW);
    // 26 characters: three spaces, the 16 of "dst(previewing)=", then the 7 of "0x3a5c7".
    EXPECT_EQ(line.substr(line.size() - 26), "   dst(previewing)=0x3a5c7");
    EXPECT_NE(gui->text(IDC_TOTALS).find(" MANUAL:1   |   Shown: "), std::string::npos);

    // "Mark Verified As-Is" keeps the destination and replaces the note.
    gui->click(IDC_MARK_VERIFIED);
    EXPECT_EQ(a.dstAddress, 0x3a5c7u);
    EXPECT_EQ(a.notes, std::vector<std::string>{"user-confirmed existing candidate via GUI review"});
    EXPECT_EQ(a.candidates.size(), before.candidates.size() + 1);
}

TEST_F(ReviewGridTest, DecidedRowLeavingTheGridTakesTheFocusAlong) {
    gui->click(IDC_FILTER_MANUAL);  // MANUAL rows hidden
    const std::vector<int> own = rowsWithOwnAddress();
    ASSERT_GE(own.size(), 2u);
    const int row = own[1];
    const uint32_t source = state().displayedRows[static_cast<size_t>(row)].entry->address;
    const int rowsBefore = listViewRowCount(grid());
    focusGridRow(row);
    ASSERT_NE(state().previewedCandidate, nullptr);
    // The decision gives the row confidence 7, which the MANUAL box no longer shows, so the row
    // leaves the grid and the focus goes with it.
    gui->click(IDC_USE_ALTERNATE);

    EXPECT_EQ(result().results.at(source).confidence, 7u);
    EXPECT_EQ(listViewRowCount(grid()), rowsBefore - 1);
    EXPECT_EQ(state().focusedRow, -1);
    EXPECT_EQ(state().focusedResult, nullptr);
    EXPECT_EQ(gui->text(IDC_FOCUSED_ROW), "Selected: (none - choose a row above)");
    EXPECT_EQ(SendMessageA(gui->control(IDC_ALTERNATES), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(gui->text(IDC_MATCH_QUALITY), "Match quality: n/a");
    EXPECT_EQ(gui->text(IDC_SELECTION_COUNT), "0 rows selected");
    // Nothing is focused, so the single-row decisions do nothing.
    const std::string totals = gui->text(IDC_TOTALS);
    gui->click(IDC_MARK_VERIFIED);
    gui->click(IDC_USE_ALTERNATE);
    EXPECT_EQ(gui->text(IDC_TOTALS), totals);
}

TEST_F(ReviewGridTest, BatchNotApplicableMarksEverySelectedRow) {
    const std::vector<int> own = rowsWithOwnAddress();
    ASSERT_GE(own.size(), 4u);
    // Three rows that are not all next to each other, each with its own source address.
    const std::vector<int> picked = {own[0], own[2], own[3]};
    for (int i : picked) setItemSelected(grid(), i, true);
    ASSERT_EQ(gui->text(IDC_SELECTION_COUNT), "3 rows selected");
    std::vector<size_t> candidateCounts;
    for (int i : picked) candidateCounts.push_back(resultOfRow(i).candidates.size());

    // Through the grid's menu, opened from the keyboard: the last item.
    const GridMenuRun menu(gui->window, grid(), {VK_UP, VK_RETURN});
    ASSERT_EQ(menu.items.size(), 5u);
    const std::vector<std::pair<UINT, std::string>> expectedItems = {
        {5001, "Use Selected Alternate"},
        {5002, "Mark Verified As-Is (this row)"},
        {0, ""},
        {5003, "Mark Selected Verified As-Is (3 rows)"},
        {5004, "Mark Selected as Not Applicable / Remove from Port (3 rows)"},
    };
    for (size_t k = 0; k < expectedItems.size(); ++k) {
        EXPECT_EQ(menu.items[k].id, expectedItems[k].first);
        EXPECT_EQ(menu.items[k].text, expectedItems[k].second);
    }
    // The focus is on the first selected row, which has a candidate on preview.
    EXPECT_EQ(state().focusedRow, picked[0]);
    EXPECT_FALSE(menu.items[0].greyed);
    EXPECT_FALSE(menu.items[1].greyed);
    EXPECT_FALSE(menu.items[3].greyed);
    EXPECT_FALSE(menu.items[4].greyed);
    // Opened from the keyboard, it opens at the grid's centre (the system
    // may still move it left to keep it on screen).
    RECT rc{};
    GetClientRect(grid(), &rc);
    POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(grid(), &centre);
    // A keyboard lParam of -1,-1 maps to the grid's centre on screen, while mouse coordinates pass
    // through unchanged.
    const POINT keyboardPoint = contextMenuPoint(grid(), MAKELPARAM(-1, -1));
    EXPECT_EQ(keyboardPoint.x, centre.x);
    EXPECT_EQ(keyboardPoint.y, centre.y);
    // Only y is compared for the real popup, since the system may shift it sideways to keep it on
    // screen.
    EXPECT_EQ(menu.at.y, centre.y);
    const POINT mousePoint = contextMenuPoint(grid(), MAKELPARAM(-12, 345));
    EXPECT_EQ(mousePoint.x, -12);
    EXPECT_EQ(mousePoint.y, 345);

    for (size_t k = 0; k < picked.size(); ++k) {
        const AddrResult& a = resultOfRow(picked[k]);
        EXPECT_TRUE(a.notApplicable);
        EXPECT_EQ(a.confidence, 8u);
        EXPECT_EQ(a.dstAddress, 0u);
        EXPECT_EQ(a.notes.back(), kNotApplicableNote);
        // Marking a row keeps all of its candidates, so it can be restored later.
        EXPECT_EQ(a.candidates.size(), candidateCounts[k]);
        EXPECT_EQ(listViewCell(grid(), picked[k], 5), "-");
        EXPECT_EQ(listViewCell(grid(), picked[k], 6), "UNRESOLVED (marked N/A by user)");
    }
    // The batch action keeps the selection as it was.
    EXPECT_EQ(selectedItems(grid()), picked);
    EXPECT_EQ(gui->text(IDC_SELECTION_COUNT), "3 rows selected");
    const std::string log = gui->text(IDC_LOG);
    const std::string expected =
        "Marked 3 row(s) as Not Applicable - now under UNRESOLVED and excluded from the exported Ported XDF "
        "(original candidates preserved for restore via \"Use Selected Alternate\").\r\n";
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.substr(log.size() - expected.size()), expected);

    // Batch confirm of one marked row and two others skips the marked one.
    for (int i : selectedItems(grid())) setItemSelected(grid(), i, false);
    // own[0] is already marked; with only four own rows the third pick repeats own[1], the
    // selection then holds 2 rows, and the log should read 1 confirmed and 1 skipped.
    const std::vector<int> second = {own[0], own[1], own[4 < own.size() ? 4 : 1]};
    for (int i : second) setItemSelected(grid(), i, true);
    const size_t count = selectedItems(grid()).size();
    // Two VK_UP presses land on the next-to-last item, the batch verify command 5003.
    const GridMenuRun verify(gui->window, grid(), {VK_UP, VK_UP, VK_RETURN});
    ASSERT_EQ(verify.items.size(), 5u);
    EXPECT_EQ(verify.items[3].text, "Mark Selected Verified As-Is (" + std::to_string(count) + " rows)");
    const std::string verifyLine = "Batch verify complete: " + std::to_string(count - 1) +
                                   " row(s) confirmed, 1 unresolved row(s) skipped (nothing to confirm).\r\n";
    const std::string after = gui->text(IDC_LOG);
    EXPECT_EQ(after.substr(after.size() - verifyLine.size()), verifyLine);
    EXPECT_EQ(resultOfRow(own[1]).confidence, 7u);
    EXPECT_TRUE(resultOfRow(own[0]).notApplicable);

    // Restoring a marked row from its alternates.
    focusGridRow(own[2]);
    ASSERT_NE(state().previewedCandidate, nullptr);
    gui->click(IDC_USE_ALTERNATE);
    EXPECT_FALSE(resultOfRow(own[2]).notApplicable);
    EXPECT_EQ(listViewCell(grid(), own[2], 6).rfind("MANUAL (user-verified)", 0), 0u);
    EXPECT_EQ(listViewCell(grid(), own[2], 6).find("N/A"), std::string::npos);
}

TEST_F(ReviewGridTest, BatchActionsWithoutSelectionSaySo) {
    // The menu greys both batch items then; the actions themselves say why.
    const GridMenuRun menu(gui->window, grid(), {VK_ESCAPE});
    ASSERT_EQ(menu.items.size(), 5u);
    EXPECT_EQ(menu.items[3].text, "Mark Selected Verified As-Is (0 rows)");
    EXPECT_EQ(menu.items[4].text, "Mark Selected as Not Applicable / Remove from Port (0 rows)");
    // With nothing selected or focused, every item except the separator is greyed.
    for (size_t k : {0u, 1u, 3u, 4u}) EXPECT_TRUE(menu.items[k].greyed) << k;

    MessageBoxWatcher boxes;
    // Called directly, since the greyed menu items cannot be chosen.
    markSelectedNotApplicable(state(), gui->window);
    markSelectedVerified(state(), gui->window);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].caption, "Orvelle");
    EXPECT_EQ(boxes.seen[0].text, "No rows selected in the grid.");
    EXPECT_EQ(boxes.seen[1].text, "No rows selected in the grid.");
}

TEST_F(ReviewGridTest, InSequenceRowsAreLightGreenInCustomDraw) {
    const auto& rows = state().displayedRows;
    bool sawGreen = false, sawPlain = false;
    // Sends the main window the NM_CUSTOMDRAW notice the grid would send, then returns the answer
    // and copies back any background the handler set.
    auto notify = [&](DWORD stage, size_t item, COLORREF& background) {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.hwndFrom = grid();
        draw.nmcd.hdr.idFrom = IDC_GRID;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = stage;
        draw.nmcd.dwItemSpec = item;
        draw.clrTextBk = background;
        const LRESULT answer =
            SendMessageA(gui->window, WM_NOTIFY, IDC_GRID, reinterpret_cast<LPARAM>(&draw));
        background = draw.clrTextBk;
        return answer;
    };
    // An odd sentinel colour, so an untouched background can be told apart.
    COLORREF unused = RGB(1, 2, 3);
    // The prepaint answer asks for a notice per item; the postpaint stage gets 0.
    EXPECT_EQ(notify(CDDS_PREPAINT, 0, unused), CDRF_NOTIFYITEMDRAW);
    EXPECT_EQ(notify(CDDS_POSTPAINT, 0, unused), 0);
    // Runs one index past the last row, which must keep the sentinel colour.
    for (size_t i = 0; i <= rows.size(); ++i) {
        COLORREF background = RGB(1, 2, 3);
        EXPECT_EQ(notify(CDDS_ITEMPREPAINT, i, background), CDRF_DODEFAULT);
        const bool inSequence = i < rows.size() && result().results.at(rows[i].entry->address).inSequence;
        EXPECT_EQ(background, inSequence ? kInSequenceGreen : RGB(1, 2, 3)) << i;
        (inSequence ? sawGreen : sawPlain) = true;
    }
    EXPECT_TRUE(sawGreen);
    EXPECT_TRUE(sawPlain);

    // And on screen: an empty stretch of the row shows the colour.
    RedrawWindow(grid(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    guitest::pumpPending();
    for (size_t i = 0; i < rows.size() && i < 6; ++i) {
        RECT cell{};
        cell.top = 3;  // the "Axis" column, narrow and mostly blank
        // For LVM_GETSUBITEMRECT, top carries the subitem index and left the kind of rectangle.
        cell.left = LVIR_BOUNDS;
        if (!SendMessageA(grid(), LVM_GETSUBITEMRECT, i, reinterpret_cast<LPARAM>(&cell))) continue;
        HDC dc = GetDC(grid());
        // Samples 4 px inside the cell's right edge at mid-height, where the narrow column has no
        // text.
        const COLORREF pixel = GetPixel(dc, cell.right - 4, (cell.top + cell.bottom) / 2);
        ReleaseDC(grid(), dc);
        const bool inSequence = result().results.at(rows[i].entry->address).inSequence;
        if (inSequence) {
            EXPECT_EQ(pixel, kInSequenceGreen) << i;
        } else {
            EXPECT_NE(pixel, kInSequenceGreen) << i;
        }
    }
}

}  // namespace
