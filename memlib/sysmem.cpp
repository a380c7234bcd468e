// Reservations and the granule registry.
// Invariants: every reservation starts on a 64 KB boundary and spans whole granules; its first
// granule's entry records its kind, committed size (4 KB pages) and reserved granules, every
// later granule's entry is a Continuation with its distance back to the first; a granule the
// library does not hold reads 0. Entries are read without a lock, so that checking an address
// costs two loads. Whole reservations are recorded and forgotten under the registry mutex; the
// first entry of a pool's reservation also changes (kept, reused, resized) under its pool's
// serialisation alone.
#include "memlib/sysmem.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

#include "platform/address_regions.h"

namespace brm {

std::uint64_t* g_leaves[kTopEntries];

namespace {

std::mutex g_registryMutex;
std::atomic<std::uint32_t> g_failures{0};

void storeEntry(std::uint64_t& e, std::uint64_t v) { std::atomic_ref<std::uint64_t>(e).store(v, std::memory_order_release); }

std::uint64_t* entryFor(std::uintptr_t address, bool create) {
    if (!create) return registryEntry(address);
    const std::uintptr_t granule = address >> 16;
    const std::size_t top = granule >> kLeafBits;
    if (top >= kTopEntries) return nullptr;
    std::uint64_t* leaf = std::atomic_ref<std::uint64_t*>(g_leaves[top]).load(std::memory_order_acquire);
    if (!leaf) {
        void* m = mmap(nullptr, kLeafEntries * kEntryStride * sizeof(std::uint64_t), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) return nullptr;
        leaf = static_cast<std::uint64_t*>(m);
        std::atomic_ref<std::uint64_t*>(g_leaves[top]).store(leaf, std::memory_order_release);
    }
    return &leaf[(granule & (kLeafEntries - 1)) * kEntryStride];
}

std::uint64_t encodeStart(Region kind, std::uint64_t committed, std::uint64_t reserved, bool written = false) {
    return static_cast<std::uint64_t>(kind) | (written ? kWrittenBit : 0) | ((committed / kSystemPage) << 8) |
           ((reserved / kGranule) << 32);
}

std::uint64_t encodeContinuation(std::uint64_t distance) {
    return static_cast<std::uint64_t>(Region::Continuation) | (distance << 8);
}

// Called with the registry mutex held.
bool record(std::uint8_t* base, Region kind, std::uint64_t committed, std::uint64_t reserved) {
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    for (std::uint64_t g = 0; g < reserved / kGranule; ++g)
        if (!entryFor(b + g * kGranule, true)) return false;
    for (std::uint64_t g = 1; g < reserved / kGranule; ++g)
        storeEntry(*entryFor(b + g * kGranule, false), encodeContinuation(g));
    storeEntry(*entryFor(b, false), encodeStart(kind, committed, reserved));
    return true;
}

void forget(const Reservation& r) {
    const auto b = reinterpret_cast<std::uintptr_t>(r.base);
    for (std::uint64_t g = 0; g < r.reserved / kGranule; ++g) storeEntry(*entryFor(b + g * kGranule, false), 0);
}

void setCommitted(const Reservation& r, std::uint64_t committed) {
    storeEntry(*entryFor(reinterpret_cast<std::uintptr_t>(r.base), false), encodeStart(r.kind, committed, r.reserved, r.written));
}

bool takeFailure() {
    std::uint32_t n = g_failures.load();
    while (n > 0)
        if (g_failures.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

std::uint64_t limitedSize(std::uint64_t size, std::uint32_t flags) {
    if (flags & kSysLimit64K) size = std::min<std::uint64_t>(size, 65535);
    return roundUp(size, kSystemPage);
}

// The largest reservation the registry can describe; far beyond any 32-bit request.
constexpr std::uint64_t kMaxReservation = std::uint64_t{1} << 36;
// Reservations up to this size keep their pages in memory when their committed size shrinks.
constexpr std::uint64_t kKeepShrunkPages = 128 * 1024;

} // namespace

namespace {

// A new reservation of `reserved` bytes (whole granules) with its first `rounded` bytes committed.
std::uint8_t* reserve(std::uint64_t rounded, std::uint64_t reserved, Region kind) {
    // Carved from the process's large regions: a reservation costs no mapping of its own, and
    // every page of it is accessible. Only the committed size is recorded and reported. Its pages
    // read zero, which is all that kSysZeroFill asks.
    auto* base = static_cast<std::uint8_t*>(platform::TakeAddressRange(reserved));
    if (!base) return nullptr;
    std::lock_guard<std::mutex> g(g_registryMutex);
    if (!record(base, kind, rounded, reserved)) {
        platform::GiveAddressRange(base, reserved);
        return nullptr;
    }
    return base;
}

// What a large page reserves: room to double before it has to move.
std::uint64_t reservedFor(std::uint64_t rounded, std::uint32_t flags) {
    return roundUp((flags & kSysLargePage) ? 2 * rounded : rounded, kGranule);
}

} // namespace

// A kept reservation's record in its set's table.
struct KeptRecord {
    std::uint8_t* base;
    std::uint32_t granules;   // reserved 64 KB granules
    std::uint32_t written;    // nonzero: pages past the committed ones may hold old contents
    std::uint32_t counted;    // 4 KB pages counted in the cache's bytes
    std::uint16_t newer;
    std::uint16_t older;
    std::uint16_t newerOfSize;
    std::uint16_t olderOfSize;
};

namespace {

constexpr std::size_t kRecordTableBytes = ReservationCache::kEntries * sizeof(KeptRecord);

KeptRecord& recordOf(ReservationCache& cache, std::uint16_t id) { return cache.records[id - 1]; }

// Tables of sets that were emptied, kept for the next sets: a pool that gave pages up during its
// life has a table, and unmapping it at the pool's end cost more than all the rest of the end
// (the system flushes every processor's address cache for it), and mapping it again for the next
// pool's first kept page as much again.
constexpr int kSpareTables = 16;
std::mutex g_tablesMutex;
KeptRecord* g_spareTables[kSpareTables];
int g_spareTableCount = 0;

KeptRecord* takeTable() {
    {
        std::lock_guard<std::mutex> g(g_tablesMutex);
        if (g_spareTableCount > 0) return g_spareTables[--g_spareTableCount];
    }
    void* m = mmap(nullptr, kRecordTableBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return m == MAP_FAILED ? nullptr : static_cast<KeptRecord*>(m);
}

void giveTable(KeptRecord* table) {
    {
        std::lock_guard<std::mutex> g(g_tablesMutex);
        if (g_spareTableCount < kSpareTables) {
            g_spareTables[g_spareTableCount++] = table;
            return;
        }
    }
    munmap(table, kRecordTableBytes);
}

std::uint32_t sizeList(std::uint64_t granules) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(granules, ReservationCache::kSizes - 1));
}

// Unlinks a kept reservation's record and frees it; its base and sizes stay readable until the
// next record is taken.
void unlinkKept(ReservationCache& cache, std::uint16_t id) {
    KeptRecord& k = recordOf(cache, id);
    if (k.newer)
        recordOf(cache, k.newer).older = k.older;
    else
        cache.newest = k.older;
    if (k.older)
        recordOf(cache, k.older).newer = k.newer;
    else
        cache.oldest = k.newer;
    const std::uint32_t list = sizeList(k.granules);
    if (k.newerOfSize) {
        recordOf(cache, k.newerOfSize).olderOfSize = k.olderOfSize;
    } else {
        cache.newestOfSize[list] = k.olderOfSize;
        if (!k.olderOfSize) cache.sizesInUse &= ~(1u << list);
    }
    if (k.olderOfSize) recordOf(cache, k.olderOfSize).newerOfSize = k.newerOfSize;
    --cache.count;
    cache.bytes -= std::uint64_t{k.counted} * kSystemPage;
    k.older = cache.freeRecord;
    cache.freeRecord = id;
}

// A record for one more kept reservation (the set holds fewer than kEntries); 0 when the table
// could not be made. Its pages cost memory only once records on them are used.
std::uint16_t takeRecord(ReservationCache& cache) {
    if (!cache.records) {
        cache.records = takeTable();
        if (!cache.records) return 0;
        cache.freeRecord = 0;
        cache.recordsUsed = 0;
    }
    if (const std::uint16_t id = cache.freeRecord) {
        cache.freeRecord = recordOf(cache, id).older;
        return id;
    }
    return ++cache.recordsUsed;
}

// Links a record, whose base and sizes are set, in as the newest of the cache and of its size.
void linkKept(ReservationCache& cache, std::uint16_t id) {
    KeptRecord& k = recordOf(cache, id);
    const std::uint32_t list = sizeList(k.granules);
    k.newer = 0;
    k.older = cache.newest;
    k.newerOfSize = 0;
    k.olderOfSize = cache.newestOfSize[list];
    if (cache.newest)
        recordOf(cache, cache.newest).newer = id;
    else
        cache.oldest = id;
    cache.newest = id;
    if (k.olderOfSize) recordOf(cache, k.olderOfSize).newerOfSize = id;
    cache.newestOfSize[list] = id;
    cache.sizesInUse |= 1u << list;
    ++cache.count;
    cache.bytes += std::uint64_t{k.counted} * kSystemPage;
}

void releaseKept(std::uint8_t* base, std::uint32_t granules) {
    const std::uint64_t reserved = std::uint64_t{granules} * kGranule;
    {
        std::lock_guard<std::mutex> g(g_registryMutex);
        forget(Reservation{base, Region::Cached, 0, reserved});
    }
    platform::GiveAddressRange(base, reserved);
}

// Unlinks the oldest kept reservation and gives it back to the system.
void releaseOldest(ReservationCache& cache) {
    const std::uint16_t id = cache.oldest;
    const KeptRecord k = recordOf(cache, id);
    unlinkKept(cache, id);
    releaseKept(k.base, k.granules);
}

// The kept reservation of `needed` to `most` granules that fits best, the newest of its size: it
// is the likeliest to be in the processor's caches still. 0 when none fits.
std::uint16_t bestFit(ReservationCache& cache, std::uint64_t needed, std::uint64_t most) {
    constexpr std::uint32_t last = ReservationCache::kSizes - 1;
    if (needed < last) {
        const std::uint32_t upTo = static_cast<std::uint32_t>(std::min<std::uint64_t>(most, last - 1));
        std::uint32_t fits = cache.sizesInUse >> needed << needed;
        fits &= upTo >= 31 ? ~0u : (2u << upTo) - 1;
        if (fits) return cache.newestOfSize[std::countr_zero(fits)];
    }
    if (most < last) return 0;
    std::uint16_t best = 0;
    std::uint32_t bestGranules = 0;
    for (std::uint16_t id = cache.newestOfSize[last]; id;) {
        const KeptRecord& k = recordOf(cache, id);
        if (k.granules >= needed && k.granules <= most && (!best || k.granules < bestGranules)) {
            best = id;
            bestGranules = k.granules;
            if (k.granules == needed) break;
        }
        id = k.olderOfSize;
    }
    return best;
}

// Counts a reservation taken through the cache towards the pool's peak.
void taken(ReservationCache& cache, std::uint64_t reserved) {
    cache.live += reserved;
    cache.peak = std::max(cache.peak, cache.live);
}

std::uint8_t* takeNew(ReservationCache& cache, std::uint64_t rounded, std::uint64_t reserved, Region kind) {
    std::uint8_t* base = reserve(rounded, reserved, kind);
    if (base) taken(cache, reserved);
    return base;
}

} // namespace

std::uint8_t* sysAlloc(std::uint64_t size, std::uint32_t flags, Region kind) {
    const std::uint64_t rounded = limitedSize(size, flags);
    if (rounded == 0 || rounded > kMaxReservation || takeFailure()) return nullptr;
    return reserve(rounded, roundUp(rounded, kGranule), kind);
}

namespace {

// Reservations of pools that have ended, kept for the pages of the pools still alive and of those
// made later, as a pool keeps its own: a program that makes a pool, fills it and frees it again
// and again then costs no system call, page fault or unmapping each time. Bounded as a quiet
// pool's set is; the oldest goes back to the system first. Guarded by its own lock, taken after
// a pool's and before the registry's.
ReservationCache g_ended;
std::mutex g_endedMutex;
// How many the set holds, read without the lock to skip it when it is empty.
std::atomic<std::uint32_t> g_endedCount{0};

// Takes kept reservation `id` out of `from` for a reservation of `rounded` bytes of `kind`, counted
// as taken through `owner`.
std::uint8_t* reuseKept(ReservationCache& from, ReservationCache& owner, std::uint16_t id, std::uint64_t rounded,
                        std::uint32_t flags, Region kind) {
    const KeptRecord kept = recordOf(from, id);
    std::uint8_t* best = kept.base;
    const std::uint64_t whole = std::uint64_t{kept.granules} * kGranule;
    unlinkKept(from, id);
    taken(owner, whole);
    if (flags & kSysZeroFill) std::memset(best, 0, rounded);
    // Pages the last user committed past the new committed size keep what it wrote there; they
    // are cleared before a block grows over them.
    const bool written = kept.written != 0 || std::uint64_t{kept.counted} * kSystemPage > rounded;
    storeEntry(*entryFor(reinterpret_cast<std::uintptr_t>(best), false), encodeStart(kind, rounded, whole, written));
    return best;
}

// A reservation kept from an ended pool that fits, taken for `owner`; null when none does.
std::uint8_t* reuseEnded(ReservationCache& owner, std::uint64_t rounded, std::uint64_t needed, std::uint64_t most,
                         std::uint32_t flags, Region kind) {
    if (g_endedCount.load(std::memory_order_relaxed) == 0) return nullptr;
    std::lock_guard<std::mutex> g(g_endedMutex);
    const std::uint16_t id = bestFit(g_ended, needed, most);
    std::uint8_t* base = id ? reuseKept(g_ended, owner, id, rounded, flags, kind) : nullptr;
    g_endedCount.store(g_ended.count, std::memory_order_relaxed);
    return base;
}

} // namespace

std::uint8_t* sysAllocReusing(ReservationCache& cache, std::uint64_t size, std::uint32_t flags, Region kind) {
    const std::uint64_t rounded = limitedSize(size, flags);
    if (rounded == 0 || rounded > kMaxReservation || takeFailure()) return nullptr;
    const std::uint64_t reserved = reservedFor(rounded, flags);
    const std::uint64_t needed = roundUp(rounded, kGranule) / kGranule;
    const std::uint64_t most = 2 * (reserved / kGranule);
    if (const std::uint16_t id = bestFit(cache, needed, most))
        if (std::uint8_t* base = reuseKept(cache, cache, id, rounded, flags, kind)) return base;
    if (std::uint8_t* base = reuseEnded(cache, rounded, needed, most, flags, kind)) return base;
    return takeNew(cache, rounded, reserved, kind);
}

std::uint8_t* sysAllocKept(std::uint64_t size, std::uint32_t flags, Region kind) {
    const std::uint64_t rounded = limitedSize(size, flags);
    if (rounded == 0 || rounded > kMaxReservation || takeFailure()) return nullptr;
    const std::uint64_t reserved = roundUp(rounded, kGranule);
    ReservationCache none{};
    if (std::uint8_t* base = reuseEnded(none, rounded, reserved / kGranule, reserved / kGranule, flags, kind))
        return base;
    return reserve(rounded, reserved, kind);
}

bool sysKeepEnded(void* base) {
    std::lock_guard<std::mutex> g(g_endedMutex);
    const bool kept = sysFreeKeeping(g_ended, base);
    g_endedCount.store(g_ended.count, std::memory_order_relaxed);
    return kept;
}

void sysHandOverKept(ReservationCache& cache) {
    if (cache.oldest) {
        std::lock_guard<std::mutex> g(g_endedMutex);
        // Oldest first, so that the newest stay the newest.
        while (const std::uint16_t id = cache.oldest) {
            const KeptRecord k = recordOf(cache, id);
            unlinkKept(cache, id);
            sysFreeKeeping(g_ended, k.base);
        }
        g_endedCount.store(g_ended.count, std::memory_order_relaxed);
    }
    sysReleaseCache(cache);
}

std::uint64_t sysReleaseEnded() {
    std::lock_guard<std::mutex> g(g_endedMutex);
    const std::uint64_t bytes = sysReleaseCache(g_ended);
    g_endedCount.store(0, std::memory_order_relaxed);
    return bytes;
}

bool sysFreeKeeping(ReservationCache& cache, void* base) {
    Reservation r;
    if (!reservationAt(base, r)) return false;
    cache.live -= std::min(cache.live, r.reserved);
    if (r.committed > ReservationCache::kMaxEntryBytes) return sysFree(base);
    const std::uint64_t bound = keptBound(cache);
    while (cache.oldest && (cache.count == ReservationCache::kEntries || cache.bytes + r.committed > bound))
        releaseOldest(cache);
    const std::uint16_t id = takeRecord(cache);
    if (!id) return sysFree(base);
    storeEntry(*entryFor(reinterpret_cast<std::uintptr_t>(r.base), false),
               encodeStart(Region::Cached, r.committed, r.reserved, r.written));
    KeptRecord& k = recordOf(cache, id);
    k.base = r.base;
    k.granules = static_cast<std::uint32_t>(r.reserved / kGranule);
    k.written = r.written ? 1u : 0u;
    k.counted = static_cast<std::uint32_t>(r.committed / kSystemPage);
    linkKept(cache, id);
    return true;
}

std::uint64_t keptBound(const ReservationCache& cache) {
    return std::clamp(cache.peak, ReservationCache::kMinBytes, ReservationCache::kMaxBytes);
}

std::uint64_t sysReleaseCache(ReservationCache& cache) {
    const std::uint64_t bytes = cache.bytes;
    while (cache.oldest) releaseOldest(cache);
    if (cache.records) {
        giveTable(cache.records);
        cache.records = nullptr;
        cache.freeRecord = 0;
        cache.recordsUsed = 0;
    }
    return bytes;
}

bool sysFree(void* base) {
    Reservation r;
    {
        std::lock_guard<std::mutex> g(g_registryMutex);
        if (!reservationAt(base, r)) return false;
        forget(r);
    }
    return platform::GiveAddressRange(r.base, r.reserved);
}

std::uint64_t sysSize(const void* base) {
    Reservation r;
    return reservationAt(base, r) ? r.committed : 0;
}

bool sysResizeInPlace(void* base, std::uint64_t size, std::uint32_t flags) {
    Reservation r;
    if (!reservationAt(base, r)) return false;
    const std::uint64_t rounded = limitedSize(size, flags);
    if (rounded == 0) return false;
    if (rounded > r.committed) {
        if (rounded > r.reserved || takeFailure()) return false;
        // A reservation taken from a pool's cache may hold written pages past its committed size;
        // everywhere else newly committed pages read zero, as callers expect.
        if (r.written) std::memset(r.base + r.committed, 0, rounded - r.committed);
    } else if (rounded < r.committed) {
        // A small reservation keeps the pages it no longer needs: a block that shrinks often
        // grows again soon, and taking the pages away and back costs two system calls and the
        // page faults. They are marked written, so they are cleared when committed again.
        if (r.reserved > kKeepShrunkPages) {
            if (!platform::DropPages(r.base + rounded, r.committed - rounded)) return false;
        } else {
            r.written = true;
        }
        const std::uint64_t kept = (flags & kSysLimit64K) ? std::min<std::uint64_t>(size, 65535) : size;
        if ((flags & kSysZeroFill) && kept < rounded) std::memset(r.base + kept, 0, rounded - kept);
    }
    setCommitted(r, rounded);
    return true;
}

std::uint8_t* sysResizeAnywhere(void* base, std::uint64_t size, std::uint32_t flags) {
    if (sysResizeInPlace(base, size, flags)) return static_cast<std::uint8_t*>(base);
    Reservation r;
    if (!reservationAt(base, r)) return nullptr;
    std::uint8_t* fresh = sysAlloc(size, flags & ~kSysZeroFill, r.kind);
    if (!fresh) return nullptr;
    // The new reservation is fresh memory, so its grown part is zero already.
    std::memcpy(fresh, r.base, std::min(r.committed, limitedSize(size, flags)));
    sysFree(r.base);
    return fresh;
}

std::uint8_t* sysResizeAnywhereReusing(ReservationCache& cache, void* base, std::uint64_t size, std::uint32_t flags) {
    if (sysResizeInPlace(base, size, flags)) return static_cast<std::uint8_t*>(base);
    Reservation r;
    if (!reservationAt(base, r)) return nullptr;
    std::uint8_t* fresh = sysAllocReusing(cache, size, flags & ~kSysZeroFill, r.kind);
    if (!fresh) return nullptr;
    const std::uint64_t rounded = limitedSize(size, flags);
    const std::uint64_t kept = std::min(r.committed, rounded);
    std::memcpy(fresh, r.base, kept);
    // A kept reservation is not fresh memory, whose grown part would read zero.
    if (rounded > kept) std::memset(fresh + kept, 0, rounded - kept);
    sysFreeKeeping(cache, r.base);
    return fresh;
}

bool reservationHolding(const void* address, Reservation& out) {
    auto g = reinterpret_cast<std::uintptr_t>(granuleOf(address));
    std::uint64_t* e = entryFor(g, false);
    if (!e) return false;
    std::uint64_t v = loadEntry(*e);
    if ((v & 0xFF) == static_cast<std::uint64_t>(Region::Continuation)) {
        g -= (v >> 8) * kGranule;
        e = entryFor(g, false);
        if (!e) return false;
        v = loadEntry(*e);
    }
    if (!decodeStart(v, reinterpret_cast<std::uint8_t*>(g), out)) return false;
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    return a - g < out.reserved;
}

void injectFailures(std::uint32_t count) { g_failures.store(count); }

} // namespace brm
