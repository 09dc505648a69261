#pragma once
// A parsed disassembly listing and the parser that builds it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct LabelInfo {
    uint32_t address = 0;
    std::string name;
    uint32_t end = 0;
    bool hasEnd = false;
};

struct ListingLine {
    uint32_t address = 0;
    std::string mnemonic;
    std::string operands;
    int32_t bytesColumn = -1;
    int32_t bytesWidth = 0;
    int32_t byteCount = 0;
};

struct RawLine {
    uint32_t address = 0;
    bool isLabel = false;
    std::string text;
};

struct XRef {
    uint32_t instruction = 0;
    uint32_t routine = 0;
};

struct Listing {
    std::map<uint32_t, LabelInfo> labels;
    std::unordered_map<std::string, std::vector<uint32_t>> labelsByName;
    std::vector<ListingLine> lines;
    std::unordered_map<uint32_t, uint32_t> lineIndex;
    std::unordered_map<uint32_t, std::vector<XRef>> symbolRefs;
    std::unordered_map<uint32_t, std::vector<XRef>> bracketRefs;
    std::unordered_map<uint32_t, std::vector<XRef>> immediateRefs;
    std::vector<uint32_t> lineAddresses;
    std::vector<std::pair<uint32_t, uint32_t>> banks;
    bool banksInferred = false;
    std::vector<RawLine> rawLines;
    std::unordered_map<uint32_t, uint32_t> rawIndex;
    std::string text;
    std::vector<uint32_t> lineStarts;
};

Listing parseListing(const std::string& path);
std::vector<uint8_t> loadBinFile(const std::string& path);

bool findSymbolRef(std::string_view text, std::string& name, uint32_t& address);
bool findBracketRef(std::string_view text, uint32_t& address);
void findImmediateRefs(std::string_view text, std::vector<uint32_t>& values);

// Reads hex like stoul(text, nullptr, 16) with a 32-bit unsigned long, the
// same on every platform. Throws std::invalid_argument("invalid stoul argument")
// or std::out_of_range("stoul argument out of range").
uint32_t parseHex(std::string_view text);

void buildLineIndex(Listing& listing);
void splitSubsAtInnerReturns(Listing& listing);
void buildListingText(Listing& listing);
