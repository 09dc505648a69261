#include "port_stages.h"

// Placeholder until the tie-break and promotion passes land.
void runTieBreakStages(PortResult&, PortStageData&, const LogCallback&) {}
