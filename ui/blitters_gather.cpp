#include "ui/blitters_gather.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Everything below is built for AVX2 and runs only where the processor has it; the walk over the
// runs is compiled here too, so that each literal run's lookups sit inside it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "ui/blitters_runs.h"

namespace blit::gather {
namespace {

// Compressed rows through a literal table, for processors with AVX2 but without the byte permutes:
// a literal run of eight pixels or more goes through the table eight pixels a gather, each lane
// reading four bytes of a copy of the table padded for the last entries; the run's last eight
// overlap the ones before, so that nothing outside the run is read or written. Shorter runs are
// looked up pixel by pixel.
struct PaddedTable {
    alignas(32) std::uint8_t bytes[256 + 4];
};

inline void Lookup8(const PaddedTable& table, std::uint8_t* d, const std::uint8_t* s) {
    const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)));
    const __m256i found = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table.bytes), index, 1);
    // Each lane's low byte, four to each 128-bit half, then the halves side by side.
    const __m256i firsts = _mm256_shuffle_epi8(
        found, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1,
                                -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i bytes = _mm_unpacklo_epi32(_mm256_castsi256_si128(firsts), _mm256_extracti128_si256(firsts, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
}

template <bool kShadowed> struct GatheredPut {
    static constexpr bool kShadow = kShadowed;
    const std::uint8_t* shadow;
    const PaddedTable* table;
    void Literal(std::uint8_t* d, const std::uint8_t* s, int count) const {
        // Copies: a byte stored through d may be any object, the put itself among them.
        const PaddedTable& t = *table;
        const std::uint8_t* bytes = t.bytes;
        int i = 0;
        for (; i + 8 <= count; i += 8) Lookup8(t, d + i, s + i);
        // A last piece of a pixel or two costs less one by one than a gather of eight.
        if (i > 0 && count - i > 2)
            Lookup8(t, d + count - 8, s + count - 8);
        else
            for (; i < count; ++i) d[i] = bytes[s[i]];
    }
    void Shadow(std::uint8_t* d, int count) const {
        const std::uint8_t* dark = shadow;
        for (int i = 0; i < count; ++i) d[i] = dark[d[i]];
    }
};

} // namespace

void DrawCompressed(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height, int dskip,
                    const std::uint8_t* shadow, const std::uint8_t* literals) {
    PaddedTable table;
    std::memcpy(table.bytes, literals, 256);
    std::memset(table.bytes + 256, 0, 4);
    if (shadow)
        DrawRuns(GatheredPut<true>{shadow, &table}, d, data, sx, sy, width, height, dskip);
    else
        DrawRuns(GatheredPut<false>{shadow, &table}, d, data, sx, sy, width, height, dskip);
}

} // namespace blit::gather

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
