// The close boxes and the close keys of a battle's windows in the real program, headless with an
// input script that clicks where the buttons are drawn and presses the keys a person presses:
// - the Running Commentary's close box hides it and unticks Show Commentary, Ctrl+C brings it back
//   with its text, and Alt+F4 in it hides it again; the battle goes on, nothing asks to exit;
// - the map window, maximised as a battle opens it, has its minimise, restore and close buttons at
//   the right end of the frame's menu bar: minimised it shows as a bar along the bottom of the
//   frame's client area and comes back maximised from the bar's restore button; its close box
//   closes it (the frame's own menu returns) and the toolbar's Open Map brings a new one, which
//   Ctrl+F4 closes again; Alt+F4 then asks, as the frame's close does, whether to exit, and Cancel
//   keeps the battle; the frame's own close box asks the same.
// What shows is read from the pictures, the window lists and the menu lists.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <sstream>

namespace e2e {
namespace {

// The toolbar's Open Map button: just before the overview and hex-grid toggles, which stand just
// before Reverse View (each button 24 pixels wide).
constexpr int kOpenMapX = kReverseViewX - 3 * 24;

// A menu item as a "menus" dump lists it: whether it is there, usable and ticked.
struct MenuItemState {
    bool listed = false, usable = false, ticked = false;
};
MenuItemState MenuItemIn(const std::string& menus, int id) {
    std::istringstream lines(menus);
    std::string line;
    const std::string prefix = std::to_string(id) + "\t";
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::size_t at = prefix.size();
        return MenuItemState{true, line.size() > at && line[at] == '1', line.size() > at + 2 && line[at + 2] == '1'};
    }
    return {};
}

// The first window of a list with that caption and class, or null.
const ShownWindow* Shown(const std::vector<ShownWindow>& windows, const std::string& text, const std::string& cls = "") {
    for (const ShownWindow& w : windows)
        if (w.text == text && (cls.empty() || w.cls == cls)) return &w;
    return nullptr;
}

// Whether a picture shows a close box in the rectangle (screen pixels): a grey face with the black
// strokes of an X crossing in its middle, a black bottom-right edge and a light top-left one.
bool ShowsCloseBox(const platform::ScreenImage& img, int left, int top) {
    const auto at = [&](int x, int y) { return img.At(left + x, top + y) & 0xFFFFFF; };
    return at(15, 13) == 0x000000 && at(1, 1) == 0xFFFFFF && at(2, 11) == 0xC0C0C0 && at(7, 6) == 0x000000 &&
           at(4, 3) == 0x000000 && at(11, 3) == 0x000000 && at(4, 9) == 0x000000 && at(11, 9) == 0x000000 &&
           at(7, 3) == 0xC0C0C0;
}

class CloseBoxes : public RealProgram {};

TEST_F(CloseBoxes, TheCommentarysCloseBoxAndAltF4HideItAndCtrlCBringsItBack) {
    WriteScript(BattleOpening()
                    .BothSidesThePersons()
                    .Then(R"(wait-window "Running Commentary"
pause 1500
screenshot 1-shown.png
windows 1-shown.txt
menus 1-menus.txt
click-caption "Running Commentary" close
wait-gone "Running Commentary"
pause 500
screenshot 2-closed.png
windows 2-closed.txt
menus 2-menus.txt
key-down CONTROL
key C
key-up CONTROL
wait-window "Running Commentary"
pause 500
windows 3-back.txt
menus 3-menus.txt
click-client "Running Commentary" 40 40
key-down ALT
key F4
key-up ALT
wait-gone "Running Commentary"
pause 1000
windows 4-gone.txt
menus 4-menus.txt
quit
)")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    const std::vector<ShownWindow> shown = ReadWindows(File("1-shown.txt"));
    const ShownWindow* commentary = Shown(shown, "Running Commentary");
    ASSERT_NE(commentary, nullptr);
    // The close box at the right end of its caption, inside its sizing frame.
    const platform::ScreenImage picture = Screenshot("1-shown.png");
    ASSERT_GT(picture.width, 0);
    EXPECT_TRUE(ShowsCloseBox(picture, commentary->right - 4 - 2 - 16, commentary->top + 4 + 3)) << "no close box drawn";
    const std::uint32_t caption = picture.At(commentary->right - 4 - 2 - 16 - 2, commentary->top + 4 + 10) & 0xFFFFFF;
    EXPECT_TRUE(caption == 0x000080 || caption == 0x808080) << std::hex << caption;
    EXPECT_TRUE(MenuItemIn(Read("1-menus.txt"), 239).ticked);
    const std::string text = CommentaryText(shown);
    ASSERT_NE(text, "(no commentary shown)");

    // Closed: gone from the screen, Show Commentary unticked but offered; the battle goes on.
    EXPECT_EQ(Shown(ReadWindows(File("2-closed.txt")), "Running Commentary"), nullptr);
    const MenuItemState closed = MenuItemIn(Read("2-menus.txt"), 239);
    EXPECT_TRUE(closed.listed && closed.usable);
    EXPECT_FALSE(closed.ticked);
    EXPECT_EQ(FrameCaption(ReadWindows(File("2-closed.txt"))), "Brandy Station - Turn 1");
    const platform::ScreenImage gone = Screenshot("2-closed.png");
    ASSERT_EQ(gone.width, picture.width);
    EXPECT_FALSE(ShowsCloseBox(gone, commentary->right - 4 - 2 - 16, commentary->top + 4 + 3));

    // Ctrl+C: back, ticked, with its text.
    const std::vector<ShownWindow> back = ReadWindows(File("3-back.txt"));
    EXPECT_NE(Shown(back, "Running Commentary"), nullptr);
    EXPECT_TRUE(MenuItemIn(Read("3-menus.txt"), 239).ticked);
    EXPECT_EQ(CommentaryText(back).rfind(text, 0), 0u) << CommentaryText(back);

    // Alt+F4 in it: hidden again, unticked; no question about exiting, the battle still up.
    const std::vector<ShownWindow> after = ReadWindows(File("4-gone.txt"));
    EXPECT_EQ(Shown(after, "Running Commentary"), nullptr);
    EXPECT_EQ(Shown(after, "Varnhold"), nullptr);
    EXPECT_EQ(FrameCaption(after), "Brandy Station - Turn 1");
    const MenuItemState hidden = MenuItemIn(Read("4-menus.txt"), 239);
    EXPECT_TRUE(hidden.usable);
    EXPECT_FALSE(hidden.ticked);
}

TEST_F(CloseBoxes, TheMapWindowsButtonsStandInTheMenuBarAndCtrlF4AndAltF4CloseAsPeopleExpect) {
    const std::string openMap = "click " + std::to_string(kOpenMapX) + " " + std::to_string(kToolbarY) + "\n";
    WriteScript(BattleOpening()
                    .BothSidesThePersons()
                    .Then(R"(pause 1500
screenshot 1-map.png
windows 1-map.txt
click-caption "Landscape View" minimize
pause 1000
screenshot 2-minimised.png
windows 2-minimised.txt
click-caption "Landscape View" restore
pause 1000
windows 3-restored.txt
click-caption "Landscape View" close
wait-no-window "Landscape View"
pause 1500
windows 4-closed.txt
menus 4-menus.txt
)" + openMap + R"(wait-control 3000 "Landscape View"
pause 2000
windows 5-reopened.txt
menus 5-menus.txt
key-down CONTROL
key F4
key-up CONTROL
wait-no-window "Landscape View"
pause 1500
windows 6-ctrl-f4.txt
key-down ALT
key F4
key-up ALT
wait-window "Varnhold"
windows 7-question.txt
screenshot 7-question.png
click-control 2
wait-gone "Varnhold"
pause 500
windows 8-kept.txt
click-caption "Brandy Station - Turn 1" close
wait-window "Varnhold"
windows 9-question.txt
click-control 2
wait-gone "Varnhold"
pause 500
windows 10-kept.txt
quit
)")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    // Maximised: the map covers the frame's client area, its buttons at the menu bar's right end.
    const std::vector<ShownWindow> first = ReadWindows(File("1-map.txt"));
    const ShownWindow* map = Shown(first, "Landscape View");
    const ShownWindow* client = Shown(first, "", "SUPERMDI");
    ASSERT_NE(map, nullptr);
    ASSERT_NE(client, nullptr);
    EXPECT_LE(map->top, client->top);
    const ShownWindow* frame = Shown(first, "Brandy Station - Turn 1", "GenericMDI");
    ASSERT_NE(frame, nullptr);
    const platform::ScreenImage maximised = Screenshot("1-map.png");
    ASSERT_GT(maximised.width, 0);
    // The menu bar lies above the frame's client area, its right end inside the frame's border.
    const int barRight = frame->right - 4;
    const int barTop = frame->top + 4 + 20;
    EXPECT_TRUE(ShowsCloseBox(maximised, barRight - 2 - 16, barTop + 2)) << "no close box in the menu bar";

    // Minimised: a bar at the bottom left of the client area, the map no longer over it.
    const std::vector<ShownWindow> minimisedWindows = ReadWindows(File("2-minimised.txt"));
    const ShownWindow* bar = Shown(minimisedWindows, "Landscape View");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->left, client->left);
    EXPECT_EQ(bar->bottom, client->bottom);
    EXPECT_EQ(bar->right - bar->left, 160);
    const platform::ScreenImage minimised = Screenshot("2-minimised.png");
    EXPECT_FALSE(ShowsCloseBox(minimised, barRight - 2 - 16, barTop + 2)) << "the menu bar's buttons stayed";
    EXPECT_TRUE(ShowsCloseBox(minimised, bar->right - 4 - 2 - 16, bar->top + 4 + 3)) << "the bar has no close box";

    // Restored from the bar: maximised again.
    const std::vector<ShownWindow> restoredWindows = ReadWindows(File("3-restored.txt"));
    const ShownWindow* restored = Shown(restoredWindows, "Landscape View");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->left, map->left);
    EXPECT_EQ(restored->top, map->top);
    EXPECT_EQ(restored->right, map->right);

    // Closed: no map window; the frame's own menu (Exit and About) is back; the battle goes on.
    const std::vector<ShownWindow> closed = ReadWindows(File("4-closed.txt"));
    EXPECT_EQ(Shown(closed, "Landscape View"), nullptr);
    EXPECT_EQ(FrameCaption(closed), "Brandy Station - Turn 1");
    EXPECT_TRUE(MenuItemIn(Read("4-menus.txt"), 101).listed);
    EXPECT_FALSE(MenuItemIn(Read("4-menus.txt"), 224).listed);

    // Open Map: a new map window, and the map's menu with it; Ctrl+F4 closes it.
    EXPECT_NE(Shown(ReadWindows(File("5-reopened.txt")), "Landscape View"), nullptr) << "Open Map opened no map";
    EXPECT_TRUE(MenuItemIn(Read("5-menus.txt"), 224).listed);
    EXPECT_EQ(Shown(ReadWindows(File("6-ctrl-f4.txt")), "Landscape View"), nullptr) << "Ctrl+F4 left the map open";

    // Alt+F4 asks whether to exit (the frame's own question, OK and Cancel, over the frame it
    // holds); Cancel keeps the battle.
    const std::vector<ShownWindow> question = ReadWindows(File("7-question.txt"));
    ASSERT_FALSE(question.empty());
    EXPECT_EQ(question[0].text, "Varnhold");
    EXPECT_NE(Shown(question, "OK", "Button"), nullptr);
    EXPECT_NE(Shown(question, "Cancel", "Button"), nullptr);
    const ShownWindow* held = Shown(question, "Brandy Station - Turn 1", "GenericMDI");
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->enabled);
    EXPECT_EQ(FrameCaption(ReadWindows(File("8-kept.txt"))), "Brandy Station - Turn 1");
    // The frame's own close box asks the same.
    const std::vector<ShownWindow> again = ReadWindows(File("9-question.txt"));
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].text, "Varnhold");
    EXPECT_NE(Shown(again, "Cancel", "Button"), nullptr);
    EXPECT_EQ(FrameCaption(ReadWindows(File("10-kept.txt"))), "Brandy Station - Turn 1");
}

} // namespace
} // namespace e2e
