// A whole port on tiny arbitrary inputs. The input is cut at each "\n--\n" into
// up to five files: XDF, source image, source listing, destination image,
// destination listing.
#include <stdexcept>

#include "fuzz_support.h"
#include "port.h"
#include "report_csv.h"

namespace {

size_t reportRows(const std::string& csv) {
    size_t rows = 0;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        if (csv[i] == '"') quoted = !quoted;
        else if (!quoted && csv[i] == '\n') ++rows;
    }
    return rows;
}

bool expectedFailure(const std::string& what) {
    return what == "no XDFFORMAT root found in XDF" || what == "invalid stoul argument" ||
           what == "stoul argument out of range";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return -1;
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::string parts[5];
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        size_t cut = i < 4 ? all.find("\n--\n", start) : std::string::npos;
        if (cut == std::string::npos) {
            parts[i] = all.substr(std::min(start, all.size()));
            start = all.size();
        } else {
            parts[i] = all.substr(start, cut - start);
            start = cut + 4;
        }
    }
    static const char* const names[5] = {"in.xdf", "src.bin", "src.lst", "dst.bin", "dst.lst"};
    std::string paths[5];
    for (int i = 0; i < 5; ++i)
        paths[i] = fuzzsupport::writeScratch(names[i], reinterpret_cast<const uint8_t*>(parts[i].data()),
                                             parts[i].size());
    PortInputs inputs;
    inputs.xdfPath = paths[0];
    inputs.srcBinPath = paths[1];
    inputs.srcListingPath = paths[2];
    inputs.dstBinPath = paths[3];
    inputs.dstListingPath = paths[4];
    inputs.threads = 2;
    try {
        PortResult result = runPort(inputs, LogCallback());
        size_t entries = 0;
        for (const XdfItem& item : result.items) entries += item.entries.size();
        if (result.results.size() != result.uniqueAddresses.size()) fuzzsupport::finding("one record per address");
        for (const auto& kv : result.results)
            if (kv.second.confidence > 9) fuzzsupport::finding("confidence code out of range");
        if (reportRows(formatReportCsv(result)) != entries + 1) fuzzsupport::finding("one report row per entry");
    } catch (const std::exception& e) {
        if (!expectedFailure(e.what())) fuzzsupport::finding(e.what());
    }
    return 0;
}
