/*
 * Exercises the writer with fixed layout cases, the escaping of its seven bytes, a read-then-write
 * round trip and a 10000-level chain. The chain is written into a counting stream buffer whose
 * writes sample a stack probe, so the test shows that stack use stays flat. File tests check that
 * an old file is replaced, that an unopenable path is reported with its name and, except on
 * Windows, that a write cut short by a file size limit leaves the old file and nothing else in the
 * folder. The element, text and comment helpers build nodes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "engine/support/file_size_limit.h"
#include "engine/xml/xml_test_stack.h"
#include "test_support.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

// Children and attributes are moved in in the order given. The cases expect them written in that
// order, duplicate attribute names included.
XmlNodePtr element(const std::string& name, std::vector<XmlNodePtr> children = {},
                   std::vector<std::pair<std::string, std::string>> attributes = {}) {
    auto node = std::make_shared<XmlNode>();
    node->name = name;
    node->children = std::move(children);
    node->attributes = std::move(attributes);
    return node;
}

XmlNodePtr text(const std::string& bytes) {
    auto node = std::make_shared<XmlNode>();
    node->isText = true;
    node->text = bytes;
    return node;
}

XmlNodePtr comment(const std::string& bytes) {
    auto node = std::make_shared<XmlNode>();
    node->isComment = true;
    node->text = bytes;
    return node;
}

} // namespace

TEST(XmlWriter, FixedLayout) {
    const struct {
        const char* name;
        std::vector<XmlNodePtr> nodes;
        std::string bytes;
    } cases[] = {
        {"comment and nested empty element",
         {comment(" c "), element("XDFFORMAT", {element("XDFHEADER")})},
         "<!-- c -->\r\n<XDFFORMAT>\r\n  <XDFHEADER />\r\n</XDFFORMAT>\r\n"},
        {"only text children on one line", {element("title", {text("Fuel map")})}, "<title>Fuel map</title>\r\n"},
        {"several text children run together", {element("t", {text("a"), text("b")})}, "<t>ab</t>\r\n"},
        {"a comment child takes the block layout", {element("a", {comment("x")})}, "<a>\r\n  <!--x-->\r\n</a>\r\n"},
        {"line end of a text as references", {element("title", {text("A\r\n")})}, "<title>A&#013;&#010;</title>\r\n"},
        {"mixed content runs into the indentation",
         {element("a", {text("x"), element("b"), text("y")})},
         "<a>\r\nx  <b />\r\ny</a>\r\n"},
        {"top-level text has no line end", {text("\xEF\xBB\xBF"), element("a")}, "\xEF\xBB\xBF<a />\r\n"},
        {"attribute values escaped, in double quotes",
         {element("a", {}, {{"v", "\"'&<>\t\xE9"}, {"v", "2"}, {"w", ""}})},
         "<a v=\"&quot;&apos;&amp;&lt;&gt;\t\xE9\" v=\"2\" w=\"\" />\r\n"},
        {"comment text is not escaped", {comment("a<&>\r\nb")}, "<!--a<&>\r\nb-->\r\n"},
        {"deeper indentation",
         {element("a", {element("b", {element("c", {text("t")}), comment("k")})})},
         "<a>\r\n  <b>\r\n    <c>t</c>\r\n    <!--k-->\r\n  </b>\r\n</a>\r\n"},
        {"names as stored", {element("", {}, {{"x:y", "1"}})}, "< x:y=\"1\" />\r\n"},
        {"nothing at all", {}, ""},
    };
    // Top-level elements and comments end with CR LF and a top-level text does not. An element
    // whose children are all texts stays on one line, and any other child puts it in the block
    // layout.
    for (const auto& c : cases)
        EXPECT_EQ(formatXmlDocument(c.nodes), c.bytes) << c.name;

    std::ostringstream out;
    // Depth 2 puts four blanks before a's lines and six before b's, two blanks per level.
    writeXmlNode(out, *element("a", {element("b")}), 2);
    EXPECT_EQ(out.str(), "    <a>\r\n      <b />\r\n    </a>\r\n");
}

TEST(XmlWriter, EscapesTheSevenBytes) {
    // Exactly these seven bytes are replaced, with line ends as three-digit decimal references.
    EXPECT_EQ(xmlEscape("\n\r\"&'<>"), "&#010;&#013;&quot;&amp;&apos;&lt;&gt;");
    // The string is built with an explicit length of 7 so that the zero byte is kept. Tab, 0x7F,
    // 0xFF and zero pass through unchanged.
    EXPECT_EQ(xmlEscape(std::string("a\tb\x7F\xFF\0c", 7)), std::string("a\tb\x7F\xFF\0c", 7));
    // An existing entity is escaped again rather than kept.
    EXPECT_EQ(xmlEscape("&amp;"), "&amp;amp;");
}

TEST(XmlWriter, ReadAndWrittenBackKeepsWhatTheTreeHolds) {
    const std::string source =
        "<?xml version=\"1.0\"?>\r\n<!-- head -->\r\n<X a='1' b=\"x'y\">\r\n\t<t>A &amp; B&#013;&#010;</t>\r\n"
        "  <e/><!--in--> text &#233; </X>";
    // The XML declaration is dropped, tab indentation becomes two blanks per level, single-quoted
    // attributes come back double-quoted with the apostrophe escaped, and the decimal reference
    // 233 comes back as a question mark. Because X mixes text with elements, its last text starts
    // a line of its own and runs into the closing tag.
    const std::string written = formatXmlDocument(parseXmlString(source));
    EXPECT_EQ(written,
              "<!-- head -->\r\n<X a=\"1\" b=\"x&apos;y\">\r\n  <t>A &amp; B&#013;&#010;</t>\r\n  <e />\r\n"
              "  <!--in-->\r\ntext ? </X>\r\n");
    // Written output reads back to the same tree and writes the same bytes.
    EXPECT_EQ(formatXmlDocument(parseXmlString(written)), written);
}

namespace {

// Counts what is written and keeps the last bytes, so that a huge output
// need not be held.
struct CountingBuffer : std::streambuf {
    // Total bytes written, wide enough for any output this test can produce.
    unsigned long long count = 0;
    // Grows to just over 4096 bytes before being cut back to its last 64. That is more than the 14
    // bytes the deep-tree test reads from its end.
    std::string tail;
    // When set, every write records the current frame's distance from where the probe was started.
    xmltest::StackProbe* probe = nullptr;
    // Returning n reports every byte as written, so the stream never enters a failed state.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (probe) xmltest::sampleProbe(*probe, XMLTEST_FRAME());
        count += static_cast<unsigned long long>(n);
        tail.append(s, static_cast<size_t>(n));
        if (tail.size() > 4096) tail.erase(0, tail.size() - 64);
        return n;
    }
    // No put area is ever set, so single-character writes arrive here. They are passed on to
    // xsputn so that counting and stack sampling happen in one place.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            const char ch = traits_type::to_char_type(c);
            xsputn(&ch, 1);
        }
        return c;
    }
};

} // namespace

TEST(XmlWriter, DeepTreesAreWrittenWithoutRecursion) {
    // The top element has no attribute. Each of the other 9999 has k="v", and the deepest holds
    // the text t.
    const unsigned long long depth = 10000;
    XmlNodePtr top = element("a");
    XmlNode* node = top.get();
    for (unsigned long long i = 1; i < depth; ++i) {
        node->children.push_back(element("a", {}, {{"k", "v"}}));
        node = node->children.back().get();
    }
    node->children.push_back(text("t"));
    CountingBuffer buffer;
    xmltest::StackProbe probe;
    // The probe starts at this test's frame. A writer that recursed once per level would reach
    // thousands of frames deep while writing, far past kFlatStack.
    xmltest::startProbe(probe, XMLTEST_FRAME());
    buffer.probe = &probe;
    std::ostream out(&buffer);
    writeXmlNode(out, *top, 0);
    EXPECT_LT(probe.extent, xmltest::kFlatStack);
    // Level 0 writes "<a>" and "</a>" lines, levels 1 to depth-2 the same with
    // the attribute, the deepest "<a k="v">t</a>"; two blanks per level.
    unsigned long long expected = 5 + 6;
    // Level d writes 2d blanks plus the 11 bytes of "<a k="v">" with CR LF, then 2d blanks plus
    // the 6 bytes of "</a>" with CR LF; for d = 1 that is 2 + 11 + 2 + 6 = 21.
    for (unsigned long long d = 1; d + 1 < depth; ++d)
        expected += 2 * d + 11 + 2 * d + 6;
    // The deepest level writes 2(depth-1) blanks and the 16 bytes of "<a k="v">t</a>" with CR LF.
    expected += 2 * (depth - 1) + 16;
    EXPECT_EQ(buffer.count, expected);
    // The last 14 bytes are level 1's closing line with its two blanks, then level 0's.
    EXPECT_EQ(buffer.tail.substr(buffer.tail.size() - 14), "  </a>\r\n</a>\r\n");
}

TEST(XmlWriter, WritesFilesAndReportsAnUnwritablePath) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xdf");
    // The old content is longer than the new output, so reading back exactly "<a>1</a>" with CR LF
    // shows the file was replaced rather than overwritten from its start.
    testsupport::writeFile(path, "old content that is longer than the new one");
    writeXmlFile(path, {element("a", {text("1")})});
    EXPECT_EQ(testsupport::readFile(path), "<a>1</a>\r\n");

    // The folder does not exist, so the file cannot be opened. The message names the path.
    const std::string bad = dir.file("missing-folder/out.xdf");
    try {
        writeXmlFile(bad, {element("a")});
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open output file: " + bad);
    }
}

#ifndef _WIN32
TEST(XmlWriter, FullDiskHalfWayKeepsTheOldFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("ported.xdf");
    testsupport::writeFile(path, "the complete earlier export");
    // Many chunks of output, more than the room left.
    XmlNodePtr top = element("XDFFORMAT");
    // Each child line is at least 38 bytes, so the 20000 children come to over 750000 bytes, far
    // past the 64 KiB allowed.
    for (int i = 0; i < 20000; ++i)
        top->children.push_back(element("EMBEDDEDDATA", {}, {{"mmedaddress", "0x" + std::to_string(i)}}));
    // The preset text makes a write that does not throw show up as a mismatch in the check below.
    std::string failure = "no failure";
    {
        // The limit applies only inside this block, so the checks after it read the file freely.
        testsupport::FileSizeLimit limit(64 * 1024);
        try {
            writeXmlFile(path, {top});
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    EXPECT_EQ(failure, "cannot write output file: " + path);
    // The earlier export must be intact after the failed write.
    EXPECT_EQ(testsupport::readFile(path), "the complete earlier export");
    // No temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
}
#endif
