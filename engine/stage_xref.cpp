#include "port_stages.h"

// Placeholder until cross-reference resolution lands: every address stays UNRESOLVED.
void runXrefStage(PortResult& result, PortStageData& data, const LogCallback&) {
    for (uint32_t address : result.uniqueAddresses) result.results[address] = AddrResult();
    result.xrefSeconds = takeStepSeconds(data);
}
