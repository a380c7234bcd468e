#include "platform/changed_span.h"

#include <bit>
#include <cstring>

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

// The first byte that differs, or `width` where none does. Two words a turn: most rows of a frame
// are unchanged and are read whole here.
int FirstDifference(const std::uint8_t* a, const std::uint8_t* b, int width) {
    int l = 0;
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
    for (; r - 8 >= first; r -= 8)
        if (const std::uint64_t d = Difference(a + r - 8, b + r - 8)) return r - 7 + LastInWord(d);
    while (a[r - 1] == b[r - 1]) --r;
    return r;
}

} // namespace

bool ChangedSpan(const std::uint8_t* a, const std::uint8_t* b, int width, int* first, int* end) {
    const int l = FirstDifference(a, b, width);
    if (l >= width) return false;
    *first = l;
    *end = EndOfDifference(a, b, l, width);
    return true;
}

} // namespace platform
