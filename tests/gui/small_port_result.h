#pragma once
// Hand-made port results for the review-window logic tests.
#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "model/records.h"

namespace smallport {

inline AddressEntry entryAt(uint32_t address, const std::string& axis = std::string()) {
    AddressEntry e;
    e.address = address;
    e.axis = axis;
    return e;
}

inline XdfItem itemOf(const std::string& tag, const std::string& title, const std::string& category,
                      std::vector<AddressEntry> entries) {
    XdfItem item;
    item.tag = tag;
    item.title = title;
    item.category = category;
    item.entries = std::move(entries);
    return item;
}

inline AddrResult resultOf(ConfidenceCode code, uint32_t dst) {
    AddrResult r;
    r.confidence = code;
    r.dstAddress = dst;
    return r;
}

inline Candidate candidateOf(uint32_t address, double score, const std::string& method) {
    Candidate c;
    c.address = address;
    c.score = score;
    c.method = method;
    return c;
}

// A listing built from raw lines the way the parser lays them out: a line
// "address:" marks a label, "address text" an instruction, anything else a
// header line without address.
struct RawSpec {
    enum Kind { Header, Label, Instruction } kind;
    uint32_t address;
    std::string text;
};

inline Listing listingOf(const std::vector<RawSpec>& specs) {
    Listing l;
    for (const RawSpec& s : specs) {
        RawLine raw;
        raw.address = s.address;
        raw.isLabel = s.kind == RawSpec::Label;
        if (s.kind == RawSpec::Instruction) {
            ListingLine line;
            line.address = s.address;
            line.rawLine = static_cast<uint32_t>(l.rawLines.size());
            l.lines.push_back(line);
        }
        l.lineStarts.push_back(static_cast<uint32_t>(l.text.size()));
        l.text += s.text + "\r\n";
        l.rawLines.push_back(raw);
    }
    buildLineIndex(l);
    return l;
}

}  // namespace smallport
