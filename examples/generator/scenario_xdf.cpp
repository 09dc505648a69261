// The source definition, written the way tuners' definition files look.
#include <cstdio>

#include "scenario_parts.h"

namespace scenario {

namespace {

// Writes "0x" and uppercase hex with no padding, so 255 gives "0xFF" and 0 gives "0x0". The
// 16-byte buffer fits the widest 32-bit value, "0xFFFFFFFF" plus its terminator.
std::string upperHex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

// Builds one self-closing EMBEDDEDDATA element. Type flags are 0x02 for 16-bit elements and 0x00
// otherwise, and the address comes from entryAddress. Row and column counts are written only when
// they differ from 1. For example, a 16-bit 1x8 entry in a table gives flags 0x02, its address, a
// colcount of 8 and no rowcount.
std::string embeddedData(const EntryPlan& entry, const Layout& layout, const std::string& indent, const std::string& tag) {
    std::string text = indent + "<EMBEDDEDDATA mmedtypeflags=\"" + (entry.bits == 16 ? "0x02" : "0x00") +
                       "\" mmedaddress=\"" + upperHex(entryAddress(entry, layout)) + "\" mmedelementsizebits=\"" +
                       std::to_string(entry.bits) + "\"";
    if (entry.rows != 1) text += " mmedrowcount=\"" + std::to_string(entry.rows) + "\"";
    if (entry.cols != 1) text += " mmedcolcount=\"" + std::to_string(entry.cols) + "\"";
    // A function's elements are spaced 32 bits apart. This matches the 4-byte stride that
    // elementValue uses for functions. Every other tag gets zero major and minor strides.
    if (tag == "XDFFUNCTION") text += " mmedmajorstridebits=\"32\"";
    else text += " mmedmajorstridebits=\"0\" mmedminorstridebits=\"0\"";
    return text + " />\n";
}

// The equation text is inserted verbatim, and X is the only variable the block declares.
std::string mathBlock(const std::string& equation, const std::string& indent) {
    return indent + "<MATH equation=\"" + equation + "\">\n" + indent + "  <VAR id=\"X\" />\n" + indent + "</MATH>\n";
}

// Plain axis for the simple definition. The index count is the larger of rows and cols, so both a
// 1x16 and a 16x1 entry give 16. It is written only for breakpoint axes, not for the z data axis.
// A 16-bit x axis gets the X/4 equation and 0 decimals; 8-bit axes show 2 decimals.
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

// Axis entries become XDFAXIS blocks, and entries without an axis become bare EMBEDDEDDATA. For
// constants, a bare entry also gets units, display fields and the item's own equation. The item is
// closed before any flag, so the flag sits beside it rather than inside it.
std::string itemText(const ItemPlan& item, const Layout& layout, uint32_t flagIndex) {
    std::string text = "  <" + item.tag + " uniqueid=\"" + item.uniqueId + "\"";
    // Constants carry no flags attribute, while tables and functions get 0x0.
    if (item.tag != "XDFCONSTANT") text += " flags=\"0x0\"";
    text += ">\n    <title>" + item.title + "</title>\n";
    if (item.tag == "XDFTABLE") text += "    <description>Generated calibration map</description>\n";
    for (size_t i = 0; i < item.categories.size(); ++i)
        text += "    <CATEGORYMEM index=\"" + std::to_string(i) + "\" category=\"" + std::to_string(item.categories[i]) +
                "\" />\n";
    // Only axis entries advance this counter, so axis uniqueids run 0x0, 0x1, ... even when bare
    // entries are interleaved.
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
    // The flag's address is taken from entries[0], so an item without entries gets no flag.
    // flagIndex counts flagged items in document order, which makes the ids 7000, 7001 and so on.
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

// Descriptions as tuners write them; the port never reads them.
const char* const kDescriptions[] = {
    "",
    "Scheduled on engine speed and load; the strategy interpolates between breakpoints and clips outside "
    "them, so the edge cells apply to everything beyond. The adaptive fuel and spark tables add their "
    "learnt trims after this lookup, which is why a change here shows fully only after the keep-alive "
    "memory has been cleared (battery off for 30 s or the diagnostic reset).",
    "Stock value. Raise in small steps only; the adaptive trims learn around it.",
    "Base calibration from the factory strategy &amp; its service update. Values are scaled by the "
    "equation below; see the strategy notes for the units of the load axis.",
    "Used during cranking and the first seconds after start. Too high a value floods the engine on a "
    "warm restart, too low a value gives long cranking below 0\xb0" "C.",
    "",
    "Breakpoints of the lookup: the routine searches them from the top down, so they must fall "
    "strictly. Keep the count as it is; the table that uses them is sized for it.",
    "Limit applied after all corrections (ECT, IAT, altitude &amp; gear). The lower of this and the "
    "driver demand wins.",
    "Filter constant &#8211; larger values react more slowly. Set per 12.5 ms background loop.",
    "Target used by the closed-loop controller once the oxygen sensor is ready; open loop uses the "
    "table of the same name with the &quot;OL&quot; suffix instead.",
    "Minimum time the condition must hold before the feature arms, counted in background loops of "
    "12.5 ms: 80 counts is one second. Values below 8 make the feature chatter on a noisy sensor; the "
    "factory strategy of the later release uses 24 here.",
    "Hysteresis band in the same units as the value it guards: the flag sets above the value and clears "
    "below the value minus this band.",
    "Dwell, timing and fuel all read this; change it together with the injector data or the idle and "
    "the transient fuelling will disagree. R\xe9" "f\xe9" "rence: service manual section 3.",
    "Multiplier applied to the base pulse width. 1.0 is neutral (128 counts); the strategy limits the "
    "product of all multipliers to the range of the injector driver, so large values here may be clipped "
    "silently. Check the result on a wideband sensor, not on the stock narrow-band one.",
    "Copied from the &lt;FN1234&gt; group of the strategy notes &#8211; the meaning of the last two cells "
    "is not known and they were left at their stock values.",
};
// richItemText picks a description by item index modulo this count, so items i and i+count share
// the same text. Empty strings in the table produce no description element.
constexpr size_t kDescriptionCount = sizeof kDescriptions / sizeof kDescriptions[0];

// Fixed-point text with the given number of decimals. For example, fixed(1500.0, 2) gives
// "1500.00" and fixed(63.75, 6) gives "63.750000".
std::string fixed(double value, int decimals) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The label depends only on tag, axis and element width. Functions use Counts on x and Volts
// otherwise. Elsewhere, x is RPM for 16-bit or Load for 8-bit, y is kPa for 16-bit, and data cells
// (empty axis) are ms for 16-bit or % for 8-bit.
const char* unitsOf(const EntryPlan& entry, const std::string& tag) {
    if (tag == "XDFFUNCTION") return entry.axis == "x" ? "Counts" : "Volts";
    if (entry.axis == "x") return entry.bits == 16 ? "RPM" : "Load";
    if (entry.axis == "y") return entry.bits == 16 ? "kPa" : "\xb0" "C";
    return entry.bits == 16 ? "ms" : "%";
}

// The value of element i of an entry in the image, as the definition's equation shows it.
double elementValue(const EntryPlan& entry, const DataBlock* block, int32_t i, bool function, double scale) {
    // Without an image block, every label falls back to 0.
    if (block == nullptr) return 0.0;
    // Function elements are read every 4 bytes, and others are packed at their own width. For
    // example, a 16-bit axis at offset 10 with i = 3 reads bytes 16 and 17.
    const uint32_t stride = function ? 4u : static_cast<uint32_t>(entry.bits / 8);
    const size_t at = entry.offset + static_cast<size_t>(i) * stride;
    // An element that would run past the block's bytes reads as 0 instead of going out of range.
    if (at + static_cast<size_t>(entry.bits / 8) > block->bytes.size()) return 0.0;
    uint32_t raw = block->bytes[at];
    // The value is read low byte first, matching lsbfirst="1" in the header defaults. Bytes 0x70
    // then 0x17 give 6000, which becomes 1500 with a scale of 0.25.
    if (entry.bits == 16) raw |= static_cast<uint32_t>(block->bytes[at + 1]) << 8;
    return raw * scale;
}

// Compared with axisBlock, this adds units, embed info and output type. It also writes a value
// range for the z axis and one LABEL per breakpoint, read from the image and scaled the way the
// equation shows.
std::string richAxisBlock(const EntryPlan& entry, const Layout& layout, const std::string& tag, uint32_t axisIndex,
                          const DataBlock* block) {
    const std::string in = "      ";
    const bool function = tag == "XDFFUNCTION";
    const int32_t count = entry.rows > entry.cols ? entry.rows : entry.cols;
    const bool breakpoints = entry.axis != "z";
    // Only 16-bit x axes outside functions are quartered. The same choice later picks the X/4
    // equation, so labels and equation agree.
    const double scale = entry.axis == "x" && entry.bits == 16 && !function ? 0.25 : 1.0;
    std::string text = "    <XDFAXIS id=\"" + entry.axis + "\" uniqueid=\"0x" + std::to_string(axisIndex) + "\">\n";
    text += embeddedData(entry, layout, in, tag);
    text += in + "<units>" + unitsOf(entry, tag) + "</units>\n";
    if (breakpoints) text += in + "<indexcount>" + std::to_string(count) + "</indexcount>\n";
    text += in + "<embedinfo type=\"" + std::string(breakpoints ? "1" : "0") + "\" />\n";
    text += in + "<outputtype>1</outputtype>\n";
    text += in + "<decimalpl>" + std::string(entry.bits == 16 ? "0" : "2") + "</decimalpl>\n";
    // Only the z axis gets min/max, covering the full unsigned range of its element width.
    if (!breakpoints) {
        text += in + "<min>0.000000</min>\n";
        text += in + "<max>" + std::string(entry.bits == 16 ? "65535.000000" : "255.000000") + "</max>\n";
    }
    text += in + "<datatype>0</datatype>\n" + in + "<unittype>0</unittype>\n";
    text += in + "<DALINK index=\"0\" />\n";
    // One label per index up to count; an 8-entry breakpoint axis reads 8 elements from the block.
    if (breakpoints)
        for (int32_t i = 0; i < count; ++i)
            text += in + "<LABEL index=\"" + std::to_string(i) + "\" value=\"" +
                    fixed(elementValue(entry, block, i, function, scale), 2) + "\" />\n";
    // scale is only ever assigned 0.25 or 1.0, so this exact comparison chooses X/4 exactly when
    // the labels were quartered.
    text += mathBlock(scale == 0.25 ? "X/4" : "X", in);
    return text + "    </XDFAXIS>\n";
}

// An axis that a one-row table declares without data.
std::string placeholderAxis(const std::string& id, uint32_t axisIndex) {
    const std::string in = "      ";
    std::string text = "    <XDFAXIS id=\"" + id + "\" uniqueid=\"0x" + std::to_string(axisIndex) + "\">\n";
    text += in + "<EMBEDDEDDATA mmedelementsizebits=\"8\" mmedmajorstridebits=\"0\" mmedminorstridebits=\"0\" />\n";
    text += in + "<indexcount>1</indexcount>\n" + in + "<datatype>0</datatype>\n" + in + "<unittype>0</unittype>\n";
    text += in + "<DALINK index=\"0\" />\n" + in + "<LABEL index=\"0\" value=\"0.00\" />\n";
    text += mathBlock("X", in);
    return text + "    </XDFAXIS>\n";
}

// Blocks are looked up by the entry's block id. Negative ids and ids beyond the vector get
// nullptr, so their labels read 0.
std::string richItemText(const ItemPlan& item, const Layout& layout, size_t itemIndex,
                         const std::vector<const DataBlock*>& blocks) {
    auto blockOf = [&blocks](const EntryPlan& entry) -> const DataBlock* {
        return entry.block >= 0 && static_cast<size_t>(entry.block) < blocks.size()
                   ? blocks[static_cast<size_t>(entry.block)]
                   : nullptr;
    };
    std::string text = "  <" + item.tag + " uniqueid=\"" + item.uniqueId + "\"";
    // Every item whose index in source.items is a multiple of 3 gets "0x30"; all others get "0x0".
    if (item.tag != "XDFCONSTANT") text += " flags=\"0x" + std::to_string(itemIndex % 3 == 0 ? 30 : 0) + "\"";
    text += ">\n    <title>" + item.title + "</title>\n";
    // Descriptions cycle through the table by item index.
    const char* description = kDescriptions[itemIndex % kDescriptionCount];
    if (description[0] != '\0') text += "    <description>" + std::string(description) + "</description>\n";
    for (size_t i = 0; i < item.categories.size(); ++i)
        text += "    <CATEGORYMEM index=\"" + std::to_string(i) + "\" category=\"" + std::to_string(item.categories[i]) +
                "\" />\n";
    uint32_t axisIndex = 0;
    // needsY stays true only for a table in which no entry is a y axis.
    bool needsY = item.tag == "XDFTABLE";
    for (const EntryPlan& entry : item.entries) needsY = needsY && entry.axis != "y";
    for (const EntryPlan& entry : item.entries) {
        if (!entry.axis.empty()) {
            // The placeholder is inserted just before the z axis, so y precedes z and both keep
            // consecutive uniqueids.
            if (entry.axis == "z" && needsY) {
                text += placeholderAxis("y", axisIndex++);
                needsY = false;
            }
            text += richAxisBlock(entry, layout, item.tag, axisIndex++, blockOf(entry));
            continue;
        }
        text += embeddedData(entry, layout, "    ", item.tag);
        if (item.tag == "XDFCONSTANT") {
            // The upper range is the largest raw value times the scale. A 16-bit constant with
            // "X*0.25" gets 65535 × 0.25 = 16383.75, written "16383.750000". Any equation other
            // than exactly "X*0.25" counts as scale 1.
            const double top = entry.bits == 16 ? 65535.0 : 255.0;
            const double scale = item.equation == "X*0.25" ? 0.25 : 1.0;
            text += "    <units>" + (item.units.empty() ? std::string("-") : item.units) + "</units>\n";
            text += "    <outputtype>1</outputtype>\n    <decimalpl>" + std::string(scale < 1.0 ? "2" : "0") +
                    "</decimalpl>\n    <datatype>0</datatype>\n    <unittype>0</unittype>\n";
            text += "    <DALINK index=\"0\" />\n";
            text += "    <rangehigh>" + fixed(top * scale, 6) + "</rangehigh>\n    <rangelow>0.000000</rangelow>\n";
            text += mathBlock(item.equation, "    ");
        } else {
            // Bare entries of tables and functions have an empty axis, so unitsOf gives ms for
            // 16-bit or % for 8-bit.
            text += "    <units>" + std::string(unitsOf(entry, item.tag)) + "</units>\n";
            text += "    <outputtype>1</outputtype>\n    <decimalpl>2</decimalpl>\n";
            text += "    <min>0.000000</min>\n    <max>255.000000</max>\n";
            text += mathBlock(item.equation, "    ");
        }
    }
    // A table that never reached a z axis still gets its y placeholder, placed after its other
    // entries.
    if (needsY) text += placeholderAxis("y", axisIndex++);
    text += "  </" + item.tag + ">\n";
    // Tuners' files hold many switches; the port does not touch them.
    if ((item.withFlag || itemIndex % 3 != 0) && !item.entries.empty()) {
        text += "  <XDFFLAG uniqueid=\"0x" + std::to_string(7000 + itemIndex) + "\" flags=\"0x0\">\n";
        text += "    <title>Enable " + item.title + "</title>\n";
        text += "    <description>Set to switch the strategy feature on; clear it to fall back to the stock "
                "behaviour.</description>\n";
        if (!item.categories.empty())
            text += "    <CATEGORYMEM index=\"0\" category=\"" + std::to_string(item.categories[0]) + "\" />\n";
        text += "    <EMBEDDEDDATA mmedaddress=\"" + upperHex(entryAddress(item.entries[0], layout)) +
                "\" mmedelementsizebits=\"8\" />\n";
        text += "    <mask>0x1</mask>\n  </XDFFLAG>\n";
    }
    return text;
}

} // namespace

// For code-block entries, offset indexes markedOps, and at() throws std::out_of_range when the
// offset is absent. Other non-negative blocks give their start plus the offset, where at() also
// throws for an unknown block.
uint32_t entryAddress(const EntryPlan& entry, const Layout& layout) {
    // The low byte of the instruction's 16-bit immediate, right after its opcode.
    if (entry.block == kCodeBlock) return layout.markedOps.at(entry.offset) + 1;
    if (entry.block < 0) {
        // Past the end of this image: the definition was made for a larger variant.
        const uint32_t top = layout.imageSize > layout.dataEnd ? layout.imageSize : layout.dataEnd;
        return top + 0x1000 + entry.offset;
    }
    return layout.blockStart.at(static_cast<size_t>(entry.block)) + entry.offset;
}

// Writes the header with one region the size of the image, then the category list, then every item
// in documentOrder. Each item is rendered in the rich or the simple form depending on
// source.richDefinition.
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
    // Category indices are 1-based and written in hex, so the tenth category is 0xA. The
    // CATEGORYMEM values that items write are decimal.
    for (size_t i = 0; i < source.categories.size(); ++i)
        text += "    <CATEGORY index=\"" + upperHex(static_cast<uint32_t>(i + 1)) + "\" name=\"" + source.categories[i] +
                "\" />\n";
    text += "  </XDFHEADER>\n";
    std::vector<const DataBlock*> blocks;  // by block id, for the axis labels
    // Only the rich form reads image bytes. Blocks are placed by id with gaps left null, and a
    // repeated id keeps the later block. The pointers refer into source.firmware.data.
    if (source.richDefinition)
        for (const DataBlock& block : source.firmware.data) {
            const size_t id = static_cast<size_t>(block.id);
            if (blocks.size() <= id) blocks.resize(id + 1, nullptr);
            blocks[id] = &block;
        }
    uint32_t flagIndex = 0;
    for (size_t index : source.documentOrder) {
        const ItemPlan& item = source.items[index];
        // Post-increment gives each flagged item the count of flagged items before it; unflagged
        // items do not advance the count.
        const uint32_t flag = item.withFlag ? flagIndex++ : flagIndex;
        // The rich form passes the item's index, which sets its flag id, description and flags,
        // and ignores the flag count. The simple form uses only the flag count.
        text += source.richDefinition ? richItemText(item, layout, index, blocks) : itemText(item, layout, flag);
    }
    return text + "</XDFFORMAT>\n";
}

} // namespace scenario
