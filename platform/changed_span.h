#pragma once
// Where two rows of pixels first and last differ, found 64 bytes at a time on x86-64 (eight
// elsewhere): the window's copy of a view compares every row it is given, and a redraw hands it
// the whole view each frame.
#include <cstdint>

namespace platform {

// The first and one past the last byte at which `a` and `b` (each `width` bytes) differ, in
// `first` and `end`; false (and neither touched) where the rows are the same or width <= 0.
bool ChangedSpan(const std::uint8_t* a, const std::uint8_t* b, int width, int* first, int* end);

} // namespace platform
