#pragma once
// Sequence-consistency tie-break and decisive-evidence promotion of REVIEW addresses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "evidence/sibling_axes.h"
#include "model/records.h"

// What the positional check found for one address.
struct TieExamination {
    bool eligible = false;  // REVIEW, at least two close candidates, an estimate
    uint32_t estimate = 0;
    size_t bestIndex = 0;
    double bestDistance = 1e18;
    size_t runnerUpIndex = 0;
    double runnerUpDistance = 1e18;
    bool decisive = false;
};

// Runs the positional check of one source address against the chosen map.
TieExamination examineTie(const PortResult& result, uint32_t address, const AnchorMap& chosen);

// Sweeps, adoption and note pass; returns the number of addresses adopted at least once.
int32_t sequenceTieBreak(PortResult& result);
std::string sequenceTieBreakLine(int32_t adopted);

// Raises REVIEW addresses whose first candidate has decisive code evidence to code 1;
// returns how many it raised.
int32_t decisivePromotion(PortResult& result);
std::string decisivePromotionLine(int32_t promoted);
