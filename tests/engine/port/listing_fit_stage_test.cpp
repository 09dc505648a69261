// Step 1 holds each listing against its image: a listing that does not
// describe its image stops the port, one that does only in part is reported
// right after the "[1/6]" line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "listing_fit_fixtures.h"
#include "port/port.h"
#include "scenario.h"
#include "test_support.h"

namespace {

PortInputs inputsOf(const fitfixtures::FitFiles& files, uint32_t threads) {
    return scenario::portInputs(scenario::ScenarioFiles{files.xdf, files.srcBin, files.srcLst, files.dstBin, files.dstLst, ""}, threads);
}

struct LoggedRun {
    std::vector<std::string> lines;  // step times masked
    std::string failure;
    bool threw = false;
};

LoggedRun runLogged(const fitfixtures::FitFiles& files, uint32_t threads) {
    LoggedRun run;
    const LogCallback log = [&](const std::string& line) { run.lines.push_back(testsupport::withoutStepTimes(line)); };
    try {
        runPort(inputsOf(files, threads), log);
    } catch (const std::exception& failure) {
        run.threw = true;
        run.failure = failure.what();
    }
    return run;
}

} // namespace

TEST(ListingFitStage, ListingsThatDoNotDescribeTheirImagesFailOrWarn) {
    testsupport::TempDir dir;
    for (const fitfixtures::FitCase& c : fitfixtures::fitCases(dir)) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> firstLog;
        for (const uint32_t threads : {1u, 2u, 8u}) {
            SCOPED_TRACE(threads);
            const LoggedRun run = runLogged(c.files, threads);
            ASSERT_FALSE(run.lines.empty());
            EXPECT_EQ(run.lines[0].rfind("[1/6] Parsed listings  src(", 0), 0u) << run.lines[0];
            if (!c.error.empty()) {
                EXPECT_TRUE(run.threw);
                EXPECT_EQ(run.failure, c.error);
                // Nothing but the step line comes before the failure.
                EXPECT_EQ(run.lines.size(), 1u);
            } else {
                EXPECT_FALSE(run.threw) << run.failure;
                ASSERT_GE(run.lines.size(), 3u);
                EXPECT_EQ(run.lines[1], c.warning);
                EXPECT_EQ(run.lines[2].rfind("[2/6] ", 0), 0u) << run.lines[2];
                EXPECT_EQ(run.lines.back().rfind("[5/6] Fallback pass: ", 0), 0u) << run.lines.back();
            }
            if (firstLog.empty()) firstLog = run.lines;
            EXPECT_EQ(run.lines, firstLog);
        }
    }
}

TEST(ListingFitStage, TheSourceSideIsJudgedFirstAndWarningsComeBeforeTheNotes) {
    testsupport::TempDir dir;
    const std::vector<fitfixtures::FitCase> cases = fitfixtures::fitCases(dir);
    auto byWhat = [&](const std::string& prefix) {
        for (const fitfixtures::FitCase& c : cases)
            if (c.what.rfind(prefix, 0) == 0) return c;
        ADD_FAILURE() << prefix;
        return cases.front();
    };
    const fitfixtures::FitCase srcCut = byWhat("source image dumped");
    const fitfixtures::FitCase dstCut = byWhat("destination image dumped");
    const fitfixtures::FitCase patched = byWhat("destination image patched");
    const fitfixtures::FitCase banked = byWhat("source listing whose upper lines");

    // Both sides fail: the source's failure is the one raised.
    fitfixtures::FitFiles both = srcCut.files;
    both.dstBin = dstCut.files.dstBin;
    EXPECT_EQ(runLogged(both, 1).failure, srcCut.error);

    // A source that fits only in part does not hide a destination that fails,
    // and its warning is not logged before the failure.
    fitfixtures::FitFiles partThenFail = banked.files;
    partThenFail.dstBin = dstCut.files.dstBin;
    const LoggedRun failed = runLogged(partThenFail, 1);
    EXPECT_EQ(failed.failure, dstCut.error);
    EXPECT_EQ(failed.lines.size(), 1u);

    // Both sides in part: source first. Listings without bank headers still get
    // their notes, after the warnings.
    testsupport::TempDir more;
    fitfixtures::FitFiles twoWarnings = banked.files;
    twoWarnings.dstBin = patched.files.dstBin;
    twoWarnings.dstLst = more.file("dst-no-banks.lst");
    std::string listing = testsupport::readFile(patched.files.dstLst);
    const size_t header = listing.find("# Bank 8: 02000 - 07fff\n");
    ASSERT_NE(header, std::string::npos);
    listing.erase(header, std::string("# Bank 8: 02000 - 07fff\n").size());
    testsupport::writeFile(twoWarnings.dstLst, listing);
    std::string dstWarning = patched.warning;
    dstWarning.replace(dstWarning.find(patched.files.dstLst), patched.files.dstLst.size(), twoWarnings.dstLst);
    const LoggedRun run = runLogged(twoWarnings, 1);
    EXPECT_FALSE(run.threw) << run.failure;
    ASSERT_GE(run.lines.size(), 4u);
    EXPECT_EQ(run.lines[1], banked.warning);
    EXPECT_EQ(run.lines[2], dstWarning);
    EXPECT_EQ(run.lines[3],
              "Note: dst listing had no '# Bank' headers - using a single synthesized bank spanning the whole file.");
}
