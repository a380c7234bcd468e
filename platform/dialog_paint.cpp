/*
 * Paints the pieces that controls are built from straight into a window's one-byte-per-pixel
 * buffer. Shapes are broken down into small rectangles handed to Fill, which clips them, so
 * callers may pass coordinates beyond the window. CopyParent writes its rows itself, and Text goes
 * through the device context instead of the buffer. A Canvas holds both for its lifetime, and its
 * destructor reports the change, so it should live only as long as one painting.
 */
#include "platform/dialog_paint.h"

#include "platform/window_record.h"

#include <algorithm>
#include <cstring>

namespace platform::detail {

namespace {
constexpr int kSystemHeight = 11;

// A rectangle wholly outside comes back inverted: with width 100, left 120 and right 130 give
// right 100. Fill then has a negative count, for which fill_n writes nothing.
RECT Clip(RECT r, int w, int h) {
    return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, w), std::min<LONG>(r.bottom, h)};
}
} // namespace

int SystemTextWidth(std::string_view text, bool mnemonics) { return MeasureText(text, kSystemHeight, false, mnemonics).cx; }
int SystemLineHeight() { return MeasureText("", kSystemHeight, false).cy; }

Canvas::Canvas(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {
    pixels_ = WindowPixelsForWrite(hwnd, &width_, &height_);
    if (dc_) SetBkMode(dc_, TRANSPARENT);
}

// The screen is marked changed even when nothing was drawn or the pixels were missing.
Canvas::~Canvas() {
    if (dc_) ReleaseDC(hwnd_, dc_);
    ScreenChanged();
}

void Canvas::Fill(RECT r, BYTE colour) {
    if (!Ok()) return;
    r = Clip(r, width_, height_);
    // Rows are width_ bytes apart and right and bottom are exclusive: at width 100, y 2 and left 5
    // start at byte 205.
    for (int y = r.top; y < r.bottom; ++y) std::fill_n(pixels_ + static_cast<std::size_t>(y) * width_ + r.left, r.right - r.left, colour);
}

void Canvas::Frame(RECT r, BYTE colour) {
    Fill(RECT{r.left, r.top, r.right, r.top + 1}, colour);
    Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

void Canvas::Raised(RECT r, bool pressed) {
    if (pressed) {
        Frame(r, kInkBlack);
        Frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kInkGrey);
        return;
    }
    Fill(RECT{r.left, r.top, r.right, r.top + 1}, kInkWhite);
    Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, kInkWhite);
    // Black comes after white so that it takes the two corners they share, top right and bottom
    // left. The interior is left to the caller.
    Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, kInkBlack);
    Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, kInkBlack);
    Fill(RECT{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, kInkGrey);
    Fill(RECT{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, kInkGrey);
}

void Canvas::Sunken(RECT r) {
    Fill(RECT{r.left, r.top, r.right, r.top + 1}, kInkGrey);
    Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, kInkGrey);
    Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, kInkWhite);
    Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, kInkWhite);
    // The inner ring lies one pixel in; silver follows black and wins their shared corners, as
    // white does over grey outside.
    Fill(RECT{r.left + 1, r.top + 1, r.right - 1, r.top + 2}, kInkBlack);
    Fill(RECT{r.left + 1, r.top + 1, r.left + 2, r.bottom - 1}, kInkBlack);
    Fill(RECT{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, kInkSilver);
    Fill(RECT{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, kInkSilver);
}

void Canvas::CopyParent() {
    if (!Ok()) return;
    HWND parent = GetParent(hwnd_);
    if (!parent) {
        Fill(RECT{0, 0, width_, height_}, kInkSilver);
        return;
    }
    const WindowPixels p = GetWindowPixels(parent);
    const POINT mine = ClientOrigin(hwnd_), theirs = ClientOrigin(parent);
    // The offset turns own coordinates into the parent's: origins (30,40) and (10,10) give 20 and
    // 30, so pixel (0,0) reads the parent's (20,30). What falls outside the parent becomes silver.
    const int dx = mine.x - theirs.x, dy = mine.y - theirs.y;
    for (int y = 0; y < height_; ++y) {
        BYTE* row = pixels_ + static_cast<std::size_t>(y) * width_;
        const int py = y + dy;
        for (int x = 0; x < width_; ++x) {
            const int px = x + dx;
            row[x] = (p.pixels && px >= 0 && py >= 0 && px < p.width && py < p.height) ? p.pixels[static_cast<std::size_t>(py) * p.width + px]
                                                                                     : kInkSilver;
        }
    }
}

void Canvas::CheckMark(int x, int y, BYTE colour) {
    // A tick two pixels thick: down to the right, then up to the right.
    static const int kTick[][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}};
    // Each entry is the top of a vertical run of three pixels, so the mark covers 7 by 7 pixels
    // from (x, y).
    for (const auto& p : kTick)
        for (int t = 0; t < 3; ++t) Fill(RECT{x + p[0], y + p[1] + t, x + p[0] + 1, y + p[1] + t + 1}, colour);
}

void Canvas::RadioButton(int x, int y, bool checked, bool enabled) {
    // A 12-pixel ring: g grey, b black, w white, s silver, i inside.
    static const char* const kRing[12] = {"    gggg    ", "  ggbbbbgg  ", " gbbiiiiiisw", " gbiiiiiiisw",
                                          "gbiiiiiiiisw", "gbiiiiiiiisw", "gbiiiiiiiisw", "gbiiiiiiiisw",
                                          " gbiiiiiisw ", " gsiiiiiisw ", "  wwssssww  ", "    wwww    "};
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) {
            BYTE colour;
            switch (kRing[r][c]) {
            case 'g': colour = kInkGrey; break;
            case 'b': colour = kInkBlack; break;
            case 'w': colour = kInkWhite; break;
            case 's': colour = kInkSilver; break;
            case 'i': colour = enabled ? kInkWhite : kInkSilver; break;
            // Blanks are skipped, leaving whatever is already beneath the corners, such as the
            // copied parent.
            default: continue;
            }
            Fill(RECT{x + c, y + r, x + c + 1, y + r + 1}, colour);
        }
    if (checked) {
        const BYTE dot = enabled ? kInkBlack : kInkGrey;
        // Two crossing bars, 4 by 2 and 2 by 4, make a 4 by 4 dot without its corners.
        Fill(RECT{x + 4, y + 5, x + 8, y + 7}, dot);
        Fill(RECT{x + 5, y + 4, x + 7, y + 8}, dot);
    }
}

void Canvas::Arrow(RECT r, bool up, BYTE colour) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        // Row i is 2i+1 pixels wide, so 1, 3, 5, 7 from the tip. Both directions occupy rows cy-2
        // to cy+1; only the end holding the tip differs.
        const int y = up ? cy - 2 + i : cy + 1 - i;
        Fill(RECT{cx - i, y, cx + i + 1, y + 1}, colour);
    }
}

void Canvas::SideArrow(RECT r, bool left, BYTE colour) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        const int x = left ? cx - 2 + i : cx + 1 - i;
        Fill(RECT{x, cy - i, x + 1, cy + i + 1}, colour);
    }
}

void Canvas::Text(RECT r, std::string_view text, UINT format, BYTE colour) {
    if (!dc_ || text.empty()) return;
    // PALETTEINDEX selects by palette entry, so text takes the same colour numbers as Fill. The
    // length is passed below because a string_view need not end in a NUL.
    SetTextColor(dc_, PALETTEINDEX(colour));
    DrawTextA(dc_, text.data(), static_cast<int>(text.size()), &r, format);
}

} // namespace platform::detail
