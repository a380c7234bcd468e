// Pools: the library's frame, pool settings, pages and the system-memory services.
#include "tests/memlib/library.h"

#include <vector>

#include <dlfcn.h>

#include <sys/single_threaded.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sys/mman.h>
#include <thread>

namespace memlib_test {
namespace {

using PoolTest = MemlibTest;

// Pointers go through an unsigned integer so the tests can take remainders and mask bits, which
// C++ does not allow on a pointer itself.
std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// Rounds an address down to a 64 KB boundary by clearing its low 16 bits, so an address ending in
// 12340 gives 10000 (hex). This yields the page start for blocks in the first 64 KB of their page,
// as pool pages start on such boundaries.
void* pageOf(const void* p) { return reinterpret_cast<void*>(addr(p) & ~std::uintptr_t{0xFFFF}); }

TEST_F(PoolTest, EveryEntryPointIsExportedAndNothingOfTheInside) {
    for (const auto& name : entryNames()) EXPECT_NE(dlsym(libraryHandle(), name.c_str()), nullptr) << name;
    // An internal function stays hidden.
    EXPECT_EQ(dlsym(libraryHandle(), "_ZN3brm6reportEP13MemPoolHeaderj"), nullptr);
    // The library brings no allocation operator of its own: operator new resolves elsewhere.
    Dl_info info{};
    // _Znwm is the mangled name of operator new(unsigned long). A lookup through a library handle
    // also searches that library's dependencies, so finding the symbol proves nothing alone.
    // dladdr then tells which loaded object defines it, and a lookup that finds nothing passes as
    // well.
    void* newOperator = dlsym(libraryHandle(), "_Znwm");
    if (newOperator && dladdr(newOperator, &info)) {
        EXPECT_EQ(std::string(info.dli_fname).find("BRM22W32"), std::string::npos);
    }
}

TEST_F(PoolTest, VersionIs2202) { EXPECT_EQ(m.MemVersion(), 0x2202u); }

TEST_F(PoolTest, NewPoolHoldsOnlyItsHeader) {
    MEMPOOL pool = m.MemPoolInit(0);
    ASSERT_NE(pool, nullptr);
    // The pool handle is itself an address on a 64 KB boundary, and the 4096 bytes counted next
    // are the header alone, since no page exists before the first allocation.
    EXPECT_EQ(addr(pool) % 0x10000, 0u);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u);
    EXPECT_EQ(m.MemPoolCount(pool), 0u);
    EXPECT_EQ(walkAll(pool).result, 0);
    EXPECT_EQ(walkAll(pool).entries, 0);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    PoolInfoRecord info{};
    ASSERT_EQ(m.MemPoolInfo(pool, nullptr, &info), 1);
    EXPECT_EQ(info.fixedBlockSize, 16u);
    EXPECT_EQ(info.pageSize, 16384u);
    EXPECT_EQ(info.floor, 0u);
    EXPECT_EQ(info.ceiling, MEM_NO_CEILING);
    EXPECT_EQ(info.kinds, 0u);
    EXPECT_EQ(m.MemPoolFree(pool), 1);
    EXPECT_TRUE(errors().empty());
}

// Sizes round up to a power of two between 4096 and a cap of 65535: 5000 becomes 8192, 4097
// becomes 8192 too, and 40000 stops at 65535 rather than 65536. A request of 0 takes the minimum,
// not the default.
TEST_F(PoolTest, PageSizeIsNormalised) {
    struct Case {
        std::uint32_t request, size;
    } cases[] = {{5000, 8192},   {20000, 32768}, {40000, 65535}, {100, 4096},     {16384, 16384}, {9000, 16384},
                 {32768, 32768}, {4097, 8192},   {65535, 65535}, {100000, 65535}, {0, 4096}};
    for (const auto& c : cases) {
        MEMPOOL pool = m.MemPoolInit(0);
        // The setter returns the size that was in force before. A new pool per case keeps that at
        // the default of 16384 whatever the previous case set.
        EXPECT_EQ(m.MemPoolSetPageSize(pool, c.request), 16384u) << c.request;
        PoolInfoRecord info{};
        m.MemPoolInfo(pool, nullptr, &info);
        EXPECT_EQ(info.pageSize, c.size) << c.request;
        // Requests above the medium limit (a quarter page) get pages of their own.
        void* medium = m.MemAllocPtr(pool, c.size / 4, 0);
        // One byte over the quarter page crosses the limit. With 4096-byte pages, 1024 bytes is
        // still medium and 1025 is large; with 65535 the integer division puts the limit at 16383.
        void* large = m.MemAllocPtr(pool, c.size / 4 + 1, 0);
        EXPECT_EQ(m.MemPoolCheck(pool), 1);
        // A zeroed record starts the walk at the first entry, and later calls continue from what
        // the record holds, so it must not be cleared inside the loop.
        PoolWalkRecord w{};
        int largeKinds = 0;
        while (m.MemPoolWalk(pool, &w) == 1)
            if (w.entry == large && w.pageList == 3) ++largeKinds;
        // Exactly one match shows that the large block is listed on page list 3 and that the walk
        // does not visit it twice.
        EXPECT_EQ(largeKinds, 1) << c.request;
        m.MemFreePtr(medium);
        m.MemFreePtr(large);
        m.MemPoolFree(pool);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(PoolTest, PageSizeBelowFixedBlockSizeIsRefusedSilently) {
    MEMPOOL pool = m.MemPoolInitFS(8000, 0, 0);
    ASSERT_NE(pool, nullptr);
    // A 4096-byte page cannot hold one 8000-byte block, so the call returns 0 and leaves the
    // default of 16384. The 8028 tried below is the block plus a 28-byte page header, the smallest
    // request that fits, and the return value is again the previous size.
    EXPECT_EQ(m.MemPoolSetPageSize(pool, 4096), 0u);
    PoolInfoRecord info{};
    m.MemPoolInfo(pool, nullptr, &info);
    EXPECT_EQ(info.pageSize, 16384u);
    EXPECT_EQ(m.MemPoolSetPageSize(pool, 8028), 16384u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PoolTest, FixedBlockSize) {
    MEMPOOL pool = m.MemPoolInitFS(0, 0, 0);
    EXPECT_EQ(m.MemPoolSetBlockSizeFS(pool, 0xFFFE), 0);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{MEM_BLOCK_TOO_BIG});
    EXPECT_EQ(errors()[0].pool, pool);
    clearErrors();
    // The request is 16357 bytes, while a 16384-byte page has 16356 left after its 28-byte header.
    // Rounding up to a multiple of 4 makes it 16360.
    EXPECT_EQ(m.MemPoolSetBlockSizeFS(pool, 16384 - 27), 0); // rounds past the page less its header
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{MEM_BLOCK_TOO_BIG});
    clearErrors();
    // Block sizes round up to a multiple of 4, so 10 is stored as 12, and that is also the size
    // reported for an allocated block below.
    EXPECT_EQ(m.MemPoolSetBlockSizeFS(pool, 10), 1);
    PoolInfoRecord info{};
    m.MemPoolInfo(pool, nullptr, &info);
    EXPECT_EQ(info.fixedBlockSize, 12u);
    // This allocation creates the pool's first fixed-size page. From here on the block size is
    // settled, because the blocks of that page are already laid out at 12 bytes.
    void* b = m.MemAllocFS(pool);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m.MemSizePtr(b), 12u);
    // With a fixed-size page present the size stays, without a report.
    EXPECT_EQ(m.MemPoolSetBlockSizeFS(pool, 20), 0);
    EXPECT_TRUE(errors().empty());
    // Pool creation fails with a block size the page cannot hold.
    EXPECT_EQ(m.MemPoolInitFS(0xFFFE, 0, 0), nullptr);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{MEM_BLOCK_TOO_BIG});
}

TEST_F(PoolTest, FloorKeepsEmptyPages) {
    MEMPOOL pool = m.MemPoolInit(0);
    // Setters for floor and ceiling return the previous value, here 0 for a new pool. A floor of
    // 0xFFFFFFFF reads back as MEM_NO_CEILING and keeps pages from being given back.
    EXPECT_EQ(m.MemPoolSetFloor(pool, 0xFFFFFFFF), 0u);
    PoolInfoRecord info{};
    m.MemPoolInfo(pool, nullptr, &info);
    EXPECT_EQ(info.floor, MEM_NO_CEILING);
    void* p = m.MemAllocPtr(pool, 100, 0);
    const std::uint32_t held = m.MemPoolSize(pool);
    // The total is the 4096-byte header plus one default page, although only 100 bytes were asked
    // for.
    EXPECT_EQ(held, 4096u + 16384u);
    m.MemFreePtr(p);
    EXPECT_EQ(m.MemPoolSize(pool), held); // the empty page stays
    EXPECT_EQ(m.MemPoolShrink(pool), 0u);
    EXPECT_EQ(m.MemPoolSize(pool), held);
    // A ceiling cannot go below the floor, and with a ceiling the floor cannot pass it.
    EXPECT_EQ(m.MemPoolSetCeiling(pool, 100000), MEM_FAILED);
    // The floor has to come down before a ceiling can be set; the return value is the old floor,
    // which is the maximum.
    EXPECT_EQ(m.MemPoolSetFloor(pool, 0), MEM_NO_CEILING);
    EXPECT_EQ(m.MemPoolSetCeiling(pool, 100000), MEM_NO_CEILING);
    EXPECT_EQ(m.MemPoolSetFloor(pool, 0xFFFFFFFF), MEM_FAILED);
    // The two limits may meet but not cross: with the ceiling at 100000, a floor of 100001 fails
    // and 100000 is accepted. The refusals return MEM_FAILED without an error report.
    EXPECT_EQ(m.MemPoolSetFloor(pool, 100001), MEM_FAILED);
    EXPECT_EQ(m.MemPoolSetFloor(pool, 100000), 0u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PoolTest, CeilingBelowSizeHeldIsRefused) {
    MEMPOOL pool = m.MemPoolInit(0);
    // A new pool already holds 4096 bytes for its header, so 4095 is one too few and 4096 is the
    // lowest ceiling it accepts. Raising the ceiling to 0xFFFFFFFF afterwards returns that 4096.
    EXPECT_EQ(m.MemPoolSetCeiling(pool, 4095), MEM_FAILED);
    EXPECT_EQ(m.MemPoolSetCeiling(pool, 4096), MEM_NO_CEILING);
    EXPECT_EQ(m.MemPoolSetCeiling(pool, 0xFFFFFFFF), 4096u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PoolTest, CeilingStopsNewPages) {
    MEMPOOL pool = m.MemPoolInit(0);
    // Room for the header and one default page, 20480 bytes in all. The first allocation makes
    // that page and a second page would pass the ceiling, which is what ends the loop below.
    m.MemPoolSetCeiling(pool, 4096 + 16384);
    std::vector<void*> blocks;
    void* p;
    while ((p = m.MemAllocPtr(pool, 1000, 0)) != nullptr) blocks.push_back(p);
    // 16 blocks of 1004 bytes take 16064 of the 16348, and the 284 left over are too few for
    // another.
    EXPECT_EQ(blocks.size(), 16u); // one page of 16348 free bytes holds 16 blocks of 1004
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{MEM_EXCEEDED_CEILING});
    EXPECT_EQ(errors()[0].pool, pool);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u + 16384u);
    clearErrors();
    // 5000 is above the quarter-page limit of 4096, so the block would need a page of its own.
    // That path meets the same ceiling and gives the same report.
    EXPECT_EQ(m.MemAllocPtr(pool, 5000, 0), nullptr);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{MEM_EXCEEDED_CEILING});
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
}

TEST_F(PoolTest, PreAllocation) {
    MEMPOOL pool = m.MemPoolInitFS(0, 0, 0);
    // Byte counts round up to whole pages and the return value is the memory added: 1 byte gives
    // one page, 40000 bytes give three, and 0 gives none without being a failure.
    EXPECT_EQ(m.MemPoolPreAllocate(pool, 1, PREALLOC_MOVEABLE), 16384u);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u + 16384u);
    EXPECT_EQ(m.MemPoolPreAllocate(pool, 40000, PREALLOC_VARIABLE), 3 * 16384u);
    EXPECT_EQ(m.MemPoolPreAllocate(pool, 0, PREALLOC_VARIABLE), 0u);
    // A kind outside the known ones fails without a report, which the empty error list below
    // confirms before the reported failure is tried.
    EXPECT_EQ(m.MemPoolPreAllocate(pool, 100, 3), MEM_FAILED);
    EXPECT_TRUE(errors().empty());
    // The pool was created with block size 0, so there is no size to divide a fixed-size page by,
    // and this failure is reported.
    EXPECT_EQ(m.MemPoolPreAllocate(pool, 100, PREALLOC_FIXED), MEM_FAILED);
    EXPECT_EQ(codes(), std::vector<std::uint32_t>{MEM_ALLOC_ZERO});
    PoolInfoRecord info{};
    m.MemPoolInfo(pool, nullptr, &info);
    EXPECT_EQ(info.kinds, MEM_KIND_MOVEABLE | MEM_KIND_FIXED_POSITION);
    EXPECT_EQ(m.MemPoolCount(pool), 0u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    // Empty pages go back on a shrink.
    EXPECT_EQ(m.MemPoolShrink(pool), 4 * 16384u);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u);
}

TEST_F(PoolTest, CreationWithACountPreAllocatesFixedSizePages) {
    MEMPOOL pool = m.MemPoolInitFS(16, 2000, 0);
    ASSERT_NE(pool, nullptr);
    // A page holds 1022 blocks of 16 bytes, so 2000 blocks need two pages. Whole pages are divided
    // up, which is why the walk below finds 2044 free entries rather than 2000.
    EXPECT_EQ(m.MemPoolSize(pool), 4096u + 2 * 16384u);
    PoolInfoRecord info{};
    m.MemPoolInfo(pool, nullptr, &info);
    EXPECT_EQ(info.kinds, MEM_KIND_FIXED_SIZE);
    // (16384 - 28) / 16 blocks a page, all free.
    const WalkSummary s = walkAll(pool);
    EXPECT_EQ(s.entries, 2 * 1022);
    EXPECT_EQ(s.inUse, 0);
}

// A fixed-size pool whose pages are all full but one finds the block freed in that one, wherever it
// lies among them, and makes a new page only when none has room; a page freed whole goes, and the
// pool stays sound through each step.
TEST_F(PoolTest, AFixedSizePoolFindsTheOnePageWithRoomAmongFullOnes) {
    // 16356 / 16 is 1022 whole blocks a page, so the 40 pages take 40880 blocks. The size check
    // after filling depends on this count being exact.
    constexpr int kPerPage = (16384 - 28) / 16, kPages = 40;
    // The first, a middle and the last page in order of filling.
    for (const int page : {0, kPages / 2, kPages - 1}) {
        MEMPOOL pool = m.MemPoolInitFS(16, 0, 0);
        std::vector<void*> blocks;
        for (int i = 0; i < kPages * kPerPage; ++i) blocks.push_back(m.MemAllocPtr(pool, 16, 0));
        const std::uint32_t full = m.MemPoolSize(pool);
        EXPECT_EQ(full, 4096u + kPages * 16384u);
        // The index takes for granted that the blocks fill one page before starting the next: for
        // page 20 it is 20 * 1022 + 7 = 20447, the eighth block of that page.
        void* freed = blocks[page * kPerPage + 7];
        ASSERT_EQ(m.MemFreePtr(freed), 1);
        EXPECT_EQ(m.MemPoolCheck(pool), 1) << page;
        // With a single free block in the whole pool, the answer has to be that very address.
        // Getting it back also keeps the blocks list true, so the loop that empties the page below
        // may free this entry again.
        EXPECT_EQ(m.MemAllocPtr(pool, 16, 0), freed) << "page " << page;
        EXPECT_EQ(m.MemPoolSize(pool), full) << "no new page while one had room";
        // Every page full again: the next block takes a new page.
        void* fresh = m.MemAllocPtr(pool, 16, 0);
        EXPECT_EQ(m.MemPoolSize(pool), full + 16384u);
        // A page emptied whole goes back, and the full ones still serve nothing.
        for (int i = page * kPerPage; i < (page + 1) * kPerPage; ++i) ASSERT_EQ(m.MemFreePtr(blocks[i]), 1);
        EXPECT_EQ(m.MemPoolCheck(pool), 1) << page;
        // This block is alone on its page, so freeing it empties a second page and leaves the pool
        // with full pages only. The next allocation then has to succeed from that state.
        ASSERT_EQ(m.MemFreePtr(fresh), 1);
        EXPECT_EQ(m.MemPoolCheck(pool), 1) << page;
        EXPECT_NE(m.MemAllocPtr(pool, 16, 0), nullptr);
        EXPECT_EQ(m.MemPoolCheck(pool), 1) << page;
        m.MemPoolFree(pool);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(PoolTest, ShrinkStopsAtTheFloor) {
    MEMPOOL pool = m.MemPoolInit(0);
    m.MemPoolPreAllocate(pool, 3 * 16384, PREALLOC_VARIABLE);
    // The floor is set to the size held now, 53248 bytes, so giving back even one page would go
    // below it.
    m.MemPoolSetFloor(pool, m.MemPoolSize(pool));
    EXPECT_EQ(m.MemPoolShrink(pool), 0u);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u + 3 * 16384u);
    m.MemPoolSetFloor(pool, 4096 + 16384);
    // With the floor at 20480, two of the three pages can go, and the last one stays because the
    // size then equals the floor.
    EXPECT_EQ(m.MemPoolShrink(pool), 2 * 16384u);
}

TEST_F(PoolTest, ThousandsOfPagesNeedDescriptorBlocks) {
    MEMPOOL pool = m.MemPoolInitFS(0, 0, 0);
    m.MemPoolSetPageSize(pool, 4096);
    // The header holds about 120 descriptors and grows in place to 64 KB (about 2000); beyond that
    // descriptors come from blocks of their own.
    const std::uint32_t pages = 2600;
    EXPECT_EQ(m.MemPoolPreAllocate(pool, pages * 4096, PREALLOC_VARIABLE), pages * 4096);
    const std::uint32_t held = m.MemPoolSize(pool);
    // Strictly more than a 64 KB header plus the pages, so the descriptor blocks count towards the
    // pool's size as well.
    EXPECT_GT(held, 65536u + pages * 4096u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1); // which adds up the size held
    // Descriptors are kept; pages go.
    EXPECT_EQ(m.MemPoolShrink(pool), pages * 4096);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    EXPECT_EQ(m.MemPoolPreAllocate(pool, pages * 4096, PREALLOC_VARIABLE), pages * 4096);
    // The same size as the first time shows that the kept descriptors were used again and no
    // further blocks were made for them.
    EXPECT_EQ(m.MemPoolSize(pool), held);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PoolTest, SerialisedPoolSharedByThreads) {
    MEMPOOL pool = m.MemPoolInit(POOL_SERIALIZED);
    PoolInfoRecord info{};
    m.MemPoolInfo(pool, nullptr, &info);
    EXPECT_EQ(info.flags & POOL_SERIALIZED, POOL_SERIALIZED);
    std::atomic<int> bad{0};
    // One thread's work: a random mix of allocations and frees on the shared pool, with a list of
    // live blocks private to the thread. Failures are counted in the atomic and judged after the
    // join.
    auto work = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<std::pair<void*, std::uint32_t>> live;
        for (int i = 0; i < 3000; ++i) {
            // About two steps in three allocate, so the list grows and the later frees strike
            // blocks of varied age.
            if (live.empty() || rng() % 3) {
                // Roughly seven requests in eight are 1 to 600 bytes and the others go up to 9000.
                // The latter range passes the quarter-page limit of 4096, so pages for single
                // large blocks come and go as well.
                const std::uint32_t size = 1 + rng() % (rng() % 8 ? 600 : 9000);
                void* p = m.MemAllocPtr(pool, size, 0);
                if (!p) {
                    ++bad;
                    continue;
                }
                // The pattern is derived from the block's own address. If two threads were handed
                // overlapping memory, one would overwrite the other's pattern and the check before
                // the free would notice.
                fill(p, size, static_cast<std::uint32_t>(addr(p)));
                live.push_back({p, size});
            } else {
                const std::size_t k = rng() % live.size();
                if (!holds(live[k].first, live[k].second, static_cast<std::uint32_t>(addr(live[k].first)))) ++bad;
                if (m.MemFreePtr(live[k].first) != 1) ++bad;
                // The last entry moves into the gap, which removes the freed block without
                // shifting the list; order does not matter here.
                live[k] = live.back();
                live.pop_back();
            }
        }
        // Whatever is still live is freed, so the pool's count must come to 0 once the threads are
        // joined.
        for (auto& [p, size] : live) m.MemFreePtr(p);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, t + 1);
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(m.MemPoolCount(pool), 0u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PoolTest, EveryPoolCallRefusesABadPool) {
    int onStack = 0;
    void* heap = std::malloc(64);
    // PROT_NONE makes any read of this range fault, so the calls have to recognise the address as
    // foreign without looking at its contents.
    void* unmapped = mmap(nullptr, 0x20000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void* block = m.MemAllocPtr(m.MemPoolInit(0), 100, 0);
    // This pool is made and freed last. No later step of the test creates a pool, which could
    // otherwise take the same address and turn the stale handle into a valid one.
    MEMPOOL freed = m.MemPoolInit(0);
    m.MemPoolFree(freed);
    // Besides foreign addresses, the list has a freed pool and a page inside a live pool. That
    // page has the right alignment and belongs to the library, yet is not a pool header.
    const MEMPOOL bad[] = {nullptr, reinterpret_cast<MEMPOOL>(&onStack), static_cast<MEMPOOL>(heap),
                           static_cast<MEMPOOL>(unmapped), freed, static_cast<MEMPOOL>(pageOf(block)),
                           reinterpret_cast<MEMPOOL>(0x10)};
    PoolInfoRecord info{};
    PoolWalkRecord walk{};
    struct Call {
        const char* name;
        // Returns true when the call gave its own failure value, which differs between functions:
        // 0, a null pointer, MEM_FAILED, or -2 for the walk.
        std::function<bool(MEMPOOL)> failed;
    } calls[] = {
        {"MemPoolFree", [&](MEMPOOL p) { return m.MemPoolFree(p) == 0; }},
        {"MemPoolSetPageSize", [&](MEMPOOL p) { return m.MemPoolSetPageSize(p, 8192) == 0; }},
        {"MemPoolSetBlockSizeFS", [&](MEMPOOL p) { return m.MemPoolSetBlockSizeFS(p, 8) == 0; }},
        {"MemPoolSetFloor", [&](MEMPOOL p) { return m.MemPoolSetFloor(p, 0) == MEM_FAILED; }},
        {"MemPoolSetCeiling", [&](MEMPOOL p) { return m.MemPoolSetCeiling(p, 0) == MEM_FAILED; }},
        {"MemPoolPreAllocate", [&](MEMPOOL p) { return m.MemPoolPreAllocate(p, 1, 2) == MEM_FAILED; }},
        {"MemPoolPreAllocateHandles", [&](MEMPOOL p) { return m.MemPoolPreAllocateHandles(p, 1) == 0; }},
        {"MemPoolShrink", [&](MEMPOOL p) { return m.MemPoolShrink(p) == MEM_FAILED; }},
        {"MemPoolSize", [&](MEMPOOL p) { return m.MemPoolSize(p) == MEM_FAILED; }},
        {"MemPoolCount", [&](MEMPOOL p) { return m.MemPoolCount(p) == MEM_FAILED; }},
        {"MemAllocPtr", [&](MEMPOOL p) { return m.MemAllocPtr(p, 10, 0) == nullptr; }},
        {"MemAllocFS", [&](MEMPOOL p) { return m.MemAllocFS(p) == nullptr; }},
        {"MemAlloc", [&](MEMPOOL p) { return m.MemAlloc(p, 0, 10) == nullptr; }},
        {"MemPoolInfo", [&](MEMPOOL p) { return m.MemPoolInfo(p, nullptr, &info) == 0; }},
        {"MemPoolWalk", [&](MEMPOOL p) { return m.MemPoolWalk(p, &walk) == -2; }},
        {"MemPoolCheck", [&](MEMPOOL p) { return m.MemPoolCheck(p) == 0; }},
    };
    for (const auto& c : calls)
        for (MEMPOOL p : bad) {
            clearErrors();
            EXPECT_TRUE(c.failed(p)) << c.name << " " << p;
            // Asserted rather than expected, because the lines below read the first entry of the
            // list.
            ASSERT_EQ(errors().size(), 1u) << c.name << " " << p;
            EXPECT_EQ(errors()[0].code, MEM_BAD_MEM_POOL) << c.name;
            // The report names no pool, since the address passed in was not one.
            EXPECT_EQ(errors()[0].pool, nullptr) << c.name;
        }
    std::free(heap);
    munmap(unmapped, 0x20000);
}

TEST_F(PoolTest, SystemMemoryServices) {
    auto* p = static_cast<unsigned char*>(m._bri_sysAlloc(5000, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(addr(p) % 0x10000, 0u);
    // 5000 bytes round up to two 4096-byte units. From an address inside the allocation the size
    // is what remains up to its end, hence 4096 for the second unit.
    EXPECT_EQ(m._bri_sysSize(p), 8192u);
    EXPECT_EQ(m._bri_sysSize(p + 4096), 4096u);
    // The memory reads as zero up to the rounded size, even though no zero-fill flag was passed.
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(p[i], 0);
    p[8191] = 1;
    EXPECT_EQ(m._bri_sysFree(p), 1);
    // A second free of the same address is answered with 0, and the size of a released address is
    // 0 too.
    EXPECT_EQ(m._bri_sysFree(p), 0);
    EXPECT_EQ(m._bri_sysSize(p), 0u);

    auto* big = static_cast<unsigned char*>(m._bri_sysAlloc(200000, 0));
    // 200000 rounds up to 49 units of 4096, which is 200704.
    EXPECT_EQ(m._bri_sysSize(big), 200704u);
    // The extra 100 bytes do not count: the address is first taken down to its 4096-byte unit,
    // leaving 200704 - 65536 = 135168.
    EXPECT_EQ(m._bri_sysSize(big + 0x10000 + 100), 200704u - 0x10000);
    EXPECT_EQ(m._bri_sysSize(big + 300000), 0u); // reserved, not committed
    m._bri_sysFree(big);

    void* limited = m._bri_sysAlloc(100000, SYS_LIMIT_64K | SYS_ZERO_FILL);
    // With the limit flag a larger request is cut to 65536 bytes instead of being refused.
    EXPECT_EQ(m._bri_sysSize(limited), 65536u);
    m._bri_sysFree(limited);
    EXPECT_EQ(m._bri_sysAlloc(0, 0), nullptr);

    // Memory that pools own is not released through this door, and foreign memory is unknown.
    MEMPOOL pool = m.MemPoolInit(0);
    void* block = m.MemAllocPtr(pool, 100, 0);
    EXPECT_EQ(m._bri_sysFree(pageOf(block)), 0);
    EXPECT_EQ(m._bri_sysFree(pool), 0);
    int local = 0;
    EXPECT_EQ(m._bri_sysSize(&local), 0u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);

    // The argument counts the allocations to fail: with 1, the next request gets a null pointer
    // and the one after it succeeds.
    m._bri_failSystemMemory(1);
    EXPECT_EQ(m._bri_sysAlloc(4096, 0), nullptr);
    void* q = m._bri_sysAlloc(4096, 0);
    EXPECT_NE(q, nullptr);
    m._bri_sysFree(q);
}

TEST_F(PoolTest, DeletePageService) {
    MEMPOOL pool = m.MemPoolInit(0);
    void* p = m.MemAllocPtr(pool, 100, 0);
    void* page = pageOf(p);
    // The highest floor makes the second argument visible. With 1 the call respects the floor and
    // returns 0; with 0 it deletes the page regardless, even though a block on it is still in use.
    m.MemPoolSetFloor(pool, 0xFFFFFFFF);
    EXPECT_EQ(m._bri_deletePage(page, 1), 0);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u + 16384u);
    EXPECT_EQ(m._bri_deletePage(page, 0), 1);
    EXPECT_EQ(m.MemPoolSize(pool), 4096u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    EXPECT_TRUE(errors().empty());
    // The block went with its page: the library no longer knows its address.
    EXPECT_EQ(m.MemFreePtr(p), 0);
    EXPECT_EQ(m._bri_deletePage(page, 0), 0);
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{MEM_BAD_POINTER, MEM_BAD_POINTER}));
}

TEST_F(PoolTest, InitPageVariableService) {
    MEMPOOL pool = m.MemPoolInitFS(0, 0, 0);
    m.MemPoolPreAllocate(pool, 1, PREALLOC_VARIABLE);
    PoolWalkRecord w{};
    // Pre-allocation returns a byte count and no address, so the page is found through the walk,
    // whose first entry is the free space on that page.
    ASSERT_EQ(m.MemPoolWalk(pool, &w), 1);
    void* page = pageOf(w.entry);
    // The return value is the free space once the page is set up, the given size less 36 bytes:
    // 16384 gives 16348 and 8192 gives 8156. A size below the page's real one is accepted, and the
    // pool check still passes afterwards.
    EXPECT_EQ(m._bri_initPageVariable(page, 16384), 16348u);
    EXPECT_EQ(m._bri_initPageVariable(page, 8192), 8156u);
    EXPECT_EQ(m.MemPoolCheck(pool), 1);
    EXPECT_TRUE(errors().empty());
    int local = 0;
    EXPECT_EQ(m._bri_initPageVariable(&local, 16384), 0u);
    EXPECT_EQ(m._bri_initPageVariable(page, 65535), 0u); // larger than the page
    EXPECT_EQ(codes(), (std::vector<std::uint32_t>{MEM_BAD_POINTER, MEM_BAD_POINTER}));
}

TEST_F(PoolTest, ExportLockExcludesOtherThreads) {
    EXPECT_EQ(m._bri_enterCriticalSection(), 1);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        m._bri_enterCriticalSection();
        entered = true;
        m._bri_leaveCriticalSection();
    });
    // Gives the other thread time to reach the lock. A thread that starts late cannot make the
    // test fail, because entered is still false then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    // The lock must be left before the join, or this thread would wait for one that is itself
    // waiting for the lock.
    m._bri_leaveCriticalSection();
    other.join();
    EXPECT_TRUE(entered.load());
    m._bri_leaveCriticalSection(); // not held: nothing happens
}

// While the process runs one thread, the library's locks are taken by plain stores. One taken so
// still holds back a thread started while it is held, and its holder's leaving wakes that thread.
// In a process of its own, which starts with a single thread.
TEST_F(PoolTest, LockTakenByTheOnlyThreadHoldsBackAThreadStartedLater) {
    // In this style the test program is started afresh for the death test, so the statement runs
    // in a process without threads left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the result: 2 if it did not start single-threaded, 1 if the
    // thread got in early or never did, 0 if it was held back and then let in. std::_Exit ends the
    // child at once, without running exit handlers or static destructors.
    EXPECT_EXIT(
        {
            if (!__libc_single_threaded) std::_Exit(2);
            EXPECT_EQ(m._bri_enterCriticalSection(), 1);
            std::atomic<bool> entered{false};
            std::thread other([&] {
                // Starting this thread has ended the single-threaded state, so this call meets a
                // lock that was taken under the other condition. The two ways of locking must
                // agree on what a held lock looks like.
                m._bri_enterCriticalSection();
                entered = true;
                m._bri_leaveCriticalSection();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const bool early = entered.load();
            m._bri_leaveCriticalSection();
            other.join();
            std::_Exit(!early && entered.load() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace memlib_test
