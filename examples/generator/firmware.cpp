/*
 * Turns an abstract Firmware, whose instructions name routines, data blocks and jump targets by id
 * or index, into concrete addresses, image bytes and a text listing. layoutFirmware must run
 * first: it walks the prologue, then each routine, then the aligned data blocks, adding opSize for
 * each instruction, and stores every start address in a Layout. buildImage and renderListing then
 * take that Firmware and Layout and call opText for each instruction, so the image bytes and the
 * listing columns come from one encoding. opSize has to match the byte count opText produces, or
 * later addresses drift from the bytes written. insertOp and removeOp edit routines between
 * layouts while keeping jump indices on their instructions.
 */
#include "firmware.h"

#include <algorithm>
#include <cstdio>

namespace scenario {

namespace {

// One encoded instruction: its bytes plus the mnemonic, operand and pseudo-code columns; an empty
// pseudo changes how instructionLine pads the operands.
struct OpText {
    std::vector<uint8_t> bytes;
    std::string mnemonic;
    std::string operands;
    std::string pseudo;
};

// Lowercase hex, zero-padded to at least width digits; a wider value keeps all its digits.
std::string hexText(uint32_t value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
    return buffer;
}

// Registers print as R plus two hex digits (0x30 gives "R30"); addresses print as five digits
// (0x2000 gives "02000").
std::string reg(uint8_t number) { return "R" + hexText(number, 2); }
std::string address5(uint32_t address) { return hexText(address, 5); }

// Pads to width but always leaves at least minimumGap blanks: "ldb" at width 6, gap 1 gives 6
// characters, while 7 bytes of hex (20 characters) at width 19, gap 2 grow to 22.
std::string padRight(const std::string& text, size_t width, size_t minimumGap) {
    const size_t target = std::max(width, text.size() + minimumGap);
    return text + std::string(target - text.size(), ' ');
}

// Comma-separated two-digit hex, for example {0xa1, 0x34} gives "a1,34".
std::string bytesText(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ',';
        text += hexText(bytes[i], 2);
    }
    return text;
}

// Word values are emitted low byte first, then high byte.
uint8_t low8(uint32_t value) { return static_cast<uint8_t>(value & 0xff); }
uint8_t high8(uint32_t value) { return static_cast<uint8_t>((value >> 8) & 0xff); }

// One row per jump variant: withBit rows OR the bit number into the opcode, and an empty condition
// marks an unconditional jump.
struct JumpShape {
    const char* mnemonic;
    uint8_t opcode;
    bool withBit;       // jb/jnb: bit and register operands
    bool withRegister;  // djnz: register operand
    const char* condition;
};

const JumpShape kJumpShapes[] = {
    {"sjmp", 0x20, false, false, ""},
    {"jc", 0xdb, false, false, "CY = 1"},
    {"jnc", 0xd3, false, false, "CY = 0"},
    {"je", 0xdf, false, false, "ZR = 1"},
    {"jne", 0xd7, false, false, "ZR = 0"},
    {"jb", 0x38, true, false, "= 1"},
    {"jnb", 0x30, true, false, "= 0"},
    {"djnz", 0xe0, false, true, ""},
    {"jgt", 0xd2, false, false, "GT"},
};
// Jump shapes are taken modulo this count, so any shape number picks a row (shape 9 wraps to
// sjmp).
constexpr size_t kJumpShapeCount = sizeof kJumpShapes / sizeof kJumpShapes[0];

// For shapes 0 to 18 these are the byte counts plainText encodes; layoutFirmware relies on them to
// place the following instruction.
uint32_t plainSize(uint8_t shape) {
    switch (shape) {
        case 9: case 10: case 11: case 12: case 16: return 1;
        case 13: case 14: return 2;
        case 0: case 2: case 3: case 4: case 6: case 15: case 17: case 18: return 3;
        default: return 4;  // 1, 5, 7, 8
    }
}

// The destination register goes last in the bytes (ldb R30,R32 gives 98,32,30). The 8-bit forms
// keep only the low byte of value; shapes 7 and 8 encode the low byte as the index offset but show
// the full value as the address in the pseudo column.
OpText plainText(const Op& op) {
    OpText t;
    const std::string r = reg(op.reg);
    const std::string r2 = reg(op.reg2);
    const uint32_t v8 = op.value & 0xff;
    switch (op.shape) {
        case 0: t = {{0x98, op.reg2, op.reg}, "ldb", r + "," + r2, r + " = " + r2 + ";"}; break;
        case 1: t = {{0xa1, low8(op.value), high8(op.value), op.reg}, "ldw", r + "," + hexText(op.value, 4),
                     r + " = " + hexText(op.value, 4) + ";"}; break;
        case 2: t = {{0xb1, low8(v8), op.reg}, "ldb", r + "," + hexText(v8, 2), r + " = " + hexText(v8, 2) + ";"}; break;
        case 3: t = {{0x71, low8(v8), op.reg}, "an2b", r + "," + hexText(v8, 2), r + " &= " + hexText(v8, 2) + ";"}; break;
        case 4: t = {{0x91, low8(v8), op.reg}, "orb", r + "," + hexText(v8, 2), r + " |= " + hexText(v8, 2) + ";"}; break;
        case 5: t = {{0x45, low8(v8), op.reg2, op.reg}, "ad3w", r + "," + r2 + "," + hexText(v8, 2),
                     r + " = " + r2 + " + " + hexText(v8, 2) + ";"}; break;
        case 6: t = {{0x99, low8(v8), op.reg}, "cmpb", r + "," + hexText(v8, 2), ""}; break;
        case 7: t = {{0xc7, op.reg2, low8(op.value), op.reg}, "stb", r + ",[" + r2 + "+" + hexText(v8, 1) + "]",
                     "[" + address5(op.value) + "] = " + r + ";"}; break;
        case 8: t = {{0xb3, op.reg2, low8(op.value), op.reg}, "ldb", r + ",[" + r2 + "+" + hexText(v8, 1) + "]",
                     r + " = [" + address5(op.value) + "];"}; break;
        case 9: t = {{0xcf}, "pushp", "", "push(PSW);"}; break;
        case 10: t = {{0xcd}, "popp", "", "pop(PSW);"}; break;
        case 11: t = {{0xfa}, "di", "", "disable ints;"}; break;
        case 12: t = {{0xfb}, "ei", "", "enable ints;"}; break;
        case 13: t = {{0x17, op.reg}, "incb", r, r + "++;"}; break;
        case 14: t = {{0x01, op.reg}, "clrw", r, r + " = 0;"}; break;
        case 15: t = {{0xac, op.reg2, op.reg}, "ldzbw", r + "," + r2, r + " = (uns)" + r2 + ";"}; break;
        case 16: t = {{0xfd}, "nop", "", ""}; break;
        case 17: t = {{0xc0, op.reg2, op.reg}, "stw", r + "," + r2, r2 + " = " + r + ";"}; break;
        default: t = {{0x09, low8(op.value & 7), op.reg}, "shlw", r + "," + hexText(op.value & 7, 1),
                      r + " <<= " + hexText(op.value & 7, 1) + ";"}; break;
    }
    return t;
}

// Target is block start plus offset. Bracket form loads through reg2 plus the target's low byte
// (ldw when shape is 1, else ldb); Symbol and Immediate both encode ldw with the target's low 16
// bits, differing only in the pseudo column, e.g. prefix "Table" and target 0x2100 show
// "Table_02100". Every form is 4 bytes, as opSize expects.
OpText dataRefText(const Op& op, uint32_t target, const std::string& prefix) {
    const std::string r = reg(op.reg);
    if (op.form == RefForm::Bracket) {
        const bool word = op.shape == 1;
        return {{static_cast<uint8_t>(word ? 0xa3 : 0xb3), op.reg2, low8(target), op.reg}, word ? "ldw" : "ldb",
                r + ",[" + reg(op.reg2) + "+" + hexText(target & 0xff, 1) + "]", r + " = [" + address5(target) + "];"};
    }
    const std::string operand = r + "," + address5(target);
    const std::string shown = op.form == RefForm::Symbol ? prefix + "_" + address5(target) : address5(target);
    return {{0xa1, low8(target), high8(target), op.reg}, "ldw", operand, r + " = " + shown + ";"};
}

// Shape 0 is a 2-byte scall whose 11-bit displacement is measured from address + 2, its top three
// bits ORed into 0x28: calling 0x2105 from 0x2000 gives rel 0x103 and bytes 29,03. Backward calls
// wrap through the 0x7ff mask.
OpText callText(const Op& op, uint32_t address, uint32_t target, const std::string& prefix) {
    const std::string pseudo = prefix + "_" + address5(target) + " ();";
    if (op.shape == 0) {
        const uint32_t rel = (target - (address + 2)) & 0x7ff;
        return {{static_cast<uint8_t>(0x28 | (rel >> 8)), low8(rel)}, "scall", address5(target), pseudo};
    }
    return {{0xef, low8(target), high8(target)}, "call", address5(target), pseudo};
}

// The 8-bit displacement is measured from the end of the instruction: an sjmp at 0x2010 to 0x2000
// gives 0x2000 - 0x2012, whose low byte is 0xee. For jb with bit 3 the opcode becomes 0x3b.
OpText jumpText(const Op& op, uint32_t address, uint32_t target) {
    const JumpShape& shape = kJumpShapes[op.shape % kJumpShapeCount];
    const uint32_t size = opSize(op);
    const uint8_t rel = low8(target - (address + size));
    const std::string to = address5(target);
    if (shape.withBit) {
        const uint32_t bit = op.value & 7;
        return {{static_cast<uint8_t>(shape.opcode | bit), op.reg, rel}, shape.mnemonic,
                "B" + std::to_string(bit) + "," + reg(op.reg) + "," + to,
                "if (B" + std::to_string(bit) + "_" + reg(op.reg) + " " + shape.condition + ") goto " + to + ";"};
    }
    if (shape.withRegister)
        return {{shape.opcode, op.reg, rel}, shape.mnemonic, reg(op.reg) + "," + to,
                "if (--" + reg(op.reg) + " != 0) goto " + to + ";"};
    if (shape.condition[0] == '\0') return {{shape.opcode, rel}, shape.mnemonic, to, "goto " + to + ";"};
    return {{shape.opcode, rel}, shape.mnemonic, to, "if (" + std::string(shape.condition) + ") goto " + to + ";"};
}

// Columns: address, bytes padded to 19, mnemonic to 6, operands to 17, then pseudo-code.
std::string instructionLine(uint32_t address, const OpText& t) {
    std::string line = address5(address) + ": " + padRight(bytesText(t.bytes), 19, 2) + padRight(t.mnemonic, 6, 1);
    if (t.pseudo.empty()) {
        // No pseudo-code: the operand column keeps its padding (trailing blanks).
        line += padRight(t.operands, 17, 0);
    } else {
        line += padRight(t.operands, 17, 2) + t.pseudo;
    }
    return line;
}

// Holds references only, so it must not outlive the Firmware and Layout it was built from.
struct RenderScope {
    const Firmware& firmware;
    const Layout& layout;
};

// DataRef and Call look up ids with at(), which throws std::out_of_range for an id past the Layout
// vectors. Jump targets index routineOps; a negative index reads as 0, and with no routineOps
// (prologue) or an index past the end the jump targets its own address.
OpText opText(const RenderScope& scope, const Op& op, uint32_t address, const std::vector<uint32_t>* routineOps) {
    switch (op.kind) {
        case OpKind::Plain: return plainText(op);
        case OpKind::DataRef:
            return dataRefText(op, scope.layout.blockStart.at(static_cast<size_t>(op.block)) + op.offset,
                               scope.layout.blockPrefix.at(static_cast<size_t>(op.block)));
        case OpKind::Call:
            return callText(op, address, scope.layout.routineStart.at(static_cast<size_t>(op.target)),
                            scope.layout.routinePrefix.at(static_cast<size_t>(op.target)));
        case OpKind::Jump: {
            const size_t index = static_cast<size_t>(std::max(op.target, 0));
            const uint32_t target = routineOps && index < routineOps->size() ? (*routineOps)[index] : address;
            return jumpText(op, address, target);
        }
        case OpKind::Return: break;
    }
    // Return, like any kind not handled above, is the 1-byte ret that opSize's fallback counts.
    return {{0xf0}, "ret", "", "return;"};
}

// Two-byte elements are read little-endian, so 34,12 shows as " 4660"; an odd trailing byte stays
// in the bytes column but not in the values column.
std::string dataLine(uint32_t address, const DataBlock& block, size_t from, size_t count) {
    std::vector<uint8_t> bytes(block.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                               block.bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
    std::string values;
    char buffer[16];
    if (block.elementBytes == 2) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            if (i) values += ", ";
            std::snprintf(buffer, sizeof buffer, "%5u", static_cast<unsigned>(bytes[i] | (bytes[i + 1] << 8)));
            values += buffer;
        }
    } else {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i) values += ",";
            std::snprintf(buffer, sizeof buffer, "%4u", static_cast<unsigned>(bytes[i]));
            values += buffer;
        }
    }
    return address5(address) + ": " + padRight(bytesText(bytes), 19, 2) + padRight(block.directive, 6, 1) + values;
}

// Grows the vector so index is valid; new start slots are 0 and new prefix slots empty, which is
// what "absent" means in Layout.
void growTo(std::vector<uint32_t>& v, size_t index) {
    if (v.size() <= index) v.resize(index + 1, 0);
}
void growTo(std::vector<std::string>& v, size_t index) {
    if (v.size() <= index) v.resize(index + 1);
}

} // namespace

// Must equal the byte count opText encodes for the same op, since layout adds sizes while
// buildImage writes bytes.
uint32_t opSize(const Op& op) {
    switch (op.kind) {
        case OpKind::Plain: return plainSize(op.shape);
        case OpKind::DataRef: return 4;
        case OpKind::Call: return op.shape == 0 ? 2 : 3;
        case OpKind::Jump: {
            const JumpShape& shape = kJumpShapes[op.shape % kJumpShapeCount];
            return shape.withBit || shape.withRegister ? 3 : 2;
        }
        case OpKind::Return: break;
    }
    return 1;
}

// Routine and block tables are indexed by id, so with a duplicate id the later one's address and
// prefix remain. Marked instructions record their address under their mark number.
Layout layoutFirmware(const Firmware& firmware) {
    Layout layout;
    uint32_t address = firmware.codeStart;
    for (const Op& op : firmware.prologue) {
        layout.prologueAddresses.push_back(address);
        address += opSize(op);
    }
    for (const Routine& routine : firmware.code) {
        address += routine.gapBefore;
        const size_t id = static_cast<size_t>(routine.id);
        growTo(layout.routineStart, id);
        growTo(layout.routinePrefix, id);
        layout.routineStart[id] = address;
        layout.routinePrefix[id] = routine.prefix;
        std::vector<uint32_t> addresses;
        addresses.reserve(routine.ops.size());
        for (const Op& op : routine.ops) {
            addresses.push_back(address);
            if (op.mark >= 0) {
                growTo(layout.markedOps, static_cast<size_t>(op.mark));
                layout.markedOps[static_cast<size_t>(op.mark)] = address;
            }
            address += opSize(op);
        }
        layout.opAddresses.push_back(std::move(addresses));
    }
    layout.codeEnd = address;
    const uint32_t align = std::max<uint32_t>(firmware.dataAlign, 1);
    // Data starts on the next align boundary plus dataGap: codeEnd 0x2345 with align 0x100 and no
    // gap gives 0x2400. An align of 0 counts as 1.
    address = (address + align - 1) / align * align + firmware.dataGap;
    layout.dataStart = address;
    for (const DataBlock& block : firmware.data) {
        address += block.gapBefore;
        const size_t id = static_cast<size_t>(block.id);
        growTo(layout.blockStart, id);
        growTo(layout.blockPrefix, id);
        growTo(layout.blockLabelSpan, id);
        if (layout.blockLabelled.size() <= id) layout.blockLabelled.resize(id + 1, false);
        layout.blockStart[id] = address;
        // The first block always carries a label, so every block lies under some label.
        layout.blockLabelled[id] = block.labelled || &block == &firmware.data.front();
        layout.blockPrefix[id] = block.prefix;
        address += static_cast<uint32_t>(block.bytes.size());
    }
    layout.dataEnd = address;
    // Span of each label: to the next block that starts one.
    size_t labelOwner = 0;
    for (size_t i = 1; i < firmware.data.size(); ++i) {
        const size_t id = static_cast<size_t>(firmware.data[i].id);
        if (!layout.blockLabelled[id]) continue;
        const size_t owner = static_cast<size_t>(firmware.data[labelOwner].id);
        layout.blockLabelSpan[owner] = layout.blockStart[id] - layout.blockStart[owner];
        labelOwner = i;
    }
    // The image grows to dataEnd when the data runs past the requested size.
    layout.imageSize = std::max(firmware.imageSize, layout.dataEnd);
    return layout;
}

// Gaps stay 0xff; put drops any byte beyond the image end. Prologue ops get no address table, so
// their jumps encode a jump to themselves.
std::vector<uint8_t> buildImage(const Firmware& firmware, const Layout& layout) {
    std::vector<uint8_t> image(layout.imageSize, 0xff);
    const RenderScope scope{firmware, layout};
    auto put = [&image](uint32_t address, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size() && address + i < image.size(); ++i) image[address + i] = bytes[i];
    };
    for (size_t i = 0; i < firmware.prologue.size(); ++i)
        put(layout.prologueAddresses[i], opText(scope, firmware.prologue[i], layout.prologueAddresses[i], nullptr).bytes);
    for (size_t r = 0; r < firmware.code.size(); ++r) {
        const std::vector<uint32_t>& addresses = layout.opAddresses[r];
        for (size_t i = 0; i < firmware.code[r].ops.size(); ++i)
            put(addresses[i], opText(scope, firmware.code[r].ops[i], addresses[i], &addresses).bytes);
    }
    for (const DataBlock& block : firmware.data) put(layout.blockStart[static_cast<size_t>(block.id)], block.bytes);
    return image;
}

// A header, one line per bank, the prologue, each routine under its label, then the data blocks
// under their labels.
std::string renderListing(const Firmware& firmware, const Layout& layout) {
    const RenderScope scope{firmware, layout};
    std::string text;
    auto line = [&text](const std::string& s) {
        text += s;
        text += '\n';
    };
    line("# " + firmware.heading);
    line("# Image of " + std::to_string(layout.imageSize) + " bytes; code starts at " + address5(firmware.codeStart) +
         ", calibration data at " + address5(layout.dataStart) + ".");
    line("#");
    // Banks of 256 KB, as the larger images of this processor family use.
    static const char* const kBankNames[] = {"8", "1", "9", "0"};
    const uint32_t bankSize = 0x40000;
    // At most four banks; each bank's low end is raised to codeStart, so banks wholly below the
    // code are skipped. Image 0x10000 with code at 0x2000 gives just "Bank 8: 02000 - 0ffff".
    for (uint32_t b = 0; b * bankSize < layout.imageSize && b < 4; ++b) {
        const uint32_t low = std::max(firmware.codeStart, b * bankSize);
        const uint32_t high = std::min(layout.imageSize, (b + 1) * bankSize) - 1;
        if (low > high) continue;
        line("# Bank " + std::string(kBankNames[b]) + ": " + address5(low) + " - " + address5(high));
    }
    line("#");
    line("");
    for (size_t i = 0; i < firmware.prologue.size(); ++i)
        line(instructionLine(layout.prologueAddresses[i],
                             opText(scope, firmware.prologue[i], layout.prologueAddresses[i], nullptr)));
    for (size_t r = 0; r < firmware.code.size(); ++r) {
        const Routine& routine = firmware.code[r];
        const std::vector<uint32_t>& addresses = layout.opAddresses[r];
        line("");
        line("   " + routine.prefix + "_" + address5(layout.routineStart[static_cast<size_t>(routine.id)]) + ":");
        for (size_t i = 0; i < routine.ops.size(); ++i) {
            const Op& op = routine.ops[i];
            line(instructionLine(addresses[i], opText(scope, op, addresses[i], &addresses)));
            // A blank line follows ret and sjmp, except after a routine's last op.
            const bool breaksFlow = op.kind == OpKind::Return || (op.kind == OpKind::Jump && op.shape == 0);
            if (breaksFlow && i + 1 < routine.ops.size()) line("");
        }
    }
    for (const DataBlock& block : firmware.data) {
        const uint32_t start = layout.blockStart[static_cast<size_t>(block.id)];
        if (layout.blockLabelled[static_cast<size_t>(block.id)]) {
            line("");
            line("   " + block.prefix + "_" + address5(start) + ":");
        }
        // A lineBytes of 0 counts as 1; the block's last line may hold fewer bytes.
        const size_t step = std::max<uint32_t>(block.lineBytes, 1);
        for (size_t from = 0; from < block.bytes.size(); from += step) {
            const size_t count = std::min(step, block.bytes.size() - from);
            line(dataLine(start + static_cast<uint32_t>(from), block, from, count));
        }
    }
    return text;
}

// The position is clamped to the end. Jumps aimed at or past it shift by one, so a jump aimed at
// the old op at position still reaches it, not the new op; the inserted op's own target is taken
// as given.
void insertOp(Routine& routine, size_t position, const Op& op) {
    position = std::min(position, routine.ops.size());
    for (Op& existing : routine.ops)
        if (existing.kind == OpKind::Jump && existing.target >= static_cast<int32_t>(position)) ++existing.target;
    routine.ops.insert(routine.ops.begin() + static_cast<std::ptrdiff_t>(position), op);
}

// An out-of-range position does nothing. Jumps past the removed op shift down, and jumps to it now
// reach its successor; targets are then clamped to the last op, and a jump left aimed at itself
// moves to the next op, or to op 0 when it is last.
void removeOp(Routine& routine, size_t position) {
    if (position >= routine.ops.size()) return;
    routine.ops.erase(routine.ops.begin() + static_cast<std::ptrdiff_t>(position));
    const int32_t count = static_cast<int32_t>(routine.ops.size());
    for (int32_t i = 0; i < count; ++i) {
        Op& op = routine.ops[static_cast<size_t>(i)];
        if (op.kind != OpKind::Jump) continue;
        if (op.target > static_cast<int32_t>(position)) --op.target;
        if (op.target >= count) op.target = count - 1;
        if (op.target == i) op.target = i + 1 < count ? i + 1 : 0;
    }
}

} // namespace scenario
