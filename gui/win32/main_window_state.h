#pragma once
// Everything one main window holds; read and written only on the UI thread.
#include <windows.h>
#include <commdlg.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "find_logic.h"
#include "listing/listing_queries.h"
#include "model/records.h"
#include "review_rows.h"
#include "settings.h"

struct MainWindowState {
    HWND mainWindow = nullptr;

    // Controls with a handle of their own; the others are reached by id.
    HWND xdfPathBox = nullptr;         // 1001
    HWND srcBinPathBox = nullptr;      // 1003
    HWND srcListingPathBox = nullptr;  // 1005
    HWND dstBinPathBox = nullptr;      // 1007
    HWND dstListingPathBox = nullptr;  // 1009
    HWND runPortButton = nullptr;      // 1011
    HWND logPanel = nullptr;           // 1012
    HWND searchBox = nullptr;          // 1013
    HWND highCheck = nullptr;          // 1014
    HWND reviewCheck = nullptr;        // 1015
    HWND mediumCheck = nullptr;        // 1016
    HWND lowCheck = nullptr;           // 1017
    HWND unresolvedCheck = nullptr;    // 1018
    HWND manualCheck = nullptr;        // 1019
    HWND grid = nullptr;               // 1022
    HWND selectionCountLabel = nullptr;  // 1023
    HWND gridHint = nullptr;           // 1024
    HWND focusedRowLabel = nullptr;    // 1025
    HWND srcFindBox = nullptr;         // 1026
    HWND srcFindStatus = nullptr;      // 1029
    HWND srcFindHint = nullptr;        // 1030
    HWND dstFindBox = nullptr;         // 1031
    HWND dstFindStatus = nullptr;      // 1034
    HWND dstFindHint = nullptr;        // 1035
    HWND srcDataPane = nullptr;        // 1037
    HWND dstDataPane = nullptr;        // 1038
    HWND srcCodePane = nullptr;        // 1039
    HWND dstCodePane = nullptr;        // 1040
    HWND srcDataHeader = nullptr;      // 1063
    HWND dstDataHeader = nullptr;      // 1064
    HWND srcCodeHeader = nullptr;      // 1065
    HWND dstCodeHeader = nullptr;      // 1066
    HWND callSiteLabel = nullptr;      // 1043
    HWND matchQualityLabel = nullptr;  // 1044
    HWND alternatesList = nullptr;     // 1045
    HWND manualAddrBox = nullptr;      // 1046
    HWND exportDisplayedCheck = nullptr;  // 1051
    HWND totalsLabel = nullptr;        // 1054

    HFONT monoFont = nullptr;
    HFONT uiFont = nullptr;
    HFONT boldFont = nullptr;
    HFONT largeBoldFont = nullptr;

    HBRUSH activeBrush = nullptr;      // RGB(255, 221, 89)
    HBRUSH findStatusBrush = nullptr;  // RGB(173, 216, 230)

    float dpiScale = 1.0f;
    int32_t listItemHeight = 0;

    InputPaths lastSavedPaths;
    bool lastSavedValid = false;

    // The result on view; every reference below points into it.
    std::unique_ptr<PortResult> result;
    // The five paths its port read, as the boxes held them at "Run Port". Its
    // decisions are remembered under these, whatever the boxes hold later.
    InputPaths resultPaths;
    std::vector<DisplayedRow> displayedRows;
    int32_t focusedRow = -1;
    AddrResult* focusedResult = nullptr;
    const Candidate* previewedCandidate = nullptr;
    int32_t callSiteIndex = 0;

    std::vector<CodeRef> srcCodeRefs;
    int32_t srcCodeRefIndex = 0;
    std::vector<CodeRef> dstCodeRefs;
    int32_t dstCodeRefIndex = 0;

    std::string srcTextLower;
    std::string dstTextLower;

    HWND activeSrcPane = nullptr;
    HWND activeDstPane = nullptr;

    // Last caret offsets of panes 1037, 1038, 1039, 1040; 0xFFFFFFFF = none yet.
    std::array<uint32_t, 4> lastCaret{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};

    FindCache srcFind;
    FindCache dstFind;

    std::thread worker;
    bool busy = false;
    // The paths of the running port; they go with its result, if one comes.
    InputPaths portPaths;

    // The system's file dialogs; tests put their own answer in their place.
    BOOL(WINAPI* openFileDialog)(LPOPENFILENAMEA) = GetOpenFileNameA;
    BOOL(WINAPI* saveFileDialog)(LPOPENFILENAMEA) = GetSaveFileNameA;
};
