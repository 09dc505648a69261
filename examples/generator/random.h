#pragma once
// Seeded pseudo-random numbers that come out the same with every compiler and
// standard library (splitmix64; no standard distributions).
#include <cstdint>

namespace scenario {

struct SplitMix64 {
    uint64_t state = 0;
};

uint64_t nextRandom(SplitMix64& rng);
// 0 .. bound-1; 0 when bound is 0.
uint32_t randomBelow(SplitMix64& rng, uint32_t bound);
// low .. high inclusive; low when high < low.
uint32_t randomBetween(SplitMix64& rng, uint32_t low, uint32_t high);
// True with the given chance in percent.
bool randomPercent(SplitMix64& rng, uint32_t percent);
// A generator of its own for one sub-task, so that adding draws elsewhere
// does not shift everything after it.
SplitMix64 forkRandom(SplitMix64& rng, uint64_t salt);

} // namespace scenario
