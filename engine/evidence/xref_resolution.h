#pragma once
// Resolves one source address through the code that references it, carried across the
// subroutine matches, and grades the outcome.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "evidence/data_pattern.h"
#include "evidence/xref_readings.h"
#include "model/records.h"

// What every resolution reads (shared, never written during the loop) and the slots it writes.
struct ResolutionContext {
    const PortResult& port;
    const std::unordered_map<uint32_t, int32_t>& expectedSize;
    const std::unordered_map<uint32_t, std::string>& tagOf;
    const std::vector<uint32_t>& dstDataLabels;
    const std::vector<ShapeLines>& dataLabelLines;  // dataLabelShapeLines of dstDataLabels
    std::vector<AddrResult>& slots;  // one per element of port.uniqueAddresses
    // preparePortReadings of the port; without them each reference is carried over on its own.
    const std::vector<PortReading>* readings = nullptr;
};

// Resolves port.uniqueAddresses[index] and writes only slots[index].
void resolveAddressByCodeXrefs(const ResolutionContext& context, uint32_t index);
