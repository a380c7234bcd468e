#include "platform/address_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <sys/mman.h>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kGranule = 0x10000;

bool isMapped(const void* page) {
    unsigned char resident = 0;
    return mincore(const_cast<void*>(page), kPage, &resident) == 0 || errno != ENOMEM;
}

// A range larger than a region is mapped by itself, where the system finds room: often right
// below a mapping made earlier, which may start on any page. Such a neighbour, set up at each page
// offset within a granule in turn with room for the range right below it, must stay outside the
// range, keep what it holds while the range is written, and stay mapped when the range is given
// back.
TEST(AddressRanges, LargeRangeLeavesTheMappingAboveItAlone) {
    const std::size_t sizes[] = {platform::kLargestCarvedRange + kGranule, 3 * platform::kLargestCarvedRange + 5 * kGranule};
    for (const std::size_t bytes : sizes) {
        for (std::size_t k = 1; k < kGranule / kPage; ++k) {
            const std::size_t room = bytes + 4 * kGranule;
            void* made = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(made, MAP_FAILED);
            auto* top = static_cast<unsigned char*>(made) + room;
            // The neighbour's first page is k pages past a granule boundary.
            auto* page = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(top) - kGranule) &
                                                          ~std::uintptr_t{kGranule - 1}) + k * kPage;
            ASSERT_EQ(munmap(made, static_cast<std::size_t>(page - static_cast<unsigned char*>(made))), 0);
            const std::size_t neighbourBytes = static_cast<std::size_t>(top - page);
            std::memset(page, 0x5A, neighbourBytes);
            auto* range = static_cast<unsigned char*>(platform::TakeAddressRange(bytes));
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(range) % kGranule, 0u);
            EXPECT_FALSE(range < page + neighbourBytes && page < range + bytes)
                << "a range of " << bytes << " bytes at " << static_cast<void*>(range) << " runs into the mapping at "
                << static_cast<void*>(page);
            range[0] = 0xA5;
            std::memset(range + bytes - kGranule, 0xA5, kGranule);
            ASSERT_TRUE(platform::GiveAddressRange(range, bytes));
            ASSERT_TRUE(isMapped(page)) << "giving a range back unmapped the page at " << static_cast<void*>(page);
            for (std::size_t at = 0; at < neighbourBytes; at += kPage / 2) EXPECT_EQ(page[at], 0x5A) << "byte " << at;
            munmap(page, neighbourBytes);
        }
    }
}

std::size_t mappingCount() {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return 0;
    std::size_t lines = 0;
    for (int c; (c = std::fgetc(maps)) != EOF;) lines += c == '\n';
    std::fclose(maps);
    return lines;
}

// Regions made one after another lie end to end, so that the system keeps them as one mapping: a
// process's mappings must not grow with the regions it needs (a few hundred for gigabytes of small
// blocks), only with its pages' holes.
TEST(AddressRanges, RegionsMadeInTurnShareOneMapping) {
    constexpr std::size_t kRegions = 8, kPerRegion = 4;
    const std::size_t before = mappingCount();
    ASSERT_GT(before, 0u);
    std::vector<void*> taken;
    for (std::size_t i = 0; i < kRegions * kPerRegion; ++i) {
        void* range = platform::TakeAddressRange(platform::kLargestCarvedRange);
        ASSERT_NE(range, nullptr);
        taken.push_back(range);
    }
    const std::size_t after = mappingCount();
    EXPECT_LE(after, before + kRegions / 4) << "mappings before " << before << ", after " << after;
    for (void* range : taken) EXPECT_TRUE(platform::GiveAddressRange(range, platform::kLargestCarvedRange));
}

// Giving back many small ranges must not cost a call to the system for each: a program freeing a
// gigabyte of small blocks empties a page every few hundred frees, and a call that drops pages
// flushes the TLB. Ranges given back end to end, in the order taken or the reverse, go in few
// calls; their pages are gone once DropGivenPages has run, a range given back twice while it waits
// is refused, and the address space serves later ranges reading zeros.
TEST(AddressRanges, RangesGivenBackEndToEndCostFewCallsToTheSystem) {
    constexpr std::size_t kRanges = 512;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "given back in reverse" : "given back in the order taken");
        platform::DropGivenPages();
        std::vector<unsigned char*> taken;
        for (std::size_t i = 0; i < kRanges; ++i) {
            auto* range = static_cast<unsigned char*>(platform::TakeAddressRange(kGranule));
            ASSERT_NE(range, nullptr);
            std::memset(range, 0x5A, 4 * kPage);
            taken.push_back(range);
        }
        if (reversed) std::reverse(taken.begin(), taken.end());
        const std::uint64_t before = platform::PageDropCalls();
        for (unsigned char* range : taken) ASSERT_TRUE(platform::GiveAddressRange(range, kGranule));
        EXPECT_FALSE(platform::GiveAddressRange(taken.back(), kGranule)) << "given back twice";
        platform::DropGivenPages();
        const std::uint64_t calls = platform::PageDropCalls() - before;
        EXPECT_GE(calls, 1u);
        EXPECT_LE(calls, kRanges / 8) << "calls to drop the pages of " << kRanges << " ranges";
        for (unsigned char* range : taken) {
            unsigned char resident = 0;
            ASSERT_EQ(mincore(range, kPage, &resident), 0);
            EXPECT_EQ(resident & 1, 0) << "a page given back still holds memory";
        }
        std::vector<unsigned char*> again;
        for (std::size_t i = 0; i < kRanges; ++i) {
            auto* range = static_cast<unsigned char*>(platform::TakeAddressRange(kGranule));
            ASSERT_NE(range, nullptr);
            for (std::size_t at = 0; at < 4 * kPage; at += 997) ASSERT_EQ(range[at], 0) << "byte " << at;
            again.push_back(range);
        }
        for (unsigned char* range : again) ASSERT_TRUE(platform::GiveAddressRange(range, kGranule));
    }
}

} // namespace
