// Every block kind: which kind a request becomes, its usable size, and allocation, free and
// resizing (in place and by moving).
#include "memory_test_support.h"

#include "memory/fixed_blocks.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

using memtest::ErrorRecorder;
using memtest::PoolTest;
using memtest::pageType;

using Codes = std::vector<std::uint32_t>;

// Byte i becomes seed + 7 * i modulo 256. Since 7 is odd, the pattern repeats only after 256
// bytes, so contents copied a few bytes off no longer match, which a constant fill would hide.
void fill(void* p, std::size_t n, unsigned char seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 7);
}

// Recomputes the pattern of fill from the same seed and stops at the first difference. Only the
// first n bytes count, so a caller passes the length that must survive, not the block's new size.
bool holds(const void* p, std::size_t n, unsigned char seed) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] != static_cast<unsigned char>(seed + i * 7)) return false;
    }
    return true;
}

// The expected sizes follow three roundings. Small: (request / 16 + 1) * 16 - 1, so 100 gives 111.
// Medium: request + 2 rounded up to 16, less 2, so 1000 gives 1008 - 2 = 1006. Large: request + 48
// rounded up to 4096, less 48, so 100000 gives 102400 - 48. The requests on both sides of 256 and
// of 4096 pin down where the kind changes.
TEST_F(PoolTest, RequestSizeChoosesTheBlockKindAndItsUsableSize) {
    struct Case {
        std::uint32_t request;
        unsigned type;
        std::uint32_t usable;
    } cases[] = {
        {0, bramble::kSmallPage, 15},     {1, bramble::kSmallPage, 15},     {10, bramble::kSmallPage, 15},
        {15, bramble::kSmallPage, 15},    {16, bramble::kSmallPage, 31},    {100, bramble::kSmallPage, 111},
        {256, bramble::kSmallPage, 271},  {257, bramble::kMediumPage, 270}, {1000, bramble::kMediumPage, 1006},
        {4096, bramble::kMediumPage, 4110}, {4097, bramble::kLargePage, 8192 - 48},
        {100000, bramble::kLargePage, 102400 - 48},
    };
    for (const auto& c : cases) {
        void* p = MemAllocPtr(pool, c.request, 0);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << c.request;
        EXPECT_EQ(pageType(p), c.type) << c.request;
        EXPECT_EQ(MemSizePtr(p), c.usable) << c.request;
        // Writes every byte the block claims to have, not just those requested. A size reported
        // too large would run over whatever lies behind the block before the free below gets to
        // check it.
        std::memset(p, 0x5A, MemSizePtr(p));
        if (c.type == bramble::kLargePage) {
            // A large page holds a single block, so its byte count is the usable size plus the 48
            // bytes in front: 8144 + 48 = 8192 for a request of 4097.
            EXPECT_EQ(memtest::pageOf(p)->bytes, c.usable + 48) << c.request;
        }
        EXPECT_EQ(MemFreePtr(p), 1) << c.request;
    }
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

TEST_F(PoolTest, ZeroByteRequestsGetDistinctBlocks) {
    void* a = MemAllocPtr(pool, 0, 0);
    void* b = MemAllocPtr(pool, 0, 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    MemFreePtr(a);
    MemFreePtr(b);
}

TEST_F(PoolTest, ZeroFillClearsARecycledBlock) {
    // One size for each kind: 40 is small, 600 medium and 5000 large. The block is dirtied and
    // freed first, so that memory handed out again without clearing would show 0xEE.
    for (std::uint32_t size : {40u, 600u, 5000u}) {
        void* p = MemAllocPtr(pool, size, 0);
        std::memset(p, 0xEE, MemSizePtr(p));
        MemFreePtr(p);
        auto* q = static_cast<unsigned char*>(MemAllocPtr(pool, size, MEM_ZEROINIT));
        ASSERT_NE(q, nullptr);
        // Runs to the usable size, so the bytes past the request must be zero too: 47 bytes are
        // checked for a request of 40, and 606 for 600.
        for (std::uint32_t i = 0; i < MemSizePtr(q); ++i) ASSERT_EQ(q[i], 0) << size << " at " << i;
        MemFreePtr(q);
    }
}

// The class is request / 16: 40 and 33 both give 2, while 20 gives 1. A freed block therefore
// serves 33 bytes but not 20, although it would be big enough. The request for 33 makes a live
// again, which is why a can be freed at the end without being a double free.
TEST_F(PoolTest, FreedSmallBlockIsTheNextOfItsClass) {
    void* a = MemAllocPtr(pool, 40, 0);
    void* b = MemAllocPtr(pool, 40, 0);
    MemFreePtr(a);
    EXPECT_EQ(MemAllocPtr(pool, 33, 0), a) << "same class";
    EXPECT_NE(MemAllocPtr(pool, 20, 0), a);
    MemFreePtr(b);
    MemFreePtr(a);
}

// A small page's leftover room becomes one free block of the largest class it holds when the
// next request does not fit; a single byte is too little for any block.
TEST_F(PoolTest, SmallPageTailBecomesAFreeBlockOfTheLargestClassThatFits) {
    struct Case {
        std::uint32_t fillSize;  // fills the first page with blocks of this size
        std::uint32_t nextSize;  // then asks for one that no longer fits
    } cases[] = {{0, 0}, {256, 256}, {100, 256}};
    for (const auto& c : cases) {
        MEMPOOL p = MemPoolInit(0);
        std::vector<void*> blocks;
        void* first = MemAllocPtr(p, c.fillSize, 0);
        blocks.push_back(first);
        bramble::PageHeader* page = memtest::pageOf(first);
        const std::uint32_t slot = (c.fillSize / 16 + 1) * 16;
        // The page is read afresh on each turn, because every allocation moves firstFree up. The
        // room is counted from firstFree - 1 since the byte before a block belongs to its slot;
        // that byte is also why the usable size is the slot less 1.
        while (static_cast<std::uint64_t>(page->limit - (page->firstFree - 1)) >= slot) {
            blocks.push_back(MemAllocPtr(p, c.fillSize, 0));
        }
        const auto room = static_cast<std::uint32_t>(page->limit - (page->firstFree - 1));
        // Taken before the next request, which is the one that turns the tail into a free block
        // and so changes the page's state.
        unsigned char* tail = page->firstFree;
        void* next = MemAllocPtr(p, c.nextSize, 0);
        EXPECT_NE(memtest::pageOf(next), page) << c.fillSize;
        blocks.push_back(next);
        if (room >= 16) {
            // The slot of class n takes (n + 1) * 16 bytes, so the largest class that fits is room
            // / 16 - 1. With a room of 100 bytes that is 5: a request of 80 takes a 96-byte slot
            // and has 95 usable bytes.
            const std::uint32_t cls = room / 16 - 1;
            void* rest = MemAllocPtr(p, cls * 16, 0);
            EXPECT_EQ(rest, tail) << c.fillSize << ": the tail of the first page serves its class";
            EXPECT_EQ(MemSizePtr(rest), cls * 16 + 15);
            blocks.push_back(rest);
        } else {
            // Reached by the 16-byte slots of the first case, where the loop above ends only once
            // less than 16 bytes are left, too few for even the smallest class.
            EXPECT_EQ(room, 1u);
        }
        EXPECT_EQ(memtest::checkPool(p), "") << c.fillSize;
        for (void* b : blocks) EXPECT_EQ(MemFreePtr(b), 1);
        EXPECT_EQ(memtest::checkPool(p), "");
        MemPoolFree(p);
    }
}

TEST_F(PoolTest, AdjacentFreedMediumBlocksMergeAndServeTheirSum) {
    void* a = MemAllocPtr(pool, 1000, 0);
    void* b = MemAllocPtr(pool, 1000, 0);
    // c stays in use just below b, so the merge of a and b ends there and cannot run on into the
    // free rest of the page.
    void* c = MemAllocPtr(pool, 1000, 0);
    ASSERT_EQ(memtest::pageOf(a), memtest::pageOf(c));
    // Blocks are cut from the high end of the free block, so each lies just below the last.
    EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), 1008);
    // The upper block goes first, so it is the free of b that has to find a free neighbour above
    // it. The next test frees them the other way round.
    MemFreePtr(a);
    MemFreePtr(b);
    EXPECT_EQ(memtest::checkPool(pool), "");
    // Each block spans 1008 bytes, so together they span 2016, of which 2 are not usable. A
    // request of 2014 fits the merged block exactly and could not fit either half.
    void* both = MemAllocPtr(pool, 2 * 1008 - 2, 0);
    EXPECT_EQ(both, b) << "the merged block";
    MemFreePtr(both);
    MemFreePtr(c);
}

TEST_F(PoolTest, AdjacentFreedMediumBlocksMergeWhicheverGoesFirst) {
    void* a = MemAllocPtr(pool, 1000, 0);
    void* b = MemAllocPtr(pool, 1000, 0);  // just below a
    void* c = MemAllocPtr(pool, 1000, 0);  // just below b
    // Here the lower block is free already when a is freed, so the merge has to reach down and the
    // result must start at b, not at the block freed last.
    MemFreePtr(b);
    MemFreePtr(a);
    EXPECT_EQ(memtest::checkPool(pool), "");
    void* both = MemAllocPtr(pool, 2 * 1008 - 2, 0);
    EXPECT_EQ(both, b) << "the merged block";
    MemFreePtr(both);
    MemFreePtr(c);
}

// With a and c in use, b cannot merge and stays a free block of 608 bytes, exactly what a request
// of 600 needs. While it is free, both a second free and a size query are refused, and each leaves
// one code in the recorder.
TEST_F(PoolTest, FreedMediumBlockBetweenBlocksInUseServesTheNextRequestOfItsSize) {
    void* a = MemAllocPtr(pool, 600, 0);
    void* b = MemAllocPtr(pool, 600, 0);
    void* c = MemAllocPtr(pool, 600, 0);
    ASSERT_EQ(MemFreePtr(b), 1);
    EXPECT_EQ(memtest::checkPool(pool), "");
    EXPECT_EQ(MemFreePtr(b), 0) << "freed twice";
    EXPECT_EQ(MemSizePtr(b), 0xFFFFFFFFu);
    EXPECT_EQ(ErrorRecorder::codes(), (Codes{MEM_BAD_FREE_BLOCK, MEM_BAD_FREE_BLOCK}));
    EXPECT_EQ(MemAllocPtr(pool, 600, 0), b) << "the same block, handed back whole";
    EXPECT_EQ(MemSizePtr(b), 606u);
    EXPECT_EQ(memtest::checkPool(pool), "");
    for (void* p : {a, b, c}) EXPECT_EQ(MemFreePtr(p), 1);
}

TEST_F(PoolTest, EmptiedMediumPageGoesWhateverWasFreedBetween) {
    // With a floor of 0 the pool has no reason to keep an empty page, so the page's return shows
    // in bytesHeld as soon as its last block is freed.
    MemPoolSetFloor(pool, 0);
    std::vector<void*> blocks;
    // Each request of 500 takes 512 bytes, so all six need 3072 and share one 16384-byte page. The
    // other 4096 bytes are still held after that page has gone.
    for (int i = 0; i < 6; ++i) blocks.push_back(MemAllocPtr(pool, 500, 0));
    const auto held = memtest::header(pool)->bytesHeld;
    EXPECT_EQ(held, 4096u + 16384u);
    // Every other block first, with neighbours in use on both sides, then the rest.
    for (std::size_t i = 1; i < blocks.size(); i += 2) EXPECT_EQ(MemFreePtr(blocks[i]), 1);
    EXPECT_EQ(memtest::checkPool(pool), "");
    // Later blocks lie lower, so block 2 now has block 1 free above it and block 3 free below it.
    // Its free must join both sides at once; one missed join would leave the page in pieces, and
    // it would not be recognised as empty.
    for (std::size_t i = 0; i < blocks.size(); i += 2) EXPECT_EQ(MemFreePtr(blocks[i]), 1);
    EXPECT_EQ(memtest::header(pool)->bytesHeld, 4096u) << "the emptied page went back";
    EXPECT_EQ(memtest::header(pool)->rings[bramble::kMediumPage], nullptr);
}

TEST_F(PoolTest, LowEndCutLeavesTheRestAboveTheBlock) {
    // The flag 0x0004 makes the cut at the low end of the free block, so b lies above a and the
    // unused rest of the page lies above b.
    void* a = MemAllocPtr(pool, 1000, 0x0004);
    void* b = MemAllocPtr(pool, 1000, 0x0004);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 1008) << "each block just above the last";
    fill(a, 1000, 4);
    // b goes from a span of 1008 bytes to 3008 by taking 2000 from the rest above it. The pattern
    // in a shows that the growth leaves the lower neighbour alone.
    EXPECT_EQ(MemReAllocPtr(b, 3000, 0), b) << "the free rest above b lets it grow in place";
    EXPECT_TRUE(holds(a, 1000, 4));
    EXPECT_EQ(memtest::checkPool(pool), "");
    MemFreePtr(a);
    MemFreePtr(b);
}

TEST_F(PoolTest, MediumBlockGrowsInPlaceIntoAFreeFollower) {
    void* a = MemAllocPtr(pool, 1000, 0);
    void* b = MemAllocPtr(pool, 1000, 0);  // just below a
    fill(b, 1000, 3);
    // Frees the block directly above b. The two spans give 2016 bytes, and 1900 needs 1904, so b
    // can grow without moving.
    MemFreePtr(a);
    void* grown = MemReAllocPtr(b, 1900, 0);
    EXPECT_EQ(grown, b);
    // Only a lower bound is checked: whether the 112 bytes left over are split off or stay with
    // the block is up to the allocator.
    EXPECT_GE(MemSizePtr(grown), 1900u);
    EXPECT_TRUE(holds(grown, 1000, 3));
    EXPECT_EQ(memtest::checkPool(pool), "");
    MemFreePtr(grown);
}

TEST_F(PoolTest, MediumBlockShrinksInPlaceAndGivesTheTailBack) {
    void* a = MemAllocPtr(pool, 3000, 0);
    fill(a, 3000, 9);
    // The span drops from 3008 to 1008 bytes, which leaves 2000 above the block. The request for
    // 1900 below needs 1904 of them, so it fits only if the whole tail was given back as one free
    // block.
    void* small = MemReAllocPtr(a, 1000, 0);
    EXPECT_EQ(small, a);
    EXPECT_EQ(MemSizePtr(small), 1006u);
    EXPECT_TRUE(holds(small, 1000, 9));
    void* b = MemAllocPtr(pool, 1900, 0);
    EXPECT_GT(b, a) << "the freed tail serves the next request";
    EXPECT_EQ(memtest::checkPool(pool), "");
    MemFreePtr(b);
    MemFreePtr(small);
}

// Each case gives the old request, the new one and how many leading bytes must survive. That is
// the old usable size or the old request when growing, and the new request when shrinking. The
// address is not compared, since some cases may stay where they are.
TEST_F(PoolTest, BlocksThatCannotGrowWhereTheyLieMoveWithTheirContents) {
    struct Case {
        std::uint32_t from, to, kept;
    } cases[] = {
        {9, 40, 15},         // small to another class keeps all the old usable bytes
        {200, 2000, 200},    // small to medium
        {1000, 3000, 1006},  // medium with a used follower
        {3000, 100, 100},    // medium down to a small size is cut where it lies
        {2000, 50000, 2000}, // medium to large
        {50000, 1000, 1000}, // large down to a medium block
    };
    for (const auto& c : cases) {
        void* p = MemAllocPtr(pool, c.from, 0);
        void* guard = MemAllocPtr(pool, c.from, 0);  // keeps a medium block's follower in use
        // Fills the whole usable size, because the program may use all of it: a block asked for
        // with 9 bytes has 15, and a move to 40 must carry all 15 along, not just 9.
        fill(p, MemSizePtr(p), 5);
        void* q = MemReAllocPtr(p, c.to, 0);
        ASSERT_NE(q, nullptr) << c.from << "->" << c.to;
        EXPECT_GE(MemSizePtr(q), c.to);
        EXPECT_TRUE(holds(q, c.kept, 5)) << c.from << "->" << c.to;
        EXPECT_EQ(memtest::checkPool(pool), "") << c.from << "->" << c.to;
        MemFreePtr(q);
        MemFreePtr(guard);
    }
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

// Requests of 0 to 15 bytes share one class, so 9, 11, 15 and 3 all stay put. 16 is the first size
// of the next class and forces a move. Only 3 bytes are checked after it, as the block had been
// cut to 3 before.
TEST_F(PoolTest, SmallBlockResizesInPlaceWithinItsClass) {
    void* p = MemAllocPtr(pool, 9, 0);
    fill(p, 9, 1);
    EXPECT_EQ(MemReAllocPtr(p, 11, 0), p);
    EXPECT_EQ(MemReAllocPtr(p, 15, 0), p);
    EXPECT_EQ(MemReAllocPtr(p, 3, 0), p);
    EXPECT_TRUE(holds(p, 3, 1));
    void* moved = MemReAllocPtr(p, 16, 0);
    EXPECT_NE(moved, p);
    EXPECT_TRUE(holds(moved, 3, 1));
    MemFreePtr(moved);
}

// MEM_RESIZE_IN_PLACE turns every resize that would need a move into a null result with
// MEM_RESIZE_FAILED, and the block stays valid at its old address. The follower is cut just below
// m, so m blocks its growth. The small request for l is met although 100 bytes would normally be a
// small block: staying in place wins over choosing the fitting kind.
TEST_F(PoolTest, NeverMoveResizesWhatFitsAndRefusesTheRest) {
    void* s = MemAllocPtr(pool, 20, 0);  // 31 usable
    void* m = MemAllocPtr(pool, 1000, 0);
    void* follower = MemAllocPtr(pool, 1000, 0);
    (void)follower;
    void* l = MemAllocPtr(pool, 20000, 0);
    EXPECT_EQ(MemReAllocPtr(s, 31, MEM_RESIZE_IN_PLACE), s);
    EXPECT_EQ(MemReAllocPtr(s, 4, MEM_RESIZE_IN_PLACE), s) << "smaller stays put";
    EXPECT_EQ(MemReAllocPtr(s, 32, MEM_RESIZE_IN_PLACE), nullptr);
    EXPECT_EQ(MemReAllocPtr(follower, 1500, MEM_RESIZE_IN_PLACE), nullptr) << "m is in the way above";
    EXPECT_EQ(MemReAllocPtr(l, 100, MEM_RESIZE_IN_PLACE), l) << "a large block shrinks where it lies";
    EXPECT_EQ(ErrorRecorder::codes(), (Codes{MEM_RESIZE_FAILED, MEM_RESIZE_FAILED}));
    // The resize to 4 did not lower the usable size and the refused one to 32 did not raise it:
    // the block still has its class's 31 bytes.
    EXPECT_EQ(MemSizePtr(s), 31u);
    for (void* p : {s, m, follower, l}) EXPECT_EQ(MemFreePtr(p), 1);
}

// A null result here does not mean that the block is gone. It keeps its 111 bytes and still has to
// be freed by the caller, unlike with MemRealloc, where size 0 frees.
TEST_F(PoolTest, ResizeToZeroIsReportedAndKeepsTheBlock) {
    void* p = MemAllocPtr(pool, 100, 0);
    EXPECT_EQ(MemReAllocPtr(p, 0, 0), nullptr);
    EXPECT_EQ(ErrorRecorder::codes(), Codes{MEM_ALLOC_ZERO});
    EXPECT_EQ(MemSizePtr(p), 111u);
    EXPECT_EQ(MemFreePtr(p), 1);
}

TEST_F(PoolTest, LargeBlockGrowsWithinItsReservationThenMoves) {
    auto* p = static_cast<unsigned char*>(MemAllocPtr(pool, 5000, 0));
    fill(p, 5000, 2);
    const auto held = memtest::header(pool)->bytesHeld;
    auto* q = static_cast<unsigned char*>(MemReAllocPtr(p, 40000, 0));
    EXPECT_EQ(q, p) << "the 64 KB reservation has room";
    // Growing in place adds pages to the same block: 5000 + 48 rounds up to 8192, and 40000 + 48
    // to 40960. The pool's count must rise by exactly the difference.
    EXPECT_EQ(memtest::header(pool)->bytesHeld, held - 8192 + 40960);
    // 200000 + 48 rounds up to 200704 bytes, which is more than the 64 KB reserved, so the block
    // has to move. Only the first 5000 bytes were ever written, so only those are compared.
    auto* r = static_cast<unsigned char*>(MemReAllocPtr(q, 200000, 0));
    EXPECT_NE(r, q);
    EXPECT_TRUE(holds(r, 5000, 2));
    EXPECT_EQ(MemSizePtr(r), 200704u - 48);
    auto* s = static_cast<unsigned char*>(MemReAllocPtr(r, 10000, 0));
    EXPECT_EQ(s, r);
    // Shrinking gives pages back at once: 10000 + 48 needs 12288 bytes, and the rest of the 200704
    // no longer counts as held.
    EXPECT_EQ(memtest::header(pool)->bytesHeld, held - 8192 + 12288);
    EXPECT_TRUE(holds(s, 5000, 2));
    EXPECT_EQ(MemFreePtr(s), 1);
    EXPECT_EQ(memtest::header(pool)->bytesHeld, held - 8192);
}

TEST_F(PoolTest, FixedSizeBlocksArePackedAtTheirSize) {
    // The size is rounded up to a multiple of 4, so 10 becomes 12. The blocks then lie 12 bytes
    // apart with nothing in between.
    ASSERT_EQ(MemPoolSetBlockSizeFS(pool, 10), 1);  // 12
    std::vector<char*> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(static_cast<char*>(MemAllocFS(pool)));
    for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_EQ(blocks[i] - blocks[i - 1], 12);
    EXPECT_EQ(pageType(blocks[0]), bramble::kFixedPage);
    EXPECT_EQ(MemSizePtr(blocks[0]), 12u);
    EXPECT_EQ(MemReAllocPtr(blocks[0], 12, 0), blocks[0]);
    // Eleven letters and the closing zero fill the block to its last byte, so the comparison after
    // the move covers all of the old block.
    std::memcpy(blocks[1], "fixed-block", 12);
    void* moved = MemReAllocPtr(blocks[1], 40, 0);
    EXPECT_EQ(pageType(moved), bramble::kSmallPage);
    EXPECT_EQ(std::memcmp(moved, "fixed-block", 12), 0);
    MemFreePtr(moved);
    // The resize to 40 has already released this slot when it moved the contents to a small page.
    // Leaving it in the list would free it a second time below.
    blocks.erase(blocks.begin() + 1);
    // Half the blocks go back through MemFreeFS and half through MemFreePtr, since both must
    // accept a fixed-size block.
    for (std::size_t i = 0; i < blocks.size(); i += 2) EXPECT_EQ(MemFreeFS(blocks[i]), 1);
    for (std::size_t i = 1; i < blocks.size(); i += 2) EXPECT_EQ(MemFreePtr(blocks[i]), 1);
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

TEST_F(PoolTest, AFullFixedSizePageTakesBackFreedBlocksAndRefusesAddressesOfNoLiveBlock) {
    ASSERT_EQ(MemPoolSetBlockSizeFS(pool, 24), 1);
    std::vector<char*> blocks{static_cast<char*>(MemAllocFS(pool))};
    bramble::PageHeader* page = memtest::pageOf(blocks[0]);
    while (blocks.size() < bramble::FixedBlockCount(page)) blocks.push_back(static_cast<char*>(MemAllocFS(pool)));
    ASSERT_GT(blocks.size(), 100u);
    for (std::size_t i = 1; i < blocks.size(); ++i) ASSERT_EQ(blocks[i] - blocks[i - 1], 24);
    EXPECT_EQ(memtest::checkPool(pool), "");

    char* base = reinterpret_cast<char*>(page);
    char* first = blocks.front();
    char* pastLast = blocks.back() + 24;
    // Makes sure that the addresses past the last block still map to this page. Otherwise those
    // two cases would test the lookup of some other page.
    ASSERT_EQ(memtest::pageOf(pastLast), page) << "the page ends in a piece too small for a block";
    const struct {
        const char* what;
        char* address;
    } refused[] = {
        {"in the page header", base + 8},
        {"among the in-use bytes", base + bramble::kPageHeaderBytes + 1},
        {"just below the first block", first - 8},
        {"inside a block", first + 8},
        {"where a block past the last would start", pastLast},
        {"in the piece past the last block", pastLast + 4},
    };
    // The recorder is cleared for each address, so the three codes expected belong to the three
    // calls on that address alone.
    for (const auto& c : refused) {
        ErrorRecorder::clear();
        EXPECT_EQ(MemFreeFS(c.address), 0) << c.what;
        EXPECT_EQ(MemFreePtr(c.address), 0) << c.what;
        EXPECT_EQ(MemSizePtr(c.address), 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(ErrorRecorder::codes(), (Codes{MEM_BAD_POINTER, MEM_BAD_POINTER, MEM_BAD_POINTER})) << c.what;
    }
    EXPECT_EQ(memtest::checkPool(pool), "");

    // Freed blocks of the full page are handed out again, lowest first, and then a new page's.
    ErrorRecorder::clear();
    char* low = blocks[5];
    char* high = blocks[blocks.size() - 3];
    EXPECT_EQ(MemFreeFS(high), 1);
    EXPECT_EQ(MemFreeFS(low), 1);
    // The address is the start of a block, but one no longer in use, so the code is
    // MEM_BAD_FREE_BLOCK and not the MEM_BAD_POINTER given to addresses where no block starts.
    EXPECT_EQ(MemFreeFS(low), 0) << "a second free";
    EXPECT_EQ(ErrorRecorder::codes(), Codes{MEM_BAD_FREE_BLOCK});
    EXPECT_EQ(memtest::checkPool(pool), "");
    // high was freed before low, yet low comes back first: the position in the page decides, not
    // the order of the frees.
    EXPECT_EQ(MemAllocFS(pool), low);
    EXPECT_EQ(MemAllocFS(pool), high);
    EXPECT_NE(memtest::pageOf(MemAllocFS(pool)), page);
    EXPECT_EQ(memtest::checkPool(pool), "");
}

// Every block of a fixed-size page, on pages from the smallest to the largest and blocks from
// the smallest to the largest a page takes: the blocks lie whole inside the page at their size,
// each free in any order is taken back once, and the lowest freed block is handed out first.
TEST_F(PoolTest, FixedSizePagesOfEverySizeHandOutAndTakeBackEachBlock) {
    enum Order { Forward, Backward, OddThenEven };
    const struct {
        std::uint32_t pageSize;
        std::uint16_t blockSize;
    } shapes[] = {{0x1000, 4}, {0x1000, 24}, {0x4000, 24}, {0x4000, 100}, {0xFFFF, 4},
                  {0xFFFF, 24}, {0xFFFF, 4096}, {0xFFFF, 0xFFFF - 67}};
    for (const auto& shape : shapes) {
        for (Order order : {Forward, Backward, OddThenEven}) {
            const std::string what = std::to_string(shape.pageSize) + "/" + std::to_string(shape.blockSize) + "/" + std::to_string(order);
            MEMPOOL p = MemPoolInit(0);
            ASSERT_NE(MemPoolSetPageSize(p, shape.pageSize), 0u) << what;
            ASSERT_EQ(MemPoolSetBlockSizeFS(p, shape.blockSize), 1) << what;
            // Read from the pool because the setter may round the size up; the distances below
            // must match the size really in use.
            const std::uint32_t size = memtest::header(p)->fixedBlockSize;
            std::vector<char*> blocks{static_cast<char*>(MemAllocFS(p))};
            ASSERT_NE(blocks[0], nullptr) << what;
            bramble::PageHeader* page = memtest::pageOf(blocks[0]);
            const std::uint32_t count = bramble::FixedBlockCount(page);
            ASSERT_GE(count, 1u) << what;
            while (blocks.size() < count) blocks.push_back(static_cast<char*>(MemAllocFS(p)));
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                ASSERT_EQ(memtest::pageOf(blocks[i]), page) << what << " block " << i;
                if (i) ASSERT_EQ(blocks[i] - blocks[i - 1], static_cast<std::ptrdiff_t>(size)) << what;
            }
            const auto end = static_cast<std::uint64_t>(blocks.back() + size - reinterpret_cast<char*>(page));
            EXPECT_LE(end, page->bytes) << what;
            EXPECT_EQ(page->blocksInUse, count) << what;
            EXPECT_EQ(memtest::checkPool(p), "") << what;

            // Free all but one block of the page in the order of the case (the page stays), then
            // a second free of each is refused.
            std::vector<std::size_t> freed;
            // Starts at 1 so that block 0 keeps the page alive, as its counters are read after the
            // frees. For blocks of 0xFFFF - 67 bytes only one fits, so the list is empty and the
            // loops over it do nothing.
            for (std::size_t i = 1; i < count; ++i) freed.push_back(i);
            if (order == Backward) std::reverse(freed.begin(), freed.end());
            // Puts the odd indices first and keeps both groups ascending: 1, 3, 5 and so on, then
            // 2, 4, 6. The first group leaves holes between blocks in use, and the second closes
            // them.
            if (order == OddThenEven) std::stable_partition(freed.begin(), freed.end(), [](std::size_t i) { return i % 2; });
            for (std::size_t i : freed) ASSERT_EQ(MemFreeFS(blocks[i]), 1) << what << " block " << i;
            EXPECT_EQ(page->blocksInUse, 1u) << what;
            EXPECT_EQ(memtest::checkPool(p), "") << what;
            ErrorRecorder::clear();
            for (std::size_t i : freed) EXPECT_EQ(MemFreeFS(blocks[i]), 0) << what << " block " << i;
            EXPECT_EQ(ErrorRecorder::codes(), Codes(freed.size(), MEM_BAD_FREE_BLOCK)) << what;
            ErrorRecorder::clear();

            // The freed blocks come back lowest first, each once, and the page is full again.
            for (std::size_t i = 1; i < count; ++i) ASSERT_EQ(MemAllocFS(p), blocks[i]) << what << " block " << i;
            EXPECT_EQ(page->blocksInUse, count) << what;
            EXPECT_EQ(memtest::checkPool(p), "") << what;
            char* next = static_cast<char*>(MemAllocFS(p));
            EXPECT_NE(memtest::pageOf(next), page) << what << ": a full page hands out nothing more";
            EXPECT_EQ(MemFreeFS(next), 1) << what;
            // Now block 0 goes too and the page may be released, so nothing reads page after this
            // loop.
            for (char* b : blocks) ASSERT_EQ(MemFreeFS(b), 1) << what;
            EXPECT_EQ(memtest::checkPool(p), "") << what;
            EXPECT_EQ(MemPoolFree(p), 1) << what;
        }
    }
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

// The free's test of an address against its fixed-size page, at every byte of the 64 KB unit, for
// every block size a pool takes up to 1 KB and the largest ones, on the smallest and the largest
// pages: it accepts exactly the starts of the page's blocks and gives each its own index.
TEST_F(PoolTest, FixedSizeFreeKnowsABlockStartAtEveryOffsetOfThePage) {
    std::vector<std::uint16_t> sizes;
    for (std::uint16_t size = 4; size <= 1024; size += 4) sizes.push_back(size);
    for (std::uint16_t size : {4092, 4096, 4100, 8188, 16380, 32764, 32768, 0xFFFF - 67}) sizes.push_back(size);
    for (std::uint32_t pageSize : {0x1000u, 0xFFFFu}) {
        for (std::uint16_t blockSize : sizes) {
            // Skips sizes for which not even one block fits beside the page's own bytes, such as
            // 4096 on a 0x1000 page.
            if (blockSize + bramble::kFixedPageOverhead > pageSize) continue;
            const std::string what = std::to_string(pageSize) + "/" + std::to_string(blockSize);
            MEMPOOL p = MemPoolInit(0);
            ASSERT_NE(MemPoolSetPageSize(p, pageSize), 0u) << what;
            ASSERT_EQ(MemPoolSetBlockSizeFS(p, blockSize), 1) << what;
            auto* first = static_cast<std::uint8_t*>(MemAllocFS(p));
            ASSERT_NE(first, nullptr) << what;
            bramble::PageHeader* page = memtest::pageOf(first);
            const std::uint32_t count = bramble::FixedBlockCount(page);
            const std::uint32_t start = page->dataOffset;
            auto* base = reinterpret_cast<std::uint8_t*>(page);
            std::uint32_t accepted = 0;
            for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
                // The expected answer by plain division. The test against start has to come first,
                // since offset - start would wrap around below it. With blocks of 24, start + 48
                // is block 2, start + 50 is inside it, and a multiple of 24 at or beyond count
                // blocks lies in the leftover piece.
                const bool isStart = offset >= start && (offset - start) % blockSize == 0 && (offset - start) / blockSize < count;
                // No block has this index, so an accepted address whose index was never written
                // fails the comparison below.
                std::uint32_t index = 0xFFFFFFFF;
                const bool found = bramble::FixedBlockIndex(page, base + offset, &index);
                ASSERT_EQ(found, isStart) << what << " offset " << offset;
                if (found) {
                    ASSERT_EQ(index, (offset - start) / blockSize) << what << " offset " << offset;
                    ++accepted;
                }
            }
            // Guards the loop itself: every block's start must have been met within the 64 KB
            // walked, not merely judged correctly where it was met.
            EXPECT_EQ(accepted, count) << what;
            EXPECT_EQ(MemFreeFS(first), 1) << what;
            EXPECT_EQ(MemPoolFree(p), 1) << what;
        }
    }
    EXPECT_TRUE(ErrorRecorder::codes().empty());
}

// Setting the size to 0 is itself accepted; only the allocation that follows fails, with null and
// a report.
TEST_F(PoolTest, FixedSizeRequestWithoutAFixedSizeIsReported) {
    ASSERT_EQ(MemPoolSetBlockSizeFS(pool, 0), 1);
    EXPECT_EQ(MemAllocFS(pool), nullptr);
    EXPECT_EQ(ErrorRecorder::codes(), Codes{MEM_ALLOC_ZERO});
}

TEST_F(PoolTest, FixedSizeFreeRefusesOtherBlocks) {
    void* p = MemAllocPtr(pool, 16, 0);
    // The pointer is a live block of the pool, just not on a fixed-size page. The report names the
    // pool that owns it, and the refusal leaves the block in use, so MemFreePtr still takes it.
    EXPECT_EQ(MemFreeFS(p), 0);
    ASSERT_EQ(ErrorRecorder::reports().size(), 1u);
    EXPECT_EQ(ErrorRecorder::reports()[0].code, MEM_BAD_POINTER);
    EXPECT_EQ(ErrorRecorder::reports()[0].pool, pool);
    EXPECT_EQ(MemFreePtr(p), 1);
}

// With a limit of 0 even 10 bytes go to a medium page. Rounding 10 + 2 up to 16 would leave 14
// usable bytes; the 30 expected show a block spanning 32 bytes instead.
TEST_F(PoolTest, SmallBlocksFallBackToMediumWhenTheLimitIsZero) {
    ASSERT_EQ(MemPoolSetSmallBlockLimit(pool, 0), 1);
    void* p = MemAllocPtr(pool, 10, 0);
    EXPECT_EQ(pageType(p), bramble::kMediumPage);
    EXPECT_EQ(MemSizePtr(p), 30u);
    MemFreePtr(p);
}

} // namespace
