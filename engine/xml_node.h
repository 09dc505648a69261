#pragma once
// XML node tree of a definition document.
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
};

using XmlNodePtr = std::shared_ptr<XmlNode>;

} // namespace orvl
