#pragma once
// The forgiving reader of definition documents: every input reads to some
// tree, the only failure is a file that cannot be opened.
#include <cstddef>
#include <string>
#include <vector>

#include "xml/xml_node.h"

// Reading state over one document; the caller keeps the text alive.
struct XmlCursor {
    const char* text = nullptr;
    size_t length = 0;
    size_t position = 0;
};

// Throws std::runtime_error("cannot open XML file: " + path).
std::vector<orvl::XmlNodePtr> loadXmlFile(const std::string& path);
// The top-level nodes of a document held in memory.
std::vector<orvl::XmlNodePtr> parseXmlString(const std::string& text);

std::vector<orvl::XmlNodePtr> parseXmlDocument(XmlCursor& cursor);
// One node at the position, or none (end of text, processing instruction,
// stray end tag, blank text).
orvl::XmlNodePtr parseXmlNode(XmlCursor& cursor);
// At a "<": the element with its whole subtree, or none for a stray end tag.
orvl::XmlNodePtr parseXmlElement(XmlCursor& cursor);
// At "<!--".
orvl::XmlNodePtr parseXmlComment(XmlCursor& cursor);
orvl::XmlNodePtr parseXmlText(XmlCursor& cursor);
std::string readXmlName(XmlCursor& cursor);
void skipXmlWhitespace(XmlCursor& cursor);

// Decodes the five named entities and numeric references; anything else,
// and references beyond ASCII (read as "?"), as described where it is used.
std::string xmlUnescape(const std::string& raw);
