// Saving and a walk ordered by the mouse, in the real program: Ctrl+S pressed straight after the
// click that orders a march (before the march's first step) finds Save grey and does nothing, no
// "Save Game" dialog, no file; the toolbar's Finish Leader button is grey as well, and the leader
// whose last command that march was keeps the Finish Leader notice; once the march is over,
// Ctrl+S saves. Whichever unit marches: the scenario's first (the first side's army commander,
// unit 0, marching himself), a regiment between, and the scenario's last.
#include "tests/e2e/live_map_fixture.h"

namespace e2e {
namespace {

// A battle of the test's own (the data generator makes Brandy Station's scenario anew) in which
// one side's commander has `commands` commands and the other's none, so that every activation is
// the first one's. The data lists the Union first, a group's leader before its units: with the
// Union commanding, its commander is the scenario's first unit (0); with the Confederates, their
// last regiment is the scenario's last unit. The commander and his regiments stand in one column,
// two rows apart, so that the view centred on him shows all three; the other side waits far off.
std::string WalkBattle(bool unionCommands, int commands) {
    // The commanding side: its commander and two regiments in one column.
    const auto near = [commands](const char* group, const char* leader, const char* first, const char* second) {
        return std::string("facing nw\ndefaults infantry tq 7 weapon riflemusket\ngroup ") + group + " leader \"" + leader +
               "\" commands " + std::to_string(commands) + " range 8 rating 1 at 2818\n  infantry \"" + first +
               "\" men 450 at 2816 line move 12\n  infantry \"" + second + "\" men 450 at 2820 line move 12\n";
    };
    // The other side: a commander without commands and one regiment, far off.
    const auto far = [](const char* group, const char* leader, const char* regiment) {
        return std::string("facing se\ndefaults cavalry tq 7 weapon carbine\ngroup ") + group + " leader \"" + leader +
               "\" commands 0 range 9 rating 3 at 0905\n  cavalry \"" + regiment + "\" men 500 at 0906\n";
    };
    const std::string unionSide = unionCommands ? near("Cavalry_Corps", "Gen. Laurence Parrish", "3rd Wisconsin", "20th Maine")
                                                : far("Cavalry_Corps", "Gen. Laurence Parrish", "1st New Jersey Cavalry");
    const std::string confederateSide = unionCommands
                                            ? far("Cavalry_Division", "Gen. Lucas Kilbride", "6th Virginia Cavalry")
                                            : near("Cavalry_Division", "Gen. Lucas Kilbride", "3rd North Carolina", "21st Georgia");
    return BrandyStationOfItsOwn(std::string(unionCommands ? "The Union" : "The Confederate") + " commander sends one regiment forward.",
                                 "side union\n" + unionSide + "end\n\nside confederate\n" + confederateSide + "end\n");
}

// Who marches: the unit standing at `marcher` marches to `march` (the next hex on its front, half
// way on the map's plane between it and the unit at `other`, in the same column two rows on; the
// screen is an affine image of that plane, so its click point is the middle of theirs). `number`
// is the marcher's unit number: the place of its picture among the main map's pictures, made in
// the order the scenario numbers its units; -1 the last. With one command the march is the
// leader's last and the Finish Leader notice comes up; with two it is not, and only the toolbar's
// button could finish him. What the game does after a leader's last command greys the same items
// by itself, so it is the marches with a command left that show the march's own grey.
struct Marcher {
    const char* what;
    bool unionCommands;
    int commands;
    int marcher, march, other;
    int number;
};
const Marcher kMarchers[] = {
    {"a regiment between, the last command", true, 1, 2820, 2819, 2818, 2},
    {"the scenario's first unit, the Union commander marching himself, a command left", true, 2, 2818, 2817, 2816, 0},
    {"the scenario's first unit, the Union commander marching himself, the last command", true, 1, 2818, 2817, 2816, 0},
    {"the scenario's last unit, a command left", false, 2, 2820, 2819, 2818, -1},
};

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
    WritePreferences(File("home/registry.txt"));
    std::string made;
    for (const Marcher& m : kMarchers) {
        SCOPED_TRACE(m.what);
        const std::string battle = WalkBattle(m.unionCommands, m.commands);
        if (made != battle) {
            fs::remove_all(File("sources"));
            fs::remove_all(File("made"));
            RemakeBattle("brandys.txt", battle, "brandys");
            if (HasFatalFailure()) return;
            made = battle;
        }

        // A first run shows where the units stand once the view is centred on the active leader;
        // the runs after it open the battle the same way, so that they stand there again.
        WriteScript(Opening() + "screenshot survey.png\nquit\n");
        ASSERT_EQ(Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("survey.log") + "'", 300), 0)
            << Read("err.txt");
        const std::vector<LogLine> survey = ReadLog(File("survey.log"));
        const std::map<int, std::string> pictures = PicturesByHex(survey);
        const long long surveyedAt = WrittenAt(File("survey.png"));
        std::map<int, std::pair<int, int>> at;
        for (int hex : {m.marcher, m.other}) {
            const auto p = pictures.find(hex);
            ASSERT_NE(p, pictures.end()) << "no picture at hex " << hex;
            int x = 0, y = 0;
            ASSERT_TRUE(ClickPoint(survey, p->second, surveyedAt, x, y)) << "hex " << hex << " not in view";
            at[hex] = {x, y};
        }
        at[m.march] = {(at[m.marcher].first + at[m.other].first) / 2, (at[m.marcher].second + at[m.other].second) / 2};
        const auto click = [&at](int hex) { return "click " + std::to_string(at[hex].first) + " " + std::to_string(at[hex].second) + "\n"; };

        // The unit chosen, the march ordered and Ctrl+S at once; what shows then; the march let
        // play out; then Ctrl+S again once Save is enabled. With no save yet the key asks for a
        // name (and the battle is saved as "walk"); with the battle saved before ("first") it
        // saves at once and says so in the running commentary.
        struct Case {
            const char* what;
            std::string before, after;
        };
        const Case cases[] = {{"no save yet", "", SaveGameAs("WALK")},
                              {"saved before", "wait-menu-enabled 226 60000\n" + SaveGameAs("FIRST"), CtrlS()}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            fs::remove_all(File("home/saves"));
            for (const char* shot : {"ordered.png", "marched.png"}) fs::remove(File(shot));
            const std::vector<LogLine> log = RunLogged(
                Opening() + c.before + click(m.marcher) + "pause 2000\n" + click(m.march) + CtrlS() + "click " +
                    std::to_string(kFinishLeaderX) + " " + std::to_string(kToolbarY) +
                    "\nwindows ordered-windows.txt\nmenus ordered-menus.txt\nscreenshot ordered.png\n"
                    // The march over (Save offered again), however long a loaded machine takes
                    // for it; a moment more for a finish the key or the button might have left.
                    "wait-menu-enabled 226 60000\npause 1000\n"
                    "windows marched-windows.txt\nscreenshot marched.png\nmenus marched-menus.txt\n" +
                    c.after + "pause 1000\nwindows saved-windows.txt\n" + CloseBattleAndExit(),
                600);
            ASSERT_FALSE(log.empty());
            // Each run's screenshots are kept under its marcher and case, to be looked at.
            for (const char* shot : {"ordered", "marched"})
                fs::copy_file(File(std::string(shot) + ".png"), File(std::string(shot) + "-" + std::to_string(&m - kMarchers) + "-" +
                                                                      (c.before.empty() ? "0" : "1") + ".png"),
                              fs::copy_options::overwrite_existing);

            // The marcher is the unit the case means: the main map's pictures are made in the
            // order the scenario numbers its units.
            const std::map<int, std::string> shown = PicturesByHex(log);
            ASSERT_EQ(shown.count(m.marcher), 1u);
            std::vector<std::string> numbered;
            for (const LogLine& l : log)
                if (l.kind == "make" && l.fields.size() >= 2 && l.fields[1] == "0") numbered.push_back(l.fields[0]);
            ASSERT_GT(numbered.size(), 2u);
            EXPECT_EQ(shown.at(m.marcher), m.number < 0 ? numbered.back() : numbered.at(static_cast<std::size_t>(m.number)));
            // The march was ordered: the unit's picture (this run's) was sent its walk.
            bool walked = false;
            for (const LogLine& l : log)
                walked = walked || (l.kind == "queue" && l.fields.size() >= 4 && l.fields[0] == shown.at(m.marcher) &&
                                    l.fields[1] == "0" && l.fields[3] == "28");
            EXPECT_TRUE(walked) << "the click did not order the march";
            // Straight after the click Save and Save As are grey, and the key did nothing; so are
            // Finish Leader, Undo and Reverse View.
            for (int id : {226, 227, 224, 255, 223}) EXPECT_EQ(MenuItem("ordered-menus.txt", id), "grey") << id;
            EXPECT_FALSE(Mentions("ordered-windows.txt", "Save Game")) << "Ctrl+S asked for a name with the march ordered";
            const std::vector<ShownWindow> ordered = ReadWindows(File("ordered-windows.txt"));
            const ShownWindow* finish = Find(ordered, "&Finish");
            if (m.commands == 1) {
                // The notice of the last command is up, its Finish grey with the menu's while the
                // march waits.
                ASSERT_NE(finish, nullptr) << "no Finish Leader notice after the last command";
                EXPECT_FALSE(finish->enabled);
            } else {
                EXPECT_EQ(finish, nullptr) << "a Finish Leader notice with a command left";
            }
            const std::vector<ShownWindow> marchedWindows = ReadWindows(File("marched-windows.txt"));
            const std::string marched = CommentaryText(marchedWindows);
            EXPECT_EQ(Count(marched, "Saved \""), c.before.empty() ? 0 : 1) << marched;
            // Neither the key nor the grey toolbar button finished the leader: once the march is
            // over he is still the active one, the turn has not moved on, the notice of his last
            // command stands, and what the march greyed comes back.
            EXPECT_EQ(Count(marched, "is now active") + Count(marched, "are now active"), 1) << marched;
            EXPECT_EQ(Count(marched, "Hours"), 1) << marched;
            EXPECT_EQ(Find(marchedWindows, "&Finish") != nullptr, m.commands == 1) << "the leader was finished during the march";
            for (int id : {226, 227, 224, 223}) EXPECT_EQ(MenuItem("marched-menus.txt", id), "usable") << id;
            // An order with commands left can be taken back once the march is over.
            if (m.commands > 1) {
                EXPECT_EQ(MenuItem("marched-menus.txt", 255), "usable");
            }
            // Once the march is over the key saves.
            const std::string saved = CommentaryText(ReadWindows(File("saved-windows.txt")));
            EXPECT_EQ(Count(saved, "Saved \""), c.before.empty() ? 1 : 2) << saved;
            std::vector<std::string> saves;
            for (const std::string& f : Saves())
                if (f.size() > 3 && f.substr(f.size() - 3) == ".Vh" && f.rfind("Auto", 0) != 0) saves.push_back(f);
            EXPECT_EQ(saves, std::vector<std::string>{c.before.empty() ? "walk.Vh" : "first.Vh"});
        }
    }
}

} // namespace
} // namespace e2e
