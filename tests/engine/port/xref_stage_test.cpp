/*
 * Tests runXrefStage, the code-cross-reference step. The sample inputs are run through steps 1 to
 * 4, and a synthetic port is run through step 4 alone, at different worker counts. Each record is
 * dumped whole, so runs must agree field by field. The tests also check the step's log counts, the
 * expected-size and tag maps built from the XDF items, and that addresses with no usable
 * references get default records.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "model/port_stages.h"
#include "test_support.h"

namespace {

// Every field of a record, so two runs can be compared whole.
std::string dump(const AddrResult& r) {
    // Each boolean flag becomes one digit, in a fixed order. Doubles use %.17g so that any bit
    // difference shows.
    char buf[256];
    std::snprintf(buf, sizeof buf, "dst=%x code=%u flags=%d%d%d%d%d%d\n", r.dstAddress, r.confidence,
                  r.inSequence ? 1 : 0, r.promoted ? 1 : 0, r.wideSearch ? 1 : 0, r.instructionPattern ? 1 : 0,
                  r.codeContext ? 1 : 0, r.notApplicable ? 1 : 0);
    std::string out = buf;
    for (const std::string& n : r.notes) out += "  note " + n + "\n";
    for (const Candidate& c : r.candidates) {
        std::snprintf(buf, sizeof buf, "  cand %x %.17g %s seq=%d ", c.address, c.score, c.method.c_str(),
                      c.sequenceConsistent ? 1 : 0);
        out += buf + c.detail + "\n";
        for (const EvidenceItem& e : c.evidence) {
            std::snprintf(buf, sizeof buf, "    ev %x %x %x %x %d %.17g %.17g %d %d %d %d %x\n", e.srcRoutine,
                          e.srcInstruction, e.dstRoutine, e.dstInstruction, e.hard ? 1 : 0, e.matchScore,
                          e.matchMargin, e.matchLength, e.mutualBest ? 1 : 0, e.trusted ? 1 : 0,
                          e.conflict ? 1 : 0, e.altTarget);
            out += buf;
        }
    }
    return out;
}

struct StepFour {
    PortResult result;
    std::vector<std::string> log;
};

// Runs steps 1 to 4 in their fixed order on one PortResult and PortStageData, because each step
// reads what earlier ones filled in. Every log line is kept.
StepFour portSampleThroughStepFour(uint32_t threads) {
    PortInputs inputs;
    inputs.xdfPath = testsupport::sourcePath("examples/sample/src.xdf");
    inputs.srcBinPath = testsupport::sourcePath("examples/sample/src.bin");
    inputs.srcListingPath = testsupport::sourcePath("examples/sample/src.lst");
    inputs.dstBinPath = testsupport::sourcePath("examples/sample/dst.bin");
    inputs.dstListingPath = testsupport::sourcePath("examples/sample/dst.lst");
    StepFour out;
    PortStageData data;
    data.threads = threads;
    data.lastTick = stepClockNow();
    const LogCallback log = [&out](const std::string& line) { out.log.push_back(line); };
    runListingStage(out.result, inputs, data, log);
    runMatchingStage(out.result, data, log);
    runXdfStage(out.result, inputs, data, log);
    runXrefStage(out.result, data, log);
    return out;
}

TEST(XrefStage, SampleResolvesAlikeOnOneAndEightWorkers) {
    // Two independent runs from the same files. Only the worker count differs.
    const StepFour one = portSampleThroughStepFour(1);
    const StepFour eight = portSampleThroughStepFour(8);
    const std::vector<uint32_t>& addresses = one.result.uniqueAddresses;
    ASSERT_FALSE(addresses.empty());
    ASSERT_EQ(addresses, eight.result.uniqueAddresses);
    // One record per unique address, resolved or not.
    ASSERT_EQ(one.result.results.size(), addresses.size());
    ASSERT_EQ(eight.result.results.size(), addresses.size());
    size_t withDestination = 0;
    for (uint32_t a : addresses) {
        const AddrResult& r1 = one.result.results.at(a);
        // std::hex makes a failure name the address in hex.
        EXPECT_EQ(dump(r1), dump(eight.result.results.at(a))) << std::hex << a;
        if (r1.dstAddress != 0) ++withDestination;
    }
    // The sample's code references carry most addresses across.
    EXPECT_GT(withDestination, addresses.size() / 2);

    // The step line's four counts cover every unique address, and agree across runs.
    static const std::regex line(
        R"(\[4/6\] Code-xref resolution: (\d+) high-confidence, (\d+) auto-verified by data-pattern, (\d+) need )"
        R"(review, (\d+) unresolved so far  \[[0-9.e+-]+s\])");
    ASSERT_FALSE(one.log.empty());
    ASSERT_FALSE(eight.log.empty());
    std::smatch m1;
    std::smatch m8;
    ASSERT_TRUE(std::regex_match(one.log.back(), m1, line)) << one.log.back();
    ASSERT_TRUE(std::regex_match(eight.log.back(), m8, line)) << eight.log.back();
    size_t sum = 0;
    for (int g = 1; g <= 4; ++g) {
        sum += std::stoul(m1[g].str());
        EXPECT_EQ(m1[g].str(), m8[g].str());
    }
    // Each address falls in exactly one of the four counts.
    EXPECT_EQ(sum, addresses.size());
}

// Many routines referencing many data blocks in every form; some destination routines
// gain an extra reference up front (ordinal and position readings then disagree), some
// point a reference elsewhere, and the matches vary in trust, so every grading path and
// many equal weights occur, spread over enough addresses to keep several workers busy.
PortResult syntheticPort() {
    const uint32_t routines = 90;
    const uint32_t blocks = 300;
    // Five zero-padded hex digits with no prefix: 0x40090 becomes "40090".
    auto hex = [](uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%05x", v);
        return std::string(buf);
    };
    auto render = [&](bool destination) {
        std::string text;
        const uint32_t codeBase = destination ? 0x20000 : 0x10000;
        const uint32_t dataBase = destination ? 0x50000 : 0x40000;
        for (uint32_t r = 0; r < routines; ++r) {
            // Routines sit 0x100 apart, and each line advances by 4. At most 14 lines give 56
            // bytes, so routines never overlap.
            uint32_t at = codeBase + r * 0x100;
            text += "   Sub_" + hex(at) + ":\n";
            auto line = [&](const std::string& bytes, const std::string& rest) {
                text += hex(at) + ": " + bytes + "        " + rest + "\n";
                at += 4;
            };
            // Every fifth destination routine (r = 0, 5, 10 ...) gains a leading load. For r = 5
            // it points at block 65 (0x50208), and all later instructions shift one position.
            if (destination && r % 5 == 0) line("b3,01,02,03", "ldb   R40,[R6e+2]     R40 = [" + hex(dataBase + 8 * ((r * 13) % blocks)) + "];");
            for (uint32_t k = 0; k < 12; ++k) {
                // k = 1, 4, 7 and 10 reference data. The other eight positions are filler.
                if (k % 3 != 1) {
                    line("01,02,03,04", k % 2 ? "ad3w  R30,R32,R34" : "ldw   R3" + std::to_string(k % 8) + ",#12");
                    continue;
                }
                // For example, r = 2 and k = 4 give block 18, at 0x40090 in the source and 0x50090
                // in the destination.
                uint32_t block = (r * 7 + k) % blocks;
                // In routines with r a multiple of 7, the k = 4 reference points at the next block
                // in the destination only.
                if (destination && r % 7 == 0 && k == 4) block = (block + 1) % blocks;
                const std::string target = hex(dataBase + 8 * block);
                // (r + k) % 4 picks one of four forms: a bracketed load with a comment, a Table_
                // label, an address without its leading hex digit ("40090" becomes "0090"), or a
                // bare bracketed address.
                switch ((r + k) % 4) {
                case 0: line("b3,01,02,03", "ldb   R30,[R6e+2]     R30 = [" + target + "];"); break;
                case 1: line("c7,01,02,03", "stb   R30,Table_" + target); break;
                case 2: line("a1,01,02,03", "ldw   R38," + target.substr(1)); break;
                default: line("b3,01,02,03", "ldb   R31,[" + target + "]"); break;
                }
            }
            // The one-byte ret still advances by 4, which is harmless since it ends the routine.
            line("f0", "ret");
        }
        // 300 labelled blocks of 8 bytes each follow the routines.
        for (uint32_t b = 0; b < blocks; ++b) {
            const uint32_t at = dataBase + 8 * b;
            text += "   Table_" + hex(at) + ":\n";
            for (uint32_t i = 0; i < 8; ++i) {
                // Destination blocks with b % 9 == 0 are shifted by 40. For b = 9 and i = 0, the
                // source byte is 279 % 256 = 23 and the destination byte is 63.
                const uint32_t value = (b * 31 + i * 17 + (destination && b % 9 == 0 ? 40 : 0)) % 256;
                char bytes[8];
                std::snprintf(bytes, sizeof bytes, "%02x", value);
                text += hex(at + i) + ": " + bytes + "        byte  " + bytes + "\n";
            }
        }
        return text;
    };
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("src.lst"), render(false));
    testsupport::writeFile(dir.file("dst.lst"), render(true));
    PortResult port;
    port.srcListing = parseListing(dir.file("src.lst"));
    port.dstListing = parseListing(dir.file("dst.lst"));
    // Source routine r is matched to destination routine r. Scores cycle over 0.5 to 0.9,
    // mutualBest is set on even r, and trusted is cleared when r % 4 == 3, so evidence varies in
    // trust.
    for (uint32_t r = 0; r < routines; ++r) {
        SubMatch m;
        m.dstAddress = 0x20000 + r * 0x100;
        m.score = 0.5 + 0.1 * (r % 5);
        m.pass = 1;
        m.margin = 0.1;
        m.length = 13;
        m.mutualBest = r % 2 == 0;
        m.trusted = r % 4 != 3;
        port.subMatches[0x10000 + r * 0x100] = m;
    }
    // The unique addresses are the source blocks, in ascending order.
    for (uint32_t b = 0; b < blocks; ++b) port.uniqueAddresses.push_back(0x40000 + 8 * b);
    return port;
}

TEST(XrefStage, ManyAddressesResolveAlikeOnOneAndEightWorkers) {
    const PortResult base = syntheticPort();
    std::vector<uint32_t> labels;
    // Picks the destination labels whose name field is "Table" as the data labels.
    for (const auto& e : base.dstListing.labels)
        if (e.second.name == "Table") labels.push_back(e.first);
    std::vector<std::string> runs;
    std::set<ConfidenceCode> codes;
    for (uint32_t threads : {1u, 8u, 3u}) {
        // Each worker count starts from a fresh copy, so no records carry over between runs.
        PortResult port = base;
        PortStageData data;
        data.threads = threads;
        data.dstDataLabels = labels;
        data.lastTick = stepClockNow();
        runXrefStage(port, data, LogCallback());
        std::string all;
        for (uint32_t a : port.uniqueAddresses) {
            all += dump(port.results.at(a));
            codes.insert(port.results.at(a).confidence);
        }
        runs.push_back(all);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    // At least four confidence codes occur, so several grading paths are covered.
    EXPECT_GE(codes.size(), 4u);
}

// One XDF address entry with its element size in bits and its row and column counts.
AddressEntry entry(uint32_t address, int32_t bits, int32_t rows, int32_t cols) {
    AddressEntry e;
    e.address = address;
    e.elementSizeBits = bits;
    e.rowCount = rows;
    e.colCount = cols;
    return e;
}

XdfItem item(const std::string& tag, std::vector<AddressEntry> entries) {
    XdfItem i;
    i.tag = tag;
    i.entries = std::move(entries);
    return i;
}

// Three items share addresses, with no listings and no matches, so the maps are checked and every
// address stays unresolved.
TEST(XrefStage, SizeAndTagMapsAndUnresolvedSeeds) {
    PortResult result;
    result.items = {
        item("XDFTABLE", {entry(0x100, 4, 3, 2), entry(0x100, 16, 1, 1), entry(0x200, 16, 2, 3)}),
        item("XDFCONSTANT", {entry(0x300, 8, 1, 1), entry(0x200, 8, 1, 1)}),
        item("XDFFUNCTION", {entry(0x300, 32, 4, 1), entry(0x100, 8, 1, 1), entry(0x400, 0, 1, 1)}),
    };
    result.uniqueAddresses = {0x100, 0x200, 0x300, 0x400};
    // A stale record from elsewhere is replaced by the step's own.
    result.results[0x200].confidence = 7;
    PortStageData data;
    data.threads = 3;
    data.lastTick = stepClockNow();
    std::vector<std::string> log;
    runXrefStage(result, data, [&log](const std::string& l) { log.push_back(l); });

    // 4 bits per element count as one byte: 1 x 3 x 2 = 6, kept over the later 2.
    const std::unordered_map<uint32_t, int32_t> sizes = {{0x100, 6}, {0x200, 12}, {0x300, 16}, {0x400, 1}};
    // The tag comes from the first item that lists the address, so 0x200 stays XDFTABLE although a
    // constant lists it later.
    const std::unordered_map<uint32_t, std::string> tags = {
        {0x100, "XDFTABLE"}, {0x200, "XDFTABLE"}, {0x300, "XDFCONSTANT"}, {0x400, "XDFFUNCTION"}};
    EXPECT_EQ(data.expectedSize, sizes);
    EXPECT_EQ(data.tagOf, tags);
    ASSERT_EQ(result.results.size(), 4u);
    // With nothing to go on, each record equals a default AddrResult, including the one seeded as
    // stale.
    for (uint32_t a : result.uniqueAddresses) EXPECT_EQ(dump(result.results.at(a)), dump(AddrResult())) << a;
    ASSERT_EQ(log.size(), 1u);
    const std::string prefix =
        "[4/6] Code-xref resolution: 0 high-confidence, 0 auto-verified by data-pattern, 0 need review, 4 "
        "unresolved so far  ";
    EXPECT_EQ(log[0], prefix + formatStepSeconds(result.xrefSeconds));
}

// An empty input still yields the step line, with all four counts at zero.
TEST(XrefStage, NoAddressesLogsZeroCounts) {
    PortResult result;
    PortStageData data;
    data.lastTick = stepClockNow();
    std::vector<std::string> log;
    runXrefStage(result, data, [&log](const std::string& l) { log.push_back(l); });
    EXPECT_TRUE(result.results.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "[4/6] Code-xref resolution: 0 high-confidence, 0 auto-verified by data-pattern, 0 need review, 0 "
              "unresolved so far  " + formatStepSeconds(result.xrefSeconds));
}

}  // namespace
