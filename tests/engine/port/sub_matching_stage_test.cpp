/*
 * Tests the subroutine matching step: tiny source and destination listings are built from text,
 * runMatchingStage runs on them, and the test checks subMatches, the destination data-label list
 * and the log lines. The first test covers strict and relaxed-fill matches and which label names
 * count as data labels. The second covers a source with no Sub_ labels, which gives a warning line
 * after the count line, and an empty LogCallback, which must still let the stage run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/port_stages.h"
#include "test_support.h"
#include "engine/listing/listing_text.h"

namespace {

using listingtest::parseText;

// One routine of bare mnemonics, so each instruction's pattern is "m:NONE".
std::string routine(uint32_t start, const std::vector<std::string>& mnemonics, const char* label = "Sub") {
    // Label line, then one line per mnemonic. substr(2) drops the "0x" that formatHex puts in
    // front, so routine(0x100, {"aa"}) gives "   Sub_100:\n100: 01  aa\n".
    std::string text = "   " + std::string(label) + "_" + formatHex(start).substr(2) + ":\n";
    uint32_t at = start;
    // Each instruction takes one address and the byte 01, so routine addresses only need to be far
    // apart enough not to overlap.
    for (const std::string& m : mnemonics) text += formatHex(at++).substr(2) + ": 01  " + m + "\n";
    return text;
}

// Gathers the stage's log lines. The returned callback captures this, so the Captured object must
// outlive every call made through it.
struct Captured {
    std::vector<std::string> lines;
    LogCallback callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

} // namespace

TEST(SubMatchingStage, LogsCountsAndBuildsTheDataLabelList) {
    // near differs from base only in its last mnemonic, and other differs from it in its last
    // three, so other is a weaker match for near than base is.
    const std::vector<std::string> base = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh"};
    const std::vector<std::string> near = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "xx"};
    const std::vector<std::string> other = {"aa", "bb", "cc", "dd", "ee", "yy", "ww", "xx"};
    PortResult result;
    // s100 -> d1000 (strict), s200 -> d2000 (strict: its best went to s100), s300 -> d3000 (relaxed fill).
    result.srcListing = parseText(routine(0x100, base) + routine(0x200, near) + routine(0x300, {"pp", "qq", "rr", "ss"}));
    // The unlabelled nop at 0x50 comes before the first routine. Of Table, Func and UYTabLU, only
    // the first two end up in dstDataLabels.
    result.dstListing = parseText("50: 01  nop\n" + routine(0x1000, base) + routine(0x2000, other) +
                                  routine(0x3000, {"pp", "tt", "uu", "vv"}) + routine(0x4000, {"word"}, "Table") +
                                  routine(0x5000, {"word"}, "Func") + routine(0x6000, {"ld"}, "UYTabLU"));
    PortStageData data;
    // Two workers, so the stage's parallel path is run.
    data.threads = 2;
    data.lastTick = stepClockNow();
    Captured log;
    runMatchingStage(result, data, log.callback());

    ASSERT_EQ(result.subMatches.size(), 3u);
    EXPECT_EQ(result.subMatches.at(0x100).dstAddress, 0x1000u);
    EXPECT_EQ(result.subMatches.at(0x200).dstAddress, 0x2000u);
    EXPECT_EQ(result.subMatches.at(0x300).dstAddress, 0x3000u);
    // Pass 2 is the relaxed fill: 0x300 shares only its first mnemonic with 0x3000.
    EXPECT_EQ(result.subMatches.at(0x300).pass, 2);
    EXPECT_EQ(data.dstDataLabels, (std::vector<uint32_t>{0x4000, 0x5000}));
    EXPECT_GE(result.matchSeconds, 0.0);

    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "[2/6] Matched subroutines: 3 / 3 anchored (2 strict + 1 relaxed-fill, 2 passed the "
                            "trust gate)  " +
                                formatStepSeconds(result.matchSeconds));
}

// The only source label is Func_, so there are no routines to match, while the destination still
// has one.
TEST(SubMatchingStage, WarnsWithoutSourceRoutines) {
    PortResult result;
    result.srcListing = parseText(routine(0x100, {"aa", "bb"}, "Func"));
    result.dstListing = parseText(routine(0x1000, {"aa", "bb"}));
    PortStageData data;
    data.lastTick = stepClockNow();
    Captured log;
    runMatchingStage(result, data, log.callback());
    EXPECT_TRUE(result.subMatches.empty());
    EXPECT_TRUE(data.dstDataLabels.empty());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "[2/6] Matched subroutines: 0 / 0 anchored (0 strict + 0 relaxed-fill, 0 passed the "
                            "trust gate)  " +
                                formatStepSeconds(result.matchSeconds));
    EXPECT_EQ(log.lines[1],
              "WARNING: zero 'Sub_' labels found in the source listing - subroutine matching cannot run.");

    // An empty callback is silence, and the stage still runs.
    PortResult quiet;
    quiet.srcListing = parseText(routine(0x100, {"aa", "bb"}));
    quiet.dstListing = parseText(routine(0x1000, {"aa", "bb"}));
    // A default-constructed LogCallback is empty, so the stage must test it before each call. A
    // match is still expected for the one Sub_ pair.
    runMatchingStage(quiet, data, LogCallback());
    EXPECT_EQ(quiet.subMatches.size(), 1u);
}
