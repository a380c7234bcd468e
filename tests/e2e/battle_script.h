#pragma once
// The input script's way into a battle from the main menu, new or saved, and its saving. The
// cases differ in the battle, who plays each side and what they look at on the way; the
// dialogs' order and their controls are the program's, the same for every case.
#include <cctype>
#include <string>

namespace e2e {

// The main menu up, once the program has read its data: a loaded machine may take long for it.
inline std::string MenuUp(int ms = 120000) { return "wait-control 106 \"Start &Battle\" " + std::to_string(ms) + "\n"; }

// From the main menu through Start Battle to the Leader Control dialog, with the scenario the
// scenario map offers, or the one `pick` (steps on the map) chooses, and its first variant.
inline std::string PickedScenario(const std::string& pick = "") {
    return "click-control 106\nwait-window \"Choose Scenario\"\n" + pick +
           "click-control 1\nwait-window \"Choose Variant\"\nclick-control 1\n";
}

// The same with Five Forks from the custom list: it is sorted by title, and Five Forks lies twelve
// rows below Antietam (the plain battles and their two variants each), further than the list shows
// at first.
inline std::string CustomFiveForks() {
    std::string steps = "click-control 106\nwait-window \"Choose Scenario\"\nclick-control 11\n"
                        "wait-window \"Choose Custom Scenario\"\nclick-list 101 \"Antietam\"\n";
    for (int row = 0; row < 12; ++row) steps += "key DOWN\n";
    return steps + "click-control 1\n";
}

// On the Save Game or Load Game dialog (`dialog`) with a name field chosen: the name typed as
// these capital letters (the program shows it in lower case), and the dialog's OK once it takes it.
inline std::string NamedAndOK(const std::string& dialog, const std::string& letters) {
    std::string s;
    for (char c : letters) s += std::string("key ") + c + "\n";
    return s + "wait-enabled 1\nclick-control 1\nwait-gone \"" + dialog + "\"\n";
}

// Ctrl+S in a battle, then the battle saved under a name typed as these capital letters.
inline std::string SaveGameAs(const std::string& letters) {
    return "key-down CONTROL\nkey S\nkey-up CONTROL\nwait-window \"Save Game\"\nclick-control 10\n" + NamedAndOK("Save Game", letters);
}

// A battle opened from the main menu: started through the scenario, leader control and game
// options dialogs, or, with SavedAs, the game saved under that name opened with Load Game; then
// its map window waited for, the view the case asks for, and what the case does there. Each step
// left unset is the one a person takes who accepts what the dialogs offer: a single battle, the
// scenario the scenario map offers and its first variant, the first side the person's and the
// second the computer's, the game options as they are, the view the battle opens with.
class BattleOpening {
public:
    // At the main menu, before it is left.
    BattleOpening& AtMenu(const std::string& steps) { return Set(atMenu, steps); }
    // The letters the game was saved under (as SaveGameAs typed them), to open it instead of a
    // new battle.
    BattleOpening& SavedAs(const std::string& letters) { return Set(savedAs, letters); }
    // From the main menu to the Leader Control dialog, by steps of the case's own.
    BattleOpening& Start(const std::string& steps) { return Set(start, steps); }
    // A single battle of the scenario map that `pick` (steps on the map) chooses, first variant.
    BattleOpening& ScenarioOnMap(const std::string& pick) { return Set(start, PickedScenario(pick)); }
    // A campaign instead of a single battle: its first battle.
    BattleOpening& Campaign() {
        Set(atMenu, "wait-control 102 \"Start &Campaign\" 120000\n");
        return Set(start, "click-control 102\n");
    }
    // On the Leader Control dialog, before the sides are chosen and its OK: what the case looks at.
    BattleOpening& Leaders(const std::string& steps) { return Set(leaders, steps); }
    // Both sides the person's (the second side's Player button), so that nothing moves unless the
    // script moves it.
    BattleOpening& BothSidesThePersons() { return Set(sides, "click-control 106\n"); }
    // On the Game Options dialog once its OK is enabled, before the OK.
    BattleOpening& Options(const std::string& steps) { return Set(options, steps); }
    // The map window's caption waited for (a saved game's name is added to it); "" waits for no
    // map.
    BattleOpening& Caption(const std::string& text, int ms = 180000) {
        captionMs = ms;
        return Set(caption, text);
    }
    // Once the map is up: the running commentary shown.
    BattleOpening& ShowingCommentary() { return Set(commentary, "wait-menu-enabled 239 60000\nmenu 239\n"); }
    // Once the map is up (and the commentary shown): the view zoomed in a step from the one the
    // battle opens with, then, once a leader is active, centred on him.
    BattleOpening& ZoomedInOnTheLeader() {
        return Set(view, "menu 218\nwait-menu-enabled 209 120000\nmenu 209\npause 3000\n");
    }
    // On the map, after the view.
    BattleOpening& Then(const std::string& steps) { return Set(then, steps); }

    std::string Script() const {
        std::string s = atMenu;
        std::string shown = caption;
        if (!savedAs.empty()) {
            s += "click-control 101\nwait-window \"Load Game\"\nclick-control 10\n" + NamedAndOK("Load Game", savedAs);
            std::string name;
            for (char c : savedAs) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            shown += " (" + name + ")";
        } else {
            s += start + "wait-window \"Leader Control\"\n" + leaders + sides +
                 "click-control 1\nwait-window \"Game Options\"\nwait-enabled 1\n" + options +
                 "click-control 1\nwait-gone \"Game Options\"\n";
        }
        if (!caption.empty()) s += "wait-window \"" + shown + "\" " + std::to_string(captionMs) + "\n";
        return s + commentary + view + then;
    }

private:
    BattleOpening& Set(std::string& field, const std::string& value) {
        field = value;
        return *this;
    }

    std::string atMenu = MenuUp();
    std::string savedAs;
    std::string start = PickedScenario();
    std::string leaders;
    std::string sides;
    std::string options;
    std::string caption = "Brandy Station - Turn 1";
    int captionMs = 180000;
    std::string commentary;
    std::string view;
    std::string then;
};

// From the main menu (the script there already), Start Battle with the first scenario, side and
// game options each as it is offered, until the game options close.
inline const std::string kStartDefaultBattle = BattleOpening().AtMenu("").Caption("").Script();

// The opening of a battle from the main menu with both sides played by the person, so that
// nothing moves unless the script moves it; then the view zoomed in a step, centred on the active
// leader.
inline const std::string kBothSidesOpen = BattleOpening().BothSidesThePersons().ZoomedInOnTheLeader().Script();

// Ctrl+S, then the battle saved under the name "mid".
inline const std::string kSaveAsMid = SaveGameAs("MID");

// From the main menu, Load Game of the Brandy Station battle saved as "mid", up to its map window.
inline const std::string kLoadMid = BattleOpening().AtMenu("").SavedAs("MID").Script();

} // namespace e2e
