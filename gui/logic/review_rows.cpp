/*
 * Turns a port result into the rows of the review grid and the texts around it.
 * rebuildDisplayedRows walks every item's entries, looks each source address up in the result's
 * map, and keeps the pairs that pass the confidence boxes and the search. The resulting rows hold
 * pointers into the result. The cell, label, totals, selection and menu helpers all read through
 * those pointers and the same lookup. Row indices are the grid's indices, so the functions that
 * take one check it against the row vector before use.
 */
#include "review_rows.h"

#include "mapping_memory.h"

// Both overloads use find rather than operator[], so looking up a row never inserts an empty
// result for its address. The non-const overload lets callers change the stored result in place.
const AddrResult* findAddrResult(const PortResult& result, uint32_t srcAddress) {
    auto it = result.results.find(srcAddress);
    return it == result.results.end() ? nullptr : &it->second;
}

AddrResult* findAddrResult(PortResult& result, uint32_t srcAddress) {
    auto it = result.results.find(srcAddress);
    return it == result.results.end() ? nullptr : &it->second;
}

// A row with no result at all is filtered like code 8, so the UNRESOLVED box covers both. Codes 0,
// 1, 2, 4 and 9 share the HIGH box: a code-4 row is hidden when filter.high is false, even with
// every other box checked.
bool passesConfidenceBoxes(const RowFilter& filter, const AddrResult* addr) {
    if (!addr) return filter.unresolved;
    switch (addr->confidence) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 9:
            return filter.high;
        case 3:
            return filter.review;
        case 5:
            return filter.medium;
        case 6:
            return filter.low;
        case 7:
            return filter.manual;
        case 8:
            return filter.unresolved;
        default:
            return false;  // no box shows an unknown code
    }
}

// The parts are joined with blanks, so a search matches across two fields only if it contains the
// blank. With no result the destination part is empty, and the text ends in the blank after the
// source address.
std::string searchHaystack(const XdfItem& item, const AddressEntry& entry, const AddrResult* addr) {
    std::string hay = toLowerCopy(item.title);
    hay += ' ';
    hay += toLowerCopy(item.tag);
    hay += ' ';
    hay += toLowerCopy(item.category);
    hay += ' ';
    hay += formatHex(entry.address);
    hay += ' ';
    if (addr) hay += formatHex(addr->dstAddress);
    return hay;
}

// Rows point into result->items and their entries, so they stay valid only while those vectors are
// neither changed nor freed. The search text is lowered once here. An empty search keeps every row
// that passes the boxes. One item with three entries can give up to three rows.
std::vector<DisplayedRow> rebuildDisplayedRows(const PortResult* result, const RowFilter& filter) {
    std::vector<DisplayedRow> rows;
    if (!result) return rows;
    const std::string needle = toLowerCopy(filter.searchText);
    for (const XdfItem& item : result->items) {
        for (const AddressEntry& entry : item.entries) {
            const AddrResult* addr = findAddrResult(*result, entry.address);
            if (!passesConfidenceBoxes(filter, addr)) continue;
            if (!needle.empty() &&
                searchHaystack(item, entry, addr).find(needle) == std::string::npos)
                continue;
            rows.push_back(DisplayedRow{&item, &entry});
        }
    }
    return rows;
}

// Matches by pointer identity, not by content, so an equal item held in another result is not
// found. The scan is linear in the number of rows.
int32_t findDisplayedRow(const std::vector<DisplayedRow>& rows, const XdfItem* item,
                         const AddressEntry* entry) {
    if (!item || !entry) return -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].item == item && rows[i].entry == entry) return static_cast<int32_t>(i);
    return -1;
}

// Built on the first call and returned by reference. Its order is the column index used by
// gridCellText and by createGridColumns.
const std::vector<GridColumn>& gridColumns() {
    static const std::vector<GridColumn> columns = {
        {"Tag", 90},      {"Title", 300},    {"Category", 150},   {"Axis", 40},
        {"Src Addr", 90}, {"Dst Addr", 90}, {"Confidence", 260},
    };
    return columns;
}

// At most one suffix is added, checked in this order. A result that is both promoted and
// wide-search shows only the auto-promoted suffix. A missing result reads as code 8's label.
std::string confidenceCellText(const AddrResult* addr) {
    if (!addr) return confidenceLabel(8);
    std::string text = confidenceLabel(addr->confidence);
    if (addr->notApplicable)
        text += " (marked N/A by user)";
    else if (addr->promoted)
        text += " (auto-promoted)";
    else if (addr->instructionPattern)
        text += " (instruction-pattern)";
    else if (addr->codeContext)
        text += " (code-context)";
    else if (addr->wideSearch)
        text += " (wide search)";
    return text;
}

// Code 8 and a missing result both show the dash, so an unresolved destination address is never
// printed.
std::string dstAddrCellText(const AddrResult* addr) {
    if (!addr || addr->confidence == 8) return "-";
    return formatHex(addr->dstAddress);
}

// A row with a null pointer gives empty text in every column. A column outside 0 to 6 also gives
// empty text.
std::string gridCellText(const PortResult& result, const DisplayedRow& row, int32_t column) {
    if (!row.item || !row.entry) return std::string();
    const AddrResult* addr = findAddrResult(result, row.entry->address);
    switch (column) {
        case 0:
            return row.item->tag;
        case 1:
            return row.item->title;
        case 2:
            return row.item->category;
        case 3:
            return row.entry->axis;
        case 4:
            return formatHex(row.entry->address);
        case 5:
            return dstAddrCellText(addr);
        case 6:
            return confidenceCellText(addr);
        default:
            return std::string();
    }
}

// A null result, an index outside the rows, a null entry or a missing result all give false, so
// such rows are drawn normally.
bool rowDrawnInSequence(const PortResult* result, const std::vector<DisplayedRow>& rows,
                        int32_t index) {
    if (!result || index < 0 || static_cast<std::size_t>(index) >= rows.size()) return false;
    const DisplayedRow& row = rows[static_cast<std::size_t>(index)];
    if (!row.entry) return false;
    const AddrResult* addr = findAddrResult(*result, row.entry->address);
    return addr && addr->inSequence;
}

// Counts each stored result, one per source address in the map, not each displayed row, so filters
// and search change only the Shown figure. Unlike the HIGH box, code 9 is counted apart under
// PATTERN, and unknown codes are counted nowhere. Example: results with codes 0, 9, 9 and 8, with
// 3 rows shown, give HIGH:1 PATTERN:2 UNRES:1 and Shown: 3.
std::string totalsText(const PortResult* result, std::size_t shownRows) {
    if (!result) return std::string();
    uint32_t high = 0, pattern = 0, review = 0, medium = 0, low = 0, unres = 0, manual = 0;
    for (const auto& entry : result->results) {
        switch (entry.second.confidence) {
            case 0:
            case 1:
            case 2:
            case 4:
                ++high;
                break;
            case 9:
                ++pattern;
                break;
            case 3:
                ++review;
                break;
            case 5:
                ++medium;
                break;
            case 6:
                ++low;
                break;
            case 8:
                ++unres;
                break;
            case 7:
                ++manual;
                break;
            default:
                break;
        }
    }
    return "Totals - HIGH:" + std::to_string(high) + " PATTERN:" + std::to_string(pattern) +
           " REVIEW:" + std::to_string(review) + " MEDIUM:" + std::to_string(medium) +
           " LOW:" + std::to_string(low) + " UNRES:" + std::to_string(unres) +
           " MANUAL:" + std::to_string(manual) + "   |   Shown: " + std::to_string(shownRows);
}

// 1 gives "1 row selected"; 0 and 2 or more use the plural.
std::string selectionCountText(std::size_t selectedRows) {
    return std::to_string(selectedRows) + (selectedRows == 1 ? " row selected" : " rows selected");
}

// A previewed candidate's address takes the place of the stored destination. With no preview, a
// code-8 result shows no destination at all. The axis part is left out when the entry's axis is
// empty.
std::string selectedLabelText(const std::vector<DisplayedRow>& rows, int32_t focusedRow,
                              const AddrResult* focusedResult, const Candidate* previewedCandidate) {
    if (!focusedResult || focusedRow < 0 || static_cast<std::size_t>(focusedRow) >= rows.size())
        return kNoFocusedRowText;
    const DisplayedRow& row = rows[static_cast<std::size_t>(focusedRow)];
    if (!row.item || !row.entry) return kNoFocusedRowText;
    std::string text = "Selected: [" + row.item->tag + "] \"" + row.item->title + "\"";
    if (!row.entry->axis.empty()) text += "  axis=" + row.entry->axis;
    text += "   src=" + formatHex(row.entry->address);
    if (previewedCandidate)
        text += "   dst(previewing)=" + formatHex(previewedCandidate->address);
    else if (focusedResult->confidence != 8)
        text += "   dst=" + formatHex(focusedResult->dstAddress);
    return text;
}

// Indices outside the rows are skipped, and the set removes duplicates, so two selected rows
// sharing a source address give one address.
std::set<uint32_t> rowAddresses(const std::vector<DisplayedRow>& rows,
                                const std::vector<int32_t>& indices) {
    std::set<uint32_t> out;
    for (int32_t i : indices) {
        if (i < 0 || static_cast<std::size_t>(i) >= rows.size()) continue;
        const AddressEntry* entry = rows[static_cast<std::size_t>(i)].entry;
        if (entry) out.insert(entry->address);
    }
    return out;
}

// Every row with a matching address is returned: if rows 0 and 3 both show address A, the set {A}
// gives 0 and 3.
std::vector<int32_t> rowsWithAddresses(const std::vector<DisplayedRow>& rows,
                                       const std::set<uint32_t>& addresses) {
    std::vector<int32_t> out;
    if (addresses.empty()) return out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].entry && addresses.count(rows[i].entry->address))
            out.push_back(static_cast<int32_t>(i));
    return out;
}

// The count text closes the parenthesis of the two batch captions, so 1 gives "(1 row)" and 2
// gives "(2 rows)". The this-row verify item is greyed for a code-8 result as well as for no
// result. The third item is the separator, with id 0.
std::vector<GridMenuItem> gridContextMenuItems(const Candidate* previewedCandidate,
                                               const AddrResult* focusedResult,
                                               std::size_t selectedRows) {
    const std::string count =
        std::to_string(selectedRows) + (selectedRows == 1 ? " row)" : " rows)");
    std::vector<GridMenuItem> items;
    items.push_back({kMenuUseAlternate, "Use Selected Alternate", previewedCandidate != nullptr, false});
    items.push_back({kMenuVerifyThisRow, "Mark Verified As-Is (this row)",
                     focusedResult != nullptr && focusedResult->confidence != 8, false});
    items.push_back({0, std::string(), false, true});
    items.push_back({kMenuVerifySelected, "Mark Selected Verified As-Is (" + count, selectedRows >= 1,
                     false});
    items.push_back({kMenuNotApplicableSelected,
                     "Mark Selected as Not Applicable / Remove from Port (" + count,
                     selectedRows >= 1, false});
    return items;
}

// Both coordinates being -1 marks a menu opened from the keyboard.
bool contextMenuFromKeyboard(int32_t x, int32_t y) { return x == -1 && y == -1; }

// Integer division truncates: a client rectangle from 0 to 101 gives x 50.
ClientCentre clientCentre(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return ClientCentre{(left + right) / 2, (top + bottom) / 2};
}
