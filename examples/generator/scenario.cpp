/*
 * makeScenario builds one port scenario from a seed. It builds a source model, lays it out,
 * derives the edited destination from it, lays that out, and renders both binary images, both
 * listings, the source definition and the truth table. The truth is computed from the source plan
 * and both layouts. The result is written as six files in a folder and can be parsed back. Fixed
 * configurations give the sample, test, benchmark and real-size pairs; one scaling helper derives
 * benchmark pairs of other sizes.
 */
#include "scenario.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "scenario_parts.h"

namespace scenario {

namespace {

// Gives lowercase hex with a 0x prefix and no padding, so 4660 becomes "0x1234"; 16 bytes hold any
// 32-bit value.
std::string hexAddress(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}

// Builds the block's prefix and its five-digit hex start address, plus a decimal offset when that
// offset is not zero: prefix "Func", start 0x3a40 and offset 6 give "Func_03a40+6".
std::string blockName(const Layout& layout, int32_t block, uint32_t offset) {
    char buffer[48];
    const size_t id = static_cast<size_t>(block);
    std::snprintf(buffer, sizeof buffer, "%s_%05x", layout.blockPrefix[id].c_str(), layout.blockStart[id]);
    std::string name = buffer;
    if (offset) name += "+" + std::to_string(offset);
    return name;
}

// A single code reference: the id of the routine that holds it and the form in which it writes the
// address.
struct SourceRef {
    int32_t routine = -1;
    RefForm form = RefForm::Bracket;
};

// Every code reference of the source program to each data address.
std::map<uint32_t, std::vector<SourceRef>> sourceRefs(const Firmware& firmware, const Layout& layout) {
    // Keyed by absolute source address (block start plus op offset), so references from several
    // routines to one address gather in one vector, in code order.
    std::map<uint32_t, std::vector<SourceRef>> refs;
    for (const Routine& routine : firmware.code)
        for (const Op& op : routine.ops)
            if (op.kind == OpKind::DataRef)
                refs[layout.blockStart[static_cast<size_t>(op.block)] + op.offset].push_back({routine.id, op.form});
    return refs;
}

// A linear search by id; an id that is not found counts as length 0.
size_t routineLength(const Firmware& firmware, int32_t id) {
    for (const Routine& routine : firmware.code)
        if (routine.id == id) return routine.ops.size();
    return 0;
}

// Works out one truth entry per distinct planned source address. It handles three cases: a marked
// code instruction, an address with no block, and an address inside a block, which is mapped
// through the destination layout and may be flagged unambiguous.
std::vector<TruthEntry> computeTruth(const SourceModel& source, const Layout& srcLayout, const Destination& dst,
                                     const Layout& dstLayout) {
    struct AddressFacts {
        TruthEntry entry;
        int32_t block = -1;
        uint32_t offset = 0;
        int32_t expected = 0;
        std::set<std::string> tags;
    };
    std::map<uint32_t, AddressFacts> facts;
    for (const ItemPlan& item : source.items)
        for (const EntryPlan& planned : item.entries) {
            const uint32_t address = entryAddress(planned, srcLayout);
            // Where several plans share an address, the last one sets block and offset, the
            // largest size is kept, and all tags are gathered.
            AddressFacts& f = facts[address];
            f.block = planned.block;
            f.offset = planned.offset;
            // For example, 16 bits over 4 rows and 8 columns is 2*4*8 = 64 bytes; widths under 8
            // bits count as one byte per element.
            const int32_t size = std::max(planned.bits / 8, 1) * planned.rows * planned.cols;
            f.expected = std::max(f.expected, size);
            f.tags.insert(item.tag);
        }
    const std::map<uint32_t, std::vector<SourceRef>> refs = sourceRefs(source.firmware, srcLayout);
    std::vector<TruthEntry> truth;
    for (auto& pair : facts) {
        AddressFacts& f = pair.second;
        TruthEntry& entry = f.entry;
        entry.source = pair.first;
        // For code, the offset indexes markedOps. A missing or zero mark means the instruction did
        // not survive. Otherwise the destination is the mark plus one, just as the source name is
        // one byte past address-1.
        if (f.block == kCodeBlock) {
            // The same instruction in the destination, unless the edits took it out.
            const size_t mark = f.offset;
            char what[32];
            std::snprintf(what, sizeof what, "code_%05x+1", pair.first - 1);
            entry.what = what;
            entry.dropped = mark >= dstLayout.markedOps.size() || dstLayout.markedOps[mark] == 0;
            entry.destination = entry.dropped ? 0 : dstLayout.markedOps[mark] + 1;
            truth.push_back(entry);
            continue;
        }
        if (f.block < 0) {
            // Nothing of it exists in either image: the right answer is no answer.
            entry.what = "beyond-image";
            entry.dropped = true;
            truth.push_back(entry);
            continue;
        }
        const size_t block = static_cast<size_t>(f.block);
        entry.what = blockName(srcLayout, f.block, f.offset);
        // A dropped block maps to destination 0, the value formatTruth prints as "none".
        entry.dropped = dst.blockDropped[block];
        entry.destination = entry.dropped ? 0 : dstLayout.blockStart[block] + f.offset;
        // Only the first byte of a kept, unchanged and labelled block can be flagged unambiguous;
        // every other address keeps the flag false.
        if (!entry.dropped && !dst.blockChanged[block] && f.offset == 0 && dstLayout.blockLabelled[block]) {
            bool anyBracket = false;
            bool allClean = true;
            const auto found = refs.find(pair.first);
            if (found != refs.end()) {
                for (const SourceRef& ref : found->second) {
                    const size_t id = static_cast<size_t>(ref.routine);
                    anyBracket = anyBracket || ref.form == RefForm::Bracket;
                    // A reference counts only if it comes from a Sub routine that has no flags, is
                    // unchanged in the destination and has at least 8 ops.
                    const bool clean = srcLayout.routinePrefix[id] == "Sub" && source.routineFlags[id] == 0 &&
                                       dst.routineFate[id] == RoutineFate::Unchanged &&
                                       routineLength(source.firmware, ref.routine) >= 8;
                    allClean = allClean && clean;
                }
            }
            // The label kind must fit the item, and the label span the expected size.
            const std::string& prefix = dstLayout.blockPrefix[block];
            bool kindFits = true;
            // Each tag must agree with the label: a Func prefix exactly when the tag is
            // XDFFUNCTION, and no Func prefix for any other tag.
            for (const std::string& tag : f.tags) kindFits = kindFits && (prefix == "Func") == (tag == "XDFFUNCTION");
            const uint32_t span = dstLayout.blockLabelSpan[block];
            bool sizeFits = true;
            // A span or size of 0 skips the test. Span 40 against 64 bytes gives 0.625 and fits;
            // span 16 against 64 gives 0.25 and does not.
            if (span > 0 && f.expected > 0) {
                const double small = std::min<double>(span, f.expected);
                const double large = std::max<double>(span, f.expected);
                sizeFits = small / large >= 0.4;
            }
            // An address with no code references has anyBracket false, so it is never flagged
            // unambiguous.
            entry.unambiguous = anyBracket && allClean && kindFits && sizeFits;
        }
        truth.push_back(entry);
    }
    return truth;
}

// The stream is checked after opening and again after close, because a write failure may only show
// when the data is flushed.
void writeBytes(const std::string& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

// Fields not set here keep their ScenarioConfig defaults, such as codeStart and
// axisBracketPercent.
ScenarioConfig sampleConfig() {
    ScenarioConfig config;
    config.seed = 20240611;
    config.name = "sample";
    config.imageSize = 0x8000;
    config.routineCount = 45;
    config.minRoutineLength = 5;
    config.maxRoutineLength = 48;
    config.lookupRoutineCount = 4;
    config.twinRoutineCount = 2;
    config.mapCount = 4;
    config.curveCount = 3;
    config.constantCount = 8;
    config.functionCount = 3;
    config.extraBlockCount = 8;
    config.editPercent = 35;
    config.addedRoutines = 3;
    config.removedRoutines = 1;
    config.addedBlocks = 3;
    config.movedBlocks = 3;
    config.changedTables = 2;
    config.droppedItems = 1;
    return config;
}

// The seed also varies the sizes. Seed 14 gives 30+1 = 31 routines, 3+2 = 5 maps and 6+4 = 10
// constants.
ScenarioConfig smallConfig(uint64_t seed) {
    ScenarioConfig config = sampleConfig();
    config.seed = seed;
    config.name = "small-" + std::to_string(seed);
    config.routineCount = 30 + static_cast<uint32_t>(seed % 13);
    config.mapCount = 3 + static_cast<uint32_t>(seed % 3);
    config.constantCount = 6 + static_cast<uint32_t>(seed % 5);
    return config;
}

ScenarioConfig benchConfig() {
    ScenarioConfig config;
    config.seed = 7;
    config.name = "bench";
    config.imageSize = 0x80000;
    config.routineCount = 3000;
    config.minRoutineLength = 6;
    config.maxRoutineLength = 132;
    config.lookupRoutineCount = 10;
    config.twinRoutineCount = 40;
    config.mapCount = 400;
    config.curveCount = 300;
    config.constantCount = 900;
    config.functionCount = 150;
    config.extraBlockCount = 880;
    config.orphanTables = 5;
    config.editPercent = 35;
    config.addedRoutines = 60;
    config.removedRoutines = 20;
    config.addedBlocks = 40;
    config.movedBlocks = 60;
    config.changedTables = 40;
    config.droppedItems = 15;
    return config;
}

// Calibrated against a measured port of two real images: the same counts, about
// the same share of each grade, and about the same cost of each step.
ScenarioConfig realSizeConfig() {
    // Starts from benchConfig, so fields not overridden keep the bench values, for example
    // lookupRoutineCount 10 and editPercent 35.
    ScenarioConfig config = benchConfig();
    config.seed = 11;
    config.name = "real-size";
    config.imageSize = 0x40000;
    config.routineCount = 615;
    config.memoryOpPercent = 50;
    config.minRoutineLength = 3;
    config.maxRoutineLength = 72;
    config.longRoutineCount = 12;
    config.longRoutineMin = 150;
    config.longRoutineMax = 1400;
    config.longRoutineRefPercent = 11;  // the reference transfer's share of the port
    config.repeatRefPercent = 45;
    config.twinRoutineCount = 12;
    config.mapCount = 60;
    config.curveCount = 65;
    config.constantCount = 60;
    config.constantAreaCount = 26;
    config.unreachedAreaCount = 3;
    config.constantAreaMin = 8;
    config.constantAreaMax = 36;
    config.constantAreaRefPercent = 45;  // the others are left to interpolation
    config.functionCount = 45;
    config.extraBlockCount = 60;
    config.axisBracketPercent = 30;
    config.axisImmediatePercent = 10;
    config.orphanTables = 8;
    config.orphanConstants = 21;
    config.codeConstants = 6;
    config.oneLabelPerTable = true;
    config.richDefinition = true;
    config.addedRoutines = 30;
    config.removedRoutines = 20;
    config.addedBlocks = 10;
    config.movedBlocks = 15;
    config.changedTables = 10;
    config.droppedItems = 4;
    return config;
}

ScenarioConfig scaledBenchConfig(double factor) {
    ScenarioConfig config = benchConfig();
    if (factor == 1.0) return config;
    // Routine lengths, the lookup routines and the edit rate stay: a larger
    // firmware has more of everything, not longer routines.
    const auto scaled = [factor](uint32_t count) {
        // Rounds to the nearest whole number but never below 1. With factor 0.25, 3000 routines
        // become 750 and 5 orphan tables become 1.75, cut to 1.
        const double value = static_cast<double>(count) * factor + 0.5;
        return value < 1.0 ? 1u : static_cast<uint32_t>(value);
    };
    char name[32];
    // %g keeps the name short, as in "bench-x0.25" or "bench-x2".
    std::snprintf(name, sizeof name, "bench-x%g", factor);
    config.name = name;
    config.imageSize = scaled(config.imageSize);
    // Only these counts and imageSize scale; lookupRoutineCount, the routine lengths, codeStart
    // and editPercent keep the bench values.
    for (uint32_t* count : {&config.routineCount, &config.twinRoutineCount, &config.mapCount, &config.curveCount,
                            &config.constantCount, &config.functionCount, &config.extraBlockCount,
                            &config.orphanTables, &config.addedRoutines, &config.removedRoutines,
                            &config.addedBlocks, &config.movedBlocks, &config.changedTables, &config.droppedItems})
        *count = scaled(*count);
    return config;
}

Scenario makeScenario(const ScenarioConfig& config) {
    Scenario scenario;
    scenario.config = config;
    SplitMix64 rng;
    rng.state = config.seed;
    // The two child generators are forked in a fixed order with salts 1 and 2; swapping them would
    // change every scenario made from a given seed.
    SplitMix64 sourceRng = forkRandom(rng, 1);
    SplitMix64 editRng = forkRandom(rng, 2);

    // The destination is derived from the source model, not from its layout, and each firmware is
    // laid out on its own. computeTruth needs both layouts, so it runs last.
    const SourceModel source = buildSourceModel(config, sourceRng);
    const Layout srcLayout = layoutFirmware(source.firmware);
    const Destination dst = buildDestination(source, config, editRng);
    const Layout dstLayout = layoutFirmware(dst.firmware);

    scenario.srcBin = buildImage(source.firmware, srcLayout);
    scenario.dstBin = buildImage(dst.firmware, dstLayout);
    scenario.srcListing = renderListing(source.firmware, srcLayout);
    scenario.dstListing = renderListing(dst.firmware, dstLayout);
    scenario.srcXdf = renderXdf(source, srcLayout);
    scenario.truth = computeTruth(source, srcLayout, dst, dstLayout);
    return scenario;
}

// Each line reads source, destination or "none", flag and block name, as in "0x3a40 0x3b12 U
// Func_03a40".
std::string formatTruth(const std::vector<TruthEntry>& truth) {
    std::string text =
        "# True destination of every source address of the definition.\n"
        "# source destination flag data: destination \"none\" when the data was dropped;\n"
        "# flag U when the evidence is unambiguous by construction, - otherwise.\n";
    for (const TruthEntry& entry : truth)
        text += hexAddress(entry.source) + " " + (entry.dropped ? std::string("none") : hexAddress(entry.destination)) +
                " " + (entry.unambiguous ? "U" : "-") + " " + entry.what + "\n";
    return text;
}

// Appends to truth without clearing it; on a failure it returns false, and the lines already read
// stay appended.
bool parseTruth(const std::string& text, std::vector<TruthEntry>& truth) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Strips a trailing carriage return so that files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string source, destination, flag, what;
        if (!(fields >> source >> destination >> flag)) return false;
        // The name is the rest of the line after the flag, with leading spaces dropped; it may be
        // empty.
        std::getline(fields >> std::ws, what);
        TruthEntry entry;
        try {
            size_t used = 0;
            // With base 16, stoull accepts the 0x prefix that formatTruth writes. Requiring the
            // whole token to be used rejects trailing junk such as "0x12zz".
            entry.source = static_cast<uint32_t>(std::stoull(source, &used, 16));
            if (used != source.size()) return false;
            if (destination == "none") {
                entry.dropped = true;
            } else {
                entry.destination = static_cast<uint32_t>(std::stoull(destination, &used, 16));
                if (used != destination.size()) return false;
            }
        } catch (const std::exception&) {
            return false;
        }
        if (flag != "U" && flag != "-") return false;
        entry.unambiguous = flag == "U";
        entry.what = what;
        truth.push_back(entry);
    }
    return true;
}

// Copies the five input paths; the truth file is not part of the port's input.
PortInputs portInputs(const ScenarioFiles& files, uint32_t threads) {
    PortInputs inputs;
    inputs.xdfPath = files.srcXdf;
    inputs.srcBinPath = files.srcBin;
    inputs.srcListingPath = files.srcLst;
    inputs.dstBinPath = files.dstBin;
    inputs.dstListingPath = files.dstLst;
    inputs.threads = threads;
    return inputs;
}

ScenarioFiles scenarioFiles(const std::string& folder) {
    // An empty folder gives bare file names, relative to the current directory.
    const std::string base = folder.empty() ? std::string() : folder + "/";
    return {base + "src.xdf", base + "src.bin", base + "src.lst", base + "dst.bin", base + "dst.lst", base + "truth.txt"};
}

void writeScenarioFiles(const Scenario& scenario, const std::string& folder) {
    const ScenarioFiles files = scenarioFiles(folder);
    // The truth text is formatted before any file is written. A throw partway through leaves the
    // earlier files on disk.
    const std::string truth = formatTruth(scenario.truth);
    writeBytes(files.srcXdf, scenario.srcXdf.data(), scenario.srcXdf.size());
    writeBytes(files.srcBin, reinterpret_cast<const char*>(scenario.srcBin.data()), scenario.srcBin.size());
    writeBytes(files.srcLst, scenario.srcListing.data(), scenario.srcListing.size());
    writeBytes(files.dstBin, reinterpret_cast<const char*>(scenario.dstBin.data()), scenario.dstBin.size());
    writeBytes(files.dstLst, scenario.dstListing.data(), scenario.dstListing.size());
    writeBytes(files.truth, truth.data(), truth.size());
}

} // namespace scenario
