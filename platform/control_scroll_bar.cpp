/*
 * Turns a press on a scroll bar into scroll positions for the bar's owner. PressBar stores the
 * press under its window handle; mouse moves, timer ticks and the release look it up there, and
 * EndBarPress removes it. The owner is asked for its geometry afresh at each step, so a step
 * starts from the current position. Painting and hit testing both use LayOutBar, which keeps the
 * drawn parts and the pressed parts in the same places.
 */
#include "platform/control_scroll_bar.h"

#include "platform/dialog_controls.h"
#include "platform/input.h"
#include "platform/timer.h"

#include <algorithm>
#include <map>

namespace platform::controls {

namespace {

struct Press {
    BarOwner owner;
    BarPart part = BarPart::None;
    int grab = 0;  // the pointer's distance from the thumb's start, along the bar
    POINT last{};
    bool repeating = false;
    bool fast = false;  // past the first pause
    bool keepCapture = false;  // the window held the mouse before the press (a dropped list's box)
};

// A map's elements stay put while others come and go, so a reference to one window's press
// survives a press in another.
std::map<HWND, Press>& Presses() {
    static std::map<HWND, Press> presses;
    return presses;
}

int Along(const BarGeometry& g, POINT p) { return g.vertical ? p.y : p.x; }
int Across(const BarGeometry& g, POINT p) { return g.vertical ? p.x : p.y; }

int Clamped(const BarGeometry& g, int position) { return std::clamp(position, 0, LastPosition(g)); }

// Without a page of its own the bar pages by what it shows; the floor of 1 keeps the step from
// being zero.
int PageOf(const BarGeometry& g) { return std::max(1, g.page > 0 ? g.page : g.shown); }

// One step of a held part: where it takes the content from here.
int Stepped(const BarGeometry& g, BarPart part) {
    switch (part) {
    case BarPart::Back: return Clamped(g, g.position - std::max(1, g.line));
    case BarPart::Forward: return Clamped(g, g.position + std::max(1, g.line));
    case BarPart::PageBack: return Clamped(g, g.position - PageOf(g));
    case BarPart::PageForward: return Clamped(g, g.position + PageOf(g));
    default: return Clamped(g, g.position);
    }
}

void Act(Press& press) {
    const BarGeometry g = press.owner.geometry();
    // The part under the pointer must still be the one pressed: off it the press waits.
    if (BarPartAt(g, press.last) != press.part) return;
    const int to = Stepped(g, press.part);
    if (to != g.position) press.owner.scrollTo(to);
}

void Drag(Press& press) {
    const BarGeometry g = press.owner.geometry();
    const BarLayout l = LayOutBar(g);
    // How far the thumb can travel. It is the divisor below, so a thumb that fills the track must
    // return first.
    const int room = (l.trackEnd - l.trackStart) - l.thumb;
    if (l.thumb == 0 || room <= 0) return;
    const int at = Along(g, press.last) - press.grab - l.trackStart;
    const int last = LastPosition(g);
    // Half of room is added away from zero so that the division rounds to the nearest position:
    // with room 100, last 30 and at 45, (1350 + 50) / 100 gives 14.
    const int to = Clamped(g, (at * last + (at >= 0 ? room / 2 : -room / 2)) / room);
    if (to != g.position) press.owner.scrollTo(to);
}

} // namespace

BarLayout LayOutBar(const BarGeometry& g) {
    BarLayout l;
    l.start = g.vertical ? g.bar.top : g.bar.left;
    l.end = g.vertical ? g.bar.bottom : g.bar.right;
    // A bar too short for two full buttons splits its length between them.
    l.button = std::min(kScrollWidth, std::max(0, l.end - l.start) / 2);
    l.trackStart = l.start + l.button;
    l.trackEnd = l.end - l.button;
    const int track = l.trackEnd - l.trackStart;
    const int last = LastPosition(g);
    // Nothing to scroll, or no room for a thumb: an empty track, as a disabled bar shows.
    if (track > 8 && last > 0 && g.total > 0) {
        // The thumb takes the share shown / total of the track, but at least 8 pixels: a track of
        // 100 with 10 of 40 shown gives 25. With last 30 and position 15 it then starts 75 * 15 /
        // 30 = 37 pixels into the track.
        l.thumb = std::clamp(track * g.shown / g.total, 8, track);
        l.thumbStart = l.trackStart + (track - l.thumb) * std::clamp(g.position, 0, last) / last;
    } else {
        l.thumbStart = l.trackStart;
    }
    return l;
}

BarPart BarPartAt(const BarGeometry& g, POINT p) {
    const int across = Across(g, p);
    const int low = g.vertical ? g.bar.left : g.bar.top, high = g.vertical ? g.bar.right : g.bar.bottom;
    const BarLayout l = LayOutBar(g);
    const int at = Along(g, p);
    if (across < low || across >= high || at < l.start || at >= l.end) return BarPart::None;
    if (at < l.trackStart) return BarPart::Back;
    if (at >= l.trackEnd) return BarPart::Forward;
    if (l.thumb == 0) return BarPart::None;
    if (at < l.thumbStart) return BarPart::PageBack;
    if (at >= l.thumbStart + l.thumb) return BarPart::PageForward;
    return BarPart::Thumb;
}

void PaintBar(platform::detail::Canvas& canvas, const BarGeometry& g) {
    using namespace platform::detail;
    canvas.Fill(g.bar, 247);  // the track, a lighter grey
    const BarLayout l = LayOutBar(g);
    const auto span = [&](int from, int to) {
        return g.vertical ? RECT{g.bar.left, from, g.bar.right, to} : RECT{from, g.bar.top, to, g.bar.bottom};
    };
    const RECT back = span(l.start, l.trackStart), forward = span(l.trackEnd, l.end);
    for (const RECT& b : {back, forward}) {
        canvas.Fill(b, kInkSilver);
        canvas.Raised(b, false);
    }
    if (g.vertical) {
        canvas.Arrow(back, true, kInkBlack);
        canvas.Arrow(forward, false, kInkBlack);
    } else {
        canvas.SideArrow(back, true, kInkBlack);
        canvas.SideArrow(forward, false, kInkBlack);
    }
    if (l.thumb > 0) {
        const RECT t = span(l.thumbStart, l.thumbStart + l.thumb);
        canvas.Fill(t, kInkSilver);
        canvas.Raised(t, false);
    }
}

bool PressBar(HWND hwnd, const BarOwner& owner, POINT p) {
    const BarGeometry g = owner.geometry();
    const BarPart part = BarPartAt(g, p);
    if (part == BarPart::None) {
        // On the bar but with nothing to scroll: the press is the bar's all the same.
        const int across = Across(g, p), at = Along(g, p);
        const int low = g.vertical ? g.bar.left : g.bar.top, high = g.vertical ? g.bar.right : g.bar.bottom;
        const BarLayout l = LayOutBar(g);
        // True here stores no press, so BarPressed stays false and no timer or capture is started.
        return across >= low && across < high && at >= l.start && at < l.end;
    }
    // Ending an earlier press also lets go of the capture it took, which the keepCapture test
    // below would otherwise mistake for the window's own.
    EndBarPress(hwnd);
    Press& press = Presses()[hwnd];
    press.owner = owner;
    press.part = part;
    press.last = p;
    // Must be read before SetCapture, after which it would be true for each press and the capture
    // would not be released at the end.
    press.keepCapture = GetCapture() == hwnd;
    SetCapture(hwnd);
    if (part == BarPart::Thumb) {
        // A thumb starting at 40 and pressed at 46 gives 6; Drag subtracts it, so the thumb does
        // not jump to the pointer.
        press.grab = Along(g, p) - LayOutBar(g).thumbStart;
        return true;
    }
    // The first step comes at once; the timer brings the next after the longer delay.
    Act(press);
    SetTimer(hwnd, kBarRepeatTimer, kBarRepeatDelay, nullptr);
    press.repeating = true;
    return true;
}

bool BarPressed(HWND hwnd) { return Presses().count(hwnd) != 0; }

bool BarMouseMove(HWND hwnd, POINT p, WPARAM keys) {
    auto it = Presses().find(hwnd);
    if (it == Presses().end()) return false;
    // The button came up without a release reaching this press, so the move ends it.
    if (!(keys & MK_LBUTTON)) {
        EndBarPress(hwnd);
        return true;
    }
    // For the other parts the point is only noted: Act checks it at the next tick, so the
    // scrolling pauses off the part and resumes on it.
    it->second.last = p;
    if (it->second.part == BarPart::Thumb) Drag(it->second);
    return true;
}

bool BarRelease(HWND hwnd) {
    if (!BarPressed(hwnd)) return false;
    EndBarPress(hwnd);
    return true;
}

bool BarTimer(HWND hwnd, UINT_PTR id) {
    if (id != kBarRepeatTimer) return false;
    auto it = Presses().find(hwnd);
    // A tick with no press behind it stops the timer and still counts as handled.
    if (it == Presses().end()) {
        KillTimer(hwnd, id);
        return true;
    }
    if (it->second.repeating) {
        // After the first pause, the press repeats at the faster rate.
        if (!it->second.fast) SetTimer(hwnd, kBarRepeatTimer, kBarRepeatRate, nullptr);
        it->second.fast = true;
        Act(it->second);
    }
    return true;
}

void EndBarPress(HWND hwnd) {
    auto it = Presses().find(hwnd);
    if (it == Presses().end()) return;
    // Copied out because the erase destroys the record they are read from.
    const bool repeating = it->second.repeating, keep = it->second.keepCapture;
    Presses().erase(it);
    if (repeating && IsWindow(hwnd)) KillTimer(hwnd, kBarRepeatTimer);
    if (GetCapture() == hwnd && !keep) ReleaseCapture();
}

} // namespace platform::controls
