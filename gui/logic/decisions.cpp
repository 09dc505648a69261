/*
 * Parses addresses the user types and applies the user's decisions to AddrResult records: a manual
 * address, a batch confirm of the current destination, or a not-applicable mark. Each decision
 * records itself through confidence, dstAddress and notes. A manual candidate goes to the front of
 * the candidate list only when no candidate already has the decided address. The batch functions
 * map grid indices to rows and rows to AddrResults through findAddrResult, then count what they
 * did for the log texts.
 */
#include "decisions.h"

#include <algorithm>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hasCandidateAt(const AddrResult& addr, uint32_t address) {
    return std::any_of(addr.candidates.begin(), addr.candidates.end(),
                       [address](const Candidate& c) { return c.address == address; });
}

// Gives null for an index outside the rows, a row with no entry, or an entry that findAddrResult
// does not find.
AddrResult* resultOfRow(PortResult& result, const std::vector<DisplayedRow>& rows, int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    const AddressEntry* entry = rows[static_cast<std::size_t>(index)].entry;
    return entry ? findAddrResult(result, entry->address) : nullptr;
}

}  // namespace

ParsedAddress parseAddressText(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    // The prefix is dropped before the length check, so "0x" alone is rejected, and the 8-digit
    // limit keeps the value within uint32_t. Example: " 0x14804 " gives 0x14804.
    if (end - begin >= 2 && text[begin] == '0' && (text[begin + 1] == 'x' || text[begin + 1] == 'X'))
        begin += 2;
    ParsedAddress parsed;
    if (begin == end || end - begin > 8) return parsed;
    uint32_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) return parsed;
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    parsed.accepted = true;
    parsed.address = value;
    return parsed;
}

Candidate manualCandidate(uint32_t address, const std::string& detail) {
    Candidate c;
    c.address = address;
    c.score = 1.0;
    c.method = "manual";
    c.detail = detail;
    c.sequenceConsistent = false;
    return c;
}

bool applyManualDecision(AddrResult& addr, uint32_t address, const std::string& reason) {
    // All fields are set before the duplicate check. A decision on an address that already has a
    // candidate still changes the destination, confidence and notes, and only skips the insert.
    addr.dstAddress = address;
    addr.confidence = 7;
    addr.notes.assign(1, reason);
    addr.notApplicable = false;
    if (hasCandidateAt(addr, address)) return false;
    addr.candidates.insert(addr.candidates.begin(), manualCandidate(address, reason));
    return true;
}

bool confirmAsIs(AddrResult& addr, bool* inserted) {
    if (inserted) *inserted = false;
    // Confidence 8 is what markNotApplicable sets. Unlike applyManualDecision, this appends its
    // note, so confirming one row twice adds the note twice.
    if (addr.confidence == 8 || addr.dstAddress == 0) return false;
    addr.confidence = 7;
    addr.notes.push_back(kBatchConfirmNote);
    if (!hasCandidateAt(addr, addr.dstAddress)) {
        addr.candidates.insert(addr.candidates.begin(),
                               manualCandidate(addr.dstAddress, kBatchConfirmDetail));
        if (inserted) *inserted = true;
    }
    return true;
}

void markNotApplicable(AddrResult& addr) {
    addr.notApplicable = true;
    addr.confidence = 8;
    addr.dstAddress = 0;
    addr.notes.push_back(kNotApplicableNote);
}

BatchVerifyOutcome verifyRows(PortResult& result, const std::vector<DisplayedRow>& rows,
                              const std::vector<int32_t>& indices) {
    BatchVerifyOutcome outcome;
    for (int32_t index : indices) {
        // An index outside the rows counts as neither confirmed nor skipped. A row without an
        // AddrResult, or one that confirmAsIs refuses, counts as skipped.
        if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) continue;
        AddrResult* addr = resultOfRow(result, rows, index);
        if (addr && confirmAsIs(*addr, nullptr))
            ++outcome.confirmed;
        else
            ++outcome.skipped;
    }
    return outcome;
}

uint32_t markRowsNotApplicable(PortResult& result, const std::vector<DisplayedRow>& rows,
                               const std::vector<int32_t>& indices) {
    uint32_t marked = 0;
    for (int32_t index : indices) {
        // A repeated index marks and counts the same row again, appending the note once more each
        // time.
        AddrResult* addr = resultOfRow(result, rows, index);
        if (!addr) continue;
        markNotApplicable(*addr);
        ++marked;
    }
    return marked;
}

std::string batchVerifyLogText(const BatchVerifyOutcome& outcome) {
    std::string text = "Batch verify complete: " + std::to_string(outcome.confirmed) +
                       " row(s) confirmed";
    // Example: 3 confirmed and 1 skipped give "Batch verify complete: 3 row(s) confirmed, 1
    // unresolved row(s) skipped (nothing to confirm)."
    if (outcome.skipped > 0)
        text += ", " + std::to_string(outcome.skipped) +
                " unresolved row(s) skipped (nothing to confirm)";
    return text + ".";
}

std::string notApplicableLogText(uint32_t marked) {
    return "Marked " + std::to_string(marked) +
           " row(s) as Not Applicable - now under UNRESOLVED and excluded from the "
           "exported Ported XDF (original candidates preserved for restore via \"Use Selected "
           "Alternate\").";
}
