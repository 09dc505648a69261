#pragma once
// The user's decisions on addresses: how each one changes an AddrResult, and
// the texts they show and log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/records.h"
#include "review_rows.h"

struct ParsedAddress {
    bool accepted = false;
    uint32_t address = 0;
};
// Hex with an optional 0x/0X, surrounded by white space, at most 8 digits.
ParsedAddress parseAddressText(const std::string& text);

inline constexpr char kInvalidAddressMessage[] = "Enter a valid hex address (e.g. 14804 or 0x14804).";
inline constexpr char kNoCandidateYetMessage[] =
    "This address has no resolved candidate yet - use Preview/Apply Address instead.";
inline constexpr char kRunPortFirstMessage[] = "Run a port first.";
inline constexpr char kNoRowsSelectedMessage[] = "No rows selected in the grid.";

inline constexpr char kReasonApplyAddress[] = "user-entered manual address via GUI";
inline constexpr char kReasonUseAlternate[] = "user-selected alternate candidate via GUI";
inline constexpr char kReasonVerifyAsIs[] = "user-confirmed existing candidate via GUI review";
inline constexpr char kReasonUseAlternateMenu[] =
    "user-selected alternate candidate via GUI (context menu)";
inline constexpr char kReasonVerifyAsIsMenu[] =
    "user-confirmed existing candidate via GUI review (context menu)";
inline constexpr char kBatchConfirmNote[] = "batch-confirmed by user (Mark Selected Verified As-Is)";
inline constexpr char kBatchConfirmDetail[] = "batch-confirmed by user";
inline constexpr char kNotApplicableNote[] =
    "Manually marked NOT APPLICABLE by user - parameter presumed absent from the destination "
    "strategy; original candidate list preserved above for reference/restore.";

// The candidate a decision adds when no candidate has the decided address.
Candidate manualCandidate(uint32_t address, const std::string& detail);

// Makes the address MANUAL with this destination; the reason becomes the only
// note. Returns true when a manual candidate was put at the front.
bool applyManualDecision(AddrResult& addr, uint32_t address, const std::string& reason);

// Batch confirm of one row: false (nothing changed) for an unresolved row or
// one without a destination. *inserted tells whether the candidate list grew.
bool confirmAsIs(AddrResult& addr, bool* inserted);

// Batch not applicable of one row; the candidates stay for a later restore.
void markNotApplicable(AddrResult& addr);

struct BatchVerifyOutcome {
    uint32_t confirmed = 0;
    uint32_t skipped = 0;
};
// Applies the batch confirm to the rows at these grid indices, in order;
// indices outside the rows are ignored. Every selected row counts, also two
// rows of one address.
BatchVerifyOutcome verifyRows(PortResult& result, const std::vector<DisplayedRow>& rows,
                              const std::vector<int32_t>& indices);
// Marks the rows at these grid indices not applicable; returns how many.
uint32_t markRowsNotApplicable(PortResult& result, const std::vector<DisplayedRow>& rows,
                               const std::vector<int32_t>& indices);

std::string batchVerifyLogText(const BatchVerifyOutcome& outcome);
std::string notApplicableLogText(uint32_t marked);
