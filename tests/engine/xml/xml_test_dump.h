#pragma once
// A one-line picture of a node tree, so that reader cases compare as text:
// element = name (# when empty), [attr=value,...], {children separated by
// blanks}; text = T"..."; comment = C"..."; top-level nodes joined by " | ".
// Control bytes and bytes above 127 are shown as escapes.
#include <string>
#include <vector>

#include "xml/xml_node.h"

namespace xmltest {

inline std::string shown(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (u < 32 || u >= 127) {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else
            out += c;
    }
    return out;
}

inline std::string dump(const orvl::XmlNode& node) {
    if (node.isComment) return "C\"" + shown(node.text) + "\"";
    if (node.isText) return "T\"" + shown(node.text) + "\"";
    std::string out = node.name.empty() ? "#" : shown(node.name);
    if (!node.attributes.empty()) {
        out += '[';
        for (size_t i = 0; i < node.attributes.size(); ++i) {
            if (i > 0) out += ',';
            out += shown(node.attributes[i].first) + "=" + shown(node.attributes[i].second);
        }
        out += ']';
    }
    if (!node.children.empty()) {
        out += '{';
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (i > 0) out += ' ';
            out += dump(*node.children[i]);
        }
        out += '}';
    }
    return out;
}

inline std::string dump(const std::vector<orvl::XmlNodePtr>& nodes) {
    std::string out;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) out += " | ";
        out += dump(*nodes[i]);
    }
    return out;
}

} // namespace xmltest
