/*
 * Builds the mapping report row by row into one string, with every field double-quoted and every
 * row ending in CRLF. formatReportCsv keeps the whole text; writeReportCsv hands each full chunk
 * to a SafeFile and commits it only after the last row, so a failure part way never reaches the
 * commit.
 */
#include "output/report_csv.h"

#include <string_view>

#include "support/number_text.h"
#include "support/safe_file.h"

namespace {

// Rows are gathered in one buffer and handed to the file in chunks of this
// size, so that the report is never held whole on its way out.
constexpr size_t kChunkBytes = 64 * 1024;

// The bytes inside a quoted field: every double quote written twice.
void appendQuotedBytes(std::string& out, std::string_view text) {
    size_t run = 0;
    // Each quote is copied and then written once more, so a"b becomes a""b.
    for (size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', quote + 1)) {
        out.append(text.data() + run, quote + 1 - run);
        out += '"';
        run = quote + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

void appendField(std::string& out, std::string_view field) {
    out += '"';
    appendQuotedBytes(out, field);
    out += '"';
}

void appendNotes(std::string& out, const std::vector<std::string>& notes) {
    out += '"';
    for (size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) out += " | ";
        appendQuotedBytes(out, notes[i]);
    }
    out += '"';
}

void appendAlternates(std::string& out, const std::vector<Candidate>& candidates) {
    out += '"';
    // At most the first five candidates, each written as its hex address, its score and its
    // method.
    for (size_t i = 0; i < candidates.size() && i < 5; ++i) {
        const Candidate& c = candidates[i];
        if (i > 0) out += " | ";
        out += formatHex(c.address);
        out += " (score=";
        out += formatFixed2(c.score);
        out += ", ";
        appendQuotedBytes(out, c.method);
        out += ')';
    }
    out += '"';
}

void appendRow(std::string& out, const XdfItem& item, const AddressEntry& entry, const AddrResult& r) {
    appendField(out, item.tag);
    out += ',';
    appendField(out, item.uniqueId);
    out += ',';
    appendField(out, item.title);
    out += ',';
    appendField(out, item.category);
    out += ',';
    appendField(out, entry.axis);
    out += ",\"";
    // The address fields skip escaping, as formatHex writes no quotes.
    out += formatHex(entry.address);
    out += "\",\"";
    // An UNRESOLVED record (8) leaves the destination field empty.
    if (r.confidence != 8) out += formatHex(r.dstAddress);
    out += "\",";
    appendField(out, confidenceLabel(r.confidence));
    out += r.inSequence ? ",\"yes\"," : ",\"no\",";
    out += r.notApplicable ? "\"yes\"," : "\"no\",";
    appendNotes(out, r.notes);
    out += ',';
    appendAlternates(out, r.candidates);
    out += "\r\n";
}

// Every row in order; a file, when given, takes each full chunk.
void writeRows(std::string& out, const PortResult& result, const ReportEntryFilter& entryFilter, SafeFile* file) {
    out +=
        "tag,uniqueid,title,category,axis,src_address,dst_address,confidence,in_sequence,marked_na,evidence,"
        "alternates\r\n";
    // Entries with no record use this default record: UNRESOLVED, empty destination, no notes and
    // no alternates.
    const AddrResult unresolved;
    for (const XdfItem& item : result.items) {
        for (const AddressEntry& entry : item.entries) {
            // The filter matches by pointer, so it must hold addresses of entries inside
            // result.items.
            if (entryFilter && entryFilter->count(&entry) == 0) continue;
            const auto found = result.results.find(entry.address);
            appendRow(out, item, entry, found == result.results.end() ? unresolved : found->second);
            // The buffer is flushed once it reaches the chunk size; a row can push it past, so a
            // chunk may run somewhat larger.
            if (file && out.size() >= kChunkBytes) {
                appendToSafeFile(*file, out.data(), out.size());
                out.clear();
            }
        }
    }
    if (file) {
        appendToSafeFile(*file, out.data(), out.size());
        out.clear();
    }
}

} // namespace

std::string formatReportCsv(const PortResult& result, const ReportEntryFilter& entryFilter) {
    std::string out;
    writeRows(out, result, entryFilter, nullptr);
    return out;
}

void writeReportCsv(const PortResult& result, const std::string& path, const ReportEntryFilter& entryFilter) {
    SafeFile file(path);
    std::string out;
    // Twice the chunk leaves room for the row that overshoots before a flush.
    out.reserve(kChunkBytes * 2);
    writeRows(out, result, entryFilter, &file);
    commitSafeFile(file);
}
