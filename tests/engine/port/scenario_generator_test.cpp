// The scenario generator: reproducible, self-consistent, and the committed
// sample is what it makes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "listing/listing.h"
#include "listing/listing_queries.h"
#include "scenario.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;

// Turns an image into a string so it can be compared byte for byte with what readFile returns; a
// std::string keeps any zero bytes inside it.
std::string bytesOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The committed sample folder must hold exactly what the generator makes from sampleConfig, so any
// change to the generator fails here until the sample is made again. The checks use EXPECT_TRUE on
// == rather than EXPECT_EQ, so a mismatch prints only the short file name and not both whole
// files.
TEST(ScenarioGenerator, CommittedSampleIsWhatTheGeneratorMakes) {
    const scenario::Scenario made = scenario::makeScenario(scenario::sampleConfig());
    const scenario::ScenarioFiles files = scenario::scenarioFiles(testsupport::sourcePath("examples/sample"));
    // Regenerate with: orvelle_make_sample examples/sample
    EXPECT_TRUE(testsupport::readFile(files.srcXdf) == made.srcXdf) << "src.xdf differs";
    EXPECT_TRUE(testsupport::readFile(files.srcBin) == bytesOf(made.srcBin)) << "src.bin differs";
    EXPECT_TRUE(testsupport::readFile(files.srcLst) == made.srcListing) << "src.lst differs";
    EXPECT_TRUE(testsupport::readFile(files.dstBin) == bytesOf(made.dstBin)) << "dst.bin differs";
    EXPECT_TRUE(testsupport::readFile(files.dstLst) == made.dstListing) << "dst.lst differs";
    // The truth file is compared through formatTruth, so a change to the truth text format also
    // breaks this check.
    EXPECT_TRUE(testsupport::readFile(files.truth) == scenario::formatTruth(made.truth)) << "truth.txt differs";
}

TEST(ScenarioGenerator, SameSeedSameScenarioOtherSeedOtherScenario) {
    const scenario::Scenario a = scenario::makeScenario(scenario::smallConfig(5));
    const scenario::Scenario b = scenario::makeScenario(scenario::smallConfig(5));
    // The truth entries are not part of this comparison; only the listings, the definition and the
    // two images are.
    EXPECT_TRUE(a.srcListing == b.srcListing && a.dstListing == b.dstListing && a.srcXdf == b.srcXdf &&
                a.srcBin == b.srcBin && a.dstBin == b.dstBin);
    scenario::ScenarioConfig other = scenario::smallConfig(5);
    // Only the seed changes; every other field of smallConfig(5) stays the same, so any difference
    // comes from the seed.
    other.seed = 6;
    const scenario::Scenario c = scenario::makeScenario(other);
    EXPECT_NE(a.srcListing, c.srcListing);
    EXPECT_NE(a.dstBin, c.dstBin);
}

// Every instruction line's byte field holds the image bytes at its address,
// in both images, and the listing parses as the kinds of line it was made of;
// also where tables share one label and constants sit in code.
class ScenarioListings : public ::testing::TestWithParam<scenario::ScenarioConfig> {};

TEST_P(ScenarioListings, ListingsShowTheImageBytes) {
    TempDir dir;
    const scenario::Scenario made = scenario::makeScenario(GetParam());
    scenario::writeScenarioFiles(made, dir.path.string());
    const scenario::ScenarioFiles files = scenario::scenarioFiles(dir.path.string());
    // Each listing path is paired with the image it should describe; the image is held by pointer
    // so it is not copied into the pair.
    const std::pair<std::string, const std::vector<uint8_t>*> sides[] = {{files.srcLst, &made.srcBin},
                                                                         {files.dstLst, &made.dstBin}};
    for (const auto& side : sides) {
        const Listing listing = parseListing(side.first);
        ASSERT_FALSE(listing.lines.empty());
        // A generated listing writes its own bank header, so no bank is inferred, and its single
        // bank must be as large as the image.
        EXPECT_FALSE(listing.banksInferred);
        ASSERT_EQ(listing.banks.size(), 1u);
        EXPECT_EQ(listing.banks[0].second, side.second->size());
        size_t instructionTexts = 0;
        // Raw lines that are empty or begin with '#' or a space are not counted; every other raw
        // line must have become exactly one parsed line.
        for (std::size_t i = 0; i < listing.rawLines.size(); ++i) {
            const std::string_view text = rawLineText(listing, i);
            instructionTexts += !text.empty() && text[0] != '#' && text[0] != ' ';
        }
        EXPECT_EQ(listing.lines.size(), instructionTexts);
        // end is where the previous line's bytes stopped. A line starting below it would mean two
        // lines overlap or go backwards.
        uint32_t end = 0;
        for (const ListingLine& line : listing.lines) {
            EXPECT_GE(line.address, end) << line.address;
            const std::string text(rawLineText(listing, rawIndexAt(listing, line.address)));
            const std::string field = text.substr(static_cast<size_t>(line.bytesColumn), static_cast<size_t>(line.bytesWidth));
            for (int32_t k = 0; k < line.byteCount; ++k) {
                // Each byte takes three characters of the field, two hex digits and then one more,
                // so byte k starts at k*3. For example, k = 2 reads characters 6 and 7.
                const uint32_t value = parseHex(field.substr(static_cast<size_t>(k) * 3, 2));
                // This assertion comes before the indexing below, so a line that runs past the
                // image stops the test instead of reading out of range.
                ASSERT_LT(line.address + static_cast<uint32_t>(k), side.second->size());
                EXPECT_EQ(value, (*side.second)[line.address + static_cast<uint32_t>(k)]) << text;
            }
            end = line.address + static_cast<uint32_t>(line.byteCount);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, ScenarioListings,
                         ::testing::Values(scenario::smallConfig(11), scenario::realSizeConfig()),
                         [](const ::testing::TestParamInfo<scenario::ScenarioConfig>& info) {
                             // GoogleTest names may not contain a hyphen, so "real-size" is shown
                             // as realSize. Every other config is named small11, which only holds
                             // while the list has these two entries.
                             return info.param.name == "real-size" ? std::string("realSize") : std::string("small11");
                         });

// The truth of the real-size pair: what is unambiguous starts a destination
// label, and a constant held in code is the immediate of the same instruction
// in both images.
TEST(ScenarioGenerator, RealSizeTruthPointsAtLabelsAndInstructions) {
    TempDir dir;
    const scenario::Scenario made = scenario::makeScenario(scenario::realSizeConfig());
    scenario::writeScenarioFiles(made, dir.path.string());
    const scenario::ScenarioFiles files = scenario::scenarioFiles(dir.path.string());
    const Listing src = parseListing(files.srcLst);
    const Listing dst = parseListing(files.dstLst);
    size_t unambiguous = 0;
    size_t inCode = 0;
    for (const scenario::TruthEntry& entry : made.truth) {
        if (entry.unambiguous) {
            ++unambiguous;
            EXPECT_TRUE(dst.labels.count(entry.destination)) << entry.what;
        }
        // Only entries named with the prefix "code_" are constants held in code; the other entries
        // are counted above and then skipped.
        if (entry.what.rfind("code_", 0) != 0) continue;
        ++inCode;
        // The constant's address is one byte past the start of its instruction, so the line is
        // looked up at source - 1. For example, a source of 0x1001 looks for an ldw at 0x1000.
        const ListingLine* from = lineAt(src, entry.source - 1);
        ASSERT_NE(from, nullptr) << entry.what;
        EXPECT_EQ(lineMnemonic(src, *from), "ldw") << entry.what;
        // A dropped entry has no destination, so only its source side can be checked.
        if (entry.dropped) continue;
        const ListingLine* to = lineAt(dst, entry.destination - 1);
        ASSERT_NE(to, nullptr) << entry.what;
        EXPECT_EQ(lineOperands(dst, *to), lineOperands(src, *from)) << entry.what;
        // The two-byte value is compared byte by byte. at() throws if a destination lies at the
        // last byte or past it, instead of reading out of range.
        EXPECT_EQ(made.dstBin.at(entry.destination), made.srcBin.at(entry.source)) << entry.what;
        EXPECT_EQ(made.dstBin.at(entry.destination + 1), made.srcBin.at(entry.source + 1)) << entry.what;
    }
    EXPECT_GT(unambiguous, 0u);
    // Every configured code constant must appear in the truth exactly once as a code_ entry.
    EXPECT_EQ(inCode, scenario::realSizeConfig().codeConstants);
}

TEST(ScenarioGenerator, TruthTextRoundTrips) {
    const scenario::Scenario made = scenario::makeScenario(scenario::smallConfig(3));
    std::vector<scenario::TruthEntry> read;
    // Formatting the truth and then parsing it must give back every entry, in order, with every
    // field unchanged.
    ASSERT_TRUE(scenario::parseTruth(scenario::formatTruth(made.truth), read));
    ASSERT_EQ(read.size(), made.truth.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].source, made.truth[i].source);
        EXPECT_EQ(read[i].dropped, made.truth[i].dropped);
        EXPECT_EQ(read[i].destination, made.truth[i].destination);
        EXPECT_EQ(read[i].unambiguous, made.truth[i].unambiguous);
        EXPECT_EQ(read[i].what, made.truth[i].what);
    }
}

TEST(ScenarioGenerator, TruthLines) {
    struct Case {
        std::string text;
        bool valid;
        uint32_t source, destination;
        bool dropped, unambiguous;
    };
    // "U" marks an entry unambiguous and "-" marks it not. "none" marks it dropped and reads as
    // destination 0. Comment lines, blank lines and CRLF endings are accepted, and the trailing
    // name may be left out. A missing or unknown flag, a non-hex address, or junk after an address
    // makes the whole text invalid.
    const Case cases[] = {
        {"0x2c40 0x2d24 U Table_02c40\n", true, 0x2c40, 0x2d24, false, true},
        {"0x2c40 none - Table_02c40+2\r\n", true, 0x2c40, 0, true, false},
        {"# comment\n\n0x10 0x20 -\n", true, 0x10, 0x20, false, false},
        {"0x2c40 0x2d24\n", false, 0, 0, false, false},
        {"0x2c40 0x2d24 X Table\n", false, 0, 0, false, false},
        {"zz 0x2d24 U Table\n", false, 0, 0, false, false},
        {"0x2c40 0x2d24q U Table\n", false, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        std::vector<scenario::TruthEntry> read;
        EXPECT_EQ(scenario::parseTruth(c.text, read), c.valid) << c.text;
        // For invalid text only the return value is checked; whatever was read into the vector is
        // ignored.
        if (!c.valid) continue;
        // Exactly one entry is expected, which shows that the comment line and the blank line in
        // the third case produce no entries.
        ASSERT_EQ(read.size(), 1u) << c.text;
        EXPECT_EQ(read[0].source, c.source);
        EXPECT_EQ(read[0].destination, c.destination);
        EXPECT_EQ(read[0].dropped, c.dropped);
        EXPECT_EQ(read[0].unambiguous, c.unambiguous);
    }
}

} // namespace
