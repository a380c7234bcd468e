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
            // What the span held past the range went back when the range was made: nothing of it
            // stays mapped between the range and its neighbour.
            for (unsigned char* gap = range + bytes; gap < page; gap += kPage)
                EXPECT_FALSE(isMapped(gap)) << "the span's page at " << static_cast<void*>(gap) << " above the range is still mapped";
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

constexpr std::size_t kRegion = std::size_t{64} << 20;

std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool resident(const void* page) {
    unsigned char in = 0;
    return mincore(const_cast<void*>(page), kPage, &in) == 0 && (in & 1) != 0;
}

// What a range given back must be: one taken, as taken. Anything else is refused and changes
// nothing: a size or an address off the granules, an address no region holds, a range already
// given back (waiting for its pages to go, or gone).
TEST(AddressRanges, OnlyARangeTakenIsGivenBackAndOnlyOnce) {
    EXPECT_EQ(platform::TakeAddressRange(0), nullptr);
    EXPECT_EQ(platform::TakeAddressRange(kGranule + kPage), nullptr);
    auto* range = static_cast<unsigned char*>(platform::TakeAddressRange(2 * kGranule));
    ASSERT_NE(range, nullptr);
    EXPECT_FALSE(platform::GiveAddressRange(range + kPage, kGranule)) << "an address inside a granule";
    EXPECT_FALSE(platform::GiveAddressRange(range, kGranule + kPage)) << "a size off the granules";
    // An address of the process that no region holds.
    void* elsewhere = mmap(nullptr, 2 * kGranule, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(elsewhere, MAP_FAILED);
    const std::uintptr_t aligned = (addressOf(elsewhere) + kGranule - 1) & ~std::uintptr_t{kGranule - 1};
    if ((aligned & (kRegion - 1)) != 0 || aligned == addressOf(elsewhere)) {
        // (a mapping of its own, never a region's)
        EXPECT_FALSE(platform::GiveAddressRange(reinterpret_cast<void*>(aligned), kGranule)) << "an address no region holds";
    }
    munmap(elsewhere, 2 * kGranule);
    range[0] = 1;
    ASSERT_TRUE(platform::GiveAddressRange(range, 2 * kGranule));
    EXPECT_FALSE(platform::GiveAddressRange(range, 2 * kGranule)) << "given back twice while it waits";
    platform::DropGivenPages();
    EXPECT_FALSE(platform::GiveAddressRange(range, 2 * kGranule)) << "given back again once its pages went";
    EXPECT_FALSE(platform::GiveAddressRange(range + kGranule, kGranule)) << "a part given back again once its pages went";
}

// A range given back that holds much goes to the system at once, without waiting for others to
// join it: memory a program gives back in large pieces leaves it when it is given.
TEST(AddressRanges, ALargeRangeGivenBackLeavesAtOnce) {
    platform::DropGivenPages();
    auto* range = static_cast<unsigned char*>(platform::TakeAddressRange(platform::kLargestCarvedRange));
    ASSERT_NE(range, nullptr);
    for (std::size_t at = 0; at < platform::kLargestCarvedRange; at += 64 * kPage) range[at] = 0x5A;
    ASSERT_TRUE(resident(range));
    ASSERT_TRUE(platform::GiveAddressRange(range, platform::kLargestCarvedRange));
    for (std::size_t at = 0; at < platform::kLargestCarvedRange; at += 64 * kPage)
        ASSERT_FALSE(resident(range + at)) << "byte " << at << " of a 16 MB range given back still holds memory";
}

// Two regions made for the test, every granule of them taken by it: since a region is made only
// when none has room, every region below them is full as well.
class FullRegions : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DropGivenPages();
        taken.reserve(kMostTaken);
        const std::size_t before = platform::AddressRegionsMade();
        std::size_t inSecond = 0;
        for (std::size_t i = 0; i < kMostTaken && inSecond < kRegion / kGranule; ++i) {
            auto* range = static_cast<unsigned char*>(platform::TakeAddressRange(kGranule));
            ASSERT_NE(range, nullptr);
            taken.push_back(range);
            const std::size_t made = platform::AddressRegionsMade() - before;
            ASSERT_LE(made, 2u);
            // A region made for this granule starts with it.
            if (made == 1 && !first) first = addressOf(range);
            if (made == 2 && !second) second = addressOf(range);
            if (second) ++inSecond;
        }
        ASSERT_EQ(inSecond, kRegion / kGranule) << "two regions were not filled in " << kMostTaken << " granules";
        ASSERT_EQ(first % kRegion, 0u);
        ASSERT_EQ(second % kRegion, 0u);
    }
    void TearDown() override {
        for (unsigned char* range : taken)
            if (range) platform::GiveAddressRange(range, kGranule);
        platform::DropGivenPages();
    }
    // The test's granule at `offset` of a region, taken out of the list (the test gives it back).
    unsigned char* Granule(std::uintptr_t region, std::size_t offset) {
        for (unsigned char*& range : taken)
            if (addressOf(range) == region + offset) {
                unsigned char* out = range;
                range = nullptr;
                return out;
            }
        ADD_FAILURE() << "the test holds no granule at " << offset << " of the region at " << region;
        return nullptr;
    }
    unsigned char* TakeOne() {
        auto* range = static_cast<unsigned char*>(platform::TakeAddressRange(kGranule));
        taken.push_back(range);
        return range;
    }

    // Room for every granule of 64 regions.
    static constexpr std::size_t kMostTaken = 64 * kRegion / kGranule;
    std::vector<unsigned char*> taken;
    std::uintptr_t first = 0, second = 0; // the regions made, in turn
};

// With every region full, a range waiting to go to the system serves the next request rather than
// a region more; once a range of a region filled earlier is free again, the next request is served
// there, the lowest room, rather than in a region made since.
TEST_F(FullRegions, ARangeIsTakenFromTheLowestRoomAndFromRangesWaitingBeforeARegionMore) {
    unsigned char* waiting = Granule(second, 5 * kGranule);
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(platform::GiveAddressRange(waiting, kGranule));
    EXPECT_EQ(TakeOne(), waiting) << "a region more was made while a range given back waited";
    unsigned char* lower = Granule(first, 9 * kGranule);
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(platform::GiveAddressRange(lower, kGranule));
    platform::DropGivenPages();
    EXPECT_EQ(TakeOne(), lower) << "the room in the region filled first was passed over";
}

// Two granules end to end across the border of two regions (regions made in turn lie end to end,
// the later one below) are two ranges, not one, whichever is given back first: each region frees
// its own granule when their pages go, and neither can be given back again.
TEST_F(FullRegions, RangesEndToEndAcrossARegionsBorderStayApart) {
    if (second + kRegion != first) GTEST_SKIP() << "the two regions filled do not lie end to end";
    for (const bool aboveFirst : {false, true}) {
        SCOPED_TRACE(aboveFirst ? "the upper given back first" : "the lower given back first");
        unsigned char* below = Granule(second, kRegion - kGranule);
        unsigned char* above = Granule(first, 0);
        ASSERT_TRUE(below && above);
        ASSERT_EQ(below + kGranule, above);
        ASSERT_TRUE(platform::GiveAddressRange(aboveFirst ? above : below, kGranule));
        ASSERT_TRUE(platform::GiveAddressRange(aboveFirst ? below : above, kGranule));
        platform::DropGivenPages();
        EXPECT_FALSE(platform::GiveAddressRange(below, kGranule)) << "the lower region's granule was not freed";
        EXPECT_FALSE(platform::GiveAddressRange(above, kGranule)) << "the upper region's granule was not freed";
        // Both serve again, the region filled first (the upper one) first.
        EXPECT_EQ(TakeOne(), above);
        EXPECT_EQ(TakeOne(), below);
    }
}

} // namespace
