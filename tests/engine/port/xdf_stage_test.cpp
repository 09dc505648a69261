/*
 * Tests runXdfStage, the XDF parsing step. Each run writes or names a file, runs the stage with
 * only xdfPath set, and catches any exception into a string. On success the test checks the XML
 * nodes kept, the chosen root, the items with their per-axis addresses, the sorted unique
 * addresses and the one log line. Each failure case must yield its exception message and no log
 * line.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "model/port_stages.h"
#include "test_support.h"

namespace {

// Outcome of one stage run. failure stays empty unless the stage threw.
struct StageRun {
    PortResult result;
    std::vector<std::string> lines;
    std::string failure;
};

// The log lambda captures run by reference, so lines logged before a throw are kept for the tests
// to inspect.
StageRun runStage(const std::string& path) {
    StageRun run;
    PortInputs inputs;
    inputs.xdfPath = path;
    PortStageData data;
    data.lastTick = stepClockNow();
    try {
        // Only std::exception is caught. Anything else leaves the test.
        runXdfStage(run.result, inputs, data, [&](const std::string& line) { run.lines.push_back(line); });
    } catch (const std::exception& e) {
        run.failure = e.what();
    }
    return run;
}

// Writes the document into a fresh temporary directory and runs the stage while that directory is
// still in scope.
StageRun runDocument(const std::string& document) {
    testsupport::TempDir dir;
    const std::string path = dir.file("in.xdf");
    testsupport::writeFile(path, document);
    return runStage(path);
}

// The expected step-3 line. The timing text is built from the result's own xdfSeconds, so it is
// not compared against a fixed value.
std::string stageLine(const PortResult& result, size_t items, size_t addresses) {
    return "[3/6] Parsed XDF: " + std::to_string(items) + " items, " + std::to_string(addresses) +
           " unique addresses  " + formatStepSeconds(result.xdfSeconds);
}

} // namespace

TEST(XdfStage, ReadsTheRealisticDefinition) {
    const StageRun run = runStage(testsupport::sourcePath("tests/data/xdf/realistic.xdf"));
    ASSERT_EQ(run.failure, "");
    const PortResult& r = run.result;
    // xmlNodes keeps the top-level nodes, so the comment in front of the root counts as one.
    ASSERT_EQ(r.xmlNodes.size(), 2u);  // the leading comment and the root; the declaration is gone
    EXPECT_TRUE(r.xmlNodes[0]->isComment);
    EXPECT_EQ(r.root, r.xmlNodes[1]);

    std::vector<std::string> items;
    for (const XdfItem& item : r.items) {
        std::string line = item.tag + "|" + item.uniqueId + "|" + item.title + "|" + item.category;
        for (const AddressEntry& e : item.entries)
            line += "|" + e.axis + "=" + formatHex(e.address);
        items.push_back(line);
    }
    // Items come in document order, as tag|id|title|category, then one axis=address per entry.
    // Constants have no axis, hence "=0x1a2b". Escaped characters arrive decoded.
    const std::vector<std::string> expected = {
        "XDFTABLE|0x1A00|Main fuel map (load < 80%)|Spark & \"Timing\"|x=0x122b2|y=0x122ca|z=0x12300",
        "XDFTABLE|0x1A01|Spark advance ?BTDC|Idle|x=0x122b2|y=0x12278|z=0x12400",
        "XDFCONSTANT|0x2B00|Rev limiter|Limits|=0x1a2b",
        "XDFCONSTANT|0x2B01|Idle target, warm|Limits|=0x1a30",
        "XDFFUNCTION|0x4D00|Coolant sensor transfer|Spark & \"Timing\"|x=0x12100|y=0x12102",
    };
    EXPECT_EQ(items, expected);
    // Sorted ascending by value, with each address once: 0x122b2, shared by both tables' x axes,
    // appears only once.
    const std::vector<uint32_t> unique = {0x1a2b,  0x1a30,  0x12100, 0x12102, 0x12278,
                                          0x122b2, 0x122ca, 0x12300, 0x12400};
    EXPECT_EQ(r.uniqueAddresses, unique);
    // The default records are made at the start of the next step.
    EXPECT_TRUE(r.results.empty());
    EXPECT_GE(r.xdfSeconds, 0.0);
    EXPECT_EQ(run.lines, std::vector<std::string>{stageLine(r, 5, 9)});
}

TEST(XdfStage, RootLookupAndCounts) {
    const struct {
        const char* name;
        std::string document;
        size_t items;
        size_t addresses;
    } cases[] = {
        {"no items", "<XDFFORMAT/>", 0, 0},
        {"comment before the root",
         "<!-- x --><XDFFORMAT><XDFCONSTANT><EMBEDDEDDATA mmedaddress='5'/></XDFCONSTANT></XDFFORMAT>", 1, 1},
        {"three entries on one address",
         "<XDFFORMAT><XDFTABLE><EMBEDDEDDATA mmedaddress='0x40'/></XDFTABLE><XDFTABLE><XDFAXIS id='x'>"
         "<EMBEDDEDDATA mmedaddress='40'/></XDFAXIS></XDFTABLE><XDFCONSTANT><EMBEDDEDDATA mmedaddress='0X0040'/>"
         "</XDFCONSTANT></XDFFORMAT>",
         3, 1},
        {"only the first root gives items",
         "<XDFFORMAT><XDFCONSTANT><EMBEDDEDDATA mmedaddress='1'/></XDFCONSTANT></XDFFORMAT>"
         "<XDFFORMAT><XDFCONSTANT><EMBEDDEDDATA mmedaddress='2'/></XDFCONSTANT></XDFFORMAT>",
         1, 1},
    };
    for (const auto& c : cases) {
        const StageRun run = runDocument(c.document);
        ASSERT_EQ(run.failure, "") << c.name;
        EXPECT_EQ(run.result.items.size(), c.items) << c.name;
        EXPECT_EQ(run.result.uniqueAddresses.size(), c.addresses) << c.name;
        EXPECT_EQ(run.lines, std::vector<std::string>{stageLine(run.result, c.items, c.addresses)}) << c.name;
    }
    // With two roots, root points at the first top-level node.
    const StageRun two = runDocument("<XDFFORMAT a='1'/><XDFFORMAT a='2'/>");
    ASSERT_EQ(two.result.xmlNodes.size(), 2u);
    EXPECT_EQ(two.result.root, two.result.xmlNodes[0]);
}

// Each case must fail with exactly this message. An empty document means the file is never
// written, so the missing path is used.
TEST(XdfStage, Failures) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("missing.xdf");
    const struct {
        const char* name;
        std::string document;  // empty: the file is not there
        std::string failure;
    } cases[] = {
        {"missing file", "", "cannot open XML file: " + missing},
        {"root in other case", "<xdfformat><XDFCONSTANT><EMBEDDEDDATA mmedaddress='1'/></XDFCONSTANT></xdfformat>",
         "no XDFFORMAT root found in XDF"},
        {"root nested", "<doc><XDFFORMAT/></doc>", "no XDFFORMAT root found in XDF"},
        {"only a comment", "<!--XDFFORMAT-->", "no XDFFORMAT root found in XDF"},
        {"empty address", "<XDFFORMAT><XDFCONSTANT><EMBEDDEDDATA mmedaddress=''/></XDFCONSTANT></XDFFORMAT>",
         "invalid stoul argument"},
        {"wide address", "<XDFFORMAT><XDFCONSTANT><EMBEDDEDDATA mmedaddress='0x100000000'/></XDFCONSTANT></XDFFORMAT>",
         "stoul argument out of range"},
    };
    for (const auto& c : cases) {
        const StageRun run = c.document.empty() ? runStage(missing) : runDocument(c.document);
        EXPECT_EQ(run.failure, c.failure) << c.name;
        // The stage logs nothing when it fails.
        EXPECT_TRUE(run.lines.empty()) << c.name;
    }
}
