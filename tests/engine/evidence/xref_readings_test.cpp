/*
 * Checks how source references are read into destination readings. A single instruction that holds
 * a bracketed address and a bare immediate must yield two readings, one hard and one weak, in the
 * same order for one and three workers. Feeding those readings to resolveAddressByCodeXrefs, only
 * the weak one may supply a destination. carriedReferences is then checked to drop references from
 * unmatched routines and from non-Sub labels.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/evidence/port_reading_text.h"
#include "engine/evidence/xref_test_listings.h"
#include "evidence/xref_readings.h"
#include "evidence/xref_resolution.h"
#include "listing/listing_queries.h"

namespace {

using xreftest::append;
using xreftest::dataRegion;
using xreftest::ins;
using xreftest::label;
using xreftest::listingOf;

// One instruction refers to 0x2000 by a bracketed address (hard) and to 0x3000 as a bare
// immediate (weak); the destination routine carries no data reference, so only the weak
// reference may fall back to the aligned instruction.
PortResult hardAndWeakFromOneInstruction() {
    PortResult port;
    port.srcListing = listingOf({
        label("Sub", "1000"),
        ins("1000", "a1,01", "ldw", "R38,3000  [2000]"),
        ins("1004", "f0", "ret"),
    });
    std::vector<std::string> dst = {
        label("Sub", "5000"),
        ins("5000", "a1,01", "ldw", "R38,6000"),
        ins("5004", "f0", "ret"),
    };
    // The destination region ends at the Table label at 0x6100, so 0x6000 lies inside a data
    // region.
    append(dst, dataRegion("Table", 0x6000, {{"byte", "40"}, {"byte", "40"}}));
    dst.push_back(label("Table", "6100"));
    port.dstListing = listingOf(dst);
    SubMatch match;
    match.dstAddress = 0x5000;
    match.score = 0.9;
    match.pass = 1;
    // The match is keyed by the source routine at 0x1000, the label the instruction falls under.
    match.trusted = true;
    port.subMatches[0x1000] = match;
    // Slot i of the resolution below belongs to the i-th address here: slot 0 is 0x2000 (hard),
    // slot 1 is 0x3000 (weak).
    port.uniqueAddresses = {0x2000, 0x3000};
    return port;
}

TEST(XrefReadings, OneInstructionReadsApartAsHardAndAsWeak) {
    const PortResult port = hardAndWeakFromOneInstruction();
    // One worker and three workers must give the same readings in the same order.
    for (uint32_t threads : {1u, 3u}) {
        std::vector<std::string> seen;
        for (const PortReading& r : preparePortReadings(port, threads)) seen.push_back(describe(r));
        // The hard reading finds nothing, because the destination instruction has no bracketed
        // operand. The weak reading finds 0x6000 at 0x5000.
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "1000@1000 weak=0 found=0 conflict=0 target=0 at=0 alt=0 altAt=0",
                            "1000@1000 weak=1 found=1 conflict=0 target=6000 at=5000 alt=0 altAt=0",
                        }))
            << threads << " workers";
    }

    const std::vector<PortReading> readings = preparePortReadings(port, 1);
    const std::unordered_map<uint32_t, int32_t> sizes;
    const std::unordered_map<uint32_t, std::string> tags;
    const std::vector<uint32_t> labels = {0x6000, 0x6100};
    const std::vector<ShapeLines> labelLines = dataLabelShapeLines(port.dstListing, labels);
    std::vector<AddrResult> slots(2);
    // The prepared readings are passed in, so resolution uses these instead of building its own.
    const ResolutionContext context{port, sizes, tags, labels, labelLines, slots, &readings};
    resolveAddressByCodeXrefs(context, 0);
    resolveAddressByCodeXrefs(context, 1);
    // Code 8 with destination 0 is the same result the resolution tests expect when nothing
    // carries over.
    EXPECT_EQ(slots[0].confidence, 8u);
    EXPECT_EQ(slots[0].dstAddress, 0u);
    EXPECT_EQ(slots[1].dstAddress, 0x6000u);
    ASSERT_EQ(slots[1].candidates.size(), 1u);
    EXPECT_EQ(slots[1].candidates[0].method, "xref-weak");
}

TEST(XrefReadings, CarriedReferencesSkipWhatCannotBeCarried) {
    PortResult port = hardAndWeakFromOneInstruction();
    port.srcListing = listingOf({
        label("Sub", "1000"),
        ins("1000", "a1,01", "ldw", "R38,3000  [2000]"),
        label("Sub", "1100"),  // no match
        ins("1100", "b3,01", "ldb", "R30,[2000]"),
        label("Func", "1200"),  // not a Sub
        ins("1200", "b3,01", "ldb", "R30,[2000]"),
        label("Sub", "1300"),
        ins("1300", "a1,01", "ldw", "R38,2000"),  // a bare immediate
    });
    // Only 0x1000 and 0x1300 have matches; 0x1100 has none.
    port.subMatches[0x1300] = port.subMatches.at(0x1000);
    std::vector<std::string> seen;
    for (const CarriedRef& c : carriedReferences(port, 0x2000)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%x@%x hard=%d to %x", c.ref.instruction, c.ref.routine, c.hard ? 1 : 0,
                      c.match->dstAddress);
        seen.push_back(buf);
    }
    // 0x1100 is dropped for lacking a match and 0x1200 for its Func label. 0x1300 stays, but not
    // hard, because its operand is a bare immediate.
    EXPECT_EQ(seen, (std::vector<std::string>{"1000@1000 hard=1 to 5000", "1300@1300 hard=0 to 5000"}));
}

} // namespace
