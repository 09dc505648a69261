#pragma once
// A port of the realistic test definition built by hand: the definition is
// read as step 3 reads it and every address gets its default record, as the
// next step seeds them; tests then set the decisions they need.
#include <string>

#include "model/port_stages.h"
#include "test_support.h"

namespace xdftest {

inline PortResult portOf(const std::string& xdfPath) {
    PortResult result;
    PortInputs inputs;
    inputs.xdfPath = xdfPath;
    PortStageData data;
    data.lastTick = stepClockNow();
    runXdfStage(result, inputs, data, LogCallback());
    for (uint32_t address : result.uniqueAddresses)
        result.results[address] = AddrResult();
    return result;
}

inline std::string realisticPath() { return testsupport::sourcePath("tests/data/xdf/realistic.xdf"); }

inline Candidate candidate(uint32_t address, double score, const std::string& method) {
    Candidate c;
    c.address = address;
    c.score = score;
    c.method = method;
    return c;
}

inline void decide(PortResult& result, uint32_t address, uint32_t dst, ConfidenceCode code,
                   bool notApplicable = false) {
    AddrResult& r = result.results.at(address);
    r.dstAddress = dst;
    r.confidence = code;
    r.notApplicable = notApplicable;
}

// The decisions of the expected files: resolved with several grades, one
// address left UNRESOLVED, one constant whose only address is marked not
// applicable, one function with one of its two addresses so marked.
inline void decideRealistic(PortResult& result) {
    decide(result, 0x122b2, 0x123b2, 0);  // shared by the x axes of both tables
    decide(result, 0x122ca, 0, 8);
    decide(result, 0x12300, 0x13300, 1);
    decide(result, 0x12278, 0x13278, 3);
    decide(result, 0x12400, 0, 5);
    decide(result, 0x1a2b, 0x1b2b, 7);
    decide(result, 0x1a30, 0, 8, true);
    decide(result, 0x12100, 0xabcdef, 9);
    decide(result, 0x12102, 0, 8, true);

    // What only the report shows.
    AddrResult& shared = result.results.at(0x122b2);
    shared.inSequence = true;
    shared.notes = {"3 code references agree on 0x123b2", "routine 0x9a00 matched, score=0.93"};
    shared.candidates = {candidate(0x123b2, 0.93, "xref-hard-trusted"), candidate(0x124b2, 0.41, "interpolated-snap")};
    AddrResult& many = result.results.at(0x12300);
    many.notes = {"picked from seven"};
    const double scores[] = {2.5, 1.234, 0.5, 0.125, 0.375, 0.005, 0.999};
    for (int i = 0; i < 7; ++i)
        many.candidates.push_back(candidate(0x13300 + 0x10 * static_cast<uint32_t>(i), scores[i],
                                            i == 0 ? "xref-weak+code-context-rescue" : "content-search-wide"));
    result.results.at(0x12278).notes = {"weak, \"shape\" mismatch\nsecond line"};
    result.results.at(0x1a30).notes = {"marked not applicable by the user"};
}

} // namespace xdftest
