/*
 * Builds the report as CSV text: a header row, then one row per address entry of every item, in
 * item order and entry order, each row ending in CRLF. Every cell goes through appendField, so
 * each cell is quoted. A row's result is looked up in the result map by the entry's address, and a
 * default result is used when none is stored.
 */
#include "plain_report_csv.h"

#include "support/number_text.h"

namespace reference {

namespace {

// Wraps the field in double quotes and doubles every quote inside it, so a"b becomes "a""b". Once
// a cell is quoted, commas and line breaks in it need no other handling.
void appendField(std::string& row, const std::string& field) {
    row += '"';
    for (const char c : field) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += " | ";
        text += parts[i];
    }
    return text;
}

std::string alternates(const std::vector<Candidate>& candidates) {
    std::vector<std::string> parts;
    // Only the first five candidates are listed, in the order they are stored.
    for (size_t i = 0; i < candidates.size() && i < 5; ++i) {
        const Candidate& c = candidates[i];
        parts.push_back(formatHex(c.address) + " (score=" + formatFixed2(c.score) + ", " + c.method + ")");
    }
    return joined(parts);
}

} // namespace

std::string plainFormatReportCsv(const PortResult& result, const ReportEntryFilter& entryFilter) {
    std::string out =
        "tag,uniqueid,title,category,axis,src_address,dst_address,confidence,in_sequence,marked_na,evidence,"
        "alternates\r\n";
    const AddrResult unresolved;
    for (const XdfItem& item : result.items) {
        for (const AddressEntry& entry : item.entries) {
            // The filter holds pointers to entries, so it picks entries by identity, not by their
            // target address. With no filter, every entry is written.
            if (entryFilter && entryFilter->count(&entry) == 0) continue;
            const auto found = result.results.find(entry.address);
            const AddrResult& r = found == result.results.end() ? unresolved : found->second;
            // With confidence 8 the destination cell is left empty instead of formatted.
            const std::string fields[] = {
                item.tag,
                item.uniqueId,
                item.title,
                item.category,
                entry.axis,
                formatHex(entry.address),
                r.confidence == 8 ? std::string() : formatHex(r.dstAddress),
                confidenceLabel(r.confidence),
                r.inSequence ? "yes" : "no",
                r.notApplicable ? "yes" : "no",
                joined(r.notes),
                alternates(r.candidates),
            };
            for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
                if (i > 0) out += ',';
                appendField(out, fields[i]);
            }
            out += "\r\n";
        }
    }
    return out;
}

} // namespace reference
