// The ways out of a network game's set-up as two people meet them: two `varnhold` processes, the
// host and the joining player, driven by scripts into the lobby, the leader choice or the game
// options, where one player leaves by Escape or Cancel. Both machines must end in the same state:
// here the player who left is back at the main menu without a word, the other is told in a box
// why its game cannot go on and, once it has answered the box, is back at the main menu too (in
// the lobby, which waits for players, the host stays when a joining player leaves). Each machine's
// screens are dumped and photographed on the way, so the test reads what each person sees.
#include "tests/e2e/network_fixture.h"

namespace e2e {
namespace {

constexpr const char* kLeaderChoice = "Select a Player to Control Each Leader";
constexpr const char* kServerLeft = "Communications Error: The server has left the game.  The game cannot continue from this point.";
constexpr const char* kClientLeft = "Communications Error: A client has left the game.  The game cannot continue from this point.";
// The host's lobby says to the others, as it goes, that the server leaves; its session hub, which
// stops with it, passes that on before it closes, so the joining lobby tells why it ends, never
// only that its link was lost ("Your connection has been lost.").
constexpr const char* kLobbyServerLeft = "Network Communications: The server has left the game.";

// The main menu, waited for, then shown: dumped, photographed. The player who left stays there a
// while, so that the other machine learns of the leaving from the way out taken, not from this
// program's end.
std::string BackAtTheMenu(const std::string& prefix, bool stay = true) {
    return "wait-control 103 \"&Multiplayer\" 120000\nwindows " + prefix + "menu.txt\nscreenshot " + prefix +
           "menu.png\n" + (stay ? "pause 30000\n" : "") + "quit\n";
}
// The box that tells this machine why its game ends, shown, then answered; then the main menu.
std::string ToldThenTheMenu(const std::string& prefix, const char* caption, int waitMs) {
    return std::string("wait-window \"") + caption + "\" " + std::to_string(waitMs) + "\nwindows " + prefix +
           "box.txt\nscreenshot " + prefix + "box.png\nclick-control 1\n" + BackAtTheMenu(prefix, false);
}
// The host starts once the joiner is in its lobby and gives the second side's first leader to the
// joining player, from the list dropped by a click.
std::string HostStartsAndGivesALeader() {
    return std::string("wait-enabled 1 180000\nclick-control 1\nwait-window \"") + kLeaderChoice +
           "\" 240000\nclick-control 539\nclick-list 539 \"j\"\nwait-control 539 \"j\" 10000\nwindows hchoice.txt\n";
}
std::string HostIntoTheOptions() {
    return HostStartsAndGivesALeader() + "click-control 1\nwait-window \"Game Options\" 120000\nwait-enabled 1 120000\n";
}
// The host tells the joining player in the chat that its dialog is up; the joining player, whose
// copy may have opened sooner, waits for that before it leaves its own, into which it clicks first.
const char* const kHostSaysGo = "click-client \"Player Chat\" 10 10\nclick-control 107\ntype \"go\"\nkey RETURN\n";
std::string JoinerLeavesOnceTheHostIsThere(const std::string& dialog) {
    return "wait-window \"" + dialog + "\" 360000\nwait-text 101 \"h: go\" 240000\nclick-client \"" + dialog +
           "\" 20 20\nkey ESCAPE\n";
}

struct Exit {
    const char* name;
    std::string host;    // the host's steps from its lobby on
    std::string joiner;  // the joining player's steps from its lobby on
    bool hostLeaves;     // else the joining player leaves
    const char* told;    // the box the other machine shows
};

void PrintTo(const Exit& exit, std::ostream* out) { *out << exit.name; }

std::vector<Exit> Exits() {
    return {
        // The host's Escape in the leader choice, once a leader is the joiner's. (The host's copy
        // used to close alone: the host went on to the game options, whose OK closed the joining
        // copy of the choice as if the host had confirmed it there, and the joining copy of the
        // options then waited for ever; the two machines held different assignments.)
        {"HostEscapeInTheLeaderChoice", HostStartsAndGivesALeader() + "key ESCAPE\n" + BackAtTheMenu("h"),
         ToldThenTheMenu("j", "Communications Error", 360000), true, kServerLeft},
        // The joining player's Escape in its copy of the leader choice. (It used to change nothing:
        // the joining player had no way out of the choice.)
        {"JoinerEscapeInTheLeaderChoice",
         HostStartsAndGivesALeader() + kHostSaysGo + ToldThenTheMenu("h", "Communications Error", 240000),
         JoinerLeavesOnceTheHostIsThere(kLeaderChoice) + BackAtTheMenu("j"), false, kClientLeft},
        // The host's Escape in the game options. (The host used to go on into the battle with the
        // options as they were, while the joining copy waited for an OK that never came.)
        {"HostEscapeInTheGameOptions", HostIntoTheOptions() + "key ESCAPE\n" + BackAtTheMenu("h"),
         ToldThenTheMenu("j", "Communications Error", 360000), true, kServerLeft},
        // The joining player's Escape in its copy of the game options. (The joining machine used to
        // go on into the battle with its own options, while the host's stood open.)
        {"JoinerEscapeInTheGameOptions", HostIntoTheOptions() + kHostSaysGo + ToldThenTheMenu("h", "Communications Error", 240000),
         JoinerLeavesOnceTheHostIsThere("Game Options") + BackAtTheMenu("j"), false, kClientLeft},
        // The host's Cancel in the lobby, with the joining player in it.
        {"HostCancelInTheLobby", "wait-enabled 1 240000\nclick-control 2\n" + BackAtTheMenu("h"),
         ToldThenTheMenu("j", "Network Communications", 360000), true, kLobbyServerLeft},
        // The joining player's Cancel in the lobby, after a line that tells the host it goes: the
        // host's lobby waits on for players, without it (OK greyed again), until the host leaves too.
        {"JoinerCancelInTheLobby",
         "wait-enabled 1 240000\nwindows hlobby1.txt\nwait-text 106 \"j: bye\" 120000\npause 10000\nwindows hlobby2.txt\n"
         "screenshot hlobby2.png\nclick-control 2\n" + BackAtTheMenu("h"),
         "wait-window \"Connecting Other Players\" 240000\nclick-control 107\nkey B\nkey Y\nkey E\nclick-control 108\n"
         "pause 1000\nclick-control 2\n" + BackAtTheMenu("j"),
         false, nullptr},
    };
}

// The host's lobby in a windows dump: whether its OK (start) is enabled.
bool LobbyMayStart(const std::string& windowsFile) {
    bool inLobby = false;
    for (const ShownWindow& w : ReadWindows(windowsFile)) {
        if (w.depth == 0) inLobby = w.text == "Connecting Other Players";
        else if (inLobby && w.id == 1) return w.enabled;
    }
    return false;
}

class NetworkSetUpExit : public NetworkProgram, public ::testing::WithParamInterface<Exit> {
protected:
    // At the main menu: no window of the set-up (lobby, leader choice, options, chat, a box) is up.
    static void ExpectAtTheMenu(const std::string& file) {
        ASSERT_TRUE(fs::exists(file)) << file;
        bool menu = false;
        for (const ShownWindow& w : ReadWindows(file)) {
            if (w.depth != 0) {
                menu = menu || (w.id == 103 && w.text == "&Multiplayer");
                continue;
            }
            EXPECT_TRUE(w.text == "" || w.text == "Varnhold") << file << ": " << w.text;
        }
        EXPECT_TRUE(menu) << file;
    }
};

TEST_P(NetworkSetUpExit, BothMachinesEndInTheSameState) {
    const Exit& exit = GetParam();
    Write(host, HostToLobby() + exit.host);
    Write(joiner, JoinerToLobby() + exit.joiner);
    StartBoth(600);
    if (HasFatalFailure()) return;
    std::string hostErr, joinerErr;
    JoinBoth(hostErr, joinerErr);
    const Machine& leaver = exit.hostLeaves ? host : joiner;
    const Machine& other = exit.hostLeaves ? joiner : host;
    const std::string& leaverErr = exit.hostLeaves ? hostErr : joinerErr;
    const std::string& otherErr = exit.hostLeaves ? joinerErr : hostErr;
    const char* leaverPrefix = exit.hostLeaves ? "h" : "j";
    const char* otherPrefix = exit.hostLeaves ? "j" : "h";

    // The player who left sees no box, and is back at the main menu.
    EXPECT_TRUE(Boxes(leaverErr).empty()) << leaverErr;
    ExpectAtTheMenu(leaver.File(std::string(leaverPrefix) + "menu.txt"));
    if (!exit.told) {
        // The host's lobby lost the joining player, and may no longer start; then the host left it.
        EXPECT_TRUE(Boxes(otherErr).empty()) << otherErr;
        EXPECT_TRUE(LobbyMayStart(host.File("hlobby1.txt")));
        EXPECT_FALSE(LobbyMayStart(host.File("hlobby2.txt")));
        ExpectAtTheMenu(host.File("hmenu.txt"));
        return;
    }
    // The other machine is told in one box why its game cannot go on, and is then back at the
    // main menu.
    const std::vector<std::string> boxes = Boxes(otherErr);
    ASSERT_EQ(boxes.size(), 1u) << otherErr;
    EXPECT_NE(boxes[0].find(exit.told), std::string::npos) << boxes[0];
    bool shown = false;
    for (const ShownWindow& w : ReadWindows(other.File(std::string(otherPrefix) + "box.txt"))) {
        shown = shown || (w.depth == 0 && w.text == std::string(exit.told).substr(0, std::string(exit.told).find(':')));
    }
    EXPECT_TRUE(shown);
    ExpectAtTheMenu(other.File(std::string(otherPrefix) + "menu.txt"));
}

INSTANTIATE_TEST_SUITE_P(Exits, NetworkSetUpExit, ::testing::ValuesIn(Exits()),
                         [](const ::testing::TestParamInfo<Exit>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
