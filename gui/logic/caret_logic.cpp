/*
 * Describes the four listing panes in a fixed table and maps a caret's character offset in a
 * listing's text to a byte address. paneDescriptions and findPaneDescription both read that table,
 * and paneHeaderText builds a pane header from its caption, an optional active marker and the
 * cursor address. addressAtCaret finds the caret's line by binary search over listing.lineStarts.
 * For an instruction line, it turns the caret's column inside the bytes column into the address of
 * one byte of that instruction.
 */
#include "caret_logic.h"

#include <algorithm>

#include "model/records.h"

namespace {

// Each pane names the source and destination panes of its own pair as its search targets: the data
// panes 1037 and 1038, and the calling-code panes 1039 and 1040.
const PaneDescription kPanes[] = {
    {1037, 1063, "Source data (raw bytes at source address):", true, "Source Data", 1037, 1038},
    {1038, 1064, "Destination data (raw bytes at candidate address):", false, "Destination Data", 1037, 1038},
    {1039, 1065, "Source calling code (instruction that references it):", true, "Source Calling Code", 1039, 1040},
    {1040, 1066, "Destination calling code (aligned instruction):", false, "Destination Calling Code", 1039, 1040},
};

} // namespace

const PaneDescription* paneDescriptions() { return kPanes; }

int paneDescriptionCount() { return static_cast<int>(sizeof(kPanes) / sizeof(kPanes[0])); }

const PaneDescription* findPaneDescription(int paneId) {
    for (const PaneDescription& pane : kPanes)
        if (pane.paneId == paneId) return &pane;
    return nullptr;
}

const char* activePaneMarker(bool sourceSide) {
    return sourceSide ? ">>> ACTIVE (Source find searches here) >>> "
                      : ">>> ACTIVE (Destination find searches here) >>> ";
}

std::string paneHeaderText(const std::string& caption, uint32_t address, bool active, bool sourceSide) {
    std::string text;
    if (active) text += activePaneMarker(sourceSide);
    text += caption;
    // An address of 0 stands for no cursor address, so the cursor part is left out.
    if (address != 0) text += "   [cursor: " + formatHex(address) + "]";
    return text;
}

uint32_t addressAtCaret(const Listing& listing, uint32_t offset) {
    const std::vector<uint32_t>& starts = listing.lineStarts;
    if (starts.empty()) return 0;
    auto above = std::upper_bound(starts.begin(), starts.end(), offset);
    size_t line = above == starts.begin() ? 0 : static_cast<size_t>(above - starts.begin()) - 1;
    if (line >= listing.rawLines.size()) return 0;
    const RawLine& raw = listing.rawLines[line];
    if (raw.isLabel) return raw.address;
    if (raw.address == 0) return 0;

    // Signed 64-bit so that an offset before the line start (line 0 case) stays negative.
    const int64_t column = static_cast<int64_t>(offset) - static_cast<int64_t>(starts[line]);
    const uint32_t found = lineIndexAt(listing, raw.address);
    if (found == kNoLine || found >= listing.lines.size()) return raw.address;
    const ListingLine& instruction = listing.lines[found];
    if (instruction.byteCount < 1 || instruction.bytesColumn == -1) return raw.address;
    const int64_t first = instruction.bytesColumn;
    // Each byte takes three columns. Example: bytesColumn 10 and byteCount 4 with column 16 give k
    // 2, so the result is the address plus 2. A column past the last byte but inside bytesWidth is
    // clamped to the last byte.
    if (column < first || column >= first + instruction.bytesWidth) return raw.address;
    int64_t k = (column - first) / 3;
    k = std::min<int64_t>(k, instruction.byteCount - 1);
    k = std::max<int64_t>(k, 0);
    return raw.address + static_cast<uint32_t>(k);
}
