#include "listing/listing_patterns.h"

#include <cstring>

#include "listing/hex_digits.h"

namespace {

// The six bytes that \s stands for.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }
bool isWordChar(char c) { return isAsciiAlnum(c) || c == '_'; }

// Length of the hex run at pos, counting at most limit digits.
std::size_t hexRun(std::string_view s, std::size_t pos, std::size_t limit) {
    std::size_t k = 0;
    while (pos + k < s.size() && k < limit && isHexDigit(s[pos + k])) ++k;
    return k;
}

std::size_t skipBlanks(std::string_view s, std::size_t pos) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    return pos;
}

// The alternatives in the order the pattern tries them at each position.
constexpr std::string_view kSymbolPrefixes[] = {"Sub",       "Func",      "Table",     "UYTabLU",   "SYTabLU",
                                                "UUYFuncLU", "UUWFuncLU", "USYFuncLU", "USWFuncLU", "SUYFuncLU",
                                                "SUWFuncLU", "SSYFuncLU", "SSWFuncLU"};

} // namespace

// Each pattern leaves no real choice but one: every repetition is followed by
// something it cannot consume, so the greedy run is the only one that can succeed,
// and the lazy stretch of the bank header is settled from the end of the line.

bool scanBankHeader(std::string_view s, BankHeaderFields& out) {
    const std::size_t n = s.size();
    if (n == 0 || s[0] != '#') return false;
    const std::size_t b = skipBlanks(s, 1);
    if (s.substr(b, 4) != "Bank") return false;
    const std::size_t q = b + 4;
    if (q < n && isWordChar(s[q])) return false;  // \b
    // From the end: blanks, high bound, blanks, '-', blanks, low bound.
    std::size_t e = n;
    while (e > q && isBlank(s[e - 1])) --e;
    std::size_t y = e;
    while (y > q && e - y < 9 && isHexDigit(s[y - 1])) --y;
    if (e - y < 2 || e - y > 8) return false;
    std::size_t z = y;
    while (z > q && isBlank(s[z - 1])) --z;
    if (z <= q || s[z - 1] != '-') return false;
    std::size_t w = z - 1;
    while (w > q && isBlank(s[w - 1])) --w;
    // The shortest skipped stretch: the low bound starts as early as it can.
    std::size_t p = w;
    while (p > q && w - p < 8 && isHexDigit(s[p - 1])) --p;
    if (w - p < 2) return false;
    for (std::size_t i = q; i < p; ++i)
        if (s[i] == '\n' || s[i] == '\r') return false;  // '.' stops at line terminators
    out.low = s.substr(p, w - p);
    out.high = s.substr(y, e - y);
    return true;
}

bool scanLabelLine(std::string_view s, LabelLineFields& out) {
    const std::size_t n = s.size();
    const std::size_t i = skipBlanks(s, 0);
    if (i == 0 || i >= n || !isAsciiLetter(s[i])) return false;
    std::size_t j = i + 1;
    while (j < n && isAsciiAlnum(s[j])) ++j;
    if (j >= n || s[j] != '_') return false;
    const std::size_t k = hexRun(s, j + 1, 9);
    if (k < 1 || k > 8) return false;
    const std::size_t colon = j + 1 + k;
    if (colon >= n || s[colon] != ':') return false;
    if (skipBlanks(s, colon + 1) != n) return false;
    out.name = s.substr(i, j - i);
    out.address = s.substr(j + 1, k);
    return true;
}

bool scanInstructionLine(std::string_view s, InstructionFields& out) {
    const std::size_t n = s.size();
    const std::size_t r = hexRun(s, 0, 9);
    if (r < 2 || r > 8 || r >= n || s[r] != ':') return false;
    std::size_t i = skipBlanks(s, r + 1);
    if (i == r + 1) return false;
    const std::size_t bytesStart = i;
    while (i < n && (isHexDigit(s[i]) || s[i] == ',')) ++i;
    if (i == bytesStart || i >= n || !isBlank(s[i])) return false;
    const std::size_t bytesEnd = i;
    i = skipBlanks(s, i);
    const std::size_t mnemonicStart = i;
    while (i < n && !isBlank(s[i])) ++i;
    if (i == mnemonicStart) return false;
    const std::size_t mnemonicEnd = i;
    i = skipBlanks(s, i);
    // '.' does not cross a line terminator, so the operand text holds none.
    if (std::memchr(s.data() + i, '\r', n - i) != nullptr || std::memchr(s.data() + i, '\n', n - i) != nullptr)
        return false;
    out.address = s.substr(0, r);
    out.bytesColumn = bytesStart;
    out.bytesWidth = bytesEnd - bytesStart;
    out.mnemonic = s.substr(mnemonicStart, mnemonicEnd - mnemonicStart);
    out.operands = s.substr(i);
    return true;
}

bool scanSymbolRef(std::string_view s, SymbolRefFields& out) {
    // Every alternative has an underscore before its digits, so a match needs one.
    std::size_t pos = 0;
    for (std::size_t underscore = s.find('_'); underscore != std::string_view::npos;
         underscore = s.find('_', underscore + 1)) {
        // The earliest start of a match ending its prefix here lies at most 9 bytes back.
        std::size_t from = underscore >= 9 ? underscore - 9 : 0;
        if (from < pos) from = pos;
        if (hexRun(s, underscore + 1, 1) == 0) {
            pos = underscore + 1;
            continue;
        }
        for (std::size_t start = from; start < underscore; ++start) {
            const char c = s[start];
            if (c != 'S' && c != 'F' && c != 'T' && c != 'U') continue;
            for (std::string_view prefix : kSymbolPrefixes) {
                if (start + prefix.size() != underscore || s.compare(start, prefix.size(), prefix) != 0) continue;
                out.position = start;
                out.prefix = s.substr(start, prefix.size());
                out.digits = s.substr(underscore + 1, hexRun(s, underscore + 1, 8));
                return true;
            }
        }
        pos = underscore + 1;
    }
    return false;
}

bool scanBracketRef(std::string_view s, BracketRefFields& out) {
    const std::size_t n = s.size();
    for (std::size_t pos = s.find('['); pos != std::string_view::npos; pos = s.find('[', pos + 1)) {
        const std::size_t k = hexRun(s, pos + 1, 9);
        if (k >= 2 && k <= 8 && pos + 1 + k < n && s[pos + 1 + k] == ']') {
            out.position = pos;
            out.digits = s.substr(pos + 1, k);
            return true;
        }
    }
    return false;
}
