// List items live in the memory manager's fixed-size pools: one block is one item, and a block
// is freed by its address alone (the manager finds its pool from the page that holds it).
#include "core/item_pool.h"

#include "memory/pool.h"

#include <algorithm>
#include <new>

struct ItemPoolRecord; // only ever a MEMPOOL in disguise

namespace {

MEMPOOL asPool(ItemPool pool) { return reinterpret_cast<MEMPOOL>(pool); }

// Room for `reserve` items in a first page no larger than it must be. Most lists' pools are made
// with room for ten items and many never hold more: on a page of the pool's usual size, three of
// its four system pages were committed, and brought into memory, for nothing. Later pages are of
// the usual size.
void reserveRoom(MEMPOOL pool, std::uint16_t itemSize, std::int32_t reserve) {
    const std::uint64_t items = static_cast<std::uint64_t>(itemSize) * static_cast<std::uint64_t>(reserve);
    const std::uint32_t bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(items, 0xFFFFFFFF));
    // Each item's in-use byte, the page's header and the rounding of the first item's place.
    constexpr std::uint64_t kPageOverhead = 128;
    const std::uint64_t page = items + static_cast<std::uint64_t>(reserve) + kPageOverhead;
    const std::uint32_t usual = MemPoolSetPageSize(pool, static_cast<std::uint32_t>(std::min<std::uint64_t>(page, 0xFFFF)));
    if (usual && usual <= page) {
        // The reserve takes pages of the usual size or more: as many of them as it needs.
        MemPoolSetPageSize(pool, usual);
        MemPoolPreAllocate(pool, bytes, MEM_FS);
        return;
    }
    MemPoolPreAllocate(pool, bytes, MEM_FS);
    if (usual) MemPoolSetPageSize(pool, usual);
}

} // namespace

ItemPool ItemPoolCreate(std::uint16_t itemSize, std::int32_t reserve) {
    // Without the manager's serialisation: lists are used from one thread at a time.
    MEMPOOL pool = MemPoolInitFS(itemSize, 0, 0);
    if (!pool) throw std::bad_alloc();
    if (reserve > 0) reserveRoom(pool, itemSize, reserve);
    return reinterpret_cast<ItemPool>(pool);
}

void* ItemPoolAlloc(ItemPool pool) {
    void* block = MemAllocFS(asPool(pool));
    if (!block) throw std::bad_alloc();
    return block;
}

void ItemPoolFree(void* block) {
    if (block) MemFreeFS(block);
}

void ItemPoolDestroy(ItemPool pool) {
    if (pool) MemPoolFree(asPool(pool));
}
