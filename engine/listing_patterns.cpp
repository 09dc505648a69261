// GCC 12 warns falsely inside <regex> when sanitizers are on (maybe-uninitialized
// in std::function moves of the compiled automaton); the warning is not about our code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "listing_patterns.h"

#include <cstring>
#include <locale>

namespace {

// The six bytes that \s stands for.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }
bool isWordChar(char c) { return isAsciiAlnum(c) || c == '_'; }

// Length of the hex run at pos, counting at most limit digits.
std::size_t hexRun(const std::string& s, std::size_t pos, std::size_t limit) {
    std::size_t k = 0;
    while (pos + k < s.size() && k < limit && isHexDigit(s[pos + k])) ++k;
    return k;
}

std::size_t skipBlanks(const std::string& s, std::size_t pos) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    return pos;
}

// The alternatives in the order the pattern tries them at each position.
const char* const kSymbolPrefixes[] = {"Sub",       "Func",      "Table",     "UYTabLU",   "SYTabLU",
                                       "UUYFuncLU", "UUWFuncLU", "USYFuncLU", "USWFuncLU", "SUYFuncLU",
                                       "SUWFuncLU", "SSYFuncLU", "SSWFuncLU"};

// The classic locale keeps \s, \S and \b to the ASCII bytes whatever the program's
// global locale is, so the patterns read the same on every platform.
std::regex compileClassic(const char* pattern) {
    std::regex compiled;
    compiled.imbue(std::locale::classic());
    compiled.assign(pattern, std::regex::ECMAScript);
    return compiled;
}

// The classic locale's ctype<char> fills its narrow and widen caches lazily on
// first use of each byte, which would make two listing threads write them at
// once. Filling them here, before any pattern is compiled or run, leaves only
// reads for later.
void fillClassicCtypeCaches() {
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
    for (int c = 0; c < 256; ++c) {
        (void)ctype.narrow(static_cast<char>(c), '\0');
        (void)ctype.widen(static_cast<char>(c));
    }
}

struct CompiledPatterns {
    std::regex bankHeader;
    std::regex labelLine;
    std::regex instructionLine;
    std::regex symbolRef;
    std::regex bracketRef;
};

// All five are compiled together, once per process, so no two threads ever compile.
const CompiledPatterns& compiledPatterns() {
    static const CompiledPatterns patterns = [] {
        fillClassicCtypeCaches();
        CompiledPatterns p;
        p.bankHeader = compileClassic(R"(^#\s*Bank\b.*?([0-9a-fA-F]{2,8})\s*-\s*([0-9a-fA-F]{2,8})\s*$)");
        p.labelLine = compileClassic(R"(^\s+([A-Za-z][A-Za-z0-9]*)_([0-9a-fA-F]{1,8}):\s*$)");
        p.instructionLine = compileClassic(R"(^([0-9a-fA-F]{2,8}):\s+([0-9a-fA-F,]+)\s+(\S+)\s*(.*)$)");
        p.symbolRef = compileClassic(
            "(Sub|Func|Table|UYTabLU|SYTabLU|UUYFuncLU|UUWFuncLU|USYFuncLU|USWFuncLU|SUYFuncLU|SUWFuncLU|SSYFuncLU|"
            "SSWFuncLU)_([0-9a-fA-F]{1,8})");
        p.bracketRef = compileClassic(R"(\[([0-9a-fA-F]{2,8})\])");
        return p;
    }();
    return patterns;
}

} // namespace

const std::regex& bankHeaderPattern() { return compiledPatterns().bankHeader; }
const std::regex& labelLinePattern() { return compiledPatterns().labelLine; }
const std::regex& instructionLinePattern() { return compiledPatterns().instructionLine; }
const std::regex& symbolRefPattern() { return compiledPatterns().symbolRef; }
const std::regex& bracketRefPattern() { return compiledPatterns().bracketRef; }

// ---- regex paths ----

bool regexBankHeader(const std::string& line, BankHeaderFields& out) {
    std::smatch m;
    if (!std::regex_search(line, m, bankHeaderPattern())) return false;
    out.low = m.str(1);
    out.high = m.str(2);
    return true;
}

bool regexLabelLine(const std::string& line, LabelLineFields& out) {
    std::smatch m;
    if (!std::regex_match(line, m, labelLinePattern())) return false;
    out.name = m.str(1);
    out.address = m.str(2);
    return true;
}

bool regexInstructionLine(const std::string& line, InstructionFields& out) {
    std::smatch m;
    if (!std::regex_match(line, m, instructionLinePattern())) return false;
    out.address = m.str(1);
    out.bytesColumn = static_cast<std::size_t>(m.position(2));
    out.bytesWidth = static_cast<std::size_t>(m.length(2));
    out.mnemonic = m.str(3);
    out.operands = m.str(4);
    return true;
}

bool regexSymbolRef(const std::string& text, SymbolRefFields& out) {
    std::smatch m;
    if (!std::regex_search(text, m, symbolRefPattern())) return false;
    out.position = static_cast<std::size_t>(m.position(0));
    out.prefix = m.str(1);
    out.digits = m.str(2);
    return true;
}

bool regexBracketRef(const std::string& text, BracketRefFields& out) {
    std::smatch m;
    if (!std::regex_search(text, m, bracketRefPattern())) return false;
    out.position = static_cast<std::size_t>(m.position(0));
    out.digits = m.str(1);
    return true;
}

// ---- scanners ----
// Each pattern leaves no real choice but one: every repetition is followed by
// something it cannot consume, so the greedy run is the only one that can succeed,
// and the lazy stretch of the bank header is settled from the end of the line.

bool scanBankHeader(const std::string& s, BankHeaderFields& out) {
    const std::size_t n = s.size();
    if (n == 0 || s[0] != '#') return false;
    const std::size_t b = skipBlanks(s, 1);
    if (s.compare(b, 4, "Bank") != 0) return false;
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

bool scanLabelLine(const std::string& s, LabelLineFields& out) {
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

bool scanInstructionLine(const std::string& s, InstructionFields& out) {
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
    if (std::memchr(s.data() + i, '\r', n - i) != nullptr || std::memchr(s.data() + i, '\n', n - i) != nullptr)
        return false;
    out.address = s.substr(0, r);
    out.bytesColumn = bytesStart;
    out.bytesWidth = bytesEnd - bytesStart;
    out.mnemonic = s.substr(mnemonicStart, mnemonicEnd - mnemonicStart);
    out.operands = s.substr(i);
    return true;
}

bool scanSymbolRef(const std::string& s, SymbolRefFields& out) {
    const std::size_t n = s.size();
    for (std::size_t pos = 0; pos < n; ++pos) {
        const char c = s[pos];
        if (c != 'S' && c != 'F' && c != 'T' && c != 'U') continue;
        for (const char* prefix : kSymbolPrefixes) {
            const std::size_t len = std::strlen(prefix);
            if (s.compare(pos, len, prefix) != 0) continue;
            if (pos + len >= n || s[pos + len] != '_') continue;
            const std::size_t k = hexRun(s, pos + len + 1, 8);
            if (k == 0) continue;
            out.position = pos;
            out.prefix = prefix;
            out.digits = s.substr(pos + len + 1, k);
            return true;
        }
    }
    return false;
}

bool scanBracketRef(const std::string& s, BracketRefFields& out) {
    const std::size_t n = s.size();
    for (std::size_t pos = s.find('['); pos != std::string::npos; pos = s.find('[', pos + 1)) {
        const std::size_t k = hexRun(s, pos + 1, 9);
        if (k >= 2 && k <= 8 && pos + 1 + k < n && s[pos + 1 + k] == ']') {
            out.position = pos;
            out.digits = s.substr(pos + 1, k);
            return true;
        }
    }
    return false;
}

// ---- dispatch ----
// The first test of each is a cheap necessary condition, so most lines never
// reach a regex at all.

bool matchBankHeader(const std::string& line, BankHeaderFields& out) {
    if (line.empty() || line[0] != '#') return false;
    return line.size() <= kRegexTextLimit ? regexBankHeader(line, out) : scanBankHeader(line, out);
}

bool matchLabelLine(const std::string& line, LabelLineFields& out) {
    if (line.empty() || !isBlank(line[0])) return false;
    return line.size() <= kRegexTextLimit ? regexLabelLine(line, out) : scanLabelLine(line, out);
}

bool matchInstructionLine(const std::string& line, InstructionFields& out) {
    if (line.size() < 3 || !isHexDigit(line[0])) return false;
    return line.size() <= kRegexTextLimit ? regexInstructionLine(line, out) : scanInstructionLine(line, out);
}

bool searchSymbolRef(const std::string& text, SymbolRefFields& out) {
    if (text.find('_') == std::string::npos) return false;
    return text.size() <= kRegexTextLimit ? regexSymbolRef(text, out) : scanSymbolRef(text, out);
}

bool searchBracketRef(const std::string& text, BracketRefFields& out) {
    if (text.find('[') == std::string::npos) return false;
    return text.size() <= kRegexTextLimit ? regexBracketRef(text, out) : scanBracketRef(text, out);
}
