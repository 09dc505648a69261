#pragma once
// Writes a node tree back out in one fixed layout: two blanks of indentation
// per level, CR LF line ends, attribute values in double quotes.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "xml/xml_node.h"

// The largest document writeXmlFile writes. Indentation grows with depth, so
// a tree nested a million levels deep would take terabytes; real definitions
// are a few megabytes.
inline constexpr uint64_t kXmlFileSizeLimit = uint64_t(1) << 30;

// The file shows either its old content or the whole document: see
// writeFileSafely. Throws "cannot open output file: " + path, or
// "cannot write output file: " + path when writing fails or the document
// would be larger than kXmlFileSizeLimit (then nothing is touched).
void writeXmlFile(const std::string& path, const std::vector<orvl::XmlNodePtr>& nodes);
// The bytes writeXmlFile writes.
std::string formatXmlDocument(const std::vector<orvl::XmlNodePtr>& nodes);
// The length of formatXmlDocument(nodes), counted without writing it.
uint64_t xmlDocumentSize(const std::vector<orvl::XmlNodePtr>& nodes);
// The node and its whole subtree.
void writeXmlNode(std::ostream& out, const orvl::XmlNode& node, uint32_t depth);
std::string xmlEscape(const std::string& text);
