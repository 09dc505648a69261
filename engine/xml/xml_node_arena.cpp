/*
 * Bump allocation of nodes for std::allocate_shared. take serves each request from the lent buffer
 * below lentLimit, else from the current block, adding a fresh block when it runs short. Each
 * piece taken adds a hold, and deallocate returns it through releaseXmlNodeArena, which deletes
 * the arena and every block at zero.
 */
#include "xml/xml_node_arena.h"

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ORVL_ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVL_ARENA_POISONS 1
#endif
#endif
#ifdef ORVL_ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace orvl {

namespace {

// Block sizes double up to this cap and then stay there; a larger request still gets a block big
// enough.
constexpr size_t kLargestBlock = size_t(64) << 10;

void* take(XmlNodeArena& arena, size_t bytes, size_t alignment) {
    if (arena.lentNext) {
        // Bytes that round lentNext up to alignment, a power of two. For example, an address
        // ending in 5 with alignment 8 gives pad 3.
        const size_t lentPad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(arena.lentNext)) & (alignment - 1);
        // lentLimit may lag behind lentNext, so the order is checked first to keep the subtraction
        // from wrapping.
        if (arena.lentLimit > arena.lentNext && static_cast<size_t>(arena.lentLimit - arena.lentNext) >= lentPad + bytes) {
            void* at = arena.lentNext + lentPad;
            arena.lentNext += lentPad + bytes;
            arena.holders.fetch_add(1, std::memory_order_relaxed);
            return at;
        }
    }
    size_t pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(arena.next)) & (alignment - 1);
    // With no block yet, next is null and this check starts the first one.
    if (arena.next == nullptr || pad + bytes > arena.left) {
        size_t blockBytes = arena.nextBlockBytes;
        // Room for a whole alignment is kept. For example, 5000 bytes with nextBlockBytes 4096
        // gives 8192.
        while (blockBytes < bytes + alignment)
            blockBytes *= 2;
        // Whole max_align_t units make the block start max-aligned, which is why pad is reset to
        // 0.
        const size_t units = (blockBytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        XmlNodeArena::Block block;
        block.storage.reset(new std::max_align_t[units]);
        block.bytes = units * sizeof(std::max_align_t);
        arena.blocks.push_back(std::move(block));
        arena.next = reinterpret_cast<char*>(arena.blocks.back().storage.get());
        arena.left = units * sizeof(std::max_align_t);
        if (arena.nextBlockBytes < kLargestBlock) arena.nextBlockBytes *= 2;
        pad = 0;
    }
    void* at = arena.next + pad;
    arena.next += pad + bytes;
    arena.left -= pad + bytes;
    arena.holders.fetch_add(1, std::memory_order_relaxed);
    return at;
}

// What allocate_shared stores with each node: the arena, so that freeing the
// node gives up the node's hold.
template <class T>
struct ArenaAllocator {
    using value_type = T;
    XmlNodeArena* arena;
    explicit ArenaAllocator(XmlNodeArena* owner) noexcept : arena(owner) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena(other.arena) {}
    T* allocate(size_t n) { return static_cast<T*>(take(*arena, n * sizeof(T), alignof(T))); }
    void deallocate(T* node, size_t n) noexcept {
#ifdef ORVL_ARENA_POISONS
        // A freed node stays unusable under the address checker, as a heap block would.
        ASAN_POISON_MEMORY_REGION(node, n * sizeof(T));
#else
        (void)node;
        (void)n;
#endif
        releaseXmlNodeArena(arena);
    }
    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept {
        return arena == other.arena;
    }
    template <class U>
    bool operator!=(const ArenaAllocator<U>& other) const noexcept {
        return arena != other.arena;
    }
};

} // namespace

XmlNodeArena* newXmlNodeArena() { return new XmlNodeArena(); }

void lendToXmlNodeArena(XmlNodeArena& arena, std::unique_ptr<std::max_align_t[]> storage, size_t bytes) {
    XmlNodeArena::Block block;
    block.storage = std::move(storage);
    block.bytes = bytes;
    arena.blocks.push_back(std::move(block));
    arena.lentNext = reinterpret_cast<char*>(arena.blocks.back().storage.get());
    // lentLimit starts at the block start, so nothing goes here until the reader moves it past
    // text it has consumed.
    arena.lentLimit = arena.lentNext;
}

void releaseXmlNodeArena(XmlNodeArena* arena) noexcept {
    // acq_rel makes every other holder's writes visible before the delete.
    if (arena->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
#ifdef ORVL_ARENA_POISONS
    // The blocks are unpoisoned before they are freed, so the address checker does not flag
    // freeing memory it sees as poisoned.
    for (const XmlNodeArena::Block& block : arena->blocks)
        ASAN_UNPOISON_MEMORY_REGION(block.storage.get(), block.bytes);
#endif
    delete arena;
}

// allocate_shared takes the node and its control block in one piece, so each node costs a single
// hold.
XmlNodePtr makeXmlNode(XmlNodeArena& arena) { return std::allocate_shared<XmlNode>(ArenaAllocator<XmlNode>(&arena)); }

} // namespace orvl
