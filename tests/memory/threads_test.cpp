// Pools that several threads reach: serialised pools and the default pool.
#include "memory_test_support.h"

#include "memory/thread_cache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <latch>
#include <random>
#include <thread>

namespace {

using memtest::ErrorRecorder;
using memtest::PoolTest;

// Each thread allocates, stamps, checks and frees blocks of every kind in one pool.
void churn(MEMPOOL pool, unsigned seed, std::atomic<int>* failures) {
    std::mt19937 rng(seed);
    std::vector<std::pair<unsigned char*, unsigned char>> mine;
    for (int i = 0; i < 4000; ++i) {
        if (mine.size() < 64 && (mine.empty() || rng() % 2)) {
            static const std::uint32_t sizes[] = {1, 24, 100, 256, 300, 2000, 4096, 9000, 70000};
            const std::uint32_t size = sizes[rng() % 9];
            auto* p = static_cast<unsigned char*>(pool ? MemAllocPtr(pool, size, 0) : MemMalloc(size));
            if (!p) {
                ++*failures;
                continue;
            }
            const auto tag = static_cast<unsigned char>(rng());
            p[0] = tag;
            p[size - 1] = tag;
            mine.emplace_back(p, tag);
        } else {
            const std::size_t k = rng() % mine.size();
            auto [p, tag] = mine[k];
            if (p[0] != tag) ++*failures;
            if (rng() % 4 == 0) {
                p = static_cast<unsigned char*>(pool ? MemReAllocPtr(p, 5000, 0) : MemRealloc(p, 5000));
                if (!p || p[0] != tag) ++*failures;
            }
            if (pool) {
                if (MemFreePtr(p) != 1) ++*failures;
            } else {
                MemFree(p);
            }
            mine[k] = mine.back();
            mine.pop_back();
        }
    }
    for (auto& [p, tag] : mine) MemFreePtr(p);
}

TEST_F(PoolTest, SerialisedPoolTakesThreadsOneAtATime) {
    MEMPOOL s = MemPoolInit(MEM_POOL_SERIALIZE);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(churn, s, t + 1, &failures);
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(memtest::checkPool(s), "");
    EXPECT_EQ(memtest::header(s)->lockDepth, 0u);
    EXPECT_EQ(MemPoolFree(s), 1);
}

// Fixed-size blocks of a serialised pool, taken and given back by several threads at once: each
// block is handed to one thread at a time, and the pool stays sound.
TEST_F(PoolTest, SerialisedPoolHandsFixedSizeBlocksToThreadsOneAtATime) {
    MEMPOOL s = MemPoolInitFS(32, 0, MEM_POOL_SERIALIZE);
    ASSERT_NE(s, nullptr);
    std::atomic<int> failures{0};
    std::latch start(4);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::uint32_t*> mine;
            start.arrive_and_wait();
            for (std::uint32_t i = 0; i < 50000; ++i) {
                if (mine.size() < 200 && (i % 3 != 2)) {
                    auto* p = static_cast<std::uint32_t*>(MemAllocFS(s));
                    if (!p) {
                        ++failures;
                        continue;
                    }
                    for (int k = 0; k < 8; ++k) p[k] = t * 1000003u + i;
                    mine.push_back(p);
                } else if (!mine.empty()) {
                    std::uint32_t* p = mine[i % mine.size()];
                    const std::uint32_t stamp = p[0];
                    for (int k = 1; k < 8; ++k)
                        if (p[k] != stamp) ++failures;
                    if (stamp / 1000003u != t) ++failures;
                    if (MemFreeFS(p) != 1) ++failures;
                    mine[i % mine.size()] = mine.back();
                    mine.pop_back();
                }
            }
            for (std::uint32_t* p : mine) {
                if (p[0] / 1000003u != t) ++failures;
                if (MemFreeFS(p) != 1) ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(memtest::checkPool(s), "");
    EXPECT_EQ(memtest::header(s)->lockDepth, 0u);
    EXPECT_EQ(MemPoolFree(s), 1);
}

TEST_F(PoolTest, DefaultPoolIsSafeFromManyThreads) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(churn, nullptr, t + 10, &failures);
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// A single thread leaves a serialised pool's lock alone; blocks it took that way are the pool's
// as any others once more threads come.
TEST_F(PoolTest, SerialisedPoolStaysSoundWhenMoreThreadsCome) {
    MEMPOOL s = MemPoolInit(MEM_POOL_SERIALIZE);
    std::vector<void*> early;
    for (int i = 0; i < 300; ++i) early.push_back(MemAllocPtr(s, static_cast<std::uint32_t>(i * 13 % 3000 + 1), 0));
    for (std::size_t i = 0; i < early.size(); i += 3) EXPECT_EQ(MemFreePtr(early[i]), 1);
    EXPECT_EQ(memtest::checkPool(s), "");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t) threads.emplace_back(churn, s, t + 20, &failures);
    EXPECT_FALSE(platform::OnlyThread());
    for (std::size_t i = 1; i < early.size(); ++i) {
        if (i % 3 != 0 && MemFreePtr(early[i]) != 1) ++failures;
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(memtest::checkPool(s), "");
    EXPECT_EQ(memtest::header(s)->lockDepth, 0u);
    EXPECT_EQ(MemPoolFree(s), 1);
}

TEST_F(PoolTest, LockedPoolHoldsOtherThreadsBack) {
    MEMPOOL s = MemPoolInit(MEM_POOL_SERIALIZE);
    ASSERT_EQ(MemPoolLock(s), 1);
    std::atomic<bool> done{false};
    std::thread other([&] {
        void* p = MemAllocPtr(s, 64, 0);
        MemFreePtr(p);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load()) << "the other thread got in while the pool was locked";
    EXPECT_EQ(MemPoolUnlock(s), 1);
    other.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(MemPoolFree(s), 1);
}

TEST_F(PoolTest, OnlyTheHolderCanUnlock) {
    MEMPOOL s = MemPoolInit(MEM_POOL_SERIALIZE);
    ASSERT_EQ(MemPoolLock(s), 1);
    int fromOther = -1;
    std::thread([&] { fromOther = MemPoolUnlock(s); }).join();
    EXPECT_EQ(fromOther, 0);
    EXPECT_EQ(MemPoolUnlock(s), 1);
    EXPECT_EQ(MemPoolFree(s), 1);
}

// With more than one thread, each thread keeps small and medium blocks of the default pool that
// it freed. A block in a cache is still a freed block to every call, from any thread; a block
// taken back from the cache is an ordinary block again; the pool check holds throughout.
TEST_F(PoolTest, ThreadCacheReportsBlocksFreedTwice) {
    // Sizes of classes the error recorder's own lists never take.
    for (const std::uint32_t size : {200u, 500u, 1000u}) {
        SCOPED_TRACE(size);
        std::vector<std::uint32_t> codes;
        std::vector<std::uint32_t> fromOther;
        std::string checkInside;
        void* again[2] = {};
        int reusedFreed = 0;
        std::thread([&] {
            EXPECT_FALSE(platform::OnlyThread());
            MemFree(MemMalloc(size));  // the cache is armed now
            void* p = MemMalloc(size);
            ASSERT_NE(p, nullptr);
            MemFree(p);
            ErrorRecorder::clear();
            EXPECT_EQ(MemFreePtr(p), 0);
            EXPECT_EQ(MemSizePtr(p), 0xFFFFFFFFu);
            EXPECT_EQ(MemReAllocPtr(p, 20, 0), nullptr);
            codes = ErrorRecorder::codes();
            ErrorRecorder::clear();
            std::thread([&] { EXPECT_EQ(MemFreePtr(p), 0); }).join();
            fromOther = ErrorRecorder::codes();
            checkInside = memtest::checkPool(MemDefaultPool());
            again[0] = MemMalloc(size);
            again[1] = MemMalloc(size);
            ErrorRecorder::clear();
            reusedFreed = MemFreePtr(again[0]) + MemFreePtr(again[1]);
            EXPECT_EQ(ErrorRecorder::codes(), std::vector<std::uint32_t>{}) << "a block taken back from the cache";
        }).join();
        EXPECT_EQ(codes, (std::vector<std::uint32_t>{MEM_BAD_FREE_BLOCK, MEM_BAD_FREE_BLOCK, MEM_BAD_FREE_BLOCK}));
        EXPECT_EQ(fromOther, std::vector<std::uint32_t>{MEM_BAD_FREE_BLOCK});
        EXPECT_EQ(checkInside, "");
        EXPECT_NE(again[0], again[1]) << "a block freed twice was handed out twice";
        EXPECT_EQ(reusedFreed, 2);
        EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    }
}

// A medium block goes into a cache on its own parts alone; a damaged neighbour is found when
// the block goes back to the pool (at the latest when the thread ends), reported, and the block
// left in use rather than merged into the damage.
TEST_F(PoolTest, ThreadCacheReportsADamagedNeighbourWhenItGivesBack) {
    unsigned char* p = nullptr;
    unsigned char* next = nullptr;
    std::uint16_t saved = 0;
    std::thread([&] {
        MemFree(MemMalloc(600));  // the cache is armed now
        p = static_cast<unsigned char*>(MemMalloc(600));
        ASSERT_EQ(memtest::pageType(p), bramble::kMediumPage);
        // Whatever follows the block (another block or the page's end) says the block is free.
        next = p + (bramble::Load16(p - 2) & bramble::kMediumSizeMask);
        MemFree(p);
        ErrorRecorder::clear();
        saved = bramble::Load16(next - 2);
        bramble::Store16(next - 2, static_cast<std::uint16_t>(saved & ~bramble::kMediumPrevInUse));
    }).join();
    ASSERT_NE(next, nullptr);
    bramble::Store16(next - 2, saved);
    EXPECT_EQ(ErrorRecorder::codes(), std::vector<std::uint32_t>{MEM_BAD_BLOCK});
    ErrorRecorder::clear();
    EXPECT_EQ(MemFreePtr(p), 1) << "the block was not left in use";
    EXPECT_EQ(ErrorRecorder::codes(), std::vector<std::uint32_t>{});
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// A thread's cache is bounded by class, and everything in it goes back to the pool's lists when
// the thread ends.
TEST_F(PoolTest, ThreadCacheIsBoundedAndGivenBackAtThreadExit) {
    using bramble::kSmallCached;
    using bramble::kSmallFree;
    struct Case {
        std::uint32_t size;
        int blocks;
    };
    for (const Case c : {Case{8, 500}, Case{100, 300}, Case{250, 200}}) {
        SCOPED_TRACE(c.size);
        const std::uint32_t cls = c.size / bramble::kGrain;
        std::vector<unsigned char*> blocks;
        blocks.reserve(static_cast<std::size_t>(c.blocks));  // no buffer of the thread's own is freed
        unsigned cachedAtEnd = 0;
        unsigned counted = 0;
        std::string checkInside;
        std::thread([&] {
            for (int i = 0; i < c.blocks; ++i) blocks.push_back(static_cast<unsigned char*>(MemMalloc(c.size)));
            for (unsigned char* b : blocks) MemFree(b);
            for (unsigned char* b : blocks) cachedAtEnd += (b[-1] & (kSmallFree | kSmallCached)) == (kSmallFree | kSmallCached);
            counted = bramble::t_threadCache.counts[cls];
            checkInside = memtest::checkPool(MemDefaultPool());
        }).join();
        EXPECT_EQ(checkInside, "");
        EXPECT_GT(cachedAtEnd, 0u) << "the thread kept none of its blocks";
        EXPECT_LE(cachedAtEnd, bramble::CacheDepth(cls));
        // The cache may also hold blocks cut ahead for it, never freed by anyone.
        EXPECT_GE(counted, cachedAtEnd);
        EXPECT_LE(counted, bramble::CacheDepth(cls));
        for (unsigned char* b : blocks) {
            EXPECT_EQ(b[-1], cls | kSmallFree) << "a block of an ended thread is not back on the pool's list";
        }
        EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    }
}

TEST_F(PoolTest, ThreadCacheKeepsAFewMediumBlocksOfEachSize) {
    // Up to the largest medium block the default pool makes.
    for (const std::uint32_t size : {300u, 700u, 1500u, 3000u, 4096u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char*> blocks;
        blocks.reserve(40);
        unsigned cachedAtEnd = 0;
        std::uint32_t usableBefore = 0, usableAfter = 0;
        std::string checkInside;
        std::thread([&] {
            for (int i = 0; i < 40; ++i) blocks.push_back(static_cast<unsigned char*>(MemMalloc(size)));
            usableBefore = MemSizePtr(blocks[0]);
            for (unsigned char* b : blocks) MemFree(b);
            for (unsigned char* b : blocks) cachedAtEnd += bramble::MediumCached(b);
            checkInside = memtest::checkPool(MemDefaultPool());
            // A block taken back from the cache is the size it was.
            auto* again = static_cast<unsigned char*>(MemMalloc(size));
            usableAfter = MemSizePtr(again);
            MemFree(again);
        }).join();
        EXPECT_EQ(checkInside, "");
        EXPECT_GT(cachedAtEnd, 0u) << "the thread kept none of its blocks";
        EXPECT_LE(cachedAtEnd, bramble::kMediumCacheDepth);
        EXPECT_EQ(usableAfter, usableBefore);
        for (unsigned char* b : blocks) EXPECT_FALSE(bramble::MediumCached(b)) << "a block of an ended thread is still cached";
        EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    }
}

// Many medium sizes freed at once: the cache keeps no more than its bound in bytes, and the pool's
// check stays whole while it holds them.
TEST_F(PoolTest, ThreadCacheKeepsABoundedAmountOfMediumBlocks) {
    std::vector<unsigned char*> blocks;
    std::uint32_t cachedBytes = 0, counted = 0, unmarked = 0;
    std::string checkInside;
    std::thread([&] {
        for (std::uint32_t size = 1000; size <= 4096; size += 16) {
            for (int i = 0; i < 4; ++i) blocks.push_back(static_cast<unsigned char*>(MemMalloc(size)));
        }
        for (unsigned char* b : blocks) MemFree(b);
        // Freed blocks that were not kept may have taken their page with them: only the cache's
        // own lists are read.
        const bramble::ThreadCache& cache = bramble::t_threadCache;
        for (std::uint32_t slot = 0; slot < bramble::kMediumCacheSlots; ++slot) {
            for (unsigned char* b = cache.mediumHeads[slot]; b; b = bramble::LoadPtr(b)) {
                if (!bramble::MediumCached(b)) ++unmarked;
                cachedBytes += bramble::Load16(b - 2) & bramble::kMediumSizeMask;
            }
        }
        counted = cache.mediumBytes;
        checkInside = memtest::checkPool(MemDefaultPool());
    }).join();
    EXPECT_EQ(checkInside, "");
    EXPECT_GT(cachedBytes, 0u);
    EXPECT_EQ(cachedBytes, counted);
    EXPECT_LE(cachedBytes, bramble::kMediumCacheBytes);
    EXPECT_EQ(unmarked, 0u);
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// Blocks made by one thread and freed by another go to the freeing thread's cache, and come back
// whole to whoever allocates them next.
TEST_F(PoolTest, BlocksFreedByAnotherThreadAreKeptByTheFreeingThread) {
    for (const std::uint32_t size : {24u, 200u, 700u, 3000u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char*> blocks;
        std::thread([&] {
            for (int i = 0; i < 16; ++i) {
                auto* b = static_cast<unsigned char*>(MemMalloc(size));
                std::memset(b, i, size);
                blocks.push_back(b);
            }
        }).join();
        int wrong = 0;
        std::string checkInside;
        std::thread([&] {
            for (unsigned char* b : blocks) {
                if (b[0] != b[size - 1]) ++wrong;
                MemFree(b);
            }
            checkInside = memtest::checkPool(MemDefaultPool());
            for (int round = 0; round < 3; ++round) {
                std::vector<unsigned char*> again;
                for (int i = 0; i < 16; ++i) {
                    auto* b = static_cast<unsigned char*>(MemMalloc(size));
                    std::memset(b, 0x5A, size);
                    again.push_back(b);
                }
                for (unsigned char* b : again) {
                    if (b[0] != 0x5A || b[size - 1] != 0x5A || MemSizePtr(b) < size) ++wrong;
                    MemFree(b);
                }
            }
        }).join();
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(checkInside, "");
        EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    }
}

// A thread whose cache holds blocks still waits while another thread has the default pool locked.
TEST_F(PoolTest, LockedDefaultPoolHoldsBackThreadsWithCachedBlocks) {
    std::atomic<int> step{0};
    std::atomic<bool> done{false};
    std::thread other([&] {
        for (const std::uint32_t size : {64u, 500u, 3000u}) {
            MemFree(MemMalloc(size));
            MemFree(MemMalloc(size));  // the cache holds a block of this size now
        }
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
        void* p = MemMalloc(64);
        void* q = MemMalloc(500);
        void* r = MemMalloc(3000);
        MemFree(p);
        MemFree(q);
        MemFree(r);
        done = true;
    });
    while (step.load() != 1) std::this_thread::yield();
    ASSERT_EQ(MemPoolLock(MemDefaultPool()), 1);
    step = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load()) << "the other thread got in while the pool was locked";
    EXPECT_EQ(MemPoolUnlock(MemDefaultPool()), 1);
    other.join();
    EXPECT_TRUE(done.load());
}

// Threads at work at the same time carve their small blocks from pages of their own arenas: no
// page holds blocks that two such threads cut, so their blocks never share a cache line.
// The medium pages of the default pool that belong to a threads' arena, and their blocks in use,
// counted with the pool locked.
struct ArenaMediumPages {
    int pages = 0;
    int empty = 0;
    std::uint64_t blocksInUse = 0;
};
ArenaMediumPages arenaMediumPages() {
    MEMPOOL pool = MemDefaultPool();
    ArenaMediumPages out;
    EXPECT_EQ(MemPoolLock(pool), 1);
    if (bramble::PageDescriptor* first = pool->rings[bramble::kMediumPage]) {
        bramble::PageDescriptor* d = first;
        do {
            auto* page = reinterpret_cast<bramble::PageHeader*>(d->page);
            if (page->mediumArena != 0) {
                ++out.pages;
                out.empty += page->blocksInUse == 0;
                out.blocksInUse += page->blocksInUse;
            }
            d = d->next;
        } while (d != first);
    }
    EXPECT_EQ(MemPoolUnlock(pool), 1);
    return out;
}

std::uint32_t mediumArenaOf(const void* block) { return static_cast<std::uint32_t>(bramble::PageOf(block)->mediumArena); }

TEST_F(PoolTest, ThreadsCarveSmallBlocksFromPagesOfTheirOwn) {
    struct Side {
        std::vector<unsigned char*> blocks;
        std::uint32_t arena = 0;
        int onArenaPages = 0;
        int onOtherArenas = 0;
    };
    Side sides[2];
    std::latch armed(2), counted(2), checked(1);
    auto work = [&](Side& side) {
        side.blocks.reserve(3000);
        MemFree(MemMalloc(24));  // arms the cache, which takes an arena
        armed.arrive_and_wait();  // both threads hold theirs before either carves
        side.arena = bramble::t_threadCache.arena;
        for (int i = 0; i < 3000; ++i) {
            auto* b = static_cast<unsigned char*>(MemMalloc(8 + static_cast<std::uint32_t>(i * 37) % 240));
            b[0] = static_cast<unsigned char>(side.arena);
            side.blocks.push_back(b);
        }
        for (unsigned char* b : side.blocks) {
            const std::uint32_t arena = bramble::PageOf(b)->arena;
            if (arena == 0) continue;  // a block the pool had before either thread came
            (arena == side.arena ? side.onArenaPages : side.onOtherArenas) += 1;
        }
        counted.count_down();
        checked.wait();
        for (unsigned char* b : side.blocks) MemFree(b);
    };
    std::thread a(work, std::ref(sides[0])), b(work, std::ref(sides[1]));
    counted.wait();
    // Checked while both threads hold their blocks and arenas.
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    checked.count_down();
    a.join();
    b.join();
    EXPECT_NE(sides[0].arena, 0u);
    EXPECT_NE(sides[1].arena, 0u);
    EXPECT_NE(sides[0].arena, sides[1].arena);
    for (const Side& side : sides) {
        EXPECT_GT(side.onArenaPages, 0) << "no block came from the thread's own pages";
        EXPECT_EQ(side.onOtherArenas, 0) << "a thread was given blocks of another thread's pages";
    }
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// Blocks one thread cut and another freed go back to the cutting thread's arena, not to the
// pool's lists where any thread would take them, and that thread gets them again, whole.
TEST_F(PoolTest, BlocksFreedByAnotherThreadGoBackToTheirArena) {
    constexpr int kBlocks = 600;
    std::vector<unsigned char*> first, second;
    first.reserve(kBlocks);
    second.reserve(kBlocks);
    std::latch made(1), freed(1);
    std::uint32_t arena = 0;
    int wrong = 0;
    std::string checkWhileHeld;
    std::thread owner([&] {
        for (int i = 0; i < kBlocks; ++i) {
            auto* b = static_cast<unsigned char*>(MemMalloc(24));
            std::memset(b, i & 0xFF, 24);
            first.push_back(b);
        }
        arena = bramble::t_threadCache.arena;
        made.count_down();
        freed.wait();
        for (int i = 0; i < kBlocks; ++i) second.push_back(static_cast<unsigned char*>(MemMalloc(24)));
        checkWhileHeld = memtest::checkPool(MemDefaultPool());
        for (unsigned char* b : second) MemFree(b);
    });
    made.wait();
    std::thread([&] {
        for (int i = 0; i < kBlocks; ++i) {
            if (first[i][0] != (i & 0xFF) || first[i][23] != (i & 0xFF)) ++wrong;
            MemFree(first[i]);
        }
    }).join();  // what its cache kept goes back as it ends
    // A third thread, on an arena of its own, is given none of them.
    int taken = 0;
    std::thread([&] {
        std::vector<unsigned char*> others;
        others.reserve(kBlocks);
        for (int i = 0; i < kBlocks; ++i) others.push_back(static_cast<unsigned char*>(MemMalloc(24)));
        for (unsigned char* b : others) taken += bramble::PageOf(b)->arena == arena;
        for (unsigned char* b : others) MemFree(b);
    }).join();
    freed.count_down();
    owner.join();
    ASSERT_NE(arena, 0u);
    int onArena = 0, reused = 0;
    for (unsigned char* b : first) {
        if (bramble::PageOf(b)->arena != arena) continue;
        ++onArena;
        reused += std::find(second.begin(), second.end(), b) != second.end();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(taken, 0) << "another thread was given blocks of the owner's pages";
    EXPECT_EQ(checkWhileHeld, "");
    EXPECT_GT(onArena, kBlocks / 2);
    EXPECT_GT(reused, onArena * 3 / 4) << "the owner's blocks freed elsewhere did not come back to it";
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// A thread that ends leaves its blocks in use, whole, on the pages of the arena it held; the
// arena's next thread carves on, the pool shrinks and checks whole around them, and the blocks
// are freed later from elsewhere.
TEST_F(PoolTest, AThreadThatEndsLeavesItsBlocksOnItsArenasPages) {
    // Small and medium blocks in turn.
    auto sizeAt = [](std::size_t i) {
        return static_cast<std::uint32_t>(i % 2 ? 8 + (i * 13) % 248 : 300 + (i * 97) % 3700);
    };
    std::vector<unsigned char*> left;
    left.reserve(400);
    std::uint32_t arena = 0;
    int mediumOnArena = 0;
    std::thread([&] {
        MemFree(MemMalloc(24));  // arms the cache, which takes an arena
        arena = bramble::t_threadCache.arena;
        std::vector<void*> freed;
        for (std::size_t i = 0; i < 400; ++i) {
            const std::uint32_t size = sizeAt(i);
            auto* b = static_cast<unsigned char*>(MemMalloc(size));
            std::memset(b, 0xC3, size);
            left.push_back(b);
            if (size > 256) mediumOnArena += mediumArenaOf(b) == arena;
            // Freed blocks between them: the arena's lists hold some when the thread ends.
            if (i % 5 == 0) freed.push_back(MemMalloc(sizeAt(i + 1)));
        }
        for (void* b : freed) MemFree(b);
    }).join();
    ASSERT_NE(arena, 0u);
    EXPECT_GT(mediumOnArena, 150);
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    std::atomic<int> failures{0};
    std::atomic<bool> shrunk{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            churn(nullptr, 40 + t, &failures);
            while (!shrunk.load()) std::this_thread::yield();
            churn(nullptr, 50 + t, &failures);
        });
    }
    MemPoolShrink(MemDefaultPool());
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    shrunk = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    int damaged = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::uint32_t size = sizeAt(i);
        for (std::uint32_t k = 0; k < size; ++k) damaged += left[i][k] != 0xC3;
    }
    EXPECT_EQ(damaged, 0);
    std::thread([&] {
        for (unsigned char* b : left) MemFree(b);
    }).join();
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// The pool check, taken while threads hold arenas and work, finds every list and page whole.
TEST_F(PoolTest, PoolCheckWhileThreadsWorkOnTheirArenas) {
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (unsigned round = 0; !stop.load() && round < 200; ++round) churn(nullptr, t * 1000 + round, &failures);
        });
    }
    std::string first;
    int arenaPagesSeen = 0;
    for (int i = 0; i < 20 && first.empty(); ++i) {
        first = memtest::checkPool(MemDefaultPool());
        arenaPagesSeen = std::max(arenaPagesSeen, arenaMediumPages().pages);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(first, "");
    EXPECT_GT(arenaPagesSeen, 0) << "the check ran with no arena's medium pages to count";
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// Medium blocks come from pages of the thread's own arena; those one thread cut and another freed
// go back to that arena's lists, where the cutting thread finds them again and no other thread
// does.
TEST_F(PoolTest, MediumBlocksFreedByAnotherThreadGoBackToTheirArena) {
    constexpr int kBlocks = 400;
    constexpr std::uint32_t kSize = 600;
    std::vector<unsigned char*> first, second;
    first.reserve(kBlocks);
    second.reserve(kBlocks);
    std::latch made(1), freed(1);
    std::uint32_t arena = 0;
    int onOtherArenas = 0, wrong = 0;
    std::string checkWhileHeld;
    std::thread owner([&] {
        MemFree(MemMalloc(24));  // arms the cache, which takes an arena
        arena = bramble::t_threadCache.arena;
        for (int i = 0; i < kBlocks; ++i) {
            auto* b = static_cast<unsigned char*>(MemMalloc(kSize));
            std::memset(b, i & 0xFF, kSize);
            first.push_back(b);
            onOtherArenas += mediumArenaOf(b) != arena;
        }
        made.count_down();
        freed.wait();
        for (int i = 0; i < kBlocks / 2; ++i) second.push_back(static_cast<unsigned char*>(MemMalloc(kSize)));
        checkWhileHeld = memtest::checkPool(MemDefaultPool());
        for (unsigned char* b : second) MemFree(b);
    });
    made.wait();
    // Every other block, so that their pages stay in use and the freed ones wait on the lists.
    std::thread([&] {
        for (int i = 1; i < kBlocks; i += 2) {
            if (first[i][0] != (i & 0xFF) || first[i][kSize - 1] != (i & 0xFF)) ++wrong;
            MemFree(first[i]);
        }
    }).join();  // what its cache kept goes back as it ends
    int taken = 0;
    std::thread([&] {
        std::vector<unsigned char*> others;
        for (int i = 0; i < kBlocks / 2; ++i) others.push_back(static_cast<unsigned char*>(MemMalloc(kSize)));
        for (unsigned char* b : others) taken += mediumArenaOf(b) == arena;
        for (unsigned char* b : others) MemFree(b);
    }).join();
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
    freed.count_down();
    owner.join();
    ASSERT_NE(arena, 0u);
    int reused = 0;
    for (int i = 1; i < kBlocks; i += 2) reused += std::find(second.begin(), second.end(), first[i]) != second.end();
    for (int i = 0; i < kBlocks; i += 2) {
        if (first[i][0] != (i & 0xFF) || first[i][kSize - 1] != (i & 0xFF)) ++wrong;
        MemFree(first[i]);
    }
    EXPECT_EQ(onOtherArenas, 0) << "a thread's medium miss was served from pages not its arena's";
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(taken, 0) << "another thread was given blocks of the owner's medium pages";
    EXPECT_EQ(checkWhileHeld, "");
    EXPECT_GT(reused, kBlocks / 2 * 3 / 4) << "the owner's medium blocks freed elsewhere did not come back to it";
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// Resizing a block of an arena's medium page: in place (its freed tail and the growth back into
// it stay on the arena's lists) and moved (the new block on the arena's pages too).
TEST_F(PoolTest, ArenaMediumBlocksResizeInPlaceAndMoved) {
    std::string checkInPlace, checkMoved;
    std::uint32_t arena = 0;
    std::thread([&] {
        MemFree(MemMalloc(24));  // arms the cache
        arena = bramble::t_threadCache.arena;
        auto* c = static_cast<unsigned char*>(MemMalloc(2000));
        std::memset(c, 0x5A, 2000);
        EXPECT_EQ(MemRealloc(c, 1000), c);
        EXPECT_EQ(mediumArenaOf(c), arena);
        EXPECT_EQ(MemRealloc(c, 1990), c);
        for (int k = 0; k < 1000; ++k) EXPECT_EQ(c[k], 0x5A) << k;
        checkInPlace = memtest::checkPool(MemDefaultPool());
        // b lies just below a, both cut in turn from the high end of one free block: b cannot
        // grow in place and must move.
        std::vector<void*> held;
        unsigned char *a = nullptr, *b = nullptr;
        for (int tries = 0; tries < 20; ++tries) {
            a = static_cast<unsigned char*>(MemMalloc(3000));
            b = static_cast<unsigned char*>(MemMalloc(3000));
            if (b + MemSizePtr(b) + 2 == a) break;
            held.push_back(a);
            held.push_back(b);
            a = b = nullptr;
        }
        ASSERT_NE(b, nullptr);
        std::memset(b, 0xA5, 3000);
        auto* moved = static_cast<unsigned char*>(MemRealloc(b, 4000));
        EXPECT_NE(moved, b);
        EXPECT_EQ(mediumArenaOf(moved), arena);
        for (int k = 0; k < 3000; ++k) EXPECT_EQ(moved[k], 0xA5) << k;
        checkMoved = memtest::checkPool(MemDefaultPool());
        MemFree(moved);
        MemFree(a);
        MemFree(c);
        for (void* p : held) MemFree(p);
    }).join();
    ASSERT_NE(arena, 0u);
    EXPECT_EQ(checkInPlace, "");
    EXPECT_EQ(checkMoved, "");
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}

// An arena's medium pages that fall empty go back as the pool's own do: at once above the floor,
// and by MemPoolShrink.
TEST_F(PoolTest, EmptiedArenaMediumPagesGoBack) {
    MEMPOOL def = MemDefaultPool();
    const std::uint64_t before = def->bytesHeld;
    std::uint64_t peak = 0;
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) blocks.push_back(MemMalloc(3000));
        peak = def->bytesHeld;
        for (void* b : blocks) MemFree(b);
    }).join();
    MemPoolShrink(def);
    const ArenaMediumPages after = arenaMediumPages();
    EXPECT_GT(peak, before + 800 * 1024);
    // Those left empty are what the floor keeps.
    if (after.empty > 0) { EXPECT_LT(def->bytesHeld, def->floor + def->pageSize); }
    EXPECT_LT(def->bytesHeld, std::max<std::uint64_t>(before, def->floor) + 128 * 1024);
    EXPECT_EQ(memtest::checkPool(def), "");
}

// The check finds a medium page that names the wrong arena, or a list that holds another
// arena's block.
TEST_F(PoolTest, PoolCheckFindsArenaMediumPagesOnTheWrongLists) {
    std::latch made(1), checked(1);
    unsigned char* block = nullptr;
    std::thread owner([&] {
        MemFree(MemMalloc(24));  // arms the cache
        block = static_cast<unsigned char*>(MemMalloc(600));
        made.count_down();
        checked.wait();
        MemFree(block);
    });
    made.wait();
    MEMPOOL def = MemDefaultPool();
    bramble::PageHeader* page = bramble::PageOf(block);
    const std::uint64_t arena = page->mediumArena;
    ASSERT_NE(arena, 0u);
    ASSERT_EQ(MemPoolLock(def), 1);
    page->mediumArena = arena == 1 ? 2 : 1;  // its free blocks are now on another arena's lists
    const std::string wrongArena = memtest::checkPool(def);
    page->mediumArena = bramble::kSmallArenas;
    const std::string noArena = memtest::checkPool(def);
    page->mediumArena = arena;
    ASSERT_EQ(MemPoolUnlock(def), 1);
    checked.count_down();
    owner.join();
    EXPECT_NE(wrongArena, "");
    EXPECT_NE(noArena, "");
    EXPECT_EQ(memtest::checkPool(def), "");
}

// Only the default pool's blocks are cached: a pool of one's own may be freed at any time.
TEST_F(PoolTest, ThreadCacheKeepsNoBlockOfOtherPools) {
    MEMPOOL s = MemPoolInit(MEM_POOL_SERIALIZE);
    std::vector<unsigned char*> blocks;
    std::thread([&] {
        MemFree(MemMalloc(24));  // arms the cache
        for (int i = 0; i < 20; ++i) blocks.push_back(static_cast<unsigned char*>(MemAllocPtr(s, 24, 0)));
        for (unsigned char* b : blocks) EXPECT_EQ(MemFreePtr(b), 1);
        for (unsigned char* b : blocks) EXPECT_EQ(b[-1], 1 | bramble::kSmallFree);
    }).join();
    EXPECT_EQ(memtest::checkPool(s), "");
    EXPECT_EQ(MemPoolFree(s), 1);
}

#ifdef VH_POOL_ROUTING
TEST_F(PoolTest, OperatorNewFromThreadsGoesThroughTheDefaultPool) {
    std::atomic<int> outside{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                auto* s = new std::string(static_cast<std::size_t>(i % 500), 'x');
                bramble::PageHeader* page;
                if (!bramble::FindPage(s, &page) || page->pool != MemDefaultPool()) ++outside;
                delete s;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(outside.load(), 0);
    EXPECT_EQ(memtest::checkPool(MemDefaultPool()), "");
}
#endif

} // namespace
