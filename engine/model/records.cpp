/*
 * Helpers every stage shares: text for confidence codes, which codes count as high, and an
 * ordering of candidates that weighs the match method before the score. compareCandidates is a
 * strict less-than for sorting, best candidate first; formatHex and logLine serve the report and
 * the log lines.
 */
#include "model/records.h"

#include <algorithm>

const char* confidenceLabel(ConfidenceCode code) {
    static const char* const labels[] = {
        "HIGH (code-xref, multi-agree)",
        "HIGH (code-xref, single-source)",
        "HIGH (code-xref, majority)",
        "REVIEW (conflicting/weak evidence)",
        "HIGH (sibling-axis propagation)",
        "MEDIUM (weak evidence + content/size match)",
        "LOW (interpolated, unverified)",
        "MANUAL (user-verified)",
        "UNRESOLVED",
        "HIGH (data-pattern confirmed)",
    };
    // Codes 0 to 9 index the table, so code 8 reads UNRESOLVED; any other code gives "?".
    return code < 10 ? labels[code] : "?";
}

bool isHighConfidence(ConfidenceCode code) {
    // The five HIGH labels (0, 1, 2, 4, 9) plus MANUAL (7); REVIEW, MEDIUM, LOW and UNRESOLVED are
    // not high.
    return code == 0 || code == 1 || code == 2 || code == 4 || code == 7 || code == 9;
}

static bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

int32_t methodRank(const Candidate& candidate) {
    const std::string& m = candidate.method;
    if (m == "manual" || m == "sibling") return 0;
    if (m == "xref-hard-trusted") return 1;
    if (startsWith(m, "instruction-pattern-aligned")) return 1;
    if (m.find("code-context-rescue") != std::string::npos) return 1;
    // The rank rests on the best hard evidence: a best matchScore of 0.6 gives 2 and 0.5 gives 5;
    // with no hard evidence best stays 0.0, so 5.
    if (m == "xref-hard-untrusted") {
        double best = 0.0;
        for (const EvidenceItem& e : candidate.evidence)
            if (e.hard) best = std::max(best, e.matchScore);
        return best >= 0.55 ? 2 : 5;
    }
    if (m == "instruction-pattern-global-unique") return 2;
    if (m == "xref-weak") return 3;
    if (m == "content-search-wide") return 4;
    if (m == "interpolated-snap") return 5;
    if (m == "interpolated-raw") return 6;
    // Any method not named above ranks with xref-weak.
    return 3;
}

bool compareCandidates(const Candidate& a, const Candidate& b) {
    const int32_t ra = methodRank(a);
    const int32_t rb = methodRank(b);
    if (ra != rb) return ra < rb;
    return a.score > b.score;
}

std::string formatHex(uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    char buf[8];
    int n = 0;
    do {
        buf[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string out = "0x";
    while (n > 0) out += buf[--n];
    return out;
}

void logLine(const LogCallback& callback, const std::string& line) {
    if (callback) callback(line);
}
