#pragma once
// How many mappings the process has: Linux stops a process at vm.max_map_count of them (65,530 by
// default), whatever memory is free, so an allocator must not spend one on each page.
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace vh_test_support {

inline int processMappings() {
    std::ifstream maps("/proc/self/maps");
    int lines = 0;
    for (std::string line; std::getline(maps, line);) ++lines;
    return lines;
}

// The 64 KB unit a block lies in (its page's start, for the pages of both memory managers).
inline std::uintptr_t pageStart(const void* block) { return reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{0xFFFF}; }

// Every other one of the units the blocks lie in, by address: emptying them leaves a hole between
// each two units still in use.
inline std::set<std::uintptr_t> everyOtherPage(const std::vector<void*>& blocks) {
    std::set<std::uintptr_t> all, chosen;
    for (const void* b : blocks) all.insert(pageStart(b));
    bool take = false;
    for (std::uintptr_t u : all) {
        if (take) chosen.insert(u);
        take = !take;
    }
    return chosen;
}

} // namespace vh_test_support
