// The registry's table and its writers; the invariants are stated in page_registry.h. Leaves come
// straight from the system (the registry must not depend on the pools it describes) and are
// never given back.
#include "memory/page_registry.h"

#include "memory/pool_internal.h"

#include <cstddef>
#include <pthread.h>
#include <sys/mman.h>

namespace bramble {

std::atomic<RegistryEntry*> g_registryTop[kRegistryTopEntries];
UnitKindTable g_unitKinds{nullptr, 0};
namespace {
// What an empty slot holds (page_registry.h): for pools, a stand-in whose fixed-size page is the
// full page every pool without one points at.
struct ForgottenPool {
    u8 before[offsetof(MemPoolHeader, fixedPage)];
    const PageHeader* fixedPage;
};
constexpr ForgottenPool kForgottenPool{{}, &g_fullFixedPage.header};
constexpr const void* kNoPool = &kForgottenPool;
constexpr std::uintptr_t kNoPage = 1;
} // namespace

constinit thread_local RememberedUnits t_rememberedUnits __attribute__((tls_model("initial-exec"))){kNoPool, kNoPage, nullptr,
                                                                                                     nullptr, 0};
static_assert(kKindFixedPage == (static_cast<int>(kKindPage) | static_cast<int>(kFixedPage)));

namespace {

constexpr int kFieldBits = 28;
constexpr u64 kFieldMask = (u64{1} << kFieldBits) - 1;

RegistryEntry* entryFor(uptr address, bool make) {
    if (RegistryEntry* e = RegistryFind(address)) return e;
    const u64 unit = static_cast<u64>(address) >> kRegistryUnitBits;
    if (!make || unit >= kRegistryUnits) return nullptr;
    std::atomic<RegistryEntry*>& slot = g_registryTop[unit >> kRegistryLeafBits];
    const std::size_t bytes = kRegistryLeafEntries * sizeof(RegistryEntry);
    void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) return nullptr;
    auto* fresh = static_cast<RegistryEntry*>(mem);
    RegistryEntry* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
        munmap(mem, bytes);
        fresh = expected;
    }
    return &fresh[unit & (kRegistryLeafEntries - 1)];
}

u64 pack(u8 flags, u64 a, u64 b) { return flags | ((a & kFieldMask) << 8) | ((b & kFieldMask) << (8 + kFieldBits)); }

} // namespace

// The kind table is 2 GB of address space of which only the pages that hold a set byte are ever
// backed; reading the rest costs nothing. Without it the inline paths simply never decide.
void SetUnitKind(uptr base, u8 kind) {
    const u64 unit = static_cast<u64>(base) >> kRegistryUnitBits;
    if (unit >= kRegistryUnits) return;
    if (__atomic_load_n(&g_unitKinds.units, __ATOMIC_ACQUIRE) == 0) {
        if (kind == 0) return;
        static std::atomic<u8*> made{nullptr};
        u8* table = made.load(std::memory_order_acquire);
        if (!table) {
            void* mem = mmap(nullptr, kRegistryUnits, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (mem == MAP_FAILED) return;
            u8* expected = nullptr;
            if (made.compare_exchange_strong(expected, static_cast<u8*>(mem), std::memory_order_acq_rel)) {
                table = static_cast<u8*>(mem);
            } else {
                munmap(mem, kRegistryUnits);
                table = expected;
            }
        }
        __atomic_store_n(&g_unitKinds.table, table, __ATOMIC_RELAXED);
        __atomic_store_n(&g_unitKinds.units, kRegistryUnits, __ATOMIC_RELEASE);
    }
    u8* byte = __atomic_load_n(&g_unitKinds.table, __ATOMIC_RELAXED) + unit;
    // Only the holder of a unit changes its kind, so the byte read back is its own.
    const u8 was = __atomic_load_n(byte, __ATOMIC_RELAXED);
    __atomic_store_n(byte, kind, __ATOMIC_RELEASE);
    // Gaining a kind leaves every remembered unit as it was; losing or changing one that may be
    // remembered must be made known before the unit is used for anything else.
    if (was != kind && MayBeRemembered(was)) ForgetUnit(base);
}

// --- the units each thread remembers ---

namespace {

enum ListState : u8 { kNotListed = 0, kListed = 1, kListing = 2, kEnded = 3 };

// A lock that takes no memory and calls nothing: it is taken while units change their kinds,
// under the pools' locks, and while a thread lists itself from inside an allocation.
struct SpinLock {
    std::atomic<bool> held{false};
    void lock() {
        while (held.exchange(true, std::memory_order_acquire)) {
            while (held.load(std::memory_order_relaxed)) __builtin_ia32_pause();
        }
    }
    void unlock() { held.store(false, std::memory_order_release); }
};
SpinLock g_listLock;
RememberedUnits* g_listHead = nullptr;  // under g_listLock

void link(RememberedUnits* r) {
    r->prev = nullptr;
    r->next = g_listHead;
    if (g_listHead) g_listHead->prev = r;
    g_listHead = r;
}

void unlink(RememberedUnits* r) {
    if (r->prev) r->prev->next = r->next;
    else g_listHead = r->next;
    if (r->next) r->next->prev = r->prev;
}

// A thread that ends leaves the list, so that no one writes into its slots once they are gone.
// A key's destructor, not a thread_local object's: registering one of those allocates, and this
// runs inside the allocator.
void threadEnds(void*) {
    RememberedUnits& r = t_rememberedUnits;
    g_listLock.lock();
    if (r.listed == kListed) unlink(&r);
    r.listed = kEnded;
    __atomic_store_n(&r.pool, kNoPool, __ATOMIC_RELAXED);
    __atomic_store_n(&r.page, kNoPage, __ATOMIC_RELAXED);
    g_listLock.unlock();
}

// The key whose destructor sees a thread end; null when none could be made, and then no thread
// remembers anything.
const pthread_key_t* endKey() {
    static pthread_key_t key{};
    static const bool made = pthread_key_create(&key, threadEnds) == 0;
    return made ? &key : nullptr;
}

// Lists this thread; false when it cannot remember (ending, or listing itself further up the
// stack: setting the key may allocate).
bool listThisThread() {
    RememberedUnits& r = t_rememberedUnits;
    if (r.listed == kListed) return true;
    if (r.listed != kNotListed) return false;
    r.listed = kListing;
    const pthread_key_t* key = endKey();
    if (!key || pthread_setspecific(*key, &r) != 0) {
        r.listed = kNotListed;
        return false;
    }
    g_listLock.lock();
    link(&r);
    r.listed = kListed;
    g_listLock.unlock();
    return true;
}

// Empties a slot that still holds `unit`.
template <class T> void forget(T* slot, T unit, T none) {
    __atomic_compare_exchange_n(slot, &unit, none, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}

// The slot written first, then the kind read again: either this read sees a change of kind,
// or the changing thread, which stores the kind before it reads the slots, sees the slot.
template <class T> void remember(T* slot, T unit, T none, std::uintptr_t base, u8 kind) {
    __atomic_store_n(slot, unit, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (UnitKindOf(base) != kind) forget(slot, unit, none);
}

} // namespace

void RememberPool(const void* pool, u8 kind) {
    if (listThisThread()) remember(&t_rememberedUnits.pool, pool, kNoPool, reinterpret_cast<std::uintptr_t>(pool), kind);
}
void RememberPage(std::uintptr_t page, u8 kind) {
    if (listThisThread()) remember(&t_rememberedUnits.page, page, kNoPage, page, kind);
}

void ForgetUnit(std::uintptr_t base) {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    g_listLock.lock();
    for (RememberedUnits* r = g_listHead; r; r = r->next) {
        forget(&r->pool, reinterpret_cast<const void*>(base), kNoPool);
        forget(&r->page, base, kNoPage);
    }
    g_listLock.unlock();
}

void LockRememberedList() { g_listLock.lock(); }
void UnlockRememberedList() { g_listLock.unlock(); }

// The child has one thread, this one; the others' slots stay behind in the parent.
void ResetRememberedListInChild() {
    g_listHead = nullptr;
    RememberedUnits& r = t_rememberedUnits;
    if (r.listed == kListed) link(&r);
    g_listLock.unlock();
}

int RememberingThreads() {
    g_listLock.lock();
    int n = 0;
    for (const RememberedUnits* r = g_listHead; r; r = r->next) ++n;
    g_listLock.unlock();
    return n;
}

bool RegistryLookup(uptr unit, UnitInfo* info) {
    RegistryEntry* e = RegistryFind(unit);
    if (!e) return false;
    const u64 v = e->info.load(std::memory_order_acquire);
    if (v == 0) return false;
    const auto flags = static_cast<u8>(v & 0xFF);
    const u64 a = (v >> 8) & kFieldMask;
    const u64 b = (v >> (8 + kFieldBits)) & kFieldMask;
    info->flags = flags;
    info->owner = e->owner.load(std::memory_order_relaxed);
    if (flags & kUnitShared) {
        info->committed = info->reserved = 0;
        info->sharedBase = (unit & kPageMask) - a * kUnitBytes;
    } else {
        info->committed = a * kSystemPage;
        info->reserved = b * kUnitBytes;
        info->sharedBase = 0;
    }
    return true;
}

bool RegistrySetSystemBlock(uptr base, u64 committed, u64 reserved, u8 flags) {
    RegistryEntry* e = entryFor(base, true);
    if (!e) return false;
    e->info.store(pack(flags | kUnitSystemBlock, committed / kSystemPage, reserved / kUnitBytes),
                  std::memory_order_release);
    return true;
}

void RegistrySetFlags(uptr base, u8 set, u8 clear, MemPoolHeader* owner) {
    RegistryEntry* e = entryFor(base, false);
    if (!e) return;
    if (owner) e->owner.store(owner, std::memory_order_relaxed);
    u64 v = e->info.load(std::memory_order_relaxed);
    while (v != 0 && !e->info.compare_exchange_weak(v, (v & ~u64{clear}) | set, std::memory_order_acq_rel)) {
    }
}

void RegistryClear(uptr base) {
    SetUnitKind(base, 0);
    if (RegistryEntry* e = entryFor(base, false)) {
        e->info.store(0, std::memory_order_release);
        e->owner.store(nullptr, std::memory_order_relaxed);
    }
}

bool RegistrySetShared(uptr base, u64 bytes, bool mapped) {
    const u64 units = bytes / kUnitBytes;
    auto* pool = reinterpret_cast<MemPoolHeader*>(base);
    for (u64 i = 0; i < units; ++i) {
        RegistryEntry* e = entryFor(base + i * kUnitBytes, mapped);
        if (e) {
            e->owner.store(mapped ? pool : nullptr, std::memory_order_relaxed);
            e->info.store(mapped ? pack(kUnitShared, i, 0) : 0, std::memory_order_release);
        } else if (mapped) {
            RegistrySetShared(base, i * kUnitBytes, false);
            return false;
        }
    }
    return true;
}

} // namespace bramble
