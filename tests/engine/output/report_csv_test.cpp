/*
 * Checks the CSV report writer against hand-built ports and the realistic fixture. Each test
 * builds a PortResult, writes it through writeReportCsv into a fresh temporary directory and
 * compares the file bytes with expected text. The expectations pin down several things: the header
 * and CRLF row endings, quoting of every field with inner quotes doubled, the confidence labels,
 * the alternates column, the entry filter by pointer identity, two-decimal score text, and the
 * error thrown when the file cannot be opened or written. On non-Windows builds, one test caps the
 * file size to show that a write failing partway leaves the earlier report intact and no extra
 * file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/output/xdf_port_fixture.h"
#include "engine/support/file_size_limit.h"
#include "output/report_csv.h"
#include "support/number_text.h"
#include "test_support.h"

namespace {

// The twelve column names, ending in CRLF; a report that selects no entries is exactly this line,
// as EntryFilter checks.
const std::string kHeader =
    "tag,uniqueid,title,category,axis,src_address,dst_address,confidence,in_sequence,marked_na,evidence,alternates\r\n";

// One item of two entries, built by hand.
PortResult twoEntryPort(const std::string& title) {
    PortResult result;
    XdfItem item;
    item.tag = "XDFTABLE";
    item.uniqueId = "0x10";
    item.title = title;
    item.category = "Fuel / Idle";
    AddressEntry data;
    data.address = 0x1234;
    AddressEntry axis;
    axis.axis = "x";
    axis.address = 0xabc;
    // Entry order is the data entry first, then the x axis. Report rows follow this order, not the
    // ascending order of uniqueAddresses below.
    item.entries = {data, axis};
    result.items.push_back(item);
    result.uniqueAddresses = {0xabc, 0x1234};
    // Every entry address needs a record. A default record prints as UNRESOLVED with an empty
    // destination, as the expected row in EntryFilter shows.
    result.results[0x1234] = AddrResult();
    result.results[0xabc] = AddrResult();
    return result;
}

// Writes into a new temporary directory and reads the bytes back, so no earlier report can leak
// into the result. With the default nullopt filter, every entry gets a row, as RowsAndFields
// shows.
std::string written(const PortResult& result, const ReportEntryFilter& filter = std::nullopt) {
    testsupport::TempDir dir;
    const std::string path = dir.file("report.csv");
    writeReportCsv(result, path, filter);
    return testsupport::readFile(path);
}

} // namespace

// Stops the test if the stored expected file reads back empty, then requires the written report of
// the realistic fixture, with its hand-set decisions, to match it byte for byte.
TEST(ReportCsv, RealisticPortByteForByte) {
    PortResult result = xdftest::portOf(xdftest::realisticPath());
    xdftest::decideRealistic(result);
    const std::string expected = testsupport::readFile(testsupport::sourcePath("tests/data/xdf/realistic_report.csv"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(written(result), expected);
}

TEST(ReportCsv, RowsAndFields) {
    // The title holds a comma, quotes and a CRLF. The expected text shows the quoting: every field
    // is wrapped in quotes, inner quotes are doubled, and the line break stays inside the field.
    PortResult result = twoEntryPort("Main, \"fuel\"\r\nmap");
    AddrResult& data = result.results[0x1234];
    data.dstAddress = 0x5678;
    data.confidence = 4;
    data.inSequence = true;
    // Notes are joined with " | " into the evidence column, and a bar inside a note is written as
    // it stands.
    data.notes = {"first", "second | with bar"};
    AddrResult& axis = result.results[0xabc];
    axis.confidence = 8;
    axis.dstAddress = 0x999;  // not shown while UNRESOLVED
    // notApplicable prints yes under marked_na, independently of the grade.
    axis.notApplicable = true;
    EXPECT_EQ(written(result),
              kHeader +
                  "\"XDFTABLE\",\"0x10\",\"Main, \"\"fuel\"\"\r\nmap\",\"Fuel / Idle\",\"\",\"0x1234\",\"0x5678\","
                  "\"HIGH (sibling-axis propagation)\",\"yes\",\"no\",\"first | second | with bar\",\"\"\r\n"
                  "\"XDFTABLE\",\"0x10\",\"Main, \"\"fuel\"\"\r\nmap\",\"Fuel / Idle\",\"x\",\"0xabc\",\"\","
                  "\"UNRESOLVED\",\"no\",\"yes\",\"\",\"\"\r\n");

    // Code 10 has no label and prints as "?". For any code other than 8, the destination is
    // printed even when it is zero, as 0x0.
    axis.confidence = 10;
    axis.dstAddress = 0;
    EXPECT_NE(written(result).find("\"x\",\"0xabc\",\"0x0\",\"?\",\"no\",\"yes\""), std::string::npos);
}

// Seven candidates are given, but only the first five in list order (not by score) reach the
// alternates column. Each is written as address, score with two decimals, and method; 0.999 prints
// as 1.00.
TEST(ReportCsv, AlternatesAreTheFirstFive) {
    PortResult result = twoEntryPort("T");
    const double scores[] = {0.5, 1.234, 2.5, 0.0, 0.999, 0.7, 0.8};
    for (int i = 0; i < 7; ++i) {
        Candidate c;
        c.address = 0x100u + static_cast<uint32_t>(i);
        c.score = scores[i];
        c.method = i == 1 ? "xref-hard-trusted" : "sibling";
        result.results[0x1234].candidates.push_back(c);
    }
    result.results[0x1234].confidence = 1;
    const std::string report = written(result);
    EXPECT_NE(
        report.find(",\"0x100 (score=0.50, sibling) | 0x101 (score=1.23, xref-hard-trusted) | "
                    "0x102 (score=2.50, sibling) | 0x103 (score=0.00, sibling) | 0x104 (score=1.00, sibling)\"\r\n"),
        std::string::npos)
        << report;
}

// The filter holds entry pointers. An empty set writes only the header, and a set holding the
// address of the second entry writes just the axis row.
TEST(ReportCsv, EntryFilter) {
    const PortResult result = twoEntryPort("T");
    EXPECT_EQ(written(result, ReportEntryFilter(std::unordered_set<const AddressEntry*>())), kHeader);
    const ReportEntryFilter axisOnly(std::unordered_set<const AddressEntry*>{&result.items[0].entries[1]});
    EXPECT_EQ(written(result, axisOnly),
              kHeader +
                  "\"XDFTABLE\",\"0x10\",\"T\",\"Fuel / Idle\",\"x\",\"0xabc\",\"\",\"UNRESOLVED\",\"no\",\"no\","
                  "\"\",\"\"\r\n");
    // Identity, not equal contents: a copy of the entry selects nothing.
    const AddressEntry copy = result.items[0].entries[1];
    EXPECT_EQ(written(result, ReportEntryFilter(std::unordered_set<const AddressEntry*>{&copy})), kHeader);
}

// The parent directory does not exist, so opening fails. The message carries the path, and the
// directory is left empty.
TEST(ReportCsv, UnwritablePathWritesNothing) {
    testsupport::TempDir dir;
    const std::string bad = dir.file("missing/report.csv");
    try {
        writeReportCsv(twoEntryPort("T"), bad);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open output file: " + bad);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// Pins two-decimal rounding. Exact binary halves round to even (0.125 to 0.12, 0.375 to 0.38).
// Values near a half round by their stored binary value (1.005 to 1.00, 0.005 to 0.01). Negative
// zero keeps its sign, and large values print every integer digit with no exponent.
TEST(ReportCsv, ScoresWithTwoDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.00"},
        {0.5, "0.50"},
        {1.234, "1.23"},
        {2.5, "2.50"},
        {0.125, "0.12"},
        {0.375, "0.38"},
        {0.625, "0.62"},
        {0.875, "0.88"},
        {0.005, "0.01"},
        {1.005, "1.00"},
        {0.015, "0.01"},
        {0.999, "1.00"},
        {0.9949999, "0.99"},
        {99.995, "100.00"},
        {12345.678, "12345.68"},
        {-0.5, "-0.50"},
        {-0.001, "-0.00"},
        {-0.0, "-0.00"},
        {1e-300, "0.00"},
        {4294967295.0, "4294967295.00"},
        {1e17, "100000000000000000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed2(c.value), c.text) << c.value;
}

#ifndef _WIN32
// Six thousand constant rows make a report far above the 64 KiB cap set below, so the write fails
// partway. The earlier content must survive, and only one file may remain in the directory.
TEST(ReportCsv, FullDiskHalfWayKeepsTheOldReport) {
    PortResult result;
    for (uint32_t i = 0; i < 6000; ++i) {
        XdfItem item;
        item.tag = "XDFCONSTANT";
        item.title = "Constant number " + std::to_string(i);
        AddressEntry entry;
        entry.address = i;
        item.entries.push_back(entry);
        result.items.push_back(item);
        result.results[i] = AddrResult();
    }
    testsupport::TempDir dir;
    const std::string path = dir.file("report.csv");
    testsupport::writeFile(path, "the complete earlier report");
    std::string failure = "no failure";
    {
        // The limit lives in this block, so it is lifted before the checks and the rewrite that
        // follow.
        testsupport::FileSizeLimit limit(64 * 1024);
        try {
            writeReportCsv(result, path);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    EXPECT_EQ(failure, "cannot write output file: " + path);
    EXPECT_EQ(testsupport::readFile(path), "the complete earlier report");
    // No temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
    // With the cap gone, the same write succeeds, and the file equals formatReportCsv's text for
    // the same result.
    writeReportCsv(result, path);
    EXPECT_EQ(testsupport::readFile(path), formatReportCsv(result));
}
#endif
