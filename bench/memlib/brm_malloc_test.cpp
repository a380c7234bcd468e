// The C allocation family over the library's pools: blocks made on one thread are read, resized
// and freed on another, and a thread that ends hands its pool on instead of leaving it behind.
#include "bench/memlib/brm_malloc.h"
#include "memlib/brm22w32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

MEMPOOL poolOf(void* p) {
    PoolInfoRecord info{};
    return MemPoolInfo(nullptr, p, &info) ? info.pool : nullptr;
}

int poolCount() {
    PoolInfoRecord info{};
    int n = 0;
    for (std::int32_t r = MemPoolFirst(&info, 0); r == 1; r = MemPoolNext(&info, 0)) ++n;
    return n;
}

bool filledWith(const void* p, std::size_t n, unsigned char v) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (c[i] != v) return false;
    return true;
}

// Sizes that reach each kind of block: small, medium, large.
const std::size_t kSizes[] = {24, 700, 3000, 20000, 300000};

TEST(BrmMalloc, BlocksOfOneThreadAreResizedAndFreedByAnother) {
    // This thread's pools first, so that the maker's cannot be handed on to it; a large block is
    // never one that another thread freed here earlier.
    void* mine = brm_malloc(100000);
    ASSERT_NE(mine, nullptr);
    std::vector<void*> made;
    std::thread maker([&] {
        for (std::size_t i = 0; i < std::size(kSizes); ++i) {
            void* p = brm_malloc(kSizes[i]);
            ASSERT_NE(p, nullptr);
            std::memset(p, static_cast<int>(i + 1), kSizes[i]);
            made.push_back(p);
        }
    });
    maker.join();
    ASSERT_EQ(made.size(), std::size(kSizes));
    EXPECT_NE(poolOf(made[0]), poolOf(mine)) << "each thread allocates from a pool of its own";
    std::thread other([&] {
        for (std::size_t i = 0; i < made.size(); ++i) {
            const std::size_t grown = kSizes[i] * 3;
            void* q = brm_realloc(made[i], grown);
            ASSERT_NE(q, nullptr) << kSizes[i];
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 16, 0u) << kSizes[i];
            EXPECT_TRUE(filledWith(q, kSizes[i], static_cast<unsigned char>(i + 1))) << kSizes[i];
            EXPECT_GE(brm_usable_size(q), grown) << kSizes[i];
            made[i] = q;
        }
    });
    other.join();
    for (void* p : made) {
        EXPECT_NE(poolOf(p), nullptr);
        brm_free(p);
    }
    brm_free(mine);
}

TEST(BrmMalloc, ThreadsStartedOneAfterAnotherShareOnePoolBetweenThem) {
    void* warm = brm_malloc(40); // the first thread's pools are made outside the count
    std::thread([] { brm_free(brm_malloc(40)); }).join();
    const int before = poolCount();
    std::set<MEMPOOL> used;
    std::vector<void*> kept;
    for (int t = 0; t < 8; ++t)
        std::thread([&] {
            void* p = brm_malloc(40);
            ASSERT_NE(p, nullptr);
            std::memset(p, 7, 40);
            used.insert(poolOf(p));
            kept.push_back(p); // a block outlives its thread: the pool must stay
        }).join();
    EXPECT_EQ(poolCount(), before);
    EXPECT_EQ(used.size(), 1u);
    for (void* p : kept) {
        EXPECT_TRUE(filledWith(p, 40, 7));
        brm_free(p);
    }
    brm_free(warm);
}

// Sizes on both sides of every size-class edge, of the classes' top and of the edge between
// variable and large blocks, resized up and down through them one after another: the data and
// the alignment must survive every move.
TEST(BrmMalloc, ResizesAcrossTheSizeClassesKeepTheData) {
    const std::size_t steps[] = {1,    28,   29,   44,   45,   60,   61,   76,   77,   92,   93,   108,  109,
                                 124,  125,  156,  157,  188,  189,  220,  221,  252,  253,  316,  317,  380,
                                 381,  444,  445,  508,  509,  636,  637,  764,  765,  892,  893,  1036, 1037,
                                 4000, 4080, 4081, 9000, 4079, 5000, 30000, 700,  6000, 1036, 100,  28,   2,
                                 70000, 300, 8};
    unsigned char* p = static_cast<unsigned char*>(brm_malloc(steps[0]));
    ASSERT_NE(p, nullptr);
    p[0] = 0;
    std::size_t have = steps[0];
    for (std::size_t i = 1; i < std::size(steps); ++i) {
        const std::size_t n = steps[i];
        for (std::size_t k = 0; k < have; ++k) p[k] = static_cast<unsigned char>(k * 7 + i);
        auto* q = static_cast<unsigned char*>(brm_realloc(p, n));
        ASSERT_NE(q, nullptr) << have << " -> " << n;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % 16, 0u) << have << " -> " << n;
        EXPECT_GE(brm_usable_size(q), n) << have << " -> " << n;
        const std::size_t kept = have < n ? have : n;
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < kept; ++k) wrong += q[k] != static_cast<unsigned char>(k * 7 + i);
        EXPECT_EQ(wrong, 0u) << have << " -> " << n;
        p = q;
        have = n;
    }
    brm_free(p);
    // Zero-filled blocks of every class, taken after blocks of the same size were dirtied and freed.
    for (std::size_t n : {20u, 70u, 90u, 150u, 300u, 500u, 700u, 1000u}) {
        void* dirty = brm_malloc(n);
        std::memset(dirty, 0xA5, n);
        brm_free(dirty);
        void* clean = brm_calloc(1, n);
        ASSERT_NE(clean, nullptr) << n;
        EXPECT_TRUE(filledWith(clean, n, 0)) << n;
        brm_free(clean);
    }
}

// A small block wastes little room: what it holds beyond the request is at most 27 bytes (the
// smallest block holds 28) or a quarter of the request, as the C library's chunks (the request
// and 8 bytes, rounded up to 16, at least 32) waste up to 31 bytes; room wasted on the many small
// blocks of a program shows in its peak memory.
TEST(BrmMalloc, ASmallBlockWastesLittleRoom) {
    std::size_t worse = 0, first = 0;
    for (std::size_t n = 1; n <= 4080; ++n) { // above, a block has pages of its own
        void* p = brm_malloc(n);
        ASSERT_NE(p, nullptr) << n;
        const std::size_t room = brm_usable_size(p);
        if (room > n + std::max<std::size_t>(27, n / 4)) {
            if (!worse) first = n;
            ++worse;
        }
        brm_free(p);
    }
    EXPECT_EQ(worse, 0u) << "first at " << first << " bytes";
}

TEST(BrmMalloc, OnePoolForEveryThreadWhenAsked) {
    brm_one_pool(1);
    void* here = brm_malloc(100);
    void* there = nullptr;
    std::thread([&] { there = brm_malloc(100); }).join();
    brm_one_pool(0);
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(poolOf(here), poolOf(there));
    brm_free(here);
    brm_free(there);
}

// Counts the library's reports of bad pointers while alive; the family itself runs without a
// handler, so that a program never sees a box.
class BadPointerReports {
public:
    BadPointerReports() {
        brm_free(brm_malloc(1)); // the family installs its own (null) handler on first use
        count_ = 0;
        previous_ = MemSetErrorHandler(&BadPointerReports::handler);
    }
    ~BadPointerReports() { MemSetErrorHandler(previous_); }
    int count() const { return count_; }

private:
    static int32_t handler(MemErrorRecord* record) {
        if (record->code == MEM_BAD_POINTER) ++count_;
        return 0;
    }
    static inline std::atomic<int> count_ = 0;
    MemErrorHandler previous_;
};

// Sizes served by the freed-block lists (the main pool's fixed-size blocks, a class's first and
// last) and by the library alone (variable and large blocks).
const std::size_t kFreeSizes[] = {8, 28, 29, 300, 1036, 1037, 3000, 100000};

// Takes blocks of one size until one of them is at the address, or gives up; returns how many
// times the address came back.
int handedOutAgain(void* address, std::size_t size, int tries = 200) {
    std::vector<void*> taken;
    int seen = 0;
    for (int i = 0; i < tries; ++i) {
        void* p = brm_malloc(size);
        seen += p == address;
        taken.push_back(p);
    }
    for (void* p : taken) brm_free(p);
    return seen;
}

TEST(BrmMalloc, ABlockFreedTwiceIsReportedAndHandedOutOnce) {
    for (std::size_t size : kFreeSizes) {
        BadPointerReports reports;
        void* p = brm_malloc(size);
        ASSERT_NE(p, nullptr) << size;
        brm_free(p);
        brm_free(p);
        EXPECT_EQ(reports.count(), 1) << size;
        EXPECT_LE(handedOutAgain(p, size), 1) << size;
        EXPECT_EQ(reports.count(), 1) << size;
    }
}

// Waits for a counter to reach a value: spins for a while, as the threads that race must leave
// at the same moment, then yields, so that a machine with fewer cores than threads goes on.
void waitFor(const std::atomic<int>& counter, int value) {
    for (int spins = 0; counter.load(std::memory_order_acquire) != value; ++spins)
        if (spins > 10000) std::this_thread::yield();
}

// Two threads free the same block at the same moment; once both are done, each takes a block of
// the same size. One free must win and the other be reported, and the block never goes to both
// threads. Two threads started once race again and again, each round at a moment on the clock
// rather than at a signal, which one thread would see before the other; the sizes reach the main
// pool's fixed-size blocks and a class's first and last, whose frees go to the lists.
TEST(BrmMalloc, ABlockFreedOnTwoThreadsAtOnceIsReportedAndHandedOutOnce) {
    using Clock = std::chrono::steady_clock;
    constexpr int kRounds = 20000;
    const std::size_t sizes[] = {8, 28, 29, 300, 1036};
    BadPointerReports reports;
    void* shared = nullptr;
    Clock::time_point at;
    std::atomic<int> round{0}, freed{0}, taken{0};
    std::vector<void*> took[2] = {std::vector<void*>(kRounds), std::vector<void*>(kRounds)};
    auto racer = [&](int who) {
        for (int r = 1; r <= kRounds; ++r) {
            waitFor(round, r);
            while (Clock::now() < at) {
            }
            brm_free(shared);
            freed.fetch_add(1, std::memory_order_acq_rel);
            waitFor(freed, 2 * r);
            took[who][r - 1] = brm_malloc(sizes[r % std::size(sizes)]);
            taken.fetch_add(1, std::memory_order_release);
        }
    };
    std::thread a(racer, 0), b(racer, 1);
    int unreported = 0, twice = 0;
    for (int r = 1; r <= kRounds; ++r) {
        const int before = reports.count();
        shared = brm_malloc(sizes[r % std::size(sizes)]);
        at = Clock::now() + std::chrono::microseconds(20);
        round.store(r, std::memory_order_release);
        waitFor(taken, 2 * r);
        unreported += reports.count() != before + 1;
        twice += took[0][r - 1] == took[1][r - 1];
        // Once each, however many owners it was handed to, so that a fault does not grow.
        brm_free(took[0][r - 1]);
        if (took[1][r - 1] != took[0][r - 1]) brm_free(took[1][r - 1]);
    }
    a.join();
    b.join();
    EXPECT_EQ(unreported, 0) << "rounds of " << kRounds << " where the second free went unreported";
    EXPECT_EQ(twice, 0) << "rounds of " << kRounds << " where both threads got the block";
}

// A block freed twice after its first free went back to the library: through a full list, and
// through the end of the thread that listed it.
TEST(BrmMalloc, ABlockFreedTwiceAfterItsListWentBackIsReported) {
    for (std::size_t size : {std::size_t{40}, std::size_t{200}}) {
        BadPointerReports reports;
        std::vector<void*> fill(100);
        for (void*& p : fill) p = brm_malloc(size);
        void* last = fill.back();
        for (void* p : fill) brm_free(p); // the list fills up before the last one is freed
        brm_free(last);
        EXPECT_EQ(reports.count(), 1) << size;
        EXPECT_LE(handedOutAgain(last, size), 1) << size;

        void* ended = brm_malloc(size);
        std::thread([&] { brm_free(ended); }).join();
        brm_free(ended);
        EXPECT_EQ(reports.count(), 2) << size;
        EXPECT_LE(handedOutAgain(ended, size), 1) << size;
    }
}

TEST(BrmMalloc, ABlockOnAnotherThreadsListFreedAgainIsReported) {
    BadPointerReports reports;
    void* p = brm_malloc(48);
    brm_free(p); // on this thread's list
    std::thread([&] { brm_free(p); }).join();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_LE(handedOutAgain(p, 48), 1);
}

// An address outside the library whose bytes in front look like a listed block's: the check
// word is made from the address, so a copy does not pass for one. On a thread of its own, whose
// lists have room.
TEST(BrmMalloc, AForeignAddressIsReportedAndNeverHandedOut) {
    BadPointerReports reports;
    std::thread([&] {
        void* real = brm_malloc(40);
        alignas(16) static unsigned char foreign[256];
        unsigned char* fake = foreign + 128;
        std::memcpy(fake - 32, static_cast<unsigned char*>(real) - 32, 64);
        brm_free(fake);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(handedOutAgain(fake, 40), 0);
        // An address inside a real block, off the alignment of every address handed out.
        brm_free(static_cast<unsigned char*>(real) + 4);
        EXPECT_EQ(reports.count(), 2);
        brm_free(real);
        EXPECT_EQ(reports.count(), 2);
    }).join();
}

// A program that writes to a block after freeing it spoils the link of its thread's list: the
// next request of the class must still get a block of the library's, not the address written.
TEST(BrmMalloc, AListedBlockWrittenAfterItsFreeIsNotFollowed) {
    std::thread([] {
        void* a = brm_malloc(40);
        void* b = brm_malloc(40);
        brm_free(a);
        brm_free(b); // the list: b, then a
        alignas(16) static unsigned char elsewhere[64];
        unsigned char* wild = elsewhere + 16;
        std::memcpy(b, &wild, sizeof wild);
        std::memset(static_cast<unsigned char*>(b) + 8, 0x5A, 8);
        for (int i = 0; i < 3; ++i) {
            void* p = brm_malloc(40);
            ASSERT_NE(p, nullptr);
            EXPECT_NE(p, static_cast<void*>(wild));
            EXPECT_NE(poolOf(p), nullptr);
        }
    }).join();
}

// Blocks made on one thread and freed by many others, each ending in turn: every block comes back
// to its pool, which then holds as many blocks in use as before and passes its check. The maker
// is a thread of its own, whose lists start empty.
TEST(BrmMalloc, BlocksFreedByThreadsThatEndGoBackToTheirPool) {
    std::thread([] {
        void* probe = brm_malloc(100);
        MEMPOOL pool = poolOf(probe);
        ASSERT_NE(pool, nullptr);
        const std::uint32_t before = MemPoolCount(pool);
        std::vector<void*> made;
        for (int i = 0; i < 400; ++i) made.push_back(brm_malloc(100));
        EXPECT_EQ(MemPoolCount(pool), before + 400);
        for (int t = 0; t < 4; ++t)
            std::thread([&, t] {
                for (std::size_t i = t; i < made.size(); i += 4) brm_free(made[i]);
            }).join();
        EXPECT_EQ(MemPoolCount(pool), before);
        EXPECT_EQ(MemPoolCheck(pool), 1);
        PoolWalkRecord walk{};
        std::uint32_t inUse = 0;
        while (MemPoolWalk(pool, &walk) == 1) inUse += walk.inUse != 0;
        EXPECT_EQ(inUse, before);
        brm_free(probe);
    }).join();
}

// Four threads taking and freeing blocks of every listed class, with a quarter of each thread's
// blocks freed by its neighbour: no block is handed to two owners at once.
TEST(BrmMalloc, ThreadsFreeingEachOthersBlocksNeverShareOne) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<void*> passed[kThreads];
    std::mutex passing;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, std::size_t>> mine;
            for (int r = 0; r < kRounds; ++r) {
                const std::size_t size = 1 + static_cast<std::size_t>(r * 37 + t * 11) % 500;
                auto* p = static_cast<unsigned char*>(brm_malloc(size));
                std::memset(p, t * 16 + r % 16, size);
                mine.push_back({p, size});
                if (mine.size() > 64) {
                    auto [q, n] = mine[static_cast<std::size_t>(r) % mine.size()];
                    mine[static_cast<std::size_t>(r) % mine.size()] = mine.back();
                    mine.pop_back();
                    const unsigned char v = q[0];
                    for (std::size_t k = 0; k < n; ++k) wrong += q[k] != v;
                    if (r % 4 == 0) {
                        std::lock_guard<std::mutex> hold(passing);
                        passed[(t + 1) % kThreads].push_back(q);
                    } else {
                        brm_free(q);
                    }
                }
                if (r % 64 == 0) {
                    std::vector<void*> theirs;
                    {
                        std::lock_guard<std::mutex> hold(passing);
                        theirs.swap(passed[t]);
                    }
                    for (void* q : theirs) brm_free(q);
                }
            }
            for (auto [q, n] : mine) brm_free(q);
        });
    for (auto& th : threads) th.join();
    for (auto& list : passed)
        for (void* q : list) brm_free(q);
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
