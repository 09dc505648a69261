#pragma once
// Length of the longest common subsequence of two sequences of integers by the
// bit-vector method: the positions of the first sequence are bits, and each
// element of the second advances one bit vector. It gives exactly what the
// table recurrence gives, in |b| * ceil(|a| / 64) word steps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Set bits of a 64-bit word, without relying on a processor instruction.
inline uint32_t bitCount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

inline uint32_t wordsFor(std::size_t n) { return static_cast<uint32_t>((n + 63) / 64); }

// Zero bits among the first n of a bit vector: the common length.
inline uint32_t commonLength(const uint64_t* vector, std::size_t n) {
    uint32_t ones = 0;
    const std::size_t full = n / 64;
    for (std::size_t w = 0; w < full; ++w) ones += bitCount(vector[w]);
    if (n % 64 != 0) ones += bitCount(vector[full] & ((1ull << (n % 64)) - 1));
    return static_cast<uint32_t>(n) - ones;
}

// One step V = (V + U) | (V - U), U = V & row, over the words of the vector, the
// addition carried from word to word.
inline void lcsStep(uint64_t* v, const uint64_t* row, uint32_t words) {
    uint64_t carry = 0;
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t x = v[w];
        const uint64_t u = x & row[w];
        const uint64_t partial = x + u;
        const uint64_t sum = partial + carry;
        carry = (partial < x) | (sum < partial);
        v[w] = sum | (x - u);
    }
}

// The masks of a sequence a of n elements: a row of words per distinct element,
// bit k set where a[k] is that element; row 0 is all zeros, for elements a lacks.
// slotOf maps each element of b to its row. vector has room for the words.
inline uint32_t lcsFromMasks(const uint64_t* masks, uint32_t words, std::size_t n, const uint32_t* b, std::size_t m,
                             const uint32_t* slotOf, uint64_t* vector) {
    if (n == 0 || m == 0) return 0;
    for (uint32_t w = 0; w < words; ++w) vector[w] = ~0ull;
    for (std::size_t j = 0; j < m; ++j) lcsStep(vector, masks + static_cast<std::size_t>(slotOf[b[j]]) * words, words);
    return commonLength(vector, n);
}

// lcsFromMasks for P sequences b[p] of length m[p] against the same masks of W
// words at once: the steps of different sequences do not depend on each other, so
// the processor overlaps them, where one alone would wait on every step.
template <uint32_t W, uint32_t P>
void lcsBatch(const uint64_t* masks, std::size_t n, const uint32_t* slotOf, const uint32_t* const* b,
              const uint32_t* m, uint32_t* out) {
    uint64_t v[P][W];
    uint32_t shortest = m[0];
    for (uint32_t p = 0; p < P; ++p) {
        for (uint32_t w = 0; w < W; ++w) v[p][w] = ~0ull;
        shortest = m[p] < shortest ? m[p] : shortest;
    }
    for (uint32_t j = 0; j < shortest; ++j)
        for (uint32_t p = 0; p < P; ++p) lcsStep(v[p], masks + static_cast<std::size_t>(slotOf[b[p][j]]) * W, W);
    for (uint32_t p = 0; p < P; ++p) {
        for (uint32_t j = shortest; j < m[p]; ++j) lcsStep(v[p], masks + static_cast<std::size_t>(slotOf[b[p][j]]) * W, W);
        out[p] = commonLength(v[p], n);
    }
}

// The masks of a sequence a for lcsStep: its distinct elements ascending, and a
// row of words per distinct element, row r + 1 with bit k set where a[k] is
// distinct[r]; row 0 stays zero, for the elements a lacks.
struct SequenceMasks {
    std::vector<uint32_t> distinct;
    std::vector<uint64_t> rows;
    uint32_t words = 0;
};
// Fills masks for a, reusing their storage.
void buildSequenceMasks(const std::vector<uint32_t>& a, SequenceMasks& masks);

// The row of an element in the masks; 0 for one that a lacks.
inline uint32_t maskRowOf(const SequenceMasks& masks, uint32_t element) {
    const std::vector<uint32_t>& distinct = masks.distinct;
    auto it = std::lower_bound(distinct.begin(), distinct.end(), element);
    return it != distinct.end() && *it == element ? static_cast<uint32_t>(it - distinct.begin() + 1) : 0;
}

uint32_t lcsLength(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
