// Inputs that once made a reader or writer misbehave, each kept at its
// smallest form.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

namespace {

std::string repeated(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

} // namespace

// The writer's size count must agree with what it writes, byte for byte,
// whatever the tree holds.
TEST(OddInputRegression, DocumentSizeIsWhatIsWritten) {
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"nothing", ""},
        {"comment and empty root", "<!-- c --><XDFFORMAT><XDFHEADER/></XDFFORMAT>"},
        {"only text children", "<t>A&amp;B&#013;&#010;\"'&lt;&gt;</t>"},
        {"mixed content", "<a>x<b/>y<!--k--><c d='1' e=\"&quot;\">z</c></a>"},
        {"top-level texts and stray end tags", "\xEF\xBB\xBF<a/></x>tail<b>"},
        {"empty names", "< a=\"1\"><>t</></>"},
        {"deep", repeated("<a k=\"v\">", 300) + "t"},
        {"unterminated everything", "<a b=\"x<!-- <?pi"},
    };
    for (const auto& c : cases) {
        const std::vector<orvl::XmlNodePtr> nodes = parseXmlString(c.document);
        EXPECT_EQ(xmlDocumentSize(nodes), formatXmlDocument(nodes).size()) << c.name;
    }
    const std::vector<orvl::XmlNodePtr> sample =
        loadXmlFile(testsupport::sourcePath("examples/sample/src.xdf"));
    EXPECT_EQ(xmlDocumentSize(sample), formatXmlDocument(sample).size());
}

// 40000 nested elements read from 120 KB would be written with about 3.2 GB
// of indentation: the writer refuses before it builds or opens anything,
// instead of filling the memory or the disk.
TEST(OddInputRegression, DeepDocumentIsRefusedBeforeWriting) {
    const std::vector<orvl::XmlNodePtr> nodes = parseXmlString(repeated("<a>", 40000));
    EXPECT_GT(xmlDocumentSize(nodes), kXmlFileSizeLimit);

    testsupport::TempDir dir;
    const std::string kept = dir.file("kept.xdf");
    testsupport::writeFile(kept, "old");
    const std::string fresh = dir.file("fresh.xdf");
    for (const std::string& path : {kept, fresh}) {
        try {
            writeXmlFile(path, nodes);
            ADD_FAILURE() << "no failure for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "cannot write output file: " + path);
        }
    }
    EXPECT_EQ(testsupport::readFile(kept), "old");
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);

    // A little less deep still fits and is written whole.
    const std::vector<orvl::XmlNodePtr> fits = parseXmlString(repeated("<a>", 2000));
    writeXmlFile(fresh, fits);
    EXPECT_EQ(testsupport::readFile(fresh), formatXmlDocument(fits));
}

// A folder given as the definition: some systems open it and fail on the
// first read with a text of their own runtime; it fails like any file that
// cannot be opened, the same everywhere.
TEST(OddInputRegression, FolderAsDefinitionCannotBeOpened) {
    testsupport::TempDir dir;
    const std::string folder = dir.file("definition.xdf");
    std::filesystem::create_directory(folder);
    try {
        (void)loadXmlFile(folder);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open XML file: " + folder);
    }
}
