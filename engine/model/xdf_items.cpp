/*
 * Reads a definition's items from its XML tree in two steps. One pre-order walk records every
 * CATEGORY (index text to name, with the order it was seen) and every XDFTABLE, XDFCONSTANT and
 * XDFFUNCTION element; then each recorded element becomes an XdfItem. An item's address entries
 * come from EMBEDDEDDATA children carrying mmedaddress: first those directly under the item, with
 * an empty axis, then those under each XDFAXIS child, with that axis's id. Category index texts
 * are compared after normalizeIndexText, so "0x2" and "2" name the same category. The walk keeps
 * pointers into the tree's child lists, so the tree must stay unchanged until the items are read.
 */
#include <algorithm>

#include "model/xdf_items.h"
#include "listing/listing.h"
#include "support/number_text.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

bool isElement(const XmlNodePtr& node) { return node && !node->isComment && !node->isText; }

bool isElementNamed(const XmlNodePtr& node, const char* name) { return isElement(node) && node->name == name; }

// Gives the first attribute with that name; an absent attribute and an empty one both give an
// empty text.
std::string attrText(const XmlNode& node, const char* name) {
    for (const auto& attribute : node.attributes)
        if (attribute.first == name) return attribute.second;
    return std::string();
}

// Dedupes by name rather than index, so two CATEGORYMEM children whose indexes normalize alike, or
// that name equal categories, add the name once; members without a category attribute or with an
// unknown index are skipped.
std::string namesOf(const XmlNode& node, const std::unordered_map<std::string, std::string>& normalized) {
    std::vector<const std::string*> names;
    std::string text;
    for (const XmlNodePtr& member : node.children) {
        if (!isElementNamed(member, "CATEGORYMEM")) continue;
        const std::string* index = member->findAttr("category");
        if (!index) continue;
        const auto found = normalized.find(normalizeIndexText(*index));
        if (found == normalized.end()) continue;
        bool seen = false;
        for (const std::string* name : names)
            seen = seen || *name == found->second;
        if (seen) continue;
        if (!names.empty()) text += " / ";
        text += found->second;
        names.push_back(&found->second);
    }
    return text;
}

// The size attributes of an entry, each its first occurrence, read in one
// pass over the element's attributes.
struct DataAttributes {
    const std::string* address = nullptr;
    const std::string* elementSizeBits = nullptr;
    const std::string* rowCount = nullptr;
    const std::string* colCount = nullptr;
};

DataAttributes dataAttributes(const XmlNode& data) {
    DataAttributes found;
    for (const auto& attribute : data.attributes) {
        const std::string& name = attribute.first;
        const std::string** slot = nullptr;
        if (name == "mmedaddress")
            slot = &found.address;
        else if (name == "mmedelementsizebits")
            slot = &found.elementSizeBits;
        else if (name == "mmedrowcount")
            slot = &found.rowCount;
        else if (name == "mmedcolcount")
            slot = &found.colCount;
        // Only the first occurrence of each name is kept; the pointers refer into data's
        // attributes and stay valid only while that element is unchanged.
        if (slot && !*slot) *slot = &attribute.second;
    }
    return found;
}

// A missing or unreadable value gives fallback, so an entry without mmedrowcount has one row.
int32_t sizeValue(const std::string* value, int32_t fallback) {
    int32_t parsed = 0;
    return value && parseLong32(*value, 0, parsed) ? parsed : fallback;
}

bool hasAddress(const XmlNodePtr& child) {
    return isElementNamed(child, "EMBEDDEDDATA") && child->findAttr("mmedaddress") != nullptr;
}

// Counts by the rule appendEntries keeps (EMBEDDEDDATA with mmedaddress, on the item or one
// XDFAXIS level down), so the count both skips items without entries and reserves exactly.
size_t entryCount(const XmlNode& item) {
    size_t count = 0;
    for (const XmlNodePtr& child : item.children) {
        if (hasAddress(child)) {
            ++count;
        } else if (isElementNamed(child, "XDFAXIS")) {
            for (const XmlNodePtr& data : child->children)
                count += hasAddress(data) ? 1 : 0;
        }
    }
    return count;
}

void appendEntries(std::vector<AddressEntry>& entries, const XmlNode& parent, const std::string& axis) {
    for (const XmlNodePtr& data : parent.children) {
        if (!isElementNamed(data, "EMBEDDEDDATA")) continue;
        const DataAttributes attributes = dataAttributes(*data);
        if (!attributes.address) continue;
        entries.emplace_back();
        AddressEntry& entry = entries.back();
        entry.axis = axis;
        entry.address = parseHex(*attributes.address);
        entry.elementSizeBits = sizeValue(attributes.elementSizeBits, 8);
        entry.rowCount = sizeValue(attributes.rowCount, 1);
        entry.colCount = sizeValue(attributes.colCount, 1);
        entry.element = data;
    }
}

} // namespace

void forEachElement(const XmlNodePtr& node, const std::function<void(const XmlNodePtr&)>& step) {
    // Children are pushed last-first so they come off the stack in order;
    // a stack instead of recursion keeps any depth off the call stack.
    std::vector<const XmlNodePtr*> pending;
    // step must not change any child list, since pending holds pointers into them.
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
    // An index seen twice keeps the later name and a later definedAt; defined counts only elements
    // that have both attributes.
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
        // Of indexes that normalize alike, the later definition wins: "1" seen first and "0x1"
        // seen later both become key "1" with the name of "0x1".
        if (!slot || slot->definedAt < entry.second.definedAt) slot = &entry.second;
    }
    std::unordered_map<std::string, std::string> normalized;
    for (const auto& entry : latest)
        normalized.emplace(entry.first, entry.second->name);
    return normalized;
}

std::string categoryText(const XmlNodePtr& node, const CategoryTable& table) {
    if (table.byIndex.empty() || !node) return std::string();
    // The normalized map is rebuilt on every call.
    return namesOf(*node, normalizeCategories(table));
}

std::string normalizeIndexText(const std::string& text) {
    int32_t value = 0;
    // Returns the value in decimal, e.g. "0x0A" gives "10"; text that does not parse, such as
    // "abc", comes back as it is.
    if (!parseLong32(text, 0, value)) return text;
    return std::to_string(value);
}

std::string elementKind(const std::string& tag) {
    if (tag == "XDFFUNCTION") return "Func";
    if (tag == "XDFTABLE" || tag == "XDFCONSTANT") return "Table";
    return std::string();
}

void readXdfItem(XdfItemContext& context, const XmlNodePtr& node) {
    // Elements of another tag and items without any address entry add nothing.
    if (!isElement(node) || node->name != context.tag) return;
    const size_t entries = entryCount(*node);
    if (entries == 0) return;
    XdfItem item;
    item.tag = context.tag;
    item.uniqueId = attrText(*node, "uniqueid");
    for (const XmlNodePtr& child : node->children) {
        if (isElementNamed(child, "title")) {
            // Only the first title child is read.
            item.title = child->innerText();
            break;
        }
    }
    // Without categories the item's category stays empty.
    if (!context.categories.empty()) item.category = namesOf(*node, context.categories);
    item.node = node;
    item.entries.reserve(entries);
    appendEntries(item.entries, *node, std::string());
    for (const XmlNodePtr& axis : node->children)
        if (isElementNamed(axis, "XDFAXIS")) appendEntries(item.entries, *axis, attrText(*axis, "id"));
    context.items.push_back(std::move(item));
}

std::vector<XdfItem> collectXdfItems(const XmlNodePtr& root) {
    // One walk finds the categories and the items of every tag; the items
    // are then read tag by tag, each tag's in document order.
    static const char* const tags[] = {"XDFTABLE", "XDFCONSTANT", "XDFFUNCTION"};
    // Pointers to the matching elements, in the walk's pre-order, which is document order.
    std::vector<const XmlNodePtr*> found[3];
    CategoryTable table;
    forEachElement(root, [&](const XmlNodePtr& current) {
        readCategory(table, current);
        for (size_t tag = 0; tag < 3; ++tag)
            if (current->name == tags[tag]) found[tag].push_back(&current);
    });

    XdfItemContext context;
    context.categories = normalizeCategories(table);
    context.items.reserve(found[0].size() + found[1].size() + found[2].size());
    for (size_t tag = 0; tag < 3; ++tag) {
        context.tag = tags[tag];
        for (const XmlNodePtr* node : found[tag])
            readXdfItem(context, *node);
    }
    return std::move(context.items);
}
