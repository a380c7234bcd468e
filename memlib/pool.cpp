// Pools: creation, settings, pages and page descriptors.
// Invariants: every page of a pool is on exactly one of the five circular lists, the one of its
// type, through its own descriptor, and its header names the pool and that descriptor; a
// descriptor not in use is on the free descriptor list; the size held is the sum of the
// committed sizes of the header, the pages, the descriptor blocks and the handle-slot blocks,
// and never exceeds the ceiling through a new page.
#include "memlib/pool.h"
#include "platform/address_regions.h"

#include <algorithm>
#include <initializer_list>

namespace brm {
namespace {

// Cuts the range into grid-sized descriptors and pushes each on the free list; a tail too short
// for a whole one stays unused. The last one pushed is the first one taken, so descriptors are
// handed out from the high end of the range.
void pushDescriptors(Pool* pool, std::uint8_t* from, std::uint8_t* to) {
    for (std::uint8_t* p = from; p + kDescriptorGrid <= to; p += kDescriptorGrid) {
        auto* d = reinterpret_cast<PageDescriptor*>(p);
        *d = PageDescriptor{};
        d->next = pool->freeDescriptors;
        pool->freeDescriptors = d;
    }
}

// Doubles a size up to 16384 and adds 16384 beyond that, capped at 65535: 4096 gives 8192, 32768
// gives 49152, and 49152 gives 65535 rather than 65536.
std::uint64_t grownSize(std::uint64_t old) { return std::min<std::uint64_t>(old + std::min<std::uint64_t>(old, 16384), 65535); }

// Grows an allocation in place by the library's step and returns the new room, if any.
bool growInPlace(Pool* pool, std::uint8_t* base, std::uint8_t*& from, std::uint8_t*& to) {
    const std::uint64_t old = sysSize(base);
    if (old == 0 || old >= 65536) return false;
    if (!sysResizeInPlace(base, grownSize(old), pool->flags | kSysLimit64K)) return false;
    // The size is read back because the system decides how much is really committed. Only the
    // bytes past the old end are handed out, since everything below may already hold live data,
    // and the size held grows by the same difference.
    const std::uint64_t now = sysSize(base);
    from = base + old;
    to = base + now;
    pool->sizeHeld += static_cast<std::uint32_t>(now - old);
    return true;
}

// Called when the free list is empty. It tries the cheapest source first: the unused tail of the
// pool header, then growing the header or the newest descriptor block in place, and last a new
// block. The result says whether a descriptor is now available.
bool refillDescriptors(Pool* pool) {
    auto* header = reinterpret_cast<std::uint8_t*>(pool);
    if (!pool->headerRoomTaken) {
        // The tail of the header can be carved up only once; a second pass would push descriptors
        // that are already describing pages.
        pool->headerRoomTaken = 1;
        pushDescriptors(pool, header + roundUp(sizeof(Pool), kDescriptorGrid), header + kPoolHeaderBytes);
        return pool->freeDescriptors != nullptr;
    }
    std::uint8_t *from, *to;
    if (growInPlace(pool, header, from, to) ||
        (pool->descriptorBlocks && growInPlace(pool, pool->descriptorBlocks, from, to))) {
        pushDescriptors(pool, from, to);
        return pool->freeDescriptors != nullptr;
    }
    for (;;) {
        // Asks for 4096 bytes, then 2048, 1024 and so on, down to the smallest size that still
        // holds the 8-byte link and one descriptor. Only when all of these fail is the error
        // reported, and a non-zero answer starts the series again.
        for (std::uint64_t size = 4096; size >= 8 + kDescriptorGrid; size /= 2) {
            std::uint8_t* block = sysAlloc(size, pool->flags | kSysLimit64K, Region::DescriptorBlock);
            if (!block) continue;
            // The first 8 bytes of a block link to the block before it, which is how releaseChain
            // finds them all; descriptors therefore start at offset 8.
            store(block, pool->descriptorBlocks);
            pool->descriptorBlocks = block;
            const std::uint64_t committed = sysSize(block);
            pool->sizeHeld += static_cast<std::uint32_t>(committed);
            pushDescriptors(pool, block + 8, block + committed);
            return pool->freeDescriptors != nullptr;
        }
        if (!report(pool, MEM_OUT_OF_MEMORY)) return pool->freeDescriptors != nullptr;
    }
}

// The descriptor comes back cleared and on no list. The caller must link it to a page list, or it
// is lost to the pool until the pool ends.
PageDescriptor* takeDescriptor(Pool* pool) {
    if (!pool->freeDescriptors && !refillDescriptors(pool)) return nullptr;
    PageDescriptor* d = pool->freeDescriptors;
    pool->freeDescriptors = d->next;
    *d = PageDescriptor{};
    return d;
}

// Inserts the descriptor right behind the old head and then makes it the head. With the ring A, B
// and head A, adding D gives A, D, B with head D, so a walk from the head meets D, B, A.
void linkAsHead(Pool* pool, int type, PageDescriptor* d) {
    PageDescriptor*& head = pool->lists[type];
    if (!head) {
        d->next = d->prev = d;
    } else {
        d->prev = head;
        d->next = head->next;
        head->next->prev = d;
        head->next = d;
    }
    head = d;
}

// Takes the descriptor off its ring and puts it on the free list in one go. Its next field then
// points into the free list, so a caller walking the ring must read next beforehand.
void unlink(Pool* pool, int type, PageDescriptor* d) {
    PageDescriptor*& head = pool->lists[type];
    if (d->next == d) {
        head = nullptr;
    } else {
        if (head == d) head = d->next;
        d->prev->next = d->next;
        d->next->prev = d->prev;
    }
    d->page = nullptr;
    d->next = pool->freeDescriptors;
    pool->freeDescriptors = d;
}

// Rounds up to 4096, 8192, 16384 or 32768, and anything larger becomes 65535, the most a 16-bit
// page size can hold: 0 gives 4096, 5000 gives 8192, 40000 gives 65535.
std::uint16_t normalisedPageSize(std::uint32_t request) {
    if (request == 16384) return 16384;
    if (request >= 65535) return 65535;
    if (request <= 4096) return 4096;
    if (request <= 8192) return 8192;
    if (request <= 16384) return 16384;
    if (request <= 32768) return 32768;
    return 65535;
}

std::uint32_t settingValue(std::uint32_t bytes) { return bytes == 0xFFFFFFFFu ? MEM_NO_CEILING : bytes; }

void releaseChain(std::uint8_t* block) {
    while (block) {
        // The link lies inside the block itself, so it must be read before the block is freed.
        std::uint8_t* previous = load<std::uint8_t*>(block);
        sysFree(block);
        block = previous;
    }
}

} // namespace

// Returns null when the ceiling, the descriptors or the system refuse. The ceiling is reported
// here, but a refusal by the system is not: the caller decides whether to shrink, report or retry,
// as largeAlloc does.
std::uint8_t* newPage(Pool* pool, int type, std::uint64_t size, std::uint32_t allocFlags) {
    const std::uint64_t rounded = roundUp(size, kSystemPage);
    // The sum is made in 64 bits, so a huge request cannot wrap round and slip under the ceiling.
    if (std::uint64_t{pool->sizeHeld} + rounded > pool->ceiling) {
        report(pool, MEM_EXCEEDED_CEILING);
        return nullptr;
    }
    PageDescriptor* d = takeDescriptor(pool);
    if (!d) return nullptr;
    // The descriptor is secured and linked before the page is asked for, so a failed allocation
    // has only this link to undo.
    linkAsHead(pool, type, d);
    // Only a large page passes the zero-fill request on to the system. For the other types the
    // allocation flags are not looked at here, and clearing a block is left to the block
    // allocators.
    const std::uint32_t sysFlags = type == kLargePage
                                       ? (largePageFlags(pool) | ((allocFlags & kZeroFill) ? kSysZeroFill : 0))
                                       : (pool->flags | kSysLimit64K);
    std::uint8_t* page = sysAllocReusing(pool->released, size, sysFlags, Region::Page);
    if (!page) {
        unlink(pool, type, d);
        return nullptr;
    }
    const std::uint64_t committed = sysSize(page);
    setPagePool(page, pool);
    setPageDescriptor(page, d);
    setPageInUse(page, 0);
    setPageSignature(page, static_cast<std::uint16_t>(kPageSignature | type));
    d->page = page;
    switch (type) {
    case kFixedPage:
        formatFixedPage(page, committed, pool->fixedBlockSize);
        // A non-zero hint marks a fixed page as having room and goes together with the pool's
        // count of such pages; deletePage lowers the count only when the hint is set.
        d->hint = 1;
        ++pool->fixedPagesWithRoom;
        break;
    case kLargePage:
        // A large page is its own single block, so it starts with one block in use. A null owner
        // means no handle holds it, which is what lets the pointer family free or resize it.
        setLargeOwner(page, nullptr);
        setPageInUse(page, 1);
        d->moveable = static_cast<std::uint8_t>(allocFlags & kMoveable);
        d->hint = 0;
        break;
    default:
        d->hint = static_cast<std::uint16_t>(initVariablePage(page, size));
        break;
    }
    d->state = kStateOnePiece;
    pool->sizeHeld += static_cast<std::uint32_t>(committed);
    return page;
}

// Does not look at the blocks in use, so the caller must know the page is empty or no longer
// wanted. With the floor honoured, a page stays if its loss would take the size held below it:
// 100000 held, a page of 16384 and a floor of 90000 would leave 83616, so the answer is false.
bool deletePage(std::uint8_t* page, bool honourFloor) {
    Pool* pool = pagePool(page);
    PageDescriptor* d = pageDescriptor(page);
    const std::uint64_t committed = sysSize(page);
    if (honourFloor && std::uint64_t{pool->sizeHeld} - committed < pool->floor) return false;
    // Must come before unlink and before the signature is cleared, because both the hint and the
    // page type are still needed here.
    if (pageType(page) == kFixedPage && d->hint) --pool->fixedPagesWithRoom;
    unlink(pool, pageType(page), d);
    pool->sizeHeld -= static_cast<std::uint32_t>(committed);
    setPageSignature(page, 0);
    sysFreeKeeping(pool->released, page);
    return true;
}

// Deletes empty pages of every type but large, then compacts if that is installed. The first page
// the floor protects ends the deletion and also skips compaction. The result is the drop in the
// size held, which largeAlloc uses to decide whether another attempt is worthwhile.
std::uint32_t shrinkPool(Pool* pool) {
    const std::uint32_t before = pool->sizeHeld;
    bool stopped = false;
    for (int type : {kVariablePage, kFixedPage, kMoveablePage, kUnusedPage}) {
        // The pages are counted first because deleting moves the head and shortens the ring, so
        // meeting the head again could not mark the end of the walk.
        int count = 0;
        if (PageDescriptor* head = pool->lists[type]) {
            PageDescriptor* d = head;
            do {
                ++count;
                d = d->next;
            } while (d != head);
        }
        PageDescriptor* d = pool->lists[type];
        for (int i = 0; i < count && d && !stopped; ++i) {
            PageDescriptor* next = d->next;
            if (pageInUse(d->page) == 0 && !deletePage(d->page, true)) stopped = true;
            // When the last page of a list has gone, next still names the descriptor just freed,
            // so the walk must stop instead of following it.
            d = pool->lists[type] ? next : nullptr;
        }
        if (stopped) break;
    }
    if (!stopped && pool->compactionInstalled) compactPool(pool, 65535);
    // What the pool kept for reuse goes back to the system too, and what ended pools left; it was
    // never in the size held.
    sysReleaseCache(pool->released);
    sysReleaseEnded();
    platform::DropGivenPages();
    // Clamped at zero, so that a size held that grew meanwhile does not wrap to a huge number.
    return before > pool->sizeHeld ? before - pool->sizeHeld : 0;
}

// Takes the pool's lock before the library lock, the order used everywhere else. The pool may
// already be off the library's list, as when MemUnregisterTask has detached it; the search then
// simply finds nothing.
void destroyPool(Pool* pool) {
    const bool serialised = pool->flags & POOL_SERIALIZED;
    if (serialised) pool->lock.enter();
    LibraryGuard g;
    for (Pool** p = &library().pools; *p; p = &(*p)->next)
        if (*p == pool) {
            *p = pool->next;
            break;
        }
    pool->signature = 0;
    for (PageDescriptor* head : pool->lists) {
        if (!head) continue;
        PageDescriptor* d = head;
        do {
            // The descriptors live in the header and the descriptor blocks, not in the pages, so
            // the ring can still be walked while its pages are given up. Those blocks are released
            // only after the walk.
            PageDescriptor* next = d->next;
            setPageSignature(d->page, 0);
            // Kept for the next pools rather than unmapped one by one: a pool's end then costs
            // about what freeing its blocks one by one would.
            sysKeepEnded(d->page);
            d = next;
        } while (d != head);
    }
    sysHandOverKept(pool->released);
    releaseChain(pool->descriptorBlocks);
    releaseChain(pool->slotBlocks);
    // The lock lies inside the pool header, so it must be left before the header itself is given
    // up.
    if (serialised) {
        pool->lock.leave();
        pool->lock.destroy();
    }
    sysKeepEnded(pool);
}

} // namespace brm

using namespace brm;

extern "C" {

// Sets up the header by hand, puts the pool on the library's list and then uses the public calls
// for the rest. Those calls check the pool and its page size, so the signature and defaults must
// be in place first. A block size they refuse, such as 20000 against the default page of 16384,
// destroys the pool again and returns null.
BRM_API MEMPOOL MemPoolInitFS(std::uint16_t blockSize, std::uint32_t blockCount, std::uint32_t flags) {
    std::uint8_t* header;
    while (!(header = sysAllocKept(kPoolHeaderBytes, (flags & ~4u) | kSysLimit64K, Region::PoolHeader)))
        if (!report(nullptr, MEM_OUT_OF_MEMORY)) return nullptr;
    Pool* pool = reinterpret_cast<Pool*>(header);
    std::memset(static_cast<void*>(pool), 0, sizeof(Pool));
    pool->signature = kPoolSignature;
    pool->flags = static_cast<std::uint16_t>(flags & ~POOL_SERIALIZED);
    pool->pageSize = 16384;
    pool->mediumLimit = 4096;
    pool->sizeHeld = kPoolHeaderBytes;
    pool->ceiling = MEM_NO_CEILING;
    if (flags & POOL_SERIALIZED) {
        pool->lockDepth = 0;
        pool->lock.initialise();
        pool->flags = static_cast<std::uint16_t>(flags); // serialised only once the lock exists
    }
    {
        LibraryGuard g;
        pool->library = &library();
        pool->next = library().pools;
        library().pools = pool;
    }
    if (!MemPoolSetBlockSizeFS(pool, blockSize)) {
        destroyPool(pool);
        return nullptr;
    }
    // The product is made in 64 bits and capped, so large counts do not wrap. The result is
    // ignored: a pool that got fewer pages than asked for is still returned.
    if (blockCount)
        MemPoolPreAllocate(pool, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                     std::uint64_t{blockCount} * blockSize, 0xFFFFFFFEu)),
                           PREALLOC_FIXED);
    return pool;
}

BRM_API MEMPOOL MemPoolInit(std::uint32_t flags) { return MemPoolInitFS(16, 0, flags); }

BRM_API std::int32_t MemPoolFree(MEMPOOL pool) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return 0;
    }
    destroyPool(pool);
    return 1;
}

// Returns the previous size, or 0 when refused. Pages that exist keep their size; only later ones
// use the new one. The limit between variable and large blocks moves along at a quarter of the
// page: 4096 for 16384, 16383 for 65535.
BRM_API std::uint16_t MemPoolSetPageSize(MEMPOOL pool, std::uint32_t size) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return 0;
    }
    PoolLock lock(pool);
    const std::uint16_t wanted = normalisedPageSize(size);
    // A page must hold at least one fixed block besides 28 bytes of its own: with blocks of 8192 a
    // page size of 8192 is refused, as 8220 would be needed.
    if (wanted < pool->fixedBlockSize + 28) return 0;
    const std::uint16_t previous = pool->pageSize;
    pool->pageSize = wanted;
    pool->mediumLimit = wanted / 4;
    return previous;
}

// Rounds the size up to a multiple of 4, so 10 becomes 12. A size of 0 turns fixed blocks off, and
// MemAllocPtr then sends small requests to variable pages.
BRM_API std::int32_t MemPoolSetBlockSizeFS(MEMPOOL pool, std::uint32_t size) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return 0;
    }
    PoolLock lock(pool);
    std::uint32_t rounded = 0;
    if (size != 0) {
        rounded = (size + 3) & ~3u;
        if (rounded > 0xFFFF || rounded > std::uint32_t{pool->pageSize} - 28) {
            report(pool, MEM_BLOCK_TOO_BIG);
            return 0;
        }
    }
    // Fixed pages are laid out for one block size when they are made, so the size is frozen while
    // any exists. This refusal is not reported, unlike a size that is too big.
    if (pool->lists[kFixedPage]) return 0;
    pool->fixedBlockSize = rounded;
    return 1;
}

BRM_API std::uint32_t MemPoolSetFloor(MEMPOOL pool, std::uint32_t bytes) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return MEM_FAILED;
    }
    PoolLock lock(pool);
    const std::uint32_t floor = settingValue(bytes);
    // Floor and ceiling may meet but not cross; a refused value leaves the old one in force and is
    // not reported.
    if (pool->ceiling < floor) return MEM_FAILED;
    const std::uint32_t previous = pool->floor;
    pool->floor = floor;
    return previous;
}

BRM_API std::uint32_t MemPoolSetCeiling(MEMPOOL pool, std::uint32_t bytes) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return MEM_FAILED;
    }
    PoolLock lock(pool);
    const std::uint32_t ceiling = settingValue(bytes);
    // The ceiling cannot drop below what the pool already holds; a caller wanting that must shrink
    // the pool first.
    if (ceiling < pool->floor || ceiling < pool->sizeHeld) return MEM_FAILED;
    const std::uint32_t previous = pool->ceiling;
    pool->ceiling = ceiling;
    return previous;
}

BRM_API std::uint32_t MemPoolPreAllocate(MEMPOOL pool, std::uint32_t bytes, std::uint32_t kind) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return MEM_FAILED;
    }
    PoolLock lock(pool);
    int type;
    switch (kind) {
    case PREALLOC_FIXED:
        if (pool->fixedBlockSize == 0) {
            report(pool, MEM_ALLOC_ZERO);
            return MEM_FAILED;
        }
        type = kFixedPage;
        break;
    case PREALLOC_MOVEABLE: type = kMoveablePage; break;
    case PREALLOC_VARIABLE: type = kVariablePage; break;
    default: return MEM_FAILED;
    }
    // Counts whole pages, not usable bytes: 20000 bytes with pages of 16384 make two pages and
    // return 32768. The loop ends early when a page cannot be had, so the result may be less than
    // was asked for.
    std::uint64_t total = 0;
    while (total < bytes && newPage(pool, type, pool->pageSize, 0)) total += pool->pageSize;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFEu));
}

BRM_API std::uint32_t MemPoolShrink(MEMPOOL pool) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return MEM_FAILED;
    }
    PoolLock lock(pool);
    return shrinkPool(pool);
}

BRM_API std::uint32_t MemPoolSize(MEMPOOL pool) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return MEM_FAILED;
    }
    PoolLock lock(pool);
    return pool->sizeHeld;
}

// Adds up the in-use counts kept in the page headers, so the cost grows with the pages and not the
// blocks; a large page adds one.
BRM_API std::uint32_t MemPoolCount(MEMPOOL pool) {
    if (!validPool(pool)) {
        report(nullptr, MEM_BAD_MEM_POOL);
        return MEM_FAILED;
    }
    PoolLock lock(pool);
    std::uint32_t count = 0;
    for (PageDescriptor* head : pool->lists) {
        if (!head) continue;
        PageDescriptor* d = head;
        do {
            count += pageInUse(d->page);
            d = d->next;
        } while (d != head);
    }
    return count;
}

BRM_API std::int32_t _bri_deletePage(void* page, std::int32_t honourFloor) {
    PageRef ref;
    // The address must be the very start of a page; a pointer to a block inside it is refused.
    if (!findPage(page, ref) || ref.page != page || ref.type > kLargePage) {
        report(nullptr, MEM_BAD_POINTER);
        return 0;
    }
    PoolLock lock(ref.pool);
    return deletePage(ref.page, honourFloor != 0) ? 1 : 0;
}

BRM_API std::int32_t MemRegisterTask(void) {
    LibraryGuard g;
    LibraryRecord& lib = library();
    // If pools already exist at the first registration, the count goes to 2 instead of 1. One
    // matching MemUnregisterTask then leaves 1, and the pools made earlier survive it.
    if (lib.taskCount++ == 0 && lib.pools) ++lib.taskCount;
    return 1;
}

BRM_API std::int32_t MemUnregisterTask(void) {
    Pool* pools;
    {
        LibraryGuard g;
        LibraryRecord& lib = library();
        // Only a count that stays above zero returns early. A call with the count already at zero
        // goes on and destroys every pool.
        if (lib.taskCount > 0 && --lib.taskCount > 0) return 1;
        lib.taskCount = 0;
        pools = lib.pools;
        lib.pools = nullptr;
    }
    // Each pool's lock is taken before the library lock everywhere else, so the pools are
    // destroyed after the list has been taken out and the library lock left.
    while (pools) {
        Reservation r;
        Pool* pool = pools;
        if (validPool(pool)) {
            // The next pool must be read first, because destroyPool gives up the header that holds
            // the link.
            pools = pool->next;
            destroyPool(pool);
        } else if (reservationAt(pool, r)) {
            pools = pool->next; // readable but damaged: only dropped
        } else {
            pools = nullptr; // the rest of the chain cannot be read
        }
    }
    // The library's last client is gone: what ended pools left goes back to the system.
    sysReleaseEnded();
    platform::DropGivenPages();
    return 1;
}

BRM_API std::uint32_t MemVersion(void) { return 0x2202; }

// The Raw kind marks the memory as the caller's own; _bri_sysFree refuses every other kind.
BRM_API void* _bri_sysAlloc(std::uint32_t size, std::uint32_t flags) { return sysAlloc(size, flags, Region::Raw); }

BRM_API void _bri_failSystemMemory(std::uint32_t count) { injectFailures(count); }

BRM_API std::int32_t _bri_sysFree(void* address) {
    Reservation r;
    // Pools' own memory is released only by the pools; a caller may free what it asked for.
    if (!reservationAt(address, r) || r.kind != Region::Raw) return 0;
    return sysFree(address) ? 1 : 0;
}

BRM_API std::uint32_t _bri_sysSize(void* address) {
    // The committed bytes from the address's system page to the end of its region.
    Reservation r;
    if (!reservationHolding(address, r)) return 0;
    // Rounds the address down to its system page first. With pages of 4096, an address 5000 bytes
    // into a region with 12288 committed has offset 4096, and the result is 8192.
    const std::uint64_t offset = (reinterpret_cast<std::uintptr_t>(address) & ~(kSystemPage - 1)) -
                                 reinterpret_cast<std::uintptr_t>(r.base);
    if (offset >= r.committed) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(r.committed - offset, 0xFFFFFFFFu));
}

} // extern "C"
