/*
 * Tests sequenceTieBreak on code-3 records that have at least two candidates and a resolved
 * neighbour on each side. It estimates the destination from the neighbours and looks at the
 * candidates scoring above the first or at most 0.05 below it. The one nearest the estimate is
 * swapped to the front when it lies within 4096 bytes and is at least 2048 bytes nearer than the
 * next. Adoption sets the destination and the sequence-consistent flag and keeps code 3; sweeps
 * repeat up to a limit, so that adopted destinations feed later estimates. Where scores are still
 * tied, a note then says whether the pick was re-prioritised, reinforced, not decisive or stopped
 * by the limit.
 */
#include <gtest/gtest.h>

#include "engine/evidence/neighbour_fixtures.h"
#include "evidence/sequence_tiebreak.h"

namespace {

using neighbour::candidate;
using neighbour::put;
using neighbour::record;

// Ends the note on an address that was adopted; kReinforces ends it when the nearest candidate was
// already first.
const std::string kReprioritized =
    " - re-prioritized during iterative refinement; please verify manually, this is a positional heuristic.";
const std::string kReinforces = " - reinforces this pick; please verify manually, this is a positional heuristic.";

// Resolved neighbours 0x1000 -> 0x5000 and 0x3000 -> 0x7000 put 0x2000 at E = 0x6000.
PortResult portAround(std::vector<Candidate> candidates) {
    // The record under test takes its first candidate as its destination, or 0 when it has none.
    PortResult port;  // a listing without banks: every anchor counts
    put(port, 0x1000, record(1, 0x5000, {candidate(0x5000, 2.0, "xref-hard-trusted")}));
    put(port, 0x3000, record(1, 0x7000, {candidate(0x7000, 2.0, "xref-hard-trusted")}));
    const uint32_t first = candidates.empty() ? 0 : candidates[0].address;
    put(port, 0x2000, record(3, first, std::move(candidates)));
    return port;
}

std::vector<uint32_t> addresses(const AddrResult& r) {
    std::vector<uint32_t> out;
    for (const Candidate& c : r.candidates) out.push_back(c.address);
    return out;
}

TEST(TieBreakSequenceTest, CloserRunnerUpIsAdopted) {
    // 0x6bb8 is 3000 bytes from 0x6000 and 0x6064 only 100, a lead of 2900 over the 2048 needed,
    // and 0.87 is within 0.05 of 0.90.
    PortResult port = portAround({candidate(0x6000 + 3000, 0.90), candidate(0x6000 + 100, 0.87)});
    EXPECT_EQ(sequenceTieBreak(port), 1);
    const AddrResult& r = port.results.at(0x2000);
    EXPECT_EQ(r.dstAddress, 0x6064u);
    // The two candidates trade places; nothing else in the list moves.
    EXPECT_EQ(addresses(r), (std::vector<uint32_t>{0x6064, 0x6bb8}));
    EXPECT_TRUE(r.candidates[0].sequenceConsistent);
    EXPECT_FALSE(r.candidates[1].sequenceConsistent);
    EXPECT_EQ(r.candidates[0].score, 0.87);  // scores travel with their candidates
    EXPECT_EQ(r.confidence, 3u);
    EXPECT_EQ(r.notes, std::vector<std::string>{"SEQUENCE-CONSISTENT: candidate 0x6064 matches the local neighbor "
                                                "pattern (~0x6000, dist=100 bytes)" + kReprioritized});
    EXPECT_EQ(sequenceTieBreakLine(1),
              "[4.5/6] Sequence-consistency tie-break: 1 address(es) re-prioritized using the local neighbor "
              "pattern (iterative propagation)");
}

TEST(TieBreakSequenceTest, NoteAndAdoptionByCandidateLayout) {
    // Distances are to 0x6000. In the limits row the nearest is 4096 away and the other 6144, a
    // lead of exactly 2048, so both bounds are inclusive. In the lead row 2000 - 100 = 1900 falls
    // short, and in the farther row 4097 is past the bound. Rows that adopt nothing but still have
    // a close rival get the not-decisive note naming the nearest candidate.
    const struct {
        const char* name;
        std::vector<Candidate> candidates;
        int32_t adopted;
        std::vector<uint32_t> order;
        std::vector<std::string> notes;
    } cases[] = {
        {"nearest already first",
         {candidate(0x6000 + 100, 0.90), candidate(0x6000 + 3000, 0.87)},
         0,
         {0x6064, 0x6bb8},
         {"SEQUENCE-CONSISTENT: candidate 0x6064 matches the local neighbor pattern (~0x6000, dist=100 bytes)" +
          kReinforces}},
        {"runner-up lead below 2048",
         {candidate(0x6000 + 2000, 0.90), candidate(0x6000 + 100, 0.88)},
         0,
         {0x67d0, 0x6064},
         {"Sequence check: local neighbor pattern suggests ~0x6000; candidates are not decisively distinguishable "
          "by position alone (closest=0x6064, dist=100 bytes)."}},
        {"best farther than 4096",
         {candidate(0x6000 + 4097, 0.90), candidate(0x6000 + 9000, 0.88)},
         0,
         {0x7001, 0x8328},
         {"Sequence check: local neighbor pattern suggests ~0x6000; candidates are not decisively distinguishable "
          "by position alone (closest=0x7001, dist=4097 bytes)."}},
        {"exact limits 4096 and 2048 adopt",
         {candidate(0x6000 + 6144, 0.90), candidate(0x6000 - 4096, 0.90)},
         1,
         {0x5000, 0x7800},
         {"SEQUENCE-CONSISTENT: candidate 0x5000 matches the local neighbor pattern (~0x6000, dist=4096 bytes)" +
          kReprioritized}},
        // The third candidate lies at the estimate but is outside the 0.05 score window.
        {"only close scores compete",
         {candidate(0x6000 + 3000, 0.90), candidate(0x6000 + 5000, 0.87), candidate(0x6000, 0.50)},
         0,
         {0x6bb8, 0x7388, 0x6000},
         {"Sequence check: local neighbor pattern suggests ~0x6000; candidates are not decisively distinguishable "
          "by position alone (closest=0x6bb8, dist=3000 bytes)."}},
        // A candidate scoring above the first is always in the close set. Once it leads, the
        // former first is 0.45 behind: no tie is left for the note pass.
        {"higher-scoring later candidate competes",
         {candidate(0x6000 + 3000, 0.50), candidate(0x6000 + 10, 0.95)},
         1,
         {0x600a, 0x6bb8},
         {}},
        // Equal distances: the earlier index stays best, the later one is runner-up at lead 0.
        {"equal distances keep the earlier index",
         {candidate(0x6000 + 50, 0.90), candidate(0x6000 - 50, 0.90)},
         0,
         {0x6032, 0x5fce},
         {"Sequence check: local neighbor pattern suggests ~0x6000; candidates are not decisively distinguishable "
          "by position alone (closest=0x6032, dist=50 bytes)."}},
        {"a single candidate is not examined", {candidate(0x6000 + 3000, 0.90)}, 0, {0x6bb8}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortResult port = portAround(c.candidates);
        // The return value counts adoptions; a record that only receives a note counts zero.
        EXPECT_EQ(sequenceTieBreak(port), c.adopted);
        const AddrResult& r = port.results.at(0x2000);
        EXPECT_EQ(addresses(r), c.order);
        EXPECT_EQ(r.dstAddress, c.order[0]);
        EXPECT_EQ(r.notes, c.notes);
        EXPECT_EQ(r.confidence, 3u);
    }
}

TEST(TieBreakSequenceTest, OnlyReviewRecordsWithANeighbourOnEachSide) {
    {
        PortResult port = portAround({candidate(0x6bb8, 0.90), candidate(0x6064, 0.87)});
        // Only code-3 records are examined; code 5 gets neither a note nor a reorder.
        port.results.at(0x2000).confidence = 5;
        EXPECT_EQ(sequenceTieBreak(port), 0);
        EXPECT_TRUE(port.results.at(0x2000).notes.empty());
        EXPECT_EQ(port.results.at(0x2000).dstAddress, 0x6bb8u);
    }
    {
        PortResult port = portAround({candidate(0x6bb8, 0.90), candidate(0x6064, 0.87)});
        // A destination of 0 marks the neighbour above as unresolved, so no estimate is made and
        // the record is left alone.
        port.results.at(0x3000).dstAddress = 0;  // nothing resolved above
        EXPECT_EQ(sequenceTieBreak(port), 0);
        EXPECT_TRUE(port.results.at(0x2000).notes.empty());
        EXPECT_EQ(port.results.at(0x2000).dstAddress, 0x6bb8u);
    }
}

TEST(TieBreakSequenceTest, AdoptionFeedsTheNextAddressOfTheSweep) {
    // Initially 0x2000 -> 0x9000 and 0x3000 -> 0xa000 distort each other's estimate; once
    // 0x2000 takes 0x6000, 0x3000 is predicted at 0x7000 and takes it too.
    PortResult port;
    put(port, 0x1000, record(1, 0x5000));
    put(port, 0x4000, record(1, 0x8000));
    put(port, 0x2000, record(3, 0x9000, {candidate(0x9000, 0.90), candidate(0x1234, 0.50), candidate(0x6000, 0.88)}));
    put(port, 0x3000, record(3, 0xa000, {candidate(0xa000, 0.90), candidate(0x7000, 0.88)}));

    // Two adoptions in one call. For 0x2000, the candidate 0x6000 is swapped with the first, while
    // 0x1234, 0.40 below the top score, stays in the middle. 0x3000 then sits between
    // 0x2000->0x6000 and 0x4000->0x8000 and is estimated at exactly 0x7000.
    EXPECT_EQ(sequenceTieBreak(port), 2);
    const AddrResult& a = port.results.at(0x2000);
    EXPECT_EQ(addresses(a), (std::vector<uint32_t>{0x6000, 0x1234, 0x9000}));
    EXPECT_EQ(a.dstAddress, 0x6000u);
    EXPECT_TRUE(a.candidates[0].sequenceConsistent);
    EXPECT_EQ(a.notes, std::vector<std::string>{"SEQUENCE-CONSISTENT: candidate 0x6000 matches the local neighbor "
                                                "pattern (~0x6000, dist=0 bytes)" + kReprioritized});
    const AddrResult& b = port.results.at(0x3000);
    EXPECT_EQ(addresses(b), (std::vector<uint32_t>{0x7000, 0xa000}));
    EXPECT_EQ(b.notes, std::vector<std::string>{"SEQUENCE-CONSISTENT: candidate 0x7000 matches the local neighbor "
                                                "pattern (~0x7000, dist=0 bytes)" + kReprioritized});
}

TEST(TieBreakSequenceTest, OscillationStopsAtTheIterationLimit) {
    // Each pick of 0x2000 moves the estimate of 0x3000 to its other candidate and back:
    // both flip in every sweep until the fourth iteration ends the refinement.
    PortResult port;
    put(port, 0x1000, record(1, 0x5000));
    put(port, 0x4000, record(1, 0x8000));
    put(port, 0x2000, record(3, 0x4e00, {candidate(0x4e00, 0.9), candidate(0x7400, 0.9)}));
    put(port, 0x3000, record(3, 0x5c00, {candidate(0x5c00, 0.9), candidate(0x7c00, 0.9)}));

    // The result is 2 although both addresses flip in every sweep, so the count is of addresses
    // adopted, not of swaps.
    EXPECT_EQ(sequenceTieBreak(port), 2);
    EXPECT_EQ(port.results.at(0x2000).dstAddress, 0x7400u);
    EXPECT_EQ(port.results.at(0x3000).dstAddress, 0x5c00u);
    EXPECT_EQ(port.results.at(0x2000).notes,
              std::vector<std::string>{"SEQUENCE-CONSISTENT: candidate 0x7400 matches the local neighbor pattern "
                                       "(~0x6500, dist=3840 bytes)" + kReprioritized});
    // 0x3000 ends on 0x5c00, while its candidate closest to the final estimate, 0x7c00, is not in
    // front, so its note says the limit was reached instead of giving the not-decisive wording.
    EXPECT_EQ(port.results.at(0x3000).notes,
              std::vector<std::string>{"Sequence check: local neighbor pattern suggests ~0x8900 (closest candidate "
                                       "0x7c00 was not adopted - refinement limit reached)."});
}

TEST(TieBreakSequenceTest, HugeDistanceSaturatesInTheNote) {
    PortResult port;
    // The neighbours put the estimate at 0xf0001000, so both candidates lie farther away than a
    // 32-bit signed value can hold.
    put(port, 0x1000, record(1, 0xf0000000u));
    put(port, 0x3000, record(1, 0xf0002000u));
    put(port, 0x2000, record(3, 0x100, {candidate(0x100, 0.90), candidate(0x200, 0.90)}));
    EXPECT_EQ(sequenceTieBreak(port), 0);
    // Neither candidate lies within 4096 bytes, so nothing is adopted. The note still names 0x200,
    // the nearer one, and caps its distance at 2147483647, the largest 32-bit signed value.
    EXPECT_EQ(port.results.at(0x2000).notes,
              std::vector<std::string>{"Sequence check: local neighbor pattern suggests ~0xf0001000; candidates are "
                                       "not decisively distinguishable by position alone (closest=0x200, "
                                       "dist=2147483647 bytes)."});
}

} // namespace
