#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/input_path.h"

namespace {

// What sizeInMemory gives: the size as a number, or the failure's text.
std::string outcome(uint64_t bytes, std::size_t limit) {
    try {
        return std::to_string(sizeInMemory(bytes, "in/src.lst", limit));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

struct SizeCase {
    uint64_t bytes;
    std::size_t limit;
    const char* expected;
};

TEST(SizeInMemory, SizesBeyondTheLimitAreRefusedWithThePath) {
    const SizeCase cases[] = {
        {0, 100, "0"},
        {100, 100, "100"},
        {101, 100, "file too large to read: in/src.lst"},
        // A 32-bit process: a file of 4 GiB and 16 bytes must not be read as 16 bytes.
        {0xFFFFFFFFull, 0xFFFFFFFFu, "4294967295"},
        {0x100000000ull, 0xFFFFFFFFu, "file too large to read: in/src.lst"},
        {0x100000010ull, 0xFFFFFFFFu, "file too large to read: in/src.lst"},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(outcome(c.bytes, c.limit), c.expected) << c.bytes << " of " << c.limit;
}

TEST(SizeInMemory, TheDefaultLimitIsWhatTheProcessCanAddress) {
    if (sizeof(std::size_t) < 8) {
        EXPECT_THROW(sizeInMemory(0x100000000ull, "x.xdf"), std::runtime_error);
    } else {
        EXPECT_EQ(sizeInMemory(0x100000010ull, "x.xdf"), static_cast<std::size_t>(0x100000010ull));
    }
}

} // namespace
