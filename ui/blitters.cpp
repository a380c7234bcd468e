#include "ui/blitters.h"
#include "ui/blitters_runs.h"
#include "ui/blitters_wide.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace blit {
namespace {

// Sixteen pixels at a time through the compiler's portable vector types; unaligned loads and
// stores go through memcpy, which compiles to single vector moves.
using Vec = std::uint8_t __attribute__((vector_size(16)));


bool HasAvx2() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

Level g_limit = Level::Avx512;

// The paths built for each kind (PlainLoop, Sse2, Avx2, Avx512), and the one each level takes
// (Sse2, Avx2, Avx512): of the paths a level can run, the fastest against the bench's plain loop,
// each drawn in turn with it in the same rounds (bench/ui/blit_bench.cpp; the figures in
// docs/blitter-levels.md); the library's own plain loop where no vector path beat it in every
// run. The AVX-512 walk of a compressed picture serves the remapped kinds; without a table it
// measured no faster than the plain walk. Without AVX2, short rows go in sixteen-byte moves laid
// out once a call for the width (CopyShortRows); a memcpy a row, the plain loop's own work, can
// only tie with the plain loop.
using enum Path;
constexpr bool kBuilt[kKinds][4] = {
    /* Keyed */ {true, true, true, false},
    /* Remapped */ {true, true, false, true},
    /* ShadowedRemapped */ {true, true, false, true},
    /* CompressedRemapped */ {true, false, false, true},
    /* CompressedShadow */ {true, false, false, true},
    /* CompressedShadowRemapped */ {true, false, false, true},
    /* Copy */ {true, true, true, false},
};
constexpr Path kPaths[kKinds][3] = {
    /* Keyed */ {Sse2, Avx2, Avx2},
    /* Remapped */ {Sse2, Sse2, Avx512},
    /* ShadowedRemapped */ {Sse2, Sse2, Avx512},
    /* CompressedRemapped */ {PlainLoop, PlainLoop, Avx512},
    /* CompressedShadow */ {PlainLoop, PlainLoop, PlainLoop},
    /* CompressedShadowRemapped */ {PlainLoop, PlainLoop, Avx512},
    /* Copy */ {Sse2, Avx2, Avx2},
};

// Every choice names a path that is built and that a processor of its level can run.
constexpr bool ChoicesBuilt() {
    for (int k = 0; k < kKinds; ++k)
        for (int level = 0; level < 3; ++level) {
            const int path = static_cast<int>(kPaths[k][level]);
            if (!kBuilt[k][path] || path > level + 1) return false;
        }
    return true;
}
static_assert(ChoicesBuilt());

// The path ForcePath set in place of the choice, by kind.
constexpr int kNotForced = -1;
int g_forced[kKinds] = {kNotForced, kNotForced, kNotForced, kNotForced, kNotForced, kNotForced, kNotForced};

Path Chosen(Kind kind) {
    const int k = static_cast<int>(kind);
    if (g_forced[k] != kNotForced) return static_cast<Path>(g_forced[k]);
    return kPaths[k][static_cast<int>(CurrentLevel())];
}

} // namespace

namespace {

#if defined(__x86_64__)
// Rows of 32 to 128 pixels in 32-byte moves, the last overlapping the one before.
__attribute__((target("avx2"))) void CopyRows32(std::uint8_t* d, const std::uint8_t* s, int width, int height,
                                                int dskip, int sskip) {
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i + 32 < width; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + width - 32),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + width - 32)));
        d += width + dskip;
        s += width + sskip;
    }
}
#endif

// Rows of more than N - 1 and at most N pieces of P, all the same width: N - 1 pieces from the
// row's start and one ending at its end, over the one before it where the width is not a whole
// number of pieces. A row is the same few moves whatever its width within the class, with no loop
// and no branch inside it, and no call: a call to memcpy a row, with its own choice by length,
// costs about what a short row's moves do. All of a row's pieces are loaded before any is stored.
template <typename P, int N>
void CopyRowsOf(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip) {
    constexpr int kSize = static_cast<int>(sizeof(P));
    const int last = width - kSize;
    for (int y = 0; y < height; ++y) {
        P piece[N];
#pragma GCC unroll 8
        for (int i = 0; i < N - 1; ++i) std::memcpy(&piece[i], s + i * kSize, sizeof(P));
        std::memcpy(&piece[N - 1], s + last, sizeof(P));
#pragma GCC unroll 8
        for (int i = 0; i < N - 1; ++i) std::memcpy(d + i * kSize, &piece[i], sizeof(P));
        std::memcpy(d + last, &piece[N - 1], sizeof(P));
        d += width + dskip;
        s += width + sskip;
    }
}

template <int... N>
void CopyRowsOf16(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                  std::integer_sequence<int, N...>) {
    const int pieces = (width + 15) / 16;
    ((pieces == N + 1 ? CopyRowsOf<Vec, N + 1>(d, s, width, height, dskip, sskip) : void()), ...);
}

// Rows of 1 to 128 pixels, the row's moves chosen once for all of them by the width.
void CopyShortRows(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip) {
    if (width >= 16) CopyRowsOf16(d, s, width, height, dskip, sskip, std::make_integer_sequence<int, 8>());
    else if (width >= 8) CopyRowsOf<std::uint64_t, 2>(d, s, width, height, dskip, sskip);
    else if (width >= 4) CopyRowsOf<std::uint32_t, 2>(d, s, width, height, dskip, sskip);
    else if (width >= 2) CopyRowsOf<std::uint16_t, 2>(d, s, width, height, dskip, sskip);
    else
        for (int y = 0; y < height; ++y, d += 1 + dskip, s += 1 + sskip) *d = *s;
}

} // namespace

// Rows that follow one another without a gap on both sides are one copy. Rows of up to 128
// pixels go in whole vector moves (the last overlapping the one before) where that path is
// chosen, since a call to memcpy a row can cost more than the row; longer rows go to memcpy.
void Copy(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    if (dskip == 0 && sskip == 0) {
        std::memcpy(d, s, w * static_cast<std::size_t>(height));
        return;
    }
    const Path path = Chosen(Kind::Copy);
#if defined(__x86_64__)
    if (path == Path::Avx2 && width >= 32 && width <= 128) {
        CopyRows32(d, s, width, height, dskip, sskip);
        return;
    }
#endif
    if (path != Path::PlainLoop && width <= 128) {
        CopyShortRows(d, s, width, height, dskip, sskip);
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(d, s, w);
        d += w + dskip;
        s += w + sskip;
    }
}

namespace {

// The key test and the merge run on whole vectors of V (4 to 32 bytes). Each width is built only
// where the processor has vectors of that width: a 32-byte vector where it has none is split by
// the compiler into byte operations, far slower than the plain loop. out = the source's pixels
// where they are not the key, the screen's where they are. Vectors go by reference: a 32-byte
// vector passed by value outside code built for AVX2 would change the ABI. With the key 0 (the one
// every picture is drawn with), the source is 0 wherever the screen's pixel is kept, so the merge
// takes one operation less.
template <bool kZeroKey, typename V>
__attribute__((always_inline)) inline void KeyedPiece(V& out, const std::uint8_t* s, const std::uint8_t* d, const V& keys) {
    V sv, dv;
    std::memcpy(&sv, s, sizeof sv);
    std::memcpy(&dv, d, sizeof dv);
    const V keep = reinterpret_cast<V>(sv == keys);  // 0xFF where the source is the key
    if constexpr (kZeroKey)
        out = (dv & keep) | sv;
    else
        out = (dv & keep) | (sv & ~keep);
}

// Rows of at least sizeof(V) pixels in whole pieces of V. A row's last piece overlaps the one
// before it where the width is not a whole number of pieces; it is read before that piece is
// stored and stored after it, so that the pixels they share get the same values, no pixel goes one
// by one, and no piece reads pixels just stored (such a read would wait for the stores to reach
// the cache).
template <bool kZeroKey, typename V>
__attribute__((always_inline)) inline void KeyedPieces(std::uint8_t* d, const std::uint8_t* s, int width, int height,
                                                       int dskip, int sskip, std::uint8_t key) {
    constexpr int kStep = sizeof(V);
    V keys;
    for (int i = 0; i < kStep; ++i) keys[i] = key;
    const int last = width - kStep;
    for (int y = 0; y < height; ++y) {
        V out, tail;
        int x = 0;
        for (; x + kStep <= last; x += kStep) {
            KeyedPiece<kZeroKey>(out, s + x, d + x, keys);
            std::memcpy(d + x, &out, sizeof out);
        }
        KeyedPiece<kZeroKey>(tail, s + last, d + last, keys);
        if (x < last) {
            KeyedPiece<kZeroKey>(out, s + x, d + x, keys);
            std::memcpy(d + x, &out, sizeof out);
        }
        std::memcpy(d + last, &tail, sizeof tail);
        d += width + dskip;
        s += width + sskip;
    }
}

using Piece4 = std::uint8_t __attribute__((vector_size(4)));
using Piece8 = std::uint8_t __attribute__((vector_size(8)));

// Rows in the widest pieces they hold (the width is the same for every row of a call); rows of one
// to three pixels go one by one.
template <typename Widest>
__attribute__((always_inline)) inline void KeyedRows(std::uint8_t* d, const std::uint8_t* s, int width, int height,
                                                     int dskip, int sskip, std::uint8_t key) {
    if (width >= static_cast<int>(sizeof(Widest)))
        return key == 0 ? KeyedPieces<true, Widest>(d, s, width, height, dskip, sskip, key)
                        : KeyedPieces<false, Widest>(d, s, width, height, dskip, sskip, key);
    if (width >= 16) return KeyedPieces<false, Vec>(d, s, width, height, dskip, sskip, key);
    if (width >= 8) return KeyedPieces<false, Piece8>(d, s, width, height, dskip, sskip, key);
    if (width >= 4) return KeyedPieces<false, Piece4>(d, s, width, height, dskip, sskip, key);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) d[x] = s[x] != key ? s[x] : d[x];
        d += width + dskip;
        s += width + sskip;
    }
}

void KeyedRowsSse2(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                   std::uint8_t key) {
    KeyedRows<Vec>(d, s, width, height, dskip, sskip, key);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void KeyedRowsAvx2(std::uint8_t* d, const std::uint8_t* s, int width, int height,
                                                   int dskip, int sskip, std::uint8_t key) {
    KeyedRows<std::uint8_t __attribute__((vector_size(32)))>(d, s, width, height, dskip, sskip, key);
}
#endif

} // namespace

void KeyedCopy(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
               std::uint8_t key) {
    if (width <= 0) return;
    switch (Chosen(Kind::Keyed)) {
#if defined(__x86_64__)
    case Path::Avx2: KeyedRowsAvx2(d, s, width, height, dskip, sskip, key); return;
#endif
    case Path::Sse2: KeyedRowsSse2(d, s, width, height, dskip, sskip, key); return;
    default: break;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            if (s[x] != key) d[x] = s[x];
        d += width + dskip;
        s += width + sskip;
    }
}

namespace {

// The pixel rule of the shadowed types: a transparent source pixel leaves the screen, a marked one
// (shadow `markA`, highlight `markB`) looks the screen's pixel up in its table, any other is
// copied.
inline void MarkedPixel(std::uint8_t* d, std::uint8_t p, std::uint8_t markA, std::uint8_t markB,
                        const std::uint8_t* tableA, const std::uint8_t* tableB) {
    if (p == kTransparent) return;
    if (p == markA)
        *d = tableA[*d];
    else if (p == markB)
        *d = tableB[*d];
    else
        *d = p;
}

// Sixteen pixels a step: the copied and the transparent pixels are merged on whole vectors (a
// marked pixel keeps the screen's), then the few marked ones of the step are looked up one by
// one from the screen's pixel, which the merge left as it was.
void MarkedRows(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                std::uint8_t markA, std::uint8_t markB, const std::uint8_t* tableA, const std::uint8_t* tableB) {
    if (width <= 0) return;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_set1_epi8(static_cast<char>(markA)), b = _mm_set1_epi8(static_cast<char>(markB));
#endif
    for (int y = 0; y < height; ++y) {
        int x = 0;
#if defined(__SSE2__)
        for (; x + 16 <= width; x += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            const __m128i clear = _mm_cmpeq_epi8(sv, zero);
            const __m128i marked = _mm_or_si128(_mm_cmpeq_epi8(sv, a), _mm_cmpeq_epi8(sv, b));
            const __m128i keep = _mm_or_si128(clear, marked);
            if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                             _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, sv)));
            for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(marked)); m; m &= m - 1) {
                const int i = x + __builtin_ctz(m);
                d[i] = (s[i] == markA ? tableA : tableB)[d[i]];
            }
        }
#endif
        for (; x < width; ++x) MarkedPixel(d + x, s[x], markA, markB, tableA, tableB);
        d += width + dskip;
        s += width + sskip;
    }
}

} // namespace

void Shadowed(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
              const std::uint8_t* shadow) {
    MarkedRows(d, s, width, height, dskip, sskip, kShadowPixel, kShadowPixel, shadow, shadow);
}

void ShadowHighlight(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                     const std::uint8_t* shadow, const std::uint8_t* highlight) {
    MarkedRows(d, s, width, height, dskip, sskip, kShadowPixel, kHighlightPixel, shadow, highlight);
}

namespace {

// The screen, the picture and the table never share bytes: saying so lets the compiler read
// ahead of the pixels it writes.
void RemapPlainRows(std::uint8_t* __restrict d, const std::uint8_t* __restrict s, int width, int height, int dskip,
                    int sskip, const std::uint8_t* __restrict table) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t p = s[x];
            if (p != kTransparent) d[x] = table[p];
        }
        d += width + dskip;
        s += width + sskip;
    }
}

#if defined(__SSE2__)
// An uncompressed picture through its table sixteen pixels a step, with nothing wider than SSE2:
// each pair of looked-up bytes is put into its place in a vector, which is merged with the
// screen's pixels where the picture is transparent and stored once, where sixteen byte stores each
// wait on a branch; a step of transparent pixels only is left alone. With a shadow table a shadow
// pixel keeps the screen's too, and is then looked up one by one (table[shadow[screen]]).
void RemapRows16(std::uint8_t* __restrict d, const std::uint8_t* __restrict s, int width, int height, int dskip,
                 int sskip, const std::uint8_t* shadow, const std::uint8_t* __restrict table) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i shadowPixel = _mm_set1_epi8(static_cast<char>(kShadowPixel));
    for (int y = 0; y < height; ++y) {
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            __m128i keep = _mm_cmpeq_epi8(sv, zero);
            if (_mm_movemask_epi8(keep) == 0xFFFF) continue;
            const std::uint8_t* p = s + x;
            __m128i out = _mm_cvtsi32_si128(table[p[0]] | table[p[1]] << 8);
            out = _mm_insert_epi16(out, table[p[2]] | table[p[3]] << 8, 1);
            out = _mm_insert_epi16(out, table[p[4]] | table[p[5]] << 8, 2);
            out = _mm_insert_epi16(out, table[p[6]] | table[p[7]] << 8, 3);
            out = _mm_insert_epi16(out, table[p[8]] | table[p[9]] << 8, 4);
            out = _mm_insert_epi16(out, table[p[10]] | table[p[11]] << 8, 5);
            out = _mm_insert_epi16(out, table[p[12]] | table[p[13]] << 8, 6);
            out = _mm_insert_epi16(out, table[p[14]] | table[p[15]] << 8, 7);
            unsigned shaded = 0;
            if (shadow) {
                const __m128i marked = _mm_cmpeq_epi8(sv, shadowPixel);
                shaded = static_cast<unsigned>(_mm_movemask_epi8(marked));
                keep = _mm_or_si128(keep, marked);
            }
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                             _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out)));
            for (; shaded; shaded &= shaded - 1) {
                std::uint8_t* at = d + x + __builtin_ctz(shaded);
                *at = table[shadow[*at]];
            }
        }
        for (; x < width; ++x) {
            const std::uint8_t p = s[x];
            if (p == kTransparent) continue;
            d[x] = shadow && p == kShadowPixel ? table[shadow[d[x]]] : table[p];
        }
        d += width + dskip;
        s += width + sskip;
    }
}
#endif

} // namespace

void Remapped(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
              const std::uint8_t* table) {
    if (width <= 0) return;
    switch (Chosen(Kind::Remapped)) {
    case Path::Avx512: wide::DrawRemapped(d, s, width, height, dskip, sskip, nullptr, table); return;
#if defined(__SSE2__)
    case Path::Sse2: RemapRows16(d, s, width, height, dskip, sskip, nullptr, table); return;
#endif
    default: break;
    }
    RemapPlainRows(d, s, width, height, dskip, sskip, table);
}

void ShadowedRemapped(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                      const std::uint8_t* shadow, const std::uint8_t* table) {
    if (width <= 0) return;
    switch (Chosen(Kind::ShadowedRemapped)) {
    case Path::Avx512: wide::DrawRemapped(d, s, width, height, dskip, sskip, shadow, table); return;
#if defined(__SSE2__)
    case Path::Sse2: RemapRows16(d, s, width, height, dskip, sskip, shadow, table); return;
#endif
    default: break;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t p = s[x];
            if (p == kTransparent) continue;
            d[x] = p == kShadowPixel ? table[shadow[d[x]]] : table[p];
        }
        d += width + dskip;
        s += width + sskip;
    }
}

namespace {

// What a run does, for the walk without wider vector units: literals copied or through the
// caller's table, and shadow runs darkening the destination or skipped. Both choices are made once
// per call.
template <bool kRemapped, bool kShadowed> struct PortablePut {
    static constexpr bool kShadow = kShadowed;
    const std::uint8_t* shadow;
    const std::uint8_t* literals;
    // The tables are read into locals first: a byte stored through d may be any object, the put
    // itself among them, and would make every pixel read the pointer again.
    void Literal(std::uint8_t* d, const std::uint8_t* s, int count) const {
        if constexpr (kRemapped) {
            const std::uint8_t* table = literals;
#pragma GCC unroll 4
            for (int i = 0; i < count; ++i) d[i] = table[s[i]];
        } else
            CopyLiteral(d, s, count);
    }
    void Shadow(std::uint8_t* d, int count) const {
        const std::uint8_t* dark = shadow;
        for (int i = 0; i < count; ++i) d[i] = dark[d[i]];
    }
};

template <bool kShadowed>
void DrawPortable(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height, int dskip,
                  const std::uint8_t* shadow, const std::uint8_t* literals) {
    if (literals)
        DrawRuns(PortablePut<true, kShadowed>{shadow, literals}, d, data, sx, sy, width, height, dskip);
    else
        DrawRuns(PortablePut<false, kShadowed>{shadow, literals}, d, data, sx, sy, width, height, dskip);
}

} // namespace

Level ProcessorLevel() {
    static const Level level = wide::Available() ? Level::Avx512 : HasAvx2() ? Level::Avx2 : Level::Sse2;
    return level;
}

Level CurrentLevel() { return std::min(ProcessorLevel(), g_limit); }

void LimitLevel(Level most) { g_limit = most; }

Path PathAt(Kind kind, Level level) { return kPaths[static_cast<int>(kind)][static_cast<int>(level)]; }

bool PathRuns(Kind kind, Path path) {
    const int p = static_cast<int>(path);
    return kBuilt[static_cast<int>(kind)][p] && (p == 0 || p <= static_cast<int>(ProcessorLevel()) + 1);
}

void ForcePath(Kind kind, Path path) {
    if (PathRuns(kind, path)) g_forced[static_cast<int>(kind)] = static_cast<int>(path);
}

void ResetPaths() { std::fill(std::begin(g_forced), std::end(g_forced), kNotForced); }

void Compressed(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height, int dskip,
                const std::uint8_t* literals) {
    if (!literals) {
        DrawPortable<false>(d, data, sx, sy, width, height, dskip, nullptr, nullptr);
        return;
    }
    const Path path = Chosen(Kind::CompressedRemapped);
    if (path == Path::Avx512)
        wide::DrawCompressed(d, data, sx, sy, width, height, dskip, nullptr, literals);
    else
        DrawPortable<false>(d, data, sx, sy, width, height, dskip, nullptr, literals);
}

// Without a shadow table the shadow form skips its shadow runs, as the plain form does.
void CompressedShadow(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height,
                      int dskip, const std::uint8_t* shadow, const std::uint8_t* literals) {
    if (!shadow) {
        Compressed(d, data, sx, sy, width, height, dskip, literals);
        return;
    }
    const Path path = Chosen(literals ? Kind::CompressedShadowRemapped : Kind::CompressedShadow);
    if (path == Path::Avx512)
        wide::DrawCompressed(d, data, sx, sy, width, height, dskip, shadow, literals);
    else
        DrawPortable<true>(d, data, sx, sy, width, height, dskip, shadow, literals);
}

void Fill(std::uint8_t* buffer, std::size_t count, std::uint8_t colour) {
    std::memset(buffer, colour, count);
}

bool CompressedOpaqueAt(const std::uint8_t* data, int x, int row) {
    if (x < 0 || row < 0) return false;
    const std::uint8_t* r = data;
    for (int i = 0; i < row; ++i) r += RunWord(r) & kCountMask;
    const std::uint8_t* p = r + 2;
    int running = 0;
    for (;;) {
        const std::uint16_t run = RunWord(p);
        const int n = run & kCountMask;
        p += 2;
        running += n;
        if (running > x) return (run & kLiteralRun) && p[n - (running - x)] < 255;
        if (run & kLiteralRun) p += n;
    }
}

bool ValidateCompressed(const std::uint8_t* data, std::size_t size, int width, int height) {
    if (width < 0 || height < 0) return false;
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        if (size - at < 2) return false;
        const std::size_t length = RunWord(data + at) & kCountMask;
        if (length < 2 || length > size - at) return false;
        std::size_t p = at + 2;
        const std::size_t end = at + length;
        int covered = 0;
        while (covered < width) {
            if (end - p < 2) return false;
            const std::uint16_t run = RunWord(data + p);
            const int n = run & kCountMask;
            p += 2;
            // A run of nothing would never move the walk on.
            if (n == 0) return false;
            if (run & kLiteralRun) {
                if (end - p < static_cast<std::size_t>(n)) return false;
                p += static_cast<std::size_t>(n);
            }
            covered += n;
        }
        if (covered != width || p != end) return false;
        at = end;
    }
    return at == size;
}

} // namespace blit
