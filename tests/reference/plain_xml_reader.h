#pragma once
// The definition reader in its plain form: one shared node made, one string
// copied and one vector grown at a time. The engine's reader must build the
// same tree from every input.
#include <string>
#include <vector>

#include "xml/xml_node.h"

namespace reference {

std::vector<orvl::XmlNodePtr> plainParseXmlString(const std::string& text);
std::string plainXmlUnescape(const std::string& raw);

} // namespace reference
