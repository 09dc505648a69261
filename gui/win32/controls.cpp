/*
 * Creates the main window's child controls and fonts, places them, and answers a few Win32
 * questions about them. Every control is made through one helper at a dummy 10 by 10 size, with
 * its id as the child menu handle. layoutControls later moves each id to the rectangle that
 * layoutPositions computes from the client size, the DPI scale and the list item height.
 * createControls reads that item height from the alternates list. The fonts must be in the state
 * before createControls runs, because every helper reads them from there; deleteWindowFonts
 * releases them.
 */
#include "controls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "control_ids.h"
#include "layout.h"
#include "review_rows.h"

namespace {

constexpr DWORD kBaseStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

// kBaseStyle is or-ed into every style, so each control is a visible child. WS_CLIPSIBLINGS keeps
// siblings from painting over one another. The font is sent only when creation succeeded.
HWND makeControl(MainWindowState& state, DWORD exStyle, const char* cls, const char* text, DWORD style, int id,
                 HFONT font) {
    HWND control = CreateWindowExA(exStyle, cls, text, kBaseStyle | style, 0, 0, 10, 10, state.mainWindow,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return control;
}

// Unlike makeLabel, this takes the font, which the totals, hint, status and focused-row texts
// choose.
HWND makeStatic(MainWindowState& state, int id, const char* text, HFONT font) {
    return makeControl(state, 0, "STATIC", text, 0, id, font);
}

// A negative height asks for that character height in pixels, here the size scaled by the DPI
// factor.
HFONT makeFont(float size, int weight, DWORD pitchAndFamily, const char* face, float scale) {
    return CreateFontA(-scaledLength(size, scale), 0, 0, 0, weight, FALSE, FALSE, FALSE, 0, 0, 0, 0, pitchAndFamily,
                       face);
}

} // namespace

HWND makeButton(MainWindowState& state, int id, const char* caption) {
    return makeControl(state, 0, "BUTTON", caption, 0, id, state.uiFont);
}

HWND makeLabel(MainWindowState& state, int id, const char* caption) {
    return makeControl(state, 0, "STATIC", caption, 0, id, state.uiFont);
}

// extraStyle is added to the base child style; 0 gives a plain single-line box.
HWND makeEdit(MainWindowState& state, int id, DWORD extraStyle) {
    return makeControl(state, WS_EX_CLIENTEDGE, "EDIT", "", extraStyle, id, state.uiFont);
}

// BS_AUTOCHECKBOX lets the box toggle itself on a click. The starting state is set right after
// creation.
HWND makeCheckBox(MainWindowState& state, int id, const char* caption, bool checked) {
    HWND box = makeControl(state, 0, "BUTTON", caption, BS_AUTOCHECKBOX, id, state.uiFont);
    SendMessageA(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    return box;
}

// A read-only multi-line edit with both scroll bars, in the monospace font. ES_NOHIDESEL keeps a
// selection visible after the pane loses focus.
HWND makePane(MainWindowState& state, int id) {
    const DWORD style =
        WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_READONLY;
    HWND pane = makeControl(state, WS_EX_CLIENTEDGE, "EDIT", "", style, id, state.monoFont);
    // The listings are far beyond the default limit.
    SendMessageA(pane, EM_SETLIMITTEXT, 0, 0);
    // Empty theme names turn off the visual style for this one control.
    SetWindowTheme(pane, L"", L"");
    return pane;
}

// Column i takes its header and width from gridColumns, and is inserted at position i. The width
// is passed through scaledLength with the window's DPI scale.
void createGridColumns(HWND listView, float dpiScale) {
    const auto& columns = gridColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<char*>(columns[i].title);
        col.cx = scaledLength(static_cast<float>(columns[i].width), dpiScale);
        SendMessageA(listView, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&col));
    }
}

// Controls are created here in the order controlIdsInCreationOrder lists, so a control added here
// belongs in that list as well.
void createControls(MainWindowState& s) {
    struct PathRow {
        int label;
        const char* caption;
        int box;
        HWND* handle;
    };
    const PathRow rows[] = {
        {IDC_XDF_LABEL, "Source XDF:", IDC_XDF_PATH, &s.xdfPathBox},
        {IDC_SRC_BIN_LABEL, "Source BIN:", IDC_SRC_BIN_PATH, &s.srcBinPathBox},
        {IDC_SRC_LST_LABEL, "Source LST:", IDC_SRC_LST_PATH, &s.srcListingPathBox},
        {IDC_DST_BIN_LABEL, "Dest BIN:", IDC_DST_BIN_PATH, &s.dstBinPathBox},
        {IDC_DST_LST_LABEL, "Dest LST:", IDC_DST_LST_PATH, &s.dstListingPathBox},
    };
    for (const PathRow& row : rows) {
        makeLabel(s, row.label, row.caption);
        *row.handle = makeEdit(s, row.box, 0);
        // The Browse id is derived from the box id, which control_ids.h keeps one apart.
        makeButton(s, row.box + 1, "Browse...");
    }

    s.runPortButton = makeButton(s, IDC_RUN_PORT, "Run Port");
    s.logPanel = makeEdit(s, IDC_LOG, ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL);
    // makeEdit gave the log the UI font; it is switched to the monospace font here.
    SendMessageA(s.logPanel, WM_SETFONT, reinterpret_cast<WPARAM>(s.monoFont), TRUE);
    // The log is never trimmed; at the default limit the edit control would
    // silently drop every later line.
    SendMessageA(s.logPanel, EM_SETLIMITTEXT, 0, 0);

    makeLabel(s, IDC_SEARCH_LABEL, "Search:");
    s.searchBox = makeEdit(s, IDC_SEARCH, 0);
    s.highCheck = makeCheckBox(s, IDC_FILTER_HIGH, "HIGH", true);
    s.reviewCheck = makeCheckBox(s, IDC_FILTER_REVIEW, "REVIEW", true);
    s.mediumCheck = makeCheckBox(s, IDC_FILTER_MEDIUM, "MEDIUM", true);
    s.lowCheck = makeCheckBox(s, IDC_FILTER_LOW, "LOW", true);
    s.unresolvedCheck = makeCheckBox(s, IDC_FILTER_UNRESOLVED, "UNRESOLVED", true);
    s.manualCheck = makeCheckBox(s, IDC_FILTER_MANUAL, "MANUAL", true);
    makeButton(s, IDC_FILTER_ALL, "All");
    makeButton(s, IDC_FILTER_NONE, "None");
    s.totalsLabel = makeStatic(s, IDC_TOTALS, "", s.uiFont);

    s.grid = makeControl(s, WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS, IDC_GRID, s.uiFont);
    SendMessageA(s.grid, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    createGridColumns(s.grid, s.dpiScale);

    s.selectionCountLabel = makeStatic(s, IDC_SELECTION_COUNT, "0 rows selected", s.uiFont);
    s.gridHint = makeStatic(s, IDC_GRID_HINT,
                            "Right-click a row for batch actions (verify / mark not applicable).  Light green = "
                            "sequence-consistent with resolved neighbors (heuristic - always verify).",
                            s.uiFont);
    // This is the same text as kNoFocusedRowText.
    s.focusedRowLabel = makeStatic(s, IDC_FOCUSED_ROW, "Selected: (none - choose a row above)", s.boldFont);

    struct FindBar {
        int label;
        int box;
        HWND* boxHandle;
        HWND* statusHandle;
        HWND* hintHandle;
    };
    const FindBar bars[] = {
        {IDC_SRC_FIND_LABEL, IDC_SRC_FIND, &s.srcFindBox, &s.srcFindStatus, &s.srcFindHint},
        {IDC_DST_FIND_LABEL, IDC_DST_FIND, &s.dstFindBox, &s.dstFindStatus, &s.dstFindHint},
    };
    for (const FindBar& bar : bars) {
        makeLabel(s, bar.label, "Find:");
        *bar.boxHandle = makeEdit(s, bar.box, 0);
        // The four controls after the box take ids box + 1 to box + 4, matching the find-bar ids.
        makeButton(s, bar.box + 1, "Find Next");
        makeButton(s, bar.box + 2, "Find Prev");
        *bar.statusHandle = makeControl(s, WS_EX_CLIENTEDGE, "STATIC", "Ready", SS_CENTER, bar.box + 3, s.largeBoldFont);
        *bar.hintHandle = makeStatic(s, bar.box + 4, "Click a pane, then type to search.", s.boldFont);
    }

    s.srcDataHeader = makeLabel(s, IDC_SRC_DATA_HEADER, "Source data (raw bytes at source address):");
    s.dstDataHeader = makeLabel(s, IDC_DST_DATA_HEADER, "Destination data (raw bytes at candidate address):");
    s.srcDataPane = makePane(s, IDC_SRC_DATA_PANE);
    s.dstDataPane = makePane(s, IDC_DST_DATA_PANE);
    makeButton(s, IDC_SITE_PREV, "< Site");
    makeButton(s, IDC_SITE_NEXT, "Site >");
    s.callSiteLabel = makeStatic(s, IDC_CALL_SITE, "", s.uiFont);
    s.matchQualityLabel = makeStatic(s, IDC_MATCH_QUALITY, "Match quality: n/a", s.uiFont);
    s.srcCodeHeader = makeLabel(s, IDC_SRC_CODE_HEADER, "Source calling code (instruction that references it):");
    s.dstCodeHeader = makeLabel(s, IDC_DST_CODE_HEADER, "Destination calling code (aligned instruction):");
    s.srcCodePane = makePane(s, IDC_SRC_CODE_PANE);
    s.dstCodePane = makePane(s, IDC_DST_CODE_PANE);

    s.alternatesList = makeControl(s, WS_EX_CLIENTEDGE, "LISTBOX", "", WS_VSCROLL | LBS_NOTIFY, IDC_ALTERNATES,
                                   s.monoFont);
    // Read after the list has its monospace font, so the height fits that font. A result of 0, or
    // LB_ERR, leaves the state's earlier value in place.
    const LRESULT itemHeight = SendMessageA(s.alternatesList, LB_GETITEMHEIGHT, 0, 0);
    if (itemHeight > 0) s.listItemHeight = static_cast<int32_t>(itemHeight);

    makeButton(s, IDC_USE_ALTERNATE, "Use Selected Alternate");
    makeButton(s, IDC_MARK_VERIFIED, "Mark Verified As-Is");
    makeLabel(s, IDC_MANUAL_LABEL, "Manual addr:");
    s.manualAddrBox = makeEdit(s, IDC_MANUAL_ADDR, 0);
    makeButton(s, IDC_PREVIEW, "Preview");
    makeButton(s, IDC_APPLY_ADDRESS, "Apply Address");
    // Starts unchecked; the exports read it each time they run.
    s.exportDisplayedCheck = makeCheckBox(s, IDC_EXPORT_DISPLAYED, "Export only currently displayed rows", false);
    makeButton(s, IDC_EXPORT_XDF, "Export Ported XDF...");
    makeButton(s, IDC_EXPORT_CSV, "Export Report CSV...");
}

// One id per control, in the order createControls makes them. Built once and returned by
// reference.
const std::vector<int>& controlIdsInCreationOrder() {
    static const std::vector<int> ids = {
        IDC_XDF_LABEL,       IDC_XDF_PATH,        IDC_XDF_BROWSE,       IDC_SRC_BIN_LABEL,   IDC_SRC_BIN_PATH,
        IDC_SRC_BIN_BROWSE,  IDC_SRC_LST_LABEL,   IDC_SRC_LST_PATH,     IDC_SRC_LST_BROWSE,  IDC_DST_BIN_LABEL,
        IDC_DST_BIN_PATH,    IDC_DST_BIN_BROWSE,  IDC_DST_LST_LABEL,    IDC_DST_LST_PATH,    IDC_DST_LST_BROWSE,
        IDC_RUN_PORT,        IDC_LOG,             IDC_SEARCH_LABEL,     IDC_SEARCH,          IDC_FILTER_HIGH,
        IDC_FILTER_REVIEW,   IDC_FILTER_MEDIUM,   IDC_FILTER_LOW,       IDC_FILTER_UNRESOLVED, IDC_FILTER_MANUAL,
        IDC_FILTER_ALL,      IDC_FILTER_NONE,     IDC_TOTALS,           IDC_GRID,            IDC_SELECTION_COUNT,
        IDC_GRID_HINT,       IDC_FOCUSED_ROW,     IDC_SRC_FIND_LABEL,   IDC_SRC_FIND,        IDC_SRC_FIND_NEXT,
        IDC_SRC_FIND_PREV,   IDC_SRC_FIND_STATUS, IDC_SRC_FIND_HINT,    IDC_DST_FIND_LABEL,  IDC_DST_FIND,
        IDC_DST_FIND_NEXT,   IDC_DST_FIND_PREV,   IDC_DST_FIND_STATUS,  IDC_DST_FIND_HINT,   IDC_SRC_DATA_HEADER,
        IDC_DST_DATA_HEADER, IDC_SRC_DATA_PANE,   IDC_DST_DATA_PANE,    IDC_SITE_PREV,       IDC_SITE_NEXT,
        IDC_CALL_SITE,       IDC_MATCH_QUALITY,   IDC_SRC_CODE_HEADER,  IDC_DST_CODE_HEADER, IDC_SRC_CODE_PANE,
        IDC_DST_CODE_PANE,   IDC_ALTERNATES,      IDC_USE_ALTERNATE,    IDC_MARK_VERIFIED,   IDC_MANUAL_LABEL,
        IDC_MANUAL_ADDR,     IDC_PREVIEW,         IDC_APPLY_ADDRESS,    IDC_EXPORT_DISPLAYED, IDC_EXPORT_XDF,
        IDC_EXPORT_CSV,
    };
    return ids;
}

// All four fonts scale with the same DPI factor. The caller owns them and frees them with
// deleteWindowFonts.
WindowFonts createWindowFonts(float dpiScale) {
    WindowFonts fonts;
    fonts.monoFont = makeFont(14, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Consolas", dpiScale);
    fonts.uiFont = makeFont(12, FW_NORMAL, FF_SWISS, "Segoe UI", dpiScale);
    fonts.boldFont = makeFont(12, FW_BOLD, FF_SWISS, "Segoe UI", dpiScale);
    fonts.largeBoldFont = makeFont(14, FW_BOLD, FF_SWISS, "Segoe UI", dpiScale);
    return fonts;
}

// Null handles, such as fonts whose creation failed, are skipped.
void deleteWindowFonts(const WindowFonts& fonts) {
    for (HFONT font : {fonts.monoFont, fonts.uiFont, fonts.boldFont, fonts.largeBoldFont}) {
        if (font) DeleteObject(font);
    }
}

// Gives the same font that createControls assigned to each id. The log, the panes and the
// alternates get the monospace font. The focused row and the find hints get the bold font, and the
// find statuses the large bold font. Every other id gets the UI font.
HFONT fontForControl(const MainWindowState& state, int id) {
    switch (id) {
    case IDC_LOG:
    case IDC_SRC_DATA_PANE:
    case IDC_DST_DATA_PANE:
    case IDC_SRC_CODE_PANE:
    case IDC_DST_CODE_PANE:
    case IDC_ALTERNATES: return state.monoFont;
    case IDC_FOCUSED_ROW:
    case IDC_SRC_FIND_HINT:
    case IDC_DST_FIND_HINT: return state.boldFont;
    case IDC_SRC_FIND_STATUS:
    case IDC_DST_FIND_STATUS: return state.largeBoldFont;
    default: return state.uiFont;
    }
}

// GetDpiForWindow is looked up at run time, so the program still starts where user32 lacks it.
// When it is missing or returns 0, the screen's horizontal logical DPI is read instead.
// dpiScaleFrom gets both numbers. screenDpi stays 0 when the window DPI was found or the screen
// query failed.
float queryDpiScale(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    UINT windowDpi = 0;
    if (HMODULE user32 = GetModuleHandleA("user32.dll")) {
        if (FARPROC proc = GetProcAddress(user32, "GetDpiForWindow")) {
            const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void (*)()>(proc));
            windowDpi = getDpi(window);
        }
    }
    int32_t screenDpi = 0;
    if (windowDpi == 0) {
        if (HDC dc = GetDC(nullptr)) {
            screenDpi = GetDeviceCaps(dc, LOGPIXELSX);
            ReleaseDC(nullptr, dc);
        }
    }
    return dpiScaleFrom(windowDpi, screenDpi);
}

// Ids with no control are skipped. The whole window is then invalidated and erased, so no trace of
// the old positions stays.
void layoutControls(HWND window, MainWindowState& state) {
    RECT client = {};
    GetClientRect(window, &client);
    const auto rects = layoutPositions(client.right - client.left, client.bottom - client.top, state.dpiScale,
                                       state.listItemHeight);
    for (const ControlRect& r : rects) {
        if (HWND control = GetDlgItem(window, r.id)) MoveWindow(control, r.x, r.y, r.width, r.height, TRUE);
    }
    InvalidateRect(window, nullptr, TRUE);
}

// Casting each word to short keeps negative screen coordinates, which occur on monitors left of or
// above the primary one. A keyboard-opened menu instead gets the control's client centre,
// converted to screen coordinates like the point a mouse message carries.
POINT contextMenuPoint(HWND control, LPARAM lParam) {
    POINT pt;
    pt.x = static_cast<short>(LOWORD(lParam));
    pt.y = static_cast<short>(HIWORD(lParam));
    if (!contextMenuFromKeyboard(pt.x, pt.y)) return pt;
    RECT rc{};
    GetClientRect(control, &rc);
    const ClientCentre c = clientCentre(rc.left, rc.top, rc.right, rc.bottom);
    pt.x = c.x;
    pt.y = c.y;
    ClientToScreen(control, &pt);
    return pt;
}
