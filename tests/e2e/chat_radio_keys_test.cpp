// The Player Chat's recipient groups by the keys in a network battle, two copies of the real
// program headless with input scripts: on the host, a click checks "Hostile", then Up checks
// "Friendly", Down twice "Custom" and Down once more "Friendly" again (past the Help button nobody
// sees). What the person sees tells: the radio buttons whose picture changes, and the players'
// list, which selects the members of the group checked (Friendly the host, Hostile the joiner,
// Custom both). A line sent afterwards still reaches the joiner, who leaves.
#include "tests/e2e/network_fixture.h"

#include <map>

namespace e2e {
namespace {

constexpr const char* kBattle = "Brandy Station - Turn 1";
constexpr int kFriendly = 101, kPlayers = 102, kHostile = 105, kCustom = 106;

class ChatRadioKeys : public NetworkProgram {
protected:
    // Whether each of the first two rows of the players' list shows selected (the selection
    // colour across most of its width).
    static std::vector<bool> SelectedRows(const platform::ScreenImage& img, const ShownWindow& list) {
        std::vector<bool> rows;
        for (int row = 0; row < 2; ++row) {
            const int top = list.top + 2 + 13 * row;
            std::size_t navy = 0;
            for (int y = top; y < top + 13 && y < img.height; ++y)
                for (int x = list.left + 2; x < list.right - 2 && x < img.width; ++x)
                    navy += (img.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
            rows.push_back(navy > static_cast<std::size_t>(list.right - list.left) * 4);
        }
        return rows;
    }
};

TEST_F(ChatRadioKeys, TheArrowsCheckEveryGroupOfTheChatFriendlyToo) {
    const std::string look = "pause 500\nscreenshot k%.png\n";
    const auto at = [&](int n) {
        std::string s = look;
        s.replace(s.find('%'), 1, std::to_string(n));
        return s;
    };
    Write(host, HostToLobby() + HostStartsAndChoosesLeaders() + "wait-window \"" + kBattle + "\" 180000\n" +
                    "wait-menu-enabled 241 240000\nwait-window \"Player Chat\" 60000\n" +
                    "click-client \"Player Chat\" 10 10\nclick-control 105\n" + at(1) + "windows k1.txt\n" +
                    "key UP\n" + at(2) + "key DOWN\nkey DOWN\n" + at(3) + "key DOWN\n" + at(4) + SayInChat("DONE") +
                    "wait-window \"Communications Error\" 240000\nclick-control 1\nwait-control 103 \"&Multiplayer\" 120000\nquit\n");
    Write(joiner, JoinerToLobby() + "wait-window \"" + kBattle + "\" 360000\nwait-text 100 \"h: done\" 360000\nquit\n");
    StartBoth(600);
    if (HasFatalFailure()) return;
    std::string hostErr, joinerErr;
    JoinBoth(hostErr, joinerErr);

    // The chat's controls where they are on the screen.
    const std::vector<ShownWindow> windows = ReadWindows(host.File("k1.txt"));
    std::map<int, ShownWindow> chat;
    bool inChat = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) inChat = w.text == "Player Chat";
        else if (inChat && w.depth == 1) chat[w.id] = w;
    }
    for (int id : {kFriendly, kPlayers, kHostile, kCustom}) ASSERT_EQ(chat.count(id), 1u) << id;
    platform::ScreenImage shots[4];
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(platform::LoadPNG(host.File("k" + std::to_string(i + 1) + ".png"), shots[i])) << i;

    struct Step {
        const char* what;
        int shot;                     // the picture after the key
        std::vector<bool> selected;   // the host's row, the joiner's row
        std::vector<int> changed;     // the radios whose picture changed from the picture before
        int unchanged;                // the radio whose picture stayed
    } steps[] = {
        {"a click on Hostile", 0, {false, true}, {}, 0},
        {"Up: Friendly", 1, {true, false}, {kHostile, kFriendly}, kCustom},
        {"Down, Down: Custom", 2, {true, true}, {kFriendly, kCustom}, kHostile},
        {"Down past Help: Friendly", 3, {true, false}, {kCustom, kFriendly}, kHostile},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(SelectedRows(shots[s.shot], chat[kPlayers]), s.selected);
        if (s.shot == 0) continue;
        const platform::ScreenImage& before = shots[s.shot - 1];
        const platform::ScreenImage& after = shots[s.shot];
        for (int id : s.changed) {
            const ShownWindow& w = chat[id];
            EXPECT_GT(Differing(before, after, w.left, w.top, w.right, w.bottom), 10u) << "radio " << id << " looks as before";
        }
        const ShownWindow& same = chat[s.unchanged];
        EXPECT_EQ(Differing(before, after, same.left, same.top, same.right, same.bottom), 0u) << "radio " << s.unchanged;
    }
}

} // namespace
} // namespace e2e
