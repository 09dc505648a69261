#include <string>

#include "listing/listing_queries.h"
#include "matching/sub_matching.h"
#include "model/port_stages.h"

void runMatchingStage(PortResult& result, PortStageData& data, const LogCallback& log) {
    // One table for both listings, so that equal patterns get equal ids.
    PatternTable patterns;
    const std::vector<SubProfile> srcProfiles = buildSubProfiles(result.srcListing, "Sub", patterns);
    const std::vector<SubProfile> dstProfiles = buildSubProfiles(result.dstListing, "Sub", patterns);
    result.subMatches = matchSubroutines(srcProfiles, dstProfiles, result.srcBin, result.dstBin, data.threads);

    data.dstDataLabels.clear();
    for (const auto& entry : result.dstListing.labels)
        if (!isCodeLabel(entry.second.name) && entry.second.name != "RAW") data.dstDataLabels.push_back(entry.first);
    // The labels map is ordered, so the list is already ascending.

    result.matchSeconds = takeStepSeconds(data);

    std::size_t strict = 0;
    std::size_t relaxed = 0;
    std::size_t trusted = 0;
    for (const auto& entry : result.subMatches) {
        if (entry.second.pass == 1)
            ++strict;
        else
            ++relaxed;
        if (entry.second.trusted) ++trusted;
    }
    logLine(log, "[2/6] Matched subroutines: " + std::to_string(result.subMatches.size()) + " / " +
                     std::to_string(srcProfiles.size()) + " anchored (" + std::to_string(strict) + " strict + " +
                     std::to_string(relaxed) + " relaxed-fill, " + std::to_string(trusted) +
                     " passed the trust gate)  " + formatStepSeconds(result.matchSeconds));
    if (srcProfiles.empty())
        logLine(log, "WARNING: zero 'Sub_' labels found in the source listing - subroutine matching cannot run.");
}
