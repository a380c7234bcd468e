#pragma once
// Push buttons drawn larger than the framework's: BigDialogButton (section "Big Pushbutton";
// disabled is "Up" through the grey table, pressed moves the caption with the picture) and
// BigStoneDialogButton (section "Big Stone Pushbutton", with a "Disabled" picture of its own;
// pressed shows the picture without its caption). Pictures are centred in the control and
// clipped to it.
#include "ui/dialog_controls.h"

class BigDialogButton : public DialogButton {
public:
    using DialogButton::DialogButton;
    ~BigDialogButton() override;

    void DrawUp(Bitmap& view, std::uint32_t itemState) override;
    void DrawDown(Bitmap& view, std::uint32_t itemState) override;
    void DrawChecked(Bitmap& view, std::uint32_t itemState) override;
    void DrawDisabled(Bitmap& view, std::uint32_t itemState) override;
};

// A sibling of the big button, not a kind of it: a dialog that asks which of its buttons are big
// must not count the stone ones among them.
class BigStoneDialogButton : public DialogButton {
public:
    using DialogButton::DialogButton;
    ~BigStoneDialogButton() override;

    void DrawUp(Bitmap& view, std::uint32_t itemState) override;
    void DrawDown(Bitmap& view, std::uint32_t itemState) override;
    void DrawChecked(Bitmap& view, std::uint32_t itemState) override;
    void DrawDisabled(Bitmap& view, std::uint32_t itemState) override;
};
