#pragma once
// Writes a node tree back out in one fixed layout: two blanks of indentation
// per level, CR LF line ends, attribute values in double quotes.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "xml_node.h"

// The file shows either its old content or the whole document: see
// writeFileSafely. Throws "cannot open output file: " + path, or
// "cannot write output file: " + path when writing fails.
void writeXmlFile(const std::string& path, const std::vector<orvl::XmlNodePtr>& nodes);
// The bytes writeXmlFile writes.
std::string formatXmlDocument(const std::vector<orvl::XmlNodePtr>& nodes);
// The node and its whole subtree.
void writeXmlNode(std::ostream& out, const orvl::XmlNode& node, uint32_t depth);
std::string xmlEscape(const std::string& text);
