#pragma once
// The scoring loop of subroutine matching: for every source routine the list of
// its best-scoring destination routines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "matching/sub_matching.h"

// Bytes of a routine's start that the byte comparison reads at most.
constexpr std::size_t kByteWindow = 64;

// The destination profiles as the loop reads them, ranked by (length, index): so
// that the destinations the length gate lets through for a source have adjacent
// ranks, and their patterns and first bytes lie in one block of memory in that
// order. The pattern index is kept as a row of bits over the ranks for each
// pattern held by more destinations than a row has words; the others stay lists.
struct DestinationTable {
    std::vector<uint32_t> byRank;        // rank -> destination index
    std::vector<uint32_t> rankOf;        // destination index -> rank
    std::vector<uint32_t> lengths;       // the distinct destination lengths, ascending
    std::vector<uint32_t> firstRank;     // the first rank of each of them, then the count
    std::vector<uint32_t> patternStart;  // by rank, then the end: where its patterns lie in patterns
    std::vector<uint32_t> patterns;
    std::vector<uint8_t> window;         // kByteWindow bytes by rank, from the routine's start
    std::vector<uint8_t> windowBytes;    // by rank: how many of them the image holds
    uint32_t words = 0;                  // per row: ceil(destination count / 64)
    std::vector<int32_t> rowOf;          // by pattern id: its row, or -1
    std::vector<uint64_t> rows;
};

DestinationTable destinationTable(const PatternIndex& index, const std::vector<SubProfile>& dstProfiles,
                                  const std::vector<uint8_t>* dstImage);

// Everything one scoring loop reads, and the lists it writes (one per source profile).
struct SubScoringContext {
    const std::vector<SubProfile>& srcProfiles;
    const std::vector<SubProfile>& dstProfiles;
    const PatternIndex& index;
    uint32_t K;
    double tolerance;
    int32_t minShared;
    const std::vector<uint8_t>* srcImage;  // nullptr turns the byte comparison off
    const std::vector<uint8_t>* dstImage;
    const std::vector<bool>* skip;          // flags over srcProfiles, or nullptr
    const DestinationTable& table;
    std::vector<std::vector<SubCandidate>>& lists;
};

// Per-worker scratch of the scoring loop, reused from one source routine to the next.
struct SubScoringScratch {
    std::vector<int32_t> shared;      // by destination index; zero between calls
    std::vector<uint32_t> counted;    // destinations with a non-zero count
    std::vector<uint64_t> once;       // ranks sharing at least one pattern, as bits
    std::vector<uint64_t> twice;      // ... at least two
    std::vector<uint32_t> ranks;      // the ranks that share enough patterns and pass the gate
    std::vector<const uint32_t*> sequences;  // ... their patterns
    std::vector<uint32_t> lengths;    // ... their lengths
    std::vector<uint32_t> common;     // ... their common lengths with the source
    std::vector<uint32_t> slotOf;     // by pattern id: row of the source's masks; zero between calls
    std::vector<uint64_t> masks;      // row 0 is all zeros, then one row per distinct source pattern
    std::vector<uint64_t> vector;     // the LCS bit vector of the general case
    uint8_t sourceWindow[kByteWindow] = {};
    // Best reverse candidate of every destination among the sources this worker scored
    // (the higher score, equal scores by the lower source index), when asked for.
    bool trackReverse = false;
    std::vector<double> reverseScore;
    std::vector<uint32_t> reverseSource;  // kNoReverse when none
    SubScoringCounts counts;
};

// Loop body: computes and stores the list of source profile i.
void scoreOneSubroutine(const SubScoringContext& context, SubScoringScratch& scratch, uint32_t i);

// The candidate lists of every source profile, on parallelFor with the given thread
// count; with reverse, also the best source of every destination (kNoReverse when
// none), from every pair that was scored.
void runSubScoring(const std::vector<SubProfile>& srcProfiles, const std::vector<SubProfile>& dstProfiles,
                   const PatternIndex& index, uint32_t K, double tolerance, int32_t minShared,
                   const std::vector<uint8_t>* srcImage, const std::vector<uint8_t>* dstImage,
                   const std::vector<bool>* skip, uint32_t threads, std::vector<std::vector<SubCandidate>>& lists,
                   std::vector<uint32_t>* reverse, SubScoringCounts* counts);
