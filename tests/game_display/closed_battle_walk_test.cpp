// A close and the walks over the pictures. The layer walks its pictures in the close (deleting
// them), in a change of the raised flags (lowering them), in a combat (its losses, then the
// questions for the fighters' hexes) and in an animation tick; in each a step may wait, and the
// wait runs what is queued: the next battle's map, its pictures, their flags, an activation a
// picture let go posted. Whatever the next battle made there is its own: the closed battle's walk
// does not delete it, ask it or hand it anything, or redraw it, and a picture let go starts no
// animation. Each case runs on the main map (view 0) and on the combat close-up (view 4), one
// layer at a time.
#include "landscape/landscape_tile.h"
#include "tests/game_display/game_display_fixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace gdtest;

constexpr std::uint16_t kCode = 3;
constexpr std::uint16_t kUnits[] = {1, 2, 3};

std::string CommandName(const LogicalCommandInfo& command) { return MessageName(command.command.Number() & 0x0FFFFFFF); }

// What a picture does, once, the first time it is handed a command of the name.
struct OnCommand {
    std::string name;
    std::function<void()> act;
};
OnCommand* onCommand = nullptr;
// The hexes of the pictures asked for their hexes ("GetRegions"), in the order asked.
std::vector<short>* regionsAsked = nullptr;

class ActingPicture : public RecordingPicture {
public:
    using RecordingPicture::RecordingPicture;
    VhPhysicalObject* CreatePicture(std::int16_t hex, std::uint32_t facing_) override { return new ActingPicture(hex, facing_); }
    void Connect() override {
        RecordingPicture::Connect();
        RegisterHandler(LOGICAL_COMMAND, OnHanded);
    }
    Container<List<short>>* GetRegions() override {
        if (regionsAsked) regionsAsked->push_back(static_cast<short>(GetHex()));
        return RecordingPicture::GetRegions();
    }

private:
    static ContainerBase* OnHanded(Component*, BusMessage, ContainerBase* p) {
        const LogicalCommandInfo* command = PayloadValue<LogicalCommandInfo>(p);
        if (!onCommand || !onCommand->act || !command || CommandName(*command) != onCommand->name) return nullptr;
        std::exchange(onCommand->act, nullptr)();
        return nullptr;
    }
};

// Runs its work in a task of its own, queued behind whatever is queued when it is asked.
class QueuedTask : public Component {
public:
    QueuedTask() : Component("Queued Task") {}
    void Connect() override { RegisterNamedHandler("RunQueuedTask", OnRun); }
    void Queue(std::function<void()> work) {
        pending.push_back(std::move(work));
        PostNamedEvent("RunQueuedTask");
    }

private:
    static ContainerBase* OnRun(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<QueuedTask*>(c);
        if (self->pending.empty()) return nullptr;
        const std::function<void()> work = std::move(self->pending.front());
        self->pending.erase(self->pending.begin());
        work();
        return nullptr;
    }
    std::vector<std::function<void()>> pending;
};

// Runs its action, once, when it hears "NoMovement": inside the wait of the layer that tells it.
class AtNoMovement : public Component {
public:
    AtNoMovement() : Component("At No Movement") {}
    void Connect() override { RegisterNamedHandler("NoMovement", OnNoMovement); }
    std::function<void()> action;

private:
    static ContainerBase* OnNoMovement(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<AtNoMovement*>(c);
        if (self->action) std::exchange(self->action, nullptr)();
        return nullptr;
    }
};

class ClosedBattleWalk : public GameDisplayTest, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    void SetUp() override {
        GameDisplayTest::SetUp();
        PhysicalLayer::RegisterCreator(kCode, new ActingPicture(0, 1));
        onCommand = &acting;
        regionsAsked = &asked;
        queued.AttachToBus(app.get());
    }
    void TearDown() override {
        queued.DetachFromBus();
        regionsAsked = nullptr;
        onCommand = nullptr;
        GameDisplayTest::TearDown();
    }

    // The unit's picture made at once, as the logical side's creation makes it.
    void CreateNow(std::uint16_t unit, short hex) {
        LOCreateInfo info;
        info.typeIndex = kCode;
        info.facing = 3;
        info.nation = 1;
        Container<LogicalCommandInfo> created(LogicalCommandInfo(unit, new Container<LOCreateInfo>(info), hex));
        delete logic->Send(LOGICAL_UNIT_CREATED, &created);
    }
    // The next battle as the logical side begins it: its map, then its units, of the same numbers
    // as the closed battle's, on hexes of their own (301-303).
    void BeginNextBattle() {
        logic->SendMap(Map());
        for (std::uint16_t unit : kUnits) CreateNow(unit, static_cast<short>(300 + unit));
    }
    static std::vector<short> Hexes(const VhPhysicalLayer& layer) {
        std::vector<short> out;
        for (Item<PhysicalObject*>* i = layer.Objects().Head(); i; i = i->next)
            out.push_back(static_cast<short>(static_cast<VhPhysicalObject*>(i->value)->GetHex()));
        return out;
    }
    static std::vector<std::string> Queued(const PhysicalObject& picture) {
        std::vector<std::string> out;
        for (Item<LogicalCommandInfo>* i = picture.Commands().Head(); i; i = i->next) out.push_back(CommandName(i->value));
        return out;
    }
    static Container<RaiseFlagsStruct>* Flags() {
        List<unsigned short> units, gray;
        for (std::uint16_t unit : kUnits) units.AddTail(unit);
        return new Container<RaiseFlagsStruct>(RaiseFlagsStruct(gray, units, 0));
    }

    static PhysicalObject* PictureOf(VhPhysicalLayer& layer, std::uint16_t unit) {
        return dynamic_cast<PhysicalObject*>(layer.GetComponent(layer.PictureIdOf(unit)));
    }

    OnCommand acting;
    std::vector<short> asked;
    QueuedTask queued;
};

// A tile of a map window on the next battle's map: counts how often the layer has it redrawn.
class CountingTile : public LandscapeTile {
public:
    CountingTile() : LandscapeTile(Dim(65, 32), Point(0, 0), Point(0, 0), Dim(200, 200)) {}
    void Redraw() override { ++redrawn; }
    int redrawn = 0;
};

// The close deletes the closed battle's pictures; a picture deleted while it moves tells
// "NoMovement" and waits, and the next battle is begun in that wait (its map and its three
// pictures). Every one of the next battle's pictures is kept, filed in the next battle's grid,
// and none counts as moving. With nothing moving there is no wait, and the next battle is begun
// after the close.
TEST_P(ClosedBattleWalk, TheNextBattlesPicturesMadeInTheClosesWaitAreKept) {
    struct Case {
        const char* what;
        int moving;
    };
    const Case cases[] = {{"nothing moving", 0}, {"one picture moving", 1}, {"two pictures moving", 2}};
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint16_t unit : kUnits) CreateUnit(unit, kCode, static_cast<short>(200 + unit), 3);
        ASSERT_EQ(Hexes(layer), (std::vector<short>{201, 202, 203}));
        for (int k = 0; k < c.moving; ++k) {
            Container<unsigned short> id(layer.PictureIdOf(kUnits[k]));
            SendNamed("PhysicalObjectMoving", &id);
        }
        ASSERT_EQ(layer.MovingPictures().Count(), c.moving);
        recorder.Take();
        AtNoMovement next;
        bool begun = false;
        next.action = [&] {
            BeginNextBattle();
            begun = true;
        };
        next.AttachToBus(app.get());
        delete logic->SendNamedEvent("CloseGame");
        EXPECT_EQ(begun, c.moving > 0) << "the close's wait";
        if (!begun) BeginNextBattle();
        Drain();
        next.DetachFromBus();
        EXPECT_EQ(Hexes(layer), (std::vector<short>{301, 302, 303})) << "the next battle's pictures";
        for (std::uint16_t unit : kUnits) {
            auto* picture = dynamic_cast<VhPhysicalObject*>(layer.GetComponent(layer.PictureIdOf(unit)));
            ASSERT_NE(picture, nullptr) << "unit " << unit << " names no picture";
            EXPECT_EQ(picture->GetHex(), 300 + unit);
        }
        EXPECT_NE(layer.CellTable(), nullptr) << "the next battle's grid was freed";
        EXPECT_TRUE(layer.MovingPictures().IsEmpty());
        EXPECT_EQ(recorder.Take(), c.moving ? std::vector<std::string>{"NoMovement"} : std::vector<std::string>{});
        EXPECT_TRUE(layer.CheckCells());

        layer.PostNamedEvent("CloseGame");
        Drain();
        logic->SendMap(Map());
        Drain();
    }
}

// The flags of the closed battle's pictures are lowered one picture at a time, each with a wait;
// in the second one's, a task queued ahead closes the battle, begins the next one and raises its
// pictures' flags (the next battle's pictures take the closed battle's ids). The next battle's
// pictures are handed their own "RaiseFlags" and nothing of the closed battle's lowering.
TEST_P(ClosedBattleWalk, AFlagLoweringClosedInItsWaitHandsTheNextBattleNothing) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    for (std::uint16_t unit : kUnits) CreateUnit(unit, kCode, static_cast<short>(200 + unit), 3);
    std::unique_ptr<ContainerBase> first(Flags());
    SendNamed("RaiseFlags", first.get());
    for (std::uint16_t unit : kUnits) {
        auto* picture = dynamic_cast<PhysicalObject*>(layer.GetComponent(layer.PictureIdOf(unit)));
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(Queued(*picture), std::vector<std::string>{"RaiseFlags"});
    }
    layer.LimitIds(0);
    acting = OnCommand{"LowerFlags", [&] {
                           queued.Queue([&] {
                               delete logic->SendNamedEvent("CloseGame");
                               BeginNextBattle();
                               std::unique_ptr<ContainerBase> next(Flags());
                               delete logic->SendNamed("RaiseFlags", next.get());
                           });
                       }};
    std::unique_ptr<ContainerBase> second(Flags());
    logic->PostNamed("RaiseFlags", second.get());
    Drain();
    EXPECT_FALSE(acting.act) << "no flag was lowered";
    ASSERT_EQ(Hexes(layer), (std::vector<short>{301, 302, 303})) << "the next battle's pictures";
    for (std::uint16_t unit : kUnits) {
        SCOPED_TRACE(unit);
        auto* picture = dynamic_cast<PhysicalObject*>(layer.GetComponent(layer.PictureIdOf(unit)));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(Queued(*picture), std::vector<std::string>{"RaiseFlags"});
    }
    EXPECT_TRUE(layer.CheckCells());
}

// A picture let go at a close is still on the bus until its turn to be deleted comes, and an
// activation it posted before the close may be delivered in the wait of a picture deleted before
// it (one that moves says "NoMovement" and waits). It starts no animation: the layer animates
// nothing and runs no timer in that wait, and is left with neither once the close is done.
TEST_P(ClosedBattleWalk, APictureLetGoAtACloseIsNotAnimatedByItsLateActivation) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    for (std::uint16_t unit : kUnits) CreateUnit(unit, kCode, static_cast<short>(200 + unit), 3);
    Drain();
    ASSERT_TRUE(layer.AnimatingObjects().IsEmpty());
    Container<unsigned short> first(layer.PictureIdOf(kUnits[0]));
    SendNamed("PhysicalObjectMoving", &first);
    PhysicalObject* second = PictureOf(layer, kUnits[1]);
    ASSERT_NE(second, nullptr);
    struct Seen {
        bool heard = false, animating = false, timer = false, consistent = true;
    } seen;
    AtNoMovement wait;
    wait.action = [&] {
        seen.heard = true;
        seen.animating = !layer.AnimatingObjects().IsEmpty();
        seen.timer = layer.TimerRunning();
        seen.consistent = layer.Check();
    };
    wait.AttachToBus(app.get());
    // The second picture is handed a command in a task, so that its activation waits in the queue;
    // the close comes in the same task, ahead of it.
    queued.Queue([&] {
        second->QueueMessage(LogicalCommandInfo(kUnits[1], nullptr, 0, BusMessage(RegisterMessage("EndOfTurn"))));
        ASSERT_TRUE(layer.AnimatingObjects().IsEmpty()) << "the activation was not left waiting";
        delete logic->SendNamedEvent("CloseGame");
    });
    Drain();
    wait.DetachFromBus();
    ASSERT_TRUE(seen.heard) << "no picture was deleted while it moved";
    EXPECT_FALSE(seen.animating) << "a picture let go animates";
    EXPECT_FALSE(seen.timer) << "the timer runs for a picture let go";
    EXPECT_TRUE(seen.consistent);
    EXPECT_TRUE(layer.AnimatingObjects().IsEmpty());
    EXPECT_FALSE(layer.TimerRunning());
    EXPECT_EQ(layer.TimerRate(), 0);
    EXPECT_TRUE(layer.CheckCells());
}

// A combat's losses are handed to the pictures one at a time, each with a wait; in the wait of
// the last, a task queued ahead closes the battle and begins the next, whose pictures are those of
// the same unit numbers. The closed battle's combat asks them nothing (not even their hexes) and
// hands them nothing.
TEST_P(ClosedBattleWalk, ACombatClosedInItsLossesWaitAsksTheNextBattleNothing) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    // The combat is seen in the view of the layer.
    SetActiveViewMode(static_cast<std::int16_t>(GetParam()));
    for (std::uint16_t unit : kUnits) CreateUnit(unit, kCode, static_cast<short>(200 + unit), 3);
    acting = OnCommand{"CohesionHit", [&] {
                           queued.Queue([&] {
                               delete logic->SendNamedEvent("CloseGame");
                               BeginNextBattle();
                           });
                       }};
    List<short> attackers, defenders;
    attackers.AddTail(static_cast<short>(kUnits[0]));
    attackers.AddTail(static_cast<short>(kUnits[1]));
    defenders.AddTail(static_cast<short>(kUnits[2]));
    List<MethodOfDeathStruct> deaths;
    deaths.AddTail(MethodOfDeathStruct(30, 1, kUnits[2]));
    Container<LogicalCommandInfo> combat(LogicalCommandInfo(LogicalCommandInfo::kNoObject,
                                                            new Container<CombatInfo>(CombatInfo(attackers, defenders, deaths)), 0,
                                                            BusMessage(RegisterMessage("UnitCombat"))));
    asked.clear();
    SendNamed("UnitCombat", &combat);
    EXPECT_FALSE(acting.act) << "no loss was handed over";
    ASSERT_EQ(Hexes(layer), (std::vector<short>{301, 302, 303})) << "the next battle's pictures";
    EXPECT_EQ(asked, std::vector<short>{}) << "the closed battle's combat asked for hexes";
    for (std::uint16_t unit : kUnits) {
        SCOPED_TRACE(unit);
        PhysicalObject* picture = PictureOf(layer, unit);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(Queued(*picture), std::vector<std::string>{});
    }
    EXPECT_TRUE(layer.CheckCells());
}

// An animation tick ticks its pictures one at a time, and a picture's tick may wait (the first
// here has nothing left to play and says so); in that wait a task queued ahead closes the battle
// and begins the next, whose map a window shows. The closed battle's tick ends there: the next
// battle's pictures are not ticked by it and its window is not redrawn by it.
TEST_P(ClosedBattleWalk, ATickClosedInAPicturesWaitLeavesTheNextBattleAlone) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    for (std::uint16_t unit : kUnits) CreateUnit(unit, kCode, static_cast<short>(200 + unit), 3);
    Drain();
    for (std::uint16_t unit : kUnits) delete layer.ActivateObject(static_cast<short>(layer.PictureIdOf(unit)));
    ASSERT_EQ(layer.AnimatingObjects().Count(), 3);
    CountingTile window;
    bool ticking = false, closedInTheTick = false;
    // The tick runs inside a task, so that the task it queues ahead waits for the first wait.
    queued.Queue([&] {
        queued.Queue([&] {
            closedInTheTick = ticking;
            delete logic->SendNamedEvent("CloseGame");
            BeginNextBattle();
            VhLandscape* next = layer.GetGameLandscape(0);
            delete next->AddTile(&window);
            window.SetLandscape(next);
        });
        ticking = true;
        delete layer.AnimationTick(1000);
        ticking = false;
    });
    Drain();
    ASSERT_TRUE(closedInTheTick) << "the battle was not closed in the tick";
    ASSERT_EQ(Hexes(layer), (std::vector<short>{301, 302, 303})) << "the next battle's pictures";
    EXPECT_EQ(window.redrawn, 0) << "the closed battle's tick redrew the next battle's window";
    EXPECT_TRUE(layer.AnimatingObjects().IsEmpty());
    EXPECT_TRUE(layer.CheckCells());
    if (Landscape* land = window.GetLandscape()) land->RemoveTile(&window);
}

INSTANTIATE_TEST_SUITE_P(MainMapAndCombatView, ClosedBattleWalk, ::testing::Values(std::uint16_t{0}, std::uint16_t{4}),
                         [](const ::testing::TestParamInfo<std::uint16_t>& view) {
                             return view.param == 0 ? std::string("MainMap") : std::string("CombatView");
                         });

} // namespace
