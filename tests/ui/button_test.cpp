// Picture buttons on a window: the image of each state, presses tracked with the capture, the
// "Command" they post, toggles, the menu events that keep them in step with the menu, the texts
// shown while the mouse rests on them, multi-state stepping and missing art.
#include "tests/ui/control_fixture.h"
#include "ui/button.h"

#include <gtest/gtest.h>

namespace {

using namespace uitest;
namespace art = datagen::control_art;

// The recorder keeps a command's number as text, so a click on a button built with this value is
// heard as "600". kGo + 1 serves as a command the button does not own.
constexpr int kGo = 600;

// Each test declares its buttons as locals, so they are destroyed at the end of the test body,
// before TearDown drops the window and takes the recorder off the bus.
class Buttons : public ControlTest {
protected:
    // A button at (10, 10) on the window, on the bus, drawn.
    template <class B>
    B& Place(B& button) {
        // The button joins the bus before it gets its place on the window. Its box is sized from
        // its own art, so the pixel checks can work out its edges from the art's width and height.
        button.AttachToBus(app.get());
        button.Attach(window.get(), LayoutConstraints::Pixels(Box(Point(10, 10), button.GetArtSize())));
        button.Redraw();
        return button;
    }
    // Samples one client pixel, five in from the button's top left corner at (10, 10). That is
    // enough to tell the states apart because each state's image has its own colour.
    COLORREF Face() const { return Shown(15, 15); }
};

TEST_F(Buttons, EachStateDrawsItsOwnImage) {
    Button b("Buttons", "Go", kGo, "", "", "Go");
    Place(b);
    EXPECT_EQ(b.GetArtSize(), Dim(art::kButtonWidth, art::kButtonHeight));
    EXPECT_EQ(b.GetStateBits(), 0xfffe);
    struct Case {
        std::uint16_t state;
        std::uint8_t colour;
    };
    // Bit 0 is the down flag and bit 1 the enabled flag, with the higher bits set throughout:
    // 0xfffe is up and enabled, 0xfffd is down and disabled.
    for (const Case& c : {Case{0xfffe, art::kUpEnabled}, Case{0xffff, art::kDownEnabled},
                          Case{0xfffc, art::kUpDisabled}, Case{0xfffd, art::kDownDisabled}}) {
        b.SetStateBits(c.state);
        b.Redraw();
        EXPECT_EQ(Face(), ShownColour(c.colour)) << std::hex << c.state;
        // The whole image and nothing beside it.
        EXPECT_EQ(Shown(10 + art::kButtonWidth - 1, 10 + art::kButtonHeight - 1), ShownColour(c.colour));
        // The button covers x from 10 up to but not including 10 + width, so this is the first
        // column outside it.
        EXPECT_NE(Shown(10 + art::kButtonWidth, 10), ShownColour(c.colour));
    }
}

TEST_F(Buttons, AClickInsideKillsTheTipShowsDownAndPostsItsCommandOnRelease) {
    Button b("Buttons", "Go", kGo, "", "", "Go");
    Place(b);
    Press(15, 15);
    EXPECT_TRUE(b.IsTracking());
    // The window's captor is what keeps later mouse events going to the button, even when the
    // pointer is off it.
    EXPECT_EQ(window->GetCaptor(), &b);
    EXPECT_EQ(Face(), ShownColour(art::kDownEnabled));
    EXPECT_EQ(recorder.heard, (std::vector<Heard>{{"ToolTipKill", ""}}));
    Release(16, 16);
    EXPECT_FALSE(b.IsTracking());
    EXPECT_EQ(window->GetCaptor(), nullptr);
    EXPECT_FALSE(b.IsDown());
    EXPECT_EQ(Face(), ShownColour(art::kUpEnabled));
    // Comparing the whole list fixes the order as well: the tip is killed on the press, and the
    // release sends the item text first and the command last. The recorder writes SetItemText as
    // item, text and line.
    EXPECT_EQ(recorder.heard,
              (std::vector<Heard>{{"ToolTipKill", ""}, {"SetItemText", "Sbar1,Up,1"}, {"Command", "600"}}));
}

TEST_F(Buttons, TheCommandIsPostedOnlyWhenTheReleaseIsInside) {
    struct Case {
        const char* what;
        std::vector<Point> moves;
        Point release;
        std::size_t commands;
    };
    for (const Case& c : {Case{"out and released out", {Point(100, 100)}, Point(100, 100), 0},
                          Case{"out and back in", {Point(100, 100), Point(12, 12)}, Point(12, 12), 1},
                          Case{"released on the far edge", {}, Point(10 + art::kButtonWidth, 12), 0}}) {
        // The recorder outlives the button made in each pass, so it is emptied to keep the counts
        // per case.
        recorder.heard.clear();
        Button b("Buttons", "Go", kGo, "", "", "Go");
        Place(b);
        Press(15, 15);
        for (const Point& m : c.moves) {
            MoveTo(m.x, m.y);
            // During a press the button shows down only while the pointer is over it: up at (100,
            // 100), down again at (12, 12).
            EXPECT_EQ(b.IsDown(), b.GetRect().Contains(m)) << c.what;
        }
        Release(c.release.x, c.release.y);
        EXPECT_EQ(recorder.Of("Command").size(), c.commands) << c.what;
        EXPECT_FALSE(b.IsDown()) << c.what;
        EXPECT_EQ(Face(), ShownColour(art::kUpEnabled)) << c.what;
    }
}

TEST_F(Buttons, AToggleStaysDownUntilClickedAgainInside) {
    // The trailing 1 makes this a toggle; the other tests leave it out and get a button that comes
    // up on release.
    Button b("Buttons", "Go", kGo, "", "", "Go", 1);
    Place(b);
    Click(15, 15);
    EXPECT_TRUE(b.IsDown());
    EXPECT_EQ(Face(), ShownColour(art::kDownEnabled));
    EXPECT_EQ(recorder.Of("Command").size(), 1u);
    // A press released outside leaves it down and posts nothing.
    Press(15, 15);
    MoveTo(100, 100);
    // A plain button would show up here. A toggle that was already down keeps its state when the
    // pointer leaves.
    EXPECT_TRUE(b.IsDown());
    Release(100, 100);
    EXPECT_TRUE(b.IsDown());
    EXPECT_EQ(recorder.Of("Command").size(), 1u);
    // Clicked inside, it comes up and posts again.
    Click(15, 15);
    EXPECT_FALSE(b.IsDown());
    EXPECT_EQ(Face(), ShownColour(art::kUpEnabled));
    // Going down and coming up post the same number, so a listener can't tell the two apart from
    // the command alone.
    EXPECT_EQ(recorder.Of("Command"), (std::vector<std::string>{"600", "600"}));
}

TEST_F(Buttons, PressesOnADisabledOrAlreadyDownButtonAreIgnored) {
    Button b("Buttons", "Go", kGo, "", "", "Go");
    Place(b);
    b.SetStateBits(0xfffc);
    Click(15, 15);
    // Down and enabled on a button that is not a toggle: the press is refused because it is
    // already down.
    b.SetStateBits(0xffff);
    Click(15, 15);
    // Nothing at all was heard, so a refused press does not even send ToolTipKill.
    EXPECT_TRUE(recorder.heard.empty());
    EXPECT_EQ(window->GetCaptor(), nullptr);
}

// Sends a menu event with the command word of `command` as payload.
void SendMenuEvent(Component& from, int event, int command) {
    // The payload lives on the stack and is passed by address, so it is valid only until this
    // function returns. The reply from Send belongs to the caller, hence the delete; a null reply
    // is harmless there.
    Container<BusMessage> payload{BusMessage(command)};
    delete from.Send(event, &payload);
}

TEST_F(Buttons, MenuEventsOfItsCommandFollowTheMenuItem) {
    Button b("Buttons", "Go", kGo, "", "", "Go");
    Place(b);
    SendMenuEvent(recorder, DISABLE_MENU_ITEM, kGo + 1);  // another command: nothing
    EXPECT_TRUE(b.IsEnabled());
    // The delivery kind bits are not part of the command.
    SendMenuEvent(recorder, DISABLE_MENU_ITEM, BusMessage(kGo).WithKind(KIND_POST).Word());
    EXPECT_FALSE(b.IsEnabled());
    EXPECT_EQ(Face(), ShownColour(art::kUpDisabled));
    // Checked and enabled are separate flags, so each event changes one and keeps the other:
    // 0xfffc becomes 0xfffd here, then 0xffff on enabling and 0xfffe on unchecking.
    SendMenuEvent(recorder, CHECK_MENU_ITEM, kGo);
    EXPECT_EQ(Face(), ShownColour(art::kDownDisabled));
    SendMenuEvent(recorder, ENABLE_MENU_ITEM, kGo);
    EXPECT_EQ(Face(), ShownColour(art::kDownEnabled));
    SendMenuEvent(recorder, UNCHECK_MENU_ITEM, kGo);
    EXPECT_EQ(Face(), ShownColour(art::kUpEnabled));
}

TEST_F(Buttons, DisablingDuringAPressEndsTheCaptureAndTheReleasePostsNothing) {
    Button b("Buttons", "Go", kGo, "", "", "Go");
    Place(b);
    Press(15, 15);
    ASSERT_TRUE(b.IsTracking());
    SendMenuEvent(recorder, DISABLE_MENU_ITEM, kGo);
    EXPECT_FALSE(b.IsTracking());
    EXPECT_EQ(window->GetCaptor(), nullptr);
    // The platform's own capture has to go along with the window's record of it, or mouse input
    // would stay tied to this window after the press has ended.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(b.IsDown());
    Release(15, 15);
    EXPECT_TRUE(recorder.Of("Command").empty());
    EXPECT_EQ(Face(), ShownColour(art::kUpDisabled));
    // Unchecking ends a press the same way.
    SendMenuEvent(recorder, ENABLE_MENU_ITEM, kGo);
    Press(15, 15);
    // The button was never checked, only held down by the press, yet the event still cancels the
    // tracking.
    SendMenuEvent(recorder, UNCHECK_MENU_ITEM, kGo);
    EXPECT_FALSE(b.IsTracking());
    Release(15, 15);
    EXPECT_TRUE(recorder.Of("Command").empty());
}

// A press whose window loses the mouse (a menu opened, the window disabled or hidden, another
// window taking it) ends unclicked: the button shows up, the release posts nothing, and the next
// click works.
TEST_F(Buttons, APressEndsUnclickedWhenItsWindowLosesTheMouse) {
    // Only the SetCapture case uses this second window, but it is passed to every taker so that
    // they share one signature.
    HWND other = CreateWindowExA(0, "GenericWindow", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    Button b("Buttons", "Go", kGo, "", "", "Go");
    Place(b);
    // One button goes through all the ways in turn, so tracking or capture left behind by one
    // would upset the next press.
    for (const MouseTaker& taker : MouseTakers()) {
        SCOPED_TRACE(taker.what);
        recorder.heard.clear();
        Press(15, 15);
        ASSERT_TRUE(b.IsTracking());
        taker.take(window->GetHandle(), other);
        Drain();
        EXPECT_FALSE(b.IsTracking());
        EXPECT_FALSE(b.IsDown());
        EXPECT_EQ(window->GetCaptor(), nullptr);
        // Things are put back before the pixel is read and the button released, since a hidden
        // window has no face on the screen and an open menu would still hold the mouse.
        taker.give(window->GetHandle());
        Drain();
        EXPECT_EQ(Face(), ShownColour(art::kUpEnabled));
        Release(15, 15);
        EXPECT_TRUE(recorder.Of("Command").empty()) << "the release clicked it";
        Click(15, 15);
        EXPECT_EQ(recorder.Of("Command"), std::vector<std::string>{"600"});
    }
    DestroyWindow(other);
}

TEST_F(Buttons, AMenuEventWithoutACommandWordIsReportedAndChangesNothing) {
    Button b("Buttons", "Go", kGo, "", "", "Go");
    Place(b);
    platform::ClearShownMessageBoxes();
    // The answer is queued before the event that raises the box. IDNO lets the program carry on,
    // so the state can be checked afterwards.
    platform::QueueMessageBoxAnswer(IDNO);
    // The number is right but the type is short rather than BusMessage, so it is the payload's
    // type that gets it refused.
    Container<short> wrong(kGo);
    delete recorder.Send(DISABLE_MENU_ITEM, &wrong);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Bad data passed in bus message to function  Abort?");
    // rfind from position 0 tests for a prefix, which leaves the line number in the caption free
    // to change.
    EXPECT_EQ(platform::ShownMessageBox(0).caption.rfind("Failure in BUTTON at line ", 0), 0u);
    EXPECT_TRUE(b.IsEnabled());
}

TEST_F(Buttons, RestingOnAButtonShowsItsTextsAndLeavingClearsThem) {
    Button b("Buttons", "Go", kGo, "Go ahead", "Go tip", "Go");
    Place(b);
    MoveTo(15, 15);
    EXPECT_EQ(recording->status, (std::vector<std::pair<int, std::string>>{{1, "Go ahead"}}));
    EXPECT_EQ(recorder.Of("ToolTipText"), (std::vector<std::string>{"Go tip"}));
    app->HoverTick();
    app->HoverTick();
    // Two ticks pass but the tip is enabled once.
    EXPECT_EQ(recorder.Of("ToolTipEnable"), (std::vector<std::string>{"1"}));
    MoveTo(200, 150);
    // Leaving clears pane 1 by sending it an empty text.
    EXPECT_EQ(recording->status, (std::vector<std::pair<int, std::string>>{{1, "Go ahead"}, {1, ""}}));
    EXPECT_EQ(recorder.Of("ToolTipEnable"), (std::vector<std::string>{"1", "0"}));
    // Without a status text the status bar is left alone.
    Button quiet("Buttons", "Stop", kGo + 1, "", "Stop tip", "Stop");
    quiet.AttachToBus(app.get());
    quiet.Attach(window.get(), LayoutConstraints::Pixels(Box(Point(100, 10), quiet.GetArtSize())));
    MoveTo(105, 15);
    MoveTo(200, 150);
    // Still the two entries from the first button: neither entering nor leaving this one touched
    // the status bar.
    EXPECT_EQ(recording->status.size(), 2u);
    EXPECT_EQ(recorder.Of("ToolTipText"), (std::vector<std::string>{"Go tip", "Stop tip"}));
}

TEST_F(Buttons, AMultiStateButtonStepsOnTheCommandOfItsCurrentState) {
    // The constructor describes state 0, and its texts also serve as the fallback for later
    // states.
    MultiStateButton m(3, "Buttons", "Go", 601, "first", "tip one", "Steps");
    m.SetStateInfo(1, "Stop", 602, "second", "tip two");
    m.SetStateInfo(2, "Third", 603, "", "");
    Place(m);
    Click(15, 15);
    EXPECT_EQ(recorder.Of("Command"), (std::vector<std::string>{"601"}));
    m.OnCommand(602);  // not the current state's command
    EXPECT_EQ(m.GetCurrentState(), 0);
    // A click only posts the command; the step happens when OnCommand gets the current state's
    // number. The test calls it directly because the recorder merely listens.
    m.OnCommand(601);
    EXPECT_EQ(m.GetCurrentState(), 1);
    EXPECT_EQ(m.GetToolTipText(), "tip two");
    EXPECT_EQ(m.GetArtSection(), "Stop");
    Click(15, 15);
    EXPECT_EQ(recorder.Of("Command"), (std::vector<std::string>{"601", "602"}));
    m.OnCommand(602);
    EXPECT_EQ(m.GetCurrentState(), 2);
    // Empty texts fall back to the ones given at construction.
    EXPECT_EQ(m.GetToolTipText(), "tip one");
    EXPECT_EQ(m.GetStatusText(), "first");
    EXPECT_EQ(recorder.Of("ToolTipText"), (std::vector<std::string>{"tip two", "tip one"}));
    // Stepping on from the last state wraps round to the first.
    m.OnCommand(603);
    EXPECT_EQ(m.GetCurrentState(), 0);
    EXPECT_EQ(m.GetCommand().Number(), 601);
}

TEST_F(Buttons, AMultiStateButtonKeepsEachStatesEnabledFlag) {
    MultiStateButton m(2, "Buttons", "Go", 601, "", "", "Steps");
    m.SetStateInfo(1, "Stop", 602, "", "");
    Place(m);
    // Disabling the other state's command leaves the visible button alone...
    SendMenuEvent(recorder, DISABLE_MENU_ITEM, 602);
    EXPECT_TRUE(m.IsEnabled());
    EXPECT_FALSE(m.IsStateEnabled(1));
    // ...until the button steps into that state.
    m.SetState(1);
    EXPECT_FALSE(m.IsEnabled());
    EXPECT_EQ(Face(), ShownColour(art::kUpDisabled));
    SendMenuEvent(recorder, ENABLE_MENU_ITEM, 602);
    EXPECT_TRUE(m.IsEnabled());
    m.SetState(0);
    EXPECT_TRUE(m.IsEnabled());
    // Indexes outside the states are refused.
    m.SetState(2);
    m.SetState(-1);
    EXPECT_EQ(m.GetCurrentState(), 0);
}

TEST_F(Buttons, AMultiStateButtonOfNoStatesStillHasOne) {
    MultiStateButton m(0, "Buttons", "Go", 601, "", "", "Empty");
    EXPECT_EQ(m.GetStateCount(), 1);
    // With a single state the next one is the same one, so the step ends where it began.
    m.OnCommand(601);
    EXPECT_EQ(m.GetCurrentState(), 0);
}

TEST_F(Buttons, MissingArtIsReportedAndTheButtonDrawsNothing) {
    platform::ClearShownMessageBoxes();
    platform::QueueMessageBoxAnswer(IDNO);
    Button b("Buttons", "Nowhere", kGo, "", "", "Lost");
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_NE(platform::ShownMessageBox(0).text.find("Missing button art \"UpEnabled\" in section \"Nowhere\""),
              std::string::npos);
    EXPECT_EQ(b.GetArtSize(), Dim());
    b.AttachToBus(app.get());
    // The art size is empty, so the box is given outright; it covers the pixel Face samples, which
    // would reveal any drawing.
    b.Attach(window.get(), LayoutConstraints::Pixels(Box(10, 10, 20, 16)));
    const COLORREF before = Face();
    b.Redraw();
    EXPECT_EQ(Face(), before);
    // Answering Yes stops the program's work there.
    platform::QueueMessageBoxAnswer(IDYES);
    // The exception leaves the constructor, so no button comes into being.
    EXPECT_THROW(Button("No such library", "Go", kGo, "", "", "Lost"), Assertion);
}

TEST_F(Buttons, DefaultNameAndNoCommandUntilAttached) {
    Button b("Buttons", "Go", kGo, nullptr, nullptr, nullptr);
    EXPECT_EQ(b.Component::GetName(), "Unnamed button");
    EXPECT_EQ(b.GetSize(), Dim());
    // Detached, a click's command goes nowhere.
    b.Fire();
    EXPECT_TRUE(recorder.heard.empty());
}

} // namespace
