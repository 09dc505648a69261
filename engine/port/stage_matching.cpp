#include <string>

#include "listing/listing_queries.h"
#include "matching/sub_matching.h"
#include "model/port_stages.h"

namespace {

// Step 4 aligns matched routines by the same ids; the profiles themselves are freed here.
// Profiles come ascending by start, as step 4's lookup wants; a routine it does not
// find there has its patterns made again.
void keepRoutineIds(const std::vector<SubProfile>& profiles, RoutinePatternIds& out) {
    size_t total = 0;
    for (const SubProfile& profile : profiles) total += profile.patterns.size();
    out = RoutinePatternIds();
    out.starts.reserve(profiles.size());
    out.offsets.reserve(profiles.size() + 1);
    out.ids.reserve(total);
    for (const SubProfile& profile : profiles) {
        out.starts.push_back(profile.address);
        out.offsets.push_back(static_cast<uint32_t>(out.ids.size()));
        out.ids.insert(out.ids.end(), profile.patterns.begin(), profile.patterns.end());
    }
    out.offsets.push_back(static_cast<uint32_t>(out.ids.size()));
}

} // namespace

void runMatchingStage(PortResult& result, PortStageData& data, const LogCallback& log) {
    // One table for both listings, so that equal patterns get equal ids.
    PatternTable patterns;
    const std::vector<SubProfile> srcProfiles = buildSubProfiles(result.srcListing, "Sub", patterns);
    const std::vector<SubProfile> dstProfiles = buildSubProfiles(result.dstListing, "Sub", patterns);
    result.subMatches = matchSubroutines(srcProfiles, dstProfiles, result.srcBin, result.dstBin, data.threads);
    keepRoutineIds(srcProfiles, data.srcRoutineIds);
    keepRoutineIds(dstProfiles, data.dstRoutineIds);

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
