// The check that a battle goes on, in the real program, headless: while the person is asked (his
// leader to finish, a dialog to answer, the battlefield looked at after the battle) the battle may
// stand as long as he likes; a battle that really stops is reported with its wait and ends the
// program with 4; and a limit that is no number of seconds is refused. Every other case runs with
// the check at a limit far above any quiet of a battle that goes on, and fails on its report.
#include "tests/e2e/e2e_fixture.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

// Cedar Mountain picked on the scenario dialog's map.
constexpr const char* kPickCedarMountain = "click-client \"Choose Scenario\" 159 118\n";

class StandsStill : public RealProgram {
protected:
    // Cedar Mountain of the test's own, over in one turn (its turn limit 1) in which only the
    // Confederates act: the Union's commander has no commands, so his side is given no activation.
    // Played by the person, the battle reaches its end-of-game dialog in a few activations; with a
    // computer Confederate, the computer's leader is the first to act.
    void MakeOneTurnCedarMountain() {
        std::string source = ShippedBattleSource("cedrmnt.txt");
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"\nturns 7\n", "\nturns 1\n"},
              {"leader \"Gen. Horace Mabberley\" commands 3", "leader \"Gen. Horace Mabberley\" commands 0"}}) {
            const std::size_t at = source.find(from);
            ASSERT_NE(at, std::string::npos) << "the shipped Cedar Mountain has no \"" << from << "\"";
            source.replace(at, from.size(), to);
        }
        RemakeBattle("cedrmnt.txt", source, "cedrmnt");
    }

    // Runs the program as Run does, but with its error output in stood.log: a report that the
    // battle stood still is what the case waits for there, not a fault of the program.
    int RunToItsReport(const std::string& arguments, const std::string& environment, int timeoutSeconds) {
        const std::string command = "cd '" + root + "' && env -u VARNHOLD_SCRIPT VARNHOLD_HOME='" + root + "/home' " +
                                    kProgramEnvironment + " " + environment + " timeout -k 5 " +
                                    std::to_string(timeoutSeconds) + " '" + VH_E2E_BINARY + "' " + arguments +
                                    " > out.txt 2> stood.log";
        const int status = std::system(command.c_str());
        EXPECT_EQ(SanitizerReport(Read("stood.log")), "");
        return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
    }
};

// With a limit of five seconds, the person plays both sides: his turn and the Save Game dialog
// each stand for twelve seconds, and nothing is reported.
TEST_F(StandsStill, NothingIsReportedWhileThePersonIsAsked) {
    WriteScript(kBothSidesOpen + "wait-menu-enabled 224 120000\npause 12000\n"
                                 "key-down CONTROL\nkey S\nkey-up CONTROL\nwait-window \"Save Game\"\npause 12000\n"
                                 "click-control 2\nwait-gone \"Save Game\"\nquit\n");
    const int status = Run("--headless --data data --script script.txt", "VARNHOLD_STALL_CHECK=5", 300);
    const std::string err = Read("err.txt");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(StandsStillReport(err), "");
}

// The battle over, the person looks at the field with View Field: the bar with Finish stands over
// the map, which goes on working under it, and the battle waits for him as long as he looks, well
// past the limit of five seconds. Nothing is reported; Finish leads back to the end-of-game
// dialog, its Close to the main menu.
TEST_F(StandsStill, NothingIsReportedWhileThePersonLooksAtTheFieldAfterTheBattle) {
    MakeOneTurnCedarMountain();
    if (HasFatalFailure()) return;
    WriteScript(BattleOpening()
                    .ScenarioOnMap(kPickCedarMountain)
                    .BothSidesThePersons()
                    .Caption("Cedar Mountain - Turn 1")
                    .Then(kAnimationsOff)
                    .Script() +
                "menu-until 224 102 \"&View Field\" 600000 " + kFinishAgainMs + " 1 \"OK\" 1 \"&Close\"\n"
                "click-control 102\nwait-control 1 \"&Finish\" 60000\npause 12000\n"
                "windows 1-looking.txt\nmenus 1-menus.txt\n"
                "click-control 1\nwait-control 102 \"&View Field\" 60000\nwindows 2-end.txt\n"
                "click-control 1\nwait-control 106 \"Start &Battle\" 180000\nquit\n");
    const int status = Run("--headless --data data --script script.txt", "VARNHOLD_STALL_CHECK=5", 900);
    const std::string err = Read("err.txt");
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(StandsStillReport(err), "");
    // Twelve seconds into his look: the bar (no caption) with Finish, and the battle's frame
    // enabled under it (the bar holds nothing).
    const std::vector<ShownWindow> looking = ReadWindows(File("1-looking.txt"));
    const ShownWindow* finish = Find(looking, "&Finish");
    ASSERT_NE(finish, nullptr) << Read("1-looking.txt");
    EXPECT_TRUE(finish->enabled);
    EXPECT_EQ(Find(looking, "&View Field"), nullptr) << "the end-of-game dialog stands aside while he looks";
    const ShownWindow* frame = nullptr;
    for (const ShownWindow& w : looking)
        if (w.depth == 0 && w.text.rfind("Cedar Mountain - Turn ", 0) == 0) frame = &w;
    ASSERT_NE(frame, nullptr) << Read("1-looking.txt");
    EXPECT_TRUE(frame->enabled);
    EXPECT_TRUE(Shows(ReadWindows(File("2-end.txt")), "&View Field")) << "Finish leads back to the end-of-game dialog";
}

// A battle that really stops: the computer's leader never ends his activation (the test aid
// VARNHOLD_TEST_COMPUTER_NEVER_FINISHES), while the person, who has nothing to play this turn,
// watches with the running commentary open. Past the limit of five seconds the program says so,
// with the computer player's wait and the last step, and ends with 4; without the check the
// script's wait for the turn's end would run out instead (3).
TEST_F(StandsStill, ABattleThatReallyStopsIsReportedWithItsWaitAndEndsTheProgram) {
    MakeOneTurnCedarMountain();
    if (HasFatalFailure()) return;
    WriteScript(BattleOpening().ScenarioOnMap(kPickCedarMountain).Caption("Cedar Mountain - Turn 1").Script() +
                "windows 1-battle.txt\nwait-control 101 \"&Army Details\" 120000\nquit\n");
    const int status = RunToItsReport("--headless --data data --script script.txt",
                                      "VARNHOLD_STALL_CHECK=5 VARNHOLD_TEST_COMPUTER_NEVER_FINISHES=1", 600);
    const std::string err = Read("stood.log");
    EXPECT_EQ(status, 4) << err;
    const std::string report = StandsStillReport(err);
    ASSERT_NE(report, "") << err;
    // "no step for N s": more than the limit, and less than the script's wait.
    const std::size_t quiet = report.find("no step for ");
    ASSERT_NE(quiet, std::string::npos) << report;
    const int seconds = std::atoi(report.c_str() + quiet + 12);
    EXPECT_GE(seconds, 5) << report;
    EXPECT_LT(seconds, 120) << report;
    EXPECT_NE(report.find(" s, and nobody was asked anything\n"), std::string::npos) << report;
    // The wait is named: the computer player, his leader, and what he waits for.
    EXPECT_NE(report.find("\nvarnhold: waits: computer player #"), std::string::npos) << report;
    EXPECT_NE(report.find("waits for \"FinishedGivingAIOrders\"\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nvarnhold: the last step: "), std::string::npos) << report;
    EXPECT_EQ(report.find("the last step: none"), std::string::npos) << report;
    // The running commentary stood beside the battle all along: a window that asks nothing.
    EXPECT_TRUE(Shows(ReadWindows(File("1-battle.txt")), "Running Commentary")) << Read("1-battle.txt");
}

// A limit that is no number of seconds is refused before anything opens.
TEST_F(StandsStill, ALimitThatIsNoNumberOfSecondsIsRefused) {
    EXPECT_EQ(Run("--headless --data data", "VARNHOLD_STALL_CHECK=soon", 60), 1);
    EXPECT_NE(Read("err.txt").find("varnhold: VARNHOLD_STALL_CHECK is a number of seconds from 1 to 86400, not \"soon\""),
              std::string::npos)
        << Read("err.txt");
}

} // namespace
} // namespace e2e
