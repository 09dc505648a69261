#pragma once
// Command line of the console program.
#include <cstdint>
#include <iosfwd>
#include <string>

struct CliOptions {
    std::string xdf;
    std::string srcBin;
    std::string srcLst;
    std::string dstBin;
    std::string dstLst;
    std::string outXdf;
    std::string outReport;
    bool autoMode = false;
    uint32_t threads = 0;
};

// The argument after argv[index], moving index onto it; an empty text and an
// unchanged index when no argument is left.
std::string nextArgument(int argc, const char* const* argv, int& index);

// Reads an unsigned decimal the way a 32-bit strtoul does: leading blanks and a
// sign accepted, digits up to the first other character, a negative number
// wrapping modulo 2^32. False when there is no digit or the magnitude needs
// more than 32 bits.
bool parseThreadCount(const std::string& text, uint32_t& value);

// Fills options from argv[1..argc-1]; true when all seven paths are non-empty.
// Complaints about single arguments go to errors.
bool parseCommandLine(int argc, const char* const* argv, CliOptions& options, std::ostream& errors);
bool parseCommandLine(int argc, const char* const* argv, CliOptions& options);
