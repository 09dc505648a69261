// The destination side of a scenario: the source firmware after the edits of a
// new software release.
#include <algorithm>

#include "scenario_parts.h"

namespace scenario {

namespace {

// Shuffles from the end: each position i-1 swaps with a random index below i. For three values
// that is index 2 with 0..2, then index 1 with 0..1. Vectors of size 0 or 1 draw nothing.
template <typename T>
void shuffleValues(SplitMix64& rng, std::vector<T>& values) {
    for (size_t i = values.size(); i > 1; --i) std::swap(values[i - 1], values[randomBelow(rng, static_cast<uint32_t>(i))]);
}

// Items whose data blocks belong to them alone, so that dropping them leaves every other item whole.
std::vector<size_t> droppableItems(const SourceModel& source) {
    // An item qualifies only if each of its entries has a block and that block's owner is this
    // item. An item with no entries qualifies as well.
    std::vector<size_t> items;
    for (size_t i = 0; i < source.items.size(); ++i) {
        bool own = true;
        for (const EntryPlan& entry : source.items[i].entries)
            if (entry.block < 0 || source.itemOfBlock[static_cast<size_t>(entry.block)] != static_cast<int32_t>(i))
                own = false;
        if (own) items.push_back(i);
    }
    return items;
}

void perturbBlock(SplitMix64& rng, DataBlock& block) {
    // Two-byte elements are read and written low byte first. Each element changes with a 35%
    // chance, and the last whole element is forced to change if none has yet, so any block holding
    // at least one element ends up different.
    const size_t step = block.elementBytes == 2 ? 2 : 1;
    bool changed = false;
    for (size_t i = 0; i + step <= block.bytes.size(); i += step) {
        if (!randomPercent(rng, 35) && !(i + step >= block.bytes.size() && !changed)) continue;
        changed = true;
        if (step == 2) {
            int32_t value = block.bytes[i] | (block.bytes[i + 1] << 8);
            // Moves the value up or down by 1..300, clamped to 0..0xffff, so 0x0010 minus 200
            // becomes 0.
            value += static_cast<int32_t>(randomBetween(rng, 1, 300)) * (randomPercent(rng, 50) ? 1 : -1);
            value = std::max(0, std::min(0xffff, value));
            block.bytes[i] = static_cast<uint8_t>(value & 0xff);
            block.bytes[i + 1] = static_cast<uint8_t>(value >> 8);
        } else {
            int32_t value = block.bytes[i];
            // Moves the byte 1..6 toward the middle: down when above 128, otherwise up.
            value += static_cast<int32_t>(randomBetween(rng, 1, 6)) * (value > 128 ? -1 : 1);
            block.bytes[i] = static_cast<uint8_t>(std::max(0, std::min(0xff, value)));
        }
    }
}

// Where a new instruction may go: never in front of the first one, always before the last.
size_t insertPosition(SplitMix64& rng, const Routine& routine) {
    if (routine.ops.size() < 2) return 0;
    // For a routine of five ops the index is 1..4.
    return randomBetween(rng, 1, static_cast<uint32_t>(routine.ops.size() - 1));
}

void insertPlainOps(SplitMix64& rng, Routine& routine, uint32_t memoryPercent) {
    // Inserts 1..3 plain ops. Each position is drawn against the routine as it grows.
    const uint32_t count = randomBetween(rng, 1, 3);
    for (uint32_t i = 0; i < count; ++i)
        insertOp(routine, insertPosition(rng, routine), randomPlainOp(rng, memoryPercent));
}

bool removePlainOps(SplitMix64& rng, Routine& routine) {
    bool removed = false;
    const uint32_t count = randomBetween(rng, 1, 2);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<size_t> plain;
        // The candidates leave out the first and the last op. Removal stops once the routine has 4
        // or fewer ops, so a routine may draw this edit and stay as it was.
        for (size_t k = 1; k + 1 < routine.ops.size(); ++k)
            if (routine.ops[k].kind == OpKind::Plain) plain.push_back(k);
        if (plain.empty() || routine.ops.size() <= 4) break;
        removeOp(routine, plain[randomBelow(rng, static_cast<uint32_t>(plain.size()))]);
        removed = true;
    }
    return removed;
}

bool tweakValues(SplitMix64& rng, Routine& routine) {
    bool changed = false;
    for (Op& op : routine.ops)
        if (op.kind == OpKind::Plain && op.shape >= 2 && op.shape <= 6 && randomPercent(rng, 40)) {
            op.value = static_cast<uint16_t>((op.value + randomBetween(rng, 1, 255)) & 0xff);
            changed = true;
        }
    return changed;
}

} // namespace

Destination buildDestination(const SourceModel& source, const ScenarioConfig& config, SplitMix64& rng) {
    Destination dst;
    dst.firmware = source.firmware;
    Firmware& firmware = dst.firmware;
    firmware.heading = "Disassembly of " + config.name + " destination image";
    int32_t nextRoutineId = source.nextRoutineId;
    int32_t nextBlockId = source.nextBlockId;
    // These vectors are indexed by id. They are sized by the source's next ids and grow by
    // push_back as new ids are handed out, so the index stays equal to the id.
    dst.routineFate.assign(static_cast<size_t>(nextRoutineId), RoutineFate::Unchanged);
    dst.blockDropped.assign(static_cast<size_t>(nextBlockId), false);
    dst.blockChanged.assign(static_cast<size_t>(nextBlockId), false);

    // Items whose data the new release no longer has.
    std::vector<size_t> droppable = droppableItems(source);
    shuffleValues(rng, droppable);
    // droppableItems admits only entries with a block, so the index here is never negative.
    for (size_t k = 0; k < std::min<size_t>(config.droppedItems, droppable.size()); ++k)
        for (const EntryPlan& entry : source.items[droppable[k]].entries)
            dst.blockDropped[static_cast<size_t>(entry.block)] = true;
    firmware.data.erase(std::remove_if(firmware.data.begin(), firmware.data.end(),
                                       [&dst](const DataBlock& block) {
                                           return dst.blockDropped[static_cast<size_t>(block.id)];
                                       }),
                        firmware.data.end());
    for (Routine& routine : firmware.code)
        for (Op& op : routine.ops)
            if (op.kind == OpKind::DataRef && dst.blockDropped[static_cast<size_t>(op.block)]) {
                // The code now reads something else in the same way.
                op.kind = OpKind::Plain;
                op.shape = 8;
                op.value = randomRamAddress(rng);
                dst.routineFate[static_cast<size_t>(routine.id)] = RoutineFate::Edited;
            }

    // Tables whose contents were recalibrated.
    std::vector<int32_t> tables;
    // Candidates are the value blocks of tables (axis empty or "z"), not their axes, and never a
    // block dropped above. Dropping therefore has to come first.
    for (const ItemPlan& item : source.items)
        if (item.tag == "XDFTABLE")
            for (const EntryPlan& entry : item.entries)
                if ((entry.axis.empty() || entry.axis == "z") && entry.block >= 0 &&
                    !dst.blockDropped[static_cast<size_t>(entry.block)])
                    tables.push_back(entry.block);
    shuffleValues(rng, tables);
    for (size_t k = 0; k < std::min<size_t>(config.changedTables, tables.size()); ++k) {
        for (DataBlock& block : firmware.data)
            if (block.id == tables[k]) perturbBlock(rng, block);
        // computeTruth reads this flag to deny the unambiguous flag to the table's first address.
        dst.blockChanged[static_cast<size_t>(tables[k])] = true;
    }

    // Instructions inserted, removed or changed inside routines.
    for (Routine& routine : firmware.code) {
        // Only Sub routines are edited. The roll splits into insert 45%, remove 25%, tweak 15%,
        // and both insert and remove 15%.
        if (routine.prefix != "Sub" || !randomPercent(rng, config.editPercent)) continue;
        const uint32_t roll = randomBelow(rng, 100);
        bool edited = false;
        if (roll < 45) {
            insertPlainOps(rng, routine, config.memoryOpPercent);
            edited = true;
        } else if (roll < 70) {
            edited = removePlainOps(rng, routine);
        } else if (roll < 85) {
            edited = tweakValues(rng, routine);
        } else {
            insertPlainOps(rng, routine, config.memoryOpPercent);
            removePlainOps(rng, routine);
            // The insertion always adds ops, so this case counts as edited whatever the removal
            // did.
            edited = true;
        }
        if (edited) dst.routineFate[static_cast<size_t>(routine.id)] = RoutineFate::Edited;
    }

    // Routines that are gone; their callers call something else now.
    std::vector<int32_t> subs;
    for (const Routine& routine : firmware.code)
        if (routine.prefix == "Sub") subs.push_back(routine.id);
    shuffleValues(rng, subs);
    // At least two Subs always remain. With 3 Subs and removedRoutines 5, only one is removed.
    const size_t removedCount = std::min<size_t>(config.removedRoutines, subs.size() > 2 ? subs.size() - 2 : 0);
    for (size_t k = 0; k < removedCount; ++k) dst.routineFate[static_cast<size_t>(subs[k])] = RoutineFate::Removed;
    firmware.code.erase(std::remove_if(firmware.code.begin(), firmware.code.end(),
                                       [&dst](const Routine& routine) {
                                           return dst.routineFate[static_cast<size_t>(routine.id)] == RoutineFate::Removed;
                                       }),
                        firmware.code.end());
    std::vector<int32_t> survivors(subs.begin() + static_cast<std::ptrdiff_t>(removedCount), subs.end());
    // The survivors are sorted by id, so the picks below depend on the ids and not on the shuffle
    // order.
    std::sort(survivors.begin(), survivors.end());
    for (Routine& routine : firmware.code)
        for (Op& op : routine.ops)
            if (op.kind == OpKind::Call && dst.routineFate[static_cast<size_t>(op.target)] == RoutineFate::Removed) {
                op.target = survivors[randomBelow(rng, static_cast<uint32_t>(survivors.size()))];
                // If the pick is the caller itself, the lowest surviving id is used instead, or
                // the highest if the caller is the lowest. When any Sub was removed there are at
                // least two survivors, so the two differ.
                if (op.target == routine.id) op.target = survivors.front() == routine.id ? survivors.back() : survivors.front();
                dst.routineFate[static_cast<size_t>(routine.id)] = RoutineFate::Edited;
            }

    // New routines, some of them reading calibration data.
    for (uint32_t k = 0; k < config.addedRoutines && !survivors.empty(); ++k) {
        const int32_t id = nextRoutineId++;
        dst.routineFate.push_back(RoutineFate::Added);
        // The length lies between the minimum and half the maximum plus 5: 5..29 in the sample
        // configuration.
        Routine routine = randomRoutine(rng, id, randomBetween(rng, config.minRoutineLength, config.maxRoutineLength / 2 + 5),
                                        survivors, config.memoryOpPercent);
        // Each new routine gets 0..2 references to random existing blocks, in bracket form 60% of
        // the time.
        const uint32_t reads = firmware.data.empty() ? 0 : randomBelow(rng, 3);
        for (uint32_t r = 0; r < reads; ++r) {
            const DataBlock& block = firmware.data[randomBelow(rng, static_cast<uint32_t>(firmware.data.size()))];
            Op op;
            op.kind = OpKind::DataRef;
            op.shape = block.elementBytes == 2 ? 1 : 0;
            op.reg = randomRegister(rng);
            op.reg2 = 0x6c;
            op.form = randomPercent(rng, 60) ? RefForm::Bracket : RefForm::Immediate;
            op.block = block.id;
            insertOp(routine, insertPosition(rng, routine), op);
        }
        // The new routine goes in at a random position, which may be the end.
        const size_t at = randomBelow(rng, static_cast<uint32_t>(firmware.code.size() + 1));
        firmware.code.insert(firmware.code.begin() + static_cast<std::ptrdiff_t>(at), routine);
    }
    for (Routine& routine : firmware.code)
        if (randomPercent(rng, 5)) routine.gapBefore = randomBelow(rng, 4);

    // Calibration data: new blocks, blocks moved elsewhere, different padding.
    for (uint32_t k = 0; k < config.addedBlocks; ++k) {
        // New block ids continue after the source's ids, and both flag vectors grow with them so
        // the index stays equal to the id.
        DataBlock block = randomExtraBlock(rng, nextBlockId++);
        dst.blockDropped.push_back(false);
        dst.blockChanged.push_back(false);
        block.gapBefore = randomBelow(rng, 8);
        const size_t at = randomBelow(rng, static_cast<uint32_t>(firmware.data.size() + 1));
        firmware.data.insert(firmware.data.begin() + static_cast<std::ptrdiff_t>(at), block);
    }
    // Each move takes a block out and puts it back at a random position with a new gap of 0..15.
    // At least two blocks are needed, so that the move is among different places.
    for (uint32_t k = 0; k < config.movedBlocks && firmware.data.size() > 1; ++k) {
        const size_t from = randomBelow(rng, static_cast<uint32_t>(firmware.data.size()));
        DataBlock block = firmware.data[from];
        firmware.data.erase(firmware.data.begin() + static_cast<std::ptrdiff_t>(from));
        block.gapBefore = randomBelow(rng, 16);
        block.labelled = true;  // a table part moved away from its table is labelled on its own
        const size_t to = randomBelow(rng, static_cast<uint32_t>(firmware.data.size() + 1));
        firmware.data.insert(firmware.data.begin() + static_cast<std::ptrdiff_t>(to), block);
    }
    for (DataBlock& block : firmware.data)
        if (randomPercent(rng, 15)) block.gapBefore = randomBelow(rng, 13);
    // Widens the data region's gap by 0..47 bytes.
    firmware.dataGap += randomBelow(rng, 0x30);
    return dst;
}

} // namespace scenario
