/*
 * Writes an output file by filling a uniquely named temporary file in the target's folder, then
 * renaming it over the target on commit, so a failed write leaves the old file in place. The
 * SafeFile constructor resolves the target with locate, probes an existing file for writability
 * and creates the temporary. appendToSafeFile remembers a failed write in failed. commitSafeFile
 * closes the temporary and renames it, throwing on any failure. Devices, pipes and paths that
 * cannot be examined are written in place instead. Until a rename succeeds, the TempFile
 * destructor deletes the temporary.
 */
#include "support/safe_file.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <filesystem>
#endif

namespace {

// Both helpers report the path the caller gave, not the resolved target path.
[[noreturn]] void cannotOpen(const std::string& path) { throw std::runtime_error("cannot open output file: " + path); }
[[noreturn]] void cannotWrite(const std::string& path) {
    throw std::runtime_error("cannot write output file: " + path);
}

// Where the bytes go.
struct Target {
    std::string path;     // the file to replace, symbolic links followed
    bool exists = false;  // an existing regular file
    bool direct = false;  // not a regular file, or not to be examined: written in place
#ifndef _WIN32
    // Copied onto the temporary before the rename, so the replacement keeps the mode bits of the
    // file it replaces.
    std::filesystem::perms permissions = std::filesystem::perms::unknown;
#endif
};

// The folder part of a path, with its trailing separator ("" for a bare name).
std::string folderOf(const std::string& path) {
#ifdef _WIN32
    // A drive colon also ends the folder part, so "C:name" gives "C:".
    const size_t cut = path.find_last_of("/\\:");
#else
    const size_t cut = path.find_last_of('/');
#endif
    // Keeping the separator lets a file name be appended directly: "out/a.bin" gives "out/".
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string randomName(const std::string& folder) {
    std::random_device device;
    const uint64_t clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Mixes two random_device draws with the scaled clock, so names still vary if random_device
    // repeats.
    uint64_t value = ((static_cast<uint64_t>(device()) << 32) ^ device()) ^ (clock * 0x9E3779B97F4A7C15ull);
    static const char digits[] = "0123456789abcdef";
    std::string name = folder + ".orvelle-";
    // Each of the 16 hex digits takes the lowest 4 bits in turn, so the name carries all 64 bits.
    for (int i = 0; i < 16; ++i, value >>= 4)
        name += digits[value & 0xF];
    return name + ".tmp";
}

// An existing file that cannot be opened for writing is reported as such,
// as it would be if it were written in place; renaming alone would get past
// a read-only mark or another program's lock.
void checkWritable(const Target& target, const std::string& path) {
    // The target already exists here, so mode "ab" neither truncates it nor creates it.
    std::FILE* probe = std::fopen(target.path.c_str(), "ab");
    if (!probe) cannotOpen(path);
    std::fclose(probe);
}

#ifdef _WIN32

Target locate(const std::string& path) {
    Target target;
    target.path = path;
    // Access 0 asks only for metadata. FILE_FLAG_BACKUP_SEMANTICS lets folders open too, so they
    // can be recognised and sent to direct writing.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Anything but a plain absence is left to the open to report.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) target.direct = true;
        return target;
    }
    BY_HANDLE_FILE_INFORMATION info;
    // FILE_TYPE_DISK rules out consoles and pipes; a folder also fails the test.
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!regular) {
        target.direct = true;
    } else {
        target.exists = true;
        const DWORD own = GetFileAttributesA(path.c_str());
        // Only a reparse point at the path itself needs resolving. The handle was opened through
        // it, so its final path names the file the rename must replace.
        if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            char buffer[4 * MAX_PATH];
            const DWORD n =
                GetFinalPathNameByHandleA(handle, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            // A zero result, or one of sizeof buffer or more (buffer too small), keeps the path as
            // given.
            if (n > 0 && n < sizeof buffer) {
                std::string final(buffer, n);
                // Removes the long-path prefix: "\\?\UNC\server\share" becomes "\\server\share"
                // and "\\?\C:\x" becomes "C:\x".
                if (final.rfind("\\\\?\\UNC\\", 0) == 0)
                    final = "\\\\" + final.substr(8);
                else if (final.rfind("\\\\?\\", 0) == 0)
                    final = final.substr(4);
                target.path = final;
            }
        }
    }
    CloseHandle(handle);
    return target;
}

struct TempFile {
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool created = false;
    ~TempFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (created) DeleteFileA(path.c_str());
    }
};

// False when no file can be created in the folder at all.
bool createTemp(const std::string& folder, TempFile& temp) {
    // Up to 100 names are tried. Only a name collision leads to another attempt; any other error
    // means the folder refuses new files.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.path = randomName(folder);
        temp.handle =
            CreateFileA(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (temp.handle != INVALID_HANDLE_VALUE) {
            temp.created = true;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool appendTemp(TempFile& temp, const char* bytes, size_t size) {
    size_t done = 0;
    bool good = true;
    while (good && done < size) {
        const size_t left = size - done;
        // WriteFile takes a DWORD count, so the bytes go in pieces of at most 1 GiB; a short write
        // ends the loop as a failure.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        good = WriteFile(temp.handle, bytes + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    return good;
}

bool finishTemp(TempFile& temp) {
    // The handle is cleared whether or not CloseHandle succeeds, so the destructor never closes it
    // a second time.
    const bool good = CloseHandle(temp.handle) != 0;
    temp.handle = INVALID_HANDLE_VALUE;
    return good;
}

bool replaceWithTemp(TempFile& temp, const Target& target) {
    // REPLACE_EXISTING overwrites the target; WRITE_THROUGH makes the call return only after the
    // move reaches the disk.
    if (!MoveFileExA(temp.path.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    // Clearing created keeps the destructor from deleting a file under the temporary's old name.
    temp.created = false;
    return true;
}

#else

Target locate(const std::string& path) {
    namespace fs = std::filesystem;
    Target target;
    fs::path resolved(path);
    std::error_code error;
    // Follow a chain of links to the file at its end; a loop is left for the
    // open to report.
    for (int hops = 0; hops < 40; ++hops) {
        const fs::file_status link = fs::symlink_status(resolved, error);
        if (error || !fs::is_symlink(link)) break;
        const fs::path to = fs::read_symlink(resolved, error);
        if (error) break;
        resolved = to.is_absolute() ? to : resolved.parent_path() / to;
    }
    target.path = resolved.string();
    // status follows any remaining links. Any outcome other than not_found or a regular file, such
    // as a loop or denied access, sends the path to direct writing, where the open reports it.
    const fs::file_status status = fs::status(resolved, error);
    // A missing target leaves exists and direct false, so a temporary is created in its folder and
    // then renamed into place.
    if (status.type() == fs::file_type::not_found) return target;
    if (!error && fs::is_regular_file(status)) {
        target.exists = true;
        target.permissions = status.permissions();
    } else {
        target.direct = true;
    }
    return target;
}

struct TempFile {
    std::string path;
    std::FILE* file = nullptr;
    bool created = false;
    ~TempFile() {
        if (file) std::fclose(file);
        if (created) std::remove(path.c_str());
    }
};

bool createTemp(const std::string& folder, TempFile& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp.path = randomName(folder);
        // errno is cleared first, so only the error from this fopen is tested.
        errno = 0;
        // The "x" flag makes fopen fail with EEXIST on an existing name, so a colliding file is
        // never truncated.
        temp.file = std::fopen(temp.path.c_str(), "wbx");
        if (temp.file) {
            temp.created = true;
            // The callers hand over large chunks; a stream buffer would only split them.
            std::setvbuf(temp.file, nullptr, _IONBF, 0);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool appendTemp(TempFile& temp, const char* bytes, size_t size) {
    return std::fwrite(bytes, 1, size, temp.file) == size;
}

bool finishTemp(TempFile& temp) {
    // Both the flush and the close must succeed; the close happens even when the flush fails.
    bool good = std::fflush(temp.file) == 0;
    good = std::fclose(temp.file) == 0 && good;
    temp.file = nullptr;
    return good;
}

bool replaceWithTemp(TempFile& temp, const Target& target) {
    if (target.exists) {
        std::error_code ignored;
        // A failure to copy permissions is ignored, and the rename still goes ahead with the
        // temporary's default mode.
        std::filesystem::permissions(temp.path, target.permissions, std::filesystem::perm_options::replace, ignored);
    }
    // The temporary lies in the target's folder, so both are on the same file system, as rename
    // requires.
    if (std::rename(temp.path.c_str(), target.path.c_str()) != 0) return false;
    temp.created = false;
    return true;
}

#endif

} // namespace

// What a SafeFile holds while it is written.
struct SafeFileState {
    TempFile temp;
    Target target;
    std::FILE* direct = nullptr;  // in-place writing, for devices and pipes
    ~SafeFileState() {
        if (direct) std::fclose(direct);
    }
};

SafeFile::SafeFile(const std::string& target) : path(target), state(new SafeFileState()) {
    state->target = locate(path);
    // Direct targets are opened with "wb" at once, truncating them; no temporary is made.
    if (state->target.direct) {
        state->direct = std::fopen(state->target.path.c_str(), "wb");
        if (!state->direct) cannotOpen(path);
        return;
    }
    // Checked before the temporary exists, so an unwritable target fails without leaving a stray
    // file.
    if (state->target.exists) checkWritable(state->target, path);
    // The temporary goes next to the resolved file, not the link, so the rename replaces the file
    // a link points to.
    if (!createTemp(folderOf(state->target.path), state->temp)) cannotOpen(path);
}

SafeFile::~SafeFile() = default;

void appendToSafeFile(SafeFile& file, const char* bytes, size_t size) {
    // Once a write fails, later appends are dropped; the failure is raised only at commit.
    if (size == 0 || file.failed) return;
    SafeFileState& state = *file.state;
    const bool good = state.direct ? std::fwrite(bytes, 1, size, state.direct) == size
                                   : appendTemp(state.temp, bytes, size);
    if (!good) file.failed = true;
}

void commitSafeFile(SafeFile& file) {
    SafeFileState& state = *file.state;
    if (state.direct) {
        bool good = std::fflush(state.direct) == 0;
        good = std::fclose(state.direct) == 0 && good;
        state.direct = nullptr;
        // The stream is closed even after a failed append, and only then is the failure reported.
        if (!good || file.failed) cannotWrite(file.path);
        return;
    }
    const bool closed = finishTemp(state.temp);
    // On failure the temporary stays marked created, so destroying its TempFile deletes it and the
    // target is unchanged.
    if (!closed || file.failed) cannotWrite(file.path);
    if (!replaceWithTemp(state.temp, state.target)) cannotWrite(file.path);
}

// If any step throws, destroying file removes the temporary, and the existing target is left as it
// was.
void writeFileSafely(const std::string& path, const std::string& bytes) {
    SafeFile file(path);
    appendToSafeFile(file, bytes.data(), bytes.size());
    commitSafeFile(file);
}
