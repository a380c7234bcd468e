// The question "Choose New Owner for" in a network game of four whose host plays in a real window
// (SDL under an X server of the test's own, real X input by xdotool, X pictures by import); the
// three joiners run headless by their scripts. The question runs through the program's own loop
// (application-modal), where the battle's keys used to pass: Ctrl+Q and Ctrl+S are pressed over
// it by real keys. A player whose line the host has chosen leaves as the host presses OK: the
// leader goes only to a player the host chose, whichever of the two the host's program takes
// first.
#include "tests/e2e/x_network.h"

#include <regex>

namespace e2e {
namespace {

// The shortest battle, chosen on the scenario map: four leaders on the first side (boxes 501 on),
// five on the second (539 on). All but the first side's last go to "j", who leaves once the
// battle is up; that one goes to "l", whose script finishes its activations, so that the host
// owns no leader and is only asked. The boxes show the host first; their lists hold the players
// in the order they came in: h, j, k, l.
constexpr int kMapX = 159, kMapY = 118;
constexpr const char* kBattle = "Cedar Mountain - Turn 1";
constexpr const char* kQuestion = "Choose New Owner for ";
constexpr int kOwnerList = 101;
const std::vector<std::pair<int, int>> kBoxDowns = {{501, 1}, {502, 1}, {503, 1}, {504, 3}, {539, 1},
                                                    {540, 1}, {541, 1}, {542, 1}, {543, 1}};

// The joiners' scripts: each says "in" once in the lobby and notes it (in.txt); "j" leaves once
// the battle is up; "k" stays until it is ended; "l" finishes its leaders' activations as they
// come until the host has gone.
std::string InLobby() {
    return "wait-window \"Connecting Other Players\" 240000\nclick-control 107\nkey I\nkey N\nclick-control 108\n"
           "windows in.txt\nwait-window \"" + std::string(kBattle) + "\" 360000\n";
}
std::string FinishesUntilTheHostGoes() {
    std::string s;
    for (int i = 0; i < 12; ++i)
        s += "wait-menu-anew 224 900000 30000 1000 stop-caption \"Communications Error\" over\nmenu 224\n";
    return s + "wait-window \"Communications Error\" 900000\nlabel over\nclick-control 1\npause 1000\nquit\n";
}

// The lines of a commentary that say who was given a leader: each player's name.
std::vector<std::string> GivenTo(const std::string& commentary) {
    std::vector<std::string> players;
    // The line is bold: its markup comes before the name.
    static const std::regex given(R"((?:\\B)?([A-Za-z]+) has been given control of )");
    for (std::sregex_iterator i(commentary.begin(), commentary.end(), given), end; i != end; ++i) players.push_back((*i)[1]);
    return players;
}

class XNetworkOfFour : public XNetworkHost<NetworkProgram> {
protected:
    void SetUp() override {
        XNetworkHost::SetUp();
        if (HasFatalFailure()) return;
        AddMachine(second, "k");
        if (HasFatalFailure()) return;
        AddMachine(third, "l");
        mapX = kMapX;
        mapY = kMapY;
    }
    void TearDown() override {
        for (Machine* m : {&joiner, &second, &third})
            if (pid_t p = ProgramIn(m->dir); p > 0) ::kill(p, SIGKILL);
        second.Join();
        third.Join();
        XNetworkHost::TearDown();
    }
    void WriteJoiners() const {
        Write(joiner, JoinerToLobby(true, "", "J") + InLobby() + "pause 3000\nquit\n");
        Write(second, JoinerToLobby(true, "", "K") + InLobby() + "wait-window \"Never shown\" 900000\nquit\n");
        Write(third, JoinerToLobby(true, "", "L") + InLobby() + FinishesUntilTheHostGoes());
    }
    // The joiners one after another, each once the one before is in the lobby, so that the players
    // come in the same order in every run.
    bool StartJoiners(int seconds) {
        for (Machine* m : {&joiner, &second, &third}) {
            std::remove(m->File("in.txt").c_str());
            m->Start(JoinerEnvironment(), seconds);
            if (!WaitForFile(m->File("in.txt"), 300)) return false;
        }
        return true;
    }
    void JoinJoiners() {
        joiner.Join();
        second.Join();
        third.Join();
    }
    // The commentary the host kept in its network autosave (written at each activation), or "".
    std::string SavedCommentary() const {
        std::error_code ec;
        for (fs::directory_iterator it(host.dir + "/home/saves", ec), end; !ec && it != end; it.increment(ec))
            if (Lower(it->path().filename().string()) == "autontwk.vh") return ReadAll(it->path().string());
        return "";
    }
    void RemoveSavedGames() const {
        std::error_code ec;
        fs::remove_all(host.dir + "/home/saves", ec);
    }
    Machine second, third;
};

// Which of the two the test sends first: k's ending (SIGTERM) or the host's click on OK. The
// other follows at once; the host's program may still take them in either order (so far the one
// sent first has always come first).
enum class First { Leaving, Ok };

// The host, in a real window, is asked "Choose New Owner for" one of the leaders of "j", who has
// left. Ctrl+Q and Ctrl+S by real keys open nothing over the question (Ctrl+Q used to open "This
// will close the current battle" over it, which then held the host's clicks). The host clicks
// k's line, and "k" is ended as the host clicks OK: the leader goes to "k" if the host's program
// took the OK first (and the host is asked again, "k" having gone), or, if it took the leaving
// first, to nobody: k's line goes with the choice, no other line is chosen in its place, and OK
// waits (line 0, "h", used to be selected again, and the OK gave the leader to "h" unasked). The
// host then chooses "l". The commentary the host keeps (its network autosave; the commentary is
// the host's alone) tells of no leader given to a player the host did not choose.

class XNewOwner : public XNetworkOfFour, public ::testing::WithParamInterface<First> {};

TEST_P(XNewOwner, APlayerWhoLeavesAsTheHostConfirmsHisLineIsGivenNothingUnchosen) {
    Step("the headless run of the same story: places and pictures");
    Write(host, HeadlessHostToBattle(kMapX, kMapY, {"j: in", "k: in", "l: in"}, kBoxDowns, kBattle) +
                    "wait-menu-anew 224 600000 30000 1000 stop-caption \"Choose New Owner for\" asked\nquit 4\nlabel asked\n"
                    "pause 1000\nscreenshot asked.png\nclick-list 101 \"k\"\npause 500\nscreenshot k.png\nwindows asked.txt\n"
                    "wait-text 101 \"k has left the game\" 120000\npause 1000\nscreenshot gone.png\nwindows gone.txt\n"
                    "click-list 101 \"l\"\npause 500\nscreenshot l.png\nclick-control 1\n"
                    "wait-text 101 \"l has been given control of\" 120000\nwindows given.txt\nquit\n");
    WriteJoiners();
    host.Start(HostEnvironment(), 900);
    ASSERT_TRUE(WaitForFile(host.File("lobby.txt"), 240)) << ReadAll(host.File("err.txt"));
    ASSERT_TRUE(StartJoiners(900)) << ReadAll(joiner.File("err.txt")) << ReadAll(second.File("err.txt"));
    const bool askedHeadless = WaitForFile(host.File("asked.txt"), 600);
    if (pid_t k = ProgramIn(second.dir); k > 0) ::kill(k, askedHeadless ? SIGTERM : SIGKILL);
    host.Join();
    JoinJoiners();
    ASSERT_TRUE(askedHeadless) << ReadAll(host.File("err.txt"));
    ASSERT_EQ(host.status, 0) << ReadAll(host.File("err.txt"));

    ShownWindow question, list, ok;
    std::vector<ShownWindow> asked = ReadWindows(host.File("asked.txt"));
    ASSERT_TRUE(WindowIn(asked, kQuestion, 0, question) && WindowIn(asked, kQuestion, kOwnerList, list) &&
                WindowIn(asked, kQuestion, 1, ok))
        << ReadAll(host.File("asked.txt"));
    const Area listArea = AreaOf(list), okArea = AreaOf(ok), questionArea = AreaOf(question);
    const std::vector<std::pair<int, int>> rows = InkedRows(Headless("asked.png"), listArea);
    ASSERT_EQ(rows.size(), 3u) << "h, k and l";
    ASSERT_EQ(InkedRows(Headless("gone.png"), listArea).size(), 2u) << "h and l";
    const std::size_t navy = ActiveCaptionPixels(Headless("asked.png"), questionArea);
    ASSERT_GT(navy, static_cast<std::size_t>(questionArea.right - questionArea.left) * 4);
    // The pictures the X run is compared with are the program's own: what they must show is
    // checked here. Asked, h's line is chosen and OK is gold; once k's line went, none is chosen
    // (line 0 used to be chosen again) and OK is grey.
    const Area listInside{listArea.left + 3, listArea.top + 3, listArea.right - 4, listArea.bottom - 4};
    const std::size_t goldOk = GoldPixels(Headless("asked.png"), okArea);
    ASSERT_GT(NavyPixels(Headless("asked.png"), listInside), 200u);
    ASSERT_GT(goldOk, 400u);
    EXPECT_EQ(NavyPixels(Headless("gone.png"), listInside), 0u) << "another line was chosen when k's went (gone.png)";
    EXPECT_LT(GoldPixels(Headless("gone.png"), okArea), goldOk / 10) << "OK did not wait for a line chosen again (gone.png)";

    Step("the X run");
    RemoveSavedGames();
    port = FreePort();
    ASSERT_GT(port, 0);
    WriteJoiners();
    ASSERT_TRUE(XHostToBattle(HostEnvironment(), [&] { return StartJoiners(900); }, kBoxDowns));

    Step("the battle; waiting for the question");
    ASSERT_TRUE(WaitLike("asked.png", {listArea, okArea}, "x-asked.png")) << Read("x-err.txt");
    Step("Ctrl+Q and Ctrl+S over the question, then k's line");
    Keys("ctrl+q ctrl+s");
    Click(listArea.X(), (rows[1].first + rows[1].second) / 2);
    // The click is taken after the keys: once k's line shows chosen, the keys have been handled.
    // A box that took the activation from the question would hold the click: its caption going
    // grey ends the wait.
    const platform::ScreenImage kChosen = Headless("k.png");
    platform::ScreenImage afterKeys;
    WaitFor("x-k.png", kStepSeconds, [&](const platform::ScreenImage& img) {
        afterKeys = img;
        return ActiveCaptionPixels(img, questionArea) < navy * 9 / 10 ||
               std::min(Alike(img, kChosen, listArea), Alike(img, kChosen, okArea)) >= 0.97;
    });
    ASSERT_GE(ActiveCaptionPixels(afterKeys, questionArea), navy * 9 / 10) << "something opened over the question (x-k.png)";
    ASSERT_GE(Alike(afterKeys, kChosen, listArea), 0.97) << "k's line was not chosen by the click";
    EXPECT_GE(Alike(afterKeys, Headless("x-asked.png"), {questionArea.left, questionArea.top + 22, questionArea.right,
                                                          listArea.top}),
              0.97)
        << "the question changed under the keys";

    Step("k leaves as OK is clicked");
    const pid_t k = ProgramIn(second.dir);
    ASSERT_GT(k, 0) << "the program of k was not found";
    if (GetParam() == First::Leaving) ::kill(k, SIGTERM);
    Click(okArea.X(), okArea.Y());
    if (GetParam() == First::Ok) ::kill(k, SIGTERM);

    // Either the same question without k's line, none chosen and OK waiting, or the question again
    // (the leader given to k came back with his leaving), its lines h and l. Meanwhile no leader
    // may go to a player the host did not choose.
    bool waited = false, twoLines = false;
    std::string commentary;
    platform::ScreenImage after;
    const bool settled = WaitFor("x-after.png", kStepSeconds, [&](const platform::ScreenImage& img) {
        commentary = SavedCommentary();
        for (const std::string& p : GivenTo(commentary))
            if (p != "k") return true;
        if (commentary.find("\\B has been given control of") != std::string::npos) return true;
        twoLines = InkedRows(img, listArea).size() == 2 && ActiveCaptionPixels(img, questionArea) >= navy * 9 / 10;
        after = img;
        return twoLines;
    });
    for (const std::string& p : GivenTo(commentary)) EXPECT_EQ(p, "k") << "a leader went to a player the host did not choose\n" << commentary;
    EXPECT_EQ(commentary.find("\\B has been given control of"), std::string::npos) << "a leader went to nobody\n" << commentary;
    ASSERT_TRUE(settled && twoLines) << "no question with the lines of h and l\n" << commentary;
    // The lines of h and l with none chosen: the question still stands, and its OK is grey.
    waited = NavyPixels(after, listInside) == 0;
    // Otherwise the OK came first: the leader went to k (and the commentary says so) or, k leaving
    // while his machine took the leader up, to nobody; either way, k gone, the host is asked again.
    Step(waited ? "k's leaving came first: the question stands, nothing chosen"
                : std::string("the OK came first; k ") +
                      (commentary.find("k has been given control of") != std::string::npos ? "was given the leader"
                                                                                           : "left as he was given it") +
                      "; the host is asked again");
    if (waited) {
        EXPECT_LT(GoldPixels(after, okArea), goldOk / 10) << "OK does not wait for a line chosen again";
    }

    Step("the host chooses l");
    Click(listArea.X(), (rows[1].first + rows[1].second) / 2);
    ASSERT_TRUE(WaitLike("l.png", {listArea, okArea}, "x-l.png")) << "l's line was not chosen by the click";
    Click(okArea.X(), okArea.Y());
    const bool given = WaitFor("x-given.png", kStepSeconds, [&](const platform::ScreenImage&) {
        commentary = SavedCommentary();
        return commentary.find("l has been given control of") != std::string::npos;
    });
    EXPECT_TRUE(given) << "the leader was not given to l\n" << commentary;
    EXPECT_NE(commentary.find("k has left the game."), std::string::npos) << commentary;
    for (const std::string& p : GivenTo(commentary))
        EXPECT_TRUE(p == "l" || (p == "k" && !waited)) << p << " was given a leader the host did not give him\n" << commentary;
    EXPECT_EQ(commentary.find("\\B has been given control of"), std::string::npos) << "a leader went to nobody\n" << commentary;

    Step("the host leaves; l is told");
    ::kill(static_cast<pid_t>(std::stoi(programPid)), SIGTERM);
    EXPECT_NE(WaitProgramEnd(kEndingBound), -1) << Read("x-err.txt");
    JoinJoiners();
    EXPECT_EQ(third.status, 0) << ReadAll(third.File("err.txt"));
    EXPECT_EQ(ReadAll(third.File("err.txt")).find("input script"), std::string::npos) << ReadAll(third.File("err.txt"));
    Step("done");
}

INSTANTIATE_TEST_SUITE_P(Orders, XNewOwner, ::testing::Values(First::Leaving, First::Ok),
                         [](const ::testing::TestParamInfo<First>& order) {
                             return std::string(order.param == First::Leaving ? "LeavingSentFirst" : "OkSentFirst");
                         });

} // namespace
} // namespace e2e
