// Regions of 64 MB, each on a 64 MB boundary, one bit for each of its 64 KB granules in use. A
// range is taken first fit from the lowest region with room, so that the process's memory stays
// packed in few regions; its pages are given back to the system (in batches) when it is given back,
// never by changing their access (which would split the region's mapping in two or three).
#include "platform/address_regions.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <atomic>
#include <mutex>
#include <sys/mman.h>
#include <type_traits>

namespace platform {
namespace {

constexpr std::size_t kGranule = 0x10000;
constexpr int kRegionShift = 26;
constexpr std::size_t kRegionBytes = std::size_t{1} << kRegionShift;
constexpr std::size_t kGranulesPerRegion = kRegionBytes / kGranule;
constexpr std::size_t kWords = kGranulesPerRegion / 64;
// Regions are found from an address through a table of every 64 MB of a 47-bit address space.
constexpr std::size_t kRegionSlots = std::size_t{1} << (47 - kRegionShift);
constexpr std::size_t kMostRegions = std::size_t{1} << 16;  // 4 TB

struct Region {
    std::uintptr_t base;
    std::uint32_t freeGranules;
    std::uint64_t used[kWords];
};

// A range given back whose pages still wait to go to the system; ranges given back end to end
// join into one.
struct Given {
    std::uintptr_t base;
    std::size_t bytes;
};
// Every call that drops pages flushes the process's TLB, and under some hypervisors that costs as
// much as thousands of frees of small blocks, more the more memory the process holds: a program
// that gives back a gigabyte of small blocks empties a page every few hundred frees and spent
// nearly all its time there. The pages of ranges given back therefore go in batches, one call for
// each run of ranges that lie end to end: when the ranges waiting are too many, or hold more than
// a share of the address space in use, or before a new region is made.
constexpr std::size_t kMostGiven = 64;
constexpr std::size_t kLeastGivenBytes = std::size_t{1} << 20;
constexpr std::size_t kGivenShare = 16;

struct Regions {
    std::mutex lock;
    Given given[kMostGiven] = {};
    std::uint32_t givenCount = 0;
    std::size_t givenBytes = 0;
    std::size_t usedGranules = 0;       // taken and not yet given back, waiting ranges included
    Region* regions = nullptr;          // kMostRegions, mapped when the first is made
    std::uint32_t* slotOf = nullptr;    // kRegionSlots: 1 + the index of the region there, or 0
    std::uint32_t count = 0;
    std::uint32_t firstWithRoom = 0;    // no region below it has a free granule
};

// Made before anything runs, with no allocation: the memory manager takes its own first pages here.
constinit Regions g_regions;
constinit std::atomic<std::uint64_t> g_dropCalls{0};
static_assert(std::is_trivially_destructible_v<Regions>, "ranges may be given back while statics go");

Regions& regions() { return g_regions; }

constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

void* mapTable(std::size_t bytes) {
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, kFlags, -1, 0);
    return m == MAP_FAILED ? nullptr : m;
}

// `bytes` of fresh memory starting on an `align` boundary; null on failure. The system places a
// mapping on any page, often right below one made earlier: the span mapped must be a whole
// `align` longer than asked, or the aligned range could run past its end into that neighbour's
// pages, and giving the range back would unmap them under their owner. The range is taken from
// the top of the span: the system places each new mapping right below the last, so the regions
// then lie end to end and the system keeps them as one mapping, where a range taken from the
// bottom left a gap of `align` above each and a mapping of its own.
void* mapAligned(std::size_t bytes, std::size_t align) {
    const std::size_t wide = bytes + align;
    void* m = mmap(nullptr, wide, PROT_READ | PROT_WRITE, kFlags, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const auto raw = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t base = (raw + align) & ~(align - 1);
    if (base > raw) munmap(m, base - raw);
    if (raw + wide > base + bytes) munmap(reinterpret_cast<void*>(base + bytes), raw + wide - (base + bytes));
    // Huge pages would bring 2 MB in for a 4 KB page touched and be split again by every range
    // given back.
    madvise(reinterpret_cast<void*>(base), bytes, MADV_NOHUGEPAGE);
    return reinterpret_cast<void*>(base);
}

bool isUsed(const Region& r, std::size_t g) { return (r.used[g / 64] >> (g % 64)) & 1; }

void mark(Region& r, std::size_t first, std::size_t n, bool used) {
    for (std::size_t g = first; g < first + n; ++g) {
        const std::uint64_t bit = std::uint64_t{1} << (g % 64);
        if (used)
            r.used[g / 64] |= bit;
        else
            r.used[g / 64] &= ~bit;
    }
}

// The first granule of the first run of `n` free granules, or kGranulesPerRegion.
std::size_t findRun(const Region& r, std::size_t n) {
    std::size_t run = 0, start = 0;
    for (std::size_t w = 0; w < kWords; ++w) {
        const std::uint64_t used = r.used[w];
        if (used == ~std::uint64_t{0}) {
            run = 0;
            continue;
        }
        if (n == 1) return w * 64 + static_cast<std::size_t>(std::countr_one(used));
        for (std::size_t b = 0; b < 64; ++b) {
            if ((used >> b) & 1) {
                run = 0;
                continue;
            }
            if (run++ == 0) start = w * 64 + b;
            if (run == n) return start;
        }
    }
    return kGranulesPerRegion;
}

// A new region, its index; called with the lock held. -1 on failure.
long addRegion(Regions& all) {
    if (!all.regions) {
        all.regions = static_cast<Region*>(mapTable(kMostRegions * sizeof(Region)));
        all.slotOf = static_cast<std::uint32_t*>(mapTable(kRegionSlots * sizeof(std::uint32_t)));
        if (!all.regions || !all.slotOf) return -1;
    }
    if (all.count == kMostRegions) return -1;
    void* m = mapAligned(kRegionBytes, kRegionBytes);
    if (!m) return -1;
    const auto base = reinterpret_cast<std::uintptr_t>(m);
    if ((base >> kRegionShift) >= kRegionSlots) {
        munmap(m, kRegionBytes);
        return -1;
    }
    Region& r = all.regions[all.count];
    r.base = base;
    r.freeGranules = kGranulesPerRegion;
    all.slotOf[base >> kRegionShift] = all.count + 1;
    return all.count++;
}

bool drop(void* at, std::size_t bytes) {
    g_dropCalls.fetch_add(1, std::memory_order_relaxed);
    return madvise(at, bytes, MADV_DONTNEED) == 0;
}

bool waiting(const Regions& all, std::uintptr_t b, std::size_t bytes) {
    for (std::uint32_t i = 0; i < all.givenCount; ++i)
        if (b < all.given[i].base + all.given[i].bytes && all.given[i].base < b + bytes) return true;
    return false;
}

// Drops the pages of every waiting range and frees its granules; called with the lock held, which
// it releases while the system drops the pages (their granules stay taken meanwhile, so no one is
// handed them before they read zeros).
void dropGiven(Regions& all, std::unique_lock<std::mutex>& held) {
    if (all.givenCount == 0) return;
    Given batch[kMostGiven];
    const std::uint32_t n = all.givenCount;
    std::copy(all.given, all.given + n, batch);
    all.givenCount = 0;
    all.givenBytes = 0;
    held.unlock();
    bool dropped[kMostGiven];
    for (std::uint32_t i = 0; i < n; ++i) dropped[i] = drop(reinterpret_cast<void*>(batch[i].base), batch[i].bytes);
    held.lock();
    for (std::uint32_t i = 0; i < n; ++i) {
        // Pages the system would not drop keep their granules out of use rather than hand out
        // memory that may not read zeros.
        if (!dropped[i]) continue;
        const std::uintptr_t b = batch[i].base;
        const std::uint32_t slot = all.slotOf[b >> kRegionShift];
        Region& r = all.regions[slot - 1];
        const std::size_t granules = batch[i].bytes / kGranule;
        mark(r, (b - r.base) / kGranule, granules, false);
        r.freeGranules += static_cast<std::uint32_t>(granules);
        all.usedGranules -= granules;
        if (slot - 1 < all.firstWithRoom) all.firstWithRoom = slot - 1;
    }
}

// The lowest range of `n` free granules, taken; 0 when no region has one.
std::uintptr_t takeCarved(Regions& all, std::size_t n) {
    for (std::uint32_t i = all.firstWithRoom; i < all.count; ++i) {
        Region& r = all.regions[i];
        if (r.freeGranules == 0 && i == all.firstWithRoom) ++all.firstWithRoom;
        if (r.freeGranules < n) continue;
        const std::size_t first = findRun(r, n);
        if (first == kGranulesPerRegion) continue;
        mark(r, first, n, true);
        r.freeGranules -= static_cast<std::uint32_t>(n);
        all.usedGranules += n;
        return r.base + first * kGranule;
    }
    return 0;
}

} // namespace

void* TakeAddressRange(std::size_t bytes) {
    if (bytes == 0 || bytes % kGranule) return nullptr;
    if (bytes > kLargestCarvedRange) return mapAligned(bytes, kGranule);
    const std::size_t n = bytes / kGranule;
    Regions& all = regions();
    std::unique_lock<std::mutex> held(all.lock);
    if (const std::uintptr_t b = takeCarved(all, n)) return reinterpret_cast<void*>(b);
    // The ranges waiting may free room enough: better than a region more.
    if (all.givenCount) {
        dropGiven(all, held);
        if (const std::uintptr_t b = takeCarved(all, n)) return reinterpret_cast<void*>(b);
    }
    const long i = addRegion(all);
    if (i < 0) return nullptr;
    Region& r = all.regions[i];
    mark(r, 0, n, true);
    r.freeGranules -= static_cast<std::uint32_t>(n);
    all.usedGranules += n;
    return reinterpret_cast<void*>(r.base);
}

bool GiveAddressRange(void* base, std::size_t bytes) {
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    if (bytes == 0 || bytes % kGranule || b % kGranule) return false;
    if (bytes > kLargestCarvedRange) return munmap(base, bytes) == 0;
    const std::size_t n = bytes / kGranule;
    Regions& all = regions();
    std::unique_lock<std::mutex> held(all.lock);
    const std::uint32_t slot = all.slotOf ? all.slotOf[b >> kRegionShift] : 0;
    if (!slot) return false;
    const std::size_t first = (b - all.regions[slot - 1].base) / kGranule;
    if (first + n > kGranulesPerRegion) return false;
    for (std::size_t g = first; g < first + n; ++g)
        if (!isUsed(all.regions[slot - 1], g)) return false;
    if (waiting(all, b, bytes)) return false;
    // Ranges are mostly given back in the order they were taken, each right above the last.
    Given* last = all.givenCount ? &all.given[all.givenCount - 1] : nullptr;
    if (last && last->base + last->bytes == b && (last->base >> kRegionShift) == (b >> kRegionShift)) {
        last->bytes += bytes;
    } else if (last && b + bytes == last->base && (last->base >> kRegionShift) == (b >> kRegionShift)) {
        last->base = b;
        last->bytes += bytes;
    } else {
        all.given[all.givenCount++] = Given{b, bytes};
    }
    all.givenBytes += bytes;
    if (all.givenCount == kMostGiven ||
        all.givenBytes >= std::max(kLeastGivenBytes, all.usedGranules * kGranule / kGivenShare))
        dropGiven(all, held);
    return true;
}

void DropGivenPages() {
    Regions& all = regions();
    std::unique_lock<std::mutex> held(all.lock);
    dropGiven(all, held);
}

std::uint64_t PageDropCalls() { return g_dropCalls.load(std::memory_order_relaxed); }

std::size_t AddressRegionsMade() {
    Regions& all = regions();
    std::lock_guard<std::mutex> held(all.lock);
    return all.count;
}

bool DropPages(void* at, std::size_t bytes) {
    if (bytes == 0) return true;
    return drop(at, bytes);
}

} // namespace platform
