// The blitters the map view calls, each wrapped (the linker's --wrap, set in this directory's
// CMakeLists.txt) so that the benchmark can draw the same view through the best plain loop a
// user would write for each: whole rows through memcpy, the keyed copy as a select the compiler's
// vectoriser takes (this file is built with -O3 for it), a table look-up a pixel at a time, and a
// compressed picture's runs decoded one by one, each run's part inside the window drawn with
// memcpy or a plain loop. With g_plainLoops false every call goes to the blitter itself.
#include "bench/landscape/plain_blits.h"
#include "ui/blitters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Each __wrap_ function takes a call meant for one blitter and either counts it and runs a plain
// loop, or hands the same arguments to the __real_ name. The opaque and keyed copies have a loop
// each, the four look-up blitters share PlainRows with a rule of their own for a pixel, and the
// two compressed ones share PlainCompressed. Throughout, a skip is the distance from the end of
// one row to the start of the next, not the full row pitch. The switch and the counter are plain
// globals with no locking, so change them between redraws, not during one.
bool g_plainLoops = false;
std::uint64_t g_plainCalls = 0;

namespace {

using u8 = std::uint8_t;

// With w = 10 and dskip = 630, each row starts 640 bytes after the last. The width test matters
// because a negative w cast to size_t would ask memcpy for a huge length; an h of zero or less
// simply runs no rows.
void PlainCopy(u8* d, const u8* s, int w, int h, int dskip, int sskip) {
    if (w <= 0) return;
    for (int y = 0; y < h; ++y, d += w + dskip, s += w + sskip) std::memcpy(d, s, static_cast<std::size_t>(w));
}

// Every destination byte in the window is stored, a keyed one with its own old value. That
// unconditional store is what lets the inner loop become a vector select; an if around it could
// prevent that.
void PlainKeyed(u8* d, const u8* s, int w, int h, int dskip, int sskip, u8 key) {
    if (w <= 0) return;
    for (int y = 0; y < h; ++y, d += w + dskip, s += w + sskip)
        for (int x = 0; x < w; ++x) d[x] = s[x] != key ? s[x] : d[x];
}

// `pixel` gets the destination by reference, so a rule can read what is already drawn, or leave it
// alone by not assigning.
template <class Pixel> void PlainRows(u8* d, const u8* s, int w, int h, int dskip, int sskip, Pixel pixel) {
    if (w <= 0) return;
    for (int y = 0; y < h; ++y, d += w + dskip, s += w + sskip)
        for (int x = 0; x < w; ++x) pixel(d[x], s[x]);
}

// A row opens with a two-byte little-endian word whose count bits give the row's length in bytes,
// that word included. Runs follow, each a word of flags and a pixel count; only literal runs have
// pixel bytes after them.
void PlainCompressed(u8* d, const u8* data, int sx, int sy, int w, int h, int dskip, const u8* shadow,
                     const u8* literals) {
    if (w <= 0) return;
    const u8* row = data;
    const auto word = [](const u8* p) { return static_cast<int>(p[0] | (p[1] << 8)); };
    // Rows differ in length, so the only way to row sy is to step over each one before it.
    for (int i = 0; i < sy; ++i) row += word(row) & blit::kCountMask;
    for (int y = 0; y < h; ++y, d += w + dskip, row += word(row) & blit::kCountMask) {
        const u8* p = row + 2;
        // Columns are counted from the picture's left edge, so runs left of sx are decoded too.
        // The loop ends by column, not by the row's byte length: a row's runs must reach sx + w.
        for (int at = 0; at < sx + w;) {
            const int run = word(p), n = run & blit::kCountMask;
            p += 2;
            // With sx = 5 and w = 10, a run of 6 starting at column 3 gives from = 5 and to = 9:
            // four pixels drawn at d, read from p + 2.
            const int from = std::max(at, sx), to = std::min(at + n, sx + w);
            if (from < to) {
                u8* out = d + (from - sx);
                const int count = to - from;
                // The literal flag is tested first, so it wins over the shadow flag. A run with
                // neither, or a shadow run without a table, leaves the destination as it was.
                if ((run & blit::kLiteralRun) && literals) {
                    const u8* in = p + (from - at);
                    for (int i = 0; i < count; ++i) out[i] = literals[in[i]];
                } else if (run & blit::kLiteralRun) {
                    std::memcpy(out, p + (from - at), static_cast<std::size_t>(count));
                } else if ((run & blit::kShadowRun) && shadow) {
                    for (int i = 0; i < count; ++i) out[i] = shadow[out[i]];
                }
            }
            // Steps over the whole run, not just the part drawn, or the next word would be read
            // from the middle of pixel data.
            if (run & blit::kLiteralRun) p += n;
            at += n;
        }
    }
}

} // namespace

// The wrapped names are the blitters' own (C++ names as the linker sees them).
#define REAL(name) __real_##name
#define WRAP(name) __wrap_##name

extern "C" {
// C linkage keeps these names from being mangled a second time, but also means the linker can't
// check the parameters. Each list must match its name's suffix by hand: PhPKhiiii is u8*, const
// u8* and four ints, and a closing S2_ repeats const u8*.
void REAL(_ZN4blit4CopyEPhPKhiiii)(u8*, const u8*, int, int, int, int);
void REAL(_ZN4blit9KeyedCopyEPhPKhiiiih)(u8*, const u8*, int, int, int, int, u8);
void REAL(_ZN4blit8ShadowedEPhPKhiiiiS2_)(u8*, const u8*, int, int, int, int, const u8*);
void REAL(_ZN4blit15ShadowHighlightEPhPKhiiiiS2_S2_)(u8*, const u8*, int, int, int, int, const u8*, const u8*);
void REAL(_ZN4blit8RemappedEPhPKhiiiiS2_)(u8*, const u8*, int, int, int, int, const u8*);
void REAL(_ZN4blit16ShadowedRemappedEPhPKhiiiiS2_S2_)(u8*, const u8*, int, int, int, int, const u8*, const u8*);
void REAL(_ZN4blit10CompressedEPhPKhiiiiiS2_)(u8*, const u8*, int, int, int, int, int, const u8*);
void REAL(_ZN4blit16CompressedShadowEPhPKhiiiiiS2_S2_)(u8*, const u8*, int, int, int, int, int, const u8*, const u8*);

void WRAP(_ZN4blit4CopyEPhPKhiiii)(u8* d, const u8* s, int w, int h, int dskip, int sskip) {
    // The increment is reached only when the switch is on, and its result is nonzero, so it counts
    // the call without changing the choice.
    if (g_plainLoops && ++g_plainCalls) PlainCopy(d, s, w, h, dskip, sskip);
    else REAL(_ZN4blit4CopyEPhPKhiiii)(d, s, w, h, dskip, sskip);
}
void WRAP(_ZN4blit9KeyedCopyEPhPKhiiiih)(u8* d, const u8* s, int w, int h, int dskip, int sskip, u8 key) {
    if (g_plainLoops && ++g_plainCalls) PlainKeyed(d, s, w, h, dskip, sskip, key);
    else REAL(_ZN4blit9KeyedCopyEPhPKhiiiih)(d, s, w, h, dskip, sskip, key);
}
void WRAP(_ZN4blit8ShadowedEPhPKhiiiiS2_)(u8* d, const u8* s, int w, int h, int dskip, int sskip, const u8* shadow) {
    if (g_plainLoops && ++g_plainCalls)
        PlainRows(d, s, w, h, dskip, sskip, [shadow](u8& to, u8 v) {
            if (v == blit::kShadowPixel) to = shadow[to];
            else if (v != blit::kTransparent) to = v;
        });
    else REAL(_ZN4blit8ShadowedEPhPKhiiiiS2_)(d, s, w, h, dskip, sskip, shadow);
}
void WRAP(_ZN4blit15ShadowHighlightEPhPKhiiiiS2_S2_)(u8* d, const u8* s, int w, int h, int dskip, int sskip,
                                                     const u8* shadow, const u8* highlight) {
    if (g_plainLoops && ++g_plainCalls)
        PlainRows(d, s, w, h, dskip, sskip, [shadow, highlight](u8& to, u8 v) {
            if (v == blit::kShadowPixel) to = shadow[to];
            else if (v == blit::kHighlightPixel) to = highlight[to];
            else if (v != blit::kTransparent) to = v;
        });
    else REAL(_ZN4blit15ShadowHighlightEPhPKhiiiiS2_S2_)(d, s, w, h, dskip, sskip, shadow, highlight);
}
void WRAP(_ZN4blit8RemappedEPhPKhiiiiS2_)(u8* d, const u8* s, int w, int h, int dskip, int sskip, const u8* table) {
    if (g_plainLoops && ++g_plainCalls)
        PlainRows(d, s, w, h, dskip, sskip, [table](u8& to, u8 v) {
            // There is no shadow case here: a kShadowPixel in the source is looked up in the table
            // like any other colour.
            if (v != blit::kTransparent) to = table[v];
        });
    else REAL(_ZN4blit8RemappedEPhPKhiiiiS2_)(d, s, w, h, dskip, sskip, table);
}
void WRAP(_ZN4blit16ShadowedRemappedEPhPKhiiiiS2_S2_)(u8* d, const u8* s, int w, int h, int dskip, int sskip,
                                                      const u8* shadow, const u8* table) {
    if (g_plainLoops && ++g_plainCalls)
        PlainRows(d, s, w, h, dskip, sskip, [shadow, table](u8& to, u8 v) {
            // The background is shadowed first and then remapped, so the order of the look-ups
            // matters: with shadow[40] = 12 and table[12] = 7, a 40 becomes 7.
            if (v == blit::kShadowPixel) to = table[shadow[to]];
            else if (v != blit::kTransparent) to = table[v];
        });
    else REAL(_ZN4blit16ShadowedRemappedEPhPKhiiiiS2_S2_)(d, s, w, h, dskip, sskip, shadow, table);
}
void WRAP(_ZN4blit10CompressedEPhPKhiiiiiS2_)(u8* d, const u8* data, int sx, int sy, int w, int h, int dskip,
                                              const u8* literals) {
    // The null shadow table makes shadow runs advance the column without touching the destination.
    if (g_plainLoops && ++g_plainCalls) PlainCompressed(d, data, sx, sy, w, h, dskip, nullptr, literals);
    else REAL(_ZN4blit10CompressedEPhPKhiiiiiS2_)(d, data, sx, sy, w, h, dskip, literals);
}
void WRAP(_ZN4blit16CompressedShadowEPhPKhiiiiiS2_S2_)(u8* d, const u8* data, int sx, int sy, int w, int h,
                                                       int dskip, const u8* shadow, const u8* literals) {
    if (g_plainLoops && ++g_plainCalls) PlainCompressed(d, data, sx, sy, w, h, dskip, shadow, literals);
    else REAL(_ZN4blit16CompressedShadowEPhPKhiiiiiS2_S2_)(d, data, sx, sy, w, h, dskip, shadow, literals);
}
}

