#pragma once
// Byte comparison of a source address with a destination data label, shared by the
// fallback searches.
#include <cstdint>
#include <vector>

#include "listing/listing.h"

// The label's size: end minus address when it has an end, else the expected size.
int32_t labelSize(const LabelInfo& label, int32_t expected);
// Bytes to compare at a label: its size (the expected size when that is not above 0)
// capped by the expected size, then kept within 2 to 64.
int32_t labelCompareLength(const LabelInfo& label, int32_t expected);
// Share of the n bytes from srcAddress in srcBin that equal those from dstAddress in
// dstBin; 0 when either run leaves its image.
double byteContentScore(const std::vector<uint8_t>& srcBin, uint32_t srcAddress, const std::vector<uint8_t>& dstBin,
                        uint32_t dstAddress, int32_t n);
