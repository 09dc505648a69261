/*
 * Tests how XDF items are collected from a parsed tree and the helpers around that.
 * collectXdfItems groups items by tag, reads each entry's address, size and counts with lenient
 * defaults, and throws when an address cannot be read. collectCategories builds the header's
 * index-to-name table, which categoryText and the item records use. normalizeIndexText,
 * elementKind and forEachElement are also checked on their own. Each test parses a small document,
 * takes its XDFFORMAT root through rootOf, and compares describe's one-line-per-item text with the
 * expected output.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/xml/xml_test_stack.h"
#include "model/records.h"
#include "model/xdf_items.h"
#include "xml/xml_reader.h"

using orvl::XmlNodePtr;

namespace {

// Returns the first top-level XDFFORMAT node, or null when there is none.
XmlNodePtr rootOf(const std::string& document) {
    const auto nodes = parseXmlString(document);
    for (const XmlNodePtr& node : nodes)
        if (node->name == "XDFFORMAT") return node;
    return nullptr;
}

// One line per item: tag uniqueid "title" [category] and its entries as
// axis:address/size/rows/cols.
std::string describe(const std::vector<XdfItem>& items) {
    std::string out;
    for (const XdfItem& item : items) {
        out += item.tag + " " + item.uniqueId + " \"" + item.title + "\" [" + item.category + "]";
        for (const AddressEntry& e : item.entries)
            out += " " + e.axis + ":" + formatHex(e.address) + "/" + std::to_string(e.elementSizeBits) + "/" +
                   std::to_string(e.rowCount) + "/" + std::to_string(e.colCount);
        out += "\n";
    }
    return out;
}

// Returns the collection's exception message, or "no failure" when it completes.
std::string failureOf(const std::string& document) {
    try {
        collectXdfItems(rootOf(document));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(XdfItems, GroupsByTagInDocumentOrder) {
    const auto root = rootOf(
        "<XDFFORMAT>"
        "<XDFFUNCTION uniqueid='f1'><title>F</title><XDFAXIS id='x'><EMBEDDEDDATA mmedaddress='0x500'/></XDFAXIS>"
        "<XDFAXIS id='y'><EMBEDDEDDATA mmedaddress='0x502'/></XDFAXIS></XDFFUNCTION>"
        "<XDFTABLE uniqueid='t1'><title>T1</title><EMBEDDEDDATA mmedaddress='0x100' mmedelementsizebits='16' "
        "mmedrowcount='4' mmedcolcount='8'/><XDFAXIS id='x'><EMBEDDEDDATA mmedaddress='0x200'/></XDFAXIS>"
        "<XDFAXIS id='y'><EMBEDDEDDATA mmedaddress='0x300'/></XDFAXIS></XDFTABLE>"
        "<XDFCONSTANT uniqueid='c1'><title>C</title><EMBEDDEDDATA mmedaddress='1a2'/></XDFCONSTANT>"
        "<GROUP><XDFTABLE uniqueid='t2'><title>T2</title><XDFAXIS><EMBEDDEDDATA mmedaddress='0x1A2'/></XDFAXIS>"
        "<XDFTABLE uniqueid='t3'><EMBEDDEDDATA mmedaddress='0x10'/></XDFTABLE></XDFTABLE></GROUP>"
        "<xdftable uniqueid='lower'><EMBEDDEDDATA mmedaddress='0x1'/></xdftable>"
        "<XDFTABLE uniqueid='none'><EMBEDDEDDATA/><EMBEDDEDDATA mmedaddres='0x1'/><XDFAXIS id='x'/></XDFTABLE>"
        "<XDFTABLE uniqueid='empty'/>"
        "<XDFFLAG uniqueid='flag'><EMBEDDEDDATA mmedaddress='0x9'/></XDFFLAG>"
        "</XDFFORMAT>");
    // Tables come first, then constants, then functions, whatever their document order: f1 leads
    // the document but is listed last. The nested t3 is its own item and is not among t2's
    // entries. The lower-case xdftable, XDFFLAG, and the tables without a readable address
    // ("none", "empty") give no item. Unset size, rows and columns read as 8, 1 and 1, an axis
    // without an id has an empty axis, and "1a2" reads as hex 0x1a2.
    EXPECT_EQ(describe(collectXdfItems(root)),
              "XDFTABLE t1 \"T1\" [] :0x100/16/4/8 x:0x200/8/1/1 y:0x300/8/1/1\n"
              "XDFTABLE t2 \"T2\" [] :0x1a2/8/1/1\n"
              "XDFTABLE t3 \"\" [] :0x10/8/1/1\n"
              "XDFCONSTANT c1 \"C\" [] :0x1a2/8/1/1\n"
              "XDFFUNCTION f1 \"F\" [] x:0x500/8/1/1 y:0x502/8/1/1\n");
}

TEST(XdfItems, EntryFieldsAndLenientDefaults) {
    const auto root = rootOf(
        "<XDFFORMAT><XDFTABLE><title>A<!--c--> &amp; B </title><title>second</title>"
        "<EMBEDDEDDATA mmedaddress=' 0x10' mmedelementsizebits='0x10' mmedrowcount='sixteen' mmedcolcount='010'/>"
        "<EMBEDDEDDATA mmedaddress='+ff' mmedelementsizebits='' mmedrowcount='-2' mmedcolcount='99999999999'/>"
        "<EMBEDDEDDATA mmedaddress='0XfFfFfFfF' mmedaddress='0x1' mmedelementsizebits='32 bits'/>"
        "<XDFAXIS id='x' id='ignored'><title>no</title><EMBEDDEDDATA mmedaddress='0x0'/></XDFAXIS>"
        "<GROUP><EMBEDDEDDATA mmedaddress='0x77'/></GROUP>"
        "</XDFTABLE></XDFFORMAT>");
    const auto items = collectXdfItems(root);
    // Traced: size "0x10" reads 16, rows "sixteen" fall back to 1, and columns "010" read as octal
    // 8. In the second entry, "+ff" gives 0xff, a blank size gives 8, rows "-2" stay -2, and
    // 99999999999 columns fall back to 1. Of two mmedaddress attributes the first wins, and "32
    // bits" reads 32. Only the first title counts, the axis's own title and second id are ignored,
    // and the entry inside GROUP is not read.
    EXPECT_EQ(describe(items), "XDFTABLE  \"A& B \" [] :0x10/16/1/8 :0xff/8/-2/1 :0xffffffff/32/1/1 x:0x0/8/1/1\n");
    ASSERT_EQ(items.size(), 1u);
    // The records share the very nodes of the tree.
    EXPECT_EQ(items[0].node, root->children[0]);
    // entries[1] is the second EMBEDDEDDATA, which is the table's fourth child after the two
    // titles and the first entry.
    EXPECT_EQ(items[0].entries[1].element, root->children[0]->children[3]);
}

TEST(XdfItems, UnreadableAddressFailsTheCollection) {
    // Addresses read as hex: "FFFFFFFF" fits in 32 bits but nine hex digits do not, and "0xg1"
    // reads only its leading 0.
    const struct {
        const char* value;
        const char* failure;
    } cases[] = {
        {"", "invalid stoul argument"},
        {"zz", "invalid stoul argument"},
        {"0xg1", "no failure"},  // the 0 alone is read
        {"-", "invalid stoul argument"},
        {"FFFFFFFF", "no failure"},
        {"100000000", "stoul argument out of range"},
        {"0x123456789", "stoul argument out of range"},
    };
    // Each value becomes the single entry of a constant.
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(std::string("<XDFFORMAT><XDFCONSTANT><EMBEDDEDDATA mmedaddress='") + c.value +
                            "'/></XDFCONSTANT></XDFFORMAT>"),
                  c.failure)
            << c.value;
    // An axis entry fails as well; a nested item is read like any other.
    EXPECT_EQ(failureOf("<XDFFORMAT><XDFTABLE><XDFAXIS><EMBEDDEDDATA mmedaddress='q'/></XDFAXIS></XDFTABLE>"
                        "</XDFFORMAT>"),
              "invalid stoul argument");
}

TEST(XdfItems, CategoryTexts) {
    const auto root = rootOf(
        "<XDFFORMAT><XDFHEADER>"
        "<CATEGORY index='0x1' name='Fuel'/><CATEGORY index='2' name='Spark'/><CATEGORY index='0x3' name='Old'/>"
        "<CATEGORY index='0x3' name='Idle'/><CATEGORY index='4'/><CATEGORY name='Nameless'/>"
        "<CATEGORY index='five' name='Word'/><CATEGORY index='0x10' name='Hex'/>"
        "</XDFHEADER>"
        "<XDFTABLE uniqueid='a'><CATEGORYMEM category='1'/><CATEGORYMEM category='01'/><CATEGORYMEM category='0x1'/>"
        "<EMBEDDEDDATA mmedaddress='1'/></XDFTABLE>"
        "<XDFTABLE uniqueid='b'><CATEGORYMEM category='2'/><CATEGORYMEM category='1'/><CATEGORYMEM category='3'/>"
        "<EMBEDDEDDATA mmedaddress='1'/></XDFTABLE>"
        "<XDFTABLE uniqueid='c'><CATEGORYMEM category='9'/><CATEGORYMEM/><CATEGORYMEM category='4'/>"
        "<EMBEDDEDDATA mmedaddress='1'/></XDFTABLE>"
        "<XDFTABLE uniqueid='d'><CATEGORYMEM category='five'/><CATEGORYMEM category='16'/><CATEGORYMEM category='020'/>"
        "<EMBEDDEDDATA mmedaddress='1'/></XDFTABLE>"
        "<XDFTABLE uniqueid='e'><GROUP><CATEGORYMEM category='1'/></GROUP><EMBEDDEDDATA mmedaddress='1'/></XDFTABLE>"
        "</XDFFORMAT>");
    // Traced: a's three texts all mean 1, so Fuel appears once. b keeps the CATEGORYMEM order
    // joined by " / ", and index 3 takes the later name, Idle. c has nothing: 9 is unknown, one
    // CATEGORYMEM has no category, and index 4 has no name. In d, "five" matches the word index,
    // and "16" and octal "020" both mean 16, so Hex appears once. e's CATEGORYMEM inside GROUP is
    // not read.
    EXPECT_EQ(describe(collectXdfItems(root)),
              "XDFTABLE a \"\" [Fuel] :0x1/8/1/1\n"
              "XDFTABLE b \"\" [Spark / Fuel / Idle] :0x1/8/1/1\n"
              "XDFTABLE c \"\" [] :0x1/8/1/1\n"
              "XDFTABLE d \"\" [Word / Hex] :0x1/8/1/1\n"
              "XDFTABLE e \"\" [] :0x1/8/1/1\n");
    // Categories also count from below the items, in document order.
    const CategoryTable table = collectCategories(root);
    // Five keys: 1, 2, 3, five and 16; the category without a name and the one without an index
    // add none.
    EXPECT_EQ(table.byIndex.size(), 5u);
    // children[0] is the header, so children[1] is table a.
    EXPECT_EQ(categoryText(root->children[1], table), "Fuel");
    EXPECT_EQ(categoryText(root->children[1], CategoryTable()), "");
    // A null root gives an empty table.
    EXPECT_TRUE(collectCategories(nullptr).byIndex.empty());
}

TEST(XdfItems, IndexTextsThatReadAsOneNumberTakeTheLaterName) {
    // Both orders are tried, which shows that the later definition wins and not a fixed spelling.
    for (const char* order : {"ab", "ba"}) {
        const std::string first =
            order[0] == 'a' ? "<CATEGORY index='1' name='A'/>" : "<CATEGORY index='0x1' name='B'/>";
        const std::string second =
            order[0] == 'a' ? "<CATEGORY index='0x1' name='B'/>" : "<CATEGORY index='1' name='A'/>";
        const auto root = rootOf("<XDFFORMAT>" + first + second +
                                 "<XDFCONSTANT><CATEGORYMEM category='1'/><EMBEDDEDDATA mmedaddress='1'/></XDFCONSTANT>"
                                 "</XDFFORMAT>");
        EXPECT_EQ(collectXdfItems(root).at(0).category, order[0] == 'a' ? "B" : "A") << order;
    }
}

TEST(XdfItems, NormalizeIndexText) {
    const struct {
        const char* text;
        const char* normalized;
    } cases[] = {
        {"12", "12"},
        {"0x1A", "26"},
        {"010", "8"},
        {"7x", "7"},
        {"-3", "-3"},
        {"", ""},
        {"abc", "abc"},
        {" 5", "5"},
        {"+0", "0"},
        {"08", "0"},
        {"-0x10", "-16"},
        {"0x", "0"},
        {"2147483647", "2147483647"},
        {"-2147483648", "-2147483648"},
        {"0x80000000", "0x80000000"},
        {"2147483648", "2147483648"},
        {"0xFFFFFFFF", "0xFFFFFFFF"},
        {"99999999999", "99999999999"},
    };
    // Texts that read as a number in the signed 32-bit range become its decimal form, with C-style
    // prefixes: 0x for hex and a leading 0 for octal, so "08" stops at the 8 and gives 0. Reading
    // stops at the first bad character, as in "7x". Texts without a number, and numbers outside
    // that range, are kept as written.
    for (const auto& c : cases)
        EXPECT_EQ(normalizeIndexText(c.text), c.normalized) << '"' << c.text << '"';
}

TEST(XdfItems, ElementKind) {
    // Only the exact upper-case tags have a kind, and XDFCONSTANT shares Table with XDFTABLE.
    EXPECT_EQ(elementKind("XDFFUNCTION"), "Func");
    EXPECT_EQ(elementKind("XDFTABLE"), "Table");
    EXPECT_EQ(elementKind("XDFCONSTANT"), "Table");
    EXPECT_EQ(elementKind("XDFFLAG"), "");
    EXPECT_EQ(elementKind("xdffunction"), "");
    EXPECT_EQ(elementKind(""), "");
}

TEST(XdfItems, ForEachElementVisitsInPreOrderWithoutRecursion) {
    const auto nodes = parseXmlString("<a><b><c/>t<!--k--><d/></b><e/></a>");
    std::string order;
    // Text and comment nodes are skipped, and parents come before their children.
    forEachElement(nodes[0], [&](const XmlNodePtr& node) { order += node->name; });
    EXPECT_EQ(order, "abcde");
    // A null root visits nothing.
    forEachElement(nullptr, [&](const XmlNodePtr&) { order += "!"; });
    EXPECT_EQ(order, "abcde");

    // A deep chain of nested tables: every level is an item.
    const int depth = 10000;
    std::string document = "<XDFFORMAT>";
    for (int i = 0; i < depth; ++i)
        document += "<XDFTABLE><EMBEDDEDDATA mmedaddress='" + std::to_string(i) + "'/>";
    const auto root = rootOf(document);
    // The probe records how far the stack grows from this frame while the callback runs; a
    // recursive walk would grow with the 10000 levels.
    xmltest::StackProbe probe;
    xmltest::startProbe(probe, XMLTEST_FRAME());
    int visited = 0;
    forEachElement(root, [&](const XmlNodePtr&) {
        xmltest::sampleProbe(probe, XMLTEST_FRAME());
        ++visited;
    });
    // One visit for XDFFORMAT and two per level, the table and its EMBEDDEDDATA: 1 + 2 * 10000 =
    // 20001.
    EXPECT_EQ(visited, 1 + 2 * depth);
    EXPECT_LT(probe.extent, xmltest::kFlatStack);
    const auto items = collectXdfItems(root);
    ASSERT_EQ(items.size(), static_cast<size_t>(depth));
    // The last level writes std::to_string(9999), "9999", which reads as hex, giving 0x9999.
    EXPECT_EQ(items.back().entries.at(0).address, 0x9999u);
}
