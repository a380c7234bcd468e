/*
 * Draws a status strip from art pieces and writes the main lines and the pane texts over it. A
 * background-erase message leads to Refresh, which calls Draw to compose everything in the back
 * buffer and then Update to show it. MainWidth decides where the panes begin, so the separators
 * and pane texts shift together when the window's width changes.
 */
#include "ui/windows/windows_status_bar.h"

#include "ui/windows/win_app.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* kSection = "sbArt";

} // namespace

WindowsStatusBar::WindowsStatusBar(const char* artLibrary, HWND parent, const Point& textOrigin,
                                   std::int16_t lineCount, const char* name)
    : Window(Point(), Dim(), nullptr, name ? name : "Unnamed WindowsStatusBar"), StatusBar(lineCount),
      WindowsWindow(Point(), Dim(), nullptr, nullptr, nullptr, name ? name : "Unnamed WindowsStatusBar"),
      art_(artLibrary), origin_(textOrigin),
      text_(std::make_unique<SystemText>(PointsToPixels(8), true, NearestPaletteIndex(RGB(0, 0, 0), 0))) {
    // The creation parameter travels as an untyped pointer, and with several bases a WindowsWindow
    // address can differ from this; the cast fixes which type the receiver must read it as.
    CreateWindowExA(0, "GenericWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kWindowId)), InstanceHandle,
                    static_cast<void*>(static_cast<WindowsWindow*>(this)));
    height_ = ImageSize("left").height;
}

WindowsStatusBar::~WindowsStatusBar() {
    // The native window must not call back into a half-destroyed object.
    const HWND own = handle_;
    UnbindHandle();
    if (own && IsWindow(own)) DestroyWindow(own);
    handle_ = nullptr;
}

Dim WindowsStatusBar::ImageSize(const char* image) {
    Bitmap* b = art_.GetBitmapByName(image, kSection);
    if (!b) return Dim();
    const Dim size = b->GetSize();
    // The size is copied out first, so the bitmap is not touched after its unlock.
    art_.UnlockBitmap(image, kSection);
    return size;
}

void WindowsStatusBar::AddPane(std::int32_t key, std::int16_t width, const std::vector<std::string>* texts) {
    // Draw puts the separator at the pane's offset and the text behind it, so the separator needs
    // room within the pane: width 80 with a 4-pixel separator is stored as 84.
    StatusBar::AddPane(key, static_cast<std::int16_t>(width + ImageSize("separator").width), texts);
}

void WindowsStatusBar::Refresh() {
    Draw();
    Update();
}

std::int16_t WindowsStatusBar::MainWidth(int windowWidth) {
    const int left = ImageSize("left").width, right = ImageSize("right").width;
    // With end pieces of 10 pixels each and paneOffset_ 300, a window of 640 gives 320. A window
    // of 400 leaves 80, raised to 200; one of 150 is raised to 200 and then cut to 130 by the next
    // line.
    int main = std::max(windowWidth - right - left - paneOffset_, static_cast<int>(kMinimumMainWidth));
    main = std::min(main, windowWidth - left - right);
    return static_cast<std::int16_t>(main);
}

void WindowsStatusBar::Draw() {
    const int W = Bitmap::GetWidth();
    Bitmap* L = art_.GetBitmapByName("left", kSection);
    Bitmap* R = art_.GetBitmapByName("right", kSection);
    Bitmap* C = art_.GetBitmapByName("center", kSection);
    Bitmap* S = art_.GetBitmapByName("separator", kSection);
    const int lw = L ? L->GetWidth() : 0, rw = R ? R->GetWidth() : 0, cw = C ? C->GetWidth() : 0;
    const int sw = S ? S->GetWidth() : 0;
    const int main = MainWidth(W);

    if (L) DrawAll(Point(0, 0), *L, 1);
    // A centre piece of no width would never reach the right end.
    if (C && cw > 0)
        for (int x = lw; x < W - rw; x += cw) DrawAll(Point(x, 0), *C, 1);
    // Drawn after the centre tiles because the last of them may run past the right end: with width
    // 100, ends of 10 and tiles of 30, the tile at 70 reaches 100 and this piece covers 90 onward.
    if (R && lw < W - rw) DrawAll(Point(W - rw, 0), *R, 1);

    const int lineHeight = text_->Extent("A").height;
    for (int i = 0; i < lineCount_; ++i) {
        const int top = origin_.y + i * lineHeight;
        const Box clip(Point(origin_.x, top), Point(origin_.x + main + lw, top + lineHeight));
        text_->Draw(*this, Point(origin_.x, top), clip, GetLine(i + 1));
    }
    for (const Pane& pane : panes_) {
        if (S) DrawAll(Point(pane.offset + main, 0), *S, 1);
        const int x0 = pane.offset + sw + main + origin_.x - 20;
        // Cut at the right end piece: with W 640, rw 10 and x0 600, a pane of 80 keeps 30. The
        // result is negative when x0 lies beyond that edge, and the clip box below then gets width
        // 0.
        const int width = std::min<int>(pane.width, W - rw - x0);
        for (int i = 0; i < lineCount_; ++i) {
            const int top = origin_.y + i * lineHeight;
            const Box clip(Point(x0, top), Point(x0 + std::max(width, 0), top + lineHeight));
            text_->Draw(*this, Point(x0, top), clip, pane.Line(i + 1));
        }
    }
    if (L) art_.UnlockBitmap("left", kSection);
    if (R) art_.UnlockBitmap("right", kSection);
    if (C) art_.UnlockBitmap("center", kSection);
    if (S) art_.UnlockBitmap("separator", kSection);
}

LRESULT WindowsStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        if (!IsIconic(handle_)) Refresh();
        return 1;
    }
    return WindowsWindow::WindowProc(message, wParam, lParam);
}
