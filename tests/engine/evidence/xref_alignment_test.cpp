#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "evidence/xref_transfer.h"

namespace {

using Seq = std::vector<std::string>;

Seq seq(const std::string& letters) {
    Seq out;
    for (char c : letters) out.push_back(std::string(1, c) + ":IMM1");
    return out;
}

struct AlignCase {
    const char* name;
    Seq a;
    Seq b;
    std::vector<int32_t> expected;
};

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
    for (const AlignCase& c : cases) EXPECT_EQ(alignSequences(c.a, c.b), c.expected) << c.name;
}

// Plain textbook version with the whole counter table, as the alignment is defined.
std::vector<int32_t> referenceAlign(const Seq& a, const Seq& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<int32_t> result(n, -1);
    if (n == 0 || m == 0) return result;
    std::vector<std::vector<uint32_t>> t(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    std::vector<bool> paired(n, false);
    size_t i = n, j = m;
    while (i > 0 && j > 0) {
        if (a[i - 1] == b[j - 1]) {
            result[i - 1] = static_cast<int32_t>(j - 1);
            paired[i - 1] = true;
            --i;
            --j;
        } else if (t[i - 1][j] < t[i][j - 1]) {
            --j;
        } else {
            --i;
        }
    }
    std::vector<int32_t> out = result;
    for (size_t k = 0; k < n; ++k) {
        if (paired[k]) continue;
        int64_t p = -1, q = -1;
        for (int64_t x = static_cast<int64_t>(k) - 1; x >= 0; --x)
            if (paired[x]) { p = x; break; }
        for (size_t x = k + 1; x < n; ++x)
            if (paired[x]) { q = static_cast<int64_t>(x); break; }
        const int64_t kk = static_cast<int64_t>(k), mm = static_cast<int64_t>(m);
        if (p < 0 && q < 0) out[k] = static_cast<int32_t>(kk < mm ? kk : mm - 1);
        else if (p < 0) out[k] = static_cast<int32_t>(std::max<int64_t>(0, kk + result[q] - q));
        else if (q < 0) out[k] = static_cast<int32_t>(std::min<int64_t>(result[p] + (kk - p), mm - 1));
        else {
            const double t2 = static_cast<double>(kk - p) / static_cast<double>(q - p);
            out[k] = result[p] + static_cast<int32_t>(std::round((result[q] - result[p]) * t2));
        }
    }
    return out;
}

TEST(XrefAlignment, CompactTableAgreesWithFullTable) {
    std::mt19937 gen(12345);
    AlignmentTable reused;  // one table across calls, as a worker keeps it
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<int> len(0, round < 200 ? 12 : 90);
        std::uniform_int_distribution<int> letter(0, round % 3 == 0 ? 1 : 4);
        Seq a, b;
        const int n = len(gen), m = len(gen);
        for (int i = 0; i < n; ++i) a.push_back(std::string(1, static_cast<char>('A' + letter(gen))));
        for (int i = 0; i < m; ++i) b.push_back(std::string(1, static_cast<char>('A' + letter(gen))));
        const std::vector<int32_t> expected = referenceAlign(a, b);
        ASSERT_EQ(alignSequences(a, b), expected) << "round " << round;
        ASSERT_EQ(alignSequences(a, b, reused), expected) << "round " << round << " (reused table)";
    }
}

}  // namespace
