/*
 * Draws push buttons, check boxes and radios from library images and a shared, use-counted font,
 * and turns their clicks into bus events. A click reaches Command, which calls the virtual Fire;
 * check boxes and radios change their state there before the command is posted. Draw picks one
 * base picture from the item-state bits, then lays DrawChecked over it when the stored state is
 * not 0. State changes do not paint: they invalidate the child window, and the picture follows
 * when the control is next drawn.
 */
#include "ui/dialog_controls.h"

#include "ui/bitmap.h"
#include "platform/dialog.h"
#include "ui/font.h"

namespace {

// Non-null exactly while g_fontUsers is above 0; the acquire and release functions must change the
// two together.
DialogFont* g_font = nullptr;
std::int32_t g_fontUsers = 0;

} // namespace

DialogFont* AcquireDialogFont() {
    // The font is built before the count rises, so a constructor that throws leaves the count at
    // 0.
    if (g_fontUsers == 0) g_font = new DialogFont(DialogControl::kFontName);
    ++g_fontUsers;
    return g_font;
}

void ReleaseDialogFont() {
    // A surplus release is ignored, which keeps the count from going negative and the font from
    // being deleted twice.
    if (g_fontUsers <= 0) return;
    if (--g_fontUsers == 0) {
        delete g_font;
        g_font = nullptr;
    }
}

// Takes no use: the pointer is good only while some holder remains, and is null when there is
// none.
DialogFont* SharedDialogFont() { return g_font; }
std::int32_t DialogFontUseCount() { return g_fontUsers; }

// --- DialogControl ---

DialogControl::DialogControl(HWND window, const char* caption, const Point& captionPosition, const char* library)
    : Component("Unnamed Dialog Control"), art_(library ? library : ""), window_(window),
      caption_(caption ? caption : ""), captionPosition_(captionPosition) {
    AcquireDialogFont();
}

DialogControl::~DialogControl() { ReleaseDialogFont(); }

void DialogControl::Command(std::int16_t) {}

void DialogControl::Draw(Bitmap& view, std::uint32_t itemState) { DrawCaption(view, itemState); }

void DialogControl::DrawCaptionAt(Bitmap& view, const Point& offset, std::uint32_t itemState) {
    DialogFont* font = SharedDialogFont();
    if (!font) return;
    const Box text = font->GetTextRect(caption_.c_str());
    const std::int16_t height = font->GetHeight();
    int x = captionPosition_.x, y = captionPosition_.y;
    // The -1 test comes before the offset is added, so a pressed button's centred caption still
    // shifts. A 40-wide text in a 75-wide view starts at 35 / 2 = 17, or 19 with an offset of 2.
    if (x == -1) x = (view.GetWidth() - text.width) / 2;
    if (y == -1) y = height / 2 + view.GetHeight() / 2;
    x += offset.x;
    y += offset.y;
    const Point pen(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    font->DrawText(view, pen, caption_.c_str(), (itemState & kItemDisabled) ? 1 : 3);
    if (itemState & kItemFocus) {
        // The frame's top is y less the font height, so y is treated as the lower edge of the
        // text; the frame stands 2 pixels clear on each side.
        const Box frame(static_cast<std::int16_t>(x - 2), static_cast<std::int16_t>(y - height - 2),
                        static_cast<std::int16_t>(text.width + 4), static_cast<std::int16_t>(text.height + 4));
        view.FrameRect(frame, 100, 100, 100);
    }
}

void DialogControl::DrawImage(Bitmap& view, const char* image, const char* section, const Point& at, int mode) {
    Bitmap* b = art_.GetBitmapByName(image, section);
    if (!b) return;
    view.DrawAll(at, *b, mode);
    // Pairs with GetBitmapByName above, by the same two names, once the drawing is done; a missing
    // image returns earlier with nothing to release.
    art_.ReleaseBitmap(image, section);
}

Dim DialogControl::ImageSize(const char* image, const char* section) {
    // Looks the image up by index instead of through GetBitmapByName, so there is no release to
    // pair with it.
    const Bitmap* b = art_.ItemAt(art_.ImageIndexByNames(image, section));
    return b ? b->GetSize() : Dim();
}

// --- DialogButton ---

DialogButton::DialogButton(HWND window, const char* caption, const Point& captionPosition, const char* library,
                           std::int16_t style, BusMessage command)
    : DialogControl(window, caption, captionPosition, library), style_(style), command_(command) {}

void DialogButton::Command(std::int16_t notification) {
    if (notification == 0) Fire();
}

void DialogButton::Draw(Bitmap& view, std::uint32_t itemState) {
    // The mask drops the focus bit, so a focused, pressed button (0x11) still gives 1 and draws
    // down. Selected and disabled together give 5, which matches neither case and draws up.
    switch (itemState & 0xF) {
    case kItemSelected: DrawDown(view, itemState); break;
    case kItemDisabled: DrawDisabled(view, itemState); break;
    default: DrawUp(view, itemState); break;
    }
    // Must follow the base picture, which would otherwise cover the mark.
    if (state_ != 0) DrawChecked(view, itemState);
}

void DialogButton::Fire() {
    // A command whose low 28 bits are 0 posts nothing; that is how check boxes and radios, built
    // with BusMessage(0), stay silent on the bus.
    if ((command_.Word() & 0x0FFFFFFFu) != 0) PostEvent(command_);
}

void DialogButton::SetState(std::int16_t state) {
    // Stored first because SendMessageA returns only after the window has handled the message;
    // whatever runs meanwhile already sees the new state.
    state_ = state;
    // The window keeps the state too, so that the dialog manager's keys see which radio of a
    // group is checked (Tab lands on it).
    if (window_ && IsWindow(window_)) SendMessageA(window_, BM_SETCHECK, state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    Invalidate();
}

void DialogButton::Invalidate() {
    // FALSE leaves the background unerased before the repaint.
    if (window_) InvalidateRect(window_, nullptr, FALSE);
}

namespace {

// Centred: (view - image) / 2 on each axis, rounding toward zero.
Point Centred(const Bitmap& view, const Dim& image) {
    // An image larger than the view gets a negative origin: 20 and 25 give -5 / 2 = -2.
    return Point(static_cast<std::int16_t>((view.GetWidth() - image.width) / 2),
                 static_cast<std::int16_t>((view.GetHeight() - image.height) / 2));
}

} // namespace

void DialogButton::DrawUp(Bitmap& view, std::uint32_t itemState) {
    DrawImage(view, "Up", "Pushbutton", Centred(view, ImageSize("Up", "Pushbutton")), 1);
    DrawCaption(view, itemState);
}

void DialogButton::DrawDown(Bitmap& view, std::uint32_t itemState) {
    DrawImage(view, "Down", "Pushbutton", Centred(view, ImageSize("Down", "Pushbutton")), 1);
    DrawCaptionAt(view, Point(2, 2), itemState);
}

void DialogButton::DrawChecked(Bitmap& view, std::uint32_t itemState) { DrawCaption(view, itemState); }

void DialogButton::DrawDisabled(Bitmap& view, std::uint32_t itemState) {
    DrawImage(view, "Up", "Pushbutton", Centred(view, ImageSize("Up", "Pushbutton")), 2);
    DrawCaption(view, itemState);
}

void DialogButton::DrawBoxImage(Bitmap& view, const char* image, const char* section, int mode) {
    const Dim size = ImageSize(image, section);
    // Each height is halved separately, so odd sizes can differ by a pixel from Centred: view 16
    // and image 13 give 8 - 6 = 2, not 1.
    DrawImage(view, image, section, Point(0, static_cast<std::int16_t>(view.GetHeight() / 2 - size.height / 2)), mode);
}

void DialogButton::DrawCheckMark(Bitmap& view, const char* section) {
    // The mark sits where the "Down" picture would, whatever its own height.
    const Dim down = ImageSize("Down", section);
    DrawImage(view, "Check", section, Point(0, static_cast<std::int16_t>(view.GetHeight() / 2 - down.height / 2)), 1);
}

// --- DialogCheck ---

DialogCheck::DialogCheck(HWND window, const char* caption, const char* library, std::int16_t initialState)
    : DialogButton(window, caption, Point(18, -1), library, kPush, BusMessage(0)) {
    // Sets the field directly, so unlike SetState it sends the window no message and asks for no
    // repaint.
    state_ = initialState;
}

void DialogCheck::Fire() {
    SetState(state_ == 0 ? 1 : 0);
    DialogButton::Fire();
    Invalidate();
}

void DialogCheck::DrawUp(Bitmap& view, std::uint32_t itemState) {
    DrawBoxImage(view, "Up", "CheckBox", 1);
    DrawCaption(view, itemState);
}

void DialogCheck::DrawDown(Bitmap& view, std::uint32_t itemState) {
    DrawBoxImage(view, "Down", "CheckBox", 1);
    DrawCaption(view, itemState);
}

// Adds the mark alone; the base picture drawn just before it already has the caption.
void DialogCheck::DrawChecked(Bitmap& view, std::uint32_t) { DrawCheckMark(view, "CheckBox"); }

void DialogCheck::DrawDisabled(Bitmap& view, std::uint32_t itemState) {
    DrawBoxImage(view, "Up", "CheckBox", 2);
    DrawCaption(view, itemState);
}

// --- DialogRadio ---

DialogRadio::DialogRadio(HWND window, const char* caption, const char* library)
    : DialogButton(window, caption, Point(16, -1), library, kPush, BusMessage(0)) {}

DialogRadio::~DialogRadio() {
    // Only members of this radio's own group are visited, so membership has to be mutual for the
    // clean-up to reach them. The inner loop repeats until Remove finds nothing, which also takes
    // out duplicate entries.
    for (const Item<DialogRadio*>* i = group_.Head(); i; i = i->next)
        if (i->value && i->value != this)
            while (i->value->group_.Remove(this)) {}
}

void DialogRadio::Fire() {
    // The command goes out last, when this radio is set and the others are cleared, so a reader of
    // the group finds one choice.
    SetState(1);
    for (const Item<DialogRadio*>* i = group_.Head(); i; i = i->next)
        if (i->value != this && i->value) i->value->SetState(0);
    DialogButton::Fire();
}

void DialogRadio::DrawUp(Bitmap& view, std::uint32_t itemState) {
    DrawBoxImage(view, "Up", "Radio", 1);
    DrawCaption(view, itemState);
}

void DialogRadio::DrawDown(Bitmap& view, std::uint32_t itemState) {
    DrawBoxImage(view, "Down", "Radio", 1);
    DrawCaption(view, itemState);
}

void DialogRadio::DrawChecked(Bitmap& view, std::uint32_t) { DrawCheckMark(view, "Radio"); }

void DialogRadio::DrawDisabled(Bitmap& view, std::uint32_t itemState) {
    DrawBoxImage(view, "Up", "Radio", 2);
    DrawCaption(view, itemState);
}

std::int16_t DialogRadio::GetValue() const {
    std::int16_t index = 0;
    // Null members are skipped but still counted, so an index matches the position in the list.
    for (const Item<DialogRadio*>* i = group_.Head(); i; i = i->next, ++index)
        if (i->value && i->value->GetState() != 0) return index;
    return 0;
}

void DialogRadio::SetValue(std::int16_t value) {
    std::int16_t index = 0;
    // Value 1 in a group of three stores 0, 1, 0, and -1 clears them all. Members whose state does
    // not change are repainted too, and no command is posted.
    for (const Item<DialogRadio*>* i = group_.Head(); i; i = i->next, ++index)
        if (i->value) i->value->SetState(index == value ? 1 : 0);
}
