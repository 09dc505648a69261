#pragma once
// Drives the real main window inside the test process: creates it, types
// into its boxes, presses its buttons, pumps its messages and answers the
// message boxes it opens.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "main_window.h"
#include "main_window_state.h"
#include "settings.h"

namespace guitest {

// LOCALAPPDATA for this process: the C runtime's copy (read by the window)
// and the system's (inherited by child processes).
inline void setLocalAppData(const std::string& value) {
    const std::string assignment = "LOCALAPPDATA=" + value;
    _putenv(assignment.c_str());
    SetEnvironmentVariableA("LOCALAPPDATA", value.c_str());
}

inline std::string windowText(HWND control) {
    const int length = GetWindowTextLengthA(control);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(control, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

inline std::string className(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Runs every pending message of this thread (WM_QUIT of a destroyed window included).
inline void pumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps until the condition holds; false when it did not within the limit.
inline bool pumpUntil(const std::function<bool()>& condition, int limitMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        pumpPending();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// One message box that was open, as it read.
struct SeenBox {
    std::string caption;
    std::string text;
};

// Answers every message box of this thread while it exists: reads its
// caption and text and presses the chosen button (IDOK, IDYES, IDNO...).
// A box is only seen while a message loop runs (the box's own, or pumpUntil).
struct MessageBoxWatcher {
    std::vector<SeenBox> seen;
    int answer = IDOK;
    UINT_PTR timer = 0;

    explicit MessageBoxWatcher(int button = IDOK) : answer(button) {
        current() = this;
        timer = SetTimer(nullptr, 0, 20, &MessageBoxWatcher::onTimer);
    }
    ~MessageBoxWatcher() {
        KillTimer(nullptr, timer);
        current() = nullptr;
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    static MessageBoxWatcher*& current() {
        static MessageBoxWatcher* watcher = nullptr;
        return watcher;
    }

    static BOOL CALLBACK firstStaticText(HWND child, LPARAM out) {
        auto* result = reinterpret_cast<std::string*>(out);
        if (result->empty() && className(child) == "Static") *result = windowText(child);
        return TRUE;
    }

    static std::string boxText(HWND box) {
        if (HWND text = GetDlgItem(box, 0xFFFF)) return windowText(text);
        std::string found;
        EnumChildWindows(box, &MessageBoxWatcher::firstStaticText, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    static BOOL CALLBACK onWindow(HWND window, LPARAM) {
        MessageBoxWatcher* self = current();
        if (!self || className(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
        // Each box is answered once; the property marks it.
        if (GetPropA(window, "ORVL_TestSeen")) return TRUE;
        SetPropA(window, "ORVL_TestSeen", reinterpret_cast<HANDLE>(1));
        self->seen.push_back({windowText(window), boxText(window)});
        int button = self->answer;
        if (!GetDlgItem(window, button)) button = GetDlgItem(window, IDOK) ? IDOK : IDCANCEL;
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
        return TRUE;
    }

    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(GetCurrentThreadId(), &MessageBoxWatcher::onWindow, 0);
    }
};

// The main window, made in this process as WinMain makes it. A shown window
// is painted (custom draw, colours); a hidden one is laid out all the same,
// takes the focus as well, and closes about two seconds faster under Wine,
// which waits for a window manager when a shown window goes.
struct GuiWindow {
    HWND window = nullptr;

    explicit GuiWindow(bool shown = true) {
        initCommonControls();
        registerMainWindowClass(GetModuleHandleA(nullptr));
        window = createMainWindow(GetModuleHandleA(nullptr));
        if (window && shown) {
            ShowWindow(window, SW_SHOWNORMAL);
            UpdateWindow(window);
            pumpPending();
        }
    }
    ~GuiWindow() { destroy(); }
    GuiWindow(const GuiWindow&) = delete;
    GuiWindow& operator=(const GuiWindow&) = delete;

    void destroy() {
        if (window && IsWindow(window)) DestroyWindow(window);
        window = nullptr;
        pumpPending();
    }

    MainWindowState& state() const { return *mainWindowState(window); }
    HWND control(int id) const { return GetDlgItem(window, id); }
    std::string text(int id) const { return windowText(control(id)); }
    void setText(int id, const std::string& text) const { SetWindowTextA(control(id), text.c_str()); }
    void click(int id) const { SendMessageA(control(id), BM_CLICK, 0, 0); }
    bool checked(int id) const { return SendMessageA(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

    void setPaths(const InputPaths& paths) const {
        setText(IDC_XDF_PATH, paths.xdfPath);
        setText(IDC_SRC_BIN_PATH, paths.srcBinPath);
        setText(IDC_SRC_LST_PATH, paths.srcListingPath);
        setText(IDC_DST_BIN_PATH, paths.dstBinPath);
        setText(IDC_DST_LST_PATH, paths.dstListingPath);
    }

    // Pumps until a port started by "Run Port" has been taken (result or error).
    bool waitForPortEnd(int limitMs = 120000) const {
        return pumpUntil([this] { return !state().busy; }, limitMs);
    }
};

// An input file that the port cannot finish reading until release(): a named
// pipe whose content is written only then. Lets a test hold a port in its
// first step for as long as it needs.
// Size and write time of a file, read without opening it.
struct FileStamp {
    bool exists = false;
    ULONGLONG size = 0;
    ULONGLONG written = 0;
};

inline FileStamp fileStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    FileStamp stamp;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
    stamp.exists = true;
    stamp.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    return stamp;
}

// Waits up to 60 s for another thread or process to replace the file. It is never
// opened meanwhile: a reader's open handle makes the writer's replace fail.
inline bool waitForFileReplaced(const std::string& path, const FileStamp& before) {
    for (int i = 0; i < 6000; ++i) {
        const FileStamp now = fileStamp(path);
        if (now.exists != before.exists || now.size != before.size || now.written != before.written) return true;
        Sleep(10);
    }
    return false;
}

// The bytes of a file that another process has just replaced. Right after
// the replace the writer may hold the new file for a moment without sharing
// it (seen under 32-bit Wine in the emulated PC), so the open is retried for
// up to 5 s while it meets a sharing violation.
inline std::string readFileOnceFree(const std::string& path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 500; ++i) {
        file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    std::string bytes;
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

struct BlockingInputFile {
    std::string path;
    std::string content;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE releaseEvent = nullptr;
    std::thread server;
    bool clientConnected = false;

    explicit BlockingInputFile(std::string bytes) : content(std::move(bytes)) {
        std::random_device rd;
        path = "\\\\.\\pipe\\orvelle-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(rd());
        pipe = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                                nullptr);
        releaseEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        server = std::thread([this] {
            const BOOL connected = ConnectNamedPipe(pipe, nullptr);
            clientConnected = connected || GetLastError() == ERROR_PIPE_CONNECTED;
            WaitForSingleObject(releaseEvent, INFINITE);
            if (clientConnected) {
                size_t done = 0;
                while (done < content.size()) {
                    DWORD wrote = 0;
                    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 32768));
                    if (!WriteFile(pipe, content.data() + done, chunk, &wrote, nullptr) || wrote == 0) break;
                    done += wrote;
                }
                FlushFileBuffers(pipe);
            }
            CloseHandle(pipe);
        });
    }
    ~BlockingInputFile() {
        release();
        // A reader that never came: connect once so that the server stops waiting.
        HANDLE unblock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (unblock != INVALID_HANDLE_VALUE) CloseHandle(unblock);
        if (server.joinable()) server.join();
        CloseHandle(releaseEvent);
    }
    BlockingInputFile(const BlockingInputFile&) = delete;
    BlockingInputFile& operator=(const BlockingInputFile&) = delete;

    void release() { SetEvent(releaseEvent); }
};

// Grid helpers (the list view lives in this process, so its texts can be read directly).
inline int listViewRowCount(HWND listView) {
    return static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
}

inline std::string listViewCell(HWND listView, int item, int subItem) {
    char buffer[1024] = {};
    LVITEMA cell = {};
    cell.iSubItem = subItem;
    cell.pszText = buffer;
    cell.cchTextMax = sizeof buffer;
    SendMessageA(listView, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    return buffer;
}

} // namespace guitest
