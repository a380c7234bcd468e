/*
 * Models palettes, bitmaps and device contexts on top of one 256-entry system palette. Handles are
 * pointers to records, and a table of live objects tells which of them may still be read; the
 * palette calls consult it first. A palette reaches the screen in steps: CreatePalette,
 * SelectPalette into a context, then RealizePalette, which copies its entries to the system
 * palette. From then on AnimatePalette writes through to the screen as well. Contexts are not in
 * the table: whoever obtains one must give it back.
 */
#include "platform/gdi.h"

#include "platform/gdi_record.h"
#include "platform/window_record.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

const PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};

struct Gdi {
    std::set<GdiObjectRecord*> objects;
    PALETTEENTRY system[256];
    HPALETTE realised = nullptr;
    Gdi() {
        // The grey ramp stays in entries 10 to 245 until a palette is realised; the static colours
        // then overwrite both ends.
        for (int i = 0; i < 256; ++i) {
            const BYTE v = static_cast<BYTE>(i);
            system[i] = PALETTEENTRY{v, v, v, 0};
        }
        for (int i = 0; i < 10; ++i) system[i] = kStatic[i];
        // The second half of the table goes to the top: kStatic[10] lands in entry 246 and
        // kStatic[19] in 255.
        for (int i = 0; i < 10; ++i) system[246 + i] = kStatic[10 + i];
    }
};

// Built on first use, so it is ready even for a call made during static initialisation.
Gdi& G() {
    static Gdi g;
    return g;
}

// The table lookup must come before the read of kind: a deleted handle is then only compared as an
// address, not followed.
bool IsPalette(HGDIOBJ o) { return o && G().objects.count(o) && o->kind == GdiObjectRecord::Palette; }

} // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return nullptr;
    auto* p = new GdiObjectRecord;
    p->kind = GdiObjectRecord::Palette;
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    G().objects.insert(p);
    return p;
}

// Erasing from the table decides whether the handle was live, so deleting it a second time returns
// FALSE and frees nothing. Contexts that still have the object selected keep the old pointer.
BOOL DeleteObject(HGDIOBJ object) {
    Gdi& g = G();
    if (!object || !g.objects.erase(object)) return FALSE;
    // Otherwise a new palette allocated at the same address would pass for the realised one. The
    // screen keeps its colours.
    if (g.realised == object) g.realised = nullptr;
    delete object;
    return TRUE;
}

// With no buffer it answers the palette's size. Otherwise the count is cut at the end: start 250
// and count 20 in a palette of 256 copy 6.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!IsPalette(palette)) return 0;
    const UINT size = static_cast<UINT>(palette->entries.size());
    if (!entries) return size;
    if (start >= size) return 0;
    const UINT n = std::min(count, size - start);
    std::memcpy(entries, palette->entries.data() + start, n * sizeof(PALETTEENTRY));
    return n;
}

// Changes the palette's own copy only, flags included. Even for the realised palette the screen
// follows only at the next RealizePalette.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    if (!IsPalette(palette) || !entries) return 0;
    const UINT size = static_cast<UINT>(palette->entries.size());
    if (start >= size) return 0;
    const UINT n = std::min(count, size - start);
    std::memcpy(palette->entries.data() + start, entries, n * sizeof(PALETTEENTRY));
    return n;
}

// Source entry i belongs to palette entry start + i, and a skipped entry still uses up its source.
// Flags are left alone, so a reserved entry stays reserved.
BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    if (!IsPalette(palette) || !entries) return FALSE;
    Gdi& g = G();
    const UINT size = static_cast<UINT>(palette->entries.size());
    bool changed = false;
    for (UINT i = 0; i < count && start + i < size; ++i) {
        PALETTEENTRY& e = palette->entries[start + i];
        // Only entries reserved for animation may change.
        if (!(e.peFlags & PC_RESERVED)) continue;
        e.peRed = entries[i].peRed;
        e.peGreen = entries[i].peGreen;
        e.peBlue = entries[i].peBlue;
        // Outside 10 to 245 the palette's entry changes, but the screen keeps its static colour.
        if (g.realised == palette && start + i >= 10 && start + i < 246) {
            PALETTEENTRY& s = g.system[start + i];
            s.peRed = e.peRed;
            s.peGreen = e.peGreen;
            s.peBlue = e.peBlue;
            changed = true;
        }
    }
    // One notice covers the whole range, however many entries moved.
    if (changed) platform::detail::PaletteChanged();
    return TRUE;
}

// Picks the smallest sum of squared channel differences. For (250,0,0), an entry (255,0,0) scores
// 25 and (128,0,0) scores 14884, so the first wins. On a tie the lower index stays, because only a
// strictly smaller distance replaces it.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    if (!IsPalette(palette)) return 0xFFFFFFFFu;
    const int r = GetRValue(colour), gr = GetGValue(colour), b = GetBValue(colour);
    UINT best = 0;
    long bestDistance = -1;
    for (UINT i = 0; i < palette->entries.size(); ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        const long dr = e.peRed - r, dg = e.peGreen - gr, db = e.peBlue - b;
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!entries || start >= 256) return 0;
    const UINT n = std::min(count, 256 - start);
    std::memcpy(entries, G().system + start, n * sizeof(PALETTEENTRY));
    return n;
}

// Each call allocates a new context, which the caller hands back through ReleaseDC. A null window
// is accepted and stands for the screen; a window that no longer exists gives null.
HDC GetDC(HWND window) {
    if (window && !IsWindow(window)) return nullptr;
    auto* dc = new DeviceContextRecord;
    dc->window = window;
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    // Off-screen contexts are refused here; DeleteDC ends those.
    if (!dc || dc->offscreen) return 0;
    delete dc;
    return 1;
}

// Only fills the context's slot; the screen changes at RealizePalette. Anything that is not a live
// palette empties the slot.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    if (!dc) return nullptr;
    const HPALETTE old = dc->palette;
    dc->palette = IsPalette(palette) ? palette : nullptr;
    return old;
}

UINT RealizePalette(HDC dc) {
    if (!dc || !IsPalette(dc->palette)) return 0;
    Gdi& g = G();
    const HPALETTE p = dc->palette;
    UINT changed = 0;
    // A short palette leaves the rest of the screen's entries as they were: one of 100 entries can
    // change only 10 to 99.
    for (UINT i = 10; i < 246 && i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        PALETTEENTRY& s = g.system[i];
        // Only real differences count, so realising the same palette again returns 0 and sends no
        // messages. A window that does so in answer to WM_PALETTECHANGED therefore starts no
        // endless round.
        if (s.peRed != e.peRed || s.peGreen != e.peGreen || s.peBlue != e.peBlue) {
            s = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
            ++changed;
        }
    }
    // Set before any message goes out, so that a window procedure already finds the new palette
    // realised.
    g.realised = p;
    if (changed) {
        platform::detail::PaletteChanged();
        // Every top-level window hears that the system palette changed, and who changed it.
        const std::vector<HWND> windows = platform::detail::TopLevel();
        // Walks its own copy of the list and tests each window again, since a procedure may
        // destroy windows while the messages are being sent.
        for (HWND w : windows)
            if (IsWindow(w)) SendMessageA(w, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(dc->window), 0);
    }
    return changed;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc) return nullptr;
    if (object && object->kind == GdiObjectRecord::Font && (G().objects.count(object) || platform::detail::IsStockFont(object))) {
        // An empty font slot means the system font, so the caller gets a handle it can select back
        // later.
        const HGDIOBJ old = dc->font ? dc->font : platform::detail::SystemFont();
        dc->font = object;
        return old;
    }
    if (object && G().objects.count(object) && object->kind == GdiObjectRecord::Bitmap) {
        const HGDIOBJ old = dc->bitmap;
        dc->bitmap = object;
        return old;
    }
    if (IsPalette(object)) return SelectPalette(dc, object, FALSE);
    // Selecting nothing (or the stock object a context started with) empties the slot.
    const HGDIOBJ old = dc->bitmap;
    dc->bitmap = nullptr;
    return old;
}

// Frees the context alone; objects selected into it live on until DeleteObject.
BOOL DeleteDC(HDC dc) {
    if (!dc) return FALSE;
    delete dc;
    return TRUE;
}

namespace platform {
namespace detail {
bool IsGdiObject(HGDIOBJ object) { return object && G().objects.count(object) != 0; }
void AddGdiObject(HGDIOBJ object) { G().objects.insert(object); }
HPALETTE RealisedPalette() { return IsPalette(G().realised) ? G().realised : nullptr; }
} // namespace detail
void GetScreenPalette(PALETTEENTRY out[256]) { std::memcpy(out, G().system, sizeof G().system); }
const PALETTEENTRY* StaticColours() { return kStatic; }

namespace detail {
// Both sizes must not be negative; row order is told by bottomUp, not by the sign of the height.
// The new bitmap joins the object table, so DeleteObject frees it.
HBITMAP NewBitmap(int width, int height, bool bottomUp) {
    auto* b = new GdiObjectRecord;
    b->kind = GdiObjectRecord::Bitmap;
    b->width = width;
    b->height = height;
    b->bottomUp = bottomUp;
    // One byte per pixel, with rows padded to a multiple of four: width 5 gives 8, so 5 by 3 takes
    // 24 bytes.
    const int stride = (width + 3) & ~3;
    b->bits.assign(static_cast<std::size_t>(stride) * height, 0);
    b->colourTable.assign(1024, 0);
    G().objects.insert(b);
    return b;
}
// On false the outputs are left unset. The bits still belong to the bitmap and go with it, and
// their rows have the padding NewBitmap gave them.
bool BitmapOf(HDC dc, const BYTE** bits, int* width, int* height, bool* bottomUp) {
    if (!dc || !dc->bitmap || !G().objects.count(dc->bitmap)) return false;
    *bits = dc->bitmap->bits.data();
    *width = dc->bitmap->width;
    *height = dc->bitmap->height;
    *bottomUp = dc->bitmap->bottomUp;
    return true;
}
BYTE* BitsOf(HBITMAP bitmap) { return bitmap ? bitmap->bits.data() : nullptr; }
BYTE* ColourTableOf(HDC dc) {
    if (!dc || !dc->bitmap || !G().objects.count(dc->bitmap) || dc->bitmap->kind != GdiObjectRecord::Bitmap) return nullptr;
    return dc->bitmap->colourTable.data();
}
BYTE* ColourTableOf(HBITMAP bitmap) { return bitmap && G().objects.count(bitmap) ? bitmap->colourTable.data() : nullptr; }
HWND WindowOf(HDC dc) { return dc ? dc->window : nullptr; }
HDC NewOffscreenDC() {
    auto* dc = new DeviceContextRecord;
    dc->offscreen = true;
    return dc;
}
} // namespace detail
} // namespace platform
