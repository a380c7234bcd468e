// A process's mappings do not grow with the pages the memory manager holds: pools of a thousand
// pages of every kind, with every other page given back, cost a handful of mappings; and so do
// two thousand system blocks, committed in part and decommitted in part.
#include "memory_test_support.h"
#include "platform/address_regions.h"
#include "tests/support/mappings.h"

#include <set>
#include <vector>

namespace {

using memtest::PoolTest;
using namespace bramble;

constexpr int kMostNewMappings = 64;

// `count` blocks of `size` bytes in the pool, each written; false when one could not be had.
bool fill(MEMPOOL p, std::uint32_t size, int count, std::vector<void*>& blocks) {
    blocks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto* b = static_cast<unsigned char*>(MemAllocPtr(p, size, 0));
        if (!b) return false;
        b[0] = 1;
        blocks.push_back(b);
    }
    return true;
}

TEST_F(PoolTest, MappingsStayFewWhateverThePagesHeld) {
    struct Case {
        const char* what;
        std::uint32_t size;
        int count;
        bool pagesGoBack;  // small pages stay while their pool lives
    } const cases[] = {
        {"32-byte blocks", 32, 500000, false},
        {"1 KB blocks", 1000, 20000, true},
        {"large blocks of 40 KB", 40000, 1000, true},
        {"large blocks of 64 KB", 65536, 1000, true},
    };
    for (const Case& c : cases) {
        const int before = vh_test_support::processMappings();
        MEMPOOL p = MemPoolInit(0);
        std::vector<void*> blocks;
        ASSERT_TRUE(fill(p, c.size, c.count, blocks)) << c.what;
        const std::uint64_t held = memtest::header(p)->bytesHeld;
        EXPECT_GE(held, 1000u * 16384) << c.what << ": a thousand pages, or the case shows nothing";
        EXPECT_LE(vh_test_support::processMappings() - before, kMostNewMappings) << c.what << ": " << held / 1024 << " KB held";
        const std::set<std::uintptr_t> everyOther = vh_test_support::everyOtherPage(blocks);
        for (void*& b : blocks)
            if (everyOther.count(vh_test_support::pageStart(b))) {
                EXPECT_EQ(MemFreePtr(b), 1);
                b = nullptr;
            }
        MemPoolShrink(p);
        if (c.pagesGoBack) {
            EXPECT_LT(memtest::header(p)->bytesHeld, held) << c.what;
        }
        EXPECT_LE(vh_test_support::processMappings() - before, kMostNewMappings) << c.what << " with holes";
        EXPECT_EQ(memtest::checkPool(p), "") << c.what;
        EXPECT_EQ(MemPoolFree(p), 1);
    }
    EXPECT_TRUE(memtest::ErrorRecorder::reports().empty());
}

// Freeing a pool's blocks one by one gives their pages back to the system, and every call that
// drops pages costs a TLB flush: were there one for each page, a program freeing gigabytes of
// blocks would spend nearly all its time there. The calls must stay a small share of the pages
// given back, at two counts, so that the work of a free cannot grow with the blocks.
TEST_F(PoolTest, FreeingManyBlocksDropsPagesInFewCalls) {
    struct Case {
        const char* what;
        std::uint32_t size;
        int count;
    } const cases[] = {
        {"1 KB blocks", 1000, 20000},
        {"1 KB blocks, twice as many", 1000, 40000},
        {"large blocks of 40 KB", 40000, 2000},
        {"large blocks of 40 KB, twice as many", 40000, 4000},
    };
    for (const Case& c : cases) {
        MEMPOOL p = MemPoolInit(0);
        std::vector<void*> blocks;
        ASSERT_TRUE(fill(p, c.size, c.count, blocks)) << c.what;
        const std::uint64_t held = memtest::header(p)->bytesHeld;
        platform::DropGivenPages();
        const std::uint64_t before = platform::PageDropCalls();
        for (void* b : blocks) EXPECT_EQ(MemFreePtr(b), 1);
        MemPoolShrink(p);
        platform::DropGivenPages();
        const std::uint64_t calls = platform::PageDropCalls() - before;
        const std::uint64_t pages = held / 16384;
        EXPECT_GE(pages, 1000u) << c.what << ": a thousand pages, or the case shows nothing";
        EXPECT_LE(calls, pages / 8) << c.what << ": " << pages << " pages of 16 KB given back";
        EXPECT_EQ(memtest::checkPool(p), "") << c.what;
        EXPECT_EQ(MemPoolFree(p), 1);
    }
    EXPECT_TRUE(memtest::ErrorRecorder::reports().empty());
}

TEST(SystemPagesMappings, SystemBlocksCommittedAndDecommittedInPartCostNoMappingEach) {
    constexpr int kBlocks = 2000;
    const int before = vh_test_support::processMappings();
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        // 16 KB committed of each 64 KB reservation; every third shrunk to 4 KB, every fifth grown
        // to 40 KB: committed and decommitted stretches alternate through the address space.
        void* b = _bri_sysAlloc(16384, 0);
        ASSERT_NE(b, nullptr) << i;
        static_cast<unsigned char*>(b)[0] = 1;
        if (i % 3 == 0) {
            ASSERT_EQ(_bri_sysReAlloc(b, 4096, 0), b);
        }
        if (i % 5 == 0) {
            ASSERT_EQ(_bri_sysReAlloc(b, 40000, 0), b);
        }
        blocks.push_back(b);
    }
    EXPECT_LE(vh_test_support::processMappings() - before, kMostNewMappings);
    for (std::size_t i = 0; i < blocks.size(); i += 2) EXPECT_EQ(_bri_sysFree(blocks[i]), 1);
    EXPECT_LE(vh_test_support::processMappings() - before, kMostNewMappings) << "with every other block given back";
    for (std::size_t i = 1; i < blocks.size(); i += 2) EXPECT_EQ(_bri_sysFree(blocks[i]), 1);
}

} // namespace
