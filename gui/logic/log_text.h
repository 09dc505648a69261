#pragma once
// Texts of the log panel and of the port's closing message.
#include <cstdint>
#include <string>

#include "model/records.h"

// "Sep 17 2026 17:43:21" from the compiler's date ("Sep 17 2026", a day below
// 10 padded with a blank) and time texts.
std::string buildStampFrom(const std::string& date, const std::string& time);
// The stamp of this build.
std::string buildStamp();

std::string windowTitle(const std::string& stamp);
std::string logIntroText(const std::string& stamp);

// Counts over every address of a result (one per unique source address).
struct PortCounts {
    uint32_t pattern = 0;     // code 9
    uint32_t high = 0;        // codes 0, 1, 2, 4, 7
    uint32_t unresolved = 0;  // code 8
    uint32_t other = 0;
    uint32_t inSequence = 0;
    uint32_t promoted = 0;
    uint32_t wideSearch = 0;
};
PortCounts countPortResults(const PortResult& result);

// True when some address is not UNRESOLVED: then the summary is logged,
// otherwise the zero-resolved warning is shown.
bool anyResolved(const PortCounts& counts);
std::string portSummaryText(const PortCounts& counts);
std::string zeroResolvedText(const PortCounts& counts);

std::string warningText(const std::string& text);
