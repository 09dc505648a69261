#pragma once
// The listing's five regular expressions, as the plain form of the scanners:
// the tests and the benchmark hold the scanners to them. Short texts only, since
// std::regex recurses once per character it consumes.
#include <regex>
#include <string>

#include "listing/listing_patterns.h"

namespace reference {

const std::regex& bankHeaderPattern();
const std::regex& labelLinePattern();
const std::regex& instructionLinePattern();
const std::regex& symbolRefPattern();
const std::regex& bracketRefPattern();

// The fields are views into the given text.
bool regexBankHeader(const std::string& line, BankHeaderFields& out);
bool regexLabelLine(const std::string& line, LabelLineFields& out);
bool regexInstructionLine(const std::string& line, InstructionFields& out);
bool regexSymbolRef(const std::string& text, SymbolRefFields& out);
bool regexBracketRef(const std::string& text, BracketRefFields& out);

} // namespace reference
