#include "port_stages.h"

// Placeholder until subroutine matching lands.
void runMatchingStage(PortResult&, PortStageData& data, const LogCallback&) { (void)takeStepSeconds(data); }
