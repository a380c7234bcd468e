// The ways out of a network game's set-up as two people meet them: two `varnhold` processes, the
// host and the joining player, driven by scripts into the lobby, the leader choice (of a new or of
// a saved game) or the game options, where one player leaves by Escape, Cancel, the dialog's close
// box or Alt+F4. Both machines must end in the same state: here the player who left is back at the
// main menu without a word, the other is told in a box why its game cannot go on and, once it has
// answered the box, is back at the main menu too (in the lobby, which waits for players, the host
// stays when a joining player leaves). Each machine's screens are dumped and photographed on the
// way, so the test reads what each person sees.
#include "tests/e2e/network_fixture.h"

#include <csignal>

namespace e2e {
namespace {

constexpr const char* kLobby = "Connecting Other Players";
constexpr const char* kServerLeft = "Communications Error: The server has left the game.  The game cannot continue from this point.";
constexpr const char* kClientLeft = "Communications Error: A client has left the game.  The game cannot continue from this point.";
// The host's lobby says to the others, as it goes, that the server leaves; its session hub, which
// stops with it, passes that on before it closes, so the joining lobby tells why it ends, never
// only that its link was lost ("Your connection has been lost.").
constexpr const char* kLobbyServerLeft = "Network Communications: The server has left the game.";

// How long the host's lobby is given to drop a joining player who left it, before it is looked at.
constexpr int kLobbyDropsMs = 10000;

// The box that tells this machine why its game ends, shown, then answered; then the main menu.
std::string ToldThenTheMenu(const std::string& prefix, const char* caption, int waitMs) {
    return std::string("wait-window \"") + caption + "\" " + std::to_string(waitMs) + "\nwindows " + prefix +
           "box.txt\nscreenshot " + prefix + "box.png\nclick-control 1\n" + BackAtTheMenu(prefix, 0);
}
// A way out of a dialog as a person takes it: a key, its close box, or Alt+F4.
enum class Way { Escape, CloseBox, AltF4 };
const char* WayName(Way way) {
    switch (way) {
    case Way::Escape: return "Escape";
    case Way::CloseBox: return "CloseBox";
    case Way::AltF4: return "AltF4";
    }
    return "";
}
// The steps that leave the dialog of that caption; `clickFirst` clicks into it before a key, so
// that the keys are its (a joining player's chat, which a line from the host opens, may hold them).
std::string Leave(Way way, const std::string& dialog, bool clickFirst) {
    const std::string click = clickFirst ? "click-client \"" + dialog + "\" 20 20\n" : "";
    switch (way) {
    case Way::Escape: return click + "key ESCAPE\n";
    case Way::CloseBox: return "click-caption \"" + dialog + "\" close\n";
    case Way::AltF4: return click + "key-down ALT\nkey F4\nkey-up ALT\n";
    }
    return "";
}
// The host tells the joining player in the chat that its dialog is up; the joining player, whose
// copy may have opened sooner, waits for that before it leaves its own.
const char* const kHostSaysGo = "click-client \"Player Chat\" 10 10\nclick-control 107\ntype \"go\"\nkey RETURN\n";
std::string JoinerLeavesOnceTheHostIsThere(const std::string& dialog, Way way) {
    return "wait-window \"" + dialog + "\" 360000\nwait-text 100 \"h: go\" 240000\n" + Leave(way, dialog, true);
}

struct Exit {
    std::string name;
    std::string host;    // the host's steps from its lobby on
    std::string joiner;  // the joining player's steps from its lobby on
    bool hostLeaves;     // else the joining player leaves
    const char* told;    // the box the other machine shows
};

void PrintTo(const Exit& exit, std::ostream* out) { *out << exit.name; }

std::vector<Exit> Exits() {
    std::vector<Exit> exits;
    // Each way out of the leader choice and of the game options, on each machine. The host's
    // Escape in the leader choice, once a leader is the joiner's, used to close the host's choice
    // alone: the host went on to the game options, whose OK closed the joining copy of the choice
    // as if the host had confirmed it there, and the joining copy of the options then waited for
    // ever; the two machines held different assignments. The joining player's Escape in its copy
    // of the choice changed nothing (it had no way out); the host's Escape in the game options
    // went on into the battle with the options as they were, while the joining copy waited for an
    // OK that never came; the joining player's Escape in its copy of the options went on into the
    // battle with its own options, while the host's stood open.
    for (Way way : {Way::Escape, Way::CloseBox, Way::AltF4}) {
        const std::string how = WayName(way);
        exits.push_back({"Host" + how + "InTheLeaderChoice",
                         HostStartsAndGivesALeader() + Leave(way, kLeaderChoice, false) + BackAtTheMenu("h"),
                         ToldThenTheMenu("j", "Communications Error", 360000), true, kServerLeft});
        exits.push_back({"Joiner" + how + "InTheLeaderChoice",
                         HostStartsAndGivesALeader() + kHostSaysGo + ToldThenTheMenu("h", "Communications Error", 240000),
                         JoinerLeavesOnceTheHostIsThere(kLeaderChoice, way) + BackAtTheMenu("j"), false, kClientLeft});
        exits.push_back({"Host" + how + "InTheGameOptions",
                         HostIntoTheOptions() + Leave(way, "Game Options", false) + BackAtTheMenu("h"),
                         ToldThenTheMenu("j", "Communications Error", 360000), true, kServerLeft});
        exits.push_back({"Joiner" + how + "InTheGameOptions",
                         HostIntoTheOptions() + kHostSaysGo + ToldThenTheMenu("h", "Communications Error", 240000),
                         JoinerLeavesOnceTheHostIsThere("Game Options", way) + BackAtTheMenu("j"), false, kClientLeft});
    }
    // The host's Cancel or close box in the lobby, with the joining player in it.
    for (const auto& [how, leave] : {std::pair<std::string, std::string>{"Cancel", "click-control 2\n"},
                                     {"CloseBox", Leave(Way::CloseBox, kLobby, false)}}) {
        exits.push_back({"Host" + how + "InTheLobby", "wait-enabled 1 240000\n" + leave + BackAtTheMenu("h"),
                         ToldThenTheMenu("j", "Network Communications", 360000), true, kLobbyServerLeft});
    }
    // The joining player's Cancel or close box in the lobby, after a line that tells the host it
    // goes: the host's lobby waits on for players, without it (OK greyed again), until the host
    // leaves too. The joining player stays at its menu until the host has looked at its lobby, and
    // then some; the host, who leaves last, need not stay.
    for (const auto& [how, leave] : {std::pair<std::string, std::string>{"Cancel", "click-control 2\n"},
                                     {"CloseBox", Leave(Way::CloseBox, kLobby, false)}}) {
        exits.push_back({"Joiner" + how + "InTheLobby",
                         "wait-enabled 1 240000\nwindows hlobby1.txt\nwait-text 106 \"j: bye\" 120000\npause " +
                             std::to_string(kLobbyDropsMs) + "\nwindows hlobby2.txt\nscreenshot hlobby2.png\nclick-control 2\n" +
                             BackAtTheMenu("h", 0),
                         "wait-window \"" + std::string(kLobby) + "\" 240000\nclick-control 107\nkey B\nkey Y\nkey E\nclick-control 108\n"
                         "pause 1000\n" + leave + BackAtTheMenu("j", kLobbyDropsMs + kStayMs),
                         false, nullptr});
    }
    return exits;
}

// The host's lobby in a windows dump: whether its OK (start) is enabled.
bool LobbyMayStart(const std::string& windowsFile) {
    bool inLobby = false;
    for (const ShownWindow& w : ReadWindows(windowsFile)) {
        if (w.depth == 0) inLobby = w.text == kLobby;
        else if (inLobby && w.id == 1) return w.enabled;
    }
    return false;
}

class SetUpExit : public NetworkProgram {
protected:
    // Runs both machines' scripts to their ends; then the player who left is at the main menu
    // without a box, and the other was told (`told`) and is at the main menu too.
    void ExpectBothOutOfTheSetUp(bool hostLeaves, const char* told) {
        std::string hostErr, joinerErr;
        JoinBoth(hostErr, joinerErr);
        const Machine& leaver = hostLeaves ? host : joiner;
        const Machine& other = hostLeaves ? joiner : host;
        const std::string& leaverErr = hostLeaves ? hostErr : joinerErr;
        const std::string& otherErr = hostLeaves ? joinerErr : hostErr;
        const char* leaverPrefix = hostLeaves ? "h" : "j";
        const char* otherPrefix = hostLeaves ? "j" : "h";

        // The player who left sees no box, and is back at the main menu.
        EXPECT_TRUE(Boxes(leaverErr).empty()) << leaverErr;
        ExpectAtTheMenu(leaver.File(std::string(leaverPrefix) + "menu.txt"));
        if (!told) {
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
        EXPECT_NE(boxes[0].find(told), std::string::npos) << boxes[0];
        const std::string caption = std::string(told).substr(0, std::string(told).find(':'));
        bool shown = false;
        for (const ShownWindow& w : ReadWindows(other.File(std::string(otherPrefix) + "box.txt")))
            shown = shown || (w.depth == 0 && w.text == caption);
        EXPECT_TRUE(shown) << caption;
        ExpectAtTheMenu(other.File(std::string(otherPrefix) + "menu.txt"));
    }
};

class NetworkSetUpExit : public SetUpExit, public ::testing::WithParamInterface<Exit> {};

TEST_P(NetworkSetUpExit, BothMachinesEndInTheSameState) {
    const Exit& exit = GetParam();
    Write(host, HostToLobby() + exit.host);
    Write(joiner, JoinerToLobby() + exit.joiner);
    StartBoth(600);
    if (HasFatalFailure()) return;
    ExpectBothOutOfTheSetUp(exit.hostLeaves, exit.told);
}

INSTANTIATE_TEST_SUITE_P(Exits, NetworkSetUpExit, ::testing::ValuesIn(Exits()),
                         [](const ::testing::TestParamInfo<Exit>& row) { return row.param.name; });

// Both players leave the leader choice at once, one of them on a machine that stands still
// meanwhile (stopped, as a busy machine may): once the other player has said that his choice is up
// too, that machine's player says a word in the chat, gives the keys back to the choice and presses
// Escape a few seconds later; the machine is stopped as soon as the word is out, the other player,
// told by the word, leaves, and the stopped machine goes on only once its player's Escape is due
// and the other's leaving waits at its end of the link: it reads its Escape first (the script's
// key, due, is its first input), then the news, as a real key waiting in the display's queue is
// read. Each player left by his own
// Escape: neither machine shows a box, both are back at the main menu. Eight games, four with
// each machine stopped. (The stopped machine used to show "Communications Error" after its own
// Escape, in 7 of the 8 games: a joining machine "The server has left the game", the host "The
// last client has left the game".)
struct Stopped {
    bool host;  // else the joining machine stands still
    int game;
};
std::string Name(const Stopped& s) { return std::string(s.host ? "HostStopped" : "JoinerStopped") + std::to_string(s.game); }
void PrintTo(const Stopped& s, std::ostream* out) { *out << Name(s); }

class SetUpExitWhileStopped : public SetUpExit, public ::testing::WithParamInterface<Stopped> {};

TEST_P(SetUpExitWhileStopped, BothLeavingTheLeaderChoiceAtOnceSeeNoBox) {
    const bool hostStops = GetParam().host;
    // The stopped machine's Escape comes this long after its word, the other's this long after
    // reading it: the stop, taken as the word is out, comes well before either.
    constexpr int kOwnEscapeMs = 4000, kOtherEscapeMs = 2000;
    const std::string own = hostStops ? "h" : "j", other = hostStops ? "j" : "h";
    const auto sayInChat = [](const std::string& word) {
        return "click-client \"Player Chat\" 10 10\nclick-control 107\ntype \"" + word + "\"\nkey RETURN\n";
    };
    // The word is said once the other's choice is up too (it says so): the choice of a machine
    // stopped while the other's has yet to open could stop that one from opening.
    const std::string say = "wait-text 100 \"" + other + ": ready\" 240000\n" + sayInChat("go") + "click-client \"" +
                            kLeaderChoice + "\" 20 20\nwindows " + own + "go.txt\npause " + std::to_string(kOwnEscapeMs) +
                            "\nkey ESCAPE\n" + BackAtTheMenu(own);
    const std::string hear = sayInChat("ready") + "wait-text 100 \"" + own + ": go\" 240000\npause " +
                             std::to_string(kOtherEscapeMs) + "\nclick-client \"" + kLeaderChoice + "\" 20 20\nkey ESCAPE\n" +
                             BackAtTheMenu(other);
    Write(host, HostToLobby() + HostStartsAndGivesALeader() + (hostStops ? say : hear));
    Write(joiner, JoinerToLobby() + "wait-window \"" + kLeaderChoice + "\" 360000\n" + (hostStops ? hear : say));
    StartBoth(600);
    if (HasFatalFailure()) return;

    Machine& stopping = hostStops ? host : joiner;
    Machine& leaving = hostStops ? joiner : host;
    const bool said = WaitForFile(stopping.File(own + "go.txt"), 480);
    const auto saidAt = Clock::now();
    const pid_t stopped = said ? ProgramIn(stopping.dir) : 0;
    const pid_t joining = ProgramIn(joiner.dir);
    // The joining program's end of its link, and the host's end: their ports.
    TcpEnd joinerEnd, hostEnd;
    const bool linked = joining > 0 && TheJoinersLink(joining, port, joinerEnd, hostEnd);
    if (stopped > 0) ::kill(stopped, SIGSTOP);
    // Stopped before the other's leaving could reach it.
    TcpEnd stoppedEnd;
    const bool inTime = linked && !fs::exists(leaving.File(other + "menu.txt")) &&
                        TcpEndBetween(hostStops ? hostEnd.localPort : joinerEnd.localPort,
                                      hostStops ? hostEnd.remotePort : joinerEnd.remotePort, stoppedEnd) &&
                        stoppedEnd.state != kCloseWait;
    // The other leaves, and its leaving waits at the stopped machine's end of the link; the
    // stopped machine's Escape falls due.
    const bool otherLeft = stopped > 0 && WaitForFile(leaving.File(other + "menu.txt"), 240);
    const bool waiting = stopped > 0 && WaitUntil(120, [&] {
        return TcpEndBetween(stoppedEnd.localPort, stoppedEnd.remotePort, stoppedEnd) && stoppedEnd.state == kCloseWait;
    });
    while (Clock::now() - saidAt < std::chrono::milliseconds(kOwnEscapeMs + 500))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (stopped > 0) ::kill(stopped, SIGCONT);
    ASSERT_TRUE(said) << "the word was never said";
    ASSERT_GT(stopped, 0) << "the program to stop was not found";
    EXPECT_TRUE(linked) << "no link between the machines";
    EXPECT_TRUE(inTime) << "the machine was stopped too late: the other had left already";
    EXPECT_TRUE(otherLeft);
    EXPECT_TRUE(waiting) << "the other's leaving never reached the stopped machine";

    std::string hostErr, joinerErr;
    JoinBoth(hostErr, joinerErr);
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    EXPECT_TRUE(Boxes(joinerErr).empty()) << joinerErr;
    ExpectAtTheMenu(host.File("hmenu.txt"));
    ExpectAtTheMenu(joiner.File("jmenu.txt"));
}

INSTANTIATE_TEST_SUITE_P(EightGames, SetUpExitWhileStopped,
                         ::testing::Values(Stopped{true, 1}, Stopped{true, 2}, Stopped{true, 3}, Stopped{true, 4},
                                           Stopped{false, 1}, Stopped{false, 2}, Stopped{false, 3}, Stopped{false, 4}),
                         [](const ::testing::TestParamInfo<Stopped>& row) { return Name(row.param); });

// A saved network game's set-up: both machines first play into a battle, which the joining
// machine leaves by ending its program once the first leader's turn has begun and been autosaved;
// the host, told, keeps the battle in its autosave. Both then open their saves again and meet in
// the reconnecting lobby, which the host starts. (Nothing a script can see tells when the joining
// machine's autosave is written, nor whose leader comes first: it gives the battle a few seconds
// before it ends.)
class SavedSetUpExit : public SetUpExit {
protected:
    void PlayUntilTheJoinerVanishes() {
        constexpr const char* kBattle = "Brandy Station - Turn 1";
        Write(host, HostToLobby() + HostStartsAndChoosesLeaders() + "wait-window \"" + kBattle + "\" 180000\n"
                        "wait-window \"Communications Error\" 240000\nclick-control 1\n"
                        "wait-control 103 \"&Multiplayer\" 120000\nquit\n");
        Write(joiner, JoinerToLobby() + "wait-window \"" + kBattle + "\" 360000\npause 3000\nquit\n");
        StartBoth(400);
        if (HasFatalFailure()) return;
        std::string hostErr, joinerErr;
        JoinBoth(hostErr, joinerErr);
        for (const Machine* m : {&host, &joiner})
            ASSERT_TRUE(fs::exists(m->File("home/saves/Autontwk.Vh"))) << m->dir << ": no network autosave";
        port = FreePort();
        ASSERT_GT(port, 0);
    }
    static std::string HostIntoTheSavedLeaderChoice() {
        return LoadTheSavedGame() + "wait-window \"Reconnecting Other Players (Saved Game)\" 120000\nwindows lobby2.txt\n"
                                    "wait-enabled 1 180000\nclick-control 1\nwait-window \"" + std::string(kLeaderChoice) +
               "\" 240000\nwait-enabled 1 120000\n";
    }
    static std::string JoinerIntoTheSavedGame() {
        return LoadTheSavedGame() + "wait-window \"Locate Remote Game\" 120000\nkey RETURN\n";
    }
};

// The host's Escape in the saved game's leader choice ends the set-up on both machines.
TEST_F(SavedSetUpExit, HostEscapeInTheSavedLeaderChoice) {
    PlayUntilTheJoinerVanishes();
    if (HasFatalFailure()) return;
    Write(host, HostIntoTheSavedLeaderChoice() + "windows hchoice.txt\nkey ESCAPE\n" + BackAtTheMenu("h"));
    Write(joiner, JoinerIntoTheSavedGame() + ToldThenTheMenu("j", "Communications Error", 360000));
    StartBoth(600, "lobby2.txt");
    if (HasFatalFailure()) return;
    ExpectBothOutOfTheSetUp(true, kServerLeft);
}

} // namespace
} // namespace e2e
