/*
 * Checks that alignSequences maps every source index to a destination index. A table of
 * hand-traced cases comes first. Then random and specially shaped sequences are compared against
 * reference::plainAlignSequences, both with a fresh table and with one AlignmentTable kept across
 * calls. alignPatternIds gets the same check on numeric ids built from the same patterns. The
 * random lengths sit on both sides of multiples of 64, and the alphabets are tiny, so equal
 * choices come up often.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "evidence/xref_transfer.h"
#include "plain_xref_transfer.h"

namespace {

using Seq = std::vector<std::string>;

// Every pattern gets the same suffix, so two patterns are equal exactly when their letters are
// equal.
Seq seq(const std::string& letters) {
    Seq out;
    for (char c : letters) out.push_back(std::string(1, c) + ":IMM1");
    return out;
}

// expected holds one destination index per source index: -1 when the destination is empty, and an
// empty vector when the source is empty.
struct AlignCase {
    const char* name;
    Seq a;
    Seq b;
    std::vector<int32_t> expected;
};

// Cases without pairs map index i to min(i, m - 1): ABCD against XY gives 0, 1, 1, 1. For AB
// against BA, {1, 1} fits keeping the A pair (0 -> 1) and extending index 1 to 2, clamped to m - 1
// = 1.
TEST(XrefAlignment, MapsEverySourceIndex) {
    const std::vector<AlignCase> cases = {
        {"identical", seq("ABCD"), seq("ABCD"), {0, 1, 2, 3}},
        {"gap filled between pairs", seq("ABC"), seq("AXC"), {0, 1, 2}},
        {"crossed pair steps back in the source", seq("AB"), seq("BA"), {1, 1}},
        {"only a later pair", seq("XYA"), seq("AQ"), {0, 0, 0}},
        {"nothing common, shorter destination", seq("ABCD"), seq("XY"), {0, 1, 1, 1}},
        {"nothing common, longer destination", seq("AB"), seq("XYZ"), {0, 1}},
        {"empty destination", seq("ABC"), Seq{}, {-1, -1, -1}},
        {"empty source", Seq{}, seq("ABC"), {}},
        // prev (0 -> 0), next (2 -> 3): index 1 gets 1.5, rounded away from zero to 2.
        {"half rounds away from zero", seq("AQB"), seq("AXYB"), {0, 2, 3}},
        // prev (0 -> 3), next (2 -> 4): 3 + 0.5 rounds to 4.
        {"half above a later start", seq("AQB"), seq("XYZAB"), {3, 4, 4}},
        // only prev (0 -> 0): index 1 -> 1, index 2 -> min(2, m - 1) = 1.
        {"tail clamps to the last destination index", seq("AXY"), seq("AQ"), {0, 1, 1}},
        // only next (2 -> 0) for indexes 0 and 1.
        {"head clamps to zero", seq("XYA"), seq("A"), {0, 0, 0}},
        // filled values never serve as anchors: both gaps read the two real pairs.
        {"long gap interpolates from real pairs only", seq("AXXXB"), seq("AYB"), {0, 1, 1, 2, 2}},
    };
    // EXPECT rather than ASSERT, so every failing case is reported under its own name.
    for (const AlignCase& c : cases) EXPECT_EQ(alignSequences(c.a, c.b), c.expected) << c.name;
}

TEST(XrefAlignment, CompactTableAgreesWithFullTable) {
    std::mt19937 gen(12345);
    AlignmentTable reused;  // one table across calls, as a worker keeps it
    for (int round = 0; round < 400; ++round) {
        // The first 200 rounds use lengths up to 12 and the rest up to 90. Every third round draws
        // from two letters instead of five, so many cells tie.
        std::uniform_int_distribution<int> len(0, round < 200 ? 12 : 90);
        std::uniform_int_distribution<int> letter(0, round % 3 == 0 ? 1 : 4);
        Seq a, b;
        const int n = len(gen), m = len(gen);
        for (int i = 0; i < n; ++i) a.push_back(std::string(1, static_cast<char>('A' + letter(gen))));
        for (int i = 0; i < m; ++i) b.push_back(std::string(1, static_cast<char>('A' + letter(gen))));
        const std::vector<int32_t> expected = reference::plainAlignSequences(a, b);
        ASSERT_EQ(alignSequences(a, b), expected) << "round " << round;
        // The same reused table must give the fresh-table answer in every round, whatever sizes
        // earlier rounds left in it.
        ASSERT_EQ(alignSequences(a, b, reused), expected) << "round " << round << " (reused table)";
    }
}

// A sequence of n patterns from an alphabet of the given size, with runs copied from
// like now and then, so that long common stretches and many equal choices occur.
Seq randomSequence(std::mt19937& rng, size_t n, uint32_t alphabet, const Seq* like = nullptr) {
    Seq out;
    out.reserve(n);
    while (out.size() < n) {
        // When like is non-empty, one draw in three copies a run of 1 to 20 patterns from a random
        // start in like. The run stops at the end of like or once n patterns exist.
        if (like != nullptr && !like->empty() && rng() % 3 == 0) {
            const size_t from = rng() % like->size();
            const size_t run = 1 + rng() % 20;
            for (size_t k = from; k < like->size() && k < from + run && out.size() < n; ++k) out.push_back((*like)[k]);
        } else {
            out.push_back("p" + std::to_string(rng() % alphabet) + ":IMM1");
        }
    }
    return out;
}

// std::stoul reads the digits after 'p' and stops at ':'. Each k maps to 7k + 3, one-to-one, so
// equal patterns keep equal ids and the map must match the string alignment.
std::vector<uint32_t> idsOf(const Seq& patterns) {
    std::vector<uint32_t> out;
    for (const std::string& p : patterns) out.push_back(static_cast<uint32_t>(std::stoul(p.substr(1))) * 7 + 3);
    return out;
}

// The whole map of the bit-column alignment against the plain table and backtrack,
// on both sides of every word boundary, with alphabets small enough that the
// backtrack meets equal neighbours all the time.
TEST(XrefAlignment, BitColumnsGiveThePlainTablesMap) {
    const size_t lengths[] = {0, 1, 2, 3, 31, 63, 64, 65, 127, 128, 129, 191, 192, 193, 257};
    std::mt19937 rng(2024u);
    AlignmentTable reused;
    for (uint32_t alphabet : {1u, 2u, 3u, 5u, 40u}) {
        for (size_t n : lengths) {
            for (size_t m : lengths) {
                const Seq a = randomSequence(rng, n, alphabet);
                // b copies runs from a, which gives the long common stretches the backtrack must
                // handle.
                const Seq b = randomSequence(rng, m, alphabet, &a);
                const std::vector<int32_t> plain = reference::plainAlignSequences(a, b);
                const std::string what = std::to_string(n) + " x " + std::to_string(m) + ", alphabet " +
                                         std::to_string(alphabet);
                ASSERT_EQ(alignSequences(a, b), plain) << what;
                ASSERT_EQ(alignPatternIds(idsOf(a), idsOf(b), reused), plain) << what << " (ids, reused table)";
            }
        }
    }
}

TEST(XrefAlignment, ShapedSequencesGiveThePlainTablesMap) {
    std::mt19937 rng(99u);
    struct Shaped {
        const char* name;
        Seq a;
        Seq b;
    };
    std::vector<Shaped> cases;
    for (size_t n : {64u, 65u, 130u, 200u}) {
        const Seq base = randomSequence(rng, n, 4);
        Seq reversed(base.rbegin(), base.rend());
        Seq shifted(base.begin() + 1, base.end());
        shifted.push_back(base.front());
        Seq doubled = base;
        doubled.insert(doubled.end(), base.begin(), base.end());
        Seq slice(base.begin() + static_cast<std::ptrdiff_t>(n / 3), base.begin() + static_cast<std::ptrdiff_t>(2 * n / 3));
        // randomSequence without like only makes "p..." patterns, so this sequence shares nothing
        // with base. Against base it has no pairs; against the shorter all-"z" sequence every cell
        // matches.
        Seq oneLetter(n, "z:NONE");
        cases.push_back({"identical", base, base});
        cases.push_back({"reversed", base, reversed});
        cases.push_back({"rotated by one", base, shifted});
        cases.push_back({"destination holds the source twice", base, doubled});
        cases.push_back({"source holds the destination twice", doubled, base});
        cases.push_back({"destination is a middle slice", base, slice});
        cases.push_back({"source is a middle slice", slice, base});
        cases.push_back({"one letter against mixed", oneLetter, base});
        cases.push_back({"one letter both sides", oneLetter, Seq(n / 2 + 1, "z:NONE")});
        cases.push_back({"empty destination", base, Seq{}});
        cases.push_back({"empty source", Seq{}, base});
    }
    AlignmentTable reused;
    for (const Shaped& c : cases) {
        const std::vector<int32_t> plain = reference::plainAlignSequences(c.a, c.b);
        EXPECT_EQ(alignSequences(c.a, c.b), plain) << c.name << ", " << c.a.size() << " x " << c.b.size();
        EXPECT_EQ(alignSequences(c.a, c.b, reused), plain) << c.name << ", " << c.a.size() << " x " << c.b.size();
    }
}

}  // namespace
