#include "ui/blitters_wide.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Everything below is built for AVX-512 with byte permutes and runs only where the processor has
// it: a 256-byte table lives in four vector registers, and 64 pixels go through it with two
// two-register permutes and a blend on the index's top bit. A run's last piece is read with a
// masked load, whose masked-off bytes are not read at all.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,bmi2")
#endif

#include "ui/blitters_runs.h"

namespace blit::wide {
namespace {

struct Table {
    __m512i quarter[4];
};

Table LoadTable(const std::uint8_t* t) {
    Table table;
    for (int i = 0; i < 4; ++i) table.quarter[i] = _mm512_loadu_si512(t + 64 * i);
    return table;
}

inline __m512i Lookup(const Table& t, __m512i index) {
    const __m512i low = _mm512_permutex2var_epi8(t.quarter[0], index, t.quarter[1]);
    const __m512i high = _mm512_permutex2var_epi8(t.quarter[2], index, t.quarter[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// d[i] = table[s[i]] for count pixels (d may be s). Where a shadow run may follow, the last piece
// of a run is stored through a buffer with plain moves: a masked store keeps the processor from
// handing its bytes on to a load of the pixels beside them (the next shadow run's), which then
// waits for the store to reach the cache. Where none can follow, nothing reads those pixels
// back, and the masked store saves the buffer's round trip (kMaskedStore).
template <bool kMaskedStore = false>
inline void LookupRun(const Table& t, std::uint8_t* d, const std::uint8_t* s, int count) {
    for (; count >= 64; count -= 64, d += 64, s += 64) _mm512_storeu_si512(d, Lookup(t, _mm512_loadu_si512(s)));
    if (count > 0) {
        const __mmask64 k = _bzhi_u64(~0ULL, static_cast<unsigned>(count));
        if constexpr (kMaskedStore) {
            _mm512_mask_storeu_epi8(d, k, Lookup(t, _mm512_maskz_loadu_epi8(k, s)));
        } else {
            alignas(64) std::uint8_t piece[64];
            _mm512_store_si512(piece, Lookup(t, _mm512_maskz_loadu_epi8(k, s)));
            CopyLiteral(d, piece, count);
        }
    }
}

// Shadow runs shorter than this are looked up pixel by pixel: in the pictures drawn they are
// mostly a pixel or two, where setting up the vectors costs more than the loop.
constexpr int kWideShadow = 16;

template <bool kRemapped, bool kShadowed> struct WidePut {
    static constexpr bool kShadow = kShadowed;
    Table shadow;
    Table literals;
    const std::uint8_t* shadowBytes;
    void Literal(std::uint8_t* d, const std::uint8_t* s, int count) const {
        if constexpr (kRemapped)
            LookupRun<!kShadowed>(literals, d, s, count);
        else
            CopyLiteral(d, s, count);
    }
    void Shadow(std::uint8_t* d, int count) const {
        if (count >= kWideShadow)
            LookupRun(shadow, d, d, count);
        else
            for (int i = 0; i < count; ++i) d[i] = shadowBytes[d[i]];
    }
};

} // namespace

void DrawCompressed(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height, int dskip,
                    const std::uint8_t* shadow, const std::uint8_t* literals) {
    if (shadow && literals)
        DrawRuns(WidePut<true, true>{LoadTable(shadow), LoadTable(literals), shadow}, d, data, sx, sy, width, height,
                 dskip);
    else if (literals)
        DrawRuns(WidePut<true, false>{{}, LoadTable(literals), shadow}, d, data, sx, sy, width, height, dskip);
    else if (shadow)
        DrawRuns(WidePut<false, true>{LoadTable(shadow), {}, shadow}, d, data, sx, sy, width, height, dskip);
    else
        DrawRuns(WidePut<false, false>{{}, {}, shadow}, d, data, sx, sy, width, height, dskip);
}

// An uncompressed picture through its table, 64 pixels a step: a transparent pixel keeps the
// screen's, and with a shadow table a shadow pixel becomes table[shadow[screen]]. Each row's
// last piece is read and written through masks, so nothing beside the picture is touched.
void DrawRemapped(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                  const std::uint8_t* shadow, const std::uint8_t* table) {
    if (width <= 0) return;
    const Table t = LoadTable(table);
    const Table dark = shadow ? LoadTable(shadow) : Table{};
    const __m512i shadowPixel = _mm512_set1_epi8(static_cast<char>(0xFF));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 64) {
            const int n = width - x < 64 ? width - x : 64;
            const __mmask64 within = _bzhi_u64(~0ULL, static_cast<unsigned>(n));
            const __m512i sv = _mm512_maskz_loadu_epi8(within, s + x);
            const __mmask64 drawn = _mm512_test_epi8_mask(sv, sv);
            if (!drawn) continue;
            __m512i out = Lookup(t, sv);
            if (shadow) {
                const __mmask64 shaded = _mm512_mask_cmpeq_epi8_mask(drawn, sv, shadowPixel);
                if (shaded) {
                    const __m512i dv = _mm512_maskz_loadu_epi8(shaded, d + x);
                    out = _mm512_mask_blend_epi8(shaded, out, Lookup(t, Lookup(dark, dv)));
                }
            }
            _mm512_mask_storeu_epi8(d + x, drawn, out);
        }
        d += width + dskip;
        s += width + sskip;
    }
}

} // namespace blit::wide

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace blit::wide {

bool Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("bmi2");
}

} // namespace blit::wide
