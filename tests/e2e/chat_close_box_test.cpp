// The Player Chat's close box and Alt+F4 in a network battle, two copies of the real program
// headless with input scripts: on the host, a click on the chat's close box hides it and unticks
// Window > Show Chat (still offered), Show Chat brings it back, Alt+F4 in it hides it again and
// Ctrl+A brings it back; a line sent from it then still reaches the joining player, who leaves.
#include "tests/e2e/network_fixture.h"

#include <sstream>

namespace e2e {
namespace {

constexpr const char* kBattle = "Brandy Station - Turn 1";

// "Sho&w Chat" (241) as a "menus" dump lists it: false when absent.
bool ShowChatItem(const std::string& menus, bool& usable, bool& ticked) {
    std::istringstream lines(menus);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("241\t", 0) != 0) continue;
        usable = line.size() > 4 && line[4] == '1';
        ticked = line.size() > 6 && line[6] == '1';
        return true;
    }
    return false;
}

bool ChatShows(const std::string& windowsFile) {
    for (const ShownWindow& w : ReadWindows(windowsFile))
        if (w.depth == 0 && w.text == "Player Chat") return true;
    return false;
}

class ChatCloseBox : public NetworkProgram {};

TEST_F(ChatCloseBox, TheChatsCloseBoxAndAltF4HideItAndShowChatBringsItBack) {
    const std::string look = "pause 500\nmenus m%.txt\nwindows w%.txt\n";
    const auto at = [&](int n) {
        std::string s = look;
        for (std::size_t i; (i = s.find('%')) != std::string::npos;) s.replace(i, 1, std::to_string(n));
        return s;
    };
    Write(host, HostToLobby() + HostStartsAndChoosesLeaders() + "wait-window \"" + kBattle + "\" 180000\n" +
                    "wait-menu-enabled 241 240000\nwait-window \"Player Chat\" 60000\n" + at(1) + "screenshot chat.png\n" +
                    "click-caption \"Player Chat\" close\nwait-gone \"Player Chat\" 60000\n" + at(2) +
                    "menu 241\nwait-window \"Player Chat\" 60000\n" + at(3) +
                    "click-client \"Player Chat\" 10 10\nkey-down ALT\nkey F4\nkey-up ALT\nwait-gone \"Player Chat\" 60000\n" +
                    at(4) + "key-down CONTROL\nkey A\nkey-up CONTROL\nwait-window \"Player Chat\" 60000\n" + at(5) +
                    SayInChat("DONE", false) +
                    "wait-window \"Communications Error\" 240000\nclick-control 1\nwait-control 103 \"&Multiplayer\" 120000\nquit\n");
    Write(joiner, JoinerToLobby() + "wait-window \"" + kBattle + "\" 360000\nwait-text 100 \"h: done\" 360000\nquit\n");
    StartBoth(600);
    if (HasFatalFailure()) return;
    std::string hostErr, joinerErr;
    JoinBoth(hostErr, joinerErr);

    struct Look {
        int n;
        bool shows;
    } looks[] = {{1, true}, {2, false}, {3, true}, {4, false}, {5, true}};
    for (const Look& l : looks) {
        SCOPED_TRACE("look " + std::to_string(l.n));
        bool usable = false, ticked = false;
        const std::string menus = ReadAll(host.File("m" + std::to_string(l.n) + ".txt"));
        ASSERT_TRUE(ShowChatItem(menus, usable, ticked)) << menus;
        EXPECT_TRUE(usable) << "put away, not greyed";
        EXPECT_EQ(ticked, l.shows);
        EXPECT_EQ(ChatShows(host.File("w" + std::to_string(l.n) + ".txt")), l.shows);
        // The battle stays, and nothing asked to exit.
        EXPECT_FALSE(Shows(ReadWindows(host.File("w" + std::to_string(l.n) + ".txt")), "Varnhold"));
    }
    // The close box where people look for it: at the right end of the chat's caption.
    const std::vector<ShownWindow> first = ReadWindows(host.File("w1.txt"));
    const ShownWindow* chat = Find(first, "Player Chat");
    ASSERT_NE(chat, nullptr);
    platform::ScreenImage img;
    ASSERT_TRUE(platform::LoadPNG(host.File("chat.png"), img));
    const int left = chat->right - 1 - 2 - 16, top = chat->top + 1 + 3;
    EXPECT_EQ(img.At(left + 7, top + 6) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(img.At(left + 15, top + 13) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(img.At(left + 2, top + 11) & 0xFFFFFF, 0xC0C0C0u);
}

} // namespace
} // namespace e2e
