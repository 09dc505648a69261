/*
 * Tests the confirmed-mapping memory that keeps a user's decisions per set of five input files. A
 * hash of the five paths, with ASCII letters folded, gives the key and the file name inside a
 * chosen folder. mappingFileText renders the MANUAL and not-applicable decisions beneath a header
 * of the five paths, writeMappingFile stores that text, and readMappingFile accepts a file only
 * when its header matches the current paths before parsing the decision lines. applySavedMappings
 * then lays the parsed records over a fresh port result. The tests follow that order of write,
 * read, apply and rewrite in temporary folders, and also check the user-facing texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mapping_memory.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

// Builds InputPaths in the same order that the header lines are written: XDF, source bin, source
// listing, destination bin, destination listing.
InputPaths paths(const std::string& xdf, const std::string& srcBin, const std::string& srcLst,
                 const std::string& dstBin, const std::string& dstLst) {
    InputPaths p;
    p.xdfPath = xdf;
    p.srcBinPath = srcBin;
    p.srcListingPath = srcLst;
    p.dstBinPath = dstBin;
    p.dstListingPath = dstLst;
    return p;
}

InputPaths portPaths() {
    return paths("C:\\port\\a.xdf", "C:\\port\\a.bin", "C:\\port\\a.lst", "C:\\port\\b.bin", "C:\\port\\b.lst");
}

// The header that mappingFileText writes for portPaths(): each of the five paths on its own
// LF-ended line.
const std::string kPortHeader =
    "C:\\port\\a.xdf\nC:\\port\\a.bin\nC:\\port\\a.lst\nC:\\port\\b.bin\nC:\\port\\b.lst\n";

// Writes the bytes to a fresh temporary file and reads them back against portPaths(), reporting
// the reader's return value through ok.
std::vector<SavedMapping> readText(const std::string& bytes, bool& ok) {
    testsupport::TempDir dir;
    const std::string file = dir.file("memory.txt");
    testsupport::writeFile(file, bytes);
    std::vector<SavedMapping> records{{1, 2, true}};  // must be emptied first
    ok = readMappingFile(file, portPaths(), records);
    return records;
}

// Names of the files in a folder, sorted: no temporary file may stay behind.
std::vector<std::string> filesIn(const testsupport::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Flattens records into one string such as "0x10->0x20;0x30->0x0 NA;", so that count, order and
// fields are compared in a single check.
std::string describe(const std::vector<SavedMapping>& records) {
    std::string out;
    for (const SavedMapping& r : records)
        out += formatHex(r.srcAddress) + "->" + formatHex(r.dstAddress) + (r.notApplicable ? " NA" : "") + ";";
    return out;
}

// The key is the 64-bit hash written in lower-case hex, and the file name is the key plus ".txt".
// Changing only the letter case of any path leaves both unchanged.
TEST(MappingMemoryKey, KnownKeysAndFileNames) {
    struct Case {
        InputPaths paths;
        std::string key;
    };
    const Case cases[] = {
        {paths("a", "b", "c", "d", "e"), "4a024c642bd7ecff"},
        {paths("A", "B", "C", "D", "E"), "4a024c642bd7ecff"},
        // Fifteen digits: no leading zero is written.
        {portPaths(), "9e1f972e5a538b7"},
        {paths("c:\\PORT\\A.XDF", "C:\\Port\\a.bin", "c:\\port\\A.lst", "C:\\PORT\\B.BIN", "c:\\port\\b.LST"),
         "9e1f972e5a538b7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mappingMemoryKey(c.paths), c.key) << c.paths.xdfPath;
        EXPECT_EQ(mappingMemoryFileName(c.paths), c.key + ".txt");
    }
    // The numeric key before it is turned into text.
    EXPECT_EQ(mappingMemoryKeyValue(paths("a", "b", "c", "d", "e")), 0x4A024C642BD7ECFFULL);
}

// Folding applies to A-Z alone, so each change listed here must give a different key.
TEST(MappingMemoryKey, OnlyAsciiLettersFold) {
    const InputPaths base = paths("a", "b", "c", "d", "e");
    struct Case {
        const char* what;
        InputPaths other;
    };
    const Case differing[] = {
        {"trailing blank", paths("a ", "b", "c", "d", "e")},
        // Bytes above 127 compare exactly (Latin-1 capital and small A with diaeresis).
        {"byte above 127", paths("a\xC4", "b", "c", "d", "e")},
        {"paths moved between boxes", paths("b", "a", "c", "d", "e")},
        // Without the per-path terminator these two would collide.
        {"path boundary", paths("ab", "", "c", "d", "e")},
    };
    for (const Case& c : differing) EXPECT_NE(mappingMemoryKey(c.other), mappingMemoryKey(base)) << c.what;
    // 0xC4 and 0xE4 differ only by 0x20, just as ASCII upper and lower case do, yet outside ASCII
    // they stay distinct.
    EXPECT_NE(mappingMemoryKey(paths("a\xC4", "b", "c", "d", "e")), mappingMemoryKey(paths("a\xE4", "b", "c", "d", "e")));
}

// Each byte is lowered, xored into the state and multiplied by kMappingKeyPrime; after the last
// byte, a 0xFF step ends the path. For "A" that gives ((start ^ 'a') * prime ^ 0xFF) * prime, and
// an empty path gets the 0xFF step alone.
TEST(MappingMemoryKey, EmptyPathContributesOnlyTheTerminator) {
    const uint64_t start = kMappingKeyStart;
    EXPECT_EQ(hashInputString(start, ""), (start ^ 0xFFu) * kMappingKeyPrime);
    EXPECT_EQ(hashInputString(start, "A"), (((start ^ 'a') * kMappingKeyPrime) ^ 0xFFu) * kMappingKeyPrime);
}

// A non-empty local app data folder holds the memory under it. Otherwise the memory goes in a
// folder beside the program, which keeps the program path up to its last slash of either kind;
// with no slash, a relative folder results.
TEST(MappingMemoryFolder, ChoiceOfFolder) {
    struct Case {
        std::string localAppData;
        std::string programPath;
        std::string folder;
    };
    const Case cases[] = {
        {"C:\\Users\\u\\AppData\\Local", "C:\\Tools\\orvelle_gui.exe", "C:\\Users\\u\\AppData\\Local\\Orvelle\\mappings\\"},
        {"", "C:\\Tools\\orvelle_gui.exe", "C:\\Tools\\orvelle_mappings\\"},
        {"", "C:/Tools/bin\\orvelle_gui.exe", "C:/Tools/bin\\orvelle_mappings\\"},
        {"", "D:/x/orvelle_gui.exe", "D:/x/orvelle_mappings\\"},
        {"", "orvelle_gui.exe", "orvelle_mappings\\"},
        {"", "", "orvelle_mappings\\"},
        {"", "C:\\" + std::string(257, 'x'), "orvelle_mappings\\"},  // 260 characters: cut by the system
        {"", "C:\\" + std::string(256, 'x'), "C:\\orvelle_mappings\\"},
    };
    // A 260-character program path falls back like an empty one, while 259 characters still keep
    // "C:\".
    for (const Case& c : cases)
        EXPECT_EQ(mappingsFolderFor(c.localAppData, c.programPath), c.folder) << c.programPath.size();
}

// Only MANUAL results (code 7) and not-applicable results become decision lines; the HIGH and the
// default results are left out. Lines are sorted by source address and use lower-case, unpadded
// hex. An NA line writes a bare 0, while a MANUAL line with destination 0 writes 0x0.
TEST(MappingMemoryFile, DecisionLinesInAscendingSourceOrder) {
    std::unordered_map<uint32_t, AddrResult> results;
    AddrResult manual;
    manual.confidence = 7;
    manual.dstAddress = 0x1abc;
    AddrResult notApplicable;
    notApplicable.notApplicable = true;
    AddrResult both = manual;  // MANUAL wins over the mark
    both.notApplicable = true;
    both.dstAddress = 0x20;
    AddrResult high;
    high.confidence = 0;
    high.dstAddress = 0x5000;
    AddrResult unresolved;
    AddrResult manualZero;
    manualZero.confidence = 7;
    // Inserted out of order on purpose.
    results[0x9000] = manual;
    results[0x10] = notApplicable;
    results[0x4000] = high;
    results[0x800] = both;
    results[0x1] = unresolved;
    results[0xFFFFFFFF] = manualZero;
    EXPECT_EQ(mappingFileText(portPaths(), results),
              kPortHeader + "0x10,0,NA\n0x800,0x20,MANUAL\n0x9000,0x1abc,MANUAL\n0xffffffff,0x0,MANUAL\n");
    // An empty result map gives the header alone.
    EXPECT_EQ(mappingFileText(portPaths(), {}), kPortHeader);
}

// Code 3 at 0x200 is not a decision and is not stored. After each write, the folder holds only the
// target file, so nothing left over from writing may remain.
TEST(MappingMemoryFile, RoundTripSharedByLetterCase) {
    testsupport::TempDir dir;
    std::unordered_map<uint32_t, AddrResult> results;
    results[0x300].confidence = 7;
    results[0x300].dstAddress = 0x4300;
    results[0x100].notApplicable = true;
    results[0x200].confidence = 3;
    const std::string file = dir.file(mappingMemoryFileName(portPaths()));
    ASSERT_TRUE(writeMappingFile(file, mappingFileText(portPaths(), results)));
    EXPECT_EQ(testsupport::readFile(file), kPortHeader + "0x100,0,NA\n0x300,0x4300,MANUAL\n");
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{mappingMemoryFileName(portPaths())});

    const InputPaths upper = paths("C:\\PORT\\A.XDF", "C:\\PORT\\A.BIN", "C:\\PORT\\A.LST", "C:\\PORT\\B.BIN",
                                   "C:\\PORT\\B.LST");
    // Upper-cased paths share the key, and the header check also ignores ASCII case, so both path
    // sets read the same file.
    ASSERT_EQ(mappingMemoryFileName(upper), mappingMemoryFileName(portPaths()));
    for (const InputPaths& reader : {portPaths(), upper}) {
        std::vector<SavedMapping> records;
        ASSERT_TRUE(readMappingFile(file, reader, records));
        EXPECT_EQ(describe(records), "0x100->0x0 NA;0x300->0x4300;");
    }

    // A rewrite replaces the old memory whole.
    results.erase(0x100);
    ASSERT_TRUE(writeMappingFile(file, mappingFileText(portPaths(), results)));
    EXPECT_EQ(testsupport::readFile(file), kPortHeader + "0x300,0x4300,MANUAL\n");
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{mappingMemoryFileName(portPaths())});
}

// Writing does not create missing folders: it fails and leaves the parent folder empty.
TEST(MappingMemoryFile, WriteIntoMissingFolderFails) {
    testsupport::TempDir dir;
    const std::string file = (dir.path / "absent" / "k.txt").string();
    EXPECT_FALSE(writeMappingFile(file, kPortHeader));
    EXPECT_TRUE(filesIn(dir).empty());
    // The failure text names the full target path.
    EXPECT_EQ(mappingSaveFailedText(file), "could not save confirmed-mapping memory to " + file);
}

// parseDecisionLine skips leading blanks and reads hex with or without a 0x or 0X prefix, stopping
// at the first non-hex character. A source that is missing, unreadable or wider than 32 bits drops
// the line. A destination that is empty, unreadable or too wide becomes 0 as long as the line
// carries a second field. Only an exact third field "NA" sets the mark; anything else, or no third
// field, means MANUAL.
TEST(MappingMemoryFile, DecisionLineSkippingRules) {
    struct Case {
        const char* line;
        bool kept;
        uint32_t src;
        uint32_t dst;
        bool na;
    };
    const Case cases[] = {
        {"0x10,0x20,MANUAL", true, 0x10, 0x20, false},
        {"0x10,0x20", true, 0x10, 0x20, false},  // no third field: a MANUAL mapping
        {"10,0,NA", true, 0x10, 0, true},
        {"0x10,0,na", true, 0x10, 0, false},     // the mark is case-sensitive
        {"0x10,0,NA ", true, 0x10, 0, false},    // and not trimmed
        {"0x10,0,NA,extra", true, 0x10, 0, true},
        {"  0X1aB,  0x2Cd,MANUAL", true, 0x1ab, 0x2cd, false},
        {"1a2bz,3c4dz", true, 0x1a2b, 0x3c4d, false},  // reading stops at the first non-digit
        {"0x10,zz,MANUAL", true, 0x10, 0, false},      // unreadable destination restores 0
        {"0x10,,NA", true, 0x10, 0, true},
        {"0x10,100000000,MANUAL", true, 0x10, 0, false},
        {"ffffffff,1", true, 0xffffffff, 1, false},
        {"zz,0x20,MANUAL", false, 0, 0, false},
        {",0x20,MANUAL", false, 0, 0, false},
        {"0x,0x20", true, 0, 0x20, false},  // the prefix alone reads as 0
        {"100000000,0x20", false, 0, 0, false},  // beyond 32 bits
        {"0x10,", false, 0, 0, false},
        {"0x10", false, 0, 0, false},
        {"hello world", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SavedMapping record;
        ASSERT_EQ(parseDecisionLine(c.line, record), c.kept) << c.line;
        if (!c.kept) continue;
        EXPECT_EQ(record.srcAddress, c.src) << c.line;
        EXPECT_EQ(record.dstAddress, c.dst) << c.line;
        EXPECT_EQ(record.notApplicable, c.na) << c.line;
    }
}

// A file counts only when its first five lines, after removing one LF or CR LF ending, equal the
// current paths with ASCII case ignored. After that, each line either parses as a decision or is
// skipped, and repeated addresses are all kept in file order for applySavedMappings to settle.
TEST(MappingMemoryFile, ReadsHandWrittenFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::string records;
    };
    const std::string crlfHeader =
        "C:\\port\\a.xdf\r\nC:\\port\\a.bin\r\nC:\\port\\a.lst\r\nC:\\port\\b.bin\r\nC:\\port\\b.lst\r\n";
    const Case cases[] = {
        {"CR LF line ends", crlfHeader + "0x10,0x20,MANUAL\r\n0x30,0,NA\r\n", true, "0x10->0x20;0x30->0x0 NA;"},
        {"blank and unknown lines", kPortHeader + "\n\r\n# my notes\n0x10,0x20,MANUAL\n\nnonsense\n", true,
         "0x10->0x20;"},
        {"later line wins, both kept in order", kPortHeader + "0x10,0x20,MANUAL\n0x10,0x30,MANUAL\n", true,
         "0x10->0x20;0x10->0x30;"},
        {"last line without LF", kPortHeader + "0x10,0x20,MANUAL", true, "0x10->0x20;"},
        {"header only", kPortHeader, true, ""},
        {"header in other case", "c:\\PORT\\A.xdf\nC:\\port\\a.bin\nC:\\port\\a.lst\nC:\\port\\b.bin\nC:\\port\\B.LST\n0x1,0x2\n",
         true, "0x1->0x2;"},
        {"fifth path without LF", "C:\\port\\a.xdf\nC:\\port\\a.bin\nC:\\port\\a.lst\nC:\\port\\b.bin\nC:\\port\\b.lst",
         true, ""},
        {"truncated header", "C:\\port\\a.xdf\nC:\\port\\a.bin\nC:\\port\\a.lst\n", false, ""},
        {"four lines and an empty fifth", "C:\\port\\a.xdf\nC:\\port\\a.bin\nC:\\port\\a.lst\nC:\\port\\b.bin\n", false, ""},
        {"empty file", "", false, ""},
        {"another set's file", "C:\\port\\a.xdf\nC:\\port\\a.bin\nC:\\port\\a.lst\nC:\\port\\c.bin\nC:\\port\\b.lst\n0x1,0x2\n",
         false, ""},
        {"header with trailing blank", "C:\\port\\a.xdf \nC:\\port\\a.bin\nC:\\port\\a.lst\nC:\\port\\b.bin\nC:\\port\\b.lst\n",
         false, ""},
        {"header with two CRs", "C:\\port\\a.xdf\r\r\nC:\\port\\a.bin\nC:\\port\\a.lst\nC:\\port\\b.bin\nC:\\port\\b.lst\n",
         false, ""},
        {"binary garbage", "\x00\xff\xfe\r\n\x01,\x02\n\x00\x00"s, false, ""},
        {"garbage after the header", kPortHeader + "\x00,\x01\n\xff\xff,,,\n,,\n0x5,0x6\n"s, true,
         "0x5->0x6;"},
    };
    // readText starts with a stale record, so a rejected file must come back with no records, not
    // just with ok false.
    for (const Case& c : cases) {
        bool ok = false;
        const std::vector<SavedMapping> records = readText(c.bytes, ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(describe(records), c.records) << c.what;
    }
}

// A missing file returns false and still empties the vector it was given.
TEST(MappingMemoryFile, MissingFileIsNoMemory) {
    testsupport::TempDir dir;
    std::vector<SavedMapping> records{{1, 2, false}};
    EXPECT_FALSE(readMappingFile(dir.file("none.txt"), portPaths(), records));
    EXPECT_TRUE(records.empty());
}

// A fresh result of three addresses: a resolved one with two candidates, an
// unresolved one without candidates, and one with notes and a candidate.
PortResult freshResult() {
    PortResult result;
    AddrResult& a = result.results[0x100];
    a.confidence = 0;
    a.dstAddress = 0x200;
    a.notes = {"xref note"};
    a.inSequence = true;
    Candidate first;
    first.address = 0x200;
    first.score = 0.9;
    first.method = "xref-hard-trusted";
    Candidate second;
    second.address = 0x300;
    second.score = 0.4;
    second.method = "interpolated-snap";
    a.candidates = {first, second};
    // Indexing the map creates 0x110 with a default result: the unresolved address with no
    // candidates.
    result.results[0x110];
    AddrResult& c = result.results[0x120];
    c.confidence = 3;
    c.dstAddress = 0x320;
    c.notes = {"one", "two"};
    c.candidates = {first};
    return result;
}

// A MANUAL record sets code 7 and its destination and replaces the notes with kRestoredNote alone.
// An NA record sets code 8, destination 0 and the mark, appends its own note and leaves the
// candidates alone. Records whose address is not in the result count as missing, and inSequence is
// left untouched.
TEST(MappingMemoryReuse, AppliesDecisionsInFileOrder) {
    PortResult result = freshResult();
    const std::vector<SavedMapping> records = {
        {0x100, 0x300, false},  // destination already a candidate: it keeps its place
        {0x110, 0x500, false},  // new destination: a manual candidate in front
        {0x120, 0, true},
        {0x999, 0x1, false},    // no longer in this definition
        {0x998, 0, true},
    };
    const ReuseCounts counts = applySavedMappings(result, records);
    EXPECT_EQ(counts.applied, 3u);
    EXPECT_EQ(counts.missing, 2u);
    // A missing address is never inserted into the map, so the size stays 3.
    EXPECT_EQ(result.results.count(0x999), 0u);
    EXPECT_EQ(result.results.size(), 3u);

    const AddrResult& a = result.results.at(0x100);
    EXPECT_EQ(a.confidence, 7u);
    EXPECT_EQ(a.dstAddress, 0x300u);
    EXPECT_EQ(a.notes, std::vector<std::string>{kRestoredNote});
    ASSERT_EQ(a.candidates.size(), 2u);
    EXPECT_EQ(a.candidates[0].address, 0x200u);
    EXPECT_EQ(a.candidates[1].address, 0x300u);
    EXPECT_EQ(a.candidates[1].method, "interpolated-snap");
    EXPECT_TRUE(a.inSequence);

    const AddrResult& b = result.results.at(0x110);
    EXPECT_EQ(b.confidence, 7u);
    EXPECT_EQ(b.dstAddress, 0x500u);
    ASSERT_EQ(b.candidates.size(), 1u);
    EXPECT_EQ(b.candidates[0].address, 0x500u);
    EXPECT_EQ(b.candidates[0].score, 1.0);
    EXPECT_EQ(b.candidates[0].method, "manual");
    EXPECT_EQ(b.candidates[0].detail, "Restored from previously saved mappings for this exact file set.");
    EXPECT_TRUE(b.candidates[0].evidence.empty());
    EXPECT_FALSE(b.candidates[0].sequenceConsistent);

    const AddrResult& c = result.results.at(0x120);
    EXPECT_EQ(c.confidence, 8u);
    EXPECT_EQ(c.dstAddress, 0u);
    EXPECT_TRUE(c.notApplicable);
    EXPECT_EQ(c.notes, (std::vector<std::string>{
                           "one", "two",
                           "Restored from previously saved mappings for this exact file set (marked Not Applicable)."}));
    EXPECT_EQ(c.candidates.size(), 1u);

    // The parenthesis appears because the missing count is non-zero.
    EXPECT_EQ(reuseAppliedText(counts),
              "Reused 3 previously confirmed mapping(s) (2 no longer applied - address not present in this XDF).");
}

// Records apply one after another, so for a repeated address the last record sets the code and
// destination, and both count as applied.
TEST(MappingMemoryReuse, LaterDecisionForOneAddressWins) {
    struct Case {
        const char* what;
        std::vector<SavedMapping> records;
        uint32_t confidence;
        uint32_t dst;
        bool na;
    };
    const Case cases[] = {
        {"manual then manual", {{0x100, 0x700, false}, {0x100, 0x800, false}}, 7, 0x800, false},
        {"manual then NA", {{0x100, 0x700, false}, {0x100, 0, true}}, 8, 0, true},
        // MANUAL sets destination and code only; the mark of the NA line stays.
        {"NA then manual", {{0x100, 0, true}, {0x100, 0x800, false}}, 7, 0x800, true},
    };
    for (const Case& c : cases) {
        PortResult result = freshResult();
        const ReuseCounts counts = applySavedMappings(result, c.records);
        EXPECT_EQ(counts.applied, 2u) << c.what;
        const AddrResult& a = result.results.at(0x100);
        EXPECT_EQ(a.confidence, c.confidence) << c.what;
        EXPECT_EQ(a.dstAddress, c.dst) << c.what;
        EXPECT_EQ(a.notApplicable, c.na) << c.what;
        // What the next decision writes back names the winner alone.
        EXPECT_EQ(decisionLine(0x100, a), c.confidence == 8 ? "0x100,0,NA" : "0x100," + formatHex(c.dst) + ",MANUAL")
            << c.what;
    }
}

// A hand-made file that marks an address NA and then MANUAL leaves a MANUAL row that keeps the
// mark. Writing it back gives a single MANUAL line, because code 7 outranks the mark.
TEST(MappingMemoryReuse, HandMadeNaThenManualGivesAMarkedManualRowWrittenBackAsManual) {
    bool ok = false;
    const std::vector<SavedMapping> records = readText(kPortHeader + "0x100,0,NA\n0x100,0x800,MANUAL\n", ok);
    ASSERT_TRUE(ok);
    PortResult result = freshResult();
    applySavedMappings(result, records);
    const AddrResult& a = result.results.at(0x100);
    EXPECT_EQ(a.confidence, 7u);
    EXPECT_EQ(a.dstAddress, 0x800u);
    EXPECT_TRUE(a.notApplicable);
    EXPECT_EQ(a.notes, std::vector<std::string>{kRestoredNote});
    EXPECT_EQ(mappingFileText(portPaths(), result.results), kPortHeader + "0x100,0x800,MANUAL\n");
}

TEST(MappingMemoryReuse, Texts) {
    EXPECT_EQ(reuseQuestionText(3),
              "Found 3 previously confirmed mapping(s) for this EXACT set of five files\n"
              "(same Source XDF, Source BIN/LST, and Dest BIN/LST as a prior run).\n\n"
              "Load them now, applying your earlier confirmations on top of this fresh port?\n"
              "(Choose No to start fresh and ignore the saved mappings.)");
    EXPECT_EQ(reuseDeclinedText(12), "Starting fresh - 12 previously saved mapping(s) for these files were NOT applied.");
    ReuseCounts counts;
    counts.applied = 4;
    // With no missing records, the parenthesis is left out.
    EXPECT_EQ(reuseAppliedText(counts), "Reused 4 previously confirmed mapping(s).");
    EXPECT_STREQ(kReuseCaption, "Orvelle - Reuse Previous Mappings?");
}

// Only a truly empty path counts as empty; a single blank is treated as a path.
TEST(MappingMemoryPaths, AnyEmptyPath) {
    EXPECT_FALSE(anyPathEmpty(portPaths()));
    EXPECT_FALSE(anyPathEmpty(paths(" ", " ", " ", " ", " ")));
    EXPECT_TRUE(anyPathEmpty(paths("a", "b", "c", "d", "")));
    EXPECT_TRUE(anyPathEmpty(paths("", "b", "c", "d", "e")));
}

} // namespace
