#pragma once
// Runs body(i) for i in [0, count) on several threads, handing out chunks of 64 indices.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

// Thread count for a request: 0 means the hardware count, or 4 when it is unknown.
uint32_t resolveThreadCount(uint32_t requested);

namespace parallel_detail {
constexpr uint32_t kChunk = 64;

template <typename Body>
void parallelForWorker(uint32_t worker, std::atomic<uint32_t>& next, uint32_t count, const Body& body,
                       std::atomic<bool>& failed, std::exception_ptr& failure) {
    try {
        for (;;) {
            if (failed.load()) return;  // the caller discards everything once one index failed
            const uint32_t start = next.fetch_add(kChunk);
            if (start >= count) return;
            const uint32_t end = std::min<uint64_t>(static_cast<uint64_t>(start) + kChunk, count);
            for (uint32_t i = start; i < end; ++i) body(worker, i);
        }
    } catch (...) {
        failure = std::current_exception();
        failed.store(true);
    }
}
} // namespace parallel_detail

// How many workers a loop over count indices runs: never more than there are indices.
inline uint32_t parallelWorkerCount(uint32_t count, uint32_t threads) {
    return std::max<uint32_t>(std::min(resolveThreadCount(threads), count), 1u);
}

// Every index runs exactly once, as body(worker, i) with worker in
// [0, parallelWorkerCount(count, threads)), so that each worker can keep scratch
// of its own; which worker runs which index is not fixed. A failure of the body
// is raised here after every worker has been joined. The body must be callable
// from several threads at once.
template <typename Body>
void parallelForWorkers(uint32_t count, Body body, uint32_t threads) {
    if (count == 0) return;
    threads = parallelWorkerCount(count, threads);
    if (threads <= 1) {
        for (uint32_t i = 0; i < count; ++i) body(0u, i);
        return;
    }
    std::atomic<uint32_t> next{0};
    std::atomic<bool> failed{false};
    // One slot per worker: each writes only its own.
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    std::exception_ptr startFailure;
    const Body& shared = body;
    for (uint32_t t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(parallel_detail::parallelForWorker<Body>, t, std::ref(next), count,
                                 std::cref(shared), std::ref(failed), std::ref(failures[t]));
        } catch (...) {
            startFailure = std::current_exception();
            failed.store(true);
            break;
        }
    }
    for (std::thread& worker : workers) worker.join();
    if (startFailure) std::rethrow_exception(startFailure);
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The same as parallelForWorkers for a body that needs no worker of its own.
template <typename Body>
void parallelFor(uint32_t count, Body body, uint32_t threads) {
    parallelForWorkers(
        count, [&body](uint32_t, uint32_t i) { body(i); }, threads);
}
