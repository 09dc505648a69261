/*
 * Checks how parallelFor spreads indices over threads and how resolveThreadCount picks a thread
 * count. It covers empty and single-index runs, the one-thread inline path, and runs where every
 * index must run exactly once. In those runs each chunk of 64 indices must run on one thread in
 * ascending order. A failure must reach the caller only after every worker has ended. Trace
 * records which thread ran each index, a shared sequence counter records the global start order,
 * and perThread uses both to group the indices by thread afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/parallel_for.h"

namespace {

// Which thread ran each index, and in which order each thread ran its indices.
struct Trace {
    // Both vectors get one slot per index, so the body can write its slot without locking.
    explicit Trace(uint32_t count) : runs(count), owner(count) {}
    // Atomic so that an index run twice from two threads is counted rather than lost in a race.
    std::vector<std::atomic<int>> runs;
    std::vector<std::thread::id> owner;  // each slot written only by its own index
};

// The sequence number sits in the high 32 bits, so sorting the packed values sorts by start order,
// and the low 32 bits give back the index. For example, index 5 started third is stored as (2 <<
// 32) | 5.
std::map<std::thread::id, std::vector<uint32_t>> perThread(const Trace& trace, const std::vector<uint64_t>& order) {
    // order holds (sequence << 32 | index) as recorded; sort restores the global order per thread.
    std::map<std::thread::id, std::vector<uint32_t>> out;
    std::vector<uint64_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (uint64_t entry : sorted) {
        const uint32_t index = static_cast<uint32_t>(entry & 0xFFFFFFFFu);
        // operator[] makes a group the first time a thread appears, so the map's size is the
        // number of distinct threads used.
        out[trace.owner[index]].push_back(index);
    }
    return out;
}

} // namespace

TEST(ParallelFor, ResolvesTheThreadCount) {
    const unsigned hardware = std::thread::hardware_concurrency();
    // Zero asks for the hardware concurrency, with 4 as the fallback when the hardware reports 0.
    EXPECT_EQ(resolveThreadCount(0), hardware == 0 ? 4u : hardware);
    EXPECT_EQ(resolveThreadCount(1), 1u);
    EXPECT_EQ(resolveThreadCount(7), 7u);
}

TEST(ParallelFor, CountZeroRunsNothing) {
    // Covers the default (0), the inline count (1) and a larger pool.
    for (uint32_t threads : {0u, 1u, 8u}) {
        int calls = 0;
        parallelFor(0, [&calls](uint32_t) { ++calls; }, threads);
        EXPECT_EQ(calls, 0);
    }
}

TEST(ParallelFor, CountOneRunsOnTheCallingThread) {
    // A single index runs on the caller whatever the thread count, including 0.
    for (uint32_t threads : {0u, 1u, 2u, 8u}) {
        std::thread::id ranOn;
        parallelFor(1, [&ranOn](uint32_t i) {
            EXPECT_EQ(i, 0u);
            ranOn = std::this_thread::get_id();
        }, threads);
        EXPECT_EQ(ranOn, std::this_thread::get_id()) << threads;
    }
}

TEST(ParallelFor, OneThreadRunsInOrderInline) {
    std::vector<uint32_t> seen;
    const std::thread::id caller = std::this_thread::get_id();
    // With one thread no worker is used, so pushing to seen without a lock is fine and the order
    // must be exactly 0..199.
    parallelFor(200, [&](uint32_t i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        seen.push_back(i);
    }, 1);
    ASSERT_EQ(seen.size(), 200u);
    for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST(ParallelFor, EveryIndexOnceInAscendingChunks) {
    // Counts sit around the chunk size of 64. For 63, 65 and 129 the last chunk is partial, and 2
    // is well below one chunk.
    for (uint32_t count : {2u, 63u, 64u, 65u, 129u, 1000u}) {
        for (uint32_t threads : {0u, 2u, 3u, 8u}) {
            Trace trace(count);
            std::atomic<uint32_t> sequence{0};
            std::vector<uint64_t> order(count);
            parallelFor(count, [&](uint32_t i) {
                trace.runs[i].fetch_add(1);
                trace.owner[i] = std::this_thread::get_id();
                // Each order slot is written only by its own index, and the shared atomic hands
                // out unique sequence numbers.
                order[i] = (static_cast<uint64_t>(sequence.fetch_add(1)) << 32) | i;
            }, threads);
            for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(trace.runs[i].load(), 1) << count << "/" << threads;
            // Each chunk of 64 runs on one thread, in ascending order.
            for (uint32_t start = 0; start < count; start += 64) {
                const uint32_t end = std::min(start + 64, count);
                for (uint32_t i = start + 1; i < end; ++i) {
                    EXPECT_EQ(trace.owner[i], trace.owner[start]) << count << "/" << threads << " at " << i;
                    // A strictly rising sequence number within a chunk means the chunk's indices
                    // ran one after another in ascending order.
                    EXPECT_LT(order[i - 1] >> 32, order[i] >> 32) << count << "/" << threads << " at " << i;
                }
            }
            const auto threadsUsed = perThread(trace, order);
            // No more threads can take part than the resolved count or the number of indices. For
            // count 2 with 8 threads, that is at most 2.
            const uint32_t resolved = std::min(resolveThreadCount(threads), count);
            EXPECT_LE(threadsUsed.size(), static_cast<std::size_t>(resolved));
            if (count <= 64) {
                // A count of 64 or fewer is a single chunk, so exactly one thread runs it.
                EXPECT_EQ(threadsUsed.size(), 1u) << count << "/" << threads;  // one chunk only
            }
        }
    }
}

TEST(ParallelFor, WorkerFailureReachesTheCallerAfterTheJoins) {
    // Forty chunks across four threads; index 70 falls in the second chunk.
    const uint32_t count = 64 * 40;
    std::vector<std::atomic<int>> runs(count);
    std::atomic<int> active{0};
    try {
        parallelFor(count, [&](uint32_t i) {
            // active counts the bodies in progress, so zero after the catch shows no worker was
            // still running when the exception arrived.
            active.fetch_add(1);
            runs[i].fetch_add(1);
            if (i == 70) {
                active.fetch_sub(1);
                throw std::runtime_error("body failed at 70");
            }
            active.fetch_sub(1);
        }, 4);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "body failed at 70");
    }
    // Every worker has ended: nothing runs any more, and no index ran twice.
    EXPECT_EQ(active.load(), 0);
    // Indices after the failure may be skipped (zero runs), but none may run twice.
    for (uint32_t i = 0; i < count; ++i) EXPECT_LE(runs[i].load(), 1);
    EXPECT_EQ(runs[70].load(), 1);

    // The inline path passes the failure straight on and stops there.
    std::vector<uint32_t> seen;
    // With one thread the body runs inline, so the throw at 3 stops the loop and 4..9 never run.
    EXPECT_THROW(parallelFor(10, [&](uint32_t i) {
        seen.push_back(i);
        if (i == 3) throw std::logic_error("inline");
    }, 1),
                 std::logic_error);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(ParallelFor, EveryWorkerFailingRaisesOneFailure) {
    // Every index of all 8 chunks throws, and the caller still gets exactly one exception of the
    // thrown type.
    EXPECT_THROW(parallelFor(64 * 8, [](uint32_t i) { throw std::out_of_range(std::to_string(i)); }, 8),
                 std::out_of_range);
}
