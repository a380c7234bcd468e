/*
 * Checks how palettes are read from disk, held as a native palette and written back. Each test
 * builds bytes with the datagen encoders, writes them to a file of its own, then loads that file
 * through WindowsPalette, ReadPaletteFile or both. Two forms are accepted: a signed palette file
 * that brings its five tables, and an 8-bit bitmap whose tables have to be computed. Broken files
 * have to give a result other than Ok.
 */
#include "platform/msgbox.h"
#include "tools/datagen/palette_writer.h"
#include "ui/windows/windows_palette.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>
#include "tools/datagen/byte_writer.h"

namespace {

class PaletteFile : public ::testing::Test {
protected:
    // The message box count outlives a palette, so it is cleared here for a test that checks the
    // total.
    void SetUp() override { platform::ClearShownMessageBoxes(); }
    // Test processes run side by side: each has files of its own.
    std::string Path(const char* name) { return ::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name; }
    static datagen::PaletteData Sample() {
        datagen::PaletteData p;
        for (int i = 0; i < 256; ++i) {
            p.entries[i * 4] = static_cast<std::uint8_t>(255 - i);
            p.entries[i * 4 + 1] = static_cast<std::uint8_t>(i / 2);
            p.entries[i * 4 + 2] = static_cast<std::uint8_t>(i);
        }
        // XOR with a different number gives each table its own contents, so swapped tables show
        // up: entry 20 is 21 in the first and 17 in the last.
        for (int k = 0; k < 5; ++k)
            for (int i = 0; i < 256; ++i) p.tables[k][i] = static_cast<std::uint8_t>(i ^ (k + 1));
        return p;
    }
};

TEST_F(PaletteFile, StoredTablesAreTakenAsTheyAreAndSavedBack) {
    const auto sample = Sample();
    const std::string path = Path("vh_pal.pal"), again = Path("vh_pal2.pal");
    ASSERT_TRUE(datagen::WritePaletteFile(path, sample));
    WindowsPalette pal(path.c_str());
    EXPECT_EQ(pal.LoadResult(), PaletteFileResult::Ok);
    EXPECT_EQ(0, std::memcmp(pal.GetData(), sample.entries.data(), 1024));
    // GetTable counts from 1, the sample's tables from 0.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(0, std::memcmp(pal.GetTable(k), sample.tables[k - 1].data(), 256)) << k;
    ASSERT_TRUE(pal.Save(again.c_str()));
    FILE* a = std::fopen(path.c_str(), "rb");
    FILE* b = std::fopen(again.c_str(), "rb");
    // Entries and tables take 1024 + 5 * 256 = 2304 bytes; the larger buffers let surplus bytes
    // show in the count. Unread tails stay zero, so whole vectors can be compared.
    std::vector<char> x(3000), y(3000);
    const auto nx = std::fread(x.data(), 1, x.size(), a), ny = std::fread(y.data(), 1, y.size(), b);
    std::fclose(a);
    std::fclose(b);
    EXPECT_EQ(nx, kPaletteFileSize);
    EXPECT_EQ(nx, ny);
    EXPECT_EQ(x, y);
    // 7 is neither bound set below, so 41 and 45 can only come from the later call.
    std::int16_t first = 7, last = 7;
    EXPECT_EQ(pal.GetAnimationRange(first, last), 0);
    pal.SetAnimationRange(41, 45);
    EXPECT_EQ(pal.GetAnimationRange(first, last), 1);
    EXPECT_EQ(first, 41);
    EXPECT_EQ(last, 45);
    PALETTEENTRY e;
    GetPaletteEntries(pal.GetHandle(), 41, 1, &e);
    EXPECT_EQ(e.peFlags, PC_RESERVED);
    pal.ClearAnimationRange(41, 45);
    EXPECT_EQ(pal.GetAnimationRange(first, last), 0);
    std::remove(path.c_str());
    std::remove(again.c_str());
}

TEST_F(PaletteFile, BmpColourTablesGetComputedTables) {
    std::array<std::uint8_t, 1024> entries{};
    entries[20 * 4 + 0] = entries[20 * 4 + 1] = entries[20 * 4 + 2] = 255;  // white at 20
    // Entries 0 to 19 and 246 to 255 stay black, and each grey from 21 to 245 sits at the index
    // equal to its value.
    for (int i = 21; i < 246; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        entries[i * 4] = entries[i * 4 + 1] = entries[i * 4 + 2] = v;  // a grey ramp
    }
    const std::string path = Path("vh_pal.bmp");
    ASSERT_TRUE(datagen::WriteFile(path, datagen::EncodeBmpPalette(entries)));
    WindowsPalette pal(path.c_str());
    EXPECT_EQ(pal.LoadResult(), PaletteFileResult::Ok);
    // Black maps to a black entry in every table; white stays white where the value is capped.
    for (int k = 1; k <= 5; ++k) {
        // A table yields a palette index, not a colour, so the result is looked up in the native
        // palette. The sum is zero only if all three parts are.
        PALETTEENTRY e;
        GetPaletteEntries(pal.GetHandle(), pal.GetTable(k)[0], 1, &e);
        EXPECT_EQ(e.peRed + e.peGreen + e.peBlue, 0) << k;
    }
    for (int k = 3; k <= 5; ++k) {
        PALETTEENTRY e;
        GetPaletteEntries(pal.GetHandle(), pal.GetTable(k)[20], 1, &e);
        EXPECT_EQ(e.peRed, 255) << k;
    }
    PALETTEENTRY dark;
    GetPaletteEntries(pal.GetHandle(), pal.GetTable(1)[20], 1, &dark);
    // The ramp holds this grey exactly, at entry 178.
    EXPECT_EQ(dark.peRed, 178);
    std::remove(path.c_str());
}

TEST_F(PaletteFile, MissingOrDamagedFilesAreReportedAndReplaced) {
    const std::string path = Path("vh_short.pal");
    auto bytes = datagen::EncodePaletteFile(Sample());
    bytes.resize(1500);  // the signature promises tables that are not there
    ASSERT_TRUE(datagen::WriteFile(path, bytes));
    PaletteFileData data;
    EXPECT_EQ(ReadPaletteFile(path, data), PaletteFileResult::Damaged);
    WindowsPalette damaged(path.c_str());
    EXPECT_EQ(damaged.LoadResult(), PaletteFileResult::Damaged);
    // The sample's byte here is 255 - 100 = 155, so 100 shows that the fallback ramp replaced the
    // file's colours.
    EXPECT_EQ(damaged.GetData()[100 * 4], 100) << "grey ramp";
    for (int k = 1; k <= 5; ++k) EXPECT_NE(damaged.GetTable(k), nullptr);
    WindowsPalette missing("no such palette", ::testing::TempDir());
    EXPECT_EQ(missing.LoadResult(), PaletteFileResult::Missing);
    // Counts boxes from the two failed palettes; the bare ReadPaletteFile above failed too, yet
    // adds none to the two.
    EXPECT_EQ(platform::ShownMessageBoxCount(), 2u);
    std::remove(path.c_str());
}

// A file that is neither form must not be taken for a bitmap's colour table: every colour of the
// game would be wrong and nothing would say why.
TEST_F(PaletteFile, AFileOfNeitherFormIsDamaged) {
    std::array<std::uint8_t, 1024> entries{};
    const auto bitmap = datagen::EncodeBmpPalette(entries);
    auto signatureHit = datagen::EncodePaletteFile(Sample());
    signatureHit[14] ^= 1;  // "Quorren Palettd"
    // Each variant below spoils one property of the good bitmap, so a Damaged result points to
    // that check.
    auto notBitmap = bitmap;
    notBitmap[1] = 'X';
    auto fourBit = bitmap;
    // Byte 28 is the low byte of the bits per pixel.
    fourBit[28] = 4;
    auto otherHeader = bitmap;
    otherHeader[14] = 12;  // an old-style header, whose colour table is not 1024 bytes at 54
    auto shortTable = bitmap;
    // The pixel offset is stored low byte first. Past a full table it is 54 + 1024 = 1078, bytes
    // 54 and 4, so clearing the second leaves 54.
    shortTable[10] = 54;  // the pixels start where the colour table should be
    shortTable[11] = 0;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PaletteFileResult expected;
    } cases[] = {
        {"bitmap", bitmap, PaletteFileResult::Ok},
        {"damaged signature", signatureHit, PaletteFileResult::Damaged},
        {"not a bitmap", notBitmap, PaletteFileResult::Damaged},
        {"four bits a pixel", fourBit, PaletteFileResult::Damaged},
        {"other information header", otherHeader, PaletteFileResult::Damaged},
        {"pixels over the colour table", shortTable, PaletteFileResult::Damaged},
        {"empty", {}, PaletteFileResult::Damaged},
    };
    // The good bitmap is also read under this .pal name, so the contents decide the form, not the
    // extension.
    const std::string path = Path("vh_either.pal");
    for (const auto& c : cases) {
        ASSERT_TRUE(datagen::WriteFile(path, c.bytes));
        PaletteFileData data;
        EXPECT_EQ(ReadPaletteFile(path, data), c.expected) << c.name;
    }
    std::remove(path.c_str());
}

} // namespace
