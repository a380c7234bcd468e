// The check that a battle goes on: when it calls a battle stood still, what it says then, the
// limits it takes, and what battle code tells it of its waits.
#include "game/app/progress_check.h"

#include "core/battle_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LookCase {
    const char* name;
    progress_check::Readings now;
    bool standsStill;
};

class StandsStill : public ::testing::TestWithParam<LookCase> {};

// Only a battle on this machine that nobody asks anything of stands still once its quiet is
// longer than the limit (60 s here): a dialog of the game that waits for him (any mode), a box or
// one of the person's leaders giving orders (Finish Leader enabled) asks him; Finish Leader
// enabled in a computer leader's activation, or the person's leader while his march greys it,
// asks nothing.
TEST_P(StandsStill, AsTheRuleSays) {
    const progress_check::Readings& now = GetParam().now;
    EXPECT_EQ(progress_check::StandsStill(progress_check::LookFrom(now, 60001), 60000), GetParam().standsStill);
    EXPECT_FALSE(progress_check::StandsStill(progress_check::LookFrom(now, 60000), 60000)) << "no longer than the limit";
}

// The readings: battle open, network game, a dialog waits, a modal window, person's leader, Finish
// Leader.
INSTANTIATE_TEST_SUITE_P(
    Looks, StandsStill,
    ::testing::Values(LookCase{"AComputerLeadersActivation", {true, false, false, false, false, false}, true},
                      LookCase{"FinishLeaderEnabledForTheComputer", {true, false, false, false, false, true}, true},
                      LookCase{"ThePersonsMarchGreysFinishLeader", {true, false, false, false, true, false}, true},
                      LookCase{"ThePersonsTurn", {true, false, false, false, true, true}, false},
                      LookCase{"ADialogWaits", {true, false, true, false, false, false}, false},
                      LookCase{"ABoxStands", {true, false, false, true, false, false}, false},
                      LookCase{"ANetworkGame", {true, true, false, false, false, false}, false},
                      LookCase{"NoBattleOpen", {false, false, false, false, false, false}, false}),
    [](const auto& p) { return std::string(p.param.name); });

struct LimitCase {
    const char* text;
    unsigned seconds;  // 0: refused
};

class StallLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(StallLimit, IsAWholeNumberOfSecondsFromOneToADay) {
    std::string error;
    EXPECT_EQ(progress_check::ParseLimit(GetParam().text, error), GetParam().seconds);
    if (GetParam().seconds == 0)
        EXPECT_EQ(error, std::string("VARNHOLD_STALL_CHECK is a number of seconds from 1 to 86400, not \"") +
                             GetParam().text + "\"");
    else
        EXPECT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(Values, StallLimit,
                         ::testing::Values(LimitCase{"90", 90}, LimitCase{"1", 1}, LimitCase{"86400", 86400},
                                           LimitCase{"0", 0}, LimitCase{"86401", 0}, LimitCase{"-5", 0},
                                           LimitCase{"+5", 0}, LimitCase{"5s", 0}, LimitCase{"", 0},
                                           LimitCase{"99999999999999999999", 0}));

// The report names every standing wait on a line of its own, and the last step taken.
TEST(StandsStillReport, SaysWhoWaitsForWhatAndTheLastStep) {
    EXPECT_EQ(progress_check::Report(125400, "computer player #7: Gen. A waits for X\nleader Gen. A #8: the group's reports\n",
                                     "ai MovementDone 4"),
              "varnhold: the battle stands still: no step for 125 s, and nobody was asked anything\n"
              "varnhold: waits: computer player #7: Gen. A waits for X\n"
              "varnhold: waits: leader Gen. A #8: the group's reports\n"
              "varnhold: the last step: ai MovementDone 4\n");
    EXPECT_EQ(progress_check::Report(90000, "", ""),
              "varnhold: the battle stands still: no step for 90 s, and nobody was asked anything\n"
              "varnhold: nobody waits for anything\n"
              "varnhold: the last step: none\n");
}

std::vector<std::string> logged;
void Keep(const std::string& line) { logged.push_back(line); }

// A wait is told when it changes: replaced in its place, taken away by an empty text, forgotten
// with the battle; every change and every step with a line goes to the log.
TEST(BattleProgress, KeepsEachWaitInItsPlaceUntilItChanges) {
    progress::Reset();
    logged.clear();
    progress::SetLog(Keep);
    progress::Waits("a", "the first");
    progress::Waits("b", "the second");
    progress::Waits("a", "the first");  // unchanged: not told again
    progress::Waits("a", "another");
    EXPECT_EQ(progress::Where(), "a: another\nb: the second\n");
    progress::Waits("a", "");
    progress::Waits("c", "");  // never told: nothing to take away
    EXPECT_EQ(progress::Where(), "b: the second\n");
    progress::Step("say Union is now active.");
    progress::Touch();
    EXPECT_EQ(progress::LastStep(), "say Union is now active.");
    EXPECT_LT(progress::QuietFor(), 1000u);
    progress::Reset();
    EXPECT_EQ(progress::Where(), "");
    EXPECT_EQ(progress::LastStep(), "");
    progress::SetLog(nullptr);
    EXPECT_EQ(logged, (std::vector<std::string>{"wait a: the first", "wait b: the second", "wait a: another", "wait a: nothing",
                                                "say Union is now active."}));
}

}  // namespace
