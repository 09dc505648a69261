/*
 * Builds the bit masks of a sequence and measures its longest common subsequence with another
 * through lcsFromMasks; maskRowOf binary-searches the sorted distinct list, so it is valid only on
 * masks that buildSequenceMasks has filled.
 */
#include "matching/lcs_bits.h"

#include <algorithm>

void buildSequenceMasks(const std::vector<uint32_t>& a, SequenceMasks& masks) {
    masks.distinct.assign(a.begin(), a.end());
    std::sort(masks.distinct.begin(), masks.distinct.end());
    masks.distinct.erase(std::unique(masks.distinct.begin(), masks.distinct.end()), masks.distinct.end());
    masks.words = wordsFor(a.size());
    const std::size_t words = masks.words;
    // One row more than the distinct elements, since row 0 stays zero for elements absent from a.
    // For a = {7, 3, 7}: distinct {3, 7}, row 1 has bit 1, row 2 has bits 0 and 2.
    masks.rows.assign((masks.distinct.size() + 1) * words, 0ull);
    for (std::size_t pos = 0; pos < a.size(); ++pos)
        masks.rows[maskRowOf(masks, a[pos]) * words + pos / 64] |= 1ull << (pos % 64);
}

uint32_t lcsLength(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Checked first: an empty a would give zero words and an empty bit vector.
    if (a.empty() || b.empty()) return 0;
    SequenceMasks masks;
    buildSequenceMasks(a, masks);
    // b as rows, each row its own slot.
    std::vector<uint32_t> rows(b.size());
    for (std::size_t j = 0; j < b.size(); ++j) rows[j] = maskRowOf(masks, b[j]);
    // rows already hold row numbers, so the slot table maps each row to itself.
    std::vector<uint32_t> identity(masks.distinct.size() + 1);
    for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<uint32_t>(k);
    std::vector<uint64_t> vector(masks.words);
    return lcsFromMasks(masks.rows.data(), masks.words, a.size(), rows.data(), rows.size(), identity.data(),
                        vector.data());
}
