// How much a process can allocate: blocks of random sizes in a band, until a given amount has been
// asked for or a request fails, through the library's C family (`brm`, as under the interposer),
// through one pool of the library (`pool`) or through the C library (`malloc`). Prints what was
// allocated, the time, the mappings the process has and its peak memory, then frees every block
// (timed too). Exit status 0 when the whole amount was allocated. Run by scripts/memlib-scale.
#include "bench/memlib/brm_malloc.h"
#include "memlib/brm22w32.h"
#include "tests/support/mappings.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: memlib_scale brm|pool|malloc LOW HIGH MEGABYTES\n");
        return 2;
    }
    const std::string side = argv[1];
    const std::size_t low = std::strtoull(argv[2], nullptr, 10), high = std::strtoull(argv[3], nullptr, 10);
    const std::uint64_t wanted = std::strtoull(argv[4], nullptr, 10) << 20;
    if (low == 0 || high < low || (side != "brm" && side != "pool" && side != "malloc")) return 2;
    MEMPOOL pool = side == "pool" ? MemPoolInit(0) : nullptr;
    if (pool) MemSetErrorHandler(nullptr);
    auto allocate = [&](std::size_t n) -> void* {
        if (pool) return MemAllocPtr(pool, static_cast<std::uint32_t>(n), 0);
        return side == "brm" ? brm_malloc(n) : std::malloc(n);
    };
    auto release = [&](void* p) {
        if (pool)
            MemFreePtr(p);
        else if (side == "brm")
            brm_free(p);
        else
            std::free(p);
    };
    std::mt19937_64 rng(7);
    std::vector<void*> blocks;
    blocks.reserve(static_cast<std::size_t>(wanted / ((low + high) / 2) + 16));
    std::uint64_t asked = 0;
    bool failed = false;
    const auto start = std::chrono::steady_clock::now();
    while (asked < wanted) {
        const std::size_t n = low + rng() % (high - low + 1);
        auto* p = static_cast<unsigned char*>(allocate(n));
        if (!p) {
            failed = true;
            break;
        }
        // Written at both ends, as a user's data would be.
        p[0] = 1;
        p[n - 1] = 2;
        blocks.push_back(p);
        asked += n;
    }
    const double allocSeconds = seconds(start);
    const int maps = vh_test_support::processMappings();
    const auto freeStart = std::chrono::steady_clock::now();
    for (void* p : blocks) release(p);
    const double freeSeconds = seconds(freeStart);
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    std::printf("%s %zu-%zu B: %s %zu blocks, %.0f MB asked, %.2f s; %d mappings; peak %.0f MB; freed in %.2f s\n",
                side.c_str(), low, high, failed ? "FAILED after" : "allocated", blocks.size(), asked / 1048576.0,
                allocSeconds, maps, use.ru_maxrss / 1024.0, freeSeconds);
    if (pool) MemPoolFree(pool);
    return failed ? 1 : 0;
}
