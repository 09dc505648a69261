/*
 * Checks that parseXmlString and loadXmlFile build the expected tree, written in the compact dump
 * notation, for well-formed and malformed input. Further tests check xmlUnescape, attrInt and the
 * XmlNode lookups findAttr, findChild, findChildren and innerText. The trees must hold up at a
 * million levels of nesting. Nodes must stay whole after their document vector is cleared, and may
 * be released on other threads. Files are read the same as strings at sizes around the read block,
 * and a named pipe with no size to ask for is read to its end.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>
#include <vector>

#include "engine/xml/xml_test_dump.h"
#include "engine/xml/xml_tree_compare.h"
#include "test_support.h"
#include "xml/xml_reader.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;
using xmltest::dump;

namespace {

// In tree, a node is its name with [name=value,...] attributes and {children}, or T"..." for text
// and C"..." for a comment, with top-level nodes joined by " | ".
struct ReadCase {
    const char* name;
    std::string input;
    std::string tree;
};

} // namespace

TEST(XmlReader, DocumentsReadToTheDefinedTree) {
    const ReadCase cases[] = {
        {"declaration leaves no trace", "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<a/>", "C\" c \" | a"},
        {"byte order mark is a text node", "\xEF\xBB\xBF<a/>", "T\"\\xef\\xbb\\xbf\" | a"},
        {"both quote styles and bare names", "<a b='1' c=\"x'y\" d e=f/>", "a[b=1,c=x'y,d=,e=,f=]"},
        {"duplicates kept in order", "<a x=\"1\" x=\"2\"/>", "a[x=1,x=2]"},
        {"multi-line value kept as is", "<a v=\"1\r\n\t2\"/>", "a[v=1\\r\\n\\t2]"},
        {"unclosed value takes the rest", "<a v=\"abc><b/>", "a[v=abc><b/>]"},
        {"entities in values", "<a v=\"&lt;&amp;&quot;&#x41;\"/>", "a[v=<&\"A]"},
        {"entities in text", "<t>A&amp;B&lt;C&gt;&#x41;&#66;&#013;&#010;&#233;&copy;&amp</t>",
         "t{T\"A&B<C>AB\\r\\n?&copy;&amp\"}"},
        {"text keeps its trailing blanks and line end", "<a>\r\n   text   \r\n</a>", "a{T\"text   \\r\\n\"}"},
        {"text before the end tag", "<a>  x  </a>", "a{T\"x  \"}"},
        {"a reference to a blank is text", "<a>&#32;</a>", "a{T\" \"}"},
        {"blank runs between elements vanish", "<a> <b/> \r\n\t<c/>\r\n</a>", "a{b c}"},
        {"comment and instruction among children", "<a><!-- c --><?pi x?><b/></a>", "a{C\" c \" b}"},
        {"comment text kept byte for byte", "<a><!--&amp;\r\n<b>--></a>", "a{C\"&amp;\\r\\n<b>\"}"},
        {"open elements close at the end", "<a><b>", "a{b}"},
        {"end tag names are not compared", "<a><b></a>", "a{b}"},
        {"a mis-nested end tag ends the innermost", "<a><b></a></b><c/>", "a{b} | c"},
        {"cut off in the middle", "<a><b x=\"1\"><c>text", "a{b[x=1]{c{T\"text\"}}}"},
        {"stray end tag at the top level", "</x><a/>", "T\"/x>\" | a"},
        {"blank after the angle bracket", "< a>", "#[a=]"},
        {"slash without bracket ends the element", "<a/b>", "a | T\"b>\""},
        {"shortest instruction", "<?><a/>", "a"},
        {"unterminated instruction", "<?xml <a/>", ""},
        {"unterminated comment", "<a><!-- x", "a{C\" x\"}"},
        {"lone quoted value dropped", "<a =\"x\" b/>", "a[b=]"},
        {"equals without quote", "<a =b>", "a[b=]"},
        {"tag cut after a value", "<a b=\"1\"", "a[b=1]"},
        {"tag cut after a name", "<a b", "a[b=]"},
        {"lone bracket at the end", "<", "#"},
        {"only blanks", " \t\r\n ", ""},
        {"several top-level kinds", "x<a/>y<!--z--><b/>", "T\"x\" | a | T\"y\" | C\"z\" | b"},
        {"full stop inside a name", "<a.b c=\"1\">t</a.b>", "a[b=,c=1]{T\"t\"} | T\".b>\""},
        {"byte above 127 in the attribute list", "<a \xE9=\"1\" b=\"2\"/>", "a[b=2]"},
        {"stray quote", "<a \"x\" b=\"2\"/>", "a[x=,b=2]"},
        {"document type declaration", "<!DOCTYPE x><a/>", "#[DOCTYPE=,x=]{a}"},
        {"character data section", "<a><![CDATA[<b>]]></a>", "a{#[CDATA=,b=]{T\"]]>\"}}"},
    };
    // The case name labels any mismatch.
    for (const ReadCase& c : cases)
        EXPECT_EQ(dump(parseXmlString(c.input)), c.tree) << c.name;
}

TEST(XmlReader, LoadsFilesAndReportsTheMissingOne) {
    testsupport::TempDir dir;
    const std::string path = dir.file("doc.xdf");
    testsupport::writeFile(path, "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<XDFFORMAT a='1'>x\r\n</XDFFORMAT>\r\n");
    // The declaration leaves no node and the top-level comment is kept. The line break after the
    // end tag adds nothing, while the text inside keeps its "\r\n".
    EXPECT_EQ(dump(loadXmlFile(path)), "C\" c \" | XDFFORMAT[a=1]{T\"x\\r\\n\"}");

    const std::string empty = dir.file("empty.xdf");
    testsupport::writeFile(empty, "");
    // An empty file yields no nodes rather than an error.
    EXPECT_TRUE(loadXmlFile(empty).empty());

    const std::string missing = dir.file("missing.xdf");
    try {
        // A missing file throws a runtime_error whose text ends with the path.
        loadXmlFile(missing);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open XML file: " + missing);
    }
}

TEST(XmlUnescape, EntitiesAndReferences) {
    const struct {
        std::string raw;
        std::string decoded;
    } cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#x0000041;", "A"},              // ";" 10 bytes after "&"
        {"&#x00000041;", "&#x00000041;"},  // 11 bytes after
        {"&#x000000041;", "&#x000000041;"},
        {"&#;&#x;&#xZZ;&#X;", "&#;&#x;&#xZZ;&#X;"},
        {"&#65x;", "A"},
        {"&#X41;&#x0x41;&# 65;&#+65;", "AAAA"},
        {"&#x41", "&#x41"},
        {"&;&AMP;&Amp;&nbsp;", "&;&AMP;&Amp;&nbsp;"},
        {"a & b; c", "a & b; c"},
        {"&&amp;", "&&"},
        {"&amp;amp;", "&amp;"},
        {"&#013;&#010;&#9;", "\r\n\t"},
        {"&#127;&#128;&#233;&#x20AC;", std::string("\x7F???")},
        {"&#0;", std::string(1, '\0')},
        {"&#-1;", "\xFF"},
        {"&#x-41;", "\xBF"},
        // The name is at most 9 bytes, so every number that fits the window
        // converts: the largest read as "?", a negative one as its low byte.
        {"&#99999999;", "?"},
        {"&#999999999;", "&#999999999;"},
        {"&#xFFFFFFF;", "?"},
        {"&#-9999999;", "\x81"},
        {"", ""},
        {"&", "&"},
        {"tail &amp", "tail &amp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlUnescape(c.raw), c.decoded) << c.raw;
}

// Decimal, 0x hex and leading-zero octal are accepted, with leading blanks and a sign, and reading
// stops at the first bad character. So "08" reads as 0 and "12 bits" as 12. No digits, or a value
// outside the 32-bit range, gives the default.
TEST(XmlLookups, AttrIntReadsLikeA32BitStrtol) {
    const struct {
        const char* value;
        int32_t expected;
    } cases[] = {
        {"16", 16},
        {"0x10", 16},
        {"0X1f", 31},
        {"010", 8},
        {"08", 0},
        {"0x", 0},
        {"12 bits", 12},
        {"-4", -4},
        {"  +7", 7},
        {"\t\r\n9", 9},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"", -99},
        {"abc", -99},
        {"x10", -99},
        {"- 4", -99},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"0xFFFFFFFF", -99},
        {"4294967296", -99},
        {"99999999999999999999", -99},
    };
    for (const auto& c : cases) {
        XmlNode node;
        node.attributes = {{"v", c.value}};
        // The default of -99 marks the cases where no number is read.
        EXPECT_EQ(attrInt(node, "v", -99), c.expected) << '"' << c.value << '"';
    }
    XmlNode node;
    // Names are case-sensitive, so "V" is ignored. The first "v" holds junk, so the default comes
    // back even though a later "v" holds 6.
    node.attributes = {{"V", "5"}, {"v", "junk"}, {"v", "6"}};
    EXPECT_EQ(attrInt(node, "w", 3), 3);
    EXPECT_EQ(attrInt(node, "v", 3), 3);  // only the first "v" is read
    // A null node pointer gives the default.
    EXPECT_EQ(attrInt(orvl::XmlNodePtr(), "v", 4), 4);
}

TEST(XmlLookups, FindAttrChildrenAndInnerText) {
    const auto nodes = parseXmlString(
        "<item a=\"1\" a=\"2\" b=''>lead<!--c--><title>T1</title>mid<title>T2<x>deep</x>"
        "</title><Title>no</Title>tail</item>");
    ASSERT_EQ(nodes.size(), 1u);
    const XmlNode& item = *nodes[0];
    // findAttr points at the first value of a repeated name and returns nullptr for a name in the
    // wrong case.
    ASSERT_NE(item.findAttr("a"), nullptr);
    EXPECT_EQ(*item.findAttr("a"), "1");
    ASSERT_NE(item.findAttr("b"), nullptr);
    EXPECT_EQ(*item.findAttr("b"), "");
    EXPECT_EQ(item.findAttr("A"), nullptr);

    // findChild finds the first direct child element with exactly that name.
    const XmlNodePtr title = item.findChild("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->innerText(), "T1");
    const auto titles = item.findChildren("title");
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], title);
    EXPECT_EQ(titles[1]->innerText(), "T2");  // nested text is not included
    EXPECT_FALSE(item.findChild("x"));        // direct children only
    EXPECT_TRUE(item.findChildren("TITLE").empty());
    // innerText joins only the node's own text children, skipping comments and the text inside
    // child elements.
    EXPECT_EQ(item.innerText(), "leadmidtail");

    const auto split = parseXmlString("<t>A<!--x-->B</t>");
    EXPECT_EQ(split[0]->innerText(), "AB");
    // A comment is never found as an element, even by an empty name.
    EXPECT_FALSE(split[0]->findChild(""));
}

namespace {

// Follows first children in a loop, counting the top node as 1, so measuring a million levels
// needs no recursion.
size_t chainDepth(const XmlNode& top) {
    size_t depth = 1;
    const XmlNode* node = &top;
    while (!node->children.empty()) {
        node = node->children.front().get();
        ++depth;
    }
    return depth;
}

} // namespace

TEST(XmlReader, MillionDeepDocumentsReadAndFree) {
    // The test expects a million levels both to read and to be freed.
    const size_t depth = 1000000;
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "<a>";
    for (size_t i = 0; i < depth; ++i)
        text += "</a>";
    text += "<b/>";
    // All end tags match, so the chain is one top node and "<b/>" is the second.
    auto nodes = parseXmlString(text);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(chainDepth(*nodes[0]), depth);
    EXPECT_EQ(nodes[1]->name, "b");

    // A node in the middle held elsewhere outlives the top and is freed later.
    XmlNodePtr middle = nodes[0];
    for (size_t i = 0; i < depth / 2; ++i)
        middle = middle->children.front();
    nodes.clear();
    // After clearing, depth - depth / 2 levels remain, that is 500000.
    EXPECT_EQ(chainDepth(*middle), depth - depth / 2);
    // Dropping the last holder frees the remaining half.
    middle.reset();
}

TEST(XmlReader, NodesOutliveTheirDocumentAndAreFreedOnAnyThread) {
    testsupport::TempDir dir;
    const std::string path = dir.file("doc.xdf");
    testsupport::writeFile(path, "<XDFFORMAT><XDFTABLE><title>Fuel &amp; spark</title>"
                                 "<EMBEDDEDDATA mmedaddress=\"0x1A2\" mmedelementsizebits=\"16\"/></XDFTABLE>"
                                 "<!-- kept --></XDFFORMAT>");
    auto nodes = loadXmlFile(path);
    ASSERT_EQ(nodes.size(), 1u);
    // The table's children are title, then EMBEDDEDDATA, so data is at index 1.
    XmlNodePtr table = nodes[0]->children.at(0);
    XmlNodePtr comment = nodes[0]->children.at(1);
    XmlNodePtr data = table->children.at(1);
    nodes.clear();  // the document goes, the held nodes stay whole
    // The dump shows the entity in the title decoded after the document was dropped.
    EXPECT_EQ(dump(*table), "XDFTABLE{title{T\"Fuel & spark\"} EMBEDDEDDATA[mmedaddress=0x1A2,mmedelementsizebits=16]}");
    EXPECT_EQ(comment->text, " kept ");
    table.reset();
    // data is now the only holder of its node, and its attributes are still readable.
    EXPECT_EQ(*data->findAttr("mmedaddress"), "0x1A2");
    // The last holders may be on other threads, as the window's export is.
    std::thread first([held = std::move(data)]() mutable { held.reset(); });
    std::thread second([held = std::move(comment)]() mutable { held.reset(); });
    first.join();
    second.join();
}

TEST(XmlReader, FilesOfEverySizeAroundTheReadBlockReadAsTheirText) {
    testsupport::TempDir dir;
    const std::string element = "<EMBEDDEDDATA mmedaddress=\"0x1A2\" mmedelementsizebits=\"16\" />\r\n";
    // Sizes sit around 4096 and 65536 bytes and beyond. Size 1 ends up as the single byte "<".
    for (const size_t size : {size_t(1), size_t(4095), size_t(65535), size_t(65536), size_t(65537), size_t(300001)}) {
        // Elements, then a comment that pads the text to the exact size.
        std::string text = "<a>";
        // The 20 bytes of slack leave room for the comment's opening and closing.
        while (text.size() + element.size() + 20 < size)
            text += element;
        text += "<!--";
        // Pads until text plus the 7-byte "--></a>" reaches size, so the text normally ends at
        // exactly size.
        while (text.size() + 7 < size)
            text += 'p';
        text += "--></a>";
        // This only truncates the smallest case: for size 1 the text "<a><!----></a>" is cut down
        // to "<".
        text.resize(size, ' ');
        const std::string path = dir.file("doc" + std::to_string(size) + ".xdf");
        testsupport::writeFile(path, text);
        // Reading the file must give the same tree as parsing the same text from a string.
        EXPECT_EQ(xmltest::firstDifference(loadXmlFile(path), parseXmlString(text)), "") << size;
    }
}

#ifndef _WIN32
TEST(XmlReader, APipeWhoseSizeCannotBeAskedReadsToItsEnd) {
    testsupport::TempDir dir;
    const std::string path = dir.file("pipe.xdf");
    // A named pipe reports no size ahead of time, so the reader must read until end-of-file.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string text = "<XDFFORMAT>";
    for (int i = 0; i < 5000; ++i)
        text += "<XDFCONSTANT uniqueid=\"" + std::to_string(i) + "\"><title>T</title></XDFCONSTANT>\r\n";
    text += "</XDFFORMAT>";
    // Opening a FIFO blocks until the other end is opened, so the writer needs its own thread.
    std::thread writer([&] { testsupport::writeFile(path, text); });
    const auto nodes = loadXmlFile(path);
    // Joined only after loading, once the reader has taken every byte.
    writer.join();
    EXPECT_EQ(xmltest::firstDifference(nodes, parseXmlString(text)), "");
}
#endif
