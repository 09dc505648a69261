// GCC 12 warns falsely inside <regex> when sanitizers are on (maybe-uninitialized
// in std::function moves of the compiled automaton); the warning is not about our code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "listing_regexes.h"

#include <locale>

namespace reference {

namespace {

// The classic locale keeps \s, \S and \b to the ASCII bytes whatever the global locale is.
std::regex compileClassic(const char* pattern) {
    std::regex compiled;
    // Imbuing resets a std::regex to match nothing, so the locale must be set before assign
    // compiles the pattern, not after.
    compiled.imbue(std::locale::classic());
    compiled.assign(pattern, std::regex::ECMAScript);
    return compiled;
}

// The classic ctype<char> fills its caches lazily; filling them before any
// pattern runs leaves only reads for threads that use the patterns at once.
void fillClassicCtypeCaches() {
    // Every one of the 256 char values is touched, the negative ones of a signed char included, so
    // no later lookup fills a cache entry.
    const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale::classic());
    for (int c = 0; c < 256; ++c) {
        (void)ctype.narrow(static_cast<char>(c), '\0');
        (void)ctype.widen(static_cast<char>(c));
    }
}

// Holding the five patterns in one struct lets a single static initialisation compile all of them
// together.
struct CompiledPatterns {
    std::regex bankHeader;
    std::regex labelLine;
    std::regex instructionLine;
    std::regex symbolRef;
    std::regex bracketRef;
};

const CompiledPatterns& compiledPatterns() {
    // The function-local static is built once, even when threads race to the first call; the
    // caches are filled before any pattern is compiled.
    static const CompiledPatterns patterns = [] {
        fillClassicCtypeCaches();
        CompiledPatterns p;
        // "# Bank 0: 0000 - 01ff" gives 0000 and 01ff: the lazy .*? skips "0:" because a single
        // digit is too short for {2,8}.
        p.bankHeader = compileClassic(R"(^#\s*Bank\b.*?([0-9a-fA-F]{2,8})\s*-\s*([0-9a-fA-F]{2,8})\s*$)");
        // "   Sub_10:" gives Sub and 10; a name cannot itself hold an underscore.
        p.labelLine = compileClassic(R"(^\s+([A-Za-z][A-Za-z0-9]*)_([0-9a-fA-F]{1,8}):\s*$)");
        // "10: b3,6c,80,00       ldb   Table_80" gives 10, the byte field, ldb and Table_80; for
        // "19: f0  ret" the operands group is empty.
        p.instructionLine = compileClassic(R"(^([0-9a-fA-F]{2,8}):\s+([0-9a-fA-F,]+)\s+(\S+)\s*(.*)$)");
        p.symbolRef = compileClassic(
            "(Sub|Func|Table|UYTabLU|SYTabLU|UUYFuncLU|UUWFuncLU|USYFuncLU|USWFuncLU|SUYFuncLU|SUWFuncLU|SSYFuncLU|"
            "SSWFuncLU)_([0-9a-fA-F]{1,8})");
        p.bracketRef = compileClassic(R"(\[([0-9a-fA-F]{2,8})\])");
        return p;
    }();
    return patterns;
}

// The view points into text, not into m, so it stays valid only while the caller's string lives
// and is unchanged.
std::string_view group(const std::string& text, const std::smatch& m, int i) {
    return std::string_view(text).substr(static_cast<std::size_t>(m.position(i)), static_cast<std::size_t>(m.length(i)));
}

} // namespace

const std::regex& bankHeaderPattern() { return compiledPatterns().bankHeader; }
const std::regex& labelLinePattern() { return compiledPatterns().labelLine; }
const std::regex& instructionLinePattern() { return compiledPatterns().instructionLine; }
const std::regex& symbolRefPattern() { return compiledPatterns().symbolRef; }
const std::regex& bracketRefPattern() { return compiledPatterns().bracketRef; }

bool regexBankHeader(const std::string& line, BankHeaderFields& out) {
    std::smatch m;
    // regex_search suffices here because ^ and $ still anchor the match to the whole line.
    if (!std::regex_search(line, m, bankHeaderPattern())) return false;
    out.low = group(line, m, 1);
    out.high = group(line, m, 2);
    return true;
}

bool regexLabelLine(const std::string& line, LabelLineFields& out) {
    std::smatch m;
    if (!std::regex_match(line, m, labelLinePattern())) return false;
    out.name = group(line, m, 1);
    out.address = group(line, m, 2);
    return true;
}

bool regexInstructionLine(const std::string& line, InstructionFields& out) {
    std::smatch m;
    if (!std::regex_match(line, m, instructionLinePattern())) return false;
    out.address = group(line, m, 1);
    // The byte field is given as its offset and width in the line, 4 and 11 for the example above,
    // rather than as a view.
    out.bytesColumn = static_cast<std::size_t>(m.position(2));
    out.bytesWidth = static_cast<std::size_t>(m.length(2));
    out.mnemonic = group(line, m, 3);
    out.operands = group(line, m, 4);
    return true;
}

bool regexSymbolRef(const std::string& text, SymbolRefFields& out) {
    std::smatch m;
    if (!std::regex_search(text, m, symbolRefPattern())) return false;
    // The offset is that of the whole match, where the prefix begins.
    out.position = static_cast<std::size_t>(m.position(0));
    out.prefix = group(text, m, 1);
    out.digits = group(text, m, 2);
    return true;
}

bool regexBracketRef(const std::string& text, BracketRefFields& out) {
    std::smatch m;
    if (!std::regex_search(text, m, bracketRefPattern())) return false;
    out.position = static_cast<std::size_t>(m.position(0));
    out.digits = group(text, m, 1);
    return true;
}

} // namespace reference
