// The listing parser and the reference extractors on arbitrary bytes.
#include <algorithm>

#include "fuzz_support.h"
#include "listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::writeScratch("listing.lst", data, size);
    const Listing listing = parseListing(path);

    // What every later stage relies on.
    if (listing.lineStarts.size() != listing.rawLines.size()) fuzzsupport::finding("lineStarts size");
    if (listing.lineAddresses.size() != listing.lines.size()) fuzzsupport::finding("lineAddresses size");
    if (!std::is_sorted(listing.lineAddresses.begin(), listing.lineAddresses.end()))
        fuzzsupport::finding("lineAddresses order");
    for (uint32_t a : listing.lineAddresses)
        if (!listing.lineIndex.count(a) || !listing.rawIndex.count(a)) fuzzsupport::finding("index entry");
    for (const auto* refs : {&listing.symbolRefs, &listing.bracketRefs, &listing.immediateRefs})
        for (const auto& kv : *refs)
            for (const XRef& r : kv.second)
                if (!listing.labels.count(r.routine)) fuzzsupport::finding("routine of a reference");

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string name;
    uint32_t address = 0;
    findSymbolRef(text, name, address);
    findBracketRef(text, address);
    std::vector<uint32_t> values;
    findImmediateRefs(text, values);
    for (uint32_t v : values)
        if (v < 0x100) fuzzsupport::finding("small immediate");
    return 0;
}
