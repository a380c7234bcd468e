// Pools: creation and destruction, the process's pool list, the settings of a pool, and the
// operations that act on a pool's pages as a whole (pre-allocation, shrinking, locking).
//
// Invariants: a pool is on the process's pool list from its creation to its destruction (or to
// its detaching, for a shared pool), and a live pool's header carries 0xBEAD; floor <= ceiling;
// the medium limit is a quarter of the page size; the page size leaves room for one fixed-size
// block; the fixed block size changes only while the pool has no fixed-size pages.
#include "memory/pool_internal.h"

#include <algorithm>

using namespace bramble;

namespace bramble {

// Pushes a pool on the process's pool list.
void PushPoolList(MemPoolHeader* pool) {
    // The link of a shared pool lies in this process's record, so the record must exist before the
    // push. Without it NextPoolLink answers with a throwaway variable, and the old list would no
    // longer be reachable from the new head.
    LibraryLock lib;
    *NextPoolLink(pool) = Global().poolList;
    Global().poolList = pool;
}

// Walks by the address of each link rather than by pool, so taking out the head is the same store
// as taking out a later pool. A pool that is not on the list leaves the list as it was.
void UnlinkPoolList(MemPoolHeader* pool) {
    LibraryLock lib;
    for (MemPoolHeader** link = &Global().poolList; *link;) {
        if (*link == pool) {
            *link = *NextPoolLink(pool);
            return;
        }
        // A link to something that is no longer a pool cannot be followed: the list ends there.
        if (!IsValidPool(*link)) {
            *link = nullptr;
            return;
        }
        link = NextPoolLink(*link);
    }
}

// Sets only what private and shared pools have in common; the caller still has to fill in the
// owner, the byte counts and the descriptors. MEM_POOL_SERIALIZE is masked out because the lock
// does not exist yet: createPool and createShared set the bit themselves.
void FillHeader(MemPoolHeader* pool, u32 flags) {
    for (auto& ring : pool->rings) ring = nullptr;
    pool->freeDescriptors = nullptr;
    pool->keptNewest = nullptr;
    pool->keptCount = 0;
    pool->signature = kPoolSignature;
    pool->flags = static_cast<u16>(flags & ~MEM_POOL_SERIALIZE);
    pool->fixedPage = NoFixedPage(pool);
    pool->fixedBlockSize = 0;
    pool->fixedReciprocal = 0;
    pool->smallBlockLimit = kDefaultSmallLimit;
    pool->pageSize = kDefaultPageSize;
    pool->mediumLimit = kDefaultMediumLimit;
    pool->floor = kDefaultFloor;
    pool->ceiling = kNoCeiling;
    pool->lockDepth = 0;
    pool->lockOwner = 0;
    pool->callerLocks = 0;
    pool->medium = {};
}

} // namespace bramble

namespace {

// Destroys an ordinary pool; the caller holds the pool-list mutex.
void destroyPool(MemPoolHeader* pool) {
    LockPool(pool);
    // Unlinking comes before the signature is cleared. A walk of the list that met a pool already
    // marked dead would cut the list there and lose the pools behind it.
    UnlinkPoolList(pool);
    pool->signature = 0;
    SetUnitKind(reinterpret_cast<uptr>(pool), 0);
    RegistrySetFlags(reinterpret_cast<uptr>(pool), 0, kUnitPoolHeader);
    ReturnAllPages(pool);
    // The thread may hold the lock several times, through MemPoolLock as well as the LockPool
    // above. The depth has to reach zero first, since a critical section must not be deleted while
    // it is owned.
    if (IsSerialized(pool)) {
        while (pool->lockDepth > 0 && HoldsPoolLock(pool)) UnlockPool(pool);
        DeleteCriticalSection(&pool->lock);
    }
    // The header goes last, because the lock and the first page descriptors lie inside the same
    // allocation.
    _bri_sysFree(pool);
}

MEMPOOL createPool(u32 flags, u16 blockSize, std::int32_t count) {
    PoolListLock list;
    if (!list) return nullptr;
    void* mem;
    // A nonzero answer from Report means try again, so the request repeats until memory is found
    // or Report answers zero.
    while (!(mem = _bri_sysAlloc(kHeaderAllocation, 0))) {
        if (!Report(nullptr, MEM_OUT_OF_MEMORY)) return nullptr;
    }
    auto* pool = static_cast<MemPoolHeader*>(mem);
    FillHeader(pool, flags);
    pool->headerBytes = kHeaderAllocation;
    pool->bytesHeld = kHeaderAllocation;
    CutDescriptors(pool, reinterpret_cast<u8*>(pool) + sizeof(MemPoolHeader), reinterpret_cast<u8*>(pool) + kHeaderAllocation);
    if (flags & MEM_POOL_SERIALIZE) {
        // The flag is set only once the critical section is initialized, so that no locking is
        // tried on raw memory.
        InitializeCriticalSection(&pool->lock);
        pool->flags |= MEM_POOL_SERIALIZE;
    }
    RegistrySetFlags(reinterpret_cast<uptr>(pool), kUnitPoolHeader, 0, pool);
    SetUnitKind(reinterpret_cast<uptr>(pool), PoolHeaderKind(pool));
    {
        LibraryLock lib;
        pool->owner = &Global();
    }
    PushPoolList(pool);
    // By now the pool is registered and listed, which is the state destroyPool takes apart, so a
    // refused block size can use the ordinary way out.
    if (!MemPoolSetBlockSizeFS(pool, blockSize)) {
        destroyPool(pool);
        return nullptr;
    }
    if (count > 0) {
        // The block size is read back from the pool because it has been rounded: 1000 blocks of 30
        // bytes ask for 32 * 1000 = 32000 bytes. The product is formed in 64 bits and capped to
        // fit the argument. A shortfall in pre-allocation does not fail the creation.
        const u64 bytes = std::min<u64>(static_cast<u64>(pool->fixedBlockSize) * static_cast<u64>(count), 0xFFFFFFFF);
        MemPoolPreAllocate(pool, static_cast<u32>(bytes), MEM_FS);
    }
    return pool;
}

bool checkPool(MemPoolHeader* pool) {
    if (IsValidPool(pool)) return true;
    Report(pool, MEM_BAD_MEM_POOL);
    return false;
}

} // namespace

MEMPOOL MemPoolInit(std::uint32_t flags) { return createPool(flags, 16, 0); }

MEMPOOL MemPoolInitFS(std::uint16_t blockSize, std::int32_t blockCount, std::uint32_t flags) {
    return createPool(flags, blockSize, blockCount);
}

int MemPoolFree(MEMPOOL pool) {
    // Held over both the check and the destruction, so that two threads freeing the same pool
    // cannot both find it valid.
    PoolListLock list;
    if (!list) return 0;
    // The default pool lasts for the whole run: every operator new depends on it.
    if (!IsValidPool(pool) || pool == DefaultPoolIfMade()) {
        Report(pool, MEM_BAD_MEM_POOL);
        return 0;
    }
    // A shared pool is only unmapped from this process; its contents stay for the others that have
    // it mapped.
    if (IsShared(pool)) {
        DetachShared(pool);
    } else {
        destroyPool(pool);
    }
    return 1;
}

int MemPoolFreeAll(std::uint32_t destroy) {
    PoolListLock list;
    if (!list) return 0;
    if (!destroy) {
        // Without destroy only the list head is dropped. The pools themselves, their pages and the
        // records of shared pools stay as they are.
        LibraryLock lib;
        Global().poolList = nullptr;
        return 1;
    }
    // The link moves on only past the default pool; otherwise destruction itself stores the next
    // pool in it. With the list A, default, B, A goes through the list head, the default pool is
    // stepped over, and B goes through the default pool's link.
    MemPoolHeader** link = &Global().poolList;
    for (;;) {
        MemPoolHeader* pool;
        {
            // Released before the pool is destroyed: destroyPool takes the pool's lock first and
            // the library lock inside it, and holding them here in the opposite order could
            // deadlock.
            LibraryLock lib;
            pool = *link;
            if (!pool) break;
            if (!IsValidPool(pool)) {
                *link = nullptr;
                break;
            }
            if (pool == DefaultPoolIfMade()) {
                link = NextPoolLink(pool);
                continue;
            }
        }
        if (IsShared(pool)) {
            DetachShared(pool);
        } else {
            destroyPool(pool);
        }
    }
    return 1;
}

std::uint32_t MemPoolSetPageSize(MEMPOOL pool, std::uint32_t bytes) {
    if (!checkPool(pool)) return 0;
    PoolLock lock(pool);
    if (!lock) return 0;
    u32 size;
    if (bytes == kDefaultPageSize) {
        size = kDefaultPageSize;
    } else if (bytes >= 0xFFFF) {
        size = 0xFFFF;
    } else if (bytes <= 0x1000) {
        size = 0x1000;
    } else {
        // Rounds up to a power of two: 0x3000 becomes 0x4000. 0x9000 reaches 0x10000, which the
        // 16-bit field cannot hold, so it becomes 0xFFFF.
        size = 0x2000;
        while (size < bytes) size <<= 1;
        if (size >= 0x10000) size = 0xFFFF;
    }
    if (size < static_cast<u32>(pool->fixedBlockSize) + kFixedPageOverhead) return 0;
    const u32 old = pool->pageSize;
    pool->pageSize = static_cast<u16>(size);
    pool->mediumLimit = static_cast<u16>(size / 4);
    return old;
}

int MemPoolSetBlockSizeFS(MEMPOOL pool, std::uint16_t size) {
    if (!checkPool(pool)) return 0;
    PoolLock lock(pool);
    if (!lock) return 0;
    // Rounded up to a multiple of 4 in 32 bits: 30 gives 32, and 65533 gives 65536, which the next
    // test refuses instead of letting it wrap to 0.
    const u32 rounded = (static_cast<u32>(size) + 3) & ~3u;
    if (rounded > 0xFFFF || rounded + kFixedPageOverhead > pool->pageSize) {
        Report(pool, MEM_BLOCK_TOO_BIG);
        return 0;
    }
    if (pool->rings[kFixedPage]) return 0;
    pool->fixedBlockSize = static_cast<u16>(rounded);
    // This is 2^32 / size, rounded up, so that a multiplication can replace a division. For 16 it
    // is 2^28, and offset 48 times 2^28 has 3 in its high 32 bits, the block's index.
    pool->fixedReciprocal = rounded ? static_cast<u32>(0xFFFFFFFFu / rounded + 1) : 0;
    return 1;
}

int MemPoolSetSmallBlockLimit(MEMPOOL pool, std::uint16_t bytes) {
    if (!checkPool(pool)) return 0;
    PoolLock lock(pool);
    if (!lock) return 0;
    if (bytes > kMaxSmallLimit) {
        Report(pool, MEM_BLOCK_TOO_BIG);
        return 0;
    }
    pool->smallBlockLimit = bytes;
    return 1;
}

std::uint32_t MemPoolSetFloor(MEMPOOL pool, std::uint32_t bytes) {
    if (!checkPool(pool)) return 0xFFFFFFFF;
    PoolLock lock(pool);
    if (!lock || bytes > pool->ceiling) return 0xFFFFFFFF;
    const u32 old = pool->floor;
    pool->floor = bytes == 0xFFFFFFFF ? kNoCeiling : bytes;
    return old;
}

std::uint32_t MemPoolSetCeiling(MEMPOOL pool, std::uint32_t bytes) {
    if (!checkPool(pool)) return 0xFFFFFFFF;
    PoolLock lock(pool);
    // A ceiling below the bytes already held is refused, so the limit is not exceeded from the
    // moment it is set. The bytes held include the header's allocation.
    if (!lock || bytes < pool->floor || bytes < pool->bytesHeld) return 0xFFFFFFFF;
    const u32 old = pool->ceiling;
    pool->ceiling = bytes == 0xFFFFFFFF ? kNoCeiling : bytes;
    return old;
}

std::uint32_t MemPoolPreAllocate(MEMPOOL pool, std::uint32_t bytes, std::uint16_t kind) {
    if (!checkPool(pool)) return 0xFFFFFFFF;
    u16 type;
    switch (kind) {
    case MEM_FS: type = kFixedPage; break;
    case MEM_MEDIUM_SECOND: type = kMediumPage2; break;
    case MEM_MEDIUM: type = kMediumPage; break;
    default: return 0xFFFFFFFF;
    }
    PoolLock lock(pool);
    if (!lock) return 0xFFFFFFFF;
    if (type == kFixedPage && pool->fixedBlockSize == 0) {
        Report(pool, MEM_ALLOC_ZERO);
        return 0xFFFFFFFF;
    }
    PageDescriptor* before = pool->rings[type];
    u64 added = 0;
    // Whole pages are made, so the sum can exceed the request. If a page cannot be made, those
    // already added stay and the smaller sum is returned.
    while (added < bytes) {
        PageFailure why;
        PageHeader* page = MakePage(pool, type, pool->pageSize, 0, &why);
        if (!page) break;
        added += page->bytes;
    }
    // Puts back the page that headed the ring before, so that allocation goes on from it rather
    // than from a new, empty page.
    if (before && IsValidPool(pool)) SetCurrent(pool, type, before);
    return static_cast<u32>(std::min<u64>(added, 0xFFFFFFFE));
}

std::uint32_t MemPoolShrink(MEMPOOL pool) {
    if (!checkPool(pool)) return 0xFFFFFFFF;
    PoolLock lock(pool);
    if (!lock) return 0xFFFFFFFF;
    // Capped one below 0xFFFFFFFF, which is the failure answer.
    return static_cast<u32>(std::min<u64>(ShrinkPages(pool), 0xFFFFFFFE));
}

int MemPoolLock(MEMPOOL pool) {
    if (!checkPool(pool)) return 0;
    if (!LockPool(pool)) return 0;
    // Counts the holds taken through this call, apart from the library's own. The pool's lock is
    // held here, so no other holder can change the count between the load and the store.
    if (IsSerialized(pool)) __atomic_store_n(&pool->callerLocks, pool->callerLocks + 1, __ATOMIC_RELAXED);
    return 1;
}

int MemPoolUnlock(MEMPOOL pool) {
    if (!checkPool(pool)) return 0;
    if (!IsSerialized(pool)) return 1;
    if (!HoldsPoolLock(pool)) return 0;
    // Lowered before the lock is released, while the count still belongs to this thread.
    if (pool->callerLocks) __atomic_store_n(&pool->callerLocks, pool->callerLocks - 1, __ATOMIC_RELAXED);
    UnlockPool(pool);
    return 1;
}
