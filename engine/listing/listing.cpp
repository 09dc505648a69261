#include "listing/listing.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "listing/hex_digits.h"
#include "listing/listing_patterns.h"
#include "support/input_path.h"

namespace {

bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isAlnumByte(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A half-open range [low, high + 1). The top address FFFFFFFF cannot be the end of
// a 32-bit half-open range, so a range reaching it stops one short: [low, FFFFFFFF).
// It therefore never wraps to an empty or inverted range; a range that would hold
// only FFFFFFFF holds nothing and is not recorded.
void appendRange(Listing& listing, uint32_t low, uint32_t high) {
    const uint32_t end = high == 0xFFFFFFFFu ? high : high + 1;
    if (end > low) listing.banks.emplace_back(low, end);
}

void recomputeLabelEnds(Listing& listing) {
    for (auto it = listing.labels.begin(); it != listing.labels.end(); ++it) {
        auto next = std::next(it);
        if (next == listing.labels.end()) {
            it->second.hasEnd = false;
        } else {
            it->second.end = next->first;
            it->second.hasEnd = true;
        }
    }
}

// The labels in ascending order as two flat arrays, for the many lookups of the
// re-attribution: a search in contiguous memory instead of in the tree.
struct LabelTable {
    std::vector<uint32_t> addresses;
    std::vector<char> isSub;
};

LabelTable flatLabels(const Listing& listing) {
    LabelTable table;
    table.addresses.reserve(listing.labels.size());
    table.isSub.reserve(listing.labels.size());
    for (const auto& entry : listing.labels) {
        table.addresses.push_back(entry.first);
        table.isSub.push_back(entry.second.name == "Sub");
    }
    return table;
}

// The routine that an instruction belongs to: the nearest label at or below it, when it is a "Sub".
void reattribute(const LabelTable& labels, XRefMap& map) {
    const std::vector<uint32_t>& addresses = labels.addresses;
    for (XRef& ref : map.refs) {
        auto owner = std::lower_bound(addresses.begin(), addresses.end(), ref.routine);
        if (owner == addresses.end() || *owner != ref.routine || !labels.isSub[owner - addresses.begin()]) continue;
        auto below = std::upper_bound(addresses.begin(), addresses.end(), ref.instruction);
        if (below == addresses.begin()) continue;
        --below;
        if (labels.isSub[below - addresses.begin()]) ref.routine = *below;
    }
}

// A reference as it is read, before the references are grouped by target.
struct PendingRef {
    uint32_t target;
    XRef ref;
};

// Groups the references by target, keeping file order within a target: a stable
// radix sort on the target, one pass per byte in which the targets differ.
void groupRefs(std::vector<PendingRef>& pending, XRefMap& map) {
    map = XRefMap();
    const std::size_t n = pending.size();
    if (n == 0) return;
    uint32_t anyBits = 0;
    uint32_t allBits = 0xFFFFFFFFu;
    for (const PendingRef& p : pending) {
        anyBits |= p.target;
        allBits &= p.target;
    }
    const uint32_t varying = anyBits ^ allBits;
    std::vector<PendingRef> sorted(n);
    for (unsigned shift = 0; shift < 32; shift += 8) {
        if (((varying >> shift) & 0xFFu) == 0) continue;
        std::size_t counts[256] = {};
        for (const PendingRef& p : pending) ++counts[(p.target >> shift) & 0xFFu];
        std::size_t total = 0;
        for (std::size_t& count : counts) {
            const std::size_t here = count;
            count = total;
            total += here;
        }
        for (const PendingRef& p : pending) sorted[counts[(p.target >> shift) & 0xFFu]++] = p;
        pending.swap(sorted);
    }
    std::size_t distinct = 1;
    for (std::size_t i = 1; i < n; ++i) distinct += pending[i].target != pending[i - 1].target;
    map.targets.reserve(distinct);
    map.firsts.reserve(distinct + 1);
    map.refs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || pending[i].target != pending[i - 1].target) {
            map.targets.push_back(pending[i].target);
            map.firsts.push_back(static_cast<uint32_t>(i));
        }
        map.refs.push_back(pending[i].ref);
    }
    map.firsts.push_back(static_cast<uint32_t>(n));
}

struct ReadState {
    bool haveLabel = false;
    uint32_t currentLabel = 0;
    bool haveInstruction = false;
    uint32_t lowest = 0xFFFFFFFFu;
    uint32_t highest = 0;
    std::vector<uint32_t> values;  // reused from line to line
    std::vector<PendingRef> symbols;
    std::vector<PendingRef> brackets;
    std::vector<PendingRef> immediates;
};

// 1 to 8 hex digits, as the line patterns give them.
uint32_t hexDigitsValue(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) value = value * 16 + hexDigitValue(c);
    return value;
}

void addLabel(Listing& listing, ReadState& state, uint32_t address, std::string_view name) {
    LabelInfo& info = listing.labels[address];
    info.address = address;
    info.name.assign(name.data(), name.size());
    info.end = 0;
    info.hasEnd = false;
    state.currentLabel = address;
    state.haveLabel = true;
}

// Where a view into the line lies in the listing's text.
uint32_t textOffset(std::string_view line, std::size_t lineStart, std::string_view part) {
    return static_cast<uint32_t>(lineStart + static_cast<std::size_t>(part.data() - line.data()));
}

void readInstruction(Listing& listing, ReadState& state, std::string_view line, std::size_t lineStart,
                     const InstructionFields& instr) {
    const uint32_t address = hexDigitsValue(instr.address);
    listing.lines.emplace_back();
    ListingLine& entry = listing.lines.back();
    entry.address = address;
    entry.mnemonicStart = textOffset(line, lineStart, instr.mnemonic);
    entry.mnemonicLength = static_cast<uint32_t>(instr.mnemonic.size());
    entry.operandsStart = textOffset(line, lineStart, instr.operands);
    entry.operandsLength = static_cast<uint32_t>(instr.operands.size());
    entry.bytesColumn = static_cast<int32_t>(instr.bytesColumn);
    entry.bytesWidth = static_cast<int32_t>(instr.bytesWidth);
    const std::string_view field = line.substr(instr.bytesColumn, instr.bytesWidth);
    entry.byteCount = static_cast<int32_t>(std::count(field.begin(), field.end(), ',')) + 1;
    entry.rawLine = static_cast<uint32_t>(listing.rawLines.size());
    state.lowest = std::min(state.lowest, address);
    state.highest = std::max(state.highest, address);
    state.haveInstruction = true;
    if (!state.haveLabel) addLabel(listing, state, address, "RAW");

    const XRef ref{address, state.currentLabel};
    SymbolRefFields symbol;
    if (scanSymbolRef(instr.operands, symbol)) state.symbols.push_back(PendingRef{hexDigitsValue(symbol.digits), ref});
    BracketRefFields bracket;
    if (scanBracketRef(instr.operands, bracket))
        state.brackets.push_back(PendingRef{hexDigitsValue(bracket.digits), ref});
    state.values.clear();
    findImmediateRefs(instr.operands, state.values);
    for (uint32_t value : state.values) state.immediates.push_back(PendingRef{value, ref});
}

// One line of the file, without its line end; lineStart is where it lies in the text.
void readLine(Listing& listing, ReadState& state, std::string_view line, std::size_t lineStart) {
    uint32_t address = 0;
    bool isLabel = false;
    if (!line.empty()) {
        const char first = line[0];
        // The three kinds start differently: '#', blank space, a hex digit.
        BankHeaderFields bank;
        LabelLineFields label;
        InstructionFields instr;
        if (first == '#') {
            if (scanBankHeader(line, bank)) {
                const uint32_t low = hexDigitsValue(bank.low);
                const uint32_t high = hexDigitsValue(bank.high);
                if (high >= low) appendRange(listing, low, high);
            }
        } else if (isBlankByte(first)) {
            if (scanLabelLine(line, label)) {
                address = hexDigitsValue(label.address);
                addLabel(listing, state, address, label.name);
                isLabel = true;
            }
        } else if (isHexDigit(first) && scanInstructionLine(line, instr)) {
            readInstruction(listing, state, line, lineStart, instr);
            address = listing.lines.back().address;
        }
    }
    listing.rawLines.push_back(RawLine{address, isLabel});
}

// Whatever could be read is used; a read failure ends the file there. A file
// whose size is known is read in one block, without regrowing the text; room for
// spare bytes per 64 read is reserved beyond it, where the process can address it.
std::string readWholeStream(std::istream& in, const std::string& path, std::size_t sparePer64 = 0) {
    std::string content;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0 && in) {
        const std::size_t bytes = sizeInMemory(static_cast<uint64_t>(size), path);
        const uint64_t room = static_cast<uint64_t>(bytes) + static_cast<uint64_t>(bytes) / 64 * sparePer64 + 16;
        content.reserve(room <= std::numeric_limits<std::size_t>::max() ? static_cast<std::size_t>(room) : bytes);
        content.resize(bytes);
        in.read(&content[0], static_cast<std::streamsize>(bytes));
        content.resize(static_cast<std::size_t>(in.gcount()));
        if (content.size() < bytes) return content;  // cut short
    } else {
        in.clear();  // not seekable: read it in pieces
    }
    // What is left (all of it when the size is not known) is read in pieces.
    char buffer[1 << 14];
    while (in) {
        in.read(buffer, static_cast<std::streamsize>(sizeof buffer));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

// The file's own bytes become the listing's text, in place: each line followed
// by CR LF is what the file holds already, but for the CR that an LF line end
// lacks and the line end that a last line may lack. The lines are moved from the
// back, each to its start in the text; once a line starts where it did in the
// file, so do all lines before it.
void fileBytesToText(std::string& bytes, const std::vector<uint32_t>& lineStarts, std::size_t textSize) {
    const std::size_t fileSize = bytes.size();
    if (textSize == fileSize) return;  // every line ends in CR LF already
    bytes.resize(textSize);
    char* data = &bytes[0];
    std::size_t fileEnd = fileSize;
    for (std::size_t i = lineStarts.size(); i-- > 0;) {
        const std::size_t to = lineStarts[i];
        const std::size_t length = (i + 1 < lineStarts.size() ? lineStarts[i + 1] : textSize) - to - 2;
        // The line end in the file: CR LF, LF, or for a last line a CR or nothing.
        // Any earlier line ends in LF, so a CR before this LF is this line's.
        std::size_t ending = 0;
        if (fileEnd > 0 && data[fileEnd - 1] == '\n')
            ending = fileEnd >= 2 && data[fileEnd - 2] == '\r' ? 2 : 1;
        else if (fileEnd > 0 && data[fileEnd - 1] == '\r')
            ending = 1;
        const std::size_t from = fileEnd - ending - length;
        if (from != to) std::memmove(data + to, data + from, length);
        data[to + length] = '\r';
        data[to + length + 1] = '\n';
        if (from == to) break;
        fileEnd = from;
    }
}

} // namespace

uint32_t parseHex(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && isBlankByte(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A 0x prefix counts only when a hex digit follows it; otherwise the 0 alone is read.
    if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && isHexDigit(text[i + 2]))
        i += 2;
    if (i >= n || !isHexDigit(text[i])) throw std::invalid_argument("invalid stoul argument");
    uint64_t value = 0;
    bool overflow = false;
    for (; i < n && isHexDigit(text[i]); ++i) {
        value = value * 16 + hexDigitValue(text[i]);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;  // keeps the product small; the digits are still consumed
        }
    }
    if (overflow) throw std::out_of_range("stoul argument out of range");
    const uint32_t magnitude = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - magnitude) : magnitude;
}

bool findSymbolRef(std::string_view text, std::string& name, uint32_t& address) {
    SymbolRefFields found;
    if (!scanSymbolRef(text, found)) return false;
    name.assign(found.prefix.data(), found.prefix.size());
    address = hexDigitsValue(found.digits);
    return true;
}

bool findBracketRef(std::string_view text, uint32_t& address) {
    BracketRefFields found;
    if (!scanBracketRef(text, found)) return false;
    address = hexDigitsValue(found.digits);
    return true;
}

void findImmediateRefs(std::string_view text, std::vector<uint32_t>& values) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (!isHexDigit(text[i])) {
            ++i;
            continue;
        }
        if (i > 0) {
            const char before = text[i - 1];
            if (isAlnumByte(before) || before == '[' || before == '_') {
                ++i;
                continue;
            }
        }
        std::size_t j = i;
        while (j < n && isHexDigit(text[j])) ++j;
        const std::size_t length = j - i;
        const bool cleanEnd = j == n || !(isAlnumByte(text[j]) || text[j] == ']' || text[j] == '_');
        if (length >= 3 && length <= 5 && cleanEnd) {
            const uint32_t value = hexDigitsValue(text.substr(i, length));
            if (value >= 0x100) values.push_back(value);
        }
        i = j;
    }
}

void buildLineIndex(Listing& listing) {
    const std::size_t n = listing.lines.size();
    std::vector<uint32_t>& addrs = listing.lineAddresses;
    LineIndex& index = listing.lineIndex;
    index = LineIndex();
    addrs.clear();
    addrs.reserve(n);
    for (const ListingLine& line : listing.lines) addrs.push_back(line.address);
    index.lines.resize(n);
    if (std::is_sorted(addrs.begin(), addrs.end())) {
        // Listings are written in address order: the lines are in place already,
        // and the last line of a repeated address ends its run.
        for (std::size_t i = n; i-- > 0;)
            index.lines[i] = i + 1 < n && addrs[i + 1] == addrs[i] ? index.lines[i + 1] : static_cast<uint32_t>(i);
    } else {
        // Stable, so that the lines of one address stay in file order.
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return listing.lines[a].address < listing.lines[b].address;
        });
        for (std::size_t p = 0; p < n; ++p) addrs[p] = listing.lines[order[p]].address;
        for (std::size_t p = n; p-- > 0;)
            index.lines[p] = p + 1 < n && addrs[p + 1] == addrs[p] ? index.lines[p + 1] : order[p];
    }
    if (n == 0) return;

    // About four addresses a bucket where they are spread evenly.
    index.base = addrs.front();
    const uint64_t span = static_cast<uint64_t>(addrs.back() - addrs.front());
    const uint64_t wanted = std::max<uint64_t>(1, n / 4);
    uint32_t shift = 0;
    while ((span >> shift) + 1 > wanted) ++shift;
    index.shift = shift;
    const std::size_t count = static_cast<std::size_t>(span >> shift) + 1;
    index.buckets.resize(count + 1);
    std::size_t p = 0;
    for (std::size_t b = 0; b < count; ++b) {
        while (p < n && (static_cast<uint64_t>(addrs[p] - index.base) >> shift) < b) ++p;
        index.buckets[b] = static_cast<uint32_t>(p);
    }
    index.buckets[count] = static_cast<uint32_t>(n);
}

void splitSubsAtInnerReturns(Listing& listing) {
    auto subs = listing.labelsByName.find("Sub");
    if (subs == listing.labelsByName.end() || subs->second.empty()) return;
    const std::vector<uint32_t> subAddresses = subs->second;
    const std::vector<uint32_t>& addrs = listing.lineAddresses;

    std::vector<uint32_t> starts;
    for (uint32_t start : subAddresses) {
        const LabelInfo& label = listing.labels.at(start);
        const std::size_t first =
            static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), label.address) - addrs.begin());
        const std::size_t last =
            label.hasEnd
                ? static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), label.end) - addrs.begin())
                : addrs.size();
        if (last <= first) continue;
        const uint32_t lastAddress = addrs[last - 1];
        for (std::size_t i = first; i < last; ++i) {
            const ListingLine& line = lineAtPosition(listing, i);
            if (lineMnemonic(listing, line) == "ret" && line.address != lastAddress && i + 1 < last)
                starts.push_back(addrs[i + 1]);
        }
    }
    if (starts.empty()) return;

    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<uint32_t>& subList = listing.labelsByName["Sub"];
    for (uint32_t start : starts) {
        if (listing.labels.count(start) != 0) continue;
        LabelInfo info;
        info.address = start;
        info.name = "Sub";
        listing.labels[start] = info;
        subList.push_back(start);
    }
    std::sort(subList.begin(), subList.end());
    subList.erase(std::unique(subList.begin(), subList.end()), subList.end());
    recomputeLabelEnds(listing);
    const LabelTable labels = flatLabels(listing);
    reattribute(labels, listing.symbolRefs);
    reattribute(labels, listing.bracketRefs);
    reattribute(labels, listing.immediateRefs);
}

Listing parseListing(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || isFolderPath(path)) throw std::runtime_error("cannot open listing: " + path);
    // Room for a CR per line of 32 bytes or more, so the text usually grows in place.
    std::string content = readWholeStream(in, path, 2);
    in.close();

    // One pass over the line ends first, so that every container is sized once.
    std::size_t lineCount = 0;
    std::size_t instructionLike = 0;
    const std::size_t n = content.size();
    for (std::size_t pos = 0; pos < n;) {
        instructionLike += isHexDigit(content[pos]);
        const void* found = std::memchr(content.data() + pos, '\n', n - pos);
        pos = found ? static_cast<std::size_t>(static_cast<const char*>(found) - content.data()) + 1 : n;
        ++lineCount;
    }

    Listing listing;
    listing.rawLines.reserve(lineCount);
    listing.lineStarts.reserve(lineCount);
    listing.lines.reserve(instructionLike);
    ReadState state;
    // At most one symbolic and one bracketed reference per instruction.
    state.symbols.reserve(instructionLike);
    state.brackets.reserve(instructionLike);
    state.immediates.reserve(instructionLike);
    // Offsets are taken in the text that the file becomes: each line and CR LF.
    std::size_t textSize = 0;
    const std::string_view all(content);
    for (std::size_t pos = 0; pos < n;) {
        const void* found = std::memchr(content.data() + pos, '\n', n - pos);
        const std::size_t lf = found ? static_cast<std::size_t>(static_cast<const char*>(found) - content.data()) : n;
        std::size_t end = lf;
        if (end > pos && content[end - 1] == '\r') --end;
        listing.lineStarts.push_back(static_cast<uint32_t>(textSize));
        readLine(listing, state, all.substr(pos, end - pos), textSize);
        textSize += end - pos + 2;
        pos = lf + 1;
    }
    // Offsets into the text are 32-bit.
    if (textSize > 0xFFFFFFFFu) throw std::runtime_error("listing too large (4 GiB of text or more): " + path);
    fileBytesToText(content, listing.lineStarts, textSize);
    listing.text = std::move(content);

    if (listing.banks.empty() && state.haveInstruction) {
        appendRange(listing, state.lowest, state.highest);
        listing.banksInferred = true;
    }
    recomputeLabelEnds(listing);
    for (const auto& entry : listing.labels) listing.labelsByName[entry.second.name].push_back(entry.first);
    buildLineIndex(listing);
    // Each group of references is let go as soon as it is grouped, to keep the peak low.
    groupRefs(state.symbols, listing.symbolRefs);
    std::vector<PendingRef>().swap(state.symbols);
    groupRefs(state.brackets, listing.bracketRefs);
    std::vector<PendingRef>().swap(state.brackets);
    groupRefs(state.immediates, listing.immediateRefs);
    std::vector<PendingRef>().swap(state.immediates);
    splitSubsAtInnerReturns(listing);
    return listing;
}

std::vector<uint8_t> loadBinFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || isFolderPath(path)) throw std::runtime_error("cannot open bin: " + path);
    const std::string content = readWholeStream(in, path);
    return std::vector<uint8_t>(content.begin(), content.end());
}
