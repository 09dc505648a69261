// The reader held to the plain one of the tests: the same tree, node by node,
// from generated documents, odd fragments, every cut of a document and the
// committed definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/xml/xml_tree_compare.h"
#include "plain_xml_reader.h"
#include "test_support.h"
#include "xml/xml_reader.h"

namespace {

using orvl::XmlNodePtr;

// Picks by modulo, so choices must not be empty.
std::string pick(std::mt19937& rng, const std::vector<std::string>& choices) { return choices[rng() % choices.size()]; }

// Pieces of markup, well and badly formed, joined at random.
const std::vector<std::string> kFragments = {
    "<", "</", ">", "/>", "/", "<!--", "-->", "--", "<?", "?>", "<?>", "=", "\"", "'", " ", "  ", "\t", "\r\n", "\n",
    "\x0B", "\x0C", "a", "XDFTABLE", "EMBEDDEDDATA", "mmedaddress", "x:y", "_-9", ".", "!", "<!DOCTYPE x>",
    "<![CDATA[", "]]>", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#x41;", "&#65;", "&#013;", "&#010;", "&#233;",
    "&#x20AC;", "&#;", "&#x;", "&#xZZ;", "&copy;", "&", ";", "&#x0000041;", "&#x00000041;", "&#-1;", "&#65x;",
    "\xC3\xA9", "\xFF", "\xEF\xBB\xBF", std::string(1, '\0'), "text", "0x1A2", "</a>", "<a>", "<a/>", "<b x='1'>",
};

// Joins count fragments; callers ask for 1 to 40.
std::string randomFragments(std::mt19937& rng, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += pick(rng, kFragments);
    return out;
}

// Includes an empty name and a prefixed one, so odd attribute and end-tag spellings appear.
const std::vector<std::string> kNames = {"a", "b", "XDFTABLE", "EMBEDDEDDATA", "title", "x:y", "_n-1", "", "LABEL"};
// Values carry entities, both quote characters, line ends, an unknown entity and a multi-byte
// character.
const std::vector<std::string> kValues = {"",      "1",     "0x1A2", "a b",      "x'y",    "&amp;&lt;",
                                          "&#65;", "\r\n\t", "&bad;", "\xC3\xA9", "&#x20AC;"};
const std::vector<std::string> kBlanks = {"", " ", "  ", "\r\n", "\n    ", "\t"};

// A document of nested elements, attributes, texts, comments and
// instructions, with random spacing, quoting and end-tag spelling.
std::string randomDocument(std::mt19937& rng, int maxDepth) {
    std::string out;
    // About one document in three starts with a declaration, and one in three with a comment.
    if (rng() % 3 == 0) out += "<?xml version=\"1.0\"?>" + pick(rng, kBlanks);
    if (rng() % 3 == 0) out += "<!-- lead -->" + pick(rng, kBlanks);
    // Each still-open element with the number of children it has been given so far.
    struct Open {
        std::string name;
        int children;
    };
    std::vector<Open> open;
    // A budget of 1 to 120 steps keeps each document small.
    const int budget = 1 + static_cast<int>(rng() % 120);
    for (int step = 0; step < budget; ++step) {
        const unsigned what = rng() % 10;
        // Closes the innermost element with chance 2 in 10, or once it already has more than 6
        // children, which keeps elements from growing too wide.
        if (!open.empty() && (what < 2 || open.back().children > 6)) {
            // One end tag in five uses a random name, so end tags that do not match their start
            // tags appear.
            const std::string name = rng() % 5 == 0 ? pick(rng, kNames) : open.back().name;
            out += "</" + name + pick(rng, {"", " ", "\r\n"}) + ">" + pick(rng, kBlanks);
            open.pop_back();
            continue;
        }
        // Counts the item about to be added as a child of the innermost open element.
        if (!open.empty()) ++open.back().children;
        if (what < 6) {
            const std::string name = pick(rng, kNames);
            out += "<" + name;
            const unsigned attributes = rng() % 4;
            for (unsigned i = 0; i < attributes; ++i) {
                out += pick(rng, {" ", "  ", "\r\n\t"}) + pick(rng, kNames);
                // One attribute in four is left bare, with no equals sign or value.
                if (rng() % 4 == 0) continue;
                const char quote = rng() % 2 ? '"' : '\'';
                out += pick(rng, {"=", " = "}) + std::string(1, quote) + pick(rng, kValues) + std::string(1, quote);
            }
            // At maxDepth the tag is always self-closed, so nesting never goes deeper than
            // maxDepth. The bare "/" choice makes a malformed tag end.
            if (rng() % 3 == 0 || static_cast<int>(open.size()) >= maxDepth) {
                out += pick(rng, {"/>", " />", "/"});
            } else {
                out += ">";
                open.push_back(Open{name, 0});
            }
        } else if (what < 8) {
            // what values 6 and 7 give text, 8 a comment and 9 an instruction.
            out += pick(rng, kBlanks) + pick(rng, {"x", "Fuel map", "&amp;B", "  y  ", "&#32;", "\xC3\xA9", "1.5"}) +
                   pick(rng, kBlanks);
        } else if (what < 9) {
            out += "<!--" + pick(rng, {"", " c ", "&amp;", "<b>", "-"}) + "-->";
        } else {
            out += "<?pi " + pick(rng, {"", "x", "?"}) + "?>";
        }
        out += pick(rng, kBlanks);
    }
    // Often left open, so the end of the text closes the rest.
    if (rng() % 2 == 0)
        while (!open.empty()) {
            // Closes the open elements innermost first, giving a well-nested ending.
            out += "</" + open.back().name + ">";
            open.pop_back();
        }
    return out;
}

void expectSameAsPlain(const std::string& text, const std::string& what) {
    // firstDifference returns an empty string when both trees match node by node; otherwise its
    // text is shown with the quoted input.
    const std::string difference = xmltest::firstDifference(parseXmlString(text), reference::plainParseXmlString(text));
    EXPECT_EQ(difference, "") << what << ": " << xmltest::quoted(text);
}

// The same through a file, where the reader lays nodes out in the bytes it
// has read past.
void expectFileSameAsPlain(const testsupport::TempDir& dir, const std::string& text, const std::string& what) {
    // One path is reused and overwritten for each document.
    const std::string path = dir.file("doc.xdf");
    testsupport::writeFile(path, text);
    // The file goes through loadXmlFile while the plain reader gets the same text as a string.
    const std::string difference = xmltest::firstDifference(loadXmlFile(path), reference::plainParseXmlString(text));
    EXPECT_EQ(difference, "") << what << " (file): " << xmltest::quoted(text);
}

} // namespace

TEST(XmlReaderOracle, GeneratedDocumentsReadAsThePlainReaderReadsThem) {
    // A fixed seed makes any failure repeat at the same document number.
    std::mt19937 rng(1234u);
    testsupport::TempDir dir;
    for (int i = 0; i < 3000; ++i) {
        // The depth limit cycles through 1 to 12.
        const std::string document = randomDocument(rng, 1 + i % 12);
        expectSameAsPlain(document, "document " + std::to_string(i));
        // Only every sixth document also goes through a file, to keep file writes down.
        if (i % 6 == 0) expectFileSameAsPlain(dir, document, "document " + std::to_string(i));
    }
}

TEST(XmlReaderOracle, RandomFragmentsReadAsThePlainReaderReadsThem) {
    std::mt19937 rng(99u);
    testsupport::TempDir dir;
    for (int i = 0; i < 6000; ++i) {
        // Each input joins 1 to 40 fragments.
        const std::string fragments = randomFragments(rng, 1 + rng() % 40);
        expectSameAsPlain(fragments, "fragments " + std::to_string(i));
        if (i % 6 == 0) expectFileSameAsPlain(dir, fragments, "fragments " + std::to_string(i));
    }
}

TEST(XmlReaderOracle, EveryCutOfADocumentReadsAsThePlainReaderReadsIt) {
    const std::string document = testsupport::readFile(testsupport::sourcePath("tests/data/xdf/realistic.xdf"));
    ASSERT_FALSE(document.empty());
    // Under sanitizers only every seventh cut is taken, to bound the run time; otherwise every
    // prefix is taken.
    const size_t step = testsupport::kSanitized ? 7 : 1;
    testsupport::TempDir dir;
    // cut runs up to the full size, so both the empty prefix and the whole document are read.
    for (size_t cut = 0; cut <= document.size(); cut += step) {
        expectSameAsPlain(document.substr(0, cut), "cut at " + std::to_string(cut));
        // Only every fifth cut also goes through a file.
        if (cut % 5 == 0) expectFileSameAsPlain(dir, document.substr(0, cut), "cut at " + std::to_string(cut));
    }
}

TEST(XmlReaderOracle, CommittedDocumentsReadAsThePlainReaderReadsThem) {
    std::vector<std::string> paths = {testsupport::sourcePath("examples/sample/src.xdf"),
                                      testsupport::sourcePath("tests/data/xdf/realistic.xdf"),
                                      testsupport::sourcePath("tests/data/xdf/realistic_ported.xdf")};
    // Every file in the corpus folder is added after the three fixed paths.
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::sourcePath("fuzz/corpus/xml")))
        paths.push_back(entry.path().string());
    // Guards against a missing or nearly empty sample, which would let the comparison pass
    // trivially.
    ASSERT_GT(testsupport::readFile(paths[0]).size(), 1000u);
    for (const std::string& path : paths) {
        const std::string text = testsupport::readFile(path);
        // Each committed file is read through loadXmlFile and compared with the plain reader's
        // tree of the same text.
        EXPECT_EQ(xmltest::firstDifference(loadXmlFile(path), reference::plainParseXmlString(text)), "") << path;
    }
}

TEST(XmlReaderOracle, UnescapingAgreesWithThePlainDecoder) {
    std::mt19937 rng(5u);
    // The pieces join into entity shapes, both valid and broken, including case variants and
    // unterminated ones.
    const std::vector<std::string> pieces = {"&",    ";",     "#",     "x",     "X",      "0",   "9",   "41", "amp",
                                             "lt",   "gt",    "quot",  "apos",  "AMP",    "a",   " ",   "-",  "+",
                                             "\xFF", "&amp;", "&#65;", "&#x41", "&#999;", "0x1", "\r\n"};
    for (int i = 0; i < 20000; ++i) {
        std::string raw;
        // 0 to 15 pieces, so the empty string is among the inputs.
        const size_t count = rng() % 16;
        for (size_t k = 0; k < count; ++k)
            raw += pick(rng, pieces);
        EXPECT_EQ(xmlUnescape(raw), reference::plainXmlUnescape(raw)) << xmltest::quoted(raw);
    }
}
