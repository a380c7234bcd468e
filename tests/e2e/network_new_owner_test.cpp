// The host of a network game of four chooses a new owner for a leader whose player left, and a
// second player leaves while the question stands: four `varnhold` processes meet over the host's
// session hub. Four, not three: a host left alone ends the game ("The last client has left the
// game."), and the question with it, so one player stays until the end.
#include "tests/e2e/network_fixture.h"

#include <csignal>

namespace e2e {
namespace {

// The shortest battle, chosen on the scenario map by a click into its box there: four leaders on
// the first side (boxes 501 on), five on the second (539 on). All but the first side's last go to
// "j", who leaves once the battle is up (the choice needs two players at least; the host keeps
// that one): the host is asked for a new owner of one of j's leaders at the first activation
// after, or after its own leader's, whichever the battle's draw begins with.
constexpr const char* kPickShortestBattle = "click-client \"Choose Scenario\" 159 118\n";
constexpr const char* kBattle = "Cedar Mountain - Turn 1";
constexpr const char* kQuestion = "Choose New Owner for ";
constexpr int kOwnerList = 101; // the list of the list-choice dialog
constexpr int kChatPlayers = 102;

std::string AllLeadersButOneToJ() {
    std::string s;
    for (const int id : {501, 502, 503, 539, 540, 541, 542, 543}) {
        const std::string box = std::to_string(id);
        s += "click-control " + box + "\nclick-list " + box + " \"j\"\nwait-control " + box + " \"j\" 10000\n";
    }
    return s;
}

// The host finishes its own leader's activations as they come, until it is asked for a new owner.
std::string HostUntilAsked() {
    const std::string wait = "wait-menu-anew 224 300000 30000 1000 stop-caption \"Choose New Owner for\" asked\n";
    std::string s;
    for (int i = 0; i < 3; ++i) s += wait + "menu 224\n";
    return s + wait + "quit 4\nlabel asked\n";
}

// The text of the commentary, as a window list shows it.
std::string CommentaryPane(const std::string& windowsFile) {
    bool in = false;
    for (const ShownWindow& w : ReadWindows(windowsFile)) {
        if (w.depth == 0) in = w.text == "Running Commentary";
        else if (in && w.cls == "RichEdit") return w.text;
    }
    return "<no commentary>";
}

// The list `id` of the window whose caption begins with `caption`, in a window list, and that
// caption in full.
bool ListOf(const std::string& windowsFile, const std::string& caption, int id, ShownWindow& list, std::string& full) {
    bool in = false;
    for (const ShownWindow& w : ReadWindows(windowsFile)) {
        if (w.depth == 0) {
            in = w.text.rfind(caption, 0) == 0;
            if (in) full = w.text;
        } else if (in && w.id == id) {
            list = w;
            return true;
        }
    }
    return false;
}

// The lines a list box shows in a picture: the bands of its rows with anything on them but the
// list's paper (the colour of its empty bottom), inside its frame.
int ShownLines(const platform::ScreenImage& picture, const ShownWindow& list) {
    const int left = list.left + 3, right = list.right - 3, top = list.top + 2, bottom = list.bottom - 3;
    if (left >= right || top >= bottom || right > picture.width || bottom > picture.height) return -1;
    const auto paper = picture.At(left, bottom - 1);
    int bands = 0;
    bool inBand = false;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x) ink = picture.At(x, y) != paper;
        if (ink && !inBand) ++bands;
        inBand = ink;
    }
    return bands;
}

class NetworkOfFour : public NetworkProgram {
protected:
    void SetUp() override {
        NetworkProgram::SetUp();
        if (HasFatalFailure()) return;
        AddMachine(second, "k");
        if (HasFatalFailure()) return;
        AddMachine(third, "l");
    }
    void TearDown() override {
        second.Join();
        third.Join();
        NetworkProgram::TearDown();
    }
    Machine second, third;
};

// "j" leaves once the battle is up; the host is asked "Choose New Owner for" one of his leaders,
// its list offering the players still in the game ("h", "k", "l"); "k" leaves while it stands.
// Over the question the host presses Ctrl+Q and Ctrl+S, which do nothing (Ctrl+Q used to open
// "This will close the current battle" over it, and no departure reached the host while that
// stood), and chooses k's line. The test ends "k" (as a desktop's logout does) once the host's
// question is listed. His line goes from the question's list at once, as from the chat's list of
// players, and the commentary tells of both leavings; it takes the host's choice with it: no
// other line is chosen for him, and his OK waits (line 0 used to be selected in its place, and
// the leader went to that player unasked). He then chooses "h", who is given the leader. (The
// list used to keep offering "k" until it was answered.)
TEST_F(NetworkOfFour, APlayerWhoLeavesWhileTheHostChoosesANewOwnerIsNoLongerOffered) {
    // Each joiner says a word in the lobby once it is in; the host starts once it has heard all
    // three.
    const std::string inLobby = "wait-window \"Connecting Other Players\" 240000\nclick-control 107\nkey I\nkey N\n"
                                "click-control 108\nwait-window \"" + std::string(kBattle) + "\" 360000\n";
    Write(host, HostToLobby(kPickShortestBattle) + "wait-text 106 \"j: in\" 300000\nwait-text 106 \"k: in\" 300000\n"
                "wait-text 106 \"l: in\" 300000\nwait-enabled 1 180000\nclick-control 1\n"
                "wait-window \"Select a Player to Control Each Leader\" 240000\n" + AllLeadersButOneToJ() +
                "windows leaders.txt\nclick-control 1\nwait-window \"Game Options\" 120000\nwait-enabled 1 120000\n"
                "click-control 1\nwait-window \"" + kBattle + "\" 180000\n" +
                // Over the question the keys of the battle's window do nothing: Ctrl+Q (close the
                // battle), Ctrl+S (save). The host then chooses k's line.
                // (The question is pictured before, and each list below with one line selected.)
                HostUntilAsked() + "key-down CONTROL\nkey Q\nkey S\nkey-up CONTROL\npause 1000\nscreenshot asked.png\n"
                "click-list 101 \"k\"\nwindows asked.txt\n"
                // The host looks again once the commentary tells of k's leaving, his OK pressed
                // meanwhile; then he chooses h, and confirms.
                "wait-text 101 \"k has left the game\" 120000\nclick-control 1\npause 1000\nwindows after.txt\n"
                "click-list 101 \"h\"\npause 500\nscreenshot after.png\nclick-control 1\n"
                "wait-text 101 \"h has been given control of\" 120000\npause 1000\n"
                "windows given.txt\nscreenshot given.png\nquit\n");
    Write(joiner, JoinerToLobby(true, "", "J") + inLobby + "pause 3000\nquit\n");
    Write(second, JoinerToLobby(true, "", "K") + inLobby + "wait-window \"Never shown\" 600000\nquit\n");
    Write(third, JoinerToLobby(true, "", "L") + inLobby +
                     "wait-window \"Communications Error\" 400000\nclick-control 1\npause 1000\nquit\n");
    StartBoth(600);
    if (HasFatalFailure()) return;
    second.Start(JoinerEnvironment(), 600);
    third.Start(JoinerEnvironment(), 600);

    // "k" leaves once the host's question stands.
    bool asked = WaitForFile(host.File("asked.txt"), 540);
    pid_t k = asked ? ProgramIn(second.dir) : 0;
    if (k > 0) ::kill(k, SIGTERM);
    else if (pid_t any = ProgramIn(second.dir); any > 0) ::kill(any, SIGKILL);
    std::string hostErr, joinerErr;
    JoinBoth(hostErr, joinerErr);
    second.Join();
    third.Join();
    ASSERT_TRUE(asked) << "the host was not asked for a new owner\n" << hostErr;
    ASSERT_GT(k, 0) << "the program of k was not found";

    // The host's question and its chat, pictured as the question came and once "k" had gone.
    ShownWindow before, after, chatBefore, chatAfter;
    std::string captionBefore, captionAfter, chat;
    ASSERT_TRUE(ListOf(host.File("asked.txt"), kQuestion, kOwnerList, before, captionBefore)) << ReadAll(host.File("asked.txt"));
    ASSERT_TRUE(ListOf(host.File("after.txt"), kQuestion, kOwnerList, after, captionAfter)) << ReadAll(host.File("after.txt"));
    ASSERT_TRUE(ListOf(host.File("asked.txt"), "Player Chat", kChatPlayers, chatBefore, chat));
    ASSERT_TRUE(ListOf(host.File("after.txt"), "Player Chat", kChatPlayers, chatAfter, chat));
    EXPECT_EQ(captionAfter, captionBefore) << "the question was asked again, not kept";
    // The keys over the question opened nothing of the battle's window (no box, no save).
    for (const ShownWindow& w : ReadWindows(host.File("asked.txt")))
        if (w.depth == 0) EXPECT_EQ(w.text.find("Save"), std::string::npos) << w.text;
    // k's line took the choice with it: OK waits for the host's.
    bool okWaits = false;
    bool inQuestion = false;
    for (const ShownWindow& w : ReadWindows(host.File("after.txt"))) {
        if (w.depth == 0) inQuestion = w.text.rfind(kQuestion, 0) == 0;
        else if (inQuestion && w.id == 1) okWaits = !w.enabled;
    }
    EXPECT_TRUE(okWaits) << "another line was chosen for the host when k's went";
    platform::ScreenImage askedPicture, afterPicture;
    ASSERT_TRUE(platform::LoadPNG(host.File("asked.png"), askedPicture));
    ASSERT_TRUE(platform::LoadPNG(host.File("after.png"), afterPicture));
    EXPECT_EQ(ShownLines(askedPicture, before), 3) << "h, k and l";
    EXPECT_EQ(ShownLines(afterPicture, after), 2) << "the dialog still offers the player who left";
    EXPECT_EQ(ShownLines(askedPicture, chatBefore), 3) << "the chat's players: h, k and l";
    EXPECT_EQ(ShownLines(afterPicture, chatAfter), 2) << "the chat still lists the player who left";
    const std::string commentary = CommentaryPane(host.File("given.txt"));
    EXPECT_NE(commentary.find("j has left the game."), std::string::npos) << commentary;
    EXPECT_NE(commentary.find("k has left the game."), std::string::npos) << commentary;
    const std::string leader = captionBefore.substr(std::string(kQuestion).size());
    EXPECT_NE(commentary.find("h has been given control of " + leader), std::string::npos) << commentary;
    EXPECT_EQ(commentary.find("k has been given"), std::string::npos) << commentary;
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
}

} // namespace
} // namespace e2e
