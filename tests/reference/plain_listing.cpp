/*
 * Parses a listing text into a PlainListing: one pass over its lines gathers lines, labels and
 * cross references through a shared State, then later passes derive what needs the whole text.
 * plainParseListingBytes runs those passes in order: bank range, label ends, labels by name, the
 * sorted line index, extra Sub labels after inner returns, and finally the CRLF text with its line
 * offsets. The order matters because splitting Subs needs lineAddresses and label ends, and the
 * text needs every raw line.
 */
#include "plain_listing.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "listing/listing_patterns.h"

namespace reference {

namespace {

// Turns an inclusive high into an exclusive end: 0000-01ff becomes [0, 0x200). 0xFFFFFFFF cannot
// be incremented without wrapping to 0, so it stays the end, and that last address falls outside
// the range.
void appendRange(PlainListing& listing, uint32_t low, uint32_t high) {
    const uint32_t end = high == 0xFFFFFFFFu ? high : high + 1;
    if (end > low) listing.banks.emplace_back(low, end);
}

// Labels are kept in address order, so each label ends where the next one starts, and the last one
// has no end.
void recomputeLabelEnds(PlainListing& listing) {
    for (auto it = listing.labels.begin(); it != listing.labels.end(); ++it) {
        auto next = std::next(it);
        it->second.hasEnd = next != listing.labels.end();
        if (it->second.hasEnd) it->second.end = next->first;
    }
}

// currentLabel is the routine credited with each reference; lowest and highest feed the inferred
// bank when no header is present.
struct State {
    bool haveLabel = false;
    uint32_t currentLabel = 0;
    bool haveInstruction = false;
    uint32_t lowest = 0xFFFFFFFFu;
    uint32_t highest = 0;
    std::vector<uint32_t> labelAddresses;
};

// A second label at the same address replaces the first in labels, but its address is pushed
// again; plainParseListingBytes removes such duplicates later.
void addLabel(PlainListing& listing, State& state, uint32_t address, const std::string& name) {
    LabelInfo info;
    info.address = address;
    info.name = name;
    listing.labels[address] = info;
    state.labelAddresses.push_back(address);
    state.currentLabel = address;
    state.haveLabel = true;
}

void readLine(PlainListing& listing, State& state, const std::string& line) {
    PlainRawLine raw;
    raw.text = line;
    BankHeaderFields bank;
    LabelLineFields label;
    InstructionFields instr;
    // The three kinds are tried in this order. A line that matches none still becomes a raw line
    // with no address, and a header whose high is below its low adds no range.
    if (scanBankHeader(line, bank)) {
        const uint32_t low = parseHex(bank.low);
        const uint32_t high = parseHex(bank.high);
        if (high >= low) appendRange(listing, low, high);
    } else if (scanLabelLine(line, label)) {
        raw.address = parseHex(label.address);
        raw.isLabel = true;
        addLabel(listing, state, raw.address, std::string(label.name));
    } else if (scanInstructionLine(line, instr)) {
        PlainListingLine entry;
        entry.address = parseHex(instr.address);
        entry.mnemonic = std::string(instr.mnemonic);
        entry.operands = std::string(instr.operands);
        entry.bytesColumn = static_cast<int32_t>(instr.bytesColumn);
        entry.bytesWidth = static_cast<int32_t>(instr.bytesWidth);
        const std::string field = line.substr(instr.bytesColumn, instr.bytesWidth);
        // The byte count is the commas plus one: "b3,6c,80,00" gives 4.
        entry.byteCount = static_cast<int32_t>(std::count(field.begin(), field.end(), ',')) + 1;
        listing.lines.push_back(entry);
        state.lowest = std::min(state.lowest, entry.address);
        state.highest = std::max(state.highest, entry.address);
        state.haveInstruction = true;
        // Instructions before any label get a "RAW" label at the first one's address, so every
        // reference has an owning routine.
        if (!state.haveLabel) addLabel(listing, state, entry.address, "RAW");
        // The raw line is pushed at the end of readLine, so its index is the current size; when
        // two lines share an address, the later one wins.
        listing.rawIndex[entry.address] = static_cast<uint32_t>(listing.rawLines.size());
        raw.address = entry.address;

        const XRef ref{entry.address, state.currentLabel};
        std::string name;
        uint32_t target = 0;
        // One operand text can add a reference to all three maps, and to the immediate map once
        // for each value found.
        if (findSymbolRef(entry.operands, name, target)) listing.symbolRefs[target].push_back(ref);
        if (findBracketRef(entry.operands, target)) listing.bracketRefs[target].push_back(ref);
        std::vector<uint32_t> values;
        findImmediateRefs(entry.operands, values);
        for (uint32_t value : values) listing.immediateRefs[value].push_back(ref);
    }
    listing.rawLines.push_back(raw);
}

// lineIndex maps an address to its position in lines, with the later line winning on duplicates;
// lineAddresses is sorted so that it can be binary-searched.
void buildLineIndex(PlainListing& listing) {
    listing.lineAddresses.clear();
    for (std::size_t i = 0; i < listing.lines.size(); ++i) {
        listing.lineIndex[listing.lines[i].address] = static_cast<uint32_t>(i);
        listing.lineAddresses.push_back(listing.lines[i].address);
    }
    std::sort(listing.lineAddresses.begin(), listing.lineAddresses.end());
}

// Only references owned by a "Sub" move, and only to the nearest label at or below the
// instruction, provided that label is also "Sub". If Sub 0x10 is split at 0x13, a reference from
// 0x17 moves to 0x13.
void reattribute(PlainListing& listing, PlainRefMap& map) {
    for (auto& entry : map)
        for (XRef& ref : entry.second) {
            auto owner = listing.labels.find(ref.routine);
            if (owner == listing.labels.end() || owner->second.name != "Sub") continue;
            auto below = listing.labels.upper_bound(ref.instruction);
            if (below == listing.labels.begin()) continue;
            --below;
            if (below->second.name == "Sub") ref.routine = below->first;
        }
}

void splitSubsAtInnerReturns(PlainListing& listing) {
    auto subs = listing.labelsByName.find("Sub");
    if (subs == listing.labelsByName.end() || subs->second.empty()) return;
    const std::vector<uint32_t> subAddresses = subs->second;
    const std::vector<uint32_t>& addrs = listing.lineAddresses;
    std::vector<uint32_t> starts;
    for (uint32_t start : subAddresses) {
        const LabelInfo& label = listing.labels.at(start);
        // first and last bound the routine's lines: from its own address up to, but not including,
        // the next label.
        const std::size_t first = static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), label.address) - addrs.begin());
        const std::size_t last =
            label.hasEnd ? static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), label.end) - addrs.begin())
                         : addrs.size();
        if (last <= first) continue;
        const uint32_t lastAddress = listing.lines[listing.lineIndex.at(addrs[last - 1])].address;
        for (std::size_t i = first; i < last; ++i) {
            const PlainListingLine& line = listing.lines[listing.lineIndex.at(addrs[i])];
            // i+1 < last keeps the new start inside the routine, and never at the next label's
            // line.
            if (line.mnemonic == "ret" && line.address != lastAddress && i + 1 < last) starts.push_back(addrs[i + 1]);
        }
    }
    if (starts.empty()) return;
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<uint32_t>& subList = listing.labelsByName["Sub"];
    for (uint32_t start : starts) {
        // An existing label of any name at that address is kept as it is.
        if (listing.labels.count(start) != 0) continue;
        LabelInfo info;
        info.address = start;
        info.name = "Sub";
        listing.labels[start] = info;
        subList.push_back(start);
    }
    std::sort(subList.begin(), subList.end());
    subList.erase(std::unique(subList.begin(), subList.end()), subList.end());
    // The new labels shorten their neighbours' ranges, so the ends are recomputed before
    // references move to the new Subs.
    recomputeLabelEnds(listing);
    reattribute(listing, listing.symbolRefs);
    reattribute(listing, listing.bracketRefs);
    reattribute(listing, listing.immediateRefs);
}

// Each line ends in CRLF whatever the input used: "ab" and "c" give "ab\r\nc\r\n" with starts 0
// and 4.
void buildListingText(PlainListing& listing) {
    listing.text.clear();
    listing.lineStarts.clear();
    uint32_t offset = 0;
    for (const PlainRawLine& raw : listing.rawLines) {
        listing.lineStarts.push_back(offset);
        listing.text += raw.text + "\r\n";
        offset += static_cast<uint32_t>(raw.text.size() + 2);
    }
}

} // namespace

PlainListing plainParseListingBytes(const std::string& bytes) {
    PlainListing listing;
    State state;
    std::size_t pos = 0;
    // The text is split on LF and one trailing CR is dropped per line. A last line without LF is
    // still read, a final LF adds no empty line, and empty input yields no lines.
    while (pos < bytes.size()) {
        std::size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos) lf = bytes.size();
        std::string line = bytes.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        readLine(listing, state, line);
        pos = lf + 1;
    }
    // With no bank header, one bank is inferred from the lowest to the highest instruction
    // address, both included.
    if (listing.banks.empty() && state.haveInstruction) {
        appendRange(listing, state.lowest, state.highest);
        listing.banksInferred = true;
    }
    std::vector<uint32_t> labelAddresses = state.labelAddresses;
    std::sort(labelAddresses.begin(), labelAddresses.end());
    labelAddresses.erase(std::unique(labelAddresses.begin(), labelAddresses.end()), labelAddresses.end());
    for (std::size_t i = 0; i < labelAddresses.size(); ++i) {
        LabelInfo& label = listing.labels.at(labelAddresses[i]);
        label.hasEnd = i + 1 < labelAddresses.size();
        if (label.hasEnd) label.end = labelAddresses[i + 1];
    }
    // labels is iterated in address order, so each list of labelsByName is ascending.
    for (const auto& entry : listing.labels) listing.labelsByName[entry.second.name].push_back(entry.first);
    buildLineIndex(listing);
    splitSubsAtInnerReturns(listing);
    buildListingText(listing);
    return listing;
}

PlainListing plainParseListing(const std::string& path) {
    // Binary mode hands CRs to the parser, which strips them; a file that cannot be opened throws
    // runtime_error.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open listing: " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return plainParseListingBytes(content.str());
}

} // namespace reference
