/*
 * Checks the pure export helpers behind the GUI: the file-dialog filter strings, the default file
 * name and extension for each export kind, the sets of XDF item nodes and entries picked out by
 * the displayed rows, and the messages written after an export. The helpers take plain values, so
 * no window or dialog is needed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export_logic.h"

using namespace std::string_literals;

namespace {

TEST(ExportLogic, DialogFilters) {
    // The s suffix makes a std::string that keeps its embedded nulls, so each filter is compared
    // in full. Each filter is description and pattern pairs separated by nulls and ended by an
    // extra null; a plain char pointer would stop at the first null.
    EXPECT_EQ(xdfFileFilter(), "XDF Files\0*.xdf\0All Files\0*.*\0\0"s);
    EXPECT_EQ(binaryFileFilter(), "Binary Files\0*.bin\0All Files\0*.*\0\0"s);
    EXPECT_EQ(listingFileFilter(), "Listing Files\0*.txt;*.lst\0All Files\0*.*\0\0"s);
    EXPECT_EQ(csvFileFilter(), "CSV Files\0*.csv\0All Files\0*.*\0\0"s);
}

TEST(ExportLogic, DefaultNames) {
    struct Case {
        ExportKind kind;
        bool onlyDisplayed;
        const char* name;
        const char* extension;
    };
    // Only the displayed-items flag changes the name, inserting _custom before the extension; the
    // extension depends on the kind alone.
    const Case cases[] = {
        {ExportKind::PortedXdf, false, "ported.xdf", "xdf"},
        {ExportKind::PortedXdf, true, "ported_custom.xdf", "xdf"},
        {ExportKind::ReportCsv, false, "mapping_report.csv", "csv"},
        {ExportKind::ReportCsv, true, "mapping_report_custom.csv", "csv"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(exportDefaultName(c.kind, c.onlyDisplayed), c.name);
        EXPECT_STREQ(exportDefaultExtension(c.kind), c.extension);
    }
}

TEST(ExportLogic, FiltersOfDisplayedRows) {
    // Two items whose entries look alike: identity, not content, decides.
    std::vector<XdfItem> items(2);
    for (XdfItem& item : items) {
        item.node = std::make_shared<orvl::XmlNode>();
        item.node->name = "XDFTABLE";
        item.entries.resize(2);
        item.entries[0].address = 0x100;
        item.entries[1].axis = "x";
        item.entries[1].address = 0x200;
    }
    // Rows hold raw pointers into items and its entries, so neither vector may grow after this
    // point. Three rows from two items give two nodes and three entries.
    const std::vector<DisplayedRow> rows = {
        {&items[0], &items[0].entries[0]},
        {&items[0], &items[0].entries[1]},
        {&items[1], &items[1].entries[1]},
    };
    const auto nodes = displayedItemNodes(rows);
    EXPECT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes.count(items[0].node.get()), 1u);
    EXPECT_EQ(nodes.count(items[1].node.get()), 1u);
    const auto entries = displayedEntries(rows);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.count(&items[1].entries[0]), 0u);
    EXPECT_EQ(entries.count(&items[1].entries[1]), 1u);

    EXPECT_TRUE(displayedItemNodes({}).empty());
    EXPECT_TRUE(displayedEntries({}).empty());
}

TEST(ExportLogic, MessageTexts) {
    EXPECT_EQ(portedXdfExportedText("C:\\out\\ported.xdf", 120, false),
              "Wrote C:\\out\\ported.xdf (120 addresses updated).");
    // A count of zero is still printed, and the displayed-only flag adds its clause inside the
    // parentheses.
    EXPECT_EQ(portedXdfExportedText("C:\\out\\ported_custom.xdf", 0, true),
              "Wrote C:\\out\\ported_custom.xdf (0 addresses updated, containing only the currently displayed items).");
    EXPECT_EQ(reportCsvExportedText("C:\\out\\mapping_report.csv"), "Wrote C:\\out\\mapping_report.csv");
}

} // namespace
