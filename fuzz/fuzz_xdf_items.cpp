// Item collection on arbitrary documents: the two "mmedaddress" failures are
// expected outcomes, anything else thrown is a finding.
#include <stdexcept>

#include "fuzz_support.h"
#include "xdf_items.h"
#include "xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<orvl::XmlNodePtr> nodes = parseXmlString(text);
    for (const orvl::XmlNodePtr& node : nodes) {
        if (node->isComment || node->isText || node->name != "XDFFORMAT") continue;
        try {
            for (const XdfItem& item : collectXdfItems(node))
                if (item.entries.empty()) fuzzsupport::finding("item without entries");
        } catch (const std::invalid_argument& e) {
            if (std::string(e.what()) != "invalid stoul argument") fuzzsupport::finding(e.what());
        } catch (const std::out_of_range& e) {
            if (std::string(e.what()) != "stoul argument out of range") fuzzsupport::finding(e.what());
        }
        break;
    }
    return 0;
}
