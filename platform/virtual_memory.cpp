#include "platform/virtual_memory.h"

#include "platform/address_regions.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define VH_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VH_LEAK_CHECKED 1
#endif
#endif
#ifdef VH_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace {

std::atomic<int> g_failures{0};

// Consumes one scripted failure, if any is pending.
bool scriptedFailure() {
    int n = g_failures.load(std::memory_order_relaxed);
    while (n > 0) {
        if (g_failures.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) & ~(unit - 1); }

// Units (reservations of a single 64 KB unit, every page up to 64 KB) released with their pages
// in memory are kept that way, up to this many (4 MB), for the next reservations: a unit
// released now is most often reserved and committed again soon after, and then costs no page
// fault. Every other reservation goes back to the address regions, its pages to the system.
// A kept reservation is cleared when it is taken again, not when it is released: most of what a
// program releases last, at its end, is never taken again, and clearing it then cost a residency
// query and a drop of the pages never touched for each reservation, and a pass over every page.
constexpr std::size_t kMostResidentUnits = 64;
// Larger reservations (a pool's large blocks come and go with the pools of a battle's turn) are
// kept the same way, up to this size each and this many at once: clearing their pages by hand
// costs less than giving them back and faulting them in again.
constexpr std::size_t kMostResidentRangeBytes = std::size_t{1} << 20;
constexpr std::size_t kMostResidentRanges = 16;

// Units handed out whole readable and writable (from those that kept their pages, all of them
// zeros) are remembered, up to this many at once, with the pages committed in them since: a commit
// in one then asks the system nothing, and its release clears only those pages, the others being
// zeros still.
constexpr std::size_t kMostOpenUnits = 256;
constexpr std::size_t kOpenSlots = 2 * kMostOpenUnits;  // an open-addressed table, at most half full
constexpr std::size_t kPagesPerUnit = kAllocationGranularity / kSystemPageSize;

// A commit of at most this many pages (1 MB) is brought into memory at once.
constexpr std::size_t kMostPagesBroughtIn = 256;
static_assert(kPagesPerUnit == 16, "one bit a page in a 16-bit mask");

struct OpenUnit {
    std::uintptr_t unit = 0;  // 0: a free slot
    std::uint16_t committed = 0;  // a bit for each page committed since it was handed out
};

// What a kept unit's next user must have cleared: the pages committed in it while it was open,
// or, for a unit that was not, whatever of it is in memory.
constexpr std::uint32_t kClearWhatIsPresent = 0x10000;

struct SpareUnits {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::size_t count = 0;
    void* units[kMostResidentUnits] = {};
    std::uint32_t unitsToClear[kMostResidentUnits] = {};
    std::size_t rangeCount = 0;
    void* ranges[kMostResidentRanges] = {};
    std::size_t rangeSizes[kMostResidentRanges] = {};
    std::size_t open = 0;
    OpenUnit openUnits[kOpenSlots] = {};
};
constinit SpareUnits g_spare;

class SpareLock {
public:
    SpareLock() {
        while (g_spare.busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~SpareLock() { g_spare.busy.clear(std::memory_order_release); }
    SpareLock(const SpareLock&) = delete;
    SpareLock& operator=(const SpareLock&) = delete;
};

std::size_t openSlot(std::uintptr_t unit) { return (unit / kAllocationGranularity) & (kOpenSlots - 1); }

// The open unit's entry, or null. Called with the lock held.
OpenUnit* findOpen(std::uintptr_t unit) {
    if (g_spare.open == 0) return nullptr;
    for (std::size_t i = openSlot(unit);; i = (i + 1) & (kOpenSlots - 1)) {
        if (g_spare.openUnits[i].unit == unit) return &g_spare.openUnits[i];
        if (g_spare.openUnits[i].unit == 0) return nullptr;
    }
}

void addOpen(std::uintptr_t unit) {
    if (g_spare.open >= kMostOpenUnits) return;  // not remembered: it is used as a closed one
    std::size_t i = openSlot(unit);
    while (g_spare.openUnits[i].unit != 0) i = (i + 1) & (kOpenSlots - 1);
    g_spare.openUnits[i] = OpenUnit{unit, 0};
    ++g_spare.open;
}

// Forgets `unit`; true, with the pages committed in it, when it was remembered as open.
bool removeOpen(std::uintptr_t unit, std::uint16_t* committed = nullptr) {
    OpenUnit* found = findOpen(unit);
    if (!found) return false;
    if (committed) *committed = found->committed;
    std::size_t i = static_cast<std::size_t>(found - g_spare.openUnits);
    // Backward-shift deletion keeps every other entry reachable from its home slot.
    for (std::size_t j = (i + 1) & (kOpenSlots - 1); g_spare.openUnits[j].unit != 0; j = (j + 1) & (kOpenSlots - 1)) {
        const std::size_t home = openSlot(g_spare.openUnits[j].unit);
        if (((j - home) & (kOpenSlots - 1)) >= ((j - i) & (kOpenSlots - 1))) {
            g_spare.openUnits[i] = g_spare.openUnits[j];
            i = j;
        }
    }
    g_spare.openUnits[i] = OpenUnit{};
    --g_spare.open;
    return true;
}

// Counts [at, at + bytes) as committed when it lies in one open unit; false otherwise.
bool commitInOpenUnit(void* at, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t unit = begin & ~(kAllocationGranularity - 1);
    if (begin + bytes > unit + kAllocationGranularity) return false;
    SpareLock lock;
    OpenUnit* found = findOpen(unit);
    if (!found) return false;
    const std::size_t first = (begin - unit) / kSystemPageSize;
    const std::size_t last = (begin - unit + bytes - 1) / kSystemPageSize;
    for (std::size_t page = first; page <= last; ++page) found->committed |= static_cast<std::uint16_t>(1u << page);
    return true;
}

// Leaves a whole reservation of at most kMostResidentRangeBytes reading as zeros, with the pages
// it has in memory kept there: those are cleared by hand, the others (never touched, or swapped
// out) dropped, so that they come back as zeros. False when the system refused a step; the caller
// then gives the reservation back.
bool zeroRange(void* base, std::size_t size) {
    const std::size_t pages = size / kSystemPageSize;
    auto* bytes = static_cast<unsigned char*>(base);
    unsigned char present[kMostResidentRangeBytes / kSystemPageSize];
    if (pages > sizeof present || mincore(base, size, present) != 0) return false;
    for (std::size_t i = 0; i < pages;) {
        const bool in = present[i] & 1;
        std::size_t j = i + 1;
        while (j < pages && static_cast<bool>(present[j] & 1) == in) ++j;
        unsigned char* at = bytes + i * kSystemPageSize;
        const std::size_t length = (j - i) * kSystemPageSize;
        if (in) {
            std::memset(at, 0, length);
        } else if (!DropPages(at, length)) {
            return false;
        }
        i = j;
    }
    return true;
}

// Clears the pages committed in an open unit since it was handed out; the rest are zeros still.
// A committed page never touched comes in here, and stays for the unit's next user.
void zeroOpenUnit(void* base, std::uint16_t committed) {
    auto* bytes = static_cast<unsigned char*>(base);
    for (std::size_t i = 0; i < kPagesPerUnit;) {
        if (!(committed & (1u << i))) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < kPagesPerUnit && (committed & (1u << j))) ++j;
        std::memset(bytes + i * kSystemPageSize, 0, (j - i) * kSystemPageSize);
        i = j;
    }
}

void* takeSpareUnit() {
    for (;;) {
        void* unit = nullptr;
        std::uint32_t toClear = 0;
        {
            SpareLock lock;
            if (g_spare.count == 0) break;
            --g_spare.count;
            unit = g_spare.units[g_spare.count];
            toClear = g_spare.unitsToClear[g_spare.count];
        }
        // Cleared outside the lock; nobody else knows the unit now.
        if (toClear == kClearWhatIsPresent) {
            if (!zeroRange(unit, kAllocationGranularity)) {
                GiveAddressRange(unit, kAllocationGranularity);
                continue;
            }
        } else {
            zeroOpenUnit(unit, static_cast<std::uint16_t>(toClear));
        }
        SpareLock lock;
        addOpen(reinterpret_cast<std::uintptr_t>(unit));
        return unit;
    }
    return TakeAddressRange(kAllocationGranularity);
}

// A kept reservation of exactly `size` bytes (its pages cleared here, those in memory kept
// there), else a new one.
void* takeSpareRange(std::size_t size) {
    for (;;) {
        void* range = nullptr;
        {
            SpareLock lock;
            for (std::size_t i = g_spare.rangeCount; i-- > 0;) {
                if (g_spare.rangeSizes[i] != size) continue;
                range = g_spare.ranges[i];
                --g_spare.rangeCount;
                g_spare.ranges[i] = g_spare.ranges[g_spare.rangeCount];
                g_spare.rangeSizes[i] = g_spare.rangeSizes[g_spare.rangeCount];
                break;
            }
        }
        if (!range) break;
        if (zeroRange(range, size)) return range;
        GiveAddressRange(range, size);
    }
    return TakeAddressRange(size);
}

// Keeps a released reservation larger than a unit with its pages, when there is room; false when
// it must go back.
bool keepRange(void* base, std::size_t size) {
    if (size > kMostResidentRangeBytes) return false;
    SpareLock lock;
    if (g_spare.rangeCount == kMostResidentRanges) return false;
    g_spare.ranges[g_spare.rangeCount] = base;
    g_spare.rangeSizes[g_spare.rangeCount++] = size;
    return true;
}

} // namespace

void* ReserveAddressSpace(std::size_t bytes) {
    if (bytes == 0 || bytes > (std::size_t{1} << 46)) return nullptr;
    if (scriptedFailure()) return nullptr;
    const std::size_t size = roundUp(bytes, kAllocationGranularity);
    void* base = size == kAllocationGranularity ? takeSpareUnit() : takeSpareRange(size);
#ifdef VH_LEAK_CHECKED
    // The leak checker looks for pointers in the heap it knows and in the program's data, not in
    // memory mapped here: whatever only the memory manager's pools point at (the items of every
    // list) would be reported as leaked while still in use. It reads a root region's accessible
    // pages.
    if (base) __lsan_register_root_region(base, size);
#endif
    return base;
}

bool CommitMemory(void* at, std::size_t bytes) {
    if (bytes == 0) return true;
    if (scriptedFailure()) return false;
    // A unit that kept its pages is readable and writable whole, and its untouched pages read as
    // zeros; the common commit, a pool's page in such a unit, costs no system call.
    if (commitInOpenUnit(at, bytes)) return true;
    const std::size_t length = roundUp(bytes, kSystemPageSize);
    // Nearly every page of a commit this small is written soon after. Bringing them all in with
    // one call costs a fraction of a page fault each, where the first write to each would fault on
    // its own (several microseconds apiece on a virtual machine). A larger commit may be used
    // sparsely, and is left to fault in page by page, as is any on a system that cannot do it.
    if (length <= kMostPagesBroughtIn * kSystemPageSize) madvise(at, length, MADV_POPULATE_WRITE);
    return true;
}

bool DecommitMemory(void* at, std::size_t bytes) {
    if (bytes == 0) return true;
    {
        // The unit is no longer open whole: its later commits ask the system again.
        const auto first = reinterpret_cast<std::uintptr_t>(at) & ~(kAllocationGranularity - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(at) + bytes;
        SpareLock lock;
        for (std::uintptr_t unit = first; unit < end && g_spare.open > 0; unit += kAllocationGranularity) removeOpen(unit);
    }
    // The pages stay accessible: taking the access of part of a region away would split its
    // mapping. Dropped, they read zeros at the next commit, as in a fresh reservation.
    return DropPages(at, roundUp(bytes, kSystemPageSize));
}

bool ReleaseAddressSpace(void* base, std::size_t bytes) {
    const std::size_t size = roundUp(bytes, kAllocationGranularity);
#ifdef VH_LEAK_CHECKED
    __lsan_unregister_root_region(base, size);
#endif
    if (size == kAllocationGranularity) {
        SpareLock lock;
        std::uint16_t committed = 0;
        const bool open = removeOpen(reinterpret_cast<std::uintptr_t>(base), &committed);
        // While few are kept that way, a released unit keeps its pages, so that the next commit
        // finds them present and costs no page fault.
        if (g_spare.count < kMostResidentUnits) {
            g_spare.unitsToClear[g_spare.count] = open ? committed : kClearWhatIsPresent;
            g_spare.units[g_spare.count++] = base;
            return true;
        }
    } else if (keepRange(base, size)) {
        return true;
    }
    return GiveAddressRange(base, size);
}

bool LockMemory(void* at, std::size_t bytes) { return mlock(at, bytes) == 0; }

void FailNextMemoryRequests(int count) { g_failures.store(count < 0 ? 0 : count); }

int PendingMemoryRequestFailures() { return g_failures.load(); }

} // namespace platform
