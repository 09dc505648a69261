#pragma once
// The definition writer in its plain form: every piece through an output
// stream, every escaped text in a string of its own. The engine's writer must
// write the same bytes for every tree.
#include <string>
#include <vector>

#include "xml/xml_node.h"

namespace reference {

std::string plainFormatXmlDocument(const std::vector<orvl::XmlNodePtr>& nodes);

} // namespace reference
