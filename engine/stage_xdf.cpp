#include "port_stages.h"

// Placeholder until the XDF reader lands.
void runXdfStage(PortResult&, const PortInputs&, PortStageData& data, const LogCallback&) { (void)takeStepSeconds(data); }
