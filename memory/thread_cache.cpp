// The threads' caches of small blocks of the default pool: refilling and spilling under the
// pool's lock, and giving everything back when a thread ends (thread_cache.h).
#include "memory/thread_cache.h"

#include <chrono>

namespace bramble {

thread_local ThreadCache t_threadCache;
std::atomic<u64> g_cacheKey{0};

namespace {

// The arenas (small_blocks.h) belong to the default pool, which lasts for the whole run.
std::atomic<MemPoolHeader*> g_arenaPool{nullptr};
// One bit for each arena a live thread holds (bit 0 always set: arena 0 is nobody's).
std::atomic<u32> g_arenasHeld{1};

u32 takeArena() {
    u32 held = g_arenasHeld.load(std::memory_order_relaxed);
    for (;;) {
        const u32 vacant = ~held & ((1u << kSmallArenas) - 1);
        if (!vacant) return 0;
        const u32 arena = static_cast<u32>(__builtin_ctz(vacant));
        if (g_arenasHeld.compare_exchange_weak(held, held | (1u << arena), std::memory_order_relaxed)) return arena;
    }
}

void leaveArena(u32 arena) {
    if (arena) g_arenasHeld.fetch_and(~(1u << arena), std::memory_order_relaxed);
}

// A block of class `cls` cut from the arena's page, or from a new page for it; null when a new
// page cannot be had without a step that might report (lock held).
u8* arenaCarve(MemPoolHeader* pool, u32 arena, u32 cls) {
    SmallArena& a = g_smallArenas[arena];
    if (PageHeader* page = a.page) {
        const u64 room = static_cast<u64>(page->limit - (page->firstFree - 1));
        if (room >= SmallSlot(cls)) return SmallCarveFrom(page, cls);
        // The tail of the page becomes one free block of the largest class it holds.
        if (room >= kGrain) SmallFree(page, SmallCarveFrom(page, static_cast<u32>(room / kGrain - 1)));
        a.page = nullptr;
    }
    // Only what cannot report: no ceiling passed, no descriptors to be found first.
    if (!pool->freeDescriptors || WouldPassCeiling(pool, kSmallPageBytes)) return nullptr;
    PageDescriptor* current = pool->rings[kSmallPage];
    PageFailure why;
    PageHeader* page = MakePage(pool, kSmallPage, kSmallPageBytes, 0, &why);
    if (!page) return nullptr;
    // The pool's own carving goes on where it was; the new page is the arena's alone.
    if (current) SetCurrent(pool, kSmallPage, current);
    page->descriptor->hint = 0;
    page->arena = arena;
    a.page = page;
    return SmallCarveFrom(page, cls);
}

// Its destructor runs when the thread ends; it is reached (and so registered) only when the
// thread's cache is armed.
struct CacheReleaser {
    ~CacheReleaser() {
        if (!armed) return;
        ThreadCache& cache = t_threadCache;
        MemPoolHeader* pool = cache.pool;
        const u32 fault = CacheRelease(cache);
        // Nothing freed from here on (the error handler's own blocks included) stays behind.
        cache.pool = nullptr;
        cache.state = kCacheEnded;
        leaveArena(cache.arena);
        cache.arena = 0;
        if (fault) Report(pool, fault);
    }
    bool armed = false;
};
thread_local CacheReleaser t_releaser;

// Moves the first `n` blocks of a class from the cache onto the pool's list (lock held).
void giveBack(ThreadCache& cache, MemPoolHeader* pool, u32 cls, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        u8* b = cache.heads[cls];
        if (!b) break;
        cache.heads[cls] = LoadPtr(b);
        --cache.counts[cls];
        SmallFree(PageOf(b), b);  // to the list of its page's arena
    }
}

u16 mediumHeader(const u8* block) { return Load16(block - 2); }

// Gives the first `n` cached medium blocks of a size back to the pool, each checked in full
// first (lock held). Returns the code of a fault found, or 0; a faulty block is left as it is.
u32 giveBackMedium(ThreadCache& cache, u32 slot, u32 n) {
    u32 fault = 0;
    for (u32 i = 0; i < n; ++i) {
        u8* b = cache.mediumHeads[slot];
        if (!b) break;
        cache.mediumHeads[slot] = LoadPtr(b);
        --cache.mediumCounts[slot];
        cache.mediumBytes -= slot * kGrain;
        std::memset(b + 8, 0, 8);  // no longer marked: an ordinary block in use again
        PageHeader* page = PageOf(b);
        u32 code = MediumCheck(page, b);
        if (!code) code = MediumFree(page, b);
        if (code && !fault) fault = code;
    }
    return fault;
}

// A medium block's own parts: its start bit, its header in use and not kept, and a size that
// ends at the page's end or at the start of another block. Its neighbours are not read: they may
// be changing under the pool's lock.
bool holdsTogether(PageHeader* page, u8* block, u32* size) {
    const uptr offset = static_cast<uptr>(block - PageBase(page));
    if ((offset & (kGrain - 1)) || offset < page->dataOffset || block >= page->limit) return false;
    if (!TestBit(PageBitmap(page), static_cast<u32>(offset >> 4))) return false;
    const u16 h = mediumHeader(block);
    if ((h & (kMediumInUse | kMediumKept)) != kMediumInUse) return false;
    const u32 bytes = h & kMediumSizeMask;
    u8* next = block + bytes;
    if (bytes < kMinMediumBlock || next > page->limit) return false;
    if (next != page->limit && !TestBit(PageBitmap(page), UnitIndex(page, next))) return false;
    *size = bytes;
    return !MediumCached(block);
}

void keepSmall(ThreadCache& cache, u8* b, u32 cls) {
    b[-1] = static_cast<u8>(cls | kSmallFree | kSmallCached);
    StorePtr(b, cache.heads[cls]);
    cache.heads[cls] = b;
    ++cache.counts[cls];
}

// Moves up to `room` blocks of a free list into the cache; returns the room left.
u32 takeListed(ThreadCache& cache, u8** head, u32 cls, u32 room) {
    for (; room > 0; --room) {
        u8* b = *head;
        if (!b) break;
        *head = LoadPtr(b);
        keepSmall(cache, b, cls);
    }
    return room;
}

// Puts a medium block of `size` bytes that holds together into the cache.
void keepMedium(ThreadCache& cache, u8* block, u32 size) {
    const u32 slot = size / kGrain;
    StorePtr(block, cache.mediumHeads[slot]);
    const u64 mark = CacheMark(block, g_cacheKey.load(std::memory_order_relaxed));
    std::memcpy(block + 8, &mark, sizeof mark);
    cache.mediumHeads[slot] = block;
    ++cache.mediumCounts[slot];
    cache.mediumBytes += size;
}

} // namespace

bool CachePutMedium(ThreadCache& cache, PageHeader* page, u8* block) {
    u32 size;
    if (!holdsTogether(page, block, &size) || size > kCachedMediumLimit) return false;
    const u32 slot = size / kGrain;
    const bool full = cache.mediumCounts[slot] >= kMediumCacheDepth;
    // Past the bound in bytes a block goes back to the pool, unless its own size can make room.
    if (!full && cache.mediumBytes + size > kMediumCacheBytes) return false;
    if (full) {
        // A few at a time: every block given back is checked and freed under the lock, and with
        // longer holds the other threads queue behind it and sleep.
        MemPoolHeader* pool = cache.pool;
        LockOrdinaryPool(pool);
        const u32 fault = giveBackMedium(cache, slot, kMediumCacheSpill);
        UnlockOrdinaryPool(pool);
        if (fault) Report(pool, fault);
    }
    keepMedium(cache, block, size);
    return true;
}

void CacheRefill(ThreadCache& cache, MemPoolHeader* pool, u32 size) {
    const u32 cls = size / kGrain;
    u32 room = CacheDepth(cls) / 2;
    // The arena's own blocks first, then the pool's (of pages no arena carves), then new ones.
    const u32 arena = cache.arena;
    if (arena) room = takeListed(cache, &g_smallArenas[arena].free[cls], cls, room);
    room = takeListed(cache, &pool->smallFree[cls], cls, room);
    // The rest is cut in one run from the arena's page, or without one from the page the pool is
    // carving: a thread's blocks then lie together.
    for (; room > 0; --room) {
        u8* b = arena ? arenaCarve(pool, arena, cls) : nullptr;
        if (!b) b = SmallCarveNoPage(pool, size, 0);
        if (!b) break;
        keepSmall(cache, b, cls);
    }
}

void CacheSpill(ThreadCache& cache, u32 cls) {
    MemPoolHeader* pool = cache.pool;
    LockOrdinaryPool(pool);
    giveBack(cache, pool, cls, CacheDepth(cls) / 2);
    UnlockOrdinaryPool(pool);
}

void ArmCache(ThreadCache& cache, MemPoolHeader* pool) {
    if (cache.state != kCacheUnarmed) return;
    if (!g_cacheKey.load(std::memory_order_relaxed)) {
        // Any value but 0 will do: the address of a local (placed at random by the system) and
        // the clock, mixed.
        const u64 seed = reinterpret_cast<uptr>(&cache) ^ static_cast<u64>(std::chrono::steady_clock::now().time_since_epoch().count());
        u64 key = (seed ^ (seed >> 29)) * 0x9E3779B97F4A7C15ull;
        if (!key) key = 1;
        u64 none = 0;
        g_cacheKey.compare_exchange_strong(none, key, std::memory_order_relaxed);
    }
    t_releaser.armed = true;  // its first use registers the release at thread exit
    MemPoolHeader* none = nullptr;
    g_arenaPool.compare_exchange_strong(none, pool, std::memory_order_relaxed);
    cache.arena = g_arenaPool.load(std::memory_order_relaxed) == pool ? takeArena() : 0;
    cache.pool = pool;
    cache.state = kCacheArmed;
}

u8* ArenaFreeHead(const MemPoolHeader* pool, u32 arena, u32 cls) {
    if (!arena || arena >= kSmallArenas || g_arenaPool.load(std::memory_order_relaxed) != pool) return nullptr;
    return g_smallArenas[arena].free[cls];
}

const MediumLists* ArenaMediumListsOf(const MemPoolHeader* pool, u32 arena) {
    if (!arena || arena >= kSmallArenas || g_arenaPool.load(std::memory_order_relaxed) != pool) return nullptr;
    return &g_mediumArenas[arena];
}

u32 CacheRelease(ThreadCache& cache) {
    MemPoolHeader* pool = cache.pool;
    if (!pool) return 0;
    LockOrdinaryPool(pool);
    for (u32 cls = 0; cls < kSmallClasses; ++cls) giveBack(cache, pool, cls, cache.counts[cls]);
    u32 fault = 0;
    for (u32 slot = 0; slot < kMediumCacheSlots; ++slot) {
        const u32 code = giveBackMedium(cache, slot, cache.mediumCounts[slot]);
        if (code && !fault) fault = code;
    }
    UnlockOrdinaryPool(pool);
    return fault;
}

} // namespace bramble
