// The listing parser and the reference extractors on arbitrary bytes: what
// every later stage relies on holds for any file, and CR LF line ends read
// like LF ones.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing/listing.h"

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void checkInvariants(const Listing& listing) {
    // Labels, their names and their ends.
    size_t named = 0;
    for (const auto& kv : listing.labelsByName) {
        const std::vector<uint32_t>& addresses = kv.second;
        if (!std::is_sorted(addresses.begin(), addresses.end()) ||
            std::adjacent_find(addresses.begin(), addresses.end()) != addresses.end())
            fuzzsupport::finding("labelsByName not ascending or with duplicates");
        for (uint32_t a : addresses) {
            auto found = listing.labels.find(a);
            if (found == listing.labels.end() || found->second.name != kv.first)
                fuzzsupport::finding("labelsByName names a label that is not there");
        }
        named += addresses.size();
    }
    if (named != listing.labels.size()) fuzzsupport::finding("a label missing from labelsByName");
    for (auto it = listing.labels.begin(); it != listing.labels.end(); ++it) {
        if (it->second.address != it->first) fuzzsupport::finding("label address differs from its key");
        auto next = std::next(it);
        if (next == listing.labels.end()) {
            if (it->second.hasEnd) fuzzsupport::finding("highest label has an end");
        } else if (!it->second.hasEnd || it->second.end != next->first) {
            fuzzsupport::finding("label end is not the next label");
        }
    }

    // Instruction lines and their indexes.
    if (listing.lineAddresses.size() != listing.lines.size()) fuzzsupport::finding("lineAddresses size");
    if (!std::is_sorted(listing.lineAddresses.begin(), listing.lineAddresses.end()))
        fuzzsupport::finding("lineAddresses order");
    std::vector<uint32_t> addresses;
    for (const ListingLine& line : listing.lines) {
        addresses.push_back(line.address);
        if (line.bytesColumn < 3 || line.bytesWidth < 1 || line.byteCount < 1)
            fuzzsupport::finding("byte field out of shape");
        if (line.mnemonic.empty()) fuzzsupport::finding("instruction without mnemonic");
    }
    std::sort(addresses.begin(), addresses.end());
    if (addresses != listing.lineAddresses) fuzzsupport::finding("lineAddresses are not the lines' addresses");
    if (listing.lineIndex.size() != listing.rawIndex.size()) fuzzsupport::finding("rawIndex and lineIndex differ");
    for (const auto& kv : listing.lineIndex) {
        if (kv.second >= listing.lines.size() || listing.lines[kv.second].address != kv.first)
            fuzzsupport::finding("lineIndex points at another line");
        auto raw = listing.rawIndex.find(kv.first);
        if (raw == listing.rawIndex.end() || raw->second >= listing.rawLines.size() ||
            listing.rawLines[raw->second].address != kv.first || listing.rawLines[raw->second].isLabel)
            fuzzsupport::finding("rawIndex points at another line");
    }
    for (uint32_t a : listing.lineAddresses)
        if (!listing.lineIndex.count(a)) fuzzsupport::finding("index entry");

    // References.
    for (const auto* refs : {&listing.symbolRefs, &listing.bracketRefs, &listing.immediateRefs})
        for (const auto& kv : *refs)
            for (const XRef& r : kv.second) {
                if (!listing.labels.count(r.routine)) fuzzsupport::finding("routine of a reference");
                if (!listing.lineIndex.count(r.instruction)) fuzzsupport::finding("reference from no instruction");
            }

    // Banks. An inferred range that would end past FFFFFFFF holds nothing
    // and is left out (the flag stays set).
    for (const auto& bank : listing.banks)
        if (bank.first >= bank.second) fuzzsupport::finding("empty or reversed bank");
    if (listing.banksInferred) {
        if (listing.lines.empty()) fuzzsupport::finding("bank inferred without instructions");
        const bool reachesTop = listing.lineAddresses.back() == 0xFFFFFFFFu;
        if (listing.banks.size() != (reachesTop && listing.lineAddresses.front() == 0xFFFFFFFFu ? 0u : 1u))
            fuzzsupport::finding("inferred bank count");
    }

    // The joined text.
    if (listing.lineStarts.size() != listing.rawLines.size()) fuzzsupport::finding("lineStarts size");
    size_t offset = 0;
    for (size_t i = 0; i < listing.rawLines.size(); ++i) {
        const std::string& text = listing.rawLines[i].text;
        if (listing.lineStarts[i] != offset) fuzzsupport::finding("lineStarts offset");
        if (listing.text.compare(offset, text.size(), text) != 0 ||
            listing.text.compare(offset + text.size(), 2, "\r\n") != 0)
            fuzzsupport::finding("text differs from the raw lines");
        offset += text.size() + 2;
    }
    if (offset != listing.text.size()) fuzzsupport::finding("text length");
}

bool sameLines(const Listing& a, const Listing& b) {
    if (a.rawLines.size() != b.rawLines.size() || a.lines.size() != b.lines.size() || a.text != b.text ||
        a.labels.size() != b.labels.size() || a.banks != b.banks || a.banksInferred != b.banksInferred)
        return false;
    for (size_t i = 0; i < a.rawLines.size(); ++i)
        if (a.rawLines[i].text != b.rawLines[i].text || a.rawLines[i].address != b.rawLines[i].address ||
            a.rawLines[i].isLabel != b.rawLines[i].isLabel)
            return false;
    for (size_t i = 0; i < a.lines.size(); ++i)
        if (a.lines[i].address != b.lines[i].address || a.lines[i].mnemonic != b.lines[i].mnemonic ||
            a.lines[i].operands != b.lines[i].operands || a.lines[i].bytesColumn != b.lines[i].bytesColumn ||
            a.lines[i].bytesWidth != b.lines[i].bytesWidth || a.lines[i].byteCount != b.lines[i].byteCount)
            return false;
    for (auto x = a.labels.begin(), y = b.labels.begin(); x != a.labels.end(); ++x, ++y)
        if (x->first != y->first || x->second.name != y->second.name || x->second.end != y->second.end ||
            x->second.hasEnd != y->second.hasEnd)
            return false;
    return true;
}

void checkExtractors(const std::string& text) {
    static const char* const prefixes[] = {"Sub",       "Func",      "Table",     "UYTabLU",   "SYTabLU",
                                           "UUYFuncLU", "UUWFuncLU", "USYFuncLU", "USWFuncLU", "SUYFuncLU",
                                           "SUWFuncLU", "SSYFuncLU", "SSWFuncLU"};
    std::string name = "unchanged";
    uint32_t address = 12345;
    if (findSymbolRef(text, name, address)) {
        if (std::find(std::begin(prefixes), std::end(prefixes), name) == std::end(prefixes))
            fuzzsupport::finding("symbol reference with an unknown prefix");
        if (text.find(name + "_") == std::string::npos) fuzzsupport::finding("symbol reference not in the text");
    } else if (name != "unchanged" || address != 12345) {
        fuzzsupport::finding("symbol reference outputs changed without a match");
    }
    address = 12345;
    if (!findBracketRef(text, address) && address != 12345)
        fuzzsupport::finding("bracket reference output changed without a match");
    std::vector<uint32_t> values{7};
    findImmediateRefs(text, values);
    if (values.empty() || values[0] != 7) fuzzsupport::finding("immediates cleared the vector");
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < 0x100 || values[i] > 0xFFFFF) fuzzsupport::finding("immediate out of range");
    size_t runs = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (isHex(text[i]) && (i == 0 || !isHex(text[i - 1]))) ++runs;
    if (values.size() - 1 > runs) fuzzsupport::finding("more immediates than hex runs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Listing listing = parseListing(fuzzsupport::writeScratch("listing.lst", data, size));
    checkInvariants(listing);

    // The same lines with CR LF ends read the same.
    if (input.find('\r') == std::string::npos && input.find('\n') != std::string::npos) {
        std::string crlf;
        for (char c : input) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        const Listing other = parseListing(fuzzsupport::writeScratch(
            "listing-crlf.lst", reinterpret_cast<const uint8_t*>(crlf.data()), crlf.size()));
        if (!sameLines(listing, other)) fuzzsupport::finding("CR LF line ends read differently");
    }

    // The extractors on the first line as an operand text.
    checkExtractors(input.substr(0, input.find('\n')));
    return 0;
}
