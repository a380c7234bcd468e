// The leader control and game options dialogs: their answers from scripted clicks, the
// services the referee calls, the chooser's "DialogEvent" posts, the watching copy that follows
// them, and the stream form of DialogEvent.
#include "game/app/dialogs/army_rout_dlg.h"
#include "game/app/dialogs/front_dialog_services.h"
#include "game/app/dialogs/intro_dialog.h"
#include "core/type_info.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "tests/front_dialogs/front_fixture.h"
#include "ui/dialog_controls.h"
#include "ui/font.h"

#include <functional>
#include <memory>

namespace {

using namespace fronttest;

class Options : public FrontDialogTest {};

TEST_F(Options, LeaderControlAnswersWhichSidesTheComputerPlays) {
    struct Case {
        const char* what;
        std::vector<int> clicks;
        std::uint16_t first, second;
    } cases[] = {
        {"OK without changes", {}, 0, 1},
        {"Player on both sides", {IntroDialog::kSecondPlayer}, 0, 0},
        {"Computer on the first side hands the second to a player", {IntroDialog::kFirstComputer}, 1, 0},
        {"Computer on the second side after the first", {IntroDialog::kFirstComputer, IntroDialog::kSecondComputer}, 0, 1},
    };
    for (const Case& c : cases) {
        std::string names[2];
        platform::QueueDialogScript([&](HWND d) {
            Dialog* dlg = reinterpret_cast<Dialog*>(GetWindowLongPtrA(d, Dialog::kPointerOffset));
            names[0] = dlg->GetItemText(IntroDialog::kFirstName);
            names[1] = dlg->GetItemText(IntroDialog::kSecondName);
            for (int id : c.clicks) platform::ClickDlgItem(d, id);
            platform::ClickDlgItem(d, IDOK);
        });
        FrontDialogServices services(app.get());
        std::uint16_t a = 7, b = 7;
        ASSERT_TRUE(services.RunLeaderControlDialog(a, b)) << c.what;
        EXPECT_EQ(a, c.first) << c.what;
        EXPECT_EQ(b, c.second) << c.what;
        EXPECT_EQ(names[0], "Union") << c.what;
        EXPECT_EQ(names[1], "Confederate") << c.what;
    }
}

// Leader Control has no Cancel: every other way out ends it as OK, with the sides it shows (it
// used to end with nothing taken, and the battle started with no computer player although the
// dialog showed one).
TEST_F(Options, LeaderControlEndedWithoutOkTakesTheSidesItShows) {
    struct Way {
        const char* what;
        std::function<void(HWND)> leave;
    };
    const Way ways[] = {
        {"Escape", [](HWND) { platform::PressKey(VK_ESCAPE); }},
        {"Alt+F4", [](HWND) {
             platform::InjectKey(VK_MENU, true);
             platform::PressKey(VK_F4);
             platform::InjectKey(VK_MENU, false);
         }},
        {"WM_CLOSE", [](HWND d) { PostMessage(d, WM_CLOSE, 0, 0); }},
        {"the close box", [](HWND d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Way& way : ways) {
        for (const bool bothPlayers : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (bothPlayers ? ", both sides players" : ", as it opens"));
            platform::QueueDialogScript([&](HWND d) {
                if (bothPlayers) platform::ClickDlgItem(d, IntroDialog::kSecondPlayer);
                way.leave(d);
            });
            FrontDialogServices services(app.get());
            std::uint16_t a = 7, b = 7;
            EXPECT_TRUE(services.RunLeaderControlDialog(a, b));
            EXPECT_EQ(a, 0);
            EXPECT_EQ(b, bothPlayers ? 0 : 1);
            EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << "the dialog was not ended by its way out";
            platform::ResetAbandonedDialogs();
        }
    }
}

TEST_F(Options, GameOptionsAtOnceGiveTheDefaults) {
    for (int available : {0, 1}) {
        bool turnShown = false, turnEnabled = true, deploymentsShown = true;
        platform::QueueDialogScript([&](HWND d) {
            turnShown = IsWindowVisible(GetDlgItem(d, ArmyRoutDlg::kTurnLimits));
            turnEnabled = IsWindowEnabled(GetDlgItem(d, ArmyRoutDlg::kTurnLimits));
            deploymentsShown = IsWindowVisible(GetDlgItem(d, ArmyRoutDlg::kDeployments));
            platform::ClickDlgItem(d, IDOK);
        });
        FrontDialogServices services(app.get());
        GameAppServices::GameOptions out;
        out.fogOfWar = 9;
        ASSERT_TRUE(services.RunGameOptionsDialog(false, 1, available, out)) << available;
        EXPECT_FLOAT_EQ(out.difficulty0, 1.0f);
        EXPECT_FLOAT_EQ(out.difficulty1, 1.0f);
        EXPECT_EQ(out.fogOfWar, 1);
        EXPECT_EQ(out.defaultDeployment, 1);
        EXPECT_EQ(out.turnLimits, available);
        // Shown in a campaign, but never the player's to change; no deployments choice here.
        EXPECT_EQ(turnShown, available != 0);
        EXPECT_FALSE(turnEnabled);
        EXPECT_FALSE(deploymentsShown);
    }
}

TEST_F(Options, DifficultyGivesTheOwnSideAndTheOtherTheirFactors) {
    struct Case {
        int radio;
        bool nation0Computer;  // the player then plays side 1
        float f0, f1;
    } cases[] = {
        {14, true, 0.8f, 1.2f}, {14, false, 1.2f, 0.8f}, {10, false, 0.8f, 1.2f},
        {11, true, 1.1f, 0.9f}, {13, false, 1.1f, 0.9f}, {12, true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        platform::QueueDialogScript([&](HWND d) {
            platform::ClickDlgItem(d, c.radio);
            platform::ClickDlgItem(d, IDOK);
        });
        FrontDialogServices services(app.get());
        GameAppServices::GameOptions out;
        ASSERT_TRUE(services.RunGameOptionsDialog(c.nation0Computer, 1, 0, out)) << c.radio;
        EXPECT_FLOAT_EQ(out.difficulty0, c.f0) << c.radio << " " << c.nation0Computer;
        EXPECT_FLOAT_EQ(out.difficulty1, c.f1) << c.radio << " " << c.nation0Computer;
    }
}

// The services of a network game's machine: there a way out of the set-up is leaving the game.
struct NetworkGameServices : FrontDialogServices {
    using FrontDialogServices::FrontDialogServices;
    int GetGameMode() override { return 2; }
};

// In a network game, the options left without OK, by the chooser or by a watching copy: Escape, a
// Cancel, the dialog's close (WM_CLOSE, or its close box), or the game closed under it
// ("CloseGame"). The dialog ends at once with nothing taken and no OK sent. (The game's close used
// to leave the dialog standing over the main menu.)
TEST_F(Options, OptionsLeftWithoutOkTakeNothing) {
    recorder.Listen("DialogEvent");
    struct Way {
        const char* what;
        std::function<void(HWND)> leave;
    };
    const Way ways[] = {
        {"Escape", [](HWND) { platform::PressKey(VK_ESCAPE); }},
        {"Cancel", [](HWND d) { PostMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }},
        {"WM_CLOSE", [](HWND d) { PostMessage(d, WM_CLOSE, 0, 0); }},
        {"the close box", [](HWND d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"the game closed", [this](HWND) { recorder.PostNamedEvent("CloseGame"); }},
    };
    for (const int chooser : {1, 0}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.what) + (chooser ? ", chooser" : ", watching copy"));
            platform::QueueDialogScript([&](HWND d) {
                if (chooser) platform::ClickDlgItem(d, ArmyRoutDlg::kFogOfWar);
                way.leave(d);
            });
            NetworkGameServices services(app.get());
            GameAppServices::GameOptions out;
            out.fogOfWar = 9;
            EXPECT_FALSE(services.RunGameOptionsDialog(false, chooser, 0, out));
            EXPECT_EQ(out.fogOfWar, 9);
            EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << "the dialog was not ended by its way out";
            for (const DialogEvent& e : recorder.events) EXPECT_FALSE(e.controlId == IDOK && e.kind == DialogEvent::kPushButton);
            recorder.events.clear();
            platform::ResetAbandonedDialogs();
        }
    }
}

// On one machine Game Options has no Cancel: Escape, Alt+F4 and its close box end it as OK, with
// the options it shows (it used to end with nothing taken, and the battle started with the
// previous battle's options); only the game closed under it takes nothing.
TEST_F(Options, OnOneMachineEveryWayOutTakesTheOptionsShown) {
    struct Way {
        const char* what;
        std::function<void(HWND)> leave;
        bool taken;
    };
    const Way ways[] = {
        {"Escape", [](HWND) { platform::PressKey(VK_ESCAPE); }, true},
        {"Alt+F4", [](HWND) {
             platform::InjectKey(VK_MENU, true);
             platform::PressKey(VK_F4);
             platform::InjectKey(VK_MENU, false);
         }, true},
        {"WM_CLOSE", [](HWND d) { PostMessage(d, WM_CLOSE, 0, 0); }, true},
        {"the close box", [](HWND d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
        {"the game closed", [this](HWND) { recorder.PostNamedEvent("CloseGame"); }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        platform::QueueDialogScript([&](HWND d) {
            platform::ClickDlgItem(d, 14);  // Difficult
            platform::ClickDlgItem(d, ArmyRoutDlg::kFogOfWar);
            way.leave(d);
        });
        FrontDialogServices services(app.get());
        GameAppServices::GameOptions out;
        out.fogOfWar = 9;
        EXPECT_EQ(services.RunGameOptionsDialog(false, 1, 0, out), way.taken);
        EXPECT_EQ(out.fogOfWar, way.taken ? 0 : 9);
        EXPECT_FLOAT_EQ(out.difficulty0, way.taken ? 1.2f : 1.0f);
        EXPECT_FLOAT_EQ(out.difficulty1, way.taken ? 0.8f : 1.0f);
        EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << "the dialog was not ended by its way out";
        platform::ResetAbandonedDialogs();
    }
}

TEST_F(Options, TitleNamesTheOwnSide) {
    ArmyRoutDlg union_(0, 1, 0, 0), confederate(1, 1, 0, 0);
    EXPECT_EQ(union_.TitleText(), "Union Difficulty Level");
    EXPECT_EQ(confederate.TitleText(), "Confederate Difficulty Level");
}

// The title is written with the tops of its letters at its row, as the system's text is written
// from its top: the dialog font's pen, on the baseline, stands one ascent lower.
TEST_F(Options, TitleStandsWithItsTopAtItsRow) {
    ArmyRoutDlg dlg(0, 1, 0, 0);
    ASSERT_EQ(dlg.Execute("ArmyRoutDlg", Dialog::kModeless), 0);
    dlg.Refresh();
    DialogFont font(DialogControl::kFontName);
    const int x = ArmyRoutDlg::kTitleCentreX - font.GetTextWidth(dlg.TitleText().c_str()) / 2;
    // The first letter's column: ink from the title's top down a capital's height, none just
    // above it.
    EXPECT_EQ(uitest::PixelAt(dlg, x, ArmyRoutDlg::kTitleY), uitest::kInk);
    EXPECT_EQ(uitest::PixelAt(dlg, x, ArmyRoutDlg::kTitleY + datagen::kGlyphAscent - 1), uitest::kInk);
    EXPECT_NE(uitest::PixelAt(dlg, x, ArmyRoutDlg::kTitleY - 1), uitest::kInk);
    dlg.Close(0);
    Drain();
}

// Offered, the default deployments keep their box, its text and its place in the peer's events
// (101), and the recommendation is the label under it, which has an id of its own.
TEST_F(Options, OfferedDeploymentsShowTheRecommendationUnderTheirBox) {
    ArmyRoutDlg dlg(0, 1, 1, 0);
    dlg.AttachToBus(app.get());
    recorder.Listen("DialogEvent");
    ASSERT_EQ(dlg.Execute("ArmyRoutDlg", Dialog::kModeless), 0);
    HWND h = dlg.GetHandle();
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, ArmyRoutDlg::kDeployments)));
    EXPECT_EQ(dlg.GetItemText(ArmyRoutDlg::kDeployments), "Use default army deployments");
    EXPECT_EQ(dlg.GetItemText(ArmyRoutDlg::kDeploymentsNote), "(Recommended for single player games)");
    platform::ClickDlgItem(h, ArmyRoutDlg::kDeployments);
    Drain();
    EXPECT_EQ(dlg.GetDefaultDeployments(), 0);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].controlId, 101);
    EXPECT_EQ(recorder.events[0].value, 0);
    dlg.Close(0);
    dlg.DetachFromBus();
}

TEST_F(Options, ChooserPostsEveryChoiceAndItsOk) {
    recorder.Listen("DialogEvent");
    platform::QueueDialogScript([](HWND d) {
        platform::ClickDlgItem(d, ArmyRoutDlg::kFogOfWar);
        platform::ClickDlgItem(d, 13);
        platform::ClickDlgItem(d, IDOK);
    });
    GameAppServices::GameOptions out;
    FrontDialogServices services(app.get());
    ASSERT_TRUE(services.RunGameOptionsDialog(false, 1, 1, out));
    EXPECT_EQ(out.fogOfWar, 0);
    ASSERT_EQ(recorder.events.size(), 3u);
    const DialogEvent expected[] = {{16, 0, 0}, {10, 3, 3}, {1, 4, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.events[i].controlId, expected[i].controlId) << i;
        EXPECT_EQ(recorder.events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(recorder.events[i].value, expected[i].value) << i;
    }
}

TEST_F(Options, WatchingCopyFollowsThePeerAndClosesWithItsOk) {
    ArmyRoutDlg watcher(1, 0, 0, 1);
    watcher.AttachToBus(app.get());
    ASSERT_EQ(watcher.Execute("ArmyRoutDlg", Dialog::kModeless), 0);
    HWND h = watcher.GetHandle();
    for (int id : {1, 10, 11, 12, 13, 14, 15, 16}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, id))) << id;
    // A click on a disabled control changes nothing.
    platform::ClickDlgItem(h, ArmyRoutDlg::kFogOfWar);
    Drain();
    EXPECT_EQ(watcher.GetFogOfWar(), 1);

    auto peer = [&](std::int16_t id, std::int16_t kind, std::int16_t value) {
        Container<DialogEvent> e(DialogEvent(id, kind, value));
        recorder.PostNamed("DialogEvent", &e);
        Drain();
    };
    recorder.Listen("DialogEvent");
    peer(16, 0, 0);
    EXPECT_EQ(watcher.GetFogOfWar(), 0);
    EXPECT_EQ(dynamic_cast<DialogButton*>(watcher.GetItemControl(16))->GetState(), 0);
    peer(15, 0, 0);
    EXPECT_EQ(watcher.GetTurnLimits(), 0);
    peer(10, 3, 4);
    EXPECT_EQ(watcher.GetItemValue(10), 4);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, 10)));
    EXPECT_FLOAT_EQ(watcher.GetDifficultyFactor(1), 1.2f);
    EXPECT_FLOAT_EQ(watcher.GetDifficultyFactor(0), 0.8f);
    // Unknown controls and kinds, and a radio value out of range, are ignored.
    peer(99, 0, 1);
    peer(16, 7, 1);
    peer(10, 3, 9);
    EXPECT_EQ(watcher.GetFogOfWar(), 0);
    EXPECT_EQ(watcher.GetItemValue(10), 4);
    // The watcher echoes nothing of its own: only the peer's posts were heard.
    EXPECT_EQ(recorder.events.size(), 6u);
    peer(1, 4, 1);
    EXPECT_EQ(watcher.IsRunning(), 0);
    EXPECT_EQ(watcher.GetResult(), 1);
    watcher.DetachFromBus();
}

TEST_F(Options, WatchingCopyReportsAPayloadOfAnotherType) {
    ArmyRoutDlg watcher(0, 0, 0, 0);
    watcher.AttachToBus(app.get());
    watcher.Execute("ArmyRoutDlg", Dialog::kModeless);
    platform::ClearShownMessageBoxes();
    platform::QueueMessageBoxAnswer(IDNO);
    Container<short> wrong(3);
    delete recorder.SendNamed("DialogEvent", &wrong);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_NE(platform::ShownMessageBox(0).text.find("Bad data passed in bus message to function"), std::string::npos);
    EXPECT_NE(platform::ShownMessageBox(0).caption.find("ROUTDLG"), std::string::npos);
    EXPECT_EQ(watcher.IsRunning(), 1);
    watcher.Close(0);
    watcher.DetachFromBus();
}

TEST(DialogEventStream, SixBytesLittleEndianInOrder) {
    SuperString s;
    s << DialogEvent(0x0102, 3, -2);
    ASSERT_EQ(s.Length(), 6);
    EXPECT_EQ(s.Contents(), std::string("\x02\x01\x03\x00\xFE\xFF", 6));
    DialogEvent back(0, 0, 0);
    s >> back;
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(back.controlId, 0x0102);
    EXPECT_EQ(back.kind, 3);
    EXPECT_EQ(back.value, -2);
    // The relay finds the payload by its class name and reads it back whole.
    RegisterDialogEventType();
    const TypeInfoBase* type = FindTypeInfo("DialogEvent");
    ASSERT_NE(type, nullptr);
    SuperString wire;
    Container<DialogEvent> sent(DialogEvent(16, 0, 1));
    type->WritePayload(wire, &sent);
    std::unique_ptr<ContainerBase> received(type->ReadPayload(wire));
    const DialogEvent* got = PayloadValue<DialogEvent>(received.get());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->controlId, 16);
    EXPECT_EQ(got->value, 1);
    // A short stream leaves the record as it was.
    SuperString shortStream;
    shortStream.Write("\x01\x00\x03", 3);
    DialogEvent kept(5, 5, 5);
    shortStream >> kept;
    EXPECT_TRUE(shortStream.Failed());
    EXPECT_EQ(kept.controlId, 5);
    EXPECT_EQ(kept.value, 5);
}

} // namespace
