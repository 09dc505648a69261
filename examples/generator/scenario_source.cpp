// The source side of a scenario: calibration data, the definition that
// describes it, and a program whose routines read it.
#include <algorithm>
#include <cstdio>

#include "scenario_parts.h"

namespace scenario {

namespace {

// Lookup routines take their prefix from this list by variant % 10. buildSourceModel caps the
// lookup count at ten, so no two lookups share a prefix.
const char* const kLookupNames[10] = {"UYTabLU",   "SYTabLU",   "UUYFuncLU", "UUWFuncLU", "USYFuncLU",
                                      "USWFuncLU", "SUYFuncLU", "SUWFuncLU", "SSYFuncLU", "SSWFuncLU"};

// Titles as tuners write them: entities, a Latin-1 degree sign, an invalid
// character reference that the reader keeps as written.
const char* const kMapTitles[] = {
    "Base fuel table",       "Spark advance &amp; knock retard", "Warm-up enrichment \xb0" "C",
    "Injector &quot;dead time&quot; vs battery", "Boost target (&lt;3000 rpm)", "Volumetric efficiency",
    "Lambda target",         "Cam timing intake",                "Torque limit",
    "Throttle to load",      "MBT spark",                        "Idle airflow trim",
};
// Like every title list here, it is read only through pickTitle, which cycles through the list and
// numbers the repeats.
const char* const kCurveTitles[] = {
    "Cranking fuel vs coolant &#176;C", "Idle airflow &#xZZ; trim", "Accel enrichment", "Idle rpm vs ECT",
    "Fan duty vs temperature",          "Decel fuel cut delay",     "IAT spark correction", "Baro compensation",
};
// addConstants uses these titles first. addConstantAreas then continues from where it stopped,
// through constantTitles, so area constants carry the numbering on instead of restarting it.
const char* const kConstantTitles[] = {
    "Rev limiter",          "Launch rpm &amp; flat shift", "Idle speed target",       "Injector size",
    "Fan on temperature &#176;C", "Speed limiter",   "Cranking rpm",            "Closed loop delay",
    "Knock sensor gain",    "Overrun cut rpm",       "Catalyst light-off time", "Fuel pump prime time",
    "Tip-out delay",        "Purge duty max",        "Boost cut pressure",      "Shift light rpm",
};
// Functions pick titles by their own index k. With seven titles, the eighth function becomes
// "Coolant sensor transfer #2".
const char* const kFunctionTitles[] = {
    "Coolant sensor transfer", "MAP sensor &quot;2 bar&quot;", "MAF transfer function", "IAT sensor scaling",
    "TPS scaling",             "Oil temperature sensor",       "Battery voltage scaling",
};
// Orphans are capped at eight, so with two titles the names run up to index 7: "Flex-fuel blend
// table #4".
const char* const kOrphanTitles[] = {"Secondary injector map (twin-turbo variant)", "Flex-fuel blend table"};
// Each code-constant item takes its title by k. The same k later marks the matching immediate op
// in addCodeConstantOps.
const char* const kCodeConstantTitles[] = {"Hard rev limit (in code)", "Idle target override", "Fan test rpm",
                                           "Launch limit (in code)"};
// Orphan constants are not capped, so a fourth one (index 3) takes the first title again as
// "Second fuel pump delay (twin-pump variant) #2".
const char* const kOrphanConstantTitles[] = {"Second fuel pump delay (twin-pump variant)", "Flex-fuel sensor offset",
                                             "Water injection enable rpm"};
// Endings of titles in the richer definitions: units, entities and Latin-1 bytes.
const char* const kTitleTails[] = {"",        " (rpm)",          " [\xb5s]",       " (&#176;C)", " - bank 1 &amp; 2",
                                   " (kPa)",  " (\xb0" "C)",     " (A/F &lt; 14.7)", "",          " [ms]",
                                   " (%)",    " (r\xe9gime)",    " &quot;cold&quot;", " (g/s)"};
// There are fourteen tails, picked by the item count when each item is made, so consecutive items
// get consecutive tails and the list wraps every fourteen items. Split literals such as "(\xb0"
// "C)" end the hex escape before the C, which would otherwise be read as one more hex digit.
constexpr size_t kTitleTailCount = sizeof kTitleTails / sizeof kTitleTails[0];
// Six plain categories. Items number them from 1, so category 1 is "Fuel".
const char* const kCategories[] = {"Fuel", "Spark &amp; Timing", "Idle", "Boost", "Sensors", "Limits"};
// Tuners' own definitions sort their items much more finely.
const char* const kRichCategories[] = {
    "Fuel", "Spark &amp; Timing", "Idle", "Boost", "Sensors", "Limits", "Fuel - Cranking", "Fuel - Warm-up",
    "Fuel - Transient", "Fuel - Closed loop", "Spark - Knock", "Spark - Base", "Idle - Airflow", "Idle - Speed",
    "Boost - Wastegate", "Sensors - Scaling", "Sensors - Filters", "Limits - Rev &amp; Speed", "Cooling fans",
    "EGR", "Evap purge", "Transmission", "Torque model", "Diagnostics (OBD)", "Misc. \xe9tudes", "Scalars",
    "Switches &amp; flags", "Unknown / to check"};

// Returns titles[index % N] and appends " #n" once the list is used up, where n is index / N + 1.
// With twelve map titles, index 13 gives "Spark advance &amp; knock retard #2" and index 24 gives
// "Base fuel table #3".
template <size_t N>
std::string pickTitle(const char* const (&titles)[N], uint32_t index) {
    std::string title = titles[index % N];
    if (index >= N) title += " #" + std::to_string(index / N + 1);
    return title;
}

// Fisher–Yates from the back: position i - 1 swaps with a position drawn below i. An empty or
// one-element vector is left as it is, with no draw made.
template <typename T>
void shuffle(SplitMix64& rng, std::vector<T>& values) {
    for (size_t i = values.size(); i > 1; --i) std::swap(values[i - 1], values[randomBelow(rng, static_cast<uint32_t>(i))]);
}

// Appends one element, low byte first, clamping instead of wrapping. A word of 70000 is stored as
// 0xffff, and 0x1234 becomes 0x34 then 0x12. Any elementBytes other than 2 is written as one byte
// clamped to 0xff.
void pushValue(std::vector<uint8_t>& bytes, uint32_t value, uint32_t elementBytes) {
    if (elementBytes == 2) {
        value = std::min<uint32_t>(value, 0xffff);
        bytes.push_back(static_cast<uint8_t>(value & 0xff));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    } else {
        bytes.push_back(static_cast<uint8_t>(std::min<uint32_t>(value, 0xff)));
    }
}

// Builds a rising axis of count elements. A start and a step are drawn once, and each next value
// adds the step plus a jitter of up to step / 4. For bytes starting at 10 with step 20, the axis
// runs 10, then 30 to 35, and so on. Values past the element's maximum saturate in pushValue, so a
// long axis can end in repeated maxima.
std::vector<uint8_t> axisBytes(SplitMix64& rng, uint32_t count, uint32_t elementBytes) {
    std::vector<uint8_t> bytes;
    uint32_t value = elementBytes == 2 ? randomBetween(rng, 400, 900) : randomBetween(rng, 0, 40);
    const uint32_t step = elementBytes == 2 ? randomBetween(rng, 250, 700) : randomBetween(rng, 6, 24);
    for (uint32_t i = 0; i < count; ++i) {
        pushValue(bytes, value, elementBytes);
        value += step + randomBelow(rng, step / 4 + 1);
    }
    return bytes;
}

// Cells form a tilted, slightly bent plane plus a little noise, stored row by row as rows × cols
// elements. Word cells scale every term by 97 to spread over the 16-bit range. For bytes with base
// 50, rowSlope 3, colSlope 2 and bend 4, the cell at row 2, column 3 is 50 + 6 + 6 + 24 / 8 = 65,
// plus noise.
std::vector<uint8_t> surfaceBytes(SplitMix64& rng, uint32_t rows, uint32_t cols, uint32_t elementBytes) {
    std::vector<uint8_t> bytes;
    const uint32_t scale = elementBytes == 2 ? 97 : 1;
    const uint32_t base = randomBetween(rng, 10, 90) * scale;
    const uint32_t rowSlope = randomBetween(rng, 0, 9) * scale;
    const uint32_t colSlope = randomBetween(rng, 0, 7) * scale;
    const uint32_t bend = randomBetween(rng, 0, 5) * scale;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c)
            pushValue(bytes, base + r * rowSlope + c * colSlope + (r * c * bend) / 8 + randomBelow(rng, 4) * scale,
                      elementBytes);
    return bytes;
}

// Bytes per directive line: whole elements, at most twelve bytes.
uint32_t lineBytesFor(uint32_t elementsPerRow, uint32_t elementBytes) {
    // Elements per line are the row length, capped by how many fit in twelve bytes and never below
    // one. Ten word cells give min(10, 6) = 6 elements, so 12 bytes per line; a three-column byte
    // row gives 3 bytes.
    const uint32_t perLine = std::max<uint32_t>(1, std::min<uint32_t>(elementsPerRow, 12 / elementBytes));
    return perLine * elementBytes;
}

// Marks blocks made by addConstantAreas. Reached areas are read from code through their base;
// unreached areas get no references and are laid out ahead of all other data.
enum AreaKind : uint8_t { kNoArea = 0, kReachedArea = 1, kUnreachedArea = 2 };

// Holds the partly built source. Blocks and routines sit in vectors indexed by their ids, which
// are handed out in sequence, so blocks[id], surface[id], areaKind[id] and model.itemOfBlock[id]
// stay parallel. The add* methods make data and items first. Routines come later from
// buildSourceModel, and addAccesses then edits them by inserting ops.
struct SourceBuilder {
    SourceModel& model;
    SplitMix64& rng;
    const ScenarioConfig& config;
    std::vector<DataBlock> blocks;            // by block id
    // After shuffling, each group becomes a run of consecutive blocks in the data region. A map's
    // axes and cells share one group.
    std::vector<std::vector<int32_t>> groups;  // blocks that stay together in the data region
    std::vector<int32_t> tableLookups;        // routine ids of the table lookups
    std::vector<int32_t> functionLookups;     // routine ids of the function lookups
    std::vector<int32_t> subIds;              // Sub routines that may hold references
    std::vector<Routine> routines;            // by routine id
    std::vector<bool> surface;                // by block id: the cells of a map or curve
    std::vector<uint8_t> areaKind;            // by block id: AreaKind
    std::vector<int32_t> longIds;             // the long Sub routines
    std::vector<std::vector<int32_t>> leadingGroups;  // laid out first, in this order
    uint32_t constantTitles = 0;              // constant titles used by the areas so far

    // Appends a block under the next id and grows the per-block vectors in step. owner is the item
    // index, -1 for extras, or -2 when several items share the block.
    int32_t addBlock(const std::string& prefix, const std::string& directive, uint32_t lineBytes,
                     uint32_t elementBytes, std::vector<uint8_t> bytes, int32_t owner) {
        DataBlock block;
        block.id = model.nextBlockId++;
        block.prefix = prefix;
        block.directive = directive;
        block.lineBytes = lineBytes;
        block.elementBytes = elementBytes;
        block.bytes = std::move(bytes);
        blocks.push_back(block);
        surface.push_back(false);
        areaKind.push_back(kNoArea);
        model.itemOfBlock.push_back(owner);
        return block.id;
    }

    // The id comes from the index the item is about to get: 0x1000 + index * 0x13, plus a draw
    // below 0x13. Item 5, for example, starts at 0x105F, and each index keeps its own stride-wide
    // range.
    std::string uniqueId() {
        char buffer[16];
        const uint32_t index = static_cast<uint32_t>(model.items.size());
        std::snprintf(buffer, sizeof buffer, "0x%X", 0x1000 + index * 0x13 + randomBelow(rng, 0x13));
        return buffer;
    }

    // Must be called before the item is pushed, because uniqueId and the title tail both read the
    // current item count. One category is always chosen. A second is added with 20% chance and is
    // dropped when it repeats the first, so no category is listed twice.
    ItemPlan newItem(const std::string& tag, const std::string& title) {
        ItemPlan item;
        item.tag = tag;
        item.uniqueId = uniqueId();
        item.title = title;
        if (config.richDefinition) item.title += kTitleTails[model.items.size() % kTitleTailCount];
        const uint32_t categoryCount = static_cast<uint32_t>(model.categories.size());
        item.categories.push_back(1 + randomBelow(rng, categoryCount));
        if (randomPercent(rng, 20)) {
            const uint32_t second = 1 + randomBelow(rng, categoryCount);
            if (second != item.categories[0]) item.categories.push_back(second);
        }
        item.withFlag = randomPercent(rng, 10);
        return item;
    }

    // Each map gets three blocks: an x axis, a y axis and rows × cols cells. The second map (k ==
    // 1) reuses the first map's x axis block and takes over its column count and element size, so
    // its entries match that axis. That block is marked shared (-2), and the second map's group
    // holds only y and z, since the axis already sits in the first map's group.
    void addMaps(uint32_t count) {
        int32_t sharedAxis = -1;
        uint32_t sharedCols = 0, sharedAxisBytes = 1;
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t owner = static_cast<int32_t>(model.items.size());
            ItemPlan item = newItem("XDFTABLE", pickTitle(kMapTitles, k));
            const uint32_t rows = randomBetween(rng, 4, 12);
            uint32_t cols = randomBetween(rng, 4, 12);
            const uint32_t cellBytes = randomPercent(rng, 70) ? 1 : 2;
            uint32_t xBytes = randomPercent(rng, 50) ? 2 : 1;
            const uint32_t yBytes = randomPercent(rng, 60) ? 1 : 2;
            std::vector<int32_t> group;
            int32_t xBlock;
            if (k == 1 && sharedAxis >= 0) {
                // Two maps over the same axis: one address, two entries.
                xBlock = sharedAxis;
                cols = sharedCols;
                xBytes = sharedAxisBytes;
                model.itemOfBlock[static_cast<size_t>(xBlock)] = -2;
            } else {
                xBlock = addBlock("Table", xBytes == 2 ? "word" : "table", lineBytesFor(cols, xBytes), xBytes,
                                  axisBytes(rng, cols, xBytes), owner);
                group.push_back(xBlock);
            }
            // Only the first map's axis is remembered. Exactly one pair of maps shares an axis,
            // and only when at least two maps are made.
            if (k == 0) {
                sharedAxis = xBlock;
                sharedCols = cols;
                sharedAxisBytes = xBytes;
            }
            const int32_t yBlock = addBlock("Table", yBytes == 2 ? "word" : "table", lineBytesFor(rows, yBytes), yBytes,
                                            axisBytes(rng, rows, yBytes), owner);
            const int32_t zBlock = addBlock("Table", cellBytes == 2 ? "word" : "table", lineBytesFor(cols, cellBytes),
                                            cellBytes, surfaceBytes(rng, rows, cols, cellBytes), owner);
            // The surface flag makes addAccesses treat this block as cells, not as an axis.
            surface[static_cast<size_t>(zBlock)] = true;
            group.push_back(yBlock);
            group.push_back(zBlock);
            // With oneLabelPerTable, only the group's first block keeps its label. Symbol accesses
            // to the other blocks fall back to bracket form in addAccess.
            underFirstLabel(group);
            groups.push_back(group);
            // For 60% of maps the cells sit under a "z" axis element. Otherwise the cell entry has
            // an empty axis and stays first.
            const std::string dataAxis = randomPercent(rng, 60) ? "z" : "";
            item.entries.push_back({dataAxis, zBlock, 0, static_cast<int32_t>(cellBytes * 8), static_cast<int32_t>(rows),
                                    static_cast<int32_t>(cols)});
            item.entries.push_back({"x", xBlock, 0, static_cast<int32_t>(xBytes * 8), 1, static_cast<int32_t>(cols)});
            item.entries.push_back({"y", yBlock, 0, static_cast<int32_t>(yBytes * 8), static_cast<int32_t>(rows), 1});
            // Data under the item itself comes first in the file, axes in x, y, z order.
            if (!dataAxis.empty()) std::rotate(item.entries.begin(), item.entries.begin() + 1, item.entries.end());
            item.units = "";
            // Word cells get X/128 and byte cells get X*0.75; units stay empty.
            item.equation = cellBytes == 2 ? "X/128" : "X*0.75";
            model.items.push_back(item);
        }
    }

    // Curves are one-row tables: an x axis block and a cell block in one group. With an empty
    // axis, the cells are entered first as the item's own data; with "z", they follow the x axis.
    void addCurves(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t owner = static_cast<int32_t>(model.items.size());
            ItemPlan item = newItem("XDFTABLE", pickTitle(kCurveTitles, k));
            const uint32_t cols = randomBetween(rng, 6, 16);
            const uint32_t cellBytes = randomPercent(rng, 60) ? 1 : 2;
            const uint32_t xBytes = randomPercent(rng, 50) ? 1 : 2;
            const int32_t xBlock = addBlock("Table", xBytes == 2 ? "word" : "table", lineBytesFor(cols, xBytes), xBytes,
                                            axisBytes(rng, cols, xBytes), owner);
            const int32_t zBlock = addBlock("Table", cellBytes == 2 ? "word" : "table", lineBytesFor(cols, cellBytes),
                                            cellBytes, surfaceBytes(rng, 1, cols, cellBytes), owner);
            surface[static_cast<size_t>(zBlock)] = true;
            underFirstLabel({xBlock, zBlock});
            groups.push_back({xBlock, zBlock});
            const std::string dataAxis = randomPercent(rng, 50) ? "z" : "";
            if (dataAxis.empty())
                item.entries.push_back({"", zBlock, 0, static_cast<int32_t>(cellBytes * 8), 1, static_cast<int32_t>(cols)});
            item.entries.push_back({"x", xBlock, 0, static_cast<int32_t>(xBytes * 8), 1, static_cast<int32_t>(cols)});
            if (!dataAxis.empty())
                item.entries.push_back({"z", zBlock, 0, static_cast<int32_t>(cellBytes * 8), 1, static_cast<int32_t>(cols)});
            item.equation = "X";
            model.items.push_back(item);
        }
    }

    // Packs constants one to three per block, each block its own group. A block holding several
    // constants belongs to no single item, so it is marked shared (-2). The last block is cut to
    // what remains: with count 5 and draws of 3 and 3, the blocks hold 3 and 2. Each item points
    // at its own offset, i * elementBytes.
    void addConstants(uint32_t count) {
        uint32_t made = 0;
        while (made < count) {
            const uint32_t inBlock = std::min(count - made, randomBetween(rng, 1, 3));
            const uint32_t elementBytes = randomPercent(rng, 60) ? 1 : 2;
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < inBlock; ++i)
                pushValue(bytes, elementBytes == 2 ? randomBetween(rng, 300, 9000) : randomBetween(rng, 5, 250),
                          elementBytes);
            const int32_t owner = inBlock == 1 ? static_cast<int32_t>(model.items.size()) : -2;
            const int32_t block =
                addBlock("Table", elementBytes == 2 ? "word" : "byte", elementBytes, elementBytes, bytes, owner);
            groups.push_back({block});
            for (uint32_t i = 0; i < inBlock; ++i, ++made) {
                ItemPlan item = newItem("XDFCONSTANT", pickTitle(kConstantTitles, made));
                item.entries.push_back({"", block, i * elementBytes, static_cast<int32_t>(elementBytes * 8), 1, 1});
                item.units = elementBytes == 2 ? "rpm" : "";
                item.equation = elementBytes == 2 ? "X*0.25" : "X";
                model.items.push_back(item);
            }
        }
        // Saves how many constant titles were used, so addConstantAreas continues the numbering.
        constantTitles = made;
    }

    void underFirstLabel(const std::vector<int32_t>& group) {
        if (!config.oneLabelPerTable) return;
        for (size_t i = 1; i < group.size(); ++i) blocks[static_cast<size_t>(group[i])].labelled = false;
    }

    // Runs of constants under one label, one value per line.
    void addConstantAreas(uint32_t count, AreaKind kind) {
        // Each area is one shared block with one element per line and one item per value. Reached
        // areas join groups and are shuffled. Unreached areas go to leadingGroups, which
        // buildSourceModel places before every shuffled group.
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t inArea = randomBetween(rng, config.constantAreaMin, config.constantAreaMax);
            // Word values mostly occur once in a listing; the unreached areas hold bytes,
            // whose lines repeat, so that no rescue finds them by their text alone.
            const uint32_t elementBytes = kind == kReachedArea && randomPercent(rng, 55) ? 2 : 1;
            std::vector<uint8_t> bytes;
            for (uint32_t i = 0; i < inArea; ++i)
                pushValue(bytes, elementBytes == 2 ? randomBetween(rng, 300, 9000) : randomBetween(rng, 5, 250),
                          elementBytes);
            const int32_t block =
                addBlock("Table", elementBytes == 2 ? "word" : "byte", elementBytes, elementBytes, bytes, -2);
            // areaKind lets addAccesses skip unreached areas and read reached ones through their
            // base.
            areaKind[static_cast<size_t>(block)] = kind;
            (kind == kUnreachedArea ? leadingGroups : groups).push_back({block});
            for (uint32_t i = 0; i < inArea; ++i) {
                ItemPlan item = newItem("XDFCONSTANT", pickTitle(kConstantTitles, constantTitles++));
                item.entries.push_back({"", block, i * elementBytes, static_cast<int32_t>(elementBytes * 8), 1, 1});
                item.units = elementBytes == 2 ? "rpm" : "";
                item.equation = elementBytes == 2 ? "X*0.25" : "X";
                model.items.push_back(item);
            }
        }
    }

    // Each function is one block of x,y word pairs. x starts near 65535 and falls, while y starts
    // low and rises. Subtracting min(x, step) stops x at 0 instead of wrapping. The x entry reads
    // from offset 0 and the y entry from offset 2, both with pairs rows, interleaved in four-byte
    // lines.
    void addFunctions(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t owner = static_cast<int32_t>(model.items.size());
            ItemPlan item = newItem("XDFFUNCTION", pickTitle(kFunctionTitles, k));
            const uint32_t pairs = randomBetween(rng, 4, 10);
            std::vector<uint8_t> bytes;
            uint32_t x = 65535 - randomBelow(rng, 200);
            uint32_t y = randomBetween(rng, 100, 4000);
            for (uint32_t i = 0; i < pairs; ++i) {
                pushValue(bytes, x, 2);
                pushValue(bytes, y, 2);
                x -= std::min(x, randomBetween(rng, 2000, 9000));
                y += randomBetween(rng, 200, 3000);
            }
            const int32_t block = addBlock("Func", "func", 4, 2, bytes, owner);
            groups.push_back({block});
            item.entries.push_back({"x", block, 0, 16, static_cast<int32_t>(pairs), 1});
            item.entries.push_back({"y", block, 2, 16, static_cast<int32_t>(pairs), 1});
            item.equation = "X/256";
            model.items.push_back(item);
        }
    }

    // Extra blocks belong to no item (owner -1). Every fifth one (k = 4, 9, …) takes the bytes and
    // format of a random earlier block, so identical data appears twice in the image. The id
    // passed to randomExtraBlock equals the one addBlock then assigns, since nextBlockId does not
    // move in between.
    void addExtras(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            DataBlock block = randomExtraBlock(rng, model.nextBlockId);
            // Some firmware keeps a second copy of a map (per bank of cylinders).
            if (k % 5 == 4 && !blocks.empty()) {
                const DataBlock& copied = blocks[randomBelow(rng, static_cast<uint32_t>(blocks.size()))];
                block.bytes = copied.bytes;
                block.lineBytes = copied.lineBytes;
                block.elementBytes = copied.elementBytes;
                block.directive = copied.directive;
                block.prefix = copied.prefix;
            }
            const int32_t id = addBlock(block.prefix, block.directive, block.lineBytes, block.elementBytes, block.bytes, -1);
            groups.push_back({id});
        }
    }

    // Definitions carry items of a larger variant of the strategy whose data
    // lies beyond the end of this image.
    void addOrphans(uint32_t count) {
        // Makes at most eight orphans. Each is a 4 × 4 byte table at k * 0x20 past the image end,
        // so the 16 bytes of one never reach the next.
        for (uint32_t k = 0; k < count && k < 8; ++k) {
            ItemPlan item = newItem("XDFTABLE", pickTitle(kOrphanTitles, k));
            item.entries.push_back({"", -1, k * 0x20, 8, 4, 4});
            item.equation = "X";
            model.items.push_back(item);
        }
    }

    // Constants that the code holds as immediates: tuners define them at the instruction.
    void addCodeConstantItems(uint32_t count) {
        // Entries use kCodeBlock with offset k. addCodeConstantOps later gives the k-th inserted
        // immediate op the mark k, which ties the two together.
        for (uint32_t k = 0; k < count; ++k) {
            ItemPlan item = newItem("XDFCONSTANT", pickTitle(kCodeConstantTitles, k));
            item.entries.push_back({"", kCodeBlock, k, 16, 1, 1});
            item.units = "rpm";
            item.equation = "X";
            model.items.push_back(item);
        }
    }

    // buildSourceModel runs this after twins are made, and twins are not in subIds, so each marked
    // immediate lands in exactly one Sub routine. Insert positions range from 1 to ops.size() - 1.
    void addCodeConstantOps(uint32_t count) {
        for (uint32_t k = 0; k < count && !subIds.empty(); ++k) {
            Routine& routine =
                routines[static_cast<size_t>(subIds[randomBelow(rng, static_cast<uint32_t>(subIds.size()))])];
            Op op;
            op.shape = 1;  // ldw Rxx,immediate
            op.reg = randomRegister(rng);
            op.value = static_cast<uint16_t>(randomBetween(rng, 600, 7000));
            op.mark = static_cast<int32_t>(k);
            insertOp(routine, randomBetween(rng, 1, static_cast<uint32_t>(routine.ops.size() - 1)), op);
        }
    }

    // Orphan constants sit at 0x100 + 2k past the image end. They are two bytes apart, so the
    // 16-bit ones (k = 0, 3, 6, …) fit before the next.
    void addOrphanConstants(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            ItemPlan item = newItem("XDFCONSTANT", pickTitle(kOrphanConstantTitles, k));
            const int32_t bits = k % 3 == 0 ? 16 : 8;
            item.entries.push_back({"", -1, 0x100 + 2 * k, bits, 1, 1});
            item.equation = "X";
            model.items.push_back(item);
        }
    }

    // Builds a fixed 13-op body plus a closing return. Entries 255 and 254 stand for two jumps,
    // one to op 6 and one back to op 2; every other entry is used as the op's shape. Register and
    // value step with the op's index (reg 0x34, 0x36, …), so all lookups share one code shape.
    // Variant bits 1, 2 and 4 change op 0's shape, op 10's shape and op 11's value; variant 5, for
    // example, changes ops 0 and 11.
    Routine lookupRoutine(int32_t id, uint32_t variant) {
        Routine routine;
        routine.id = id;
        routine.prefix = kLookupNames[variant % 10];
        const uint8_t shapes[] = {15, 0, 6, 255, 5, 254, 18, 17, 1, 13, 3, 15, 17};
        for (uint8_t shape : shapes) {
            Op op;
            if (shape == 255) {
                op.kind = OpKind::Jump;
                op.shape = 2;
                op.target = 6;
            } else if (shape == 254) {
                op.kind = OpKind::Jump;
                op.shape = 0;
                op.target = 2;
            } else {
                op.shape = shape;
            }
            op.reg = static_cast<uint8_t>(0x34 + 2 * routine.ops.size());
            op.reg2 = 0x3a;
            op.value = static_cast<uint16_t>(0x1a0 + routine.ops.size());
            routine.ops.push_back(op);
        }
        // Signed and word variants differ in one or two instructions only.
        if (variant & 1) routine.ops[0].shape = 0;
        if (variant & 2) routine.ops[10].shape = 4;
        if (variant & 4) routine.ops[11].value = 0x1c4;
        Op ret;
        ret.kind = OpKind::Return;
        routine.ops.push_back(ret);
        return routine;
    }

    // Turns Symbol into Bracket for unlabelled blocks and places one access. It may then add up to
    // three more identical accesses, stopping at the first failed repeatRefPercent roll. Nothing
    // is placed when there are no Sub routines.
    void addAccess(int32_t block, uint32_t offset, RefForm form, int32_t lookup) {
        if (subIds.empty()) return;
        // A symbol names a label: data without a label of its own is read by its address.
        if (form == RefForm::Symbol && !blocks[static_cast<size_t>(block)].labelled) form = RefForm::Bracket;
        placeAccess(block, offset, form, lookup);
        // A repeatRefPercent of 0 returns before any draw, so no random number is used up.
        if (config.repeatRefPercent == 0) return;
        for (uint32_t more = 0; more < 3 && randomPercent(rng, config.repeatRefPercent); ++more)
            placeAccess(block, offset, form, lookup);
    }

    // Picks a long routine with longRoutineRefPercent chance, otherwise any Sub routine, and
    // inserts a data reference at a random position. The op's shape follows the block's element
    // size. With a lookup, a call is inserted at position + 1, right after the read.
    void placeAccess(int32_t block, uint32_t offset, RefForm form, int32_t lookup) {
        // The short-circuit skips the percentage draw when there are no long routines or the
        // percentage is zero.
        const bool inLong = !longIds.empty() && config.longRoutineRefPercent > 0 &&
                            randomPercent(rng, config.longRoutineRefPercent);
        const std::vector<int32_t>& pool = inLong ? longIds : subIds;
        Routine& routine = routines[static_cast<size_t>(pool[randomBelow(rng, static_cast<uint32_t>(pool.size()))])];
        const size_t position = randomBelow(rng, static_cast<uint32_t>(routine.ops.size()));
        Op op;
        op.kind = OpKind::DataRef;
        op.shape = blocks[static_cast<size_t>(block)].elementBytes == 2 ? 1 : 0;
        op.reg = randomRegister(rng);
        op.reg2 = static_cast<uint8_t>(0x6c + 2 * randomBelow(rng, 4));
        op.form = form;
        op.block = block;
        op.offset = offset;
        insertOp(routine, position, op);
        if (lookup >= 0) {
            Op call;
            call.kind = OpKind::Call;
            call.shape = static_cast<uint8_t>(randomPercent(rng, 60) ? 0 : 1);
            call.target = lookup;
            insertOp(routine, position + 1, call);
        }
    }

    // Returns -1 for an empty list, which placeAccess reads as "no call".
    int32_t pickLookup(const std::vector<int32_t>& lookups) {
        if (lookups.empty()) return -1;
        return lookups[randomBelow(rng, static_cast<uint32_t>(lookups.size()))];
    }

    // References from code: most data is read somewhere, some only through neighbours.
    void addAccesses() {
        // Chooses how code reads each block, by kind. Function blocks: 60% symbol, 25% immediate,
        // each calling a function lookup. Reached areas: offset 0, plus others by
        // constantAreaRefPercent. Item scalars: per element. Extras: 30% bracket, 20% symbol.
        // Cells: one or two sites. Axes: by the configured percents.
        for (size_t id = 0; id < blocks.size(); ++id) {
            const DataBlock& block = blocks[id];
            const int32_t owner = model.itemOfBlock[id];
            const int32_t block32 = static_cast<int32_t>(id);
            if (block.prefix == "Func") {
                const uint32_t roll = randomBelow(rng, 100);
                if (roll < 60) addAccess(block32, 0, RefForm::Symbol, pickLookup(functionLookups));
                else if (roll < 85) addAccess(block32, 0, RefForm::Immediate, pickLookup(functionLookups));
                continue;
            }
            if (areaKind[id] != kNoArea) {
                // Read through its base: code names the first constant and only some others.
                if (areaKind[id] == kUnreachedArea) continue;
                for (uint32_t offset = 0; offset < block.bytes.size(); offset += block.elementBytes)
                    if (offset == 0 || randomPercent(rng, config.constantAreaRefPercent))
                        addAccess(block32, offset, RefForm::Bracket, -1);
                continue;
            }
            if (block.directive == "byte" || block.directive == "word") {
                // The owner test keeps out extra blocks (owner -1), including extra scalar areas;
                // those fall through to the extras branch below.
                if (block.lineBytes == block.elementBytes && (owner >= 0 || owner == -2)) {
                    // Scalars: each constant is read on its own.
                    for (uint32_t offset = 0; offset < block.bytes.size(); offset += block.elementBytes) {
                        const uint32_t roll = randomBelow(rng, 100);
                        if (roll < 5) continue;
                        addAccess(block32, offset, RefForm::Bracket, -1);
                        // Rolls 0–4 leave the constant unread, and rolls 88–99, twelve in a
                        // hundred, read it a second time.
                        if (roll >= 88) addAccess(block32, offset, RefForm::Bracket, -1);
                    }
                    continue;
                }
            }
            const bool isSurface = surface[id];
            const uint32_t roll = randomBelow(rng, 100);
            if (owner == -1) {
                if (roll < 30) addAccess(block32, 0, RefForm::Bracket, -1);
                else if (roll < 50) addAccess(block32, 0, RefForm::Symbol, pickLookup(tableLookups));
                continue;
            }
            if (isSurface) {
                // 30% of cell blocks get a second site. Each site picks its form on its own: 45%
                // bracket, 35% symbol, 20% immediate, the last two followed by a table lookup call
                // when one exists.
                const uint32_t sites = roll < 70 ? 1 : 2;
                for (uint32_t s = 0; s < sites; ++s) {
                    const uint32_t form = randomBelow(rng, 100);
                    if (form < 45) addAccess(block32, 0, RefForm::Bracket, -1);
                    else if (form < 80) addAccess(block32, 0, RefForm::Symbol, pickLookup(tableLookups));
                    else addAccess(block32, 0, RefForm::Immediate, pickLookup(tableLookups));
                }
            } else if (roll < config.axisBracketPercent) {
                // Axes with a roll below axisBracketPercent are read by bracket, the next
                // axisImmediatePercent by immediate, and the rest stay unread. For example, 40 and
                // 30 leave 30% of axes unread.
                addAccess(block32, 0, RefForm::Bracket, -1);
            } else if (roll < config.axisBracketPercent + config.axisImmediatePercent) {
                addAccess(block32, 0, RefForm::Immediate, -1);
            }
        }
    }

    // Leaves routines shorter than eight ops alone. A return is inserted at a position from 2 to
    // size - 3, then a jump (shape 6) is inserted at that same position ahead of it. The jump's
    // target, position + 2, is the op that stood there before, so it skips the early return. The
    // kInnerReturn flag later keeps the routine from being twinned.
    void addInnerReturn(Routine& routine) {
        if (routine.ops.size() < 8) return;
        const size_t position = randomBetween(rng, 2, static_cast<uint32_t>(routine.ops.size() - 3));
        Op ret;
        ret.kind = OpKind::Return;
        insertOp(routine, position, ret);
        Op skip;
        skip.kind = OpKind::Jump;
        skip.shape = 6;  // jnb over the early return
        skip.reg = randomRegister(rng);
        skip.value = static_cast<uint16_t>(randomBelow(rng, 8));
        skip.target = static_cast<int32_t>(position + 2);
        insertOp(routine, position, skip);
        model.routineFlags[static_cast<size_t>(routine.id)] |= kInnerReturn;
    }

    // A near copy of a routine that reads other data: the same code shape twice.
    void addTwin(const Routine& original) {
        // Copies a routine under a new id, appended after all others, so routines[id] and
        // routineFlags[id] stay aligned; both copies are flagged kTwin. About 30% of plain ops
        // with shapes 2 to 6 get a new byte value. Each data reference moves to offset 0 of
        // another block with the same prefix and element size, when one exists, and becomes
        // bracket form if that block is unlabelled.
        Routine twin = original;
        twin.id = model.nextRoutineId++;
        model.routineFlags.push_back(kTwin);
        model.routineFlags[static_cast<size_t>(original.id)] |= kTwin;
        for (Op& op : twin.ops) {
            if (op.kind == OpKind::Plain && op.shape >= 2 && op.shape <= 6 && randomPercent(rng, 30))
                op.value = static_cast<uint16_t>(randomBelow(rng, 256));
            if (op.kind == OpKind::DataRef) {
                std::vector<int32_t> same;
                for (const DataBlock& block : blocks)
                    if (block.prefix == blocks[static_cast<size_t>(op.block)].prefix && block.id != op.block &&
                        block.elementBytes == blocks[static_cast<size_t>(op.block)].elementBytes)
                        same.push_back(block.id);
                if (!same.empty()) {
                    op.block = same[randomBelow(rng, static_cast<uint32_t>(same.size()))];
                    op.offset = 0;
                    if (op.form == RefForm::Symbol && !blocks[static_cast<size_t>(op.block)].labelled)
                        op.form = RefForm::Bracket;
                }
            }
        }
        routines.push_back(twin);
    }
};

} // namespace

// Steps run in this order: data and items, the shuffled definition order, Sub and lookup routines,
// accesses, early returns, twins, code immediates, and then the code and data layout. Each step
// draws from rng in turn, so moving or adding a step changes every draw after it and thus the
// whole scenario.
SourceModel buildSourceModel(const ScenarioConfig& config, SplitMix64& rng) {
    SourceModel model;
    // Aggregate initialisation: ten empty vectors, with constantTitles left at its default of 0.
    SourceBuilder builder{model, rng, config, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    model.name = config.name;
    model.richDefinition = config.richDefinition;
    model.defTitle = "Stock strategy " + config.name + " &amp; base calibration";
    if (config.richDefinition)
        for (const char* category : kRichCategories) model.categories.push_back(category);
    else
        for (const char* category : kCategories) model.categories.push_back(category);

    // Data and the definition first: the program is then written to read it.
    builder.addMaps(config.mapCount);
    builder.addCurves(config.curveCount);
    builder.addConstants(config.constantCount);
    builder.addConstantAreas(config.constantAreaCount, kReachedArea);
    builder.addConstantAreas(config.unreachedAreaCount, kUnreachedArea);
    builder.addFunctions(config.functionCount);
    builder.addExtras(config.extraBlockCount);
    builder.addOrphans(config.orphanTables);
    builder.addOrphanConstants(config.orphanConstants);
    builder.addCodeConstantItems(config.codeConstants);
    // documentOrder starts as 0 to items - 1 and is then shuffled. The items keep their creation
    // order, so item indices stored as block owners stay valid.
    for (size_t i = 0; i < model.items.size(); ++i) model.documentOrder.push_back(i);
    shuffle(rng, model.documentOrder);

    // Routine ids: the Sub routines, then the lookup routines.
    const uint32_t lookupCount = std::min<uint32_t>(config.lookupRoutineCount, 10);
    std::vector<int32_t> callees;
    for (uint32_t i = 0; i < config.routineCount; ++i) callees.push_back(static_cast<int32_t>(i));
    model.nextRoutineId = static_cast<int32_t>(config.routineCount + lookupCount);
    // One zero flag per Sub and lookup id; addTwin pushes one more flag for each twin.
    model.routineFlags.assign(static_cast<size_t>(model.nextRoutineId), 0);
    // Long routines are spread one per stride. With 20 routines and 4 long ones, the stride is 5
    // and routines 2, 7, 12 and 17 are long.
    const uint32_t longStride =
        config.longRoutineCount ? std::max<uint32_t>(1, config.routineCount / config.longRoutineCount) : 0;
    for (uint32_t i = 0; i < config.routineCount; ++i) {
        const uint32_t span = config.maxRoutineLength > config.minRoutineLength
                                  ? config.maxRoutineLength - config.minRoutineLength
                                  : 0;
        // Many short routines, a few long ones.
        uint32_t length = 0;
        if (longStride && i % longStride == longStride / 2 && builder.longIds.size() < config.longRoutineCount) {
            const uint32_t longSpan =
                config.longRoutineMax > config.longRoutineMin ? config.longRoutineMax - config.longRoutineMin : 0;
            // One draw from each of longRoutineCount equal strata, so that the tail
            // reaches the top of the range however few long routines there are.
            const uint32_t stratum = static_cast<uint32_t>(builder.longIds.size());
            // Example with two long routines and a span of 100: the first draws r from 0 to 50,
            // the second from 50 to 100. Squaring and dividing by the span skews lengths short, so
            // r = 50 adds 25 while r = 100 reaches the top.
            const uint32_t r = (stratum * (longSpan + 1) + randomBelow(rng, longSpan + 1)) / config.longRoutineCount;
            length = config.longRoutineMin + (longSpan ? r * r / longSpan : 0);
            builder.longIds.push_back(static_cast<int32_t>(i));
        } else {
            const uint32_t r = randomBelow(rng, span + 1);
            // Same skew for ordinary lengths: with a span of 40, r = 20 adds 10.
            length = config.minRoutineLength + (span ? r * r / span : 0);
        }
        builder.routines.push_back(
            randomRoutine(rng, static_cast<int32_t>(i), length, callees, config.memoryOpPercent));
        builder.subIds.push_back(static_cast<int32_t>(i));
    }
    // The first two lookups serve tables; the rest serve functions.
    for (uint32_t v = 0; v < lookupCount; ++v) {
        const int32_t id = static_cast<int32_t>(config.routineCount + v);
        builder.routines.push_back(builder.lookupRoutine(id, v));
        (v < 2 ? builder.tableLookups : builder.functionLookups).push_back(id);
    }
    // With two lookups or fewer, function reads call table lookups. With none, pickLookup gives -1
    // and no calls are placed.
    if (builder.functionLookups.empty()) builder.functionLookups = builder.tableLookups;

    // Accesses are placed before early returns and twins, so twins copy the data references and
    // then retarget them.
    builder.addAccesses();
    for (int32_t id : builder.subIds)
        if (randomPercent(rng, config.innerReturnPercent)) builder.addInnerReturn(builder.routines[static_cast<size_t>(id)]);
    for (uint32_t t = 0; t < config.twinRoutineCount && !builder.subIds.empty(); ++t) {
        const Routine& original =
            builder.routines[static_cast<size_t>(builder.subIds[randomBelow(rng, static_cast<uint32_t>(builder.subIds.size()))])];
        // Only unflagged routines of at least ten ops are twinned; a draw that hits any other
        // routine makes no twin. A copy is passed because addTwin appends to builder.routines,
        // which can reallocate and leave a reference into the vector dangling.
        if (original.ops.size() >= 10 && model.routineFlags[static_cast<size_t>(original.id)] == 0)
            builder.addTwin(Routine(original));
    }
    builder.addCodeConstantOps(config.codeConstants);

    Firmware& firmware = model.firmware;
    firmware.heading = "Disassembly of " + config.name + " source image";
    firmware.imageSize = config.imageSize;
    firmware.codeStart = config.codeStart;
    // The prologue is five fixed shapes with random registers and RAM addresses, placed ahead of
    // all routines.
    const uint8_t prologueShapes[] = {11, 1, 14, 0, 14};
    for (uint8_t shape : prologueShapes) {
        Op op;
        op.shape = shape;
        op.reg = randomRegister(rng);
        op.reg2 = randomRegister(rng);
        op.value = randomRamAddress(rng);
        firmware.prologue.push_back(op);
    }
    // Code order: the Sub routines, lookups early among them, twins anywhere.
    std::vector<int32_t> order;
    for (int32_t id : builder.subIds) order.push_back(id);
    // Each lookup goes at an index from 1 to a third of the current order's size + 1, clamped to
    // the end, so lookups sit early among the Sub routines. With an empty order, it goes at 0.
    for (uint32_t v = 0; v < lookupCount; ++v) {
        const size_t at = std::min<size_t>(order.size(), randomBetween(rng, 1, static_cast<uint32_t>(order.size() / 3 + 1)));
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), static_cast<int32_t>(config.routineCount + v));
    }
    // Ids past the lookups are twins. Each goes to a randomly drawn position, with both ends
    // allowed.
    for (size_t id = config.routineCount + lookupCount; id < builder.routines.size(); ++id)
        order.insert(order.begin() + randomBelow(rng, static_cast<uint32_t>(order.size() + 1)),
                     static_cast<int32_t>(id));
    // 75% of routines follow the previous one without a gap; the rest get a gap of 1 to 3.
    for (int32_t id : order) {
        Routine routine = builder.routines[static_cast<size_t>(id)];
        routine.gapBefore = randomPercent(rng, 75) ? 0 : randomBetween(rng, 1, 3);
        firmware.code.push_back(routine);
    }
    firmware.dataGap = randomBelow(rng, 0x40);
    // Groups are shuffled as wholes, so blocks of one table stay adjacent. Unreached areas are
    // then put in front, in creation order.
    shuffle(rng, builder.groups);
    builder.groups.insert(builder.groups.begin(), builder.leadingGroups.begin(), builder.leadingGroups.end());
    // A group's first block gets a wider gap (60% none, else 1 to 15) than the blocks inside it
    // (80% none, else 1 to 2).
    for (const std::vector<int32_t>& group : builder.groups)
        for (size_t i = 0; i < group.size(); ++i) {
            DataBlock block = builder.blocks[static_cast<size_t>(group[i])];
            if (i == 0) block.gapBefore = randomPercent(rng, 60) ? 0 : randomBetween(rng, 1, 15);
            else block.gapBefore = randomPercent(rng, 80) ? 0 : randomBetween(rng, 1, 2);
            firmware.data.push_back(block);
        }
    return model;
}

// Returns even register numbers from 0x18 upward; a draw of 115 gives 0xFE.
uint8_t randomRegister(SplitMix64& rng) { return static_cast<uint8_t>(0x18 + 2 * randomBelow(rng, 116)); }

// Below the code: RAM and registers, never a calibration or code address.
uint16_t randomRamAddress(SplitMix64& rng) { return static_cast<uint16_t>(randomBetween(rng, 0x100, 0x1fff)); }

// With memoryPercent above zero, a hit picks shape 7, 8 or 1 in a 5 : 6 : 3 ratio. Otherwise a
// shape comes from the weighted table, where repeated entries weigh more. Shapes 1, 7 and 8 get a
// RAM address as value; all other shapes get a value below 256.
Op randomPlainOp(SplitMix64& rng, uint32_t memoryPercent) {
    // Weights roughly as in real code: loads, stores and bit work dominate.
    static const uint8_t kShapes[] = {0, 0, 1, 2, 2, 3, 4, 5, 6, 6, 7, 7, 8, 8, 8, 13, 13, 14, 14, 15, 17, 18, 9, 10, 11, 12, 16};
    Op op;
    if (memoryPercent > 0 && randomPercent(rng, memoryPercent)) {
        // A load or store of a RAM address, or a word loaded with one.
        const uint32_t pick = randomBelow(rng, 14);
        op.shape = pick < 5 ? 7 : pick < 11 ? 8 : 1;
    } else {
        op.shape = kShapes[randomBelow(rng, sizeof kShapes)];
    }
    op.reg = randomRegister(rng);
    op.reg2 = randomRegister(rng);
    op.value = (op.shape == 1 || op.shape == 7 || op.shape == 8) ? randomRamAddress(rng)
                                                                 : static_cast<uint16_t>(randomBelow(rng, 256));
    return op;
}

// Builds an optional push (30%), then body ops up to max(length, 3) - 1 counting the push, a pop
// for 70% of pushing routines, and a final return. A length of 10 gives 10 ops, or 11 when both
// push and pop occur.
Routine randomRoutine(SplitMix64& rng, int32_t id, uint32_t length, const std::vector<int32_t>& callees,
                      uint32_t memoryPercent) {
    Routine routine;
    routine.id = id;
    const bool saves = randomPercent(rng, 30);
    if (saves) {
        Op push;
        push.shape = 9;
        routine.ops.push_back(push);
    }
    const size_t body = std::max<uint32_t>(length, 3) - 1;
    while (routine.ops.size() < body) {
        // Rolls 68–81 (14%) become jumps with a shape below 9. Rolls 82–91 (10%) become calls when
        // another routine exists; the rest stay plain ops.
        const uint32_t roll = randomBelow(rng, 100);
        Op op = randomPlainOp(rng, memoryPercent);
        if (roll >= 68 && roll < 82) {
            op.kind = OpKind::Jump;
            op.shape = static_cast<uint8_t>(randomBelow(rng, 9));
            op.value = static_cast<uint16_t>(randomBelow(rng, 8));
        } else if (roll >= 82 && roll < 92 && callees.size() > 1) {
            op.kind = OpKind::Call;
            op.shape = static_cast<uint8_t>(randomPercent(rng, 55) ? 0 : 1);
            // Redraws until the callee is not the routine itself. With the distinct ids
            // buildSourceModel passes, callees.size() > 1 ensures another exists.
            do {
                op.target = callees[randomBelow(rng, static_cast<uint32_t>(callees.size()))];
            } while (op.target == id);
        }
        routine.ops.push_back(op);
    }
    if (saves && randomPercent(rng, 70)) {
        Op pop;
        pop.shape = 10;
        routine.ops.push_back(pop);
    }
    Op ret;
    ret.kind = OpKind::Return;
    routine.ops.push_back(ret);
    const uint32_t count = static_cast<uint32_t>(routine.ops.size());
    // Targets are set once the length is known. A jump at op 0 always goes forward, since no
    // earlier op exists; other jumps go forward 80% of the time, otherwise back below their own
    // index. The return is last, so every jump has a later op.
    for (uint32_t i = 0; i < count; ++i) {
        Op& op = routine.ops[i];
        if (op.kind != OpKind::Jump) continue;
        if (i + 1 < count && (i == 0 || randomPercent(rng, 80))) op.target = static_cast<int32_t>(randomBetween(rng, i + 1, count - 1));
        else op.target = static_cast<int32_t>(randomBelow(rng, i));
    }
    return routine;
}

// 60% of blocks become scalar areas and 15% function blocks. The other 25% keep the values drawn
// first, as tables or words, and in 15% of those all values are zero.
DataBlock randomExtraBlock(SplitMix64& rng, int32_t id) {
    DataBlock block;
    block.id = id;
    block.elementBytes = randomPercent(rng, 70) ? 1 : 2;
    const uint32_t elements = randomBetween(rng, 4, 40);
    const bool flat = randomPercent(rng, 15);
    for (uint32_t i = 0; i < elements; ++i)
        pushValue(block.bytes, flat ? 0 : randomBelow(rng, block.elementBytes == 2 ? 30000 : 256), block.elementBytes);
    block.directive = block.elementBytes == 2 ? "word" : "table";
    block.lineBytes = lineBytesFor(randomBetween(rng, 4, 12), block.elementBytes);
    const uint32_t kind = randomBelow(rng, 100);
    if (kind < 60) {
        // A scalar area: one value per line, as the listing shows undescribed calibration.
        block.bytes.resize(randomBetween(rng, 8, 120) / block.elementBytes * block.elementBytes);
        for (uint8_t& value : block.bytes) value = static_cast<uint8_t>(randomBelow(rng, 256));
        block.directive = block.elementBytes == 2 ? "word" : "byte";
        block.lineBytes = block.elementBytes;
    } else if (kind < 75) {
        block.prefix = "Func";
        block.directive = "func";
        block.elementBytes = 2;
        block.lineBytes = 4;
        // Pads with zeros to whole four-byte pair lines, so 10 bytes become 12.
        if (block.bytes.size() % 4) block.bytes.resize(block.bytes.size() + 4 - block.bytes.size() % 4, 0);
    }
    return block;
}

} // namespace scenario
