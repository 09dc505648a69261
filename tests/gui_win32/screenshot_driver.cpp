// Drives an orvelle_gui.exe that runs in another process, for scripts/screenshot-gui.
// Disabled: it needs that program running, so it runs only when asked for by name.
#include <gtest/gtest.h>

#include <string>

#include "gui_fixture.h"

namespace {

struct OtherWindows {
    DWORD self = GetCurrentProcessId();
    DWORD process = 0;
    HWND main = nullptr;
};

BOOL CALLBACK findOtherMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<OtherWindows*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->self && IsWindowVisible(window) && guitest::className(window) == "OrvelleMainWindow") {
        search->main = window;
        search->process = owner;
        return FALSE;
    }
    return TRUE;
}

// Answers a message box of that program: "No" to a question, else OK.
BOOL CALLBACK answerBoxOf(HWND window, LPARAM data) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(data) && guitest::className(window) == "#32770" && IsWindowVisible(window)) {
        const int button = GetDlgItem(window, IDNO) ? IDNO : IDOK;
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
    }
    return TRUE;
}

OtherWindows waitForProgram() {
    OtherWindows found;
    for (int i = 0; i < 6000 && !found.main; ++i) {
        EnumWindows(findOtherMainWindow, reinterpret_cast<LPARAM>(&found));
        if (!found.main) Sleep(10);
    }
    return found;
}

} // namespace

TEST(ScreenshotDriver, DISABLED_RunPortInTheRunningWindow) {
    const OtherWindows program = waitForProgram();
    ASSERT_NE(program.main, nullptr) << "orvelle_gui.exe is not running";
    HWND run = GetDlgItem(program.main, IDC_RUN_PORT);
    PostMessageA(run, BM_CLICK, 0, 0);
    bool started = false;
    bool ended = false;
    for (int i = 0; i < 60000 && !ended; ++i) {
        EnumWindows(answerBoxOf, static_cast<LPARAM>(program.process));
        const bool enabled = IsWindowEnabled(run) != FALSE;
        started = started || !enabled;
        ended = started && enabled;
        Sleep(10);
    }
    EXPECT_TRUE(ended) << "the port did not end";
    // The button comes back before the window has filled its panes and the
    // grid (under 32-bit Wine in the emulated PC that takes seconds): once
    // the window answers a message again, they are filled.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(program.main, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer), 0)
        << "the window did not answer after the port";
    // Let the window paint its new content.
    for (int i = 0; i < 100; ++i) {
        EnumWindows(answerBoxOf, static_cast<LPARAM>(program.process));
        Sleep(10);
    }
}

TEST(ScreenshotDriver, DISABLED_CloseTheRunningWindow) {
    const OtherWindows program = waitForProgram();
    ASSERT_NE(program.main, nullptr) << "orvelle_gui.exe is not running";
    PostMessageA(program.main, WM_CLOSE, 0, 0);
}
