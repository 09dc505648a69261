/*
 * Writes node trees back as indented XML text, with CRLF line ends and two spaces of indent per
 * depth. Comments and elements start on their own indented line. An element with no non-null
 * children is self-closed, and one whose children are all text goes on a single line. Any other
 * element has its children written one depth deeper, through an explicit stack of open elements,
 * before its end tag. Attribute values and text are escaped, while comment text is written as is.
 */
#include "plain_xml_writer.h"

#include <sstream>
#include <vector>

namespace reference {

namespace {

using orvl::XmlNode;
using orvl::XmlNodePtr;

std::string plainXmlEscape(const std::string& text);

// Writes depth*2 spaces in chunks no longer than the spaces literal, so any depth works. Depth 0
// writes nothing.
void writeIndent(std::ostream& out, uint32_t depth) {
    static const char spaces[] = "                                                                ";
    const size_t chunk = sizeof spaces - 1;
    size_t remaining = static_cast<size_t>(depth) * 2;
    while (remaining > 0) {
        const size_t n = remaining < chunk ? remaining : chunk;
        out.write(spaces, static_cast<std::streamsize>(n));
        remaining -= n;
    }
}

void writeEscaped(std::ostream& out, const std::string& text) {
    const std::string escaped = plainXmlEscape(text);
    out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

struct OpenElement {
    const XmlNode* node;
    uint32_t depth;
    size_t next;  // index of the next child to write
};

// Writes one node; an element whose children go on the following lines is
// pushed so that its children and end tag are written by the caller's loop.
void writeOne(std::ostream& out, const XmlNode& node, uint32_t depth, std::vector<OpenElement>& open) {
    if (node.isComment) {
        writeIndent(out, depth);
        out << "<!--";
        out.write(node.text.data(), static_cast<std::streamsize>(node.text.size()));
        out << "-->\r\n";
        return;
    }
    // Text is written with no indent and no line end, so in mixed content it sits at the start of
    // a line, just before the next sibling's indent.
    if (node.isText) {
        writeEscaped(out, node.text);
        return;
    }
    writeIndent(out, depth);
    out << '<' << node.name;
    for (const auto& attr : node.attributes) {
        out << ' ' << attr.first << "=\"";
        writeEscaped(out, attr.second);
        out << '"';
    }
    // Null children are ignored both for this choice and when writing.
    bool anyChild = false;
    bool onlyText = true;
    for (const XmlNodePtr& child : node.children) {
        if (!child) continue;
        anyChild = true;
        if (!child->isText) onlyText = false;
    }
    if (!anyChild) {
        out << " />\r\n";
    } else if (onlyText) {
        out << '>';
        for (const XmlNodePtr& child : node.children)
            if (child) writeEscaped(out, child->text);
        out << "</" << node.name << ">\r\n";
    } else {
        out << ">\r\n";
        open.push_back(OpenElement{&node, depth, 0});
    }
}

// Line breaks become decimal references: "a<b" plus a newline gives "a&lt;b&#010;". The reader's
// unescape turns these back into the same bytes.
std::string plainXmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
            case '\n': out += "&#010;"; break;
            case '\r': out += "&#013;"; break;
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c; break;
        }
    }
    return out;
}

void plainWriteXmlNode(std::ostream& out, const XmlNode& node, uint32_t depth) {
    // Nesting is followed with this stack, not with recursion.
    std::vector<OpenElement> open;
    writeOne(out, node, depth, open);
    while (!open.empty()) {
        OpenElement& top = open.back();
        // The reference is read anew each round because writeOne may grow open and move its
        // elements. next is advanced before that call for the same reason.
        if (top.next < top.node->children.size()) {
            const XmlNodePtr& child = top.node->children[top.next++];
            if (child) writeOne(out, *child, top.depth + 1, open);  // may invalidate top
            continue;
        }
        writeIndent(out, top.depth);
        out << "</" << top.node->name << ">\r\n";
        open.pop_back();
    }
}

} // namespace

// Null top-level nodes are skipped, and each tree starts at depth 0.
std::string plainFormatXmlDocument(const std::vector<XmlNodePtr>& nodes) {
    std::ostringstream out;
    for (const XmlNodePtr& node : nodes)
        if (node) plainWriteXmlNode(out, *node, 0);
    return out.str();
}

} // namespace reference
