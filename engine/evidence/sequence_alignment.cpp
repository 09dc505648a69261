#include "evidence/sequence_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "matching/lcs_bits.h"
#include "matching/sub_matching.h"

namespace {

// Gives every source index without a pair (still -1) a value from the nearest pairs
// around it. Indexes run upward and each writes only itself, so at index k every entry
// from k on still holds only pairs: filled values never serve as anchors.
void fillUnpaired(std::vector<int32_t>& result, size_t m) {
    const size_t n = result.size();
    std::vector<int64_t> nextPair(n, -1);
    int64_t next = -1;
    for (size_t k = n; k-- > 0;) {
        nextPair[k] = next;
        if (result[k] >= 0) next = static_cast<int64_t>(k);
    }
    const int64_t last = static_cast<int64_t>(m) - 1;
    int64_t prevIdx = -1;
    int64_t prevVal = 0;
    for (size_t k = 0; k < n; ++k) {
        if (result[k] >= 0) {
            prevIdx = static_cast<int64_t>(k);
            prevVal = result[k];
            continue;
        }
        const int64_t kk = static_cast<int64_t>(k);
        const int64_t nextIdx = nextPair[k];
        int64_t value;
        if (prevIdx < 0 && nextIdx < 0) {
            value = kk < static_cast<int64_t>(m) ? kk : last;
        } else if (prevIdx < 0) {
            const int64_t nextVal = result[static_cast<size_t>(nextIdx)];
            value = std::max<int64_t>(0, kk + nextVal - nextIdx);
        } else if (nextIdx < 0) {
            value = std::min<int64_t>(prevVal + (kk - prevIdx), last);
        } else {
            const int64_t nextVal = result[static_cast<size_t>(nextIdx)];
            const double t = static_cast<double>(kk - prevIdx) / static_cast<double>(nextIdx - prevIdx);
            const double r = static_cast<double>(nextVal - prevVal) * t;
            value = prevVal + static_cast<int64_t>(std::round(r));  // halves away from zero
        }
        result[k] = static_cast<int32_t>(value);
    }
}

} // namespace

std::vector<int32_t> alignPatternIds(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                     AlignmentTable& table) {
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<int32_t> result(n, -1);
    if (n == 0 || m == 0) return result;

    // Bit k of a column stands for source index k. After destination j the column of
    // the LCS bit vector has bit i - 1 clear exactly when T[i][j] = T[i - 1][j] + 1, so
    // the m columns hold the whole table of the recurrence, a word per 64 rows.
    const size_t words = wordsFor(n);
    if (m > std::numeric_limits<size_t>::max() / sizeof(uint64_t) / words) throw std::bad_alloc();
    buildSequenceMasks(a, table.masks);
    table.columns.resize(m * words);

    uint64_t* column = table.columns.data();
    for (size_t w = 0; w < words; ++w) column[w] = ~0ull;
    for (size_t j = 0; j < m; ++j, column += words) {
        if (j > 0) std::memcpy(column, column - words, words * sizeof(uint64_t));
        lcsStep(column, table.masks.rows.data() + static_cast<size_t>(maskRowOf(table.masks, b[j])) * words,
                static_cast<uint32_t>(words));
    }

    // Backtrack. Where the elements differ, T[i][j] = max(T[i - 1][j], T[i][j - 1]), so
    // T[i - 1][j] < T[i][j - 1] holds exactly when T[i][j] rose at row i: a clear bit.
    size_t i = n;
    size_t j = m;
    while (i > 0 && j > 0) {
        if (a[i - 1] == b[j - 1]) {
            result[i - 1] = static_cast<int32_t>(j - 1);
            --i;
            --j;
        } else {
            const uint64_t word = table.columns[(j - 1) * words + (i - 1) / 64];
            if (((word >> ((i - 1) % 64)) & 1u) == 0)
                --j;
            else
                --i;
        }
    }
    fillUnpaired(result, m);
    return result;
}

std::vector<int32_t> alignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    AlignmentTable table;
    return alignSequences(a, b, table);
}

std::vector<int32_t> alignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                    AlignmentTable& table) {
    // Patterns as small integers: equal strings get equal ids.
    PatternTable ids;
    const auto idsOf = [&ids](const std::vector<std::string>& patterns) {
        std::vector<uint32_t> out;
        out.reserve(patterns.size());
        for (const std::string& p : patterns) out.push_back(internPattern(ids, p));
        return out;
    };
    const std::vector<uint32_t> ia = idsOf(a);
    const std::vector<uint32_t> ib = idsOf(b);
    return alignPatternIds(ia, ib, table);
}
