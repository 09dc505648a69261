#pragma once
// Everything the console program prints besides the engine's own log lines.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/records.h"

// The console program's LogCallback: the line and a line feed on standard
// output, flushed at once so that progress shows while the port runs.
void logToConsole(const std::string& line);

// Writes text to out, flushing after every line feed.
void writeFlushedLines(std::ostream& out, const std::string& text);

// The hardware thread count that the platform reports, 4 when it reports none.
unsigned hardwareThreadCount();

std::string usageText(const std::string& program);
std::string bannerText(unsigned hardwareThreads);
std::string wroteLine(const std::string& outXdf, uint32_t updated, const std::string& outReport);

// Header and one line per label that occurs, in ascending confidence code;
// codes without a label of their own are counted together under "?" last.
std::string confidenceSummaryText(const PortResult& result);

// The UNRESOLVED source addresses, ascending.
std::vector<uint32_t> unresolvedAddresses(const PortResult& result);

// The count line and one line per address entry; empty when nothing is unresolved.
std::string unresolvedListText(const PortResult& result);

std::string closingHintText();
