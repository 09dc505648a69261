/*
 * Writes the log panel: sets its whole text to the intro or to nothing, or appends one line at the
 * end.
 */
#include "log_panel.h"

#include "log_text.h"

void showLogIntro(MainWindowState& state) { SetWindowTextA(state.logPanel, logIntroText(buildStamp()).c_str()); }

void clearLog(MainWindowState& state) { SetWindowTextA(state.logPanel, ""); }

void appendLog(MainWindowState& state, const std::string& text) {
    if (!state.logPanel) return;
    const int length = GetWindowTextLengthA(state.logPanel);
    // The empty selection at the text length makes EM_REPLACESEL insert at the end. FALSE keeps
    // the insertion out of undo.
    SendMessageA(state.logPanel, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    const std::string line = text + "\r\n";
    SendMessageA(state.logPanel, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

void appendWarning(MainWindowState& state, const std::string& text) { appendLog(state, warningText(text)); }
