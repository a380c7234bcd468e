// Saving and a walk ordered by the mouse, in the real program: Ctrl+S pressed straight after the
// click that orders a march (before the march's first step) finds Save grey and does nothing, no
// "Save Game" dialog, no file; the toolbar's Finish Leader button is grey as well, and the leader
// whose last command that march was keeps the Finish Leader notice; once the march is over,
// Ctrl+S saves.
#include "tests/e2e/live_map_fixture.h"

namespace e2e {
namespace {

// A battle of the test's own (the data generator makes Brandy Station's scenario anew): the Union
// commander has a single command and two regiments, the Confederate one none, so every activation
// is the Union commander's and his one order is his last.
const std::string kWalkBattle = BrandyStationOfItsOwn("The Union commander sends one regiment forward.", R"(side union
facing nw
defaults infantry tq 7 weapon riflemusket
group Cavalry_Corps leader "Gen. Laurence Parrish" commands 1 range 8 rating 1 at 2717
  infantry "20th Maine" men 450 at 2820 line move 12
  infantry "3rd Wisconsin" men 450 at 2818 line move 12
end

side confederate
facing se
defaults cavalry tq 7 weapon carbine
group Cavalry_Division leader "Gen. Lucas Kilbride" commands 0 range 9 rating 3 at 0905
  cavalry "6th Virginia Cavalry" men 500 at 0906
end
)");

// The marching regiment, where it marches (the next hex on its right front) and the other one, in
// the same column two rows up. The march's hex lies half-way between the two regiments on the
// map's plane, and the screen is an affine image of that plane: its click point is the middle of
// theirs.
constexpr int kMarcherHex = 2820, kMarchHex = 2819, kOtherHex = 2818;

class SaveDuringAWalk : public PicturesOnTheLiveMap {
protected:
    static std::string Opening() { return BattleOpening().BothSidesThePersons().ZoomedInOnTheLeader().Script(); }
    static std::string CtrlS() { return "key-down CONTROL\nkey S\nkey-up CONTROL\n"; }
    // The lines of a `windows` or `menus` dump.
    std::vector<std::string> Lines(const std::string& name) const {
        std::vector<std::string> out;
        std::ifstream in(File(name));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool Mentions(const std::string& name, const std::string& text) const {
        for (const std::string& l : Lines(name))
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The `menus` dump's line of command `id` (id, 1 when usable, 1 when ticked, text; tabs
    // between): "usable", "grey" or "missing".
    std::string MenuItem(const std::string& name, int id) const {
        for (const std::string& l : Lines(name)) {
            if (l.rfind(std::to_string(id) + "\t", 0) != 0) continue;
            const std::size_t tab = l.find('\t');
            return l.compare(tab + 1, 2, "1\t") == 0 ? "usable" : "grey";
        }
        return "missing";
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::vector<std::string> Saves() const {
        std::vector<std::string> out;
        if (fs::exists(File("home/saves")))
            for (const auto& f : fs::directory_iterator(File("home/saves"))) out.push_back(f.path().filename().string());
        return out;
    }
};

TEST_F(SaveDuringAWalk, CtrlSRightAfterTheMoveClickDoesNothingAndSavesOnceTheMarchIsOver) {
    RemakeBattle("brandys.txt", kWalkBattle, "brandys");
    if (HasFatalFailure()) return;
    WritePreferences(File("home/registry.txt"));

    // A first run shows where the regiments stand once the view is centred on the leader; the
    // second opens the battle the same way, so that they stand there again.
    WriteScript(Opening() + "screenshot survey.png\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("survey.log") + "'", 300), 0)
        << Read("err.txt");
    const std::vector<LogLine> survey = ReadLog(File("survey.log"));
    const std::map<int, std::string> pictures = PicturesByHex(survey);
    const long long surveyedAt = WrittenAt(File("survey.png"));
    std::map<int, std::pair<int, int>> at;
    for (int hex : {kMarcherHex, kOtherHex}) {
        const auto p = pictures.find(hex);
        ASSERT_NE(p, pictures.end()) << "no picture at hex " << hex;
        int x = 0, y = 0;
        ASSERT_TRUE(ClickPoint(survey, p->second, surveyedAt, x, y)) << "hex " << hex << " not in view";
        at[hex] = {x, y};
    }
    at[kMarchHex] = {(at[kMarcherHex].first + at[kOtherHex].first) / 2, (at[kMarcherHex].second + at[kOtherHex].second) / 2};
    const auto click = [&at](int hex) { return "click " + std::to_string(at[hex].first) + " " + std::to_string(at[hex].second) + "\n"; };

    // The regiment chosen, the march ordered and Ctrl+S at once; what shows then; the march let
    // play out; then Ctrl+S again once Save is enabled. With no save yet the key asks for a name
    // (and the battle is saved as "walk"); with the battle saved before ("first") it saves at once
    // and says so in the running commentary.
    struct Case {
        const char* what;
        std::string before, after;
    };
    const Case cases[] = {{"no save yet", "", SaveGameAs("WALK")},
                          {"saved before", "wait-menu-enabled 226 60000\n" + SaveGameAs("FIRST"), CtrlS()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(File("home/saves"));
        const std::vector<LogLine> log =
            RunLogged(Opening() + c.before + click(kMarcherHex) + "pause 2000\n" + click(kMarchHex) + CtrlS() + "click " + std::to_string(kFinishLeaderX) + " " +
                          std::to_string(kToolbarY) +
                          "\nwindows ordered-windows.txt\nmenus ordered-menus.txt\nscreenshot ordered.png\npause 8000\n"
                          "windows marched-windows.txt\nscreenshot marched.png\n"
                          "wait-menu-enabled 226 60000\nmenus marched-menus.txt\n" +
                          c.after + "pause 1000\nwindows saved-windows.txt\n" + CloseBattleAndExit(),
                      600);
        ASSERT_FALSE(log.empty());

        // The march was ordered: the regiment's picture (this run's) was sent its walk.
        const std::map<int, std::string> shown = PicturesByHex(log);
        ASSERT_EQ(shown.count(kMarcherHex), 1u);
        bool walked = false;
        for (const LogLine& l : log)
            walked = walked || (l.kind == "queue" && l.fields.size() >= 4 && l.fields[0] == shown.at(kMarcherHex) &&
                                l.fields[1] == "0" && l.fields[3] == "28");
        EXPECT_TRUE(walked) << "the click did not order the march";
        // Straight after the click Save and Save As are grey, and the key did nothing.
        EXPECT_EQ(MenuItem("ordered-menus.txt", 226), "grey");
        EXPECT_EQ(MenuItem("ordered-menus.txt", 227), "grey");
        EXPECT_FALSE(Mentions("ordered-windows.txt", "Save Game")) << "Ctrl+S asked for a name with the march ordered";
        EXPECT_EQ(MenuItem("ordered-menus.txt", 224), "grey");
        // The notice of the last command is up, its Finish grey with the menu's while the march waits.
        const std::vector<ShownWindow> ordered = ReadWindows(File("ordered-windows.txt"));
        const ShownWindow* finish = Find(ordered, "&Finish");
        ASSERT_NE(finish, nullptr) << "no Finish Leader notice after the last command";
        EXPECT_FALSE(finish->enabled);
        const std::string marched = CommentaryText(ReadWindows(File("marched-windows.txt")));
        EXPECT_EQ(Count(marched, "Saved \""), c.before.empty() ? 0 : 1) << marched;
        // The notice stands once the march is over: neither the key nor the grey toolbar button
        // finished the leader, and both come back.
        EXPECT_TRUE(Mentions("marched-windows.txt", "Finish Leader")) << "the leader was finished during the march";
        EXPECT_EQ(MenuItem("marched-menus.txt", 226), "usable");
        EXPECT_EQ(MenuItem("marched-menus.txt", 224), "usable");
        // Once the march is over the key saves.
        const std::string saved = CommentaryText(ReadWindows(File("saved-windows.txt")));
        EXPECT_EQ(Count(saved, "Saved \""), c.before.empty() ? 1 : 2) << saved;
        std::vector<std::string> saves;
        for (const std::string& f : Saves())
            if (f.size() > 3 && f.substr(f.size() - 3) == ".Vh" && f.rfind("Auto", 0) != 0) saves.push_back(f);
        EXPECT_EQ(saves, std::vector<std::string>{c.before.empty() ? "walk.Vh" : "first.Vh"});
    }
}

} // namespace
} // namespace e2e
