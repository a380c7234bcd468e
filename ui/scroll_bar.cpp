/*
 * Draws a horizontal or vertical scroll bar from ten pieces of art and turns mouse presses into
 * scroll steps. A press on the thumb starts a drag, one on the track pages by a view length, and
 * one on an end steps by one unit; the last two repeat on a timer while held. Each step is clamped
 * to the content and sent out as a SCROLL_TO message, and the bar's own position is not changed at
 * that point. Positions are kept in content units and converted to track pixels through the axis
 * scale, so the scale must be recomputed whenever the track length changes.
 */
#include "ui/scroll_bar.h"

#include "core/assertion.h"
#include "core/events.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kSource = "SCROLCTL";

// Both lists are indexed by the same image constants, so their order must match: "first" means
// left or top, "second" means right or bottom.
const char* const kHorizontalNames[ScrollBar::kImageCount] = {
    "Left end up", "Left end down", "Right end up", "Right end down", "Left track",
    "Slot",        "Right track",   "Left thumb",   "Thumb mid",      "Right thumb"};
const char* const kVerticalNames[ScrollBar::kImageCount] = {
    "Top end up", "Top end down", "Bottom end up", "Bottom end down", "Top track",
    "Slot",       "Bottom track", "Top thumb",     "Thumb mid",       "Bottom thumb"};

} // namespace

ScrollBar::ScrollBar(Axis axis, std::int16_t contentLength, std::int16_t scroll, std::int16_t viewLength,
                     const char* name)
    : ScrollControl(axis == kHorizontal ? Dim(contentLength, 0) : Dim(0, contentLength), name), axis_(axis),
      art_("Scroll Bars") {
    const char* section = axis == kHorizontal ? "Horizontal" : "Vertical";
    const char* const* names = axis == kHorizontal ? kHorizontalNames : kVerticalNames;
    art_.SelectSection(section);
    std::string missing;
    // Each bitmap found is locked here and stays locked until the destructor. A missing one is
    // stored as null and its name collected, so that a single report can list them all.
    for (int k = 0; k < kImageCount; ++k) {
        images_[k] = art_.CurrentSection() >= 0 ? art_.GetBitmapInSection(names[k]) : nullptr;
        if (!images_[k]) missing += std::string(missing.empty() ? "" : ", ") + "\"" + names[k] + "\"";
    }
    firstEnd_ = images_[kFirstEndUp];
    secondEnd_ = images_[kSecondEndUp];

    // Centres the thumb across the slot: a slot 16 thick and a thumb 12 thick leave 2 on either
    // side.
    const int across = (Thickness(images_[kSlot]) - Thickness(images_[kThumbMid])) / 2;
    const int thickness = Thickness(images_[kThumbMid]);
    if (axis == kHorizontal) track_ = Box(Length(firstEnd_), across, 0, thickness);
    else track_ = Box(across, Length(firstEnd_), thickness, 0);
    ComputeTrackLength();
    if (axis == kHorizontal) {
        view_.x = scroll;
        view_.width = viewLength;
    } else {
        view_.y = scroll;
        view_.height = viewLength;
    }
    PlaceThumb();

    // Reported only after the geometry is set, so if the call returns, the bar is usable with the
    // pieces it has; null images measure 0 and are not drawn.
    if (!missing.empty()) {
        try {
            AssertFail("Missing scroll bar art " + missing + " in section \"" + section +
                           "\" of library \"Scroll Bars\"",
                       kSource, __LINE__);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the locks
            // taken above must be given back here.
            for (Bitmap* b : images_)
                if (b) b->Unlock();
            throw;
        }
    }
}

ScrollBar::~ScrollBar() {
    StopRepeat();
    if (GetCaptor() == this) ReleaseMouse();
    // firstEnd_ and secondEnd_ only point at bitmaps in this array, so they need no unlock of
    // their own. art_ is destroyed after this body, which keeps the library open while its items
    // are unlocked.
    for (Bitmap*& b : images_)
        if (b) {
            b->Unlock();
            b = nullptr;
        }
}

int ScrollBar::Length(const Bitmap* b) const {
    if (!b) return 0;
    return axis_ == kHorizontal ? b->GetWidth() : b->GetHeight();
}

int ScrollBar::Thickness(const Bitmap* b) const {
    if (!b) return 0;
    return axis_ == kHorizontal ? b->GetHeight() : b->GetWidth();
}

void ScrollBar::ComputeTrackLength() {
    // A bar not yet laid out has no room; its track is empty rather than negative.
    const int own = axis_ == kHorizontal ? GetWidth() : GetHeight();
    // A bar 200 long with ends of 16 each has a track of 168.
    const int length = std::max(0, own - Length(firstEnd_) - Length(secondEnd_));
    if (axis_ == kHorizontal) track_.width = static_cast<std::int16_t>(length);
    else track_.height = static_cast<std::int16_t>(length);
    RecomputeScales();
}

void ScrollBar::Resize(const Dim& size) {
    ScrollControl::Resize(size);
    ComputeTrackLength();
    Update();
}

void ScrollBar::SetContentLength(std::int16_t length) {
    SetContentSize(AlongDim(length));
    Update();
}

void ScrollBar::SetTrackLength(std::int16_t length) {
    if (axis_ == kHorizontal) track_.width = std::max<std::int16_t>(0, length);
    else track_.height = std::max<std::int16_t>(0, length);
    RecomputeScales();
    Update();
}

void ScrollBar::SetViewLength(std::int16_t length) {
    if (axis_ == kHorizontal) view_.width = length;
    else view_.height = length;
    Update();
}

// Scroll position and view length are both scaled from content units to pixels. The result may
// reach past the track; Redraw and OnThumb cut it off there.
void ScrollBar::PlaceThumb() {
    const int start = Scale(ScrollPos(), AxisScale()) + TrackStart();
    const int length = Scale(ViewLength(), AxisScale());
    if (axis_ == kHorizontal) thumb_ = Box(start, track_.y, length, track_.height);
    else thumb_ = Box(track_.x, start, track_.width, length);
}

std::int16_t ScrollBar::ScrollTo(const Point& p) {
    ScrollControl::ScrollTo(p);
    Redraw();
    Show();
    return 0;
}

std::int16_t ScrollBar::ScrollBy(const Dim& d) {
    ScrollControl::ScrollBy(d);
    Redraw();
    Show();
    return 0;
}

// A negative length draws the whole image, zero draws nothing, and a positive one draws only that
// much from the image's leading edge.
void ScrollBar::DrawPiece(int along, int across, Bitmap* image, int length) {
    if (!image) return;
    const Point at = axis_ == kHorizontal ? Point(along, across) : Point(across, along);
    if (length < 0) {
        DrawAll(at, *image, 1);
        return;
    }
    if (length == 0) return;
    const Box part = axis_ == kHorizontal ? Box(0, 0, length, image->GetHeight()) : Box(0, 0, image->GetWidth(), length);
    Draw(at, *image, part, 1);
}

void ScrollBar::Redraw() {
    // Draw along the bar: end, track piece, whole slots, part of a slot, track piece, end.
    int along = 0;
    DrawPiece(along, 0, firstEnd_);
    along += Length(firstEnd_);
    DrawPiece(along, 0, images_[kFirstTrack]);
    along += Length(images_[kFirstTrack]);
    const int slot = Length(images_[kSlot]);
    const int fill = TrackLength() - Length(images_[kFirstTrack]) - Length(images_[kSecondTrack]);
    // A fill of 152 with a slot of 20 gives 7 whole slots and a part of 12. Testing slot also
    // prevents a division by zero when the slot art is missing.
    if (slot > 0 && fill > 0) {
        for (int n = fill / slot; n > 0; --n, along += slot) DrawPiece(along, 0, images_[kSlot]);
        DrawPiece(along, 0, images_[kSlot], fill % slot);
        along += fill % slot;
    }
    DrawPiece(along, 0, images_[kSecondTrack]);
    along += Length(images_[kSecondTrack]);
    DrawPiece(along, 0, secondEnd_);

    // The thumb, cut to the track.
    const Box thumb = track_ & thumb_;
    if (thumb.width > 0 && thumb.height > 0) {
        const bool horizontal = axis_ == kHorizontal;
        int at = horizontal ? thumb.x : thumb.y;
        const int across = horizontal ? thumb.y : thumb.x;
        const int thumbLength = horizontal ? thumb.width : thumb.height;
        DrawPiece(at, across, images_[kFirstThumb]);
        at += Length(images_[kFirstThumb]);
        const int mid = Length(images_[kThumbMid]);
        const int midFill = thumbLength - Length(images_[kFirstThumb]) - Length(images_[kSecondThumb]);
        // A thumb no longer than its two caps gets no middle, and the caps are drawn side by side.
        if (mid > 0 && midFill > 0) {
            for (int n = midFill / mid; n > 0; --n, at += mid) DrawPiece(at, across, images_[kThumbMid]);
            DrawPiece(at, across, images_[kThumbMid], midFill % mid);
            at += midFill % mid;
        }
        DrawPiece(at, across, images_[kSecondThumb]);
    }
    Display::Redraw();
}

// Only the position along the bar counts. The range is half open: a track starting at 16 with
// length 168 covers 16 to 183.
bool ScrollBar::OnTrack(const Point& p) const {
    const int a = Along(p);
    return a >= TrackStart() && a < TrackStart() + TrackLength();
}

bool ScrollBar::OnThumb(const Point& p) const {
    const int a = Along(p);
    const int start = axis_ == kHorizontal ? thumb_.x : thumb_.y;
    const int length = axis_ == kHorizontal ? thumb_.width : thumb_.height;
    return OnTrack(p) && a >= start && a < start + length;
}

int ScrollBar::ClampStep(int step) const {
    const int scroll = ScrollPos();
    const int last = ContentLength() - ViewLength();
    // Content that fits in the view has nowhere to scroll to.
    if (last <= 0) return 0;
    // With content 500 and view 100 the last position is 400, so at 380 a step of 100 becomes 20.
    // A position already past the end, such as 420, turns even a step of 0 into -20.
    if (scroll + step > last) step = last - scroll;
    if (scroll + step < 0) step = -scroll;
    return step;
}

// The payload is the signed distance to move, not a target position. It lives on the stack for the
// length of the call, while the reply belongs to the caller and is deleted.
void ScrollBar::SendStep() {
    Container<Dim> payload(step_);
    delete Send(SCROLL_TO, &payload);
}

void ScrollBar::OnLButtonDown(const Point& p) {
    if (GetCaptor() != this) CaptureMouse();
    EnableMouseEvent(kMouseMove);
    EnableMouseEvent(kLeftUp);
    int step = 0;
    if (OnThumb(p)) {
        dragging_ = 1;
        // Remembers where inside the thumb it was gripped, so a drag keeps that spot under the
        // mouse: a thumb at 40 pressed at 47 gives 7.
        grab_ = p - thumb_.Origin();
    } else {
        if (OnTrack(p)) {
            // A page is cut to what is left: at position 30 with a view of 100, paging back moves
            // by -30.
            const int thumbStart = axis_ == kHorizontal ? thumb_.x : thumb_.y;
            if (Along(p) < thumbStart) step = std::max(-ScrollPos(), -ViewLength());
            else step = std::min(ContentLength() - (ScrollPos() + ViewLength()), ViewLength());
        } else if (Along(p) < TrackStart()) {
            firstEnd_ = images_[kFirstEndDown];
            if (ScrollPos() > 0) step = -1;
        } else {
            secondEnd_ = images_[kSecondEndDown];
            if (ScrollPos() + ViewLength() < ContentLength()) step = 1;
        }
        // RepeatTick and OnMouseMove compare against this point to decide whether the press is
        // still in force.
        lastPoint_ = p;
        // Content that fits in the view leaves nothing to page or step through.
        step = ClampStep(step);
        step_ = AlongDim(step);
        if (step != 0) {
            SendStep();
            // The first step goes out at once and the next five ticks are swallowed, so a short
            // click does not scroll twice.
            countdown_ = 5;
            if (!autoRepeat_) AddTimer(&ScrollBar::RepeatEntry, 10);
            autoRepeat_ = 1;
        }
    }
    Redraw();
    Show();
}

ContainerBase* ScrollBar::RepeatEntry(Component* receiver, BusMessage, ContainerBase*) {
    if (auto* self = dynamic_cast<ScrollBar*>(receiver)) self->RepeatTick();
    return nullptr;
}

void ScrollBar::RepeatTick() {
    if (countdown_ >= 1) {
        --countdown_;
        return;
    }
    // Paging has brought the thumb under the mouse: the press has done its work.
    if (OnThumb(lastPoint_)) {
        EndPress();
        return;
    }
    // Clamped again because the position may have moved since the last step. At the end of the
    // content the step becomes 0 and nothing is sent, though the timer runs on until the press
    // ends.
    step_ = AlongDim(ClampStep(Along(step_)));
    if (Along(step_) != 0) SendStep();
}

void ScrollBar::StopRepeat() {
    if (!autoRepeat_) return;
    RemoveTimer(&ScrollBar::RepeatEntry);
    autoRepeat_ = 0;
}

void ScrollBar::EndPress() {
    if (GetCaptor() == this) ReleaseMouse();
    DisableMouseEvent(kMouseMove);
    DisableMouseEvent(kLeftUp);
    StopRepeat();
    // The release that would put the ends back up no longer reaches the bar.
    firstEnd_ = images_[kFirstEndUp];
    secondEnd_ = images_[kSecondEndUp];
    Redraw();
    Show();
}

void ScrollBar::OnMouseMove(const Point& p) {
    if (!dragging_) {
        // Crossing between the track and the area outside it ends the press. Movement within the
        // track only updates the point that paging heads for; the direction stays as chosen at the
        // press.
        if (OnTrack(p) != OnTrack(lastPoint_)) EndPress();
        else lastPoint_ = p;
        return;
    }
    // Reverses PlaceThumb: with the mouse at 60, a grip of 7 and a track start of 16, the thumb
    // should begin 37 pixels into the track, which is converted back to content units.
    const int wanted = Unscale(Along(p) - Along(grab_) - TrackStart(), AxisScale());
    step_ = AlongDim(ClampStep(wanted - ScrollPos()));
    if (Along(step_) != 0) SendStep();
}

// The press ends as its release would end it: the bar acts only while held.
void ScrollBar::OnCaptureLost() { OnLButtonUp(Point()); }

// Unlike EndPress, this also ends a drag and clears the step. The point is ignored, which lets
// OnCaptureLost pass an empty one.
void ScrollBar::OnLButtonUp(const Point&) {
    if (GetCaptor() == this) ReleaseMouse();
    DisableMouseEvent(kMouseMove);
    DisableMouseEvent(kLeftUp);
    StopRepeat();
    dragging_ = 0;
    step_ = Dim();
    firstEnd_ = images_[kFirstEndUp];
    secondEnd_ = images_[kSecondEndUp];
    Redraw();
    Show();
}
