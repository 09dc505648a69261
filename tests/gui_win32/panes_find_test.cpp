/*
 * Tests the main window's four listing panes and two find bars end to end, driving a real window
 * through GuiWindow after a port of tiny inputs has run. Each fixture test points local app data
 * at a fresh temp directory, runs the port and requires a result before checking pane headers, the
 * caret readout, find stepping and the pane context menu. Headers are compared against fixed
 * strings: the focused pane on each side gets an active marker prefix, and the caret timer may
 * append a cursor suffix. The last test checks what the find bar reports when no port has run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caret_logic.h"
#include "find_bar.h"
#include "gui_fixture.h"
#include "listing/listing_queries.h"
#include "mapping_memory.h"
#include "pane_headers.h"
#include "test_support.h"
#include "tiny_port_inputs.h"

using guitest::GuiWindow;
using guitest::MessageBoxWatcher;
using testsupport::TempDir;

namespace {

// Prefix placed before the active source pane's title; header checks concatenate it with the plain
// title, so the marker and title must match the window's text exactly.
const std::string kSrcMarker = ">>> ACTIVE (Source find searches here) >>> ";
const std::string kDstMarker = ">>> ACTIVE (Destination find searches here) >>> ";
const std::string kSrcData = "Source data (raw bytes at source address):";
const std::string kDstData = "Destination data (raw bytes at candidate address):";
const std::string kSrcCode = "Source calling code (instruction that references it):";
const std::string kDstCode = "Destination calling code (aligned instruction):";

// Range an edit control reports through EM_GETSEL: start is the first selected character, end is
// one past the last, so equal values mean a bare caret.
struct Selection {
    DWORD start = 0;
    DWORD end = 0;
};

Selection selectionOf(HWND edit) {
    Selection s;
    // EM_GETSEL writes the start into the DWORD pointed to by wParam and the end into the one
    // pointed to by lParam.
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s.start), reinterpret_cast<LPARAM>(&s.end));
    return s;
}

// Every occurrence of a lower-case term in a text, lowered the window's way.
std::vector<size_t> occurrences(const std::string& text, const std::string& term) {
    std::vector<size_t> found;
    const std::string lowered = toLowerCopy(text);
    // The search resumes after the whole match, so overlapping hits are not counted; for example,
    // "aa" in "aaa" yields only position 0. Only the text is lowered, so the term must already be
    // lower-case.
    for (size_t at = lowered.find(term); at != std::string::npos; at = lowered.find(term, at + term.size()))
        found.push_back(at);
    return found;
}

class PanesFindTest : public ::testing::Test {
protected:
    TempDir appData;
    TempDir inputs;
    std::unique_ptr<GuiWindow> gui;

    void SetUp() override {
        // App data is redirected before the window is built, so the window starts from an empty
        // temp directory.
        guitest::setLocalAppData(appData.path.string());
        gui = std::make_unique<GuiWindow>();
        ASSERT_NE(gui->window, nullptr);
        gui->setPaths(guitest::writeTinyInputs(inputs));
        MessageBoxWatcher boxes;
        gui->click(IDC_RUN_PORT);
        ASSERT_TRUE(gui->waitForPortEnd());
        // On failure the log text is streamed into the message, so the port's own error shows.
        ASSERT_TRUE(state().result) << gui->text(IDC_LOG);
    }
    void TearDown() override { gui.reset(); }

    MainWindowState& state() const { return gui->state(); }
    const PortResult& result() const { return *state().result; }
    std::string header(int id) const { return gui->text(id); }
    void focus(int id) const {
        SetFocus(gui->control(id));
        guitest::pumpPending();
    }
    void tick() const {
        // Sends the caret timer message directly instead of waiting for the real timer, then pumps
        // so the header is rewritten before the next check.
        SendMessageA(gui->window, WM_TIMER, CARET_TIMER_ID, 0);
        guitest::pumpPending();
    }
};

TEST_F(PanesFindTest, FocusMovesTheMarkerWithinItsSide) {
    EXPECT_EQ(header(IDC_SRC_DATA_HEADER), kSrcData);
    focus(IDC_SRC_CODE_PANE);
    EXPECT_EQ(state().activeSrcPane, gui->control(IDC_SRC_CODE_PANE));
    EXPECT_EQ(header(IDC_SRC_CODE_HEADER), kSrcMarker + kSrcCode);
    EXPECT_EQ(header(IDC_SRC_DATA_HEADER), kSrcData);
    EXPECT_EQ(header(IDC_DST_DATA_HEADER), kDstData);

    focus(IDC_DST_CODE_PANE);
    EXPECT_EQ(header(IDC_DST_CODE_HEADER), kDstMarker + kDstCode);
    focus(IDC_SRC_DATA_PANE);
    EXPECT_EQ(header(IDC_SRC_DATA_HEADER), kSrcMarker + kSrcData);
    EXPECT_EQ(header(IDC_SRC_CODE_HEADER), kSrcCode);
    // The other side keeps its active pane.
    EXPECT_EQ(header(IDC_DST_CODE_HEADER), kDstMarker + kDstCode);
    // Focusing a pane updates its side's find status.
    EXPECT_EQ(gui->text(IDC_SRC_FIND_STATUS), "Ready");
    EXPECT_EQ(gui->text(IDC_SRC_FIND_HINT), "Type to search.");
}

TEST_F(PanesFindTest, CaretTimerShowsTheByteUnderTheCaret) {
    const Listing& dst = result().dstListing;
    // The instruction at 0x10 ("10: b3,6c,80,00 ..."): its third byte.
    const uint32_t line = rawIndexAt(dst, 0x10);
    ASSERT_NE(line, kNoLine);
    // Bytes are printed as "b3,6c,80", three characters each, so offset 6 from the bytes column
    // starts the third byte and offset 7 is its second digit. That byte's address is 0x10 + 2 =
    // 0x12.
    const uint32_t third = dst.lineStarts[line] + static_cast<uint32_t>(lineAt(dst, 0x10)->bytesColumn) + 7;
    ASSERT_EQ(addressAtCaret(dst, third), 0x12u);

    focus(IDC_DST_DATA_PANE);
    SendMessageA(gui->control(IDC_DST_DATA_PANE), EM_SETSEL, third, third);
    tick();
    EXPECT_EQ(header(IDC_DST_DATA_HEADER), kDstMarker + kDstData + "   [cursor: 0x12]");
    EXPECT_EQ(gui->text(IDC_MANUAL_ADDR), "0x12");

    // The bank header line has no address: no cursor part, the box stays.
    SendMessageA(gui->control(IDC_DST_DATA_PANE), EM_SETSEL, 2, 2);
    tick();
    EXPECT_EQ(header(IDC_DST_DATA_HEADER), kDstMarker + kDstData);
    EXPECT_EQ(gui->text(IDC_MANUAL_ADDR), "0x12");

    // A source pane shows its cursor but never fills the box.
    const Listing& src = result().srcListing;
    // Index 1 is the listing's second line; the three leading blanks put offset 4 inside the
    // label.
    const uint32_t label = src.lineStarts[1];  // "   Sub_10:"
    focus(IDC_SRC_CODE_PANE);
    SendMessageA(gui->control(IDC_SRC_CODE_PANE), EM_SETSEL, label + 4, label + 4);
    tick();
    EXPECT_EQ(header(IDC_SRC_CODE_HEADER), kSrcMarker + kSrcCode + "   [cursor: 0x10]");
    EXPECT_EQ(gui->text(IDC_MANUAL_ADDR), "0x12");

    // Headers rewritten from the active panes lose the cursor part until the caret moves.
    refreshPaneHeaders(state());
    // The caret has not moved since the rewrite, so this tick adds no cursor part; moving it by
    // one character brings the suffix back.
    tick();
    EXPECT_EQ(header(IDC_SRC_CODE_HEADER), kSrcMarker + kSrcCode);
    SendMessageA(gui->control(IDC_SRC_CODE_PANE), EM_SETSEL, label + 5, label + 5);
    tick();
    EXPECT_EQ(header(IDC_SRC_CODE_HEADER), kSrcMarker + kSrcCode + "   [cursor: 0x10]");
}

TEST_F(PanesFindTest, FindStepsCyclicallyInTheDataPaneByDefault) {
    // The term is typed upper-case while matches are counted in lowered text, so two results
    // confirm the find ignores case.
    const std::vector<size_t> ldb = occurrences(result().dstListing.text, "ldb");
    ASSERT_EQ(ldb.size(), 2u);
    HWND pane = gui->control(IDC_DST_DATA_PANE);
    // No destination pane is active yet, so the find falls back to the data pane, which is the
    // default this test checks.
    ASSERT_EQ(state().activeDstPane, nullptr);

    gui->setText(IDC_DST_FIND, "LDB");
    EXPECT_EQ(gui->text(IDC_DST_FIND_STATUS), "2 results");
    EXPECT_EQ(gui->text(IDC_DST_FIND_HINT), "Next/Prev to jump.");

    struct Step {
        int button;
        size_t match;
        const char* status;
    };
    // Next with no current match goes to the first match, Next after the last wraps to the first,
    // and Prev from the first wraps to the last.
    const Step steps[] = {
        {IDC_DST_FIND_NEXT, 0, "1 of 2"},
        {IDC_DST_FIND_NEXT, 1, "2 of 2"},
        {IDC_DST_FIND_NEXT, 0, "1 of 2"},
        {IDC_DST_FIND_PREV, 1, "2 of 2"},
    };
    for (const Step& step : steps) {
        gui->click(step.button);
        const Selection s = selectionOf(pane);
        EXPECT_EQ(s.start, ldb[step.match]);
        // 3 is the length of "ldb".
        EXPECT_EQ(s.end, ldb[step.match] + 3);
        EXPECT_EQ(gui->text(IDC_DST_FIND_STATUS), step.status);
        EXPECT_EQ(gui->text(IDC_DST_FIND_HINT), "Next/Prev to step through.");
    }
    // The data pane became active, and its header says so at once.
    EXPECT_EQ(state().activeDstPane, pane);
    EXPECT_EQ(header(IDC_DST_DATA_HEADER), kDstMarker + kDstData);
    EXPECT_EQ(header(IDC_SRC_DATA_HEADER), kSrcData);
    EXPECT_EQ(gui->text(IDC_SRC_FIND_STATUS), "Ready");

    gui->setText(IDC_DST_FIND, "nothing like this");
    gui->click(IDC_DST_FIND_NEXT);
    EXPECT_EQ(gui->text(IDC_DST_FIND_STATUS), "0 results");
    EXPECT_EQ(gui->text(IDC_DST_FIND_HINT), "Try another term.");

    // Clearing the term resets the status; a later Prev with an empty term keeps "Ready" and only
    // changes the hint.
    gui->setText(IDC_DST_FIND, "");
    EXPECT_EQ(gui->text(IDC_DST_FIND_STATUS), "Ready");
    gui->click(IDC_DST_FIND_PREV);
    EXPECT_EQ(gui->text(IDC_DST_FIND_STATUS), "Ready");
    EXPECT_EQ(gui->text(IDC_DST_FIND_HINT), "Type something to find first.");
}

TEST_F(PanesFindTest, PaneMenuSearchesTheSelectionOnEitherSide) {
    HWND dstCode = gui->control(IDC_DST_CODE_PANE);
    std::string selected;
    std::vector<PaneMenuItem> items = paneContextMenuItems(state(), dstCode, selected);
    // With nothing selected, the menu has a single disabled placeholder with id 0.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 0u);
    EXPECT_EQ(items[0].text, "Select some text in this pane first");
    EXPECT_FALSE(items[0].enabled);

    const std::string& text = result().dstListing.text;
    const size_t at = text.find("ldb   Table_80");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "ldb   Table_80".
    SendMessageA(dstCode, EM_SETSEL, at, at + 14);
    items = paneContextMenuItems(state(), dstCode, selected);
    EXPECT_EQ(selected, "ldb   Table_80");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 5005u);
    EXPECT_EQ(items[0].text, "Search in Source for \"ldb   Table_80\" (Source Calling Code)");
    EXPECT_TRUE(items[0].enabled);
    EXPECT_EQ(items[1].id, 5006u);
    EXPECT_EQ(items[1].text, "Search in Destination for \"ldb   Table_80\" (Destination Calling Code)");

    // A selection across a line break: the label shows blanks, the search takes it whole.
    const size_t lineEnd = text.find("\r\n", at);
    // The selection covers three characters before the CR, the CR LF pair, and four characters
    // after, which is 9 in all. The LF therefore sits at index 3 + 1.
    SendMessageA(dstCode, EM_SETSEL, lineEnd - 3, lineEnd + 6);
    items = paneContextMenuItems(state(), dstCode, selected);
    EXPECT_EQ(selected, text.substr(lineEnd - 3, 9));
    EXPECT_EQ(items[0].text, "Search in Source for \"" + paneMenuLabel(selected) + "\" (Source Calling Code)");
    EXPECT_EQ(selected.find('\n'), 3u + 1u);

    const std::string term = "Table_80";
    // The call fills the source find box with the term, makes the given pane active and selects
    // the first match. The status counts every match in the source listing.
    searchSelectionInPane(state(), FindSide::Source, gui->control(IDC_SRC_CODE_PANE), term);
    EXPECT_EQ(gui->text(IDC_SRC_FIND), term);
    EXPECT_EQ(state().activeSrcPane, gui->control(IDC_SRC_CODE_PANE));
    EXPECT_EQ(header(IDC_SRC_CODE_HEADER), kSrcMarker + kSrcCode);
    const std::vector<size_t> found = occurrences(result().srcListing.text, "table_80");
    ASSERT_FALSE(found.empty());
    const Selection s = selectionOf(gui->control(IDC_SRC_CODE_PANE));
    EXPECT_EQ(s.start, found[0]);
    EXPECT_EQ(s.end, found[0] + term.size());
    EXPECT_EQ(gui->text(IDC_SRC_FIND_STATUS), "1 of " + std::to_string(found.size()));

    EXPECT_EQ(paneDisplayName(state(), gui->control(IDC_DST_DATA_PANE)), "Destination Data");
    // The grid is not one of the four listing panes, so it gets the generic name.
    EXPECT_EQ(paneDisplayName(state(), gui->control(IDC_GRID)), "Pane");
}

// No fixture here, so no port has run and the state holds no result.
TEST(PanesFindWithoutResult, FindSaysRunAPortFirst) {
    TempDir appData;
    guitest::setLocalAppData(appData.path.string());
    GuiWindow gui;
    ASSERT_NE(gui.window, nullptr);
    gui.setText(IDC_SRC_FIND, "mov");
    EXPECT_EQ(gui.text(IDC_SRC_FIND_STATUS), "Run a port first");
    gui.setText(IDC_DST_FIND, "");
    gui.click(IDC_DST_FIND_NEXT);
    EXPECT_EQ(gui.text(IDC_DST_FIND_STATUS), "Run a port first");
    EXPECT_EQ(gui.text(IDC_DST_FIND_HINT), "Click a pane, then type to search.");
    // Without a result no pane becomes active.
    EXPECT_EQ(gui.state().activeDstPane, nullptr);
    std::string selected;
    // Without a result, the menu still yields only the single placeholder item.
    EXPECT_EQ(paneContextMenuItems(gui.state(), gui.control(IDC_SRC_DATA_PANE), selected).size(), 1u);
}

} // namespace
