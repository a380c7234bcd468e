// Blocks resized where they lie: a block growing step by step stays put while the space after it
// is free (the next free block of a medium page, the rest of a large block's reservation), keeps
// its contents and its pool's accounting, grows into pages a kept block still holds without asking
// the system, and still moves when it cannot grow. Every case runs in an unserialised pool and in
// a serialised one, whose resize in place takes no lock while the process has one thread: its
// checks must hold all the same.
#include "memory_test_support.h"

#include <cstring>
#include <vector>

namespace {

using memtest::ErrorRecorder;

constexpr std::uint32_t kPoolKinds[] = {0, MEM_POOL_SERIALIZE};

std::uint64_t held(MEMPOOL pool) { return memtest::header(pool)->bytesHeld; }
std::uint64_t committedFor(std::uint32_t size) { return (std::uint64_t{size} + 48 + 4095) & ~std::uint64_t{4095}; }
unsigned char pattern(std::uint32_t i) { return static_cast<unsigned char>(i * 7 + 3); }
void fill(void* block, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i) static_cast<unsigned char*>(block)[i] = pattern(i);
}
// The first byte of [0, size) that lost its pattern, or size.
std::uint32_t firstChanged(const void* block, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i) {
        if (static_cast<const unsigned char*>(block)[i] != pattern(i)) return i;
    }
    return size;
}

class GrowthTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        ErrorRecorder::clear();
        ErrorRecorder::answer() = 0;
        platform::FailNextMemoryRequests(0);
        pool = MemPoolInit(GetParam());
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override {
        platform::FailNextMemoryRequests(0);
        EXPECT_EQ(memtest::checkPool(pool), "");
        EXPECT_EQ(MemPoolFree(pool), 1);
    }

    ErrorRecorder recorder;
    MEMPOOL pool = nullptr;
};

// From 16 bytes to 40,000 in steps of 64: a block moves when its kind changes (each small class,
// into a medium page, into a large page) and at no other step; its bytes go with it, and the bytes
// held follow the large block's committed pages.
TEST_P(GrowthTest, ABlockGrowingStepByStepMovesOnlyWhenItsKindChanges) {
    const std::uint32_t smallLimit = memtest::header(pool)->smallBlockLimit;
    const std::uint32_t mediumLimit = memtest::header(pool)->mediumLimit;
    void* b = MemAllocPtr(pool, 16, 0);
    ASSERT_NE(b, nullptr);
    fill(b, 0, 16);
    std::uint32_t was = 16;
    std::uint32_t largeFrom = 0;
    std::uint64_t heldAtLarge = 0;
    for (std::uint32_t n = 80; n <= 40000; n += 64) {
        void* now = MemReAllocPtr(b, n, 0);
        ASSERT_NE(now, nullptr) << n;
        ASSERT_EQ(firstChanged(now, was), was) << "grown to " << n;
        ASSERT_GE(MemSizePtr(now), n);
        const bool kindChanged = was <= smallLimit || (was <= mediumLimit && n > mediumLimit);
        if (!kindChanged) EXPECT_EQ(now, b) << "moved growing from " << was << " to " << n;
        if (n > mediumLimit && !largeFrom) {
            largeFrom = n;
            heldAtLarge = held(pool);
        }
        if (largeFrom) EXPECT_EQ(held(pool) - heldAtLarge, committedFor(n) - committedFor(largeFrom)) << n;
        fill(now, was, n);
        b = now;
        was = n;
    }
    EXPECT_EQ(ErrorRecorder::reports().size(), 0u);
    EXPECT_EQ(memtest::checkPool(pool), "");
    ASSERT_EQ(MemFreePtr(b), 1);
}

// A large block given a kept block larger than it asked for grows into those pages with no commit:
// with every request to the system failing, it still grows there, in place only. Past them it
// must ask, and fails in place; after a shrink has given pages back it must ask again.
TEST_P(GrowthTest, ALargeBlockGrowsIntoItsKeptPagesWithoutAskingTheSystem) {
    void* first = MemAllocPtr(pool, 40000, 0);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xAB, 40000);
    ASSERT_EQ(MemFreePtr(first), 1);
    void* b = MemAllocPtr(pool, 20000, 0);
    ASSERT_EQ(b, first) << "the kept block serves the request";
    fill(b, 0, 20000);
    const std::uint64_t before = held(pool);

    platform::FailNextMemoryRequests(1000);
    ASSERT_EQ(MemReAllocPtr(b, 39000, MEM_RESIZE_IN_PLACE), b);
    EXPECT_EQ(firstChanged(b, 20000), 20000u);
    EXPECT_EQ(MemSizePtr(b), committedFor(39000) - 48);
    EXPECT_EQ(held(pool) - before, committedFor(39000) - committedFor(20000));
    fill(b, 20000, 39000);

    EXPECT_EQ(MemReAllocPtr(b, 50000, MEM_RESIZE_IN_PLACE), nullptr) << "fresh pages need the system";
    EXPECT_EQ(ErrorRecorder::codes(), std::vector<std::uint32_t>{MEM_RESIZE_FAILED});
    EXPECT_EQ(MemSizePtr(b), committedFor(39000) - 48);
    EXPECT_EQ(firstChanged(b, 39000), 39000u);

    platform::FailNextMemoryRequests(0);
    ASSERT_EQ(MemReAllocPtr(b, 10000, 0), b);
    EXPECT_EQ(held(pool) - before, committedFor(10000) - committedFor(20000));
    platform::FailNextMemoryRequests(1000);
    EXPECT_EQ(MemReAllocPtr(b, 30000, MEM_RESIZE_IN_PLACE), nullptr) << "a shrink gave the pages back";
    platform::FailNextMemoryRequests(0);
    ASSERT_EQ(MemReAllocPtr(b, 50000, 0), b) << "its reservation has room";
    EXPECT_EQ(firstChanged(b, 10000), 10000u);
    EXPECT_EQ(held(pool) - before, committedFor(50000) - committedFor(20000));
    ASSERT_EQ(MemFreePtr(b), 1);
}

// Growing into a kept block's pages with zero fill clears what the earlier block left there.
TEST_P(GrowthTest, ZeroFilledGrowthIntoKeptPagesIsCleared) {
    auto* first = static_cast<unsigned char*>(MemAllocPtr(pool, 40000, 0));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xAB, 40000);
    ASSERT_EQ(MemFreePtr(first), 1);
    auto* b = static_cast<unsigned char*>(MemAllocPtr(pool, 20000, MEM_ZEROINIT));
    ASSERT_EQ(b, first);
    fill(b, 0, 20000);
    ASSERT_EQ(MemReAllocPtr(b, 39000, MEM_ZEROINIT), b);
    EXPECT_EQ(firstChanged(b, 20000), 20000u);
    for (std::uint32_t i = 20000; i < MemSizePtr(b); ++i) ASSERT_EQ(b[i], 0) << i;
    ASSERT_EQ(MemFreePtr(b), 1);
}

// A large block resized with zero fill to a size its committed pages still hold: where it lies,
// with its bytes up to the new size kept and every byte past it cleared, grown or shrunk.
TEST_P(GrowthTest, AZeroFilledResizeWithinALargeBlocksPagesClearsItsTail) {
    for (const std::uint32_t size : {20100u, 19900u}) {
        SCOPED_TRACE(size);
        auto* b = static_cast<unsigned char*>(MemAllocPtr(pool, 20000, 0));
        ASSERT_NE(b, nullptr);
        const std::uint32_t usable = MemSizePtr(b);
        ASSERT_EQ(committedFor(size), committedFor(20000));
        fill(b, 0, usable);
        ASSERT_EQ(MemReAllocPtr(b, size, MEM_ZEROINIT), b);
        EXPECT_EQ(MemSizePtr(b), usable);
        EXPECT_EQ(firstChanged(b, size), size);
        for (std::uint32_t i = size; i < usable; ++i) ASSERT_EQ(b[i], 0) << i;
        ASSERT_EQ(MemFreePtr(b), 1);
    }
}

// Blocks that cannot grow where they lie: in place only, the resize fails and leaves the block
// as it was; otherwise the block moves with its contents. A large block shrunk to a medium size
// moves to a medium page.
TEST_P(GrowthTest, ABlockThatCannotGrowWhereItLiesMoves) {
    struct Case {
        const char* what;
        std::uint32_t size, grown;
        bool blockAfter;  // a block in use right after it
    };
    const std::uint32_t mediumLimit = memtest::header(pool)->mediumLimit;
    const Case cases[] = {
        {"medium block before a block in use", 1000, 2000, true},
        {"large block with its reservation full", 60000, 70000, false},
        {"large block shrunk to a medium size", 20000, 3000, false},
        // Its committed pages would still hold it: a medium size is a medium block's all the same.
        {"large block shrunk to a medium size within its pages", mediumLimit + 8, mediumLimit - 8, false},
    };
    for (const Case& c : cases) {
        ErrorRecorder::clear();
        // A medium block is cut from the high end of the free space: the next one lies before it.
        void* after = c.blockAfter ? MemAllocPtr(pool, c.size, 0) : nullptr;
        void* b = MemAllocPtr(pool, c.size, 0);
        ASSERT_NE(b, nullptr) << c.what;
        if (after) ASSERT_EQ(static_cast<char*>(after), static_cast<char*>(b) + MemSizePtr(b) + 2) << c.what;
        const std::uint32_t kept = c.grown < c.size ? c.grown : c.size;
        fill(b, 0, c.size);
        const std::uint32_t sizeBefore = MemSizePtr(b);
        if (c.grown > c.size) {
            EXPECT_EQ(MemReAllocPtr(b, c.grown, MEM_RESIZE_IN_PLACE), nullptr) << c.what;
            EXPECT_EQ(ErrorRecorder::codes(), std::vector<std::uint32_t>{MEM_RESIZE_FAILED}) << c.what;
            EXPECT_EQ(MemSizePtr(b), sizeBefore) << c.what;
            EXPECT_EQ(firstChanged(b, c.size), c.size) << c.what;
        }
        void* moved = MemReAllocPtr(b, c.grown, 0);
        ASSERT_NE(moved, nullptr) << c.what;
        EXPECT_NE(moved, b) << c.what;
        EXPECT_EQ(firstChanged(moved, kept), kept) << c.what;
        EXPECT_GE(MemSizePtr(moved), c.grown) << c.what;
        EXPECT_EQ(memtest::checkPool(pool), "") << c.what;
        ASSERT_EQ(MemFreePtr(moved), 1) << c.what;
        if (after) ASSERT_EQ(MemFreePtr(after), 1) << c.what;
    }
}

// Pointers that are no live block of the pool are reported, and nothing is written through them.
TEST_P(GrowthTest, ResizingWhatIsNoLiveBlockIsReported) {
    struct Case {
        const char* what;
        std::uint32_t size;
        std::uint32_t offset;  // from the block's start
        bool freed;
        std::uint32_t resize;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"a freed large block", 20000, 0, true, 20100, MEM_BAD_POINTER},
        {"the inside of a large block", 20000, 16, false, 20100, MEM_BAD_POINTER},
        {"the inside of a medium block", 1000, 32, false, 1100, MEM_BAD_POINTER},
        {"a large block to size 0", 20000, 0, false, 0, MEM_ALLOC_ZERO},
        {"a medium block to size 0", 1000, 0, false, 0, MEM_ALLOC_ZERO},
    };
    for (const Case& c : cases) {
        ErrorRecorder::clear();
        void* keep = MemAllocPtr(pool, 100, 0);  // the pool keeps a page; a freed block's may stay
        auto* b = static_cast<unsigned char*>(MemAllocPtr(pool, c.size, 0));
        ASSERT_NE(b, nullptr) << c.what;
        fill(b, 0, c.size);
        const std::uint32_t usable = MemSizePtr(b);
        if (c.freed) ASSERT_EQ(MemFreePtr(b), 1) << c.what;
        EXPECT_EQ(MemReAllocPtr(b + c.offset, c.resize, 0), nullptr) << c.what;
        EXPECT_EQ(ErrorRecorder::codes(), std::vector<std::uint32_t>{c.code}) << c.what;
        if (!c.freed) {
            EXPECT_EQ(MemSizePtr(b), usable) << c.what;
            EXPECT_EQ(firstChanged(b, c.size), c.size) << c.what;
            ASSERT_EQ(MemFreePtr(b), 1) << c.what;
        }
        EXPECT_EQ(memtest::checkPool(pool), "") << c.what;
        ASSERT_EQ(MemFreePtr(keep), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Pools, GrowthTest, ::testing::ValuesIn(kPoolKinds),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return std::string(info.param ? "Serialised" : "Unserialised");
                         });

} // namespace
