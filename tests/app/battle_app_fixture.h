#pragma once
// An application that plays a small battle on generated data: the custom scenario "TEST.SCN" on a
// 12 x 10 map, its start's dialogs answered by script; with the display's art (BattleOnTheMapTest)
// both views picture every unit and a map window opens.
#include "tests/app/app_fixture.h"
#include "game/app/saved_game_header.h"
#include "game/logic/referee/game_control.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/app/vh_main_window.h"
#include "game/app/vh_map_window.h"
#include "landscape/game/vh_landscape_tile.h"
#include "platform/screen.h"
#include "game/pictures/view_services.h"
#include "game/units/unit_types.h"
#include "landscape/game/vh_physical_layer.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "tools/datagen/figure_art_writer.h"
#include "tools/datagen/terrain_art_writer.h"
#include "platform/dialog.h"
#include "ui/windows/dialog.h"
#include "tools/datagen/landscape_writer.h"
#include "tools/datagen/scenario_writer.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace apptest {

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records the named messages it is registered for, in order.
class Recorder : public Component {
public:
    explicit Recorder(std::vector<std::string> names_) : Component("Recorder"), names(std::move(names_)) {}
    void Connect() override {
        for (const std::string& n : names) RegisterNamedHandler(n, Heard);
    }
    static ContainerBase* Heard(Component* c, BusMessage event, ContainerBase*) {
        static_cast<Recorder*>(c)->heard.push_back(MessageName(event.Number()));
        return nullptr;
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& h : heard) n += h == name;
        return n;
    }
    std::vector<std::string> names;
    std::vector<std::string> heard;
};

class ScenarioFlowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The front end's art besides the application's: the big buttons and the scenario maps.
        data.WriteLibrary("DLGBUTT.QIF", datagen::FrontDialogButtonsLibrary());
        data.WriteLibrary("OVERVIEW.QIF",
                          datagen::OverviewMapsLibrary({"1st Bull Run", "Antietem", "Brandy Station", "Gettysburg",
                                                        "Wilderness", "Five Forks", "Cedar Creek", "Gaines Mill",
                                                        "2nd Bull Run", "Cedar Mountain"}));
        std::vector<datagen::ArtIndexEntry> index = {{"blocks.qif", "Blocks for the background"},
                                                     {"dlgfont.qif", "MS Sans Serif 2"},
                                                     {"dlgbutt.qif", "DialogButtons"},
                                                     {"dlgbmps.qif", "Dialog Bitmaps"},
                                                     {"logos.qif", "Company Logos"},
                                                     {"overview.qif", "Overview Maps"},
                                                     {"status.qif", "Status Bar"},
                                                     {"buttons1.qif", "Buttons 1"},
                                                     {"buttons2.qif", "Buttons 2"},
                                                     {"buttons3.qif", "Buttons 3"},
                                                     {"buttons4.qif", "Buttons 4"}};
        if (withDisplay) {
            AddDisplayArt(index);
        } else {
            const auto standIns = DisplayStandIns();
            index.insert(index.end(), standIns.begin(), standIns.end());
        }
        data.WriteIndex(index, "Vhqif.map");
        datagen::LandscapeDraft map(12, 10);
        map.name = "Crossing";
        ASSERT_TRUE(datagen::WriteLandscapeFile(data.File("CROSSING.MAP"), map));
        datagen::ScenarioDraft draft = datagen::MakeSampleScenario("CROSSING.MAP");
        ASSERT_TRUE(datagen::WriteScenarioFile(data.File("TEST.SCN"), draft));
        MakeApp();
    }
    void TearDown() override {
        platform::ClearDialogScripts();
        DropApp();
        AppTest::TearDown();
    }
    // The map's art and the figures of every unit type, as the battle on the map needs them.
    void AddDisplayArt(std::vector<datagen::ArtIndexEntry>& index) {
        const auto terrain = datagen::terrain::WriteTerrainArt(data.Data());
        const auto game = datagen::terrain::WriteGameLandscapeArt(data.Data());
        const auto figures = datagen::figures::WriteFigureArt(data.Data(), "Test Figures");
        ASSERT_FALSE(game.empty());
        ASSERT_FALSE(figures.empty());
        index.insert(index.end(), terrain.begin(), terrain.end());
        index.insert(index.end(), game.begin(), game.end());
        index.insert(index.end(), figures.begin(), figures.end());
        const char* suffix[3] = {"", " (Half size)", " (Quarter size)"};
        // Every figure library the pictures open (the batteries' other sets too) draws from the
        // test figures; the art they share is the figure writer's own.
        const auto listed = [&](const std::string& name) {
            return std::any_of(index.begin(), index.end(), [&](const datagen::ArtIndexEntry& e) { return e.library == name; });
        };
        for (const std::string& art : VhApp::PictureArtNames())
            for (int z = 0; z < 3; ++z)
                if (!listed(art + suffix[z])) index.push_back({"FIG" + std::to_string(z) + ".QIF", art + suffix[z]});
    }
    void MakeApp() {
        app = std::make_unique<VhApp>();
        app->RegisterHandlers();
        // Without the display's art the battle runs on the logic alone, as the headless game
        // shell runs it.
        if (!withDisplay)
            for (int view = 0; view < 2; ++view) app->GetPhysicalLayer(view)->DetachFromBus();
        recorder = std::make_unique<Recorder>(
            std::vector<std::string>{"AmbientStart", "MinorRiverStart", "ShowMainDlg", "CloseGame", "InitializeScenario"});
        recorder->AttachToBus(app.get());
    }
    void DropApp() {
        if (recorder && recorder->GetBus()) recorder->DetachFromBus();
        recorder.reset();
        app.reset();
    }
    // The start's dialogs: both sides to the players (no computer script is needed), then the
    // game options as they stand.
    void ConfirmDialogs() {
        platform::QueueDialogScript([this](HWND d) {
            captions.push_back(Caption(d));
            platform::ClickDlgItem(d, 104);
            platform::ClickDlgItem(d, 106);
            platform::ClickDlgItem(d, 1);
        });
        platform::QueueDialogScript([this](HWND d) {
            captions.push_back(Caption(d));
            platform::ClickDlgItem(d, 1);
        });
    }
    static std::string Caption(HWND d) {
        char text[100] = {};
        GetWindowTextA(d, text, sizeof text);
        return text;
    }
    std::vector<std::string> captions;
    void StartCustomBattle() {
        app->SetGameMode(0);
        app->SetScenarioIndex(10);
        app->SetScenarioName("TEST.SCN");
        ConfirmDialogs();
        app->LoadScenario();
        app->DrainTasks();
    }
    std::string SavedGame(const std::string& name) const { return data.Data() + "\\" + name; }

    std::unique_ptr<VhApp> app;
    std::unique_ptr<Recorder> recorder;
    bool withDisplay = false;
};

// The battle as the player sees it: the pictures of the units on both views and the map window.
class BattleOnTheMapTest : public ScenarioFlowTest {
protected:
    BattleOnTheMapTest() { withDisplay = true; }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < platform::ShownMessageBoxCount(); ++i) out.push_back(platform::ShownMessageBox(i).text);
        return out;
    }
    // Answers the next dialogs with OK and keeps each box of the program's own as its three lines,
    // "caption|text|text"; the main menu, shown again after a refusal, is no box.
    void RecordBoxes() {
        for (int k = 0; k < 8; ++k)
            platform::QueueDialogScript([this](HWND dialog) {
                if (auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrA(dialog, Dialog::kPointerOffset));
                    d && d->GetItemText(101) != "&Load Game")
                    boxesShown.push_back(d->GetItemText(101) + "|" + d->GetItemText(102) + "|" + d->GetItemText(103));
                platform::ClickDlgItem(dialog, 1);
            });
    }
    // A fresh application at the main menu, nothing shown or queued before it, recording boxes.
    void FreshAppRecordingBoxes() {
        DropApp();
        MakeApp();
        platform::ClearDialogScripts();
        platform::ClearShownMessageBoxes();
        boxesShown.clear();
        RecordBoxes();
    }
    VhMapWindow* FirstWindow(int view) {
        const List<Viewport*>& ports = app->GetPhysicalLayer(view)->Viewports();
        return ports.Head() ? dynamic_cast<VhMapWindow*>(ports.Head()->value->GetWindow()) : nullptr;
    }
    std::vector<std::string> boxesShown;  // the boxes RecordBoxes kept
};

} // namespace apptest
