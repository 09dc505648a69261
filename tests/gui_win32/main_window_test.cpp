/*
 * Tests of the main window, each built in this process through the GuiWindow fixture, mostly
 * hidden, and driven by typing, focus changes, clicks and messages sent straight to its window
 * procedure. The MainWindowTest fixture points LOCALAPPDATA at a fresh temporary folder before
 * each test, so every window starts with no settings file unless a test writes one first. Checks
 * cover the controls and their styles and fonts, the layout, loading and saving of the five paths,
 * a port run on the worker thread, error boxes, closing during a port, colours and DPI changes.
 * Message boxes are answered by a MessageBoxWatcher that must exist before the click that opens
 * them, and ports are held in their first step by a BlockingInputFile until the test releases it.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "controls.h"
#include "gui_fixture.h"
#include "layout.h"
#include "listing_fit_fixtures.h"
#include "log_panel.h"
#include "log_text.h"
#include "port/port.h"
#include "test_support.h"
#include "tiny_port_inputs.h"

using guitest::GuiWindow;
using guitest::MessageBoxWatcher;
using guitest::SeenBox;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Two temporary folders per test: appData stands in for LOCALAPPDATA, so the settings file lands
// under it, and inputs holds the input files a test writes.
class MainWindowTest : public ::testing::Test {
protected:
    TempDir appData;
    TempDir inputs;

    // Runs before the window is made, so both the C runtime copy the window reads and the process
    // copy see the temporary folder.
    void SetUp() override { guitest::setLocalAppData(appData.path.string()); }

    // Ends with a backslash so that settingsPath can simply append the file name.
    std::string settingsFolder() const { return appData.path.string() + "\\Orvelle\\"; }
    std::string settingsPath() const { return settingsFolder() + "settings.ini"; }
    // Creates the Orvelle folder first because writeFile needs it; when the folder already exists
    // the call fails and nothing changes.
    void writeSettings(const std::string& bytes) const {
        CreateDirectoryA(settingsFolder().c_str(), nullptr);
        writeFile(settingsPath(), bytes);
    }
};

// Rebuilds the log's first line from the title stamp; the title must start with the prefix below,
// or substr throws.
std::string introOf(HWND window) {
    // The title carries the same stamp as the log's first line.
    const std::string title = guitest::windowText(window);
    const std::string prefix = "Orvelle - XDF Strategy Porting Tool  [build ";
    // The prefix is 44 characters; the length takes off the prefix and one more for the closing
    // bracket, so a 64-character title yields the 19 characters between them.
    return logIntroText(title.substr(prefix.size(), title.size() - prefix.size() - 1));
}

// Step times differ from run to run.
std::string maskTimes(const std::string& text) {
    // Matches a bracketed number followed by s, such as [0.25s] or [1e-05s], and turns each into
    // [T] so logs of two runs can be compared.
    static const std::regex time(R"(\[[0-9.e+-]+s\])");
    return std::regex_replace(text, time, "[T]");
}

// Lowers only the ASCII letters A to Z and leaves every other byte as it is.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The five paths as five CRLF-ended lines, in the same order as the settings file is compared
// against below.
std::string fiveLines(const InputPaths& p) {
    return p.xdfPath + "\r\n" + p.srcBinPath + "\r\n" + p.srcListingPath + "\r\n" + p.dstBinPath + "\r\n" +
           p.dstListingPath + "\r\n";
}

// Asserts on the count first so that the loop never indexes past either vector; captions and texts
// are then compared pair by pair in order.
void expectBoxes(const std::vector<SeenBox>& seen, const std::vector<SeenBox>& expected) {
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].caption, expected[i].caption);
        EXPECT_EQ(seen[i].text, expected[i].text);
    }
}

// One expected control: its ID, class, caption (null means the text is not checked), the style
// bits it must have, its expected client-edge bit, and its font face, height and weight at scale
// 1.
struct ControlSpec {
    int id;
    const char* cls;
    const char* caption;
    LONG_PTR style;
    LONG_PTR exStyle;
    const char* face;
    int height;
    int weight;
};

// Style bits expected on most controls; each spec may OR more bits onto it.
constexpr LONG_PTR kBase = 0x54000000;
constexpr LONG_PTR kEdge = WS_EX_CLIENTEDGE;

// Every control in creation order, as the window must hold it at scale 1.
const std::vector<ControlSpec>& controlSpecs() {
    // Built once on first use; the order of entries is the creation order the window must keep,
    // and the heights are those at DPI scale 1.
    static const std::vector<ControlSpec> specs = {
        {1055, "Static", "Source XDF:", kBase, 0, "Segoe UI", -12, 400},
        {1001, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1002, "Button", "Browse...", kBase, 0, "Segoe UI", -12, 400},
        {1056, "Static", "Source BIN:", kBase, 0, "Segoe UI", -12, 400},
        {1003, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1004, "Button", "Browse...", kBase, 0, "Segoe UI", -12, 400},
        {1057, "Static", "Source LST:", kBase, 0, "Segoe UI", -12, 400},
        {1005, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1006, "Button", "Browse...", kBase, 0, "Segoe UI", -12, 400},
        {1058, "Static", "Dest BIN:", kBase, 0, "Segoe UI", -12, 400},
        {1007, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1008, "Button", "Browse...", kBase, 0, "Segoe UI", -12, 400},
        {1059, "Static", "Dest LST:", kBase, 0, "Segoe UI", -12, 400},
        {1009, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1010, "Button", "Browse...", kBase, 0, "Segoe UI", -12, 400},
        {1011, "Button", "Run Port", kBase, 0, "Segoe UI", -12, 400},
        {1012, "Edit", nullptr, kBase | 0x200844, kEdge, "Consolas", -14, 400},
        {1061, "Static", "Search:", kBase, 0, "Segoe UI", -12, 400},
        {1013, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1014, "Button", "HIGH", kBase | BS_AUTOCHECKBOX, 0, "Segoe UI", -12, 400},
        {1015, "Button", "REVIEW", kBase | BS_AUTOCHECKBOX, 0, "Segoe UI", -12, 400},
        {1016, "Button", "MEDIUM", kBase | BS_AUTOCHECKBOX, 0, "Segoe UI", -12, 400},
        {1017, "Button", "LOW", kBase | BS_AUTOCHECKBOX, 0, "Segoe UI", -12, 400},
        {1018, "Button", "UNRESOLVED", kBase | BS_AUTOCHECKBOX, 0, "Segoe UI", -12, 400},
        {1019, "Button", "MANUAL", kBase | BS_AUTOCHECKBOX, 0, "Segoe UI", -12, 400},
        {1020, "Button", "All", kBase, 0, "Segoe UI", -12, 400},
        {1021, "Button", "None", kBase, 0, "Segoe UI", -12, 400},
        {1054, "Static", "", kBase, 0, "Segoe UI", -12, 400},
        {1022, "SysListView32", "", 0x54000009, kEdge, "Segoe UI", -12, 400},
        {1023, "Static", "0 rows selected", kBase, 0, "Segoe UI", -12, 400},
        {1024, "Static",
         "Right-click a row for batch actions (verify / mark not applicable).  Light green = sequence-consistent "
         "with resolved neighbors (heuristic - always verify).",
         kBase, 0, "Segoe UI", -12, 400},
        {1025, "Static", "Selected: (none - choose a row above)", kBase, 0, "Segoe UI", -12, 700},
        {1062, "Static", "Find:", kBase, 0, "Segoe UI", -12, 400},
        {1026, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1027, "Button", "Find Next", kBase, 0, "Segoe UI", -12, 400},
        {1028, "Button", "Find Prev", kBase, 0, "Segoe UI", -12, 400},
        {1029, "Static", "Ready", kBase | SS_CENTER, kEdge, "Segoe UI", -14, 700},
        {1030, "Static", "Click a pane, then type to search.", kBase, 0, "Segoe UI", -12, 700},
        {1036, "Static", "Find:", kBase, 0, "Segoe UI", -12, 400},
        {1031, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1032, "Button", "Find Next", kBase, 0, "Segoe UI", -12, 400},
        {1033, "Button", "Find Prev", kBase, 0, "Segoe UI", -12, 400},
        {1034, "Static", "Ready", kBase | SS_CENTER, kEdge, "Segoe UI", -14, 700},
        {1035, "Static", "Click a pane, then type to search.", kBase, 0, "Segoe UI", -12, 700},
        {1063, "Static", "Source data (raw bytes at source address):", kBase, 0, "Segoe UI", -12, 400},
        {1064, "Static", "Destination data (raw bytes at candidate address):", kBase, 0, "Segoe UI", -12, 400},
        {1037, "Edit", "", 0x543009C4, kEdge, "Consolas", -14, 400},
        {1038, "Edit", "", 0x543009C4, kEdge, "Consolas", -14, 400},
        {1041, "Button", "< Site", kBase, 0, "Segoe UI", -12, 400},
        {1042, "Button", "Site >", kBase, 0, "Segoe UI", -12, 400},
        {1043, "Static", "", kBase, 0, "Segoe UI", -12, 400},
        {1044, "Static", "Match quality: n/a", kBase, 0, "Segoe UI", -12, 400},
        {1065, "Static", "Source calling code (instruction that references it):", kBase, 0, "Segoe UI", -12, 400},
        {1066, "Static", "Destination calling code (aligned instruction):", kBase, 0, "Segoe UI", -12, 400},
        {1039, "Edit", "", 0x543009C4, kEdge, "Consolas", -14, 400},
        {1040, "Edit", "", 0x543009C4, kEdge, "Consolas", -14, 400},
        // The list box itself drops WS_VSCROLL while it has nothing to scroll.
        {1045, "ListBox", "", 0x54000001, kEdge, "Consolas", -14, 400},
        {1049, "Button", "Use Selected Alternate", kBase, 0, "Segoe UI", -12, 400},
        {1050, "Button", "Mark Verified As-Is", kBase, 0, "Segoe UI", -12, 400},
        {1060, "Static", "Manual addr:", kBase, 0, "Segoe UI", -12, 400},
        {1046, "Edit", "", kBase, kEdge, "Segoe UI", -12, 400},
        {1047, "Button", "Preview", kBase, 0, "Segoe UI", -12, 400},
        {1048, "Button", "Apply Address", kBase, 0, "Segoe UI", -12, 400},
        {1051, "Button", "Export only currently displayed rows", kBase | BS_AUTOCHECKBOX, 0, "Segoe UI", -12, 400},
        {1052, "Button", "Export Ported XDF...", kBase, 0, "Segoe UI", -12, 400},
        {1053, "Button", "Export Report CSV...", kBase, 0, "Segoe UI", -12, 400},
    };
    // Returned by reference, so callers share the single static vector.
    return specs;
}

} // namespace

// Checks the class, the title format, the window style, every child against controlSpecs, the
// start state of the checkboxes and the subclassed panes, and the initial MainWindowState.
TEST_F(MainWindowTest, ClassTitleAndEveryControl) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    EXPECT_EQ(guitest::className(gui.window), "OrvelleMainWindow");
    // The build stamp is three letters, a day of one or two digits, a four-digit year and a time
    // of day as hh:mm:ss.
    static const std::regex title(
        R"(Orvelle - XDF Strategy Porting Tool  \[build [A-Z][a-z]{2} [1-9][0-9]? [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\])");
    EXPECT_TRUE(std::regex_match(guitest::windowText(gui.window), title)) << guitest::windowText(gui.window);
    // Every bit of this mask must be set in the window's style; other bits may be set as well.
    EXPECT_EQ(GetWindowLongPtrA(gui.window, GWL_STYLE) & 0x02CF0000, 0x02CF0000);
    // Asserted rather than expected, because all font heights in controlSpecs hold only at scale
    // 1.
    ASSERT_FLOAT_EQ(gui.state().dpiScale, 1.0f);

    // Children in creation order.
    std::vector<int> order;
    // GW_CHILD then GW_HWNDNEXT walks the children in z-order; the test requires this walk to
    // match the spec order.
    for (HWND child = GetWindow(gui.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        order.push_back(GetDlgCtrlID(child));
    std::vector<int> expectedOrder;
    for (const ControlSpec& spec : controlSpecs()) expectedOrder.push_back(spec.id);
    EXPECT_EQ(order, expectedOrder);
    // The window's own list of IDs must agree with the same order.
    EXPECT_EQ(controlIdsInCreationOrder(), expectedOrder);

    for (const ControlSpec& spec : controlSpecs()) {
        SCOPED_TRACE(spec.id);
        HWND control = gui.control(spec.id);
        ASSERT_NE(control, nullptr);
        // Class names are compared without regard to case.
        EXPECT_EQ(lowered(guitest::className(control)), lowered(spec.cls));
        // The log edit has a null caption in its spec, so its changing text is not compared.
        if (spec.caption) {
            EXPECT_EQ(guitest::windowText(control), spec.caption);
        }
        // The list view keeps no window styles of its own beyond ours; edits and
        // buttons may report extra internal bits, so only ours are required.
        const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
        // Only the spec's bits are required; extra bits reported by the control are allowed.
        EXPECT_EQ(style & spec.style, spec.style);
        // No control may carry WS_TABSTOP or WS_GROUP.
        EXPECT_EQ(style & (WS_TABSTOP | WS_GROUP), 0);
        // Only the client-edge bit of the extended style is compared, so other extended bits do
        // not matter.
        EXPECT_EQ(GetWindowLongPtrA(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, spec.exStyle);
        LOGFONTA font = {};
        HFONT handle = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
        ASSERT_NE(handle, nullptr);
        ASSERT_GT(GetObjectA(handle, sizeof font, &font), 0);
        EXPECT_STREQ(font.lfFaceName, spec.face);
        EXPECT_EQ(font.lfHeight, spec.height);
        EXPECT_EQ(font.lfWeight, spec.weight);
    }

    // All six filter checkboxes start checked, while the export-only-displayed checkbox starts
    // clear.
    for (int id : {1014, 1015, 1016, 1017, 1018, 1019}) EXPECT_TRUE(gui.checked(id)) << id;
    EXPECT_FALSE(gui.checked(1051));
    EXPECT_TRUE(IsWindowEnabled(gui.control(IDC_RUN_PORT)));
    // Both bits of this mask must be set in the grid's extended list view style.
    EXPECT_EQ(SendMessageA(gui.control(IDC_GRID), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & 0x21, 0x21);

    MainWindowState& state = gui.state();
    const HWND panes[] = {state.srcDataPane, state.dstDataPane, state.srcCodePane, state.dstCodePane};
    const int paneIds[] = {1037, 1038, 1039, 1040};
    // Each of the four panes must be the control with the matching ID, must carry the state
    // pointer and old window procedure as properties, and must run paneSubclassProc.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(panes[i], gui.control(paneIds[i]));
        EXPECT_EQ(GetPropA(panes[i], "ORVL_State"), &state);
        EXPECT_NE(GetPropA(panes[i], "ORVL_OldProc"), nullptr);
        EXPECT_EQ(GetWindowLongPtrA(panes[i], GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(paneSubclassProc));
        // The limit is a 32-bit count: 0xFFFFFFFF reads as -1 in a 32-bit LRESULT.
        EXPECT_GT(static_cast<DWORD>(SendMessageA(panes[i], EM_GETLIMITTEXT, 0, 0)), 0xFFFFFu);
    }
    // The alternates list has measured its item height by the time the window exists.
    EXPECT_GT(state.listItemHeight, 0);
    EXPECT_EQ(state.lastCaret[0], 0xFFFFFFFFu);
    EXPECT_EQ(state.focusedRow, -1);
    EXPECT_FALSE(state.busy);
    EXPECT_FALSE(state.worker.joinable());
    EXPECT_EQ(state.activeSrcPane, nullptr);
}

// Places are compared with layoutPositions for the window's own client size, at scale 1 and with
// the measured list item height.
TEST_F(MainWindowTest, ControlsArePlacedAtCreationAndTheMinimumSizeHolds) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    RECT client = {};
    GetClientRect(gui.window, &client);
    for (const ControlRect& r : layoutPositions(client.right, client.bottom, 1.0f, gui.state().listItemHeight)) {
        SCOPED_TRACE(r.id);
        RECT box = {};
        GetWindowRect(gui.control(r.id), &box);
        // Converts both corners of the screen rectangle into the main window's client coordinates.
        MapWindowPoints(HWND_DESKTOP, gui.window, reinterpret_cast<POINT*>(&box), 2);
        EXPECT_EQ(box.left, r.x);
        EXPECT_EQ(box.top, r.y);
        EXPECT_EQ(box.right - box.left, r.width);
        if (r.id == IDC_ALTERNATES) {
            // A list box trims itself to whole items.
            EXPECT_LE(box.bottom - box.top, r.height);
            // With an item height of 16 and a layout height of 100, the list box may be from 85 to
            // 100 pixels tall.
            EXPECT_GT(box.bottom - box.top, r.height - gui.state().listItemHeight);
        } else {
            EXPECT_EQ(box.bottom - box.top, r.height);
        }
    }
    MINMAXINFO info = {};
    // Asks the window procedure directly for its minimum track size.
    SendMessageA(gui.window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 1360);
    EXPECT_EQ(info.ptMinTrackSize.y, 1246);
}

// With no settings file, the log holds the intro line and then the path where the file will be
// created.
TEST_F(MainWindowTest, FirstRunLogsIntroAndWhereTheSettingsWillGo) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    EXPECT_EQ(gui.text(IDC_LOG), introOf(gui.window) + "No saved settings found yet (first run?) - will be created at: " +
                                     settingsPath() + "\r\n");
    // Nothing was loaded, so there is no saved copy to compare against.
    EXPECT_FALSE(gui.state().lastSavedValid);
}

// Only three lines are given, mixing LF and CRLF endings; the two missing paths stay empty.
TEST_F(MainWindowTest, StartUpFillsTheBoxesFromTheSettingsFile) {
    writeSettings("C:\\a.xdf\nC:\\b.bin\r\nC:\\c.lst\n");
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    EXPECT_EQ(gui.text(IDC_XDF_PATH), "C:\\a.xdf");
    EXPECT_EQ(gui.text(IDC_SRC_BIN_PATH), "C:\\b.bin");
    EXPECT_EQ(gui.text(IDC_SRC_LST_PATH), "C:\\c.lst");
    EXPECT_EQ(gui.text(IDC_DST_BIN_PATH), "");
    EXPECT_EQ(gui.text(IDC_DST_LST_PATH), "");
    EXPECT_TRUE(gui.state().lastSavedValid);
    EXPECT_EQ(gui.text(IDC_LOG), introOf(gui.window) + "Loaded saved file paths from: " + settingsPath() + "\r\n");

    // The next moment of saving writes all five lines.
    gui.state().lastSavedPaths.xdfPath = "changed elsewhere";
    // Sends the edit's kill-focus notification straight to the window without moving the focus;
    // the file then holds all five lines with CRLF endings.
    SendMessageA(gui.window, WM_COMMAND, MAKEWPARAM(IDC_XDF_PATH, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(gui.control(IDC_XDF_PATH)));
    EXPECT_EQ(readFile(settingsPath()), "C:\\a.xdf\r\nC:\\b.bin\r\nC:\\c.lst\r\n\r\n\r\n");
}

TEST_F(MainWindowTest, AnEmptySettingsFileIsReported) {
    // Five empty lines count as an empty file, not as five empty paths.
    writeSettings("\n\n\n\n\n");
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    EXPECT_EQ(gui.text(IDC_LOG), introOf(gui.window) + "Settings file exists but was empty: " + settingsPath() + "\r\n");
    EXPECT_FALSE(gui.state().lastSavedValid);
}

// A save happens when a path box loses focus, but only when the five boxes differ from the last
// saved copy.
TEST_F(MainWindowTest, LeavingAPathBoxSavesOnlyChanges) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    const std::string start = gui.text(IDC_LOG);
    const std::string saved = "Settings saved and verified (box lost focus) -> " + settingsPath() + "\r\n";

    // First moment: nothing saved yet, so five empty lines are written.
    SetFocus(gui.control(IDC_XDF_PATH));
    // Moving the focus away from the XDF box is the first save; with no saved copy yet, it writes
    // even though every box is empty.
    SetFocus(gui.control(IDC_SRC_BIN_PATH));
    guitest::pumpPending();
    EXPECT_EQ(gui.text(IDC_LOG), start + saved);
    EXPECT_EQ(readFile(settingsPath()), "\r\n\r\n\r\n\r\n\r\n");

    // Unchanged boxes: nothing written, nothing logged.
    SetFocus(gui.control(IDC_SRC_LST_PATH));
    guitest::pumpPending();
    EXPECT_EQ(gui.text(IDC_LOG), start + saved);

    // The second save happens when the focus moves to the search box with this text in the box.
    gui.setText(IDC_SRC_LST_PATH, "C:\\Listing.lst");
    SetFocus(gui.control(IDC_SEARCH));
    // Changed while the focus is elsewhere; leaving the box again at 612 is the third save, so a
    // change of case alone counts as a change.
    gui.setText(IDC_SRC_LST_PATH, "C:\\listing.lst");  // only the case differs
    SetFocus(gui.control(IDC_SRC_LST_PATH));
    SetFocus(gui.control(IDC_SEARCH));
    guitest::pumpPending();
    EXPECT_EQ(gui.text(IDC_LOG), start + saved + saved + saved);
    EXPECT_EQ(readFile(settingsPath()), "\r\n\r\nC:\\listing.lst\r\n\r\n\r\n");
}

// Every save fails here, and since nothing was saved the next moment of leaving a box tries again
// and warns again.
TEST_F(MainWindowTest, AnUnwritableFolderWarnsAtEveryMoment) {
    // A file where the settings folder should be: neither folder nor file can be made.
    writeFile(appData.path.string() + "\\Orvelle", "in the way");
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    const std::string start = gui.text(IDC_LOG);
    EXPECT_EQ(start, introOf(gui.window) + "No saved settings found yet (first run?) - will be created at: " +
                         settingsPath() + "\r\n");
    const std::string warning =
        "WARNING: settings NOT saved (box lost focus) - could not open for write: " + settingsPath() + "\r\n";
    // Two round trips from the XDF box to the search box give two save attempts, hence two
    // warnings.
    SetFocus(gui.control(IDC_XDF_PATH));
    SetFocus(gui.control(IDC_SEARCH));
    SetFocus(gui.control(IDC_XDF_PATH));
    SetFocus(gui.control(IDC_SEARCH));
    guitest::pumpPending();
    EXPECT_EQ(gui.text(IDC_LOG), start + warning + warning);
    // A failed write leaves no valid saved copy behind.
    EXPECT_FALSE(gui.state().lastSavedValid);
}

// The settings folder is blocked, so each later save adds a warning after the long run of appended
// lines.
TEST_F(MainWindowTest, TheLogKeepsEveryLineOfALongSession) {
    // Far beyond the edit control's default limit of 30,000 characters, then
    // warnings: every line must still reach the panel.
    writeFile(appData.path.string() + "\\Orvelle", "in the way");
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    std::string expected = gui.text(IDC_LOG);
    for (int i = 0; i < 1500; ++i) {
        const std::string line = "line " + std::to_string(i) + " " + std::string(64, static_cast<char>('a' + i % 26));
        appendLog(gui.state(), line);
        expected += line + "\r\n";
    }
    // About 1500 lines of over 70 characters each push the text past 100,000 characters.
    ASSERT_GT(expected.size(), 100000u);
    for (int i = 0; i < 4; ++i) {
        SetFocus(gui.control(IDC_XDF_PATH));
        SetFocus(gui.control(IDC_SEARCH));
        guitest::pumpPending();
        expected += "WARNING: settings NOT saved (box lost focus) - could not open for write: " + settingsPath() + "\r\n";
    }
    const std::string log = gui.text(IDC_LOG);
    EXPECT_EQ(log.size(), expected.size());
    // The whole text is too long for a useful failure message; show where it parts.
    const size_t parts = static_cast<size_t>(std::mismatch(log.begin(), log.end(), expected.begin(), expected.end()).first - log.begin());
    // Prints up to 160 expected characters that start 80 before the difference, or from the start
    // when it comes early.
    EXPECT_TRUE(log == expected) << "first difference at " << parts << ": "
                                 << expected.substr(parts < 80 ? 0 : parts - 80, 160);
}

// A reader holding the file with delete sharing must never cause the old and new contents to both
// be lost.
TEST_F(MainWindowTest, ASettingsFileHeldOpenElsewhereIsNeverLost) {
    // Another program (an editor, a virus scanner) holds the file open and
    // lets others delete it: deleting the old file before putting the new one
    // in place would lose both once that program lets go.
    const std::string old = "C:\\old.xdf\r\nC:\\b.bin\r\nC:\\c.lst\r\nC:\\d.bin\r\nC:\\e.lst\r\n";
    writeSettings(old);
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    const std::string start = gui.text(IDC_LOG);
    const std::string saved = "Settings saved and verified (box lost focus) -> " + settingsPath() + "\r\n";
    const std::string changed = "C:\\new.xdf\r\nC:\\b.bin\r\nC:\\c.lst\r\nC:\\d.bin\r\nC:\\e.lst\r\n";
    const auto leaveXdfBox = [&] {
        SetFocus(gui.control(IDC_XDF_PATH));
        SetFocus(gui.control(IDC_SEARCH));
        guitest::pumpPending();
    };

    // The handle allows reading, writing and deleting by others, as such a program would open it.
    HANDLE held = CreateFileA(settingsPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    gui.setText(IDC_XDF_PATH, "C:\\new.xdf");
    leaveXdfBox();
    CloseHandle(held);
    // The system may or may not replace a file that is held open; either way
    // one of the two versions is on disk, and the log says which.
    const std::string log = gui.text(IDC_LOG);
    // The log tells which outcome happened: one save line means the new paths are on disk.
    if (log == start + saved) {
        EXPECT_EQ(readFile(settingsPath()), changed);
    } else {
        EXPECT_EQ(log, start + "WARNING: settings NOT saved (box lost focus) - write failed partway through: " +
                           settingsPath() + "\r\n");
        EXPECT_EQ(readFile(settingsPath()), old);
        // After a failed write the saved copy keeps the old path, so the next moment sees a change
        // and writes.
        EXPECT_FALSE(gui.state().lastSavedPaths.xdfPath == "C:\\new.xdf");
        // Once the file is free, the next moment saves.
        leaveXdfBox();
        EXPECT_EQ(gui.text(IDC_LOG), log + saved);
        EXPECT_EQ(readFile(settingsPath()), changed);
    }
    // No temporary file stays behind.
    std::vector<std::string> names;
    // Lists the settings folder after either outcome; settings.ini must be its only entry.
    for (const auto& entry : std::filesystem::directory_iterator(settingsFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

// Run Port writes the settings first and then, because one box is empty, only shows a message box
// and starts no worker.
TEST_F(MainWindowTest, RunPortWithAnEmptyBoxAsksForAllFiveButSavesFirst) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    InputPaths paths = guitest::writeTinyInputs(inputs);
    paths.dstBinPath.clear();
    gui.setPaths(paths);
    const std::string start = gui.text(IDC_LOG);
    // Made before the click, because the box's own modal loop runs inside the click, and the
    // watcher's timer answers it there.
    MessageBoxWatcher boxes;
    gui.click(IDC_RUN_PORT);
    // Runs what the closed box left in the queue before the log is read.
    guitest::pumpPending();
    expectBoxes(boxes.seen, {{"Orvelle", "Please choose all five input files first."}});
    EXPECT_EQ(gui.text(IDC_LOG), start + "Settings saved and verified (Run Port clicked) -> " + settingsPath() + "\r\n");
    EXPECT_EQ(readFile(settingsPath()), fiveLines(paths));
    EXPECT_FALSE(gui.state().busy);
    EXPECT_FALSE(gui.state().worker.joinable());
    EXPECT_TRUE(IsWindowEnabled(gui.control(IDC_RUN_PORT)));
}

// The window's log after a run must equal what runPort logs for the same inputs, followed by the
// summary line counted from its result.
TEST_F(MainWindowTest, RunPortRunsOnTheWorkerAndLogsEveryStep) {
    const InputPaths files{testsupport::sourcePath("examples/sample/src.xdf"),
                           testsupport::sourcePath("examples/sample/src.bin"),
                           testsupport::sourcePath("examples/sample/src.lst"),
                           testsupport::sourcePath("examples/sample/dst.bin"),
                           testsupport::sourcePath("examples/sample/dst.lst")};
    // What the engine logs for these inputs, run here directly, and the
    // summary of its result.
    std::string expectedLog;
    // Each engine line is collected with a CRLF ending, as the log panel shows it.
    const PortResult reference =
        runPort(PortInputs{files.xdfPath, files.srcBinPath, files.srcListingPath, files.dstBinPath,
                           files.dstListingPath, 0},
                [&](const std::string& line) { expectedLog += line + "\r\n"; });
    // Makes sure the reference run actually logged its steps, so the comparison below is not
    // against a nearly empty log.
    ASSERT_NE(expectedLog.find("[1/6]"), std::string::npos);
    unsigned pattern = 0, promoted = 0, wide = 0, inSequence = 0, unresolved = 0;
    // Rows with confidence 9 fill the data-pattern count and those with 8 the unresolved count;
    // the promoted, wide-search and in-sequence flags are summed as they are.
    for (const auto& entry : reference.results) {
        pattern += entry.second.confidence == 9;
        unresolved += entry.second.confidence == 8;
        promoted += entry.second.promoted;
        wide += entry.second.wideSearch;
        inSequence += entry.second.inSequence;
    }
    // At least one row must be other than confidence 8, so the sample inputs give a meaningful
    // run.
    ASSERT_LT(unresolved, reference.results.size());
    expectedLog += "Porting complete: " + std::to_string(pattern) + " row(s) auto-verified by data-pattern, " +
                   std::to_string(promoted) + " row(s) auto-promoted from REVIEW to HIGH, " + std::to_string(wide) +
                   " rescued via wide content search, " + std::to_string(inSequence) +
                   " sequence-consistent (light green). Review remaining MEDIUM/LOW/REVIEW rows below.\r\n";

    // The source listing comes through a pipe that holds the port in its first step.
    guitest::BlockingInputFile heldListing(readFile(files.srcListingPath));
    InputPaths paths = files;
    paths.srcListingPath = heldListing.path;

    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    MainWindowState& state = gui.state();
    gui.setPaths(paths);
    MessageBoxWatcher boxes;
    gui.click(IDC_RUN_PORT);

    // Straight after the click the port is running, Run Port is disabled and the log panel is
    // empty, yet the settings already hold the five paths.
    EXPECT_TRUE(state.busy);
    EXPECT_TRUE(state.worker.joinable());
    EXPECT_FALSE(IsWindowEnabled(gui.control(IDC_RUN_PORT)));
    EXPECT_EQ(gui.text(IDC_LOG), "");
    EXPECT_EQ(readFile(settingsPath()), fiveLines(paths));

    // The window goes on handling messages while the port waits for its input;
    // a second "Run Port" meanwhile does nothing.
    const std::thread::id worker = state.worker.get_id();
    // The condition never holds, so this only pumps messages for 200 ms while the worker waits.
    guitest::pumpUntil([] { return false; }, 200);
    // Sent straight to the window because the button itself is disabled; the same worker must
    // remain and no result must appear.
    SendMessageA(gui.window, WM_COMMAND, MAKEWPARAM(IDC_RUN_PORT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(gui.control(IDC_RUN_PORT)));
    EXPECT_TRUE(state.busy);
    EXPECT_EQ(state.worker.get_id(), worker);
    EXPECT_EQ(state.result, nullptr);
    // The window still handles typing into another box while the port waits.
    gui.setText(IDC_SEARCH, "typed while porting");
    EXPECT_EQ(gui.text(IDC_SEARCH), "typed while porting");

    // Lets the pipe write the listing; the port then runs to its end and the window takes its
    // result.
    heldListing.release();
    ASSERT_TRUE(gui.waitForPortEnd());
    EXPECT_TRUE(boxes.seen.empty());
    // Step times are masked in both texts because they differ from the reference run.
    EXPECT_EQ(maskTimes(gui.text(IDC_LOG)), maskTimes(expectedLog));

    ASSERT_NE(state.result, nullptr);
    EXPECT_EQ(state.result->results.size(), reference.results.size());
    EXPECT_FALSE(state.worker.joinable());
    EXPECT_TRUE(IsWindowEnabled(gui.control(IDC_RUN_PORT)));
    const std::string& src = state.result->srcListing.text;
    const std::string& dst = state.result->dstListing.text;
    EXPECT_FALSE(src.empty());
    // Both source panes show the source listing, and both destination panes the destination
    // listing.
    EXPECT_EQ(gui.text(1037), src);
    EXPECT_EQ(gui.text(1039), src);
    EXPECT_EQ(gui.text(1038), dst);
    EXPECT_EQ(gui.text(1040), dst);
    // Lower-case copies of both listings are kept for the panes' type-to-search.
    EXPECT_EQ(state.srcTextLower, lowered(src));
    EXPECT_EQ(state.dstTextLower, lowered(dst));
    EXPECT_EQ(gui.text(IDC_MATCH_QUALITY), "Match quality: n/a");
    EXPECT_EQ(gui.text(IDC_CALL_SITE), "");
    // No row is focused after a fresh result, so the detail labels keep their empty texts.
    EXPECT_EQ(state.focusedRow, -1);
    EXPECT_EQ(state.focusedResult, nullptr);

    // The settings file holds the five paths of the run.
    EXPECT_EQ(readFile(settingsPath()), fiveLines(paths));
}

// A first good run gives a result; each failing run must then show the engine's error text in an
// error box while that earlier result and pane text stay.
TEST_F(MainWindowTest, AFailedPortShowsTheEnginesTextAndKeepsThePreviousResult) {
    const InputPaths paths = guitest::writeTinyInputs(inputs);
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    MainWindowState& state = gui.state();
    gui.setPaths(paths);
    gui.click(IDC_RUN_PORT);
    ASSERT_TRUE(gui.waitForPortEnd());
    ASSERT_NE(state.result, nullptr);
    // Kept as a raw pointer only to compare addresses; the window still owns the result.
    const PortResult* previous = state.result.get();
    const std::string pane = gui.text(1037);

    struct Case {
        std::string what;
        InputPaths paths;
        std::string error;
    };
    InputPaths missingListing = paths;
    missingListing.srcListingPath = inputs.file("no-such.lst");
    std::vector<Case> cases = {{"a missing listing", missingListing, "cannot open listing: " + inputs.file("no-such.lst")}};
    // A listing that does not describe its image stops the port the same way.
    for (const fitfixtures::FitCase& c : fitfixtures::fitCases(inputs))
        if (!c.error.empty())
            cases.push_back({c.what, InputPaths{c.files.xdf, c.files.srcBin, c.files.srcLst, c.files.dstBin, c.files.dstLst},
                             c.error});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxWatcher boxes;
        gui.setPaths(c.paths);
        gui.click(IDC_RUN_PORT);
        ASSERT_TRUE(gui.waitForPortEnd());
        // The error box may open only after busy has cleared, so the loop pumps for up to 10 s
        // until the watcher has seen it.
        guitest::pumpUntil([&] { return !boxes.seen.empty(); }, 10000);
        expectBoxes(boxes.seen, {{"Orvelle - Error", c.error}});
        EXPECT_EQ(state.result.get(), previous);
        EXPECT_EQ(gui.text(1037), pane);
        EXPECT_FALSE(state.worker.joinable());
        EXPECT_TRUE(IsWindowEnabled(gui.control(IDC_RUN_PORT)));
    }
}

// For each fit case with a warning, the warning must be the log line right after the first-step
// line.
TEST_F(MainWindowTest, AListingThatFitsItsImageOnlyInPartIsNamedInTheLog) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    for (const fitfixtures::FitCase& c : fitfixtures::fitCases(inputs)) {
        if (c.warning.empty()) continue;
        SCOPED_TRACE(c.what);
        gui.setPaths(InputPaths{c.files.xdf, c.files.srcBin, c.files.srcLst, c.files.dstBin, c.files.dstLst});
        gui.click(IDC_RUN_PORT);
        ASSERT_TRUE(gui.waitForPortEnd());
        ASSERT_NE(gui.state().result, nullptr);
        const std::string log = gui.text(IDC_LOG);
        // rfind finds the step line of the latest run in the log.
        const size_t step = log.rfind("[1/6] Parsed listings  src(");
        ASSERT_NE(step, std::string::npos) << log;
        // Skips the CRLF that ends the step line, so the following text must start with the
        // warning.
        const size_t next = log.find("\r\n", step) + 2;
        EXPECT_EQ(log.compare(next, c.warning.size() + 2, c.warning + "\r\n"), 0) << log.substr(step);
    }
}

// Destroying the window during a port must block until the worker ends, and the window must save
// its paths before that wait.
TEST_F(MainWindowTest, ClosingDuringAPortWaitsForIt) {
    const InputPaths files = guitest::writeTinyInputs(inputs);
    guitest::BlockingInputFile heldListing(readFile(files.srcListingPath));
    InputPaths paths = files;
    paths.srcListingPath = heldListing.path;

    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    gui.setPaths(paths);
    gui.click(IDC_RUN_PORT);
    // The worker has started and is blocked reading the pipe.
    ASSERT_TRUE(gui.state().busy);

    // The port may go on only once the closing window has saved its paths, so
    // the window is certainly waiting for a running port.
    gui.setText(IDC_XDF_PATH, "closing.xdf");
    std::atomic<bool> released{false};
    const std::string settings = settingsPath();
    const guitest::FileStamp before = guitest::fileStamp(settings);
    // Releases the port only once the closing window has replaced the settings file; if no save
    // comes, the wait gives up after 60 s and releases anyway.
    std::thread releaser([&] {
        guitest::waitForFileReplaced(settings, before);
        released = true;
        heldListing.release();
    });
    // The worker's own thread handle tells when it has ended.
    HANDLE workerThread = nullptr;
    // The native handle of the worker's std::thread is turned into a Win32 handle duplicated with
    // SYNCHRONIZE, so it can be tested after the window has joined the thread.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), pthread_gethandle(gui.state().worker.native_handle()),
                                GetCurrentProcess(), &workerThread, SYNCHRONIZE, FALSE, 0));
    DestroyWindow(gui.window);
    // True only if the settings save and the release both happened before DestroyWindow returned.
    const bool releasedBeforeTheWindowWasGone = released;
    // A zero timeout only polls; WAIT_OBJECT_0 means the worker had already ended when
    // DestroyWindow returned.
    const DWORD workerAtTheEnd = WaitForSingleObject(workerThread, 0);
    releaser.join();
    CloseHandle(workerThread);
    EXPECT_TRUE(releasedBeforeTheWindowWasGone);
    EXPECT_EQ(workerAtTheEnd, static_cast<DWORD>(WAIT_OBJECT_0)) << "the window was gone before its port ended";
    EXPECT_TRUE(heldListing.clientConnected);
    EXPECT_FALSE(IsWindow(gui.window));
    EXPECT_EQ(readFile(settings).rfind("closing.xdf\r\n", 0), 0u);
    // The result that arrived meanwhile is never handled: the queue holds nothing for the window.
    MSG msg;
    // No message from WM_APP + 1 to WM_APP + 3 aimed at the window may be left queued.
    EXPECT_FALSE(PeekMessageA(&msg, gui.window, WM_APP + 1, WM_APP + 3, PM_NOREMOVE));
    // The window is already gone, so the fixture's destroy skips it.
    gui.window = nullptr;
}

namespace {

// What the window answers to WM_CTLCOLORSTATIC for a control, with the colours it set.
struct ColourAnswer {
    // The brush returned by the handler, then the background colour, text colour and background
    // mode left in the device context.
    LRESULT brush;
    COLORREF background;
    COLORREF text;
    int mode;
};

// Presets known colours and TRANSPARENT mode, so any value that comes back different was set by
// the handler.
ColourAnswer colourOf(HWND window, HWND control) {
    HDC dc = GetDC(control);
    SetBkColor(dc, RGB(1, 2, 3));
    SetTextColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, TRANSPARENT);
    ColourAnswer answer;
    // The handler is called directly with this control as the sender; the device context is
    // released once the answers are read.
    answer.brush = SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    answer.background = GetBkColor(dc);
    answer.text = GetTextColor(dc);
    answer.mode = GetBkMode(dc);
    ReleaseDC(control, dc);
    return answer;
}

} // namespace

// The last focused source pane and last focused destination pane count as active; those panes and
// their headers get the yellow brush.
TEST_F(MainWindowTest, ActivePanesAndFindStatusAreColoured) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    MainWindowState& state = gui.state();
    const LRESULT yellow = reinterpret_cast<LRESULT>(state.activeBrush);
    const LRESULT blue = reinterpret_cast<LRESULT>(state.findStatusBrush);

    // Before any pane had the focus: no yellow anywhere; the find status is light blue.
    for (int id : {1037, 1038, 1039, 1040, 1063, 1064, 1065, 1066}) {
        // No focus has been given yet, so neither the panes nor their headers are yellow.
        EXPECT_NE(colourOf(gui.window, gui.control(id)).brush, yellow) << id;
    }
    for (int id : {1029, 1034}) {
        const ColourAnswer status = colourOf(gui.window, gui.control(id));
        EXPECT_EQ(status.brush, blue);
        EXPECT_EQ(status.background, RGB(173, 216, 230));
        EXPECT_EQ(status.text, RGB(0, 40, 90));
        EXPECT_EQ(status.mode, OPAQUE);
    }

    // 1037 is the only source pane focused; focusing 1038 and then 1040 leaves 1040 as the active
    // destination pane.
    SetFocus(gui.control(1037));
    SetFocus(gui.control(1038));
    SetFocus(gui.control(1040));
    guitest::pumpPending();
    EXPECT_EQ(state.activeSrcPane, gui.control(1037));
    EXPECT_EQ(state.activeDstPane, gui.control(1040));

    struct Case {
        int id;
        bool yellow;
        bool header;
    };
    // Each pane is paired with its header: 1063 with 1037, 1065 with 1039, 1066 with 1040 and 1064
    // with 1038.
    const Case cases[] = {
        {1037, true, false}, {1063, true, true},  {1039, false, false}, {1065, false, true},
        {1040, true, false}, {1066, true, true},  {1038, false, false}, {1064, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ColourAnswer answer = colourOf(gui.window, gui.control(c.id));
        if (!c.yellow) {
            EXPECT_NE(answer.brush, yellow);
            continue;
        }
        EXPECT_EQ(answer.brush, yellow);
        EXPECT_EQ(answer.background, RGB(255, 221, 89));
        // Headers get a dark red text colour, while panes keep the text colour the caller had set.
        EXPECT_EQ(answer.text, c.header ? RGB(120, 0, 0) : RGB(4, 5, 6));
        EXPECT_EQ(answer.mode, OPAQUE);
    }
}

// A minimising WM_SIZE must leave the controls where they are, while restoring lays them out
// again.
TEST_F(MainWindowTest, MinimisingKeepsTheLayoutAndRestoringRedoesIt) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    HWND run = gui.control(IDC_RUN_PORT);
    // Moves the button away from its layout place without a repaint.
    MoveWindow(run, 500, 500, 10, 10, FALSE);
    SendMessageA(gui.window, WM_SIZE, SIZE_MINIMIZED, 0);
    RECT box = {};
    GetWindowRect(run, &box);
    MapWindowPoints(HWND_DESKTOP, gui.window, reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(box.left, 500);
    // The message carries a zero size, yet the button goes back to its layout place at 8,148 and a
    // width of 120.
    SendMessageA(gui.window, WM_SIZE, SIZE_RESTORED, 0);
    GetWindowRect(run, &box);
    MapWindowPoints(HWND_DESKTOP, gui.window, reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.top, 148);
    EXPECT_EQ(box.right - box.left, 120);
}

// 144 DPI gives a scale of 144 / 96 = 1.5, so the height -12 becomes -18 and -14 becomes -21.
TEST_F(MainWindowTest, ADpiChangeRescalesFontsAndLayout) {
    GuiWindow gui(false);
    ASSERT_NE(gui.window, nullptr);
    MainWindowState& state = gui.state();
    const HFONT oldUi = state.uiFont;
    // The suggested rectangle is 2340 by 1995, 1.5 times a 1560 by 1330 frame.
    RECT suggested = {10, 20, 10 + 2340, 20 + 1995};
    SendMessageA(gui.window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_FLOAT_EQ(state.dpiScale, 1.5f);
    // New fonts are made for the new scale, so the old handle differs from the new one.
    EXPECT_NE(state.uiFont, oldUi);

    RECT frame = {};
    GetWindowRect(gui.window, &frame);
    // The window moves to the suggested place; its size the system keeps
    // within the track limits of this screen.
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 20);

    struct Case {
        int id;
        const char* face;
        int height;
        int weight;
    };
    // Samples the log, a pane, the alternates list, bold labels, the find statuses, a path box, a
    // header, the grid and a button.
    const Case cases[] = {
        {1012, "Consolas", -21, 400}, {1037, "Consolas", -21, 400}, {1045, "Consolas", -21, 400},
        {1025, "Segoe UI", -18, 700}, {1030, "Segoe UI", -18, 700}, {1035, "Segoe UI", -18, 700},
        {1029, "Segoe UI", -21, 700}, {1034, "Segoe UI", -21, 700}, {1001, "Segoe UI", -18, 400},
        {1063, "Segoe UI", -18, 400}, {1022, "Segoe UI", -18, 400}, {1053, "Segoe UI", -18, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LOGFONTA font = {};
        ASSERT_GT(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(gui.control(c.id), WM_GETFONT, 0, 0)), sizeof font, &font), 0);
        EXPECT_STREQ(font.lfFaceName, c.face);
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(font.lfWeight, c.weight);
    }
    // The stored item height is measured again from the list box after its font changed.
    EXPECT_EQ(state.listItemHeight, static_cast<int32_t>(SendMessageA(state.alternatesList, LB_GETITEMHEIGHT, 0, 0)));

    // Laid out again at the new scale for the new client area.
    RECT client = {};
    GetClientRect(gui.window, &client);
    // The client area changed with the frame, so positions are computed for the new size at scale
    // 1.5; heights are not compared.
    for (const ControlRect& r : layoutPositions(client.right, client.bottom, 1.5f, state.listItemHeight)) {
        if (r.id == IDC_ALTERNATES) continue;  // trims itself to whole items
        RECT box = {};
        GetWindowRect(gui.control(r.id), &box);
        MapWindowPoints(HWND_DESKTOP, gui.window, reinterpret_cast<POINT*>(&box), 2);
        EXPECT_EQ(box.left, r.x) << r.id;
        EXPECT_EQ(box.top, r.y) << r.id;
        EXPECT_EQ(box.right - box.left, r.width) << r.id;
    }
}
