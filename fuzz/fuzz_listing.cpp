// The listing parser and the reference extractors on arbitrary bytes: what
// every later stage relies on holds for any file, and CR LF line ends read
// like LF ones.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "listing/listing.h"

namespace {

// Accepts only ASCII digits and the letters a to f in either case; checkExtractors uses it to
// count runs of hex digits.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Walks each structure the parser builds and reports the first broken rule through finding, which
// aborts, so a single run reports at most one rule. The checks cover labels against their name
// index, instruction lines against the address index, the shape of the three reference maps,
// inferred banks, and the joined text.
void checkInvariants(const Listing& listing) {
    // Labels, their names and their ends.
    size_t named = 0;
    // Each name's address list must be strictly ascending, and every address in it must lead back
    // to a label of that same name. Since a label has one name, no address can be counted under
    // two names, so the summed count equals labels.size() only when every label is listed.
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
    // labels is ordered by address, so each label's end must be the next key and the highest label
    // has none. Example: labels at 0x100 and 0x180 give 0x100 an end of 0x180, and 0x180 has no
    // end.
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
    // Only ascending order is required here, because several instruction lines may share one
    // address.
    if (!std::is_sorted(listing.lineAddresses.begin(), listing.lineAddresses.end()))
        fuzzsupport::finding("lineAddresses order");
    std::vector<uint32_t> addresses;
    for (const ListingLine& line : listing.lines) {
        addresses.push_back(line.address);
        // Minimum shape of the byte field: its column is at least 3, and both its width and its
        // byte count are at least 1.
        if (line.bytesColumn < 3 || line.bytesWidth < 1 || line.byteCount < 1)
            fuzzsupport::finding("byte field out of shape");
        if (lineMnemonic(listing, line).empty()) fuzzsupport::finding("instruction without mnemonic");
        // The raw line must be a non-label line at the same address. Otherwise the field offsets
        // below would be measured against another line's text, so the rest of this line's checks
        // is skipped.
        if (line.rawLine >= listing.rawLines.size() || listing.rawLines[line.rawLine].address != line.address ||
            listing.rawLines[line.rawLine].isLabel) {
            fuzzsupport::finding("an instruction's raw line is another line");
            continue;
        }
        // The mnemonic, operands and byte field lie inside the line's own text.
        const std::size_t rawLength = rawLineText(listing, line.rawLine).size();
        // lineStarts turns the line-relative view into offsets in listing.text. The operands must
        // end exactly at the line's end, the mnemonic must end before the operands start, and the
        // byte field, whose column is relative to the line, must fit inside the line.
        const std::size_t start = listing.lineStarts[line.rawLine];
        if (line.mnemonicStart < start || line.operandsStart + line.operandsLength != start + rawLength ||
            line.mnemonicStart + line.mnemonicLength > line.operandsStart ||
            static_cast<std::size_t>(line.bytesColumn) + static_cast<std::size_t>(line.bytesWidth) > rawLength)
            fuzzsupport::finding("an instruction's fields lie outside its line");
    }
    // A sorted copy of the lines' own addresses must equal lineAddresses exactly, duplicates
    // included.
    std::sort(addresses.begin(), addresses.end());
    if (addresses != listing.lineAddresses) fuzzsupport::finding("lineAddresses are not the lines' addresses");
    std::map<uint32_t, uint32_t> lastLine;  // of each address, in file order
    for (size_t i = 0; i < listing.lines.size(); ++i) lastLine[listing.lines[i].address] = static_cast<uint32_t>(i);
    if (listing.lineIndex.lines.size() != listing.lineAddresses.size()) fuzzsupport::finding("lineIndex size");
    // At each sorted position, lineIndexAt, lineAtPosition and rawIndexAt must all name the last
    // line at that address. The neighbours a-1 and a+1 test misses: lineIndexAt must give kNoLine
    // exactly when no line has that address. At a = 0, the unsigned a-1 wraps to 0xFFFFFFFF.
    for (size_t p = 0; p < listing.lineAddresses.size() && p < listing.lineIndex.lines.size(); ++p) {
        const uint32_t a = listing.lineAddresses[p];
        const uint32_t index = lineIndexAt(listing, a);
        if (index != lastLine[a]) fuzzsupport::finding("lineIndex is not the last line of the address");
        if (&lineAtPosition(listing, p) != &listing.lines[lastLine[a]]) fuzzsupport::finding("line of a position");
        if (rawIndexAt(listing, a) != listing.lines[lastLine[a]].rawLine) fuzzsupport::finding("rawIndex differs");
        for (uint32_t next : {a - 1, a + 1})
            if ((lineIndexAt(listing, next) == kNoLine) != (lastLine.count(next) == 0))
                fuzzsupport::finding("lineIndex finds an address that is not there, or misses one");
    }

    // References.
    for (const XRefMap* refs : {&listing.symbolRefs, &listing.bracketRefs, &listing.immediateRefs}) {
        // Targets must be strictly ascending. firsts needs one entry more than targets, must start
        // at 0, end at refs.size() and never decrease, so that consecutive entries bound each
        // target's group. Example: targets {0x10, 0x20} holding 2 and 1 references give firsts {0,
        // 2, 3}.
        if (!std::is_sorted(refs->targets.begin(), refs->targets.end()) ||
            std::adjacent_find(refs->targets.begin(), refs->targets.end()) != refs->targets.end())
            fuzzsupport::finding("reference targets not ascending or with duplicates");
        if (refs->firsts.size() != (refs->targets.empty() ? 0 : refs->targets.size() + 1) ||
            (!refs->firsts.empty() && (refs->firsts.front() != 0 || refs->firsts.back() != refs->refs.size())) ||
            !std::is_sorted(refs->firsts.begin(), refs->firsts.end())) {
            fuzzsupport::finding("reference groups out of shape");
            // Spans are read only once the group offsets have this shape.
            continue;
        }
        // Every target must have at least one reference. Each reference's routine must be a label
        // address, and its instruction must be the address of some instruction line.
        for (uint32_t target : refs->targets) {
            const XRefSpan span = refsTo(*refs, target);
            if (span.empty()) fuzzsupport::finding("a target without references");
            for (const XRef& r : span) {
                if (!listing.labels.count(r.routine)) fuzzsupport::finding("routine of a reference");
                if (lastLine.count(r.instruction) == 0) fuzzsupport::finding("reference from no instruction");
            }
        }
    }

    // Banks. An inferred range that would end past FFFFFFFF holds nothing
    // and is left out (the flag stays set).
    for (const auto& bank : listing.banks)
        if (bank.first >= bank.second) fuzzsupport::finding("empty or reversed bank");
    // Inferred banks need instructions and give one bank. The exception is when the lowest and
    // highest line addresses are both 0xFFFFFFFF; that range would hold nothing, so it is left
    // out.
    if (listing.banksInferred) {
        if (listing.lines.empty()) fuzzsupport::finding("bank inferred without instructions");
        const bool reachesTop = listing.lineAddresses.back() == 0xFFFFFFFFu;
        if (listing.banks.size() != (reachesTop && listing.lineAddresses.front() == 0xFFFFFFFFu ? 0u : 1u))
            fuzzsupport::finding("inferred bank count");
    }

    // The joined text.
    if (listing.lineStarts.size() != listing.rawLines.size()) fuzzsupport::finding("lineStarts size");
    // The joined text is each raw line followed by CR LF, in order, and offset is where the next
    // line must begin. Example: raw lines "ab" and "" give "ab\r\n\r\n", lineStarts {0, 4} and a
    // length of 6.
    size_t offset = 0;
    for (size_t i = 0; i < listing.rawLines.size(); ++i) {
        const std::string_view text = rawLineText(listing, i);
        if (listing.lineStarts[i] != offset) fuzzsupport::finding("lineStarts offset");
        if (std::string_view(listing.text).substr(offset, text.size()) != text ||
            listing.text.compare(offset + text.size(), 2, "\r\n") != 0)
            fuzzsupport::finding("text differs from the raw lines");
        offset += text.size() + 2;
    }
    if (offset != listing.text.size()) fuzzsupport::finding("text length");
}

// Compares what two parses read from their lines: texts, addresses, label flags, instruction
// fields and labels. Index vectors are not compared. The joined texts must match too, so a CR kept
// inside a raw line would show up as a difference.
bool sameLines(const Listing& a, const Listing& b) {
    if (a.rawLines.size() != b.rawLines.size() || a.lines.size() != b.lines.size() || a.text != b.text ||
        a.labels.size() != b.labels.size() || a.banks != b.banks || a.banksInferred != b.banksInferred)
        return false;
    for (size_t i = 0; i < a.rawLines.size(); ++i)
        if (rawLineText(a, i) != rawLineText(b, i) || a.rawLines[i].address != b.rawLines[i].address ||
            a.rawLines[i].isLabel != b.rawLines[i].isLabel)
            return false;
    for (size_t i = 0; i < a.lines.size(); ++i)
        if (a.lines[i].address != b.lines[i].address || lineMnemonic(a, a.lines[i]) != lineMnemonic(b, b.lines[i]) ||
            lineOperands(a, a.lines[i]) != lineOperands(b, b.lines[i]) || a.lines[i].bytesColumn != b.lines[i].bytesColumn ||
            a.lines[i].bytesWidth != b.lines[i].bytesWidth || a.lines[i].byteCount != b.lines[i].byteCount)
            return false;
    // The equal label counts checked above keep y inside b.labels while x walks a.labels.
    for (auto x = a.labels.begin(), y = b.labels.begin(); x != a.labels.end(); ++x, ++y)
        if (x->first != y->first || x->second.name != y->second.name || x->second.end != y->second.end ||
            x->second.hasEnd != y->second.hasEnd)
            return false;
    return true;
}

// Feeds one operand text to the three extractors. The sentinel values "unchanged" and 12345 show
// whether an extractor wrote its outputs even though it reported no match.
void checkExtractors(const std::string& text) {
    // A matched symbol name must be one of these prefixes, and the prefix followed by "_" must
    // appear in the text.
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
    // findImmediateRefs must append to the vector: the leading 7 must survive, and each appended
    // value must lie within 0x100 to 0xFFFFF.
    std::vector<uint32_t> values{7};
    findImmediateRefs(text, values);
    if (values.empty() || values[0] != 7) fuzzsupport::finding("immediates cleared the vector");
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < 0x100 || values[i] > 0xFFFFF) fuzzsupport::finding("immediate out of range");
    // Counts maximal runs of hex digits. Example: "ab,12 x" has two runs, "ab" and "12". Each
    // immediate needs its own run, so at most that many values may be appended. The size minus one
    // cannot wrap, because the 7 was checked above.
    size_t runs = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (isHex(text[i]) && (i == 0 || !isHex(text[i - 1]))) ++runs;
    if (values.size() - 1 > runs) fuzzsupport::finding("more immediates than hex runs");
}

} // namespace

// Parses the input from a scratch file, checks its invariants, compares it with a CR LF copy, then
// runs the extractors on its first line.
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
