// Text through FreeType. Invariants: one FreeType library and at most two faces (regular,
// bold) for the process, loaded on first use; glyphs are rendered once per face, pixel height
// and character and kept; the blend table is rebuilt whenever the system palette changed.
#include "platform/text.h"

#include "platform/gdi_record.h"
#include "platform/window_record.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kDefaultFontDirectory = "/usr/share/fonts/truetype/dejavu";
// Indexed by weight, 0 regular and 1 bold, in step with Fonts::faces.
constexpr const char* kFaceFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
// The system font: an 8-point face at 96 pixels per inch.
constexpr int kSystemPixelHeight = 11;
// The cell the dialog units are made of.
constexpr int kSystemCellHeight = 13;
constexpr int kSystemAverageWidth = 7;
// Coverage is blended in this many steps; fewer steps keep the palette look-ups few.
constexpr int kLevels = 4;

// One rendered character. The coverage holds width * rows bytes with no padding between rows, 0
// for untouched and 255 for fully inked. A character without a usable bitmap, such as the space,
// has width and rows 0 and only moves the pen.
struct Glyph {
    int advance = 0;
    int left = 0;  // from the pen to the first column
    int top = 0;   // from the base line up to the first row
    int width = 0;
    int rows = 0;
    std::vector<BYTE> coverage;
};

// The faces and everything cached from them. The methods do not lock; their callers hold the lock,
// which also guards the blend table. It is recursive because DrawText8 holds it while calling
// MeasureText, which takes it again.
struct Fonts {
    std::recursive_mutex lock;
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    // Set by a failed load as well, so a missing font is reported once and not looked for at every
    // character. SetFontDirectory clears it to allow another attempt.
    bool tried = false;
    std::string directory = kDefaultFontDirectory;
    std::string error;
    std::map<std::uint64_t, std::unique_ptr<Glyph>> glyphs;
    struct Metrics {
        int ascent, descent;
    };
    std::map<int, Metrics> metrics;  // key: pixel height * 2 + bold

    void Load() {
        if (tried) return;
        tried = true;
        if (FT_Init_FreeType(&library) != 0) {
            // Cleared so that the Unload inside Fail does not release a library that was never
            // started.
            library = nullptr;
            Fail("the font library cannot start");
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const std::string path = directory + "/" + kFaceFiles[i];
            if (FT_New_Face(library, path.c_str(), 0, &faces[i]) != 0) {
                // A null entry makes Unload skip this face while still releasing one opened before
                // it. The outcome is both faces or neither.
                faces[i] = nullptr;
                Fail("the font file " + path + " cannot be read (install fonts-dejavu-core)");
                return;
            }
        }
    }
    void Fail(const std::string& why) {
        error = why;
        std::fprintf(stderr, "text: %s; text is not drawn\n", why.c_str());
        Unload();
        // Keeps the failure final until the directory is set again.
        tried = true;
    }
    // Faces go before the library, because FT_Done_FreeType destroys the faces it still owns and a
    // later FT_Done_Face would touch freed memory. Clearing the caches also drops the fallback
    // measures, and it invalidates every Glyph pointer that GlyphOf has handed out.
    void Unload() {
        for (FT_Face& f : faces)
            if (f) {
                FT_Done_Face(f);
                f = nullptr;
            }
        if (library) FT_Done_FreeType(library);
        library = nullptr;
        glyphs.clear();
        metrics.clear();
    }
    bool Ready() {
        Load();
        return faces[0] && faces[1];
    }
    // The pixel size is state of the shared face, so it is set again before each use; a size read
    // or glyph load without this call would use whatever height came last. Width 0 tells FreeType
    // to take the height for both. Call only after Ready() returned true.
    FT_Face Face(bool bold, int pixelHeight) {
        FT_Face f = faces[bold ? 1 : 0];
        FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelHeight));
        return f;
    }
    Metrics MetricsOf(int pixelHeight, bool bold) {
        const int key = pixelHeight * 2 + (bold ? 1 : 0);
        auto it = metrics.find(key);
        if (it != metrics.end()) return it->second;
        Metrics m{pixelHeight, 0};
        if (Ready()) {
            FT_Face f = Face(bold, pixelHeight);
            // FreeType gives these in 1/64 pixel, and adding 63 before the shift rounds up so that
            // the cell does not cut the glyphs: 653 (10.2 pixels) becomes 716 >> 6 = 11. The
            // descender is negative below the base line, hence the sign change.
            m.ascent = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
            m.descent = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
        } else {
            // Without a face the ascent stays the pixel height and a quarter is added below:
            // height 12 gives a cell of 12 + 3 = 15.
            m.descent = pixelHeight / 4;
        }
        metrics[key] = m;
        return m;
    }
    const Glyph* GlyphOf(unsigned char c, int pixelHeight, bool bold) {
        // The character takes bits 0-7, bold bit 8 and the height the bits from 9 up. Bold 'A' at
        // 12 pixels is 6144 + 256 + 65 = 6465.
        const std::uint64_t key = (static_cast<std::uint64_t>(pixelHeight) << 9) | (bold ? 256u : 0u) | c;
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return it->second.get();
        auto g = std::make_unique<Glyph>();
        if (Ready()) {
            FT_Face f = Face(bold, pixelHeight);
            // The byte is passed as a character code, which works for Latin-1 because its codes
            // equal the first 256 of Unicode. If the load fails, the glyph keeps advance 0 and is
            // cached that way.
            if (FT_Load_Char(f, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
                const FT_GlyphSlot s = f->glyph;
                // Rounded to the nearest whole pixel from 1/64 units, so pen positions stay
                // integers and the measured width equals the drawn advance.
                g->advance = static_cast<int>((s->advance.x + 32) >> 6);
                g->left = s->bitmap_left;
                g->top = s->bitmap_top;
                g->width = static_cast<int>(s->bitmap.width);
                g->rows = static_cast<int>(s->bitmap.rows);
                if (s->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && g->width > 0 && g->rows > 0) {
                    g->coverage.resize(static_cast<std::size_t>(g->width) * g->rows);
                    // Copied row by row because FreeType's rows are pitch bytes apart, which can
                    // be more than the width. The copy is needed at all because the next load
                    // reuses the face's glyph slot.
                    for (int y = 0; y < g->rows; ++y)
                        std::memcpy(g->coverage.data() + static_cast<std::size_t>(y) * g->width,
                                    s->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * s->bitmap.pitch,
                                    static_cast<std::size_t>(g->width));
                } else {
                    // Zero size keeps the drawing loops from indexing an empty coverage vector.
                    g->width = g->rows = 0;
                }
            }
        } else {
            g->advance = std::max(1, pixelHeight / 2);
        }
        // Stored only after Ready(), since a failing first load clears the map. The map owns the
        // glyph through a unique_ptr, so the returned pointer survives later insertions and lasts
        // until Unload.
        return (glyphs[key] = std::move(g)).get();
    }
};

Fonts& F() {
    static Fonts f;
    return f;
}

// The blends of ink into each background index, per coverage step, for one system palette.
struct Blends {
    // The copy of the system palette that the table was computed from; CheckPalette compares
    // against it.
    PALETTEENTRY palette[256]{};
    bool valid = false;
    std::map<std::uint32_t, BYTE> table;  // key: ink << 16 | background << 8 | level
};

Blends& B() {
    static Blends b;
    return b;
}

// Tells whether text may use a palette index. The ten entries at each end are always allowed, and
// so is everything when no palette is realised or the entry cannot be read. In between, entries
// flagged PC_RESERVED are refused, as their colour may change under the drawn text.
bool Allowed(int index) {
    const HPALETTE realised = platform::detail::RealisedPalette();
    if (!realised || index < 10 || index >= 246) return true;
    PALETTEENTRY e;
    if (GetPaletteEntries(realised, static_cast<UINT>(index), 1, &e) != 1) return true;
    return !(e.peFlags & PC_RESERVED);
}

// Searches all 256 entries for the smallest weighted squared distance. Green counts most: a
// difference of 10 costs 400 in green, 300 in red and 200 in blue. On a tie the lowest index wins.
// Index 0 is always allowed, so there is always a real candidate.
BYTE Nearest(const PALETTEENTRY* pal, int r, int g, int b) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        if (!Allowed(i)) continue;
        const long dr = pal[i].peRed - r, dg = pal[i].peGreen - g, db = pal[i].peBlue - b;
        const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<BYTE>(best);
}

// Must run, with the font lock held, before Blend or a search in B().palette; otherwise they
// answer for an outdated palette. Any changed byte, flags included, discards all blends.
void CheckPalette() {
    Blends& b = B();
    PALETTEENTRY now[256];
    platform::GetScreenPalette(now);
    if (b.valid && std::memcmp(now, b.palette, sizeof now) == 0) return;
    std::memcpy(b.palette, now, sizeof now);
    b.table.clear();
    b.valid = true;
}

BYTE Blend(BYTE ink, BYTE background, int level) {
    // Full coverage returns the ink itself, so solid strokes keep the exact index, even one given
    // by PALETTEINDEX that a search would not choose.
    if (level >= kLevels) return ink;
    Blends& b = B();
    const std::uint32_t key = (static_cast<std::uint32_t>(ink) << 16) | (static_cast<std::uint32_t>(background) << 8) |
                              static_cast<std::uint32_t>(level);
    auto it = b.table.find(key);
    if (it != b.table.end()) return it->second;
    const PALETTEENTRY& i = b.palette[ink];
    const PALETTEENTRY& g = b.palette[background];
    // Moves level quarters of the way from background to ink. Black on white at level 1 gives 255
    // - 63 = 192 per channel, and the nearest allowed entry to that grey is cached.
    auto mix = [&](int fg, int bg) { return bg + (fg - bg) * level / kLevels; };
    const BYTE result = Nearest(b.palette, mix(i.peRed, g.peRed), mix(i.peGreen, g.peGreen), mix(i.peBlue, g.peBlue));
    b.table[key] = result;
    return result;
}

// The characters shown and, for a mnemonic, which of them is underlined (-1: none).
std::string Shown(std::string_view text, bool mnemonics, int* underlined) {
    *underlined = -1;
    if (!mnemonics) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only an '&' with a character after it is a marker; a final one is shown as it is. The
        // first marker sets the underline and later ones merely vanish. "Save && &Exit" becomes
        // "Save & Exit" with index 7 underlined.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && *underlined < 0) *underlined = static_cast<int>(out.size());
        }
        out += text[i];
    }
    return out;
}

// Rectangles that do not meet give an inverted result, not a zero one. Empty() recognises it, and
// loops from left to right or top to bottom then run no times.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Empty boxes are skipped so that the initial {0, 0, 0, 0} does not stretch the result to the
// origin.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// --- contexts ---

GdiObjectRecord& StockFont() {
    // One record for the whole process, because the stock font is recognised by its address.
    static GdiObjectRecord f = [] {
        GdiObjectRecord r;
        r.kind = GdiObjectRecord::Font;
        r.fontHeight = 0;
        r.face = "System";
        return r;
    }();
    return f;
}

// A context's font reduced to what the renderer needs. The system flag matters to GetTextMetricsA,
// which answers with the fixed dialog cell for it.
struct FontOf {
    int pixelHeight;
    bool bold;
    bool system;
};

FontOf Selected(HDC dc) {
    HGDIOBJ f = dc ? dc->font : nullptr;
    // IsGdiObject is asked before the record is read, since the handle may no longer name a live
    // object. Any handle that does not pass, and a null context, falls back to the system font.
    if (!f || f == &StockFont() || !platform::detail::IsGdiObject(f) || f->kind != GdiObjectRecord::Font)
        return FontOf{kSystemPixelHeight, false, true};
    int h = f->fontHeight;
    if (h < 0) {
        h = -h;
    } else if (h > 0) {
        // A cell height: the character height that gives a cell of that many pixels.
        std::lock_guard<std::recursive_mutex> g(F().lock);
        if (F().Ready()) {
            FT_Face face = F().faces[f->fontWeight >= 600 ? 1 : 0];
            const long cell = face->ascender - face->descender;
            // The descender is negative, so cell is the full height in font units. With 2048 units
            // per em and a cell of 2400, a height of 15 gives (30720 + 1200) / 2400 = 13 pixels.
            // Without a loaded face the height is used unchanged.
            h = cell > 0 ? static_cast<int>((static_cast<long>(h) * face->units_per_EM + cell / 2) / cell) : h;
        }
    } else {
        h = kSystemPixelHeight;
    }
    // The clamp keeps a zero size from FreeType and limits how large a cached glyph can get.
    return FontOf{std::clamp(h, 1, 400), f->fontWeight >= 600, false};
}

// Finds the pixels a context draws on. A selected bitmap takes precedence over the window. The
// window flag tells the caller to announce the change with ScreenChanged once it has written.
bool SurfaceOf(HDC dc, platform::Surface8* s, bool* window) {
    *window = false;
    if (!dc) return false;
    if (dc->bitmap && platform::detail::IsGdiObject(dc->bitmap)) {
        s->bits = dc->bitmap->bits.data();
        s->width = dc->bitmap->width;
        s->height = dc->bitmap->height;
        // Bitmap rows are padded to a multiple of four bytes: width 10 gives a stride of 12.
        // Window rows, below, have no padding.
        s->stride = (s->width + 3) & ~3;
        s->bottomUp = dc->bitmap->bottomUp;
        return s->bits != nullptr;
    }
    if (dc->window && IsWindow(dc->window)) {
        int w = 0, h = 0;
        s->bits = platform::WindowPixelsForWrite(dc->window, &w, &h);
        s->width = w;
        s->height = h;
        s->stride = w;
        s->bottomUp = false;
        *window = true;
        return s->bits != nullptr && w > 0 && h > 0;
    }
    return false;
}

BYTE InkOf(HDC dc) { return platform::NearestShownIndex(dc->textColour); }

void FillSurface(const platform::Surface8& s, RECT r, BYTE colour) {
    r = Intersect(r, RECT{0, 0, s.width, s.height});
    for (int y = r.top; y < r.bottom; ++y) {
        // Row 0 of the text's coordinates is the last one in memory for a bottom-up bitmap: with
        // height 100, y = 0 is row 99.
        const int row = s.bottomUp ? s.height - 1 - y : y;
        std::fill_n(s.bits + static_cast<std::ptrdiff_t>(row) * s.stride + r.left, r.right - r.left, colour);
    }
}

// Draws one line with the context's font, colours and background mode; true when it wrote.
bool ContextLine(HDC dc, const platform::Surface8& s, const RECT& clip, int x, int top, std::string_view text, bool mnemonics) {
    const FontOf f = Selected(dc);
    platform::TextStyle style;
    style.pixelHeight = f.pixelHeight;
    style.bold = f.bold;
    style.ink = InkOf(dc);
    // A value of -1 leaves the pixels beneath in place, which is how the transparent mode reaches
    // DrawText8.
    style.background = dc->backMode == OPAQUE ? platform::NearestShownIndex(dc->backColour) : -1;
    style.underlineMnemonic = mnemonics;
    return !Empty(platform::DrawText8(s, clip, x, top, text, style));
}

// Splits text into the lines DrawTextA measures and draws. The '&' markers stay in, so callers
// must handle each line with the same mnemonic setting. There is always at least one line, even
// for empty text, and a final newline adds an empty one: "a\n" gives "a" and "".
std::vector<std::string> Lines(HDC dc, std::string_view text, UINT format, int width) {
    const FontOf f = Selected(dc);
    const bool mnemonics = !(format & DT_NOPREFIX);
    std::vector<std::string> lines;
    std::string_view rest = text;
    for (;;) {
        std::size_t end = (format & DT_SINGLELINE) ? std::string_view::npos : rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            // Greedy: words join a line while it fits; a word wider than the line stands alone.
            std::string current;
            std::size_t at = 0;
            bool any = false;
            // The test is <= so that an empty line still passes once and yields a line. Afterwards
            // at is one past the space, or past the end when no space was left.
            while (at <= line.size()) {
                std::size_t next = line.find(' ', at);
                if (next == std::string_view::npos) next = line.size();
                const std::string word(line.substr(at, next - at));
                const std::string tried = current.empty() ? word : current + " " + word;
                // A line is closed only if it holds something, so a word too wide for the
                // rectangle does not leave an empty line before it.
                if (!current.empty() && platform::MeasureText(tried, f.pixelHeight, f.bold, mnemonics).cx > width) {
                    lines.push_back(current);
                    current = word;
                } else {
                    current = tried;
                }
                any = true;
                at = next + 1;
            }
            if (any) lines.push_back(current);
        } else {
            lines.emplace_back(line);
        }
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    return lines;
}

// A negative count means the text ends at its terminator; otherwise exactly count bytes are taken,
// without looking for one.
std::string_view Counted(const char* text, int count) {
    if (!text) return {};
    return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

} // namespace

namespace platform::detail {
HGDIOBJ SystemFont() { return &StockFont(); }
bool IsStockFont(HGDIOBJ object) { return object == &StockFont(); }
} // namespace platform::detail

// The weight is normalised here, and Selected() later picks the face from it and the size from the
// height. The face name is recorded but plays no part in that choice.
HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  const char* face) {
    auto* f = new GdiObjectRecord;
    f->kind = GdiObjectRecord::Font;
    f->fontHeight = height;
    f->fontWeight = weight <= 0 ? FW_NORMAL : weight;
    f->face = face ? face : "";
    platform::detail::AddGdiObject(f);
    return f;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The product is taken in 64 bits, since two ints can exceed 32. For 8 points, MulDiv(8, 96,
    // 72) is (768 + 36) / 72 = 11. Working on absolute values makes -8 give -11, where plain
    // integer division would round differently.
    const long long p = static_cast<long long>(number) * numerator;
    // Rounded half away from zero, as the system does.
    const long long q = (p >= 0) == (denominator > 0) ? (std::llabs(p) + std::llabs(denominator) / 2) / std::llabs(denominator)
                                                      : -((std::llabs(p) + std::llabs(denominator) / 2) / std::llabs(denominator));
    return static_cast<int>(q);
}

HGDIOBJ GetStockObject(int object) {
    // Only the address of this byte serves as the handle. There is no GdiObjectRecord behind it,
    // so its fields must not be read.
    static char nullBrush;
    if (object == NULL_BRUSH) return reinterpret_cast<HGDIOBJ>(&nullBrush);
    if (object == SYSTEM_FONT || object == DEFAULT_GUI_FONT) return &StockFont();
    return nullptr;
}

int SetBkMode(HDC dc, int mode) {
    // Returning 0 for failure is unambiguous, as neither mode has that value.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int old = dc->backMode;
    dc->backMode = mode;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    // All bits set marks failure; a plain colour has a zero top byte, so it cannot be mistaken for
    // this.
    if (!dc) return 0xFFFFFFFFu;
    const COLORREF old = dc->backColour;
    dc->backColour = colour;
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    if (!dc) return 0xFFFFFFFFu;
    const COLORREF old = dc->textColour;
    dc->textColour = colour;
    return old;
}

UINT SetTextAlign(HDC dc, UINT align) {
    if (!dc) return 0xFFFFFFFFu;
    const UINT old = dc->textAlign;
    dc->textAlign = align;
    return old;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    if (!metrics) return FALSE;
    const FontOf f = Selected(dc);
    if (f.system) {
        *metrics = TEXTMETRICA{kSystemCellHeight, kSystemCellHeight, 0, 0, 0, kSystemAverageWidth, 2 * kSystemAverageWidth};
        return TRUE;
    }
    // The descent is derived from the cell so that ascent and descent add up to the height. The
    // widths of "x" and "W" stand for the average and the widest character.
    const int ascent = platform::TextAscent(f.pixelHeight, f.bold);
    const SIZE cell = platform::MeasureText("x", f.pixelHeight, f.bold);
    const SIZE wide = platform::MeasureText("W", f.pixelHeight, f.bold);
    *metrics = TEXTMETRICA{cell.cy, ascent, cell.cy - ascent, std::max<LONG>(0, cell.cy - f.pixelHeight), 0, cell.cx, wide.cx};
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size) {
    // Null text is accepted with a count of zero or less and measures as an empty line: width 0,
    // full cell height.
    if (!size || (!text && count > 0)) return FALSE;
    const FontOf f = Selected(dc);
    *size = platform::MeasureText(Counted(text, count), f.pixelHeight, f.bold);
    return TRUE;
}

BOOL GetTextExtentPointA(HDC dc, const char* text, int count, SIZE* size) {
    return GetTextExtentPoint32A(dc, text, count, size);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const int*) {
    platform::Surface8 s;
    bool window = false;
    if (!SurfaceOf(dc, &s, &window)) return FALSE;
    const std::string_view t = text ? std::string_view(text, count) : std::string_view();
    const FontOf f = Selected(dc);
    const SIZE extent = platform::MeasureText(t, f.pixelHeight, f.bold);
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the field is masked and compared whole;
    // testing single bits would take centred text for right-aligned.
    const UINT horizontal = dc->textAlign & TA_CENTER;
    if (horizontal == TA_CENTER) x -= extent.cx / 2;
    else if (horizontal == TA_RIGHT) x -= extent.cx;
    // With baseline alignment y names the base line, while drawing wants the top of the cell.
    if ((dc->textAlign & TA_BASELINE) == TA_BASELINE) y -= platform::TextAscent(f.pixelHeight, f.bold);
    RECT clip{0, 0, s.width, s.height};
    if (rect && (options & ETO_CLIPPED)) clip = Intersect(clip, *rect);
    bool wrote = false;
    // The rectangle is filled before the text, which would otherwise be covered. The fill ignores
    // the background mode.
    if (rect && (options & ETO_OPAQUE)) {
        FillSurface(s, Intersect(*rect, clip), platform::NearestShownIndex(dc->backColour));
        wrote = true;
    }
    // ContextLine stands first so that the short circuit cannot skip drawing after a fill.
    wrote = ContextLine(dc, s, clip, x, y, t, false) || wrote;
    if (window && wrote) platform::detail::ScreenChanged();
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count) {
    // A negative count must stop here: cast to UINT it would become a huge length.
    if (!text || count < 0) return FALSE;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    if (!rect) return 0;
    const std::string_view t = Counted(text, count);
    const FontOf f = Selected(dc);
    const bool mnemonics = !(format & DT_NOPREFIX);
    // Wrapping uses the width the rectangle has on entry, so with DT_WORDBREAK the caller must set
    // it even for DT_CALCRECT.
    const std::vector<std::string> lines = Lines(dc, t, format, rect->right - rect->left);
    const int lineHeight = platform::MeasureText("", f.pixelHeight, f.bold).cy;
    const int height = lineHeight * static_cast<int>(lines.size());
    // Answered before a surface is looked up, so measuring works for a context that has nothing to
    // draw on.
    if (format & DT_CALCRECT) {
        int width = 0;
        for (const std::string& l : lines) width = std::max<int>(width, platform::MeasureText(l, f.pixelHeight, f.bold, mnemonics).cx);
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return height;
    }
    platform::Surface8 s;
    bool window = false;
    if (!SurfaceOf(dc, &s, &window)) return 0;
    RECT clip{0, 0, s.width, s.height};
    if (!(format & DT_NOCLIP)) clip = Intersect(clip, *rect);
    int y = rect->top;
    // Vertical placement applies to single lines only. In a rectangle from 10 to 40, a height of
    // 14 starts at (50 - 14) / 2 = 18. Text taller than the rectangle starts above it and is
    // clipped unless DT_NOCLIP is given.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = (rect->top + rect->bottom - height) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect->bottom - height;
    bool wrote = false;
    for (const std::string& l : lines) {
        const int w = platform::MeasureText(l, f.pixelHeight, f.bold, mnemonics).cx;
        int x = rect->left;
        if (format & DT_CENTER) x = (rect->left + rect->right - w) / 2;
        else if (format & DT_RIGHT) x = rect->right - w;
        wrote = ContextLine(dc, s, clip, x, y, l, mnemonics) || wrote;
        y += lineHeight;
    }
    // Announced once after all lines, and only for window pixels.
    if (window && wrote) platform::detail::ScreenChanged();
    return height;
}

namespace platform {

// Adds up the whole-pixel advances, without kerning, exactly as the drawing loops move the pen.
// The height does not depend on the text, so an empty string yields the line height.
SIZE MeasureText(std::string_view text, int pixelHeight, bool bold, bool mnemonics) {
    Fonts& fonts = F();
    std::lock_guard<std::recursive_mutex> g(fonts.lock);
    int underlined;
    const std::string shown = Shown(text, mnemonics, &underlined);
    int width = 0;
    for (unsigned char c : shown) width += fonts.GlyphOf(c, pixelHeight, bold)->advance;
    const Fonts::Metrics m = fonts.MetricsOf(pixelHeight, bold);
    return SIZE{width, m.ascent + m.descent};
}

int TextAscent(int pixelHeight, bool bold) {
    std::lock_guard<std::recursive_mutex> g(F().lock);
    return F().MetricsOf(pixelHeight, bold).ascent;
}

RECT DrawText8(const Surface8& into, const RECT& clipIn, int x, int top, std::string_view text, const TextStyle& style) {
    RECT touched{0, 0, 0, 0};
    if (!into.bits || into.width <= 0 || into.height <= 0) return touched;
    const RECT clip = Intersect(clipIn, RECT{0, 0, into.width, into.height});
    if (Empty(clip)) return touched;
    Fonts& fonts = F();
    std::lock_guard<std::recursive_mutex> g(fonts.lock);
    // Has to precede the glyph loop, because Blend trusts the stored palette.
    CheckPalette();
    int underlined;
    const std::string shown = Shown(text, style.underlineMnemonic, &underlined);
    // The markers are already gone from shown, so it is measured without mnemonics; a second pass
    // would swallow an '&' that came from "&&".
    const SIZE extent = MeasureText(shown, style.pixelHeight, style.bold);
    auto pixel = [&](int px, int py) -> BYTE& {
        const int row = into.bottomUp ? into.height - 1 - py : py;
        return into.bits[static_cast<std::ptrdiff_t>(row) * into.stride + px];
    };
    // Filled first so that the soft glyph edges blend into the new background.
    if (style.background >= 0 && style.background <= 255) {
        const RECT cell = Intersect(RECT{x, top, x + extent.cx, top + extent.cy}, clip);
        for (int py = cell.top; py < cell.bottom; ++py)
            for (int px = cell.left; px < cell.right; ++px) pixel(px, py) = static_cast<BYTE>(style.background);
        touched = cell;
    }
    // Without a typeface the background is still painted, and its box is reported.
    if (!fonts.Ready()) return touched;
    const int baseline = top + fonts.MetricsOf(style.pixelHeight, style.bold).ascent;
    int pen = x;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Glyph* gl = fonts.GlyphOf(static_cast<unsigned char>(shown[i]), style.pixelHeight, style.bold);
        const int gx = pen + gl->left, gy = baseline - gl->top;
        // The box is clipped, but coverage is indexed from the unclipped gx and gy, so a partly
        // hidden glyph keeps its visible part in place.
        const RECT box = Intersect(RECT{gx, gy, gx + gl->width, gy + gl->rows}, clip);
        bool any = false;
        for (int py = box.top; py < box.bottom; ++py)
            for (int px = box.left; px < box.right; ++px) {
                const int a = gl->coverage[static_cast<std::size_t>(py - gy) * gl->width + (px - gx)];
                // Rounds 0-255 to a level from 0 to 4: 31 gives 251 / 255 = 0 and is skipped, 32
                // gives 1, 128 gives 2 and 255 gives 4.
                const int level = (a * kLevels + 127) / 255;
                if (level == 0) continue;
                BYTE& p = pixel(px, py);
                // The current pixel is the background, so overlapping glyphs blend over each
                // other.
                p = Blend(style.ink, p, level);
                any = true;
            }
        if (any) touched = Union(touched, box);
        // Without a mnemonic underlined is -1, which no index equals. The line is one pixel high,
        // just below the base line, and as wide as the advance.
        if (static_cast<int>(i) == underlined) {
            const RECT line = Intersect(RECT{pen, baseline + 1, pen + gl->advance, baseline + 2}, clip);
            for (int px = line.left; px < line.right; ++px)
                if (line.top < line.bottom) pixel(px, line.top) = style.ink;
            touched = Union(touched, line);
        }
        // The pen moves for glyphs outside the clip as well; otherwise the rest would shift.
        pen += gl->advance;
    }
    return touched;
}

// Works like DrawText8 but needs no palette, so each coverage value blends directly instead of in
// steps. Markers are not interpreted: an '&' is drawn.
void DrawTextRGB(std::uint32_t* pixels, int width, int height, const RECT& clipIn, int x, int top, std::string_view text,
                 int pixelHeight, bool bold, std::uint32_t colour) {
    const RECT clip = Intersect(clipIn, RECT{0, 0, width, height});
    if (!pixels || Empty(clip)) return;
    Fonts& fonts = F();
    std::lock_guard<std::recursive_mutex> g(fonts.lock);
    if (!fonts.Ready()) return;
    const int baseline = top + fonts.MetricsOf(pixelHeight, bold).ascent;
    int pen = x;
    for (unsigned char c : text) {
        const Glyph* gl = fonts.GlyphOf(c, pixelHeight, bold);
        const int gx = pen + gl->left, gy = baseline - gl->top;
        const RECT box = Intersect(RECT{gx, gy, gx + gl->width, gy + gl->rows}, clip);
        for (int py = box.top; py < box.bottom; ++py)
            for (int px = box.left; px < box.right; ++px) {
                const int a = gl->coverage[static_cast<std::size_t>(py - gy) * gl->width + (px - gx)];
                if (a == 0) continue;
                std::uint32_t& p = pixels[static_cast<std::size_t>(py) * width + px];
                // Starting from 0 leaves the top byte of each written pixel clear. The three
                // passes handle the channels at bits 0, 8 and 16, which must have the same order
                // in colour and pixel.
                std::uint32_t out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int fg = static_cast<int>((colour >> shift) & 0xFF), bg = static_cast<int>((p >> shift) & 0xFF);
                    out |= static_cast<std::uint32_t>(bg + (fg - bg) * a / 255) << shift;
                }
                p = out;
            }
        pen += gl->advance;
    }
}

BYTE NearestShownIndex(COLORREF colour) {
    // A colour made by PALETTEINDEX skips the search and the reserved-entry test. Only the low
    // byte counts: index 300 yields 44.
    if ((colour & 0xFF000000u) == 0x01000000u) return static_cast<BYTE>(colour & 0xFF);
    std::lock_guard<std::recursive_mutex> g(F().lock);
    CheckPalette();
    return Nearest(B().palette, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

void SetFontDirectory(const std::string& directory) {
    Fonts& fonts = F();
    std::lock_guard<std::recursive_mutex> g(fonts.lock);
    // Faces, glyphs and measures of the old directory go together; a cached glyph kept here would
    // mix two typefaces. The new directory is not examined until the next use loads from it.
    fonts.Unload();
    fonts.tried = false;
    // Load does not reset the error itself, so an old message would outlive a successful load.
    fonts.error.clear();
    fonts.directory = directory.empty() ? kDefaultFontDirectory : directory;
}

std::string FontError() {
    std::lock_guard<std::recursive_mutex> g(F().lock);
    // Forces the load attempt first, since an empty error before any attempt would say nothing
    // about the files.
    F().Load();
    return F().error;
}

} // namespace platform
