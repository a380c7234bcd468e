#pragma once
// The walk over a compressed picture's runs, shared by the portable blitters (blitters.cpp) and
// the ones built for wider vector units (blitters_wide.cpp). Everything here has internal
// linkage on purpose: each of those files compiles it for its own processor, and the linker must
// never take one file's copy for the other's.
#include "ui/blitters.h"

#include <cstdint>
#include <cstring>

namespace blit {
namespace {

inline std::uint16_t RunWord(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

template <typename T> inline void Move(std::uint8_t* d, const std::uint8_t* s) {
    T v;
    std::memcpy(&v, s, sizeof v);
    std::memcpy(d, &v, sizeof v);
}

// A literal run's visible bytes (count >= 1). Runs are mostly a few pixels long, where a call to
// memcpy or a byte loop costs more than the copy: whole words instead, the last one overlapping
// the one before, so that nothing outside the run is read or written.
inline void CopyLiteral(std::uint8_t* d, const std::uint8_t* s, int count) {
    using Vec16 = std::uint8_t __attribute__((vector_size(16)));
    if (count >= 16) {
        int i = 0;
        for (; i + 16 < count; i += 16) Move<Vec16>(d + i, s + i);
        Move<Vec16>(d + count - 16, s + count - 16);
    } else if (count >= 8) {
        Move<std::uint64_t>(d, s);
        Move<std::uint64_t>(d + count - 8, s + count - 8);
    } else if (count >= 4) {
        Move<std::uint32_t>(d, s);
        Move<std::uint32_t>(d + count - 4, s + count - 4);
    } else if (count >= 2) {
        Move<std::uint16_t>(d, s);
        Move<std::uint16_t>(d + count - 2, s + count - 2);
    } else {
        d[0] = s[0];
    }
}

// Draws height rows of the window (sx, sy, width) of compressed rows. `Put` says what a run does:
// Literal(d, bytes, count) and, when Put::kShadow, Shadow(d, count); skip runs (and shadow runs
// when not Put::kShadow) only move the destination on. Every run but the ones the window's edges
// cut is drawn whole; clipping costs one minimum per run.
template <typename Put>
inline void DrawRuns(const Put& put, std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width,
                     int height, int dskip) {
    if (width <= 0) return;
    const std::uint8_t* row = data;
    for (int i = 0; i < sy; ++i) row += RunWord(row) & kCountMask;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = row + 2;
        std::uint8_t* out = d;
        int left = width;  // pixels of the window still to draw in this row
        // Runs wholly or partly left of the window.
        for (int running = 0; running < sx;) {
            const std::uint16_t run = RunWord(p);
            const int n = run & kCountMask;
            p += 2;
            running += n;
            if (running > sx) {
                const int tail = running - sx;
                const int v = tail < width ? tail : width;
                if (run & kLiteralRun)
                    put.Literal(out, p + (n - tail), v);
                else if (Put::kShadow && (run & kShadowRun))
                    put.Shadow(out, v);
                out += v;
                left -= tail;
            }
            if (run & kLiteralRun) p += n;
        }
        while (left > 0) {
            const std::uint16_t run = RunWord(p);
            const int n = run & kCountMask;
            p += 2;
            const int c = n < left ? n : left;
            if (run & kLiteralRun) {
                put.Literal(out, p, c);
                p += n;
            } else if (Put::kShadow && (run & kShadowRun)) {
                put.Shadow(out, c);
            }
            out += c;
            left -= n;
        }
        d += width + dskip;
        row += RunWord(row) & kCountMask;
    }
}

} // namespace
} // namespace blit
