#include <algorithm>

#include "model/xdf_items.h"
#include "listing/listing.h"
#include "support/number_text.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

bool isElement(const XmlNodePtr& node) { return node && !node->isComment && !node->isText; }

std::string attrText(const XmlNode& node, const std::string& name) {
    const std::string* value = node.findAttr(name);
    return value ? *value : std::string();
}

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
        entry.elementSizeBits = attrInt(*data, "mmedelementsizebits", 8);
        entry.rowCount = attrInt(*data, "mmedrowcount", 1);
        entry.colCount = attrInt(*data, "mmedcolcount", 1);
        entry.element = data;
        entries.push_back(std::move(entry));
    }
}

} // namespace

void forEachElement(const XmlNodePtr& node, const std::function<void(const XmlNodePtr&)>& step) {
    // Children are pushed last-first so they come off the stack in order;
    // a stack instead of recursion keeps any depth off the call stack.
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

void readCategory(CategoryTable& table, const XmlNodePtr& node) {
    if (!isElement(node) || node->name != "CATEGORY") return;
    const std::string* index = node->findAttr("index");
    const std::string* name = node->findAttr("name");
    if (!index || !name) return;
    table.byIndex[*index] = CategoryName{*name, table.defined++};
}

CategoryTable collectCategories(const XmlNodePtr& root) {
    CategoryTable table;
    forEachElement(root, [&](const XmlNodePtr& node) { readCategory(table, node); });
    return table;
}

std::unordered_map<std::string, std::string> normalizeCategories(const CategoryTable& table) {
    std::unordered_map<std::string, const CategoryName*> latest;
    for (const auto& entry : table.byIndex) {
        const CategoryName*& slot = latest[normalizeIndexText(entry.first)];
        if (!slot || slot->definedAt < entry.second.definedAt) slot = &entry.second;
    }
    std::unordered_map<std::string, std::string> normalized;
    for (const auto& entry : latest)
        normalized.emplace(entry.first, entry.second->name);
    return normalized;
}

std::string categoryText(const XmlNodePtr& node, const CategoryTable& table) {
    if (table.byIndex.empty() || !node) return std::string();
    return namesOf(*node, normalizeCategories(table));
}

std::string normalizeIndexText(const std::string& text) {
    int32_t value = 0;
    if (!parseLong32(text, 0, value)) return text;
    return std::to_string(value);
}

std::string elementKind(const std::string& tag) {
    if (tag == "XDFFUNCTION") return "Func";
    if (tag == "XDFTABLE" || tag == "XDFCONSTANT") return "Table";
    return std::string();
}

void readXdfItem(XdfItemContext& context, const XmlNodePtr& node) {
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

std::vector<XdfItem> collectXdfItems(const XmlNodePtr& root) {
    XdfItemContext context;
    context.categories = normalizeCategories(collectCategories(root));
    static const char* const tags[] = {"XDFTABLE", "XDFCONSTANT", "XDFFUNCTION"};
    for (const char* tag : tags) {
        context.tag = tag;
        forEachElement(root, [&](const XmlNodePtr& node) { readXdfItem(context, node); });
    }
    return std::move(context.items);
}
