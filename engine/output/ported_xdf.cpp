/*
 * Writes the ported definition by editing the shared XML tree in place for the length of one
 * write. Destination addresses go into the mmedaddress attributes, and when items are filtered or
 * left out, the root's child list is swapped for a shorter one. AddressEdits and ChildListSwap
 * undo both in their destructors, so the tree is back at the source values even when writeXmlFile
 * throws; only the title mark stays.
 */
#include "output/ported_xdf.h"

#include <cstdio>

#include "xml/xml_writer.h"

using orvl::XmlNode;
using orvl::XmlNodePtr;

namespace {

const char* const portedMark = "[PORTED] ";

// Upper-case hex without padding, e.g. 0x1A2B.
std::string upperHexAddress(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
    return buffer;
}

const AddrResult* resultFor(const PortResult& result, uint32_t address) {
    const auto found = result.results.find(address);
    return found == result.results.end() ? nullptr : &found->second;
}

// The addresses written for one export. Each export starts from the source
// definition's values and puts them back when it ends, so what a file shows
// depends only on the decisions at the time of that export.
struct AddressEdits {
    struct Edit {
        XmlNode* element;
        size_t attribute;
        std::string source;
    };
    std::vector<Edit> edits;
    // Restores the last edit first, so an attribute edited more than once ends with the value it
    // had before the first edit.
    ~AddressEdits() {
        for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
            edit->element->attributes[edit->attribute].second = std::move(edit->source);
    }
};

// Writes the destination addresses and collects the items whose every entry
// is marked not applicable, looking each entry's record up once.
uint32_t applyAddresses(const PortResult& result, AddressEdits& edits, std::unordered_set<const XmlNode*>& leftOut) {
    uint32_t updated = 0;
    for (const XdfItem& item : result.items) {
        // An item without entries is never left out, and one entry with no record or without the
        // mark keeps the item.
        bool allMarked = !item.entries.empty();
        for (const AddressEntry& entry : item.entries) {
            const AddrResult* outcome = resultFor(result, entry.address);
            if (!outcome || !outcome->notApplicable) allMarked = false;
            // Entries with no record, with an UNRESOLVED one (8) or without an element keep their
            // source address and are not counted.
            if (!outcome || outcome->confidence == 8 || !entry.element) continue;
            XmlNode& element = *entry.element;
            size_t index = 0;
            while (index < element.attributes.size() && element.attributes[index].first != "mmedaddress")
                ++index;
            if (index == element.attributes.size()) continue;
            std::string& value = element.attributes[index].second;
            // The attribute is kept by index, which stays right only while the attribute list is
            // not resized before the restore.
            edits.edits.push_back(AddressEdits::Edit{&element, index, value});
            value = upperHexAddress(outcome->dstAddress);
            ++updated;
        }
        if (allMarked && item.node) leftOut.insert(item.node.get());
    }
    return updated;
}

void markTitle(const XmlNodePtr& root) {
    if (!root) return;
    const XmlNodePtr header = root->findChild("XDFHEADER");
    if (!header) return;
    const XmlNodePtr title = header->findChild("deftitle");
    if (!title || title->children.empty()) return;
    const XmlNodePtr& first = title->children.front();
    if (!first || !first->isText) return;
    // A repeated export finds the mark and leaves the title alone, so "Stock" becomes "[PORTED]
    // Stock -> target strategy" only once.
    if (first->text.rfind(portedMark, 0) == 0) return;
    first->text = portedMark + first->text + " -> target strategy";
}

bool isItemElement(const XmlNode& node) {
    return node.name == "XDFTABLE" || node.name == "XDFCONSTANT" || node.name == "XDFFUNCTION";
}

// Puts the root's own child list back however the writing ends.
struct ChildListSwap {
    XmlNode* root = nullptr;
    std::vector<XmlNodePtr> saved;
    ~ChildListSwap() {
        if (root) root->children.swap(saved);
    }
};

} // namespace

uint32_t writePortedXdf(PortResult& result, const std::string& path, const XdfItemFilter& itemFilter) {
    AddressEdits edits;
    std::unordered_set<const XmlNode*> leftOut;
    const uint32_t updated = applyAddresses(result, edits, leftOut);
    markTitle(result.root);

    // Nothing to drop, or no root: the document is written whole.
    if ((!itemFilter && leftOut.empty()) || !result.root) {
        writeXmlFile(path, result.xmlNodes);
        return updated;
    }

    std::vector<XmlNodePtr> kept;
    for (const XmlNodePtr& child : result.root->children) {
        // Only the root's direct item children are filtered; other children, and items nested
        // deeper, are always written.
        if (!child || !isItemElement(*child)) {
            kept.push_back(child);
            continue;
        }
        if (leftOut.count(child.get()) != 0) continue;
        if (!itemFilter || itemFilter->count(child.get()) != 0) kept.push_back(child);
    }
    ChildListSwap swap;
    swap.saved = std::move(kept);
    swap.root = result.root.get();
    swap.root->children.swap(swap.saved);
    writeXmlFile(path, result.xmlNodes);
    return updated;
}
