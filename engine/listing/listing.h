#pragma once
// A parsed disassembly listing and the parser that builds it.
//
// The record keeps one buffer of the file's bytes, `text`; raw lines, mnemonics
// and operand texts are offsets into it, and the address indexes are flat
// arrays, so that a listing costs few allocations and little more memory than
// its file. Offsets rather than pointers keep a copied or moved listing valid.
// The fields held as offsets or flat indexes are read through the functions below.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// An index that names no line.
constexpr uint32_t kNoLine = 0xFFFFFFFFu;

struct LabelInfo {
    uint32_t address = 0;
    std::string name;
    uint32_t end = 0;
    bool hasEnd = false;
};

struct ListingLine {
    uint32_t address = 0;
    // The mnemonic and the operand text, as offsets and lengths in the listing's text.
    uint32_t mnemonicStart = 0;
    uint32_t mnemonicLength = 0;
    uint32_t operandsStart = 0;
    uint32_t operandsLength = 0;
    int32_t bytesColumn = -1;
    int32_t bytesWidth = 0;
    int32_t byteCount = 0;
    uint32_t rawLine = 0;  // index into rawLines of this line
};

// The line's text is rawLineText(listing, index).
struct RawLine {
    uint32_t address = 0;
    bool isLabel = false;
};

struct XRef {
    uint32_t instruction = 0;
    uint32_t routine = 0;
};

// References by target: the distinct targets ascending; the references to
// targets[k] are refs[firsts[k]] up to refs[firsts[k + 1]], in file order.
struct XRefMap {
    std::vector<uint32_t> targets;
    std::vector<uint32_t> firsts;  // one more than targets; empty when there are none
    std::vector<XRef> refs;
};

// The references of one target, as a range.
struct XRefSpan {
    const XRef* first = nullptr;
    const XRef* last = nullptr;
    const XRef* begin() const { return first; }
    const XRef* end() const { return last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
    bool empty() const { return first == last; }
};

// Finds lines by address. For each element of lineAddresses, the index in `lines`
// of its line (for a repeated address the last such line in file order). The
// addresses from `base` up are cut into buckets of 2^shift addresses; buckets[b]
// is the position in lineAddresses of the first address of bucket b, and the last
// entry is the number of addresses, so a lookup searches one bucket.
struct LineIndex {
    std::vector<uint32_t> lines;
    uint32_t base = 0;
    uint32_t shift = 0;
    std::vector<uint32_t> buckets;
};

struct Listing {
    std::map<uint32_t, LabelInfo> labels;
    std::unordered_map<std::string, std::vector<uint32_t>> labelsByName;
    std::vector<ListingLine> lines;
    LineIndex lineIndex;
    XRefMap symbolRefs;
    XRefMap bracketRefs;
    XRefMap immediateRefs;
    std::vector<uint32_t> lineAddresses;
    std::vector<std::pair<uint32_t, uint32_t>> banks;
    bool banksInferred = false;
    std::vector<RawLine> rawLines;
    std::string text;
    std::vector<uint32_t> lineStarts;
};

Listing parseListing(const std::string& path);
std::vector<uint8_t> loadBinFile(const std::string& path);

// Small enough to inline: the matching and the rescues call them once per line.

// The index into lines of the line at the address (the last one for a repeated
// address), or kNoLine.
inline uint32_t lineIndexAt(const Listing& listing, uint32_t address) {
    const LineIndex& index = listing.lineIndex;
    if (index.buckets.size() < 2 || address < index.base) return kNoLine;
    const uint64_t bucket = static_cast<uint64_t>(address - index.base) >> index.shift;
    if (bucket + 1 >= index.buckets.size()) return kNoLine;
    const std::vector<uint32_t>& addrs = listing.lineAddresses;
    const auto first = addrs.begin() + index.buckets[static_cast<std::size_t>(bucket)];
    const auto last = addrs.begin() + index.buckets[static_cast<std::size_t>(bucket) + 1];
    const auto it = std::lower_bound(first, last, address);
    if (it == last || *it != address) return kNoLine;
    return index.lines[static_cast<std::size_t>(it - addrs.begin())];
}

// The index into rawLines of the instruction line at the address (the last one
// for a repeated address), or kNoLine. Label lines are not found here.
inline uint32_t rawIndexAt(const Listing& listing, uint32_t address) {
    const uint32_t line = lineIndexAt(listing, address);
    return line == kNoLine ? kNoLine : listing.lines[line].rawLine;
}

// The line of lineAddresses[position]; buildLineIndex makes lineAddresses and lineIndex together.
inline const ListingLine& lineAtPosition(const Listing& listing, std::size_t position) {
    return listing.lines[listing.lineIndex.lines[position]];
}

// A raw line's text, without its line end.
inline std::string_view rawLineText(const Listing& listing, std::size_t rawIndex) {
    const std::vector<uint32_t>& starts = listing.lineStarts;
    if (rawIndex >= starts.size()) return std::string_view();
    const std::size_t start = starts[rawIndex];
    const std::size_t next = rawIndex + 1 < starts.size() ? starts[rawIndex + 1] : listing.text.size();
    if (next < start + 2 || next > listing.text.size()) return std::string_view();
    return std::string_view(listing.text.data() + start, next - start - 2);
}

// Part of the text; empty or cut short where it would reach past the end.
inline std::string_view listingTextPart(const Listing& listing, uint32_t start, uint32_t length) {
    if (start >= listing.text.size()) return std::string_view();
    return std::string_view(listing.text.data() + start, std::min<std::size_t>(length, listing.text.size() - start));
}

inline std::string_view lineMnemonic(const Listing& listing, const ListingLine& line) {
    return listingTextPart(listing, line.mnemonicStart, line.mnemonicLength);
}

inline std::string_view lineOperands(const Listing& listing, const ListingLine& line) {
    return listingTextPart(listing, line.operandsStart, line.operandsLength);
}

// The references to the target, in file order; empty when there are none.
inline XRefSpan refsTo(const XRefMap& map, uint32_t target) {
    auto it = std::lower_bound(map.targets.begin(), map.targets.end(), target);
    if (it == map.targets.end() || *it != target) return XRefSpan();
    const std::size_t k = static_cast<std::size_t>(it - map.targets.begin());
    return XRefSpan{map.refs.data() + map.firsts[k], map.refs.data() + map.firsts[k + 1]};
}

bool findSymbolRef(std::string_view text, std::string& name, uint32_t& address);
bool findBracketRef(std::string_view text, uint32_t& address);
void findImmediateRefs(std::string_view text, std::vector<uint32_t>& values);

// Reads hex like stoul(text, nullptr, 16) with a 32-bit unsigned long, the
// same on every platform. Throws std::invalid_argument("invalid stoul argument")
// or std::out_of_range("stoul argument out of range").
uint32_t parseHex(std::string_view text);

// Builds lineAddresses and lineIndex from lines.
void buildLineIndex(Listing& listing);
void splitSubsAtInnerReturns(Listing& listing);
