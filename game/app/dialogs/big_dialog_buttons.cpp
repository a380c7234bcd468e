/*
 * Paints two kinds of push button in their up, down, checked and disabled states. Each state
 * method chooses an image name, section and draw mode and leaves the placing to DrawCentred, which
 * takes the picture from the button's art; the caption, where the state has one, is written
 * afterwards so that it lies on top.
 */
#include "game/app/dialogs/big_dialog_buttons.h"

#include "ui/bitmap.h"

namespace {
const char* const kBig = "Big Pushbutton";
const char* const kBigStone = "Big Stone Pushbutton";

// Draws the image centred in the view; nothing when the art lacks it.
void DrawCentred(QIF<Bitmap>& art, Bitmap& view, const char* image, const char* section, int mode) {
    Bitmap* picture = art.GetBitmapByName(image, section);
    if (!picture) return;
    const Point hot = picture->GetHotspot();
    // Half the leftover space goes on each side: a picture 60 wide in a view 100 wide starts at
    // 20. A larger picture gets a negative start, so 60 in 50 begins at -5.
    const int x = (view.GetWidth() - picture->GetWidth()) / 2;
    const int y = (view.GetHeight() - picture->GetHeight()) / 2;
    view.DrawAll(Point(static_cast<std::int16_t>(x + hot.x), static_cast<std::int16_t>(y + hot.y)), *picture, mode);
    // Pairs with the successful lookup above; the early return has nothing to release.
    art.UnlockBitmap(image, section);
}
} // namespace

BigDialogButton::~BigDialogButton() = default;

void BigDialogButton::DrawUp(Bitmap& view, std::uint32_t itemState) {
    DrawCentred(art_, view, "Up", kBig, 1);
    DrawCaption(view, itemState);
}

void BigDialogButton::DrawDown(Bitmap& view, std::uint32_t itemState) {
    DrawCentred(art_, view, "Down", kBig, 1);
    DrawCaptionAt(view, Point(2, 2), itemState);
}

void BigDialogButton::DrawChecked(Bitmap& view, std::uint32_t itemState) { DrawCaption(view, itemState); }

void BigDialogButton::DrawDisabled(Bitmap& view, std::uint32_t itemState) {
    DrawCentred(art_, view, "Up", kBig, 2);
    DrawCaption(view, itemState);
}

BigStoneDialogButton::~BigStoneDialogButton() = default;

void BigStoneDialogButton::DrawUp(Bitmap& view, std::uint32_t itemState) {
    DrawCentred(art_, view, "Up", kBigStone, 1);
    DrawCaption(view, itemState);
}

void BigStoneDialogButton::DrawDown(Bitmap& view, std::uint32_t) { DrawCentred(art_, view, "Down", kBigStone, 1); }

void BigStoneDialogButton::DrawChecked(Bitmap& view, std::uint32_t itemState) { DrawCaption(view, itemState); }

void BigStoneDialogButton::DrawDisabled(Bitmap& view, std::uint32_t itemState) {
    DrawCentred(art_, view, "Disabled", kBigStone, 1);
    DrawCaption(view, itemState);
}
