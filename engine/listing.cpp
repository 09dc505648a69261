#include "listing.h"

// Placeholder bodies until the parser lands.
#include <stdexcept>
Listing parseListing(const std::string& path) { throw std::runtime_error("cannot open listing: " + path); }
std::vector<uint8_t> loadBinFile(const std::string& path) { throw std::runtime_error("cannot open bin: " + path); }
