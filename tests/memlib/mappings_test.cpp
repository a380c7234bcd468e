// A process's mappings do not grow with the pages the library holds: a pool of a thousand
// pages, of every kind, with every other page given back, costs a handful of mappings.
#include "tests/memlib/library.h"
#include "tests/support/mappings.h"

#include <set>
#include <vector>

namespace memlib_test {
namespace {

using MappingsTest = MemlibTest;

TEST_F(MappingsTest, MappingsStayFewWhateverThePagesHeld) {
    struct Case {
        const char* what;
        std::uint32_t size;
        int count;
    } const cases[] = {
        {"32-byte blocks", 32, 500000},
        {"1 KB blocks", 1000, 20000},
        {"large blocks of 40 KB", 40000, 1000},
        {"large blocks of 64 KB", 65536, 1000},
    };
    constexpr int kMostNewMappings = 64;
    for (const Case& c : cases) {
        const int before = vh_test_support::processMappings();
        MEMPOOL pool = m.MemPoolInit(0);
        std::vector<void*> blocks;
        blocks.reserve(c.count);
        for (int i = 0; i < c.count; ++i) {
            auto* b = static_cast<unsigned char*>(m.MemAllocPtr(pool, c.size, 0));
            ASSERT_NE(b, nullptr) << c.what << " " << i;
            b[0] = 1;
            blocks.push_back(b);
        }
        const std::uint32_t held = m.MemPoolSize(pool);
        EXPECT_GE(held, 1000u * 16384) << c.what << ": a thousand pages, or the case shows nothing";
        const int full = vh_test_support::processMappings();
        EXPECT_LE(full - before, kMostNewMappings) << c.what << ": " << held / 1024 << " KB held";
        // Every other 64 KB unit emptied: the pages given back leave holes between those in use.
        const std::set<std::uintptr_t> everyOther = vh_test_support::everyOtherPage(blocks);
        for (void*& b : blocks)
            if (everyOther.count(vh_test_support::pageStart(b))) {
                EXPECT_EQ(m.MemFreePtr(b), 1);
                b = nullptr;
            }
        m.MemPoolShrink(pool);
        EXPECT_LT(m.MemPoolSize(pool), held) << c.what;
        const int holed = vh_test_support::processMappings();
        EXPECT_LE(holed - before, kMostNewMappings) << c.what << " with holes";
        EXPECT_EQ(m.MemPoolCheck(pool), 1) << c.what;
        EXPECT_EQ(m.MemPoolFree(pool), 1);
    }
    EXPECT_TRUE(errors().empty());
}

} // namespace
} // namespace memlib_test
