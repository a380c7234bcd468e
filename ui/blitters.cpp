#include "ui/blitters.h"
#include "ui/blitters_runs.h"
#include "ui/blitters_gather.h"
#include "ui/blitters_wide.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace blit {
namespace {

// Sixteen pixels at a time through the compiler's portable vector types; unaligned loads and
// stores go through memcpy, which compiles to single vector moves.
using Vec = std::uint8_t __attribute__((vector_size(16)));

inline Vec Load(const std::uint8_t* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(std::uint8_t* p, Vec v) { std::memcpy(p, &v, sizeof v); }

bool g_portableOnly = false;

bool Wide() {
    static const bool available = wide::Available();
    return available && !g_portableOnly;
}

} // namespace

// Rows that follow one another without a gap on both sides are one copy; short rows go in whole
// vector moves (the last overlapping the one before), where a call to memcpy a row costs more
// than the row.
void Copy(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip) {
    if (width <= 0 || height <= 0) return;
    const std::size_t w = static_cast<std::size_t>(width);
    if (dskip == 0 && sskip == 0) {
        std::memcpy(d, s, w * static_cast<std::size_t>(height));
        return;
    }
    if (width <= 128) {
        for (int y = 0; y < height; ++y) {
            CopyLiteral(d, s, width);
            d += w + dskip;
            s += w + sskip;
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(d, s, w);
        d += w + dskip;
        s += w + sskip;
    }
}

// Thirty-two pixels a step: the key test and the merge run on whole vectors; the widest vector
// unit the processor has is chosen once at load time.
__attribute__((target_clones("avx2", "default")))
void KeyedCopy(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
               std::uint8_t key) {
    if (width <= 0) return;
    using Wide = std::uint8_t __attribute__((vector_size(32)));
    Wide keys;
    for (int i = 0; i < 32; ++i) keys[i] = key;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            Wide sv, dv;
            std::memcpy(&sv, s + x, sizeof sv);
            std::memcpy(&dv, d + x, sizeof dv);
            const Wide keep = reinterpret_cast<Wide>(sv == keys);  // 0xFF where the source is the key
            const Wide out = (dv & keep) | (sv & ~keep);
            std::memcpy(d + x, &out, sizeof out);
        }
        for (; x + 16 <= width; x += 16) {
            Vec keys16;
            for (int i = 0; i < 16; ++i) keys16[i] = key;
            const Vec sv = Load(s + x);
            const Vec keep = reinterpret_cast<Vec>(sv == keys16);
            Store(d + x, (Load(d + x) & keep) | (sv & ~keep));
        }
        for (; x < width; ++x)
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

#if defined(__x86_64__)
namespace {

// An uncompressed picture through its table, thirty-two pixels a step, for processors with AVX2
// but without the byte permutes: the table is sixteen pieces of sixteen bytes, each looked up by
// the pixels' low four bits and kept where their high four bits name the piece. A transparent
// pixel keeps the screen's; with a shadow table a shadow pixel keeps it too, and is then looked up
// one by one (table[shadow[screen]]).
__attribute__((target("avx2"))) void RemapRows32(std::uint8_t* d, const std::uint8_t* s, int width, int height,
                                                 int dskip, int sskip, const std::uint8_t* shadow,
                                                 const std::uint8_t* table) {
    __m256i pieces[16];
    for (int k = 0; k < 16; ++k)
        pieces[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    const __m256i low = _mm256_set1_epi8(0x0F), zero = _mm256_setzero_si256();
    const __m256i shadowPixel = _mm256_set1_epi8(static_cast<char>(kShadowPixel));
    for (int y = 0; y < height; ++y) {
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
            __m256i keep = _mm256_cmpeq_epi8(sv, zero);
            if (static_cast<unsigned>(_mm256_movemask_epi8(keep)) == 0xFFFFFFFFu) continue;
            const __m256i index = _mm256_and_si256(sv, low);
            const __m256i piece = _mm256_and_si256(_mm256_srli_epi16(sv, 4), low);
            __m256i out = zero;
            for (int k = 0; k < 16; ++k)
                out = _mm256_or_si256(out, _mm256_and_si256(_mm256_cmpeq_epi8(piece, _mm256_set1_epi8(static_cast<char>(k))),
                                                            _mm256_shuffle_epi8(pieces[k], index)));
            unsigned shaded = 0;
            if (shadow) {
                const __m256i marked = _mm256_cmpeq_epi8(sv, shadowPixel);
                shaded = static_cast<unsigned>(_mm256_movemask_epi8(marked));
                keep = _mm256_or_si256(keep, marked);
            }
            const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_blendv_epi8(out, dv, keep));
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

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

} // namespace
#endif

void Remapped(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
              const std::uint8_t* table) {
    if (width <= 0) return;
    if (Wide()) {
        wide::DrawRemapped(d, s, width, height, dskip, sskip, nullptr, table);
        return;
    }
#if defined(__x86_64__)
    if (HasAvx2()) {
        RemapRows32(d, s, width, height, dskip, sskip, nullptr, table);
        return;
    }
#endif
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            if (s[x] != kTransparent) d[x] = table[s[x]];
        d += width + dskip;
        s += width + sskip;
    }
}

void ShadowedRemapped(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                      const std::uint8_t* shadow, const std::uint8_t* table) {
    if (width <= 0) return;
    if (Wide()) {
        wide::DrawRemapped(d, s, width, height, dskip, sskip, shadow, table);
        return;
    }
#if defined(__x86_64__)
    if (HasAvx2()) {
        RemapRows32(d, s, width, height, dskip, sskip, shadow, table);
        return;
    }
#endif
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

// What a run does, for the portable walk: literals copied or through the caller's table, and
// shadow runs darkening the destination or skipped. Both choices are made once per call.
template <bool kRemapped, bool kShadowed> struct PortablePut {
    static constexpr bool kShadow = kShadowed;
    const std::uint8_t* shadow;
    const std::uint8_t* literals;
    void Literal(std::uint8_t* d, const std::uint8_t* s, int count) const {
        if constexpr (kRemapped)
            for (int i = 0; i < count; ++i) d[i] = literals[s[i]];
        else
            CopyLiteral(d, s, count);
    }
    void Shadow(std::uint8_t* d, int count) const {
        for (int i = 0; i < count; ++i) d[i] = shadow[d[i]];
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

bool WideLookupsAvailable() { return wide::Available(); }

void UseWideLookups(bool on) { g_portableOnly = !on; }

void Compressed(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height, int dskip,
                const std::uint8_t* literals) {
    if (literals && Wide())
        wide::DrawCompressed(d, data, sx, sy, width, height, dskip, nullptr, literals);
#if defined(__x86_64__)
    else if (literals && HasAvx2())
        gather::DrawCompressed(d, data, sx, sy, width, height, dskip, nullptr, literals);
#endif
    else
        DrawPortable<false>(d, data, sx, sy, width, height, dskip, nullptr, literals);
}

// Without a shadow table the shadow form skips its shadow runs, as the plain form does.
void CompressedShadow(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height,
                      int dskip, const std::uint8_t* shadow, const std::uint8_t* literals) {
    if (!shadow)
        Compressed(d, data, sx, sy, width, height, dskip, literals);
    else if (Wide())
        wide::DrawCompressed(d, data, sx, sy, width, height, dskip, shadow, literals);
#if defined(__x86_64__)
    else if (literals && HasAvx2())
        gather::DrawCompressed(d, data, sx, sy, width, height, dskip, shadow, literals);
#endif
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
