/*
 * Runs a port on a worker thread and carries its output back to the UI thread as posted messages.
 * runPortCommand checks the five paths, disables Run Port, sets busy and starts portWorker. The
 * worker posts each log line, then either the result or an error text, each as a heap object that
 * the receiving handler takes over. onPortResult and onPortError clear busy, join the finished
 * thread and enable the button again; discardWorkerMessage frees payloads that arrive when there
 * is no state to take them.
 */
#include "port_worker.h"

#include <memory>
#include <thread>
#include <utility>

#include "focused_views.h"
#include "log_panel.h"
#include "log_text.h"
#include "mapping_memory.h"
#include "port/port.h"
#include "review_grid.h"
#include "settings_win.h"

namespace {

void showPortError(HWND window, const std::string& text) {
    MessageBoxA(window, text.c_str(), "Orvelle - Error", MB_ICONERROR);
}

// Hands a heap object to the window; when the window cannot take it, it is
// freed here, since nobody else ever will.
template <typename T>
void postOwned(HWND window, UINT message, std::unique_ptr<T> object) {
    // Ownership passes to the message only when PostMessageA succeeds; otherwise the unique_ptr
    // still holds the object and frees it on return.
    if (PostMessageA(window, message, 0, reinterpret_cast<LPARAM>(object.get()))) object.release();
}

void postError(HWND window, const char* text) {
    try {
        // Allocating the text can itself throw, hence the catch; the error is then lost.
        postOwned(window, WM_APP_PORT_ERROR, std::make_unique<std::string>(text));
    } catch (...) {
        // Out of memory for the text itself: nothing left to report with.
    }
}

} // namespace

void postLogLine(HWND window, const std::string& line) {
    postOwned(window, WM_APP_LOG_LINE, std::make_unique<std::string>(line));
}

void portWorker(HWND window, PortInputs inputs) {
    try {
        // The log callback runs on the worker thread, so each line is copied into its own heap
        // string and posted instead of being written to the log panel here.
        PortResult result = runPort(inputs, [window](const std::string& line) { postLogLine(window, line); });
        // The result is moved into a heap object, so only a pointer crosses to the UI thread.
        postOwned(window, WM_APP_PORT_RESULT, std::make_unique<PortResult>(std::move(result)));
    } catch (const std::exception& e) {
        postError(window, e.what());
    } catch (...) {
        postError(window, "unknown error");
    }
}

void runPortCommand(MainWindowState& state) {
    // A click while a port is running does nothing.
    if (state.busy) return;
    saveSettingsIfChanged(state, "Run Port clicked");
    const InputPaths paths = readPathBoxes(state);
    PortInputs inputs;
    inputs.xdfPath = paths.xdfPath;
    inputs.srcBinPath = paths.srcBinPath;
    inputs.srcListingPath = paths.srcListingPath;
    inputs.dstBinPath = paths.dstBinPath;
    inputs.dstListingPath = paths.dstListingPath;
    inputs.threads = 0;
    // All five paths must be non-empty; otherwise the user is told and no state changes.
    if (inputs.xdfPath.empty() || inputs.srcBinPath.empty() || inputs.srcListingPath.empty() ||
        inputs.dstBinPath.empty() || inputs.dstListingPath.empty()) {
        MessageBoxA(state.mainWindow, "Please choose all five input files first.", "Orvelle", MB_ICONEXCLAMATION);
        return;
    }
    clearLog(state);
    EnableWindow(state.runPortButton, FALSE);
    state.busy = true;
    // The paths this port started with; onPortResult copies them into resultPaths when the result
    // arrives.
    state.portPaths = paths;
    try {
        // A joinable std::thread must be joined before it is assigned over, or the program
        // terminates.
        if (state.worker.joinable()) state.worker.join();
        state.worker = std::thread(portWorker, state.mainWindow, std::move(inputs));
    } catch (const std::exception& e) {
        state.busy = false;
        EnableWindow(state.runPortButton, TRUE);
        showPortError(state.mainWindow, e.what());
    }
}

LRESULT onLogLine(MainWindowState& state, std::string* line) {
    // Taking ownership first frees the string even if appendLog throws.
    const std::unique_ptr<std::string> owned(line);
    if (owned) appendLog(state, *owned);
    return 0;
}

LRESULT onPortError(MainWindowState& state, HWND window, std::string* text) {
    const std::unique_ptr<std::string> owned(text);
    state.busy = false;
    // The error post is the worker's last act, so this join only waits for the thread to return.
    if (state.worker.joinable()) state.worker.join();
    EnableWindow(state.runPortButton, TRUE);
    showPortError(window, owned ? *owned : std::string("unknown error"));
    return 0;
}

LRESULT onPortResult(MainWindowState& state, HWND window, PortResult* result) {
    std::unique_ptr<PortResult> incoming(result);

    // Nothing may point into the old result once it is gone.
    state.focusedRow = -1;
    state.focusedResult = nullptr;
    state.previewedCandidate = nullptr;
    state.callSiteIndex = 0;
    state.displayedRows.clear();
    SendMessageA(state.alternatesList, LB_RESETCONTENT, 0, 0);
    SetWindowTextA(state.callSiteLabel, "");
    SetWindowTextA(state.matchQualityLabel, "Match quality: n/a");

    state.result = std::move(incoming);
    state.resultPaths = state.portPaths;

    state.busy = false;
    // The result post is the worker's last act, so the join only waits for it to return.
    if (state.worker.joinable()) state.worker.join();
    EnableWindow(state.runPortButton, TRUE);

    // A null payload leaves the view cleared and no result in place.
    if (!state.result) return 0;
    const PortResult& r = *state.result;
    // Each listing goes to both its data pane and its code pane.
    SetWindowTextA(state.srcDataPane, r.srcListing.text.c_str());
    SetWindowTextA(state.srcCodePane, r.srcListing.text.c_str());
    SetWindowTextA(state.dstDataPane, r.dstListing.text.c_str());
    SetWindowTextA(state.dstCodePane, r.dstListing.text.c_str());

    // Lower-case copies of the listing texts kept in the state for the find bars.
    state.srcTextLower = toLowerCopy(r.srcListing.text);
    state.dstTextLower = toLowerCopy(r.dstListing.text);

    // All carets are reset to none, so the first timer tick in a focused pane updates its header
    // for the new text.
    state.lastCaret.fill(0xFFFFFFFFu);
    for (FindCache* cache : {&state.srcFind, &state.dstFind}) {
        cache->valid = false;
        cache->matches.clear();
        cache->current = -1;
    }
    state.srcCodeRefs.clear();
    state.dstCodeRefs.clear();
    state.srcCodeRefIndex = 0;
    state.dstCodeRefIndex = 0;

    rebuildDisplayedRows(state);
    fillGrid(state);
    updateTotals(state);
    updateSelectedLabel(state);
    updateSelectionCount(state);

    const PortCounts counts = countPortResults(r);
    // When nothing was resolved, a message box is shown instead of a log line.
    if (anyResolved(counts)) {
        appendLog(state, portSummaryText(counts));
    } else {
        MessageBoxA(window, zeroResolvedText(counts).c_str(), "Orvelle", MB_ICONEXCLAMATION);
    }
    return 0;
}

// Frees the payload according to the message id; any other message is left alone.
void discardWorkerMessage(UINT message, LPARAM lParam) {
    if (message == WM_APP_PORT_RESULT) {
        delete reinterpret_cast<PortResult*>(lParam);
    } else if (message == WM_APP_LOG_LINE || message == WM_APP_PORT_ERROR) {
        delete reinterpret_cast<std::string*>(lParam);
    }
}
