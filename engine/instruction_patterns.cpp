/*
 * Reduces an instruction to a pattern without concrete addresses or numbers, so routines from two
 * listings can be aligned on equal patterns. normalizeInstruction splits the operands at the first
 * double blank and prefers a symbol reference from findSymbolRef. It then marks branches, and
 * otherwise counts comma-separated operands and records whether all of them are registers.
 * rangePatterns applies this to every line in an address range.
 */
#include "instruction_patterns.h"

#include <algorithm>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only A-Z in a is folded to lower case, so b must be lower case. The match is true only at equal
// length.
bool equalsIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// "psw" or "sp" in any case, or R or r followed by 1 to 3 hex digits. Examples: "R1A" passes,
// while "R" and "R1234" fail.
bool isRegisterOperand(const std::string& piece) {
    if (equalsIgnoringAsciiCase(piece, "psw") || equalsIgnoringAsciiCase(piece, "sp")) return true;
    if (piece.size() < 2 || piece.size() > 4) return false;
    if (piece[0] != 'R' && piece[0] != 'r') return false;
    return std::all_of(piece.begin() + 1, piece.end(), isHexDigit);
}

} // namespace

void splitAtDoubleSpace(const std::string& text, std::string& head, std::string& tail) {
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

const std::unordered_set<std::string>& branchMnemonics() {
    static const std::unordered_set<std::string> names = {"sjmp", "jmp", "jc",  "jnc", "jz",  "jnz",  "jn",
                                                          "jp",   "jgt", "jge", "jlt", "jle", "jeq",  "jne",
                                                          "jvs",  "jvc", "jst", "jnst", "djnz", "loop"};
    return names;
}

std::string normalizeInstruction(const std::string& mnemonic, const std::string& operands) {
    std::string head;
    std::string tail;
    splitAtDoubleSpace(operands, head, tail);
    // The annotation column names the real target more often, so it is asked first.
    std::string prefix;
    uint32_t target = 0;
    if (findSymbolRef(tail, prefix, target) || findSymbolRef(head, prefix, target)) return mnemonic + ":SYM_" + prefix;
    // The lookup is case-sensitive, so only lower-case branch mnemonics are caught.
    if (branchMnemonics().count(mnemonic) != 0) return mnemonic + ":LOCALJMP";
    if (head.empty()) return mnemonic + ":NONE";

    std::size_t pieces = 0;
    bool allRegisters = true;
    std::size_t start = 0;
    // Empty pieces are skipped: "R1,,R2" gives REG2, and "R1,#5" gives IMM2.
    while (start <= head.size()) {
        std::size_t comma = head.find(',', start);
        if (comma == std::string::npos) comma = head.size();
        if (comma > start) {
            ++pieces;
            if (allRegisters && !isRegisterOperand(head.substr(start, comma - start))) allRegisters = false;
        }
        start = comma + 1;
    }
    return mnemonic + (allRegisters ? ":REG" : ":IMM") + std::to_string(pieces);
}

void rangePatterns(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd,
                   std::vector<std::string>& patterns, std::vector<uint32_t>& addresses) {
    patterns.clear();
    addresses.clear();
    const std::vector<uint32_t>& addrs = listing.lineAddresses;
    // Line indices from lower_bound on the sorted lineAddresses. An end at or before start gives
    // empty outputs.
    const std::size_t first = static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), start) - addrs.begin());
    const std::size_t last =
        hasEnd ? static_cast<std::size_t>(std::lower_bound(addrs.begin(), addrs.end(), end) - addrs.begin())
               : addrs.size();
    if (last <= first) return;
    patterns.reserve(last - first);
    addresses.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        const ListingLine& line = listing.lines[listing.lineIndex.at(addrs[i])];
        patterns.push_back(normalizeInstruction(line.mnemonic, line.operands));
        addresses.push_back(addrs[i]);
    }
}
