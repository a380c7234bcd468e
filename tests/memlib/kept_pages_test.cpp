// Reservations a pool keeps after giving pages up: reused for its next pages, bounded, given
// back to the system by shrink and by freeing the pool, invisible in sizes and error reports; and
// large blocks that grow where they lie.
#include "tests/memlib/library.h"

#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace memlib_test {
namespace {

using KeptPagesTest = MemlibTest;

void* pageOf(const void* p) { return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{0xFFFF}); }

// True while the page's first 4 KB hold memory: a kept reservation's are committed and written;
// one given back to the system holds none (its address space may serve a later reservation).
bool mapped(void* page) {
    unsigned char v = 0;
    return mincore(page, 4096, &v) == 0 && (v & 1) != 0;
}

// The library keeps the pages of pools that have ended for the next pools, until a shrink of any
// pool gives them back to the system.
void giveEndedPoolsBack(const Api& m) {
    MEMPOOL other = m.MemPoolInit(0);
    m.MemPoolShrink(other);
    m.MemPoolFree(other);
}

TEST_F(KeptPagesTest, ALargeBlockThatComesAndGoesReusesItsReservation) {
    MEMPOOL pool = m.MemPoolInit(0);
    void* a = m.MemAllocPtr(pool, 6000, 0);
    void* page = pageOf(a);
    m.MemFreePtr(a);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u) << "kept memory is not held by the pool";
    EXPECT_TRUE(mapped(page));
    void* b = m.MemAllocPtr(pool, 7000, 0);
    EXPECT_EQ(pageOf(b), page);
    EXPECT_EQ(m.MemSizePtr(b), 8192u - 28);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u + 8192u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    m.MemFreePtr(b);
    m.MemPoolFree(pool);
    EXPECT_TRUE(mapped(page)) << "an ended pool's reservations are kept for the next pools";
    giveEndedPoolsBack(m);
    EXPECT_FALSE(mapped(page)) << "a shrink gives them back";
    EXPECT_TRUE(errors().empty());
}

// A pool that ends leaves its pages to the library, which keeps them for the next pool's pages
// instead of unmapping each: the ended pool and pointers into it are refused as before, the next
// pool's pages are those pages, cleared where zero-filled memory is asked for, and sound.
TEST_F(KeptPagesTest, AnEndedPoolsPagesServeTheNextPool) {
    MEMPOOL first = m.MemPoolInit(0);
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i) {
        void* b = m.MemAllocPtr(first, 1000, 0);
        std::memset(b, 0x5C, 1000);
        blocks.push_back(b);
    }
    std::set<void*> pages;
    for (void* b : blocks) pages.insert(pageOf(b));
    m.MemPoolFree(first);
    for (void* p : pages) EXPECT_TRUE(mapped(p)) << "kept, not unmapped";
    EXPECT_EQ(m.MemFreePtr(blocks[0]), 0);
    EXPECT_EQ(m.MemPoolSize(first), MEM_FAILED);
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{MEM_BAD_POINTER, MEM_BAD_MEM_POOL}));
    clearErrors();

    MEMPOOL next = m.MemPoolInit(0);
    std::set<void*> reused;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        auto* b = static_cast<unsigned char*>(m.MemAllocPtr(next, 1000, ALLOC_ZERO_FILL));
        ASSERT_NE(b, nullptr);
        std::uint32_t dirty = 0;
        for (int k = 0; k < 1000; ++k) dirty += b[k] != 0;
        ASSERT_EQ(dirty, 0u) << i;
        if (pages.count(pageOf(b))) reused.insert(pageOf(b));
    }
    EXPECT_EQ(reused, pages) << "the next pool's pages are the ended pool's";
    EXPECT_EQ(m.MemPoolCheck(next), 1);
    EXPECT_EQ(m.MemPoolSize(next), 4096u + 16384u * pages.size());
    m.MemPoolFree(next);
    giveEndedPoolsBack(m);
    for (void* p : pages) EXPECT_FALSE(mapped(p)) << "a shrink gives them back";
    EXPECT_TRUE(errors().empty());
}

TEST_F(KeptPagesTest, ShrinkGivesKeptReservationsBack) {
    MEMPOOL pool = m.MemPoolInit(0);
    std::vector<void*> pages;
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(m.MemAllocPtr(pool, 20000, 0));
    for (void* b : blocks) {
        pages.push_back(pageOf(b));
        m.MemFreePtr(b);
    }
    for (void* p : pages) EXPECT_TRUE(mapped(p));
    // Nothing the pool holds went away: the result counts the size held only.
    EXPECT_EQ(m.MemPoolShrink(pool), 0u);
    for (void* p : pages) EXPECT_FALSE(mapped(p));
    EXPECT_EQ(m.MemPoolSize(pool), 4096u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    // Emptied, the set keeps and reuses again.
    void* again = m.MemAllocPtr(pool, 20000, 0);
    void* page = pageOf(again);
    m.MemFreePtr(again);
    EXPECT_TRUE(mapped(page));
    again = m.MemAllocPtr(pool, 20000, 0);
    EXPECT_EQ(pageOf(again), page);
    m.MemFreePtr(again);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    m.MemPoolFree(pool);
    EXPECT_TRUE(errors().empty());
}

TEST_F(KeptPagesTest, TheKeptSetIsBounded) {
    // Made first, so that nothing of it lies where the pages below are.
    MEMPOOL quiet = m.MemPoolInit(0);
    MEMPOOL pool = m.MemPoolInit(0);
    std::vector<void*> blocks;
    for (int i = 0; i < 1200; ++i) blocks.push_back(m.MemAllocPtr(pool, 5000, 0));
    std::vector<void*> pages;
    for (void* b : blocks) pages.push_back(pageOf(b));
    for (void* b : blocks) m.MemFreePtr(b);
    // Pages given back to the system go in batches: a shrink of any pool sends those waiting.
    m.MemPoolShrink(quiet);
    int stillMapped = 0;
    for (void* p : pages) stillMapped += mapped(p) ? 1 : 0;
    EXPECT_GT(stillMapped, 0);
    EXPECT_LE(stillMapped, 1024);
    // The newest are the ones kept.
    EXPECT_TRUE(mapped(pages.back()));
    EXPECT_FALSE(mapped(pages.front()));
    // Taken again, every kept reservation serves a block; kept once more, they serve the next
    // round the same way, as the set's records are given up and taken again.
    std::set<void*> kept;
    for (void* p : pages)
        if (mapped(p)) kept.insert(p);
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> again;
        for (std::size_t i = 0; i < kept.size(); ++i) again.push_back(m.MemAllocPtr(pool, 5000, 0));
        std::set<void*> served;
        for (void* b : again) served.insert(pageOf(b));
        EXPECT_EQ(served, kept) << round;
        for (void* b : again) m.MemFreePtr(b);
    }
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    m.MemPoolFree(pool);
    m.MemPoolFree(quiet);
}

TEST_F(KeptPagesTest, AKeptPageIsNoLongerABlock) {
    MEMPOOL pool = m.MemPoolInit(0);
    void* large = m.MemAllocPtr(pool, 9000, 0);
    void* medium = m.MemAllocPtr(pool, 100, 0);
    m.MemFreePtr(large);
    m.MemFreePtr(medium); // its page falls empty and is kept
    clearErrors();
    EXPECT_EQ(m.MemCheckPtr(nullptr, large), 0);
    EXPECT_EQ(m.MemCheckPtr(nullptr, medium), 0);
    EXPECT_EQ(m.MemSizePtr(large), MEM_FAILED);
    EXPECT_EQ(m.MemFreePtr(medium), 0);
    EXPECT_EQ(m.MemReAllocPtr(large, 20000, 0), nullptr);
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{MEM_BAD_POINTER, MEM_BAD_POINTER, MEM_BAD_POINTER,
                                                   MEM_BAD_POINTER, MEM_BAD_POINTER}));
    EXPECT_EQ(m.MemPoolCount(pool), 0u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    m.MemPoolFree(pool);
}

TEST_F(KeptPagesTest, ReusedPagesAreClearedWhenZeroFillIsAsked) {
    MEMPOOL pool = m.MemPoolInit(0);
    auto* dirty = static_cast<unsigned char*>(m.MemAllocPtr(pool, 30000, 0));
    std::memset(dirty, 0xAB, 30000);
    m.MemFreePtr(dirty);
    auto* clean = static_cast<unsigned char*>(m.MemAllocPtr(pool, 20000, ALLOC_ZERO_FILL));
    ASSERT_EQ(pageOf(clean), pageOf(dirty));
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(clean[i], 0) << i;
    // Growing in place over the pages that the earlier block wrote clears them too.
    auto* grown = static_cast<unsigned char*>(m.MemReAllocPtr(clean, 40000, ALLOC_ZERO_FILL | RESIZE_IN_PLACE_ONLY));
    ASSERT_EQ(grown, clean);
    for (std::uint32_t i = 0; i < m.MemSizePtr(grown); ++i) ASSERT_EQ(grown[i], 0) << i;
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    m.MemPoolFree(pool);
}

TEST_F(KeptPagesTest, LargeBlocksGrowInPlaceAndKeepTheirContents) {
    MEMPOOL pool = m.MemPoolInit(0);
    void* p = m.MemAllocPtr(pool, 100000, 0);
    fill(p, 100000, 5);
    // Twice the size fits the block's reservation.
    void* q = m.MemReAllocPtr(p, 200000, RESIZE_IN_PLACE_ONLY);
    ASSERT_EQ(q, p);
    EXPECT_TRUE(holds(q, 100000, 5));
    EXPECT_EQ(m.MemPoolSize(pool), 4096u + 200704u);
    // Growing on by steps moves it now and then, never losing what it holds.
    void* r = q;
    for (std::uint32_t size = 250000; size <= 2000000; size += 250000) {
        r = m.MemReAllocPtr(r, size, 0);
        ASSERT_NE(r, nullptr) << size;
        ASSERT_TRUE(holds(r, 100000, 5)) << size;
    }
    EXPECT_EQ(m.MemPoolCount(pool), 1u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    m.MemFreePtr(r);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u);
    m.MemPoolFree(pool);
}

TEST_F(KeptPagesTest, PagesALargeBlockShrankFromReadZeroWhenItGrowsOverThemAgain) {
    for (std::uint32_t flags : {0u, std::uint32_t{ALLOC_ZERO_FILL}}) {
        SCOPED_TRACE(flags);
        MEMPOOL pool = m.MemPoolInit(0);
        auto* p = static_cast<unsigned char*>(m.MemAllocPtr(pool, 20000, 0));
        std::memset(p, 0xAB, 20000);
        ASSERT_EQ(m.MemReAllocPtr(p, 6000, RESIZE_IN_PLACE_ONLY), p);
        const std::uint32_t small = m.MemSizePtr(p);
        EXPECT_LT(small, 20000u);
        EXPECT_EQ(m.MemPoolSize(pool), 4096u + small + 28);
        ASSERT_EQ(m.MemReAllocPtr(p, 20000, flags | RESIZE_IN_PLACE_ONLY), p);
        EXPECT_EQ(m.MemPoolSize(pool), 4096u + m.MemSizePtr(p) + 28);
        for (std::uint32_t i = small; i < m.MemSizePtr(p); ++i) ASSERT_EQ(p[i], 0) << i;
        for (std::uint32_t i = 0; i < 6000; ++i) ASSERT_EQ(p[i], 0xAB) << i;
        EXPECT_EQ(m.MemPoolCheck(pool), 1);
        m.MemPoolFree(pool);
    }
    EXPECT_TRUE(errors().empty());
}

// A kept reservation taken for a larger block than it held before, then kept again and taken for
// a smaller one: what the larger block wrote past the smaller one's size must not show through
// when the smaller one grows over it.
TEST_F(KeptPagesTest, AReservationReusedAtSeveralSizesReadsZeroWhereABlockGrows) {
    for (std::uint32_t flags : {0u, std::uint32_t{ALLOC_ZERO_FILL}}) {
        SCOPED_TRACE(flags);
        MEMPOOL pool = m.MemPoolInit(0);
        void* first = m.MemAllocPtr(pool, 6000, 0);
        m.MemFreePtr(first);
        auto* wide = static_cast<unsigned char*>(m.MemAllocPtr(pool, 40000, 0));
        ASSERT_EQ(pageOf(wide), pageOf(first));
        std::memset(wide, 0xCD, m.MemSizePtr(wide));
        m.MemFreePtr(wide);
        auto* p = static_cast<unsigned char*>(m.MemAllocPtr(pool, 10000, 0));
        ASSERT_EQ(pageOf(p), pageOf(first));
        const std::uint32_t small = m.MemSizePtr(p);
        EXPECT_EQ(m.MemPoolSize(pool), 4096u + small + 28);
        ASSERT_EQ(m.MemReAllocPtr(p, 60000, flags | RESIZE_IN_PLACE_ONLY), p);
        EXPECT_EQ(m.MemPoolSize(pool), 4096u + m.MemSizePtr(p) + 28);
        std::uint32_t dirty = 0;
        for (std::uint32_t i = small; i < m.MemSizePtr(p); ++i) dirty += p[i] != 0;
        EXPECT_EQ(dirty, 0u);
        EXPECT_EQ(m.MemPoolCheck(pool), 1);
        m.MemFreePtr(p);
        m.MemPoolFree(pool);
        giveEndedPoolsBack(m);
        EXPECT_FALSE(mapped(pageOf(first)));
    }
    EXPECT_TRUE(errors().empty());
}


// A pool whose large blocks come and go keeps as much as it has had at once, past the bound of a
// pool with little traffic, but never more than the cap; shrink and free still give it all back.
TEST_F(KeptPagesTest, TheKeptBytesFollowThePoolsPeakUpToTheCap) {
    struct Case {
        int blocks;
        int fewestKept;
        int mostKept;
    };
    // Each block commits 1 MB and a little, so the 16 MB of a quiet pool keeps 15 of them and the
    // 128 MB cap at most 127.
    for (const Case c : {Case{40, 40, 40}, Case{200, 100, 127}}) {
        SCOPED_TRACE(c.blocks);
        MEMPOOL quiet = m.MemPoolInit(0);
        MEMPOOL pool = m.MemPoolInit(0);
        std::vector<void*> blocks;
        for (int i = 0; i < c.blocks; ++i) blocks.push_back(m.MemAllocPtr(pool, 1u << 20, 0));
        std::vector<void*> pages;
        for (void* b : blocks) pages.push_back(pageOf(b));
        for (void* b : blocks) m.MemFreePtr(b);
        // Pages given back to the system go in batches: a shrink of any pool sends those waiting.
        m.MemPoolShrink(quiet);
        int kept = 0;
        for (void* p : pages) kept += mapped(p) ? 1 : 0;
        EXPECT_GE(kept, c.fewestKept);
        EXPECT_LE(kept, c.mostKept);
        EXPECT_TRUE(mapped(pages.back())) << "the newest are the ones kept";
        // Taken again, the kept reservations serve the same blocks.
        for (int i = 0; i < kept; ++i) {
            void* b = m.MemAllocPtr(pool, 1u << 20, ALLOC_ZERO_FILL);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(mapped(pageOf(b)));
            blocks[static_cast<std::size_t>(i)] = b;
        }
        EXPECT_EQ(m.MemPoolCheck(pool), 1);
        for (int i = 0; i < kept; ++i) m.MemFreePtr(blocks[static_cast<std::size_t>(i)]);
        EXPECT_EQ(m.MemPoolShrink(pool), 0u);
        for (void* p : pages) EXPECT_FALSE(mapped(p));
        m.MemPoolFree(pool);
        m.MemPoolFree(quiet);
    }
    EXPECT_TRUE(errors().empty());
}

// A kept reservation is found by its size, and one larger than a request serves it when none of
// the request's own size is kept, among sizes that have lists of their own and the largest, which
// share one: the block reads zero where asked, grows in place over what the earlier block wrote
// reading zero there too, and the pool stays sound.
TEST_F(KeptPagesTest, AKeptReservationOfAnotherSizeServesARequestSoundly) {
    struct Case {
        std::uint32_t earlier;
        std::uint32_t later;
    };
    for (const Case c : {Case{150000, 70000}, Case{300000, 150000}, Case{700000, 400000}, Case{1000000, 800000}, Case{3000000, 1600000}}) {
        SCOPED_TRACE(c.earlier);
        MEMPOOL pool = m.MemPoolInit(0);
        // Kept reservations of one granule, older and newer, too small to be taken instead.
        void* small = m.MemAllocPtr(pool, 5000, 0);
        auto* dirty = static_cast<unsigned char*>(m.MemAllocPtr(pool, c.earlier, 0));
        void* smaller = m.MemAllocPtr(pool, 20000, 0);
        std::memset(dirty, 0xAB, m.MemSizePtr(dirty));
        m.MemFreePtr(small);
        m.MemFreePtr(dirty);
        m.MemFreePtr(smaller);
        auto* clean = static_cast<unsigned char*>(m.MemAllocPtr(pool, c.later, ALLOC_ZERO_FILL));
        ASSERT_EQ(pageOf(clean), pageOf(dirty));
        const std::uint32_t size = m.MemSizePtr(clean);
        std::uint32_t nonzero = 0;
        for (std::uint32_t i = 0; i < size; ++i) nonzero += clean[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        ASSERT_EQ(m.MemReAllocPtr(clean, c.earlier, RESIZE_IN_PLACE_ONLY), clean);
        for (std::uint32_t i = size; i < m.MemSizePtr(clean); ++i) nonzero += clean[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        EXPECT_EQ(m.MemPoolSize(pool), 4096u + m.MemSizePtr(clean) + 28);
        EXPECT_EQ(m.MemPoolCheck(pool), 1);
        // The other sizes are still kept, and taken by requests of their own sizes.
        EXPECT_EQ(pageOf(m.MemAllocPtr(pool, 20000, 0)), pageOf(smaller));
        EXPECT_EQ(pageOf(m.MemAllocPtr(pool, 5000, 0)), pageOf(small));
        EXPECT_EQ(m.MemPoolCheck(pool), 1);
        m.MemPoolFree(pool);
        giveEndedPoolsBack(m);
        EXPECT_FALSE(mapped(pageOf(dirty)));
    }
    EXPECT_TRUE(errors().empty());
}


// Threads on pools of their own, whose reservations lie side by side, grow, shrink, keep and
// reuse large blocks at once: each block keeps what it holds through every resize and reads zero
// where it grew, and a freed block's reservation, kept, is refused as a pointer.
TEST_F(KeptPagesTest, ThreadsResizingLargeBlocksOfTheirOwnPoolsAtOnceKeepEveryBlockSound) {
    constexpr int kThreads = 4;
    MEMPOOL pools[kThreads];
    for (MEMPOOL& p : pools) p = m.MemPoolInit(POOL_SERIALIZED);
    std::atomic<int> bad{0};
    std::vector<void*> freed[kThreads];
    auto work = [&](int t) {
        std::mt19937 rng(static_cast<unsigned>(31 + t));
        struct Live {
            unsigned char* p = nullptr;
            std::uint32_t size = 0;
            std::uint32_t seed = 0;
        };
        std::vector<Live> live(64);
        for (int i = 0; i < 6000; ++i) {
            Live& b = live[rng() % live.size()];
            const std::uint32_t size = 4100 + rng() % 60000;
            const auto seed = static_cast<std::uint32_t>(t * 100000 + i);
            if (!b.p) {
                b.p = static_cast<unsigned char*>(m.MemAllocPtr(pools[t], size, 0));
                if (!b.p) {
                    ++bad;
                    continue;
                }
                b.size = size;
                b.seed = seed;
                fill(b.p, size, seed);
            } else if (rng() % 3) {
                const std::uint32_t flags = rng() % 2 ? RESIZE_IN_PLACE_ONLY : 0;
                const std::uint32_t before = m.MemSizePtr(b.p);
                auto* q = static_cast<unsigned char*>(m.MemReAllocPtr(b.p, size, flags));
                if (!q) {
                    // Only a resize in place may be refused, and it leaves the block as it was.
                    if (!(flags & RESIZE_IN_PLACE_ONLY) || !holds(b.p, b.size, b.seed)) ++bad;
                    continue;
                }
                if (!holds(q, std::min(b.size, size), b.seed)) ++bad;
                for (std::uint32_t k = before; k < size; k += 97)
                    if (q[k] != 0) ++bad;
                b.p = q;
                b.size = size;
                fill(b.p, size, b.seed);
            } else {
                if (m.MemFreePtr(b.p) != 1) ++bad;
                freed[t].push_back(b.p);
                b.p = nullptr;
            }
        }
        for (Live& b : live)
            if (b.p) m.MemFreePtr(b.p);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_TRUE(errors().empty());
    // Every block is free now, most of their reservations kept: none is taken for a block.
    int staleAccepted = 0;
    for (const auto& list : freed)
        for (std::size_t i = 0; i < list.size(); i += 7) staleAccepted += m.MemSizePtr(list[i]) != MEM_FAILED;
    EXPECT_EQ(staleAccepted, 0);
    for (MEMPOOL p : pools) {
        EXPECT_EQ(m.MemPoolCount(p), 0u);
        EXPECT_EQ(m.MemPoolCheck(p), 1);
        EXPECT_EQ(m.MemPoolSize(p), 4096u);
        m.MemPoolFree(p);
    }
    for (const Reported& r : errors()) EXPECT_EQ(r.code, MEM_BAD_POINTER);
}

} // namespace
} // namespace memlib_test
