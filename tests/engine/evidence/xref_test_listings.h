#pragma once
// Small hand-made listings for the cross-reference and data-pattern tests.
#include <cstdio>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "test_support.h"

namespace xreftest {

// Writes the lines (LF-terminated) to a fresh file and parses it.
inline Listing listingOf(const std::vector<std::string>& lines) {
    testsupport::TempDir dir;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = dir.file("test.lst");
    testsupport::writeFile(path, text);
    return parseListing(path);
}

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A label line as the disassembler writes it: three blanks, name, underscore, address, colon.
inline std::string label(const std::string& name, const std::string& hexAddress) {
    return "   " + name + "_" + hexAddress + ":";
}

// One instruction line; bytes as the byte field, e.g. "b3,6c".
inline std::string ins(const std::string& hexAddress, const std::string& bytes, const std::string& mnemonic,
                       const std::string& operands = std::string()) {
    std::string line = hexAddress + ": " + bytes;
    line += std::string(bytes.size() < 18 ? 18 - bytes.size() : 1, ' ');
    line += mnemonic;
    if (!operands.empty()) line += std::string(mnemonic.size() < 6 ? 6 - mnemonic.size() : 1, ' ') + operands;
    return line;
}

// A data region: a label and n one-byte lines from start, each line's mnemonic and byte
// field given by the pair at its position.
struct DataLine {
    std::string mnemonic;
    std::string bytes;
};
inline std::vector<std::string> dataRegion(const std::string& name, unsigned start,
                                           const std::vector<DataLine>& lines) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", start);
    std::vector<std::string> out{label(name, buf)};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%x", start + static_cast<unsigned>(i));
        out.push_back(ins(buf, lines[i].bytes, lines[i].mnemonic, lines[i].bytes));
    }
    return out;
}

// n copies of one data line.
inline std::vector<DataLine> repeatLine(const DataLine& line, size_t n) { return std::vector<DataLine>(n, line); }

}  // namespace xreftest
