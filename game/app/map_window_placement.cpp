/*
 * Turns a WINDOWPLACEMENT into a fixed byte layout and back, and turns a saved placement into one
 * a window can be given. Write and Read use the same offsets through Put and Get, so a change to
 * one needs the same change in the other. Read takes the bytes as they are; the checks are all in
 * InView, which starts from an empty record and carries over only what passes.
 */
#include "game/app/map_window_placement.h"

#include <algorithm>

namespace map_window_placement {
namespace {

// Lowest byte first, by shifts, so the host's byte order plays no part: 300 (0x12C) becomes 2C 01
// 00 00.
void Put(std::uint8_t* bytes, int at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void PutSigned(std::uint8_t* bytes, int at, LONG v) { Put(bytes, at, static_cast<std::uint32_t>(v)); }

std::uint32_t Get(const std::uint8_t* bytes, int at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
// The step through int32_t makes the top bit a sign: FF FF FF FF reads as -1.
LONG GetSigned(const std::uint8_t* bytes, int at) { return static_cast<LONG>(static_cast<std::int32_t>(Get(bytes, at))); }

// The farthest a window may stand from its client area's corner, as the window system keeps
// window places (16-bit signed coordinates).
constexpr long long kFarthest = 0x7FFF;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The rectangle moved (and cut where it is larger) into the client area.
RECT Fitted(RECT r, SIZE client) {
    const LONG w = std::min(Width(r), client.cx), h = std::min(Height(r), client.cy);
    // The cut above keeps client.cx - w and client.cy - h from going below zero, as std::clamp
    // needs its bounds in order. In a client 800 wide, a window 400 wide at left 700 moves to 400,
    // and one 1000 wide becomes 800 wide at 0.
    const LONG left = std::clamp<LONG>(r.left, 0, client.cx - w), top = std::clamp<LONG>(r.top, 0, client.cy - h);
    return RECT{left, top, left + w, top + h};
}

} // namespace

void Write(const WINDOWPLACEMENT& p, std::uint8_t* bytes) {
    Put(bytes, 0, p.length);
    Put(bytes, 4, p.flags);
    Put(bytes, 8, p.showCmd);
    PutSigned(bytes, 12, p.ptMinPosition.x);
    PutSigned(bytes, 16, p.ptMinPosition.y);
    PutSigned(bytes, 20, p.ptMaxPosition.x);
    PutSigned(bytes, 24, p.ptMaxPosition.y);
    PutSigned(bytes, 28, p.rcNormalPosition.left);
    PutSigned(bytes, 32, p.rcNormalPosition.top);
    PutSigned(bytes, 36, p.rcNormalPosition.right);
    PutSigned(bytes, 40, p.rcNormalPosition.bottom);
}

WINDOWPLACEMENT Read(const std::uint8_t* bytes) {
    WINDOWPLACEMENT p{};
    p.length = Get(bytes, 0);
    p.flags = Get(bytes, 4);
    p.showCmd = Get(bytes, 8);
    p.ptMinPosition = POINT{GetSigned(bytes, 12), GetSigned(bytes, 16)};
    p.ptMaxPosition = POINT{GetSigned(bytes, 20), GetSigned(bytes, 24)};
    p.rcNormalPosition = RECT{GetSigned(bytes, 28), GetSigned(bytes, 32), GetSigned(bytes, 36), GetSigned(bytes, 40)};
    return p;
}

// Steps run from 0 to 168 and start again at index 8. In an 800 by 600 client, index 9 has step 24
// and size 533 by 400, giving 24, 24, 557, 424. The minimum of 64 by 48 leaves a usable rectangle
// even for a client without size.
RECT CascadePlace(SIZE client, int index) {
    // As the client's own cascade lays its windows out.
    const LONG step = 24 * (index % 8);
    const LONG w = std::max<LONG>(64, client.cx * 2 / 3), h = std::max<LONG>(48, client.cy * 2 / 3);
    return RECT{step, step, step + w, step + h};
}

WINDOWPLACEMENT InView(const WINDOWPLACEMENT& saved, const Area& area) {
    WINDOWPLACEMENT p{};
    // Set afresh, whatever length was saved, because Windows checks this field.
    p.length = kBytes;
    const bool minimised = saved.showCmd == SW_SHOWMINIMIZED || saved.showCmd == SW_MINIMIZE;
    // Any other show command, SW_HIDE included, becomes a normal window, so a loaded window does
    // not stay hidden.
    p.showCmd = minimised ? SW_SHOWMINIMIZED : saved.showCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    p.ptMinPosition = p.ptMaxPosition = POINT{-1, -1};
    const SIZE client = area.client;
    const bool sized = client.cx > 0 && client.cy > 0;
    // Widths and heights in 64 bits: a damaged corner may lie anywhere.
    const RECT& r = saved.rcNormalPosition;
    const long long w = static_cast<long long>(r.right) - r.left, h = static_cast<long long>(r.bottom) - r.top;
    const auto inRange = [](long long v) { return v >= -kFarthest - 1 && v <= kFarthest; };
    // Corners in range do not bound the size: left -20000 and right 20000 make a width of 40000,
    // hence the separate limits on w and h. Both sides must reach the client's size to be refused:
    // in an 800 by 600 client, 800 by 600 is unknown but 800 by 500 is kept.
    const bool known = w > 0 && h > 0 && w < 0x8000 && h < 0x8000 && inRange(r.left) && inRange(r.top) && inRange(r.right) &&
                       inRange(r.bottom) && !(sized && w >= client.cx && h >= client.cy);
    p.rcNormalPosition = known ? r : area.cascade;
    // The cascade place is fitted too, since its minimum size can exceed a very small client.
    if (sized) p.rcNormalPosition = Fitted(p.rcNormalPosition, client);
    if (minimised) {
        // The other saved flag bits are dropped, and a window that is not minimised gets no flags.
        p.flags = saved.flags & WPF_RESTORETOMAXIMIZED;
        // The whole bar in the client area; without a size to look at, where a window may stand.
        const POINT at = saved.ptMinPosition;
        const long long right = sized ? client.cx : kFarthest, bottom = sized ? client.cy : kFarthest;
        // With a client 600 high and a bar 24 high, y may be 576 at most.
        if (at.x >= 0 && at.y >= 0 && at.x <= right - area.bar.cx && at.y <= bottom - area.bar.cy) {
            p.flags |= WPF_SETMINPOSITION;
            p.ptMinPosition = at;
        }
    }
    return p;
}

} // namespace map_window_placement
