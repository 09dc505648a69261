#pragma once
// Address-free patterns of instructions, so that routines of two listings can be compared.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "listing/listing.h"

// The pattern of one instruction: m:SYM_prefix, m:LOCALJMP, m:NONE, m:IMMn or m:REGn.
std::string normalizeInstruction(std::string_view mnemonic, std::string_view operands);
// The same pattern written into out (replaced), without allocating once out has room.
void instructionPattern(std::string_view mnemonic, std::string_view operands, std::string& out);
// Operands proper (head) and whatever follows the first run of two blanks (tail).
void splitAtDoubleSpace(std::string_view text, std::string& head, std::string& tail);
// The same division as views into text.
void splitViewAtDoubleSpace(std::string_view text, std::string_view& head, std::string_view& tail);
// The 20 branch mnemonics, case-sensitive.
const std::unordered_set<std::string>& branchMnemonics();
// The indices into lineAddresses of the instructions in [start, end), or from start to
// the last instruction when hasEnd is false, as [first, last); empty when last <= first.
std::pair<std::size_t, std::size_t> rangeLineSpan(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd);
// Calls visit(pattern, address) for each instruction of a span of lineAddresses, in
// order; the pattern text is reused, so it is only valid during the call.
template <typename Visit>
void forEachSpanPattern(const Listing& listing, std::pair<std::size_t, std::size_t> span, Visit visit) {
    std::string pattern;
    for (std::size_t i = span.first; i < span.second; ++i) {
        const ListingLine& line = lineAtPosition(listing, i);
        instructionPattern(lineMnemonic(listing, line), lineOperands(listing, line), pattern);
        visit(pattern, listing.lineAddresses[i]);
    }
}
// Patterns and addresses of the instructions in [start, end), or from start to the last
// instruction when hasEnd is false. Both outputs are cleared first.
void rangePatterns(const Listing& listing, uint32_t start, uint32_t end, bool hasEnd,
                   std::vector<std::string>& patterns, std::vector<uint32_t>& addresses);
