// The source definition, written the way tuners' definition files look.
#include <cstdio>

#include "scenario_parts.h"

namespace scenario {

namespace {

std::string upperHex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

std::string embeddedData(const EntryPlan& entry, const Layout& layout, const std::string& indent, const std::string& tag) {
    std::string text = indent + "<EMBEDDEDDATA mmedtypeflags=\"" + (entry.bits == 16 ? "0x02" : "0x00") +
                       "\" mmedaddress=\"" + upperHex(entryAddress(entry, layout)) + "\" mmedelementsizebits=\"" +
                       std::to_string(entry.bits) + "\"";
    if (entry.rows != 1) text += " mmedrowcount=\"" + std::to_string(entry.rows) + "\"";
    if (entry.cols != 1) text += " mmedcolcount=\"" + std::to_string(entry.cols) + "\"";
    if (tag == "XDFFUNCTION") text += " mmedmajorstridebits=\"32\"";
    else text += " mmedmajorstridebits=\"0\" mmedminorstridebits=\"0\"";
    return text + " />\n";
}

std::string mathBlock(const std::string& equation, const std::string& indent) {
    return indent + "<MATH equation=\"" + equation + "\">\n" + indent + "  <VAR id=\"X\" />\n" + indent + "</MATH>\n";
}

std::string axisBlock(const EntryPlan& entry, const Layout& layout, const std::string& tag, uint32_t axisIndex) {
    const std::string in = "      ";
    const int32_t count = entry.rows > entry.cols ? entry.rows : entry.cols;
    std::string text = "    <XDFAXIS id=\"" + entry.axis + "\" uniqueid=\"0x" + std::to_string(axisIndex) + "\">\n";
    text += embeddedData(entry, layout, in, tag);
    if (entry.axis != "z") text += in + "<indexcount>" + std::to_string(count) + "</indexcount>\n";
    text += in + "<decimalpl>" + std::string(entry.bits == 16 ? "0" : "2") + "</decimalpl>\n";
    text += in + "<datatype>0</datatype>\n" + in + "<unittype>0</unittype>\n";
    text += in + "<DALINK index=\"0\" />\n";
    text += mathBlock(entry.axis == "x" && entry.bits == 16 ? "X/4" : "X", in);
    return text + "    </XDFAXIS>\n";
}

std::string itemText(const ItemPlan& item, const Layout& layout, uint32_t flagIndex) {
    std::string text = "  <" + item.tag + " uniqueid=\"" + item.uniqueId + "\"";
    if (item.tag != "XDFCONSTANT") text += " flags=\"0x0\"";
    text += ">\n    <title>" + item.title + "</title>\n";
    if (item.tag == "XDFTABLE") text += "    <description>Generated calibration map</description>\n";
    for (size_t i = 0; i < item.categories.size(); ++i)
        text += "    <CATEGORYMEM index=\"" + std::to_string(i) + "\" category=\"" + std::to_string(item.categories[i]) +
                "\" />\n";
    uint32_t axisIndex = 0;
    for (const EntryPlan& entry : item.entries) {
        if (!entry.axis.empty()) {
            text += axisBlock(entry, layout, item.tag, axisIndex++);
            continue;
        }
        text += embeddedData(entry, layout, "    ", item.tag);
        if (item.tag == "XDFCONSTANT") {
            if (!item.units.empty()) text += "    <units>" + item.units + "</units>\n";
            text += "    <decimalpl>0</decimalpl>\n    <datatype>0</datatype>\n    <unittype>0</unittype>\n";
            text += "    <DALINK index=\"0\" />\n" + mathBlock(item.equation, "    ");
        }
    }
    text += "  </" + item.tag + ">\n";
    if (item.withFlag && !item.entries.empty()) {
        // Flags sit beside the item they switch; the port does not touch them.
        text += "  <XDFFLAG uniqueid=\"0x" + std::to_string(7000 + flagIndex) + "\">\n";
        text += "    <title>Enable " + item.title + "</title>\n";
        text += "    <EMBEDDEDDATA mmedaddress=\"" + upperHex(entryAddress(item.entries[0], layout)) +
                "\" mmedelementsizebits=\"8\" />\n";
        text += "    <mask>0x1</mask>\n  </XDFFLAG>\n";
    }
    return text;
}

} // namespace

uint32_t entryAddress(const EntryPlan& entry, const Layout& layout) {
    if (entry.block < 0) {
        // Past the end of this image: the definition was made for a larger variant.
        const uint32_t top = layout.imageSize > layout.dataEnd ? layout.imageSize : layout.dataEnd;
        return top + 0x1000 + entry.offset;
    }
    return layout.blockStart.at(static_cast<size_t>(entry.block)) + entry.offset;
}

std::string renderXdf(const SourceModel& source, const Layout& layout) {
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    text += "<!-- Generated definition for the " + source.name + " source image; addresses are file offsets. -->\n";
    text += "<XDFFORMAT version=\"1.60\">\n  <XDFHEADER>\n";
    text += "    <flags>0x1</flags>\n    <fileversion>1.0</fileversion>\n";
    text += "    <deftitle>" + source.defTitle + "</deftitle>\n";
    text += "    <description>Calibration of the source image</description>\n";
    text += "    <author>scenario generator</author>\n    <baseoffset>0</baseoffset>\n";
    text += "    <DEFAULTS datasizeinbits=\"8\" sigdigits=\"2\" outputtype=\"1\" signed=\"0\" lsbfirst=\"1\" float=\"0\" />\n";
    text += "    <REGION type=\"0xFFFFFFFF\" startaddress=\"0x0\" size=\"" + upperHex(layout.imageSize) +
            "\" regionflags=\"0x0\" name=\"Binary File\" desc=\"This region describes the bin file edited by this XDF\" />\n";
    for (size_t i = 0; i < source.categories.size(); ++i)
        text += "    <CATEGORY index=\"" + upperHex(static_cast<uint32_t>(i + 1)) + "\" name=\"" + source.categories[i] +
                "\" />\n";
    text += "  </XDFHEADER>\n";
    uint32_t flagIndex = 0;
    for (size_t index : source.documentOrder) {
        const ItemPlan& item = source.items[index];
        text += itemText(item, layout, item.withFlag ? flagIndex++ : flagIndex);
    }
    return text + "</XDFFORMAT>\n";
}

} // namespace scenario
