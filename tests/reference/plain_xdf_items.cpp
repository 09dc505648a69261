/*
 * Collects definition items from a parsed XML tree. One walk reads the category declarations
 * through readCategory, then one walk per tag collects XDFTABLE, XDFCONSTANT and XDFFUNCTION
 * elements in turn. Each item takes its unique id, title and category names, plus one address
 * entry per EMBEDDEDDATA child that has an address, whether directly under the item or under an
 * XDFAXIS. Items come out grouped by tag in that order, and in document order within each group.
 */
#include "plain_xdf_items.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>

#include "listing/listing.h"
#include "model/xdf_items.h"

namespace reference {

namespace {

using orvl::XmlNode;
using orvl::XmlNodePtr;

bool isElement(const XmlNodePtr& node) { return node && !node->isComment && !node->isText; }

// Walks the tree in pre-order with an explicit stack. Children are pushed last to first so they
// pop in document order. The stack holds pointers into the children vectors, so step must not
// change the tree.
void plainForEachElement(const XmlNodePtr& node, const std::function<void(const XmlNodePtr&)>& step) {
    std::vector<const XmlNodePtr*> pending;
    if (isElement(node)) pending.push_back(&node);
    while (!pending.empty()) {
        const XmlNodePtr& current = *pending.back();
        pending.pop_back();
        step(current);
        const auto& children = current->children;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (isElement(*child)) pending.push_back(&*child);
    }
}

std::string attrText(const XmlNode& node, const std::string& name) {
    const std::string* value = node.findAttr(name);
    return value ? *value : std::string();
}

// Takes names from CATEGORYMEM children whose category index, once normalized, is in the table.
// Repeats are dropped, keeping first-seen order, and the rest are joined with " / ", as in A / B.
std::string namesOf(const XmlNode& node, const std::unordered_map<std::string, std::string>& normalized) {
    std::vector<std::string> names;
    for (const XmlNodePtr& member : node.findChildren("CATEGORYMEM")) {
        const std::string* index = member->findAttr("category");
        if (!index) continue;
        const auto found = normalized.find(normalizeIndexText(*index));
        if (found == normalized.end()) continue;
        if (std::find(names.begin(), names.end(), found->second) == names.end()) names.push_back(found->second);
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += " / ";
        text += names[i];
    }
    return text;
}

void appendEntries(std::vector<AddressEntry>& entries, const XmlNode& parent, const std::string& axis) {
    for (const XmlNodePtr& data : parent.findChildren("EMBEDDEDDATA")) {
        const std::string* address = data->findAttr("mmedaddress");
        if (!address) continue;
        AddressEntry entry;
        entry.axis = axis;
        entry.address = parseHex(*address);
        // A missing size or count defaults to 8 bits and a 1 by 1 shape.
        entry.elementSizeBits = attrInt(*data, "mmedelementsizebits", 8);
        entry.rowCount = attrInt(*data, "mmedrowcount", 1);
        entry.colCount = attrInt(*data, "mmedcolcount", 1);
        entry.element = data;
        entries.push_back(std::move(entry));
    }
}

struct PlainContext {
    std::string tag;
    std::unordered_map<std::string, std::string> categories;
    std::vector<XdfItem> items;
};

// The walk also visits nested elements of the same tag, so each of those becomes an item of its
// own. Entries directly under the item get an empty axis, and those under an XDFAXIS get its id.
// An item with no entries is dropped.
void readItem(PlainContext& context, const XmlNodePtr& node) {
    if (!isElement(node) || node->name != context.tag) return;
    XdfItem item;
    item.tag = context.tag;
    item.uniqueId = attrText(*node, "uniqueid");
    if (const XmlNodePtr title = node->findChild("title")) item.title = title->innerText();
    if (!context.categories.empty()) item.category = namesOf(*node, context.categories);
    item.node = node;
    appendEntries(item.entries, *node, std::string());
    for (const XmlNodePtr& axis : node->findChildren("XDFAXIS"))
        appendEntries(item.entries, *axis, attrText(*axis, "id"));
    if (!item.entries.empty()) context.items.push_back(std::move(item));
}

} // namespace

std::vector<XdfItem> plainCollectXdfItems(const XmlNodePtr& root) {
    CategoryTable table;
    plainForEachElement(root, [&](const XmlNodePtr& node) { readCategory(table, node); });
    PlainContext context;
    context.categories = normalizeCategories(table);
    static const char* const tags[] = {"XDFTABLE", "XDFCONSTANT", "XDFFUNCTION"};
    for (const char* tag : tags) {
        context.tag = tag;
        plainForEachElement(root, [&](const XmlNodePtr& node) { readItem(context, node); });
    }
    return std::move(context.items);
}

} // namespace reference
