#pragma once
// Rows of the review grid: which item/entry pairs pass the filter, what every
// cell and label says, and which grid-menu actions are available.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/xdf_item.h"

struct DisplayedRow {
    const XdfItem* item = nullptr;
    const AddressEntry* entry = nullptr;
};

// The six confidence check boxes and the search box, as read from the window.
struct RowFilter {
    bool high = true;        // codes 0, 1, 2, 4, 9
    bool review = true;      // code 3
    bool medium = true;      // code 5
    bool low = true;         // code 6
    bool unresolved = true;  // code 8, and rows without a result
    bool manual = true;      // code 7
    std::string searchText;  // as typed; neither trimmed nor lowered
};

// The result of a source address, looked up without inserting.
const AddrResult* findAddrResult(const PortResult& result, uint32_t srcAddress);
AddrResult* findAddrResult(PortResult& result, uint32_t srcAddress);

// Whether a row with this result (nullptr: none) passes the six boxes.
bool passesConfidenceBoxes(const RowFilter& filter, const AddrResult* addr);

// The text the search is matched against: title, tag, category, source and
// destination, lowered and joined by single blanks.
std::string searchHaystack(const XdfItem& item, const AddressEntry& entry, const AddrResult* addr);

// Every item/entry pair of the result that passes the filter, in the engine's
// item order. No result gives no rows.
std::vector<DisplayedRow> rebuildDisplayedRows(const PortResult* result, const RowFilter& filter);

// Index of the row showing exactly this item and entry, or -1.
int32_t findDisplayedRow(const std::vector<DisplayedRow>& rows, const XdfItem* item,
                         const AddressEntry* entry);

struct GridColumn {
    const char* title;
    int32_t width;  // device-independent pixels
};
// Widths are scaled with scaledLength (layout.h).
const std::vector<GridColumn>& gridColumns();

// "Confidence" cell: the code's label and the suffix of the first set flag.
std::string confidenceCellText(const AddrResult* addr);
// "Dst Addr" cell: "-" for an unresolved row.
std::string dstAddrCellText(const AddrResult* addr);
// Text of column 0 to 6 of a row.
std::string gridCellText(const PortResult& result, const DisplayedRow& row, int32_t column);

// True when the grid item at index should be drawn light green.
bool rowDrawnInSequence(const PortResult* result, const std::vector<DisplayedRow>& rows,
                        int32_t index);

std::string totalsText(const PortResult* result, std::size_t shownRows);
std::string selectionCountText(std::size_t selectedRows);
std::string selectedLabelText(const std::vector<DisplayedRow>& rows, int32_t focusedRow,
                              const AddrResult* focusedResult, const Candidate* previewedCandidate);
inline constexpr char kNoFocusedRowText[] = "Selected: (none - choose a row above)";

// Source addresses of the rows at these grid indices (indices outside the rows are ignored).
std::set<uint32_t> rowAddresses(const std::vector<DisplayedRow>& rows,
                                const std::vector<int32_t>& indices);
// Grid indices of the rows whose source address is in the set, ascending.
std::vector<int32_t> rowsWithAddresses(const std::vector<DisplayedRow>& rows,
                                       const std::set<uint32_t>& addresses);

enum GridMenuId : uint32_t {
    kMenuUseAlternate = 5001,
    kMenuVerifyThisRow = 5002,
    kMenuVerifySelected = 5003,
    kMenuNotApplicableSelected = 5004,
};

struct GridMenuItem {
    uint32_t id = 0;  // 0 for the separator
    std::string text;
    bool enabled = false;
    bool separator = false;
};
// The grid's context menu, in order, with what is greyed.
std::vector<GridMenuItem> gridContextMenuItems(const Candidate* previewedCandidate,
                                               const AddrResult* focusedResult,
                                               std::size_t selectedRows);

// Where a context menu opens: the message's point, or the control's client
// centre when it came from the keyboard (both words -1).
bool contextMenuFromKeyboard(int32_t x, int32_t y);
struct ClientCentre {
    int32_t x = 0;
    int32_t y = 0;
};
ClientCentre clientCentre(int32_t left, int32_t top, int32_t right, int32_t bottom);
