#pragma once
// A short fingerprint of everything a port gives a user: the ported definition,
// the report and the log lines with their step times masked.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "output/ported_xdf.h"
#include "output/report_csv.h"
#include "port/port.h"
#include "scenario.h"
#include "test_support.h"

namespace portdigest {

// 64-bit FNV-1a: enough to tell two outputs apart, and the same on every platform.
inline uint64_t fnv1a(const std::string& bytes, uint64_t hash = 1469598103934665603ull) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

inline std::string hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// "xdf report log", each the digest of one output; the two files are written into
// outFolder.
inline std::string portDigest(const std::string& folder, const std::string& outFolder, uint32_t threads) {
    const scenario::ScenarioFiles files = scenario::scenarioFiles(folder);
    std::string log;
    PortResult result = runPort(scenario::portInputs(files, threads), [&log](const std::string& line) {
        log += testsupport::withoutStepTimes(line);
        log += '\n';
    });
    const std::string xdfPath = outFolder + "/digest-ported.xdf";
    const std::string reportPath = outFolder + "/digest-report.csv";
    writePortedXdf(result, xdfPath);
    writeReportCsv(result, reportPath);
    return hex64(fnv1a(testsupport::readFile(xdfPath))) + " " + hex64(fnv1a(testsupport::readFile(reportPath))) + " " +
           hex64(fnv1a(log));
}

} // namespace portdigest
