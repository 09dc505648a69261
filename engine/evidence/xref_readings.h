#pragma once
// The readings of every reference that resolving a port's addresses carries over,
// made before the address loop. The references of one source routine share its
// routine pair's alignment and classified references, made once and dropped again.
#include <cstdint>
#include <vector>

#include "evidence/xref_transfer.h"
#include "model/port_stages.h"
#include "model/records.h"

// One reference carried over: the transferXref reading of an instruction of a source
// routine, as a weak or a hard reference, with the fields the resolution reads.
struct PortReading {
    uint32_t routine = 0;
    uint32_t instruction = 0;
    bool weak = false;
    bool found = false;
    bool conflict = false;
    uint32_t target = 0;
    uint32_t dstInstruction = 0;
    uint32_t altTarget = 0;
    uint32_t altInstruction = 0;
};

// One reference to an address that the resolution carries over.
struct CarriedRef {
    XRef ref;
    const SubMatch* match = nullptr;  // of ref.routine
    bool hard = false;                // symbolic or bracketed, else a bare immediate
};

// The references of linesReferencing(address, 3), in its order, whose routine is a
// "Sub" label of the source listing with a match.
std::vector<CarriedRef> carriedReferences(const PortResult& port, uint32_t address);
PortReading portReadingOf(uint32_t routine, uint32_t instruction, bool weak, const XrefReading& reading);

// Every reading that resolving port.uniqueAddresses needs, ascending by (routine,
// instruction, weak). The routines run on parallelFor with the given thread count,
// each writing only its own readings, so the list does not depend on the workers.
// The routines' pattern ids of step 2, when given, save making the patterns again.
std::vector<PortReading> preparePortReadings(const PortResult& port, uint32_t threads,
                                             const RoutinePatternIds* srcIds = nullptr,
                                             const RoutinePatternIds* dstIds = nullptr);
// The prepared reading of one reference, or nullptr.
const PortReading* findPortReading(const std::vector<PortReading>& readings, uint32_t routine, uint32_t instruction,
                                   bool weak);
