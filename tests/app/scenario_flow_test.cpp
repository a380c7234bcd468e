// The way from a chosen scenario to a running battle on the application, saving that battle,
// opening it into a fresh application and saving it again, the autosave at a turn's end, and
// closing the battle back to the main menu, and the overview picture a custom battle shows.
// Every dialog is answered by script.
#include "tests/app/battle_app_fixture.h"

#include "core/super_string.h"
#include "game/app/dialogs/commentary_dlg.h"
#include "game/app/dialogs/scenario_tables.h"
#include "landscape/game/overview_map.h"
#include "ui/bitmap.h"

namespace {

using namespace apptest;

TEST_F(ScenarioFlowTest, AChosenScenarioBecomesARunningBattle) {
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(recorder->Count("InitializeScenario"), 1);
    EXPECT_EQ(recorder->Count("AmbientStart"), 1) << "the custom scenario starts with the ambient sounds";
    EXPECT_EQ(recorder->Count("MinorRiverStart"), 0);
    EXPECT_EQ(app->GetGameMode(), 0);
    EXPECT_EQ(app->IsOpeningSavedGame(), 0);
    EXPECT_EQ(captions, (std::vector<std::string>{"Leader Control", "Game Options"}));
}

// Presses the items in order and records the dialog's caption.
platform::DialogScript Press(std::vector<std::string>& captions, std::vector<int> items) {
    return [&captions, items](HWND d) {
        char text[100] = {};
        GetWindowTextA(d, text, sizeof text);
        captions.push_back(text);
        for (int item : items) platform::ClickDlgItem(d, item);
    };
}

TEST_F(ScenarioFlowTest, TheMainMenuLeadsThroughTheScenarioChoiceToABattle) {
    // The sample battle stands in Brandy Station's file, the scenario the choice offers first.
    std::filesystem::copy_file(data.File("TEST.SCN"), data.File("BRANDYS.SCN"));
    std::vector<std::string> seen;
    platform::QueueDialogScript(Press(seen, {106}));          // the main menu: Start Battle
    platform::QueueDialogScript(Press(seen, {1}));            // the scenarios: as offered
    platform::QueueDialogScript(Press(seen, {}));             // the variants: none, it closes itself
    platform::QueueDialogScript(Press(seen, {104, 106, 1}));  // both sides to the players
    platform::QueueDialogScript(Press(seen, {1}));            // the game options
    app->PostNamedEvent("ShowMainDlg");
    app->DrainTasks();
    EXPECT_EQ(seen, (std::vector<std::string>{"", "Choose Scenario", "Choose Variant", "Leader Control", "Game Options"}));
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(app->GetGameMode(), 0);
    EXPECT_EQ(app->GetScenarioIndex(), 2);
    EXPECT_EQ(app->GetScenarioName(), "BRANDYS.SCN");
    EXPECT_EQ(recorder->Count("InitializeScenario"), 1);
    EXPECT_EQ(recorder->Count("MinorRiverStart"), 1);
    EXPECT_EQ(recorder->Count("AmbientStart"), 0);
}

TEST_F(ScenarioFlowTest, CancellingTheScenarioChoiceReturnsToTheMainMenu) {
    std::vector<std::string> seen;
    platform::QueueDialogScript(Press(seen, {106}));  // Start Battle
    platform::QueueDialogScript(Press(seen, {2}));    // Cancel
    platform::QueueDialogScript(Press(seen, {2}));    // the main menu again: Exit
    app->PostNamedEvent("ShowMainDlg");
    app->DrainTasks();
    app->DrainTasks();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(recorder->Count("ShowMainDlg"), 2);
    EXPECT_EQ(recorder->Count("InitializeScenario"), 0);
    EXPECT_EQ(app->GetLogicalLayer()->GetGameControl(), nullptr);
}

TEST_F(ScenarioFlowTest, ASavedBattleOpensInAFreshApplicationAndSavesAgainByteForByte) {
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    app->SetSavePath(SavedGame("first.Vh"));
    app->SetSaveName("Before the ford");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    const std::vector<std::uint8_t> first = ReadAll(data.File("first.Vh"));
    // The header, two empty map-window blocks and at least the logical layer's block.
    ASSERT_GT(first.size(), 65u);
    EXPECT_NE(first[8] | first[9] | first[10] | first[11], 0) << "the logical layer recorded its block";

    DropApp();
    MakeApp();
    ASSERT_TRUE(app->OpenSavedGame(SavedGame("first.Vh"), "Before the ford"));
    app->DrainTasks();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(app->GetScenarioIndex(), 10);
    EXPECT_EQ(app->GetScenarioName(), "TEST.SCN");
    EXPECT_EQ(app->GetSavePath(), SavedGame("first.Vh")) << "a plain saved game keeps its path for Save";
    EXPECT_EQ(recorder->Count("InitializeScenario"), 1);

    app->SetSavePath(SavedGame("second.Vh"));
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    EXPECT_EQ(ReadAll(data.File("second.Vh")), first);
}

// The player sees that his save worked: the running commentary says so (the status line is
// taken by the next hex the pointer passes). A save that failed says nothing of the kind.
TEST_F(ScenarioFlowTest, ASaveThatWorkedIsToldInTheCommentary) {
    ASSERT_NE(app->GetCommentary(), nullptr);
    // The application's run step attaches the commentary window to the bus; the fixture has none.
    app->GetCommentary()->AttachToBus(app.get());
    StartCustomBattle();
    const auto told = [&] {
        SuperString block(40000);
        app->GetCommentary()->Save(block);
        std::int16_t n = 0;
        block >> n;
        std::string text(static_cast<std::size_t>(std::max<std::int16_t>(n, 0)), '\0');
        if (n > 0) block.Read(text.data(), n);
        return text;
    };
    app->SetSavePath(SavedGame("told.Vh"));
    app->SetSaveName("Before the ford");
    app->PostNamedEvent("GameSaveMenu");
    app->DrainTasks();
    EXPECT_TRUE(std::filesystem::exists(data.File("told.Vh")));
    EXPECT_NE(told().find("Saved \"Before the ford\" successfully."), std::string::npos) << told();

    // Into a directory that does not exist: the box, and no word of success.
    app->SetSavePath(data.Data() + "\\no such directory\\lost.Vh");
    app->SetSaveName("Lost");
    platform::QueueMessageBoxAnswer(IDOK);
    platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
    app->PostNamedEvent("GameSaveMenu");
    app->DrainTasks();
    EXPECT_EQ(told().find("Saved \"Lost\""), std::string::npos) << told();
    platform::ClearDialogScripts();
}

TEST_F(ScenarioFlowTest, OpeningAnAutosaveForgetsItsPathSoThatSaveAsksForAName) {
    StartCustomBattle();
    app->Preferences().autoSave = 1;
    // As the logical layer asks for it at a turn's end.
    Container<std::string> text(std::string("Turn #1; Union"));
    delete app->GetLogicalLayer()->SendNamed("AutoSaveGame", &text);
    app->DrainTasks();
    // In the user's own directory, never in the (perhaps shared, perhaps read-only) data directory.
    const std::string autosave = platform::SavedGameDirectory() + "/Autosave.Vh";
    ASSERT_TRUE(std::filesystem::exists(autosave));
    EXPECT_FALSE(std::filesystem::exists(data.File("Autosave.Vh")));

    DropApp();
    MakeApp();
    ASSERT_TRUE(app->OpenSavedGame(autosave, ""));
    app->DrainTasks();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(app->GetSaveName(), "Autosaved Game: Turn #1; Union");
    EXPECT_EQ(app->GetSavePath(), "");
}

TEST_F(ScenarioFlowTest, ClosingTheBattleEndsItAndShowsTheMainMenu) {
    StartCustomBattle();
    int menus = 0;
    VhApp::SetMainMenu([&](VhApp&) { ++menus; });
    app->SetSaveName("Named");
    // The confirmation, then the finishing step from its own delivery.
    platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
    app->PostNamedEvent("GameClose");
    app->DrainTasks();
    app->DrainTasks();
    EXPECT_EQ(app->GetGameMode(), 3);
    EXPECT_GE(recorder->Count("CloseGame"), 1);
    EXPECT_EQ(recorder->Count("ShowMainDlg"), 1);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(app->GetSaveName(), "") << "the teardown forgets the battle's name";

    // Cancelled, by its button or by Escape: the battle goes on. The question offers Cancel.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        StartCustomBattle();
        bool cancelShown = false;
        platform::QueueDialogScript([&](HWND d) {
            HWND cancel = GetDlgItem(d, 2);
            cancelShown = cancel && IsWindowVisible(cancel) && IsWindowEnabled(cancel);
            if (escape)
                platform::PressKey(VK_ESCAPE);
            else
                platform::ClickDlgItem(d, 2);
        });
        app->PostNamedEvent("GameClose");
        app->DrainTasks();
        app->DrainTasks();
        EXPECT_TRUE(cancelShown) << "the question can be cancelled";
        EXPECT_EQ(app->GetGameMode(), 0);
        EXPECT_EQ(menus, escape ? 2 : 1);
        EXPECT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
        // Closed for good before the next battle starts, as only the main menu starts one.
        platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
        app->PostNamedEvent("GameClose");
        app->DrainTasks();
        app->DrainTasks();
        EXPECT_EQ(app->GetGameMode(), 3);
        EXPECT_EQ(menus, escape ? 3 : 2);
    }
}

TEST_F(ScenarioFlowTest, ABattleThatEndedReturnsToTheMainMenuOrTheCampaign) {
    StartCustomBattle();
    int menus = 0;
    VhApp::SetMainMenu([&](VhApp&) { ++menus; });
    app->PostNamedEvent("GameEnded");
    app->DrainTasks();
    app->DrainTasks();
    EXPECT_EQ(app->GetGameMode(), 3);
    EXPECT_EQ(menus, 1);
    EXPECT_GE(recorder->Count("CloseGame"), 1);

    // Another "GameEnded" once the battle is gone changes nothing.
    app->PostNamedEvent("GameEnded");
    app->DrainTasks();
    EXPECT_EQ(menus, 1);
}

TEST_F(ScenarioFlowTest, AScenarioThatFailedToLoadDoesNotStartTheNextBattleTwice) {
    int menus = 0;
    VhApp::SetMainMenu([&](VhApp&) { ++menus; });
    app->SetGameMode(0);
    app->SetScenarioIndex(10);
    app->SetScenarioName("MISSING.SCN");
    app->LoadScenario();
    app->DrainTasks();
    app->DrainTasks();
    EXPECT_EQ(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(menus, 1) << "the failed load ends in the main menu";

    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(recorder->Count("InitializeScenario"), 1);
}

} // namespace

TEST_F(BattleOnTheMapTest, ABattleStartsWithEveryUnitPicturedAndTheMapWindowOpen) {
    platform::ClearShownMessageBoxes();
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    for (const std::string& box : Boxes()) {
        EXPECT_EQ(box.find("No picture"), std::string::npos) << box;
        EXPECT_EQ(box.find("missing or damaged"), std::string::npos) << box;
    }
    const int units = app->GetLogicalLayer()->GetCombatUnits().Count() + app->GetLogicalLayer()->GetLeaders().Count();
    ASSERT_GT(units, 0);
    EXPECT_EQ(app->GetPhysicalLayer(0)->Objects().Count(), units);
    EXPECT_EQ(app->GetPhysicalLayer(1)->Objects().Count(), units);
    EXPECT_EQ(app->GetPhysicalLayer(0)->Viewports().Count(), 1);
    EXPECT_EQ(app->GetPhysicalLayer(1)->Viewports().Count(), 0);
    VhMapWindow* window = FirstWindow(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetViewMode(), VhMapWindow::kQuarter) << "a new map window shows the zoomed-out view";
    EXPECT_EQ(GetActiveViewMode(), 0);
}

TEST_F(BattleOnTheMapTest, ASavedBattleReopensItsMapWindowInTheViewItHad) {
    StartCustomBattle();
    VhMapWindow* window = FirstWindow(0);
    ASSERT_NE(window, nullptr);
    window->Command(VhMapWindow::kZoomIn, 0);
    app->DrainTasks();
    ASSERT_EQ(window->GetViewMode(), 0u);
    app->SetSavePath(SavedGame("map.Vh"));
    app->SetSaveName("On the map");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();

    DropApp();
    MakeApp();
    ASSERT_TRUE(app->OpenSavedGame(SavedGame("map.Vh"), "On the map"));
    app->DrainTasks();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(app->GetPhysicalLayer(0)->Viewports().Count(), 1) << "the saved window, and no second one";
    VhMapWindow* reopened = FirstWindow(0);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetViewMode(), 0u);
    const int units = app->GetLogicalLayer()->GetCombatUnits().Count() + app->GetLogicalLayer()->GetLeaders().Count();
    EXPECT_EQ(app->GetPhysicalLayer(0)->Objects().Count(), units);
}

TEST_F(BattleOnTheMapTest, AUnitTypeWithoutAPictureIsRefusedBeforeTheBattleStarts) {
    for (int code = 0; code < UnitTypeCount(); ++code) {
        PhysicalObject* old = PhysicalLayer::Creator(static_cast<short>(code));
        PhysicalLayer::RegisterCreator(static_cast<short>(code), nullptr);
        delete old;
    }
    platform::ClearShownMessageBoxes();
    StartCustomBattle();
    EXPECT_EQ(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(recorder->Count("InitializeScenario"), 0);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    bool told = false;
    for (const std::string& box : boxes) told = told || box.find("not assigned any artwork") != std::string::npos;
    EXPECT_TRUE(told) << "the player is told why the battle does not start";
    EXPECT_EQ(app->GetPhysicalLayer(0)->Objects().Count(), 0);
    EXPECT_EQ(app->GetPhysicalLayer(0)->Viewports().Count(), 0);
}

// In the program's frame the map window is a real child that shows the ground and the figures.
TEST_F(BattleOnTheMapTest, TheMapWindowInTheFrameDrawsTheBattlefield) {
    auto* frame = new VhMainWindow(Point(50, 50), Dim(700, 500), "Varnhold", nullptr, SW_SHOWNORMAL);
    frame->AttachToBus(app.get());
    app->SetMainWindow(frame);
    app->SetMainDisplay(frame);
    StartCustomBattle();
    VhMapWindow* window = FirstWindow(0);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->GetHandle(), nullptr) << "the map window is a child of the frame";
    EXPECT_TRUE(window->IsActive());
    const auto distinctColours = [&]() {
        VhLandscapeTile* tile = window->GetTile();
        std::vector<bool> seen(256, false);
        int count = 0;
        for (int y = 0; y < tile->GetHeight(); y += 3)
            for (int x = 0; x < tile->GetWidth(); x += 3) {
                const std::uint8_t* row = tile->GetPixels() + static_cast<std::ptrdiff_t>(y) * (tile->GetWidth() + tile->GetRowPadding());
                if (!seen[row[x]]) seen[row[x]] = true, ++count;
            }
        return count;
    };
    for (std::uint16_t zoom : {VhMapWindow::kZoomOut, VhMapWindow::kNormal, VhMapWindow::kZoomIn}) {
        window->Command(zoom, 0);
        app->DrainTasks();
        ASSERT_NE(window->GetTile()->GetLandscape(), nullptr) << zoom;
        EXPECT_GT(distinctColours(), 2) << "the map at command " << zoom << " shows more than a background";
        if (const char* dir = std::getenv("VH_LOOK_DIR"))
            platform::SaveScreenPNG(std::string(dir) + "/map-" + std::to_string(zoom) + ".png");
    }
    app->EndBattle();
    app->DrainTasks();
    app->SetMainWindow(nullptr);
    app->SetMainDisplay(nullptr);
    frame->DetachFromBus();
    delete frame;
}

// A custom battle has no title of its own; its overview is the picture of the fixed battle whose
// map it is fought on, for a new battle and for the saved game opened again. Each battle's
// pictures here have their own width, so the width names the section the picture came from.
namespace {

class CustomOverviewTest : public BattleOnTheMapTest {
protected:
    static constexpr const char* kTitles[10] = {"1st Bull Run", "Antietem",    "Brandy Station", "Gettysburg",
                                                "Wilderness",   "Five Forks",  "Cedar Creek",    "Gaines Mill",
                                                "2nd Bull Run", "Cedar Mountain"};
    void SetUp() override {
        BattleOnTheMapTest::SetUp();
        datagen::LibrarySpec lib;
        lib.title = "Overview Maps";
        for (int i = 0; i < 10; ++i) {
            datagen::SectionSpec section{kTitles[i], {}};
            for (const char* name : {"Scroll 1", "Scroll 2"}) {
                datagen::ImageSpec image;
                image.name = name;
                image.width = static_cast<std::int16_t>(100 + i);
                image.height = 80;
                image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, static_cast<std::uint8_t>(40 + i));
                section.images.push_back(image);
            }
            lib.sections.push_back(section);
        }
        data.WriteLibrary("OVERVIEW.QIF", lib);
    }
    // A fixed battle's plain scenario file fought on `map`.
    void WriteFixedScenario(const char* file, const char* map) {
        ASSERT_TRUE(datagen::WriteScenarioFile(data.File(file), datagen::MakeSampleScenario(map)));
    }
    const Bitmap* OverviewPicture() {
        VhMapWindow* window = FirstWindow(0);
        if (!window || !window->GetTile() || !window->GetTile()->GetOverviewMap()) return nullptr;
        return window->GetTile()->GetOverviewMap()->GetPicture();
    }
};

TEST_F(CustomOverviewTest, ACustomBattleShowsTheOverviewOfTheBattleWhoseMapItIsFoughtOn) {
    // Another battle on another map comes first in the table; Cedar Creek's file names this map.
    WriteFixedScenario("FBULLRN.SCN", "ELSEWHERE.MAP");
    WriteFixedScenario("CEDRCRK.SCN", "crossing.map");
    ::testing::internal::CaptureStderr();
    StartCustomBattle();
    std::string said = ::testing::internal::GetCapturedStderr();
    const Bitmap* picture = OverviewPicture();
    ASSERT_NE(picture, nullptr) << "the custom battle's overview shows";
    EXPECT_EQ(picture->GetWidth(), 106) << "Cedar Creek's picture";
    app->SetSavePath(SavedGame("custom.Vh"));
    app->SetSaveName("Custom");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();

    DropApp();
    MakeApp();
    ::testing::internal::CaptureStderr();
    const bool opened = app->OpenSavedGame(SavedGame("custom.Vh"), "Custom");
    app->DrainTasks();
    said += ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened);
    EXPECT_EQ(app->GetScenarioIndex(), frontend::kCustomScenario);
    picture = OverviewPicture();
    ASSERT_NE(picture, nullptr) << "the reopened game's overview shows";
    EXPECT_EQ(picture->GetWidth(), 106);
    EXPECT_EQ(said.find("art: no image"), std::string::npos) << said;
}

TEST_F(CustomOverviewTest, ACustomBattleOnAMapNoneOfTheTenUsesHasNoOverviewAndNoComplaint) {
    WriteFixedScenario("CEDRCRK.SCN", "ELSEWHERE.MAP");
    ::testing::internal::CaptureStderr();
    StartCustomBattle();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(FirstWindow(0), nullptr) << "the battle runs";
    EXPECT_EQ(OverviewPicture(), nullptr);
    EXPECT_EQ(said.find("art:"), std::string::npos) << said;
}

TEST_F(CustomOverviewTest, AFixedBattleKeepsItsOwnOverview) {
    // Its own index names the picture, whatever map another battle's file names.
    WriteFixedScenario("GAINESM.SCN", "CROSSING.MAP");
    app->SetGameMode(0);
    app->SetScenarioIndex(3);
    app->SetScenarioName("TEST.SCN");
    ConfirmDialogs();
    app->LoadScenario();
    app->DrainTasks();
    const Bitmap* picture = OverviewPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 103) << "Gettysburg's picture";
}

} // namespace
