#pragma once
// The engine's single entry: one whole port.
#include "model/records.h"

PortResult runPort(const PortInputs& inputs, LogCallback log);
