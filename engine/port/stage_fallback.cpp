/*
 * The last stage of a port: sibling propagation, the fallback and code-context passes, a second
 * propagation, then takeFirstCandidates, demoteSharedHighDestinations and markInSequence, logging
 * the counts.
 */
#include "evidence/sibling_axes.h"
#include "fallback/fallback_passes.h"
#include "model/port_stages.h"

void runFallbackStages(PortResult& result, PortStageData& data, const LogCallback& log) {
    FallbackCounts counts;
    counts.siblingPropagated += propagateSiblingAxes(result);

    runFallbackPass(result, FallbackInputs{data.dstDataLabels, data.expectedSize, data.tagOf, &data.dstDataLabelLines}, counts);

    const int32_t rescued = runCodeContextPass(result);
    if (rescued > 0) logLine(log, codeContextLine(rescued));

    const int32_t siblings = propagateSiblingAxes(result);
    if (siblings > 0) {
        logLine(log, secondSiblingLine(siblings));
        counts.siblingPropagated += siblings;
    }
    takeFirstCandidates(result);
    demoteSharedHighDestinations(result);
    // The timing is taken before markInSequence, so its time falls in no stage's seconds.
    result.fallbackSeconds = takeStepSeconds(data);

    logLine(log, fallbackSummaryLine(counts, result.fallbackSeconds));
    markInSequence(result);
}
