/*
 * Runs sequence tie-break, then decisive promotion, on the result, logging each outcome.
 */
#include "evidence/sequence_tiebreak.h"
#include "model/port_stages.h"

void runTieBreakStages(PortResult& result, PortStageData&, const LogCallback& log) {
    logLine(log, sequenceTieBreakLine(sequenceTieBreak(result)));
    logLine(log, decisivePromotionLine(decisivePromotion(result)));
}
