/*
 * Runs the program's top-level window: process DPI set-up, class registration, creation, the
 * message loop and a window procedure that sends each message to a handler. The window's state is
 * created in WM_CREATE, kept in GWLP_USERDATA and freed in WM_DESTROY, so every handler checks for
 * a null state first. The port worker thread reaches the window only through posted WM_APP
 * messages whose lParam is a heap object; each one is either taken by its handler or freed by
 * discardWorkerMessage. The four listing panes are subclassed so that their context menus come
 * from this code, and a timer tracks their carets while a result is on view.
 */
#include "main_window.h"

#include <commctrl.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "browse_export.h"
#include "control_ids.h"
#include "controls.h"
#include "decisions.h"
#include "decisions_win.h"
#include "find_bar.h"
#include "focused_views.h"
#include "layout.h"
#include "log_panel.h"
#include "log_text.h"
#include "mapping_memory_win.h"
#include "pane_headers.h"
#include "port_worker.h"
#include "review_grid.h"
#include "review_rows.h"
#include "settings_win.h"

namespace {

// Yellow fill for the active pane and its header; activeBrush is made from the same colour, so the
// text background and the brush match.
constexpr COLORREF kActiveColour = RGB(255, 221, 89);
constexpr COLORREF kActiveHeaderText = RGB(120, 0, 0);
// Light blue behind the two find-status labels; findStatusBrush is made from it.
constexpr COLORREF kFindStatusColour = RGB(173, 216, 230);
constexpr COLORREF kFindStatusText = RGB(0, 40, 90);

template <typename Fn>
Fn procFromUser32(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return nullptr;
    FARPROC proc = GetProcAddress(user32, name);
    return proc ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc)) : nullptr;
}

// ---- window creation and shutdown ----

void setFonts(MainWindowState& state, const WindowFonts& fonts) {
    state.monoFont = fonts.monoFont;
    state.uiFont = fonts.uiFont;
    state.boldFont = fonts.boldFont;
    state.largeBoldFont = fonts.largeBoldFont;
}

// The order matters: fonts and brushes exist before createControls uses them, panes are subclassed
// only once they exist, settings load into controls that are already made, and layout runs last to
// size everything to the client area. Returning 0 lets creation go on.
LRESULT onCreate(HWND window) {
    // The unique_ptr owns the state only until release hands it to the window; after that
    // onDestroy deletes it.
    auto owned = std::make_unique<MainWindowState>();
    MainWindowState& state = *owned;
    state.mainWindow = window;
    // Messages sent while the controls are made already find the state.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owned.release()));

    state.dpiScale = queryDpiScale(window);
    setFonts(state, createWindowFonts(state.dpiScale));
    // The brushes live until onDestroy; colourStatic returns them to the system on every paint.
    state.activeBrush = CreateSolidBrush(kActiveColour);
    state.findStatusBrush = CreateSolidBrush(kFindStatusColour);
    createControls(state);
    // The panes' context menus are the find bars', not the edit control's own.
    for (HWND pane : {state.srcDataPane, state.dstDataPane, state.srcCodePane, state.dstCodePane}) {
        // A pane that failed to be created is skipped.
        if (pane) subclassPane(pane, &state);
    }
    showLogIntro(state);
    loadSettingsAtStartup(state);
    // The caret timer drives trackPaneCarets through WM_TIMER; onDestroy kills it.
    SetTimer(window, CARET_TIMER_ID, CARET_TIMER_MS, nullptr);
    layoutControls(window, state);
    return 0;
}

// Saves settings, stops the caret timer, waits for any running port, frees the posted objects
// still queued, and then releases the GDI objects and the state. The user-data slot is cleared
// before the delete, so a later message finds a null state and frees its own payload.
// PostQuitMessage runs even when there was no state, so the message loop always ends.
LRESULT onDestroy(HWND window, MainWindowState* state) {
    if (state) {
        saveSettingsIfChanged(*state, "window closing");
        KillTimer(window, CARET_TIMER_ID);
        // Closing during a port waits for it; what it posts meanwhile is never shown.
        if (state->worker.joinable()) state->worker.join();
        MSG pending;
        // Removes every queued message for this window whose id lies between WM_APP_LOG_LINE and
        // WM_APP_PORT_ERROR; each one carries a heap object that only discardWorkerMessage will
        // free.
        while (PeekMessageA(&pending, window, WM_APP_LOG_LINE, WM_APP_PORT_ERROR, PM_REMOVE)) {
            discardWorkerMessage(pending.message, pending.lParam);
        }
        deleteWindowFonts({state->monoFont, state->uiFont, state->boldFont, state->largeBoldFont});
        if (state->activeBrush) DeleteObject(state->activeBrush);
        if (state->findStatusBrush) DeleteObject(state->findStatusBrush);
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete state;
    }
    PostQuitMessage(0);
    return 0;
}

// ---- DPI and size ----

LRESULT onDpiChanged(HWND window, MainWindowState& state, WPARAM wParam, LPARAM lParam) {
    // LOWORD of wParam is the new horizontal DPI, and 96 is the base, so 144 gives a scale of 1.5.
    state.dpiScale = static_cast<float>(LOWORD(wParam)) / 96.0f;
    // The old fonts are kept aside because the controls still use them until WM_SETFONT below
    // gives each one its new font; they are deleted only after that.
    const WindowFonts old = {state.monoFont, state.uiFont, state.boldFont, state.largeBoldFont};
    setFonts(state, createWindowFonts(state.dpiScale));
    for (int id : controlIdsInCreationOrder()) {
        if (HWND control = GetDlgItem(window, id)) {
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(fontForControl(state, id)), TRUE);
        }
    }
    // The list box's item height follows its font; a zero or error answer keeps the previous
    // value.
    const LRESULT itemHeight = SendMessageA(state.alternatesList, LB_GETITEMHEIGHT, 0, 0);
    if (itemHeight > 0) state.listItemHeight = static_cast<int32_t>(itemHeight);
    deleteWindowFonts(old);
    // lParam points to the window rectangle the system suggests for the new DPI; a null pointer
    // skips the move.
    if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    layoutControls(window, state);
    return 0;
}

// Also sent before WM_CREATE, when no state exists yet, so the scale is asked of the window and
// not read from the state.
void onGetMinMaxInfo(HWND window, LPARAM lParam) {
    const WindowSize minimum = minimumTrackSize(queryDpiScale(window));
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize.x = minimum.width;
    info->ptMinTrackSize.y = minimum.height;
}

// ---- colours of the static controls and read-only panes ----

LRESULT answerColour(HDC dc, COLORREF background, const COLORREF* text, HBRUSH brush) {
    SetBkColor(dc, background);
    if (text) SetTextColor(dc, *text);
    SetBkMode(dc, OPAQUE);
    return reinterpret_cast<LRESULT>(brush);
}

// Decides whether a static control or read-only pane gets custom colours; false leaves it to
// DefWindowProcA. A pane is coloured only when it is the active pane of its side, a header only
// when the pane below it is, and the find-status labels always are. For example, with
// activeSrcPane equal to srcCodePane, the source code header gets the yellow fill with dark red
// text and the source data header keeps its default colours.
bool colourStatic(MainWindowState& s, HDC dc, HWND control, LRESULT& answer) {
    const bool srcPane = control == s.srcDataPane || control == s.srcCodePane;
    const bool dstPane = control == s.dstDataPane || control == s.dstCodePane;
    if (srcPane || dstPane) {
        if (control != (srcPane ? s.activeSrcPane : s.activeDstPane)) return false;
        answer = answerColour(dc, kActiveColour, nullptr, s.activeBrush);
        return true;
    }
    HWND below = nullptr;
    HWND active = nullptr;
    // Each header sets both the pane below it and the active pane of its side in one comma
    // expression.
    if (control == s.srcDataHeader) below = s.srcDataPane, active = s.activeSrcPane;
    else if (control == s.srcCodeHeader) below = s.srcCodePane, active = s.activeSrcPane;
    else if (control == s.dstDataHeader) below = s.dstDataPane, active = s.activeDstPane;
    else if (control == s.dstCodeHeader) below = s.dstCodePane, active = s.activeDstPane;
    if (below) {
        if (below != active) return false;
        answer = answerColour(dc, kActiveColour, &kActiveHeaderText, s.activeBrush);
        return true;
    }
    if (control == s.srcFindStatus || control == s.dstFindStatus) {
        answer = answerColour(dc, kFindStatusColour, &kFindStatusText, s.findStatusBrush);
        return true;
    }
    return false;
}

// ---- notifications and commands ----

LRESULT onNotify(MainWindowState* state, LPARAM lParam) {
    // Only notifications from the grid are handled; any other sender, or a call before the state
    // exists, gets 0.
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!state || !header || header->idFrom != static_cast<UINT_PTR>(IDC_GRID)) return 0;
    switch (header->code) {
    case LVN_ITEMCHANGED: onGridItemChanged(*state, *reinterpret_cast<NMLISTVIEW*>(lParam)); return 0;
    // The custom-draw return value tells the list view which later draw stages to send, so it is
    // passed through unchanged.
    case NM_CUSTOMDRAW: return onGridCustomDraw(*state, *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
    default: return 0;
    }
}

bool isPaneId(int id) {
    return id == IDC_SRC_DATA_PANE || id == IDC_DST_DATA_PANE || id == IDC_SRC_CODE_PANE || id == IDC_DST_CODE_PANE;
}

// The five input path boxes; when one of them loses focus, settings are saved.
bool isPathBoxId(int id) {
    return id == IDC_XDF_PATH || id == IDC_SRC_BIN_PATH || id == IDC_SRC_LST_PATH || id == IDC_DST_BIN_PATH ||
           id == IDC_DST_LST_PATH;
}

// BM_SETCHECK sends no BN_CLICKED, so the grid is refreshed once here and not once per box;
// without a result nothing is refreshed.
void setAllFilterBoxes(MainWindowState& s, bool checked) {
    for (HWND box : {s.highCheck, s.reviewCheck, s.mediumCheck, s.lowCheck, s.unresolvedCheck, s.manualCheck}) {
        SendMessageA(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    if (s.result) refreshGrid(s);
}

// Pairs each Browse button with its path box and file filter; any other id returns without a
// dialog.
void onBrowse(MainWindowState& s, int id) {
    HWND box = nullptr;
    std::string filter;
    switch (id) {
    case IDC_XDF_BROWSE: box = s.xdfPathBox, filter = xdfFileFilter(); break;
    case IDC_SRC_BIN_BROWSE: box = s.srcBinPathBox, filter = binaryFileFilter(); break;
    case IDC_SRC_LST_BROWSE: box = s.srcListingPathBox, filter = listingFileFilter(); break;
    case IDC_DST_BIN_BROWSE: box = s.dstBinPathBox, filter = binaryFileFilter(); break;
    case IDC_DST_LST_BROWSE: box = s.dstListingPathBox, filter = listingFileFilter(); break;
    default: return;
    }
    browseForFile(s, box, filter, true);
}

// Focus changes of the panes and the path boxes are handled before the switch on the control id,
// which covers the buttons, the search box, the filters and the find bars.
void onCommand(MainWindowState& s, WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);

    // A pane that gets focus becomes the active pane of its side; the headers are redrawn and
    // updateFindStatus runs for that side.
    if (code == EN_SETFOCUS && isPaneId(id)) {
        const bool sourceSide = id == IDC_SRC_DATA_PANE || id == IDC_SRC_CODE_PANE;
        HWND pane = reinterpret_cast<HWND>(lParam);
        (sourceSide ? s.activeSrcPane : s.activeDstPane) = pane;
        refreshPaneHeaders(s);
        updateFindStatus(s, sourceSide ? FindSide::Source : FindSide::Destination, false);
        return;
    }
    if (code == EN_KILLFOCUS && isPathBoxId(id)) {
        saveSettingsIfChanged(s, "box lost focus");
        return;
    }

    switch (id) {
    case IDC_XDF_BROWSE:
    case IDC_SRC_BIN_BROWSE:
    case IDC_SRC_LST_BROWSE:
    case IDC_DST_BIN_BROWSE:
    case IDC_DST_LST_BROWSE: onBrowse(s, id); break;
    case IDC_RUN_PORT: runPortCommand(s); break;
    case IDC_SEARCH:
        // The grid is refiltered on every edit of the search text, but only once a result exists.
        if (code == EN_CHANGE && s.result) refreshGrid(s);
        break;
    case IDC_FILTER_HIGH:
    case IDC_FILTER_REVIEW:
    case IDC_FILTER_MEDIUM:
    case IDC_FILTER_LOW:
    case IDC_FILTER_UNRESOLVED:
    case IDC_FILTER_MANUAL:
        // Only BN_CLICKED refreshes the grid; other codes from the filter boxes are ignored.
        if (code == BN_CLICKED && s.result) refreshGrid(s);
        break;
    case IDC_FILTER_ALL: setAllFilterBoxes(s, true); break;
    case IDC_FILTER_NONE: setAllFilterBoxes(s, false); break;
    case IDC_SRC_FIND:
        if (code == EN_CHANGE) updateFindStatus(s, FindSide::Source, false);
        break;
    case IDC_DST_FIND:
        if (code == EN_CHANGE) updateFindStatus(s, FindSide::Destination, false);
        break;
    case IDC_SRC_FIND_NEXT: findStep(s, FindSide::Source, true); break;
    case IDC_SRC_FIND_PREV: findStep(s, FindSide::Source, false); break;
    case IDC_DST_FIND_NEXT: findStep(s, FindSide::Destination, true); break;
    case IDC_DST_FIND_PREV: findStep(s, FindSide::Destination, false); break;
    case IDC_SITE_PREV: stepCallSite(s, false); break;
    case IDC_SITE_NEXT: stepCallSite(s, true); break;
    case IDC_ALTERNATES:
        if (code == LBN_SELCHANGE) {
            // LB_ERR means nothing is selected; otherwise the item data of the chosen line goes to
            // previewCandidate.
            const LRESULT selected = SendMessageA(s.alternatesList, LB_GETCURSEL, 0, 0);
            if (selected != LB_ERR) {
                const LRESULT data = SendMessageA(s.alternatesList, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
                previewCandidate(s, static_cast<int32_t>(data));
            }
        }
        break;
    case IDC_PREVIEW: previewTypedAddress(s); break;
    case IDC_APPLY_ADDRESS: applyTypedAddress(s); break;
    case IDC_USE_ALTERNATE: useSelectedAlternate(s); break;
    case IDC_MARK_VERIFIED: markFocusedVerified(s); break;
    case IDC_EXPORT_XDF: exportPortedXdf(s); break;
    case IDC_EXPORT_CSV: exportReportCsv(s); break;
    default: break;
    }
}

// An item of the grid's menu; each checks its own condition again.
void onGridMenuCommand(MainWindowState& s, HWND window, int command) {
    switch (command) {
    case kMenuUseAlternate:
        // Applies the previewed candidate's address as a manual mapping, and only when a candidate
        // is being previewed.
        if (s.previewedCandidate) applyManualMapping(s, s.previewedCandidate->address, kReasonUseAlternateMenu);
        break;
    // Records the focused row's current destination address as a manual mapping; skipped when
    // there is no focused row or its confidence is 8.
    case kMenuVerifyThisRow:
        if (s.focusedResult && s.focusedResult->confidence != 8)
            applyManualMapping(s, s.focusedResult->dstAddress, kReasonVerifyAsIsMenu);
        break;
    case kMenuVerifySelected: markSelectedVerified(s, window); break;
    case kMenuNotApplicableSelected: markSelectedNotApplicable(s, window); break;
    default: break;
    }
}

// The grid and the four panes get this code's menus and set handled; any other target leaves
// handled false, so dispatch passes WM_CONTEXTMENU on to DefWindowProcA.
LRESULT onContextMenu(HWND window, MainWindowState* state, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = false;
    if (!state) return 0;
    HWND target = reinterpret_cast<HWND>(wParam);
    if (target && target == state->grid) {
        onGridMenuCommand(*state, window, showGridContextMenu(*state, window, lParam));
        handled = true;
    } else if (target && (target == state->srcDataPane || target == state->dstDataPane ||
                          target == state->srcCodePane || target == state->dstCodePane)) {
        showPaneContextMenu(*state, window, target, lParam);
        handled = true;
    }
    return 0;
}

LRESULT dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state is null before onCreate stores it and after onDestroy clears it. A case that
    // breaks goes on to DefWindowProcA; a case that returns has handled the message fully.
    MainWindowState* state = mainWindowState(window);
    switch (message) {
    case WM_CREATE: return onCreate(window);
    case WM_DESTROY: return onDestroy(window, state);
    case WM_SIZE:
        // A minimized window reports a zero client size, so layout waits until the window is
        // restored.
        if (state && wParam != SIZE_MINIMIZED) layoutControls(window, *state);
        return 0;
    case WM_GETMINMAXINFO: onGetMinMaxInfo(window, lParam); return 0;
    case WM_NOTIFY: return onNotify(state, lParam);
    case WM_CONTEXTMENU: {
        bool handled = false;
        const LRESULT answer = onContextMenu(window, state, wParam, lParam, handled);
        if (handled) return answer;
        break;
    }
    case WM_COMMAND:
        if (state) onCommand(*state, wParam, lParam);
        return 0;
    case WM_TIMER:
        // Caret tracking runs only for the caret timer and only while a result is on view.
        if (state && wParam == CARET_TIMER_ID && state->result) trackPaneCarets(*state);
        return 0;
    case WM_CTLCOLORSTATIC:
        if (state) {
            LRESULT brush = 0;
            // wParam is the control's DC and lParam its handle; without custom colours the message
            // breaks to the default brush.
            if (colourStatic(*state, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), brush)) return brush;
        }
        break;
    case WM_DPICHANGED:
        if (state) return onDpiChanged(window, *state, wParam, lParam);
        return 0;
    case WM_APP_LOG_LINE:
        // With a state, the handler takes ownership of the heap string; without one, it is freed
        // below.
        if (state) return onLogLine(*state, reinterpret_cast<std::string*>(lParam));
        discardWorkerMessage(message, lParam);
        return 0;
    case WM_APP_PORT_RESULT:
        if (state) {
            onPortResult(*state, window, reinterpret_cast<PortResult*>(lParam));
            // Once the new result is on view: the decisions saved for its five files.
            offerReuseOfSavedMappings(*state, window);
            return 0;
        }
        // The result arrived after the state was gone, so it is only freed.
        discardWorkerMessage(message, lParam);
        return 0;
    case WM_APP_PORT_ERROR:
        if (state) return onPortError(*state, window, reinterpret_cast<std::string*>(lParam));
        discardWorkerMessage(message, lParam);
        return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

// Tries the per-monitor v2 context first; when that export is missing or the call fails, it falls
// back to the older system-wide call, and it does nothing when neither exists.
void setProcessDpiAwareness() {
    if (!GetModuleHandleA("user32.dll")) return;
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    using SetAwareFn = BOOL(WINAPI*)();
    const auto setContext = procFromUser32<SetContextFn>("SetProcessDpiAwarenessContext");
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (setContext && setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return;
    if (const auto setAware = procFromUser32<SetAwareFn>("SetProcessDPIAware")) setAware();
}

void initCommonControls() {
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    // The list view class is needed for the grid; the standard classes cover the buttons, edit
    // controls and list boxes.
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
}

void registerMainWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // COLOR_BTNFACE + 1 is the system-colour form of a class background brush, so the window is
    // painted in the dialog face colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassA(&windowClass);
}

HWND createMainWindow(HINSTANCE instance) {
    // The window does not exist yet, so the start size is scaled by the screen DPI read from the
    // desktop DC; screenDpi stays 0 when no DC can be obtained.
    int32_t screenDpi = 0;
    if (HDC dc = GetDC(nullptr)) {
        screenDpi = GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(nullptr, dc);
    }
    const WindowSize size = initialWindowSize(dpiScaleFrom(0, screenDpi));
    const std::string title = windowTitle(buildStamp());
    // WS_CLIPCHILDREN keeps the parent from painting over its child controls.
    return CreateWindowExA(0, kMainWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, size.width, size.height, nullptr, nullptr, instance, nullptr);
}

void runMessageLoop() {
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on error; the loop ends on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

MainWindowState* mainWindowState(HWND window) {
    return reinterpret_cast<MainWindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// After an exception the error box has been shown, and the message is answered with 0.
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // No exception may cross back into the system's code.
    try {
        return dispatch(window, message, wParam, lParam);
    } catch (const std::exception& e) {
        MessageBoxA(window, e.what(), "Orvelle - Error", MB_ICONERROR);
    } catch (...) {
        MessageBoxA(window, "unknown error", "Orvelle - Error", MB_ICONERROR);
    }
    return 0;
}

// The state and the pane's previous procedure are stored as window properties, so paneSubclassProc
// finds both from the pane handle alone; the state is stored before the procedure is swapped, so
// the first message the new procedure sees can already reach it.
void subclassPane(HWND pane, MainWindowState* state) {
    SetPropA(pane, "ORVL_State", state);
    const LONG_PTR previous =
        SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(paneSubclassProc));
    SetPropA(pane, "ORVL_OldProc", reinterpret_cast<HANDLE>(previous));
}

// A right-click shows the pane menu owned by the main window. Every other message, and a
// right-click when there is no state or parent, goes to the pane's original procedure.
LRESULT CALLBACK paneSubclassProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU) {
        auto* state = static_cast<MainWindowState*>(GetPropA(pane, "ORVL_State"));
        HWND parent = GetParent(pane);
        if (state && parent) {
            try {
                showPaneContextMenu(*state, parent, pane, lParam);
            } catch (const std::exception& e) {
                MessageBoxA(parent, e.what(), "Orvelle - Error", MB_ICONERROR);
            }
            return 0;
        }
    }
    const auto previous = reinterpret_cast<WNDPROC>(GetPropA(pane, "ORVL_OldProc"));
    // WM_NCDESTROY is the last message a window gets, so the properties are removed here; previous
    // was read above and still passes the message on.
    if (message == WM_NCDESTROY) {
        RemovePropA(pane, "ORVL_State");
        RemovePropA(pane, "ORVL_OldProc");
    }
    if (previous) return CallWindowProcA(previous, pane, message, wParam, lParam);
    // Used only when no previous procedure was stored.
    return DefWindowProcA(pane, message, wParam, lParam);
}
