/*
 * Checks that writeFileSafely and the SafeFile calls replace a file's content only after the whole
 * write succeeds, and leave nothing but the target in its folder. Failures come back as "cannot
 * open output file: " or "cannot write output file: " followed by the path. SafeFile is filled
 * with appendToSafeFile and made visible by commitSafeFile. Dropping it without a commit keeps the
 * old content. Platform-specific tests cover devices written in place, symbolic links whose
 * destination file is replaced, kept permissions, and a write that fails under a file-size limit.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/support/file_size_limit.h"
#include "support/safe_file.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Lists only the direct entries, which is enough to show that no temporary file was left beside
// the target.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Turns any std::exception from the write into its message, so expected failures compare as
// strings.
std::string failureOf(const std::string& path, const std::string& bytes) {
    try {
        writeFileSafely(path, bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(SafeFile, CreatesAndReplacesLeavingNoTemporaryFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.csv");
    // The target is created, then replaced by shorter and then empty content; the CR LF bytes must
    // come back unchanged.
    writeFileSafely(path, "first\r\n");
    EXPECT_EQ(testsupport::readFile(path), "first\r\n");
    writeFileSafely(path, "2");
    EXPECT_EQ(testsupport::readFile(path), "2");
    // Empty content still leaves a regular file of zero bytes rather than removing the target.
    writeFileSafely(path, "");
    EXPECT_EQ(testsupport::readFile(path), "");
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"out.csv"});
}

TEST(SafeFile, TargetsThatCannotBeWritten) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path / "folder");
    testsupport::writeFile(dir.file("plain"), "x");
    // Three ways opening fails: a missing parent folder, a target that is a directory, and a
    // parent that is a regular file.
    const std::string cases[] = {
        dir.file("missing/out.xdf"),
        dir.file("folder"),         // a directory is not replaced
        dir.file("plain/out.xdf"),  // a file used as a folder
    };
    for (const std::string& path : cases)
        EXPECT_EQ(failureOf(path, "bytes"), "cannot open output file: " + path);
    // After all three failures the folder holds only what the test made, and both of those are
    // unchanged.
    EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir.path / "folder"));
    EXPECT_EQ(testsupport::readFile(dir.file("plain")), "x");
}

TEST(SafeFile, ReadOnlyFileIsNotReplaced) {
    testsupport::TempDir dir;
    const std::string path = dir.file("locked.xdf");
    testsupport::writeFile(path, "kept");
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Clears the write bits for owner, group and others; the fopen probe then finds out whether
    // the user can still write anyway.
    fs::permissions(path, writable, fs::perm_options::remove);
    if (std::FILE* probe = std::fopen(path.c_str(), "ab")) {
        std::fclose(probe);
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        // A user who can write regardless of mode would make this test meaningless, so the write
        // bit is restored and the test skipped.
        GTEST_SKIP() << "read-only files stay writable for this user";
    }
    EXPECT_EQ(failureOf(path, "new"), "cannot open output file: " + path);
    // The write bit is restored before reading and before the temporary folder is removed.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(testsupport::readFile(path), "kept");
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"locked.xdf"});
}

TEST(SafeFile, PiecesAreJoinedAndOnlyACommitReplacesTheTarget) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ported.xdf");
    testsupport::writeFile(path, "earlier export");
    {
        // The inner scope ends without a commit, standing in for a writer that fails part way.
        SafeFile file(path);
        appendToSafeFile(file, "<a>", 3);
        // A zero-length append must be accepted and add nothing.
        appendToSafeFile(file, "", 0);
        appendToSafeFile(file, "</a>\r\n", 6);
        // Dropped without a commit, as when the writer fails half way.
    }
    // Without a commit, the target keeps its earlier content and no temporary file stays behind.
    EXPECT_EQ(testsupport::readFile(path), "earlier export");
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"ported.xdf"});

    SafeFile file(path);
    // A 300000-byte piece between two small ones checks that a large append is written whole and
    // in order.
    const std::string big(300000, 'x');
    appendToSafeFile(file, "<a>", 3);
    appendToSafeFile(file, big.data(), big.size());
    appendToSafeFile(file, "</a>\r\n", 6);
    // Until the commit, readers still see the complete old file and never a partial one.
    EXPECT_EQ(testsupport::readFile(path), "earlier export");  // nothing shows before the commit
    commitSafeFile(file);
    EXPECT_EQ(testsupport::readFile(path), "<a>" + big + "</a>\r\n");
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"ported.xdf"});
}

#ifdef _WIN32
TEST(SafeFile, DeviceIsWrittenInPlace) {
    // The Windows null device is accepted by name in either letter case.
    writeFileSafely("NUL", "discarded");
    writeFileSafely("nul", "discarded");
}
#else
TEST(SafeFile, SymbolicLinkHasItsFileReplaced) {
    testsupport::TempDir dir;
    fs::create_directory(dir.path / "real");
    testsupport::writeFile(dir.file("real/data.xdf"), "old");
    // Relative link targets resolve from the link's folder: chain.xdf points to link.xdf, which
    // points to real/data.xdf.
    fs::create_symlink("real/data.xdf", dir.path / "link.xdf");
    fs::create_symlink("link.xdf", dir.path / "chain.xdf");
    writeFileSafely(dir.file("link.xdf"), "new");
    // The link itself stays a link, and only the file it points to gets the new bytes.
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.xdf"));
    EXPECT_EQ(testsupport::readFile(dir.file("real/data.xdf")), "new");
    writeFileSafely(dir.file("chain.xdf"), "newer");
    EXPECT_TRUE(fs::is_symlink(dir.path / "chain.xdf"));
    EXPECT_EQ(testsupport::readFile(dir.file("real/data.xdf")), "newer");
    // A link to a file not yet there creates that file.
    fs::create_symlink("real/later.csv", dir.path / "dangling.csv");
    writeFileSafely(dir.file("dangling.csv"), "made");
    EXPECT_TRUE(fs::is_symlink(dir.path / "dangling.csv"));
    EXPECT_EQ(testsupport::readFile(dir.file("real/later.csv")), "made");
    // Neither folder holds anything beyond the links and their files, so no temporary file was
    // left.
    EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"chain.xdf", "dangling.csv", "link.xdf", "real"}));
    EXPECT_EQ(namesIn(dir.path / "real"), (std::set<std::string>{"data.xdf", "later.csv"}));
    // A loop of links cannot be written.
    fs::create_symlink("loop-b", dir.path / "loop-a");
    fs::create_symlink("loop-a", dir.path / "loop-b");
    EXPECT_EQ(failureOf(dir.file("loop-a"), "x"), "cannot open output file: " + dir.file("loop-a"));
}

TEST(SafeFile, PermissionsOfAReplacedFileStay) {
    testsupport::TempDir dir;
    const std::string path = dir.file("settings.txt");
    testsupport::writeFile(path, "old");
    // Sets exactly owner read/write and group read, which the replacement must keep rather than
    // take the mode of a newly created file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    writeFileSafely(path, "new");
    EXPECT_EQ(testsupport::readFile(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SafeFile, DevicesAreWrittenInPlace) {
    // /dev/null is accepted and is still a character device afterwards, so it was not swapped for
    // a regular file.
    writeFileSafely("/dev/null", "discarded");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // /dev/full opens but fails on write, so this is the write message rather than the open
    // message.
    EXPECT_EQ(failureOf("/dev/full", "bytes"), "cannot write output file: /dev/full");
}

TEST(SafeFile, FullDiskKeepsTheOldFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ported.xdf");
    testsupport::writeFile(path, "the complete earlier export");
    // One MiB against a 64 KiB limit makes the write fail part way through.
    const std::string big(1 << 20, 'x');
    std::string failure;
    {
        // The limit lives in its own scope so that it ends before the checks read any file.
        testsupport::FileSizeLimit limit(64 * 1024);
        failure = failureOf(path, big);
    }
    EXPECT_EQ(failure, "cannot write output file: " + path);
    EXPECT_EQ(testsupport::readFile(path), "the complete earlier export");
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"ported.xdf"});

    // A path with no earlier file: the failed write must leave neither the target nor a temporary
    // file.
    const std::string fresh = dir.file("report.csv");
    {
        testsupport::FileSizeLimit limit(64 * 1024);
        failure = failureOf(fresh, big);
    }
    EXPECT_EQ(failure, "cannot write output file: " + fresh);
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"ported.xdf"});
}
#endif
