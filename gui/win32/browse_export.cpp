/*
 * Runs the file dialogs behind the Browse buttons and the two export commands. The dialogs open
 * through the state's openFileDialog and saveFileDialog members. A chosen browse path is put in
 * its box, and the settings are saved if they changed. Each export first needs a port result, then
 * a target path, then an optional filter built from the displayed rows.
 */
#include "browse_export.h"

#include <cstring>
#include <exception>

#include "output/ported_xdf.h"
#include "output/report_csv.h"
#include "settings_win.h"

void browseForFile(MainWindowState& state, HWND box, const std::string& filter, bool mustExist) {
    // The box's current text is not offered as a start.
    char file[MAX_PATH] = {};
    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = state.mainWindow;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    // Only the folder has to exist, unless mustExist also requires the file itself.
    dialog.Flags = OFN_PATHMUSTEXIST | (mustExist ? OFN_FILEMUSTEXIST : 0);
    // A cancelled dialog leaves the box and the settings untouched.
    if (!state.openFileDialog(&dialog)) return;
    SetWindowTextA(box, file);
    saveSettingsIfChanged(state, "Browse selection");
}

namespace {

// Asks where to write; false when the user cancelled.
bool askExportPath(MainWindowState& state, ExportKind kind, bool onlyDisplayed, std::string& path) {
    const std::string filter = kind == ExportKind::PortedXdf ? xdfFileFilter() : csvFileFilter();
    char file[MAX_PATH] = {};
    // The buffer starts zeroed and at most MAX_PATH - 1 characters are copied, so the default name
    // stays terminated.
    std::strncpy(file, exportDefaultName(kind, onlyDisplayed), MAX_PATH - 1);
    OPENFILENAMEA dialog;
    std::memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = state.mainWindow;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_OVERWRITEPROMPT;
    // This extension is added when the user types a name without one.
    dialog.lpstrDefExt = exportDefaultExtension(kind);
    if (!state.saveFileDialog(&dialog)) return false;
    file[MAX_PATH - 1] = '\0';
    path = file;
    return true;
}

bool exportDisplayedOnly(const MainWindowState& state) {
    return SendMessageA(state.exportDisplayedCheck, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void showExportError(const MainWindowState& state, const char* text) {
    MessageBoxA(state.mainWindow, text, kErrorCaption, MB_ICONERROR);
}

} // namespace

void exportPortedXdf(MainWindowState& state) {
    if (!state.result) {
        MessageBoxA(state.mainWindow, kRunPortFirstText, kInfoCaption, MB_OK);
        return;
    }
    const bool onlyDisplayed = exportDisplayedOnly(state);
    std::string path;
    if (!askExportPath(state, ExportKind::PortedXdf, onlyDisplayed, path)) return;
    // Without the check box the filter stays default-constructed. With it, the filter is built
    // from the displayed rows.
    XdfItemFilter filter;
    if (onlyDisplayed) filter = displayedItemNodes(state.displayedRows);
    try {
        const uint32_t updated = writePortedXdf(*state.result, path, filter);
        MessageBoxA(state.mainWindow, portedXdfExportedText(path, updated, onlyDisplayed).c_str(), kInfoCaption,
                    MB_ICONINFORMATION);
    } catch (const std::exception& error) {
        showExportError(state, error.what());
    }
}

void exportReportCsv(MainWindowState& state) {
    if (!state.result) {
        MessageBoxA(state.mainWindow, kRunPortFirstText, kInfoCaption, MB_OK);
        return;
    }
    const bool onlyDisplayed = exportDisplayedOnly(state);
    std::string path;
    if (!askExportPath(state, ExportKind::ReportCsv, onlyDisplayed, path)) return;
    ReportEntryFilter filter;
    if (onlyDisplayed) filter = displayedEntries(state.displayedRows);
    try {
        writeReportCsv(*state.result, path, filter);
        MessageBoxA(state.mainWindow, reportCsvExportedText(path).c_str(), kInfoCaption, MB_ICONINFORMATION);
    } catch (const std::exception& error) {
        showExportError(state, error.what());
    }
}
