// Five Forks in the real program, headless, with the computer playing the Union and the person the
// Confederates. The Union's commander keeps his activation to himself for the first turns instead
// of handing it to his corps, so each Union activation is the commander's own; the turn must still
// end and the next begin. The person finishes each of his leaders as he is activated, with the
// animations switched off, up to the first turn's overview, and is given his first leader of the
// second turn. Then the same with the Union's commander given 65535 commands in the scenario file.
#include "tests/e2e/e2e_fixture.h"
#include "tools/datagen/scenario_leaders.h"

#include <iterator>

namespace e2e {
namespace {

class ComputerUnion : public RealProgram {};

// Five Forks' place on the scenario map, inside the dialog.
constexpr const char* kPickFiveForks = "click-client \"Choose Scenario\" 415 111\n";

// The caption of the battle's frame in a window list (the program's own frame stays behind it,
// captioned "Varnhold").
std::string BattleCaption(const std::vector<ShownWindow>& windows) {
    for (const ShownWindow& w : windows)
        if (w.depth == 0 && w.cls == "GenericMDI" && w.text.rfind("Five Forks", 0) == 0) return w.text;
    return "(no battle frame shown)";
}

// Whether a top-level window of that caption shows.
bool ShowsOnTop(const std::vector<ShownWindow>& windows, const std::string& caption) {
    for (const ShownWindow& w : windows)
        if (w.depth == 0 && w.text == caption) return true;
    return false;
}

// The script of both cases: Five Forks with the computer for the Union, every Confederate leader
// finished by the person through the first turn's overview into the second turn; the first turn
// may take up to `turnMs` of the program's time.
std::string FirstTurnScript(const std::string& turnMs = "240000") {
    return BattleOpening()
        .Start(PickedScenario(kPickFiveForks))
        .Leaders("click-control 103\n")
        .Caption("Five Forks - Turn 1")
        .Then(kAnimationsOff)
        .Script() +
        "menu-until 224 101 \"&Army Details\" " + turnMs + " " + kFinishAgainMs + R"(
windows 1-overview.txt
click-control 1
wait-gone "Game Overview" 120000
wait-window "Five Forks - Turn 2" 120000
wait-menu-enabled 224 240000
windows 2-next.txt
screenshot 2-next.png
quit
)";
}

TEST_F(ComputerUnion, FiveForksTurnEndsAndTheNextBeginsWhileTheComputerCommandsTheUnion) {
    // Leader Control: "Computer" for the first side (the Union) hands the second to the person.
    WriteScript(FirstTurnScript());
    const int status = Run("--headless --data data --script script.txt", "", 600);
    const std::string err = Read("err.txt");
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;

    const std::vector<ShownWindow> overview = ReadWindows(File("1-overview.txt"));
    EXPECT_TRUE(ShowsOnTop(overview, "Game Overview"));
    EXPECT_EQ(BattleCaption(overview), "Five Forks - Turn 1");
    const std::string commentary = CommentaryText(overview);
    EXPECT_NE(commentary.find("Union is now active."), std::string::npos) << commentary;
    EXPECT_NE(commentary.find("Gen. Corwin Halstead is now giving commands."), std::string::npos) << commentary;

    const std::vector<ShownWindow> next = ReadWindows(File("2-next.txt"));
    EXPECT_EQ(BattleCaption(next), "Five Forks - Turn 2");
    EXPECT_FALSE(ShowsOnTop(next, "Game Overview"));
    // The new hour is announced before anyone of the second turn is activated.
    EXPECT_NE(CommentaryText(next).find("--- 1400 Hours ---"), std::string::npos) << CommentaryText(next);
}

// The Union's army commander given 65535 commands in the scenario file: many activations, not
// none (the count was read as -1, and the Union was never activated), and the first turn still
// ends within the side's bound and the second begins.
TEST_F(ComputerUnion, ACommanderOf65535CommandsIsActivatedAndTheFirstTurnEnds) {
    {
        const std::string path = File("data/FIVEFOR2.SCN");
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        ASSERT_EQ(datagen::SetLeaderCommands(bytes, "Gen. Corwin Halstead", 65535), 1);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    WriteScript(FirstTurnScript("840000"));
    const int status = Run("--headless --data data --script script.txt", "", 900);
    const std::string err = Read("err.txt");
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
    const std::vector<ShownWindow> overview = ReadWindows(File("1-overview.txt"));
    EXPECT_EQ(BattleCaption(overview), "Five Forks - Turn 1");
    const std::string commentary = CommentaryText(overview);
    // More Union activations than the 5 his shipped commands give.
    std::size_t unionTurns = 0;
    for (std::size_t at = commentary.find("Union is now active."); at != std::string::npos;
         at = commentary.find("Union is now active.", at + 1))
        ++unionTurns;
    EXPECT_GT(unionTurns, 5u) << commentary;
    const std::vector<ShownWindow> next = ReadWindows(File("2-next.txt"));
    EXPECT_EQ(BattleCaption(next), "Five Forks - Turn 2");
}

} // namespace
} // namespace e2e
