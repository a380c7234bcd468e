#pragma once
// Ranges of address space on 64 KB boundaries, carved from large regions mapped readable and
// writable once. Linux gives every mapping an entry of its own and stops a process at about 65,000
// of them; a range mapped by itself (and its inaccessible remainder) costs one or two, so a
// process of 16 KB pages would stop at half a gigabyte. Ranges carved from regions share their
// region's one mapping, whatever is committed in them, as long as no one changes the access of
// part of it.
//
// Needs nothing but the C library: the memory-manager library builds it in as well.
#include <cstddef>
#include <cstdint>

namespace platform {

// The largest range carved from a region; a larger one is mapped by itself.
constexpr std::size_t kLargestCarvedRange = std::size_t{16} << 20;

// A range of `bytes` (a multiple of 64 KB) starting on a 64 KB boundary, readable and writable,
// reading as zeros, none of its pages in memory yet; null when the system has no address space.
void* TakeAddressRange(std::size_t bytes);
// Gives a range taken with TakeAddressRange back (its size as taken). A range carved from a
// region waits with others given back before its pages go to the system, in one call for each
// run of ranges end to end (so that giving back many small ranges costs few calls), and its address
// space goes to a later range only after that; a larger range goes back at once.
bool GiveAddressRange(void* base, std::size_t bytes);
// Sends the pages of every range still waiting back to the system now: for a caller that was
// asked to give memory back.
void DropGivenPages();
// The calls made to the system to drop pages, so far: what giving memory back costs.
std::uint64_t PageDropCalls();
// The regions made so far (none is ever unmapped): a region is made only when no region has room.
std::size_t AddressRegionsMade();
// Drops the pages of part of a range: they read as zeros again and hold no memory.
bool DropPages(void* at, std::size_t bytes);

} // namespace platform
