#pragma once
// Node storage for one document read: the nodes are laid out one after the
// other, in the file bytes the reader has left behind and then in a few large
// blocks, instead of one heap block each; new memory costs a page fault per
// page touched, which is most of a read. Every node keeps the blocks alive;
// the last node freed (or the reader, if it made none) frees them all. Nodes
// are still shared objects like any other.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "xml/xml_node.h"

namespace orvl {

struct XmlNodeArena {
    // The reader's own hold, then one per node made.
    std::atomic<size_t> holders{1};
    struct Block {
        std::unique_ptr<std::max_align_t[]> storage;
        size_t bytes = 0;
    };
    std::vector<Block> blocks;
    char* next = nullptr;
    size_t left = 0;
    size_t nextBlockBytes = 4096;
    // A block lent by the reader: nodes go there first, from lentNext up to
    // lentLimit, which the reader moves forward as it leaves bytes behind.
    char* lentNext = nullptr;
    const char* lentLimit = nullptr;
};

XmlNodeArena* newXmlNodeArena();
// Gives up one hold; the last one frees the arena.
void releaseXmlNodeArena(XmlNodeArena* arena) noexcept;
// The arena owns the block from now on; its bytes before lentLimit may hold nodes.
void lendToXmlNodeArena(XmlNodeArena& arena, std::unique_ptr<std::max_align_t[]> storage, size_t bytes);
// A new empty node whose storage lies in the arena.
XmlNodePtr makeXmlNode(XmlNodeArena& arena);

// The reader's hold on an arena for the time of one read.
struct XmlNodeArenaHold {
    XmlNodeArena* arena = newXmlNodeArena();
    XmlNodeArenaHold() = default;
    XmlNodeArenaHold(const XmlNodeArenaHold&) = delete;
    XmlNodeArenaHold& operator=(const XmlNodeArenaHold&) = delete;
    ~XmlNodeArenaHold() { releaseXmlNodeArena(arena); }
};

} // namespace orvl
