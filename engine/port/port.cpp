/*
 * Runs the six stage calls in fixed order on one PortResult, each reading what earlier ones stored
 * there and in the shared PortStageData.
 */
#include "port/port.h"

#include "model/port_stages.h"

PortResult runPort(const PortInputs& inputs, LogCallback log) {
    PortResult result;
    PortStageData data;
    data.threads = inputs.threads;
    data.lastTick = stepClockNow();
    runListingStage(result, inputs, data, log);
    runMatchingStage(result, data, log);
    runXdfStage(result, inputs, data, log);
    runXrefStage(result, data, log);
    runTieBreakStages(result, data, log);
    runFallbackStages(result, data, log);
    return result;
}
