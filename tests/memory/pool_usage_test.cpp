// The statistics walk: the blocks a pool's users hold and their bytes, by kind of block, and
// blocks freed into a thread's cache counted as free.
#include "memory_test_support.h"

#include "memory/pool.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using memtest::PoolTest;

MemUsage UsageOf(MEMPOOL pool) {
    MemUsage u{0, 0};
    EXPECT_EQ(MemPoolUsage(pool, &u), 1);
    return u;
}

TEST_F(PoolTest, UsageCountsTheBlocksHeldOfEveryKindAndNothingOnceFreed) {
    struct Case {
        const char* kind;
        std::uint32_t size;
        int count;
        std::uint64_t slack;  // bytes a block may take beyond its request
    };
    const Case cases[] = {
        {"small", 24, 50, 16}, {"medium", 1000, 20, 32}, {"large", 200000, 3, 64 * 1024},
    };
    const MemUsage empty = UsageOf(pool);
    EXPECT_EQ(empty.blocks, 0u);
    EXPECT_EQ(empty.bytes, 0u);
    for (const Case& c : cases) {
        const MemUsage before = UsageOf(pool);
        std::vector<void*> blocks;
        for (int i = 0; i < c.count; ++i) blocks.push_back(MemAllocPtr(pool, c.size, 0));
        const MemUsage held = UsageOf(pool);
        EXPECT_EQ(held.blocks - before.blocks, static_cast<std::uint64_t>(c.count)) << c.kind;
        EXPECT_GE(held.bytes - before.bytes, static_cast<std::uint64_t>(c.count) * c.size) << c.kind;
        EXPECT_LE(held.bytes - before.bytes, static_cast<std::uint64_t>(c.count) * (c.size + c.slack)) << c.kind;
        // Half freed: half the count and about half the bytes.
        for (int i = 0; i < c.count; i += 2) MemFreePtr(blocks[i]);
        const MemUsage half = UsageOf(pool);
        EXPECT_EQ(half.blocks - before.blocks, static_cast<std::uint64_t>(c.count / 2)) << c.kind;
        for (int i = 1; i < c.count; i += 2) MemFreePtr(blocks[i]);
        const MemUsage after = UsageOf(pool);
        EXPECT_EQ(after.blocks, before.blocks) << c.kind;
        EXPECT_EQ(after.bytes, before.bytes) << c.kind;
    }
    MEMPOOL fixed = MemPoolInitFS(48, 0, 0);
    ASSERT_NE(fixed, nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 30; ++i) blocks.push_back(MemAllocFS(fixed));
    const MemUsage held = UsageOf(fixed);
    EXPECT_EQ(held.blocks, 30u);
    EXPECT_EQ(held.bytes, 30u * 48u);
    for (void* b : blocks) MemFreeFS(b);
    EXPECT_EQ(UsageOf(fixed).blocks, 0u);
    EXPECT_EQ(MemPoolFree(fixed), 1);
}

// Every pool of the process together: a pool of one's own adds its blocks to the sum.
TEST_F(PoolTest, UsageOfAllPoolsAddsEveryPool) {
    // The list's own room is taken first: it comes from the default pool, which counts too.
    std::vector<void*> blocks;
    blocks.reserve(10);
    MemUsage before{0, 0};
    ASSERT_EQ(MemUsageAllPools(&before), 1);
    for (int i = 0; i < 10; ++i) blocks.push_back(MemAllocPtr(pool, 3000, 0));
    MemUsage held{0, 0};
    ASSERT_EQ(MemUsageAllPools(&held), 1);
    EXPECT_EQ(held.blocks - before.blocks, 10u);
    EXPECT_GE(held.bytes - before.bytes, 30000u);
    for (void* b : blocks) MemFreePtr(b);
    MemUsage after{0, 0};
    ASSERT_EQ(MemUsageAllPools(&after), 1);
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}

// With a second thread running, a block freed on the default pool stays in this thread's cache:
// to the pool still a block in use, to the statistics a free one.
TEST(PoolUsage, ABlockInAThreadsCacheCountsAsFree) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
    });
    MEMPOOL pool = MemDefaultPool();
    ASSERT_NE(pool, nullptr);
    for (std::uint32_t size : {40u, 2000u}) {
        // Warm: the cache armed and its class holding a block before the count is taken.
        MemFreePtr(MemAllocPtr(pool, size, 0));
        const MemUsage before = UsageOf(pool);
        void* p = MemAllocPtr(pool, size, 0);
        const MemUsage held = UsageOf(pool);
        MemFreePtr(p);
        const MemUsage after = UsageOf(pool);
        EXPECT_EQ(held.blocks, before.blocks + 1) << size;
        EXPECT_EQ(after.blocks, before.blocks) << size;
        EXPECT_EQ(after.bytes, before.bytes) << size;
    }
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    other.join();
}

} // namespace
