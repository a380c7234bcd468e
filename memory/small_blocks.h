#pragma once
// The common paths of small blocks, inline: they carry most of the program's traffic. The layout
// and invariants are described in small_blocks.cpp.
#include "memory/pool_internal.h"

namespace bramble {

inline u32 SmallSlot(u32 cls) { return kGrain * (cls + 1); }

// A block from the list of its class; null when the list is empty.
inline u8* SmallTake(MemPoolHeader* pool, u32 size, u32 flags) {
    const u32 cls = size / kGrain;
    u8* b = pool->smallFree[cls];
    if (!b) return nullptr;
    pool->smallFree[cls] = LoadPtr(b);
    b[-1] = static_cast<u8>(cls);
    if (flags & MEM_ZEROINIT) std::memset(b, 0, SmallSlot(cls) - 1);
    return b;
}

inline void* SmallAlloc(MemPoolHeader* pool, u32 size, u32 flags) {
    if (u8* b = SmallTake(pool, size, flags)) return b;
    return SmallAllocSlow(pool, size, flags);
}

// The next block of class `cls` of a page with room for it.
inline u8* SmallCarveFrom(PageHeader* page, u32 cls) {
    u8* b = page->firstFree;
    b[-1] = static_cast<u8>(cls);
    SetBit(PageBitmap(page), UnitIndex(page, b));
    page->firstFree += SmallSlot(cls);
    return b;
}

// 0 for a live block of the page, else the code to report.
inline u32 SmallCheck(PageHeader* page, u8* block) {
    const uptr offset = static_cast<uptr>(block - PageBase(page));
    if ((offset & (kGrain - 1)) || offset < page->dataOffset || block >= page->firstFree) return MEM_BAD_POINTER;
    if (!TestBit(PageBitmap(page), static_cast<u32>(offset >> 4))) return MEM_BAD_POINTER;
    const u8 cls = block[-1];
    if (cls & kSmallFree) return MEM_BAD_FREE_BLOCK;
    if (cls >= kSmallClasses || block + SmallSlot(cls) > page->firstFree) return MEM_BAD_BLOCK;
    return 0;
}

inline void SmallPushFree(MemPoolHeader* pool, u8* block) {
    const u8 cls = block[-1] & kSmallClassMask;
    block[-1] = static_cast<u8>(cls | kSmallFree);
    StorePtr(block, pool->smallFree[cls]);
    pool->smallFree[cls] = block;
}

// The default pool's small pages are carved by the pool itself or by one of a few arenas, each
// held by one thread at a time (thread_cache.h). An arena's free blocks are on lists of its own,
// and only there; they are changed under the pool's lock, as the pool's lists are.
constexpr u32 kSmallArenas = 16;  // arena 0 stands for the pool's own lists and carving
struct SmallArena {
    u8* free[kSmallClasses];
    PageHeader* page;  // the page the arena carves, or null
};
extern SmallArena g_smallArenas[kSmallArenas];

// The arenas hold medium pages of the default pool as well (thread_cache.h): a page made for an
// arena names it in its header, and its free and kept blocks are on that arena's lists only, so
// that a page's boundary tags, start bits and header are written by its arena's thread and by a
// thread freeing into it, and the lines of one thread's blocks are not another's. Arena 0's
// lists stay empty: pages of no arena use the pool's own.
struct alignas(64) ArenaMediumLists : MediumLists {};
extern ArenaMediumLists g_mediumArenas[kSmallArenas];
inline MediumLists& ListsOf(PageHeader* page) {
    const u64 arena = page->mediumArena;
    return arena ? static_cast<MediumLists&>(g_mediumArenas[arena]) : page->pool->medium;
}

inline void SmallFree(PageHeader* page, u8* block) {
    const u32 arena = page->arena;
    if (!arena) {
        SmallPushFree(page->pool, block);
        return;
    }
    const u8 cls = block[-1] & kSmallClassMask;
    block[-1] = static_cast<u8>(cls | kSmallFree);
    StorePtr(block, g_smallArenas[arena].free[cls]);
    g_smallArenas[arena].free[cls] = block;
}

inline u32 SmallUsable(const u8* block) { return SmallSlot(block[-1] & kSmallClassMask) - 1; }

} // namespace bramble
