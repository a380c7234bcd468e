// A unit's picture plays its commands in the order the game gives them. The game posts a combat
// and the retreat that follows it (an about-face, a turn, the move) at once; each layer hands a
// command to a picture by waiting for each of the picture's handlers in turn, and every such wait
// runs whatever the task queue holds, the commands behind it among them. A command handed over
// inside another one's wait must still come after it, in both views: a two-hex picture that moved
// before it turned, or turned before it faced about, lays its second hex on the wrong side.
#include "game/pictures/picture_log.h"
#include "tests/game_display/game_display_fixture.h"

#include <cstdio>
#include <functional>

namespace {

using namespace gdtest;

constexpr std::uint16_t kCode = 3;
constexpr std::uint16_t kUnit = 1, kEnemy = 2;

// Posts what the game posts for a unit that loses a shock combat and retreats: the combat, then
// the about-face, a turn and the retreat's move, all from one task, so that they wait in the queue
// behind each other.
class Retreat : public Component {
public:
    Retreat() : Component("Retreat Stand-in") {}
    void Connect() override { RegisterNamedHandler("Test Retreat", OnGo); }

private:
    static ContainerBase* OnGo(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<Retreat*>(c);
        List<short> attackers, defenders;
        attackers.AddTail(static_cast<short>(kEnemy));
        defenders.AddTail(static_cast<short>(kUnit));
        List<MethodOfDeathStruct> deaths;
        deaths.AddTail(MethodOfDeathStruct(30, 1, kUnit));
        deaths.AddTail(MethodOfDeathStruct(10, 1, kEnemy));
        Container<LogicalCommandInfo> combat(
            LogicalCommandInfo(0, new Container<CombatInfo>(CombatInfo(attackers, defenders, deaths)), 0, BusMessage()));
        self->PostNamed("UnitCombat", &combat);
        Container<LogicalCommandInfo> about(LogicalCommandInfo(kUnit, new Container<char>(0), 0, RegisterMessage("AboutFace")));
        self->Post(LOGICAL_COMMAND, &about);
        Container<LogicalCommandInfo> turn(
            LogicalCommandInfo(kUnit, new Container<DIRECTION>(static_cast<DIRECTION>(2)), 302, BusMessage(CHANGE_UNIT_FACING)));
        self->Post(LOGICAL_COMMAND, &turn);
        List<short> route;
        route.AddTail(302);
        route.AddTail(203);
        Container<LogicalCommandInfo> move(LogicalCommandInfo(kUnit, new Container<List<short>>(route), 203, BusMessage(LOGICAL_OBJECT_MOVED)));
        self->Post(LOGICAL_COMMAND, &move);
        return nullptr;
    }
};

class CommandOrderTest : public GameDisplayTest {
protected:
    void SetUp() override {
        GameDisplayTest::SetUp();
        retreat.AttachToBus(app.get());
    }
    void TearDown() override {
        retreat.DetachFromBus();
        GameDisplayTest::TearDown();
        if (PictureLogOn()) ClosePictureLog();
        std::remove(logPath.c_str());
    }
    static std::vector<std::string> Queued(const PhysicalObject& picture) {
        std::vector<std::string> out;
        for (Item<LogicalCommandInfo>* i = picture.Commands().Head(); i; i = i->next)
            out.push_back(MessageName(i->value.command.Number() & 0x0FFFFFFF));
        return out;
    }
    static PhysicalObject* PictureOf(VhPhysicalLayer& layer, std::uint16_t unit) {
        return dynamic_cast<PhysicalObject*>(layer.GetComponent(layer.PictureIdOf(unit)));
    }

    Retreat retreat;
    std::string logPath = data.Data() + "/pictures.log";
};

// With the animations off (no map window: nothing is watched) the pictures take the plain forms,
// in the order the game posted them, in the main map's pictures and the combat view's alike,
// with the picture log off and on (its handler waits ahead of the one that queues).
TEST_F(CommandOrderTest, ACombatAndTheRetreatAfterItReachEachPictureInTheOrderPosted) {
    struct Case {
        const char* what;
        bool log;
        std::int16_t shown;
    };
    const Case cases[] = {
        {"main map shown", false, 0},
        {"combat view shown", false, 4},
        {"main map shown, picture log on", true, 0},
        {"combat view shown, picture log on", true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.log) {
            ASSERT_TRUE(OpenPictureLog(logPath));
        }
        SetActiveViewMode(c.shown);
        // The layers' creators go with the last layer.
        PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
        VhPhysicalLayer& main = MakeLayer(0);
        VhPhysicalLayer& close = MakeLayer(4);
        CreateUnit(kUnit, kCode, 302, 3);
        CreateUnit(kEnemy, kCode, 402, 7);
        Drain();
        retreat.PostNamedEvent("Test Retreat");
        Drain();
        const std::vector<std::string> expected = {"CohesionHit", "CombatDontAnimate", "AboutFaceNA", "ChangeFacingNA",
                                                   "UnitTeleport"};
        for (VhPhysicalLayer* layer : {&main, &close}) {
            PhysicalObject* picture = PictureOf(*layer, kUnit);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(Queued(*picture), expected) << (layer == &main ? "main map" : "combat view");
            PhysicalObject* enemy = PictureOf(*layer, kEnemy);
            ASSERT_NE(enemy, nullptr);
            EXPECT_EQ(Queued(*enemy), (std::vector<std::string>{"CohesionHit", "CombatDontAnimate"}));
        }
        layers[0].reset();
        layers[1].reset();
        if (c.log) {
            ASSERT_TRUE(ClosePictureLog());
        }
    }
}

} // namespace
