// The framework's dialog: templates rescaled with their static texts turned into text tiles,
// controls subclassed into art-drawn ones with their radio groups, the art background, owner
// drawing into the back buffer, the three modes driven by scripted input, the item accessors,
// and the faults mended (a missing or damaged template, an image without area).
#include "core/container.h"
#include "platform/caption.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "tests/ui/dialog_art.h"
#include "ui/dialog_controls.h"
#include "ui/text_tile.h"
#include "ui/windows/dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace uitest;
using datagen::DialogArtColour;

const char* const kTemplates = R"(
# A dialog of every kind of item.
DIALOG Sample 10 10 120 80 0x90C80080
  CLASS "QuorrenDialog"
  CAPTION "Sample"
  FONT 8 "MS Sans Serif"
  CONTROL "Title text" 100 0x82 0x50000000 4 4 60 10
  CONTROL "OK" 1 Button 0x50010001 4 60 30 12
  CONTROL "Cancel" 2 button 0x50010000 40 60 30 12
  CONTROL "A" 11 BUTTON 0x50020009 4 20 30 8
  CONTROL "B" 12 Button 0x50000009 4 30 30 8
  CONTROL "C" 13 Button 0x50020004 40 20 30 8
  CONTROL "D" 14 Button 0x50000004 40 30 30 8
  CONTROL "Check" 15 Button 0x50030003 4 40 30 8
  CONTROL "Frame" 16 Button 0x50000007 76 4 20 12
  CONTROL "Label" 17 static 0x50000000 40 40 30 8
  CONTROL "" 18 ListBox 0x50800001 76 20 40 20
  CONTROL "" 19 ComboBox 0x50000003 76 44 40 30
  CONTROL "Edit me" 20 Edit 0x50800080 76 60 40 10
  CONTROL "A caption far longer than the forty-eight characters a control keeps" 21 Static 0x50000000 4 70 60 8
END
DIALOG Plain 0 0 40 30 0x90C80000
  CLASS "QuorrenDialog"
  CONTROL "OK" 1 Button 0x50010001 4 4 30 12
END
# Labels of the dialog's own drawing before the fields they name, as Load Game's.
DIALOG Labelled 0 0 120 60 0x90C80080
  CLASS "QuorrenDialog"
  CAPTION "Labelled"
  CONTROL "&Description:" -1 0x82 0x50000000 4 4 60 8
  CONTROL "" 10 Edit 0x50810080 4 14 60 12
  CONTROL "&File Name:" -1 0x82 0x50000000 4 28 60 8
  CONTROL "" 12 Edit 0x50810080 4 38 60 12
  CONTROL "&Delete" 13 Button 0x50010000 70 4 40 14
  CONTROL "OK" 1 Button 0x50010001 70 24 40 14
END
# Two drawn labels and a button that share a letter.
DIALOG SharedLabels 0 0 120 60 0x90C80080
  CLASS "QuorrenDialog"
  CAPTION "Shared"
  CONTROL "&Name:" -1 0x82 0x50000000 4 4 60 8
  CONTROL "" 10 Edit 0x50810080 4 14 60 12
  CONTROL "&Number:" -1 0x82 0x50000000 4 28 60 8
  CONTROL "" 12 Edit 0x50810080 4 38 60 12
  CONTROL "&Next" 13 Button 0x50010000 70 4 40 14
  CONTROL "OK" 1 Button 0x50010001 70 24 40 14
END
# As Game Options: a Help button and a label placed beyond the dialog's width, where nobody sees
# them, and art-drawn radio buttons and a check box.
DIALOG Beyond 0 0 120 90 0x90C80080
  CLASS "QuorrenDialog"
  CAPTION "Beyond"
  CONTROL "OK" 1 Button 0x50010001 4 72 30 12
  CONTROL "&Help" 9 Button 0x50010000 130 72 30 12
  CONTROL "&Novice" 10 Button 0x50030009 4 4 50 10
  CONTROL "&Hard" 11 Button 0x50000009 4 16 50 10
  CONTROL "&Fog" 12 Button 0x50030003 4 30 50 10
  CONTROL "&Wide:" -1 0x82 0x50000000 130 44 30 8
  CONTROL "" 13 Edit 0x50810080 60 44 40 12
  CONTROL "&Label:" 20 0x82 0x50000000 4 58 30 8
  CONTROL "" 14 Edit 0x50810080 40 58 40 12
END
)";

// Counts what a game dialog would do in its hooks.
class SampleDlg : public Dialog {
public:
    explicit SampleDlg(const char* section = "Stone")
        : Window(Point(0, 0), Dim(0, 0), "", "Sample"), Dialog("Backdrop", section, "") {}
    ~SampleDlg() override { ++deleted; }
    void OnInit() override { ++inits; }
    void OnOK() override { ++oks; }
    void Command(std::int16_t itemId, std::int16_t notification) override {
        if (notification == BN_CLICKED) clicked.push_back(itemId);
        Dialog::Command(itemId, notification);
    }

    int inits = 0;
    int oks = 0;
    std::vector<int> clicked;  // the buttons that told the dialog of a press
    static int deleted;
};
int SampleDlg::deleted = 0;

int g_closing = 0;
ContainerBase* CountClosing(Component*, BusMessage, ContainerBase*) {
    ++g_closing;
    return nullptr;
}

class Dialogs : public WinAppTest {
protected:
    void SetUp() override {
        WinAppTest::SetUp();
        InstallDialogArt(data);
        std::string error;
        ASSERT_TRUE(platform::AddDialogResources(kTemplates, &error)) << error;
        platform::ClearDialogScripts();
        platform::ResetAbandonedDialogs();
        MakeApp();
        SampleDlg::deleted = 0;
        g_closing = 0;
    }
    void TearDown() override {
        platform::ClearDialogScripts();
        platform::ResetDialogResources();
        WinAppTest::TearDown();
    }
    HWND Child(const Dialog& d, int id) const { return GetDlgItem(d.GetHandle(), id); }
    static std::vector<std::uint8_t> Compiled(const char* name) {
        HRSRC r = FindResourceA(nullptr, name, RT_DIALOG);
        const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, r)));
        return std::vector<std::uint8_t>(p, p + SizeofResource(nullptr, r));
    }
};

TEST_F(Dialogs, StaticTextItemsBecomeTextTilesAtRoundedPixels) {
    SampleDlg dlg;
    std::vector<std::uint8_t> copy = Compiled("sample");
    ASSERT_EQ(copy[8], 14);
    ASSERT_TRUE(dlg.AdjustTemplate(copy));
    EXPECT_EQ(copy[8] | (copy[9] << 8), 13);  // the one atom-0x82 item left the template
    ASSERT_EQ(dlg.GetTextTiles().Count(), 1);
    const TextTile* tile = dlg.GetTextTiles().Head()->value;
    EXPECT_EQ(tile->GetId(), 100);
    EXPECT_EQ(tile->GetText(), "Title text");
    // 4 units: 7 and 6.5 pixels; 60 x 10 units: 105 x 16.25 pixels; halves round up.
    EXPECT_EQ(tile->GetPlace(), Point(7, 7));
    EXPECT_EQ(tile->GetWidth(), 105);
    EXPECT_EQ(tile->GetHeight(), 16);
}

TEST_F(Dialogs, DamagedTemplateIsRefusedWhole) {
    SampleDlg dlg;
    const std::vector<std::uint8_t> whole = Compiled("Sample");
    // Every cut of the template short of its end, and an item count beyond its items.
    for (std::size_t n = 0; n + 1 < whole.size(); n += 3) {
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(dlg.AdjustTemplate(cut)) << n;
        EXPECT_EQ(cut.size(), n);
        EXPECT_EQ(dlg.GetTextTiles().Count(), 0) << n;
    }
    std::vector<std::uint8_t> overcounted = whole;
    overcounted[8] = 40;
    EXPECT_FALSE(dlg.AdjustTemplate(overcounted));
    EXPECT_EQ(dlg.GetTextTiles().Count(), 0);
}

TEST_F(Dialogs, MissingTemplateIsReportedAndNothingRuns) {
    SampleDlg dlg;
    const unsigned windows = platform::WindowCount();
    platform::ClearShownMessageBoxes();
    EXPECT_EQ(dlg.Execute("Nowhere", Dialog::kModal), -1);
    EXPECT_EQ(dlg.IsRunning(), 0);
    EXPECT_EQ(dlg.inits, 0);
    EXPECT_EQ(platform::WindowCount(), windows);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_NE(platform::ShownMessageBox(0).text.find("\"Nowhere\""), std::string::npos);
    EXPECT_EQ(dlg.Execute("Nowhere", Dialog::kApplicationModal), -1);
}

TEST_F(Dialogs, ModalDialogEndsWithTheResultOfTheScriptedInput) {
    struct Case {
        const char* what;
        std::function<void(HWND)> script;
        std::int16_t result;
        int oks;
        unsigned abandoned;
    } cases[] = {
        {"click on OK", [](HWND d) { platform::ClickDlgItem(d, IDOK); }, 1, 1, 0},
        {"click on Cancel", [](HWND d) { platform::ClickDlgItem(d, IDCANCEL); }, 0, 0, 0},
        {"Return", [](HWND) { platform::PressKey(VK_RETURN); }, 1, 1, 0},
        {"Escape", [](HWND) { platform::PressKey(VK_ESCAPE); }, 0, 0, 0},
        // The close box and Alt+F4 take Cancel's way, whether the template has a Cancel or not.
        {"a click on the close box",
         [](HWND d) {
             const RECT r = platform::CaptionButtonRect(d, platform::CaptionButton::Close);
             platform::InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
             platform::InjectMouseButton(platform::MouseButton::Left, true, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
             platform::InjectMouseButton(platform::MouseButton::Left, false, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
         },
         0, 0, 0},
        {"Alt+F4",
         [](HWND) {
             platform::InjectKey(VK_MENU, true);
             platform::PressKey(VK_F4);
             platform::InjectKey(VK_MENU, false);
         },
         0, 0, 0},
        {"no input at all", [](HWND) {}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        platform::ResetAbandonedDialogs();
        SampleDlg dlg;
        dlg.AttachToBus(app.get());
        dlg.RegisterNamedHandler("ModalDialogBoxClosing", &CountClosing);
        g_closing = 0;
        const unsigned windows = platform::WindowCount();
        platform::QueueDialogScript(c.script);
        EXPECT_EQ(dlg.Execute("Sample", Dialog::kModal), c.result) << c.what;
        EXPECT_EQ(dlg.inits, 1) << c.what;
        EXPECT_EQ(dlg.oks, c.oks) << c.what;
        EXPECT_EQ(dlg.IsRunning(), 0) << c.what;
        EXPECT_EQ(g_closing, 1) << c.what;
        EXPECT_EQ(platform::AbandonedDialogCount(), c.abandoned) << c.what;
        EXPECT_EQ(platform::WindowCount(), windows - 0) << c.what;
        EXPECT_EQ(dlg.GetTextTiles().Count(), 0) << c.what;
        dlg.DetachFromBus();
    }
}

TEST_F(Dialogs, DialogRunsAgainWithAFreshBackground) {
    SampleDlg dlg;
    for (int run = 1; run <= 2; ++run) {
        platform::QueueDialogScript([&](HWND d) {
            EXPECT_NE(dlg.GetBackground(), nullptr);
            EXPECT_EQ(dlg.GetBackground()->GetSize(), dlg.GetClientSize());
            platform::ClickDlgItem(d, IDOK);
        });
        EXPECT_EQ(dlg.Execute("Sample", Dialog::kModal), 1) << run;
        EXPECT_EQ(dlg.inits, run);
    }
}

TEST_F(Dialogs, ChildrenAreSubclassedIntoArtDrawnControlsByClassAndStyle) {
    SampleDlg dlg;
    ASSERT_EQ(dlg.Execute("Sample", Dialog::kModeless), 0);
    ASSERT_TRUE(dlg.IsRunning());
    auto button = [&](int id) { return dynamic_cast<DialogButton*>(dlg.GetItemControl(static_cast<std::int16_t>(id))); };
    ASSERT_NE(button(1), nullptr);
    EXPECT_EQ(button(1)->GetStyle(), DialogButton::kDefaultPush);
    ASSERT_NE(button(2), nullptr);  // "button" in lower case is a button all the same
    EXPECT_EQ(button(2)->GetStyle(), DialogButton::kPush);
    for (int id : {11, 12, 13, 14}) EXPECT_NE(dynamic_cast<DialogRadio*>(dlg.GetItemControl(id)), nullptr) << id;
    EXPECT_NE(dynamic_cast<DialogCheck*>(dlg.GetItemControl(15)), nullptr);
    for (int id : {1, 2, 11, 15})
        EXPECT_EQ(GetWindowLongPtrA(Child(dlg, id), GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_OWNERDRAW)) << id;
    // Every child's parent-notify bit is turned over.
    for (int id : {1, 16, 18}) EXPECT_EQ(GetWindowLongPtrA(Child(dlg, id), GWL_EXSTYLE), WS_EX_NOPARENTNOTIFY) << id;
    // A group box keeps its look and has no entry; edits and lists have an empty one.
    EXPECT_EQ(GetWindowLongPtrA(Child(dlg, 16), GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_GROUPBOX));
    EXPECT_FALSE(dlg.HasControlEntry(Child(dlg, 16)));
    for (int id : {18, 19, 20}) {
        EXPECT_TRUE(dlg.HasControlEntry(Child(dlg, id))) << id;
        EXPECT_EQ(dlg.GetItemControl(id), nullptr) << id;
    }
    // A static window hands its text to its control.
    DialogControl* label = dlg.GetItemControl(17);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetCaption(), "Label");
    EXPECT_EQ(label->GetCaptionPosition(), Point(0, -1));
    EXPECT_EQ(GetWindowTextLengthA(Child(dlg, 17)), 0);
    EXPECT_EQ(dlg.GetItemControl(21)->GetCaption(),
              std::string("A caption far longer than the forty-eight characters a control keeps").substr(0, 48));
    EXPECT_EQ(dlg.GetItemText(21).size(), 48u);
    // Radio groups run from one WS_GROUP child to the next.
    auto group = [&](int id) {
        std::vector<int> ids;
        for (const Item<DialogRadio*>* i = static_cast<DialogRadio*>(dlg.GetItemControl(id))->GetGroup().Head(); i; i = i->next)
            ids.push_back(GetDlgCtrlID(i->value->GetWindow()));
        return ids;
    };
    EXPECT_EQ(group(11), (std::vector<int>{11, 12}));
    EXPECT_EQ(group(12), (std::vector<int>{11, 12}));
    EXPECT_EQ(group(13), (std::vector<int>{13, 14}));
    EXPECT_EQ(group(14), (std::vector<int>{13, 14}));
    dlg.Close(0);
    EXPECT_EQ(DialogFontUseCount(), 0);
}

TEST_F(Dialogs, ArtBackgroundTilesFromTheTopLeftAndFlatOneIsIndex255) {
    SampleDlg art;
    SampleDlg flat("");
    art.Execute("Sample", Dialog::kModeless);
    flat.Execute("Sample", Dialog::kModeless);
    const Bitmap* bg = art.GetBackground();
    ASSERT_NE(bg, nullptr);
    const Dim client = art.GetClientSize();
    EXPECT_EQ(bg->GetSize(), client);
    EXPECT_EQ(client, Dim(210, 130));  // 120 x 80 units
    for (int y : {0, 1, 9, client.height - 1})
        for (int x : {0, 13, 25, client.width - 1})
            ASSERT_EQ(PixelAt(*bg, x, y), 100 + x % 12 + 12 * (y % 8 % 2)) << x << "," << y;
    for (int y : {0, 64, client.height - 1})
        for (int x : {0, 100, client.width - 1}) ASSERT_EQ(PixelAt(*flat.GetBackground(), x, y), 255);
    // The window's own picture starts as the background.
    EXPECT_EQ(PixelAt(art, client.width - 1, client.height - 1), PixelAt(*bg, client.width - 1, client.height - 1));
    art.Close(0);
    flat.Close(0);
}

TEST_F(Dialogs, OwnerDrawnButtonsAreDrawnIntoTheBackBufferAndCopiedToTheirWindows) {
    SampleDlg dlg;
    dlg.Execute("Sample", Dialog::kModeless);
    Drain();
    // Cancel: 30 x 12 units are 53 x 20 pixels at (70, 98); its 40 x 14 picture is centred.
    RECT r;
    GetWindowRect(Child(dlg, 2), &r);
    EXPECT_EQ(r.right - r.left, 53);
    EXPECT_EQ(r.bottom - r.top, 20);
    EXPECT_EQ(PixelAt(dlg, 70 + 6, 98 + 3), DialogArtColour("Pushbutton", "Up"));
    EXPECT_EQ(PixelAt(dlg, 70 + 5, 98 + 2), 100 + 75 % 12 + 12 * (100 % 8 % 2));  // background around it
    const platform::WindowPixels shown = platform::GetWindowPixels(Child(dlg, 2));
    ASSERT_EQ(shown.width, 53);
    EXPECT_EQ(shown.pixels[3 * shown.width + 6], DialogArtColour("Pushbutton", "Up"));
    // OK is the default button: framed twice in black.
    const std::uint8_t black = Nearest(0, 0, 0);
    EXPECT_EQ(PixelAt(dlg, 7, 98), black);
    EXPECT_EQ(PixelAt(dlg, 8, 99), black);
    EXPECT_EQ(PixelAt(dlg, 7 + 52, 98 + 19), black);
    // The text tile's words stand in its box.
    bool ink = false;
    for (int x = 7; x < 7 + 105; ++x) ink = ink || PixelAt(dlg, x, 7 + 7) == kInk;
    EXPECT_TRUE(ink);
    // The static window shows its control's caption, copied from the back buffer.
    const platform::WindowPixels label = platform::GetWindowPixels(Child(dlg, 17));
    ASSERT_GT(label.width * label.height, 0);
    bool labelInk = false;
    for (int i = 0; i < label.width * label.height; ++i) labelInk = labelInk || label.pixels[i] == kInk;
    EXPECT_TRUE(labelInk);
    dlg.Close(0);
}

TEST_F(Dialogs, ModelessDialogGetsItsInputThroughTheApplicationLoop) {
    SampleDlg dlg;
    EXPECT_EQ(dlg.Execute("Sample", Dialog::kModeless), 0);
    HWND h = dlg.GetHandle();
    ASSERT_TRUE(app->ModelessDialogs().Contains(h));
    auto* check = dynamic_cast<DialogCheck*>(dlg.GetItemControl(15));
    ASSERT_NE(check, nullptr);
    platform::ClickDlgItem(h, 15);
    Drain();
    EXPECT_EQ(check->GetState(), 1);
    // Owner-drawn now, the control holds the state, and the window keeps it in step: the dialog
    // manager's keys read it there (Tab lands on a group's checked radio).
    EXPECT_EQ(IsDlgButtonChecked(h, 15), BST_CHECKED);
    platform::ClickDlgItem(h, 12);
    Drain();
    EXPECT_EQ(dlg.GetItemValue(11), 1);
    platform::PressKey(VK_RETURN);
    Drain();
    EXPECT_EQ(dlg.IsRunning(), 0);
    EXPECT_EQ(dlg.GetResult(), 1);
    EXPECT_EQ(dlg.oks, 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(app->ModelessDialogs().Contains(h));
}

// Through the window's interface, a dialog takes a posted event as a command of its own: OK runs
// the OK hook and closes the dialog with 1.
TEST_F(Dialogs, ADialogsPostedEventIsACommandOfItsOwn) {
    SampleDlg dlg;
    dlg.Execute("Sample", Dialog::kModeless);
    Drain();
    ASSERT_EQ(dlg.IsRunning(), 1);
    Window& window = dlg;
    window.PostEvent(IDOK, BN_CLICKED);
    Drain();
    EXPECT_EQ(dlg.IsRunning(), 0);
    EXPECT_EQ(dlg.GetResult(), 1);
    EXPECT_EQ(dlg.oks, 1);
}

// Alt and a letter a static text underlines gives the focus to the field after it, though the
// text is drawn by the dialog and no window. A letter a drawn label shares with a button (Load
// Game's "&Description:" and "&Delete") presses nothing: it moves the focus between the field and
// the button, each press to the next.
TEST_F(Dialogs, AnUnderlinedLetterOfADrawnLabelFocusesTheFieldAfterIt) {
    SampleDlg dlg;
    ASSERT_EQ(dlg.Execute("Labelled", Dialog::kModeless), 0);
    HWND h = dlg.GetHandle();
    struct Case {
        const char* what;
        int from;
        int key;
        int focused;
    } cases[] = {
        {"Alt+F: the file name", 1, 'F', 12},
        {"Alt+D from OK: round to the description, Delete not pressed", 1, 'D', 10},
        {"Alt+D from the description: Delete takes the focus, not pressed", 10, 'D', 13},
        {"Alt+D from Delete: the description again", 13, 'D', 10},
        {"Alt+D from the file name: Delete", 12, 'D', 13},
        {"Alt+Q: nothing", 1, 'Q', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(GetDlgItem(h, c.from));
        dlg.clicked.clear();
        platform::InjectKey(VK_MENU, true);
        platform::PressKey(c.key);
        platform::InjectKey(VK_MENU, false);
        Drain();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focused);
        EXPECT_EQ(dlg.clicked, std::vector<int>{});
    }
    dlg.Close(0);
}

// Every drawn label of a letter is one of the letter's places, the second as the first: Alt+N
// steps from the name to the number, then to Next (not pressed), and round.
TEST_F(Dialogs, EachDrawnLabelThatSharesALetterTakesItsTurn) {
    SampleDlg dlg;
    ASSERT_EQ(dlg.Execute("SharedLabels", Dialog::kModeless), 0);
    HWND h = dlg.GetHandle();
    struct Case {
        const char* what;
        int from;
        int focused;
    } cases[] = {
        {"from OK: the name", 1, 10},
        {"from the name: the number", 10, 12},
        {"from the number: Next, not pressed", 12, 13},
        {"from Next: the name again", 13, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(GetDlgItem(h, c.from));
        dlg.clicked.clear();
        platform::InjectKey(VK_MENU, true);
        platform::PressKey('N');
        platform::InjectKey(VK_MENU, false);
        Drain();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focused);
        EXPECT_EQ(dlg.clicked, std::vector<int>{});
    }
    dlg.Close(0);
}

// The focus frame a drawn control shows around its caption, counted in its rectangle of the
// dialog's picture.
int FocusFramePixels(const Dialog& dlg, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    POINT corner{r.left, r.top};
    ScreenToClient(dlg.GetHandle(), &corner);
    const std::uint8_t grey = Nearest(100, 100, 100);
    int n = 0;
    for (int y = corner.y; y < corner.y + (r.bottom - r.top); ++y)
        for (int x = corner.x; x < corner.x + (r.right - r.left); ++x) n += PixelAt(dlg, x, y) == grey;
    return n;
}

// Alt and a letter reach only what the person sees: Help and a label beyond the dialog's width are
// passed over (Alt+H from OK checks Hard, as in Game Options). An art-drawn radio button or check
// box that a letter presses takes the focus, and its picture shows the focus frame.
TEST_F(Dialogs, AnUnderlinedLetterReachesOnlyWhatThePersonSeesAndMovesTheFocusFrame) {
    SampleDlg dlg;
    ASSERT_EQ(dlg.Execute("Beyond", Dialog::kModeless), 0);
    HWND h = dlg.GetHandle();
    dlg.SetItemValue(10, 0);
    struct Case {
        const char* what;
        const char* label;  // the label's text from now on (null: as it is)
        int key;
        int focused;
        std::int16_t hard;  // the radio group's value afterwards
    } cases[] = {
        {"Alt+H: Hard, not Help beyond the width", nullptr, 'H', 11, 1},
        {"Alt+N: Novice", nullptr, 'N', 10, 0},
        {"Alt+F: the check box", nullptr, 'F', 12, 0},
        {"Alt+W: a label beyond the width names nothing", nullptr, 'W', 1, 0},
        {"Alt+L: the label names its field", nullptr, 'L', 14, 0},
        {"Alt+L once the label reads otherwise: nothing", "&Given:", 'L', 1, 0},
        {"Alt+G: the letter the label shows now", nullptr, 'G', 14, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.label) dlg.SetItemText(20, c.label);
        SetFocus(GetDlgItem(h, IDOK));
        Drain();
        const HWND target = GetDlgItem(h, c.focused);
        const int framedBefore = FocusFramePixels(dlg, target);
        platform::InjectKey(VK_MENU, true);
        platform::PressKey(c.key);
        platform::InjectKey(VK_MENU, false);
        Drain();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focused);
        EXPECT_EQ(dlg.GetItemValue(10), c.hard);
        if (c.focused == 10 || c.focused == 11 || c.focused == 12) {
            // The frame moved from OK to the control the letter reached.
            EXPECT_GT(FocusFramePixels(dlg, target), framedBefore);
        }
    }
    EXPECT_EQ(dynamic_cast<DialogCheck*>(dlg.GetItemControl(12))->GetState(), 1);
    dlg.Close(0);
}

// The arrows in a group of art-drawn radio buttons check the one they reach: the dialog's own
// radio (and so the group's value) follows, as it does a click.
TEST_F(Dialogs, TheArrowsCheckTheArtDrawnRadioTheyReach) {
    SampleDlg dlg;
    ASSERT_EQ(dlg.Execute("Beyond", Dialog::kModeless), 0);
    HWND h = dlg.GetHandle();
    dlg.SetItemValue(10, 0);
    SetFocus(GetDlgItem(h, 10));
    Drain();
    const struct {
        int key;
        int focused;
        std::int16_t value;
    } steps[] = {{VK_DOWN, 11, 1}, {VK_DOWN, 10, 0}, {VK_UP, 11, 1}, {VK_LEFT, 10, 0}};
    for (const auto& step : steps) {
        platform::PressKey(step.key);
        Drain();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), step.focused);
        EXPECT_EQ(dlg.GetItemValue(10), step.value);
        EXPECT_EQ(IsDlgButtonChecked(h, step.focused), BST_CHECKED);
    }
    dlg.Close(0);
}

TEST_F(Dialogs, AutoDeletingModelessDialogGoesAfterTheTimer) {
    auto* dlg = new SampleDlg;
    dlg->Execute("Plain", Dialog::kModeless, 1);
    platform::ClickDlgItem(dlg->GetHandle(), IDOK);
    Drain();
    EXPECT_EQ(Dialog::PendingDeletions(), 1u);
    EXPECT_EQ(SampleDlg::deleted, 0);
    platform::AdvanceClock(250);
    Drain();
    EXPECT_EQ(SampleDlg::deleted, 1);
    EXPECT_EQ(Dialog::PendingDeletions(), 0u);
}

TEST_F(Dialogs, ApplicationModalDisablesItsParentUntilItCloses) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "TestParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, "TestParent", "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    for (std::int16_t keep : {0, 1}) {
        BOOL enabledMeanwhile = -1;
        platform::QueueDialogScript([&](HWND d) {
            enabledMeanwhile = IsWindowEnabled(parent);
            platform::ClickDlgItem(d, IDOK);
        });
        SampleDlg dlg;
        EXPECT_EQ(dlg.Execute("Plain", Dialog::kApplicationModal, 0, parent, keep), 1);
        EXPECT_EQ(enabledMeanwhile, keep ? TRUE : FALSE);
        EXPECT_TRUE(IsWindowEnabled(parent));
        EXPECT_EQ(GetFocus(), parent);
        EXPECT_EQ(dlg.oks, 1);
        EXPECT_TRUE(app->ModelessDialogs().IsEmpty());
    }
    // The program closing meanwhile: the dialog closes with 0 and the quit stays for the loop.
    platform::QueueDialogScript([](HWND) { PostQuitMessage(0); });
    SampleDlg dlg;
    EXPECT_EQ(dlg.Execute("Plain", Dialog::kApplicationModal, 0, parent), 0);
    EXPECT_EQ(dlg.IsRunning(), 0);
    EXPECT_TRUE(IsWindowEnabled(parent));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    // Nothing comes at all: given up as Escape would be.
    SampleDlg idle;
    EXPECT_EQ(idle.Execute("Plain", Dialog::kApplicationModal, 0, parent), 0);
    EXPECT_EQ(platform::AbandonedDialogCount(), 1u);
    DestroyWindow(parent);
}

TEST_F(Dialogs, ItemAccessorsReachTilesControlsAndPlainWindows) {
    SampleDlg dlg;
    dlg.Execute("Sample", Dialog::kModeless);
    HWND h = dlg.GetHandle();
    // Text tiles, controls and plain children.
    dlg.SetItemText(100, "New title");
    EXPECT_EQ(dlg.GetItemText(100), "New title");
    // An empty text leaves the background under the tile, the old words gone.
    dlg.SetItemText(100, "");
    for (int y = 7; y < 7 + 16; ++y) ASSERT_EQ(RowOf(dlg, y, kInk, 7, 7 + 105), std::string(105, '.')) << y;
    EXPECT_EQ(PixelAt(dlg, 20, 10), 100 + 20 % 12 + 12 * (10 % 8 % 2));
    dlg.SetItemText(17, "New label");
    EXPECT_EQ(dlg.GetItemControl(17)->GetCaption(), "New label");
    EXPECT_EQ(dlg.GetItemText(17), "New label");
    EXPECT_EQ(dlg.GetItemText(20), "Edit me");
    dlg.SetItemText(20, "Typed");
    EXPECT_EQ(dlg.GetItemText(20), "Typed");
    dlg.SetItemText(999, "nowhere");
    EXPECT_EQ(dlg.GetItemText(999), "");
    // Values of radios only.
    EXPECT_EQ(dlg.GetItemValue(15), -1);
    EXPECT_EQ(dlg.GetItemValue(999), -1);
    dlg.SetItemValue(15, 1);
    dlg.SetItemValue(13, 1);
    EXPECT_EQ(dlg.GetItemValue(14), 1);
    EXPECT_EQ(dynamic_cast<DialogButton*>(dlg.GetItemControl(14))->GetState(), 1);
    // Lists and combo boxes.
    EXPECT_EQ(dlg.GetListSelection(18), -1);
    EXPECT_EQ(dlg.GetListText(18, -1), "");
    SendDlgItemMessageA(h, 18, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
    SendDlgItemMessageA(h, 18, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
    SendDlgItemMessageA(h, 18, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(dlg.GetListSelection(18), 1);
    EXPECT_EQ(dlg.GetListText(18, -1), "second");
    EXPECT_EQ(dlg.GetListText(18, 0), "first");
    EXPECT_EQ(dlg.GetComboText(19, -1), "");
    SendDlgItemMessageA(h, 19, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Union"));
    SendDlgItemMessageA(h, 19, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(dlg.GetComboText(19, -1), "Union");
    EXPECT_EQ(dlg.GetComboText(19, 7), "");
    dlg.EnableItem(2, 0);
    EXPECT_FALSE(IsWindowEnabled(Child(dlg, 2)));
    dlg.EnableItem(2, 1);
    EXPECT_TRUE(IsWindowEnabled(Child(dlg, 2)));
    dlg.Close(0);
}

TEST_F(Dialogs, BusyApplicationKeepsTheCursorOverADialog) {
    SampleDlg dlg;
    dlg.Execute("Plain", Dialog::kModeless);
    HWND h = dlg.GetHandle();
    HCURSOR before = GetCursor();
    app->BeginWait();
    const HCURSOR wait = GetCursor();
    EXPECT_EQ(SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(GetWindowLongPtrA(h, DWLP_MSGRESULT), 1);
    EXPECT_EQ(GetCursor(), wait);
    app->EndWait();
    SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), dlg.GetCursor());
    (void)before;
    dlg.Close(0);
}

TEST_F(Dialogs, CenterPutsTheDialogInTheMiddleOfTheScreenWithoutAMainWindow) {
    SampleDlg dlg;
    dlg.Execute("Plain", Dialog::kModeless);
    dlg.Center();
    RECT r;
    GetWindowRect(dlg.GetHandle(), &r);
    const SIZE screen = platform::GetScreenSize();
    EXPECT_LE(std::abs((r.left + r.right) / 2 - screen.cx / 2), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) / 2 - screen.cy / 2), 1);
    // Moving keeps the picture.
    EXPECT_EQ(PixelAt(dlg, 0, 0), 100);
    dlg.Close(0);
}

TEST_F(Dialogs, BackgroundImageWithoutAreaLeavesTheFlatFill) {
    datagen::LibrarySpec lib = BackdropLibrary();
    lib.sections[0].images[0] = Image("Background", 0, 0, 1, {});
    data.WriteLibrary("empty.qif", lib);
    data.WriteIndex({{"dlgfont.qif", "MS Sans Serif 2"}, {"buttons.qif", "DialogButtons"}, {"empty.qif", "Empty"}});
    app.reset();
    MakeApp();
    struct EmptyDlg : Dialog {
        EmptyDlg() : Window(Point(0, 0), Dim(0, 0), "", "Empty"), Dialog("Empty", "Stone", "Background") {}
    } dlg;
    dlg.Execute("Plain", Dialog::kModeless);
    ASSERT_NE(dlg.GetBackground(), nullptr);
    EXPECT_EQ(PixelAt(*dlg.GetBackground(), 3, 3), 255);
    dlg.Close(0);
}

} // namespace

namespace {

// A window of news beside the game, which nothing waits on the person to close.
class NewsDlg : public SampleDlg {
public:
    NewsDlg() : Window(Point(0, 0), Dim(0, 0), "", "News") { AskNothing(); }
};

struct WaitCase {
    const char* name;
    std::int32_t mode;
    std::int16_t keepParentEnabled;
    bool news;
    int waiting;  // while it stands
};

class WaitingForThePerson : public Dialogs, public ::testing::WithParamInterface<WaitCase> {};

// A dialog waits for the person from the moment it stands to its close, whatever its mode, also a
// bar that leaves its parent working (the battlefield view); a window of news never does. A
// modeless dialog closed with its window gone, and one that never ran, wait for nobody.
TEST_P(WaitingForThePerson, FromItsWindowToItsClose) {
    const WaitCase& c = GetParam();
    std::unique_ptr<SampleDlg> dlg = c.news ? std::make_unique<NewsDlg>() : std::make_unique<SampleDlg>();
    EXPECT_EQ(Dialog::WaitingForThePerson(), 0) << "before it runs";
    int meanwhile = -1;
    if (c.mode == Dialog::kModeless) {
        dlg->Execute("Plain", c.mode);
        meanwhile = Dialog::WaitingForThePerson();
        platform::ClickDlgItem(dlg->GetHandle(), IDOK);
        Drain();
    } else {
        platform::QueueDialogScript([&](HWND d) {
            meanwhile = Dialog::WaitingForThePerson();
            platform::ClickDlgItem(d, IDOK);
        });
        EXPECT_EQ(dlg->Execute("Plain", c.mode, 0, nullptr, c.keepParentEnabled), 1);
    }
    EXPECT_EQ(dlg->IsRunning(), 0);
    EXPECT_EQ(meanwhile, c.waiting);
    EXPECT_EQ(Dialog::WaitingForThePerson(), 0) << "after its close";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WaitingForThePerson,
    ::testing::Values(WaitCase{"Modal", Dialog::kModal, 0, false, 1},
                      WaitCase{"ApplicationModal", Dialog::kApplicationModal, 0, false, 1},
                      WaitCase{"ABarThatLeavesItsParentWorking", Dialog::kApplicationModal, 1, false, 1},
                      WaitCase{"Modeless", Dialog::kModeless, 0, false, 1},
                      WaitCase{"ModelessNews", Dialog::kModeless, 0, true, 0},
                      WaitCase{"ApplicationModalNews", Dialog::kApplicationModal, 1, true, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A dialog opened over one that stands is a second wait; a modeless one whose window went with
// its owner waits for nobody, though it was never closed.
TEST_F(Dialogs, EachStandingDialogIsAWaitAndAWindowGoneIsNone) {
    SampleDlg outer;
    outer.Execute("Plain", Dialog::kModeless);
    int both = -1;
    platform::QueueDialogScript([&](HWND d) {
        both = Dialog::WaitingForThePerson();
        platform::ClickDlgItem(d, IDOK);
    });
    SampleDlg inner;
    EXPECT_EQ(inner.Execute("Plain", Dialog::kModal), 1);
    EXPECT_EQ(both, 2);
    EXPECT_EQ(Dialog::WaitingForThePerson(), 1);
    DestroyWindow(outer.GetHandle());
    EXPECT_EQ(outer.IsRunning(), 1);
    EXPECT_EQ(Dialog::WaitingForThePerson(), 0);
    outer.Close(0);
}

} // namespace
