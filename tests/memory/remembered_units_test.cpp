// The fixed-size items' inline paths trust the pool handle and the page that the calling thread
// last found good. Each case here makes the thread remember a pool and a page, then makes what
// it remembers stale (or hands it something that merely looks like it) and checks that the next
// call is still reported as before, writes nothing and leaves every pool sound.
#include "memory_test_support.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using memtest::checkPool;
using memtest::ErrorRecorder;
using Codes = std::vector<std::uint32_t>;

constexpr std::uint16_t kItem = 24;

// One run of a case: the pools it made (freed at the end unless the case freed them itself)
// and the results of the calls that must be refused.
struct Scene {
    std::vector<MEMPOOL> pools;
    std::vector<int> frees;        // MemFreeFS results
    std::vector<void*> allocations;  // MemAllocFS results

    MEMPOOL makePool(std::uint32_t flags = 0) {
        MEMPOOL p = MemPoolInitFS(kItem, 10, flags);
        pools.push_back(p);
        return p;
    }
    void dropPool(MEMPOOL p) {
        EXPECT_EQ(MemPoolFree(p), 1);
        std::erase(pools, p);
    }
};

// Allocates and frees through the inline paths so that this thread remembers `pool` and the
// page of the block it returns (still in use).
void* rememberBoth(MEMPOOL pool) {
    void* spare = MemAllocFS(pool);
    void* kept = MemAllocFS(pool);
    EXPECT_EQ(MemFreeFS(spare), 1);
    EXPECT_EQ(MemAllocFS(pool), spare);
    EXPECT_EQ(MemFreeFS(spare), 1);
    return kept;
}

void onOtherThread(const std::function<void()>& step) { std::thread(step).join(); }

// Runs `step` here or on a thread of its own.
void runWhere(bool elsewhere, const std::function<void()>& step) {
    if (elsewhere) {
        onOtherThread(step);
    } else {
        step();
    }
}

// The pool freed (here or elsewhere) after this thread remembered it, then its handle and a
// block of it used here.
void poolFreedThenUsed(Scene& s, bool elsewhere) {
    MEMPOOL p = s.makePool();
    void* block = rememberBoth(p);
    runWhere(elsewhere, [&] { s.dropPool(p); });
    s.allocations.push_back(MemAllocFS(p));
    s.frees.push_back(MemFreeFS(block));
}

// The remembered page's last block freed (here or elsewhere), so that the page goes back, then
// that block freed again here.
void pageEmptiedThenFreedAgain(Scene& s, bool elsewhere) {
    MEMPOOL p = s.makePool();
    ASSERT_NE(MemPoolSetFloor(p, 0), 0xFFFFFFFFu);
    void* block = rememberBoth(p);
    runWhere(elsewhere, [&] { EXPECT_EQ(MemFreeFS(block), 1); });
    s.frees.push_back(MemFreeFS(block));
}

struct StaleCase {
    const char* what;
    std::function<void(Scene&)> run;
    Codes codes;  // what the refused calls report, in order
};

const StaleCase kCases[] = {
    {"the pool freed, then its handle and a block of it", [](Scene& s) { poolFreedThenUsed(s, false); },
     {MEM_BAD_MEM_POOL, MEM_BAD_POINTER}},
    {"the page emptied and given back, then one of its blocks freed again",
     [](Scene& s) { pageEmptiedThenFreedAgain(s, false); },
     {MEM_BAD_POINTER}},
    {"the page's unit taken again by a small-block page of the same pool",
     [](Scene& s) {
         MEMPOOL p = s.makePool();
         ASSERT_NE(MemPoolSetFloor(p, 0), 0xFFFFFFFFu);
         void* block = rememberBoth(p);
         const std::uintptr_t unit = reinterpret_cast<std::uintptr_t>(block) & bramble::kPageMask;
         ASSERT_EQ(MemFreeFS(block), 1);
         // Small blocks until one lands in the unit the fixed-size page held; its in-use bytes
         // are then the small page's own, which a trusted free would clear.
         std::vector<void*> small;
         for (int i = 0; i < 4096; ++i) {
             small.push_back(MemAllocPtr(p, 40, 0));
             if ((reinterpret_cast<std::uintptr_t>(small.back()) & bramble::kPageMask) == unit) break;
         }
         const bool reused = (reinterpret_cast<std::uintptr_t>(small.back()) & bramble::kPageMask) == unit;
         s.frees.push_back(MemFreeFS(block));
         EXPECT_EQ(checkPool(p), "");
         for (void* b : small) EXPECT_EQ(MemFreePtr(b), 1);
         if (!reused) GTEST_LOG_(INFO) << "the unit was not taken again";
     },
     {MEM_BAD_POINTER}},
    {"the pool freed by another thread", [](Scene& s) { poolFreedThenUsed(s, true); },
     {MEM_BAD_MEM_POOL, MEM_BAD_POINTER}},
    {"the page emptied by another thread, then a block of it freed here",
     [](Scene& s) { pageEmptiedThenFreedAgain(s, true); },
     {MEM_BAD_POINTER}},
    {"a block of this thread's remembered page freed twice, once by another thread",
     [](Scene& s) {
         MEMPOOL p = s.makePool();
         void* block = rememberBoth(p);
         void* other = MemAllocFS(p);
         onOtherThread([&] { EXPECT_EQ(MemFreeFS(other), 1); });
         s.frees.push_back(MemFreeFS(other));
         EXPECT_EQ(MemFreeFS(block), 1);
         s.frees.push_back(MemFreeFS(block));
     },
     {MEM_BAD_FREE_BLOCK, MEM_BAD_FREE_BLOCK}},
    {"another pool's fixed-size page beside the remembered one",
     [](Scene& s) {
         MEMPOOL p = s.makePool();
         MEMPOOL q = s.makePool();
         void* mine = rememberBoth(p);
         void* theirs = MemAllocFS(q);
         EXPECT_EQ(MemFreeFS(theirs), 1);  // now remembered instead
         s.frees.push_back(MemFreeFS(theirs));
         EXPECT_EQ(MemFreeFS(mine), 1);
         s.frees.push_back(MemFreeFS(mine));
     },
     {MEM_BAD_FREE_BLOCK, MEM_BAD_FREE_BLOCK}},
    {"foreign addresses while a page is remembered",
     [](Scene& s) {
         MEMPOOL p = s.makePool();
         auto* block = static_cast<char*>(rememberBoth(p));
         const std::uintptr_t unit = reinterpret_cast<std::uintptr_t>(block) & bramble::kPageMask;
         void* heap = std::malloc(kItem);
         int onStack = 0;
         void* small = MemAllocPtr(p, 40, 0);
         s.frees.push_back(MemFreeFS(heap));
         s.frees.push_back(MemFreeFS(&onStack));
         s.frees.push_back(MemFreeFS(small));
         s.frees.push_back(MemFreeFS(block + 1));                         // inside a block
         s.frees.push_back(MemFreeFS(reinterpret_cast<void*>(unit + 8)));  // the page header
         s.frees.push_back(MemFreeFS(nullptr));
         std::free(heap);
         EXPECT_EQ(MemFreePtr(small), 1);
         EXPECT_EQ(MemFreeFS(block), 1);
     },
     {MEM_BAD_POINTER, MEM_BAD_POINTER, MEM_BAD_POINTER, MEM_BAD_POINTER, MEM_BAD_POINTER, MEM_BAD_POINTER}},
    {"foreign handles while a pool is remembered",
     [](Scene& s) {
         MEMPOOL p = s.makePool();
         void* block = rememberBoth(p);
         alignas(65536) static char lookalike[65536];
         s.allocations.push_back(MemAllocFS(nullptr));
         s.allocations.push_back(MemAllocFS(reinterpret_cast<MEMPOOL>(lookalike)));
         s.allocations.push_back(MemAllocFS(reinterpret_cast<MEMPOOL>(reinterpret_cast<char*>(p) + 16)));
         EXPECT_EQ(MemFreeFS(block), 1);
     },
     {MEM_BAD_MEM_POOL, MEM_BAD_MEM_POOL, MEM_BAD_MEM_POOL}},
    {"a null handle and pointer on a thread that has remembered nothing",
     [](Scene& s) {
         onOtherThread([&] {
             s.allocations.push_back(MemAllocFS(nullptr));
             s.frees.push_back(MemFreeFS(nullptr));
         });
     },
     {MEM_BAD_MEM_POOL, MEM_BAD_POINTER}},
};

TEST(RememberedUnits, StaleOrForeignHandlesAndPointersAreStillReported) {
    ErrorRecorder recorder;
    ErrorRecorder::answer() = 0;
    for (const StaleCase& c : kCases) {
        SCOPED_TRACE(c.what);
        ErrorRecorder::clear();
        Scene s;
        c.run(s);
        for (void* a : s.allocations) EXPECT_EQ(a, nullptr);
        for (int f : s.frees) EXPECT_EQ(f, 0);
        EXPECT_EQ(ErrorRecorder::codes(), c.codes);
        for (MEMPOOL p : s.pools) {
            EXPECT_EQ(checkPool(p), "");
            EXPECT_EQ(MemPoolFree(p), 1);
        }
    }
}

// A serialised pool is never remembered: its calls take the lock even right after an ordinary
// pool at the same address was remembered and freed.
TEST(RememberedUnits, APoolMadeWhereARememberedOneWasIsTakenForWhatItIs) {
    ErrorRecorder recorder;
    ErrorRecorder::clear();
    MEMPOOL first = MemPoolInitFS(kItem, 10, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MemFreeFS(rememberBoth(first)), 1);
    ASSERT_EQ(MemPoolFree(first), 1);
    MEMPOOL second = MemPoolInitFS(kItem, 10, MEM_POOL_SERIALIZE);
    ASSERT_NE(second, nullptr);
    // Held by this thread, the pool's lock keeps another thread's call waiting; a call that
    // skipped the lock would finish at once.
    ASSERT_EQ(MemPoolLock(second), 1);
    std::atomic<bool> done{false};
    std::thread other([&] {
        void* b = MemAllocFS(second);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(MemFreeFS(b), 1);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load()) << (first == second ? "same address" : "another address");
    ASSERT_EQ(MemPoolUnlock(second), 1);
    other.join();
    EXPECT_TRUE(done.load());
    void* mine = MemAllocFS(second);
    EXPECT_NE(mine, nullptr);
    EXPECT_EQ(MemFreeFS(mine), 1);
    EXPECT_EQ(checkPool(second), "");
    EXPECT_EQ(MemPoolFree(second), 1);
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

// Threads that remembered units and ended are off the list of threads that a unit's loss is made
// known to: the loss of what they remembered (their pools freed afterwards) writes nowhere.
TEST(RememberedUnits, ThreadsThatEndLeaveTheList) {
    ErrorRecorder recorder;
    ErrorRecorder::clear();
    constexpr int kThreads = 8;
    std::vector<MEMPOOL> pools;
    for (int i = 0; i < kThreads; ++i) pools.push_back(MemPoolInitFS(kItem, 10, 0));
    const int before = bramble::RememberingThreads();
    std::vector<void*> kept(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> listed{0};
    std::atomic<bool> end{false};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const auto at = static_cast<std::size_t>(i);
            kept[at] = rememberBoth(pools[at]);
            ++listed;
            while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    while (listed < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(bramble::RememberingThreads(), before + kThreads);
    end = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(bramble::RememberingThreads(), before);
    for (std::size_t i = 0; i < pools.size(); ++i) {
        EXPECT_EQ(MemFreeFS(kept[i]), 1);
        EXPECT_EQ(checkPool(pools[i]), "");
        EXPECT_EQ(MemPoolFree(pools[i]), 1);
    }
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

// A child of fork has one thread: it is the only one listed there, though another thread of the
// parent had remembered the same pool, and a unit it loses is forgotten without waiting on a
// thread that is not there. Its own remembered pool and page, lost, are reported as before.
TEST(RememberedUnits, AForkedChildListsItsOneThread) {
    ErrorRecorder recorder;
    ErrorRecorder::answer() = 0;
    ErrorRecorder::clear();
    MEMPOOL pool = MemPoolInitFS(kItem, 10, 0);
    ASSERT_NE(pool, nullptr);
    void* mine = rememberBoth(pool);
    std::atomic<bool> ready{false}, end{false};
    void* theirs = nullptr;
    std::thread other([&] {
        theirs = rememberBoth(pool);
        ready = true;
        while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int parentListed = bramble::RememberingThreads();
    ASSERT_GE(parentListed, 2);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // No gtest assertions here: the child reports through its exit status.
        int fault = 0;
        if (bramble::RememberingThreads() != 1) fault |= 1;
        if (MemFreeFS(mine) != 1) fault |= 2;
        if (MemPoolFree(pool) != 1) fault |= 4;
        if (MemAllocFS(pool) != nullptr) fault |= 8;
        if (MemFreeFS(theirs) != 0) fault |= 16;
        _exit(fault);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 listed, 2 free, 4 pool free, 8 stale alloc, 16 stale free";

    end = true;
    other.join();
    EXPECT_EQ(MemFreeFS(mine), 1);
    EXPECT_EQ(MemFreeFS(theirs), 1);
    EXPECT_EQ(checkPool(pool), "");
    EXPECT_EQ(MemPoolFree(pool), 1);
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

} // namespace
