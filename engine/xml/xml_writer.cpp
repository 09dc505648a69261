#include "xml/xml_writer.h"

#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/safe_file.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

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
    const std::string escaped = xmlEscape(text);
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

} // namespace

std::string xmlEscape(const std::string& text) {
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

void writeXmlNode(std::ostream& out, const XmlNode& node, uint32_t depth) {
    // Nesting is followed with this stack, not with recursion.
    std::vector<OpenElement> open;
    writeOne(out, node, depth, open);
    while (!open.empty()) {
        OpenElement& top = open.back();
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

std::string formatXmlDocument(const std::vector<XmlNodePtr>& nodes) {
    std::ostringstream out;
    for (const XmlNodePtr& node : nodes)
        if (node) writeXmlNode(out, *node, 0);
    return out.str();
}

namespace {

uint64_t escapedSize(const std::string& text) {
    uint64_t size = 0;
    for (const char c : text) {
        switch (c) {
            case '\n':
            case '\r':
            case '"':
            case '\'': size += 6; break;
            case '&': size += 5; break;
            case '<':
            case '>': size += 4; break;
            default: size += 1; break;
        }
    }
    return size;
}

// What writeOne writes for the node itself; an element written in the block
// layout also counts its end tag, and its children are pushed for the caller.
uint64_t nodeSize(const XmlNode& node, uint64_t depth, std::vector<std::pair<const XmlNode*, uint64_t>>& pending) {
    const uint64_t indent = depth * 2;
    if (node.isComment) return indent + 4 + node.text.size() + 5;
    if (node.isText) return escapedSize(node.text);
    uint64_t size = indent + 1 + node.name.size();
    for (const auto& attr : node.attributes) size += 1 + attr.first.size() + 2 + escapedSize(attr.second) + 1;
    bool anyChild = false;
    bool onlyText = true;
    for (const XmlNodePtr& child : node.children) {
        if (!child) continue;
        anyChild = true;
        if (!child->isText) onlyText = false;
    }
    if (!anyChild) return size + 5;
    if (onlyText) {
        size += 1;
        for (const XmlNodePtr& child : node.children)
            if (child) size += escapedSize(child->text);
        return size + 2 + node.name.size() + 3;
    }
    for (const XmlNodePtr& child : node.children)
        if (child) pending.emplace_back(child.get(), depth + 1);
    return size + 3 + indent + 2 + node.name.size() + 3;
}

} // namespace

uint64_t xmlDocumentSize(const std::vector<XmlNodePtr>& nodes) {
    std::vector<std::pair<const XmlNode*, uint64_t>> pending;
    for (const XmlNodePtr& node : nodes)
        if (node) pending.emplace_back(node.get(), 0);
    uint64_t size = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        size += nodeSize(*node, depth, pending);
    }
    return size;
}

void writeXmlFile(const std::string& path, const std::vector<XmlNodePtr>& nodes) {
    // Refused before anything is built or opened: such a document would fill
    // the memory or the disk long before it was written.
    if (xmlDocumentSize(nodes) > kXmlFileSizeLimit) throw std::runtime_error("cannot write output file: " + path);
    writeFileSafely(path, formatXmlDocument(nodes));
}
