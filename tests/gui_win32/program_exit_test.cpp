/*
 * Runs the built GUI program as a child process to check that closing its window while a port is
 * running saves the settings, waits for the port, and then exits with code zero. The test points
 * LOCALAPPDATA at a temporary folder holding a settings file, and this process inherits that
 * environment. The settings file lists the input paths, and its source listing is a file the test
 * holds back until it releases it. The test finds the child's main window, clicks Run, edits a
 * path and posts WM_CLOSE. It checks that the settings file is rewritten while the child keeps
 * running. It then releases the listing and waits for the child to exit with zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui_fixture.h"
#include "test_support.h"
#include "tiny_port_inputs.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Builds the path to the executable from ORVELLE_BINARY_DIR and turns every '/' into '\\', so the
// command line uses Windows separators.
std::string programPath() {
    std::string path = std::string(ORVELLE_BINARY_DIR) + "/orvelle_gui.exe";
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Search state passed to the EnumWindows callback through its LPARAM; found stays null until a
// matching window is seen.
struct FindByProcess {
    DWORD process;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first top-level window of the child that has the main
// window class; TRUE moves on to the next window.
BOOL CALLBACK findMainWindowOf(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<FindByProcess*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->process && guitest::className(window) == "OrvelleMainWindow") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// GetWindowText does not ask a control of another process; WM_GETTEXT does.
std::string remoteWindowText(HWND control) {
    // WM_GETTEXT copies at most 65536 characters including the terminator and returns the count
    // copied, so the resize trims the buffer to the real text; a zero or negative answer gives an
    // empty string.
    std::string text(1 << 16, '\0');
    const LRESULT got = SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

} // namespace

TEST(ProgramExit, ClosingDuringAPortWaitsAndExitsWithZero) {
    TempDir appData;
    TempDir inputs;
    const InputPaths files = guitest::writeTinyInputs(inputs);
    guitest::BlockingInputFile heldListing(readFile(files.srcListingPath));
    // The program's settings file sits in an Orvelle folder under LOCALAPPDATA, as the log line
    // checked below shows.
    const std::string folder = appData.path.string() + "\\Orvelle\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string settings = folder + "settings.ini";
    // One path per CRLF-terminated line, in this order: xdf, source bin, the held source listing,
    // destination bin, destination listing; the check at the close expects the xdf path on the
    // first line.
    writeFile(settings, files.xdfPath + "\r\n" + files.srcBinPath + "\r\n" + heldListing.path + "\r\n" +
                            files.dstBinPath + "\r\n" + files.dstListingPath + "\r\n");
    // The child inherits this process's environment.
    guitest::setLocalAppData(appData.path.string());

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    // The executable path is quoted in case it contains spaces; the string is kept mutable because
    // CreateProcessA may write into its command-line buffer.
    std::string commandLine = "\"" + programPath() + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        << programPath();
    // The window counts as ready once it is shown: its creation has ended then.
    FindByProcess search{child.dwProcessId, nullptr};
    // Polls every 10 ms for about 30 seconds at most; found is reset on each pass, so only a
    // window that is still listed and visible ends the loop.
    for (int i = 0; i < 3000 && !(search.found && IsWindowVisible(search.found)); ++i) {
        search.found = nullptr;
        EnumWindows(findMainWindowOf, reinterpret_cast<LPARAM>(&search));
        Sleep(10);
    }
    ASSERT_NE(search.found, nullptr);
    HWND window = search.found;
    const std::string log = remoteWindowText(GetDlgItem(window, IDC_LOG));
    EXPECT_NE(log.find("Loaded saved file paths from: " + settings + "\r\n"), std::string::npos) << log;

    HWND run = GetDlgItem(window, IDC_RUN_PORT);
    SendMessageA(run, BM_CLICK, 0, 0);
    // A disabled Run button shows that the port has started and is now blocked on the held
    // listing.
    EXPECT_FALSE(IsWindowEnabled(run));

    // Changed paths make the closing window save first; only then may the port go on.
    const std::string closingXdf = "closing.xdf";
    SendMessageA(GetDlgItem(window, IDC_XDF_PATH), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(closingXdf.c_str()));
    const guitest::FileStamp before = guitest::fileStamp(settings);
    // Posted rather than sent: a sent message would wait for the child's close handling, and that
    // handling waits on a port that cannot finish until this thread releases the listing.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(guitest::waitForFileReplaced(settings, before));
    const std::string saved = guitest::readFileOnceFree(settings);
    EXPECT_EQ(saved.rfind(closingXdf + "\r\n", 0), 0u) << saved;
    // A zero timeout only polls; WAIT_TIMEOUT means the child is still running after it has saved.
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program ended before its port did";
    // Lets the blocked port read its listing, so the child can finish the port and then exit.
    heldListing.release();

    ASSERT_EQ(WaitForSingleObject(child.hProcess, 120000), static_cast<DWORD>(WAIT_OBJECT_0));
    // Starts from a non-zero value, so a failed GetExitCodeProcess cannot pass as a zero exit.
    DWORD exitCode = 1234;
    GetExitCodeProcess(child.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    // Shows the child really opened the held listing, so the port was waiting on it when the
    // window closed.
    EXPECT_TRUE(heldListing.clientConnected);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}
