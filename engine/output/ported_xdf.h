#pragma once
// The ported definition: the source document with every resolved address
// replaced by its destination and its title marked as ported.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "model/records.h"

// Item elements (XdfItem::node) to write, by identity; none = every item.
using XdfItemFilter = std::optional<std::unordered_set<const orvl::XmlNode*>>;

// Writes the ported XDF and returns the number of address entries that
// received a destination address (of every item, written or not). An
// UNRESOLVED entry is written with its source address, whatever an earlier
// export wrote; the root's children are the same after the call, also when
// it fails. Throws "cannot open output file: " + path or
// "cannot write output file: " + path.
uint32_t writePortedXdf(PortResult& result, const std::string& path, const XdfItemFilter& itemFilter = std::nullopt);
