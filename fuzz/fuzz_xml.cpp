// The XML reader on arbitrary bytes. What the writer writes from the tree
// reads back to the same elements (names, order, nesting), attributes (names,
// values, order) and comments; texts come back as the layout leaves them
// (see expectedTexts), so the texts are compared too.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

namespace {

using orvl::XmlNode;
using orvl::XmlNodePtr;

// The white space the reader skips before a node that the writer does not
// escape (line feed and carriage return come out as character references).
bool isUnescapedSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool isElement(const XmlNode& node) { return !node.isComment && !node.isText; }

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':';
}

bool isName(const std::string& text) {
    for (char c : text)
        if (!isNameChar(c)) return false;
    return true;
}

// What every tree the reader makes holds.
void checkNode(const XmlNode& node) {
    if (node.isComment && node.isText) fuzzsupport::finding("node is both comment and text");
    if (!isElement(node)) {
        if (!node.name.empty() || !node.attributes.empty() || !node.children.empty())
            fuzzsupport::finding("comment or text with a name, attributes or children");
        if (node.isText && node.text.empty()) fuzzsupport::finding("empty text node");
        if (node.isComment && node.text.find("-->") != std::string::npos)
            fuzzsupport::finding("comment holding its own end");
        return;
    }
    if (!node.text.empty()) fuzzsupport::finding("element with a text of its own");
    if (!isName(node.name)) fuzzsupport::finding("element name with a byte that is no name character");
    for (const auto& attr : node.attributes)
        if (attr.first.empty() || !isName(attr.first)) fuzzsupport::finding("attribute name empty or not a name");
    for (const XmlNodePtr& child : node.children)
        if (!child) fuzzsupport::finding("null child");
}

// What reading the written form of one list of siblings gives back, texts
// aside from elements and comments: adjacent texts run together, the reader
// skips the blank space before a text, and in the block layout the next
// sibling's (or the end tag's) indentation runs on at the end of the text.
// A text left without any byte disappears.
std::vector<XmlNodePtr> expectedChildren(const std::vector<XmlNodePtr>& children, bool topLevel, size_t depth) {
    bool block = false;
    for (const XmlNodePtr& child : children)
        if (!child->isText) block = true;
    std::vector<XmlNodePtr> expected;
    for (size_t i = 0; i < children.size();) {
        if (!children[i]->isText) {
            expected.push_back(children[i++]);
            continue;
        }
        std::string run;
        while (i < children.size() && children[i]->isText) run += children[i++]->text;
        size_t start = 0;
        while (start < run.size() && isUnescapedSpace(run[start])) ++start;
        if (start == run.size()) continue;
        auto text = std::make_shared<XmlNode>();
        text->isText = true;
        text->text = run.substr(start);
        if (block && !topLevel) {
            const size_t indentDepth = i < children.size() ? depth + 1 : depth;
            text->text.append(indentDepth * 2, ' ');
        }
        expected.push_back(text);
    }
    return expected;
}

struct Pending {
    const std::vector<XmlNodePtr>* before;  // children in the first tree
    const std::vector<XmlNodePtr>* after;   // children of the same node read back
    bool topLevel;
    size_t depth;  // of the parent element; 0 at the top level
};

// Compares without recursion: the input may nest deeply.
void compareTrees(const std::vector<XmlNodePtr>& before, const std::vector<XmlNodePtr>& after) {
    std::vector<Pending> pending{{&before, &after, true, 0}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        for (const XmlNodePtr& node : *p.before) checkNode(*node);
        for (const XmlNodePtr& node : *p.after) checkNode(*node);
        const std::vector<XmlNodePtr> expected = expectedChildren(*p.before, p.topLevel, p.depth);
        if (expected.size() != p.after->size()) fuzzsupport::finding("number of nodes differs after a round trip");
        for (size_t i = 0; i < expected.size(); ++i) {
            const XmlNode& want = *expected[i];
            const XmlNode& got = *(*p.after)[i];
            if (want.isComment != got.isComment || want.isText != got.isText)
                fuzzsupport::finding("kind of node differs after a round trip");
            if (want.name != got.name) fuzzsupport::finding("element name differs after a round trip");
            if (want.text != got.text) fuzzsupport::finding("comment or text differs after a round trip");
            if (want.attributes != got.attributes) fuzzsupport::finding("attributes differ after a round trip");
            // Expected elements are the first tree's own nodes, so their
            // children outlive this list.
            if (isElement(want))
                pending.push_back(Pending{&want.children, &got.children, false, p.topLevel ? 0 : p.depth + 1});
        }
    }
}

} // namespace

constexpr uint64_t kRoundTripLimit = 512 << 10;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t length) {
    const std::string input(reinterpret_cast<const char*>(data), length);
    // Every text and value the writer escapes decodes to itself.
    if (xmlUnescape(xmlEscape(input)) != input) fuzzsupport::finding("escape then unescape differs");
    if (xmlUnescape(input).size() > input.size()) fuzzsupport::finding("decoded text longer than its input");

    const std::vector<XmlNodePtr> nodes = parseXmlString(input);
    for (const XmlNodePtr& node : nodes)
        if (!node) fuzzsupport::finding("null top-level node");
    // Indentation grows with depth: a small input nested deeply writes many
    // megabytes, and its round trip would tell nothing more.
    const uint64_t size = xmlDocumentSize(nodes);
    if (size > kRoundTripLimit) return 0;
    const std::string written = formatXmlDocument(nodes);
    if (written.size() != size) fuzzsupport::finding("document size differs from what is written");
    const std::vector<XmlNodePtr> again = parseXmlString(written);
    compareTrees(nodes, again);
    return 0;
}
