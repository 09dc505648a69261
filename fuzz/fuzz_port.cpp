// A whole port on tiny arbitrary inputs. The input is cut at each "\n--\n" into
// up to five files: XDF, source image, source listing, destination image,
// destination listing.
#include <stdexcept>

#include "fuzz_support.h"
#include "model/xdf_items.h"
#include "output/ported_xdf.h"
#include "output/report_csv.h"
#include "port/port.h"
#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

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

// The ported definition reads back to the same items and entries, each at
// its destination when resolved and at its source address otherwise.
void checkPortedXdf(PortResult& result, size_t entries) {
    const std::string path = fuzzsupport::scratchPath("out.xdf");
    const uint32_t updated = writePortedXdf(result, path);
    if (updated > entries) fuzzsupport::finding("more addresses updated than entries");
    const std::vector<orvl::XmlNodePtr> nodes = loadXmlFile(path);
    orvl::XmlNodePtr root;
    for (const orvl::XmlNodePtr& node : nodes)
        if (!node->isComment && !node->isText && node->name == "XDFFORMAT") {
            root = node;
            break;
        }
    if (!root) fuzzsupport::finding("ported definition without its root");
    const std::vector<XdfItem> items = collectXdfItems(root);
    if (items.size() != result.items.size()) fuzzsupport::finding("ported definition has other items");
    uint32_t resolved = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].entries.size() != result.items[i].entries.size())
            fuzzsupport::finding("ported item has other entries");
        for (size_t j = 0; j < items[i].entries.size(); ++j) {
            const uint32_t source = result.items[i].entries[j].address;
            const AddrResult& outcome = result.results.at(source);
            const uint32_t want = outcome.confidence == 8 ? source : outcome.dstAddress;
            if (outcome.confidence != 8) ++resolved;
            if (items[i].entries[j].address != want) fuzzsupport::finding("ported entry address");
        }
    }
    if (resolved != updated) fuzzsupport::finding("count of updated addresses");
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
        // One line per call, without a line end.
        const LogCallback log = [](const std::string& line) {
            if (line.find('\n') != std::string::npos) fuzzsupport::finding("log line with a line end");
        };
        PortResult result = runPort(inputs, log);
        size_t entries = 0;
        for (const XdfItem& item : result.items) entries += item.entries.size();
        if (result.results.size() != result.uniqueAddresses.size()) fuzzsupport::finding("one record per address");
        for (const auto& kv : result.results)
            if (kv.second.confidence > 9) fuzzsupport::finding("confidence code out of range");
        for (const XdfItem& item : result.items)
            for (const AddressEntry& entry : item.entries)
                if (!result.results.count(entry.address)) fuzzsupport::finding("entry without a record");
        for (size_t i = 1; i < result.uniqueAddresses.size(); ++i)
            if (result.uniqueAddresses[i - 1] >= result.uniqueAddresses[i]) fuzzsupport::finding("unique addresses");
        if (reportRows(formatReportCsv(result)) != entries + 1) fuzzsupport::finding("one report row per entry");
        // A deeply nested definition writes many megabytes of indentation.
        if (xmlDocumentSize(result.xmlNodes) <= (4u << 20)) checkPortedXdf(result, entries);
    } catch (const std::exception& e) {
        if (!expectedFailure(e.what())) fuzzsupport::finding(e.what());
    }
    return 0;
}
