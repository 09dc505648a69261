#pragma once
// Item collection in its plain form: one walk of the whole tree per tag
// through a callback, child lists copied out for every lookup. The engine's
// collection must give the same items, entries and failures.
#include <vector>

#include "model/xdf_item.h"
#include "xml/xml_node.h"

namespace reference {

std::vector<XdfItem> plainCollectXdfItems(const orvl::XmlNodePtr& root);

} // namespace reference
