// Item collection held to the plain one of the tests: the same items, fields
// and entries (the very nodes of the tree), and the same failure, on generated
// definitions and the committed ones.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/xdf_items.h"
#include "plain_xdf_items.h"
#include "test_support.h"
#include "xml/xml_reader.h"

namespace {

using orvl::XmlNodePtr;

// Draws one of the choices by remainder, so the list must not be empty.
std::string pick(std::mt19937& rng, const std::vector<std::string>& choices) { return choices[rng() % choices.size()]; }

// Mixes item tags with a lower-case spelling and with tags the item tests show are not items, so
// both collections meet elements they must pass over.
const std::vector<std::string> kTags = {"XDFTABLE", "XDFCONSTANT", "XDFFUNCTION", "xdftable", "XDFFLAG", "GROUP"};
// Address texts that read fully, that read only in part, and that fail; they are used only when a
// definition is generated with unreadable addresses allowed.
const std::vector<std::string> kAddresses = {"0x1A2", "1a2", " +0x10", "0", "FFFFFFFF", "0x7fff", "-1", "12 34",
                                             "0xZ",   "",    "z1",     "100000000"};
// Size texts in decimal, hex, octal, words, blank, negative and beyond the int range, so the
// lenient size defaults of both collections are compared.
const std::vector<std::string> kSizes = {"16", "0x10", "010", "sixteen", "", "-4", "2147483648", "12 bits"};
const std::vector<std::string> kIndexes = {"0x1", "1", "01", "2", "0x2", "7x", "abc", "", "-3", "0x80000000"};

std::string sizeAttributes(std::mt19937& rng) {
    std::string out;
    for (const char* name : {"mmedelementsizebits", "mmedrowcount", "mmedcolcount"}) {
        // Gives each name twice with chance 1/4, and otherwise once or not at all with equal
        // chance, so duplicated size attributes occur as well.
        const unsigned times = rng() % 4 == 0 ? 2 : (rng() % 2);
        for (unsigned i = 0; i < times; ++i)
            out += std::string(" ") + name + "='" + pick(rng, kSizes) + "'";
    }
    return out;
}

std::string embeddedData(std::mt19937& rng, bool goodAddresses) {
    std::string out = "<EMBEDDEDDATA mmedtypeflags='0x02'";
    // Five in six entries carry an address; half of the rest carry a misspelled attribute instead,
    // and the others carry none, so entries without a readable address occur too.
    if (rng() % 6 != 0) {
        const std::string address =
            goodAddresses ? "0x" + std::to_string(rng() % 0x7FFFF) : pick(rng, kAddresses);
        out += " mmedaddress='" + address + "'";
        // One in eight addressed entries also gets a second mmedaddress, which tests that both
        // collections keep the same one of the duplicates.
        if (rng() % 8 == 0) out += " mmedaddress='0x5'";
    } else if (rng() % 2 == 0) {
        out += " mmedaddres='0x1'";
    }
    out += sizeAttributes(rng);
    // Both self-closing and explicitly closed forms are generated.
    return out + (rng() % 2 ? "/>" : "></EMBEDDEDDATA>");
}

std::string item(std::mt19937& rng, bool goodAddresses, int depth) {
    const std::string tag = pick(rng, kTags);
    std::string out = "<" + tag;
    // Three in four items get a uniqueid, written as 0x plus decimal digits and compared as text.
    if (rng() % 4 != 0) out += " uniqueid='0x" + std::to_string(rng() % 9999) + "'";
    out += ">";
    // Up to eight children, each drawn from the nine kinds below.
    const unsigned children = rng() % 9;
    for (unsigned i = 0; i < children; ++i) {
        switch (rng() % 9) {
            case 0: out += "<title>" + pick(rng, {"Fuel &amp; map", "", "A<!--c-->B", "  x  "}) + "</title>"; break;
            case 1: out += "<CATEGORYMEM index='0' category='" + pick(rng, kIndexes) + "'/>"; break;
            case 2:
            case 3: out += embeddedData(rng, goodAddresses); break;
            case 4:
            case 5: {
                out += "<XDFAXIS";
                if (rng() % 3 != 0) out += " id='" + pick(rng, {"x", "y", "z", ""}) + "'";
                out += ">";
                const unsigned data = rng() % 3;
                for (unsigned k = 0; k < data; ++k)
                    out += embeddedData(rng, goodAddresses) + pick(rng, {"", "<units>rpm</units>", "<!--k-->"});
                out += "</XDFAXIS>";
                break;
            }
            case 6:
                // Nesting stops at depth 3, so items go at most four levels deep.
                if (depth < 3) out += item(rng, goodAddresses, depth + 1);
                break;
            case 7: out += "<CATEGORY index='" + pick(rng, kIndexes) + "' name='" + pick(rng, {"Fuel", "Idle"}) + "'/>"; break;
            // Loose text, comments and a MATH element sit beside the parts the collections read.
            default: out += pick(rng, {"text", "<!-- c -->", "<MATH equation='X'><VAR id='X'/></MATH>"}); break;
        }
    }
    return out + "</" + tag + ">";
}

std::string definition(std::mt19937& rng, bool goodAddresses) {
    std::string out = "<XDFFORMAT><XDFHEADER><deftitle>T</deftitle>";
    // Zero to four header categories, with indexes that may be unreadable or repeated.
    const unsigned categories = rng() % 5;
    for (unsigned i = 0; i < categories; ++i)
        out += "<CATEGORY index='" + pick(rng, kIndexes) + "' name='" + pick(rng, {"Fuel", "Spark", "Idle", ""}) +
               "'/>";
    out += "</XDFHEADER>";
    // Zero to thirteen top-level items.
    const unsigned items = rng() % 14;
    for (unsigned i = 0; i < items; ++i)
        out += item(rng, goodAddresses, 0);
    return out + "</XDFFORMAT>";
}

// Outcome of one collection: the items, or the message of the exception that stopped it, with the
// items then left empty.
struct Collected {
    std::vector<XdfItem> items;
    std::string failure;
};

template <class Collect>
Collected collect(Collect how, const XmlNodePtr& root) {
    Collected out;
    try {
        out.items = how(root);
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    return out;
}

// Returns the first difference found, or an empty text when the outcomes match. Failure texts are
// checked first, so items are compared only when both failures agree, including when both are
// empty.
std::string difference(const Collected& fast, const Collected& plain) {
    if (fast.failure != plain.failure) return "failure \"" + fast.failure + "\" against \"" + plain.failure + "\"";
    if (fast.items.size() != plain.items.size()) return "item count";
    for (size_t i = 0; i < fast.items.size(); ++i) {
        const XdfItem& a = fast.items[i];
        const XdfItem& b = plain.items[i];
        const std::string at = "item " + std::to_string(i) + ": ";
        if (a.tag != b.tag || a.uniqueId != b.uniqueId || a.title != b.title || a.category != b.category)
            return at + "texts";
        // Node and entry element pointers are compared by identity, so both collections must point
        // at the same parsed nodes.
        if (a.node != b.node) return at + "node";
        if (a.entries.size() != b.entries.size()) return at + "entry count";
        for (size_t j = 0; j < a.entries.size(); ++j) {
            const AddressEntry& x = a.entries[j];
            const AddressEntry& y = b.entries[j];
            if (x.axis != y.axis || x.address != y.address || x.elementSizeBits != y.elementSizeBits ||
                x.rowCount != y.rowCount || x.colCount != y.colCount || x.element != y.element)
                return at + "entry " + std::to_string(j);
        }
    }
    return "";
}

void expectSameAsPlain(const std::string& document) {
    // Each top-level node is collected by both collections from the same parsed tree.
    for (const XmlNodePtr& top : parseXmlString(document)) {
        const Collected fast = collect(collectXdfItems, top);
        const Collected plain = collect(reference::plainCollectXdfItems, top);
        EXPECT_EQ(difference(fast, plain), "") << document;
    }
}

} // namespace

TEST(XdfItemsOracle, GeneratedDefinitionsGiveThePlainItems) {
    // The fixed seed makes every run generate the same 1500 definitions.
    std::mt19937 rng(2024u);
    for (int i = 0; i < 1500; ++i)
        expectSameAsPlain(definition(rng, true));
}

TEST(XdfItemsOracle, UnreadableAddressesFailAsThePlainCollectionFails) {
    std::mt19937 rng(77u);
    int failures = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string document = definition(rng, false);
        expectSameAsPlain(document);
        // definition() always writes one XDFFORMAT element, so front() is its root.
        const XmlNodePtr root = parseXmlString(document).front();
        failures += collect(reference::plainCollectXdfItems, root).failure.empty() ? 0 : 1;
    }
    // Both outcomes occur, so the agreement covers the failures as well.
    EXPECT_GT(failures, 100);
    EXPECT_LT(failures, 1400);
}

TEST(XdfItemsOracle, CommittedDefinitionsGiveThePlainItems) {
    // Both committed files are found through sourcePath and read whole.
    for (const char* path : {"examples/sample/src.xdf", "tests/data/xdf/realistic.xdf"})
        expectSameAsPlain(testsupport::readFile(testsupport::sourcePath(path)));
}
