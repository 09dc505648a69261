/*
 * Builds the console program's text and writes log lines: the banner, usage, the final written
 * line, a count of results per confidence code, and a sorted list of addresses left at code 8 with
 * the XDF entries that name them. The text builders only return strings. logToConsole and
 * writeFlushedLines do the writing and flush after each line, so output appears as it is produced
 * even when stdout is not a terminal.
 */
#include "cli_output.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <ostream>
#include <thread>

void logToConsole(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

// Writes each piece through its newline, flushing after every piece. A tail without a newline is
// still written. For "a\nb" it writes "a\n", flushes, then writes "b" and flushes. An empty text
// writes nothing.
void writeFlushedLines(std::ostream& out, const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        out.write(text.data() + start, static_cast<std::streamsize>(end - start));
        out.flush();
        start = end;
    }
}

// hardware_concurrency returns 0 when the count is unknown; 4 is used then.
unsigned hardwareThreadCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 4u : count;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " --xdf <src.xdf> --src-bin <src.bin> --src-lst <src.lst>\n"
           "           --dst-bin <dst.bin> --dst-lst <dst.lst>\n"
           "           --out-xdf <out.xdf> --out-report <report.csv>\n"
           "           [--auto] [--threads N]\n";
}

std::string bannerText(unsigned hardwareThreads) {
    return "Orvelle - high-performance strategy porting tool\nHardware threads available: " +
           std::to_string(hardwareThreads) + "\n\n";
}

std::string wroteLine(const std::string& outXdf, uint32_t updated, const std::string& outReport) {
    return "[6/6] Wrote " + outXdf + " (" + std::to_string(updated) + " addresses updated) and " + outReport + "\n";
}

// The header number comes from uniqueAddresses, while the per-label lines are counted over
// results. A std::map keyed by code prints the labels in ascending code order.
std::string confidenceSummaryText(const PortResult& result) {
    // Codes 0 to 9 keep their own order; everything else shares the "?" label.
    const uint64_t otherKey = 10;
    std::map<uint64_t, size_t> counts;
    for (const auto& entry : result.results) {
        const ConfidenceCode code = entry.second.confidence;
        // For example, code 12 is keyed 10, so it sorts after codes 0 to 9 and prints under "?".
        ++counts[code <= 9 ? code : otherKey];
    }
    std::string text = "\n=== Confidence summary (" + std::to_string(result.uniqueAddresses.size()) +
                       " unique addresses) ===\n";
    for (const auto& count : counts) {
        const char* label = count.first == otherKey ? "?" : confidenceLabel(static_cast<ConfidenceCode>(count.first));
        text += "  " + std::string(label) + ": " + std::to_string(count.second) + "\n";
    }
    return text;
}

// Collects results at code 8. They are sorted so the list comes out in ascending address order
// whatever order results iterates in.
std::vector<uint32_t> unresolvedAddresses(const PortResult& result) {
    std::vector<uint32_t> addresses;
    for (const auto& entry : result.results)
        if (entry.second.confidence == 8) addresses.push_back(entry.first);
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

// Returns an empty string when nothing is at code 8, so a caller can append it without checking.
std::string unresolvedListText(const PortResult& result) {
    const std::vector<uint32_t> addresses = unresolvedAddresses(result);
    if (addresses.empty()) return std::string();
    // One line per entry: entries of an address in item order, then entry order.
    std::map<uint32_t, std::string> entryLines;
    // operator[] pre-creates an empty line for each code-8 address, so the lookup below matches
    // only those. An address named by two entries gets two lines. An address named by no entry
    // adds no line but still counts in the header.
    for (uint32_t address : addresses) entryLines[address];
    for (const XdfItem& item : result.items)
        for (const AddressEntry& entry : item.entries) {
            const auto found = entryLines.find(entry.address);
            if (found != entryLines.end())
                found->second += "  " + formatHex(entry.address) + "  " + item.tag + "  \"" + item.title + "\"\n";
        }
    // The number is of addresses, not of entry lines.
    std::string text =
        "\n" + std::to_string(addresses.size()) + " address(es) could not be reconciled automatically:\n";
    for (const auto& lines : entryLines) text += lines.second;
    return text;
}

std::string closingHintText() {
    return "\nConsider using the GUI (orvelle_gui.exe) to review these manually.\n";
}
