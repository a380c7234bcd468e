// The real program, headless, hosting a network game: the scenario and variant dialogs that the
// lobby's Choose... opens give the input back to the lobby when they close, and the main window
// beneath stays disabled while the lobby runs, so its menu does not open under it.
#include "tests/e2e/network_fixture.h"

namespace e2e {
namespace {

class LobbyDialogs : public NetworkProgram {
protected:
    // Pixels of a row of a picture in the caption colour of the active window (navy).
    static int ActiveCaptionPixels(const platform::ScreenImage& img, const ShownWindow& w) {
        int n = 0;
        const int y = w.top + 8;
        for (int x = w.left + 2; x < w.right - 2 && x < img.width; ++x) n += (img.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
        return n;
    }
    static std::size_t Differing(const platform::ScreenImage& a, const platform::ScreenImage& b) {
        std::size_t n = 0;
        for (int y = 0; y < std::min(a.height, b.height); ++y)
            for (int x = 0; x < std::min(a.width, b.width); ++x) n += a.At(x, y) != b.At(x, y) ? 1 : 0;
        return n;
    }
};

TEST_F(LobbyDialogs, AfterChooseTheLobbyHasTheInputAndTheMainWindowsMenuStaysShut) {
    // Into the lobby, where Choose... opened the scenario choice and its OK the variant choice,
    // both closed again. Then the main window's Game menu is clicked, and asked for with Alt+G.
    Write(host, HostToLobby() + R"(pause 500
screenshot 1-lobby.png
windows 1-lobby.txt
click-menu "Varnhold" "&Game"
pause 500
screenshot 2-game-clicked.png
windows 2-game-clicked.txt
key-down ALT
key G
key-up ALT
pause 500
screenshot 3-alt-g.png
windows 3-alt-g.txt
quit
)");
    host.Start(HostEnvironment(), 300);
    host.Join();
    const std::string err = ReadAll(host.File("err.txt"));
    ASSERT_EQ(host.status, 0) << err;
    EXPECT_EQ(err.find("input script"), std::string::npos) << err;

    for (const char* file : {"1-lobby.txt", "2-game-clicked.txt", "3-alt-g.txt"}) {
        SCOPED_TRACE(file);
        const std::vector<ShownWindow> windows = ReadWindows(host.File(file));
        const ShownWindow* frame = nullptr;
        for (const ShownWindow& w : windows)
            if (w.depth == 0 && w.cls == "GenericMDI") frame = &w;
        const ShownWindow* lobby = Find(windows, "Connecting Other Players");
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(lobby, nullptr) << "the lobby is still up";
        EXPECT_FALSE(frame->enabled) << "the main window stays disabled under the lobby";
        EXPECT_TRUE(lobby->enabled);
        EXPECT_EQ(Find(windows, "Choose Scenario"), nullptr);
        EXPECT_EQ(Find(windows, "Choose Variant"), nullptr);
    }

    const platform::ScreenImage lobbyShown = Screenshot("1-lobby.png");
    const platform::ScreenImage clicked = Screenshot("2-game-clicked.png");
    const platform::ScreenImage altG = Screenshot("3-alt-g.png");
    ASSERT_GT(lobbyShown.width, 0);
    // The lobby is the active window again: its caption is drawn in the active colours.
    const std::vector<ShownWindow> shownFirst = ReadWindows(host.File("1-lobby.txt"));
    const ShownWindow* lobby = Find(shownFirst, "Connecting Other Players");
    ASSERT_NE(lobby, nullptr);
    EXPECT_GT(ActiveCaptionPixels(lobbyShown, *lobby), (lobby->right - lobby->left) / 3);
    // Neither the click on the menu bar nor Alt+G opened a menu: the screen is as it was.
    EXPECT_LT(Differing(lobbyShown, clicked), 200u);
    EXPECT_LT(Differing(lobbyShown, altG), 200u);
}

} // namespace
} // namespace e2e
