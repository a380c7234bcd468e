// A close and the walks over the pictures. The layer walks its pictures in the close (deleting
// them) and in a change of the raised flags (lowering them); in both a step may wait, and the wait
// runs what is queued: the next battle's map, its pictures, their flags. Whatever the next battle
// made there is its own: the closed battle's walk neither deletes it nor hands it anything. Each
// case runs on the main map (view 0) and on the combat close-up (view 4), one layer at a time.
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

class ActingPicture : public RecordingPicture {
public:
    using RecordingPicture::RecordingPicture;
    VhPhysicalObject* CreatePicture(std::int16_t hex, std::uint32_t facing_) override { return new ActingPicture(hex, facing_); }
    void Connect() override {
        RecordingPicture::Connect();
        RegisterHandler(LOGICAL_COMMAND, OnHanded);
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
        queued.AttachToBus(app.get());
    }
    void TearDown() override {
        queued.DetachFromBus();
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

    OnCommand acting;
    QueuedTask queued;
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

INSTANTIATE_TEST_SUITE_P(MainMapAndCombatView, ClosedBattleWalk, ::testing::Values(std::uint16_t{0}, std::uint16_t{4}),
                         [](const ::testing::TestParamInfo<std::uint16_t>& view) {
                             return view.param == 0 ? std::string("MainMap") : std::string("CombatView");
                         });

} // namespace
