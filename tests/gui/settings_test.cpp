/*
 * Tests the settings helpers: where the settings file lives, whether two path sets match, how the
 * five path lines are read and written, and the log texts. Each file test writes real bytes into a
 * TempDir through the test_support helpers and checks what settingsLocation, loadSettings,
 * writeSettingsVerified and the text helpers return. Expected bytes are built from kLineEnd
 * because the writer goes through a text-mode stream, so the line ends on disk differ by platform.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "settings.h"
#include "test_support.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Five distinct paths whose character at index 3 is a lowercase letter in every field, which
// SamePathsComparesEveryByte relies on when it uppercases that character.
InputPaths fivePaths() {
    return {"C:\\defs\\src.xdf", "C:\\img\\src.bin", "C:\\lst\\src.lst", "C:\\img\\dst.bin", "C:\\lst\\dst.lst"};
}

// What the text-mode stream writes for a line end on this platform.
#ifdef _WIN32
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif

// Compares field by field so that a failure names the one path that differs instead of printing
// two whole structs.
void expectPaths(const InputPaths& got, const InputPaths& want) {
    EXPECT_EQ(got.xdfPath, want.xdfPath);
    EXPECT_EQ(got.srcBinPath, want.srcBinPath);
    EXPECT_EQ(got.srcListingPath, want.srcListingPath);
    EXPECT_EQ(got.dstBinPath, want.dstBinPath);
    EXPECT_EQ(got.dstListingPath, want.dstListingPath);
}

} // namespace

TEST(SettingsLocation, FirstRuleThatApplies) {
    struct Case {
        std::string localAppData, programPath, folder, file;
    };
    // 250 characters make a program path of 261, past the cut-off, so that case falls back to the
    // bare name.
    const std::string longName(250, 'p');
    const Case cases[] = {
        {"C:\\Users\\u\\AppData\\Local", "C:\\prog\\orvelle_gui.exe", "C:\\Users\\u\\AppData\\Local\\Orvelle\\",
         "C:\\Users\\u\\AppData\\Local\\Orvelle\\settings.ini"},
        {"", "C:\\prog\\orvelle_gui.exe", "", "C:\\prog\\orvelle_settings.ini"},
        {"", "Z:/work/bin/orvelle_gui.exe", "", "Z:/work/bin/orvelle_settings.ini"},
        {"", "C:\\a/b\\gui.exe", "", "C:\\a/b\\orvelle_settings.ini"},
        {"", "C:\\a\\b/gui.exe", "", "C:\\a\\b/orvelle_settings.ini"},
        {"", "gui.exe", "", "orvelle_settings.ini"},
        {"", "", "", "orvelle_settings.ini"},
        // 259 characters still fit the system's buffer; 260 means the path was cut.
        {"", "C:\\" + longName + "\\gui.exe" /* 3 + 250 + 8 = 261 */, "", "orvelle_settings.ini"},
        {"", "C:\\" + std::string(248, 'p') + "\\gui.exe" /* 259 */, "",
         "C:\\" + std::string(248, 'p') + "\\orvelle_settings.ini"},
        {"", "C:\\" + std::string(249, 'p') + "\\gui.exe" /* 260 */, "", "orvelle_settings.ini"},
    };
    for (const Case& c : cases) {
        // Labels each failing row with its program path, because the table rows have no names.
        SCOPED_TRACE(c.programPath);
        const SettingsLocation location = settingsLocation(c.localAppData, c.programPath);
        EXPECT_EQ(location.folder, c.folder);
        EXPECT_EQ(location.file, c.file);
    }
}

// samePaths is an exact compare: a change to any one of the five fields must make it false.
TEST(SettingsFile, SamePathsComparesEveryByte) {
    const InputPaths base = fivePaths();
    EXPECT_TRUE(samePaths(base, base));
    EXPECT_TRUE(samePaths(InputPaths(), InputPaths()));
    // Each field is changed in two ways in turn. Uppercasing character 3 would pass a compare that
    // ignores case. Appending a blank would pass a compare that trims.
    for (int field = 0; field < 5; ++field) {
        for (const char* change : {"upper", "blank"}) {
            // A fresh copy on each pass, so exactly one field differs from base per check; the
            // pointer table is rebuilt to point into this copy.
            InputPaths other = base;
            std::string* fields[] = {&other.xdfPath, &other.srcBinPath, &other.srcListingPath, &other.dstBinPath,
                                     &other.dstListingPath};
            if (std::string(change) == "upper")
                (*fields[field])[3] = static_cast<char>((*fields[field])[3] - 'a' + 'A');
            else
                *fields[field] += " ";
            EXPECT_FALSE(samePaths(base, other)) << field << " " << change;
        }
    }
}

// Fields are filled from the first five lines in order. Missing lines leave fields empty, a sixth
// line is ignored, blanks inside a line stay, and at most one CR is dropped from a line's end.
TEST(SettingsFile, ReadingLineEndsAndMissingLines) {
    struct Case {
        const char* name;
        std::string bytes;
        InputPaths expected;
    };
    const InputPaths all = fivePaths();
    const Case cases[] = {
        {"CR LF", "C:\\defs\\src.xdf\r\nC:\\img\\src.bin\r\nC:\\lst\\src.lst\r\nC:\\img\\dst.bin\r\nC:\\lst\\dst.lst\r\n",
         all},
        {"LF", "C:\\defs\\src.xdf\nC:\\img\\src.bin\nC:\\lst\\src.lst\nC:\\img\\dst.bin\nC:\\lst\\dst.lst\n", all},
        {"no final line end", "C:\\defs\\src.xdf\nC:\\img\\src.bin\nC:\\lst\\src.lst\nC:\\img\\dst.bin\nC:\\lst\\dst.lst",
         all},
        {"sixth line ignored",
         "C:\\defs\\src.xdf\nC:\\img\\src.bin\nC:\\lst\\src.lst\nC:\\img\\dst.bin\nC:\\lst\\dst.lst\nextra\n", all},
        {"three lines", "a.xdf\r\nb.bin\r\nc.lst\r\n", {"a.xdf", "b.bin", "c.lst", "", ""}},
        {"empty middle lines", "a.xdf\n\n\nd.bin\n", {"a.xdf", "", "", "d.bin", ""}},
        {"blanks kept", "  a b.xdf \n", {"  a b.xdf ", "", "", "", ""}},
        // One CR goes; on Windows the text-mode read has taken the CR of the line end already.
        {"one CR removed", "a.xdf\r\r\n", {kLineEnd == "\n" ? "a.xdf\r" : "a.xdf", "", "", "", ""}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("settings.ini");
        writeFile(path, c.bytes);
        // Existence is true even for the empty file, so "exists" and "has content" are separate
        // answers the caller can tell apart.
        EXPECT_TRUE(settingsFileExists(path));
        expectPaths(loadSettings(path), c.expected);
    }
}

TEST(SettingsFile, MissingFileReadsAsEmpty) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    EXPECT_FALSE(settingsFileExists(path));
    // A missing file reads the same as an empty one: five empty fields.
    expectPaths(loadSettings(path), InputPaths());
}

// The old file has six lines; afterwards it holds exactly five, so saving replaces the file rather
// than appending to it or merging with it.
TEST(SettingsFile, WritesFiveLinesAndReadsThemBack) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    writeFile(path, "old1\nold2\nold3\nold4\nold5\nold6\n");
    std::string error;
    ASSERT_TRUE(writeSettingsVerified(path, fivePaths(), error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFile(path), "C:\\defs\\src.xdf" + kLineEnd + "C:\\img\\src.bin" + kLineEnd + "C:\\lst\\src.lst" +
                                  kLineEnd + "C:\\img\\dst.bin" + kLineEnd + "C:\\lst\\dst.lst" + kLineEnd);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // Nothing but the settings file in its folder: no temporary file stays.
    size_t files = 0;
    // Counts every entry other than settings.ini, so a leftover temporary file under any name
    // fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.path().filename() != "settings.ini";
    EXPECT_EQ(files, 0u);
}

TEST(SettingsFile, EmptyPathsWriteFiveEmptyLines) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    std::string error;
    ASSERT_TRUE(writeSettingsVerified(path, InputPaths(), error)) << error;
    // Empty fields still produce five line ends, so reading the file back gives five empty fields
    // and the check after saving agrees.
    EXPECT_EQ(readFile(path), kLineEnd + kLineEnd + kLineEnd + kLineEnd + kLineEnd);
}

// The parent folder does not exist, so the open fails; the error names the path and no file is
// created.
TEST(SettingsFile, UnwritableFolderKeepsTheReason) {
    TempDir dir;
    const std::string path = (dir.path / "missing-folder" / "settings.ini").string();
    std::string error;
    EXPECT_FALSE(writeSettingsVerified(path, fivePaths(), error));
    EXPECT_EQ(error, "could not open for write: " + path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

#ifndef _WIN32
TEST(SettingsFile, AWriteThatFailsAfterOpeningKeepsTheReason) {
    // The full device opens but takes no byte.
    std::string error;
    EXPECT_FALSE(writeSettingsVerified("/dev/full", fivePaths(), error));
    // A failure after a successful open gets its own message, distinct from the open failure.
    EXPECT_EQ(error, "write failed partway through: /dev/full");
}
#endif

TEST(SettingsFile, ReadBackMismatchIsReported) {
    // A line break inside a path cannot survive the line format.
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    InputPaths paths = fivePaths();
    paths.srcBinPath = "two\nlines";
    std::string error;
    // The embedded line break splits the second path over two lines, so the fields read back
    // differ from those written; the save reports failure with a message naming the file.
    EXPECT_FALSE(writeSettingsVerified(path, paths, error));
    EXPECT_EQ(error, "read-back after save did not match what was written (path: " + path + ")");
}

// Each helper puts the path in verbatim; the saved and not-saved texts also put the trigger text,
// given by the caller, in parentheses.
TEST(SettingsFile, LogTexts) {
    const std::string p = "C:\\Local\\Orvelle\\settings.ini";
    EXPECT_EQ(firstRunText(p), "No saved settings found yet (first run?) - will be created at: C:\\Local\\Orvelle\\settings.ini");
    EXPECT_EQ(emptySettingsText(p), "Settings file exists but was empty: C:\\Local\\Orvelle\\settings.ini");
    EXPECT_EQ(loadedSettingsText(p), "Loaded saved file paths from: C:\\Local\\Orvelle\\settings.ini");
    EXPECT_EQ(savedSettingsText("box lost focus", p),
              "Settings saved and verified (box lost focus) -> C:\\Local\\Orvelle\\settings.ini");
    EXPECT_EQ(notSavedWarningText("Run Port clicked", "could not open for write: " + p),
              "settings NOT saved (Run Port clicked) - could not open for write: C:\\Local\\Orvelle\\settings.ini");
}
