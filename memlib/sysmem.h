#pragma once
// System memory for the library: reservations that start on 64 KB boundaries, committed from
// their start, and a registry of every 64 KB granule the library holds, so that an address can be
// told to be the library's before anything at it is read.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace brm {

constexpr std::uintptr_t kGranule = 0x10000;
constexpr std::uint64_t kSystemPage = 4096;

constexpr std::uint32_t kSysZeroFill = 0x0100;
constexpr std::uint32_t kSysLimit64K = 0x1000;
constexpr std::uint32_t kSysLargePage = 0x2000;

// What a reservation holds; recorded when it is made.
enum class Region : std::uint8_t {
    None = 0,
    Continuation,     // a later granule of a reservation longer than 64 KB
    Raw,              // made through the exported _bri_sysAlloc
    PoolHeader,
    Page,
    SlotBlock,
    DescriptorBlock,
    Cached,           // released by its pool and kept for the pool's next page
};

struct Reservation {
    std::uint8_t* base = nullptr;
    Region kind = Region::None;
    std::uint64_t committed = 0;
    std::uint64_t reserved = 0;
    // Pages past the committed size may hold what an earlier user of the reservation wrote.
    bool written = false;
};

constexpr std::uint64_t roundUp(std::uint64_t v, std::uint64_t to) { return (v + to - 1) / to * to; }

inline std::uint8_t* granuleOf(const void* address) {
    return reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(address) & ~(kGranule - 1));
}

// Null on failure (including an injected one). The size is first limited to 65535 with
// kSysLimit64K, then rounded up to 4096; the reservation is that rounded up to 64 KB.
std::uint8_t* sysAlloc(std::uint64_t size, std::uint32_t flags, Region kind);
// Releases a whole reservation that starts at base.
bool sysFree(void* base);
// Committed size of the reservation that starts at base, 0 when base starts none.
std::uint64_t sysSize(const void* base);
// Only its owner changes a reservation's size: a pool's under the pool's serialisation.
bool sysResizeInPlace(void* base, std::uint64_t size, std::uint32_t flags);
// In place when it can, else a new reservation with a copy; null on failure (old one intact).
std::uint8_t* sysResizeAnywhere(void* base, std::uint64_t size, std::uint32_t flags);

// The granule registry: a leaf of entries for each 4 GB of address space, made when the first
// granule in it is recorded. Each entry has a cache line of its own. Neighbouring reservations
// belong to different pools, often of different threads, and a pool writes its reservation's
// entry whenever it keeps, reuses or resizes it: eight entries to a line made every thread's
// look-ups miss on the others' writes. A leaf is reserved whole but costs memory only where
// granules are recorded. Looking an address up is inline: every free and size call does it.
constexpr int kAddressBits = 48;
constexpr int kLeafBits = 16; // one leaf covers 4 GB
constexpr std::size_t kTopEntries = std::size_t{1} << (kAddressBits - 16 - kLeafBits);
constexpr std::size_t kLeafEntries = std::size_t{1} << kLeafBits;
constexpr std::size_t kEntryStride = 64 / sizeof(std::uint64_t);
constexpr std::uint64_t kWrittenBit = 0x80;
constexpr std::uint64_t kGranulesMask = 0x7FFFFFFF;

extern std::uint64_t* g_leaves[kTopEntries];

// The registry entry of an address's granule, or null when no leaf covers it.
inline std::uint64_t* registryEntry(std::uintptr_t address) {
    const std::uintptr_t granule = address >> 16;
    const std::size_t top = granule >> kLeafBits;
    if (top >= kTopEntries) return nullptr;
    std::uint64_t* leaf = std::atomic_ref<std::uint64_t*>(g_leaves[top]).load(std::memory_order_acquire);
    if (!leaf) return nullptr;
    return &leaf[(granule & (kLeafEntries - 1)) * kEntryStride];
}

inline std::uint64_t loadEntry(std::uint64_t& e) { return std::atomic_ref<std::uint64_t>(e).load(std::memory_order_acquire); }

inline bool decodeStart(std::uint64_t e, std::uint8_t* base, Reservation& out) {
    const auto kind = static_cast<Region>(e & 0x7F);
    if (kind == Region::None || kind == Region::Continuation) return false;
    out.base = base;
    out.kind = kind;
    out.committed = ((e >> 8) & 0xFFFFFF) * kSystemPage;
    out.reserved = ((e >> 32) & kGranulesMask) * kGranule;
    out.written = (e & kWrittenBit) != 0;
    return true;
}

// The reservation that starts exactly at base.
inline bool reservationAt(const void* base, Reservation& out) {
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    if (b & (kGranule - 1)) return false;
    std::uint64_t* e = registryEntry(b);
    return e && decodeStart(loadEntry(*e), reinterpret_cast<std::uint8_t*>(b), out);
}
// The reservation whose span holds the address.
bool reservationHolding(const void* address, Reservation& out);

// Reservations a pool has released, kept for its next pages so that a page that falls empty, or a
// large block that comes and goes, costs no system call. Its owner serialises every use (the
// pool's lock, or the single thread of an unserialised pool). Bounded by entries and by bytes;
// the oldest goes back to the system first. The byte bound follows the pool's own peak of
// reservations taken through the set, between kMinBytes and kMaxBytes: a pool whose large blocks
// hold 100 MB at a time and come and go would otherwise hand most of them back and map them again
// moments later. The memory of a kept reservation stays committed. Each kept reservation has a
// record in a table of the set's own, made when the set first keeps one and given back when it
// is emptied, which links it into the list of all and into its size's list: keeping and reusing
// a reservation then touch the table only, not the first pages of the reservations kept before
// and after it, each of which would be a cache and TLB miss of its own.
struct KeptRecord;
struct ReservationCache {
    static constexpr std::uint32_t kEntries = 1024;
    static constexpr std::uint64_t kMinBytes = 16u << 20;
    static constexpr std::uint64_t kMaxBytes = 128u << 20;
    // A reservation above this is never kept.
    static constexpr std::uint64_t kMaxEntryBytes = 4u << 20;
    // Lists by reserved granules: one for each count up to kSizes - 2, the last for all larger.
    static constexpr std::uint32_t kSizes = 24;
    KeptRecord* records;      // kEntries records, null until the first is needed
    // Records are named by 1 + their index; 0 names none.
    std::uint16_t newest;
    std::uint16_t oldest;
    std::uint16_t freeRecord;  // a record no reservation holds, linked to the next through `older`
    std::uint16_t recordsUsed; // records handed out at least once (they are first taken in order)
    std::uint32_t count;
    std::uint32_t sizesInUse; // bit s: the list of size s holds a reservation
    std::uint64_t bytes;      // committed bytes of all entries when they were kept
    std::uint64_t live;       // reserved bytes taken through the set and not yet given back to it
    std::uint64_t peak;       // the most `live` has been
    std::uint16_t newestOfSize[kSizes];
};

// The bound on the bytes the set keeps now.
std::uint64_t keptBound(const ReservationCache& cache);

// sysAlloc that takes a kept reservation of the cache when one fits. A large page (kSysLargePage)
// reserves twice its size, so that it can grow in place.
std::uint8_t* sysAllocReusing(ReservationCache& cache, std::uint64_t size, std::uint32_t flags, Region kind);
// Keeps the reservation in the cache (returning the oldest when the cache is past its bound).
bool sysFreeKeeping(ReservationCache& cache, void* base);
// sysResizeAnywhere through the cache.
std::uint8_t* sysResizeAnywhereReusing(ReservationCache& cache, void* base, std::uint64_t size, std::uint32_t flags);
// Gives every kept reservation back to the system; the bytes they held.
std::uint64_t sysReleaseCache(ReservationCache& cache);

// Reservations of pools that have ended, kept for the pages of every pool (sysAllocReusing takes
// from them when the pool's own set has none that fits) and bounded as a quiet pool's set is.
// sysAllocKept: sysAlloc that takes one of them when one of the size fits.
std::uint8_t* sysAllocKept(std::uint64_t size, std::uint32_t flags, Region kind);
// Keeps a reservation of an ending pool (its header or a page).
bool sysKeepEnded(void* base);
// Moves what an ending pool's set kept over to them, and empties the set.
void sysHandOverKept(ReservationCache& cache);
// Gives every one of them back to the system; the bytes they held.
std::uint64_t sysReleaseEnded();

// Makes the next `count` requests for memory fail.
void injectFailures(std::uint32_t count);

} // namespace brm
