// Ports give byte for byte what the plain algorithms gave before the matching and
// the parser were made fast: the ported definition, the report and the log (step
// times aside), at 1, 2 and 8 workers. The digests were taken from ports made
// with the plain algorithms; that of the pair shaped like a real port, from the
// engine before its reference transfer was made fast.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/port/port_digest.h"
#include "scenario.h"
#include "test_support.h"

namespace {

using testsupport::kSanitized;

struct DigestCase {
    const char* name;
    scenario::ScenarioConfig config;
    const char* digest;
    bool large;  // left to the plain builds: a sanitizer makes it take minutes
};

std::vector<DigestCase> digestCases() {
    return {
        {"small1", scenario::smallConfig(1), "6327e967b0ecc404 0b4b47e1d1f5a4fb ae1be6b52070f2ee", false},
        {"small3", scenario::smallConfig(3), "d3fe2f2105abf73d b12b24d102fd7ed8 19b6268f3b9022ae", false},
        {"small11", scenario::smallConfig(11), "7e28c507dfff2aae b3e0303895d31e3b 7ccdc83e9b7686b7", false},
        {"small29", scenario::smallConfig(29), "53ab2c7763eb3f15 b71e405947e25045 858c32fa58c9dd03", false},
        {"small42", scenario::smallConfig(42), "6364252cb0f2967b 323391c8c6a99f0c 3657ef41f87b64cf", false},
        {"small97", scenario::smallConfig(97), "d5122bcaa8e40dd2 65620b1a80088991 d3cf9be07684e450", false},
        {"benchTenth", scenario::scaledBenchConfig(0.1), "1ea144cf6c364f46 d17fe69e1398fadc dde561579c1d60e5", false},
        {"benchQuarter", scenario::scaledBenchConfig(0.25), "3ab460170b6fe23e e2d296050c754acc e5fe2b3264dbddae", true},
        {"bench", scenario::benchConfig(), "95f684a511b44bd1 fbf4d5eeeb680046 12d8d4a36ea79d46", true},
        {"realSize", scenario::realSizeConfig(), "f1ee987c1af8dfdf bbe85371778335af f7abaedbbb627e90", false},
    };
}

void PrintTo(const DigestCase& c, std::ostream* out) { *out << c.name; }

class IdenticalResults : public ::testing::TestWithParam<DigestCase> {};

TEST_P(IdenticalResults, GeneratedPairPortsAsBefore) {
    const DigestCase& c = GetParam();
    if (c.large && kSanitized) GTEST_SKIP() << "a large pair under a sanitizer";
    testsupport::TempDir in;
    testsupport::TempDir out;
    scenario::writeScenarioFiles(scenario::makeScenario(c.config), in.path.string());
    for (uint32_t threads : {1u, 2u, 8u})
        EXPECT_EQ(portdigest::portDigest(in.path.string(), out.path.string(), threads), c.digest) << threads << " workers";
}

INSTANTIATE_TEST_SUITE_P(Pairs, IdenticalResults, ::testing::ValuesIn(digestCases()),
                         [](const ::testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

TEST(IdenticalResults, CommittedSamplePortsAsBefore) {
    testsupport::TempDir out;
    for (uint32_t threads : {1u, 2u, 8u})
        EXPECT_EQ(portdigest::portDigest(testsupport::sourcePath("examples/sample"), out.path.string(), threads),
                  "70d2674c167529df fa13c4273bb13101 400f17719db291f2")
            << threads << " workers";
}

} // namespace
