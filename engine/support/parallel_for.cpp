/*
 * Gives the out-of-line thread-count rule that parallelWorkerCount calls; nonzero requests pass
 * through unchanged.
 */
#include "support/parallel_for.h"

uint32_t resolveThreadCount(uint32_t requested) {
    if (requested != 0) return requested;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware == 0 ? 4u : static_cast<uint32_t>(hardware);
}
