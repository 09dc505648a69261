// The writer held to the plain one of the tests: the same bytes for random
// trees (odd names, every byte in texts and values, mixed content, missing
// children, deep nesting), for read documents, through a stream at any depth
// and into a file larger than one chunk.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plain_xml_writer.h"
#include "test_support.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

namespace {

using orvl::XmlNode;
using orvl::XmlNodePtr;

// Each string is 0 to maxLength bytes long, the length drawn uniformly. About one byte in four is
// any value from 0 to 255; the rest come from a short set of quote marks, ampersand, angle
// brackets, blanks, tab and line-end bytes, so nearly every string holds something that must be
// escaped or written as a reference.
std::string randomBytes(std::mt19937& rng, size_t maxLength) {
    static const std::string common = "ab \t\r\n\"'&<>;#x0\xC3\xA9\xFF";
    std::string out;
    const size_t length = rng() % (maxLength + 1);
    for (size_t i = 0; i < length; ++i)
        out += rng() % 4 == 0 ? static_cast<char>(rng() % 256) : common[rng() % common.size()];
    return out;
}

// Grows a tree under an element named XDFFORMAT by adding one child per step to a randomly picked
// existing element, so depth and width vary from tree to tree. Of the ten kinds drawn, 0 adds a
// null child, 1 and 2 a text, 3 a comment and 4 to 9 an element, which alone can become a parent
// later.
XmlNodePtr randomTree(std::mt19937& rng, int maxNodes) {
    auto top = std::make_shared<XmlNode>();
    top->name = "XDFFORMAT";
    // Raw pointers stay valid while the vector grows: each element is owned by a shared_ptr inside
    // the tree rooted at top, and only the pointers are moved.
    std::vector<XmlNode*> elements{top.get()};
    for (int i = 0; i < maxNodes; ++i) {
        XmlNode& parent = *elements[rng() % elements.size()];
        const unsigned kind = rng() % 10;
        if (kind == 0) {
            // A null child stands for a missing node; both writers must agree on how it is
            // written.
            parent.children.push_back(nullptr);
            continue;
        }
        auto node = std::make_shared<XmlNode>();
        if (kind < 3) {
            node->isText = true;
            node->text = randomBytes(rng, 30);
        } else if (kind < 4) {
            node->isComment = true;
            node->text = randomBytes(rng, 20);
        } else {
            // One element name in eight is empty. Attribute names come from only three choices, so
            // an element often repeats one.
            node->name = rng() % 8 == 0 ? std::string() : "E" + std::to_string(rng() % 50);
            const unsigned attributes = rng() % 4;
            for (unsigned k = 0; k < attributes; ++k)
                node->attributes.emplace_back("a" + std::to_string(rng() % 3), randomBytes(rng, 12));
            elements.push_back(node.get());
        }
        parent.children.push_back(std::move(node));
    }
    return top;
}

// byteDifference returns an empty string when the two outputs are equal. The size check holds
// xmlDocumentSize to the exact length the plain writer produces.
void expectSameBytes(const std::vector<XmlNodePtr>& nodes, const std::string& what) {
    const std::string plain = reference::plainFormatXmlDocument(nodes);
    EXPECT_EQ(testsupport::byteDifference(formatXmlDocument(nodes), plain), "") << what;
    EXPECT_EQ(xmlDocumentSize(nodes), plain.size()) << what;
}

} // namespace

// The fixed seed makes every failing tree reproducible by its index. Each document has 1 to 3
// top-level entries, one in five of them null, and each tree gets at most 59 steps.
TEST(XmlWriterOracle, RandomTreesWriteThePlainBytes) {
    std::mt19937 rng(31u);
    for (int i = 0; i < 2000; ++i) {
        std::vector<XmlNodePtr> nodes;
        const unsigned tops = 1 + rng() % 3;
        for (unsigned k = 0; k < tops; ++k)
            nodes.push_back(rng() % 5 == 0 ? nullptr : randomTree(rng, static_cast<int>(rng() % 60)));
        expectSameBytes(nodes, "tree " + std::to_string(i));
    }
}

TEST(XmlWriterOracle, ReadDocumentsWriteThePlainBytes) {
    for (const char* path : {"examples/sample/src.xdf", "tests/data/xdf/realistic.xdf"}) {
        const std::vector<XmlNodePtr> nodes = loadXmlFile(testsupport::sourcePath(path));
        // An empty node list would write empty bytes on both sides and pass, so an unread file
        // must fail here.
        ASSERT_FALSE(nodes.empty()) << path;
        expectSameBytes(nodes, path);
    }
}

TEST(XmlWriterOracle, StreamsAtAnyDepthAndFilesPastOneChunk) {
    std::mt19937 rng(8u);
    // Wide enough that the output passes the writer's chunk size many times.
    const XmlNodePtr big = randomTree(rng, 40000);
    const std::string plain = reference::plainFormatXmlDocument({big});
    ASSERT_GT(plain.size(), 1000000u);
    // Depth 0 is compared with the plain document as it is. For depths 1 and 7 the expected bytes
    // are cut out of a wrapped document.
    for (uint32_t depth : {0u, 1u, 7u}) {
        std::ostringstream stream;
        writeXmlNode(stream, *big, depth);
        std::string expected = plain;
        if (depth > 0) {
            // A chain of wrappers puts the tree at that depth for the plain
            // writer; the tree's own lines are cut out of what it writes.
            auto top = std::make_shared<XmlNode>();
            // top is at depth 0 and each pass adds one unnamed wrapper, so the loop ends with
            // holder at depth-1 and big at depth; for depth 7, six wrappers go below top.
            XmlNode* holder = top.get();
            for (uint32_t d = 1; d < depth; ++d) {
                holder->children.push_back(std::make_shared<XmlNode>());
                holder = holder->children.back().get();
            }
            holder->children.push_back(big);
            const std::string wrapped = reference::plainFormatXmlDocument({top});
            // Two blanks per level, so depth 7 gives 14 blanks before the tree's opening and
            // closing tags.
            const std::string indent(static_cast<size_t>(depth) * 2, ' ');
            const size_t start = wrapped.find(indent + "<XDFFORMAT");
            const size_t end = wrapped.find(indent + "</XDFFORMAT>\r\n");
            ASSERT_NE(start, std::string::npos);
            ASSERT_NE(end, std::string::npos);
            // The cut ends just after the closing line: 14 is the length of "</XDFFORMAT>" plus CR
            // LF.
            expected = wrapped.substr(start, end + indent.size() + 14 - start);
        }
        EXPECT_EQ(testsupport::byteDifference(stream.str(), expected), "") << "depth " << depth;
    }
    // The file is written whole and must match the plain bytes of the same tree.
    testsupport::TempDir dir;
    const std::string path = dir.file("big.xdf");
    writeXmlFile(path, {big});
    EXPECT_EQ(testsupport::byteDifference(testsupport::readFile(path), plain), "");
}
