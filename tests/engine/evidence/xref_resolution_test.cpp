/*
 * Runs resolveAddressByCodeXrefs end to end for one source address at a time. Each test builds a
 * World of source and destination listings, routine matches, and optional size and tag maps.
 * resolve then fills a single result slot from it. expectResult compares the destination, the
 * confidence code, the notes in order and a full rendering of every candidate with its evidence
 * items. It also requires every non-xref flag to stay false. Test groups cover trusted hard
 * references, untrusted ones, weak bare immediates, destination banks and addresses where nothing
 * carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/evidence/xref_test_listings.h"
#include "evidence/xref_resolution.h"
#include "listing/listing_queries.h"

namespace {

using xreftest::DataLine;
using xreftest::append;
using xreftest::dataRegion;
using xreftest::ins;
using xreftest::label;
using xreftest::listingOf;
using xreftest::repeatLine;

// One port's shared inputs, resolved for a single address.
struct World {
    // Tests fill srcListing, dstListing and subMatches; resolve overwrites uniqueAddresses.
    PortResult port;
    // Expected sizes by source address; an entry can add a size-mismatch note.
    std::unordered_map<uint32_t, int32_t> sizes;
    // Source item kinds by address, such as XDFFUNCTION, which can add a kind-mismatch note.
    std::unordered_map<uint32_t, std::string> tags;
};

// Collects every label that is neither a code label nor RAW, in the listing's label order, as the
// data-label list resolution checks candidates against.
std::vector<uint32_t> dataLabelsOf(const Listing& listing) {
    std::vector<uint32_t> out;
    for (const auto& entry : listing.labels)
        if (!isCodeLabel(entry.second.name) && entry.second.name != "RAW") out.push_back(entry.first);
    return out;
}

// Rebuilds the labels and shape lines from the current destination listing on each call, so a test
// may change its World between calls. uniqueAddresses holds only the one address, so slot 0 is its
// result.
AddrResult resolve(World& w, uint32_t address) {
    w.port.uniqueAddresses = {address};
    const std::vector<uint32_t> labels = dataLabelsOf(w.port.dstListing);
    const std::vector<ShapeLines> labelLines = dataLabelShapeLines(w.port.dstListing, labels);
    std::vector<AddrResult> slots(1);
    // No readings pointer is given here, unlike the readings test.
    const ResolutionContext context{w.port, w.sizes, w.tags, labels, labelLines, slots};
    resolveAddressByCodeXrefs(context, 0);
    return slots[0];
}

// pass is always 1. The other fields are passed through unchanged and show up in the notes as
// score, margin, len and mutual.
SubMatch match(uint32_t dst, double score, double margin, int32_t length, bool mutual, bool trusted) {
    SubMatch m;
    m.dstAddress = dst;
    m.score = score;
    m.pass = 1;
    m.margin = margin;
    m.length = length;
    m.mutualBest = mutual;
    m.trusted = trusted;
    return m;
}

// Renders a candidate and each evidence item as src routine@instruction -> dst
// routine@instruction, followed by the flags and match figures. A whole candidate can then be
// compared as one string.
std::string describe(const Candidate& c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%x score=%.4f %s seq=%d", c.address, c.score, c.method.c_str(),
                  c.sequenceConsistent ? 1 : 0);
    std::string out = buf;
    out += " detail=[" + c.detail + "]";
    for (const EvidenceItem& e : c.evidence) {
        // The buffer is reused; each item is appended right after it is formatted.
        std::snprintf(buf, sizeof buf,
                      " {%x@%x->%x@%x hard=%d trusted=%d mutual=%d conflict=%d alt=%x m=%.2f/%.2f/%d}",
                      e.srcRoutine, e.srcInstruction, e.dstRoutine, e.dstInstruction, e.hard ? 1 : 0,
                      e.trusted ? 1 : 0, e.mutualBest ? 1 : 0, e.conflict ? 1 : 0, e.altTarget, e.matchScore,
                      e.matchMargin, e.matchLength);
        out += buf;
    }
    return out;
}

std::vector<std::string> describeAll(const AddrResult& r) {
    std::vector<std::string> out;
    for (const Candidate& c : r.candidates) out.push_back(describe(c));
    return out;
}

struct Expected {
    uint32_t dst;
    ConfidenceCode code;
    std::vector<std::string> notes;
    std::vector<std::string> candidates;
};

void expectResult(const AddrResult& r, const Expected& e) {
    EXPECT_EQ(r.dstAddress, e.dst);
    EXPECT_EQ(r.confidence, e.code);
    EXPECT_EQ(r.notes, e.notes);
    EXPECT_EQ(describeAll(r), e.candidates);
    // All of these must stay false, so only code cross-references produced the result.
    EXPECT_FALSE(r.inSequence || r.promoted || r.wideSearch || r.instructionPattern || r.codeContext ||
                 r.notApplicable);
}

// Source data at 0x2000: eight "byte" lines of 0x40.
std::vector<std::string> sourceData() {
    // Eight one-byte lines of 0x40 from 0x2000 to the closing label at 0x2100. Each destination
    // shape below is scored against this.
    std::vector<std::string> out = dataRegion("Table", 0x2000, repeatLine({"byte", "40"}, 8));
    out.push_back(label("Table", "2100"));
    return out;
}

// Destination data regions: 1.00, 0.66, 0.55, 0.48 and 0.34 shapes against the source data.
std::vector<std::string> destinationData(uint32_t at, const std::string& kind) {
    // Each kind names the shape score the expected notes show for it against sourceData. An
    // unknown kind gives an empty region.
    std::vector<DataLine> lines;
    if (kind == "1.00") lines = repeatLine({"byte", "40"}, 8);
    if (kind == "0.66") lines = repeatLine({"byte", "10"}, 8);
    if (kind == "0.55") lines = repeatLine({"byte", "00"}, 8);
    if (kind == "0.48") {
        lines = repeatLine({"byte", "1"}, 7);
        lines.push_back({"word", "1"});
    }
    if (kind == "0.34") {
        lines = repeatLine({"byte", "1"}, 5);
        append(lines, repeatLine({"word", "1"}, 3));
    }
    return dataRegion("Table", at, lines);
}

// Turns a literal into std::string so that a string literal on its left can be joined with +.
std::string q(const char* text) { return text; }

// Text for match(..., 0.9, 0.2, 2, true, true), the trusted match used most often below.
const char* const kTrusted90 = "score=0.90 margin=0.20 len=2 mutual=yes -> TRUSTED";

TEST(XrefResolutionTrusted, TwoTrustedRoutinesAgree) {
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]"), ins("1002", "f0", "ret"),
        label("Sub", "1100"), ins("1100", "b3,01", "ldb", "R32,[2000]  R32 = [2000];"), ins("1102", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,[6000]"), ins("5002", "f0", "ret"),
        label("Sub", "5100"), ins("5100", "b3,01", "ldb", "R32,[6000]"), ins("5102", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "1.00"));
    dst.push_back(label("Table", "6100"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    // Both routines point at 0x6000, so one candidate sums their scores: 0.9 + 0.7 = 1.6.
    w.port.subMatches[0x1000] = match(0x5000, 0.9, 0.2, 2, true, true);
    // Trusted while not mutual best: mutual=no still reads TRUSTED.
    w.port.subMatches[0x1100] = match(0x5100, 0.7, 0.1, 2, false, true);
    const std::string q2 = "score=0.70 margin=0.10 len=2 mutual=no -> TRUSTED";
    expectResult(resolve(w, 0x2000),
                 {0x6000, 0,
                  {"[hard,trusted] sub_0x1000->0x5000 (" + q(kTrusted90) + ")",
                   "[hard,trusted] sub_0x1100->0x5100 (" + q2 + ")"},
                  {"6000 score=1.6000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + q(kTrusted90) +
                   ") | sub_0x1100->0x5100 (" + q2 +
                   ")] {1000@1000->5000@5000 hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2} "
                   "{1100@1100->5100@5100 hard=1 trusted=1 mutual=0 conflict=0 alt=0 m=0.70/0.10/2}"}});
}

TEST(XrefResolutionTrusted, OneRoutineTwiceIsSingleSource) {
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]"), ins("1002", "c7,01", "stb", "R31,[2000]"),
        ins("1004", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,[6000]"), ins("5002", "c7,01", "stb", "R31,[6000]"),
        ins("5004", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "1.00"));
    dst.push_back(label("Table", "6100"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    // The load and the store both count, giving 0.9 + 0.9 = 1.8 from one routine, with two
    // evidence items at 0x1000 and 0x1002.
    w.port.subMatches[0x1000] = match(0x5000, 0.9, 0.2, 2, true, true);
    // Overwhelming evidence: the kind and size warnings are noted but do not demote.
    w.tags[0x2000] = "XDFFUNCTION";
    // The region at 0x6000 runs to the label at 0x6100, 256 bytes, which the size note sets
    // against 8.
    w.sizes[0x2000] = 8;
    const std::string bypass = "NOTE (not demoted - overwhelming trusted evidence bypassed this): ";
    // Code 1 here, with both warnings kept as NOTE lines before the evidence lines.
    expectResult(
        resolve(w, 0x2000),
        {0x6000, 1,
         {bypass + "kind mismatch: this XDFFUNCTION item's candidate lands inside a Table_ (destination) region, "
                   "but a Func_ region was expected",
          bypass + "size mismatch: destination region spans only 256 byte(s) but 8 were expected",
          "[hard,trusted] sub_0x1000->0x5000 (" + q(kTrusted90) + ")",
          "[hard,trusted] sub_0x1000->0x5000 (" + q(kTrusted90) + ")"},
         {"6000 score=1.8000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + q(kTrusted90) +
          ") | sub_0x1000->0x5000 (" + q(kTrusted90) +
          ")] {1000@1000->5000@5000 hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2} "
          "{1000@1002->5000@5002 hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2}"}});

    // Without mutual best the evidence is not overwhelming: one note (kind first), REVIEW; the
    // data pattern then confirms the single candidate.
    w.port.subMatches[0x1000].mutualBest = false;
    const std::string q3 = "score=0.90 margin=0.20 len=2 mutual=no -> TRUSTED";
    // Now code 9 and only the kind note; the size warning no longer shows and the auto-verify line
    // comes last.
    expectResult(
        resolve(w, 0x2000),
        {0x6000, 9,
         {"NOTE: kind mismatch: this XDFFUNCTION item's candidate lands inside a Table_ (destination) region, but "
          "a Func_ region was expected",
          "[hard,trusted] sub_0x1000->0x5000 (" + q3 + ")", "[hard,trusted] sub_0x1000->0x5000 (" + q3 + ")",
          "AUTO-VERIFIED by data-pattern: candidate 0x6000 has a strong data-shape match (score=1.00) that "
          "decisively confirms the code-based evidence."},
         {"6000 score=1.8000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + q3 +
          ") | sub_0x1000->0x5000 (" + q3 +
          ")] {1000@1000->5000@5000 hard=1 trusted=1 mutual=0 conflict=0 alt=0 m=0.90/0.20/2} "
          "{1000@1002->5000@5002 hard=1 trusted=1 mutual=0 conflict=0 alt=0 m=0.90/0.20/2}"}});
}

// Two trusted routines, each reaching its own candidate.
World majorityWorld(double second) {
    // Each routine reaches its own candidate: 0x1000 reads 0x6000 (shape 1.00) and 0x1100 reads
    // 0x6100 (shape 0.34). The second match score is the one parameter.
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]"), ins("1002", "f0", "ret"),
        label("Sub", "1100"), ins("1100", "c7,01", "stb", "R32,[2000]"), ins("1102", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,[6000]"), ins("5002", "f0", "ret"),
        label("Sub", "5100"), ins("5100", "c7,01", "stb", "R32,[6100]"), ins("5102", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "1.00"));
    append(dst, destinationData(0x6100, "0.34"));
    dst.push_back(label("Table", "6200"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    w.port.subMatches[0x1000] = match(0x5000, 0.9, 0.2, 2, true, true);
    w.port.subMatches[0x1100] = match(0x5100, second, 0.2, 2, true, true);
    return w;
}

TEST(XrefResolutionTrusted, MajorityNeedsALeadAboveHalf) {
    // Lead 0.9 - 0.3 = 0.6, above 0.5, gives code 2. The notes list only the winning candidate's
    // evidence.
    World w = majorityWorld(0.3);
    const std::string q2 = "score=0.30 margin=0.20 len=2 mutual=yes -> TRUSTED";
    const std::string c1 = "6000 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + q(kTrusted90) +
                           ")] {1000@1000->5000@5000 hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2}";
    expectResult(resolve(w, 0x2000),
                 {0x6000, 2,
                  {"[hard,trusted] sub_0x1000->0x5000 (" + q(kTrusted90) + ")"},
                  {c1, "6100 score=0.3000 xref-hard-trusted seq=0 detail=[sub_0x1100->0x5100 (" + q2 +
                           ")] {1100@1100->5100@5100 hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.30/0.20/2}"}});

    // A lead of exactly 0.5 is REVIEW; the data pattern then confirms the pick over 0x6100.
    World tie = majorityWorld(0.4);
    const std::string q4 = "score=0.40 margin=0.20 len=2 mutual=yes -> TRUSTED";
    expectResult(resolve(tie, 0x2000),
                 {0x6000, 9,
                  {"[hard,trusted] sub_0x1000->0x5000 (" + q(kTrusted90) + ")",
                   "AUTO-VERIFIED by data-pattern: candidate 0x6000 has a strong data-shape match (score=1.00) "
                   "that decisively confirms the code-based evidence, beating the next-best alternative 0x6100 "
                   "(score=0.34) by a clear margin."},
                  {c1, "6100 score=0.4000 xref-hard-trusted seq=0 detail=[sub_0x1100->0x5100 (" + q4 +
                           ")] {1100@1100->5100@5100 hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.40/0.20/2}"}});
}

// One trusted routine whose reference reads 0x6000 by ordinal and 0x6200 by position.
World conflictWorld(const std::string& firstShape, const std::string& secondShape, bool trusted) {
    // The source reference is the store at 0x1002. By ordinal it matches the load at 0x5002
    // (0x6000); by position it matches the store at 0x5004 (0x6200). The 0x6100 store sits between
    // the two regions. trusted switches the match between 0.9/0.2/mutual and 0.5/0.05/not mutual.
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2080]"), ins("1002", "c7,01", "stb", "R30,[2000]"),
        ins("1004", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"),  ins("5000", "c7,01", "stb", "R30,[6100]"), ins("5002", "b3,01", "ldb", "R30,[6000]"),
        ins("5004", "c7,01", "stb", "R31,[6200]"), ins("5006", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, firstShape));
    dst.push_back(label("Table", "6100"));
    append(dst, destinationData(0x6200, secondShape));
    dst.push_back(label("Table", "6300"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    // Length 3 appears in every note for this world.
    w.port.subMatches[0x1000] = match(0x5000, trusted ? 0.9 : 0.5, trusted ? 0.2 : 0.05, 3, trusted, trusted);
    return w;
}

const char* const kConflictNote =
    "NOTE: this candidate's own winning reference has an unresolved ordinal-vs-position reading conflict (two "
    "independent methods disagree on exactly which address THIS reference points to) - kept at REVIEW despite "
    "otherwise strong/trusted evidence so the data-pattern comparison (or manual review) can settle it using "
    "actual byte content.";

TEST(XrefResolutionTrusted, ConflictingReadingStaysReview) {
    // Equal shapes of 0.66 on both sides leave the conflict unsettled at code 3. Both candidates
    // carry 0.9, each pointing to the other as alt.
    World w = conflictWorld("0.66", "0.66", true);
    const std::string qt = "score=0.90 margin=0.20 len=3 mutual=yes -> TRUSTED";
    expectResult(
        resolve(w, 0x2000),
        {0x6000, 3,
         {kConflictNote,
          "[hard, POSITION/ORDINAL CONFLICT] sub_0x1000->0x5000 points here, but an equally-valid alternate reading "
          "of the same reference points to 0x6200 instead (" + qt + ")",
          "Data-pattern check: current best candidate 0x6000 scores 0.66; best alternative 0x6200 scores 0.66 - "
          "shape leans toward the current pick, but not decisively enough to auto-verify."},
         {"6000 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + qt +
              ")] {1000@1002->5000@5002 hard=1 trusted=1 mutual=1 conflict=1 alt=6200 m=0.90/0.20/3}",
          // reached only through the mirror of the conflicting reading
          "6200 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + qt +
              ")] {1000@1002->5000@5004 hard=1 trusted=1 mutual=1 conflict=1 alt=6000 m=0.90/0.20/3}"}});
}

TEST(XrefResolutionTrusted, ConflictPairSettledByShape) {
    // 0.55 against 0.66 flips the pick to 0x6200 with code 9. The conflict leaves only two real
    // candidates, so a modest shape lead is enough.
    World w = conflictWorld("0.55", "0.66", true);
    const std::string qt = "score=0.90 margin=0.20 len=3 mutual=yes -> TRUSTED";
    expectResult(
        resolve(w, 0x2000),
        {0x6200, 9,
         {kConflictNote,
          "[hard, POSITION/ORDINAL CONFLICT] sub_0x1000->0x5000 points here, but an equally-valid alternate reading "
          "of the same reference points to 0x6200 instead (" + qt + ")",
          "Data-pattern check: current best candidate 0x6000 scores 0.55; best alternative 0x6200 scores 0.66 - "
          "shape actually favors a DIFFERENT candidate; consider reviewing this one closely.",
          "AUTO-VERIFIED (conflict-pair tie-break): the ordinal-vs-position reading conflict on this reference "
          "narrowed the real candidates down to exactly two - 0x6200 and 0x6000 - which together overwhelmingly "
          "dominate every other alternate (next-best=0.00). Between just these two, data/content comparison "
          "favors 0x6200 (shape score=0.66) over 0x6000 (shape score=0.55) - a modest but genuine lead, "
          "sufficient here since there is no third possibility left to be cautious about."},
         {"6200 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + qt +
              ")] {1000@1002->5000@5004 hard=1 trusted=1 mutual=1 conflict=1 alt=6000 m=0.90/0.20/3}",
          "6000 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + qt +
              ")] {1000@1002->5000@5002 hard=1 trusted=1 mutual=1 conflict=1 alt=6200 m=0.90/0.20/3}"}});
}

TEST(XrefResolutionTrusted, CandidateInCodeIsReviewEvenWhenOverwhelming) {
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]"), ins("1002", "f0", "ret"),
    };
    append(src, sourceData());
    w.port.srcListing = listingOf(src);
    // The target 0x5004 follows the ret at 0x5002 and has no data label, so the candidate lands in
    // code. The note keeps it at code 3 despite a trusted mutual match, and its shape scores 0.00.
    w.port.dstListing = listingOf({
        label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,[5004]"), ins("5002", "f0", "ret"),
        ins("5004", "f", "ldb", "R31,R32"),  // a routine of its own after the inner ret
    });
    w.port.subMatches[0x1000] = match(0x5000, 0.9, 0.2, 2, true, true);
    const std::string inCode =
        "NOTE: candidate address falls inside a Sub_ (executable code) region in the destination - implausible "
        "for a data item";
    expectResult(resolve(w, 0x2000),
                 {0x5004, 3,
                  {inCode, "[hard,trusted] sub_0x1000->0x5000 (" + q(kTrusted90) + ")",
                   "Data-pattern check: current best candidate 0x5004 scores 0.00 (no other candidate to compare "
                   "against)."},
                  {"5004 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + q(kTrusted90) +
                   ")] {1000@1000->5000@5000 hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2}"}});
}

const char* const kLowTrustNote =
    "NOTE: a hard cross-reference was found, but the underlying subroutine match did not pass the trust gate "
    "(short/generic/ambiguous code shape) - please verify manually using the calling-code panes before trusting "
    "this.";

TEST(XrefResolutionHard, LowTrustAnchor) {
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]"), ins("1002", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"), ins("5000", "b3,01", "ldb", "R30,[6000]"), ins("5002", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "0.48"));
    dst.push_back(label("Table", "6100"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    // An untrusted match gives the method xref-hard-untrusted and adds the low-trust note after
    // the evidence line.
    w.port.subMatches[0x1000] = match(0x5000, 0.6, 0.02, 2, false, false);
    // No plausibility check in this case: the size warning is never given.
    w.sizes[0x2000] = 2;
    const std::string qu = "score=0.60 margin=0.02 len=2 mutual=no -> not trusted";
    expectResult(resolve(w, 0x2000),
                 {0x6000, 3,
                  {"[hard, LOW-TRUST ANCHOR] sub_0x1000->0x5000 (" + qu + ")", kLowTrustNote,
                   "Data-pattern check: current best candidate 0x6000 scores 0.48 (no other candidate to compare "
                   "against)."},
                  {"6000 score=0.6000 xref-hard-untrusted seq=0 detail=[sub_0x1000->0x5000 (" + qu +
                   ")] {1000@1000->5000@5000 hard=1 trusted=0 mutual=0 conflict=0 alt=0 m=0.60/0.02/2}"}});
}

TEST(XrefResolutionHard, ConflictAndLowTrustLines) {
    // Keeps the untrusted 0x1000 match from conflictWorld but replaces both listings to add
    // routine 0x1100, which reads 0x6000 plainly.
    World w = conflictWorld("0.48", "0.34", false);
    // A second untrusted routine reads the same candidate plainly.
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2080]"), ins("1002", "c7,01", "stb", "R30,[2000]"),
        ins("1004", "f0", "ret"),
        label("Sub", "1100"), ins("1100", "b3,01", "ldb", "R33,[2000]"), ins("1102", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"),  ins("5000", "c7,01", "stb", "R30,[6100]"), ins("5002", "b3,01", "ldb", "R30,[6000]"),
        ins("5004", "c7,01", "stb", "R31,[6200]"), ins("5006", "f0", "ret"),
        label("Sub", "5800"), ins("5800", "b3,01", "ldb", "R33,[6000]"), ins("5802", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "0.48"));
    dst.push_back(label("Table", "6100"));
    append(dst, destinationData(0x6200, "0.34"));
    dst.push_back(label("Table", "6300"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    // 0x6000 scores 0.5 + 0.4 = 0.9 and 0x6200 only 0.5, each with its own alt. Shapes 0.48 over
    // 0.34 settle the pair at code 9.
    w.port.subMatches[0x1100] = match(0x5800, 0.4, 0.01, 2, false, false);
    const std::string q1 = "score=0.50 margin=0.05 len=3 mutual=no -> not trusted";
    const std::string q2 = "score=0.40 margin=0.01 len=2 mutual=no -> not trusted";
    expectResult(
        resolve(w, 0x2000),
        {0x6000, 9,
         {"[hard, POSITION/ORDINAL CONFLICT] sub_0x1000->0x5000 points here, but an equally-valid alternate reading "
          "of the same reference points to 0x6200 instead (" + q1 + ")",
          "[hard, LOW-TRUST ANCHOR] sub_0x1100->0x5800 (" + q2 + ")",
          "NOTE: this address's own resolved position within the matched subroutine disagreed between two "
          "independent methods (nearest-by-code-position vs. same-ordinal-occurrence) - the underlying subroutine "
          "match may be fine, but THIS SPECIFIC reference is ambiguous. Compare both candidates' calling code in "
          "the GUI before accepting either.",
          kLowTrustNote,
          "Data-pattern check: current best candidate 0x6000 scores 0.48; best alternative 0x6200 scores 0.34 - "
          "shape leans toward the current pick, but not decisively enough to auto-verify.",
          "AUTO-VERIFIED (conflict-pair tie-break): the ordinal-vs-position reading conflict on this reference "
          "narrowed the real candidates down to exactly two - 0x6000 and 0x6200 - which together overwhelmingly "
          "dominate every other alternate (next-best=0.00). Between just these two, data/content comparison "
          "favors 0x6000 (shape score=0.48) over 0x6200 (shape score=0.34) - a modest but genuine lead, "
          "sufficient here since there is no third possibility left to be cautious about."},
         {"6000 score=0.9000 xref-hard-untrusted seq=0 detail=[sub_0x1000->0x5000 (" + q1 +
              ") | sub_0x1100->0x5800 (" + q2 +
              ")] {1000@1002->5000@5002 hard=1 trusted=0 mutual=0 conflict=1 alt=6200 m=0.50/0.05/3} "
              "{1100@1100->5800@5800 hard=1 trusted=0 mutual=0 conflict=0 alt=0 m=0.40/0.01/2}",
          "6200 score=0.5000 xref-hard-untrusted seq=0 detail=[sub_0x1000->0x5000 (" + q1 +
              ")] {1000@1002->5000@5004 hard=1 trusted=0 mutual=0 conflict=1 alt=6000 m=0.50/0.05/3}"}});
}

const char* const kPromoted =
    "AUTO-PROMOTED: this is the ONLY candidate found by any means for this address, and the underlying subroutine "
    "match is overwhelming (mutual-best, score>=0.8) - even though the specific reference itself is a bare/raw "
    "value rather than a formally bracketed or symbolic-prefixed one, there is no competing evidence of any kind "
    "to be cautious about. Reclassified from MEDIUM to HIGH.";

// One trusted match whose only reference is the bare immediate 2000, carried to 6000 with shape
// 1.00.
World weakWorld() {
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "a1,01", "ldw", "R38,2000"), ins("1004", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"), ins("5000", "a1,01", "ldw", "R38,6000"), ins("5004", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "1.00"));
    dst.push_back(label("Table", "6100"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    w.port.subMatches[0x1000] = match(0x5000, 0.9, 0.2, 2, true, true);
    return w;
}

TEST(XrefResolutionWeak, OnlyCandidatePromoted) {
    World w = weakWorld();
    // Weak weight is 0.4 times the match score: 0.4 x 0.9 = 0.36.
    const std::string c = "6000 score=0.3600 xref-weak seq=0 detail=[sub_0x1000->0x5000 (" + q(kTrusted90) +
                          ")] {1000@1000->5000@5000 hard=0 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2}";
    // The only candidate and an overwhelming match promote it to code 1.
    expectResult(resolve(w, 0x2000),
                 {0x6000, 1, {"[weak] sub_0x1000->0x5000 (" + q(kTrusted90) + ")", kPromoted}, {c}});

    // A size warning keeps it MEDIUM (and MEDIUM skips the data pattern).
    w.sizes[0x2000] = 4;
    expectResult(resolve(w, 0x2000),
                 {0x6000, 5,
                  {"[weak] sub_0x1000->0x5000 (" + q(kTrusted90) + ")",
                   "NOTE: size mismatch: destination region spans only 256 byte(s) but 4 were expected"},
                  {c}});
}

TEST(XrefResolutionWeak, TwoCandidatesStayMedium) {
    World w;
    std::vector<std::string> src = {
        label("Sub", "1000"), ins("1000", "a1,01", "ldw", "R38,2000"), ins("1004", "f0", "ret"),
        label("Sub", "1100"), ins("1100", "a1,01", "ldw", "R40,2000"), ins("1104", "f0", "ret"),
    };
    append(src, sourceData());
    std::vector<std::string> dst = {
        label("Sub", "5000"), ins("5000", "a1,01", "ldw", "R38,6000"), ins("5004", "f0", "ret"),
        label("Sub", "5100"), ins("5100", "a1,01", "ldw", "R40,6200"), ins("5104", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "1.00"));
    dst.push_back(label("Table", "6100"));
    append(dst, destinationData(0x6200, "1.00"));
    dst.push_back(label("Table", "6300"));
    w.port.srcListing = listingOf(src);
    w.port.dstListing = listingOf(dst);
    // A low match score is floored at 0.15 for the weight.
    w.port.subMatches[0x1000] = match(0x5000, 0.10, 0.0, 2, false, false);
    w.port.subMatches[0x1100] = match(0x5100, 0.9, 0.2, 2, true, true);
    const std::string ql = "score=0.10 margin=0.00 len=2 mutual=no -> not trusted";
    expectResult(resolve(w, 0x2000),
                 {0x6200, 5,
                  {"[weak] sub_0x1100->0x5100 (" + q(kTrusted90) + ")"},
                  {"6200 score=0.3600 xref-weak seq=0 detail=[sub_0x1100->0x5100 (" + q(kTrusted90) +
                       ")] {1100@1100->5100@5100 hard=0 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2}",
                   "6000 score=0.0600 xref-weak seq=0 detail=[sub_0x1000->0x5000 (" + ql +
                       ")] {1000@1000->5000@5000 hard=0 trusted=0 mutual=0 conflict=0 alt=0 m=0.10/0.00/2}"}});
}

// A destination whose one bank holds the code and the data from 0x5000 up: below it lie
// RAM and registers, which code reads with the same instructions as calibration data.
// The source reference at 0x1002 reads `ordinal` (at 0x5002) by ordinal and `position`
// (at 0x5004) by position; 0x6000 has the source's data shape, 0x6200 a weaker one.
World bankedWorld(const std::string& ordinal, const std::string& position) {
    // Keeps conflictWorld's trusted match and replaces the destination with one bank from 0x5000
    // to 0x6fff. The targets of the 0x5002 load and the 0x5004 store are parameters, so either can
    // be placed below the bank.
    World w = conflictWorld("1.00", "0.66", true);
    std::vector<std::string> dst = {
        "# Bank 0: 5000 - 6fff",
        label("Sub", "5000"),
        ins("5000", "c7,01", "stb", "R30,[6100]"),
        ins("5002", "b3,01", "ldb", "R30,[" + ordinal + "]"),
        ins("5004", "c7,01", "stb", "R31,[" + position + "]"),
        ins("5006", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "1.00"));
    dst.push_back(label("Table", "6100"));
    append(dst, destinationData(0x6200, "0.66"));
    dst.push_back(label("Table", "6300"));
    w.port.dstListing = listingOf(dst);
    return w;
}

// Same as weakWorld, but banked, with the immediate as the parameter.
World bankedWeakWorld(const std::string& immediate) {
    World w = weakWorld();
    std::vector<std::string> dst = {
        "# Bank 0: 5000 - 6fff",
        label("Sub", "5000"),
        ins("5000", "a1,01", "ldw", "R38," + immediate),
        ins("5004", "f0", "ret"),
    };
    append(dst, destinationData(0x6000, "1.00"));
    dst.push_back(label("Table", "6100"));
    w.port.dstListing = listingOf(dst);
    return w;
}

// Hard readings are checked against the bank line. Readings below 0x5000 are dropped; if one of a
// conflicting pair survives it becomes a plain reading with conflict=0, and if none survives the
// result is 0 with code 8. 0x4fff, one below the bank start, already counts as outside.
TEST(XrefResolutionBanks, HardReadingCountsOnlyInsideADestinationBank) {
    const std::string qt = "score=0.90 margin=0.20 len=3 mutual=yes -> TRUSTED";
    const std::string hardLine = "[hard,trusted] sub_0x1000->0x5000 (" + qt + ")";
    auto plainCandidate = [&](const std::string& address, const std::string& at) {
        return address + " score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + qt + ")] {1000@1002->5000@" +
               at + " hard=1 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/3}";
    };
    const struct {
        const char* name;
        World world;
        Expected expected;
    } cases[] = {
        {"both readings inside: the conflict stands", bankedWorld("6000", "6200"),
         {0x6000, 9,
          {kConflictNote,
           "[hard, POSITION/ORDINAL CONFLICT] sub_0x1000->0x5000 points here, but an equally-valid alternate reading "
           "of the same reference points to 0x6200 instead (" + qt + ")",
           "AUTO-VERIFIED by data-pattern: candidate 0x6000 has a strong data-shape match (score=1.00) that "
           "decisively confirms the code-based evidence, beating the next-best alternative 0x6200 (score=0.66) by a "
           "clear margin."},
          {"6000 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + qt +
               ")] {1000@1002->5000@5002 hard=1 trusted=1 mutual=1 conflict=1 alt=6200 m=0.90/0.20/3}",
           "6200 score=0.9000 xref-hard-trusted seq=0 detail=[sub_0x1000->0x5000 (" + qt +
               ")] {1000@1002->5000@5004 hard=1 trusted=1 mutual=1 conflict=1 alt=6000 m=0.90/0.20/3}"}}},
        {"alternative in RAM: dropped, the target stays", bankedWorld("6000", "2dc"),
         {0x6000, 1, {hardLine}, {plainCandidate("6000", "5002")}}},
        {"target in RAM: the alternative becomes the reading", bankedWorld("2dc", "6000"),
         {0x6000, 1, {hardLine}, {plainCandidate("6000", "5004")}}},
        {"both in RAM: nothing counts", bankedWorld("2dc", "148"), {0, 8, {}, {}}},
        {"target in RAM without a conflict: nothing counts", bankedWorld("2dc", "2dc"), {0, 8, {}, {}}},
        {"target just below the bank", bankedWorld("4fff", "4fff"), {0, 8, {}, {}}},
        {"weak reading inside: counts as before", bankedWeakWorld("6000"),
         {0x6000, 1,
          {"[weak] sub_0x1000->0x5000 (" + q(kTrusted90) + ")", kPromoted},
          {"6000 score=0.3600 xref-weak seq=0 detail=[sub_0x1000->0x5000 (" + q(kTrusted90) +
           ")] {1000@1000->5000@5000 hard=0 trusted=1 mutual=1 conflict=0 alt=0 m=0.90/0.20/2}"}}},
        {"weak reading in RAM: skipped as before", bankedWeakWorld("2dc"), {0, 8, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because resolve needs a non-const World.
        World w = c.world;
        expectResult(resolve(w, 0x2000), c.expected);
    }
}

TEST(XrefResolutionNone, NothingCarriesOver) {
    struct Case {
        const char* name;
        std::vector<std::string> src;
        std::vector<std::string> dst;
        bool withMatch;
    };
    // One bank, 0x5000 to 0x5fff, and only a bare 9000 at 0x5000, which lies outside it; the
    // destination has no bracketed reference.
    const std::vector<std::string> plainDst = {
        "# Bank 0: 5000 - 5fff",
        label("Sub", "5000"),
        ins("5000", "a1,01", "ldw", "R38,9000"),
        ins("5004", "f0", "ret"),
    };
    // Each case removes one thing a carried reference needs: an instruction that refers, a routine
    // match, a Sub label, any label at all, a destination reading, or a weak target inside a bank.
    const std::vector<Case> cases = {
        {"unreferenced", {label("Sub", "1000"), ins("1000", "f0", "ret")}, plainDst, true},
        {"routine without a match", {label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]")}, plainDst,
         false},
        {"reference under a non-Sub label", {label("Func", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]")},
         plainDst, true},
        {"reference under RAW", {ins("1000", "b3,01", "ldb", "R30,[2000]"), label("Sub", "1100")}, plainDst, true},
        {"hard reference without a reading",
         {label("Sub", "1000"), ins("1000", "b3,01", "ldb", "R30,[2000]")}, plainDst, true},
        {"weak reading outside every destination bank",
         {label("Sub", "1000"), ins("1000", "a1,01", "ldw", "R38,2000")}, plainDst, true},
    };
    for (const Case& c : cases) {
        World w;
        w.port.srcListing = listingOf(c.src);
        w.port.dstListing = listingOf(c.dst);
        if (c.withMatch) {
            w.port.subMatches[0x1000] = match(0x5000, 0.9, 0.2, 2, true, true);
            // Matching 0x1100 too means the RAW case fails only because 0x1000 lies before the
            // first label.
            w.port.subMatches[0x1100] = match(0x5000, 0.9, 0.2, 2, true, true);
        }
        SCOPED_TRACE(c.name);
        expectResult(resolve(w, 0x2000), {0, 8, {}, {}});
    }
}

}  // namespace
