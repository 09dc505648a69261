/*
 * Tests the image-fit checks that compare the byte fields of a parsed listing with a raw image.
 * checkImageFit counts instruction lines, lines whose bytes differ from the image, and lines
 * reaching past its end. It records the first differing and first outside address in file order,
 * and can read the image at a distance below the listing addresses. judgeImageFit turns the counts
 * into fits, partly or doesNotFit. findImageDistance looks for a distance, such as the lowest bank
 * start, at which nearly all lines fit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/image_fit.h"
#include "listing/listing.h"
#include "test_support.h"
#include "engine/listing/listing_text.h"

namespace {

using listingtest::parseText;

std::vector<uint8_t> bytesOf(const std::string& image) { return std::vector<uint8_t>(image.begin(), image.end()); }

// Four one-to-three-byte lines, in the file not in address order.
const char* const kFour =
    "   Sub_10:\n"
    "10: a1,b2,c3  ldw  R1,[40]\n"
    "30: d4  ret\n"
    "20: e5,f6  ld  R2,R3\n"
    "13: 07  ret\n";

// withListingBytes writes each kFour line's bytes into a 0x40-byte image of 0xff, so this image
// fits every line.
std::string fourImage() {
    return testsupport::withListingBytes(std::string(0x40, '\xff'), kFour);
}

// XOR with 0x5a always changes a byte, so each listed offset differs from the listing afterwards.
std::string patched(std::string image, std::initializer_list<size_t> offsets) {
    for (size_t at : offsets) image[at] = static_cast<char>(image[at] ^ 0x5a);
    return image;
}

// Verdicts are compared as names so a failing row prints a readable verdict.
const char* verdictName(ImageFitVerdict v) {
    return v == ImageFitVerdict::fits ? "fits" : v == ImageFitVerdict::partly ? "partly" : "doesNotFit";
}

} // namespace

TEST(ImageFit, CountsAndVerdicts) {
    struct Case {
        const char* what;
        std::string listing;
        std::string image;
        ImageFit want;
        ImageFitVerdict verdict;
    };
    const Case cases[] = {
        {"every line fits", kFour, fourImage(), {4, 0, 0, 0, 0}, ImageFitVerdict::fits},
        {"no instruction line", "# Bank 0: 0 - ff\n   Sub_10:\n", "", {0, 0, 0, 0, 0}, ImageFitVerdict::fits},
        {"no line with a byte field of bytes",
         "10: 1,23  byte  2\n11: 123,4  byte  3\n12: 12,  byte  4\n",
         std::string(0x40, '\0'),
         {0, 0, 0, 0, 0},
         ImageFitVerdict::fits},
        {"one byte of one line differs: the first in the file, not the lowest", kFour, patched(fourImage(), {0x12}),
         {4, 1, 0, 0x10, 0}, ImageFitVerdict::partly},
        {"the first differing line is the first in the file", kFour, patched(fourImage(), {0x13, 0x30}),
         {4, 2, 0, 0x30, 0}, ImageFitVerdict::partly},
        {"three of four differ", kFour, patched(fourImage(), {0x10, 0x21, 0x30}), {4, 3, 0, 0x10, 0},
         ImageFitVerdict::doesNotFit},
        {"a line reaching one byte past the end lies outside", kFour, fourImage().substr(0, 0x22),
         {4, 0, 1, 0, 0x30}, ImageFitVerdict::partly},
        {"a line ending at the end lies inside", kFour, fourImage().substr(0, 0x31), {4, 0, 0, 0, 0},
         ImageFitVerdict::fits},
        {"lines outside do not count against the lines inside", kFour, patched(fourImage(), {0x10}).substr(0, 0x20),
         {4, 1, 2, 0x10, 0x30}, ImageFitVerdict::partly},
        {"no line inside", kFour, fourImage().substr(0, 0x12), {4, 0, 4, 0, 0x10}, ImageFitVerdict::doesNotFit},
        {"an empty image", kFour, "", {4, 0, 4, 0, 0x10}, ImageFitVerdict::doesNotFit},
        {"the top of the address space does not wrap to 0", "ffffffff: 12,34  ld  R1\n", "\x34", {1, 0, 1, 0, 0xffffffff},
         ImageFitVerdict::doesNotFit},
        {"blank-separated bytes: the first is the field", "10: 12 34  ld  R1\n", std::string(0x10, '\0') + "\x12",
         {1, 0, 0, 0, 0}, ImageFitVerdict::fits},
        {"upper-case hex digits", "10: AB,Cd  ld  R1\n", std::string(0x10, '\0') + "\xab\xcd", {1, 0, 0, 0, 0},
         ImageFitVerdict::fits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageFit fit = checkImageFit(parseText(c.listing), bytesOf(c.image));
        EXPECT_EQ(fit.lines, c.want.lines);
        EXPECT_EQ(fit.differing, c.want.differing);
        EXPECT_EQ(fit.outside, c.want.outside);
        EXPECT_EQ(fit.firstDiffering, c.want.firstDiffering);
        EXPECT_EQ(fit.firstOutside, c.want.firstOutside);
        EXPECT_STREQ(verdictName(judgeImageFit(fit)), verdictName(c.verdict));
    }
}

// The rows show the rule on lines inside, meaning lines minus outside. Differing up to half of
// them is partly, e.g. 3 of 6. More than half, e.g. 4 of 6, is doesNotFit. No line inside out of a
// nonzero total is doesNotFit, and zero lines fits.
TEST(ImageFit, HalfTheLinesInsideDifferingIsStillAPartFit) {
    const struct {
        uint32_t lines, differing, outside;
        ImageFitVerdict verdict;
    } cases[] = {
        {4, 2, 0, ImageFitVerdict::partly},     {4, 3, 0, ImageFitVerdict::doesNotFit},
        {10, 3, 4, ImageFitVerdict::partly},    {10, 4, 4, ImageFitVerdict::doesNotFit},
        {10, 0, 9, ImageFitVerdict::partly},    {10, 0, 10, ImageFitVerdict::doesNotFit},
        {1, 0, 0, ImageFitVerdict::fits},       {0, 0, 0, ImageFitVerdict::fits},
    };
    for (const auto& c : cases) {
        ImageFit fit;
        fit.lines = c.lines;
        fit.differing = c.differing;
        fit.outside = c.outside;
        EXPECT_STREQ(verdictName(judgeImageFit(fit)), verdictName(c.verdict))
            << c.lines << " lines, " << c.differing << " differing, " << c.outside << " outside";
    }
}

TEST(ImageFit, AnImageDumpedFromTheLowestBankStartIsFoundAtThatDistance) {
    // 100 lines from 0x2000 on, in two banks; the image holds them from its first byte.
    std::string listing = "# Bank 9: 8000 - 8fff\n# Bank 8: 2000 - 7fff\n   Sub_2000:\n";
    std::string image;
    for (int i = 0; i < 100; ++i) {
        char line[64];
        const unsigned address = (i < 90 ? 0x2000 : 0x8000) + static_cast<unsigned>(i) * 2;
        // Each line's two bytes are i and 255-i, so the byte fields change from line to line.
        std::snprintf(line, sizeof line, "%x: %02x,%02x  ld  R1\n", address, i, 255 - i);
        listing += line;
    }
    const Listing parsed = parseText(listing);
    const std::string flat = testsupport::withListingBytes(std::string(0x9000, '\xff'), listing);
    const std::string dumped = flat.substr(0x2000);

    // Read at distance 0, the dumped image puts every line far from its bytes, so the plain check
    // fails.
    EXPECT_STREQ(verdictName(judgeImageFit(checkImageFit(parsed, bytesOf(dumped)))), "doesNotFit");
    const ImageDistance found = findImageDistance(parsed, bytesOf(dumped));
    EXPECT_EQ(found.distance, 0x2000u);
    EXPECT_EQ(found.fit.lines, 100u);
    EXPECT_EQ(found.fit.differing, 0u);
    EXPECT_EQ(found.fit.outside, 0u);

    // 99 of 100 still counts as nearly all, 98 does not.
    std::string oneOff = dumped, twoOff = dumped;
    oneOff[0x10] = '\x5a';
    twoOff[0x10] = twoOff[0x20] = '\x5a';
    // Changing byte 0x10 spoils one line, leaving 99 of 100 fitting, and the distance 0x2000 is
    // kept. Changing 0x10 and 0x20 leaves 98, which is not enough, and the result is 0.
    EXPECT_EQ(findImageDistance(parsed, bytesOf(oneOff)).distance, 0x2000u);
    EXPECT_EQ(fittingLines(findImageDistance(parsed, bytesOf(oneOff)).fit), 99u);
    EXPECT_EQ(findImageDistance(parsed, bytesOf(twoOff)).distance, 0u);
    // Lines below the distance cannot be read there.
    const ImageFit below = checkImageFit(parsed, bytesOf(dumped), 0x2004);
    EXPECT_EQ(below.outside, 2u);
    EXPECT_EQ(below.firstOutside, 0x2000u);

    // With no bank above 0, or an image that no distance explains, there is no hint.
    EXPECT_EQ(findImageDistance(parseText("# Bank 0: 00 - 7fff\n" + listing), bytesOf(dumped)).distance, 0u);
    EXPECT_EQ(findImageDistance(parsed, bytesOf(std::string(0x7000, '\0'))).distance, 0u);
}
