#pragma once
// A battle's first activation, for the tests that play it with the mouse: both sides the
// person's, so nothing moves by itself. Which leader acts first is the battle's own random draw,
// so a first headless run saves the battle at that moment ("MID") and, with a group move, shows
// where the leader stands (his hex outlined) and the hexes his group may reach (lit); the test
// reads both from the pictures.
#include "tests/e2e/e2e_fixture.h"

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The map area of the 1024 x 768 screen: below the toolbar, left of the overview, above the
// status bar.
constexpr int kMapTop = 72, kMapBottom = 724, kMapRight = 870;

// The same over the map area.
inline std::size_t DifferingBlocksOf(const platform::ScreenImage& a, const platform::ScreenImage& b, std::size_t& blocks) {
    return DifferingBlocks(a, b, 0, kMapTop, kMapRight, kMapBottom, blocks);
}

// Once the battle is saved at a leader's activation: the view (0-saved.png), then the same view
// with the leader's group move shown (0-reach.png), and the program left.
inline const char* const kSavedViewAndReach = R"(pause 2000
screenshot 0-saved.png
menu 212
wait-window "Group Move"
click-control 1
wait-gone "Group Move"
pause 3000
screenshot 0-reach.png
quit
)";

class FirstActivation : public RealProgram {
protected:
    // On the map of the battle saved at the activation: the view centred on the active leader
    // (1-leader.png), the leader clicked (2-selected.png) and moved by a click on a hex he may
    // reach (3-moved.png, once Finish Leader is enabled again).
    static std::string LeaderMovedByClicks(int leaderX, int leaderY, int targetX, int targetY) {
        return "wait-menu-enabled 209 120000\nmenu 209\npause 3000\nscreenshot 1-leader.png\nclick " + std::to_string(leaderX) +
               " " + std::to_string(leaderY) + "\npause 2000\nscreenshot 2-selected.png\nclick " + std::to_string(targetX) + " " +
               std::to_string(targetY) + "\npause 1000\nwait-menu-enabled 224 120000\npause 2000\nscreenshot 3-moved.png\n";
    }

    // After LeaderMovedByClicks in the battle saved at the activation: the reopened battle showed
    // the view that was saved (0-saved.png against 1-leader.png), the click on the leader outlined
    // his hex, and the click on the lit hex moved him there: the outline went with him.
    void ExpectSavedViewAndLeaderMoved(int leaderX, int leaderY, int targetX, int targetY) {
        const platform::ScreenImage saved = Screenshot("0-saved.png");
        const platform::ScreenImage before = Screenshot("1-leader.png");
        const platform::ScreenImage selected = Screenshot("2-selected.png");
        const platform::ScreenImage moved = Screenshot("3-moved.png");
        ASSERT_GT(before.width, 0);
        ASSERT_EQ(saved.width, before.width);
        ASSERT_EQ(selected.width, before.width);
        ASSERT_EQ(moved.width, before.width);
        std::size_t blocks = 0;
        const std::size_t changed = DifferingBlocksOf(saved, before, blocks);
        EXPECT_LT(changed, blocks / 10) << changed << " of " << blocks;
        EXPECT_GT(OutlinePixels(selected, leaderX - 70, leaderY - 35, leaderX + 70, leaderY + 35), 150u);
        int nowX = 0, nowY = 0;
        ASSERT_TRUE(OutlineMiddle(moved, 0, kMapTop, kMapRight, kMapBottom, nowX, nowY));
        EXPECT_LT(std::abs(nowX - targetX), 70) << nowX << "," << nowY;
        EXPECT_LT(std::abs(nowY - targetY), 40) << nowX << "," << nowY;
    }

    // Runs the first activation headless and answers, in screen pixels, the middle of the
    // leader's hex and a point well inside a lit hex beyond the hexes next to his. Leaves
    // 0-saved.png (the view as saved) and 0-reach.png (the group move shown).
    void SaveFirstActivation(int& leaderX, int& leaderY, int& targetX, int& targetY) {
        WriteScript(kBothSidesOpen + kSaveAsMid + kSavedViewAndReach);
        const int status = Run("--headless --data data --script script.txt", "", 300);
        ASSERT_EQ(status, 0) << Read("err.txt");
        ASSERT_EQ(Read("err.txt"), "");
        LeaderAndReach("0-saved.png", "0-reach.png", leaderX, leaderY, targetX, targetY);
    }

    // From a picture of the view and one of the same view with a group move shown, in screen
    // pixels: the middle of the leader's hex and a point well inside a lit hex beyond the hexes
    // next to his.
    void LeaderAndReach(const std::string& viewShot, const std::string& reachShot, int& leaderX, int& leaderY,
                        int& targetX, int& targetY) {
        const platform::ScreenImage saved = Screenshot(viewShot);
        const platform::ScreenImage reach = Screenshot(reachShot);
        ASSERT_GT(saved.width, 0);
        ASSERT_EQ(reach.width, saved.width);
        const int top = kMapTop, bottom = kMapBottom, right = kMapRight;
        ASSERT_TRUE(OutlineMiddle(reach, 0, top, right, bottom, leaderX, leaderY)) << "no leader outlined";
        // A lit hex: a point whose whole neighbourhood was redrawn brighter, beyond the hexes next to
        // the leader's, so that he walks through one on his way; the nearest such point.
        targetX = -1;
        targetY = -1;
        long best = -1;
        for (int y = top + 12; y < bottom - 12; y += 4)
            for (int x = 12; x < right - 12; x += 4) {
                const long dx = x - leaderX, dy = y - leaderY, d = dx * dx + dy * dy;
                if (d < 180L * 180L || (best >= 0 && d >= best)) continue;
                bool lit = true;
                for (int v = -10; v <= 10 && lit; v += 2)
                    for (int u = -10; u <= 10 && lit; u += 2) {
                        const std::uint32_t a = saved.At(x + u, y + v), b = reach.At(x + u, y + v);
                        int up = 0;
                        for (int k = 0; k < 3; ++k) up += static_cast<int>((b >> (8 * k)) & 0xFF) - static_cast<int>((a >> (8 * k)) & 0xFF);
                        lit = up > 12 && OutlinePixels(reach, x + u, y + v, x + u + 1, y + v + 1) == 0;
                    }
                if (lit) {
                    best = d;
                    targetX = x;
                    targetY = y;
                }
            }
        ASSERT_GE(targetX, 0) << "no lit hex beside the leader at " << leaderX << "," << leaderY;
    }
};

} // namespace e2e
