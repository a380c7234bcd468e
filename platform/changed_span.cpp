#include "platform/changed_span.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// The XOR of eight bytes of each row: non-zero where any of the eight differ.
std::uint64_t Difference(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x ^ y;
}

// Which of a word's eight bytes is the first (lowest address) and the last to differ.
int FirstInWord(std::uint64_t difference) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(difference) / 8;
    else return std::countl_zero(difference) / 8;
}
int LastInWord(std::uint64_t difference) {
    if constexpr (std::endian::native == std::endian::little) return 7 - std::countl_zero(difference) / 8;
    else return 7 - std::countr_zero(difference) / 8;
}

#if defined(__SSE2__)
// A bit for each of 64 bytes, set where the two rows are equal. Every x86-64 processor compares
// sixteen bytes in one instruction; four of those a turn keep an unchanged row about as quick as
// the C library's compare.
std::uint64_t SameOf64(const std::uint8_t* a, const std::uint8_t* b) {
    const auto same = [&](int at) {
        const __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(e)));
    };
    return same(0) | same(16) << 16 | same(32) << 32 | same(48) << 48;
}
#endif

// The first byte that differs, or `width` where none does (width > 0). Without sixteen-byte compares, two
// words a turn; the tail a word, then a byte at a time.
int FirstDifference(const std::uint8_t* a, const std::uint8_t* b, int width) {
    int l = 0;
#if defined(__SSE2__)
    for (; l + 64 <= width; l += 64)
        if (const std::uint64_t same = SameOf64(a + l, b + l); same != ~std::uint64_t{0})
            return l + std::countr_zero(~same);
#endif
    for (; l + 16 <= width; l += 16) {
        const std::uint64_t d0 = Difference(a + l, b + l), d1 = Difference(a + l + 8, b + l + 8);
        if (d0 | d1) return d0 ? l + FirstInWord(d0) : l + 8 + FirstInWord(d1);
    }
    if (l + 8 <= width) {
        if (const std::uint64_t d = Difference(a + l, b + l)) return l + FirstInWord(d);
        l += 8;
    }
    while (l < width && a[l] == b[l]) ++l;
    return l;
}

// One past the last byte that differs, given that the byte at `first` does: the scan from the
// right reads nothing left of it and stops on it at the latest.
int EndOfDifference(const std::uint8_t* a, const std::uint8_t* b, int first, int width) {
    int r = width;
    if (r - 8 >= first)
        if (const std::uint64_t d = Difference(a + r - 8, b + r - 8)) return r - 7 + LastInWord(d);
#if defined(__SSE2__)
    for (; r - 64 >= first; r -= 64)
        if (const std::uint64_t same = SameOf64(a + r - 64, b + r - 64); same != ~std::uint64_t{0})
            return r - std::countl_zero(~same);
#endif
    for (; r - 8 >= first; r -= 8)
        if (const std::uint64_t d = Difference(a + r - 8, b + r - 8)) return r - 7 + LastInWord(d);
    while (a[r - 1] == b[r - 1]) --r;
    return r;
}

} // namespace

bool ChangedSpan(const std::uint8_t* a, const std::uint8_t* b, int width, int* first, int* end) {
    if (width <= 0) return false;
    int l;
    // A row redrawn whole mostly differs in its first word, and needs no wide compare. Otherwise
    // most rows of a frame are unchanged: the C library's compare, as wide as the processor has,
    // rules those out quickest.
    if (const std::uint64_t d = width >= 8 ? Difference(a, b) : 0) l = FirstInWord(d);
    else if (std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) return false;
    else l = FirstDifference(a, b, width);
    *first = l;
    *end = EndOfDifference(a, b, l, width);
    return true;
}

} // namespace platform
