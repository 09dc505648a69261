// The console program fed whatever a user may hand it: empty files, garbage,
// huge lines and files, absurd nesting, cut-off definitions, folders and
// missing files as inputs, outputs that cannot be written. Every run ends
// either as a normal port with complete outputs, or with "error: " and the
// failure's text and exit code 2 and no output that is half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/xdf_items.h"
#include "process_runner.h"
#include "test_support.h"
#include "xml/xml_reader.h"

namespace {

using testsupport::ProcessOutput;
using testsupport::TempDir;

// Sanitizer builds run the same program many times slower; there the 50 MB
// listing is cut to a tenth (still far beyond any real listing).
using testsupport::kSanitized;

// A single listing line of this many bytes, 10,485,760, exceeds any real line.
constexpr size_t kLongLineBytes = 10 * 1024 * 1024;
constexpr size_t kRepeatedListingBytes = (kSanitized ? 5 : 50) * 1024 * 1024;
// The nesting depth, one million elements, is used both for nested and for unclosed elements.
constexpr size_t kDeepNesting = 1000000;

// Tests run as root, who may write any file whatever its mode bits; the
// kernel's folder of process information takes no new file from anyone.
#ifdef _WIN32
const char* const kUnwritableFolder = "Z:\\proc\\";  // Wine maps the Unix root to drive Z:
#else
// The trailing separator lets a file name be appended directly.
const char* const kUnwritableFolder = "/proc/";
#endif

// A minimal definition with one table at 0x40 (2 by 2) and its x axis at 0x42, a 16-bit constant
// at 0x44, and a function that also points at 0x40.
const char* const kDefinition =
    "<?xml version=\"1.0\"?>\n"
    "<XDFFORMAT version=\"1.60\">\n"
    "  <XDFHEADER><deftitle>Sweep</deftitle><CATEGORY index=\"0x1\" name=\"Fuel\" /></XDFHEADER>\n"
    "  <XDFTABLE uniqueid=\"0x1\"><title>Map</title><CATEGORYMEM index=\"0\" category=\"1\" />\n"
    "    <EMBEDDEDDATA mmedaddress=\"0x40\" mmedrowcount=\"2\" mmedcolcount=\"2\" />\n"
    "    <XDFAXIS id=\"x\"><EMBEDDEDDATA mmedaddress=\"0x42\" /></XDFAXIS></XDFTABLE>\n"
    "  <XDFCONSTANT uniqueid=\"0x2\"><title>Limit</title>\n"
    "    <EMBEDDEDDATA mmedaddress=\"0x44\" mmedelementsizebits=\"16\" /></XDFCONSTANT>\n"
    "  <XDFFUNCTION uniqueid=\"0x3\"><title>Curve</title><EMBEDDEDDATA mmedaddress=\"0x40\" /></XDFFUNCTION>\n"
    "</XDFFORMAT>\n";

// Source code reads the table at 0040, its axis at 0042 and the constant's address 0044. Counting
// the table's db line, it has 7 instruction lines, which is the count the image-mismatch messages
// below quote.
const char* const kSourceListing =
    "# Bank 0: 00 - 7F\n"
    "   Sub_0000:\n"
    "0000: 12,34 ld a,[0040]\n"
    "0002: 12 ld b,#0044\n"
    "0003: f0 ret\n"
    "   Sub_0010:\n"
    "0010: 12 ld c,[0042]\n"
    "0012: ef,00 call Sub_0000\n"
    "0014: f0 ret\n"
    "   Table_0040:\n"
    "0040: 01,02,03,04 db 1,2,3,4\n";

// Same code as the source, but the table, its data line and the read addresses move from 0040/0042
// to 0048/004a, and the immediate 0044 becomes 0050.
const char* const kDestinationListing =
    "# Bank 0: 00 - 7F\n"
    "   Sub_0000:\n"
    "0000: 12,34 ld a,[0048]\n"
    "0002: 12 ld b,#0050\n"
    "0003: f0 ret\n"
    "   Sub_0010:\n"
    "0010: 12 ld c,[004a]\n"
    "0012: ef,00 call Sub_0000\n"
    "0014: f0 ret\n"
    "   Table_0048:\n"
    "0048: 01,02,03,04 db 1,2,3,4\n";

// An image that the listing describes: its code and table bytes over a filler.
std::string image(size_t tableAt, const char* listing) {
    // 128 bytes: the first 64 are 0x10 to 0x4F, then 8 table bytes 1 to 8 at tableAt. tableAt is
    // 0x40 for the source and 0x48 for the destination, which ends at 0x50 and stays well inside
    // the buffer.
    std::string bytes(128, '\0');
    for (size_t i = 0; i < 64; ++i) bytes[i] = static_cast<char>(0x10 + i);
    for (size_t i = 0; i < 8; ++i) bytes[tableAt + i] = static_cast<char>(1 + i);
    return testsupport::withListingBytes(bytes, listing);
}

// Bytes of no format at all, the same on every run.
std::string garbage(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        // A linear congruential step that wraps modulo 2^32 through uint32_t.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is kept since the high bits of this step vary most. Each case passes its
        // own seed, so cases differ while every run repeats.
        b = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    // Reserving once keeps the 50 MB build from reallocating as it grows. Zero times gives an
    // empty string.
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The seven paths passed to the console program, five inputs then two outputs.
struct Paths {
    std::string xdf, srcBin, srcLst, dstBin, dstLst, outXdf, outReport;
};

// --auto is always passed, so no run stops to ask for decisions.
std::vector<std::string> arguments(const Paths& p) {
    return {"--xdf",     p.xdf,    "--src-bin", p.srcBin, "--src-lst",    p.srcLst,    "--dst-bin", p.dstBin,
            "--dst-lst", p.dstLst, "--out-xdf", p.outXdf, "--out-report", p.outReport, "--auto"};
}

// The path as a string in the platform's form, matching what the program prints in its messages.
std::string native(const std::filesystem::path& path) { return path.string(); }

// The good inputs of a small port, and where its outputs go.
Paths goodInputs(const TempDir& dir) {
    Paths p;
    p.xdf = dir.file("src.xdf");
    p.srcBin = dir.file("src.bin");
    p.srcLst = dir.file("src.lst");
    p.dstBin = dir.file("dst.bin");
    p.dstLst = dir.file("dst.lst");
    // Outputs get a folder of their own so the test can check it holds nothing but finished files
    // afterwards.
    std::filesystem::create_directory(dir.path / "out");
    p.outXdf = native(dir.path / "out" / "ported.xdf");
    p.outReport = native(dir.path / "out" / "report.csv");
    testsupport::writeFile(p.xdf, kDefinition);
    testsupport::writeFile(p.srcBin, image(0x40, kSourceListing));
    testsupport::writeFile(p.srcLst, kSourceListing);
    testsupport::writeFile(p.dstBin, image(0x48, kDestinationListing));
    testsupport::writeFile(p.dstLst, kDestinationListing);
    return p;
}

// One row of the sweep: prepare changes the good inputs and gives the
// failure's text, or an empty text when the port is to succeed.
struct SweepCase {
    // Becomes the parameterised test's name through testName.
    const char* name;
    // May rewrite the paths, for example pointing one at a folder. Returns the expected error
    // text, empty for success.
    std::function<std::string(Paths&, const TempDir&)> prepare;
};

// The empty text is what EndsCleanly reads as a port expected to succeed.
std::string portsNormally() { return std::string(); }

// The definition up to and including the first occurrence of marker.
std::string definitionCutAt(const std::string& marker) {
    const std::string whole = kDefinition;
    // Example: "<XDFFOR" keeps everything up to the root's opening tag cut after those letters, so
    // the file ends mid-name.
    return whole.substr(0, whole.find(marker) + marker.size());
}

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases = {
        {"every input empty",
         [](Paths& p, const TempDir&) {
             // All five inputs become zero-length files. Only the definition's failure is
             // reported, since the expected error concerns it alone.
             for (const std::string* f : {&p.xdf, &p.srcBin, &p.srcLst, &p.dstBin, &p.dstLst})
                 testsupport::writeFile(*f, "");
             return std::string("no XDFFORMAT root found in XDF");
         }},
        {"empty listings and images",
         [](Paths& p, const TempDir&) {
             for (const std::string* f : {&p.srcBin, &p.srcLst, &p.dstBin, &p.dstLst}) testsupport::writeFile(*f, "");
             return portsNormally();
         }},
        {"empty definition",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.xdf, "");
             return std::string("no XDFFORMAT root found in XDF");
         }},
        {"garbage as source listing",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.srcLst, garbage(256 * 1024, 1));
             return portsNormally();
         }},
        {"garbage as destination listing",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.dstLst, garbage(256 * 1024, 2));
             return portsNormally();
         }},
        {"garbage as both images",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.srcBin, garbage(64 * 1024, 3));
             testsupport::writeFile(p.dstBin, garbage(64 * 1024, 4));
             // Only the source fit is reported: all 7 instruction lines lie inside 65,536 bytes of
             // garbage and none matches, the first at 0x0.
             return "source listing does not fit the source image: 7 of its 7 instruction lines inside the image "
                    "differ from the image's bytes (the first at 0x0). Listing: " +
                    p.srcLst + "; image: " + p.srcBin +
                    " (65536 bytes). Every address of the listing must be the offset of its bytes in the image "
                    "file: pass the image that the listing was made from, or a listing made from this image.";
         }},
        {"both images empty",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.srcBin, "");
             testsupport::writeFile(p.dstBin, "");
             // A 0-byte image holds none of the 7 lines, and the first, at 0x0, already lies past
             // its end.
             return "source listing does not fit the source image: none of its 7 instruction lines lies inside the "
                    "image (the first, at 0x0, lies past its end). Listing: " +
                    p.srcLst + "; image: " + p.srcBin +
                    " (0 bytes). Every address of the listing must be the offset of its bytes in the image file: "
                    "pass the image that the listing was made from, or a listing made from this image.";
         }},
        {"destination image cut short",
         [](Paths& p, const TempDir&) {
             // Keeps bytes 0x00 to 0x13, which still ends before the destination table at 0x48,
             // and the port is expected to succeed.
             testsupport::writeFile(p.dstBin, testsupport::readFile(p.dstBin).substr(0, 0x14));
             return portsNormally();
         }},
        {"garbage as definition",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.xdf, garbage(256 * 1024, 5));
             return std::string("no XDFFORMAT root found in XDF");
         }},
        {"garbage inside the root of the definition",
         [](Paths& p, const TempDir&) {
             // A readable root followed by 64 KB of garbage is still expected to port.
             testsupport::writeFile(p.xdf, "<XDFFORMAT>" + garbage(64 * 1024, 6));
             return portsNormally();
         }},
        {"source listing with a 10 MB instruction line",
         [](Paths& p, const TempDir&) {
             // The piece is 22 bytes, so 476,625 copies make a line just under 10 MB, followed by
             // one normal line.
             testsupport::writeFile(p.srcLst, std::string(kSourceListing) + "0020: 12,34 ld " +
                                                  repeated("#1234,[0042],Sub_0010 ", kLongLineBytes / 22) +
                                                  "\n0030: f0 ret\n");
             return portsNormally();
         }},
        {"destination listing that is one 10 MB line without line end",
         [](Paths& p, const TempDir&) {
             // 327,680 copies of a piece with no line end, a little under 10 MB on a single line.
             testsupport::writeFile(p.dstLst, repeated("   Sub_0048: 0048: 12 ld [0048]", kLongLineBytes / 32));
             return portsNormally();
         }},
        {"50 MB source listing of repeated lines",
         [](Paths& p, const TempDir&) {
             // The appended line ends in CRLF while the base listing uses LF, so the file mixes
             // line ends throughout.
             const std::string block = std::string(kSourceListing) + "0020: 12,34  ld  a,[0042]   R4a = [0042];\r\n";
             testsupport::writeFile(p.srcLst, repeated(block, kRepeatedListingBytes / block.size()));
             return portsNormally();
         }},
        {"definition nested a million elements deep",
         [](Paths& p, const TempDir&) {
             const std::string item = "<XDFCONSTANT><title>Deep</title><EMBEDDEDDATA mmedaddress=\"0x44\" /></XDFCONSTANT>";
             // One constant wrapped in a million unknown elements. Reading is expected to succeed,
             // and the failure comes only when writing.
             testsupport::writeFile(p.xdf, "<XDFFORMAT><XDFHEADER><deftitle>Deep</deftitle></XDFHEADER>" +
                                               repeated("<a>", kDeepNesting) + item + repeated("</a>", kDeepNesting) +
                                               "</XDFFORMAT>");
             // Written out, its indentation alone would take terabytes.
             return "cannot write output file: " + p.outXdf;
         }},
        {"definition of a million unclosed elements",
         [](Paths& p, const TempDir&) {
             // The root holds a million tables that are never closed. As above, the expected
             // failure is at writing.
             testsupport::writeFile(p.xdf, "<XDFFORMAT>" + repeated("<XDFTABLE>", kDeepNesting));
             return "cannot write output file: " + p.outXdf;
         }},
        {"definition cut inside the name of its root",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.xdf, definitionCutAt("<XDFFOR"));
             return std::string("no XDFFORMAT root found in XDF");
         }},
        {"definition cut at an address value",
         [](Paths& p, const TempDir&) {
             // The first address attribute is the table's, and the cut leaves its value empty.
             testsupport::writeFile(p.xdf, definitionCutAt("mmedaddress=\""));
             return std::string("invalid stoul argument");
         }},
        {"definition cut inside an address value",
         [](Paths& p, const TempDir&) {
             // The cut leaves the value "0x4", which is expected to port normally.
             testsupport::writeFile(p.xdf, definitionCutAt("mmedaddress=\"0x4"));
             return portsNormally();
         }},
        {"definition cut inside a title",
         [](Paths& p, const TempDir&) {
             testsupport::writeFile(p.xdf, definitionCutAt("<title>Lim"));
             return portsNormally();
         }},
        {"definition cut before its last byte",
         [](Paths& p, const TempDir&) {
             const std::string whole = kDefinition;
             // Drops the last two bytes, the closing bracket and line end of the root's end tag.
             testsupport::writeFile(p.xdf, whole.substr(0, whole.size() - 2));
             return portsNormally();
         }},
        {"definition with an address beyond 32 bits",
         [](Paths& p, const TempDir&) {
             std::string text = kDefinition;
             // The first "0x44" is the constant's address. Widening it to 0x100000044 needs more
             // than 32 bits.
             text.replace(text.find("0x44"), 4, "0x100000044");
             testsupport::writeFile(p.xdf, text);
             return std::string("stoul argument out of range");
         }},
        {"source image is a folder",
         [](Paths& p, const TempDir& dir) {
             // The path now names an existing folder instead of a file.
             p.srcBin = dir.file("image-folder");
             std::filesystem::create_directory(p.srcBin);
             return "cannot open bin: " + p.srcBin;
         }},
        {"destination image is missing",
         [](Paths& p, const TempDir& dir) {
             // This name is never written, so the file does not exist.
             p.dstBin = dir.file("absent.bin");
             return "cannot open bin: " + p.dstBin;
         }},
        {"source image is missing",
         [](Paths& p, const TempDir& dir) {
             p.srcBin = dir.file("absent.bin");
             return "cannot open bin: " + p.srcBin;
         }},
        {"destination listing is a folder",
         [](Paths& p, const TempDir& dir) {
             p.dstLst = dir.file("listing-folder");
             std::filesystem::create_directory(p.dstLst);
             return "cannot open listing: " + p.dstLst;
         }},
        {"definition is a folder",
         [](Paths& p, const TempDir& dir) {
             p.xdf = dir.file("definition-folder");
             std::filesystem::create_directory(p.xdf);
             return "cannot open XML file: " + p.xdf;
         }},
        {"ported definition in a missing folder",
         [](Paths& p, const TempDir& dir) {
             // Nothing creates the "missing" folder.
             p.outXdf = native(dir.path / "missing" / "ported.xdf");
             return "cannot open output file: " + p.outXdf;
         }},
        {"report in a missing folder",
         [](Paths& p, const TempDir& dir) {
             p.outReport = native(dir.path / "missing" / "report.csv");
             return "cannot open output file: " + p.outReport;
         }},
        {"ported definition is a folder",
         [](Paths& p, const TempDir&) {
             // The default output path itself becomes an empty folder, which EndsCleanly checks is
             // still empty afterwards.
             std::filesystem::create_directory(p.outXdf);
             return "cannot open output file: " + p.outXdf;
         }},
        {"ported definition in a folder no one may write",
         [](Paths& p, const TempDir&) {
             p.outXdf = std::string(kUnwritableFolder) + "orvelle-sweep.xdf";
             return "cannot open output file: " + p.outXdf;
         }},
        {"report in a folder no one may write",
         [](Paths& p, const TempDir&) {
             p.outReport = std::string(kUnwritableFolder) + "orvelle-sweep.csv";
             return "cannot open output file: " + p.outReport;
         }},
    };
    return cases;
}

// CSV rows: line ends outside quoted fields.
size_t csvRows(const std::string& csv) {
    // A quote toggles the quoted state, so a doubled quote inside a field toggles twice and leaves
    // it unchanged. Only LF is counted, so a CRLF line counts once. Example: a,"x LF y" CRLF
    // counts 1.
    size_t rows = 0;
    bool quoted = false;
    for (char c : csv) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '\n') ++rows;
    }
    return rows;
}

// The report's first line, with its CRLF line end.
const char* const kReportHeader =
    "tag,uniqueid,title,category,axis,src_address,dst_address,confidence,in_sequence,marked_na,evidence,"
    "alternates\r\n";

// The ported definition reads back with its root, and the report has its
// header and one row per address entry of that definition.
void expectCompleteXdf(const std::string& path, size_t& entries, const std::string& what) {
    // entries is zeroed first, so a failed assertion, which returns from this helper only, leaves
    // it at 0 for the caller's row check.
    entries = 0;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << what;
    const std::vector<orvl::XmlNodePtr> nodes = loadXmlFile(path);
    orvl::XmlNodePtr root;
    // The root is the first top-level element named XDFFORMAT. Comments and text nodes are
    // skipped.
    for (const orvl::XmlNodePtr& node : nodes)
        if (!node->isComment && !node->isText && node->name == "XDFFORMAT") {
            root = node;
            break;
        }
    ASSERT_TRUE(root) << what;
    // Counts the address entries of every item, which is the number of data rows the report must
    // hold.
    for (const XdfItem& item : collectXdfItems(root)) entries += item.entries.size();
}

void expectCompleteOutputs(const Paths& p, const std::string& what) {
    size_t entries = 0;
    expectCompleteXdf(p.outXdf, entries, what);
    const std::string csv = testsupport::readFile(p.outReport);
    EXPECT_EQ(csv.compare(0, std::string(kReportHeader).size(), kReportHeader), 0) << what;
    // One row per address entry plus the header row.
    EXPECT_EQ(csvRows(csv), entries + 1) << what;
}

// The names in the outputs folder, which must hold nothing but finished files.
std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form yields no names for a missing folder instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Sorted so comparisons do not depend on the order the file system lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}

// A test name made of the case's words.
std::string testName(const ::testing::TestParamInfo<SweepCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.name; *c; ++c) {
        // Only ASCII letters and digits survive, since test names allow nothing else. Each other
        // character ends a word.
        const bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        // Example: "every input empty" becomes "EveryInputEmpty", and "10 MB" becomes "10MB".
        name += upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
        upper = false;
    }
    return name;
}

class BadInputSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    // Without the program's path compiled in, every case is skipped, so run's empty result is
    // never checked.
    void SetUp() override {
#ifndef ORVELLE_CLI_EXE
        GTEST_SKIP() << "the console program is not part of this build";
#endif
    }

    ProcessOutput run(const Paths& p) {
#ifdef ORVELLE_CLI_EXE
        return testsupport::runProcess(ORVELLE_CLI_EXE, arguments(p), dir);
#else
        (void)p;
        return ProcessOutput();
#endif
    }

    // A fresh temporary folder for each case, giving every run its own inputs and outputs.
    TempDir dir;
};

} // namespace

TEST_P(BadInputSweep, EndsCleanly) {
    const SweepCase& c = GetParam();
    // Starts from good inputs, so each case changes exactly what its name says.
    Paths p = goodInputs(dir);
    const std::string error = c.prepare(p, dir);
    const ProcessOutput output = run(p);
    const std::filesystem::path outputs = dir.path / "out";
    const std::string defaultXdf = native(outputs / "ported.xdf");
    // An empty text means success: exit code 0, nothing on stderr, the last step and the summary
    // on stdout, and exactly the two outputs.
    if (error.empty()) {
        EXPECT_EQ(output.exitCode, 0) << output.err;
        EXPECT_EQ(output.err, "");
        EXPECT_NE(output.out.find("[6/6] Wrote " + p.outXdf + " ("), std::string::npos) << output.out;
        EXPECT_NE(output.out.find("\n=== Confidence summary ("), std::string::npos) << output.out;
        expectCompleteOutputs(p, c.name);
        EXPECT_EQ(folderNames(outputs), (std::vector<std::string>{"ported.xdf", "report.csv"}));
        return;
    }
    // Failure must show exit code 2, stderr exactly "error: " plus the text and a newline, and
    // neither the last step nor the summary.
    EXPECT_EQ(output.exitCode, 2) << output.err;
    EXPECT_EQ(output.err, "error: " + error + "\n");
    EXPECT_EQ(output.out.find("[6/6]"), std::string::npos) << output.out;
    EXPECT_EQ(output.out.find("=== Confidence summary"), std::string::npos) << output.out;
    // The ported definition is written before the report: when only the
    // report failed, the definition stands complete; nothing else is left.
    if (error == "cannot open output file: " + p.outReport) {
        size_t entries = 0;
        expectCompleteXdf(p.outXdf, entries, c.name);
        EXPECT_EQ(folderNames(outputs), std::vector<std::string>{"ported.xdf"});
    } else if (std::filesystem::is_directory(defaultXdf)) {
        EXPECT_EQ(folderNames(outputs), std::vector<std::string>{"ported.xdf"});
        EXPECT_TRUE(folderNames(defaultXdf).empty());
    } else {
        // Every other failure, including output paths outside the folder, must leave the outputs
        // folder empty.
        EXPECT_TRUE(folderNames(outputs).empty());
    }
    // On every failure, no report file exists at the report path.
    EXPECT_FALSE(std::filesystem::exists(p.outReport));
}

// One test per sweep case, each named from the case's words.
INSTANTIATE_TEST_SUITE_P(Inputs, BadInputSweep, ::testing::ValuesIn(sweepCases()), testName);
