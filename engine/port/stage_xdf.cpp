/*
 * Loads the XDF as XML, takes the first XDFFORMAT node as root, collects its items and turns their
 * entry addresses into a sorted list without repeats, then times and logs the step.
 */
#include <algorithm>
#include <stdexcept>

#include "model/port_stages.h"
#include "model/xdf_items.h"
#include "xml/xml_reader.h"

void runXdfStage(PortResult& result, const PortInputs& inputs, PortStageData& data, const LogCallback& log) {
    result.xmlNodes = loadXmlFile(inputs.xdfPath);
    for (const orvl::XmlNodePtr& node : result.xmlNodes) {
        if (node && node->name == "XDFFORMAT") {
            result.root = node;
            break;
        }
    }
    // Without that root no items can be collected, so the stage stops here.
    if (!result.root) throw std::runtime_error("no XDFFORMAT root found in XDF");

    result.items = collectXdfItems(result.root);
    std::vector<uint32_t>& addresses = result.uniqueAddresses;
    addresses.clear();
    for (const XdfItem& item : result.items)
        for (const AddressEntry& entry : item.entries)
            addresses.push_back(entry.address);
    std::sort(addresses.begin(), addresses.end());
    // Unique drops only adjacent repeats, so the sort comes first: 10, 4, 10 becomes 4, 10.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    result.xdfSeconds = takeStepSeconds(data);

    logLine(log, "[3/6] Parsed XDF: " + std::to_string(result.items.size()) + " items, " +
                     std::to_string(addresses.size()) + " unique addresses  " + formatStepSeconds(result.xdfSeconds));
}
