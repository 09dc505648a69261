#pragma once
// A listing held as text in a test, parsed through a file as a port reads it.
#include <string>

#include "listing/listing.h"
#include "test_support.h"

namespace listingtest {

inline Listing parseText(const std::string& text) {
    testsupport::TempDir dir;
    const std::string path = dir.file("listing.lst");
    testsupport::writeFile(path, text);
    return parseListing(path);
}

} // namespace listingtest
