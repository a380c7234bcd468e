// Every saved game the program writes opens again, at many points of every demo battle: the
// battles of the generated data are played in the application on the virtual clock with the
// computer on one side and a person who finishes each of his leaders at once on the other (the
// person takes the first side in five battles, the second in the other five), and saved as the
// program saves them: the autosave of each of the person's activations, the player's save while
// nothing moves, and saves made while figures are on the march, fighting, firing, falling or
// routing (an autosave comes while the last activation's pictures may still play). Each save is
// then opened as Load Game opens it: it is taken (no box refuses it), nothing of it is looked for
// in vain, no figure is left blank, and every figure the save shows stands on the map at every
// zoom, drawn from its art.
#include "tests/saves/battle_app_fixture.h"

#include "game/app/dialogs/scenario_tables.h"
#include "game/app/startup.h"
#include "game/app/vh_app.h"
#include "game/logic/referee/game_control.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/pictures/unit_pictures.h"
#include "game/pictures/vh_physical_object.h"
#include "game/units/leader.h"
#include "landscape/game/vh_physical_layer.h"
#include "landscape/physical_block.h"
#include "landscape/vh_landscape.h"
#include "platform/dialog.h"
#include "ui/art_misses.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How many saves of each kind a battle keeps, spread over the whole battle.
constexpr std::size_t kAutosaves = 8, kQuietSaves = 4, kBusySaves = 8;
// A step of the battle's clock, and the most steps a battle is given.
constexpr int kStepMs = 350, kMostSteps = 6000;

struct Save {
    std::string path;
    std::string what;
};

// Up to `n` of the saves, evenly spread from the first to the last.
std::vector<Save> Spread(const std::vector<Save>& all, std::size_t n) {
    if (all.size() <= n) return all;
    std::vector<Save> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(all[k * (all.size() - 1) / (n - 1)]);
    return out;
}

class RealSaves : public ::testing::TestWithParam<int>, protected BattleAppFixture {
protected:
    void SetUp() override { StartApp(); }
    void TearDown() override { StopApp(); }

    std::string Keep(const std::string& name) const { return data.Data() + "/" + name; }
    void SaveAs(const std::string& path, const std::string& name) {
        app->SetSavePath(path);
        app->SetSaveName(name);
        ASSERT_TRUE(app->SaveGame()) << name;
    }

    // The box of a map at a zoom: the union of its blocks' pictures.
    static Box MapArea(VhLandscape* map) {
        Box area;
        for (int i = 0; map && i < map->GetBlockCount(); ++i)
            if (const PhysicalBlock* b = map->GetBlock(i)) {
                const Box block(b->GetPosition().x, b->GetPosition().y, b->GetSize().width, b->GetSize().height);
                area = area.IsEmpty() ? block : (area | block);
            }
        return area;
    }

    // Opens a save as Load Game does and checks what it shows. Answers the figures it checked.
    int OpenAndCheck(const Save& save) {
        SCOPED_TRACE(save.what);
        const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
        // Every box of the program's (a refusal among them) is answered.
        platform::ClearDialogScripts();
        for (int k = 0; k < 20; ++k) platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
        ::testing::internal::CaptureStderr();
        app->OpenSavedGame(save.path, "");
        app->DrainTasks();
        app->DrainTasks();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("could not be opened"), std::string::npos) << said;
        EXPECT_TRUE(app->BattleLoaded()) << said;
        if (!app->BattleLoaded()) return 0;
        EXPECT_EQ(ArtLookUpMissCount(), misses) << said;
        EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped);
        int checked = 0;
        VhPhysicalLayer* main = app->GetPhysicalLayer(0);
        Box areas[3];
        for (std::int16_t z = 0; z < 3; ++z) areas[z] = MapArea(main->GetGameLandscape(z));
        for (Item<PhysicalObject*>* i = main->Objects().Head(); i; i = i->next) {
            auto* p = dynamic_cast<VhPhysicalObject*>(i->value);
            if (!p) continue;
            for (std::int16_t k = 0; k < static_cast<std::int16_t>(p->GetFigureCount()); ++k) {
                VhSprite* f = p->GetFigureSprite(k);
                if (!f || f->IsHidden()) continue;
                // A figure not yet placed in the hex it was sent to shows at its next step.
                if (f->GetZoomPosition(0) == Point() && f->GetZoomPosition(1) == Point() && f->GetZoomPosition(2) == Point()) continue;
                ++checked;
                for (std::int16_t z = 0; z < 3; ++z) {
                    EXPECT_NE(f->GetImage(z), nullptr);
                    const Box box = f->GetBoundsAtZoom(z);
                    EXPECT_FALSE(box.IsEmpty()) << "figure " << k << " at zoom " << z;
                    EXPECT_FALSE((box & areas[z]).IsEmpty())
                        << "figure " << k << " of the picture in hex " << p->GetHex() << " at zoom " << z << " stands off the map";
                }
            }
        }
        app->EndBattle();
        app->DrainTasks();
        return checked;
    }
};

TEST_P(RealSaves, EverySaveOfTheBattleOpensAndShowsItsFiguresOnTheMap) {
    const int battle = GetParam();
    const bool personSecond = battle % 2 == 1;
    app->SetGameMode(0);
    app->SetScenarioIndex(battle);
    app->SetScenarioName(frontend::ScenarioFileName(battle));
    app->Preferences().autoSave = 1;
    platform::ClearDialogScripts();
    // Leader control: the person takes the first side, or (the computer taking the first) the
    // second; the game options as they stand; every later box answered.
    platform::QueueDialogScript([personSecond](HWND d) {
        if (personSecond) platform::ClickDlgItem(d, 103);
        platform::ClickDlgItem(d, 1);
    });
    for (int k = 0; k < 400; ++k) platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
    app->LoadScenario();
    app->DrainTasks();
    ASSERT_TRUE(app->BattleLoaded());

    const std::string autosave = VhApp::SavedGameDirectory() + "/Autosave.Vh";
    std::vector<Save> autosaves, quiet, busy;
    Leader* lastActive = nullptr;
    int turns = 0;
    for (int step = 0; step < kMostSteps && app->BattleLoaded(); ++step) {
        Pump(kStepMs);
        if (!app->BattleLoaded()) break;
        if (GameControl* control = app->GetLogicalLayer()->GetGameControl()) turns = std::max(turns, control->GetTurn() + 1);
        Leader* active = ActiveLeader();
        const std::string at = "turn " + std::to_string(turns) + ", step " + std::to_string(step);
        // The person's leader was just activated: the program autosaved.
        if (active && active != lastActive && !active->IsAIControlled() && fs::exists(autosave)) {
            const std::string kept = Keep("auto" + std::to_string(autosaves.size()) + ".Vh");
            fs::copy_file(autosave, kept, fs::copy_options::overwrite_existing);
            autosaves.push_back({kept, "the autosave at " + active->GetName() + "'s activation, " + at});
        }
        lastActive = active;
        if (step % 7 == 3) {
            const bool playing = PicturesPlay();
            std::vector<Save>& into = playing ? busy : quiet;
            const std::string path = Keep((playing ? "busy" : "quiet") + std::to_string(into.size()) + ".Vh");
            ASSERT_NO_FATAL_FAILURE(SaveAs(path, "Point"));
            into.push_back({path, std::string(playing ? "saved while pictures played, " : "saved standing still, ") + at});
        }
        if (active && !active->IsAIControlled() && step % 4 == 0) app->GetLogicalLayer()->PostNamedEvent("LeaderFinishLeader");
    }
    // The battle was played through several turns, and saved of every kind.
    EXPECT_GT(turns, 2);
    ASSERT_FALSE(autosaves.empty());
    ASSERT_FALSE(quiet.empty());
    ASSERT_FALSE(busy.empty());
    if (app->BattleLoaded()) {
        app->EndBattle();
        app->DrainTasks();
    }

    std::vector<Save> opened;
    for (const auto* kind : {&autosaves, &quiet, &busy}) {
        const std::size_t keep = kind == &autosaves ? kAutosaves : (kind == &quiet ? kQuietSaves : kBusySaves);
        for (const Save& s : Spread(*kind, keep)) opened.push_back(s);
    }
    // Opened in an application of their own, as a player who starts the program and loads a game.
    int figures = 0;
    for (std::size_t k = 0; k < opened.size(); ++k) {
        if (k % 40 == 0) MakeApp();
        figures += OpenAndCheck(opened[k]);
    }
    EXPECT_GT(figures, 100);
    std::printf("battle %d: %zu saves opened (of %zu autosaves, %zu standing still, %zu while pictures played), %d figures shown, %d turns\n",
                battle, opened.size(), autosaves.size(), quiet.size(), busy.size(), figures, turns);
}

INSTANTIATE_TEST_SUITE_P(DemoBattles, RealSaves, ::testing::Range(0, frontend::kScenarioCount),
                         [](const auto& p) { return std::string(frontend::ScenarioFileName(p.param)).substr(0, 7); });

} // namespace
