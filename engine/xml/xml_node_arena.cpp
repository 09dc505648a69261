#include "xml/xml_node_arena.h"

#include <cstdint>
#include <new>

namespace orvl {

namespace {

constexpr size_t kLargestBlock = size_t(64) << 10;

void* take(XmlNodeArena& arena, size_t bytes, size_t alignment) {
    size_t pad = static_cast<size_t>(-reinterpret_cast<uintptr_t>(arena.next)) & (alignment - 1);
    if (arena.next == nullptr || pad + bytes > arena.left) {
        size_t blockBytes = arena.nextBlockBytes;
        while (blockBytes < bytes + alignment)
            blockBytes *= 2;
        const size_t units = (blockBytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        arena.blocks.emplace_back(new std::max_align_t[units]);
        arena.next = reinterpret_cast<char*>(arena.blocks.back().get());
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
    void deallocate(T*, size_t) noexcept { releaseXmlNodeArena(arena); }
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

void releaseXmlNodeArena(XmlNodeArena* arena) noexcept {
    if (arena->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete arena;
}

XmlNodePtr makeXmlNode(XmlNodeArena& arena) { return std::allocate_shared<XmlNode>(ArenaAllocator<XmlNode>(&arena)); }

} // namespace orvl
