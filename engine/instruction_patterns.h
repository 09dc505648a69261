#pragma once
// Address-free patterns of instructions, so that routines of two listings can be compared.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "listing.h"

// The pattern of one instruction: m:SYM_prefix, m:LOCALJMP, m:NONE, m:IMMn or m:REGn.
std::string normalizeInstruction(const std::string& mnemonic, const std::string& operands);
// Operands proper (head) and whatever follows the first run of two blanks (tail).
void splitAtDoubleSpace(const std::string& text, std::string& head, std::string& tail);
// The 20 branch mnemonics, case-sensitive.
const std::unordered_set<std::string>& branchMnemonics();
// Patterns and addresses of the instructions in [start, end), or from start to the last
// instruction when hasEnd is false. Both outputs are cleared first.
void rangePatterns(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd,
                   std::vector<std::string>& patterns, std::vector<uint32_t>& addresses);
