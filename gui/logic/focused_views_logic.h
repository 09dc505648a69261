#pragma once
// What the focused-row views show: alternates lines, call-site and
// match-quality lines, the listing line of an address and how to centre it.
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_queries.h"
#include "model/records.h"

// One line of the alternates list.
std::string alternateLineText(const Candidate& candidate);

// The notes of the automatic checks, joined by "  |  "; empty when none.
std::string autoCheckNotes(const AddrResult& addr);

// The match-quality line of one evidence item.
std::string matchQualityText(const EvidenceItem& item);

inline constexpr char kNoMatchQualityText[] = "Match quality: n/a";

// What one calling-code pane is asked to do.
struct PaneMove {
    bool touch = false;    // false: the pane stays where it is
    bool reset = false;    // true: caret to the start, scrolled to the top
    uint32_t address = 0;  // otherwise: highlight the line of this address
};

// Everything showCandidateCallSite puts on screen for the previewed candidate.
struct CallSiteView {
    std::string callSiteLine;
    std::string matchQualityLine;
    PaneMove srcCallingPane;
    PaneMove dstCallingPane;
};

// Clamps callSiteIndex and dstCodeRefIndex into their lists (out-of-range
// becomes 0) and describes the views. focused and previewed may be null.
CallSiteView candidateCallSiteView(const AddrResult* focused, const Candidate* previewed,
                                   int32_t& callSiteIndex, const std::vector<CodeRef>& srcCodeRefs,
                                   const std::vector<CodeRef>& dstCodeRefs,
                                   int32_t& dstCodeRefIndex);

// (index + step + count) mod count, with step +1 forward and -1 back; 0 for an
// empty list or an index outside it.
int32_t cyclicStep(int32_t index, std::size_t count, bool forward);

enum class CallSiteStepKind { None, Evidence, DestinationRefs, SourceRefs };

// Steps the index that "< Site" / "Site >" act on and says which one it was.
CallSiteStepKind stepCallSiteIndices(const Candidate* previewed, int32_t& callSiteIndex,
                                     const std::vector<CodeRef>& dstCodeRefs,
                                     int32_t& dstCodeRefIndex,
                                     const std::vector<CodeRef>& srcCodeRefs,
                                     int32_t& srcCodeRefIndex, bool forward);

// The call-site line while stepping through the source references only.
std::string sourceCallSiteText(int32_t srcCodeRefIndex, std::size_t count);

// Index into srcCodeRefs that showSourceCodeRef uses (0 when outside the list).
int32_t clampedRefIndex(int32_t index, std::size_t count);

// The character range a pane selects for an address: the raw line of its
// instruction, or of the nearest lower one, or line 0.
struct LineSelection {
    bool empty = true;  // the listing has no raw lines: select (0, 0)
    uint32_t line = 0;
    uint32_t start = 0;
    uint32_t end = 0;
};
LineSelection addressLineSelection(const Listing& listing, uint32_t address);

// Line height of a pane's font; 16 without a device context or below 1.
int32_t paneLineHeight(bool haveDc, int32_t tmHeight, int32_t tmExternalLeading);
// First visible line that puts the line in the middle of a pane of this
// client height, never below 0.
int32_t centredFirstLine(int32_t line, int32_t clientHeight, int32_t lineHeight);
