// The XML reader on arbitrary bytes; what the writer writes reads back to a
// tree that the writer writes to the same bytes.
#include "fuzz_support.h"
#include "xml_reader.h"
#include "xml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<orvl::XmlNodePtr> nodes = parseXmlString(text);
    const std::string written = formatXmlDocument(nodes);
    const std::string again = formatXmlDocument(parseXmlString(written));
    if (again != written) fuzzsupport::finding("write-read-write round trip differs");
    return 0;
}
