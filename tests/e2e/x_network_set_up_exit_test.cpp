// Both players leave the game options at once, one of them on a machine that stands still
// meanwhile (stopped, as a busy machine may): the joining player's program runs in a real window
// under an X server of the test's own, set up by real X clicks and keys (xdotool), while the host
// is the headless program driven by its script. The joining program is stopped; its player's
// Escape is sent by X and waits in the server's queue, the host's player leaves, and only then
// does the joining program go on, reading its player's Escape and the news of the host's leaving
// together. Each player left by his own Escape: neither machine shows a box, both are back at the
// main menu. (The joining machine used to show "The server has left the game" over its window
// after its own Escape, every time: the news, read just after the Escape had ended its dialog, was
// still taken as news of the game it had left.)
#include "tests/e2e/network_fixture.h"
#include "tests/e2e/x_session.h"

#include <csignal>

namespace e2e {
namespace {

const ShownWindow* TopLevel(const std::vector<ShownWindow>& windows, const std::string& caption) {
    for (const ShownWindow& w : windows)
        if (w.depth == 0 && w.text == caption) return &w;
    return nullptr;
}
const ShownWindow* Control(const std::vector<ShownWindow>& windows, const std::string& caption, int id) {
    bool in = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) in = w.text == caption;
        else if (in && w.id == id) return &w;
    }
    return nullptr;
}

// Which of the two stopped machine's readings arrives first in its queues: its player's Escape
// (sent while the host has yet to leave) or the news of the host's leaving.
struct Order {
    std::string name;
    bool escapeFirst;
};
void PrintTo(const Order& order, std::ostream* out) { *out << order.name; }

class XNetworkSetUpExit : public XSession<NetworkProgram>, public ::testing::WithParamInterface<Order> {
protected:
    void Key(const std::string& keys) const { X(std::string(VH_E2E_XDOTOOL) + " key --window " + window + " " + keys); }
    void Click(int x, int y) const {
        X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " click 1");
    }
    // Waits until the part of the window's X picture inside `area` (a window of a headless dump,
    // in the frame's pixels: the frame is maximised at the screen's corner) looks like the same
    // part of the headless picture `expected`.
    bool WaitForLike(const ShownWindow& area, const platform::ScreenImage& expected, const std::string& name,
                     double least = 0.97) const {
        const platform::ScreenImage want = Crop(expected, area.left, area.top, area.right, area.bottom);
        double best = 0;
        const bool met = WaitFor(window, name, 120, [&](const platform::ScreenImage& shot) {
            best = std::max(best, Likeness(Crop(shot, area.left, area.top, area.right, area.bottom), want));
            return best >= least;
        });
        if (!met) Step(name + ": the picture came no closer than " + std::to_string(best));
        return met;
    }

    std::string window;
};

TEST_P(XNetworkSetUpExit, BothLeavingTheGameOptionsAtOnceSeeNoBox) {
    const Order& order = GetParam();
    // The joining player's dialogs as the headless program shows them, for the X pictures to be
    // compared with and the places to click; in a home of their own (the name asked for is kept).
    const std::string ref = root + "/ref";
    fs::create_directories(ref + "/home");
    WriteFirstStartPreferences(ref + "/home", false);
    WriteScript(R"(wait-control 103 "&Multiplayer" 120000
windows ref-menu.txt
screenshot ref-menu.png
click-control 103
wait-window "Enter Your Name"
windows ref-name.txt
screenshot ref-name.png
key J
key RETURN
wait-window "Choose Connection Type"
windows ref-type.txt
screenshot ref-type.png
key RETURN
wait-window "Choose Game To Join"
windows ref-game.txt
screenshot ref-game.png
key DOWN
key RETURN
wait-window "Locate Remote Game"
windows ref-locate.txt
screenshot ref-locate.png
quit
)");
    Step("the headless run of the joining player's dialogs");
    ASSERT_EQ(Run("--headless --data data --script script.txt", JoinerEnvironment() + " VARNHOLD_HOME='" + ref + "/home'"), 0)
        << Read("err.txt");
    // The joining machine's data is installed in its home as a headless start installs it.
    WriteScript("quit\n");
    ASSERT_EQ(Run("--headless --data j/data --script script.txt", "VARNHOLD_HOME='" + joiner.dir + "/home'"), 0)
        << Read("err.txt");
    const std::vector<ShownWindow> menu = ReadWindows(File("ref-menu.txt"));
    const ShownWindow* menuDialog = nullptr;
    for (const ShownWindow& w : menu)
        if (w.depth == 0 && !menuDialog) menuDialog = &w;
    int multiplayerX = 0, multiplayerY = 0, exitX = 0, exitY = 0;
    ASSERT_TRUE(menuDialog && ControlCentre(menu, 103, multiplayerX, multiplayerY) && ControlCentre(menu, 2, exitX, exitY))
        << Read("ref-menu.txt");

    // The host, to its game options: it pictures them, then lists its windows, and waits for the joining
    // player's word in the chat; then its player leaves by Escape and stays at the main menu.
    Write(host, HostToLobby() + HostIntoTheOptions() + "screenshot hopts.png\nwindows hopts.txt\n"
                    "wait-text 100 \"j: go\" 240000\nclick-client \"Game Options\" 20 20\nkey ESCAPE\n" + BackAtTheMenu("h"));
    host.Start(HostEnvironment(), 600);

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    programHome = joiner.dir + "/home";
    programEnvironment = JoinerEnvironment();
    StartProgram();
    window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    Step("the joining program's window is up");

    // Its way into the host's game, as a person takes it: Multiplayer clicked (until the name is
    // asked for: a click before the menu is drawn does nothing), then the keys of each dialog once
    // it shows.
    const auto dialogOf = [&](const std::string& dump, const std::string& caption) {
        const std::vector<ShownWindow> shown = ReadWindows(File(dump));
        const ShownWindow* w = TopLevel(shown, caption);
        return w ? *w : ShownWindow{};
    };
    const ShownWindow name = dialogOf("ref-name.txt", "Enter Your Name");
    ASSERT_GT(name.right, name.left);
    bool asked = false;
    for (int attempt = 0; attempt < 30 && !asked; ++attempt) {
        Click(multiplayerX, multiplayerY);
        asked = WaitFor(window, "x-name.png", 6, [&](const platform::ScreenImage& shot) {
            return Likeness(Crop(shot, name.left, name.top, name.right, name.bottom),
                            Crop(Screenshot("ref-name.png"), name.left, name.top, name.right, name.bottom)) >= 0.97;
        });
    }
    ASSERT_TRUE(asked) << "no name asked for";
    Key("j Return");
    const ShownWindow type = dialogOf("ref-type.txt", "Choose Connection Type");
    ASSERT_TRUE(WaitForLike(type, Screenshot("ref-type.png"), "x-type.png"));
    Key("Return");
    const ShownWindow game = dialogOf("ref-game.txt", "Choose Game To Join");
    ASSERT_TRUE(WaitForLike(game, Screenshot("ref-game.png"), "x-game.png"));
    Key("Down Return");
    const ShownWindow locate = dialogOf("ref-locate.txt", "Locate Remote Game");
    ASSERT_TRUE(WaitForLike(locate, Screenshot("ref-locate.png"), "x-locate.png"));
    // The host's address is the one the environment gives: asked for once the host's lobby is open.
    ASSERT_TRUE(WaitForFile(host.File("lobby.txt"), 240)) << ReadAll(host.File("err.txt"));
    Key("Return");
    Step("the joining player is on his way into the host's lobby");

    // Both in the game options: the host has listed its windows, and the joining copy shows the
    // dialog as the host's does (but for the greyed choices, which only the host makes).
    ASSERT_TRUE(WaitForFile(host.File("hopts.txt"), 480)) << ReadAll(host.File("err.txt"));
    const std::vector<ShownWindow> hostOptions = ReadWindows(host.File("hopts.txt"));
    const ShownWindow* options = TopLevel(hostOptions, "Game Options");
    const ShownWindow* chatLine = Control(hostOptions, "Player Chat", 107);
    ASSERT_TRUE(options && chatLine) << ReadAll(host.File("hopts.txt"));
    ASSERT_TRUE(WaitForLike(*options, Screenshot("hopts.png"), "x-options.png", 0.95));
    Step("both machines are in the game options");

    // The host stands still while the joining player says a word in the chat, so that it can
    // act on it only once the joining program stands still too: the word is sent once it waits
    // to be read at the host's end of the link.
    const pid_t hosting = ProgramIn(host.dir);
    ASSERT_GT(hosting, 0);
    const pid_t joining = static_cast<pid_t>(std::stoi(programPid));
    TcpEnd joinerEnd, hostEnd;
    ASSERT_TRUE(TheJoinersLink(joining, port, joinerEnd, hostEnd)) << "no link between the machines";
    ASSERT_EQ(::kill(hosting, SIGSTOP), 0);
    // The chat's line, where the game options leave it uncovered.
    Click((std::max(chatLine->left, options->right) + chatLine->right) / 2, (chatLine->top + chatLine->bottom) / 2);
    X(std::string(VH_E2E_XDOTOOL) + " type --window " + window + " go");
    Key("Return");
    const bool said = WaitUntil(120, [&] { return TheJoinersLink(joining, port, joinerEnd, hostEnd) && hostEnd.toRead > 0; });
    // Back into the game options, whose caption shows them active again, so that the Escape is
    // theirs.
    Click(options->left + 20, options->top + 40);
    const bool active = WaitFor(window, "x-active.png", 120, [&](const platform::ScreenImage& shot) {
        int navy = 0;
        for (int x = options->left + 4; x < options->right - 24; ++x) navy += (shot.At(x, options->top + 6) & 0xFFFFFF) == 0x000080;
        return navy > (options->right - options->left) / 2;
    });
    ASSERT_EQ(::kill(joining, SIGSTOP), 0);
    if (order.escapeFirst) Key("Escape");
    ::kill(hosting, SIGCONT);
    // The host reads the word, leaves, and is back at its menu; its leaving reaches the joining
    // program's end of the link, where it waits to be read.
    const bool hostLeft = WaitForFile(host.File("hmenu.txt"), 240);
    const bool toldThere =
        WaitUntil(120, [&] { return TheJoinersLink(joining, port, joinerEnd, hostEnd) && joinerEnd.state == kCloseWait; });
    if (!order.escapeFirst) Key("Escape");
    ASSERT_EQ(::kill(joining, SIGCONT), 0);
    Step("the joining program goes on");
    EXPECT_TRUE(said) << "the joining player's word never reached the host";
    EXPECT_TRUE(active) << "the game options were not active again";
    EXPECT_TRUE(hostLeft) << ReadAll(host.File("err.txt"));
    EXPECT_TRUE(toldThere) << "the host's leaving never reached the joining machine";

    // The joining machine is back at its main menu with no box over it, and ends by its Exit:
    // a box standing would keep it from both.
    const bool atMenu = WaitForLike(*menuDialog, Screenshot("ref-menu.png"), "x-menu.png");
    EXPECT_TRUE(atMenu) << "the joining machine is not at its main menu (x-menu.png)";
    if (atMenu) {
        Click(exitX, exitY);
        EXPECT_EQ(WaitProgramEnd(120), 0) << Read("x-err.txt");
    }
    EXPECT_TRUE(Boxes(Read("x-err.txt")).empty()) << Read("x-err.txt");

    host.Join();
    const std::string hostErr = ReadAll(host.File("err.txt"));
    EXPECT_EQ(host.status, 0) << hostErr;
    EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    ExpectAtTheMenu(host.File("hmenu.txt"));
}

INSTANTIATE_TEST_SUITE_P(Orders, XNetworkSetUpExit,
                         ::testing::Values(Order{"EscapeSentBeforeTheHostLeaves", true}, Order{"EscapeSentAfterTheHostLeft", false}),
                         [](const ::testing::TestParamInfo<Order>& row) { return row.param.name; });

} // namespace
} // namespace e2e
