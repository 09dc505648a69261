#pragma once
// Writing a whole file so that a failure never leaves it short or destroys it.
#include <cstddef>
#include <memory>
#include <string>

// A file being written: the bytes go to a new temporary file in the target's
// folder, and only a commit after every write, flush and close succeeded
// renames it over the target; a failure, or a SafeFile dropped without a
// commit, leaves the target as it was and no temporary file behind. A target
// that is a symbolic link has the file it points to replaced; a target that
// exists and is not a regular file (a device, a pipe) is written in place.
struct SafeFileState;
struct SafeFile {
    std::string path;  // as given, for the messages
    std::unique_ptr<SafeFileState> state;
    bool failed = false;  // a write went wrong; the commit reports it
    // Throws std::runtime_error("cannot open output file: " + path) when the
    // target cannot be written at all.
    explicit SafeFile(const std::string& target);
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    ~SafeFile();
};

void appendToSafeFile(SafeFile& file, const char* bytes, size_t size);
// Throws std::runtime_error("cannot write output file: " + path) when
// writing, flushing, closing or renaming failed.
void commitSafeFile(SafeFile& file);

// The whole file at once, with the failures of SafeFile and commitSafeFile.
void writeFileSafely(const std::string& path, const std::string& bytes);
