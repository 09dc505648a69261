#pragma once
// The listing record as it was before it kept offsets and flat indexes: a string
// per raw line and per operand text, and node-based hash maps. Its parser follows
// the steps of the listing format one by one, so the tests hold the lean record
// and its parser to it.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "listing/listing.h"

namespace reference {

struct PlainListingLine {
    uint32_t address = 0;
    std::string mnemonic;
    std::string operands;
    int32_t bytesColumn = -1;
    int32_t bytesWidth = 0;
    int32_t byteCount = 0;
};

struct PlainRawLine {
    uint32_t address = 0;
    bool isLabel = false;
    std::string text;
};

using PlainRefMap = std::unordered_map<uint32_t, std::vector<XRef>>;

struct PlainListing {
    std::map<uint32_t, LabelInfo> labels;
    std::unordered_map<std::string, std::vector<uint32_t>> labelsByName;
    std::vector<PlainListingLine> lines;
    std::unordered_map<uint32_t, uint32_t> lineIndex;
    PlainRefMap symbolRefs;
    PlainRefMap bracketRefs;
    PlainRefMap immediateRefs;
    std::vector<uint32_t> lineAddresses;
    std::vector<std::pair<uint32_t, uint32_t>> banks;
    bool banksInferred = false;
    std::vector<PlainRawLine> rawLines;
    std::unordered_map<uint32_t, uint32_t> rawIndex;
    std::string text;
    std::vector<uint32_t> lineStarts;
};

// The file's bytes as parseListing reads them.
PlainListing plainParseListingBytes(const std::string& bytes);
PlainListing plainParseListing(const std::string& path);

} // namespace reference
