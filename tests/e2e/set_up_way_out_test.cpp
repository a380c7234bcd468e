// The set-up dialogs without a Cancel button, Leader Control and Game Options, ended otherwise
// than by OK in the real program, headless with an input script: by the close box, Alt+F4 or
// Escape. The battle starts with what each showed when it ended: the Confederates played by the
// computer (as Leader Control offers) and the difficulty the person checked (Difficult), read back
// from the battle saved right after (the computer player's script, the difficulty factors).
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <cstdio>
#include <cstring>

namespace e2e {
namespace {

// The bytes of two little-endian 32-bit floats, one after the other.
std::string Floats(float a, float b) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &a, 4);
    std::memcpy(out.data() + 4, &b, 4);
    return out;
}

class SetUpWayOut : public RealProgram {};

TEST_F(SetUpWayOut, LeaderControlAndGameOptionsEndedWithoutOkStartWhatTheyShowed) {
    struct Way {
        const char* what;
        // The steps that end the dialog of that caption.
        std::string (*end)(const std::string& caption);
    };
    const Way ways[] = {
        {"the close box", [](const std::string& caption) { return "click-caption \"" + caption + "\" close\n"; }},
        {"Alt+F4", [](const std::string&) { return std::string("key-down ALT\nkey F4\nkey-up ALT\n"); }},
        {"Escape", [](const std::string&) { return std::string("key ESCAPE\n"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        std::remove(File("home/saves/way.Vh").c_str());
        // Leader Control as it opens (the Union the person's, the Confederates the computer's),
        // Game Options with Difficult checked; each ended by the way.
        WriteScript(MenuUp() + PickedScenario() + "wait-window \"Leader Control\"\npause 500\n" + way.end("Leader Control") +
                    "wait-gone \"Leader Control\"\nwait-window \"Game Options\"\nwait-enabled 1\nclick-control 14\npause 500\n" +
                    way.end("Game Options") + "wait-gone \"Game Options\"\nwait-window \"Brandy Station - Turn 1\" 180000\n" +
                    "wait-menu-enabled 224 240000\npause 2000\nwait-menu-enabled 226 240000\n" + SaveGameAs("WAY") +
                    "wait-text 101 \"successfully\" 120000\nquit\n");
        ASSERT_EQ(Run("--headless --data data --script script.txt", "", 500), 0) << Read("err.txt");
        EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");
        const std::string save = Read("home/saves/way.Vh");
        ASSERT_GT(save.size(), 1000u);
        // The computer's side plays from its script, whose name the save keeps.
        EXPECT_EQ(save.find("BRANDYSU.SCR"), std::string::npos) << "the Union was the computer's";
        EXPECT_NE(save.find("BRANDYSC.SCR"), std::string::npos) << "the Confederates were not the computer's";
        // Difficult: the person's side 1.2, the other 0.8, in either order.
        EXPECT_TRUE(save.find(Floats(1.2f, 0.8f)) != std::string::npos || save.find(Floats(0.8f, 1.2f)) != std::string::npos)
            << "not played at Difficult";
    }
}

} // namespace
} // namespace e2e
