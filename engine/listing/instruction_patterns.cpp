/*
 * Turns an instruction's mnemonic and operands into an address-free pattern and collects such
 * patterns over address ranges. Operands are split at the first run of two blanks into the
 * operands proper and a trailing annotation; a symbol reference in either, then a branch mnemonic,
 * then the count and kind of operand pieces decide the pattern. rangeLineSpan finds a range's
 * positions in lineAddresses by binary search, which needs that array sorted, and rangePatterns
 * fills both output vectors through forEachSpanPattern.
 */
#include "listing/instruction_patterns.h"

#include <algorithm>

#include "listing/hex_digits.h"
#include "listing/listing_patterns.h"

namespace {

// Space, or tab, LF, VT, FF, CR, which are the codes 9 to 13.
bool isBlank(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        // Only a is folded, so b must already be lowercase, as every literal passed here is.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

bool isRegisterOperand(std::string_view piece) {
    if (equalsIgnoringAsciiCase(piece, "psw") || equalsIgnoringAsciiCase(piece, "sp")) return true;
    // R followed by one to three hex digits, e.g. "r1A"; psw and sp match in any case.
    if (piece.size() < 2 || piece.size() > 4) return false;
    if (piece[0] != 'R' && piece[0] != 'r') return false;
    return std::all_of(piece.begin() + 1, piece.end(), isHexDigit);
}

// The 20 branch mnemonics; the set of branchMnemonics is made from them.
constexpr std::string_view kBranchMnemonics[] = {"sjmp", "jmp", "jc",  "jnc", "jz",  "jnz",  "jn",
                                                 "jp",   "jgt", "jge", "jlt", "jle", "jeq",  "jne",
                                                 "jvs",  "jvc", "jst", "jnst", "djnz", "loop"};

// A search of the 20 names: no string to build and no hashing for every instruction.
bool isBranchMnemonic(std::string_view mnemonic) {
    // Every name is 2 to 4 letters long and starts with j, s, d or l, so these checks end most
    // non-branch lookups before the loop; the match is case-sensitive.
    if (mnemonic.size() < 2 || mnemonic.size() > 4) return false;
    const char first = mnemonic[0];
    if (first != 'j' && first != 's' && first != 'd' && first != 'l') return false;  // the names' first letters
    for (std::string_view name : kBranchMnemonics)
        if (name == mnemonic) return true;
    return false;
}

} // namespace

void splitViewAtDoubleSpace(std::string_view text, std::string_view& head, std::string_view& tail) {
    const std::size_t n = text.size();
    std::size_t start = 0;
    while (start < n && isBlank(text[start])) ++start;
    std::size_t end = start;
    while (end < n && !(isBlank(text[end]) && end + 1 < n && isBlank(text[end + 1]))) ++end;
    std::size_t rest = end;
    while (rest < n && isBlank(text[rest])) ++rest;
    head = text.substr(start, end - start);
    tail = text.substr(rest);
}

void splitAtDoubleSpace(std::string_view text, std::string& head, std::string& tail) {
    std::string_view headView;
    std::string_view tailView;
    splitViewAtDoubleSpace(text, headView, tailView);
    // Assigned through copies: head or tail may be text itself.
    std::string newHead(headView);
    std::string newTail(tailView);
    head = std::move(newHead);
    tail = std::move(newTail);
}

const std::unordered_set<std::string>& branchMnemonics() {
    // The set is built once, on the first call; C++ makes that initialization happen once even
    // across threads.
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> set;
        for (std::string_view name : kBranchMnemonics) set.emplace(name);
        return set;
    }();
    return names;
}

void instructionPattern(std::string_view mnemonic, std::string_view operands, std::string& out) {
    std::string_view head;
    std::string_view tail;
    splitViewAtDoubleSpace(operands, head, tail);
    out.assign(mnemonic.data(), mnemonic.size());
    // The annotation column names the real target more often, so it is asked first.
    SymbolRefFields symbol;
    // A symbol reference wins over every other rule, even for a branch mnemonic.
    if (scanSymbolRef(tail, symbol) || scanSymbolRef(head, symbol)) {
        out += ":SYM_";
        out.append(symbol.prefix.data(), symbol.prefix.size());
        return;
    }
    if (isBranchMnemonic(mnemonic)) {
        out += ":LOCALJMP";
        return;
    }
    if (head.empty()) {
        out += ":NONE";
        return;
    }
    std::size_t pieces = 0;
    bool allRegisters = true;
    std::size_t start = 0;
    // The <= lets the piece after the last comma be read; empty pieces such as in ",," are not
    // counted, so a head of "," gives REG0. E.g. "R1,#5" gives IMM2 and "R1,R2" gives REG2.
    while (start <= head.size()) {
        std::size_t comma = head.find(',', start);
        if (comma == std::string_view::npos) comma = head.size();
        if (comma > start) {
            ++pieces;
            if (allRegisters && !isRegisterOperand(head.substr(start, comma - start))) allRegisters = false;
        }
        start = comma + 1;
    }
    out += allRegisters ? ":REG" : ":IMM";
    out += std::to_string(pieces);
}

std::string normalizeInstruction(std::string_view mnemonic, std::string_view operands) {
    std::string pattern;
    instructionPattern(mnemonic, operands, pattern);
    return pattern;
}

std::pair<std::size_t, std::size_t> rangeLineSpan(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd) {
    const std::vector<uint32_t>& addrs = listing.lineAddresses;
    // lower_bound needs lineAddresses in ascending order; end is excluded because its own
    // lower_bound ends the span. E.g. addresses 10, 12, 14, 16 with start 11 and end 15 give [1,
    // 3), the lines at 12 and 14.
    const std::size_t first = static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), start) - addrs.begin());
    const std::size_t last =
        hasEnd ? static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), end) - addrs.begin())
               : addrs.size();
    // max keeps the span empty, not inverted, when end lies below start.
    return {first, std::max(first, last)};
}

void rangePatterns(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd,
                   std::vector<std::string>& patterns, std::vector<uint32_t>& addresses) {
    patterns.clear();
    addresses.clear();
    const auto span = rangeLineSpan(listing, start, end, hasEnd);
    patterns.reserve(span.second - span.first);
    addresses.reserve(span.second - span.first);
    forEachSpanPattern(listing, span, [&](const std::string& pattern, uint32_t address) {
        // The pattern is copied because forEachSpanPattern reuses its text for the next line.
        patterns.push_back(pattern);
        addresses.push_back(address);
    });
}
