#pragma once
// Items (tables, constants, functions) of a definition and their address entries.
#include <cstdint>
#include <string>
#include <vector>

#include "xml/xml_node.h"

struct AddressEntry {
    std::string axis;
    uint32_t address = 0;
    int32_t elementSizeBits = 8;
    int32_t rowCount = 1;
    int32_t colCount = 1;
    orvl::XmlNodePtr element;
};

struct XdfItem {
    std::string tag;
    std::string uniqueId;
    std::string title;
    std::string category;
    orvl::XmlNodePtr node;
    std::vector<AddressEntry> entries;
};
