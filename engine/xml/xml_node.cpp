/*
 * Lookups over a read node tree, and its teardown without recursion. The destructor moves the
 * subtree onto one worklist and empties each node before that node dies. The finders scan only
 * direct children in order and skip comment, text and null entries. attrInt turns an attribute
 * into a number or a fallback.
 */
#include "xml/xml_node.h"

#include "support/number_text.h"

namespace orvl {

XmlNode::~XmlNode() {
    if (children.empty()) return;
    // Once the children are moved out, each one dies with an empty list, so its own destructor
    // returns at once and never recurses.
    std::vector<XmlNodePtr> pending = std::move(children);
    while (!pending.empty()) {
        XmlNodePtr node = std::move(pending.back());
        pending.pop_back();
        // A node someone else still holds keeps its subtree; its last holder
        // frees it later through this same loop.
        if (node && node.use_count() == 1) {
            for (XmlNodePtr& child : node->children)
                pending.push_back(std::move(child));
            // The moved-from slots are dropped, so when node leaves scope its destructor returns
            // at once.
            node->children.clear();
        }
    }
}

const std::string* XmlNode::findAttr(const std::string& attrName) const {
    for (const auto& attr : attributes)
        if (attr.first == attrName) return &attr.second;
    return nullptr;
}

// Null, comment and text children never match a name, even if their name field is set.
static bool isElement(const XmlNodePtr& node) { return node && !node->isComment && !node->isText; }

XmlNodePtr XmlNode::findChild(const std::string& childName) const {
    for (const XmlNodePtr& child : children)
        if (isElement(child) && child->name == childName) return child;
    return nullptr;
}

std::vector<XmlNodePtr> XmlNode::findChildren(const std::string& childName) const {
    std::vector<XmlNodePtr> found;
    for (const XmlNodePtr& child : children)
        if (isElement(child) && child->name == childName) found.push_back(child);
    return found;
}

std::string XmlNode::innerText() const {
    std::string text;
    for (const XmlNodePtr& child : children)
        if (child && child->isText) text += child->text;
    return text;
}

} // namespace orvl

int32_t attrInt(const orvl::XmlNode& node, const std::string& attrName, int32_t fallback) {
    const std::string* value = node.findAttr(attrName);
    int32_t parsed = 0;
    // Base 0 follows strtol: "0x10" reads as 16 and "010" as 8. An absent attribute or one that
    // fails to convert gives fallback.
    if (value && parseLong32(*value, 0, parsed)) return parsed;
    return fallback;
}

int32_t attrInt(const orvl::XmlNodePtr& node, const std::string& attrName, int32_t fallback) {
    // A null node gives fallback, like an absent attribute.
    return node ? attrInt(*node, attrName, fallback) : fallback;
}
