#pragma once
// The common paths of fixed-size blocks, inline, and through them MemAllocFS and MemFreeFS
// themselves: containers take and give back their items one at a time, and a call into the
// library would cost more than the work. An allocation takes the block at the page's cursor and
// marks its in-use byte, and a free clears that byte, after the same checks of pool and address
// as every other operation; the pool and page found good last are remembered by the thread
// (page_registry.h), so that a run of calls on them checks their kind with one comparison.
// Whatever the inline paths do not decide (a serialised or shared pool, a full page, anything that
// must be reported) goes to the library's own entry points, which check everything again. The
// layout and invariants are described in fixed_blocks.cpp.
#include "memory/pool_internal.h"

#include <bit>
#include <cstring>

namespace bramble {

// A fixed-size page keeps, after its header, one in-use byte per block (nonzero: in use) and
// one more past the last block that always reads as in use, so that a cursor at the end of the
// page reads as full. A byte rather than a bit: each free stores into a byte of its own instead
// of changing a word that the next free must read back, so a run of frees does not wait on
// itself. The header fields that other pages use for their free space hold the cursor (the
// lowest block that may be free) with the page's block count, the cursor's block, and the
// pool's reciprocal of the block size.
inline u8* FixedMap(PageHeader* page) { return PageBitmap(page); }
inline u8* FixedCursorBlock(const PageHeader* page) { return page->firstFree; }
inline u8* FixedFirstBlock(PageHeader* page) { return PageBase(page) + page->dataOffset; }
inline u32 FixedBlockCount(const PageHeader* page) { return page->fixed.cursor >> 16; }
// The cursor's half of its word read alone (two instructions fewer at every free than the word's
// load and cut).
static_assert(std::endian::native == std::endian::little, "the cursor is the word's low half");
inline u32 FixedCursorIndex(const PageHeader* page) {
    u16 index;
    std::memcpy(&index, &page->fixed.cursor, sizeof index);
    return index;
}

inline void SetFixedCursor(PageHeader* page, u32 index, u8* block) {
    page->fixed.cursor = (page->fixed.cursor & 0xFFFF0000) | index;
    page->firstFree = block;
}

// Takes the cursor's block, which is free, and moves the cursor to the next one; `cursor` is the
// cursor word as read. The cursor never passes the block count, so the step stays in the low
// half. The word is stepped from the value read rather than in place: a step in place, with the
// next allocation's read of the cursor's low half alone, measured slower here.
inline u8* FixedTake(MemPoolHeader* pool, PageHeader* page, u32 cursor) {
    FixedMap(page)[cursor & 0xFFFF] = 1;
    page->fixed.cursor = cursor + 1;
    ++page->blocksInUse;
    u8* block = page->firstFree;
    page->firstFree += pool->fixedBlockSize;
    return block;
}

inline void* FixedAlloc(MemPoolHeader* pool) {
    if (PageHeader* page = pool->fixedPage) {
        const u32 cursor = page->fixed.cursor;
        if (FixedMap(page)[cursor & 0xFFFF] == 0) return FixedTake(pool, page, cursor);
    }
    return FixedAllocSlow(pool);
}

// The block index of an address when it starts one of the page's blocks. The reciprocal is
// 2^32 / size rounded up, so for offsets within a 64 KB page the high half of the product is the
// quotient, and the low half is the quotient times (size x reciprocal - 2^32), below 2^16, when
// the division leaves no remainder, and at least the reciprocal (2^16 or more) when it leaves one.
// Dropping the low half's low 16 bits and turning its high 16 bits round above the quotient
// leaves a value below the block count only for a block start: one test instead of two. An
// address below the first block wraps to an offset near 2^32, whose quotient is past any block
// count, as is the quotient of an address past the last block.
inline bool FixedBlockIndex(const PageHeader* page, u8* block, u32* index) {
    // The block lies in the page, so its offset there is the low 16 bits of its address.
    const u32 relative = static_cast<u32>(reinterpret_cast<uptr>(block) & ~kPageMask) - page->dataOffset;
    const u64 product = static_cast<u64>(relative) * page->fixed.reciprocal;
    const u64 folded = std::rotr(product >> 16, 16);
    *index = static_cast<u32>(folded);
    return folded < FixedBlockCount(page);
}

// Frees a block of a fixed-size page when every check passes; false, with nothing changed, when
// one fails.
inline bool FixedTryFree(PageHeader* page, u8* block) {
    u32 index;
    if (!FixedBlockIndex(page, block, &index)) return false;
    u8* used = FixedMap(page) + index;
    if (*used == 0) return false;
    *used = 0;
    if (index < FixedCursorIndex(page)) SetFixedCursor(page, index, block);
    if (--page->blocksInUse == 0) ReleasePage(page->pool, page->descriptor, true);
    return true;
}

// The library's entry points behind the inline ones.
void* AllocFixedBlock(MemPoolHeader* pool);
int FreeFixedBlock(void* block);

// 0 for a live block of the page, else the code to report.
inline u32 FixedCheck(PageHeader* page, u8* block) {
    u32 index;
    if (!FixedBlockIndex(page, block, &index)) return MEM_BAD_POINTER;
    if (FixedMap(page)[index] == 0) return MEM_BAD_FREE_BLOCK;
    return 0;
}

// Checks and frees a block of a fixed-size page: 0 when freed, else the code to report.
inline u32 FixedCheckAndFree(PageHeader* page, u8* block) {
    if (FixedTryFree(page, block)) return 0;
    const u32 code = FixedCheck(page, block);
    return code ? code : MEM_BAD_BLOCK;
}

// Frees a block that FixedCheck passed.
inline void FixedFree(PageHeader* page, u8* block) { FixedTryFree(page, block); }

} // namespace bramble

inline void* MemAllocFS(MEMPOOL pool) {
    using namespace bramble;
    // Decided here: the ordinary unserialised pool this thread last found good and still
    // remembers (page_registry.h), whose current fixed-size page has room.
    if (IsRememberedPool(pool)) [[likely]] {
        // Never null for such a pool (NoFixedPage).
        PageHeader* page = pool->fixedPage;
        const u32 cursor = page->fixed.cursor;
        if (FixedMap(page)[cursor & 0xFFFF] == 0) [[likely]] return FixedTake(pool, page, cursor);
    }
    return AllocFixedBlock(pool);
}

inline int MemFreeFS(void* block) {
    using namespace bramble;
    // Decided here: a live block of the fixed-size page this thread last found good.
    const uptr base = reinterpret_cast<uptr>(block) & kPageMask;
    if (IsRememberedPage(base) && FixedTryFree(reinterpret_cast<PageHeader*>(base), static_cast<u8*>(block))) [[likely]] {
        return 1;
    }
    return FreeFixedBlock(block);
}
