#include "matching/lcs_bits.h"

#include <algorithm>

uint32_t lcsLength(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.empty() || b.empty()) return 0;
    // A row per distinct element of a; every element of b that a lacks reads row 0.
    std::vector<uint32_t> distinct = a;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const auto rowOf = [&distinct](uint32_t element) -> uint32_t {
        auto it = std::lower_bound(distinct.begin(), distinct.end(), element);
        return it != distinct.end() && *it == element ? static_cast<uint32_t>(it - distinct.begin() + 1) : 0;
    };
    const uint32_t words = wordsFor(a.size());
    std::vector<uint64_t> masks((distinct.size() + 1) * words, 0);
    for (std::size_t pos = 0; pos < a.size(); ++pos) masks[rowOf(a[pos]) * words + pos / 64] |= 1ull << (pos % 64);
    // b as rows, each row its own slot.
    std::vector<uint32_t> rows(b.size());
    for (std::size_t j = 0; j < b.size(); ++j) rows[j] = rowOf(b[j]);
    std::vector<uint32_t> identity(distinct.size() + 1);
    for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<uint32_t>(k);
    std::vector<uint64_t> vector(words);
    return lcsFromMasks(masks.data(), words, a.size(), rows.data(), rows.size(), identity.data(), vector.data());
}
