#pragma once
// Registry of the 64 KB units this process's pools own, so that an address can be checked before
// anything at its masked page start is read: a foreign or stale pointer is reported, never
// followed. A two-level table indexed by unit number; the readers below are inline because every
// free and every pool operation asks.
//
// Invariants: an entry is non-zero exactly while its unit starts a live system block of an
// ordinary pool (flags, committed and reserved sizes; the owning pool for a page or a pool
// header) or lies in a shared mapping this process has mapped (flag kUnitShared, the distance in
// units to the mapping's start, and the pool at that start as owner). Only the holder of a block
// changes its entry: the owner is written before the flags that make it visible.
//
// Beside it, a flat table of one kind byte per unit lets the inline paths recognise the header or
// a page of an ordinary pool with a single load. A unit's kind is not 0 exactly while the unit is
// such a header or page (set after the header is written, cleared before the unit goes back);
// every other unit, a shared pool's included, reads 0 and is left to the full registry.
#include <atomic>
#include <cstdint>

struct MemPoolHeader;

namespace bramble {

enum UnitFlags : std::uint8_t {
    kUnitSystemBlock = 1,  // start of a system block of an ordinary pool
    kUnitPage = 2,         // ... which is a page
    kUnitPoolHeader = 4,   // ... which is a pool header
    kUnitShared = 8,       // a unit of a shared mapping mapped in this process
};

struct RegistryEntry {
    std::atomic<std::uint64_t> info;  // flags in bits 0-7, then two 28-bit fields
    std::atomic<MemPoolHeader*> owner;
};

constexpr int kRegistryAddressBits = 47;
constexpr int kRegistryUnitBits = 16;
constexpr int kRegistryLeafBits = 16;
constexpr std::uint64_t kRegistryUnits = std::uint64_t{1} << (kRegistryAddressBits - kRegistryUnitBits);
constexpr std::uint64_t kRegistryLeafEntries = std::uint64_t{1} << kRegistryLeafBits;
constexpr std::uint64_t kRegistryTopEntries = kRegistryUnits >> kRegistryLeafBits;

extern std::atomic<RegistryEntry*> g_registryTop[kRegistryTopEntries];

inline RegistryEntry* RegistryFind(std::uintptr_t address) {
    const std::uint64_t unit = static_cast<std::uint64_t>(address) >> kRegistryUnitBits;
    if (unit >= kRegistryUnits) return nullptr;
    RegistryEntry* leaf = g_registryTop[unit >> kRegistryLeafBits].load(std::memory_order_acquire);
    return leaf ? &leaf[unit & (kRegistryLeafEntries - 1)] : nullptr;
}

enum UnitKind : std::uint8_t {
    kKindSerialised = 0x08,  // the unit's pool takes its lock for every operation
    kKindPoolHeader = 0x10,  // the header of an ordinary pool
    kKindPage = 0x20,        // a page of an ordinary pool; the low three bits are its type
};

// The table covers the units of the address space below 2^47; `units` stays 0 (and every unit
// reads as kind 0) until the first unit is set, or for good when the table cannot be mapped.
struct UnitKindTable {
    std::uint8_t* table;
    std::uint64_t units;
};
extern UnitKindTable g_unitKinds;

inline std::uint8_t UnitKindOf(std::uintptr_t address) {
    const std::uint64_t unit = static_cast<std::uint64_t>(address) >> kRegistryUnitBits;
    const std::uint64_t units = __atomic_load_n(&g_unitKinds.units, __ATOMIC_ACQUIRE);
    if (unit >= units) return 0;
    return __atomic_load_n(__atomic_load_n(&g_unitKinds.table, __ATOMIC_RELAXED) + unit, __ATOMIC_RELAXED);
}
// A unit that loses a kind it may be remembered by is forgotten by every thread, after the new
// kind is stored and before this returns.
void SetUnitKind(std::uintptr_t base, std::uint8_t kind);

// Each unit's kind is read through two loads before its byte, and the fixed-size items' inline
// paths ask about the same pool and page call after call. So each thread remembers the last
// ordinary unserialised pool header and the last fixed-size page of such a pool that it found
// good, and the inline paths trust a unit while the thread remembers it: a single comparison.
// Only such units are ever remembered, and when one of them loses its kind, the thread that
// changes it makes every thread forget it before it goes on (ForgetUnit, from SetUnitKind), so a
// remembered unit is still what it was found to be. A slot that holds nothing holds a value no
// call can be trusted on: for pages one that is no page's start, for pools the address of a
// stand-in whose fixed-size page reads full, so that a handle equal to it goes on to be checked.
//
// A thread's slots are written by the thread itself and cleared by whichever thread changes a
// unit's kind, so every access is atomic. The threads that have remembered anything are listed
// (under a lock of their own, taken by nothing else and inside every other lock) until they end.
struct RememberedUnits {
    const void* pool;
    std::uintptr_t page;
    RememberedUnits* next;  // the list of threads, under its lock
    RememberedUnits* prev;
    std::uint8_t listed;    // ListState (page_registry.cpp)
};
// Reached from the thread register alone: this library is linked into programs, never into a
// shared object opened after the program started.
extern constinit thread_local RememberedUnits t_rememberedUnits __attribute__((tls_model("initial-exec")));

inline bool IsRememberedPool(const void* pool) { return __atomic_load_n(&t_rememberedUnits.pool, __ATOMIC_RELAXED) == pool; }
inline bool IsRememberedPage(std::uintptr_t page) { return __atomic_load_n(&t_rememberedUnits.page, __ATOMIC_RELAXED) == page; }
// Remember a unit whose kind (`kind`) was found good, for the inline paths; nothing when the unit
// has lost that kind meanwhile or the thread is ending.
void RememberPool(const void* pool, std::uint8_t kind);
void RememberPage(std::uintptr_t page, std::uint8_t kind);
// Whether a unit of this kind may be remembered, so that losing it must be made known.
constexpr std::uint8_t kKindFixedPage = kKindPage | 1;  // pool_internal.h's page type 1
inline bool MayBeRemembered(std::uint8_t kind) { return kind == kKindPoolHeader || kind == kKindFixedPage; }
// Every thread forgets `base` (called after its kind has changed).
void ForgetUnit(std::uintptr_t base);
// The threads' list across fork: locked before, unlocked in the parent, and in the child made
// the list of the one thread there.
void LockRememberedList();
void UnlockRememberedList();
void ResetRememberedListInChild();
// How many threads are listed now (for the tests).
int RememberingThreads();

struct UnitInfo {
    std::uint8_t flags;
    std::uint64_t committed;   // system block: committed bytes
    std::uint64_t reserved;    // system block: reserved bytes
    std::uintptr_t sharedBase; // shared unit: start of its mapping
    MemPoolHeader* owner;
};
bool RegistryLookup(std::uintptr_t unit, UnitInfo* info);
bool RegistrySetSystemBlock(std::uintptr_t base, std::uint64_t committed, std::uint64_t reserved, std::uint8_t flags);
// Sets and clears flags of a system block; `owner` (when not null) is recorded first.
void RegistrySetFlags(std::uintptr_t base, std::uint8_t set, std::uint8_t clear, MemPoolHeader* owner = nullptr);
void RegistryClear(std::uintptr_t base);
bool RegistrySetShared(std::uintptr_t base, std::uint64_t bytes, bool mapped);

} // namespace bramble
