/*
 * Keeps a short list of changed screen rectangles. A new one first absorbs whatever it meets and
 * is then appended. If that makes the list too long, the cheapest pair is taken out and its union
 * goes back through Add, since the union may meet a third rectangle.
 */
#include "platform/dirty_rects.h"

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool Meet(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

std::int64_t Area(const RECT& r) {
    return static_cast<std::int64_t>(r.right - r.left) * static_cast<std::int64_t>(r.bottom - r.top);
}

} // namespace

void DirtyRects::Add(RECT r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    // Whatever it meets joins it, and what the larger rectangle then meets, until nothing does.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects_.size(); ++i)
            if (Meet(rects_[i], r)) {
                // Rectangles already passed may meet the grown r, so the scan starts again from
                // the first.
                r = Union(rects_[i], r);
                rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
    }
    rects_.push_back(r);
    while (rects_.size() > limit_) {
        std::size_t bi = 0, bj = 1;
        std::int64_t best = -1;
        for (std::size_t i = 0; i < rects_.size(); ++i)
            for (std::size_t j = i + 1; j < rects_.size(); ++j) {
                // The screen area the union covers beyond the two: (0,0)-(10,10) with
                // (20,0)-(30,10) gives 300 - 100 - 100 = 100. Listed rectangles have a gap between
                // them, so this is positive and -1 can stand for "no pair yet".
                const std::int64_t added = Area(Union(rects_[i], rects_[j])) - Area(rects_[i]) - Area(rects_[j]);
                if (best < 0 || added < best) best = added, bi = i, bj = j;
            }
        const RECT u = Union(rects_[bi], rects_[bj]);
        // bj is greater than bi, so erasing it first leaves bi valid.
        rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bj));
        rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(bi));
        Add(u);
    }
}

} // namespace platform
