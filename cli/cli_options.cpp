/*
 * Turns the console program's argv into CliOptions: parseCommandLine walks the arguments in order,
 * nextArgument takes each option's value, and parseThreadCount converts the --threads value. An
 * option given twice keeps its last value. A path option at the very end of argv gets an empty
 * string, which leaves that path empty and makes the parse return false.
 */
#include "cli_options.h"

#include <iostream>

// The index moves only when a next argument exists. A null entry still moves the index but yields
// an empty text.
std::string nextArgument(int argc, const char* const* argv, int& index) {
    if (index + 1 >= argc) return std::string();
    ++index;
    const char* text = argv[index];
    return text ? std::string(text) : std::string();
}

// Blanks are a space or tab through carriage return. Examples: " 12abc" gives 12; "-1" gives low
// 1, so the value is 0u - 1 = 4294967295; "4294967296" returns false; "" or "+" returns false.
// value is written only on success, so a failed parse leaves the caller's count unchanged.
bool parseThreadCount(const std::string& text, uint32_t& value) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    uint64_t magnitude = 0;
    size_t digits = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[pos] - '0');
        // The check runs after each digit, so the magnitude stays below 2^32. The next multiply by
        // 10 therefore cannot overflow 64 bits, however many digits follow.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (digits == 0) return false;
    const uint32_t low = static_cast<uint32_t>(magnitude);
    value = negative ? static_cast<uint32_t>(0u - low) : low;
    return true;
}

// Parsing stops at the first unknown argument or bad thread count and returns false with a
// message. Otherwise it returns true only when all seven paths are set; --auto and --threads are
// optional. A missing path produces false but no message.
bool parseCommandLine(int argc, const char* const* argv, CliOptions& options, std::ostream& errors) {
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty string and so falls to the unknown-argument branch.
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--xdf") {
            options.xdf = nextArgument(argc, argv, i);
        } else if (arg == "--src-bin") {
            options.srcBin = nextArgument(argc, argv, i);
        } else if (arg == "--src-lst") {
            options.srcLst = nextArgument(argc, argv, i);
        } else if (arg == "--dst-bin") {
            options.dstBin = nextArgument(argc, argv, i);
        } else if (arg == "--dst-lst") {
            options.dstLst = nextArgument(argc, argv, i);
        } else if (arg == "--out-xdf") {
            options.outXdf = nextArgument(argc, argv, i);
        } else if (arg == "--out-report") {
            options.outReport = nextArgument(argc, argv, i);
        } else if (arg == "--auto") {
            options.autoMode = true;
        } else if (arg == "--threads") {
            const std::string value = nextArgument(argc, argv, i);
            if (!parseThreadCount(value, options.threads)) {
                errors << "invalid thread count: " << value << "\n";
                return false;
            }
        } else {
            errors << "unknown arg: " << arg << "\n";
            return false;
        }
    }
    return !options.xdf.empty() && !options.srcBin.empty() && !options.srcLst.empty() && !options.dstBin.empty() &&
           !options.dstLst.empty() && !options.outXdf.empty() && !options.outReport.empty();
}

// The same parse, with complaints going to standard error.
bool parseCommandLine(int argc, const char* const* argv, CliOptions& options) {
    return parseCommandLine(argc, argv, options, std::cerr);
}
