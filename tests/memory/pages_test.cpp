// Pages: when they are made and given back (floor, shrink, large pages), pre-allocation, the
// ceiling, the descriptor supply, and addresses that are not in any page of ours.
#include "memory_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/mman.h>

namespace {

using memtest::ErrorRecorder;
using memtest::PoolTest;
using Codes = std::vector<std::uint32_t>;

// The count covers the pool's header as well as its pages, so an otherwise empty new pool already
// holds 4096 bytes. That is why 4096u appears in the sums of the tests below.
std::uint64_t held(MEMPOOL pool) { return memtest::header(pool)->bytesHeld; }

// An emptied medium page goes back only while the pool holds at least floor + one page.
TEST_F(PoolTest, EmptiedMediumPageIsKeptBelowTheFloor) {
    // With one medium page the pool holds 4096 + 16384 = 20480 bytes. A floor of 4096 needs 4096 +
    // 16384 = 20480 for a release, which is just met; a floor of 4097 needs 20481, so the page
    // stays.
    struct Case {
        std::uint32_t floor;
        bool released;
    } cases[] = {{0, true}, {4096, true}, {4097, false}, {0x40000, false}};
    for (const auto& c : cases) {
        // Each case has its own pool, since a page kept by one case would change the byte counts
        // of the next.
        MEMPOOL p = MemPoolInit(0);
        MemPoolSetFloor(p, c.floor);
        void* b = MemAllocPtr(p, 1000, 0);
        EXPECT_EQ(held(p), 4096u + 16384u);
        EXPECT_EQ(MemFreePtr(b), 1);
        EXPECT_EQ(held(p), c.released ? 4096u : 4096u + 16384u) << c.floor;
        // A ring is null when the pool has no page of that kind, so the release must also unlink
        // the page and not just lower the count.
        EXPECT_EQ(memtest::header(p)->rings[bramble::kMediumPage] == nullptr, c.released) << c.floor;
        EXPECT_EQ(memtest::checkPool(p), "");
        MemPoolFree(p);
    }
}

TEST_F(PoolTest, EmptiedFixedSizePageFollowsTheFloorToo) {
    // Under the default floor of 0x40000 a pool this small would keep its emptied page.
    MemPoolSetFloor(pool, 0);
    void* b = MemAllocFS(pool);
    EXPECT_EQ(held(pool), 4096u + 16384u);
    EXPECT_EQ(MemFreeFS(b), 1);
    EXPECT_EQ(held(pool), 4096u);
}

// A fixed-size page is empty at the free of its last block, whatever the order of the frees
// before it and wherever the lowest free block then stands: with the floor at 0 it goes back at
// that free and not before; kept under the floor, a shrink takes it. A page with one block left
// stays through a shrink.
TEST_F(PoolTest, FixedSizePageIsEmptyAtItsLastFreeInAnyOrder) {
    // The enum is unscoped so that std::to_string can take it; failure messages therefore show the
    // order as a number, 0 for Forward up to 4 for OddThenEven.
    enum Order { Forward, Backward, LowestLast, MiddleLast, OddThenEven };
    for (Order order : {Forward, Backward, LowestLast, MiddleLast, OddThenEven}) {
        for (bool floorZero : {true, false}) {
            const std::string what = std::to_string(order) + (floorZero ? " at floor 0" : " under the floor");
            MEMPOOL p = MemPoolInitFS(24, 0, 0);
            ASSERT_NE(p, nullptr);
            if (floorZero) MemPoolSetFloor(p, 0);
            // The first block is taken alone because its page tells how many blocks fill it.
            std::vector<void*> blocks{MemAllocFS(p)};
            bramble::PageHeader* page = memtest::pageOf(blocks[0]);
            const std::uint32_t count = bramble::FixedBlockCount(page);
            // With three blocks or more, the first, middle and last indices differ (0, 1 and 2 for
            // three), so the orders do not collapse into one another.
            ASSERT_GE(count, 3u);
            while (blocks.size() < count) blocks.push_back(MemAllocFS(p));
            // This block must open a second page, which shows the first is full. It stays in use
            // until the end, so a drop in the bytes held can only come from the first page.
            void* other = MemAllocFS(p);
            ASSERT_NE(memtest::pageOf(other), page) << what;
            const std::uint64_t full = held(p);
            // The size is copied now because the page header may be gone after the last free.
            const std::uint64_t pageBytes = page->bytes;

            std::vector<std::size_t> frees;
            for (std::size_t i = 0; i < count; ++i) frees.push_back(i);
            const std::size_t last = order == LowestLast ? 0 : order == MiddleLast ? count / 2 : count - 1;
            if (order == Backward) std::reverse(frees.begin(), frees.end());
            // The rotation moves index `last` to the end and keeps the others in order: with five
            // blocks and the middle one last, 0 1 2 3 4 becomes 0 1 3 4 2.
            if (order == LowestLast || order == MiddleLast) std::rotate(frees.begin() + last, frees.begin() + last + 1, frees.end());
            // Odd indices come first, each half in ascending order: five blocks give 1 3 0 2 4,
            // six give 1 3 5 0 2 4.
            if (order == OddThenEven) std::stable_partition(frees.begin(), frees.end(), [](std::size_t i) { return i % 2; });
            const std::size_t lastFreed = frees.back();
            frees.pop_back();
            // `last` does not describe these two orders: Backward ends at index 0, and OddThenEven
            // ends at the highest even index, which is count - 1 only when the count is odd.
            if (order != OddThenEven && order != Backward) {
                ASSERT_EQ(lastFreed, last) << what;
            }

            for (std::size_t i : frees) ASSERT_EQ(MemFreeFS(blocks[i]), 1) << what << " block " << i;
            EXPECT_EQ(held(p), full) << what;
            EXPECT_EQ(page->blocksInUse, 1u) << what;
            EXPECT_EQ(memtest::checkPool(p), "") << what;
            // Only at floor 0 does a result of 0 show that the remaining block holds the page;
            // under the default floor even an empty page would stay.
            if (floorZero) {
                EXPECT_EQ(MemPoolShrink(p), 0u) << what << ": a page with a block left stays";
            }

            ASSERT_EQ(MemFreeFS(blocks[lastFreed]), 1) << what;
            if (floorZero) {
                EXPECT_EQ(held(p), full - pageBytes) << what;
            } else {
                // The page is now empty but still counted, and lowering the floor alone does not
                // release it; the shrink does, and returns the bytes it gave back.
                EXPECT_EQ(held(p), full) << what;
                MemPoolSetFloor(p, 0);
                EXPECT_EQ(MemPoolShrink(p), pageBytes) << what;
            }
            EXPECT_EQ(memtest::checkPool(p), "") << what;
            EXPECT_EQ(MemFreeFS(other), 1) << what;
            EXPECT_EQ(MemPoolFree(p), 1) << what;
        }
    }
}

// The default floor is left in place on purpose. The pool holds 307200 bytes, less than the floor
// of 262144 plus this page, so the rule for medium pages would have kept it. The request of 300000
// is held as 303104 bytes, 74 units of 4096.
TEST_F(PoolTest, LargePagesGoBackWhateverTheFloor) {
    void* b = MemAllocPtr(pool, 300000, 0);
    EXPECT_EQ(held(pool), 4096u + 303104u);
    EXPECT_EQ(MemFreePtr(b), 1);
    EXPECT_EQ(held(pool), 4096u);
}

// Ten bytes is under the small block limit of 256, so the block comes from a small page, which
// takes 65536 bytes. Even at floor 0 neither the free nor the shrink gives it back.
TEST_F(PoolTest, SmallPagesStayUntilThePoolGoes) {
    MemPoolSetFloor(pool, 0);
    void* b = MemAllocPtr(pool, 10, 0);
    EXPECT_EQ(MemFreePtr(b), 1);
    EXPECT_EQ(MemPoolShrink(pool), 0u);
    EXPECT_EQ(held(pool), 4096u + 65536u);
}

// Eight blocks at three to a page make three medium pages, and `keep` adds a small page that a
// shrink cannot take. The total of 118784 bytes is under the default floor of 262144, so the frees
// release nothing.
TEST_F(PoolTest, ShrinkReturnsEmptyPagesDownToTheFloor) {
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(MemAllocPtr(pool, 4096, 0));  // 3 per page
    void* keep = MemAllocPtr(pool, 10, 0);
    for (void* b : blocks) MemFreePtr(b);
    const auto before = held(pool);
    EXPECT_EQ(before, 4096u + 3 * 16384u + 65536u) << "all kept: the pool is under the default floor";
    // The new floor is 86016. The shrink goes from 118784 to 102400 and then to 86016, and stops
    // there because another page would take the pool below the floor.
    MemPoolSetFloor(pool, 4096 + 65536 + 16384);
    EXPECT_EQ(MemPoolShrink(pool), 2 * 16384u) << "the floor keeps the last page";
    EXPECT_EQ(held(pool), before - 2 * 16384);
    MemPoolSetFloor(pool, 0);
    EXPECT_EQ(MemPoolShrink(pool), 16384u);
    EXPECT_EQ(MemPoolShrink(pool), 0u);
    MemFreePtr(keep);
}

// Requests are in bytes and are rounded up to whole pages: 40000 needs three pages of 16384, 1
// needs one and 16385 needs two. With the page of `first` that makes the seven counted below.
TEST_F(PoolTest, PreAllocationAddsPagesAndKeepsTheCurrentOne) {
    void* first = MemAllocPtr(pool, 1000, 0);
    bramble::PageDescriptor* current = memtest::header(pool)->rings[bramble::kMediumPage];
    EXPECT_EQ(MemPoolPreAllocate(pool, 40000, MEM_MEDIUM), 3 * 16384u);
    // The ring must still start at the page in use, so the added pages wait behind it.
    EXPECT_EQ(memtest::header(pool)->rings[bramble::kMediumPage], current);
    EXPECT_EQ(MemPoolPreAllocate(pool, 1, MEM_MEDIUM_SECOND), 16384u);
    EXPECT_EQ(MemPoolPreAllocate(pool, 16385, MEM_FS), 2 * 16384u);
    EXPECT_EQ(held(pool), 4096u + 7 * 16384u);
    EXPECT_EQ(MemPoolPreAllocate(pool, 100, 3), 0xFFFFFFFFu) << "no such kind";
    EXPECT_EQ(MemPoolPreAllocate(pool, 0, MEM_MEDIUM), 0u);
    ASSERT_EQ(MemPoolSetBlockSizeFS(pool, 0), 0) << "fixed pages exist";
    // A pool with fixed block size 0 cannot lay out fixed pages. This is the only failure here
    // that is reported; the unknown kind and the refused block size leave no code.
    MEMPOOL none = MemPoolInitFS(0, 0, 0);
    EXPECT_EQ(MemPoolPreAllocate(none, 100, MEM_FS), 0xFFFFFFFFu);
    EXPECT_EQ(ErrorRecorder::codes(), Codes{MEM_ALLOC_ZERO});
    MemPoolFree(none);
    MemFreePtr(first);
}

TEST_F(PoolTest, TheCeilingStopsEveryNewPage) {
    // The floor has to come down first: a ceiling of 86016 is below the default floor of 262144
    // and would be refused.
    MemPoolSetFloor(pool, 0);
    // The ceiling leaves room for exactly the header, one medium page and one small page, which
    // the allocations below use up.
    ASSERT_NE(MemPoolSetCeiling(pool, 4096 + 16384 + 65536), 0xFFFFFFFFu);
    std::vector<void*> medium;
    for (int i = 0; i < 4; ++i) medium.push_back(MemAllocPtr(pool, 4000, 0));  // fills one page
    void* s = MemAllocPtr(pool, 100, 0);
    ASSERT_NE(s, nullptr);
    for (void* m : medium) ASSERT_NE(m, nullptr);
    EXPECT_EQ(MemAllocPtr(pool, 10000, 0), nullptr) << "a large page";
    EXPECT_EQ(MemAllocPtr(pool, 4000, 0), nullptr) << "a second medium page (and no large one either)";
    EXPECT_EQ(MemAllocFS(pool), nullptr);
    const Codes codes = ErrorRecorder::codes();
    ASSERT_FALSE(codes.empty());
    // The number of reports is left open; what matters is that each one names the ceiling as the
    // cause.
    for (auto code : codes) EXPECT_EQ(code, MEM_EXCEEDED_CEILING);
    EXPECT_EQ(held(pool), 4096u + 16384u + 65536u);
    for (void* m : medium) MemFreePtr(m);
    MemFreePtr(s);
}

// At 5000 bytes a block is over the medium limit of 4096, so each one gets a large page, and each
// page needs a descriptor.
TEST_F(PoolTest, ManyPagesGrowTheDescriptorSupply) {
    std::vector<void*> blocks;
    for (int i = 0; i < 600; ++i) {
        void* b = MemAllocPtr(pool, 5000, 0);
        ASSERT_NE(b, nullptr) << i;
        blocks.push_back(b);
    }
    EXPECT_GT(memtest::header(pool)->headerBytes, 4096u) << "the header's block grew in place";
    EXPECT_EQ(memtest::checkPool(pool), "");
    for (void* b : blocks) ASSERT_EQ(MemFreePtr(b), 1);
    // All the large pages are gone, but the grown header keeps its size and still counts as held.
    EXPECT_EQ(held(pool), memtest::header(pool)->headerBytes + 0u);
    std::vector<void*> more;
    for (int i = 0; i < 5000; ++i) more.push_back(MemAllocPtr(pool, 5000, 0));
    EXPECT_NE(memtest::header(pool)->descriptorBlocks, nullptr) << "then came descriptor blocks";
    EXPECT_EQ(memtest::checkPool(pool), "");
    for (void* b : more) ASSERT_EQ(MemFreePtr(b), 1);
}

// Addresses that no pool gave: reported as bad pointers, nothing read behind them.
TEST_F(PoolTest, ForeignAddressesAreReportedAsBadPointers) {
    void* heap = std::malloc(100);
    int local = 0;
    static int global = 0;
    // Address space that faults on any access: nothing may be read behind these addresses.
    void* unmapped = mmap(nullptr, 0x20000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unmapped, MAP_FAILED);
    // A real block, so that an address 64 KB past its start can be tried too: that is well beyond
    // the end of a 20000-byte block's page.
    void* block = MemAllocPtr(pool, 20000, 0);
    // The list covers the heap, the stack, static data, inaccessible address space at its start
    // and in its second 64 KB, both ends of the address range, a pool's own header, and the space
    // past a real block.
    void* addresses[] = {heap, &local, &global, unmapped, static_cast<char*>(unmapped) + 0x10010,
                         reinterpret_cast<void*>(std::uintptr_t{0x10}), reinterpret_cast<void*>(~std::uintptr_t{0xF}),
                         pool, static_cast<char*>(block) + 0x10000};
    for (void* a : addresses) {
        ErrorRecorder::clear();
        EXPECT_EQ(MemFreePtr(a), 0) << a;
        EXPECT_EQ(MemSizePtr(a), 0xFFFFFFFFu) << a;
        EXPECT_EQ(MemReAllocPtr(a, 10, 0), nullptr) << a;
        EXPECT_EQ(MemFreeFS(a), 0) << a;
        // Four calls must give exactly four reports, one each, with a null pool because no pool
        // can be found from such an address.
        const auto reports = ErrorRecorder::reports();
        ASSERT_EQ(reports.size(), 4u) << a;
        for (const auto& r : reports) {
            EXPECT_EQ(r.code, MEM_BAD_POINTER) << a;
            EXPECT_EQ(r.pool, nullptr) << a;
        }
    }
    std::free(heap);
    munmap(unmapped, 0x20000);
    MemFreePtr(block);
}

} // namespace
