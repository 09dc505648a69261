/*
 * Checks the text builders the console program prints (usage, banner, completion line, confidence
 * summary, unresolved list and closing hint) and the line-flushing writer. addResult records one
 * address in a PortResult with a chosen confidence code, and item builds an XdfItem whose entries
 * refer to addresses, so a port result can be assembled by hand. The summary must list each code
 * present in ascending code order, with unknown codes counted under "?". The unresolved list must
 * take code-8 addresses in ascending order and print one line for every item entry that refers to
 * each.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_output.h"

namespace {

// Code 8 gets destination 0 and every other code address + 0x100. uniqueAddresses keeps insertion
// order, so the tests can show that the output sorts.
void addResult(PortResult& result, uint32_t address, ConfidenceCode code) {
    AddrResult record;
    record.confidence = code;
    record.dstAddress = code == 8 ? 0 : address + 0x100;
    result.results[address] = record;
    result.uniqueAddresses.push_back(address);
}

// Each (axis, address) pair becomes one AddressEntry, kept in the given order.
XdfItem item(const std::string& tag, const std::string& title, const std::vector<std::pair<std::string, uint32_t>>& entries) {
    XdfItem made;
    made.tag = tag;
    made.title = title;
    for (const auto& entry : entries) {
        AddressEntry e;
        e.axis = entry.first;
        e.address = entry.second;
        made.entries.push_back(e);
    }
    return made;
}

TEST(CliOutput, UsageBlock) {
    // The usage starts with the program path exactly as passed in.
    EXPECT_EQ(usageText("/opt/orvelle_cli"),
              "Usage: /opt/orvelle_cli --xdf <src.xdf> --src-bin <src.bin> --src-lst <src.lst>\n"
              "           --dst-bin <dst.bin> --dst-lst <dst.lst>\n"
              "           --out-xdf <out.xdf> --out-report <report.csv>\n"
              "           [--auto] [--threads N]\n");
}

TEST(CliOutput, BannerAndWroteLine) {
    // The banner ends with a blank line, and the machine must report at least one hardware thread.
    EXPECT_EQ(bannerText(8), "Orvelle - high-performance strategy porting tool\nHardware threads available: 8\n\n");
    EXPECT_GT(hardwareThreadCount(), 0u);
    // The output path is printed verbatim, spaces included, and a count of zero still prints.
    EXPECT_EQ(wroteLine("out dir/p.xdf", 31, "r.csv"), "[6/6] Wrote out dir/p.xdf (31 addresses updated) and r.csv\n");
    EXPECT_EQ(wroteLine("p.xdf", 0, "r.csv"), "[6/6] Wrote p.xdf (0 addresses updated) and r.csv\n");
}

TEST(CliOutput, SummaryWithASingleLabel) {
    PortResult result;
    // Insertion order 0x3000, 0x1000, 0x2000 still gives one summary line, and labels with no
    // addresses are left out.
    for (uint32_t address : {0x3000u, 0x1000u, 0x2000u}) addResult(result, address, 1);
    EXPECT_EQ(confidenceSummaryText(result),
              "\n=== Confidence summary (3 unique addresses) ===\n"
              "  HIGH (code-xref, single-source): 3\n");
}

TEST(CliOutput, SummaryListsLabelsInCodeOrderAndUnknownCodesLast) {
    PortResult result;
    // Codes 0 to 9 each have a label; 8 and 9 appear twice. Code 10 and 4294967295 have no label
    // and are counted together as "?", after all labelled codes.
    const ConfidenceCode codes[] = {9, 8, 4294967295u, 0, 8, 3, 10, 6, 2, 5, 4, 1, 9, 7};
    uint32_t address = 0x100;
    for (ConfidenceCode code : codes) addResult(result, address += 0x10, code);
    EXPECT_EQ(confidenceSummaryText(result),
              "\n=== Confidence summary (14 unique addresses) ===\n"
              "  HIGH (code-xref, multi-agree): 1\n"
              "  HIGH (code-xref, single-source): 1\n"
              "  HIGH (code-xref, majority): 1\n"
              "  REVIEW (conflicting/weak evidence): 1\n"
              "  HIGH (sibling-axis propagation): 1\n"
              "  MEDIUM (weak evidence + content/size match): 1\n"
              "  LOW (interpolated, unverified): 1\n"
              "  MANUAL (user-verified): 1\n"
              "  UNRESOLVED: 2\n"
              "  HIGH (data-pattern confirmed): 2\n"
              "  ?: 2\n");
}

TEST(CliOutput, SummaryOfAnEmptyPort) {
    PortResult result;
    // An empty port prints only the header, and the unresolved section is absent entirely.
    EXPECT_EQ(confidenceSummaryText(result), "\n=== Confidence summary (0 unique addresses) ===\n");
    EXPECT_EQ(unresolvedListText(result), "");
}

TEST(CliOutput, UnresolvedListHasOneLinePerEntryInAddressThenItemOrder) {
    PortResult result;
    addResult(result, 0x2c40, 8);
    addResult(result, 0x1a0, 8);
    addResult(result, 0x3000, 1);
    addResult(result, 0xffffffff, 8);
    // 0x1a0 appears once in the first table and under two axes of "Second map", giving three
    // lines. 0x3000 has code 1, so "Resolved only" never appears. Titles are wrapped in double
    // quotes as they stand.
    result.items.push_back(item("XDFTABLE", "Base \"VE\", bank 1", {{"", 0x2c40}, {"x", 0x1a0}, {"y", 0x3000}}));
    result.items.push_back(item("XDFTABLE", "Second map", {{"x", 0x1a0}, {"z", 0x1a0}}));
    result.items.push_back(item("XDFCONSTANT", "", {{"", 0xffffffff}}));
    result.items.push_back(item("XDFFUNCTION", "Resolved only", {{"x", 0x3000}}));
    // The code-8 addresses come back sorted, not in their insertion order 0x2c40, 0x1a0,
    // 0xffffffff.
    EXPECT_EQ(unresolvedAddresses(result), (std::vector<uint32_t>{0x1a0, 0x2c40, 0xffffffff}));
    EXPECT_EQ(unresolvedListText(result),
              "\n3 address(es) could not be reconciled automatically:\n"
              "  0x1a0  XDFTABLE  \"Base \"VE\", bank 1\"\n"
              "  0x1a0  XDFTABLE  \"Second map\"\n"
              "  0x1a0  XDFTABLE  \"Second map\"\n"
              "  0x2c40  XDFTABLE  \"Base \"VE\", bank 1\"\n"
              "  0xffffffff  XDFCONSTANT  \"\"\n");
}

TEST(CliOutput, NothingUnresolvedGivesNoList) {
    PortResult result;
    // Code 3 (REVIEW) does not count as unresolved; only code 8 does.
    addResult(result, 0x10, 0);
    addResult(result, 0x20, 3);
    result.items.push_back(item("XDFTABLE", "T", {{"", 0x10}, {"x", 0x20}}));
    EXPECT_EQ(unresolvedListText(result), "");
}

TEST(CliOutput, ClosingHint) {
    EXPECT_EQ(closingHintText(), "\nConsider using the GUI (orvelle_gui.exe) to review these manually.\n");
}

TEST(CliOutput, FlushedLinesKeepTheText) {
    std::ostringstream out;
    // Empty lines and a last line without a newline pass through unchanged.
    writeFlushedLines(out, "a\n\nb\nno end");
    EXPECT_EQ(out.str(), "a\n\nb\nno end");
}

} // namespace
