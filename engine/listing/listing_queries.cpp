/*
 * Answers read-only questions about a parsed Listing: which line sits at or covers an address,
 * which label and bank hold it, what references it, and which instruction lines lie on either side
 * of it. Address lookups go through the sorted lineAddresses array and its parallel lineIndex,
 * reached through lineAtPosition. Labels come from the ordered labels map and references from the
 * three XRefMaps through refsTo. findCodeRefs keeps only references made from routines labelled
 * "Sub". The context-line functions stop at the bounds of the label at or below the address.
 */
#include "listing/listing_queries.h"

#include <algorithm>
#include <unordered_set>

#include "listing/hex_digits.h"

namespace {

// The label with the greatest address not above the address, or labels.end().
std::map<uint32_t, LabelInfo>::const_iterator labelAtOrBelow(const Listing& listing, uint32_t address) {
    // upper_bound gives the first label strictly above the address, so the one before it is the
    // greatest at or below; when that is begin() no label qualifies and end() is returned.
    auto it = listing.labels.upper_bound(address);
    if (it == listing.labels.begin()) return listing.labels.end();
    return std::prev(it);
}

// Symbolic and bracketed references are collected as hard and immediates as weak, in that order;
// findCodeRefs keeps the first entry per instruction, so this order decides which kind survives.
void collectAll(uint32_t address, const Listing& listing, std::vector<CodeRef>& out) {
    collectSubRefs(address, listing, listing.symbolRefs, true, out);
    collectSubRefs(address, listing, listing.bracketRefs, true, out);
    collectSubRefs(address, listing, listing.immediateRefs, false, out);
}

void appendFromMap(std::vector<XRef>& list, const XRefMap& map, uint32_t address) {
    appendUniqueRefs(list, refsTo(map, address));
}

} // namespace

const ListingLine* lineAt(const Listing& listing, uint32_t address) {
    const uint32_t index = lineIndexAt(listing, address);
    if (index == kNoLine) return nullptr;
    return &listing.lines[index];
}

const ListingLine* lineCovering(const Listing& listing, uint32_t address) {
    const std::vector<uint32_t>& addrs = listing.lineAddresses;
    auto it = std::upper_bound(addrs.begin(), addrs.end(), address);
    if (it == addrs.begin()) return nullptr;
    const ListingLine* line = &lineAtPosition(listing, static_cast<std::size_t>(it - addrs.begin()) - 1);
    // A byteCount of zero or below still counts as one byte. Example: a line at 0x100 with
    // byteCount 3 covers 0x100 to 0x102; for 0x103 the difference is 3, which is not below 3, so
    // the result is nullptr.
    const uint32_t width = static_cast<uint32_t>(std::max<int32_t>(1, line->byteCount));
    // Measured from the line's start, so a line at the top of the address space
    // still covers its own bytes instead of wrapping past zero.
    if (address - line->address < width) return line;
    return nullptr;
}

LabelHit labelAt(const Listing& listing, uint32_t address) {
    LabelHit hit;
    auto it = labelAtOrBelow(listing, address);
    if (it == listing.labels.end()) return hit;
    hit.found = true;
    hit.name = it->second.name;
    // Example: a label at 0x200 with end 0x240 gives size 64.
    hit.size = it->second.hasEnd ? static_cast<int32_t>(it->second.end - it->first) : -1;
    return hit;
}

std::pair<uint32_t, uint32_t> bankRangeContaining(const Listing& listing, uint32_t address) {
    // Scanned in order, so where ranges overlap the earlier bank wins; the (0, 0) result is an
    // empty range.
    for (const auto& bank : listing.banks)
        if (bank.first <= address && address < bank.second) return bank;
    return {0, 0};
}

bool isCodeLabel(const std::string& name) {
    static const char* const kNames[] = {"Sub",       "UYTabLU",   "SYTabLU",   "UUYFuncLU",
                                         "UUWFuncLU", "USYFuncLU", "USWFuncLU", "SUYFuncLU",
                                         "SUWFuncLU", "SSYFuncLU", "SSWFuncLU"};
    for (const char* candidate : kNames)
        if (name == candidate) return true;
    return false;
}

bool isDataDirective(std::string_view mnemonic) {
    static const std::unordered_set<std::string> kNames = {"byte", "word", "dword", "table", "fill", "string"};
    // Only ASCII letters are folded, so "BYTE" and "Byte" both match.
    std::string lower(mnemonic);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return kNames.count(lower) != 0;
}

std::vector<XRef> linesReferencing(const Listing& listing, uint32_t address, int32_t level) {
    std::vector<XRef> list;
    appendFromMap(list, listing.symbolRefs, address);
    // Each later map adds only pairs not already in the list, so a reference found symbolically is
    // not repeated from a bracketed or immediate map.
    if (level >= 2) appendFromMap(list, listing.bracketRefs, address);
    if (level >= 3) appendFromMap(list, listing.immediateRefs, address);
    return list;
}

void appendUniqueRefs(std::vector<XRef>& list, const std::vector<XRef>& refs) {
    appendUniqueRefs(list, XRefSpan{refs.data(), refs.data() + refs.size()});
}

void appendUniqueRefs(std::vector<XRef>& list, XRefSpan refs) {
    for (const XRef& ref : refs) {
        // The list is checked again for each ref, so duplicates inside refs itself are dropped
        // too.
        const bool held = std::any_of(list.begin(), list.end(), [&](const XRef& x) {
            return x.instruction == ref.instruction && x.routine == ref.routine;
        });
        if (!held) list.push_back(ref);
    }
}

void collectSubRefs(uint32_t address, const Listing& listing, const XRefMap& map, bool hard,
                    std::vector<CodeRef>& out) {
    for (const XRef& ref : refsTo(map, address)) {
        auto label = listing.labels.find(ref.routine);
        // The routine's label must sit at exactly ref.routine; a reference whose routine address
        // has no label is dropped.
        if (label != listing.labels.end() && label->second.name == "Sub")
            out.push_back(CodeRef{ref.instruction, ref.routine, hard});
    }
}

std::vector<CodeRef> findCodeRefs(const Listing& listing, uint32_t address) {
    std::vector<CodeRef> refs;
    collectAll(address, listing, refs);
    // References to the start of the data region that holds the address count too.
    auto region = labelAtOrBelow(listing, address);
    if (region != listing.labels.end()) {
        const LabelInfo& label = region->second;
        // The region's start is searched only when it differs from the address, which is already
        // collected, when it is not a code label, when it ends after the address (if it has an
        // end), and when it is not at address 0.
        if (label.address != address && !isCodeLabel(label.name) && (!label.hasEnd || address < label.end) &&
            label.address != 0)
            collectAll(label.address, listing, refs);
    }
    // Stable, and the first of each instruction survives: hard before weak, the
    // address itself before its region's start, as collected.
    std::stable_sort(refs.begin(), refs.end(),
                     [](const CodeRef& a, const CodeRef& b) { return a.instruction < b.instruction; });
    auto last = std::unique(refs.begin(), refs.end(),
                            [](const CodeRef& a, const CodeRef& b) { return a.instruction == b.instruction; });
    refs.erase(last, refs.end());
    return refs;
}

std::vector<ContextLine> contextLinesBefore(const Listing& listing, uint32_t address, int32_t n) {
    std::vector<ContextLine> out;
    auto region = labelAtOrBelow(listing, address);
    const bool haveStart = region != listing.labels.end();
    const uint32_t regionStart = haveStart ? region->first : 0;
    const std::vector<uint32_t>& addrs = listing.lineAddresses;
    // lower_bound lands on the first line at or above the address, so that line is excluded and
    // the walk goes backwards from the line just below it; an n of zero or less gives an empty
    // result.
    auto pos = std::lower_bound(addrs.begin(), addrs.end(), address);
    while (static_cast<int64_t>(out.size()) < n && pos != addrs.begin()) {
        --pos;
        if (haveStart && *pos < regionStart) break;
        const ListingLine& line = lineAtPosition(listing, static_cast<std::size_t>(pos - addrs.begin()));
        out.push_back(makeContextLine(listing, *pos, line));
    }
    return out;
}

std::vector<ContextLine> contextLinesAfter(const Listing& listing, uint32_t address, int32_t n) {
    std::vector<ContextLine> out;
    auto region = labelAtOrBelow(listing, address);
    // Without an end that lies above the address, no upper bound applies and up to n lines are
    // taken.
    const bool haveEnd = region != listing.labels.end() && region->second.hasEnd && address < region->second.end;
    const uint32_t regionEnd = haveEnd ? region->second.end : 0;
    const std::vector<uint32_t>& addrs = listing.lineAddresses;
    for (auto pos = std::lower_bound(addrs.begin(), addrs.end(), address);
         static_cast<int64_t>(out.size()) < n && pos != addrs.end(); ++pos) {
        if (haveEnd && *pos >= regionEnd) break;
        const ListingLine& line = lineAtPosition(listing, static_cast<std::size_t>(pos - addrs.begin()));
        out.push_back(makeContextLine(listing, *pos, line));
    }
    return out;
}

ContextLine makeContextLine(const Listing& listing, uint32_t address, const ListingLine& line) {
    ContextLine out;
    out.mnemonic = std::string(lineMnemonic(listing, line));
    out.byteCount = static_cast<uint32_t>(line.byteCount);
    const uint32_t raw = rawIndexAt(listing, address);
    if (raw == kNoLine || line.bytesColumn < 0) return out;
    const std::string_view text = rawLineText(listing, raw);
    const uint64_t column = static_cast<uint64_t>(line.bytesColumn);
    const uint64_t width = static_cast<uint64_t>(std::max<int32_t>(0, line.bytesWidth));
    // The sum is taken in 64 bits; a bytes field that does not fit inside the raw text gives no
    // value.
    if (column + width > text.size()) return out;

    uint32_t bytes[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t pieceStart = static_cast<std::size_t>(column);
    const std::size_t fieldEnd = static_cast<std::size_t>(column + width);
    // The field is split at commas and only pieces of exactly two hex digits count, up to four of
    // them. "A9,01,FF" gives 0xA9, 0x01 and 0xFF. "A901" has no comma and is one four-digit piece,
    // so it gives no byte and no value. After the last piece, pieceStart passes fieldEnd and the
    // loop ends.
    while (count < 4 && pieceStart <= fieldEnd) {
        std::size_t comma = text.find(',', pieceStart);
        if (comma == std::string_view::npos || comma > fieldEnd) comma = fieldEnd;
        if (comma - pieceStart == 2 && isHexDigit(text[pieceStart]) && isHexDigit(text[pieceStart + 1]))
            bytes[count++] = hexDigitValue(text[pieceStart]) * 16 + hexDigitValue(text[pieceStart + 1]);
        pieceStart = comma + 1;
    }
    if (count > 0) {
        out.hasValue = true;
        // Little-endian: "A9,01,FF" gives 169 + 1*256 + 255*65536 = 16712105; a double holds any
        // four-byte value exactly.
        out.value = static_cast<double>(bytes[0]) + static_cast<double>(bytes[1]) * 256.0 +
                    static_cast<double>(bytes[2]) * 65536.0 + static_cast<double>(bytes[3]) * 16777216.0;
    }
    return out;
}
