// The README's usage section: its example command line, run on the sample,
// must port exactly as the same options written out here do.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_support.h"

namespace {

using testsupport::ProcessOutput;
using testsupport::TempDir;

// The heading that documentedCommand looks for. It must match a whole README line exactly, and a
// line break must come before it, so the section cannot be the README's very first line.
const char* const kSection = "## Porting your own files";

// What the README shows for its example: the command split into words, and the folders its mkdir
// -p lines create. The test uses these folders to check that each output path's folder is made
// first.
struct DocumentedCommand {
    std::vector<std::string> words;    // the console program's command line, program first
    std::set<std::string> madeFolders; // folders of its "mkdir -p" lines
};

// The first indented code block of the section that runs orvelle_cli, with
// its continuation lines joined.
DocumentedCommand documentedCommand(const std::string& readme) {
    DocumentedCommand command;
    const size_t start = readme.find(std::string("\n") + kSection + "\n");
    // A missing heading leaves words empty, so the ASSERT_GE in the test fails and names the
    // section instead of running anything.
    if (start == std::string::npos) return command;
    // Starting one past the newline makes the first getline read the heading itself, which is
    // dropped before the loop.
    std::istringstream lines(readme.substr(start + 1));
    std::string line, joined;
    bool inBlock = false;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // The next second-level heading ends the section, even in the middle of a block.
        if (line.rfind("## ", 0) == 0) break;
        // Code lines are those indented four spaces. Once a block has started, the first other
        // line ends the scan, blank lines included, so only the section's first code block is
        // read.
        const bool code = line.rfind("    ", 0) == 0;
        if (!code) {
            if (inBlock) break;
            continue;
        }
        inBlock = true;
        std::string text = line.substr(4);
        // A mkdir -p line only records its folder, the text after the nine-character prefix, and
        // never becomes part of the command.
        if (text.rfind("mkdir -p ", 0) == 0) {
            command.madeFolders.insert(text.substr(9));
            continue;
        }
        const bool continued = !text.empty() && text.back() == '\\';
        if (continued) text.pop_back();
        if (!joined.empty() || text.find("orvelle_cli ") != std::string::npos) joined += text + " ";
        if (!continued && !joined.empty()) break;
    }
    std::istringstream words(joined);
    // Words are split at any whitespace, which also drops the indentation of the joined
    // continuation lines.
    for (std::string word; words >> word;) command.words.push_back(word);
    return command;
}

// Options whose values are paths. Inputs are resolved in the source tree and outputs are placed
// under the test's temporary folder; any other option's value is passed on as written.
const std::vector<std::string> kInputOptions = {"--xdf", "--src-bin", "--src-lst", "--dst-bin", "--dst-lst"};
const std::vector<std::string> kOutputOptions = {"--out-xdf", "--out-report"};

// Without ORVELLE_CLI_EXE this returns a default ProcessOutput; in that build the test skips
// before calling it.
ProcessOutput runCli(const std::vector<std::string>& args, const TempDir& dir) {
#ifdef ORVELLE_CLI_EXE
    return testsupport::runProcess(ORVELLE_CLI_EXE, args, dir);
#else
    (void)args;
    (void)dir;
    return ProcessOutput();
#endif
}

TEST(ReadmeUsage, DocumentedCommandPortsTheSample) {
#ifndef ORVELLE_CLI_EXE
    GTEST_SKIP() << "the console program is not part of this build";
#endif
    const DocumentedCommand command = documentedCommand(testsupport::readFile(testsupport::sourcePath("README.md")));
    ASSERT_GE(command.words.size(), 2u) << "no orvelle_cli command line under \"" << kSection << "\"";
    // Only the file name of the first word is checked, so the README may put a folder in front of
    // the program.
    EXPECT_EQ(std::filesystem::path(command.words[0]).filename().string(), "orvelle_cli");

    // Every option once, each path option with its value.
    std::map<std::string, std::string> values;
    std::multiset<std::string> seen;
    // Every word after the program goes into seen. Each word except --auto also takes the
    // following word as its value, which is then skipped, so values never enter seen and a
    // repeated option appears twice there and fails the comparison.
    for (size_t i = 1; i < command.words.size(); ++i) {
        const std::string& word = command.words[i];
        seen.insert(word);
        if (word != "--auto" && i + 1 < command.words.size()) values[word] = command.words[++i];
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"--xdf", "--src-bin", "--src-lst", "--dst-bin", "--dst-lst",
                                                "--out-xdf", "--out-report", "--auto", "--threads"}));

    // Inputs are read from the source tree, outputs written below a fresh folder.
    TempDir dir;
    // Only path options get an entry here; the rebuilt command uses this map to decide which
    // values to replace.
    std::map<std::string, std::string> mapped;
    for (const std::string& option : kInputOptions) {
        ASSERT_TRUE(values.count(option)) << option;
        mapped[option] = testsupport::sourcePath(values[option]);
    }
    for (const std::string& option : kOutputOptions) {
        ASSERT_TRUE(values.count(option)) << option;
        // The README's output path, relative to its working folder. Its parent, written with
        // forward slashes, has to be one of the README's mkdir -p folders, and the test creates
        // the same folder below dir itself.
        const std::filesystem::path relative(values[option]);
        if (relative.has_parent_path()) {
            EXPECT_TRUE(command.madeFolders.count(relative.parent_path().generic_string()))
                << "the README makes no folder for " << values[option];
        }
        const std::filesystem::path target = dir.path / relative;
        std::filesystem::create_directories(target.parent_path());
        mapped[option] = target.string();
    }
    std::vector<std::string> documented;
    // Rebuilds the README's command in its own order. Each path option's value is swapped for its
    // mapped path, and --auto, --threads and the thread value are copied as written.
    for (size_t i = 1; i < command.words.size(); ++i) {
        const std::string& word = command.words[i];
        documented.push_back(word);
        if (mapped.count(word) && i + 1 < command.words.size()) {
            documented.push_back(mapped[word]);
            ++i;
        }
    }
    const ProcessOutput output = runCli(documented, dir);
    ASSERT_EQ(output.exitCode, 0) << output.err;
    // A successful run must also write nothing to standard error.
    EXPECT_EQ(output.err, "");
    // Both results are kept in memory because the reference run writes to the same paths.
    const std::string portedXdf = testsupport::readFile(mapped["--out-xdf"]);
    const std::string report = testsupport::readFile(mapped["--out-report"]);
    EXPECT_NE(portedXdf.find("[PORTED] "), std::string::npos);
    EXPECT_EQ(report.rfind("tag,uniqueid,title,category,axis,src_address,dst_address,", 0), 0u);

    // The same port with the sample's files named here, in their roles.
    std::filesystem::remove(mapped["--out-xdf"]);
    std::filesystem::remove(mapped["--out-report"]);
    // The reference names the sample's files directly and gives no --threads. Equal results
    // therefore show that the README's paths fill the right roles and that its thread setting
    // leaves the output unchanged.
    const ProcessOutput reference = runCli(
        {"--xdf", testsupport::sourcePath("examples/sample/src.xdf"), "--src-bin",
         testsupport::sourcePath("examples/sample/src.bin"), "--src-lst",
         testsupport::sourcePath("examples/sample/src.lst"), "--dst-bin",
         testsupport::sourcePath("examples/sample/dst.bin"), "--dst-lst",
         testsupport::sourcePath("examples/sample/dst.lst"), "--out-xdf", mapped["--out-xdf"], "--out-report",
         mapped["--out-report"], "--auto"},
        dir);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    EXPECT_EQ(testsupport::withoutStepTimes(output.out), testsupport::withoutStepTimes(reference.out));
    EXPECT_EQ(portedXdf, testsupport::readFile(mapped["--out-xdf"]));
    EXPECT_EQ(report, testsupport::readFile(mapped["--out-report"]));
}

} // namespace
