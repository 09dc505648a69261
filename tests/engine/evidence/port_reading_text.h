#pragma once
// One line per prepared reading, so that lists of readings compare as texts.
#include <cstdio>
#include <string>

#include "evidence/xref_readings.h"

inline std::string describe(const PortReading& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%x@%x weak=%d found=%d conflict=%d target=%x at=%x alt=%x altAt=%x", r.instruction,
                  r.routine, r.weak ? 1 : 0, r.found ? 1 : 0, r.conflict ? 1 : 0, r.target, r.dstInstruction,
                  r.altTarget, r.altInstruction);
    return buf;
}
