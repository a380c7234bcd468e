// What the check that a battle goes on reads of the battle's dialogs: each one the game runs to ask
// the person something waits for him while it stands, whatever its mode, also the battlefield
// view's bar after the battle and in the deployment phase, which leaves the map working under it.
#include "platform/modal.h"
#include "tests/app_dialogs/in_game_fixture.h"

#include <functional>
#include <string>

namespace {

using namespace ingametest;

struct AskingCase {
    const char* name;
    bool bar;  // the battlefield view's bar, which leaves the main window working
    // Runs the dialog as the game does; the dialog's first script finds it standing.
    std::function<void(InGameServices&, InGameUnitDialogs&, Component&)> run;
};

class ThePersonIsAsked : public InGameTest, public ::testing::WithParamInterface<AskingCase> {
protected:
    void Run() { GetParam().run(*services, unitDialogs, recorder); }
};

TEST_P(ThePersonIsAsked, WhileTheDialogStands) {
    int waiting = -1;
    bool leavesTheMainWindowWorking = false;
    WindowsMainWindow* frame = MakeFrame();
    platform::QueueDialogScript([&](HWND d) {
        waiting = Dialog::WaitingForThePerson();
        leavesTheMainWindowWorking = IsWindowEnabled(frame->GetHandle()) != FALSE;
        platform::ClickDlgItem(d, 1);
    });
    Run();
    EXPECT_EQ(platform::PendingDialogScripts(), 0u) << "the dialog never came";
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(Dialog::WaitingForThePerson(), 0) << "after its close";
    // The bar alone leaves the map working, so no modal window stands for it: the dialog's own
    // wait is all the check has.
    EXPECT_EQ(leavesTheMainWindowWorking, GetParam().bar);
    DeleteFrame(frame);
}

EndOfGameResults Results() {
    EndOfGameResults r;
    r.homeName = "Union";
    r.visitingName = "Confederate";
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ThePersonIsAsked,
    ::testing::Values(
        AskingCase{"TheBattlefieldViewBarAfterTheBattle", true,
                   [](InGameServices& s, InGameUnitDialogs&, Component&) { s.RunViewBattleFieldDialog(128); }},
        AskingCase{"TheDeploymentBar", true,
                   [](InGameServices& s, InGameUnitDialogs&, Component&) { s.RunViewBattleFieldDialog(130); }},
        AskingCase{"TheEndOfGameDialog", false,
                   [](InGameServices& s, InGameUnitDialogs&, Component&) {
                       bool viewField = false;
                       s.RunEndOfGameDialog(0, 1, viewField);
                   }},
        AskingCase{"TheTurnsOverview", false,
                   [](InGameServices& s, InGameUnitDialogs&, Component&) { s.RunEndTurnDialog(Results(), 2); }},
        AskingCase{"TheOverviewAsked", false,
                   [](InGameServices& s, InGameUnitDialogs&, Component&) { s.RunEndTurnDialog(Results(), 0); }},
        AskingCase{"TheGroupCommandConfirmation", false,
                   [](InGameServices&, InGameUnitDialogs& u, Component& owner) {
                       u.ConfirmGroupCommand("Group Attack", owner);
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
