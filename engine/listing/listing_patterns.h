#pragma once
// Scanners for the three line kinds of a listing and the two reference forms
// inside operand texts. Each gives exactly what its regular expression below
// gives (ECMAScript, classic locale); the tests hold them to the expressions.
// Hand-written scanners never recurse, so a line of any length is safe, and
// they give views into the text instead of copies.
#include <cstddef>
#include <string_view>

// "^#\s*Bank\b.*?([0-9a-fA-F]{2,8})\s*-\s*([0-9a-fA-F]{2,8})\s*$", searched.
struct BankHeaderFields {
    std::string_view low;
    std::string_view high;
};

// "^\s+([A-Za-z][A-Za-z0-9]*)_([0-9a-fA-F]{1,8}):\s*$", matched whole.
struct LabelLineFields {
    std::string_view name;
    std::string_view address;
};

// "^([0-9a-fA-F]{2,8}):\s+([0-9a-fA-F,]+)\s+(\S+)\s*(.*)$", matched whole.
struct InstructionFields {
    std::string_view address;
    std::size_t bytesColumn = 0;
    std::size_t bytesWidth = 0;
    std::string_view mnemonic;
    std::string_view operands;
};

// "(Sub|Func|Table|UYTabLU|SYTabLU|UUYFuncLU|UUWFuncLU|USYFuncLU|USWFuncLU|SUYFuncLU|
//   SUWFuncLU|SSYFuncLU|SSWFuncLU)_([0-9a-fA-F]{1,8})", searched.
struct SymbolRefFields {
    std::size_t position = 0;  // where the match starts
    std::string_view prefix;
    std::string_view digits;
};

// "\[([0-9a-fA-F]{2,8})\]", searched.
struct BracketRefFields {
    std::size_t position = 0;  // of the '['
    std::string_view digits;
};

// The fields are views into the scanned text.
bool scanBankHeader(std::string_view line, BankHeaderFields& out);
bool scanLabelLine(std::string_view line, LabelLineFields& out);
bool scanInstructionLine(std::string_view line, InstructionFields& out);
bool scanSymbolRef(std::string_view text, SymbolRefFields& out);
bool scanBracketRef(std::string_view text, BracketRefFields& out);
