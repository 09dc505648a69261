#pragma once
// The report in its plain form: every field built as a string of its own and
// the evidence and alternates joined from lists. The engine's report must
// have the same bytes.
#include <string>

#include "output/report_csv.h"

namespace reference {

std::string plainFormatReportCsv(const PortResult& result, const ReportEntryFilter& entryFilter = std::nullopt);

} // namespace reference
