#include <algorithm>
#include <string>

#include "evidence/xref_resolution.h"
#include "model/port_stages.h"
#include "support/parallel_for.h"

namespace {

// Bytes an entry expects at its address; the products wrap like 32-bit signed numbers.
int32_t entryBytes(const AddressEntry& entry) {
    const int32_t perElement = std::max(entry.elementSizeBits / 8, 1);
    const uint32_t bytes = static_cast<uint32_t>(perElement) * static_cast<uint32_t>(entry.colCount) *
                           static_cast<uint32_t>(entry.rowCount);
    return static_cast<int32_t>(bytes);
}

void buildEntryMaps(const std::vector<XdfItem>& items, PortStageData& data) {
    data.expectedSize.clear();
    data.tagOf.clear();
    for (const XdfItem& item : items) {
        for (const AddressEntry& entry : item.entries) {
            const int32_t size = entryBytes(entry);
            auto inserted = data.expectedSize.emplace(entry.address, size);
            if (!inserted.second && size > inserted.first->second) inserted.first->second = size;
            data.tagOf.emplace(entry.address, item.tag);  // the first item's tag stays
        }
    }
}

} // namespace

void runXrefStage(PortResult& result, PortStageData& data, const LogCallback& log) {
    buildEntryMaps(result.items, data);
    for (uint32_t address : result.uniqueAddresses) result.results[address] = AddrResult();

    const uint32_t count = static_cast<uint32_t>(result.uniqueAddresses.size());
    std::vector<AddrResult> slots(count);
    // Many references share a routine pair: its alignment and classified references are made once.
    const std::vector<PortReading> readings =
        preparePortReadings(result, data.threads, &data.srcRoutineIds, &data.dstRoutineIds);
    data.srcRoutineIds = RoutinePatternIds();  // read once, freed before the results grow
    data.dstRoutineIds = RoutinePatternIds();
    // Many addresses look at the same labels near their candidates: their lines are read once.
    data.dstDataLabelLines = dataLabelShapeLines(result.dstListing, data.dstDataLabels);
    const ResolutionContext context{result,          data.expectedSize,       data.tagOf, data.dstDataLabels,
                                    data.dstDataLabelLines, slots, &readings};
    parallelFor(count, [&context](uint32_t i) { resolveAddressByCodeXrefs(context, i); }, data.threads);

    // Merged in index order on this thread, so the outcome does not depend on the workers.
    for (uint32_t i = 0; i < count; ++i) result.results[result.uniqueAddresses[i]] = std::move(slots[i]);
    result.xrefSeconds = takeStepSeconds(data);

    uint32_t high = 0;
    uint32_t verified = 0;
    uint32_t review = 0;
    uint32_t unresolved = 0;
    for (const auto& entry : result.results) {
        const ConfidenceCode code = entry.second.confidence;
        if (code == 9)
            ++verified;
        else if (isHighConfidence(code))
            ++high;
        else if (code == 8)
            ++unresolved;
        else
            ++review;
    }
    logLine(log, "[4/6] Code-xref resolution: " + std::to_string(high) + " high-confidence, " +
                     std::to_string(verified) + " auto-verified by data-pattern, " + std::to_string(review) +
                     " need review, " + std::to_string(unresolved) + " unresolved so far  " +
                     formatStepSeconds(result.xrefSeconds));
}
