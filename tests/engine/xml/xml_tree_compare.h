#pragma once
// Compares two node trees node by node, without recursion, and names the
// first place where they differ.
#include <string>
#include <utility>
#include <vector>

#include "engine/xml/xml_test_dump.h"
#include "xml/xml_node.h"

namespace xmltest {

// The input shown with its odd bytes escaped, cut to a readable length.
inline std::string quoted(const std::string& bytes) {
    const std::string shownBytes = shown(bytes.size() > 400 ? bytes.substr(0, 400) : bytes);
    return "\"" + shownBytes + (bytes.size() > 400 ? "\"..." : "\"");
}

inline std::string nodeDifference(const orvl::XmlNode& a, const orvl::XmlNode& b) {
    if (a.name != b.name) return "name " + quoted(a.name) + " against " + quoted(b.name);
    if (a.isComment != b.isComment || a.isText != b.isText) return "kind of " + quoted(a.name);
    if (a.text != b.text) return "text " + quoted(a.text) + " against " + quoted(b.text);
    if (a.attributes != b.attributes) return "attributes of " + quoted(a.name);
    if (a.children.size() != b.children.size())
        return "child count of " + quoted(a.name) + ": " + std::to_string(a.children.size()) + " against " +
               std::to_string(b.children.size());
    return "";
}

// Empty when both lists hold equal trees; otherwise the path of child
// indexes to the first differing node and what differs there.
inline std::string firstDifference(const std::vector<orvl::XmlNodePtr>& a, const std::vector<orvl::XmlNodePtr>& b) {
    if (a.size() != b.size())
        return "top-level count " + std::to_string(a.size()) + " against " + std::to_string(b.size());
    struct Pair {
        const orvl::XmlNode* a;
        const orvl::XmlNode* b;
        std::string path;
    };
    std::vector<Pair> pending;
    for (size_t i = a.size(); i-- > 0;)
        pending.push_back(Pair{a[i].get(), b[i].get(), std::to_string(i)});
    while (!pending.empty()) {
        const Pair pair = std::move(pending.back());
        pending.pop_back();
        if (!pair.a || !pair.b) {
            if (pair.a != pair.b) return pair.path + ": a missing node";
            continue;
        }
        const std::string difference = nodeDifference(*pair.a, *pair.b);
        if (!difference.empty()) return pair.path + ": " + difference;
        for (size_t i = pair.a->children.size(); i-- > 0;)
            pending.push_back(
                Pair{pair.a->children[i].get(), pair.b->children[i].get(), pair.path + "/" + std::to_string(i)});
    }
    return "";
}

} // namespace xmltest
