#pragma once
// Each thread's cache of small blocks of the default pool. Once the process runs more than one
// thread, every thread reaches the default pool through operator new, and the pool's lock on
// every call would cost more than the block itself. So a thread keeps a few small blocks of each
// size class that it freed, and takes them back for its next requests of that class without the
// lock; a class whose cache is empty takes a batch from the pool's free lists under one lock, and
// a class whose cache is full gives half of it back under one lock. Nothing a caller sees changes:
// the pages, the bytes held and the pool's settings are the pool's as before.
//
// A cached block is the pool's block in use as far as the pool knows (its lists do not hold it,
// and the pool check counts it with the blocks in use), but its class byte carries both the free
// bit and the cached bit: freeing, resizing or sizing it again is reported as the free block it
// is (MEM_BAD_FREE_BLOCK), exactly as for a block on the pool's lists. Cached blocks are linked
// through their first bytes, as the pool's free blocks are.
//
// Medium blocks up to the default medium limit (4,112 bytes: 4,096 usable and their header) are
// kept by exact block size, a few of each and no more than kMediumCacheBytes in all; a miss takes
// only its own block and a full size gives back kMediumCacheSpill, so that the lock is held
// briefly (medium blocks are checked and split or merged under it). Their headers are not
// touched (a neighbour's free, under the pool's lock, may change their low bits at any time): a cached medium block is marked by a word
// after its link, the process's cache key mixed with the block's address, which the medium check
// reports as a free block. The word is cleared when the block leaves the cache, so no block in use
// carries it. A medium block goes into the cache only when its own header, start bit and size hold
// together; the full check against its neighbours is made under the lock when it goes back to the
// pool, and a fault found then is reported and the block left alone, as a free would have done.
//
// Small pages of the default pool are carved either by the pool itself or by one of fifteen
// arenas (small_blocks.h): a thread that arms its cache takes an arena that no live thread holds
// (a thread that finds none works on the pool's own lists and pages, as before), and its refills
// take blocks from that arena's list first and cut new ones from that arena's own page. A free
// block of an arena's page goes to that arena's list whoever frees it, so a thread's spilled blocks
// come back to it and to no other thread. Blocks of different threads then do not share cache
// lines: when they did, four busy threads spent a third of their time fetching the line of a freed
// block's class byte from another core. The arenas' lists and pages are changed only under the
// pool's lock, and to the pool they are free lists like its own (the pool check counts them with
// the rest). An arena whose thread ends keeps its page and lists for the next thread to take it.
//
// The arenas hold medium pages as well: a medium miss of the cache takes its block, under the
// pool's lock, from its arena's lists of free medium blocks, or from a new medium page made for
// the arena (one that could only be had with a report goes to the pool's own lists and pages, as
// before). A medium page names its arena in its header, and its free and kept blocks are on that
// arena's lists only, whoever frees them, so a thread's medium blocks, their boundary tags, start
// bits and page header lie on lines that other threads' allocations do not write: when every
// thread's medium blocks came from the pool's shared pages, the misses on those lines took more
// time than the blocks themselves. To the pool an arena's medium page is a medium page like any
// other: the check, the free, resizing and shrinking treat it so, and it goes back when it falls
// empty as any does.
//
// The cache is bounded by class (64 small blocks of the smallest classes down to 8 of the largest,
// about 4 KB a class, and 8 medium blocks of each size, at most 2 MB of medium blocks in all),
// and goes back to the pool, whole, when its thread ends.
#include "memory/small_blocks.h"

#include <atomic>

namespace bramble {

constexpr u32 kCachedMediumLimit = 4112;  // the largest medium block size kept
constexpr u32 kMediumCacheSlots = kCachedMediumLimit / kGrain + 1;  // by block size / 16
constexpr u32 kMediumCacheDepth = 8;
constexpr u32 kMediumCacheSpill = 2;  // given back at once from a full size
constexpr u32 kMediumCacheBytes = 2048 * 1024;  // medium blocks kept by one thread, at most

struct ThreadCache {
    MemPoolHeader* pool;  // the default pool while this thread caches its blocks, else null
    u32 arena;            // the arena this thread holds, or 0
    u8* heads[kSmallClasses];
    u8 counts[kSmallClasses];
    u8 state;  // kCacheUnarmed, kCacheArmed or kCacheEnded
    u8 mediumCounts[kMediumCacheSlots];
    u32 mediumBytes;  // the sizes of the medium blocks kept, added up
    u8* mediumHeads[kMediumCacheSlots];
};
constexpr u8 kCacheUnarmed = 0;
constexpr u8 kCacheArmed = 1;
constexpr u8 kCacheEnded = 2;  // the thread is ending: its blocks went back and no more come

// Trivially built and destroyed, so that reaching it costs no call; the step that gives its blocks
// back at thread exit is registered when the cache is armed.
extern thread_local ThreadCache t_threadCache;

// False while some thread holds the pool through MemPoolLock: the cache then waits its turn on
// the locked path, so that such a pool holds every other thread back, cached blocks or not. The
// short holds of the pool's own calls leave the cache alone: were every thread sent to the lock
// whenever another holds it, threads that meet at the lock would keep meeting there.
inline bool PoolLockFree(const MemPoolHeader* pool) {
    return __atomic_load_n(&pool->callerLocks, __ATOMIC_RELAXED) == 0;
}

// How many blocks of a class a thread keeps: about 4 KB, at least 8 and at most 64 (a table: a
// division on every free costs more than the rest of it).
struct CacheDepths {
    u8 depth[kSmallClasses];
    constexpr CacheDepths() : depth() {
        for (u32 cls = 0; cls < kSmallClasses; ++cls) {
            const u32 d = 4096 / (kGrain * (cls + 1));
            depth[cls] = static_cast<u8>(d < 8 ? 8 : d > 64 ? 64 : d);
        }
    }
};
inline constexpr CacheDepths kCacheDepths{};
inline u32 CacheDepth(u32 cls) { return kCacheDepths.depth[cls]; }

// A cached block of `size` bytes (a small size), or null when the class has none.
inline u8* CacheTake(ThreadCache& cache, u32 size, u32 flags) {
    const u32 cls = size / kGrain;
    u8* b = cache.heads[cls];
    if (!b) return nullptr;
    cache.heads[cls] = LoadPtr(b);
    --cache.counts[cls];
    b[-1] = static_cast<u8>(cls);
    if (flags & MEM_ZEROINIT) std::memset(b, 0, SmallSlot(cls) - 1);
    return b;
}

// Moves up to half a cache's worth of the pool's free blocks of `size`'s class into the cache.
// The caller holds the pool's lock.
void CacheRefill(ThreadCache& cache, MemPoolHeader* pool, u32 size);

// Gives half of a full class back to the pool under its lock.
void CacheSpill(ThreadCache& cache, u32 cls);

// Keeps a live block of the cache's pool in the cache; false, with nothing changed, when the
// block does not pass the check (the caller's locked path then reports it).
inline bool CachePut(ThreadCache& cache, PageHeader* page, u8* block) {
    if (SmallCheck(page, block)) return false;
    const u32 cls = block[-1];
    if (cache.counts[cls] >= CacheDepth(cls)) CacheSpill(cache, cls);
    block[-1] = static_cast<u8>(cls | kSmallFree | kSmallCached);
    StorePtr(block, cache.heads[cls]);
    cache.heads[cls] = block;
    ++cache.counts[cls];
    return true;
}

// The block size a medium request of `size` bytes takes.
inline u32 MediumNeed(u32 size) {
    const u32 need = static_cast<u32>(RoundUp(static_cast<u64>(size) + 2, kGrain));
    return need < kMinMediumBlock ? kMinMediumBlock : need;
}

// The process's cache key: 0 until a thread first caches; never 0 after.
extern std::atomic<u64> g_cacheKey;
inline u64 CacheMark(const u8* block, u64 key) { return key ^ reinterpret_cast<uptr>(block); }
// True when a medium block in use is in some thread's cache.
inline bool MediumCached(const u8* block) {
    const u64 key = g_cacheKey.load(std::memory_order_relaxed);
    if (!key) return false;
    u64 word;
    std::memcpy(&word, block + 8, sizeof word);
    return word == CacheMark(block, key);
}

// A cached medium block of `need` bytes (at most kCachedMediumLimit), or null.
inline u8* CacheTakeMedium(ThreadCache& cache, u32 need, u32 flags) {
    const u32 slot = need / kGrain;
    u8* b = cache.mediumHeads[slot];
    if (!b) return nullptr;
    cache.mediumHeads[slot] = LoadPtr(b);
    --cache.mediumCounts[slot];
    cache.mediumBytes -= need;
    if (flags & MEM_ZEROINIT) {
        std::memset(b, 0, need - 2);
    } else {
        std::memset(b + 8, 0, 8);  // the mark
    }
    return b;
}

// Keeps a medium block of the cache's pool in the cache; false, with nothing changed, when it is
// too big to keep or does not hold together (the caller's locked path then frees or reports it).
bool CachePutMedium(ThreadCache& cache, PageHeader* page, u8* block);

// Starts caching the default pool's blocks in this thread (called outside the pool's lock).
void ArmCache(ThreadCache& cache, MemPoolHeader* pool);

// The first block on arena `arena`'s list of small blocks of class `cls` of `pool`, or null
// (always null for any pool but the one the arenas carve for, and for arena 0).
u8* ArenaFreeHead(const MemPoolHeader* pool, u32 arena, u32 cls);
// Arena `arena`'s lists of free medium blocks of `pool`, or null (for any pool but the one the
// arenas serve, and for arena 0).
const MediumLists* ArenaMediumListsOf(const MemPoolHeader* pool, u32 arena);

// Gives every block of this thread's cache back to its pool; the cache stays armed. Returns the
// code of a fault found in a medium block (left as it is), or 0; the caller reports it.
u32 CacheRelease(ThreadCache& cache);

} // namespace bramble
