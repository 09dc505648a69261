/*
 * Builders for the records the neighbour and fallback tests feed to the passes. candidate and
 * record fill only the fields they are given, item gives a tag and a run of addressed entries, and
 * put stores a record while keeping the port's sorted address list in step.
 */
#pragma once
// Small hand-made listings and records for the neighbour and fallback pass tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/listing/listing_text.h"
#include "listing/listing.h"
#include "model/records.h"
#include "test_support.h"

namespace neighbour {

inline Candidate candidate(uint32_t address, double score, const std::string& method = "xref-weak",
                           const std::string& detail = std::string()) {
    Candidate c;
    c.address = address;
    c.score = score;
    c.method = method;
    c.detail = detail;
    return c;
}

inline AddrResult record(ConfidenceCode code, uint32_t dst, std::vector<Candidate> candidates = {}) {
    AddrResult r;
    r.confidence = code;
    r.dstAddress = dst;
    r.candidates = std::move(candidates);
    return r;
}

inline XdfItem item(const std::string& tag, const std::vector<uint32_t>& addresses) {
    XdfItem it;
    it.tag = tag;
    for (size_t i = 0; i < addresses.size(); ++i) {
        AddressEntry e;
        // Only the first entry gets the empty axis and the second gets x; the third and every
        // later entry are all named y.
        e.axis = i == 0 ? "" : (i == 1 ? "x" : "y");
        e.address = addresses[i];
        it.entries.push_back(e);
    }
    return it;
}

// Adds a record under the address and keeps uniqueAddresses ascending.
inline void put(PortResult& port, uint32_t address, AddrResult r) {
    port.results[address] = std::move(r);
    // The binary search keeps uniqueAddresses sorted and free of duplicates, so putting the same
    // address twice replaces the record but lists the address only once.
    auto at = std::lower_bound(port.uniqueAddresses.begin(), port.uniqueAddresses.end(), address);
    if (at == port.uniqueAddresses.end() || *at != address) port.uniqueAddresses.insert(at, address);
}

} // namespace neighbour
