#pragma once
// Reading the items of a definition out of its XML tree.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/xdf_item.h"
#include "xml/xml_node.h"

// A category name and the place of its CATEGORY element among all of them.
struct CategoryName {
    std::string name;
    uint32_t definedAt = 0;
};

// CATEGORY "index" text, exactly as written, to its name.
struct CategoryTable {
    std::unordered_map<std::string, CategoryName> byIndex;
    uint32_t defined = 0;  // CATEGORY elements stored so far
};

// What readXdfItem needs while one tag is collected.
struct XdfItemContext {
    std::string tag;
    // normalizeIndexText of each index text to its name; of two index texts
    // that read as the same number, the later CATEGORY element wins.
    std::unordered_map<std::string, std::string> categories;
    std::vector<XdfItem> items;
};

// Every XDFTABLE, then every XDFCONSTANT, then every XDFFUNCTION item below
// and including root, each group in document order; items without any
// address entry are left out. Throws "invalid stoul argument" or
// "stoul argument out of range" for an unreadable "mmedaddress".
std::vector<XdfItem> collectXdfItems(const orvl::XmlNodePtr& root);
CategoryTable collectCategories(const orvl::XmlNodePtr& root);
void readCategory(CategoryTable& table, const orvl::XmlNodePtr& node);
std::unordered_map<std::string, std::string> normalizeCategories(const CategoryTable& table);
void readXdfItem(XdfItemContext& context, const orvl::XmlNodePtr& node);
// The item's category names, each once, in the order of its CATEGORYMEM
// children, joined with " / ".
std::string categoryText(const orvl::XmlNodePtr& node, const CategoryTable& table);
// The text read as a 32-bit strtol with base 0, written in decimal; the text
// itself when it does not read as a number.
std::string normalizeIndexText(const std::string& text);
// The data-label name an item's element leads a check to expect.
std::string elementKind(const std::string& tag);
// Pre-order over the elements below and including node; comments, texts and
// whatever lies below them are skipped.
void forEachElement(const orvl::XmlNodePtr& node, const std::function<void(const orvl::XmlNodePtr&)>& step);
