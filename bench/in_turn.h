#pragma once
// What the benches that time two sides in turn share: the thread's own CPU clock, and their two
// options, taken out of the arguments before Google Benchmark reads the rest.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace bench {

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// --rounds=N sets `rounds` (at least 1); --in-turn-only sets `inTurnOnly`. Both are removed from
// argv.
inline void TakeInTurnOptions(int& argc, char** argv, int& rounds, bool& inTurnOnly) {
    for (int i = 1; i < argc;) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strcmp(argv[i], "--in-turn-only") == 0) inTurnOnly = true;
        else {
            ++i;
            continue;
        }
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
    }
}

} // namespace bench
