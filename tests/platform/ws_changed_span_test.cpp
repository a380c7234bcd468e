#include "platform/changed_span.h"
#include "platform/message_queue.h"
#include "platform/window.h"
#include "platform/wing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Two rows of `width` bytes, equal but for what a case changes, between guard bytes that differ
// from each other: a scan reading past either end of the rows finds a difference that is not there.
struct RowPair {
    static constexpr int kGuard = 16;
    RowPair(int w, int offset) : width(w), a(static_cast<std::size_t>(w + 2 * kGuard + offset)), b(a.size()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = static_cast<std::uint8_t>(i * 37 + 11);
            b[i] = static_cast<std::uint8_t>(~a[i]);
        }
        rowA = a.data() + kGuard + offset;
        rowB = b.data() + kGuard + offset;
        std::memcpy(rowB, rowA, static_cast<std::size_t>(width));
    }
    int width;
    std::vector<std::uint8_t> a, b;
    std::uint8_t* rowA;
    std::uint8_t* rowB;
};

void ExpectSpan(const RowPair& rows, int first, int last, const char* what) {
    int gotFirst = -1, gotEnd = -1;
    ASSERT_TRUE(platform::ChangedSpan(rows.rowA, rows.rowB, rows.width, &gotFirst, &gotEnd))
        << what << " width " << rows.width << " first " << first << " last " << last;
    ASSERT_EQ(gotFirst, first) << what << " width " << rows.width << " last " << last;
    ASSERT_EQ(gotEnd, last + 1) << what << " width " << rows.width << " first " << first;
}

TEST(ChangedSpan, FindsTheFirstAndLastDifferenceAtEveryPosition) {
    // Widths below, at and past one and two words and 64 and 128 bytes, odd widths, and a whole
    // view's row.
    for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 63, 64, 65, 100, 127, 128, 129, 130, 1024}) {
        // Rows that start anywhere within a word, as a blit from any column does.
        for (int offset : {0, 1, 3, 7}) {
            if (width > 130 && offset % 2) continue;
            RowPair rows(width, offset);
            int first = -1, end = -1;
            EXPECT_FALSE(platform::ChangedSpan(rows.rowA, rows.rowB, width, &first, &end)) << width;
            EXPECT_EQ(first, -1);
            EXPECT_EQ(end, -1);
            for (int f = 0; f < width; ++f)
                for (int l = f; l < width; ++l) {
                    // Only the two ends differ; the bytes between stay equal.
                    rows.rowB[f] ^= 0x01;
                    rows.rowB[l] ^= 0x80;
                    ExpectSpan(rows, f, l, "ends");
                    rows.rowB[f] ^= 0x01;
                    rows.rowB[l] ^= 0x80;
                    if (width > 130) continue;
                    // Every byte from the first to the last differs.
                    for (int i = f; i <= l; ++i) rows.rowB[i] ^= 0x10;
                    ExpectSpan(rows, f, l, "all between");
                    for (int i = f; i <= l; ++i) rows.rowB[i] ^= 0x10;
                }
            EXPECT_FALSE(platform::ChangedSpan(rows.rowA, rows.rowB, width, &first, &end)) << width;
        }
    }
}

TEST(ChangedSpan, NoRowIsNoChange) {
    const std::uint8_t a[1] = {1}, b[1] = {2};
    int first = -1, end = -1;
    EXPECT_FALSE(platform::ChangedSpan(a, b, 0, &first, &end));
    EXPECT_FALSE(platform::ChangedSpan(a, b, -5, &first, &end));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(end, -1);
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Blits of a bitmap whose rows change in a few places, from columns within a word and to odd
// widths: the window ends up holding the bitmap's pixels exactly, whichever pixels changed.
TEST(ChangedSpan, BlitsLeaveTheWindowHoldingTheBitmap) {
    platform::ResetWindowSystem();
    platform::ResetMessageQueues();
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = "Plain";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "Plain", "", WS_VISIBLE, 0, 0, 120, 12, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    constexpr int kW = 61, kH = 6, kStride = 64;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = -kH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 8;
    void* bits = nullptr;
    HDC mem = WinGCreateDC();
    HBITMAP bmp = WinGCreateBitmap(mem, &info, &bits);
    ASSERT_NE(bmp, nullptr);
    SelectObject(mem, bmp);
    auto* px = static_cast<BYTE*>(bits);
    for (int i = 0; i < kStride * kH; ++i) px[i] = static_cast<BYTE>(i * 13);
    HDC dc = GetDC(w);
    const auto expectWindowHoldsBitmap = [&](int x, int sourceX, const char* what) {
        const platform::WindowPixels shown = platform::GetWindowPixels(w);
        for (int row = 0; row < kH; ++row)
            for (int col = sourceX; col < kW; ++col)
                ASSERT_EQ(shown.pixels[(row + 1) * shown.width + x + col - sourceX], px[row * kStride + col])
                    << what << " row " << row << " column " << col;
    };
    for (int sourceX : {0, 3, 8}) {
        const int x = 5 + 2 * sourceX;
        ASSERT_TRUE(WinGBitBlt(dc, x, 1, kW - sourceX, kH, mem, sourceX, 0));
        expectWindowHoldsBitmap(x, sourceX, "whole");
        // One pixel, two far apart, a whole row, the first and the last column.
        const std::vector<std::vector<int>> changes = {
            {sourceX}, {kW - 1}, {sourceX + 9, kW - 2}, {sourceX + 17}, {kW - 1, sourceX}};
        for (std::size_t c = 0; c < changes.size(); ++c) {
            const int row = static_cast<int>(c) % kH;
            for (int col : changes[c]) px[row * kStride + col] ^= 0x5a;
            ASSERT_TRUE(WinGBitBlt(dc, x, 1, kW - sourceX, kH, mem, sourceX, 0));
            expectWindowHoldsBitmap(x, sourceX, "changed");
        }
        for (int col = sourceX; col < kW; ++col) px[2 * kStride + col] += 1;
        ASSERT_TRUE(WinGBitBlt(dc, x, 1, kW - sourceX, kH, mem, sourceX, 0));
        expectWindowHoldsBitmap(x, sourceX, "row");
    }
    ReleaseDC(w, dc);
    DeleteObject(bmp);
    DeleteDC(mem);
    platform::ResetWindowSystem();
    platform::ResetMessageQueues();
}

} // namespace
