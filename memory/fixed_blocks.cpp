// Fixed-size blocks: pages cut into blocks of the pool's fixed block size, with one in-use byte
// per block after the page header. A block is taken at or after the page's cursor, so a page
// fills from its start, and the free check of a block is the same byte that its allocation set.
// Nothing is written into a free block.
//
// A page with room is found by its cursor, never by the descriptor's hint, which fixed-size pages
// leave at 1.
//
// Invariants of a fixed-size page: the byte past the last block is set and stays set; the in-use
// count equals the number of set bytes of real blocks; every block below the cursor is in use,
// and the cursor block is the block at the cursor (one past the last block when the cursor rests
// on the set byte at the end).
#include "memory/fixed_blocks.h"

#include <cstring>

namespace bramble {
namespace {

// Moves the page's cursor to its first free block; false when the page is full (the cursor then
// rests past the last block).
bool advanceCursor(MemPoolHeader* pool, PageHeader* page) {
    const u32 count = FixedBlockCount(page);
    u8* map = FixedMap(page);
    const u32 from = FixedCursorIndex(page);
    const void* found = from < count ? std::memchr(map + from, 0, count - from) : nullptr;
    const u32 index = found ? static_cast<u32>(static_cast<const u8*>(found) - map) : count;
    SetFixedCursor(page, index, FixedFirstBlock(page) + static_cast<uptr>(index) * pool->fixedBlockSize);
    return found != nullptr;
}

} // namespace

constinit const FullFixedPage g_fullFixedPage{{}, 1};

void LayoutFixedPage(MemPoolHeader* pool, PageHeader* page) {
    const u32 size = pool->fixedBlockSize;
    // A block takes its size and its in-use byte; the blocks start on the next grain after the
    // map and the byte past it, which may leave room for one block less.
    u64 count = (page->bytes - kPageHeaderBytes - 1) / (size + 1);
    u64 offset = RoundUp(kPageHeaderBytes + count + 1, kGrain);
    while (offset + count * size > page->bytes) {
        --count;
        offset = RoundUp(kPageHeaderBytes + count + 1, kGrain);
    }
    page->dataOffset = static_cast<u16>(offset);
    page->fixed.cursor = static_cast<u32>(count) << 16;
    page->fixed.reciprocal = pool->fixedReciprocal;
    u8* map = FixedMap(page);
    std::memset(map, 0, count);
    map[count] = 1;
    page->firstFree = FixedFirstBlock(page);
    page->descriptor->hint = 1;
}

void* FixedAllocSlow(MemPoolHeader* pool) {
    if (PageDescriptor* start = pool->rings[kFixedPage]) {
        PageDescriptor* d = start;
        do {
            auto* page = reinterpret_cast<PageHeader*>(d->page);
            if (advanceCursor(pool, page)) {
                SetCurrent(pool, kFixedPage, d);
                return FixedTake(pool, page, page->fixed.cursor);
            }
            d = d->next;
        } while (d != start);
    }
    if (pool->fixedBlockSize == 0) {
        Report(pool, MEM_ALLOC_ZERO);
        return nullptr;
    }
    const u64 least = pool->fixedBlockSize + kFixedPageOverhead;
    u64 size = pool->pageSize;
    for (;;) {
        PageFailure why;
        if (PageHeader* page = MakePage(pool, kFixedPage, size, 0, &why)) return FixedTake(pool, page, page->fixed.cursor);
        if (why == PageFailure::Ceiling) return nullptr;
        if (size > least) {
            size = size / 2 > least ? size / 2 : least;
            continue;
        }
        if (!Report(pool, MEM_OUT_OF_MEMORY) || !IsValidPool(pool)) return nullptr;
    }
}

} // namespace bramble
