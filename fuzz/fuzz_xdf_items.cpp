// Item collection on arbitrary documents: the two "mmedaddress" failures are
// expected outcomes, anything else thrown is a finding. The items found are
// checked against a plain walk of the tree.
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing/listing.h"
#include "model/xdf_items.h"
#include "xml/xml_reader.h"

namespace {

using orvl::XmlNode;
using orvl::XmlNodePtr;

// A null pointer is not an element.
bool isElement(const XmlNodePtr& node) { return node && !node->isComment && !node->isText; }

// The EMBEDDEDDATA children of parent that carry an address.
std::vector<XmlNodePtr> addressedData(const XmlNode& parent) {
    // Only direct children are looked at, and only when they carry the attribute, whatever its
    // value.
    std::vector<XmlNodePtr> data;
    for (const XmlNodePtr& child : parent.children)
        if (isElement(child) && child->name == "EMBEDDEDDATA" && child->findAttr("mmedaddress"))
            data.push_back(child);
    return data;
}

// Every element with the tag, in pre-order, without recursion.
std::vector<XmlNodePtr> elementsNamed(const XmlNodePtr& root, const std::string& tag) {
    // An explicit stack avoids recursion on deep trees. Children are pushed in reverse so the
    // first child is popped first, giving pre-order. Non-element children are skipped, and so is
    // everything below them.
    std::vector<XmlNodePtr> found;
    std::vector<XmlNodePtr> pending{root};
    while (!pending.empty()) {
        XmlNodePtr node = pending.back();
        pending.pop_back();
        if (node->name == tag) found.push_back(node);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            if (isElement(*child)) pending.push_back(*child);
    }
    return found;
}

// The result a plain walk predicts for one root.
struct Expected {
    std::vector<XmlNodePtr> items;
    std::vector<std::vector<XmlNodePtr>> entries;  // per item, in entry order
    std::string failure;                           // the first unreadable address's error, if any
};

// Tags are walked in this order, so all tables come before all constants and functions, each group
// in pre-order. An item's entries are its own addressed data followed by each XDFAXIS's. The first
// address that fails to parse ends the whole walk with its message. Items without entries are left
// out. Example: a constant early in the document still comes after a table found later.
Expected expectedItems(const XmlNodePtr& root) {
    Expected expected;
    for (const char* tag : {"XDFTABLE", "XDFCONSTANT", "XDFFUNCTION"}) {
        for (const XmlNodePtr& node : elementsNamed(root, tag)) {
            std::vector<XmlNodePtr> entries = addressedData(*node);
            for (const XmlNodePtr& axis : node->findChildren("XDFAXIS"))
                for (const XmlNodePtr& data : addressedData(*axis)) entries.push_back(data);
            for (const XmlNodePtr& data : entries) {
                try {
                    (void)parseHex(*data->findAttr("mmedaddress"));
                } catch (const std::exception& e) {
                    expected.failure = e.what();
                    return expected;
                }
            }
            if (entries.empty()) continue;
            expected.items.push_back(node);
            expected.entries.push_back(std::move(entries));
        }
    }
    return expected;
}

// A thrown stoul message must equal the expected failure. Exceptions of other types are not caught
// here. Without a failure, items must match the plain walk by node identity and order, entries by
// element and re-parsed address, and each tag must have a kind.
void checkItems(const XmlNodePtr& root) {
    const Expected expected = expectedItems(root);
    std::vector<XdfItem> items;
    try {
        items = collectXdfItems(root);
    } catch (const std::invalid_argument& e) {
        if (std::string(e.what()) != "invalid stoul argument") fuzzsupport::finding(e.what());
        if (expected.failure != e.what()) fuzzsupport::finding("address failure where none was expected");
        return;
    } catch (const std::out_of_range& e) {
        if (std::string(e.what()) != "stoul argument out of range") fuzzsupport::finding(e.what());
        if (expected.failure != e.what()) fuzzsupport::finding("address failure where none was expected");
        return;
    }
    if (!expected.failure.empty()) fuzzsupport::finding("an unreadable address did not fail");
    if (items.size() != expected.items.size()) fuzzsupport::finding("number of items");
    for (size_t i = 0; i < items.size(); ++i) {
        const XdfItem& item = items[i];
        if (item.node != expected.items[i] || item.tag != item.node->name) fuzzsupport::finding("item order or tag");
        if (item.entries.size() != expected.entries[i].size()) fuzzsupport::finding("number of entries");
        for (size_t j = 0; j < item.entries.size(); ++j) {
            const AddressEntry& entry = item.entries[j];
            if (entry.element != expected.entries[i][j]) fuzzsupport::finding("entry element or order");
            if (entry.address != parseHex(*entry.element->findAttr("mmedaddress")))
                fuzzsupport::finding("entry address");
        }
        if (elementKind(item.tag).empty()) fuzzsupport::finding("item tag without a kind");
    }
}

} // namespace

// Each top-level element is checked as a root. Non-element nodes and a null root must give no
// items.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<XmlNodePtr> nodes = parseXmlString(text);
    // Every top-level element as a root, not only XDFFORMAT: items are
    // collected below any element.
    for (const XmlNodePtr& node : nodes)
        if (isElement(node)) checkItems(node);
    // Not an element: no items, no failure.
    for (const XmlNodePtr& node : nodes)
        if (!isElement(node) && !collectXdfItems(node).empty()) fuzzsupport::finding("items below a non-element");
    if (!collectXdfItems(nullptr).empty()) fuzzsupport::finding("items below no root");
    return 0;
}
