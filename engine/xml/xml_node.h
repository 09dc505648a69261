#pragma once
// XML node tree of a definition document.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvl {

struct XmlNode {
    std::string name;
    bool isComment = false;
    bool isText = false;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::shared_ptr<XmlNode>> children;

    XmlNode() = default;
    XmlNode(const XmlNode&) = default;
    XmlNode(XmlNode&&) = default;
    XmlNode& operator=(const XmlNode&) = default;
    XmlNode& operator=(XmlNode&&) = default;
    // Frees the subtree without recursion: a hostile document may nest a
    // million elements, and a recursive release would overflow the stack.
    ~XmlNode();

    // Value of the first attribute with exactly this name, or nullptr.
    const std::string* findAttr(const std::string& attrName) const;
    // First direct element child with exactly this name, or none.
    std::shared_ptr<XmlNode> findChild(const std::string& childName) const;
    // Every direct element child with exactly this name, in order.
    std::vector<std::shared_ptr<XmlNode>> findChildren(const std::string& childName) const;
    // The texts of the direct text children, concatenated.
    std::string innerText() const;
};

using XmlNodePtr = std::shared_ptr<XmlNode>;

} // namespace orvl

// The attribute read as strtol(value, nullptr, 0) reads it with a 32-bit long;
// the default when the attribute is absent or does not convert.
int32_t attrInt(const orvl::XmlNode& node, const std::string& attrName, int32_t fallback);
int32_t attrInt(const orvl::XmlNodePtr& node, const std::string& attrName, int32_t fallback);
