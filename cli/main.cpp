// orvelle_cli: runs one port from the command line, writes the ported
// definition and the report, and prints the confidence summary.
#include <exception>
#include <iostream>
#include <string>

#include "cli_options.h"
#include "cli_output.h"
#include "output/ported_xdf.h"
#include "output/report_csv.h"
#include "port/port.h"

namespace {

int runCli(const CliOptions& options) {
    writeFlushedLines(std::cout, bannerText(hardwareThreadCount()));

    PortInputs inputs;
    inputs.xdfPath = options.xdf;
    inputs.srcBinPath = options.srcBin;
    inputs.srcListingPath = options.srcLst;
    inputs.dstBinPath = options.dstBin;
    inputs.dstListingPath = options.dstLst;
    inputs.threads = options.threads;
    PortResult result = runPort(inputs, logToConsole);

    const uint32_t updated = writePortedXdf(result, options.outXdf);
    writeReportCsv(result, options.outReport);
    writeFlushedLines(std::cout, wroteLine(options.outXdf, updated, options.outReport));

    writeFlushedLines(std::cout, confidenceSummaryText(result));
    const std::string unresolved = unresolvedListText(result);
    writeFlushedLines(std::cout, unresolved);
    if (!unresolved.empty() && !options.autoMode) writeFlushedLines(std::cout, closingHintText());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "orvelle_cli";
    CliOptions options;
    if (!parseCommandLine(argc, argv, options)) {
        std::cerr << usageText(program) << std::flush;
        return 1;
    }
    // A failed port or write ends the program without the summary; the lines
    // logged before it are already on the console.
    try {
        return runCli(options);
    } catch (const std::exception& failure) {
        std::cout << std::flush;
        std::cerr << "error: " << failure.what() << "\n" << std::flush;
    } catch (...) {
        std::cout << std::flush;
        std::cerr << "error: unknown error\n" << std::flush;
    }
    return 2;
}
