// The main window and the game toolbar on the running application.
#include "app_fixture.h"

#include "core/events.h"
#include "core/message_registry.h"
#include "comms/ui/information_dlg.h"
#include "game/app/vh_main_window.h"
#include "game/app/vh_toolbar.h"
#include "game/units/vh_unit.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "ui/button.h"
#include "ui/palette_animator.h"
#include "ui/windows/dialog.h"
#include "ui/windows/windows_status_bar.h"

#include "ui/set_text_data.h"

#include <functional>

namespace {

using namespace apptest;

// The text lines of the information dialog.
constexpr std::int16_t kFirstLine = 101;

// Records the named messages it is registered for, in order.
class Recorder : public Component {
public:
    // Names are kept until Connect registers them, so the list has to be complete at construction;
    // a name added later would get no handler.
    explicit Recorder(std::vector<std::string> names_) : Component("Recorder"), names(std::move(names_)) {}
    void Connect() override {
        for (const std::string& n : names) RegisterNamedHandler(n, Heard);
    }
    // Registered as a plain function, so the component handed in is cast back to reach the lists.
    // Returning null means the recorder never answers a message, it only notes it. A message is
    // written to `heard` whatever it carries, but `values` grows only when the payload holds a
    // short, so the two lists need not match index for index.
    static ContainerBase* Heard(Component* c, BusMessage event, ContainerBase* payload) {
        auto* self = static_cast<Recorder*>(c);
        self->heard.push_back(MessageName(event.Number()));
        if (const short* v = PayloadValue<short>(payload)) self->values.push_back(*v);
        return nullptr;
    }
    std::vector<std::string> names;
    std::vector<std::string> heard;
    std::vector<short> values;
};

// The program's frame, bars and application, made as the start-up makes them.
class FrameTest : public AppTest {
protected:
    // The application comes first because the frame, both bars and any recorder attach to it as
    // their bus. The frame follows, since the two bars are built on its window handle. The closing
    // Drain works off what start-up has queued, so a test begins with nothing pending.
    void SetUp() override {
        AppTest::SetUp();
        app = std::make_unique<VhApp>();
        frame = new VhMainWindow(Point(50, 50), Dim(700, 500), "Varnhold", nullptr, 3);
        frame->AttachToBus(app.get());
        app->SetMainWindow(frame);
        app->SetMainDisplay(frame);
        status = new WindowsStatusBar("Status Bar", frame->GetHandle(), Point(20, 11), 2, "Varnhold Status Bar");
        status->AddPane(1, 150);
        status->AddPane(2, 150);
        static_cast<StatusBar*>(status)->AttachToBus(app.get());
        frame->SetStatusBar(status);
        toolbar = new VhToolbar(frame->GetHandle());
        static_cast<Toolbar*>(toolbar)->AttachToBus(app.get());
        frame->SetToolbar(toolbar);
        Drain();
    }
    // Takes things down against the order of SetUp. The recorder goes while its bus still lives,
    // the frame lets go of each bar before that bar is deleted, and the application drops its two
    // pointers to the frame before the frame goes. The application itself is last.
    void TearDown() override {
        recorder.reset();
        frame->SetStatusBar(nullptr);
        frame->SetToolbar(nullptr);
        delete status;
        delete toolbar;
        app->SetMainWindow(nullptr);
        app->SetMainDisplay(nullptr);
        delete frame;
        app.reset();
        AppTest::TearDown();
    }
    // Alternates between the application's tasks and one window message at a time, because either
    // may queue more of the other. The limit of 10000 rounds keeps a message that always posts
    // another from hanging the test.
    void Drain() {
        MSG m;
        for (int i = 0; i < 10000; ++i) {
            app->DrainTasks();
            // Only looks: the message stays in the queue for PumpMessage to take. An empty queue
            // ends the loop.
            if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
            if (!app->PumpMessage()) break;
        }
        // Needed when the loop ends on a refused pump or on the round limit, since tasks queued by
        // the last message would otherwise still be waiting.
        app->DrainTasks();
    }
    // Hears only what is sent from here on, so tests call it after any set-up messages they don't
    // want counted. A second call replaces the earlier recorder and its lists.
    void Record(std::vector<std::string> names) {
        recorder = std::make_unique<Recorder>(std::move(names));
        recorder->AttachToBus(app.get());
    }
    // Looks a button up by the command it carries now. A multi-state button changes its command as
    // it steps (250 becomes 251), so a test that fires one keeps the pointer instead of asking
    // again by the old number.
    Button* ButtonOf(int command) {
        for (Button* b : toolbar->GetButtons())
            if (b->GetCommand().Number() == command) return b;
        return nullptr;
    }
    // A command that no button carries answers false, just like a grey button. Where the
    // difference matters, a test first asserts that the button exists or is enabled.
    bool Enabled(int command) {
        Button* b = ButtonOf(command);
        return b && b->IsEnabled();
    }
    // Sends the enable or disable message with the command number as payload. The payload lives on
    // the stack for the length of the call, and the reply belongs to the caller, hence the delete,
    // which is harmless on null.
    void Menu(BusMessage event, int id) {
        Container<BusMessage> item{BusMessage(id)};
        delete app->Send(event, &item);
    }

    std::unique_ptr<VhApp> app;
    // The frame and its two bars are owned by the fixture through raw pointers, and TearDown
    // deletes them in a fixed order.
    VhMainWindow* frame = nullptr;
    WindowsStatusBar* status = nullptr;
    VhToolbar* toolbar = nullptr;
    std::unique_ptr<Recorder> recorder;
};

TEST_F(FrameTest, EveryGameButtonStartsGrey) {
    ASSERT_EQ(toolbar->GetButtons().size(), static_cast<std::size_t>(VhToolbar::kButtonCount));
    for (Button* b : toolbar->GetButtons()) EXPECT_FALSE(b->IsEnabled()) << b->GetCommand().Number();
    // Only the backward movement and missile fire buttons toggle.
    std::vector<int> toggles;
    for (Button* b : toolbar->GetButtons())
        if (b->IsToggle()) toggles.push_back(b->GetCommand().Number());
    // Compared in toolbar order, so 246 has to stand before 219.
    EXPECT_EQ(toggles, (std::vector<int>{246, 219}));
}

TEST_F(FrameTest, AButtonBecomesTheGamesNamedMessage) {
    Record({"GameClose", "LeaderFinishLeader", "UnitUndo", "MapReverseView"});
    struct Case {
        int command;
        const char* name;
    };
    const Case cases[] = {{211, "GameClose"}, {224, "LeaderFinishLeader"}, {255, "UnitUndo"}, {223, "MapReverseView"}};
    for (const Case& c : cases) {
        // Every button starts grey, so each is enabled before it is fired. Draining inside the
        // loop delivers one button's message before the next is fired, which keeps the recorded
        // order that of the cases.
        Menu(ENABLE_MENU_ITEM, c.command);
        ASSERT_NE(ButtonOf(c.command), nullptr);
        ButtonOf(c.command)->Fire();
        Drain();
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.name);
    EXPECT_EQ(recorder->heard, expected);
}

TEST_F(FrameTest, TheOverviewToggleStepsWhenItsCommandComesBack) {
    auto* overview = dynamic_cast<MultiStateButton*>(ButtonOf(250));
    ASSERT_NE(overview, nullptr);
    Menu(ENABLE_MENU_ITEM, 250);
    overview->Fire();
    // The step is taken when the command arrives over the bus, not in Fire itself, so the state is
    // read only after the queue has run.
    Drain();
    EXPECT_EQ(overview->GetCurrentState(), 1);
    EXPECT_EQ(overview->GetCommand().Number(), 251);
}

TEST_F(FrameTest, MovementGreysOnlyWhatIsNotBlocked) {
    struct Case {
        const char* what;
        bool unblockSave;
        bool unblockLeader;
        bool undoEntries;
    };
    const Case cases[] = {{"both blocked", false, false, false},
                          {"save open", true, false, false},
                          {"leader open", false, true, true},
                          {"both open", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both menus are blocked and the undo list emptied at the start of each case, so nothing
        // carries over from the one before.
        delete app->SendNamedEvent("BlockSaveMenu");
        delete app->SendNamedEvent("BlockLeaderMenu");
        VhUnit::ClearUndo();
        if (c.undoEntries) VhUnit::UndoList().AddTail(UndoStruct());
        if (c.unblockSave) delete app->SendNamedEvent("UnblockSaveMenu");
        if (c.unblockLeader) delete app->SendNamedEvent("UnblockLeaderMenu");
        // Gives the two map-side commands a known start: Reverse View live, so that Movement has
        // something to grey, and Undo grey, so that finding it live later can only come from
        // NoMovement.
        Menu(ENABLE_MENU_ITEM, 223);
        Menu(DISABLE_MENU_ITEM, 255);
        Drain();
        EXPECT_EQ(Enabled(224), c.unblockLeader);
        EXPECT_FALSE(Enabled(212)) << "unblocking the leader opens Finish Leader only";

        delete app->SendNamedEvent("Movement");
        Drain();
        EXPECT_FALSE(Enabled(224));
        EXPECT_FALSE(Enabled(223));
        EXPECT_EQ(VhUnit::undoMenuSuppressed, 1);

        delete app->SendNamedEvent("NoMovement");
        Drain();
        EXPECT_EQ(Enabled(224), c.unblockLeader) << "a blocked command stays grey";
        // Reverse View turns a map: the frame alone shows none (a battle over, the main menu).
        EXPECT_FALSE(Enabled(223)) << "Reverse View without a map";
        EXPECT_EQ(Enabled(255), c.undoEntries) << "Undo comes back only with something to undo";
        EXPECT_EQ(VhUnit::undoMenuSuppressed, 0);
        EXPECT_EQ(toolbar->IsSaveBlocked(), c.unblockSave ? 0 : 1);
    }
    // The undo list is static and outlives the fixture, so the entry from the last case is removed
    // here.
    VhUnit::ClearUndo();
}

TEST_F(FrameTest, ClosingTheFrameAsksAndCancelKeepsTheGameRunning) {
    Record({"ExitGame"});
    std::string question;
    // Queued before the close is sent, because the dialog runs inside SendMessageA and the script
    // has to be waiting for it. Button 2 is Cancel, button 1 further down is OK.
    platform::QueueDialogScript([&](HWND dialog) {
        if (auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrA(dialog, Dialog::kPointerOffset)))
            question = d->GetItemText(kFirstLine);
        else
            question = "<no dialog>";
        platform::ClickDlgItem(dialog, 2);
    });
    // The pump leaves a close of the frame for the main loop: hand it to the frame here.
    SendMessageA(frame->GetHandle(), WM_CLOSE, 0, 0);
    Drain();
    EXPECT_EQ(question, "This will exit the program.");
    EXPECT_TRUE(recorder->heard.empty());
    EXPECT_TRUE(IsWindow(frame->GetHandle()));
    EXPECT_EQ(app->IsExitRequested(), 0);

    // The main menu callback runs inside Run. It posts the close instead of sending it, so that
    // the main loop takes it from the queue. The cancelled close recorded nothing, so the single
    // ExitGame expected below belongs to this one.
    VhApp::SetMainMenu([&](VhApp&) {
        platform::QueueDialogScript([](HWND dialog) { platform::ClickDlgItem(dialog, 1); });
        PostMessage(frame->GetHandle(), WM_CLOSE, 0, 0);
    });
    app->Run();  // ends when the frame closes
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"ExitGame"});
    EXPECT_EQ(app->IsExitRequested(), 1);
}

TEST_F(FrameTest, CaptionAndCloseGameComeFromTheBus) {
    for (const char* text : {"Bull Run, 10:00", ""}) {
        Container<std::string> caption{std::string(text)};
        delete app->SendNamed("ChangeMainCaption", &caption);
        // An empty caption may come back as a null title, which is compared as an empty string.
        EXPECT_STREQ(frame->GetTitle() ? frame->GetTitle() : "", text);
    }
    // Text is put up first, so that the blank panes checked at the end show that CloseGame cleared
    // them.
    status->SetText("Turn 3", 1);
    Container<SetTextData> pane(SetTextData(1, "Hex 1203", 1));
    delete app->SendNamed("SetItemText", &pane);
    delete app->SendNamedEvent("CloseGame");
    for (const auto& p : status->GetPanes()) EXPECT_EQ(p.Line(1), "");
}

// Whatever a selected unit or the active leader left live when the battle was closed (a
// cavalry unit's Mount/Dismount, an artillery's Limber), no order stays live after "CloseGame".
TEST_F(FrameTest, ClosingTheBattleGreysEveryOrder) {
    const int orders[] = {193, 194, 195, 196, 209, 212, 213, 214, 219, 220, 221, 224, 225, 235, 246, 255, 259};
    for (int id : orders) Menu(ENABLE_MENU_ITEM, id);
    Drain();
    // Proves that each command has a button and that it was live, so the checks after CloseGame
    // mean greyed and not missing.
    for (int id : orders) ASSERT_TRUE(Enabled(id)) << id;
    delete app->SendNamedEvent("CloseGame");
    Drain();
    for (int id : orders) EXPECT_FALSE(Enabled(id)) << id;
}

// With no map window open the frame shows its own menu, which holds none of the battle's
// commands: the key of one (WM_COMMAND with notification 1, as the accelerators send it) acts as
// the map menu, kept as the battle has it, says: nothing while the command is grey there, the
// command once it is offered, nothing once it is greyed again or the battle closed.
TEST_F(FrameTest, WithNoMapWindowAKeyActsAsTheBattlesMapMenuSays) {
    Record({"GameSaveMenu", "MissleVolley"});
    struct Step {
        const char* what;
        std::function<void()> before;
        int command;
        bool heard;
    };
    // The steps build on one another and must keep their order: 219 is offered in the first and
    // greyed in the fourth, while 226, offered in the third, stays offered until CloseGame in the
    // last.
    const Step steps[] = {
        {"Missile Firing offered before any key asked", [&] { Menu(ENABLE_MENU_ITEM, 219); }, 219, true},
        {"Save as the resource has it: grey", [] {}, 226, false},
        {"Save offered", [&] { Menu(ENABLE_MENU_ITEM, 226); }, 226, true},
        {"Missile Firing greyed again", [&] { Menu(DISABLE_MENU_ITEM, 219); }, 219, false},
        {"Save after the battle closed", [&] { delete app->SendNamedEvent("CloseGame"); }, 226, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        Drain();
        // Cleared after the step's own messages are drained, so that only what the key causes is
        // counted.
        recorder->heard.clear();
        SendMessageA(frame->GetHandle(), WM_COMMAND, MAKEWPARAM(step.command, 1), 0);
        Drain();
        EXPECT_EQ(recorder->heard.size(), step.heard ? 1u : 0u);
    }
}

TEST_F(FrameTest, RestoreMenuGreysTheMapItemsAndResetsTheHexGrid) {
    auto* grid = dynamic_cast<MultiStateButton*>(ButtonOf(257));
    ASSERT_NE(grid, nullptr);
    for (int id : {257, 250, 251, 216, 217, 218, 223}) Menu(ENABLE_MENU_ITEM, id);
    grid->Fire();
    Drain();
    // The grid has to have left its first state, otherwise finding state 0 after RestoreMenu would
    // prove nothing.
    ASSERT_EQ(grid->GetCurrentState(), 1);
    frame->RestoreMenu();
    Drain();
    EXPECT_EQ(grid->GetCurrentState(), 0) << "the toggle shows \"Hex grid on\" again";
    for (int id : {250, 216, 217, 218, 223, 257}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(FrameTest, ThePaletteMessagesReachTheAnimator) {
    PaletteAnimator* animator = app->GetPaletteAnimator();
    // Brings the animator to running and not suspended. The recorder is attached only afterwards,
    // so this Resume is not among the messages compared at the end.
    delete app->SendNamedEvent("StartPaletteAnimation");
    delete app->SendNamedEvent("ResumePaletteAnimation");
    ASSERT_TRUE(animator->IsRunning());
    ASSERT_FALSE(animator->IsSuspended());
    Record({"SuspendPaletteAnimation", "ResumePaletteAnimation"});
    // The message's WPARAM names the window that changed the palette. The frame ignores a change
    // made by its own client window; the zero sent next is not that window and so counts as a
    // foreign change.
    SendMessageA(frame->GetHandle(), WM_PALETTECHANGED, reinterpret_cast<WPARAM>(frame->GetClient()), 0);
    Drain();
    EXPECT_TRUE(recorder->heard.empty()) << "the frame's own client changed it";
    SendMessageA(frame->GetHandle(), WM_PALETTECHANGED, 0, 0);
    Drain();
    EXPECT_TRUE(animator->IsSuspended()) << "another window took the palette";
    SendMessageA(frame->GetHandle(), WM_QUERYNEWPALETTE, 0, 0);
    Drain();
    EXPECT_FALSE(animator->IsSuspended());
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"SuspendPaletteAnimation", "ResumePaletteAnimation"}));
}

} // namespace

namespace {

using namespace apptest;

TEST_F(FrameTest, ACaptionOfTheWrongTypeIsReportedAndChangesNothing) {
    // A known title is set so that an unchanged one can be recognised. The answer to the box is
    // queued ahead because the box opens while the message is being sent.
    frame->SetTitle("Varnhold");
    platform::ClearShownMessageBoxes();
    platform::QueueMessageBoxAnswer(IDNO);
    // The caption handler expects a std::string, so a short is the wrong payload type: exactly one
    // box has to appear, and the title has to stay.
    Container<short> wrong(3);
    delete app->SendNamed("ChangeMainCaption", &wrong);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_NE(platform::ShownMessageBox(0).text.find("Bad data passed in bus message to function"), std::string::npos);
    EXPECT_NE(platform::ShownMessageBox(0).caption.find("VHMAIN"), std::string::npos);
    EXPECT_STREQ(frame->GetTitle(), "Varnhold");
}

} // namespace
