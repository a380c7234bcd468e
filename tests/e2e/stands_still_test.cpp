// The check that a battle goes on, in the real program, headless: while the person is asked (his
// leader to finish, a dialog to answer) the battle may stand as long as he likes, and a limit that
// is no number of seconds is refused. Every other case runs with the check at a limit far above
// any quiet of a battle that goes on, and fails on its report.
#include "tests/e2e/e2e_fixture.h"

namespace e2e {
namespace {

class StandsStill : public RealProgram {};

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

// A limit that is no number of seconds is refused before anything opens.
TEST_F(StandsStill, ALimitThatIsNoNumberOfSecondsIsRefused) {
    EXPECT_EQ(Run("--headless --data data", "VARNHOLD_STALL_CHECK=soon", 60), 1);
    EXPECT_NE(Read("err.txt").find("varnhold: VARNHOLD_STALL_CHECK is a number of seconds from 1 to 86400, not \"soon\""),
              std::string::npos)
        << Read("err.txt");
}

} // namespace
} // namespace e2e
