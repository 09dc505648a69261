#pragma once
// An abstract firmware image: code routines made of instructions that refer to
// each other and to calibration data blocks by identity, not by address. Laying
// it out gives the addresses; from them come the image bytes and the listing.
#include <cstdint>
#include <string>
#include <vector>

namespace scenario {

enum class OpKind : uint8_t {
    Plain,    // no reference beyond registers, small values and RAM
    DataRef,  // refers to a calibration data block
    Call,     // calls another routine (a Sub or a lookup routine)
    Jump,     // branch inside its own routine
    Return,
};

enum class RefForm : uint8_t {
    Bracket,    // [address] in the pseudo-code column
    Symbol,     // Table_/Func_ label name in the pseudo-code column
    Immediate,  // bare hex address operand
};

// One instruction. Its size depends only on kind and shape, never on addresses.
struct Op {
    OpKind kind = OpKind::Plain;
    uint8_t shape = 0;      // variant within the kind (mnemonic and operand layout)
    uint8_t reg = 0x30;
    uint8_t reg2 = 0x32;
    uint16_t value = 0;     // small immediate, bit number, or RAM address
    RefForm form = RefForm::Bracket;
    int32_t block = -1;     // DataRef: block id
    uint32_t offset = 0;    // DataRef: byte offset into the block
    int32_t target = -1;    // Call: routine id; Jump: op index in the routine
    int32_t mark = -1;      // Plain ldw: number of the definition constant that is its immediate
};

struct Routine {
    int32_t id = -1;
    std::string prefix = "Sub";  // "Sub" or a lookup-routine name
    std::vector<Op> ops;
    uint32_t gapBefore = 0;      // filler bytes before the routine
};

struct DataBlock {
    int32_t id = -1;
    std::string prefix = "Table";   // label name: "Table" or "Func"
    std::string directive = "table";  // "table", "byte", "word" or "func"
    uint32_t lineBytes = 8;         // bytes per directive line
    uint32_t elementBytes = 1;      // 1 or 2: how the values column reads them
    std::vector<uint8_t> bytes;
    uint32_t gapBefore = 0;
    bool labelled = true;           // false: its lines continue the label above (the first block always has one)
};

struct Firmware {
    std::string heading;         // first comment line of the listing
    uint32_t imageSize = 0x10000;
    uint32_t codeStart = 0x2000;
    std::vector<Op> prologue;    // instructions before the first label
    std::vector<Routine> code;   // in address order
    uint32_t dataAlign = 0x100;  // the data region starts on this boundary after the code
    uint32_t dataGap = 0;        // extra bytes between code and data
    std::vector<DataBlock> data; // in address order
};

struct Layout {
    std::vector<uint32_t> prologueAddresses;
    std::vector<std::vector<uint32_t>> opAddresses;  // per routine of Firmware::code
    std::vector<uint32_t> routineStart;              // by routine id (0 when absent)
    std::vector<std::string> routinePrefix;          // by routine id
    std::vector<uint32_t> blockStart;                // by block id (0 when absent)
    std::vector<std::string> blockPrefix;            // by block id
    std::vector<uint32_t> blockLabelSpan;            // by block id: distance to the next label (0: last, or no label)
    std::vector<bool> blockLabelled;                 // by block id: a label starts at the block
    uint32_t codeEnd = 0;
    uint32_t dataStart = 0;
    uint32_t dataEnd = 0;
    uint32_t imageSize = 0;                          // at least Firmware::imageSize, grown to fit
    std::vector<uint32_t> markedOps;                 // by mark: the instruction's address (0 when absent)
};

uint32_t opSize(const Op& op);
Layout layoutFirmware(const Firmware& firmware);
std::vector<uint8_t> buildImage(const Firmware& firmware, const Layout& layout);
// The listing text, LF line ends.
std::string renderListing(const Firmware& firmware, const Layout& layout);

// Helpers for editing op lists while keeping jump targets on the same instructions.
void insertOp(Routine& routine, size_t position, const Op& op);
void removeOp(Routine& routine, size_t position);

} // namespace scenario
