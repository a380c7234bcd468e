// The map windows' menu in the real program, headless with an input script, once a person has
// closed the only map window and opened another: the new window's menu stands as the battle does
// (Save, Finish Leader, the Leader menu, Show Commentary, Objectives as they stood before), not
// as a fresh copy of the menu greys it; its keys act (Ctrl+S opens Save Game); and the commentary
// hidden by its close box comes back by Ctrl+C, ticked. The same for each way of closing the map
// and opening another, for a second map beside the first and for a battle opened by Load Game.
// With no map window open at all, Ctrl+C still brings the commentary back.
// What shows is read from the menu lists and the window lists.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <map>
#include <sstream>

namespace e2e {
namespace {

// The toolbar's Open Map button: just before the overview and hex-grid toggles, which stand just
// before Reverse View (each button 24 pixels wide).
constexpr int kOpenMapX = kReverseViewX - 3 * 24;
const std::string kOpenMap = "click " + std::to_string(kOpenMapX) + " " + std::to_string(kToolbarY) + "\n";
// Cedar Mountain, the shortest battle, on the scenario map.
constexpr const char* kPickCedarMountain = "click-client \"Choose Scenario\" 159 118\n";
constexpr const char* kCaption = "Cedar Mountain - Turn 1";

constexpr const char* kCtrlF4 = "key-down CONTROL\nkey F4\nkey-up CONTROL\n";
constexpr const char* kCtrlC = "key-down CONTROL\nkey C\nkey-up CONTROL\n";
constexpr const char* kCtrlS = "key-down CONTROL\nkey S\nkey-up CONTROL\n";

// A menu item as a "menus" dump lists it: usable and ticked.
struct ItemState {
    bool usable = false, ticked = false;
    bool operator==(const ItemState& o) const { return usable == o.usable && ticked == o.ticked; }
};

// Every command of a "menus" dump by its id.
std::map<int, ItemState> MenuItems(const std::string& dump) {
    std::map<int, ItemState> items;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int id = 0, usable = 0, ticked = 0;
        if (fields >> id >> usable >> ticked) items[id] = ItemState{usable != 0, ticked != 0};
    }
    return items;
}

// The zoom marks belong to each window's own view: a new window opens zoomed out.
bool WindowsOwn(int id) { return id == 216 || id == 217 || id == 218; }

// The commands of `after` that differ from `before`, leaving out each window's own view, or that
// one of the two lacks; "" when they stand alike.
std::string Differences(const std::map<int, ItemState>& before, const std::map<int, ItemState>& after) {
    std::string out;
    for (const auto& [id, state] : before) {
        if (WindowsOwn(id)) continue;
        const auto it = after.find(id);
        if (it == after.end())
            out += std::to_string(id) + " missing; ";
        else if (!(it->second == state))
            out += std::to_string(id) + " was " + std::to_string(state.usable) + "/" + std::to_string(state.ticked) + ", is " +
                   std::to_string(it->second.usable) + "/" + std::to_string(it->second.ticked) + "; ";
    }
    for (const auto& [id, state] : after)
        if (!before.count(id)) out += std::to_string(id) + " added; ";
    return out;
}

// The battle with both sides the person's, so that nothing moves unless the script moves it, up to
// the first leader's turn: Finish Leader and Save offered, the commentary up.
BattleOpening CedarMountainBothPersons() {
    return BattleOpening().ScenarioOnMap(kPickCedarMountain).BothSidesThePersons().Caption(kCaption);
}
// Waits for the state a step brings, not for a time: no map window left, or the map window that
// is the frame's child number `n` (counted from 0) shown with the battle's commands offered.
constexpr const char* kMapGone = "wait-no-window \"Landscape View\" 60000\n";
std::string MapShown(int n) {
    return "wait-control " + std::to_string(3000 + n) + " \"Landscape View\" 60000\nwait-menu-enabled 224 60000\n";
}
constexpr const char* kFirstLeadersTurn =
    "wait-menu-enabled 224 600000\nwait-menu-enabled 226 240000\nwait-window \"Running Commentary\"\npause 1500\n";

class MapMenu : public RealProgram {};

TEST_F(MapMenu, AMapOpenedAfterTheOnlyOneClosedBringsTheBattlesMenuAndItsKeys) {
    WriteScript(CedarMountainBothPersons()
                    .Then(std::string(kFirstLeadersTurn) + "menus 1-before.txt\n" +
                          "click-caption \"Landscape View\" close\n" + kMapGone + "pause 1500\nwindows 2-closed.txt\n" +
                          kOpenMap + MapShown(0) + "pause 2500\nwindows 3-reopened-windows.txt\nmenus 3-reopened.txt\n" +
                          kCtrlS +
                          "wait-window \"Save Game\"\nwindows 4-save.txt\nclick-control 2\nwait-gone \"Save Game\"\npause 500\n"
                          "click-caption \"Running Commentary\" close\nwait-gone \"Running Commentary\"\npause 500\n"
                          "menus 5-hidden.txt\n" +
                          kCtrlC + "wait-window \"Running Commentary\"\npause 500\nmenus 6-back.txt\nwindows 6-back-windows.txt\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    const std::map<int, ItemState> before = MenuItems(Read("1-before.txt"));
    ASSERT_TRUE(before.at(226).usable && before.at(224).usable) << "the first leader's turn was not reached";
    ASSERT_TRUE(before.at(239).usable && before.at(239).ticked);
    EXPECT_FALSE(Shows(ReadWindows(File("2-closed.txt")), "Landscape View")) << "the close box left the map";
    EXPECT_TRUE(Shows(ReadWindows(File("3-reopened-windows.txt")), "Landscape View")) << "Open Map opened no map";

    // The new window's menu: every command as it stood before the close.
    const std::map<int, ItemState> reopened = MenuItems(Read("3-reopened.txt"));
    EXPECT_EQ(Differences(before, reopened), "");
    for (const int id : {226, 227, 224, 239}) EXPECT_TRUE(reopened.count(id) && reopened.at(id).usable) << id;
    EXPECT_TRUE(reopened.count(239) && reopened.at(239).ticked);

    // Ctrl+S opened Save Game (the script waited for it); hidden, the commentary is offered
    // unticked, and Ctrl+C brings it back ticked.
    EXPECT_TRUE(Shows(ReadWindows(File("4-save.txt")), "Save Game"));
    const std::map<int, ItemState> hidden = MenuItems(Read("5-hidden.txt"));
    EXPECT_TRUE(hidden.at(239).usable);
    EXPECT_FALSE(hidden.at(239).ticked);
    const std::map<int, ItemState> back = MenuItems(Read("6-back.txt"));
    EXPECT_TRUE(back.at(239).usable && back.at(239).ticked);
    EXPECT_TRUE(Shows(ReadWindows(File("6-back-windows.txt")), "Running Commentary"));
}

// Each way to a map window opened later: its menu stands as the menu did before.
TEST_F(MapMenu, EveryWayToAnotherMapWindowKeepsTheMenuAsTheBattleHasIt) {
    struct Case {
        const char* what;
        bool loaded;
        const char* steps;
    };
    const Case cases[] = {
        {"Ctrl+F4, then Open Map", false, kCtrlF4},
        {"a second map beside the first", false, ""},
        {"a saved battle opened by Load Game: Ctrl+F4, then Open Map", true, kCtrlF4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script;
        if (c.loaded) {
            // The battle saved at its first leader's turn, left, and opened again.
            script = CedarMountainBothPersons()
                         .Then(std::string(kFirstLeadersTurn) + SaveGameAs("MENU") +
                               "wait-text 101 \"successfully\" 120000\n" + CloseBattle())
                         .Script() +
                     CedarMountainBothPersons().AtMenu("").SavedAs("MENU").Then(kFirstLeadersTurn).Script();
        } else {
            script = CedarMountainBothPersons().Then(kFirstLeadersTurn).Script();
        }
        // The map closed before the next opens, the new one shown (the first child's place, or
        // the second's beside the first) with the battle's commands in its menu.
        script += std::string("menus 1-before.txt\n") + c.steps + (*c.steps ? kMapGone : "") + "pause 1500\n" + kOpenMap +
                  MapShown(*c.steps ? 0 : 1) + "pause 2500\nwindows 2-windows.txt\nmenus 2-after.txt\nquit\n";
        WriteScript(script);
        ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
        EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");
        const std::map<int, ItemState> before = MenuItems(Read("1-before.txt"));
        ASSERT_TRUE(before.count(224) && before.at(224).usable) << "the first leader's turn was not reached";
        int maps = 0;
        for (const ShownWindow& w : ReadWindows(File("2-windows.txt")))
            if (w.text == "Landscape View") ++maps;
        EXPECT_EQ(maps, *c.steps ? 1 : 2);
        EXPECT_EQ(Differences(before, MenuItems(Read("2-after.txt"))), "");
    }
}

// With no map window open the frame shows its own menu; the commentary hidden by its close box
// still comes back by Ctrl+C.
TEST_F(MapMenu, WithNoMapWindowCtrlCBringsTheCommentaryBack) {
    WriteScript(CedarMountainBothPersons()
                    .Then(std::string(kFirstLeadersTurn) + kCtrlF4 + kMapGone +
                          "pause 1500\nclick-caption \"Running Commentary\" close\nwait-gone \"Running Commentary\"\n"
                          "pause 500\nwindows 1-hidden.txt\n" +
                          kCtrlC + "wait-window \"Running Commentary\" 20000\npause 500\nwindows 2-back.txt\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");
    const std::vector<ShownWindow> hidden = ReadWindows(File("1-hidden.txt"));
    EXPECT_FALSE(Shows(hidden, "Landscape View"));
    EXPECT_FALSE(Shows(hidden, "Running Commentary"));
    EXPECT_TRUE(Shows(ReadWindows(File("2-back.txt")), "Running Commentary"));
}

} // namespace
} // namespace e2e
