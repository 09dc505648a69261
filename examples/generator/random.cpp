/*
 * Every value comes from one 64-bit state that is advanced by a fixed step and then mixed, so the
 * same seed gives the same sequence. The bounded helpers and forkRandom all draw through
 * nextRandom.
 */
#include "random.h"

namespace scenario {

uint64_t nextRandom(SplitMix64& rng) {
    rng.state += 0x9E3779B97F4A7C15ull;
    uint64_t z = rng.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t randomBelow(SplitMix64& rng, uint32_t bound) {
    if (bound == 0) return 0;
    return static_cast<uint32_t>(nextRandom(rng) % bound);
}

uint32_t randomBetween(SplitMix64& rng, uint32_t low, uint32_t high) {
    if (high <= low) return low;
    // For low 3 and high 5 this draws randomBelow(3), which gives 0..2, so the result is 3..5.
    return low + randomBelow(rng, high - low + 1);
}

bool randomPercent(SplitMix64& rng, uint32_t percent) { return randomBelow(rng, 100) < percent; }

SplitMix64 forkRandom(SplitMix64& rng, uint64_t salt) {
    SplitMix64 child;
    child.state = nextRandom(rng) ^ (salt * 0xD1B54A32D192ED03ull);
    return child;
}

} // namespace scenario
