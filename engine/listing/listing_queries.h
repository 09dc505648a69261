#pragma once
// Read-only questions the evidence passes and the review window ask a parsed listing.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listing/listing.h"

// One code reference to an address, made from inside a "Sub" routine.
struct CodeRef {
    uint32_t instruction = 0;
    uint32_t routine = 0;
    bool hard = false;  // symbolic or bracketed; a bare immediate is weak
};

// One instruction of the code around an address.
struct ContextLine {
    std::string mnemonic;
    uint32_t byteCount = 0;
    bool hasValue = false;
    double value = 0.0;  // little-endian value of the first (up to four) bytes
};

// The context lines whose shape is compared: up to count lines from an address on,
// and up to min(count, 4) before it.
struct ShapeLines {
    std::vector<ContextLine> after;
    std::vector<ContextLine> before;
};

// The label at or below an address.
struct LabelHit {
    bool found = false;
    std::string name;
    int32_t size = -1;  // end minus label address; -1 without an end or without a label
};

// The line at exactly the address, or nullptr.
const ListingLine* lineAt(const Listing& listing, uint32_t address);
// The nearest line at or below the address when its bytes cover the address, or nullptr.
const ListingLine* lineCovering(const Listing& listing, uint32_t address);
LabelHit labelAt(const Listing& listing, uint32_t address);
// The first bank [low, high) holding the address, or (0, 0).
std::pair<uint32_t, uint32_t> bankRangeContaining(const Listing& listing, uint32_t address);

bool isCodeLabel(const std::string& name);
bool isDataDirective(std::string_view mnemonic);

// Level 1: symbolic only; 2 adds bracketed; 3 adds bare immediates. Each (instruction, routine) once.
std::vector<XRef> linesReferencing(const Listing& listing, uint32_t address, int32_t level);
void appendUniqueRefs(std::vector<XRef>& list, XRefSpan refs);
void appendUniqueRefs(std::vector<XRef>& list, const std::vector<XRef>& refs);
// References from "Sub" routines, ascending by instruction, one per instruction.
std::vector<CodeRef> findCodeRefs(const Listing& listing, uint32_t address);
void collectSubRefs(uint32_t address, const Listing& listing, const XRefMap& map, bool hard,
                    std::vector<CodeRef>& out);

// Up to n lines just before the address, nearest first, not below the containing label.
std::vector<ContextLine> contextLinesBefore(const Listing& listing, uint32_t address, int32_t n);
// Up to n lines from the address on, in address order, not reaching the next label.
std::vector<ContextLine> contextLinesAfter(const Listing& listing, uint32_t address, int32_t n);
ContextLine makeContextLine(const Listing& listing, uint32_t address, const ListingLine& line);
