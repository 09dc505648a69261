// The console program as a user runs it: standard output, standard error,
// exit code, and which files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "cli_output.h"
#include "listing_fit_fixtures.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

using testsupport::ProcessOutput;
using testsupport::TempDir;

// Three items with three unique addresses. The function's axis is at 0x30, the table is at 0x2C40
// with its x axis at 0x1A0, and the constant is at 0x1a0. Written in upper and lower hex, 0x1A0
// and 0x1a0 are the same address shared by two items. The table title uses XML entities for its
// quotes.
const char* const kDefinition =
    "<?xml version=\"1.0\"?>\n"
    "<XDFFORMAT version=\"1.60\">\n"
    "  <XDFHEADER><deftitle>Fixture</deftitle></XDFHEADER>\n"
    "  <XDFFUNCTION uniqueid=\"0x3\"><title>Sensor</title>\n"
    "    <XDFAXIS id=\"x\"><EMBEDDEDDATA mmedaddress=\"0x30\" /></XDFAXIS></XDFFUNCTION>\n"
    "  <XDFTABLE uniqueid=\"0x1\"><title>Base &quot;map&quot;</title>\n"
    "    <EMBEDDEDDATA mmedaddress=\"0x2C40\" mmedrowcount=\"4\" mmedcolcount=\"4\" />\n"
    "    <XDFAXIS id=\"x\"><EMBEDDEDDATA mmedaddress=\"0x1A0\" mmedcolcount=\"4\" /></XDFAXIS></XDFTABLE>\n"
    "  <XDFCONSTANT uniqueid=\"0x2\"><title>Rev limit</title>\n"
    "    <EMBEDDEDDATA mmedaddress=\"0x1a0\" mmedelementsizebits=\"16\" /></XDFCONSTANT>\n"
    "</XDFFORMAT>\n";

// With empty listings and images nothing can be resolved, whatever passes the engine runs.
const char* const kUnresolvedTail =
    "\n=== Confidence summary (3 unique addresses) ===\n"
    "  UNRESOLVED: 3\n"
    "\n3 address(es) could not be reconciled automatically:\n"
    "  0x30  XDFFUNCTION  \"Sensor\"\n"
    "  0x1a0  XDFTABLE  \"Base \"map\"\"\n"
    "  0x1a0  XDFCONSTANT  \"Rev limit\"\n"
    "  0x2c40  XDFTABLE  \"Base \"map\"\"\n";

// Expected only when addresses stay unresolved and --auto was not given.
const char* const kHint = "\nConsider using the GUI (orvelle_gui.exe) to review these manually.\n";

// The seven required paths, in the order arguments() emits them.
struct Paths {
    std::string xdf, srcBin, srcLst, dstBin, dstLst, outXdf, outReport;
};

// A complete valid command line, with each option followed by its path.
std::vector<std::string> arguments(const Paths& p) {
    return {"--xdf", p.xdf, "--src-bin", p.srcBin, "--src-lst", p.srcLst, "--dst-bin", p.dstBin,
            "--dst-lst", p.dstLst, "--out-xdf", p.outXdf, "--out-report", p.outReport};
}

std::vector<std::string> plus(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

class CliProgram : public ::testing::Test {
protected:
    // Unless ORVELLE_CLI_EXE is defined at build time, every test in this fixture is skipped, and
    // run returns an empty ProcessOutput.
    void SetUp() override {
#ifndef ORVELLE_CLI_EXE
        GTEST_SKIP() << "the console program is not part of this build";
#endif
    }

    ProcessOutput run(const std::vector<std::string>& args) {
#ifdef ORVELLE_CLI_EXE
        return testsupport::runProcess(ORVELLE_CLI_EXE, args, dir);
#else
        (void)args;
        return ProcessOutput();
#endif
    }

    // A port of empty listings and images over the three-item definition.
    Paths emptyInputs(const char* definition = kDefinition) {
        // Every input lives in the temporary directory. The four listings and images are empty
        // files, so they open but give the engine nothing to match.
        Paths p;
        p.xdf = dir.file("src.xdf");
        p.srcBin = dir.file("src.bin");
        p.srcLst = dir.file("src.lst");
        p.dstBin = dir.file("dst.bin");
        p.dstLst = dir.file("dst.lst");
        p.outXdf = dir.file("ported.xdf");
        p.outReport = dir.file("report.csv");
        testsupport::writeFile(p.xdf, definition);
        for (const std::string* path : {&p.srcBin, &p.srcLst, &p.dstBin, &p.dstLst}) testsupport::writeFile(*path, "");
        return p;
    }

    Paths samplePaths() {
        // Inputs come from the sample folder in the source tree, and only the outputs go to the
        // temporary directory, so runs never write over the samples.
        Paths p;
        p.xdf = testsupport::sourcePath("examples/sample/src.xdf");
        p.srcBin = testsupport::sourcePath("examples/sample/src.bin");
        p.srcLst = testsupport::sourcePath("examples/sample/src.lst");
        p.dstBin = testsupport::sourcePath("examples/sample/dst.bin");
        p.dstLst = testsupport::sourcePath("examples/sample/dst.lst");
        p.outXdf = dir.file("ported.xdf");
        p.outReport = dir.file("report.csv");
        return p;
    }

    // Computed in the test process, so it matches the child's banner only when both report the
    // same hardware thread count.
    std::string banner() const { return bannerText(hardwareThreadCount()); }

    // What follows the "[6/6]" line, checking that the banner and the port's
    // log came before it.
    std::string tailAfterWrote(const ProcessOutput& output, const Paths& p) {
        // The trailing " (" ties the match to the start of the address count on the completion
        // line.
        const std::string wrote = "[6/6] Wrote " + p.outXdf + " (";
        const size_t at = output.out.find(wrote);
        EXPECT_NE(at, std::string::npos) << output.out;
        // Returns empty after the failed expectation, so the caller's comparison fails too instead
        // of slicing from npos.
        if (at == std::string::npos) return std::string();
        // Output must start with the banner immediately followed by "[1/6]"; 5 is the length of
        // that tag.
        EXPECT_EQ(output.out.compare(0, banner().size() + 5, banner() + "[1/6]"), 0) << output.out;
        const size_t end = output.out.find('\n', at);
        // Everything after the newline that ends the [6/6] line: the summary, any unresolved list
        // and the hint.
        return output.out.substr(end + 1);
    }

    // A fresh temporary directory for each test, so existence checks on outputs see only this
    // test's files.
    TempDir dir;
};

TEST_F(CliProgram, InvalidCommandLinesPrintUsageOnly) {
    const Paths p = emptyInputs();
    const std::vector<std::string> all = arguments(p);
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string firstLine;  // before the usage; empty for none
    };
    // firstLine is the parser's own message. --help is not special: it is reported as an unknown
    // argument like any other.
    std::vector<Case> cases = {
        {"no arguments", {}, ""},
        {"--xdf last", plus(std::vector<std::string>(all.begin() + 2, all.end()), {"--xdf"}), ""},
        {"single dash", plus(all, {"-xdf", "a.xdf"}), "unknown arg: -xdf\n"},
        {"upper case", plus(all, {"--XDF", "a.xdf"}), "unknown arg: --XDF\n"},
        {"joined value", plus(all, {"--xdf=a.xdf"}), "unknown arg: --xdf=a.xdf\n"},
        {"help", {"--help"}, "unknown arg: --help\n"},
        {"empty argument", plus(all, {""}), "unknown arg: \n"},
        {"threads last", plus(all, {"--threads"}), "invalid thread count: \n"},
        {"threads without digits", plus(all, {"--threads", "many"}), "invalid thread count: many\n"},
        {"threads beyond 32 bits", plus(all, {"--threads", "4294967296"}), "invalid thread count: 4294967296\n"},
    };
    // Adds one case per required option, dropping that option and its value; these print the usage
    // alone.
    for (size_t drop = 0; drop < all.size(); drop += 2) {
        std::vector<std::string> args = all;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(drop), args.begin() + static_cast<std::ptrdiff_t>(drop + 2));
        cases.push_back({"without " + all[drop], args, ""});
    }
    for (const Case& c : cases) {
        const ProcessOutput output = run(c.args);
        // A rejected command line exits with 1, leaves standard output empty, and prints the usage
        // on standard error, built from the program path the runner reports.
        EXPECT_EQ(output.exitCode, 1) << c.what;
        EXPECT_EQ(output.out, "") << c.what;
        EXPECT_EQ(output.err, c.firstLine + usageText(output.program)) << c.what;
        // Nothing is written when the command line is rejected.
        EXPECT_FALSE(exists(p.outXdf)) << c.what;
        EXPECT_FALSE(exists(p.outReport)) << c.what;
    }
}

TEST_F(CliProgram, UnresolvedAddressesAreListedWithTheHint) {
    const Paths p = emptyInputs();
    // Empty inputs leave all three unique addresses unresolved, so the tail is the full summary,
    // the list and the hint.
    const ProcessOutput output = run(arguments(p));
    ASSERT_EQ(output.exitCode, 0) << output.err;
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(tailAfterWrote(output, p), std::string(kUnresolvedTail) + kHint);
    EXPECT_NE(output.out.find("[6/6] Wrote " + p.outXdf + " (0 addresses updated) and " + p.outReport + "\n"),
              std::string::npos);
    EXPECT_TRUE(exists(p.outXdf));
    // Only the report's header prefix is checked: rfind at position 0 tests that the file starts
    // with it.
    EXPECT_EQ(testsupport::readFile(p.outReport).rfind("tag,uniqueid,title,category,axis,src_address,dst_address,", 0),
              0u);
}

TEST_F(CliProgram, AutoModeLeavesOutTheHint) {
    const Paths p = emptyInputs();
    // The same run with --auto gives the same tail without the hint.
    const ProcessOutput output = run(plus(arguments(p), {"--auto"}));
    ASSERT_EQ(output.exitCode, 0) << output.err;
    EXPECT_EQ(tailAfterWrote(output, p), kUnresolvedTail);
}

TEST_F(CliProgram, NothingUnresolvedEndsWithTheSummary) {
    // A definition with no items gives a zero-address summary, with neither list nor hint, whether
    // or not --auto is given.
    const Paths p = emptyInputs("<XDFFORMAT><XDFHEADER><deftitle>Empty</deftitle></XDFHEADER></XDFFORMAT>");
    for (const bool autoMode : {false, true}) {
        const ProcessOutput output = run(autoMode ? plus(arguments(p), {"--auto"}) : arguments(p));
        ASSERT_EQ(output.exitCode, 0) << output.err;
        EXPECT_EQ(tailAfterWrote(output, p), "\n=== Confidence summary (0 unique addresses) ===\n") << autoMode;
    }
}

TEST_F(CliProgram, RepeatedOptionUsesTheLastValue) {
    const Paths p = emptyInputs();
    // The leading --xdf names a file that does not exist. The later --xdf from arguments(p)
    // replaces it, so the run succeeds.
    const ProcessOutput output = run(plus({"--xdf", dir.file("missing.xdf")}, arguments(p)));
    EXPECT_EQ(output.exitCode, 0) << output.err;
    EXPECT_EQ(tailAfterWrote(output, p), std::string(kUnresolvedTail) + kHint);
}

TEST_F(CliProgram, FailuresEndWithErrorAndExitCodeTwo) {
    struct Case {
        std::string what;
        std::string error;        // the line on standard error
        bool portLogged;          // the port's first line came before the failure
        bool xdfWritten;
    };
    const Paths good = emptyInputs();
    // Copies the good paths and replaces one field through a pointer to member, so each case
    // differs from a working run in one path only.
    auto with = [&good](std::string Paths::*field, const std::string& value) {
        Paths p = good;
        p.*field = value;
        return p;
    };
    // This folder is never created, so output files inside it cannot be opened.
    const std::string missingFolder = dir.file("no-such-folder");
    // Stages fail in a fixed order. Listings and the destination image fail before the "[1/6]"
    // line, and the definition fails after it. The ported file fails before any output, and the
    // report fails after the ported file is written.
    const std::vector<std::pair<Paths, Case>> cases = {
        {with(&Paths::srcLst, dir.file("absent.lst")),
         {"source listing", "error: cannot open listing: " + dir.file("absent.lst") + "\n", false, false}},
        {with(&Paths::dstLst, dir.file("absent-dst.lst")),
         {"destination listing", "error: cannot open listing: " + dir.file("absent-dst.lst") + "\n", false, false}},
        {with(&Paths::dstBin, dir.file("absent.bin")),
         {"destination image", "error: cannot open bin: " + dir.file("absent.bin") + "\n", false, false}},
        {with(&Paths::xdf, dir.file("absent.xdf")),
         {"definition", "error: cannot open XML file: " + dir.file("absent.xdf") + "\n", true, false}},
        {with(&Paths::outXdf, missingFolder + "/ported.xdf"),
         {"ported output", "error: cannot open output file: " + missingFolder + "/ported.xdf\n", true, false}},
        {with(&Paths::outReport, missingFolder + "/report.csv"),
         {"report output", "error: cannot open output file: " + missingFolder + "/report.csv\n", true, true}},
    };
    for (const auto& pair : cases) {
        const Paths& p = pair.first;
        const Case& c = pair.second;
        std::error_code ignored;
        // Outputs left by an earlier case are removed, so the existence checks reflect this run
        // only.
        std::filesystem::remove(good.outXdf, ignored);
        std::filesystem::remove(good.outReport, ignored);
        const ProcessOutput output = run(arguments(p));
        EXPECT_EQ(output.exitCode, 2) << c.what;
        EXPECT_EQ(output.err, c.error) << c.what;
        if (c.portLogged) {
            EXPECT_EQ(output.out.compare(0, banner().size() + 5, banner() + "[1/6]"), 0) << c.what;
        } else {
            // When the failure comes before the port starts, standard output holds the banner and
            // nothing else.
            EXPECT_EQ(output.out, banner()) << c.what;
        }
        EXPECT_EQ(output.out.find("[6/6]"), std::string::npos) << c.what;
        EXPECT_EQ(output.out.find("=== Confidence summary"), std::string::npos) << c.what;
        EXPECT_EQ(exists(good.outXdf), c.xdfWritten) << c.what;
        // The report never exists after a failure, even when the ported file was written.
        EXPECT_FALSE(exists(good.outReport)) << c.what;
    }
}

TEST_F(CliProgram, DefinitionFailuresCarryTheEngineText) {
    struct Case {
        std::string definition;
        std::string error;
    };
    // A lower-case root, an empty address, and an address wider than 32 bits; the engine's own
    // message is printed after "error: ".
    const Case cases[] = {
        {"<xdfformat><XDFTABLE><EMBEDDEDDATA mmedaddress=\"0x10\" /></XDFTABLE></xdfformat>",
         "error: no XDFFORMAT root found in XDF\n"},
        {"<XDFFORMAT><XDFTABLE><EMBEDDEDDATA mmedaddress=\"\" /></XDFTABLE></XDFFORMAT>",
         "error: invalid stoul argument\n"},
        {"<XDFFORMAT><XDFTABLE><EMBEDDEDDATA mmedaddress=\"0x123456789\" /></XDFTABLE></XDFFORMAT>",
         "error: stoul argument out of range\n"},
    };
    for (const Case& c : cases) {
        const Paths p = emptyInputs(c.definition.c_str());
        const ProcessOutput output = run(arguments(p));
        // Definition errors exit with 2 like the other failures and leave no ported file.
        EXPECT_EQ(output.exitCode, 2) << c.definition;
        EXPECT_EQ(output.err, c.error) << c.definition;
        EXPECT_FALSE(exists(p.outXdf)) << c.definition;
    }
}

TEST_F(CliProgram, ThreadCountDoesNotChangeThePort) {
    const Paths p = samplePaths();
    // A run with the default thread count sets the reference log and output files.
    const ProcessOutput reference = run(arguments(p));
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const std::string portedXdf = testsupport::readFile(p.outXdf);
    const std::string report = testsupport::readFile(p.outReport);
    ASSERT_FALSE(portedXdf.empty());
    ASSERT_FALSE(report.empty());

    // The summary accounts for every unique address.
    const std::string tail = tailAfterWrote(reference, p);
    // Reads the declared unique-address count from the summary header. It then sums the counts on
    // the indented "label: n" lines until the first line that is neither.
    std::istringstream lines(tail);
    std::string line;
    size_t declared = 0, counted = 0;
    const std::string headerStart = "=== Confidence summary (";
    bool inSummary = false;
    while (std::getline(lines, line)) {
        if (line.rfind(headerStart, 0) == 0) {
            // stoul stops at the first non-digit, so it reads only the number before " unique".
            declared = std::stoul(line.substr(headerStart.size()));
            // Rebuilding the header from the parsed number checks its exact wording.
            EXPECT_EQ(line, headerStart + std::to_string(declared) + " unique addresses) ===");
            inSummary = true;
        } else if (inSummary && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line.rfind(": ") != std::string::npos) {
            counted += std::stoul(line.substr(line.rfind(": ") + 2));
        } else if (inSummary) {
            // Any other line ends the summary, such as the blank line that opens the unresolved
            // list.
            break;
        }
    }
    EXPECT_GT(declared, 0u);
    // The label counts must add up to the header's total.
    EXPECT_EQ(counted, declared);

    // Thread counts 1, 0 and 8 must reproduce the reference log, apart from step times, and
    // byte-identical files.
    for (const char* threads : {"1", "0", "8"}) {
        // The reference files are removed so that each run must write its own outputs.
        std::filesystem::remove(p.outXdf);
        std::filesystem::remove(p.outReport);
        const ProcessOutput output = run(plus(arguments(p), {"--threads", threads}));
        ASSERT_EQ(output.exitCode, 0) << threads << output.err;
        EXPECT_EQ(testsupport::withoutStepTimes(output.out), testsupport::withoutStepTimes(reference.out)) << threads;
        EXPECT_EQ(testsupport::readFile(p.outXdf), portedXdf) << threads;
        EXPECT_EQ(testsupport::readFile(p.outReport), report) << threads;
    }
}

// A listing that does not describe its image ends the port before anything is
// written: outputs left from an earlier port stay as they were. One that does
// only in part is named right after the "[1/6]" line, and the port goes on.
TEST_F(CliProgram, ListingsThatDoNotFitTheirImagesFailOrWarn) {
    for (const fitfixtures::FitCase& c : fitfixtures::fitCases(dir)) {
        Paths p = samplePaths();
        p.xdf = c.files.xdf;
        p.srcBin = c.files.srcBin;
        p.srcLst = c.files.srcLst;
        p.dstBin = c.files.dstBin;
        p.dstLst = c.files.dstLst;
        // A non-empty error marks a listing that does not fit. Such cases run twice: once with no
        // outputs present and once over earlier outputs.
        if (!c.error.empty()) {
            for (const bool earlierOutputs : {false, true}) {
                SCOPED_TRACE(c.what + (earlierOutputs ? ", over earlier outputs" : ""));
                std::error_code ignored;
                std::filesystem::remove(p.outXdf, ignored);
                std::filesystem::remove(p.outReport, ignored);
                if (earlierOutputs) {
                    // Placeholder contents show whether a failed run overwrote the files.
                    testsupport::writeFile(p.outXdf, "earlier definition");
                    testsupport::writeFile(p.outReport, "earlier report");
                }
                const ProcessOutput output = run(arguments(p));
                EXPECT_EQ(output.exitCode, 2);
                EXPECT_EQ(output.err, "error: " + c.error + "\n");
                ASSERT_EQ(output.out.compare(0, banner().size() + 5, banner() + "[1/6]"), 0) << output.out;
                // The only newline after the banner is the last character, so output ends with the
                // "[1/6]" line.
                EXPECT_EQ(output.out.find('\n', banner().size()), output.out.size() - 1) << output.out;
                // Files exist afterwards only if they existed before, and then keep their old
                // contents.
                EXPECT_EQ(exists(p.outXdf), earlierOutputs);
                EXPECT_EQ(exists(p.outReport), earlierOutputs);
                if (earlierOutputs) {
                    EXPECT_EQ(testsupport::readFile(p.outXdf), "earlier definition");
                    EXPECT_EQ(testsupport::readFile(p.outReport), "earlier report");
                }
            }
            continue;
        }
        SCOPED_TRACE(c.what);
        std::string firstOut;
        // A partial fit must warn in the same place at every thread count.
        for (const char* threads : {"1", "2", "8"}) {
            const ProcessOutput output = run(plus(arguments(p), {"--auto", "--threads", threads}));
            ASSERT_EQ(output.exitCode, 0) << output.err;
            EXPECT_EQ(output.err, "");
            const size_t step = output.out.find("[1/6] ");
            ASSERT_NE(step, std::string::npos) << output.out;
            const size_t next = output.out.find('\n', step) + 1;
            // The warning fills the line right after "[1/6]" and is followed by "[2/6] "; the 7
            // covers the newline plus that six-character tag.
            EXPECT_EQ(output.out.compare(next, c.warning.size() + 7, c.warning + "\n[2/6] "), 0) << output.out;
            EXPECT_NE(output.out.find("[6/6] Wrote " + p.outXdf + " ("), std::string::npos);
            // The first run's log, with step times removed, is the reference for the other thread
            // counts.
            if (firstOut.empty()) firstOut = testsupport::withoutStepTimes(output.out);
            EXPECT_EQ(testsupport::withoutStepTimes(output.out), firstOut) << threads;
        }
    }
}

} // namespace
