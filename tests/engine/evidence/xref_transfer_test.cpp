/*
 * Checks how references are read and carried over, using small parsed listings. classifyRefs maps
 * listed instruction addresses to DataRef entries, refOfInstruction reads one instruction's
 * reference into a RefTarget, and transferXref carries a source routine's reference over to the
 * matching destination routine. Each listing comes from listingOf, which writes and parses a
 * temporary file on every call. Table-driven cases compare against exact values, and transfer
 * results are compared as describe() strings so that one mismatch shows every field of the
 * reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/evidence/xref_test_listings.h"
#include "evidence/xref_transfer.h"

namespace {

using xreftest::ins;
using xreftest::label;
using xreftest::listingOf;

// Flattens every XrefReading field into one line, with booleans as 0 or 1 and addresses in hex, so
// a whole reading compares in a single EXPECT_EQ; an empty kind prints as nothing after "kind=".
std::string describe(const XrefReading& r) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "found=%d kind=%s target=%x raw=%d at=%x conflict=%d alt=%x altAt=%x",
                  r.found ? 1 : 0, r.ref.kind.c_str(), r.ref.target, r.ref.raw ? 1 : 0, r.dstInstruction,
                  r.conflict ? 1 : 0, r.altTarget, r.altInstruction);
    return buf;
}

// The expected list shows that index is the position in the instructions vector, not a count of
// results. Positions 2 (0x0fff, no line there), 5 (bare immediate) and 6 (code label only) produce
// nothing, which leaves gaps at 2, 5 and 6.
TEST(XrefTransferClassify, ClassifiesEachInstructionOnce) {
    const Listing listing = listingOf({
        label("Sub", "1000"),
        ins("1000", "b3,01", "ldb", "R30,Table_2000"),
        ins("1002", "b3,02", "ldb", "R30,Table_2000  R30 = Func_2100;"),  // tail wins
        ins("1004", "ef,01", "call", "Sub_3000  [2200] = R30;"),           // code label: bracket instead
        ins("1006", "b3,03", "ldb", "R30,[2300]"),
        ins("1008", "a1,01", "ldw", "R38,829b"),                            // bare immediate: not classified
        ins("100a", "ef,02", "call", "Sub_3000"),                          // code label, nothing else
        ins("100c", "b3,04", "ldb", "R31,UYTabLU_2400  [2500];"),          // lookup routine is code
    });
    const std::vector<uint32_t> instructions{0x1000, 0x1002, 0x0fff, 0x1004, 0x1006, 0x1008, 0x100a, 0x100c};
    const std::vector<DataRef> refs = classifyRefs(listing, instructions);
    std::vector<std::string> seen;
    for (const DataRef& r : refs) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%u %x %s %x", r.index, r.instruction, r.kind.c_str(), r.target);
        seen.push_back(buf);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0 1000 Table 2000", "1 1002 Func 2100", "3 1004 Data 2200",
                                              "4 1006 Data 2300", "7 100c Data 2500"}));
}

TEST(XrefTransferClassify, ReferenceOfOneInstruction) {
    const Listing listing = listingOf({
        label("Sub", "1000"),
        ins("1000", "b3,01", "ldb", "R30,Func_2000"),
        ins("1002", "ef,01", "call", "Sub_3000  [2200] = R30;"),
        ins("1004", "b3,03", "ldb", "R30,[2300]"),
        ins("1006", "a1,01", "ldw", "R38,829b  R38 = 1234;"),
        ins("1008", "a1,02", "ldw", "R38,829b"),
        ins("100a", "f0", "ret"),
    });
    struct Case {
        uint32_t instruction;
        bool allowRaw;
        bool ok;
        RefTarget expected;
    };
    // The sentinel lets each case check that a failed read leaves the RefTarget exactly as it was
    // passed in.
    const RefTarget untouched{"sentinel", 0xdead, false};
    // 0x1006 appears twice. Without allowRaw its trailing assignment is not accepted; with
    // allowRaw the trailing 1234 is read ahead of the operand 829b. 0x1008 has only the operand,
    // so the raw read takes 829b.
    const std::vector<Case> cases = {
        {0x1000, false, true, {"Func", 0x2000, false}},
        {0x1002, true, false, untouched},  // names a code label: nothing else is tried
        {0x1004, false, true, {"Data", 0x2300, false}},
        {0x1006, false, false, untouched},
        {0x1006, true, true, {"Raw", 0x1234, true}},  // trailing part first
        {0x1008, true, true, {"Raw", 0x829b, true}},
        {0x100a, true, false, untouched},
        {0x0ffe, true, false, untouched},  // no line there
    };
    for (const Case& c : cases) {
        RefTarget ref = untouched;
        EXPECT_EQ(refOfInstruction(listing, c.instruction, c.allowRaw, ref), c.ok) << std::hex << c.instruction;
        EXPECT_EQ(ref.kind, c.expected.kind) << std::hex << c.instruction;
        EXPECT_EQ(ref.target, c.expected.target) << std::hex << c.instruction;
        EXPECT_EQ(ref.raw, c.expected.raw) << std::hex << c.instruction;
    }
}

// Source routine with two bracketed data references.
Listing twoRefSource() {
    // The routine references 0x2000 first and 0x2100 second, so source instruction 0x1000 is
    // reference 0 and 0x1002 is reference 1. The instruction at 0x2000 falls under the Table label
    // and serves the out-of-routine case.
    return listingOf({
        label("Sub", "1000"),
        ins("1000", "b3,01", "ldb", "R30,[2000]"),
        ins("1002", "c7,01", "stb", "R30,[2100]"),
        ins("1004", "f0", "ret"),
        label("Table", "2000"),
        ins("2000", "10", "byte", "10"),
    });
}

// One transfer case: the destination routine's lines, the source instruction to carry over,
// whether neighbour search is allowed, and the expected describe() output.
struct TransferCase {
    const char* name;
    std::vector<std::string> dst;
    uint32_t srcInstruction;
    bool tryNeighbours;
    const char* expected;
};

TEST(XrefTransfer, ReadsOrdinalAndPositionalReferences) {
    const Listing src = twoRefSource();
    // Aligned, the source stb sits at destination index 2 and ldb at index 1.
    const std::vector<std::string> reordered = {
        label("Sub", "5000"),
        ins("5000", "c7,01", "stb", "R30,[6100]"),
        ins("5002", "b3,01", "ldb", "R30,[6000]"),
        ins("5004", "c7,01", "stb", "R31,[6200]"),
        ins("5006", "f0", "ret"),
    };
    const std::vector<std::string> sameTarget = {
        label("Sub", "5000"),
        ins("5000", "c7,01", "stb", "R30,[6100]"),
        ins("5002", "b3,01", "ldb", "R30,[6000]"),
        ins("5004", "c7,01", "stb", "R31,[6000]"),
        ins("5006", "f0", "ret"),
    };
    const std::vector<std::string> straight = {
        label("Sub", "5000"),
        ins("5000", "b3,01", "ldb", "R30,[6000]"),
        ins("5002", "c7,01", "stb", "R30,[6100]"),
        ins("5004", "f0", "ret"),
    };
    // In "reordered" the reading that uses the source reference's number among the destination's
    // references is the answer, and the positional reading becomes alt. For 0x1002, reference 1 is
    // [6000] at 0x5002, while aligned index 2 holds [6200] at 0x5004, so conflict=1. In
    // "sameTarget" both readings name 0x6000 at different instructions and no conflict is
    // reported, so only the targets are compared.
    const std::vector<TransferCase> cases = {
        {"agreeing readings", straight, 0x1002, false,
         "found=1 kind=Data target=6100 raw=0 at=5002 conflict=0 alt=0 altAt=0"},
        {"second reference: ordinal pool[1], nearest index 2", reordered, 0x1002, false,
         "found=1 kind=Data target=6000 raw=0 at=5002 conflict=1 alt=6200 altAt=5004"},
        {"first reference: ordinal pool[0], nearest index 1", reordered, 0x1000, false,
         "found=1 kind=Data target=6100 raw=0 at=5000 conflict=1 alt=6000 altAt=5002"},
        {"different entries, same target", sameTarget, 0x1002, false,
         "found=1 kind=Data target=6000 raw=0 at=5002 conflict=0 alt=0 altAt=0"},
        {"instruction outside the routine", straight, 0x2000, true,
         "found=0 kind= target=0 raw=0 at=0 conflict=0 alt=0 altAt=0"},
    };
    for (const TransferCase& c : cases) {
        const Listing dst = listingOf(c.dst);
        EXPECT_EQ(describe(transferXref(src, dst, 0x1000, 0x5000, c.srcInstruction, c.tryNeighbours)), c.expected)
            << c.name;
    }
}

TEST(XrefTransfer, PoolFollowsTheSourceKind) {
    const Listing src = listingOf({
        label("Sub", "1000"),
        ins("1000", "b3,01", "ldb", "R30,Table_2000"),
        ins("1002", "f0", "ret"),
    });
    // The source reference is a Table label, so Table references in the destination are taken
    // first and Data references second. Func references never qualify, and with tryNeighbours
    // false nothing else is tried.
    const std::vector<TransferCase> cases = {
        {"Table source prefers Table references",
         {label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,[6000]"),
          ins("5002", "b3,01", "ldb", "R31,Table_6100"), ins("5004", "f0", "ret")},
         0x1000, false, "found=1 kind=Table target=6100 raw=0 at=5002 conflict=0 alt=0 altAt=0"},
        {"Table source falls back to Data references",
         {label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,Func_6200"),
          ins("5002", "b3,01", "ldb", "R30,[6000]"), ins("5004", "f0", "ret")},
         0x1000, false, "found=1 kind=Data target=6000 raw=0 at=5002 conflict=0 alt=0 altAt=0"},
        {"Func references only: a hard reference is not found",
         {label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,Func_6200"), ins("5002", "f0", "ret")}, 0x1000,
         false, "found=0 kind= target=0 raw=0 at=0 conflict=0 alt=0 altAt=0"},
    };
    for (const TransferCase& c : cases) {
        const Listing dst = listingOf(c.dst);
        EXPECT_EQ(describe(transferXref(src, dst, 0x1000, 0x5000, c.srcInstruction, c.tryNeighbours)), c.expected)
            << c.name;
    }
}

TEST(XrefTransfer, WeakReferenceSearchesNeighbours) {
    // Source 0x1004 is an lcall whose trailing part assigns 829b to R38; only with tryNeighbours
    // does the transfer look past the aligned destination instruction.
    const Listing src = listingOf({
        label("Sub", "1000"),
        ins("1000", "a1,01", "ldw", "R40,1234"),
        ins("1004", "ef,01", "lcall", "Sub_3000  R38 = 829b;"),
        ins("1008", "a1,02", "ldw", "R41,1235"),
        ins("100c", "f0", "ret"),
    });
    // The aligned instruction (index 1) names a code label and is passed over; the
    // search goes on at -1 before +1.
    const std::vector<std::string> dst = {
        label("Sub", "5000"),
        ins("5000", "a1,01", "ldw", "R40,9abc"),
        ins("5004", "ef,01", "lcall", "Sub_7000"),
        ins("5008", "a1,02", "ldw", "R41,8888"),
        ins("500c", "f0", "ret"),
    };
    // With nothing usable closer to the aligned instruction, offset +3 decides.
    const std::vector<std::string> farther = {
        label("Sub", "5000"),
        ins("5000", "f0", "nop"),
        ins("5001", "ef,01", "lcall", "Sub_7000"),
        ins("5005", "f0", "nop"),
        ins("5006", "f0", "nop"),
        ins("5007", "a1,02", "ldw", "R41,7777"),
    };
    // In "farther" aligned index 1 holds the code-label call, offsets -1, +1 and +2 hold nops, and
    // no index exists at -2. That leaves the ldw at 0x5007, offset +3, as the only value. Both
    // weak results are raw readings of ldw immediates.
    const std::vector<TransferCase> cases = {
        {"weak: first neighbour below", dst, 0x1004, true,
         "found=1 kind=Raw target=9abc raw=1 at=5000 conflict=0 alt=0 altAt=0"},
        {"hard: no neighbour search", dst, 0x1004, false,
         "found=0 kind= target=0 raw=0 at=0 conflict=0 alt=0 altAt=0"},
        {"weak: the last offset", farther, 0x1004, true,
         "found=1 kind=Raw target=7777 raw=1 at=5007 conflict=0 alt=0 altAt=0"},
    };
    for (const TransferCase& c : cases) {
        const Listing d = listingOf(c.dst);
        EXPECT_EQ(describe(transferXref(src, d, 0x1000, 0x5000, c.srcInstruction, c.tryNeighbours)), c.expected)
            << c.name;
    }
}

}  // namespace
