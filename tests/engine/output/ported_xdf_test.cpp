/*
 * Tests writePortedXdf, which writes a port's source definition to a file with each entry's
 * address replaced by its decided destination and the first header title marked. Top-level items
 * can be dropped by a node filter or by a not-applicable mark. Each test builds a PortResult from
 * a document through a temporary file, sets decisions with xdftest::decide, exports, and compares
 * the written bytes. Those bytes use CRLF line ends, two-space indents, double quotes and " />"
 * for empty elements. The return value counts the entries with a resolved address, whether or not
 * they are written. The tests also check that a failed or repeated export leaves the tree's
 * children as they were.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/output/xdf_port_fixture.h"
#include "model/xdf_items.h"
#include "output/ported_xdf.h"
#include "test_support.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

// Returns the export's exception message, or "no failure" when it completes.
std::string failureOf(PortResult& result, const std::string& path, const XdfItemFilter& filter = std::nullopt) {
    try {
        writePortedXdf(result, path, filter);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// A port of a small definition held in memory.
PortResult portOfText(const std::string& document) {
    testsupport::TempDir dir;
    // The port is built from a path, so the text is written to a temporary file first.
    const std::string path = dir.file("in.xdf");
    testsupport::writeFile(path, document);
    return xdftest::portOf(path);
}

// Collects the source nodes of the given items. An empty list gives an empty set, which differs
// from no filter (nullopt) because it keeps no top-level item.
XdfItemFilter filterOf(std::initializer_list<const XdfItem*> items) {
    std::unordered_set<const XmlNode*> nodes;
    for (const XdfItem* item : items)
        nodes.insert(item->node.get());
    return nodes;
}

// A source with a comment and CRLF before the root, one category, a table with a data entry and an
// axis entry, and a constant whose address text "300" reads as hex 0x300.
const std::string kSmall =
    "<!-- lead -->\r\n<XDFFORMAT><XDFHEADER><deftitle>Stock 512k</deftitle><CATEGORY index='0' name='Fuel'/>"
    "</XDFHEADER><XDFTABLE uniqueid='t'><EMBEDDEDDATA mmedaddress='0x100'/><XDFAXIS id='x'>"
    "<EMBEDDEDDATA mmedaddress='0x200'/></XDFAXIS></XDFTABLE><XDFCONSTANT uniqueid='c'>"
    "<EMBEDDEDDATA mmedaddress='300' mmedelementsizebits='16'/></XDFCONSTANT><!-- tail --></XDFFORMAT>";

// Expected bytes of kSmall's export: the lead comment and its CRLF are kept and the rest is
// re-indented with CRLF. The table and constant are passed in, so a case can leave either out.
std::string smallFile(const std::string& title, const std::string& table, const std::string& constant) {
    return "<!-- lead -->\r\n<XDFFORMAT>\r\n  <XDFHEADER>\r\n    <deftitle>" + title +
           "</deftitle>\r\n    <CATEGORY index=\"0\" name=\"Fuel\" />\r\n  </XDFHEADER>\r\n" + table + constant +
           "  <!-- tail -->\r\n</XDFFORMAT>\r\n";
}

std::string smallTable(const std::string& data, const std::string& axis) {
    return "  <XDFTABLE uniqueid=\"t\">\r\n    <EMBEDDEDDATA mmedaddress=\"" + data +
           "\" />\r\n    <XDFAXIS id=\"x\">\r\n      <EMBEDDEDDATA mmedaddress=\"" + axis +
           "\" />\r\n    </XDFAXIS>\r\n  </XDFTABLE>\r\n";
}

std::string smallConstant(const std::string& address) {
    return "  <XDFCONSTANT uniqueid=\"c\">\r\n    <EMBEDDEDDATA mmedaddress=\"" + address +
           "\" mmedelementsizebits=\"16\" />\r\n  </XDFCONSTANT>\r\n";
}

// The mark made from kSmall's title "Stock 512k", with ">" escaped as it is written.
const std::string kPortedTitle = "[PORTED] Stock 512k -&gt; target strategy";

} // namespace

TEST(PortedXdf, RealisticDefinitionByteForByte) {
    PortResult result = xdftest::portOf(xdftest::realisticPath());
    xdftest::decideRealistic(result);
    testsupport::TempDir dir;
    const std::string path = dir.file("ported.xdf");
    EXPECT_EQ(writePortedXdf(result, path), 7u);
    const std::string expected = testsupport::readFile(testsupport::sourcePath("tests/data/xdf/realistic_ported.xdf"));
    // An empty expectation would make the comparison pointless, so the fixture must have content.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(testsupport::readFile(path), expected);
    // Exporting again with nothing changed writes the same file.
    EXPECT_EQ(writePortedXdf(result, path), 7u);
    EXPECT_EQ(testsupport::readFile(path), expected);
}

TEST(PortedXdf, EveryAddressResolvedCountsEveryEntry) {
    PortResult result = portOfText(
        "<XDFFORMAT><XDFTABLE><EMBEDDEDDATA mmedaddress='0x10'/><XDFAXIS id='x'><EMBEDDEDDATA mmedaddress='10'/>"
        "</XDFAXIS></XDFTABLE><XDFCONSTANT><EMBEDDEDDATA a='1' mmedaddress='0x20' mmedaddress='0x21' b='2'/>"
        "</XDFCONSTANT></XDFFORMAT>");
    // "10" in the axis reads as hex, so both table entries share source address 0x10 and both
    // become 0xABC.
    xdftest::decide(result, 0x10, 0xabc, 2);
    xdftest::decide(result, 0x20, 0, 6);
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xdf");
    EXPECT_EQ(writePortedXdf(result, path), 3u);  // two entries of one address count twice
    // Addresses are written in upper-case hex. A destination of 0 is written as 0x0 and still
    // counts. Only the first of the two mmedaddress attributes is replaced, and the attribute
    // order is kept.
    EXPECT_EQ(testsupport::readFile(path),
              "<XDFFORMAT>\r\n  <XDFTABLE>\r\n    <EMBEDDEDDATA mmedaddress=\"0xABC\" />\r\n"
              "    <XDFAXIS id=\"x\">\r\n      <EMBEDDEDDATA mmedaddress=\"0xABC\" />\r\n    </XDFAXIS>\r\n"
              "  </XDFTABLE>\r\n  <XDFCONSTANT>\r\n"
              "    <EMBEDDEDDATA a=\"1\" mmedaddress=\"0x0\" mmedaddress=\"0x21\" b=\"2\" />\r\n"
              "  </XDFCONSTANT>\r\n</XDFFORMAT>\r\n");
}

TEST(PortedXdf, TitleMark) {
    // The mark is added only when the first deftitle's first child is text that does not start
    // with "[PORTED] " in that exact case and with its blank. Otherwise the title keeps its text,
    // and a first child that is not text only changes the layout the writer gives.
    const struct {
        const char* name;
        std::string deftitle;  // as written in the source
        std::string written;
    } cases[] = {
        {"plain title", "<deftitle>Stock 512k</deftitle>",
         "<deftitle>[PORTED] Stock 512k -&gt; target strategy</deftitle>"},
        {"already marked", "<deftitle>[PORTED] X</deftitle>", "<deftitle>[PORTED] X</deftitle>"},
        {"mark alone", "<deftitle>[PORTED] </deftitle>", "<deftitle>[PORTED] </deftitle>"},
        {"mark without its blank", "<deftitle>[PORTED]</deftitle>",
         "<deftitle>[PORTED] [PORTED] -&gt; target strategy</deftitle>"},
        {"mark in other case", "<deftitle>[ported] X</deftitle>",
         "<deftitle>[PORTED] [ported] X -&gt; target strategy</deftitle>"},
        {"entities", "<deftitle>A &amp; B</deftitle>", "<deftitle>[PORTED] A &amp; B -&gt; target strategy</deftitle>"},
        {"first child a comment", "<deftitle><!--c-->T</deftitle>", "<deftitle>\r\n      <!--c-->\r\nT    </deftitle>"},
        {"first child an element", "<deftitle><b/>T</deftitle>", "<deftitle>\r\n      <b />\r\nT    </deftitle>"},
        {"empty deftitle", "<deftitle></deftitle>", "<deftitle />"},
        {"only the first deftitle", "<deftitle><!--c--></deftitle><deftitle>T</deftitle>",
         "<deftitle>\r\n      <!--c-->\r\n    </deftitle>\r\n    <deftitle>T</deftitle>"},
    };
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xdf");
    for (const auto& c : cases) {
        PortResult result = portOfText("<XDFFORMAT><XDFHEADER>" + c.deftitle + "</XDFHEADER></XDFFORMAT>");
        const std::string expected =
            "<XDFFORMAT>\r\n  <XDFHEADER>\r\n    " + c.written + "\r\n  </XDFHEADER>\r\n</XDFFORMAT>\r\n";
        writePortedXdf(result, path);
        EXPECT_EQ(testsupport::readFile(path), expected) << c.name;
        // The second export over the same result shows that the mark is not added again.
        writePortedXdf(result, path);
        EXPECT_EQ(testsupport::readFile(path), expected) << c.name << ", second export";
    }
    // A title outside the first header, or no header at all: nothing is made.
    for (const std::string& document :
         {std::string(
              "<XDFFORMAT><deftitle>T</deftitle><XDFHEADER/><XDFHEADER><deftitle>U</deftitle></XDFHEADER></XDFFORMAT>"),
          std::string("<XDFFORMAT><HEADER><deftitle>T</deftitle></HEADER></XDFFORMAT>")}) {
        // Only a deftitle in the first XDFHEADER is marked: the first document's first header is
        // empty, and the second document has no XDFHEADER.
        PortResult result = portOfText(document);
        writePortedXdf(result, path);
        EXPECT_EQ(testsupport::readFile(path).find("PORTED"), std::string::npos) << document;
    }
}

// A definition of a 56 KB image keeps its header's base offset and region: the
// ported addresses are the padded image's, and the header still maps them onto
// the destination's own 56 KB file.
TEST(PortedXdf, HeaderBaseOffsetAndRegionAreKept) {
    PortResult result = portOfText(
        "<XDFFORMAT><XDFHEADER><deftitle>T</deftitle><BASEOFFSET offset=\"8192\" subtract=\"1\" />"
        "<REGION type=\"0xFFFFFFFF\" startaddress=\"0x0\" size=\"0xE000\" /></XDFHEADER>"
        "<XDFCONSTANT><EMBEDDEDDATA mmedaddress=\"0x2A40\" /></XDFCONSTANT></XDFFORMAT>");
    // Only the entry address changes; BASEOFFSET and REGION are written as they were read.
    xdftest::decide(result, 0x2a40, 0x2b44, 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xdf");
    EXPECT_EQ(writePortedXdf(result, path), 1u);
    EXPECT_EQ(testsupport::readFile(path),
              "<XDFFORMAT>\r\n  <XDFHEADER>\r\n    <deftitle>[PORTED] T -&gt; target strategy</deftitle>\r\n"
              "    <BASEOFFSET offset=\"8192\" subtract=\"1\" />\r\n"
              "    <REGION type=\"0xFFFFFFFF\" startaddress=\"0x0\" size=\"0xE000\" />\r\n  </XDFHEADER>\r\n"
              "  <XDFCONSTANT>\r\n    <EMBEDDEDDATA mmedaddress=\"0x2B44\" />\r\n  </XDFCONSTANT>\r\n</XDFFORMAT>\r\n");
}

TEST(PortedXdf, NotApplicableItemsAndFilters) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xdf");
    // When both of the table's entries are marked, the table is dropped, but marking only the axis
    // entry keeps it, and the axis is still written with its ported address. A given filter that
    // lacks an item's node drops that item too.
    const struct {
        const char* name;
        bool tableNotApplicable;  // both of the table's addresses marked
        bool axisNotApplicable;   // only the axis address marked
        int filter;               // -1 none, 0 empty, 1 the table, 2 the constant
        std::string file;
    } cases[] = {
        {"no filter", false, false, -1,
         smallFile(kPortedTitle, smallTable("0x1100", "0x1200"), smallConstant("0x1300"))},
        {"empty filter", false, false, 0, smallFile(kPortedTitle, "", "")},
        {"filter on the table", false, false, 1, smallFile(kPortedTitle, smallTable("0x1100", "0x1200"), "")},
        {"filter on the constant", false, false, 2, smallFile(kPortedTitle, "", smallConstant("0x1300"))},
        {"whole table not applicable", true, false, -1, smallFile(kPortedTitle, "", smallConstant("0x1300"))},
        {"not applicable beats the filter", true, false, 1, smallFile(kPortedTitle, "", "")},
        {"one entry not applicable", false, true, -1,
         smallFile(kPortedTitle, smallTable("0x1100", "0x1200"), smallConstant("0x1300"))},
    };
    for (const auto& c : cases) {
        PortResult result = portOfText(kSmall);
        // The table's two addresses are marked together, or only the axis address is marked; the
        // constant is never marked.
        xdftest::decide(result, 0x100, 0x1100, 1, c.tableNotApplicable);
        xdftest::decide(result, 0x200, 0x1200, 1, c.tableNotApplicable || c.axisNotApplicable);
        xdftest::decide(result, 0x300, 0x1300, 1);
        XdfItemFilter filter;
        if (c.filter == 0) filter = filterOf({});
        // items[0] is the table and items[1] the constant, because tables are collected before
        // constants.
        if (c.filter == 1) filter = filterOf({&result.items[0]});
        if (c.filter == 2) filter = filterOf({&result.items[1]});
        // A copy of the root's children, used to check that the export leaves the tree unchanged.
        const std::vector<XmlNodePtr> children = result.root->children;
        // The count stays 3 in every case, so neither the filter nor the not-applicable mark
        // changes it.
        EXPECT_EQ(writePortedXdf(result, path, filter), 3u) << c.name;
        EXPECT_EQ(testsupport::readFile(path), c.file) << c.name;
        EXPECT_EQ(result.root->children, children) << c.name;
    }
}

TEST(PortedXdf, NestedItemsAreAlwaysWritten) {
    PortResult result = portOfText(
        "<XDFFORMAT><GROUP><XDFCONSTANT><EMBEDDEDDATA mmedaddress='0x1'/></XDFCONSTANT></GROUP></XDFFORMAT>");
    // The constant sits in a GROUP, is marked not applicable and meets an empty filter, yet it is
    // written with its ported address 0x2.
    xdftest::decide(result, 0x1, 0x2, 1, true);
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xdf");
    EXPECT_EQ(writePortedXdf(result, path, filterOf({})), 1u);
    EXPECT_EQ(testsupport::readFile(path),
              "<XDFFORMAT>\r\n  <GROUP>\r\n    <XDFCONSTANT>\r\n      <EMBEDDEDDATA mmedaddress=\"0x2\" />\r\n"
              "    </XDFCONSTANT>\r\n  </GROUP>\r\n</XDFFORMAT>\r\n");
}

TEST(PortedXdf, EachExportWritesTheCurrentDecisions) {
    testsupport::TempDir dir;
    const std::string first = dir.file("first.xdf");
    const std::string second = dir.file("second.xdf");

    PortResult result = portOfText(kSmall);
    // The three decisions carry different codes, yet all three entries count as resolved in the
    // first export.
    xdftest::decide(result, 0x100, 0x1100, 1);
    xdftest::decide(result, 0x200, 0x1200, 0);
    xdftest::decide(result, 0x300, 0x1300, 9);
    EXPECT_EQ(writePortedXdf(result, first), 3u);
    EXPECT_EQ(testsupport::readFile(first),
              smallFile(kPortedTitle, smallTable("0x1100", "0x1200"), smallConstant("0x1300")));

    // The user rejects the axis and the constant: both are UNRESOLVED again
    // and carry the source definition's addresses, as written there.
    xdftest::decide(result, 0x200, 0, 8, true);
    xdftest::decide(result, 0x300, 0, 8);
    // Only the table's data entry still counts as resolved, so the count drops to 1.
    EXPECT_EQ(writePortedXdf(result, second), 1u);
    const std::string expected = smallFile(kPortedTitle, smallTable("0x1100", "0x200"), smallConstant("300"));
    EXPECT_EQ(testsupport::readFile(second), expected);

    // The same as a port that was never exported before.
    PortResult fresh = portOfText(kSmall);
    xdftest::decide(fresh, 0x100, 0x1100, 1);
    // The constant is never decided in this port, yet it writes the same as the rejected one.
    xdftest::decide(fresh, 0x200, 0, 8, true);
    const std::string third = dir.file("third.xdf");
    writePortedXdf(fresh, third);
    EXPECT_EQ(testsupport::readFile(third), expected);
}

TEST(PortedXdf, FailedExportLeavesTheTreeWhole) {
    testsupport::TempDir dir;
    PortResult result = portOfText(kSmall);
    xdftest::decide(result, 0x100, 0x1100, 1);
    const std::vector<XmlNodePtr> children = result.root->children;
    // A file in a folder that does not exist cannot be opened. The message names the path, and the
    // folder is not created.
    const std::string bad = dir.file("no-such-folder/out.xdf");
    EXPECT_EQ(failureOf(result, bad, filterOf({&result.items[1]})), "cannot open output file: " + bad);
    EXPECT_EQ(result.root->children, children);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-folder")));

    const std::string good = dir.file("out.xdf");
    // A later export without a filter writes both items. Only 0x100 was decided, so the count is
    // 1, and the other two entries keep their source texts.
    EXPECT_EQ(writePortedXdf(result, good), 1u);
    EXPECT_EQ(testsupport::readFile(good),
              smallFile(kPortedTitle, smallTable("0x1100", "0x200"), smallConstant("300")));
}

#ifndef _WIN32
TEST(PortedXdf, WriteFailureIsReported) {
    PortResult result = portOfText(kSmall);
    const std::vector<XmlNodePtr> children = result.root->children;
    // Opening /dev/full succeeds while writing to it fails, so the write error is reported rather
    // than the open error.
    EXPECT_EQ(failureOf(result, "/dev/full", filterOf({})), "cannot write output file: /dev/full");
    EXPECT_EQ(result.root->children, children);
}
#endif
