// Ports give byte for byte what the plain algorithms gave before the matching and
// the parser were made fast: the ported definition, the report and the log (step
// times aside), at 1, 2 and 8 workers. The digests were taken from ports made
// with the plain algorithms; that of the pair shaped like a real port, from the
// engine before its reference transfer was made fast. All were taken again, with
// the plain and the fast transfer agreeing, when readings outside the destination
// banks stopped counting and shared high destinations went to review.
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
        {"small1", scenario::smallConfig(1), "0d091dcd6c0f2223 f11307d5ebea1d55 9561d2a888295089", false},
        {"small3", scenario::smallConfig(3), "e984c1b9d01d7ad6 d1e06a51c1426660 fa13cc3d46829fd9", false},
        {"small11", scenario::smallConfig(11), "7e28c507dfff2aae b3e0303895d31e3b 7ccdc83e9b7686b7", false},
        {"small29", scenario::smallConfig(29), "41afeeacc6e3fe63 fc303eec18f6f0d4 f49c8eb685519339", false},
        {"small42", scenario::smallConfig(42), "a8ef9d7e232f48f7 1a15199ad72003aa 4946d9d00a8d2b7f", false},
        {"small97", scenario::smallConfig(97), "247ec89fee364cbe 8ff9336df9448f51 6250047bc518db3f", false},
        {"benchTenth", scenario::scaledBenchConfig(0.1), "7f695c4b5ffd0f15 9b8f623b85b4006b 094678c8b365aeac", false},
        {"benchQuarter", scenario::scaledBenchConfig(0.25), "ff620084a8c2b4ef 9dd7512a0861616f cb3bbec1137652e0", true},
        {"bench", scenario::benchConfig(), "924128ba583290d8 ec17c806ee20b704 45ce9f6e3d7da33e", true},
        {"realSize", scenario::realSizeConfig(), "0a54e194989e1e3a c38e799b29c31f98 b3f4799730535fea", false},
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
                  "4e5ebe1a243e6f2e cc9bd58b4f925243 6892ea518a853b05")
            << threads << " workers";
}

} // namespace
