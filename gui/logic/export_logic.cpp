/*
 * Builds the file-type filter strings and default file names for the dialogs, and the texts logged
 * after an export. It also gathers the displayed item elements and address entries, which limit an
 * export to the rows on view.
 */
#include "export_logic.h"

namespace {

// Each part is followed by a NUL and the whole list by one more NUL, so parts must come in
// description and pattern pairs. The std::string keeps the embedded NULs. Example: "CSV Files",
// "*.csv" becomes CSV Files, NUL, *.csv, NUL, NUL.
std::string filterList(std::initializer_list<const char*> parts) {
    std::string list;
    for (const char* part : parts) {
        list += part;
        list += '\0';
    }
    list += '\0';
    return list;
}

} // namespace

std::string xdfFileFilter() { return filterList({"XDF Files", "*.xdf", "All Files", "*.*"}); }
std::string binaryFileFilter() { return filterList({"Binary Files", "*.bin", "All Files", "*.*"}); }
std::string listingFileFilter() { return filterList({"Listing Files", "*.txt;*.lst", "All Files", "*.*"}); }
std::string csvFileFilter() { return filterList({"CSV Files", "*.csv", "All Files", "*.*"}); }

const char* exportDefaultName(ExportKind kind, bool onlyDisplayed) {
    if (kind == ExportKind::PortedXdf) return onlyDisplayed ? "ported_custom.xdf" : "ported.xdf";
    return onlyDisplayed ? "mapping_report_custom.csv" : "mapping_report.csv";
}

const char* exportDefaultExtension(ExportKind kind) { return kind == ExportKind::PortedXdf ? "xdf" : "csv"; }

// The set drops repeats, so an item shown on several rows appears once.
std::unordered_set<const orvl::XmlNode*> displayedItemNodes(const std::vector<DisplayedRow>& rows) {
    std::unordered_set<const orvl::XmlNode*> nodes;
    for (const DisplayedRow& row : rows)
        if (row.item) nodes.insert(row.item->node.get());
    return nodes;
}

std::unordered_set<const AddressEntry*> displayedEntries(const std::vector<DisplayedRow>& rows) {
    std::unordered_set<const AddressEntry*> entries;
    for (const DisplayedRow& row : rows)
        if (row.entry) entries.insert(row.entry);
    return entries;
}

// Example: path out.xdf, 12 updated and onlyDisplayed false give "Wrote out.xdf (12 addresses
// updated)."
std::string portedXdfExportedText(const std::string& path, uint32_t updated, bool onlyDisplayed) {
    return "Wrote " + path + " (" + std::to_string(updated) + " addresses updated" +
           (onlyDisplayed ? ", containing only the currently displayed items)." : ").");
}

std::string reportCsvExportedText(const std::string& path) { return "Wrote " + path; }
