// A unit's picture plays its commands in the order the game gives them. The game posts a combat
// and the retreat that follows it (an about-face, a turn, the move) at once; each layer hands a
// command to a picture by waiting for each of the picture's handlers in turn, and every such wait
// runs whatever the task queue holds, the commands behind it among them. A command handed over
// inside another one's wait must still come after it, in both views: a two-hex picture that moved
// before it turned, or turned before it faced about, lays its second hex on the wrong side.
// And a battle closed inside such a wait takes its commands still waiting with it.
#include "game/pictures/picture_log.h"
#include "tests/game_display/game_display_fixture.h"

#include <cstdio>
#include <functional>
#include <ostream>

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

// ---- a battle closed inside a hand-over ----

constexpr std::uint16_t kThird = 3;

// The next battle as the application begins it once the close is handled: a task of its own makes
// the pictures of its units, of the same numbers as the closed battle's.
class NextBattle : public Component {
public:
    NextBattle() : Component("Next Battle") {}
    void Connect() override {
        RegisterNamedHandler("CloseGame", OnClose);
        RegisterNamedHandler("Next Battle Orders", OnOrders);
    }
    // The next battle's first orders, given by a task of their own; false while they cannot be
    // given yet (the pictures are made a task after their creation is posted), and tried again.
    std::function<bool()> orders;

private:
    static ContainerBase* OnOrders(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<NextBattle*>(c);
        if (self->orders && !self->orders() && ++self->tries < 10) self->PostNamedEvent("Next Battle Orders");
        return nullptr;
    }
    int tries = 0;
    static ContainerBase* OnClose(Component* c, BusMessage, ContainerBase*) {
        LOCreateInfo info;
        info.typeIndex = kCode;
        info.facing = 5;
        info.nation = 1;
        for (std::uint16_t unit : {kUnit, kEnemy, kThird}) {
            Container<LogicalCommandInfo> made(LogicalCommandInfo(unit, new Container<LOCreateInfo>(info), static_cast<std::int16_t>(203 + unit)));
            c->Post(LOGICAL_UNIT_CREATED, &made);
        }
        c->PostNamedEvent("Next Battle Orders");
        return nullptr;
    }
};

// Posts from one task what the case's game posts: a hand-over, the close behind it (as the
// application posts it) and whatever the game posted after it.
class Game : public Component {
public:
    Game() : Component("Game Stand-in") {}
    void Connect() override { RegisterNamedHandler("Test Posts", OnGo); }
    std::function<void(Component&)> posts;

private:
    static ContainerBase* OnGo(Component* c, BusMessage, ContainerBase*) {
        static_cast<Game*>(c)->posts(*c);
        return nullptr;
    }
};

struct HandOverCase {
    const char* name;
    void (*posts)(Component& game);
    // Sent before: what the layer holds for the hand-over.
    void (*prepare)(gdtest::GameDisplayTest& test);
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

void Command(Component& game, std::uint16_t unit, const char* name, ContainerBase* data) {
    Container<LogicalCommandInfo> command(LogicalCommandInfo(unit, data, 0, RegisterMessage(name)));
    game.Post(LOGICAL_COMMAND, &command);
}

void PostCombatWithoutLosses(Component& game, std::int16_t shown) {
    SetActiveViewMode(shown);
    List<short> attackers, defenders;
    attackers.AddTail(static_cast<short>(kEnemy));
    attackers.AddTail(static_cast<short>(kThird));
    defenders.AddTail(static_cast<short>(kUnit));
    Container<LogicalCommandInfo> combat(LogicalCommandInfo(0, new Container<CombatInfo>(CombatInfo(attackers, defenders, List<MethodOfDeathStruct>())), 0,
                                                            BusMessage(), RegisterMessage("RoutingDone"), new Container<short>(-1)));
    game.PostNamed("UnitCombat", &combat);
    game.PostNamedEvent("CloseGame");
}

const HandOverCase HandOverCases[] = {
    // The retreat's about-face, turn and move wait their turn behind the combat; the close comes
    // between the about-face and the turn. (They used to reach the next battle's picture of the unit
    // as "CombatDontAnimate", "AboutFaceNA", "ChangeFacingNA" and "UnitTeleport": the picture then
    // stood apart from its unit, which the save check refuses.)
    {"ACombatAndItsRetreat",
     [](Component& game) {
         List<short> attackers, defenders;
         attackers.AddTail(static_cast<short>(kEnemy));
         defenders.AddTail(static_cast<short>(kUnit));
         List<MethodOfDeathStruct> deaths;
         deaths.AddTail(MethodOfDeathStruct(30, 1, kUnit));
         deaths.AddTail(MethodOfDeathStruct(10, 1, kEnemy));
         Container<LogicalCommandInfo> combat(
             LogicalCommandInfo(0, new Container<CombatInfo>(CombatInfo(attackers, defenders, deaths)), 0, BusMessage()));
         game.PostNamed("UnitCombat", &combat);
         Command(game, kUnit, "AboutFace", new Container<char>(0));
         game.PostNamedEvent("CloseGame");
         Container<LogicalCommandInfo> turn(
             LogicalCommandInfo(kUnit, new Container<DIRECTION>(static_cast<DIRECTION>(2)), 302, BusMessage(CHANGE_UNIT_FACING)));
         game.Post(LOGICAL_COMMAND, &turn);
         List<short> route;
         route.AddTail(302);
         route.AddTail(203);
         Container<LogicalCommandInfo> move(LogicalCommandInfo(kUnit, new Container<List<short>>(route), 203, BusMessage(LOGICAL_OBJECT_MOVED)));
         game.Post(LOGICAL_COMMAND, &move);
     },
     nullptr},
    // Without losses the first wait is the question for the pictures' hexes; the combat's reply
    // comes from the pictures, or from the main map's layer while neither view is shown.
    {"ACombatWithoutLosses", [](Component& game) { PostCombatWithoutLosses(game, 0); }, nullptr},
    {"ACombatWithoutLossesWhileNeitherViewIsShown", [](Component& game) { PostCombatWithoutLosses(game, -1); }, nullptr},
    {"RaisedFlags",
     [](Component& game) {
         List<unsigned short> units, gray;
         for (std::uint16_t u : {kUnit, kEnemy, kThird}) units.AddTail(u);
         Container<RaiseFlagsStruct> flags(RaiseFlagsStruct(gray, units, 0));
         game.PostNamed("RaiseFlags", &flags);
         game.PostNamedEvent("CloseGame");
     },
     nullptr},
    // The third unit tramples the first two.
    {"ARampage",
     [](Component& game) {
         Command(game, kThird, "ElephantRampage", new Container<short>(0));
         game.PostNamedEvent("CloseGame");
     },
     [](gdtest::GameDisplayTest& test) {
         List<RampageStruct> actions;
         RampageStruct a, b;
         a.Set(kUnit, 0, 0, 1, 1);
         b.Set(kEnemy, 0, 0, 1, 1);
         actions.AddTail(a);
         actions.AddTail(b);
         Container<List<RampageStruct>> list(actions);
         test.SendNamedFromLogic("RampagingActions", &list);
     }},
};

class ClosedInAHandOver : public CommandOrderTest, public ::testing::WithParamInterface<HandOverCase> {};

// Counts the combats' replies ("RoutingDone") that reach the game.
class Replies : public Component {
public:
    Replies() : Component("Replies") {}
    void Connect() override { RegisterNamedHandler("RoutingDone", OnReply); }
    int heard = 0;

private:
    static ContainerBase* OnReply(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<Replies*>(c)->heard;
        return nullptr;
    }
};

// The battle closed while a hand-over waits for a picture; the next battle's pictures of the same
// unit numbers are made once the close is handled, and (every id of the layers' buses given) they
// take the ids of the closed battle's pictures. Nothing of the closed battle reaches them, in
// either view: the rest of the hand-over stops there, what waited its turn behind it goes with the
// closed battle, and no reply is posted for it.
TEST_P(ClosedInAHandOver, HandsTheNextBattleNothingOfIt) {
    const HandOverCase& c = GetParam();
    SetActiveViewMode(0);
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& main = MakeLayer(0);
    VhPhysicalLayer& close = MakeLayer(4);
    CreateUnit(kUnit, kCode, 302, 3);
    CreateUnit(kEnemy, kCode, 402, 7);
    CreateUnit(kThird, kCode, 303, 7);
    if (c.prepare) c.prepare(*this);
    Drain();
    std::uint16_t oldIds[3];
    for (std::uint16_t unit : {kUnit, kEnemy, kThird}) oldIds[unit - 1] = main.PictureIdOf(unit);
    main.LimitIds(0);
    close.LimitIds(0);
    NextBattle next;
    next.AttachToBus(app.get());
    Replies replies;
    replies.AttachToBus(app.get());
    Game game;
    game.posts = c.posts;
    game.AttachToBus(app.get());
    game.PostNamedEvent("Test Posts");
    Drain();
    EXPECT_EQ(replies.heard, 0) << "a reply was posted for the closed battle";
    for (std::uint16_t unit : {kUnit, kEnemy, kThird}) EXPECT_EQ(main.PictureIdOf(unit), oldIds[unit - 1]) << "no id was taken again";
    for (VhPhysicalLayer* layer : {&main, &close}) {
        SCOPED_TRACE(layer == &main ? "main map" : "combat view");
        for (std::uint16_t unit : {kUnit, kEnemy, kThird}) {
            SCOPED_TRACE(unit);
            auto* picture = dynamic_cast<VhPhysicalObject*>(PictureOf(*layer, unit));
            ASSERT_NE(picture, nullptr) << "the next battle's picture was not made";
            EXPECT_EQ(picture->GetHex(), 203 + unit);
            EXPECT_EQ(Queued(*picture), std::vector<std::string>{});
            EXPECT_EQ(picture->RampageCounter(), 0);
        }
        EXPECT_TRUE(layer->Check());
    }
    replies.DetachFromBus();
    game.DetachFromBus();
    next.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(HandOvers, ClosedInAHandOver, ::testing::ValuesIn(HandOverCases),
                         [](const ::testing::TestParamInfo<HandOverCase>& p) { return std::string(p.param.name); });

// The next battle's first command, given while the closed battle's hand-over still waits below it,
// reaches its picture at once: it is not held back for that hand-over, which has nothing more to
// hand over.
TEST_F(CommandOrderTest, TheNextBattlesCommandsAreHandedOverBelowTheClosedBattlesHandOver) {
    SetActiveViewMode(0);
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& main = MakeLayer(0);
    CreateUnit(kUnit, kCode, 302, 3);
    CreateUnit(kEnemy, kCode, 402, 7);
    Drain();
    NextBattle next;
    std::vector<std::string> atOnce;
    bool given = false;
    next.orders = [&] {
        PhysicalObject* picture = PictureOf(main, kUnit);
        if (!picture) return false;
        Container<LogicalCommandInfo> turn(
            LogicalCommandInfo(kUnit, new Container<DIRECTION>(static_cast<DIRECTION>(2)), 204, BusMessage(CHANGE_UNIT_FACING)));
        delete next.Send(LOGICAL_COMMAND, &turn);
        if (PictureOf(main, kUnit) == picture) atOnce = Queued(*picture);
        given = true;
        return true;
    };
    next.AttachToBus(app.get());
    Game game;
    game.posts = HandOverCases[0].posts;
    game.AttachToBus(app.get());
    game.PostNamedEvent("Test Posts");
    Drain();
    ASSERT_TRUE(given);
    EXPECT_EQ(atOnce, std::vector<std::string>{"ChangeFacingNA"});
    game.DetachFromBus();
    next.DetachFromBus();
}

// A rampage announced in the closed battle holds back nothing of the next one: its cohesion hits
// reach the pictures.
TEST_F(CommandOrderTest, AClosedBattlesPendingRampageHoldsNothingOfTheNext) {
    PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    VhPhysicalLayer& main = MakeLayer(0);
    CreateUnit(kUnit, kCode, 302, 3);
    SendNamed("BeginElephantRampage", nullptr);
    ASSERT_EQ(main.RampagePending(), 1);
    SendNamed("CloseGame", nullptr);
    EXPECT_EQ(main.RampagePending(), 0);
    EXPECT_TRUE(main.HeldBackCommands().IsEmpty());
    logic->SendMap(Map());
    Drain();
    CreateUnit(kUnit, kCode, 302, 3);
    Container<LogicalCommandInfo> hit(LogicalCommandInfo(kUnit, new Container<MethodOfDeathStruct>(MethodOfDeathStruct(30, 1, kUnit)),
                                                         0, BusMessage(RegisterMessage("CohesionHit"))));
    Send(LOGICAL_COMMAND, &hit);
    PhysicalObject* picture = PictureOf(main, kUnit);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Queued(*picture), std::vector<std::string>{"CohesionHit"});
}

} // namespace
