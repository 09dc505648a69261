// Focuses a grid row of an orvelle_gui.exe that runs in another process, for
// the focused-row picture of scripts/screenshot-gui. Disabled: it needs that
// program running, so it runs only when asked for by name.
#include <gtest/gtest.h>

#include <string>

#include "gui_fixture.h"

namespace {

struct RunningProgram {
    DWORD self = GetCurrentProcessId();
    HWND main = nullptr;
};

BOOL CALLBACK findRunningMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<RunningProgram*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->self && IsWindowVisible(window) && guitest::className(window) == "OrvelleMainWindow") {
        search->main = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Walks down the grid with the arrow key until a row shows a call site (of
// the candidate's own evidence or, without it, of the destination code that
// references the candidate) and at least two alternates, with its candidate
// away from the top of the destination listing, and leaves that row focused.
TEST(ScreenshotDriver, DISABLED_FocusARowInTheRunningWindow) {
    RunningProgram program;
    for (int i = 0; i < 3000 && !program.main; ++i) {
        EnumWindows(findRunningMainWindow, reinterpret_cast<LPARAM>(&program));
        if (!program.main) Sleep(10);
    }
    ASSERT_NE(program.main, nullptr) << "orvelle_gui.exe is not running";
    HWND grid = GetDlgItem(program.main, IDC_GRID);
    HWND alternates = GetDlgItem(program.main, IDC_ALTERNATES);
    HWND callSite = GetDlgItem(program.main, IDC_CALL_SITE);
    HWND dstData = GetDlgItem(program.main, IDC_DST_DATA_PANE);
    const int rows = static_cast<int>(SendMessageA(grid, LVM_GETITEMCOUNT, 0, 0));
    ASSERT_GT(rows, 0);
    bool found = false;
    for (int row = 0; row < rows && !found; ++row) {
        PostMessageA(grid, WM_KEYDOWN, row == 0 ? VK_HOME : VK_DOWN, 0);
        PostMessageA(grid, WM_KEYUP, row == 0 ? VK_HOME : VK_DOWN, 0);
        Sleep(300);
        const std::string site = guitest::windowText(callSite);
        found = SendMessageA(alternates, LB_GETCOUNT, 0, 0) >= 2 &&
                (site.rfind("Call site 1 of ", 0) == 0 || site.rfind("Dest call site 1 of ", 0) == 0) &&
                SendMessageA(dstData, EM_GETFIRSTVISIBLELINE, 0, 0) > 0;
    }
    EXPECT_TRUE(found) << "no row with a call site and two alternates";
    Sleep(500);
}
