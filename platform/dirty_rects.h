#pragma once
// The parts of the screen changed since the last picture, kept apart so that a few small changes
// far from each other (flags waving all over a map) are composed again alone, not as the one
// rectangle that holds them all. Rectangles that overlap or touch are merged; past `limit` the
// two whose merge adds the least area become one, so the list stays short.
#include "platform/wintypes.h"

#include <cstddef>
#include <vector>

namespace platform {

class DirtyRects {
public:
    explicit DirtyRects(std::size_t limit = 16) : limit_(limit < 1 ? 1 : limit) {}
    // Adds a rectangle; empty ones are ignored.
    void Add(RECT r);
    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    void Clear() { rects_.clear(); }

private:
    std::size_t limit_;
    std::vector<RECT> rects_;  // pairwise neither overlapping nor touching, at most limit_
};

} // namespace platform
