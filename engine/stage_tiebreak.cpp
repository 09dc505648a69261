/*
 * Runs sequence tie-break, then decisive promotion, on the result, logging each outcome.
 */
#include "port_stages.h"
#include "sequence_tiebreak.h"

void runTieBreakStages(PortResult& result, PortStageData&, const LogCallback& log) {
    logLine(log, sequenceTieBreakLine(sequenceTieBreak(result)));
    logLine(log, decisivePromotionLine(decisivePromotion(result)));
}
