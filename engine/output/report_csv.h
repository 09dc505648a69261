#pragma once
// The mapping report: one CSV row per address entry of every item.
#include <optional>
#include <string>
#include <unordered_set>

#include "model/records.h"

// AddressEntry records (of result.items) whose rows are written, by identity;
// none = every entry.
using ReportEntryFilter = std::optional<std::unordered_set<const AddressEntry*>>;

// Writes the report; reads the result only. The file shows either its old
// content or the whole report. Throws "cannot open output file: " + path or
// "cannot write output file: " + path.
void writeReportCsv(const PortResult& result, const std::string& path,
                    const ReportEntryFilter& entryFilter = std::nullopt);
// The bytes writeReportCsv writes.
std::string formatReportCsv(const PortResult& result, const ReportEntryFilter& entryFilter = std::nullopt);
