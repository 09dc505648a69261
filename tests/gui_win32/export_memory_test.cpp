/*
 * Drives the real main window through the guitest helpers to test XDF and CSV export, the Browse
 * buttons, and the per-file-set memory of MANUAL and not-applicable decisions. Each fixture test
 * points local app data at a temporary folder, writes the tiny inputs and runs one port, answering
 * any box with No. scriptedDialog replaces the file dialogs: it records what the window asked and
 * answers from the shared DialogScript. Expected file bytes come from calling writePortedXdf and
 * formatReportCsv on the same result, so the tests check what the window passes to the writers and
 * what it tells the user.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "browse_export.h"
#include "decisions_win.h"
#include "gui_fixture.h"
#include "mapping_memory.h"
#include "mapping_memory_win.h"
#include "output/ported_xdf.h"
#include "output/report_csv.h"
#include "test_support.h"
#include "tiny_port_inputs.h"

using guitest::GuiWindow;
using guitest::MessageBoxWatcher;
using guitest::SeenBox;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// What a file dialog was asked, and what the test answers.
struct DialogScript {
    // Set by scriptedDialog, so a test can tell whether a click opened any dialog at all.
    bool called = false;
    std::string proposedName;
    std::string filter;
    std::string defaultExtension;
    DWORD flags = 0;
    DWORD maxFile = 0;
    HWND owner = nullptr;
    // False makes the dialog return FALSE, as a cancel does, and leaves the window's buffer
    // untouched.
    bool accept = true;
    // Copied into the window's buffer when accept is true; this is the path the window then uses.
    std::string answer;
};

// One static script shared by the tests and scriptedDialog, because a plain function pointer
// carries no context; SetUp resets it for every test.
DialogScript& dialogScript() {
    static DialogScript script;
    return script;
}

// Everything up to the double NUL that ends a filter list.
std::string filterList(const char* filter) {
    std::string out;
    // A null filter gives an empty string, not a lone NUL, so it cannot match a real one-entry
    // list.
    if (!filter) return out;
    // Each entry is copied with its own NUL, so inner NULs survive in the std::string. For
    // example, "A\0*.a\0\0" yields 6 bytes plus the final NUL, 7 in all.
    while (*filter) {
        const size_t n = std::strlen(filter) + 1;
        out.append(filter, n);
        filter += n;
    }
    return out + '\0';
}

// Stands in for the system open and save dialogs. It records every field the window set, then
// cancels, or writes answer into lpstrFile.
BOOL WINAPI scriptedDialog(LPOPENFILENAMEA dialog) {
    DialogScript& script = dialogScript();
    script.called = true;
    // Read before the answer overwrites the buffer, so this holds the name the window offered.
    script.proposedName = dialog->lpstrFile ? dialog->lpstrFile : "";
    script.filter = filterList(dialog->lpstrFilter);
    script.defaultExtension = dialog->lpstrDefExt ? dialog->lpstrDefExt : "";
    script.flags = dialog->Flags;
    script.maxFile = dialog->nMaxFile;
    script.owner = dialog->hwndOwner;
    if (!script.accept) return FALSE;
    // strncpy leaves no terminator when the answer fills nMaxFile - 1 characters, so the last byte
    // is set to NUL explicitly.
    std::strncpy(dialog->lpstrFile, script.answer.c_str(), dialog->nMaxFile - 1);
    dialog->lpstrFile[dialog->nMaxFile - 1] = '\0';
    return TRUE;
}

void expectBoxes(const std::vector<SeenBox>& seen, const std::vector<SeenBox>& expected) {
    // The count is checked with ASSERT first so the loop cannot index past either list; the index
    // is streamed to locate the failing box.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].caption, expected[i].caption) << i;
        EXPECT_EQ(seen[i].text, expected[i].text) << i;
    }
}

// Splits on the CRLF line ends of the log box. A last line without CRLF is still taken, and a
// trailing CRLF adds no empty line: "a\r\nb" gives "a","b", while "a\r\n" gives only "a".
std::vector<std::string> logLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find("\r\n", at);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Only a whole-line match counts, so text that is merely part of a longer log line does not pass.
bool hasLine(const std::string& log, const std::string& line) {
    for (const std::string& l : logLines(log))
        if (l == line) return true;
    return false;
}

// The first five lines of the memory file of these paths.
std::string memoryHeader(const InputPaths& p) {
    // Lines end in a plain "\n", matching the memory-file contents the tests below expect.
    return p.xdfPath + "\n" + p.srcBinPath + "\n" + p.srcListingPath + "\n" + p.dstBinPath + "\n" + p.dstListingPath +
           "\n";
}

class ExportMemoryTest : public ::testing::Test {
protected:
    // appData receives the settings and memory files; inputs holds the ported files; out receives
    // the exports.
    TempDir appData;
    TempDir inputs;
    TempDir out;
    InputPaths paths;
    std::unique_ptr<GuiWindow> gui;

    void SetUp() override {
        // Set before the window is created, so the settings and memory files the tests read land
        // under appData.
        guitest::setLocalAppData(appData.path.string());
        paths = guitest::writeTinyInputs(inputs);
        // Clears any accept or answer left by the previous test in the static script.
        dialogScript() = DialogScript();
        openWindowAndPort(IDNO);
    }
    void TearDown() override { gui.reset(); }

    // A fresh window that runs one port of the five paths; any box is answered with button.
    std::vector<SeenBox> openWindowAndPort(int button) {
        // A fixture test may call this twice; each call yields a fresh window that ports the
        // fixture's paths again, which is how the memory's reuse offer is reached.
        gui = std::make_unique<GuiWindow>();
        if (!gui->window) {
            ADD_FAILURE() << "no window";
            return {};
        }
        // Hooks are installed before any click, so no real dialog can open during a test.
        state().saveFileDialog = &scriptedDialog;
        state().openFileDialog = &scriptedDialog;
        gui->setPaths(paths);
        // The watcher lives through the whole port, so a reuse question, if asked, is answered
        // with button and recorded.
        MessageBoxWatcher boxes(button);
        gui->click(IDC_RUN_PORT);
        EXPECT_TRUE(gui->waitForPortEnd());
        // Streams the log on failure, so the reason a port produced no result is shown.
        EXPECT_TRUE(state().result) << gui->text(IDC_LOG);
        // Handles messages still queued after the port ends, before the seen boxes are handed
        // back.
        guitest::pumpPending();
        return boxes.seen;
    }

    MainWindowState& state() const { return gui->state(); }
    PortResult& result() const { return *state().result; }

    // Focuses a grid row as a click on it does.
    void focusRow(int row) const {
        // Index -1 applies the state to every item, so the first call clears all selection and
        // focus. The second call marks only row, as a click would, and pumping lets the window
        // react and update focusedResult.
        LVITEMA lv{};
        lv.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        lv.state = 0;
        SendMessageA(gui->control(IDC_GRID), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&lv));
        lv.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(gui->control(IDC_GRID), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lv));
        guitest::pumpPending();
    }
    // A linear search of the displayed rows by source address; -1 when the address is filtered out
    // of the grid.
    int rowOf(uint32_t address) const {
        const auto& rows = state().displayedRows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].entry->address == address) return static_cast<int>(i);
        return -1;
    }
    // Makes one address MANUAL with dst, the way "Apply Address" does.
    void decideManual(uint32_t address, uint32_t dst) const {
        // ASSERTs in a void helper end only the helper; the calling test goes on with its later
        // checks.
        const int row = rowOf(address);
        ASSERT_GE(row, 0);
        focusRow(row);
        ASSERT_NE(state().focusedResult, nullptr);
        // Acts on the focused result, which is why the row is focused first and focusedResult
        // checked.
        applyManualMapping(state(), dst, "user-entered manual address via GUI");
    }
    void decideNotApplicable(uint32_t address) {
        const int row = rowOf(address);
        ASSERT_GE(row, 0);
        focusRow(row);
        MessageBoxWatcher boxes;
        // Gets the window as owner; no box is expected here, because a row is selected.
        markSelectedNotApplicable(state(), gui->window);
        EXPECT_TRUE(boxes.seen.empty());
    }

    std::vector<SeenBox> clickExport(int id, const std::string& path) {
        // Cleared before the click, so afterwards called shows whether this click, not an earlier
        // one, opened a dialog.
        dialogScript().called = false;
        dialogScript().answer = path;
        MessageBoxWatcher boxes;
        gui->click(id);
        guitest::pumpPending();
        return boxes.seen;
    }

    // Ends in a backslash so a memory file name can be appended directly.
    std::string memoryFolder() const { return appData.path.string() + "\\Orvelle\\mappings\\"; }
    // The memory of the set the fixture ported; memoryFileOf names the memory of any other set.
    std::string memoryFile() const { return memoryFolder() + mappingMemoryFileName(paths); }
    std::string memoryFileOf(const InputPaths& p) const { return memoryFolder() + mappingMemoryFileName(p); }
    InputPaths pathBoxes() const {
        return {gui->text(IDC_XDF_PATH), gui->text(IDC_SRC_BIN_PATH), gui->text(IDC_SRC_LST_PATH),
                gui->text(IDC_DST_BIN_PATH), gui->text(IDC_DST_LST_PATH)};
    }
    // Counts regular files only, so a subfolder would not count as a memory.
    size_t memoryFileCount() const {
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(memoryFolder())) files += entry.is_regular_file();
        return files;
    }
};

// Export must pass the current decisions to the writers: the XDF equals a second writePortedXdf
// call on the same result, and the CSV equals formatReportCsv.
TEST_F(ExportMemoryTest, ExportsWriteWhatTheWritersGiveForTheDecisions) {
    decideManual(0x90, 0xABC);
    decideNotApplicable(0xa0);

    const std::string xdf = out.file("ported.xdf");
    std::vector<SeenBox> seen = clickExport(IDC_EXPORT_XDF, xdf);
    // The save dialog offers a fixed name, with OFN_OVERWRITEPROMPT as its only flag, a MAX_PATH
    // buffer and the main window as owner.
    EXPECT_EQ(dialogScript().proposedName, "ported.xdf");
    EXPECT_EQ(dialogScript().defaultExtension, "xdf");
    EXPECT_EQ(dialogScript().filter, xdfFileFilter());
    EXPECT_EQ(dialogScript().flags, static_cast<DWORD>(OFN_OVERWRITEPROMPT));
    EXPECT_EQ(dialogScript().maxFile, static_cast<DWORD>(MAX_PATH));
    EXPECT_EQ(dialogScript().owner, gui->window);
    const std::string exported = readFile(xdf);

    const std::string again = out.file("again.xdf");
    const uint32_t updated = writePortedXdf(result(), again);
    EXPECT_EQ(exported, readFile(again));
    // The manual destination appears in the XDF as an address attribute; the '>' of the title
    // appears escaped.
    EXPECT_NE(exported.find("mmedaddress=\"0xABC\""), std::string::npos);
    // The not-applicable constant is left out.
    EXPECT_EQ(exported.find("XDFCONSTANT"), std::string::npos);
    EXPECT_NE(exported.find("[PORTED] Tiny -&gt; target strategy"), std::string::npos) << exported;
    // The success box reports the count returned by writePortedXdf.
    expectBoxes(seen, {{"Orvelle", "Wrote " + xdf + " (" + std::to_string(updated) + " addresses updated)."}});

    const std::string csv = out.file("report.csv");
    seen = clickExport(IDC_EXPORT_CSV, csv);
    EXPECT_EQ(dialogScript().proposedName, "mapping_report.csv");
    EXPECT_EQ(dialogScript().defaultExtension, "csv");
    EXPECT_EQ(dialogScript().filter, csvFileFilter());
    EXPECT_EQ(readFile(csv), formatReportCsv(result()));
    // In the CSV the destination is lowercase hex and the confidence is the MANUAL label.
    EXPECT_NE(readFile(csv).find("\"0x90\",\"0xabc\",\"MANUAL (user-verified)\""), std::string::npos);
    expectBoxes(seen, {{"Orvelle", "Wrote " + csv}});
}

TEST_F(ExportMemoryTest, OnlyDisplayedRowsAreExportedWhenChecked) {
    decideManual(0x80, 0x81);
    // The checkbox is set by message, without a click, so only the export reads it.
    SendMessageA(gui->control(IDC_EXPORT_DISPLAYED), BM_SETCHECK, BST_CHECKED, 0);
    // Show the MANUAL rows only: one axis of the table.
    gui->click(IDC_FILTER_NONE);
    gui->click(IDC_FILTER_MANUAL);
    ASSERT_EQ(state().displayedRows.size(), 1u);

    const std::string xdf = out.file("ported_custom.xdf");
    std::vector<SeenBox> seen = clickExport(IDC_EXPORT_XDF, xdf);
    EXPECT_EQ(dialogScript().proposedName, "ported_custom.xdf");
    const std::string expectedXdf = out.file("expected.xdf");
    // displayedItemNodes narrows the export to the items behind the displayed rows.
    const uint32_t updated = writePortedXdf(result(), expectedXdf, displayedItemNodes(state().displayedRows));
    EXPECT_EQ(readFile(xdf), readFile(expectedXdf));
    // The item of the displayed axis is written whole; the constant is not.
    EXPECT_NE(readFile(xdf).find("XDFTABLE"), std::string::npos);
    EXPECT_EQ(readFile(xdf).find("XDFCONSTANT"), std::string::npos);
    expectBoxes(seen, {{"Orvelle", "Wrote " + xdf + " (" + std::to_string(updated) +
                                       " addresses updated, containing only the currently displayed items)."}});

    const std::string csv = out.file("report_custom.csv");
    seen = clickExport(IDC_EXPORT_CSV, csv);
    EXPECT_EQ(dialogScript().proposedName, "mapping_report_custom.csv");
    const std::string report = readFile(csv);
    EXPECT_EQ(report, formatReportCsv(result(), displayedEntries(state().displayedRows)));
    // Counting '\n' gives the header plus one row, so 2.
    size_t lines = 0;
    for (char c : report) lines += c == '\n';
    EXPECT_EQ(lines, 2u);
    expectBoxes(seen, {{"Orvelle", "Wrote " + csv}});

    // A grid that shows nothing: no item at all, the header alone.
    gui->click(IDC_FILTER_NONE);
    ASSERT_TRUE(state().displayedRows.empty());
    seen = clickExport(IDC_EXPORT_XDF, xdf);
    EXPECT_EQ(readFile(xdf).find("XDFTABLE"), std::string::npos);
    EXPECT_NE(readFile(xdf).find("XDFHEADER"), std::string::npos);
    expectBoxes(seen, {{"Orvelle", "Wrote " + xdf + " (" + std::to_string(updated) +
                                       " addresses updated, containing only the currently displayed items)."}});
    clickExport(IDC_EXPORT_CSV, csv);
    EXPECT_EQ(readFile(csv),
              "tag,uniqueid,title,category,axis,src_address,dst_address,confidence,in_sequence,marked_na,evidence,"
              "alternates\r\n");
}

TEST_F(ExportMemoryTest, CancelledAndFailedExports) {
    // Cancelled dialogs: no box and no file, yet the dialog was asked, so cancelling is the only
    // reason nothing was written.
    dialogScript().accept = false;
    const std::string xdf = out.file("never.xdf");
    EXPECT_TRUE(clickExport(IDC_EXPORT_XDF, xdf).empty());
    EXPECT_TRUE(dialogScript().called);
    EXPECT_TRUE(clickExport(IDC_EXPORT_CSV, xdf).empty());
    EXPECT_FALSE(std::filesystem::exists(xdf));

    dialogScript().accept = true;
    // The folder "absent" is never created, so opening the output fails and an error box names the
    // path.
    const std::string missing = out.file("absent") + "\\ported.xdf";
    expectBoxes(clickExport(IDC_EXPORT_XDF, missing), {{"Orvelle - Error", "cannot open output file: " + missing}});
    expectBoxes(clickExport(IDC_EXPORT_CSV, missing), {{"Orvelle - Error", "cannot open output file: " + missing}});
    // The window goes on; a later export writes every item.
    const std::string good = out.file("good.xdf");
    clickExport(IDC_EXPORT_XDF, good);
    EXPECT_NE(readFile(good).find("XDFCONSTANT"), std::string::npos);
}

// Browse offers no initial name and asks for an existing file with the box's own filter. The
// chosen path goes into the box and also triggers a verified settings save, logged with the
// "Browse selection" trigger.
TEST_F(ExportMemoryTest, BrowsePutsTheChosenFileIntoItsBox) {
    const std::string chosen = inputs.file("other.lst");
    writeFile(chosen, "x\n");
    dialogScript().answer = chosen;
    gui->click(IDC_DST_LST_BROWSE);
    EXPECT_EQ(dialogScript().proposedName, "");  // the box's text is not offered
    EXPECT_EQ(dialogScript().filter, listingFileFilter());
    EXPECT_EQ(dialogScript().flags, static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
    EXPECT_EQ(dialogScript().defaultExtension, "");
    EXPECT_EQ(gui->text(IDC_DST_LST_PATH), chosen);
    EXPECT_TRUE(hasLine(gui->text(IDC_LOG), "Settings saved and verified (Browse selection) -> " + appData.path.string() +
                                                "\\Orvelle\\settings.ini"));

    // A cancelled Browse leaves the box's text as it was.
    dialogScript().accept = false;
    gui->click(IDC_XDF_BROWSE);
    EXPECT_EQ(dialogScript().filter, xdfFileFilter());
    EXPECT_EQ(gui->text(IDC_XDF_PATH), paths.xdfPath);
    gui->click(IDC_SRC_BIN_BROWSE);
    EXPECT_EQ(dialogScript().filter, binaryFileFilter());
}

// No memory exists until the first decision. Each decision rewrites the whole file with records
// sorted by source address, so 0x80 comes before 0xa0 although decided later. A not-applicable
// record has destination 0.
TEST_F(ExportMemoryTest, EveryDecisionRewritesTheMemoryInSourceOrder) {
    EXPECT_FALSE(std::filesystem::exists(memoryFile()));
    decideManual(0xa0, 0xBEEF);
    const std::string header = paths.xdfPath + "\n" + paths.srcBinPath + "\n" + paths.srcListingPath + "\n" +
                               paths.dstBinPath + "\n" + paths.dstListingPath + "\n";
    EXPECT_EQ(readFile(memoryFile()), header + "0xa0,0xbeef,MANUAL\n");
    decideNotApplicable(0x80);
    EXPECT_EQ(readFile(memoryFile()), header + "0x80,0,NA\n0xa0,0xbeef,MANUAL\n");
    // Nothing but the one memory file in the folder.
    size_t files = 0;
    // Exactly one entry in the folder, so no temporary file stays behind after the rewrites.
    for (const auto& entry : std::filesystem::directory_iterator(memoryFolder())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(ExportMemoryTest, DecisionsAreSavedUnderTheFilesOfTheResultOnView) {
    // The boxes are edited after the port; each decision still belongs to the
    // five files that were ported, never to what the boxes name now.
    struct Case {
        const char* what;
        int box;
        std::string text;
        uint32_t address;
        uint32_t dst;
    };
    const Case cases[] = {
        {"another listing", IDC_DST_LST_PATH, inputs.file("other.lst"), 0x80, 0x81},
        {"an emptied box", IDC_SRC_BIN_PATH, "", 0x90, 0x91},
        {"a trailing blank", IDC_XDF_PATH, paths.xdfPath + " ", 0xa0, 0xa1},
    };
    std::string expected = memoryHeader(paths);
    // The cases run on the same window in turn, so expected grows by one record each time, in
    // address order 0x80, 0x90, 0xa0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui->setText(c.box, c.text);
        decideManual(c.address, c.dst);
        expected += formatHex(c.address) + "," + formatHex(c.dst) + ",MANUAL\n";
        EXPECT_EQ(readFile(memoryFile()), expected);
        // No memory appears under the set the edited boxes now name.
        EXPECT_FALSE(std::filesystem::exists(memoryFileOf(pathBoxes())));
        EXPECT_EQ(memoryFileCount(), 1u);
    }
}

// The port fails because its source listing does not exist yet. The result shown before stays on
// view, and the next decision is saved under the original paths.
TEST_F(ExportMemoryTest, AfterAFailedPortDecisionsStayWithTheResultOnView) {
    InputPaths failed = paths;
    failed.srcListingPath = inputs.file("later.lst");
    gui->setPaths(failed);
    {
        MessageBoxWatcher boxes;
        gui->click(IDC_RUN_PORT);
        ASSERT_TRUE(gui->waitForPortEnd());
        // The error box can arrive after the port end is seen, so messages are pumped until a box
        // shows up or the wait runs out.
        guitest::pumpUntil([&] { return !boxes.seen.empty(); }, 10000);
        expectBoxes(boxes.seen, {{"Orvelle - Error", "cannot open listing: " + failed.srcListingPath}});
    }
    decideManual(0x90, 0xABC);
    EXPECT_EQ(readFile(memoryFile()), memoryHeader(paths) + "0x90,0xabc,MANUAL\n");
    EXPECT_FALSE(std::filesystem::exists(memoryFileOf(failed)));

    // Once the listing exists, a port of that set has nothing to offer.
    writeFile(failed.srcListingPath, guitest::tinyListing());
    MessageBoxWatcher boxes(IDYES);
    gui->click(IDC_RUN_PORT);
    ASSERT_TRUE(gui->waitForPortEnd());
    guitest::pumpPending();
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(gui->text(IDC_LOG).find("Reused "), std::string::npos);
    EXPECT_NE(result().results.at(0x90).confidence, 7u);
}

TEST_F(ExportMemoryTest, TheOfferAfterAPortIsForTheFilesItRead) {
    // Set A holds its port in the first step (its source listing is a pipe);
    // meanwhile the listing box is edited to name set B, which has a memory too.
    guitest::BlockingInputFile heldListing(guitest::tinyListing());
    InputPaths setA = paths;
    setA.srcListingPath = heldListing.path;
    const InputPaths& setB = paths;
    const std::string memoryA = memoryHeader(setA) + "0x90,0xabc,MANUAL\n";
    const std::string memoryB = memoryHeader(setB) + "0x80,0x81,MANUAL\n0xa0,0,NA\n";
    writeFile(memoryFileOf(setA), memoryA);
    writeFile(memoryFileOf(setB), memoryB);

    gui->setPaths(setA);
    MessageBoxWatcher boxes(IDYES);
    gui->click(IDC_RUN_PORT);
    // Busy must be true here, otherwise the box edit would happen after the port and test nothing.
    ASSERT_TRUE(state().busy);
    gui->setText(IDC_SRC_LST_PATH, setB.srcListingPath);
    heldListing.release();
    ASSERT_TRUE(gui->waitForPortEnd());
    guitest::pumpPending();

    // The offer counts set A's one record, and it is applied; set B's records are not.
    expectBoxes(boxes.seen, {{"Orvelle - Reuse Previous Mappings?", reuseQuestionText(1)}});
    EXPECT_TRUE(hasLine(gui->text(IDC_LOG), "Reused 1 previously confirmed mapping(s)."));
    EXPECT_EQ(result().results.at(0x90).confidence, 7u);
    EXPECT_EQ(result().results.at(0x90).dstAddress, 0xABCu);
    EXPECT_NE(result().results.at(0x80).confidence, 7u);
    EXPECT_FALSE(result().results.at(0xa0).notApplicable);

    // The next decision goes to set A as well; set B's memory stays as it was.
    decideNotApplicable(0xa0);
    EXPECT_EQ(readFile(memoryFileOf(setA)), memoryA + "0xa0,0,NA\n");
    EXPECT_EQ(readFile(memoryFileOf(setB)), memoryB);
}

TEST_F(ExportMemoryTest, AMemoryThatCannotBeWrittenIsWarnedAbout) {
    // A file where the folder should be: the folder cannot be made, the write fails.
    // (The offer after the first port made the folder already.)
    std::filesystem::remove_all(memoryFolder());
    // A plain file takes the folder's name, so the folder cannot be created and the memory write
    // fails.
    writeFile(appData.path.string() + "\\Orvelle\\mappings", "not a folder");
    decideManual(0xa0, 0xBEEF);
    EXPECT_TRUE(hasLine(gui->text(IDC_LOG), "WARNING: could not save confirmed-mapping memory to " + memoryFile()))
        << gui->text(IDC_LOG);
    // Saving the memory failed, but the decision stays in the result with the same confidence a
    // MANUAL decision gets in the other tests.
    EXPECT_EQ(result().results.at(0xa0).confidence, 7u);  // the decision stands
}

// Three saved records are offered, but only two addresses exist in the definition, and the log
// says so.
TEST_F(ExportMemoryTest, ASecondPortOffersAndReappliesTheSavedDecisions) {
    decideManual(0x90, 0xABC);
    decideNotApplicable(0xa0);
    // A third saved address that the definition no longer holds.
    writeFile(memoryFile(), readFile(memoryFile()) + "0x5000,0x6000,MANUAL\n");

    const std::vector<SeenBox> seen = openWindowAndPort(IDYES);
    expectBoxes(seen, {{"Orvelle - Reuse Previous Mappings?", reuseQuestionText(3)}});
    EXPECT_TRUE(hasLine(gui->text(IDC_LOG),
                        "Reused 2 previously confirmed mapping(s) (1 no longer applied - address not present in this XDF)."));
    const AddrResult& manual = result().results.at(0x90);
    EXPECT_EQ(manual.confidence, 7u);
    EXPECT_EQ(manual.dstAddress, 0xABCu);
    // A restored MANUAL carries exactly the restored note, and its destination becomes the first
    // candidate.
    EXPECT_EQ(manual.notes, std::vector<std::string>{kRestoredNote});
    ASSERT_FALSE(manual.candidates.empty());
    EXPECT_EQ(manual.candidates[0].address, 0xABCu);
    const AddrResult& na = result().results.at(0xa0);
    EXPECT_TRUE(na.notApplicable);
    EXPECT_EQ(na.confidence, 8u);
    ASSERT_FALSE(na.notes.empty());
    EXPECT_EQ(na.notes.back(), kRestoredNotApplicableNote);
    // The grid shows the restored decisions.
    const int row = rowOf(0x90);
    ASSERT_GE(row, 0);
    // Grid columns 5 and 6 show the destination and the confidence label of the restored decision.
    EXPECT_EQ(guitest::listViewCell(gui->control(IDC_GRID), row, 5), "0xabc");
    EXPECT_EQ(guitest::listViewCell(gui->control(IDC_GRID), row, 6), "MANUAL (user-verified)");

    // The next decision rewrites the memory from the result: the lost address is gone.
    decideManual(0x80, 0x81);
    const std::string header = paths.xdfPath + "\n" + paths.srcBinPath + "\n" + paths.srcListingPath + "\n" +
                               paths.dstBinPath + "\n" + paths.dstListingPath + "\n";
    EXPECT_EQ(readFile(memoryFile()), header + "0x80,0x81,MANUAL\n0x90,0xabc,MANUAL\n0xa0,0,NA\n");
}

// Upper-casing every path leads to the same memory file name, and loading through it finds the
// saved record.
TEST_F(ExportMemoryTest, PathsInAnotherLetterCaseShareTheMemory) {
    decideManual(0x90, 0xABC);
    const std::string saved = readFile(memoryFile());
    InputPaths upper = paths;
    // Only ASCII a to z are changed; separators and other characters stay as they were.
    for (std::string* p : {&upper.xdfPath, &upper.srcBinPath, &upper.srcListingPath, &upper.dstBinPath,
                           &upper.dstListingPath})
        for (char& c : *p)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    ASSERT_EQ(mappingMemoryFileName(upper), mappingMemoryFileName(paths));
    std::vector<SavedMapping> records;
    ASSERT_TRUE(loadMappingMemory(upper, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].srcAddress, 0x90u);
    EXPECT_EQ(records[0].dstAddress, 0xABCu);
    // Loading leaves the file's bytes unchanged.
    EXPECT_EQ(readFile(memoryFile()), saved);
}

// Answering No still shows the question with the count, logs that nothing was applied, and keeps
// the memory file byte for byte.
TEST_F(ExportMemoryTest, AnsweringNoStartsFreshAndKeepsTheFile) {
    decideManual(0x90, 0xABC);
    const std::string saved = readFile(memoryFile());
    const std::vector<SeenBox> seen = openWindowAndPort(IDNO);
    expectBoxes(seen, {{"Orvelle - Reuse Previous Mappings?", reuseQuestionText(1)}});
    EXPECT_TRUE(hasLine(gui->text(IDC_LOG),
                        "Starting fresh - 1 previously saved mapping(s) for these files were NOT applied."));
    EXPECT_NE(result().results.at(0x90).confidence, 7u);
    EXPECT_EQ(readFile(memoryFile()), saved);
}

// For each damaged file, the port asks nothing and logs neither reuse nor a fresh start, as if no
// memory existed.
TEST_F(ExportMemoryTest, DamagedOrForeignMemoryIsNoMemory) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string header = paths.xdfPath + "\n" + paths.srcBinPath + "\n" + paths.srcListingPath + "\n" +
                               paths.dstBinPath + "\n" + paths.dstListingPath + "\n";
    const Case cases[] = {
        {"truncated header", paths.xdfPath + "\n" + paths.srcBinPath + "\n"},
        {"another set's header", header.substr(0, header.size() - 1) + "x\n0x90,0x1,MANUAL\n"},
        {"binary garbage", std::string("\x00\xff\x01\r\r\n,,,\n\xfe", 11)},
        {"header but no readable decision", header + "zz,0x1\n,\n\n0x90\n"},
    };
    for (const Case& c : cases) {
        // Return values are ignored, so a folder that already exists does no harm.
        CreateDirectoryA((appData.path.string() + "\\Orvelle").c_str(), nullptr);
        CreateDirectoryA(memoryFolder().c_str(), nullptr);
        writeFile(memoryFile(), c.bytes);
        // Each round opens a fresh window and ports; Yes is the answer if a question did appear.
        const std::vector<SeenBox> seen = openWindowAndPort(IDYES);
        EXPECT_TRUE(seen.empty()) << c.what;
        const std::string log = gui->text(IDC_LOG);
        EXPECT_EQ(log.find("Reused "), std::string::npos) << c.what;
        EXPECT_EQ(log.find("Starting fresh"), std::string::npos) << c.what;
    }
}

// Without a result, both exports only say to run a port first, and no dialog is opened.
TEST(ExportWithoutResult, AsksForAPortFirst) {
    TempDir appData;
    guitest::setLocalAppData(appData.path.string());
    GuiWindow gui;
    ASSERT_NE(gui.window, nullptr);
    // Only the save hook is needed; the script is reset so that called staying false shows no
    // dialog opened.
    gui.state().saveFileDialog = &scriptedDialog;
    dialogScript() = DialogScript();
    MessageBoxWatcher boxes;
    gui.click(IDC_EXPORT_XDF);
    gui.click(IDC_EXPORT_CSV);
    guitest::pumpPending();
    expectBoxes(boxes.seen, {{"Orvelle", "Run a port first."}, {"Orvelle", "Run a port first."}});
    EXPECT_FALSE(dialogScript().called);
}

} // namespace
