// Whole ports of generated firmware pairs whose true answers are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "listing/listing_queries.h"
#include "output/ported_xdf.h"
#include "output/report_csv.h"
#include "port/port.h"
#include "scenario.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;

// Everything one run produces: the result, each log line in order, and both output files as text,
// so runs with different worker counts can be compared.
struct PortRun {
    PortResult result;
    std::vector<std::string> log;
    std::string portedXdf;
    std::string report;
};

// Ports the scenario files already written into dir with the given worker count, collecting log
// lines through the callback. Both outputs are written under names carrying that count, so two
// runs in one directory keep separate files.
PortRun portScenario(const TempDir& dir, uint32_t threads) {
    const scenario::ScenarioFiles files = scenario::scenarioFiles(dir.path.string());
    const PortInputs inputs = scenario::portInputs(files, threads);
    PortRun run;
    run.result = runPort(inputs, [&run](const std::string& line) { run.log.push_back(line); });
    const std::string xdfPath = dir.file("ported-" + std::to_string(threads) + ".xdf");
    const std::string reportPath = dir.file("report-" + std::to_string(threads) + ".csv");
    writePortedXdf(run.result, xdfPath);
    writeReportCsv(run.result, reportPath);
    run.portedXdf = testsupport::readFile(xdfPath);
    run.report = testsupport::readFile(reportPath);
    return run;
}

// compare from position 0 over the prefix length returns 0 only when text begins with prefix; a
// shorter text compares unequal.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// A sibling candidate may appear on a code-3 record only when a note starting with this prefix
// explains it.
const char* const kSharedNote = "NOTE: destination ";

bool anyNoteStartsWith(const AddrResult& r, const std::string& prefix) {
    for (const std::string& note : r.notes)
        if (startsWith(note, prefix)) return true;
    return false;
}

bool anyMethod(const AddrResult& r, bool (*test)(const std::string&)) {
    for (const Candidate& c : r.candidates)
        if (test(c.method)) return true;
    return false;
}

// What a finished port's record must satisfy, whichever passes produced it.
std::vector<std::string> inconsistencies(const AddrResult& r) {
    std::vector<std::string> found;
    // Collects the text of each rule that does not hold instead of stopping, so one record reports
    // all of them at once.
    auto require = [&found](bool holds, const char* rule) {
        if (!holds) found.push_back(rule);
    };
    const ConfidenceCode code = r.confidence;
    // Rejects codes above 9 and code 7. The fallback tests use 7 for a user-verified record, which
    // a port must not produce itself.
    require(code <= 9 && code != 7, "code is one a port can give");
    require(!r.notApplicable, "no user marks during a port");
    for (const std::string& note : r.notes) require(!note.empty(), "notes are not empty");
    for (const Candidate& c : r.candidates) {
        require(!c.method.empty(), "every candidate has a method");
        // != between two bools acts as exclusive or: a candidate carries evidence exactly when its
        // method starts with "xref-".
        require(c.evidence.empty() != startsWith(c.method, "xref-"), "evidence exactly on cross-reference candidates");
        require(c.method != "sibling" || code == 4 || (code == 3 && anyNoteStartsWith(r, kSharedNote)),
                "a sibling candidate only on a sibling record, or one sharing its destination");
    }
    // Code 8 is the unresolved grade. Such a record must be empty of destination, candidates,
    // notes and flags, and the early return skips the rules for resolved records.
    if (code == 8) {
        require(r.dstAddress == 0 && r.candidates.empty() && r.notes.empty(), "unresolved has no destination or evidence");
        require(!r.inSequence && !r.promoted && !r.wideSearch && !r.instructionPattern && !r.codeContext,
                "unresolved has no flags");
        return found;
    }
    require(!r.candidates.empty(), "a resolved record has candidates");
    // Guarded so that an empty list reports its own rule rather than reading candidates[0].
    if (!r.candidates.empty()) require(r.dstAddress == r.candidates[0].address, "destination is the first candidate");
    // Code 4 is sibling propagation: one note starting "sibling-of ", and one "sibling" candidate
    // of score 1.0 whose detail equals that note.
    if (code == 4) {
        require(r.notes.size() == 1 && startsWith(r.notes[0], "sibling-of "), "sibling record has its one note");
        // The && chain short-circuits, so candidates[0] and notes[0] are read only after their
        // sizes are checked.
        require(r.candidates.size() == 1 && r.candidates[0].method == "sibling" && r.candidates[0].score == 1.0 &&
                    !r.notes.empty() && r.candidates[0].detail == r.notes[0],
                "sibling record has its one candidate");
        require(!r.promoted && !r.wideSearch && !r.instructionPattern && !r.codeContext, "sibling record has no flags");
    }
    if (code == 0 || code == 2) require(anyNoteStartsWith(r, "[hard,trusted] "), "multi-agree and majority cite trusted code");
    if (code == 1)
        require(anyNoteStartsWith(r, "[hard,trusted] ") || anyNoteStartsWith(r, "AUTO-PROMOTED: "),
                "single-source cites trusted code or its promotion");
    if (code == 9)
        require(anyNoteStartsWith(r, "AUTO-VERIFIED") || r.instructionPattern || r.codeContext,
                "data-pattern confirmed says how");
    if (code == 3 || code == 5 || code == 6) require(!r.notes.empty(), "weak grades explain themselves");
    if (code == 6)
        require(startsWith(r.candidates[0].method, "interpolated") || startsWith(r.candidates[0].method, "content-search-wide"),
                "low grade comes from interpolation or the wide search");
    if (r.promoted) require(code == 1 && anyNoteStartsWith(r, "AUTO-PROMOTED: "), "promotion gives code 1 with its note");
    if (r.instructionPattern)
        require((code == 5 || code == 9) && anyMethod(r, [](const std::string& m) { return startsWith(m, "instruction-pattern"); }),
                "instruction-pattern rescue leaves its candidate");
    if (r.wideSearch)
        require((code == 5 || code == 6 || code == 9) &&
                    anyMethod(r, [](const std::string& m) { return startsWith(m, "content-search-wide"); }),
                "wide search leaves its candidate");
    if (r.codeContext)
        require((code == 5 || code == 9) &&
                    anyMethod(r, [](const std::string& m) { return m.find("+code-context-rescue") != std::string::npos; }),
                "code-context rescue marks its candidate");
    // If any candidate is sequence-consistent, one of the two sequence notes must be present.
    bool sequence = false;
    for (const Candidate& c : r.candidates) sequence = sequence || c.sequenceConsistent;
    if (sequence)
        require(anyNoteStartsWith(r, "SEQUENCE-CONSISTENT: ") || anyNoteStartsWith(r, "Sequence check: "),
                "an adopted candidate has the sequence note");
    return found;
}

// The "[n/6]" prefixes of the step lines, in log order.
std::vector<std::string> stepPrefixes(const std::vector<std::string>& log) {
    std::vector<std::string> steps;
    for (const std::string& line : log) {
        if (line.empty() || line[0] != '[') continue;
        // Step lines look like "[4.5/6] ...". Only lines whose text between "[" and "/6]" is
        // digits and dots are kept; other bracketed lines are skipped.
        const size_t close = line.find("/6]");
        if (close == std::string::npos) continue;
        // For "[4.5/6]", close is 4, so substr(1, 3) gives "4.5", and the pushed prefix substr(0,
        // 7) is "[4.5/6]".
        const std::string number = line.substr(1, close - 1);
        if (!number.empty() && number.find_first_not_of("0123456789.") == std::string::npos)
            steps.push_back(line.substr(0, close + 3));
    }
    return steps;
}

// Each test gets a scenario made from smallConfig of the parameter, written into its own temporary
// directory before the test body runs.
class ScenarioPort : public ::testing::TestWithParam<uint64_t> {
protected:
    void SetUp() override {
        made = scenario::makeScenario(scenario::smallConfig(GetParam()));
        scenario::writeScenarioFiles(made, dir.path.string());
    }
    TempDir dir;
    scenario::Scenario made;
};

// Requires steps 1 to 4, 4.5 and 4.6 in that order. The 5.5 and 5.6 lines are allowed only when
// present, and then ahead of [5/6], which must come last.
TEST_P(ScenarioPort, LogsEveryStepInOrder) {
    const PortRun run = portScenario(dir, 0);
    std::vector<std::string> steps = stepPrefixes(run.log);
    // The rescue and second sibling lines only come when they resolved something.
    std::vector<std::string> expected = {"[1/6]", "[2/6]", "[3/6]", "[4/6]", "[4.5/6]", "[4.6/6]"};
    for (const char* optional : {"[5.5/6]", "[5.6/6]"})
        if (std::find(steps.begin(), steps.end(), optional) != steps.end()) expected.push_back(optional);
    expected.push_back("[5/6]");
    EXPECT_EQ(steps, expected);
}

TEST_P(ScenarioPort, RecordsAgreeWithTheirNotesAndCandidates) {
    const PortRun run = portScenario(dir, 0);
    // A failed emplace means a second high-confidence record claims the same destination;
    // claimed.first then names the first claimant.
    std::map<uint32_t, uint32_t> highAt;  // destination -> the high source address there
    for (uint32_t address : run.result.uniqueAddresses) {
        const AddrResult& record = run.result.results.at(address);
        for (const std::string& fault : inconsistencies(record))
            ADD_FAILURE() << formatHex(address) << " code " << record.confidence << ": " << fault;
        // Code reads RAM with the same instructions as calibrations: no such address is carried over.
        for (const Candidate& c : record.candidates) {
            if (!startsWith(c.method, "xref-")) continue;
            // A zero in the second member of the pair is read here as no bank; cross-reference
            // candidates must lie in some bank.
            EXPECT_NE(bankRangeContaining(run.result.dstListing, c.address).second, 0u)
                << formatHex(address) << " has the candidate " << formatHex(c.address) << " in no bank";
        }
        if (!isHighConfidence(record.confidence)) continue;
        const auto claimed = highAt.emplace(record.dstAddress, address);
        EXPECT_TRUE(claimed.second) << formatHex(address) << " and " << formatHex(claimed.first->second)
                                    << " are both high at " << formatHex(record.dstAddress);
    }
}

// Vector equality requires the unique addresses to match the truth sources in the same order.
// Exactly one record must exist per address.
TEST_P(ScenarioPort, DefinitionAddressesAreTheTruthAddresses) {
    const PortRun run = portScenario(dir, 0);
    std::vector<uint32_t> truth;
    for (const scenario::TruthEntry& entry : made.truth) truth.push_back(entry.source);
    EXPECT_EQ(run.result.uniqueAddresses, truth);
    EXPECT_EQ(run.result.results.size(), truth.size());
}

// parseCsvRecords gives the header as row 0, so data rows start at 1 and follow item order, then
// entry order within each item. The destination field must be empty for code 8.
TEST_P(ScenarioPort, ReportHasOneRowPerEntry) {
    const PortRun run = portScenario(dir, 0);
    const std::vector<std::vector<std::string>> rows = testsupport::parseCsvRecords(run.report);
    size_t entries = 0;
    for (const XdfItem& item : run.result.items) entries += item.entries.size();
    ASSERT_EQ(rows.size(), entries + 1);
    size_t row = 1;
    for (const XdfItem& item : run.result.items)
        for (const AddressEntry& entry : item.entries) {
            const std::vector<std::string>& fields = rows[row++];
            ASSERT_EQ(fields.size(), 12u);
            const AddrResult& record = run.result.results.at(entry.address);
            EXPECT_EQ(fields[0], item.tag);
            EXPECT_EQ(fields[1], item.uniqueId);
            EXPECT_EQ(fields[4], entry.axis);
            EXPECT_EQ(fields[5], formatHex(entry.address));
            EXPECT_EQ(fields[6], record.confidence == 8 ? std::string() : formatHex(record.dstAddress));
            EXPECT_EQ(fields[7], confidenceLabel(record.confidence));
        }
}

// The same scenario ported with one and with eight workers must give identical files. Log lines
// must match once step times are stripped, and every subroutine match must agree in each compared
// field.
TEST_P(ScenarioPort, OneAndEightWorkersGiveTheSamePort) {
    const PortRun one = portScenario(dir, 1);
    const PortRun eight = portScenario(dir, 8);
    EXPECT_EQ(one.report, eight.report);
    EXPECT_EQ(one.portedXdf, eight.portedXdf);
    ASSERT_EQ(one.log.size(), eight.log.size());
    for (size_t i = 0; i < one.log.size(); ++i) EXPECT_EQ(testsupport::withoutStepTimes(one.log[i]), testsupport::withoutStepTimes(eight.log[i]));
    ASSERT_EQ(one.result.subMatches.size(), eight.result.subMatches.size());
    for (const auto& pair : one.result.subMatches) {
        const auto other = eight.result.subMatches.find(pair.first);
        ASSERT_NE(other, eight.result.subMatches.end()) << formatHex(pair.first);
        EXPECT_EQ(pair.second.dstAddress, other->second.dstAddress) << formatHex(pair.first);
        EXPECT_EQ(pair.second.score, other->second.score) << formatHex(pair.first);
        EXPECT_EQ(pair.second.pass, other->second.pass) << formatHex(pair.first);
        EXPECT_EQ(pair.second.margin, other->second.margin) << formatHex(pair.first);
        EXPECT_EQ(pair.second.mutualBest, other->second.mutualBest) << formatHex(pair.first);
        EXPECT_EQ(pair.second.trusted, other->second.trusted) << formatHex(pair.first);
    }
}

// Checks only truth entries marked unambiguous. Each must land at its true destination, graded
// high or demoted to 3 by a shared-destination note naming that destination. The final check stops
// the test passing with nothing checked.
TEST_P(ScenarioPort, UnambiguousAddressesEndHighAtTheirTrueDestination) {
    const PortRun run = portScenario(dir, 0);
    size_t checked = 0;
    for (const scenario::TruthEntry& entry : made.truth) {
        if (!entry.unambiguous) continue;
        ++checked;
        const AddrResult& record = run.result.results.at(entry.source);
        // Another address claiming the same destination sets both to review; the
        // unambiguous one still stays at its truth.
        const std::string shared = "NOTE: destination " + formatHex(entry.destination) + " is also the destination of ";
        const bool demotedAsShared =
            record.confidence == 3 && std::any_of(record.notes.begin(), record.notes.end(),
                                                  [&](const std::string& n) { return startsWith(n, shared); });
        EXPECT_TRUE(isHighConfidence(record.confidence) || demotedAsShared)
            << formatHex(entry.source) << " (" << entry.what << ") graded " << confidenceLabel(record.confidence);
        // Comparing the hex text makes a failure print readable addresses.
        EXPECT_EQ(formatHex(record.dstAddress), formatHex(entry.destination)) << formatHex(entry.source) << " (" << entry.what << ")";
    }
    EXPECT_GT(checked, 0u) << "the scenario holds no address with unambiguous evidence";
}

// Each TEST_P above runs once for each of the three parameters.
INSTANTIATE_TEST_SUITE_P(GeneratedPairs, ScenarioPort, ::testing::Values(3u, 11u, 29u));

} // namespace
