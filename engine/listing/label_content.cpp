/*
 * Measures how many bytes at a data label to compare and scores how many of them agree between two
 * images.
 */
#include "listing/label_content.h"

#include <algorithm>

int32_t labelSize(const LabelInfo& label, int32_t expected) {
    return label.hasEnd ? static_cast<int32_t>(label.end - label.address) : expected;
}

int32_t labelCompareLength(const LabelInfo& label, int32_t expected) {
    const int32_t size = labelSize(label, expected);
    // E.g. expected 16: size 0 gives 16, size 100 gives 16, size 1 gives 1 then 2.
    const int32_t n = std::min(size > 0 ? size : expected, expected);
    return std::max(std::min(n, 64), 2);
}

double byteContentScore(const std::vector<uint8_t>& srcBin, uint32_t srcAddress, const std::vector<uint8_t>& dstBin,
                        uint32_t dstAddress, int32_t n) {
    if (n <= 0) return 0.0;
    const uint64_t count = static_cast<uint64_t>(n);
    // Summed in 64 bits, so an address near the top cannot wrap past the size check.
    if (static_cast<uint64_t>(srcAddress) + count > srcBin.size()) return 0.0;
    if (static_cast<uint64_t>(dstAddress) + count > dstBin.size()) return 0.0;
    int32_t equal = 0;
    for (uint64_t i = 0; i < count; ++i)
        if (srcBin[srcAddress + i] == dstBin[dstAddress + i]) ++equal;
    return static_cast<double>(equal) / static_cast<double>(n);
}
