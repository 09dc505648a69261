#pragma once
// Carries one code reference from a source routine into its matched destination routine.
#include <cstdint>
#include <string>
#include <vector>

#include "evidence/sequence_alignment.h"
#include "listing/listing.h"
#include "matching/sub_matching.h"

// One data reference of one instruction of a classified list.
struct DataRef {
    uint32_t index = 0;        // position in the classified instruction list
    uint32_t instruction = 0;  // the instruction's address
    std::string kind;          // "Table" or "Func" (non-code label prefix), or "Data" (bracketed)
    uint32_t target = 0;
};

// The reference that one destination instruction carries.
struct RefTarget {
    std::string kind;  // non-code label prefix, "Data" or "Raw"
    uint32_t target = 0;
    bool raw = false;  // a bare immediate
};

// How one source reference reads in the destination routine.
struct XrefReading {
    bool found = false;
    RefTarget ref;
    uint32_t dstInstruction = 0;
    bool conflict = false;        // ordinal and positional readings name different targets
    uint32_t altTarget = 0;       // the positional reading when conflict is set
    uint32_t altInstruction = 0;
};

std::vector<DataRef> classifyRefs(const Listing& listing, const std::vector<uint32_t>& instructions);
bool refOfInstruction(const Listing& listing, uint32_t instruction, bool allowRaw, RefTarget& ref);

// One (source routine, destination routine) pair as every transfer through it reads
// it. It depends on the two routines only, so a port prepares it once for all the
// references made from the source routine.
struct TransferPair {
    std::vector<uint32_t> srcAddresses;  // instruction addresses of each routine
    std::vector<uint32_t> dstAddresses;
    std::vector<int32_t> mapping;        // alignSequences of the two routines' patterns
    std::vector<DataRef> srcRefs;        // classifyRefs of each routine's instructions
    std::vector<DataRef> dstRefs;
};

// What a worker keeps from one pair to the next; neither part changes what a pair holds.
struct TransferScratch {
    AlignmentTable alignment;
    PatternTable patterns;  // only equal ids matter, never their values
};

// srcRoutine and dstRoutine must be label addresses of their listings. Pattern ids of
// both routines from one table, when given, stand in for their patterns.
TransferPair prepareTransferPair(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                                 uint32_t dstRoutine, TransferScratch& scratch,
                                 const std::vector<uint32_t>* srcIds = nullptr,
                                 const std::vector<uint32_t>* dstIds = nullptr);
// The reading of transferXref, through the pair prepared for its two routines.
XrefReading transferThroughPair(const Listing& srcListing, const Listing& dstListing, const TransferPair& pair,
                                uint32_t srcInstruction, bool tryNeighbours);

// srcRoutine and dstRoutine must be label addresses of their listings.
XrefReading transferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                         uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours);
XrefReading transferXref(const Listing& srcListing, const Listing& dstListing, uint32_t srcRoutine,
                         uint32_t dstRoutine, uint32_t srcInstruction, bool tryNeighbours,
                         TransferScratch& scratch);
