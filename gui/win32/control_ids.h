/*
 * Gives every control of the main window a fixed numeric id. Each control is created with its id,
 * found with GetDlgItem by it and matched by it in command messages. The file also holds the ids
 * of the two context menus and of the caret timer. Several ids are derived from others by offset,
 * so their numbers must stay in step.
 */
#pragma once
// Ids of the main window's controls, its timer and its context-menu items.

// Path rows: label, box, Browse.
constexpr int IDC_XDF_LABEL = 1055;
// Each Browse id is its box id plus one. createControls computes it as row.box + 1 instead of
// naming it.
constexpr int IDC_XDF_PATH = 1001;
constexpr int IDC_XDF_BROWSE = 1002;
constexpr int IDC_SRC_BIN_LABEL = 1056;
constexpr int IDC_SRC_BIN_PATH = 1003;
constexpr int IDC_SRC_BIN_BROWSE = 1004;
constexpr int IDC_SRC_LST_LABEL = 1057;
constexpr int IDC_SRC_LST_PATH = 1005;
constexpr int IDC_SRC_LST_BROWSE = 1006;
constexpr int IDC_DST_BIN_LABEL = 1058;
constexpr int IDC_DST_BIN_PATH = 1007;
constexpr int IDC_DST_BIN_BROWSE = 1008;
constexpr int IDC_DST_LST_LABEL = 1059;
constexpr int IDC_DST_LST_PATH = 1009;
constexpr int IDC_DST_LST_BROWSE = 1010;

constexpr int IDC_RUN_PORT = 1011;
constexpr int IDC_LOG = 1012;

// Grid filter row.
constexpr int IDC_SEARCH_LABEL = 1061;
constexpr int IDC_SEARCH = 1013;
constexpr int IDC_FILTER_HIGH = 1014;
constexpr int IDC_FILTER_REVIEW = 1015;
constexpr int IDC_FILTER_MEDIUM = 1016;
constexpr int IDC_FILTER_LOW = 1017;
constexpr int IDC_FILTER_UNRESOLVED = 1018;
constexpr int IDC_FILTER_MANUAL = 1019;
constexpr int IDC_FILTER_ALL = 1020;
constexpr int IDC_FILTER_NONE = 1021;
constexpr int IDC_TOTALS = 1054;

constexpr int IDC_GRID = 1022;
constexpr int IDC_SELECTION_COUNT = 1023;
constexpr int IDC_GRID_HINT = 1024;
constexpr int IDC_FOCUSED_ROW = 1025;

// Find bars.
constexpr int IDC_SRC_FIND_LABEL = 1062;
// Next, Prev, status and hint are the box id plus 1, 2, 3 and 4, as createControls builds them.
// The label ids are not part of these runs.
constexpr int IDC_SRC_FIND = 1026;
constexpr int IDC_SRC_FIND_NEXT = 1027;
constexpr int IDC_SRC_FIND_PREV = 1028;
constexpr int IDC_SRC_FIND_STATUS = 1029;
constexpr int IDC_SRC_FIND_HINT = 1030;
constexpr int IDC_DST_FIND_LABEL = 1036;
constexpr int IDC_DST_FIND = 1031;
constexpr int IDC_DST_FIND_NEXT = 1032;
constexpr int IDC_DST_FIND_PREV = 1033;
constexpr int IDC_DST_FIND_STATUS = 1034;
constexpr int IDC_DST_FIND_HINT = 1035;

// Listing panes and their headers.
constexpr int IDC_SRC_DATA_HEADER = 1063;
constexpr int IDC_DST_DATA_HEADER = 1064;
constexpr int IDC_SRC_DATA_PANE = 1037;
constexpr int IDC_DST_DATA_PANE = 1038;
constexpr int IDC_SITE_PREV = 1041;
constexpr int IDC_SITE_NEXT = 1042;
constexpr int IDC_CALL_SITE = 1043;
constexpr int IDC_MATCH_QUALITY = 1044;
constexpr int IDC_SRC_CODE_HEADER = 1065;
constexpr int IDC_DST_CODE_HEADER = 1066;
constexpr int IDC_SRC_CODE_PANE = 1039;
constexpr int IDC_DST_CODE_PANE = 1040;

// Decisions and exports.
constexpr int IDC_ALTERNATES = 1045;
constexpr int IDC_USE_ALTERNATE = 1049;
constexpr int IDC_MARK_VERIFIED = 1050;
constexpr int IDC_MANUAL_LABEL = 1060;
constexpr int IDC_MANUAL_ADDR = 1046;
constexpr int IDC_PREVIEW = 1047;
constexpr int IDC_APPLY_ADDRESS = 1048;
constexpr int IDC_EXPORT_DISPLAYED = 1051;
constexpr int IDC_EXPORT_XDF = 1052;
constexpr int IDC_EXPORT_CSV = 1053;

// Grid context menu (tracked with TPM_RETURNCMD, never a WM_COMMAND).
constexpr int IDM_GRID_USE_ALTERNATE = 5001;
// Together with the 5001 entry above, these grid menu ids equal the GridMenuId values that
// gridContextMenuItems puts into its items.
constexpr int IDM_GRID_VERIFY_ROW = 5002;
constexpr int IDM_GRID_VERIFY_SELECTED = 5003;
constexpr int IDM_GRID_NOT_APPLICABLE = 5004;
// Pane context menu.
constexpr int IDM_PANE_SEARCH_SOURCE = 5005;
constexpr int IDM_PANE_SEARCH_DESTINATION = 5006;

// The caret-tracking timer of the main window and its period.
constexpr unsigned CARET_TIMER_ID = 1;
// Milliseconds between ticks of the caret timer.
constexpr unsigned CARET_TIMER_MS = 150;
