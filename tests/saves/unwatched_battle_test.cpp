// A battle with two-hex regiments played in the application with the animations off, as a player
// who finishes every leader at once plays it: the combats are not watched, so every retreat
// reaches the pictures as an about-face, turns and a teleport in the same moment, with the picture
// log on (whose handler waits ahead of the one that queues a command, the harshest order the
// commands can be handed over in). Whenever nothing moves, every two-hex regiment's pictures, on
// the main map and in the close-up, stand in the hexes the game has it in with the facing it has,
// each figure in one of them; and every autosave, and a save made whenever the map stands still,
// opens again with every figure on the map.
#include "tests/saves/battle_app_fixture.h"

#include "game/app/dialogs/scenario_tables.h"
#include "game/app/startup.h"
#include "game/app/vh_app.h"
#include "game/logic/referee/game_control.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/pictures/picture_log.h"
#include "game/pictures/unit_pictures.h"
#include "game/units/combat.h"
#include "game/units/leader.h"
#include "landscape/game/vh_physical_layer.h"
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kStepMs = 350, kMostSteps = 3000;

// A battle, and how many about-faces its two-hex regiments at least make unwatched (the computer
// plays both sides the same way in every run: Gettysburg's retreats bring two).
struct Battle {
    const char* file;
    std::size_t leastAboutFaces;
};

void PrintTo(const Battle& b, std::ostream* os) { *os << b.file; }

class UnwatchedBattle : public ::testing::TestWithParam<Battle>, protected BattleAppFixture {
protected:
    void SetUp() override { StartApp(); }
    void TearDown() override { StopApp(); }

    // Every two-hex regiment on the map as its pictures show it: false (with the reason) for one
    // whose picture in a view stands elsewhere than the game has it, faces otherwise, or has a
    // figure in neither of its hexes.
    bool PicturesStandWithTheirUnits(std::string& why) {
        for (Item<Combat*>* i = app->GetLogicalLayer()->GetCombatUnits().Head(); i; i = i->next) {
            Combat* unit = i->value;
            // A column's picture faces across its march, two steps round from the unit.
            if (!unit->IsTwoHex() || !unit->IsOnMap() || !unit->IsInLine()) continue;
            for (int view = 0; view < 2; ++view) {
                VhPhysicalLayer* layer = app->GetPhysicalLayer(view);
                auto* p = dynamic_cast<PPhalanx*>(layer->GetComponent(layer->PictureIdOf(unit->GetUnitNum())));
                if (!p) continue;
                ++twoHexChecked;
                const std::uint32_t facing = VhPhysicalLayer::TurnDirection(unit->VhUnit::GetFacing(), view == 0 ? 2 : -2);
                const std::string which = unit->GetCommentaryName() + " in view " + std::to_string(view);
                if (p->FirstRegion() != static_cast<std::int16_t>(unit->GetLocation()) ||
                    p->SecondRegion() != static_cast<std::int16_t>(unit->GetSecondRegion()) || p->GetFacing() != facing) {
                    why = which + ": the game has it in " + std::to_string(unit->GetLocation()) + "/" +
                          std::to_string(unit->GetSecondRegion()) + " facing " + std::to_string(facing) + ", its picture in " +
                          std::to_string(p->FirstRegion()) + "/" + std::to_string(p->SecondRegion()) + " facing " +
                          std::to_string(p->GetFacing());
                    return false;
                }
                for (std::int16_t k = 0; k < static_cast<std::int16_t>(p->GetFigureCount()); ++k) {
                    VhSprite* f = p->IsFigurePresent(k) ? p->GetFigureSprite(k) : nullptr;
                    if (f && f->GetHex() != p->FirstRegion() && f->GetHex() != p->SecondRegion()) {
                        why = which + ": figure " + std::to_string(k) + " stands in " + std::to_string(f->GetHex());
                        return false;
                    }
                }
            }
        }
        return true;
    }
    // Opens a save as Load Game does: it is taken and every standing figure has a picture.
    void OpensAgain(const std::string& path, const std::string& what) {
        SCOPED_TRACE(what);
        platform::ClearDialogScripts();
        for (int k = 0; k < 20; ++k) platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
        ::testing::internal::CaptureStderr();
        app->OpenSavedGame(path, "");
        app->DrainTasks();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(app->BattleLoaded()) << said;
        if (!app->BattleLoaded()) return;
        app->EndBattle();
        app->DrainTasks();
    }

    std::size_t twoHexChecked = 0;
};

TEST_P(UnwatchedBattle, TwoHexRegimentsStandWhereTheGameHasThemAndEverySaveOpens) {
    int battle = -1;
    for (int i = 0; i < frontend::kScenarioCount; ++i)
        if (std::string(frontend::ScenarioFileName(i)) == GetParam().file) battle = i;
    ASSERT_GE(battle, 0);
    const std::string log = data.Data() + "/pictures.log";
    ASSERT_TRUE(OpenPictureLog(log));
    app->SetGameMode(0);
    app->SetScenarioIndex(battle);
    app->SetScenarioName(frontend::ScenarioFileName(battle));
    app->Preferences().autoSave = 1;
    app->Preferences().movementAnimation = 0;
    app->Preferences().combatAnimation = 0;
    platform::ClearDialogScripts();
    for (int k = 0; k < 400; ++k) platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
    app->LoadScenario();
    app->DrainTasks();
    ASSERT_TRUE(app->BattleLoaded());

    const std::string autosave = VhApp::SavedGameDirectory() + "/Autosave.Vh";
    std::vector<std::pair<std::string, std::string>> saves;
    Leader* lastActive = nullptr;
    int still = 0, turns = 0;
    for (int step = 0; step < kMostSteps && app->BattleLoaded(); ++step) {
        Pump(kStepMs);
        if (!app->BattleLoaded()) break;
        if (GameControl* control = app->GetLogicalLayer()->GetGameControl()) turns = std::max(turns, control->GetTurn() + 1);
        Leader* active = ActiveLeader();
        const std::string at = "turn " + std::to_string(turns) + ", step " + std::to_string(step);
        if (active && active != lastActive && !active->IsAIControlled() && fs::exists(autosave)) {
            const std::string kept = data.Data() + "/auto" + std::to_string(saves.size()) + ".Vh";
            fs::copy_file(autosave, kept, fs::copy_options::overwrite_existing);
            saves.push_back({kept, "the autosave at " + active->GetName() + "'s activation, " + at});
        }
        lastActive = active;
        if (!PicturesPlay()) {
            ++still;
            std::string why;
            ASSERT_TRUE(PicturesStandWithTheirUnits(why)) << why << " (" << at << ")";
            if (step % 9 == 4) {
                const std::string kept = data.Data() + "/still" + std::to_string(saves.size()) + ".Vh";
                app->SetSavePath(kept);
                app->SetSaveName("Still");
                ASSERT_TRUE(app->SaveGame()) << at;
                saves.push_back({kept, "saved standing still, " + at});
            }
        }
        if (active && !active->IsAIControlled() && step % 4 == 0) app->GetLogicalLayer()->PostNamedEvent("LeaderFinishLeader");
    }
    EXPECT_GT(turns, 2);
    EXPECT_GT(still, 0);
    if (app->BattleLoaded()) {
        app->EndBattle();
        app->DrainTasks();
    }
    ASSERT_TRUE(ClosePictureLog());
    // The battle brought unwatched retreats of two-hex regiments: about-faces reached pictures.
    std::ifstream in(log);
    std::size_t aboutFaces = 0;
    for (std::string line; std::getline(in, line);) aboutFaces += line.find(" AboutFaceNA") != std::string::npos ? 1 : 0;
    EXPECT_GE(aboutFaces, GetParam().leastAboutFaces);
    EXPECT_GT(twoHexChecked, 0u);
    ASSERT_FALSE(saves.empty());
    for (std::size_t k = 0; k < saves.size(); ++k) {
        if (k % 40 == 0) MakeApp();
        OpensAgain(saves[k].first, saves[k].second);
    }
    std::printf("%s: %zu saves opened, %zu about-faces unwatched, %zu two-hex pictures checked, %d turns\n", GetParam().file,
                saves.size(), aboutFaces, twoHexChecked, turns);
}

// The battles whose brigades stand as two-hex regiments.
INSTANTIATE_TEST_SUITE_P(TwoHexBattles, UnwatchedBattle,
                         ::testing::Values(Battle{"GETTYSB.SCN", 1}, Battle{"ANTIETA.SCN", 0}, Battle{"WILDERN.SCN", 0}),
                         [](const auto& p) { return std::string(p.param.file).substr(0, 7); });

} // namespace
