#pragma once
// Pieces of scenario making shared by its source files.
#include <cstdint>
#include <string>
#include <vector>

#include "firmware.h"
#include "random.h"
#include "scenario.h"

namespace scenario {

// An entry whose value is the immediate operand of an instruction: its offset is the mark.
constexpr int32_t kCodeBlock = -2;

// One address entry of a definition item, by data block and offset.
struct EntryPlan {
    std::string axis;        // empty for data written directly under the item
    int32_t block = -1;      // -1: an address beyond the image, past offset; kCodeBlock: in code
    uint32_t offset = 0;
    int32_t bits = 8;
    int32_t rows = 1;
    int32_t cols = 1;
};

struct ItemPlan {
    std::string tag;         // XDFTABLE, XDFCONSTANT or XDFFUNCTION
    std::string uniqueId;
    std::string title;       // XML text, entities included
    std::string units;
    std::string equation;
    std::vector<uint32_t> categories;  // category numbers (1-based)
    std::vector<EntryPlan> entries;
    bool withFlag = false;   // an XDFFLAG companion element follows the item
};

enum RoutineFlag : uint8_t {
    kInnerReturn = 1,
    kTwin = 2,
};

struct SourceModel {
    Firmware firmware;
    std::string name;
    std::string defTitle;
    bool richDefinition = false;          // the items carry the elements the port does not read
    std::vector<std::string> categories;  // XML text of the category names
    std::vector<ItemPlan> items;          // in the order they were made
    std::vector<size_t> documentOrder;    // the items' order in the definition file
    std::vector<uint8_t> routineFlags;    // by routine id
    std::vector<int32_t> itemOfBlock;     // by block id: owning item, -1 for extras, -2 when shared
    int32_t nextRoutineId = 0;
    int32_t nextBlockId = 0;
};

enum class RoutineFate : uint8_t { Unchanged, Edited, Added, Removed };

struct Destination {
    Firmware firmware;
    std::vector<RoutineFate> routineFate;  // by routine id
    std::vector<bool> blockDropped;        // by block id
    std::vector<bool> blockChanged;        // by block id
};

// Random instruction pieces, shared by the source program and the edits.
// memoryPercent: the share of them that are forced to be memory accesses (0: none
// forced, and no random number drawn for it).
Op randomPlainOp(SplitMix64& rng, uint32_t memoryPercent);
uint8_t randomRegister(SplitMix64& rng);
uint16_t randomRamAddress(SplitMix64& rng);
Routine randomRoutine(SplitMix64& rng, int32_t id, uint32_t length, const std::vector<int32_t>& callees,
                      uint32_t memoryPercent);
DataBlock randomExtraBlock(SplitMix64& rng, int32_t id);

SourceModel buildSourceModel(const ScenarioConfig& config, SplitMix64& rng);
// The address of an entry in a layout.
uint32_t entryAddress(const EntryPlan& entry, const Layout& layout);
Destination buildDestination(const SourceModel& source, const ScenarioConfig& config, SplitMix64& rng);
std::string renderXdf(const SourceModel& source, const Layout& layout);

} // namespace scenario
