#include "listing/listing.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "listing/listing_patterns.h"

namespace {

bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isHexByte(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAlnumByte(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

uint32_t hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    return static_cast<uint32_t>(c - 'A' + 10);
}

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
void reattribute(const LabelTable& labels, std::unordered_map<uint32_t, std::vector<XRef>>& map) {
    const std::vector<uint32_t>& addresses = labels.addresses;
    for (auto& entry : map) {
        for (XRef& ref : entry.second) {
            auto owner = std::lower_bound(addresses.begin(), addresses.end(), ref.routine);
            if (owner == addresses.end() || *owner != ref.routine || !labels.isSub[owner - addresses.begin()]) continue;
            auto below = std::upper_bound(addresses.begin(), addresses.end(), ref.instruction);
            if (below == addresses.begin()) continue;
            --below;
            if (labels.isSub[below - addresses.begin()]) ref.routine = *below;
        }
    }
}

struct ReadState {
    bool haveLabel = false;
    uint32_t currentLabel = 0;
    bool haveInstruction = false;
    uint32_t lowest = 0xFFFFFFFFu;
    uint32_t highest = 0;
    std::vector<uint32_t> immediates;  // reused from line to line
};

// 1 to 8 hex digits, as the line patterns give them.
uint32_t hexDigitsValue(std::string_view digits) {
    uint32_t value = 0;
    for (char c : digits) value = value * 16 + hexValue(c);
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

void readInstruction(Listing& listing, ReadState& state, std::string_view line, const InstructionFields& instr) {
    const uint32_t address = hexDigitsValue(instr.address);
    listing.lines.emplace_back();
    ListingLine& entry = listing.lines.back();
    entry.address = address;
    entry.mnemonic.assign(instr.mnemonic.data(), instr.mnemonic.size());
    entry.operands.assign(instr.operands.data(), instr.operands.size());
    entry.bytesColumn = static_cast<int32_t>(instr.bytesColumn);
    entry.bytesWidth = static_cast<int32_t>(instr.bytesWidth);
    const std::string_view field = line.substr(instr.bytesColumn, instr.bytesWidth);
    entry.byteCount = static_cast<int32_t>(std::count(field.begin(), field.end(), ',')) + 1;
    state.lowest = std::min(state.lowest, address);
    state.highest = std::max(state.highest, address);
    state.haveInstruction = true;
    if (!state.haveLabel) addLabel(listing, state, address, "RAW");
    listing.rawIndex[address] = static_cast<uint32_t>(listing.rawLines.size());

    const XRef ref{address, state.currentLabel};
    SymbolRefFields symbol;
    if (scanSymbolRef(instr.operands, symbol)) listing.symbolRefs[hexDigitsValue(symbol.digits)].push_back(ref);
    BracketRefFields bracket;
    if (scanBracketRef(instr.operands, bracket)) listing.bracketRefs[hexDigitsValue(bracket.digits)].push_back(ref);
    state.immediates.clear();
    findImmediateRefs(instr.operands, state.immediates);
    for (uint32_t value : state.immediates) listing.immediateRefs[value].push_back(ref);
}

void readLine(Listing& listing, ReadState& state, std::string_view line) {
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
        } else if (isHexByte(first) && scanInstructionLine(line, instr)) {
            readInstruction(listing, state, line, instr);
            address = listing.lines.back().address;
        }
    }
    listing.rawLines.emplace_back();
    RawLine& raw = listing.rawLines.back();
    raw.address = address;
    raw.isLabel = isLabel;
    raw.text.assign(line.data(), line.size());
}

// Windows refuses to open a folder as a file, other systems open it and read
// nothing; treating it as unopenable gives the same failure everywhere.
bool isFolder(const std::string& path) {
    try {
        return std::filesystem::is_directory(std::filesystem::path(path));
    } catch (const std::exception&) {
        return false;  // a name the platform cannot convert: let the open decide
    }
}

// Whatever could be read is used; a read failure ends the file there. A file
// whose size is known is read in one block, without regrowing the text; room for
// spare bytes per 64 read is reserved beyond it.
std::string readWholeStream(std::istream& in, std::size_t sparePer64 = 0) {
    std::string content;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0 && in) {
        content.reserve(static_cast<std::size_t>(size) + static_cast<std::size_t>(size) / 64 * sparePer64 + 16);
        content.resize(static_cast<std::size_t>(size));
        in.read(&content[0], static_cast<std::streamsize>(size));
        content.resize(static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::streamoff>(content.size()) < size) return content;  // cut short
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

// The file's own bytes become the listing's text: each line followed by CR LF is
// what the file holds already, but for the CR that an LF line end lacks and the
// line end that a last line may lack. Done in place, from the back, so that the
// text needs no second copy of the file.
void fileBytesToText(std::string& bytes) {
    if (bytes.empty()) return;
    std::size_t missing = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++missing;
    const bool endsWithLf = bytes.back() == '\n';
    const bool endsWithCr = bytes.back() == '\r';
    const std::size_t oldSize = bytes.size();
    const std::size_t tail = endsWithLf ? 0 : endsWithCr ? 1 : 2;
    bytes.resize(oldSize + missing + tail);
    char* data = &bytes[0];
    std::size_t to = bytes.size();
    if (!endsWithLf) {
        data[--to] = '\n';
        if (!endsWithCr) data[--to] = '\r';
    }
    for (std::size_t from = oldSize; from-- > 0;) {
        data[--to] = data[from];
        if (data[from] == '\n' && (from == 0 || data[from - 1] != '\r')) data[--to] = '\r';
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
    if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && isHexByte(text[i + 2]))
        i += 2;
    if (i >= n || !isHexByte(text[i])) throw std::invalid_argument("invalid stoul argument");
    uint64_t value = 0;
    bool overflow = false;
    for (; i < n && isHexByte(text[i]); ++i) {
        value = value * 16 + hexValue(text[i]);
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
        if (!isHexByte(text[i])) {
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
        while (j < n && isHexByte(text[j])) ++j;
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
    listing.lineAddresses.clear();
    listing.lineAddresses.reserve(listing.lines.size());
    listing.lineIndex.reserve(listing.lines.size());
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        listing.lineIndex[listing.lines[i].address] = static_cast<uint32_t>(i);
        listing.lineAddresses.push_back(listing.lines[i].address);
    }
    // Listings are written in address order, so the list is usually sorted already.
    if (!std::is_sorted(listing.lineAddresses.begin(), listing.lineAddresses.end()))
        std::sort(listing.lineAddresses.begin(), listing.lineAddresses.end());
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
            const ListingLine& line = listing.lines[listing.lineIndex.at(addrs[i])];
            if (line.mnemonic == "ret" && line.address != lastAddress && i + 1 < last) starts.push_back(addrs[i + 1]);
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

void buildListingText(Listing& listing) {
    listing.text.clear();
    listing.lineStarts.clear();
    std::size_t total = 0;
    for (const RawLine& raw : listing.rawLines) total += raw.text.size() + 2;
    listing.text.reserve(total);
    listing.lineStarts.reserve(listing.rawLines.size());
    uint32_t offset = 0;
    for (const RawLine& raw : listing.rawLines) {
        listing.lineStarts.push_back(offset);
        listing.text += raw.text;
        listing.text += "\r\n";
        offset += static_cast<uint32_t>(raw.text.size() + 2);
    }
}

Listing parseListing(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || isFolder(path)) throw std::runtime_error("cannot open listing: " + path);
    // Room for a CR per line of 32 bytes or more, so the text usually grows in place.
    std::string content = readWholeStream(in, 2);
    in.close();

    // One pass over the line ends first, so that every container is sized once.
    std::size_t lineCount = 0;
    std::size_t instructionLike = 0;
    const std::size_t n = content.size();
    for (std::size_t pos = 0; pos < n;) {
        instructionLike += isHexByte(content[pos]);
        const void* found = std::memchr(content.data() + pos, '\n', n - pos);
        pos = found ? static_cast<std::size_t>(static_cast<const char*>(found) - content.data()) + 1 : n;
        ++lineCount;
    }

    Listing listing;
    listing.rawLines.reserve(lineCount);
    listing.lines.reserve(instructionLike);
    listing.rawIndex.reserve(instructionLike);
    ReadState state;
    const std::string_view all(content);
    for (std::size_t pos = 0; pos < n;) {
        const void* found = std::memchr(content.data() + pos, '\n', n - pos);
        const std::size_t lf = found ? static_cast<std::size_t>(static_cast<const char*>(found) - content.data()) : n;
        std::size_t end = lf;
        if (end > pos && content[end - 1] == '\r') --end;
        readLine(listing, state, all.substr(pos, end - pos));
        pos = lf + 1;
    }

    if (listing.banks.empty() && state.haveInstruction) {
        appendRange(listing, state.lowest, state.highest);
        listing.banksInferred = true;
    }
    recomputeLabelEnds(listing);
    for (const auto& entry : listing.labels) listing.labelsByName[entry.second.name].push_back(entry.first);
    buildLineIndex(listing);
    splitSubsAtInnerReturns(listing);
    // What buildListingText makes, from the file's bytes (no views into them are left).
    fileBytesToText(content);
    listing.text = std::move(content);
    listing.lineStarts.reserve(listing.rawLines.size());
    uint32_t offset = 0;
    for (const RawLine& raw : listing.rawLines) {
        listing.lineStarts.push_back(offset);
        offset += static_cast<uint32_t>(raw.text.size() + 2);
    }
    return listing;
}

std::vector<uint8_t> loadBinFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || isFolder(path)) throw std::runtime_error("cannot open bin: " + path);
    const std::string content = readWholeStream(in);
    return std::vector<uint8_t>(content.begin(), content.end());
}
