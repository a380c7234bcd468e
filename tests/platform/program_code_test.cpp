#include "platform/program_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" char __executable_start[];
extern "C" char etext[];

namespace {

// How many pages of [first, end) are mapped in this process, by its page map (the "present"
// bit, which the system shows to every process).
std::size_t MappedPages(std::uintptr_t first, std::uintptr_t end) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::FILE* map = std::fopen("/proc/self/pagemap", "rb");
    if (!map) return 0;
    std::size_t mapped = 0;
    if (std::fseek(map, static_cast<long>(first / page * sizeof(std::uint64_t)), SEEK_SET) == 0) {
        for (std::uintptr_t at = first; at < end; at += page) {
            std::uint64_t entry = 0;
            if (std::fread(&entry, sizeof entry, 1, map) != 1) break;
            if (entry >> 63) ++mapped;
        }
    }
    std::fclose(map);
    return mapped;
}

// Constant data of its own, never read before the call: a table in the program's read-only data,
// which the system maps only when it is first read (or when a neighbour within 64 KB is, so the
// table is larger than two such neighbourhoods).
extern const unsigned char kUnreadConstants[];
constexpr std::size_t kUnreadConstantBytes = 512 * 1024;
alignas(4096) const unsigned char kUnreadConstants[kUnreadConstantBytes] = {1, 2, 3};

TEST(ProgramCode, EveryPageOfTheCodeAndItsConstantsIsMappedAfterwards) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(__executable_start) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(etext);
    const std::size_t pages = (end - first + page - 1) / page;
    const auto constants = reinterpret_cast<std::uintptr_t>(kUnreadConstants);
    const std::size_t constantPages = kUnreadConstantBytes / page;
    // This program's code is some hundreds of pages; before the call only those near code that has
    // run are mapped (a fifth of them were not, when this was written), and of the table none.
    ASSERT_GT(pages, 16u);
    ASSERT_LT(MappedPages(constants, constants + kUnreadConstantBytes), constantPages);
    ASSERT_TRUE(platform::BringProgramCodeIn());
    EXPECT_EQ(MappedPages(first, end), pages);
    EXPECT_EQ(MappedPages(constants, constants + kUnreadConstantBytes), constantPages);
    // Again, with everything in already: nothing to do, and no failure.
    EXPECT_TRUE(platform::BringProgramCodeIn());
}

} // namespace
