#include "xml/xml_writer.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "support/safe_file.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

// Output is gathered in one buffer and handed on in chunks of this size, so
// that a large document is never held whole on its way to a file or stream.
constexpr size_t kChunkBytes = 64 * 1024;

struct XmlOutput {
    std::string bytes;
    std::ostream* stream = nullptr;  // takes each full chunk, or
    SafeFile* file = nullptr;        // takes each full chunk; neither: all bytes stay
};

void handOn(XmlOutput& out) {
    if (out.stream) {
        out.stream->write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
        out.bytes.clear();
    } else if (out.file) {
        appendToSafeFile(*out.file, out.bytes.data(), out.bytes.size());
        out.bytes.clear();
    }
}

void handOnWhenFull(XmlOutput& out) {
    if (out.bytes.size() >= kChunkBytes) handOn(out);
}

// The escaped form of each byte that has one, by byte value; the others are
// copied in runs.
struct EscapeTable {
    const char* text[256] = {};
    unsigned char length[256] = {};
    constexpr EscapeTable() {
        text[static_cast<unsigned char>('\n')] = "&#010;";
        length[static_cast<unsigned char>('\n')] = 6;
        text[static_cast<unsigned char>('\r')] = "&#013;";
        length[static_cast<unsigned char>('\r')] = 6;
        text[static_cast<unsigned char>('"')] = "&quot;";
        length[static_cast<unsigned char>('"')] = 6;
        text[static_cast<unsigned char>('&')] = "&amp;";
        length[static_cast<unsigned char>('&')] = 5;
        text[static_cast<unsigned char>('\'')] = "&apos;";
        length[static_cast<unsigned char>('\'')] = 6;
        text[static_cast<unsigned char>('<')] = "&lt;";
        length[static_cast<unsigned char>('<')] = 4;
        text[static_cast<unsigned char>('>')] = "&gt;";
        length[static_cast<unsigned char>('>')] = 4;
    }
};
constexpr EscapeTable kEscapes;

void appendEscaped(std::string& out, const std::string& text) {
    const char* bytes = text.data();
    const size_t n = text.size();
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (kEscapes.length[byte] == 0) continue;
        out.append(bytes + run, i - run);
        out.append(kEscapes.text[byte], kEscapes.length[byte]);
        run = i + 1;
    }
    out.append(bytes + run, n - run);
}

void appendIndent(std::string& out, uint32_t depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

struct OpenElement {
    const XmlNode* node;
    uint32_t depth;
    size_t next;  // index of the next child to write
};

// Writes one node; an element whose children go on the following lines is
// pushed so that its children and end tag are written by the caller's loop.
void writeOne(std::string& out, const XmlNode& node, uint32_t depth, std::vector<OpenElement>& open) {
    if (node.isComment) {
        appendIndent(out, depth);
        out += "<!--";
        out += node.text;
        out += "-->\r\n";
        return;
    }
    if (node.isText) {
        appendEscaped(out, node.text);
        return;
    }
    appendIndent(out, depth);
    out += '<';
    out += node.name;
    for (const auto& attr : node.attributes) {
        out += ' ';
        out += attr.first;
        out += "=\"";
        appendEscaped(out, attr.second);
        out += '"';
    }
    bool anyChild = false;
    bool onlyText = true;
    for (const XmlNodePtr& child : node.children) {
        if (!child) continue;
        anyChild = true;
        if (!child->isText) onlyText = false;
    }
    if (!anyChild) {
        out += " />\r\n";
    } else if (onlyText) {
        out += '>';
        for (const XmlNodePtr& child : node.children)
            if (child) appendEscaped(out, child->text);
        out += "</";
        out += node.name;
        out += ">\r\n";
    } else {
        out += ">\r\n";
        open.push_back(OpenElement{&node, depth, 0});
    }
}

// The node and its subtree; nesting is followed with a stack, not with
// recursion.
void writeTree(XmlOutput& out, const XmlNode& node, uint32_t depth, std::vector<OpenElement>& open) {
    writeOne(out.bytes, node, depth, open);
    while (!open.empty()) {
        handOnWhenFull(out);
        OpenElement& top = open.back();
        if (top.next < top.node->children.size()) {
            const XmlNodePtr& child = top.node->children[top.next++];
            if (child) writeOne(out.bytes, *child, top.depth + 1, open);  // may invalidate top
            continue;
        }
        appendIndent(out.bytes, top.depth);
        out.bytes += "</";
        out.bytes += top.node->name;
        out.bytes += ">\r\n";
        open.pop_back();
    }
    handOnWhenFull(out);
}

void writeDocument(XmlOutput& out, const std::vector<XmlNodePtr>& nodes) {
    std::vector<OpenElement> open;
    for (const XmlNodePtr& node : nodes)
        if (node) writeTree(out, *node, 0, open);
    handOn(out);
}

} // namespace

std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped(out, text);
    return out;
}

void writeXmlNode(std::ostream& out, const XmlNode& node, uint32_t depth) {
    XmlOutput output;
    output.stream = &out;
    std::vector<OpenElement> open;
    writeTree(output, node, depth, open);
    handOn(output);
}

std::string formatXmlDocument(const std::vector<XmlNodePtr>& nodes) {
    XmlOutput output;
    const uint64_t size = xmlDocumentSize(nodes);
    if (size <= kXmlFileSizeLimit) output.bytes.reserve(static_cast<size_t>(size));
    writeDocument(output, nodes);
    return std::move(output.bytes);
}

namespace {

// The written length of a text, or with exact false a bound on it that needs
// no look at the bytes: no byte grows to more than six.
template <bool exact>
uint64_t escapedSize(const std::string& text) {
    if (!exact) return static_cast<uint64_t>(text.size()) * 6;
    uint64_t size = text.size();
    for (const char c : text) {
        const unsigned char length = kEscapes.length[static_cast<unsigned char>(c)];
        if (length != 0) size += length - 1;
    }
    return size;
}

// What writeOne writes for the node itself; an element written in the block
// layout also counts its end tag, and its children are pushed for the caller.
// The bound counts every element with children in the block layout, which is
// never shorter than the one-line layout.
template <bool exact>
uint64_t nodeSize(const XmlNode& node, uint64_t depth, std::vector<std::pair<const XmlNode*, uint64_t>>& pending) {
    const uint64_t indent = depth * 2;
    if (node.isComment) return indent + 4 + node.text.size() + 5;
    if (node.isText) return escapedSize<exact>(node.text);
    uint64_t size = indent + 1 + node.name.size();
    for (const auto& attr : node.attributes) size += 1 + attr.first.size() + 2 + escapedSize<exact>(attr.second) + 1;
    if (!exact) {
        for (const XmlNodePtr& child : node.children)
            if (child) pending.emplace_back(child.get(), depth + 1);
        return size + 3 + indent + 2 + node.name.size() + 3;
    }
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
            if (child) size += escapedSize<exact>(child->text);
        return size + 2 + node.name.size() + 3;
    }
    for (const XmlNodePtr& child : node.children)
        if (child) pending.emplace_back(child.get(), depth + 1);
    return size + 3 + indent + 2 + node.name.size() + 3;
}

template <bool exact>
uint64_t documentSize(const std::vector<XmlNodePtr>& nodes) {
    std::vector<std::pair<const XmlNode*, uint64_t>> pending;
    for (const XmlNodePtr& node : nodes)
        if (node) pending.emplace_back(node.get(), 0);
    uint64_t size = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        size += nodeSize<exact>(*node, depth, pending);
    }
    return size;
}

} // namespace

uint64_t xmlDocumentSize(const std::vector<XmlNodePtr>& nodes) { return documentSize<true>(nodes); }

void writeXmlFile(const std::string& path, const std::vector<XmlNodePtr>& nodes) {
    // Refused before anything is built or opened: such a document would fill
    // the memory or the disk long before it was written. The bound settles
    // it for every real definition without reading their texts.
    if (documentSize<false>(nodes) > kXmlFileSizeLimit && xmlDocumentSize(nodes) > kXmlFileSizeLimit)
        throw std::runtime_error("cannot write output file: " + path);
    SafeFile file(path);
    XmlOutput output;
    output.file = &file;
    output.bytes.reserve(kChunkBytes * 2);
    writeDocument(output, nodes);
    commitSafeFile(file);
}
