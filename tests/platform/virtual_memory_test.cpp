#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

TEST(VirtualMemory, ReservationsStartOn64KbBoundaries) {
    for (std::size_t bytes : {std::size_t{1}, std::size_t{0x10000}, std::size_t{0x10001}, std::size_t{0x123456}}) {
        void* p = platform::ReserveAddressSpace(bytes);
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 0x10000, 0u) << bytes;
        EXPECT_TRUE(platform::ReleaseAddressSpace(p, bytes));
    }
    EXPECT_EQ(platform::ReserveAddressSpace(0), nullptr);
}

TEST(VirtualMemory, DecommittedPagesComeBackAsZeros) {
    auto* p = static_cast<unsigned char*>(platform::ReserveAddressSpace(0x10000));
    ASSERT_TRUE(platform::CommitMemory(p, 0x3000));
    std::memset(p, 0xCC, 0x3000);
    EXPECT_TRUE(platform::DecommitMemory(p + 0x1000, 0x2000));
    EXPECT_TRUE(platform::CommitMemory(p + 0x1000, 0x2000));
    EXPECT_EQ(p[0xFFF], 0xCC);
    EXPECT_EQ(p[0x1000], 0);
    EXPECT_EQ(p[0x2FFF], 0);
    EXPECT_TRUE(platform::ReleaseAddressSpace(p, 0x10000));
}

// A commit over pages already committed and written keeps what they hold, whichever way the
// reservation was made (a single unit, given back before or not, or a larger one); in a fresh
// reservation the commit brings its pages in at once, so that their first writes do not fault.
TEST(VirtualMemory, ACommitKeepsWhatWasWrittenAndBringsFreshPagesIn) {
    constexpr std::size_t kPage = 0x1000;
    void* scratch = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(scratch, MAP_FAILED);
    const bool canPopulate = madvise(scratch, kPage, MADV_POPULATE_WRITE) == 0;
    munmap(scratch, kPage);
    for (const std::size_t bytes : {std::size_t{0x10000}, std::size_t{0x10000}, std::size_t{0x50000}}) {
        auto* p = static_cast<unsigned char*>(platform::ReserveAddressSpace(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        ASSERT_TRUE(platform::CommitMemory(p + kPage, 2 * kPage)) << bytes;
        std::memset(p + kPage, 0x5A, 2 * kPage);
        ASSERT_TRUE(platform::CommitMemory(p, 6 * kPage)) << bytes;
        // Larger reservations are always fresh; single units may come from those given back.
        if (canPopulate && bytes > 0x10000) {
            unsigned char present[6] = {};
            ASSERT_EQ(mincore(p, 6 * kPage, present), 0);
            for (int i = 0; i < 6; ++i) EXPECT_TRUE(present[i] & 1) << "page " << i;
        }
        EXPECT_EQ(p[0], 0) << bytes;
        EXPECT_EQ(p[kPage], 0x5A) << bytes;
        EXPECT_EQ(p[3 * kPage - 1], 0x5A) << bytes;
        EXPECT_EQ(p[3 * kPage], 0) << bytes;
        EXPECT_EQ(p[6 * kPage - 1], 0) << bytes;
        ASSERT_TRUE(platform::ReleaseAddressSpace(p, bytes));
    }
}

// A large commit may be used sparsely: it is not brought into memory whole.
TEST(VirtualMemory, ALargeCommitIsNotBroughtInWhole) {
    constexpr std::size_t kBytes = std::size_t{64} << 20, kPage = 0x1000;
    auto* p = static_cast<unsigned char*>(platform::ReserveAddressSpace(kBytes));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(platform::CommitMemory(p, kBytes));
    p[0] = 1;
    unsigned char present[2] = {};
    ASSERT_EQ(mincore(p + kBytes - 2 * kPage, 2 * kPage, present), 0);
    EXPECT_FALSE(present[0] & 1);
    EXPECT_FALSE(present[1] & 1);
    EXPECT_EQ(p[kBytes - 1], 0);
    EXPECT_TRUE(platform::ReleaseAddressSpace(p, kBytes));
}

TEST(VirtualMemory, ScriptedFailuresAreUsedUpInOrder) {
    platform::FailNextMemoryRequests(2);
    EXPECT_EQ(platform::ReserveAddressSpace(100), nullptr);
    EXPECT_EQ(platform::PendingMemoryRequestFailures(), 1);
    EXPECT_EQ(platform::ReserveAddressSpace(100), nullptr);
    void* p = platform::ReserveAddressSpace(100);
    ASSERT_NE(p, nullptr);
    platform::FailNextMemoryRequests(1);
    EXPECT_FALSE(platform::CommitMemory(p, 0x1000));
    EXPECT_TRUE(platform::CommitMemory(p, 0x1000));
    platform::ReleaseAddressSpace(p, 100);
}

// Released single units are handed out again; whatever the last user left in them (written pages,
// pages committed but never touched, a decommitted stretch, pages a previous reuse left present
// past its commit), the next user commits zeros. More units go round than are kept with their
// pages, so both ways a unit is kept are seen, and each round gives each unit another use.
TEST(VirtualMemory, ReleasedUnitsComeBackAsZerosWhateverTheirLastUserLeft) {
    constexpr std::size_t kUnit = 0x10000, kPage = 0x1000, kUnits = 200;
    struct Use {
        std::size_t committed;
        std::size_t writtenFrom, writtenPages;
        std::size_t decommittedFrom, decommittedPages;
    };
    constexpr Use kUses[] = {
        {kUnit, 0, 16, 0, 0},  // all written
        {6 * kPage, 3, 2, 0, 0},  // partly committed, some written
        {kUnit, 0, 16, 4, 8},  // written, then a stretch decommitted
        {2 * kPage, 0, 0, 0, 0},  // committed, never written
    };
    std::vector<unsigned char*> units;
    for (int round = 0; round <= 4; ++round) {
        units.clear();
        for (std::size_t i = 0; i < kUnits; ++i) {
            auto* p = static_cast<unsigned char*>(platform::ReserveAddressSpace(kUnit));
            ASSERT_NE(p, nullptr);
            units.push_back(p);
        }
        for (std::size_t i = 0; i < kUnits; ++i) {
            unsigned char* p = units[i];
            // The last round commits every unit whole.
            const Use use = round == 4 ? Use{kUnit, 0, 0, 0, 0} : kUses[(i + round) % 4];
            ASSERT_TRUE(platform::CommitMemory(p, use.committed)) << i;
            unsigned char* const end = p + use.committed;
            ASSERT_EQ(std::find_if(p, end, [](unsigned char b) { return b != 0; }), end) << "round " << round << " unit " << i;
            std::memset(p + use.writtenFrom * kPage, 0xA5, use.writtenPages * kPage);
            if (use.decommittedPages) {
                ASSERT_TRUE(platform::DecommitMemory(p + use.decommittedFrom * kPage, use.decommittedPages * kPage));
            }
        }
        // Released in an order unlike the one they were taken in.
        for (std::size_t i = 0; i < kUnits; i += 2) ASSERT_TRUE(platform::ReleaseAddressSpace(units[i], kUnit));
        for (std::size_t i = 1; i < kUnits; i += 2) ASSERT_TRUE(platform::ReleaseAddressSpace(units[i], kUnit));
    }
}

} // namespace

namespace {

// Released reservations larger than a unit come back too (a few keep their pages, cleared); the
// next user of each size commits zeros, whatever the last one wrote or decommitted. More go round
// than are kept, so both ways a reservation goes back are seen.
TEST(VirtualMemory, ReleasedLargerReservationsComeBackAsZeros) {
    constexpr std::size_t kPage = 0x1000, kCount = 24;
    for (const std::size_t size : {std::size_t{0x20000}, std::size_t{0x50000}, std::size_t{0x100000}}) {
        for (int round = 0; round < 3; ++round) {
            std::vector<unsigned char*> taken;
            for (std::size_t i = 0; i < kCount; ++i) {
                auto* p = static_cast<unsigned char*>(platform::ReserveAddressSpace(size));
                ASSERT_NE(p, nullptr);
                ASSERT_TRUE(platform::CommitMemory(p, size));
                ASSERT_EQ(std::find_if(p, p + size, [](unsigned char b) { return b != 0; }), p + size)
                    << "size " << size << " round " << round << " reservation " << i;
                std::memset(p + (i % 3) * kPage, 0xA5, size / 2);
                if (i % 4 == 0) {
                    ASSERT_TRUE(platform::DecommitMemory(p + size / 4, size / 4));
                }
                taken.push_back(p);
            }
            for (unsigned char* p : taken) ASSERT_TRUE(platform::ReleaseAddressSpace(p, size));
        }
    }
}

} // namespace

namespace {

// Units handed out from those kept with their pages are remembered while they are held, up to a
// bound; far more than that held at once all serve as any unit does: zeros where committed, and
// what is written there kept.
TEST(VirtualMemory, ManyKeptUnitsHeldAtOnceAllServe) {
    constexpr std::size_t kUnit = 0x10000, kKept = 64, kRounds = 12;
    std::vector<unsigned char*> held;
    held.reserve(kKept * kRounds);
    for (std::size_t round = 0; round < kRounds; ++round) {
        // Units released with their pages, then taken again from those kept, and held.
        std::vector<unsigned char*> passing;
        for (std::size_t i = 0; i < kKept; ++i) {
            auto* p = static_cast<unsigned char*>(platform::ReserveAddressSpace(kUnit));
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(platform::CommitMemory(p, kUnit));
            std::memset(p, 0x5A, kUnit);
            passing.push_back(p);
        }
        for (unsigned char* p : passing) ASSERT_TRUE(platform::ReleaseAddressSpace(p, kUnit));
        for (std::size_t i = 0; i < kKept; ++i) {
            auto* p = static_cast<unsigned char*>(platform::ReserveAddressSpace(kUnit));
            ASSERT_NE(p, nullptr) << "round " << round << " unit " << i;
            held.push_back(p);
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        unsigned char* p = held[i];
        ASSERT_TRUE(platform::CommitMemory(p, kUnit / 2));
        ASSERT_EQ(std::find_if(p, p + kUnit / 2, [](unsigned char b) { return b != 0; }), p + kUnit / 2) << "unit " << i;
        std::memset(p, static_cast<int>(i & 0xFF), kUnit / 2);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        ASSERT_EQ(held[i][kUnit / 2 - 1], static_cast<unsigned char>(i & 0xFF)) << "unit " << i;
        ASSERT_TRUE(platform::ReleaseAddressSpace(held[i], kUnit));
    }
}

} // namespace
