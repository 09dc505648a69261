// Step 4 on generated pairs, held to the plain transfer of the tests: every reading
// prepared once per routine pair equals the plain reading made for that reference
// alone, at any worker count, with the pattern ids of matching or its own, and the
// resolution gives the same records from either.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/evidence/port_reading_text.h"
#include "evidence/xref_readings.h"
#include "evidence/xref_resolution.h"
#include "listing/listing_queries.h"
#include "model/port_stages.h"
#include "plain_xref_transfer.h"
#include "scenario.h"
#include "test_support.h"

namespace {

// Formats every field of a reading into one string, with addresses in hex, so readings are
// compared field by field.
std::string describe(const XrefReading& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "found=%d kind=%s target=%x raw=%d at=%x conflict=%d alt=%x altAt=%x",
                  r.found ? 1 : 0, r.ref.kind.c_str(), r.ref.target, r.ref.raw ? 1 : 0, r.dstInstruction,
                  r.conflict ? 1 : 0, r.altTarget, r.altInstruction);
    return buf;
}

// Turns a record's destination, confidence, notes, candidates and evidence into text. %.17g prints
// each double with enough digits to round-trip, so score differences can't be hidden.
std::string dump(const AddrResult& r) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "dst=%x code=%u\n", r.dstAddress, r.confidence);
    std::string out = buf;
    for (const std::string& n : r.notes) out += "  note " + n + "\n";
    for (const Candidate& c : r.candidates) {
        std::snprintf(buf, sizeof buf, "  cand %x %.17g %s ", c.address, c.score, c.method.c_str());
        out += buf + c.detail + "\n";
        for (const EvidenceItem& e : c.evidence) {
            std::snprintf(buf, sizeof buf, "    ev %x %x %x %x %d %d %x\n", e.srcRoutine, e.srcInstruction,
                          e.dstRoutine, e.dstInstruction, e.hard ? 1 : 0, e.conflict ? 1 : 0, e.altTarget);
            out += buf;
        }
    }
    return out;
}

// The readings as the plain transfer makes them, one reference at a time.
std::vector<PortReading> plainReadings(const PortResult& port) {
    std::vector<PortReading> out;
    // Every reference carried to each unique address, transferred alone. A reference that is not
    // hard is passed as weak.
    for (uint32_t address : port.uniqueAddresses)
        for (const CarriedRef& c : carriedReferences(port, address))
            out.push_back(portReadingOf(c.ref.routine, c.ref.instruction, !c.hard,
                                        reference::plainTransferXref(port.srcListing, port.dstListing, c.ref.routine,
                                                                     c.match->dstAddress, c.ref.instruction, !c.hard)));
    // Readings are keyed by routine, instruction and weak flag. After sorting, std::unique keeps
    // the first of each equal run, so a reference reached from several addresses yields one
    // reading. This is the order in which the prepared readings are compared.
    const auto key = [](const PortReading& r) { return std::make_tuple(r.routine, r.instruction, r.weak); };
    std::sort(out.begin(), out.end(), [&](const PortReading& a, const PortReading& b) { return key(a) < key(b); });
    out.erase(std::unique(out.begin(), out.end(), [&](const PortReading& a, const PortReading& b) { return key(a) == key(b); }),
              out.end());
    return out;
}

std::vector<std::string> describeAll(const std::vector<PortReading>& readings) {
    std::vector<std::string> out;
    for (const PortReading& r : readings) out.push_back(describe(r));
    return out;
}

// A named scenario configuration, used to generate one source and destination pair.
struct OracleCase {
    const char* name;
    scenario::ScenarioConfig config;
};

std::vector<OracleCase> oracleCases() {
    // Long routines with many edits and more maps, curves and constants than the small seed gives.
    scenario::ScenarioConfig longRoutines = scenario::smallConfig(7);
    longRoutines.name = "long-routines";
    longRoutines.routineCount = 24;
    longRoutines.minRoutineLength = 40;
    longRoutines.maxRoutineLength = 300;
    longRoutines.editPercent = 60;
    longRoutines.mapCount = 12;
    longRoutines.curveCount = 10;
    longRoutines.constantCount = 30;
    // Seed 12 with nine edits in ten and six twin routines.
    scenario::ScenarioConfig manyEdits = scenario::smallConfig(12);
    manyEdits.editPercent = 90;
    manyEdits.twinRoutineCount = 6;
    return {{"small1", scenario::smallConfig(1)},
            {"small3", scenario::smallConfig(3)},
            {"small29", scenario::smallConfig(29)},
            {"longRoutines", longRoutines},
            {"manyEdits", manyEdits},
            {"benchTwentieth", scenario::scaledBenchConfig(0.05)}};
}

// For each generated case, steps 1 to 4 are run on one worker. The plain per-reference readings
// are checked against the engine's own single transfer, the readings prepared once per routine
// pair, and the resolution records made from each of them.
TEST(XrefOracle, PreparedReadingsAndResolutionEqualThePlainTransfer) {
    for (const OracleCase& c : oracleCases()) {
        testsupport::TempDir in;
        scenario::writeScenarioFiles(scenario::makeScenario(c.config), in.path.string());
        const PortInputs inputs = scenario::portInputs(scenario::scenarioFiles(in.path.string()), 1);
        PortResult port;
        PortStageData data;
        data.threads = 1;
        data.lastTick = stepClockNow();
        // Discards all log lines. Only the results are checked.
        const LogCallback quiet = [](const std::string&) {};
        runListingStage(port, inputs, data, quiet);
        runMatchingStage(port, data, quiet);
        const RoutinePatternIds srcIds = data.srcRoutineIds;  // step 4 drops them
        const RoutinePatternIds dstIds = data.dstRoutineIds;
        // Without routine ids, the ids-of-matching variant below would have nothing to test.
        ASSERT_FALSE(srcIds.starts.empty()) << c.name;
        runXdfStage(port, inputs, data, quiet);
        runXrefStage(port, data, quiet);

        const std::vector<PortReading> plain = plainReadings(port);
        // A guard that the scenario produced real work: readings for more than half the unique
        // addresses.
        ASSERT_GT(plain.size(), port.uniqueAddresses.size() / 2) << c.name;
        size_t conflicts = 0;
        size_t weakFound = 0;
        for (const PortReading& r : plain) {
            // Conflicts and weak found readings are counted to show, after the loop, that the
            // alignment-dependent cases really occurred.
            conflicts += r.conflict;
            weakFound += r.weak && r.found;
            // The engine's own transfer of one reference, without a prepared pair.
            EXPECT_EQ(describe(transferXref(port.srcListing, port.dstListing, r.routine,
                                            port.subMatches.at(r.routine).dstAddress, r.instruction, r.weak)),
                      describe(reference::plainTransferXref(port.srcListing, port.dstListing, r.routine,
                                                            port.subMatches.at(r.routine).dstAddress, r.instruction,
                                                            r.weak)))
                << c.name << " " << describe(r);
        }
        // Generated pairs give both kinds of reading that depend on the alignment.
        EXPECT_GT(conflicts + weakFound, 0u) << c.name;

        std::vector<PortReading> prepared;
        // 1, 2 and 8 workers each. Every run, with the pattern ids computed inside and with the
        // ids saved from matching, must equal the plain readings in content and order.
        for (uint32_t threads : {1u, 2u, 8u}) {
            prepared = preparePortReadings(port, threads);
            ASSERT_EQ(describeAll(prepared), describeAll(plain)) << c.name << ", " << threads << " workers";
            prepared = preparePortReadings(port, threads, &srcIds, &dstIds);
            ASSERT_EQ(describeAll(prepared), describeAll(plain))
                << c.name << ", " << threads << " workers, the ids of matching";
        }

        // The records of the stage, of the prepared readings, of the plain ones and of
        // each reference carried over on its own are all the same.
        const std::vector<ShapeLines> labelLines = dataLabelShapeLines(port.dstListing, data.dstDataLabels);
        // Records are indexed by position in uniqueAddresses, not by address.
        const uint32_t count = static_cast<uint32_t>(port.uniqueAddresses.size());
        std::vector<AddrResult> fromPrepared(count), fromPlain(count), alone(count);
        const ResolutionContext withPrepared{port, data.expectedSize, data.tagOf, data.dstDataLabels, labelLines,
                                             fromPrepared, &prepared};
        const ResolutionContext withPlain{port, data.expectedSize, data.tagOf, data.dstDataLabels, labelLines,
                                          fromPlain, &plain};
        // No readings are given here, so resolution transfers each reference on its own.
        const ResolutionContext withNone{port, data.expectedSize, data.tagOf, data.dstDataLabels, labelLines, alone};
        for (uint32_t i = 0; i < count; ++i) {
            resolveAddressByCodeXrefs(withPrepared, i);
            resolveAddressByCodeXrefs(withPlain, i);
            resolveAddressByCodeXrefs(withNone, i);
            // The plain-readings record is the reference. The prepared, the alone and the stage's
            // own record for the same address must equal it.
            const std::string expected = dump(fromPlain[i]);
            const uint32_t address = port.uniqueAddresses[i];
            EXPECT_EQ(dump(fromPrepared[i]), expected) << c.name << " " << formatHex(address);
            EXPECT_EQ(dump(alone[i]), expected) << c.name << " " << formatHex(address);
            EXPECT_EQ(dump(port.results.at(address)), expected) << c.name << " " << formatHex(address);
        }
    }
}

} // namespace
