// Saving while units walk, in the program's frame with its menus, bars and keys: a walk greys
// Save, Save As and the commands that wait for the map to stand still from the moment it is
// ordered (the click), not from its first frame; Ctrl+S taken in between does nothing; once the
// walk is over the same key saves.
#include "tests/app/battle_app_fixture.h"

#include "game/app/vh_toolbar.h"
#include "game/logic/logical_command.h"
#include "game/pictures/vh_physical_object.h"
#include "game/pictures/view_services.h"
#include "game/units/combat.h"
#include "game/units/leader.h"
#include "platform/input.h"
#include "platform/program_menus.h"
#include "platform/window.h"
#include "ui/button.h"
#include "ui/windows/windows_status_bar.h"

#include <algorithm>

namespace {

using namespace apptest;

constexpr int kSave = 226, kSaveAs = 227, kFinishLeader = 224;

class SavingDuringAWalk : public BattleOnTheMapTest {
protected:
    void SetUp() override {
        BattleOnTheMapTest::SetUp();
        std::string error;
        ASSERT_TRUE(platform::RegisterProgramMenus(error)) << error;
        // The application takes its keys' table when it is made: made again, with the table.
        DropApp();
        MakeApp();
        // The frame and its bars as the start-up makes them: the toolbar greys what a walk greys.
        frame = new VhMainWindow(Point(50, 50), Dim(700, 500), "Varnhold", nullptr, SW_SHOWNORMAL);
        frame->AttachToBus(app.get());
        app->SetMainWindow(frame);
        app->SetMainDisplay(frame);
        status = new WindowsStatusBar("Status Bar", frame->GetHandle(), Point(20, 11), 2, "Varnhold Status Bar");
        status->AddPane(1, 150);
        status->AddPane(2, 150);
        static_cast<StatusBar*>(status)->AttachToBus(app.get());
        frame->SetStatusBar(status);
        toolbar = new VhToolbar(frame->GetHandle());
        static_cast<Toolbar*>(toolbar)->AttachToBus(app.get());
        frame->SetToolbar(toolbar);
    }
    void TearDown() override {
        if (app) {
            app->EndBattle();
            app->DrainTasks();
        }
        frame->SetStatusBar(nullptr);
        frame->SetToolbar(nullptr);
        delete status;
        delete toolbar;
        if (app) {
            app->SetMainWindow(nullptr);
            app->SetMainDisplay(nullptr);
        }
        frame->DetachFromBus();
        delete frame;
        BattleOnTheMapTest::TearDown();
    }

    // What the program's loop does meanwhile: the windows' messages, the bus, and `ms` of the
    // virtual clock in animation frames (none with 0).
    void Pump(int ms) { uitest::RunProgramLoop(*app, ms); }
    // A click on the map as the map makes it of a click on a hex.
    void Click(short hex) {
        Container<short> where(hex);
        app->GetLogicalLayer()->Post(REGION_SELECTED, &where);
        Pump(0);
    }
    void CtrlS() {
        platform::InjectKey(VK_CONTROL, true);
        platform::InjectKey('S', true);
        platform::InjectKey('S', false);
        platform::InjectKey(VK_CONTROL, false);
        Pump(0);
    }
    // The shown map's pictures still have a walk to play.
    bool WalkQueued() const {
        for (const Item<PhysicalObject*>* o = app->GetPhysicalLayer(0)->Objects().Head(); o; o = o->next) {
            const auto* p = dynamic_cast<const VhPhysicalObject*>(o->value);
            if (!p || !p->IsShownView()) continue;
            for (const Item<LogicalCommandInfo>* c = p->Commands().Head(); c; c = c->next)
                if (c->value.command.Number() == LOGICAL_OBJECT_MOVED) return true;
        }
        return false;
    }
    bool AnyCommandQueued() const {
        for (const Item<PhysicalObject*>* o = app->GetPhysicalLayer(0)->Objects().Head(); o; o = o->next)
            if (!o->value->Commands().IsEmpty()) return true;
        return false;
    }
    bool MenuEnabled(int id) const {
        const UINT state = GetMenuState(GetMenu(frame->GetHandle()), static_cast<UINT>(id), MF_BYCOMMAND);
        return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
    }
    Button* ButtonOf(int command) const {
        for (Button* b : toolbar->GetButtons())
            if (b->GetCommand().Number() == command) return b;
        return nullptr;
    }
    Leader* ActiveLeader() const {
        for (Item<Leader*>* i = app->GetLogicalLayer()->GetLeaders().Head(); i; i = i->next)
            if (i->value->IsActive()) return i->value;
        return nullptr;
    }

    VhMainWindow* frame = nullptr;
    WindowsStatusBar* status = nullptr;
    VhToolbar* toolbar = nullptr;
};

TEST_F(SavingDuringAWalk, CtrlSBetweenTheMoveClickAndTheFirstStepSavesNothingAndSavesOnceTheWalkIsOver) {
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer(), nullptr);
    // The pictures play what the battle's start gave them (their first places).
    for (int i = 0; i < 400 && AnyCommandQueued(); ++i) Pump(50);
    ASSERT_FALSE(AnyCommandQueued()) << "the pictures never played their first commands";
    // Both sides are the person's: activations are finished until the Union commander's turn.
    Leader* commander = app->GetLogicalLayer()->FindLeaderByName("Gen. Ashcombe");
    ASSERT_NE(commander, nullptr);
    for (int guard = 0; guard < 8 && ActiveLeader() != commander; ++guard) {
        app->GetLogicalLayer()->PostNamedEvent("LeaderFinishLeader");
        Pump(3000);
    }
    ASSERT_EQ(ActiveLeader(), commander);
    Pump(3000);
    ASSERT_TRUE(MenuEnabled(kSave)) << "the battle stands still and saving is open";

    app->SetSaveName("On the march");
    app->SetSavePath(SavedGame("walk.Vh"));
    const std::string saved = data.File("walk.Vh");
    // The key saves while nothing moves.
    CtrlS();
    ASSERT_TRUE(std::filesystem::exists(saved)) << "Ctrl+S with nothing moving saved nothing";
    std::filesystem::remove(saved);

    Combat* indiana = app->GetLogicalLayer()->FindCombatUnitByName("19th Indiana");
    ASSERT_NE(indiana, nullptr);
    const std::uint16_t from = indiana->GetLocation();
    Click(static_cast<short>(from));
    ASSERT_TRUE(indiana->IsSelected());
    short to = -1;
    for (const Item<short>* d = indiana->GetLegalDestinations().Head(); d && to < 0; d = d->next)
        if (d->value != static_cast<short>(from)) to = d->value;
    ASSERT_GE(to, 0) << "the regiment has nowhere to go";
    Click(to);
    // The order is given and its walk waits for the next frame, which no time has brought yet.
    ASSERT_EQ(indiana->GetLocation(), static_cast<std::uint16_t>(to));
    ASSERT_TRUE(WalkQueued());
    EXPECT_FALSE(MenuEnabled(kSave));
    EXPECT_FALSE(MenuEnabled(kSaveAs));
    ASSERT_NE(ButtonOf(kFinishLeader), nullptr);
    EXPECT_FALSE(ButtonOf(kFinishLeader)->IsEnabled()) << "Finish Leader waits for the walk too";
    const unsigned asked = platform::AbandonedDialogCount();
    CtrlS();
    EXPECT_FALSE(std::filesystem::exists(saved)) << "Ctrl+S saved with a walk ordered";
    app->SetSavePath("");
    CtrlS();
    EXPECT_EQ(platform::AbandonedDialogCount(), asked) << "Ctrl+S asked for a name with a walk ordered";
    EXPECT_EQ(ActiveLeader(), commander);

    // A walk dropped before it ends (its picture goes, as a unit's does when it leaves the
    // battle) leaves nothing grey: the key saves again. (The walk's own end is the real
    // program's to show, with its art.)
    VhPhysicalObject* walker = nullptr;
    for (const Item<PhysicalObject*>* o = app->GetPhysicalLayer(0)->Objects().Head(); o && !walker; o = o->next) {
        auto* p = dynamic_cast<VhPhysicalObject*>(o->value);
        if (p && p->IsShownView() && !p->Commands().IsEmpty()) walker = p;
    }
    ASSERT_NE(walker, nullptr);
    delete walker;
    Pump(0);
    EXPECT_TRUE(app->GetPhysicalLayer(0)->MovingPictures().IsEmpty());
    EXPECT_TRUE(MenuEnabled(kSave));
    EXPECT_TRUE(MenuEnabled(kSaveAs));
    app->SetSavePath(SavedGame("walk.Vh"));
    CtrlS();
    EXPECT_TRUE(std::filesystem::exists(saved)) << "Ctrl+S with the walk dropped saved nothing";
}

// A unit's command greys saving as its picture queues it; the close-up taking over as the shown
// view before the command has played (the main map's picture then plays it unseen) still ends the
// grey when that picture's queue empties: nothing stays grey and no one waits for ever.
TEST_F(SavingDuringAWalk, TheGreyOfAQueuedCommandEndsWhenTheShownViewChangesBeforeItPlays) {
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer(), nullptr);
    for (int i = 0; i < 400 && AnyCommandQueued(); ++i) Pump(50);
    ASSERT_FALSE(AnyCommandQueued());
    Pump(3000);
    ASSERT_TRUE(MenuEnabled(kSave));

    Combat* indiana = app->GetLogicalLayer()->FindCombatUnitByName("19th Indiana");
    ASSERT_NE(indiana, nullptr);
    // The regiment turns to the facing it has, as the rules send a turn: to both views' pictures.
    LogicalCommandInfo turn(indiana->GetUnitNum(), new Container<DIRECTION>(static_cast<DIRECTION>(indiana->GetFacing())),
                            static_cast<std::int16_t>(indiana->GetLocation()), CHANGE_UNIT_FACING);
    Container<LogicalCommandInfo> command(turn);
    app->GetLogicalLayer()->Post(LOGICAL_COMMAND, &command);
    Pump(0);
    ASSERT_TRUE(AnyCommandQueued());
    EXPECT_FALSE(MenuEnabled(kSave)) << "the queued command left saving open";

    // The close-up becomes the view shown, as its window's coming does.
    SetActiveViewMode(4);
    for (int i = 0; i < 400 && AnyCommandQueued(); ++i) Pump(50);
    ASSERT_FALSE(AnyCommandQueued());
    SetActiveViewMode(0);
    EXPECT_TRUE(app->GetPhysicalLayer(0)->MovingPictures().IsEmpty());
    EXPECT_TRUE(MenuEnabled(kSave)) << "saving stayed grey after the command had played";
}


// Whichever unit walks, the scenario's first (unit 0: the first side's army commander, who walks
// himself) and its last (a regiment of the second side) as the regiment above: choosing it
// selects it; the order's click greys Save, Save As, Finish Leader, Undo and Reverse View until
// the walk is over, and Ctrl+S saves nothing meanwhile; the leader stays the active one; once the
// walk is over all of them come back, Undo takes the walk back (its picture answers the teleport
// and nothing is left queued) and the key saves.
TEST_F(SavingDuringAWalk, TheFirstAndTheLastUnitsWalksGreyWhatWaitsForTheMapAsAnyUnitsDo) {
    constexpr int kUndo = 255, kReverseView = 223;
    const struct {
        const char* what;
        const char* unit;
        const char* leader;
        bool first;  // the scenario's first unit, else its last
    } cases[] = {{"the first unit", "Gen. Ashcombe", "Gen. Ashcombe", true},
                 {"the last unit", "27th Virginia", "Gen. Harrowgate", false}};
    // The sample battle with a regiment that can march as its last record (its supply train, last
    // there, has nowhere to go); its army commander stands beside it.
    datagen::ScenarioDraft draft = datagen::MakeSampleScenario("CROSSING.MAP");
    const auto last = std::find_if(draft.units.begin(), draft.units.end(), [](const auto& u) { return u.name == "27th Virginia"; });
    ASSERT_NE(last, draft.units.end());
    std::rotate(last, last + 1, draft.units.end());
    ASSERT_TRUE(datagen::WriteScenarioFile(data.File("TEST.SCN"), draft));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (app->GetLogicalLayer()) {
            app->EndBattle();
            Pump(0);
        }
        StartCustomBattle();
        VhLogicalLayer* logic = app->GetLogicalLayer();
        ASSERT_NE(logic, nullptr);
        for (int i = 0; i < 400 && AnyCommandQueued(); ++i) Pump(50);
        ASSERT_FALSE(AnyCommandQueued()) << "the pictures never played their first commands";
        VhUnit* unit = nullptr;
        for (Item<Leader*>* i = logic->GetLeaders().Head(); i && !unit; i = i->next)
            if (i->value->GetName() == c.unit) unit = i->value;
        for (Item<Combat*>* i = logic->GetCombatUnits().Head(); i && !unit; i = i->next)
            if (i->value->GetName() == c.unit) unit = i->value;
        ASSERT_NE(unit, nullptr);
        // The case's unit is the one it names: the first number a scenario gives, or the last.
        EXPECT_EQ(unit->GetUnitNum(), c.first ? 0 : logic->GetNextUnitNumber() - 1);
        Leader* leader = logic->FindLeaderByName(c.leader);
        ASSERT_NE(leader, nullptr);
        // Both sides are the person's: activations are finished until the unit's leader's turn.
        for (int guard = 0; guard < 16 && ActiveLeader() != leader; ++guard) {
            logic->PostNamedEvent("LeaderFinishLeader");
            Pump(3000);
        }
        ASSERT_EQ(ActiveLeader(), leader);
        Pump(3000);
        ASSERT_TRUE(MenuEnabled(kSave)) << "the battle stands still and saving is open";

        app->SetSaveName("On the march");
        app->SetSavePath(SavedGame("walk.Vh"));
        const std::string saved = data.File("walk.Vh");
        std::filesystem::remove(saved);

        const std::uint16_t from = unit->GetLocation();
        Click(static_cast<short>(from));
        ASSERT_TRUE(unit->IsSelected()) << "the click did not select the unit";
        short to = -1;
        for (const Item<short>* d = unit->GetLegalDestinations().Head(); d && to < 0; d = d->next)
            if (d->value != static_cast<short>(from)) to = d->value;
        ASSERT_GE(to, 0) << "the unit has nowhere to go";
        Click(to);
        ASSERT_EQ(unit->GetLocation(), static_cast<std::uint16_t>(to));
        ASSERT_TRUE(WalkQueued());
        for (int id : {kSave, kSaveAs, kUndo, kReverseView}) EXPECT_FALSE(MenuEnabled(id)) << id;
        ASSERT_NE(ButtonOf(kFinishLeader), nullptr);
        EXPECT_FALSE(ButtonOf(kFinishLeader)->IsEnabled()) << "Finish Leader waits for the walk";
        const unsigned asked = platform::AbandonedDialogCount();
        CtrlS();
        EXPECT_FALSE(std::filesystem::exists(saved)) << "Ctrl+S saved with a walk ordered";
        EXPECT_EQ(platform::AbandonedDialogCount(), asked);
        EXPECT_EQ(ActiveLeader(), leader);

        // The test figures' walking data make a step of this walk last minutes.
        for (int i = 0; i < 600 && AnyCommandQueued(); ++i) Pump(1000);
        ASSERT_FALSE(AnyCommandQueued()) << "the walk never ended";
        EXPECT_TRUE(app->GetPhysicalLayer(0)->MovingPictures().IsEmpty());
        for (int id : {kSave, kSaveAs, kUndo, kReverseView}) EXPECT_TRUE(MenuEnabled(id)) << id;
        EXPECT_TRUE(ButtonOf(kFinishLeader)->IsEnabled());
        EXPECT_EQ(ActiveLeader(), leader);

        // Undo takes the walk back: the picture plays the way back, and nothing waits behind it.
        logic->PostNamedEvent("UnitUndo");
        Pump(0);
        EXPECT_EQ(unit->GetLocation(), from);
        for (int i = 0; i < 600 && AnyCommandQueued(); ++i) Pump(1000);
        EXPECT_FALSE(AnyCommandQueued()) << "the way back was never played";
        EXPECT_TRUE(app->GetPhysicalLayer(0)->MovingPictures().IsEmpty());
        EXPECT_TRUE(MenuEnabled(kSave));

        CtrlS();
        EXPECT_TRUE(std::filesystem::exists(saved)) << "Ctrl+S with the walk over saved nothing";
        app->SetSavePath("");
    }
}

} // namespace
