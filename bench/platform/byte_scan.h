#pragma once
// The window copy's changed-row scan as it was before platform::ChangedSpan: memcmp rules out an
// unchanged row, then a byte at a time in from either end. Kept here only as the benches'
// baseline for the scan that replaced it.
#include <cstdint>
#include <cstring>

namespace bench {

inline bool ChangedSpanByteAtATime(const std::uint8_t* a, const std::uint8_t* b, int width, int* first, int* end) {
    if (width <= 0 || std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) return false;
    int l = 0, r = width;
    while (a[l] == b[l]) ++l;
    while (a[r - 1] == b[r - 1]) --r;
    *first = l;
    *end = r;
    return true;
}

} // namespace bench
