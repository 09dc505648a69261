/*
 * Checks the command-line parser by building an argv from string vectors, running parseCommandLine
 * with an ostringstream for its messages, and comparing the filled CliOptions and the captured
 * text. kAllPaths holds the seven required path options with their values. allPathsPlus appends
 * extra arguments after them, so each test varies one thing over an otherwise valid line. The
 * tests pin down these behaviours: a missing path fails silently, an unknown argument or bad
 * thread count writes one message and ends parsing, and parseThreadCount and nextArgument handle
 * edge inputs in fixed ways.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_options.h"

namespace {

// Result of one parse: the parser's return value, the options as the parser left them, and all
// text it wrote to its error stream.
struct Parsed {
    bool valid = false;
    CliOptions options;
    std::string errors;
};

// Prepends a program name so argv[0] is never taken for an option. The c_str pointers point into
// args, which stays alive until parseCommandLine returns.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "orvelle_cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    Parsed parsed;
    std::ostringstream errors;
    // argc counts the program name, so kAllPaths alone gives 15.
    parsed.valid = parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.options, errors);
    parsed.errors = errors.str();
    return parsed;
}

// Seven option/value pairs: even indices are option names and odd indices their values, which lets
// tests drop a whole pair by stepping two at a time.
const std::vector<std::string> kAllPaths = {"--xdf",     "a.xdf",   "--src-bin",  "s.bin",   "--src-lst",
                                            "s.lst",     "--dst-bin", "d.bin",    "--dst-lst", "d.lst",
                                            "--out-xdf", "o.xdf",   "--out-report", "r.csv"};

std::vector<std::string> allPathsPlus(const std::vector<std::string>& more) {
    std::vector<std::string> args = kAllPaths;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(CliOptions, EveryPathOptionFillsItsOwnField) {
    // --auto takes no value, while "3" after --threads becomes threads = 3.
    const Parsed parsed = parse(allPathsPlus({"--auto", "--threads", "3"}));
    ASSERT_TRUE(parsed.valid);
    EXPECT_EQ(parsed.errors, "");
    EXPECT_EQ(parsed.options.xdf, "a.xdf");
    EXPECT_EQ(parsed.options.srcBin, "s.bin");
    EXPECT_EQ(parsed.options.srcLst, "s.lst");
    EXPECT_EQ(parsed.options.dstBin, "d.bin");
    EXPECT_EQ(parsed.options.dstLst, "d.lst");
    EXPECT_EQ(parsed.options.outXdf, "o.xdf");
    EXPECT_EQ(parsed.options.outReport, "r.csv");
    EXPECT_TRUE(parsed.options.autoMode);
    EXPECT_EQ(parsed.options.threads, 3u);
}

// Without --auto and --threads, autoMode stays false and threads stays 0.
TEST(CliOptions, DefaultsWithoutOptionalOptions) {
    const Parsed parsed = parse(kAllPaths);
    ASSERT_TRUE(parsed.valid);
    EXPECT_FALSE(parsed.options.autoMode);
    EXPECT_EQ(parsed.options.threads, 0u);
}

TEST(CliOptions, EachMissingPathMakesTheLineInvalidWithoutMessage) {
    // Each step removes one option together with its value, e.g. drop 0 erases "--xdf" and
    // "a.xdf".
    for (size_t drop = 0; drop < kAllPaths.size(); drop += 2) {
        std::vector<std::string> args = kAllPaths;
        const std::string name = args[drop];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(drop), args.begin() + static_cast<std::ptrdiff_t>(drop + 2));
        const Parsed parsed = parse(args);
        EXPECT_FALSE(parsed.valid) << "without " << name;
        // A missing path is signalled by the return value alone; nothing is written to the error
        // stream.
        EXPECT_EQ(parsed.errors, "") << "without " << name;
    }
}

TEST(CliOptions, EmptyPathValueIsMissing) {
    std::vector<std::string> args = kAllPaths;
    // An empty string given as the --xdf value counts as no value, and an empty command line is
    // likewise invalid and silent.
    args[1] = "";
    EXPECT_FALSE(parse(args).valid);
    EXPECT_FALSE(parse({}).valid);
    EXPECT_EQ(parse({}).errors, "");
}

TEST(CliOptions, PathOptionValues) {
    struct Case {
        std::vector<std::string> extra;  // after every path option
        std::string xdf;
        bool autoMode;
        bool valid;
    };
    const Case cases[] = {
        // A repeated option overwrites the earlier value.
        {{"--xdf", "b.xdf"}, "b.xdf", false, true},
        {{"--xdf", "b.xdf", "--xdf", "c.xdf"}, "c.xdf", false, true},
        // The argument after a path option is its value, whatever it looks like.
        {{"--xdf", "--auto"}, "--auto", false, true},
        {{"--xdf", "--threads", "--auto"}, "--threads", true, true},
        // The last argument: nothing to take, the field becomes empty.
        {{"--xdf"}, "", false, false},
        {{"--auto", "--xdf"}, "", true, false},
    };
    // The extra arguments come after all seven paths, so only the trailing --xdf handling varies;
    // c.extra.back() labels each failure.
    for (const Case& c : cases) {
        const Parsed parsed = parse(allPathsPlus(c.extra));
        EXPECT_EQ(parsed.valid, c.valid) << c.extra.back();
        EXPECT_EQ(parsed.options.xdf, c.xdf) << c.extra.back();
        EXPECT_EQ(parsed.options.autoMode, c.autoMode) << c.extra.back();
        EXPECT_EQ(parsed.errors, "") << c.extra.back();
    }
}

TEST(CliOptions, UnknownArgumentsStopAtOnce) {
    // Each case is close to a valid option but differs in dashes, case or a joined value, or is a
    // bare value or an empty string; none is accepted.
    const std::string cases[] = {"-xdf", "--XDF", "--xdf=a.xdf", "--help", "-h", "", "a.xdf", "--auto=1", "--Threads"};
    for (const std::string& arg : cases) {
        // Later arguments, even a bad thread count, are not looked at.
        const Parsed parsed = parse(allPathsPlus({arg, "--threads", "abc"}));
        EXPECT_FALSE(parsed.valid) << arg;
        // Exactly one message is expected, because the "--threads abc" that follows would
        // otherwise add an invalid-thread-count line.
        EXPECT_EQ(parsed.errors, "unknown arg: " + arg + "\n");
    }
    // With the unknown argument first, the later --xdf is never read, so xdf stays empty.
    const Parsed first = parse({"--bogus", "--xdf", "a.xdf"});
    EXPECT_EQ(first.errors, "unknown arg: --bogus\n");
    EXPECT_EQ(first.options.xdf, "");
}

TEST(CliOptions, ThreadValues) {
    struct Case {
        std::string text;
        bool valid;
        uint32_t threads;
    };
    // Expectations: leading whitespace and a sign are accepted, and digits stop at the first
    // non-digit, so "0x10" gives 0 and "1e3" gives 1. Negative values wrap modulo 2^32, e.g. -1
    // gives 4294967295 and -4294967295 gives 1. A magnitude beyond 32 bits, or no leading digit,
    // fails.
    const Case cases[] = {
        {"0", true, 0},
        {"8", true, 8},
        {" 12", true, 12},
        {"\t\n5", true, 5},
        {"+7", true, 7},
        {"12abc", true, 12},
        {"3 4", true, 3},
        {"0008", true, 8},
        {"000000000000000000004", true, 4},
        {"4294967295", true, 4294967295u},
        {"-1", true, 4294967295u},
        {"-4294967295", true, 1},
        {"4294967296", false, 0},
        {"-4294967296", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"0x10", true, 0},
        {"--auto", false, 0},
        {"1e3", true, 1},
    };
    for (const Case& c : cases) {
        // 77 is a sentinel: a failed parse must leave the output untouched.
        uint32_t value = 77;
        EXPECT_EQ(parseThreadCount(c.text, value), c.valid) << "'" << c.text << "'";
        EXPECT_EQ(value, c.valid ? c.threads : 77u) << "'" << c.text << "'";

        // The same text through the full parser must agree, and its failure message repeats the
        // text verbatim.
        const Parsed parsed = parse(allPathsPlus({"--threads", c.text}));
        EXPECT_EQ(parsed.valid, c.valid) << "'" << c.text << "'";
        EXPECT_EQ(parsed.errors, c.valid ? "" : "invalid thread count: " + c.text + "\n") << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_EQ(parsed.options.threads, c.threads) << "'" << c.text << "'";
        }
    }
}

TEST(CliOptions, ThreadsAsLastArgumentIsInvalid) {
    // A trailing --threads is read as an empty value, so the message ends right after the colon.
    const Parsed parsed = parse(allPathsPlus({"--threads"}));
    EXPECT_FALSE(parsed.valid);
    EXPECT_EQ(parsed.errors, "invalid thread count: \n");
}

TEST(CliOptions, NextArgumentAdvancesOnlyWhenOneIsLeft) {
    // With argc 3, nextArgument returns argv[index + 1] and advances only when that element
    // exists. Index 0 gives "one" and becomes 1, while index 2 or 5 returns empty and stays put.
    const char* argv[] = {"prog", "one", "two"};
    struct Case {
        int index;
        std::string value;
        int indexAfter;
    };
    const Case cases[] = {{0, "one", 1}, {1, "two", 2}, {2, "", 2}, {5, "", 5}};
    for (const Case& c : cases) {
        int index = c.index;
        EXPECT_EQ(nextArgument(3, argv, index), c.value) << c.index;
        EXPECT_EQ(index, c.indexAfter) << c.index;
    }
}

} // namespace
