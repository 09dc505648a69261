#pragma once
// The line and reference patterns of a listing, compiled once and shared read-only.
//
// std::regex recurses once per character it consumes, so a very long line could
// exhaust the stack, and some patterns backtrack over long runs. Texts longer than
// kRegexTextLimit therefore go through hand-written scanners that give exactly what
// the patterns give; the tests hold both paths to the same answers.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

// Real listing lines stay well below it; at this length a regex needs about 100 KB
// of stack (under 1 MB with AddressSanitizer).
constexpr std::size_t kRegexTextLimit = 256;

// "^#\s*Bank\b.*?([0-9a-fA-F]{2,8})\s*-\s*([0-9a-fA-F]{2,8})\s*$", searched.
const std::regex& bankHeaderPattern();
// "^\s+([A-Za-z][A-Za-z0-9]*)_([0-9a-fA-F]{1,8}):\s*$", matched whole.
const std::regex& labelLinePattern();
// "^([0-9a-fA-F]{2,8}):\s+([0-9a-fA-F,]+)\s+(\S+)\s*(.*)$", matched whole.
const std::regex& instructionLinePattern();
// "(Sub|Func|Table|...)_([0-9a-fA-F]{1,8})", searched.
const std::regex& symbolRefPattern();
// "\[([0-9a-fA-F]{2,8})\]", searched.
const std::regex& bracketRefPattern();

struct BankHeaderFields {
    std::string low;
    std::string high;
};

struct LabelLineFields {
    std::string name;
    std::string address;
};

struct InstructionFields {
    std::string address;
    std::size_t bytesColumn = 0;
    std::size_t bytesWidth = 0;
    std::string mnemonic;
    std::string operands;
};

struct SymbolRefFields {
    std::size_t position = 0;  // where the match starts
    std::string prefix;
    std::string digits;
};

struct BracketRefFields {
    std::size_t position = 0;  // of the '['
    std::string digits;
};

// Each chooses the regex or the scanner by the text's length.
bool matchBankHeader(const std::string& line, BankHeaderFields& out);
bool matchLabelLine(const std::string& line, LabelLineFields& out);
bool matchInstructionLine(const std::string& line, InstructionFields& out);
bool searchSymbolRef(const std::string& text, SymbolRefFields& out);
bool searchBracketRef(const std::string& text, BracketRefFields& out);

// The scanners alone, for any length.
bool scanBankHeader(const std::string& line, BankHeaderFields& out);
bool scanLabelLine(const std::string& line, LabelLineFields& out);
bool scanInstructionLine(const std::string& line, InstructionFields& out);
bool scanSymbolRef(const std::string& text, SymbolRefFields& out);
bool scanBracketRef(const std::string& text, BracketRefFields& out);

// The regexes alone (short texts only: they recurse per character).
bool regexBankHeader(const std::string& line, BankHeaderFields& out);
bool regexLabelLine(const std::string& line, LabelLineFields& out);
bool regexInstructionLine(const std::string& line, InstructionFields& out);
bool regexSymbolRef(const std::string& text, SymbolRefFields& out);
bool regexBracketRef(const std::string& text, BracketRefFields& out);
