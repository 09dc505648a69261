#include "port_stages.h"

// Placeholder until the fallback passes land.
void runFallbackStages(PortResult& result, PortStageData& data, const LogCallback&) {
    result.fallbackSeconds = takeStepSeconds(data);
}
