/*
 * Builds the window title and log-panel texts around a build stamp, and sums a port result into
 * the counts behind the closing message. countPortResults puts each address in exactly one
 * confidence bucket and counts its three flags separately. anyResolved then picks between the
 * summary and the zero-resolved warning.
 */
#include "log_text.h"

std::string buildStampFrom(const std::string& date, const std::string& time) {
    // The compiler pads a one-digit day with a blank ("Sep  7 2026"); the stamp
    // separates its parts by one blank.
    std::string compact;
    // Only a blank that follows a blank is dropped, so a leading blank stays and any run of blanks
    // shrinks to one.
    for (char c : date) {
        if (c == ' ' && !compact.empty() && compact.back() == ' ') continue;
        compact += c;
    }
    return compact + " " + time;
}

// __DATE__ and __TIME__ are fixed when this file is compiled, so the stamp changes only when it is
// rebuilt.
std::string buildStamp() { return buildStampFrom(__DATE__, __TIME__); }

std::string windowTitle(const std::string& stamp) {
    return "Orvelle - XDF Strategy Porting Tool  [build " + stamp + "]";
}

std::string logIntroText(const std::string& stamp) {
    return "Orvelle build " + stamp + "\r\n" +
           "Pick the five input files above, then click \"Run Port\".\r\n"
           "Right-click a grid row for batch actions (verify / mark not applicable).\r\n"
           "Select text in any code pane and right-click to Search in Source or\r\n"
           "Search in Destination - both sides have their own independent Find bar.\r\n";
}

PortCounts countPortResults(const PortResult& result) {
    PortCounts counts;
    for (const auto& entry : result.results) {
        const AddrResult& r = entry.second;
        // The flags below are counted apart from the buckets, so one address can add to
        // inSequence, promoted and wideSearch as well as to its bucket.
        switch (r.confidence) {
        case 9: ++counts.pattern; break;
        case 0:
        case 1:
        case 2:
        case 4:
        case 7: ++counts.high; break;
        case 8: ++counts.unresolved; break;
        default: ++counts.other; break;
        }
        if (r.inSequence) ++counts.inSequence;
        if (r.promoted) ++counts.promoted;
        if (r.wideSearch) ++counts.wideSearch;
    }
    return counts;
}

// Unresolved addresses are left out, so an empty result also gives false.
bool anyResolved(const PortCounts& counts) { return counts.pattern + counts.high + counts.other > 0; }

std::string portSummaryText(const PortCounts& c) {
    return "Porting complete: " + std::to_string(c.pattern) + " row(s) auto-verified by data-pattern, " +
           std::to_string(c.promoted) + " row(s) auto-promoted from REVIEW to HIGH, " +
           std::to_string(c.wideSearch) + " rescued via wide content search, " + std::to_string(c.inSequence) +
           " sequence-consistent (light green). Review remaining MEDIUM/LOW/REVIEW rows below.";
}

std::string zeroResolvedText(const PortCounts& c) {
    return "Porting complete, but ZERO addresses resolved (all " + std::to_string(c.unresolved) +
           " are UNRESOLVED).\n\nCheck the log panel above for a 'WARNING: zero instruction lines parsed' message.";
}

std::string warningText(const std::string& text) { return "WARNING: " + text; }
