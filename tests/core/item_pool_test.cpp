#include "core/item_pool.h"

#include "memory/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

MEMPOOL AsPool(ItemPool pool) { return reinterpret_cast<MEMPOOL>(pool); }

// Every page of a pool lies in a 64 KB unit of its own.
constexpr std::uintptr_t kUnit = 0x10000;

struct ReserveCase {
    std::uint16_t itemSize;
    std::int32_t reserve;
    std::uint32_t mostPageBytes;  // the first page holds no more items than fill this
    std::size_t leastOnFirstPage;
};

// A pool made with room for a few items takes a first page that holds them and little more: one
// of the usual 16 KB for ten small items committed three system pages nobody wrote. A large
// reserve still gets pages of the usual size, and items past the reserve still come.
TEST(ItemPoolTest, TheReserveComesOnPagesNoLargerThanItNeeds) {
    const ReserveCase cases[] = {
        {24, 10, 4096, 10},
        {8, 1, 4096, 1},
        {400, 10, 8192, 10},
        {1000, 10, 16384, 10},
        {24, 2000, 16384, 600},
    };
    for (const ReserveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.itemSize << " bytes x " << c.reserve);
        ItemPool pool = ItemPoolCreate(c.itemSize, c.reserve);
        std::vector<std::uintptr_t> items;
        for (int i = 0; i < c.reserve + 3000; ++i) items.push_back(reinterpret_cast<std::uintptr_t>(ItemPoolAlloc(pool)));
        EXPECT_EQ(std::set<std::uintptr_t>(items.begin(), items.end()).size(), items.size());
        // The first page's items: those in the first item's unit.
        const std::uintptr_t first = items.front() & ~(kUnit - 1);
        std::size_t onFirstPage = 0;
        for (std::uintptr_t at : items) onFirstPage += (at & ~(kUnit - 1)) == first;
        EXPECT_LE(onFirstPage * c.itemSize, c.mostPageBytes);
        EXPECT_GE(onFirstPage, c.leastOnFirstPage);
        char why[256] = {};
        EXPECT_NE(MemPoolCheck(AsPool(pool), why, sizeof why), 0) << why;
        ItemPoolDestroy(pool);
    }
}

} // namespace
