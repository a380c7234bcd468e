#pragma once
// Address space and committed memory, as the memory manager asks for them. Reservations start on
// a 64 KB boundary so that a block's page is found by masking its address; commit and decommit
// work on whole 4 KB pages inside a reservation. Freshly committed memory reads as zeros.
// Reservations are carved from large regions mapped once (platform/address_regions.h), so their
// pages are accessible whether committed or not: a reservation costs the process no mapping of
// its own. A commit is a promise to use the pages, a decommit gives their memory back.
#include <cstddef>

namespace platform {

constexpr std::size_t kAllocationGranularity = 0x10000;
constexpr std::size_t kSystemPageSize = 0x1000;

// Reserves `bytes` (rounded up to 64 KB) of address space holding no memory; null on failure.
void* ReserveAddressSpace(std::size_t bytes);
// Commits whole pages of a reservation (a small commit is brought into memory at once).
bool CommitMemory(void* at, std::size_t bytes);
// Drops the contents and the memory of whole pages; the range stays reserved.
bool DecommitMemory(void* at, std::size_t bytes);
// Gives a whole reservation back, with whatever is committed in it. A few single 64 KB units
// keep their pages, zeroed, for the next reservations, whose commit then costs nothing.
bool ReleaseAddressSpace(void* base, std::size_t bytes);
// Keeps committed pages in physical memory (best effort: the system may refuse).
bool LockMemory(void* at, std::size_t bytes);

// Tests: the next `count` reservations or commits fail as a system out of memory would.
void FailNextMemoryRequests(int count);
int PendingMemoryRequestFailures();

} // namespace platform
