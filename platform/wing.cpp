/*
 * Keeps 8-bit bitmaps that a caller draws into directly and copies rectangles of them into a
 * window's pixel memory. Contexts, bitmaps and windows live behind the platform::detail functions;
 * the code here checks arguments, clips and moves bytes. A caller asks for the recommended format,
 * creates a bitmap from it, draws through the returned pointer and then blits. The blit tells the
 * window layer only the rectangle that encloses the bytes that differed.
 */
#include "platform/wing.h"

#include "platform/changed_span.h"
#include "platform/window_record.h"

#include <algorithm>
#include <cstring>

namespace platform::detail {
HBITMAP NewBitmap(int width, int height, bool bottomUp);
bool BitmapOf(HDC dc, const BYTE** bits, int* width, int* height, bool* bottomUp);
BYTE* BitsOf(HBITMAP bitmap);
BYTE* ColourTableOf(HDC dc);
BYTE* ColourTableOf(HBITMAP bitmap);
HWND WindowOf(HDC dc);
HDC NewOffscreenDC();
} // namespace platform::detail

namespace {
// Holds 1 or -1, and goes out unchanged as the sign and size of biHeight.
int g_orientation = -1;
// A colour table entry is stored as the four bytes it is in a DIB header.
static_assert(sizeof(RGBQUAD) == 4);
}

HDC WinGCreateDC() { return platform::detail::NewOffscreenDC(); }

BOOL WinGRecommendDIBFormat(BITMAPINFO* format) {
    if (!format) return FALSE;
    // Only the header is cleared. bmiColors stays as the caller left it and must be filled before
    // WinGCreateBitmap copies it.
    std::memset(&format->bmiHeader, 0, sizeof format->bmiHeader);
    format->bmiHeader.biSize = 40;
    format->bmiHeader.biWidth = 1;
    format->bmiHeader.biHeight = g_orientation;
    format->bmiHeader.biPlanes = 1;
    format->bmiHeader.biBitCount = 8;
    return TRUE;
}

HBITMAP WinGCreateBitmap(HDC, const BITMAPINFO* header, void** bits) {
    if (!header || header->bmiHeader.biBitCount != 8) return nullptr;
    const LONG w = header->bmiHeader.biWidth, h = header->bmiHeader.biHeight;
    // The lower bound on h also keeps the negation below from overflowing.
    if (w <= 0 || h == 0 || w > 16384 || h > 16384 || h < -16384) return nullptr;
    HBITMAP b = platform::detail::NewBitmap(w, h < 0 ? -h : h, h > 0);
    if (bits) *bits = platform::detail::BitsOf(b);
    // Copies all 256 entries of 4 bytes whatever biClrUsed says, so the header must be followed by
    // a full table.
    if (BYTE* table = platform::detail::ColourTableOf(b)) std::memcpy(table, header->bmiColors, 1024);
    return b;
}

UINT WinGSetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
    BYTE* table = platform::detail::ColourTableOf(dc);
    if (!table || !colours || start >= 256) return 0;
    // The check on start keeps 256 - start from wrapping. Start 250 with count 10 stores 6
    // entries.
    const UINT n = std::min<UINT>(count, 256 - start);
    std::memcpy(table + 4 * start, colours, 4 * static_cast<std::size_t>(n));
    return n;
}

UINT WinGGetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours) {
    const BYTE* table = platform::detail::ColourTableOf(dc);
    if (!table || !colours || start >= 256) return 0;
    const UINT n = std::min<UINT>(count, 256 - start);
    std::memcpy(colours, table + 4 * start, 4 * static_cast<std::size_t>(n));
    return n;
}

BOOL WinGBitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY) {
    const BYTE* bits;
    int sw, sh;
    bool bottomUp;
    if (!platform::detail::BitmapOf(source, &bits, &sw, &sh, &bottomUp)) return FALSE;
    const HWND window = platform::detail::WindowOf(destination);
    if (!IsWindow(window)) return FALSE;
    int dw, dh;
    BYTE* out = platform::detail::WindowPixelsForAreaWrite(window, &dw, &dh);
    if (!out) return FALSE;
    // Clip against the source bitmap and the destination client area alike.
    if (sourceX < 0) { width += sourceX; x -= sourceX; sourceX = 0; }
    if (sourceY < 0) { height += sourceY; y -= sourceY; sourceY = 0; }
    // Tested after the source clip, which may have moved x. With sourceX -4, x -10 and width 20,
    // the source clip gives x -6 and width 16, and this line gives sourceX 6, x 0 and width 10.
    if (x < 0) { width += x; sourceX -= x; x = 0; }
    if (y < 0) { height += y; sourceY -= y; y = 0; }
    width = std::min({width, sw - sourceX, dw - x});
    height = std::min({height, sh - sourceY, dh - y});
    // A rectangle clipped away entirely is a success with nothing to do.
    if (width <= 0 || height <= 0) return TRUE;
    // Source rows are padded to 4 bytes, so a width of 13 has a stride of 16. Window rows are dw
    // bytes without padding.
    const int stride = (sw + 3) & ~3;
    // Only what differs from the window's pixels counts as changed: a view blitted whole each
    // animation step, with a few figures moved, changes only their part of the screen.
    RECT changed{x + width, y + height, x, y};
    // The changed rectangle starts inside out, left beyond right, so the first differing row sets
    // its edges and a copy without differences reports nothing.
    for (int row = 0; row < height; ++row) {
        const int sy = sourceY + row;
        const int stored = bottomUp ? sh - 1 - sy : sy;
        BYTE* to = out + static_cast<std::size_t>(y + row) * dw + x;
        const BYTE* from = bits + static_cast<std::size_t>(stored) * stride + sourceX;
        int l, r;
        if (!platform::ChangedSpan(to, from, width, &l, &r)) continue;
        std::memcpy(to + l, from + l, static_cast<std::size_t>(r - l));
        changed.left = std::min<LONG>(changed.left, x + l);
        changed.right = std::max<LONG>(changed.right, x + r);
        changed.top = std::min<LONG>(changed.top, y + row);
        // Rows run downwards, so the latest differing row is the lowest and needs no maximum.
        changed.bottom = y + row + 1;
    }
    if (changed.left < changed.right) platform::detail::WindowAreaChanged(window, changed);
    return TRUE;
}

namespace platform {
// Zero counts as top-down.
void SetRecommendedOrientation(int heightSign) { g_orientation = heightSign > 0 ? 1 : -1; }
} // namespace platform
