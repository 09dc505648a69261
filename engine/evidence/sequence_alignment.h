#pragma once
// Aligns two routines' pattern sequences by longest common subsequence: every source
// index gets a destination index.
#include <cstdint>
#include <string>
#include <vector>

#include "matching/lcs_bits.h"

// Reusable store of the backtrack's bit columns, so a worker that aligns many routine
// pairs does not allocate a fresh table for each.
struct AlignmentTable {
    std::vector<uint64_t> columns;
    SequenceMasks masks;  // of the source sequence
};

// Destination index of every source index, by longest common subsequence of the patterns.
std::vector<int32_t> alignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b);
std::vector<int32_t> alignSequences(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                    AlignmentTable& table);
// The same alignment of two sequences of pattern ids (equal ids are equal patterns).
std::vector<int32_t> alignPatternIds(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                     AlignmentTable& table);
