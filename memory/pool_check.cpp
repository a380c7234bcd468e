// The pool check: walks a pool's rings, pages, blocks and lists and verifies the invariants
// stated at the top of each block file, and that the bytes held add up.
#include "memory/fixed_blocks.h"
#include "memory/pool_internal.h"
#include "memory/small_blocks.h"
#include "memory/thread_cache.h"

#include <cstdarg>
#include <cstdio>

using namespace bramble;

namespace bramble {
// Walks one pool under its lock and stops at the first mismatch, which it puts into words for the
// caller. Checker::run goes through the descriptor lists first, then every page on the rings,
// adding up bytes held and tallying free and kept blocks by class. The list checks come after,
// because they use those tallies both as the expected totals and as the bound that stops a cyclic
// list. The same walk counts the blocks in use, so MemPoolUsage runs it too and gives figures only
// for a pool that passes, and MemUsageAllPools sums those over the pool list.
bool IsRangeRecord(const PageDescriptor* d);
}

namespace {

// Bounds the walks over unused descriptors, descriptor blocks, rings and free ranges. The block
// lists are bounded by the tallies of the page walk instead.
constexpr u64 kMaxSteps = u64{1} << 24;  // a list longer than this has a cycle

// Good for one run per object: the tallies start at zero and are only added to. It takes no lock
// itself, so the caller must hold the pool's lock for as long as the run lasts.
class Checker {
public:
    Checker(MemPoolHeader* pool, char* why, std::size_t whyBytes) : pool_(pool), why_(why), whyBytes_(whyBytes) {}

    bool run() {
        // The sum starts with the header's own block: a fixed 64 KB for a shared pool, the bytes
        // cut so far for an ordinary one. Descriptor blocks and pages are added as they are met.
        held_ = IsShared(pool_) ? kSharedHeaderAllocation : pool_->headerBytes;
        const u8 kind = UnitKindOf(reinterpret_cast<uptr>(pool_));
        // A shared pool's unit must read as kind 0, an ordinary one's as a pool header, with the
        // serialised bit when the pool has a lock. The test is skipped without the table, where an
        // ordinary pool would read 0 and fail.
        if (kindsKept() && kind != (IsShared(pool_) ? 0 : PoolHeaderKind(pool_))) {
            return fail("pool header has unit kind %02x", kind);
        }
        if (!checkUnusedDescriptors()) return false;
        if (!checkDescriptorBlocks()) return false;
        // Must precede the list checks: it fills smallFreeInPages_, binnedFree_ and keptInPages_,
        // which are still zero before it.
        for (u16 type = 0; type < kPageTypes; ++type) {
            if (!checkRing(type)) return false;
        }
        PageDescriptor* fixedCurrent = pool_->rings[kFixedPage];
        if (pool_->fixedPage != (fixedCurrent ? reinterpret_cast<PageHeader*>(fixedCurrent->page) : NoFixedPage(pool_))) {
            return fail("current fixed-size page %p is not the ring's", pool_->fixedPage);
        }
        if (!checkSmallLists()) return false;
        if (!checkMediumLists()) return false;
        if (IsShared(pool_) && !checkFreeRanges()) return false;
        // Complete only once the descriptor blocks and all rings are walked. Blocks kept for reuse
        // on keptNewest are not added, as bytesHeld leaves them out too.
        if (held_ != pool_->bytesHeld) {
            return fail("bytes held %llu, pages and header add up to %llu",
                        static_cast<unsigned long long>(pool_->bytesHeld), static_cast<unsigned long long>(held_));
        }
        return true;
    }

    // The blocks the pool's users hold, as the walk found them.
    MemUsage usage() const { return usage_; }

private:
    // The bytes are what the block occupies, not what its user asked for: the whole slot of a
    // small block, the whole size of a medium one with its header.
    void take(u64 bytes) {
        ++usage_.blocks;
        usage_.bytes += bytes;
    }

    // Returns false in every case, so a check can report and leave in one statement. Text too long
    // for the buffer is cut off but still terminated; with no buffer only the result remains.
    bool fail(const char* format, ...) {
        if (why_ && whyBytes_) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(why_, whyBytes_, format, args);
            va_end(args);
        }
        return false;
    }

    bool checkUnusedDescriptors() {
        u64 steps = 0;
        for (PageDescriptor* d = pool_->freeDescriptors; d; d = d->next) {
            if (++steps > kMaxSteps) return fail("unused descriptor list has a cycle");
            if (DescriptorType(d) != kUnusedDescriptor) return fail("unused descriptor of type %u", DescriptorType(d));
        }
        return true;
    }

    // Each descriptor block starts with the link to the next one, followed at byte 8 by its size,
    // which counts towards the bytes held.
    bool checkDescriptorBlocks() {
        u64 steps = 0;
        for (u8* block = pool_->descriptorBlocks; block; block = LoadPtr(block)) {
            if (++steps > kMaxSteps) return fail("descriptor block list has a cycle");
            u64 bytes;
            std::memcpy(&bytes, block + 8, sizeof bytes);
            held_ += bytes;
        }
        return true;
    }

    // A ring is circular, so the loop tests at its end, after the first descriptor has been seen;
    // a ring of one points to itself both ways. A null ring just means the pool has no page of
    // this type.
    bool checkRing(u16 type) {
        PageDescriptor* first = pool_->rings[type];
        if (!first) return true;
        PageDescriptor* d = first;
        u64 steps = 0;
        do {
            if (++steps > kMaxSteps) return fail("ring %u has no end", type);
            if (d->next->prev != d || d->prev->next != d) return fail("ring %u links do not match", type);
            if (DescriptorType(d) != type || !(d->flags & kDescriptorMade)) {
                return fail("descriptor on ring %u has flags %04x", type, d->flags);
            }
            auto* page = reinterpret_cast<PageHeader*>(d->page);
            // The inverted mask keeps the low 16 bits, which must be zero because PageOf finds a
            // page by clearing exactly those bits of a block's address.
            if ((reinterpret_cast<uptr>(page) & ~kPageMask) != 0) return fail("page %p not on a 64 KB boundary", page);
            if (!IsShared(pool_)) {
                UnitInfo info;
                // Comes before the first read of the page header below, so a wrong address in a
                // descriptor is reported instead of read. Pages of a shared pool are not looked up
                // one by one, since PageOfBlock finds those through FindSharedPage.
                if (!RegistryLookup(reinterpret_cast<uptr>(page), &info) || !(info.flags & kUnitPage)) {
                    return fail("page %p is not registered", page);
                }
                if (kindsKept() && UnitKindOf(reinterpret_cast<uptr>(page)) != PageKind(pool_, type)) {
                    return fail("page %p has unit kind %02x", page, UnitKindOf(reinterpret_cast<uptr>(page)));
                }
            }
            // The type is part of the signature: a small page, type 4, must carry 0xCAD4.
            if (page->signature != kPageSignature + type) return fail("page %p has signature %04x", page, page->signature);
            if (page->pool != pool_ || page->descriptor != d) return fail("page %p names another pool or descriptor", page);
            // Added before the page's blocks are checked; a failure below ends the whole run, so a
            // partial sum is never compared.
            held_ += page->bytes;
            bool ok = true;
            switch (type) {
            case kMediumPage:
            case kMediumPage2: ok = checkMediumPage(page); break;
            case kFixedPage: ok = checkFixedPage(page); break;
            case kLargePage: ok = checkLargePage(page); break;
            case kSmallPage: ok = checkSmallPage(page); break;
            default: break;
            }
            if (!ok) return false;
            d = d->next;
        } while (d != first);
        return true;
    }

    // Without the table of unit kinds (it could not be mapped) every unit reads as kind 0.
    static bool kindsKept() { return __atomic_load_n(&g_unitKinds.units, __ATOMIC_ACQUIRE) != 0; }

    // Bits of the block-start bitmap: set exactly at `starts`, checked unit by unit.
    bool bitAt(PageHeader* page, const u8* p) { return TestBit(PageBitmap(page), UnitIndex(page, p)); }

    // Small blocks lie side by side from dataOffset to firstFree, each with its class byte just
    // before it, so the class alone leads to the next block. Free blocks are tallied here for
    // checkSmallLists, which compares them with the lists.
    bool checkSmallPage(PageHeader* page) {
        if (page->arena >= kSmallArenas) return fail("small page %p names arena %u", page, page->arena);
        u8* b = PageBase(page) + page->dataOffset;
        while (b < page->firstFree) {
            if (!bitAt(page, b)) return fail("small block %p has no start bit", b);
            const u8 cls = b[-1] & kSmallClassMask;
            // The mask lets through 0 to 63 while there are 63 classes, so 63 is the one value
            // refused. This also keeps the index into smallFreeInPages_ in range.
            if (cls >= kSmallClasses) return fail("small block %p has class %u", b, cls);
            const u32 slot = kGrain * (cls + 1);
            // Class 3 has a slot of 64 bytes, so the bits at offsets 16, 32 and 48 must be clear;
            // only offset 0 is a block start.
            for (u32 off = kGrain; off < slot; off += kGrain) {
                if (bitAt(page, b + off)) return fail("start bit inside small block %p", b);
            }
            // A block in a thread's cache is marked free and cached: in use as far as the pool's
            // lists go.
            const u8 marks = b[-1] & (kSmallFree | kSmallCached);
            if (marks == kSmallCached) return fail("small block %p is cached but not free", b);
            // A block with both marks falls through both tests: it is on no list of the pool, and
            // no user holds it.
            if (marks == kSmallFree) ++smallFreeInPages_[cls];
            if (marks == 0) take(slot);
            b += slot;
        }
        if (b != page->firstFree) return fail("small page %p: blocks overrun the carved part", page);
        if (page->firstFree - 1 > page->limit) return fail("small page %p carved past its end", page);
        // An address in the uncarved rest must not pass for the start of a block.
        for (u8* p = page->firstFree; p < page->limit; p += kGrain) {
            if (bitAt(page, p)) return fail("start bit beyond the carved part of %p", page);
        }
        return true;
    }

    // The header is the two bytes before the block: size in the upper 12 bits, flags in the lower
    // four. 0x0043 is a block of 64 bytes, in use, whose predecessor is in use as well.
    static u16 mediumHeader(const u8* b) { return Load16(b - 2); }

    // Each header repeats the state of the block before it, so the walk carries prevFree and
    // prevKept along and compares. Blocks must fill the page exactly from dataOffset to the
    // sentinel at page->limit.
    bool checkMediumPage(PageHeader* page) {
        u8* anchor = page->limit;
        u8* b = PageBase(page) + page->dataOffset;
        // The first block has no predecessor and must say that the previous one is in use and not
        // kept.
        bool prevFree = false, prevKept = false;
        u32 inUse = 0, freeBlocks = 0, largest = 0;
        while (b < anchor) {
            const u16 h = mediumHeader(b);
            const u32 size = h & kMediumSizeMask;
            if (!bitAt(page, b)) return fail("medium block %p has no start bit", b);
            // Besides the rule on size, this keeps the walk moving: a size of 0 would leave b
            // where it is.
            if (size < kMinMediumBlock) return fail("medium block %p has size %u", b, size);
            // The test against the anchor keeps a damaged size from reading bits past the
            // sentinel.
            for (u32 off = kGrain; off < size && b + off < anchor; off += kGrain) {
                if (bitAt(page, b + off)) return fail("start bit inside medium block %p", b);
            }
            // The bit and prevFree must be opposites, so equality is the error. A kept block
            // counts as in use here.
            if (static_cast<bool>(h & kMediumPrevInUse) == prevFree) return fail("medium block %p: wrong previous-in-use bit", b);
            if (static_cast<bool>(h & kMediumPrevKept) != prevKept) return fail("medium block %p: wrong previous-kept bit", b);
            prevKept = false;
            if (h & kMediumKept) {
                if (!(h & kMediumInUse)) return fail("kept medium block %p is not marked in use", b);
                // Together with the minimum size above, the limit of 1024 bounds the index below:
                // 32 bytes is class 0 and 1024 is class 62, the last of the 63 exact classes.
                if (PageTypeOf(page) != kMediumPage || size > kMediumExactLimit) return fail("medium block %p cannot be kept", b);
                // The trailing size takes the two bytes just before the next block's header. For a
                // block of 64 bytes at offset 0x100, the next block is at 0x140, its header at
                // 0x13E and the trailing size at 0x13C.
                if (Load16(b + size - 4) != size) return fail("kept medium block %p: trailing size differs", b);
                ++keptInPages_[MediumClass(size)];
                prevFree = false;
                prevKept = true;
            } else if (h & kMediumInUse) {
                ++inUse;
                // Blocks that MediumCached reports still count in the page's blocksInUse, but are
                // left out of the usage given to callers.
                if (!MediumCached(b)) take(size);
                prevFree = false;
            } else {
                // Free neighbours must have been merged into one block.
                if (prevFree) return fail("two free medium blocks meet at %p", b);
                if (Load16(b + size - 4) != size) return fail("free medium block %p: trailing size differs", b);
                ++freeBlocks;
                if (size > largest) largest = size;
                prevFree = true;
            }
            b += size;
        }
        if (b != anchor) return fail("medium page %p: blocks overrun the sentinel", page);
        const u16 sh = mediumHeader(anchor);
        // The sentinel has size 0 and is marked in use, so the last block finds no free neighbour
        // to merge with. Its two previous bits must describe that last block like any other
        // header.
        if ((sh & kMediumSizeMask) != 0 || !(sh & kMediumInUse) || static_cast<bool>(sh & kMediumPrevInUse) == prevFree ||
            static_cast<bool>(sh & kMediumPrevKept) != prevKept) {
            return fail("medium page %p: sentinel header %04x", page, sh);
        }
        // Only pages of type kMediumPage have their free blocks on the lists; those of
        // kMediumPage2 would make the totals in checkMediumLists differ.
        if (PageTypeOf(page) == kMediumPage) binnedFree_ += freeBlocks;
        const u64 arena = PageTypeOf(page) == kMediumPage ? page->mediumArena : 0;
        // A page of the second medium type must name arena 0. The range test stands before the
        // lookup of the arena's lists, which must exist for any arena but 0.
        if (page->mediumArena != arena || arena >= kSmallArenas || (arena && !ArenaMediumListsOf(pool_, static_cast<u32>(arena)))) {
            return fail("medium page %p names arena %llu", page, static_cast<unsigned long long>(page->mediumArena));
        }
        // The hint is an upper bound: it may exceed the largest free block, but may not fall below
        // it.
        if (page->descriptor->hint < largest) return fail("medium page %p: hint %u below free block %u", page, page->descriptor->hint, largest);
        if (inUse != page->blocksInUse) return fail("medium page %p counts %u blocks, has %u", page, page->blocksInUse, inUse);
        return true;
    }

    // Fixed-size blocks carry no header: the state of block i is byte i of a map right after the
    // page header, 1 for in use and 0 for free. The page must agree with the pool on block size
    // and reciprocal.
    bool checkFixedPage(PageHeader* page) {
        const u32 size = pool_->fixedBlockSize;
        u8* first = PageBase(page) + page->dataOffset;
        const u32 count = FixedBlockCount(page);
        const u64 end = page->dataOffset + static_cast<u64>(count) * size;
        if (size == 0 || count == 0 || end > page->bytes || page->dataOffset % kGrain != 0) return fail("fixed page %p: layout", page);
        const u8* map = FixedMap(page);
        // The map takes one byte per block plus the end byte. With one block that is 48 + 1 + 1 =
        // 50 bytes, which fits below a first block at offset 64.
        if (kPageHeaderBytes + count + 1 > page->dataOffset) return fail("fixed page %p: in-use bytes run into the blocks", page);
        if (page->fixed.reciprocal != pool_->fixedReciprocal) return fail("fixed page %p: reciprocal %08x", page, page->fixed.reciprocal);
        const u32 cursor = FixedCursorIndex(page);
        // A cursor equal to count is valid: it rests on the end byte of a full page.
        if (cursor > count) return fail("fixed page %p: cursor %u past the last block", page, cursor);
        if (FixedCursorBlock(page) != first + static_cast<u64>(cursor) * size) {
            return fail("fixed page %p: cursor block %p does not match the cursor", page, FixedCursorBlock(page));
        }
        // The end byte is set for good, so a cursor that reaches it finds a block in use and the
        // page reads as full without a separate test.
        if (map[count] != 1) return fail("fixed page %p: the byte past the last block is %u", page, map[count]);
        u32 used = 0;
        for (u32 i = 0; i < count; ++i) {
            if (map[i] > 1) return fail("fixed page %p: in-use byte %u of block %u", page, map[i], i);
            // The cursor is the lowest block that may be free, so a free block below it breaks
            // that promise. Free blocks at or above it are fine.
            if (i < cursor && map[i] == 0) return fail("fixed page %p: free block below the cursor", page);
            used += map[i];
        }
        if (used != page->blocksInUse) return fail("fixed page %p counts %u blocks, has %u", page, page->blocksInUse, used);
        for (u32 i = 0; i < used; ++i) take(size);
        return true;
    }

    bool checkLargePage(PageHeader* page) {
        if (page->blocksInUse != 1) return fail("large page %p counts %u blocks", page, page->blocksInUse);
        if (page->bytes <= kPageHeaderBytes || page->limit != PageBase(page) + page->bytes) return fail("large page %p: size", page);
        // The pages a resize takes without a commit must be the page's own, from its reservation.
        UnitInfo info;
        // For an ordinary pool the bytes must satisfy bytes <= resident <= reserved. A shared pool
        // has only the lower bound tested, and info is then not read.
        if (page->resident < page->bytes ||
            (!IsShared(pool_) && (!RegistryLookup(reinterpret_cast<uptr>(page), &info) || page->resident > info.reserved))) {
            return fail("large page %p: %llu bytes in memory of %llu committed", page,
                        static_cast<unsigned long long>(page->resident), static_cast<unsigned long long>(page->bytes));
        }
        take(page->bytes - page->dataOffset);
        return true;
    }

    // Each entry must be a free block of the right class, page and arena, and the entries over all
    // arenas must equal the tally from the pages. A shortfall means a free block that no list
    // holds.
    bool checkSmallLists() {
        for (u32 cls = 0; cls < kSmallClasses; ++cls) {
            u64 listed = 0;
            // The pool's own list, then the threads' arenas' (small_blocks.h): each holds blocks of
            // its own pages only.
            for (u32 arena = 0; arena < kSmallArenas; ++arena) {
                for (u8* b = arena ? ArenaFreeHead(pool_, arena, cls) : pool_->smallFree[cls]; b; b = LoadPtr(b)) {
                    // Tested before the block is looked at, so a cycle ends here: with 5 free
                    // blocks in the pages, the sixth entry fails.
                    if (++listed > smallFreeInPages_[cls]) return fail("class %u list is longer than its free blocks", cls);
                    PageHeader* page;
                    if (!FindPage(b, &page) || page->pool != pool_ || PageTypeOf(page) != kSmallPage) {
                        return fail("class %u list holds %p, outside the pool's small pages", cls, b);
                    }
                    // The whole byte is compared, so a block that is also marked cached fails. A
                    // free block of class 3 must read 0x83.
                    if (b[-1] != (cls | kSmallFree) || !bitAt(page, b)) return fail("class %u list holds %p of class byte %02x", cls, b, b[-1]);
                    if (page->arena != arena) return fail("list %u of class %u holds %p of arena %u", arena, cls, b, page->arena);
                }
            }
            if (listed != smallFreeInPages_[cls]) {
                return fail("class %u: %llu free blocks, %llu listed", cls,
                            static_cast<unsigned long long>(smallFreeInPages_[cls]), static_cast<unsigned long long>(listed));
            }
        }
        return true;
    }

    // The pool's own lists, then the threads' arenas' (small_blocks.h): each holds blocks of its
    // own pages only, and together they hold every free and every kept block of the medium pages.
    bool checkMediumLists() {
        u64 listed = 0;
        // Summed over every arena, since keptInPages_ does not tell arenas apart.
        u64 kept[kMediumExactClasses] = {};
        for (u32 arena = 0; arena < kSmallArenas; ++arena) {
            const MediumLists* lists = arena ? ArenaMediumListsOf(pool_, arena) : &pool_->medium;
            // An arena without lists is skipped; checkMediumPage has already refused any page that
            // names one.
            if (lists && !checkMediumListSet(*lists, arena, &listed, kept)) return false;
        }
        if (listed != binnedFree_) {
            return fail("%llu free medium blocks, %llu listed", static_cast<unsigned long long>(binnedFree_),
                        static_cast<unsigned long long>(listed));
        }
        for (u32 c = 0; c < kMediumExactClasses; ++c) {
            if (kept[c] != keptInPages_[c]) {
                return fail("quick lists %u: %llu listed, %llu kept", c, static_cast<unsigned long long>(kept[c]),
                            static_cast<unsigned long long>(keptInPages_[c]));
            }
        }
        return true;
    }

    // The medium page of a listed block, when it is one of the pool's pages of the lists' arena.
    bool listedPage(u8* b, u32 arena, PageHeader** page) {
        return FindPage(b, page) && (*page)->pool == pool_ && PageTypeOf(*page) == kMediumPage && (*page)->mediumArena == arena;
    }

    bool checkMediumListSet(const MediumLists& lists, u32 arena, u64* listed, u64* kept) {
        for (u32 c = 0; c < kMediumClasses; ++c) {
            // One bit per class, 64 to a word: class 70 is bit 6 of word 1. It must be set exactly
            // when the bin has a block.
            const bool marked = (lists.binMap[c / 64] >> (c % 64)) & 1;
            if (marked != (lists.bins[c] != nullptr)) return fail("medium class %u of arena %u is marked %d", c, arena, marked);
            u8* prev = nullptr;
            for (u8* b = lists.bins[c]; b; prev = b, b = LoadPtr(b)) {
                if (++*listed > binnedFree_) return fail("medium lists are longer than the free blocks");
                PageHeader* page;
                if (!listedPage(b, arena, &page)) return fail("medium class %u of arena %u holds %p, outside its medium pages", c, arena, b);
                // The in-use test refuses kept blocks as well, because they carry that bit too.
                if (b < PageBase(page) + page->dataOffset || b >= page->limit || !bitAt(page, b) ||
                    (mediumHeader(b) & kMediumInUse)) {
                    return fail("medium class %u holds %p, no free block", c, b);
                }
                // Sizes above 1024 share classes, eight per power of two: 1280 has log 10 and
                // sub-step 2, so it belongs on class 63 + 2 = 65.
                if (MediumClass(mediumHeader(b) & kMediumSizeMask) != c) return fail("medium block %p is on class %u", b, c);
                // Bins are doubly linked, next in the block's first 8 bytes and previous in the
                // following 8; the head's previous link must be null.
                if (LoadPtr(b + 8) != prev) return fail("medium class %u: links differ at %p", c, b);
            }
        }
        // There are 111 classes in two words, so bits 111 to 127 stand for no bin and must stay
        // clear.
        for (u32 c = kMediumClasses; c < kMediumBinWords * 64; ++c) {
            if ((lists.binMap[c / 64] >> (c % 64)) & 1) return fail("medium class %u past the last is marked", c);
        }
        for (u32 c = 0; c < kMediumExactClasses; ++c) {
            u32 count = 0;
            for (u8* b = lists.quick[c]; b; b = LoadPtr(b)) {
                // Quick lists are singly linked and hold at most six blocks each. The second bound
                // comes from the kept blocks found in the pages.
                if (++count > kMediumQuickDepth || count > keptInPages_[c]) return fail("quick list %u is too long", c);
                PageHeader* page;
                if (!listedPage(b, arena, &page)) return fail("quick list %u of arena %u holds %p, outside its medium pages", c, arena, b);
                const u16 h = mediumHeader(b);
                if (b < PageBase(page) + page->dataOffset || b >= page->limit || !bitAt(page, b) || !(h & kMediumKept) ||
                    MediumClass(h & kMediumSizeMask) != c) {
                    return fail("quick list %u holds %p, no kept block of its size", c, b);
                }
            }
            if (count != lists.quickCount[c]) return fail("quick list %u of arena %u: %u listed, %u counted", c, arena, count, lists.quickCount[c]);
            kept[c] += count;
        }
        return true;
    }

    // The free parts of a shared mapping form a ring around a sentinel with hint 0 and the highest
    // address as its page. Every range must lie after the header's 64 KB and within the committed
    // bytes.
    bool checkFreeRanges() {
        PageDescriptor* sentinel = pool_->freeRanges;
        if (!sentinel || sentinel->hint != 0 || sentinel->page != reinterpret_cast<u8*>(~uptr{0})) return fail("free-range sentinel");
        u8* base = reinterpret_cast<u8*>(pool_);
        u64 steps = 0;
        for (PageDescriptor* r = sentinel->next; r != sentinel; r = r->next) {
            if (++steps > kMaxSteps) return fail("free-range ring has no end");
            if (!IsRangeRecord(r) || r->next->prev != r) return fail("free-range ring links");
            // For a range, hint counts units of 64 KB: a hint of 3 covers 0x30000 bytes.
            const u8* end = r->page + static_cast<u64>(r->hint) * kUnitBytes;
            if (r->hint == 0 || r->page < base + kSharedHeaderAllocation || end > base + pool_->committed) {
                return fail("free range %p outside the committed part", r->page);
            }
            // Each range is compared only with those after it, which covers every pair once and
            // does not depend on the ring's order.
            for (PageDescriptor* o = r->next; o != sentinel; o = o->next) {
                const u8* oend = o->page + static_cast<u64>(o->hint) * kUnitBytes;
                if (o->page < end && r->page < oend) return fail("free ranges %p and %p overlap", r->page, o->page);
                // Ranges that only touch do not overlap, but they should have been merged into
                // one.
                if (o->page == end || oend == r->page) return fail("free ranges %p and %p meet unmerged", r->page, o->page);
            }
        }
        return true;
    }

    MemPoolHeader* pool_;
    char* why_;
    std::size_t whyBytes_;
    // Bytes held according to the walk, compared with the pool's own bytesHeld at the end.
    u64 held_ = 0;
    u64 smallFreeInPages_[kSmallClasses] = {};
    // Free blocks on pages of type kMediumPage, over all arenas and size classes.
    u64 binnedFree_ = 0;
    u64 keptInPages_[kMediumExactClasses] = {};
    MemUsage usage_{0, 0};
};

} // namespace

// Returns 1 when every invariant holds and 0 otherwise. The reason buffer is optional and is left
// an empty string when the pool passes.
int MemPoolCheck(MEMPOOL pool, char* why, std::size_t whyBytes) {
    if (why && whyBytes) why[0] = 0;
    if (!IsValidPool(pool)) {
        if (why && whyBytes) std::snprintf(why, whyBytes, "not a live pool");
        return 0;
    }
    // A pool that is not serialised takes no lock and counts as acquired, so its caller must keep
    // other threads off it during the walk.
    PoolLock lock(pool);
    if (!lock) {
        if (why && whyBytes) std::snprintf(why, whyBytes, "the pool's lock cannot be had");
        return 0;
    }
    return Checker(pool, why, whyBytes).run() ? 1 : 0;
}

int MemPoolUsage(MEMPOOL pool, MemUsage* usage) {
    // Cleared first, so every failure below leaves zeros and not old figures.
    if (usage) *usage = MemUsage{0, 0};
    if (!usage || !IsValidPool(pool)) return 0;
    PoolLock lock(pool);
    if (!lock) return 0;
    Checker checker(pool, nullptr, 0);
    // A walk that stops early has counted only part of the blocks, so its usage is not handed out.
    if (!checker.run()) return 0;
    *usage = checker.usage();
    return 1;
}

// All or nothing: the total is written only after every pool was counted, and until then the
// caller's record stays zero.
int MemUsageAllPools(MemUsage* usage) {
    if (usage) *usage = MemUsage{0, 0};
    if (!usage) return 0;
    // No pool is made or destroyed while the list is held, so each one named stays live.
    PoolListLock list;
    if (!list) return 0;
    // Named here without allocating: operator new itself reaches the pools.
    constexpr std::size_t kMostPools = 512;
    MemPoolHeader* pools[kMostPools];
    std::size_t count = 0;
    {
        // Held only while the addresses are copied and released before any pool's lock is taken,
        // so the two are not nested here. The pool list lock stays held to the end.
        LibraryLock lib;
        for (MemPoolHeader* p = Global().poolList; p && IsValidPool(p); p = *NextPoolLink(p)) {
            // A 513th pool makes the call fail, since a total that left it out would look
            // complete.
            if (count == kMostPools) return 0;
            pools[count++] = p;
        }
    }
    MemUsage all{0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        MemUsage one;
        if (!MemPoolUsage(pools[i], &one)) return 0;
        all.blocks += one.blocks;
        all.bytes += one.bytes;
    }
    *usage = all;
    return 1;
}
