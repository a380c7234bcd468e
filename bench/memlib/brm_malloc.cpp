// Blocks of the library are aligned on 4 bytes; the C family promises 16. A block of a size
// class (requests up to 1,036 bytes) starts 4 bytes before a 16-byte boundary, where the caller's
// address goes; any other block is asked for with room to spare, the caller's address is rounded
// up inside it, and the distance back to the block's start sits in the 4 bytes before the
// caller's address.
// Each thread allocates from serialised pools of its own (a main pool and one for each size
// class), as the C library gives each thread an arena: a block may be freed or resized from any
// thread, since the library finds a block's pool from its address and every pool takes its own
// lock. The pools of a thread that has ended are handed to the next thread that starts. One set
// of pools for every thread can be chosen instead, for comparison. A pool is made on first use.
// Whatever the library itself asks for while a pool is being made comes from a small static area
// that is never freed.
//
// A block of a size class that a thread frees goes first to a short list of that thread's own
// for its class, from which the thread's next request of the class takes it, without the
// library's look-up of the block and its pool's lock; a block freed onto a full list, and every
// list of a thread that ends, goes back to the library. The library counts a listed block as in
// use, so it never hands it out. Such a block carries, in the word in front of the caller's
// address, its class and a check made from its address and a secret of the process: a pointer
// without both is never listed and goes to the library, which reports it as before. A free
// claims the block by setting the claimed bit of that word with one compare-and-swap, so of two
// frees of one block, even at the same moment on two threads, only one lists it or gives it back.
// A listed block also carries a second secret word in its first bytes. A free that finds the bit
// set, or loses the swap, is sent to the library at an address inside the block, which reports
// it as the bad pointer it is, as it reports a block freed twice that it holds itself. A block
// that goes back to the library gets the library's free-list link in that word, so a second free
// after that is the library's to report too.
// With one set of pools for every thread the lists are not used, so that the shared pools are
// measured as they are.
#include "bench/memlib/brm_malloc.h"

#include "memlib/brm22w32.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/single_threaded.h>

namespace {

constexpr std::size_t kAlign = 16;
constexpr std::size_t kMaxRequest = 0xF0000000u;

std::atomic<int> g_state{0}; // 0 not made, 1 being made, 2 ready
__thread int t_inside __attribute__((tls_model("initial-exec"))) = 0;

alignas(64) unsigned char g_boot[1 << 16];
std::atomic<std::size_t> g_bootUsed{0};

bool inBoot(const void* p) {
    const auto* c = static_cast<const unsigned char*>(p);
    return c >= g_boot && c < g_boot + sizeof g_boot;
}

void* bootAlloc(std::size_t size, std::size_t alignment) {
    std::size_t used = g_bootUsed.load();
    for (;;) {
        const std::size_t start = (used + alignment - 1) / alignment * alignment;
        if (start + size + kAlign > sizeof g_boot) return nullptr;
        if (g_bootUsed.compare_exchange_weak(used, start + size + kAlign)) {
            // A size word in front, so that realloc can copy from it.
            unsigned char* q = g_boot + start + kAlign;
            std::memcpy(q - 8, &size, sizeof size);
            return q;
        }
    }
}

// Requests up to 1,036 bytes go to fixed-size pages, whose free blocks are a list taken from the
// front, the library's fastest path: those up to 28 bytes to the main pool's, and the larger ones
// to pools of their own, one for each size class, made when a class is first asked for (a pool
// has one fixed block size). The variable blocks of the main pool, found by a walk of their
// page's free list, serve what is left up to the medium limit.
// Every class's block size is a multiple of 16, and a fixed-size page's blocks start 28 bytes into
// the page, 64 KB aligned: so every block of a class starts 4 bytes before a 16-byte boundary,
// where the caller's address goes, with the block's word in the 4 bytes in front of it. A class's
// block thus holds its size less 4 bytes, as the C library's chunk holds its size less 8.
constexpr std::uint32_t kTagRoom = 4;
// The main pool's largest variable block request (a quarter of its page, as made); a large block,
// rounded to whole pages, holds at least twice that, while a variable block's size exceeds its
// request by a few bytes at most.
constexpr std::size_t kMediumLimit = 4096;
constexpr std::size_t kLargeFrom = kMediumLimit + 64;
// Class 0 is the main pool's fixed-size blocks.
constexpr std::uint32_t kClassBlocks[] = {32,  48,  64,  80,  96,  112, 128, 160, 192, 224,
                                          256, 320, 384, 448, 512, 640, 768, 896, 1040};
constexpr int kClassCount = static_cast<int>(std::size(kClassBlocks));
constexpr std::uint32_t kFixedBlock = kClassBlocks[0];
constexpr std::uint32_t kClassLimit = kClassBlocks[kClassCount - 1];
// Classes from this block size on take pages of 64 KB, so that a page holds more than a handful
// of blocks and falls empty less often.
constexpr std::uint32_t kLargePagesFrom = 512;
static_assert([] {
    for (std::uint32_t b : kClassBlocks)
        if (b % 16) return false;
    return true;
}());

// The class of each request size (with the room) in steps of 16 bytes.
constexpr auto kClassOfStep = [] {
    std::array<std::int8_t, kClassLimit / 16 + 1> table{};
    int c = 0;
    for (std::uint32_t step = 0; step < table.size(); ++step) {
        while (c < kClassCount && kClassBlocks[c] < step * 16) ++c;
        table[step] = static_cast<std::int8_t>(c);
    }
    return table;
}();

// The pools one thread allocates from.
struct PoolSet {
    std::atomic<MEMPOOL> main{nullptr};
    std::atomic<MEMPOOL> classes[kClassCount]{}; // class 0 is the main pool's
    std::atomic<bool> mainFixed{false}; // the main pool's fixed-size blocks hold kFixedBlock bytes
};

// The lists of freed blocks, one for each class.
constexpr int kListClasses = kClassCount;
constexpr int kListMost = 64; // a block freed onto a full list goes back to the library

struct FreedLists {
    void* head[kListClasses];
    int count[kListClasses];
};
__thread FreedLists t_lists __attribute__((tls_model("initial-exec")));
__thread bool t_ended __attribute__((tls_model("initial-exec"))) = false;

// The secrets: the kernel's random bytes for this process.
struct Secrets {
    std::uint64_t check;
    std::uint64_t listed;
};
const Secrets g_secrets = [] {
    Secrets s{0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu};
    if (const auto* r = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM))) {
        std::uint64_t a, b;
        std::memcpy(&a, r, 8);
        std::memcpy(&b, r + 8, 8);
        s.check ^= a;
        s.listed ^= b | 1;
    }
    return s;
}();

// The word in front of a class's block: the claimed bit, 1 + the class in the next 5 bits, and a
// check made from the address and the secret in the low 26.
constexpr std::uint32_t kCheckMask = (1u << 26) - 1;
std::uint32_t checkBits(const void* q) {
    const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(q) * 0xFF51AFD7ED558CCDu) ^ g_secrets.check;
    return static_cast<std::uint32_t>(h >> 38) & kCheckMask;
}

MEMPOOL makePool(PoolSet* s) {
    MEMPOOL p = MemPoolInit(POOL_SERIALIZED);
    if (p) s->mainFixed.store(MemPoolSetBlockSizeFS(p, kFixedBlock) != 0, std::memory_order_relaxed);
    return p;
}

// Every set ever used is kept: a set is either a live thread's or waiting for the next thread.
// Past the bound, threads share the first set.
constexpr int kSetLimit = 512;
PoolSet g_sets[kSetLimit];
std::atomic<int> g_setsUsed{1};

PoolSet* sharedSet() {
    PoolSet* s = &g_sets[0];
    if (s->main.load(std::memory_order_acquire)) return s;
    int expected = 0;
    if (g_state.compare_exchange_strong(expected, 1)) {
        t_inside = 1;
        MemSetErrorHandler(nullptr); // failures return null; no message boxes
        MEMPOOL made = makePool(s);
        t_inside = 0;
        s->main.store(made, std::memory_order_release);
        g_state.store(2);
        return s;
    }
    while (g_state.load() != 2) {
    }
    return s;
}

std::atomic<bool> g_onePool{false};
__thread PoolSet* t_set __attribute__((tls_model("initial-exec"))) = nullptr;

// Sets of threads that have ended, for the next threads to take.
std::mutex g_spareLock;
PoolSet* g_spare[kSetLimit];
int g_spareCount = 0;
pthread_key_t g_exitKey;

void threadEnded(void* p) {
    std::lock_guard<std::mutex> hold(g_spareLock);
    if (g_spareCount < kSetLimit) g_spare[g_spareCount++] = static_cast<PoolSet*>(p);
}

PoolSet* threadSet() {
    if (t_set) return t_set;
    // The first set is the shared one: a single-thread program has one set either way.
    static const bool keyMade = [] {
        PoolSet* first = sharedSet();
        t_inside = 1;
        const bool ok = pthread_key_create(&g_exitKey, threadEnded) == 0;
        t_inside = 0;
        t_set = first;
        return ok;
    }();
    if (t_set) return t_set;
    PoolSet* s = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_spareLock);
        if (g_spareCount) s = g_spare[--g_spareCount];
    }
    if (!s) {
        const int i = g_setsUsed.fetch_add(1);
        if (i >= kSetLimit || !keyMade) return sharedSet();
        s = &g_sets[i];
        t_inside = 1;
        MEMPOOL made = makePool(s);
        t_inside = 0;
        if (!made) return sharedSet();
        s->main.store(made, std::memory_order_release);
    }
    t_inside = 1;
    pthread_setspecific(g_exitKey, s);
    t_inside = 0;
    t_set = s;
    return s;
}

PoolSet* poolSet() { return g_onePool.load(std::memory_order_relaxed) ? sharedSet() : threadSet(); }

// A pool for class c's blocks; null when none can be made.
MEMPOOL makeClassPool(int c) {
    t_inside = 1;
    MEMPOOL made = MemPoolInitFS(static_cast<std::uint16_t>(kClassBlocks[c]), 0, POOL_SERIALIZED);
    if (made && kClassBlocks[c] >= kLargePagesFrom) MemPoolSetPageSize(made, 65535);
    t_inside = 0;
    return made;
}

// Puts `made` in `slot` where the slot still holds `expected`; the pool the slot holds after. A set
// may be reached by several threads at once: the one that lost the race frees its pool.
MEMPOOL install(std::atomic<MEMPOOL>& slot, MEMPOOL expected, MEMPOOL made) {
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    t_inside = 1;
    MemPoolFree(made);
    t_inside = 0;
    return expected;
}

// A pool counts the bytes it holds in 32 bits, and so stops short of 4 GB. A pool of the set that
// holds more than this and refuses a request is left to the blocks it holds (they are freed into
// it as before) and a fresh one takes its place in the set; null when `full` is not such a pool.
constexpr std::uint32_t kPoolFull = 0x80000000u;

MEMPOOL replaceFull(PoolSet* s, MEMPOOL full, int list) {
    const std::uint32_t held = MemPoolSize(full);
    if (held == MEM_FAILED || held < kPoolFull) return nullptr;
    const bool main = s->main.load(std::memory_order_acquire) == full;
    if (!main && list < 0) return nullptr;
    MEMPOOL made;
    if (main) {
        t_inside = 1;
        made = MemPoolInit(POOL_SERIALIZED);
        if (made && s->mainFixed.load(std::memory_order_relaxed)) MemPoolSetBlockSizeFS(made, kFixedBlock);
        t_inside = 0;
    } else {
        made = makeClassPool(list);
    }
    return made ? install(main ? s->main : s->classes[list], full, made) : nullptr;
}

// The pool for a request of n bytes (with the room for alignment). list is set to the list its
// blocks may join (-1 none: they may be smaller than the class's largest request).
MEMPOOL poolFor(PoolSet* s, std::size_t n, int& list) {
    list = -1;
    MEMPOOL main = s->main.load(std::memory_order_acquire);
    if (n > kClassLimit || !main) return main;
    if (n <= kFixedBlock) {
        if (s->mainFixed.load(std::memory_order_relaxed)) list = 0;
        return main;
    }
    const int c = kClassOfStep[(n + 15) / 16];
    list = c;
    std::atomic<MEMPOOL>& slot = s->classes[c];
    if (MEMPOOL p = slot.load(std::memory_order_acquire)) return p;
    MEMPOOL made = makeClassPool(c);
    if (!made) {
        list = -1;
        return main;
    }
    return install(slot, nullptr, made);
}

// The word in front of the caller's address. A class's block (one that may join a list): the
// claimed bit on top, 1 + its class in the next 5 bits, and its check in the low 26; its block
// starts 4 bytes before the caller's address. Any other block: 0 in the top 8 bits and the
// distance back to the block's start in the low 24. The claimed bit tells whether a free has
// claimed the block (it is on a list, or going back to the library). Frees of one block on two
// threads may meet on it, so a free reads and claims it atomically, at an address that is 16-byte
// aligned as every address handed out is. A block the library holds free has its free-list link
// in the same 4 bytes, which has the claimed bit set.
constexpr std::uint32_t kClaimed = 0x80000000u;
constexpr int kClassShift = 26;
std::atomic_ref<std::uint32_t> headerRef(const void* q) {
    return std::atomic_ref<std::uint32_t>(
        *reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(const_cast<void*>(q)) - 4));
}
std::uint32_t headerWord(const void* q) { return headerRef(q).load(std::memory_order_relaxed); }
int classBitsOf(std::uint32_t w) { return static_cast<int>((w >> kClassShift) & 31); }
std::uint32_t offsetOf(const void* q) {
    std::uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(q) - 4, 4);
    return classBitsOf(w) ? kTagRoom : (w & 0xFFFFFF);
}

// Sets the claimed bit of a block whose word read w, unclaimed; false when another free claimed
// it first. A process with one thread (the C library lowers the flag before a second starts)
// needs no atomic operation.
bool claim(const void* q, std::uint32_t w) {
    if (__libc_single_threaded) {
        headerRef(q).store(w | kClaimed, std::memory_order_relaxed);
        return true;
    }
    return headerRef(q).compare_exchange_strong(w, w | kClaimed, std::memory_order_acquire);
}

std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void store64(unsigned char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// The caller's address in a block: the first aligned address with room for the word in front.
void* place(void* block, std::size_t alignment, int list) {
    if (!block) return nullptr;
    auto* b = static_cast<unsigned char*>(block);
    if (list >= 0) {
        unsigned char* q = b + kTagRoom;
        const std::uint32_t word = static_cast<std::uint32_t>(list + 1) << kClassShift | checkBits(q);
        std::memcpy(q - 4, &word, 4);
        return q;
    }
    const auto a = reinterpret_cast<std::uintptr_t>(b + 4);
    auto* q = reinterpret_cast<unsigned char*>((a + alignment - 1) & ~(std::uintptr_t{alignment} - 1));
    const auto off = static_cast<std::uint32_t>(q - b);
    std::memcpy(q - 4, &off, 4);
    return q;
}

// The list a block with header word w may join, or -1 when it is not a class's block of ours.
int listOf(const void* q, std::uint32_t w) {
    const int list = classBitsOf(w) - 1;
    if (list < 0 || list >= kListClasses) return -1;
    if ((w & kCheckMask) != checkBits(q)) return -1;
    return list;
}

// A claimed block back to the library. It stays claimed until the library writes its free-list
// link over the word, so a second free meanwhile is sent to the library at the caller's address
// and reported.
void giveBack(void* q) {
    auto* c = static_cast<unsigned char*>(q);
    store64(c + 8, 0);
    MemFreePtr(c - kTagRoom);
}

void flushList(int list) {
    FreedLists& l = t_lists;
    while (l.count[list] > 0) {
        void* q = l.head[list];
        std::memcpy(&l.head[list], q, sizeof(void*));
        --l.count[list];
        giveBack(q);
    }
}

// The lists of a thread that ends go back to the library; what it frees after that goes there
// directly.
pthread_key_t g_listsKey;
__thread bool t_listsKeySet __attribute__((tls_model("initial-exec"))) = false;

void listsEnded(void*) {
    for (int list = 0; list < kListClasses; ++list) flushList(list);
    t_ended = true;
}

// False when the thread's lists could not be given a way back at its end: it lists nothing.
bool listsWillGoBack() {
    if (t_listsKeySet) return true;
    t_inside = 1;
    static const bool made = pthread_key_create(&g_listsKey, listsEnded) == 0;
    t_listsKeySet = made && pthread_setspecific(g_listsKey, &t_lists) == 0;
    t_inside = 0;
    if (!t_listsKeySet) t_ended = true;
    return t_listsKeySet;
}

// The list that serves a request of n bytes (with the room), -1 none.
int listFor(std::size_t n) {
    if (n > kClassLimit) return -1;
    return kClassOfStep[(n + 15) / 16];
}

void* allocate(std::size_t size, std::size_t alignment, std::uint32_t flags) {
    if (t_inside) return bootAlloc(size, alignment);
    if (size > kMaxRequest || alignment > (1u << 20)) {
        errno = ENOMEM;
        return nullptr;
    }
    const bool tagged = alignment == kAlign && size + kTagRoom <= kClassLimit;
    std::size_t n = size + (tagged ? kTagRoom : alignment);
    if (tagged && !g_onePool.load(std::memory_order_relaxed)) {
        const int list = listFor(n);
        FreedLists& l = t_lists;
        if (void* q = l.head[list]) {
            auto* c = static_cast<unsigned char*>(q);
            std::uint32_t w;
            if ((reinterpret_cast<std::uintptr_t>(q) & (kAlign - 1)) == 0 && load64(c + 8) == g_secrets.listed &&
                ((w = headerWord(q)) & kClaimed) && listOf(q, w) == list) {
                std::memcpy(&l.head[list], q, sizeof(void*));
                --l.count[list];
                store64(c + 8, 0);
                headerRef(q).store(w & ~kClaimed, std::memory_order_relaxed);
                if (flags & ALLOC_ZERO_FILL) std::memset(q, 0, size);
                return q;
            }
            // Written to after it was freed: the rest of the list cannot be trusted, and stays
            // in use rather than be handed out.
            l.head[list] = nullptr;
            l.count[list] = 0;
        }
    }
    int list = -1;
    MEMPOOL p = poolFor(poolSet(), n, list);
    if (!p) return bootAlloc(size, alignment);
    // Without its class's pool, a block goes to the main pool with room for the alignment.
    if (tagged && list < 0) n = size + alignment;
    void* b = MemAllocPtr(p, static_cast<std::uint32_t>(n), flags);
    if (!b) {
        if (MEMPOOL fresh = replaceFull(poolSet(), p, list)) b = MemAllocPtr(fresh, static_cast<std::uint32_t>(n), flags);
    }
    void* q = place(b, alignment, tagged ? list : -1);
    if (!q) errno = ENOMEM;
    return q;
}

std::size_t usable(void* q) {
    if (inBoot(q)) {
        std::size_t n;
        std::memcpy(&n, static_cast<unsigned char*>(q) - 8, sizeof n);
        return n;
    }
    const std::uint32_t off = offsetOf(q);
    return MemSizePtr(static_cast<unsigned char*>(q) - off) - off;
}

} // namespace

extern "C" {

void* brm_malloc(std::size_t size) { return allocate(size, kAlign, 0); }

void brm_free(void* q) {
    if (!q || inBoot(q)) return;
    if (reinterpret_cast<std::uintptr_t>(q) & (kAlign - 1)) {
        // Never an address handed out: the library reports it.
        MemFreePtr(q);
        return;
    }
    std::uint32_t w = headerWord(q);
    if (classBitsOf(w) == 0) {
        MemFreePtr(static_cast<unsigned char*>(q) - (w & 0xFFFFFF));
        return;
    }
    const int list = listOf(q, w);
    if (list < 0) {
        // Not a block of ours, or one the library holds free: the library reports the address.
        MemFreePtr(q);
        return;
    }
    auto* c = static_cast<unsigned char*>(q);
    if ((w & kClaimed) || !claim(q, w)) {
        // Already claimed by a free, on this thread or another, maybe at this very moment: the
        // library reports the address, which is inside a block and not a block's start, and
        // frees nothing.
        MemFreePtr(q);
        return;
    }
    FreedLists& l = t_lists;
    if (t_inside || t_ended || l.count[list] >= kListMost || g_onePool.load(std::memory_order_relaxed) ||
        !listsWillGoBack()) {
        giveBack(q);
        return;
    }
    std::memcpy(c, &l.head[list], sizeof(void*));
    store64(c + 8, g_secrets.listed);
    l.head[list] = q;
    ++l.count[list];
}

void* brm_calloc(std::size_t count, std::size_t size) {
    if (size && count > kMaxRequest / size) {
        errno = ENOMEM;
        return nullptr;
    }
    void* q = allocate(count * size, kAlign, ALLOC_ZERO_FILL);
    if (q && inBoot(q)) std::memset(q, 0, count * size);
    return q;
}

void* brm_realloc(void* q, std::size_t size) {
    if (!q) return brm_malloc(size);
    if (size == 0) {
        brm_free(q);
        return nullptr;
    }
    if (inBoot(q) || t_inside) {
        void* fresh = brm_malloc(size);
        if (fresh) {
            const std::size_t old = usable(q);
            std::memcpy(fresh, q, old < size ? old : size);
            brm_free(q);
        }
        return fresh;
    }
    if (size > kMaxRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    const std::uint32_t off = offsetOf(q);
    auto* block = static_cast<unsigned char*>(q) - off;
    const std::size_t whole = MemSizePtr(block);
    const std::size_t old = whole - off;
    // A block of a size class stays in its class: it is kept while the new size fits, and moved
    // by hand to the pool of its new size otherwise, as is a larger block that shrinks into one.
    if (whole <= kClassLimit || size + kTagRoom <= kClassLimit) {
        if (size <= old && whole <= kClassLimit) return q;
        void* fresh = brm_malloc(size);
        if (!fresh) return nullptr;
        std::memcpy(fresh, q, old < size ? old : size);
        brm_free(q);
        return fresh;
    }
    // A block that changes kind, between the main pool's variable blocks and large blocks with a
    // page of their own, always moves. Moved here it is copied once, straight to its aligned
    // place; the library's move would copy it to an address rounded its own way, from which it
    // would slide again.
    if ((whole > kLargeFrom) != (size + kAlign > kMediumLimit)) {
        void* fresh = brm_malloc(size);
        if (!fresh) return nullptr;
        std::memcpy(fresh, q, old < size ? old : size);
        MemFreePtr(block);
        return fresh;
    }
    auto* moved = static_cast<unsigned char*>(MemReAllocPtr(block, static_cast<std::uint32_t>(size + kAlign), 0));
    if (!moved) {
        errno = ENOMEM;
        return nullptr;
    }
    if (moved == block) return q;
    // The block moved: the rounding inside it may differ, so the data may have to slide before
    // the distance is written in front of it.
    const auto a = reinterpret_cast<std::uintptr_t>(moved + 4);
    auto* placed = reinterpret_cast<unsigned char*>((a + kAlign - 1) & ~(std::uintptr_t{kAlign} - 1));
    if (placed != moved + off) std::memmove(placed, moved + off, old < size ? old : size);
    const auto distance = static_cast<std::uint32_t>(placed - moved);
    std::memcpy(placed - 4, &distance, 4);
    return placed;
}

void* brm_memalign(std::size_t alignment, std::size_t size) {
    if (alignment < kAlign) alignment = kAlign;
    if (alignment & (alignment - 1)) {
        errno = EINVAL;
        return nullptr;
    }
    return allocate(size, alignment, 0);
}

int brm_posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) || (alignment & (alignment - 1))) return EINVAL;
    void* q = brm_memalign(alignment, size);
    if (!q) return ENOMEM;
    *out = q;
    return 0;
}

std::size_t brm_usable_size(void* q) { return q ? usable(q) : 0; }

void brm_one_pool(int on) { g_onePool.store(on != 0); }

} // extern "C"
