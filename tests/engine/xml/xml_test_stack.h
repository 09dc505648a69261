#pragma once
// Measures how far the call stack grows below the point where a probe was
// made, so that a test can tell a loop from a recursion over a deep tree.
#include <cstddef>
#include <cstdint>

namespace xmltest {

struct StackProbe {
    uintptr_t base = 0;
    size_t extent = 0;
};

// The frame address is the real stack, also where a sanitizer keeps locals elsewhere.
#define XMLTEST_FRAME() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))

inline void startProbe(StackProbe& probe, uintptr_t frame) {
    probe.base = frame;
    probe.extent = 0;
}

inline void sampleProbe(StackProbe& probe, uintptr_t frame) {
    const size_t distance = frame < probe.base ? probe.base - frame : frame - probe.base;
    if (distance > probe.extent) probe.extent = distance;
}

// Far less than what a recursion thousands of levels deep would use.
constexpr size_t kFlatStack = 64 * 1024;

} // namespace xmltest
