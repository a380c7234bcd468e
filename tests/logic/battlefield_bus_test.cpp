/*
 * Drives the logical battlefield, VhLogicalLandscape, through bus messages and checks what it does
 * to units, regions, locks and the status line. Each fixture test sends its events from
 * Surroundings, a component that also answers the map's questions about units, leaders and the
 * active group, and records the commands, shadowings and commentary that come back. A unit takes
 * part only once it stands in the map's lists and is known to Surroundings by number, both of
 * which Place arranges. The last test needs no map: it checks how LogicalCommandInfo copies,
 * compares and streams.
 */
#include "core/basic_app.h"
#include "core/message_registry.h"
#include "fake_units.h"
#include "game/logic/game_record_streams.h"
#include "game/logic/logical_command.h"
#include "game/logic/logical_layer.h"
#include "game/logic/vh_logical_landscape.h"
#include "landscape_fixture.h"
#include "platform/clock.h"
#include "platform/message_queue.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

using testing_units::FakeCombat;
using testing_units::FakeLeader;
using testing_units::LoadDraft;
using testing_units::Regions;

// Empty overrides keep the layer's own reaction to regions out of the results. The base class
// still answers the hover event, which is why a bad payload is reported twice in
// WrongPayloadsAreReported.
class QuietLayer : public LogicalLayer {
public:
    QuietLayer() : LogicalLayer("Test Layer") {}
    void LoadScenario(const std::string&) override {}
    void RegionSelected(std::uint16_t) override {}
    void RegionFlyby(std::uint16_t) override {}
};

// What the rest of the game does around the battlefield: it answers the battlefield's questions
// and records what the battlefield tells the display and the commentary.
class Surroundings : public Component {
public:
    Surroundings() : Component("Surroundings") {}

    // Held by value. Copying a LogicalCommandInfo duplicates its payload, so a recorded command
    // can still be examined after the one that was sent is gone.
    std::vector<LogicalCommandInfo> commands;
    // One entry for each shadow or deshadow message in order of arrival: the message's name and
    // the regions it listed.
    std::vector<std::pair<std::string, std::set<int>>> shadows;
    // Not owned: the tests hold the units themselves, and Place enters them here.
    std::map<std::uint16_t, VhUnit*> units;
    // Leaders in this set are answered with 0 by OnFriendly and all others with 1, so a test lists
    // only the enemies.
    std::set<const Leader*> unfriendly;
    Group* activeGroup = nullptr;
    std::vector<int> subLeadersSelected;
    int finishLeaderCalls = 0;
    std::vector<std::string> commentary;

    void Connect() override {
        RegisterHandler(LOGICAL_COMMAND, &OnCommand);
        RegisterNamedHandler("Shadow Region", &OnShadow);
        RegisterNamedHandler("Deshadow Region", &OnShadow);
        RegisterNamedHandler("GetUnitByNum", &OnGetUnit);
        RegisterNamedHandler("IsLeaderFriendly", &OnFriendly);
        RegisterNamedHandler("ActiveGroup", &OnActiveGroup);
        RegisterNamedHandler("DoSelectSubLeader", &OnSubLeader);
        RegisterNamedHandler("LeaderFinishLeader", &OnFinishLeader);
        RegisterNamedHandler("AddCommentaryLocal", &OnCommentary);
    }

private:
    // The handlers are static and get the receiving component as a plain Component, so each one
    // reaches the recorded state through this cast.
    static Surroundings* Self(Component* c) { return dynamic_cast<Surroundings*>(c); }
    static ContainerBase* OnCommand(Component* c, BusMessage, ContainerBase* p) {
        if (auto* cmd = PayloadValue<LogicalCommandInfo>(p)) Self(c)->commands.push_back(*cmd);
        return nullptr;
    }
    // Serves both shadow messages and tells them apart by turning the event's number back into its
    // name. The payload holds a pointer to a list, hence the double dereference. The set drops
    // order and duplicates, so tests can only ask whether a region was listed.
    static ContainerBase* OnShadow(Component* c, BusMessage e, ContainerBase* p) {
        auto* list = PayloadValue<List<short>*>(p);
        if (!list) return nullptr;
        const auto v = Regions(**list);
        Self(c)->shadows.push_back({MessageName(static_cast<std::uint16_t>(e.Number())), {v.begin(), v.end()}});
        return nullptr;
    }
    static ContainerBase* OnGetUnit(Component* c, BusMessage, ContainerBase* p) {
        auto* number = PayloadValue<short>(p);
        auto& units = Self(c)->units;
        // The number travels as a signed short but the key is unsigned, hence the casts. The
        // lookup uses count first because indexing an unknown number would insert a null unit; a
        // null reply is how the map learns that nobody knows the number.
        if (!number || !units.count(static_cast<std::uint16_t>(*number))) return nullptr;
        return new Container<VhUnit*>(units[static_cast<std::uint16_t>(*number)]);
    }
    static ContainerBase* OnFriendly(Component* c, BusMessage, ContainerBase* p) {
        auto* leader = PayloadValue<Leader*>(p);
        if (!leader) return nullptr;
        return new Container<short>(Self(c)->unfriendly.count(*leader) ? 0 : 1);
    }
    static ContainerBase* OnActiveGroup(Component* c, BusMessage, ContainerBase*) {
        Group* g = Self(c)->activeGroup;
        // Having no active group is expressed by giving no reply at all, not by a container
        // holding a null pointer.
        return g ? new Container<Group*>(g) : nullptr;
    }
    static ContainerBase* OnSubLeader(Component* c, BusMessage, ContainerBase* p) {
        if (auto* n = PayloadValue<unsigned short>(p)) Self(c)->subLeadersSelected.push_back(*n);
        return nullptr;
    }
    static ContainerBase* OnFinishLeader(Component* c, BusMessage, ContainerBase*) {
        ++Self(c)->finishLeaderCalls;
        return nullptr;
    }
    // Read as the commentary window reads it: a line that is no string is no line.
    static ContainerBase* OnCommentary(Component* c, BusMessage, ContainerBase* p) {
        const std::string* text = PayloadValue<std::string>(p);
        Self(c)->commentary.push_back(text ? *text : std::string("(not a string)"));
        return nullptr;
    }
};

// A combat unit on the bus that notes when it is picked up.
class BusUnit : public FakeCombat {
public:
    using FakeCombat::FakeCombat;
    // Counters rather than flags, so that a test can tell one message from two and can show that a
    // later click added nothing.
    int selected = 0;
    int lifted = 0;
    void Connect() override {
        RegisterNamedHandler("UnitSelected", &OnSelected);
        RegisterNamedHandler("UnitLifted", &OnLifted);
    }

private:
    static ContainerBase* OnSelected(Component* c, BusMessage, ContainerBase*) {
        ++dynamic_cast<BusUnit*>(c)->selected;
        return new Container<short>(1);
    }
    static ContainerBase* OnLifted(Component* c, BusMessage, ContainerBase*) {
        ++dynamic_cast<BusUnit*>(c)->lifted;
        return nullptr;
    }
};

// Builds a small battlefield for each test: the layer hangs on the application, and the map and
// Surroundings both hang on the layer, so an event sent by Surroundings reaches both the layer and
// the map.
class BattlefieldBus : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock, message queues and message box records belong to the platform and outlive a
        // single test, so they are reset before anything is built on them.
        platform::UseVirtualClock(1000);
        platform::ResetMessageQueues();
        platform::ClearMessageBoxAnswers();
        platform::ClearShownMessageBoxes();
        app = std::make_unique<BasicApp>();
        layer = std::make_unique<QuietLayer>();
        layer->AttachToBus(app.get());
        map = std::make_unique<VhLogicalLandscape>();
        datagen::LandscapeDraft d(10, 8);
        // Gives the hover test one region with a height of its own; the other regions hovered over
        // in these tests read as elevation 0.
        d.SetElevation(203, 4);
        LoadDraft(*map, d);
        map->AttachToBus(layer.get());
        world = std::make_unique<Surroundings>();
        world->AttachToBus(layer.get());
        // Group and leader are linked in both directions: a unit finds its leader through its
        // group, and the leader finds his own group.
        group.SetLeader(&chief);
        chief.SetGroup(&group);
    }
    void TearDown() override {
        // Components go before what they are attached to: the map and Surroundings, then the
        // layer, then the application.
        map.reset();
        world.reset();
        layer.reset();
        app.reset();
        platform::ResetMessageQueues();
        platform::ClearMessageBoxAnswers();
    }
    // Places a unit as the scenario loader would, and makes it known by number.
    void Place(VhUnit* u, std::uint16_t region) {
        u->SetLocation(region);
        // The unit's own location and the map's list of who stands where are separate records.
        // DeshadowRegions enters the unit in the region's list and ShadowRegions takes it out
        // again; setting the location alone would leave the region unoccupied.
        map->DeshadowRegions(u, region);
        // Placing another unit with the same number replaces the entry, which the loop over unit
        // kinds relies on when it builds a new unit 1 for each case.
        world->units[u->GetUnitNum()] = u;
    }
    void Flyby(std::uint16_t region) {
        // Region events carry a short, so the region is converted; a payload of another type would
        // be reported as bad data.
        Container<short> p(static_cast<short>(region));
        world->Send(REGION_FLYBY, &p);
    }
    void Select(std::uint16_t region) {
        Container<short> p(static_cast<short>(region));
        world->Send(REGION_SELECTED, &p);
    }

    std::unique_ptr<BasicApp> app;
    std::unique_ptr<QuietLayer> layer;
    std::unique_ptr<VhLogicalLandscape> map;
    std::unique_ptr<Surroundings> world;
    Group group;
    // Number 90, side 0. The number is what the map sends when this leader is picked as a
    // sub-leader.
    FakeLeader chief{90, 0, "Gen. Thorne"};
};

// The hex shown is the region number plus 1000, so 203 reads as 1203. Status part 1 describes the
// unit, part 2 the weapon, hex and elevation.
TEST_F(BattlefieldBus, HoverOverAnEmptyRegion) {
    Flyby(203);
    EXPECT_EQ(app->StatusText(1), "");
    EXPECT_EQ(app->StatusText(2), "Hex: 1203  Elevation: 4");
}

TEST_F(BattlefieldBus, HoverOverCombatUnits) {
    struct Case {
        int kind;
        const char* code;
        int inLine, mounted;
        const char* formation;
    } cases[] = {
        {InfantryKind, "MI", 1, 0, "Line "},
        {InfantryKind, "MI", 0, 0, "Column "},
        {ArtilleryKind, "AT", 1, 0, "Unlimbered "},
        {ArtilleryKind, "AT", 0, 0, "Limbered "},
        {CavalryKind, "LC", 0, 0, "Unmounted-Column "},
        {CavalryKind, "LC", 1, 1, "Mounted-Line "},
        {SupplyWagonKind, "SW", 0, 0, ""},
    };
    // The same in-line flag is worded by kind: set, it reads Line for infantry but Unlimbered for
    // artillery. Cavalry combines it with the mounted flag, so 1 and 1 give Mounted-Line.
    for (const auto& c : cases) {
        BusUnit u(1, 0, c.kind);
        u.SetInLine(c.inLine);
        u.SetMountedFlag(c.mounted);
        u.missile = 1;
        // The three values appear in this order as MR 5, Hits 2 and SP 8.
        u.SetQuality(5, 2, 8);
        u.SetGroup(&group);
        Place(&u, 305);
        Flyby(305);
        EXPECT_EQ(app->StatusText(1), std::string("Fake Combat (") + c.code + ") MR: 5  Hits: 2  SP: 8    " + c.formation +
                                          "   (Gen. Thorne) ")
            << c.code << c.formation;
        EXPECT_EQ(app->StatusText(2), "Hex: 1305  Elevation: 0");
        // Takes the unit off the map before it goes out of scope; otherwise region 305 would still
        // list a destroyed unit when the next case hovers there.
        map->ShadowRegions(&u, 305);
    }
}

// Only the sign of the rating is displayed, so 1 gives Rifle-Musket+ and -1 gives Rifle-Musket-.
// The values 20, 40 and 3 come out as (20/40) and Range: 3. The unit has no group here, so only
// part 2 is compared.
TEST_F(BattlefieldBus, HoverShowsTheWeapon) {
    BusUnit u(1, 0);
    u.missile = 1;
    for (int rating : {1, -1, 0}) {
        u.SetWeapon(16, static_cast<std::int16_t>(rating), 20, 40, 3);
        Place(&u, 102);
        Flyby(102);
        const std::string sign = rating > 0 ? "+" : rating < 0 ? "-" : "";
        EXPECT_EQ(app->StatusText(2), "Muzzle Rifle-Musket" + sign + " (20/40); Range: 3  Hex: 1102  Elevation: 0");
        map->ShadowRegions(&u, 102);
    }
}

TEST_F(BattlefieldBus, HoverOverLeadersAndUnderFog) {
    FakeLeader superior(91, 0, "Gen. Ashcombe");
    // Shown as Initiative 3 and Control Range 6. The superior is looked up at each hover, so
    // setting one changes the text without placing the leader again.
    chief.SetRatings(3, 6);
    Place(&chief, 404);
    Flyby(404);
    EXPECT_EQ(app->StatusText(1), "Gen. Thorne Initiative: 3   Control Range: 6    Commanded By: NONE ");
    chief.SetSuperior(&superior);
    Flyby(404);
    EXPECT_EQ(app->StatusText(1), "Gen. Thorne Initiative: 3   Control Range: 6    Commanded By: Gen. Ashcombe ");

    // With the fog on an enemy shows no unit line, even where it is in sight.
    BusUnit own(2, 1), enemy(3, 0);
    Place(&own, 406);
    map->SetFogOfWar(1);
    // The enemy here is the chief of side 0, still standing at 404. Checking first that 404 is
    // visible shows that the fog rule withholds his line, not the region being out of sight.
    ASSERT_TRUE(map->IsRegionVisible(404));
    Flyby(404);
    EXPECT_EQ(app->StatusText(1), "");
    EXPECT_EQ(app->StatusText(2), "Hex: 1404  Elevation: 0");
    Flyby(406);
    EXPECT_NE(app->StatusText(1), "");
}

TEST_F(BattlefieldBus, WrongPayloadsAreReported) {
    // The layer and the battlefield both answer the hover event: each reports, each goes on.
    platform::QueueMessageBoxAnswer(IDNO);
    // One answer is used up per box, so two must be waiting before the send. IDNO lets the handler
    // carry on; IDYES makes it throw Assertion.
    platform::QueueMessageBoxAnswer(IDNO);
    Container<std::string> wrong("x");
    world->Send(REGION_FLYBY, &wrong);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 2u);
    // Box 0 is the layer's and box 1 the battlefield's. The caption is compared by prefix only, so
    // the line number in it may change freely.
    const auto box = platform::ShownMessageBox(1);
    EXPECT_EQ(box.text, "Bad data passed in bus message to function  Abort?");
    EXPECT_EQ(box.caption.rfind("Failure in VHLGLND at line ", 0), 0u) << box.caption;

    platform::QueueMessageBoxAnswer(IDNO);
    Container<short> notALocation(3);
    world->SendNamed("UnitRemoved", &notALocation);
    // The count runs on from the two boxes above, so this payload of the wrong type added exactly
    // one.
    EXPECT_EQ(platform::ShownMessageBoxCount(), 3u);

    // Choosing to stop throws out of the handler.
    platform::QueueMessageBoxAnswer(IDYES);
    EXPECT_THROW(world->SendNamed("LockLocation", &notALocation), Assertion);
}

TEST_F(BattlefieldBus, UnitMovementMovesAndTellsTheDisplay) {
    BusUnit u(7, 0);
    Place(&u, 202);
    List<short> path;
    // The path includes the starting region: 202 must be where the unit stands, and 204 is where
    // it ends up.
    for (short r : {202, 203, 204}) path.AddTail(r);
    LogicalCommandInfo move(7, new Container<List<short>>(path), 0, RegisterMessage("UnitMovement"));
    Container<LogicalCommandInfo> payload(move);
    world->SendNamed("UnitMovement", &payload);
    EXPECT_EQ(u.GetLocation(), 204);
    EXPECT_FALSE(map->IsRegionOccupied(202));
    EXPECT_EQ(map->FirstUnitIn(204), &u);
    // Called once for the whole move, although the path has two steps.
    EXPECT_EQ(u.afterMoves, 1);
    ASSERT_EQ(world->commands.size(), 1u);
    // Equality of commands leaves out the payload, as the last test shows, so the relayed path has
    // to be extracted and compared separately.
    EXPECT_EQ(world->commands[0], move);
    List<short> relayed;
    EXPECT_TRUE(ExtractData(world->commands[0].data, relayed));
    EXPECT_EQ(relayed, path);

    // A unit that is not where the path begins does not move.
    world->SendNamed("UnitMovement", &payload);
    EXPECT_EQ(u.GetLocation(), 204);
    EXPECT_EQ(world->commands.size(), 1u);
}

TEST_F(BattlefieldBus, TwoHexMoveNeedsBothHexes) {
    BusUnit wide(8, 0);
    wide.MakeTwoHex(map.get(), SouthEast);
    Place(&wide, 202);
    // Place enters only the first hex. The second lies south-east of 202, which is 302, and has to
    // be entered by hand. After the move to 201 the second hex is 301.
    map->DeshadowRegions(&wide, 302);
    List<short> path;
    path.AddTail(202);
    path.AddTail(201);
    Container<LogicalCommandInfo> payload(LogicalCommandInfo(8, new Container<List<short>>(path)));
    world->SendNamed("UnitMovement", &payload);
    EXPECT_EQ(wide.GetLocation(), 201);
    EXPECT_EQ(map->FirstUnitIn(201), &wide);
    EXPECT_EQ(map->FirstUnitIn(301), &wide);
    EXPECT_FALSE(map->IsRegionOccupied(302));

    // Its second hex missing from the map's lists: nothing is changed, nothing is played.
    map->ShadowRegions(&wide, 301);
    List<short> back;
    back.AddTail(201);
    back.AddTail(202);
    Container<LogicalCommandInfo> again(LogicalCommandInfo(8, new Container<List<short>>(back)));
    world->SendNamed("UnitMovement", &again);
    EXPECT_EQ(wide.GetLocation(), 201);
    EXPECT_EQ(map->FirstUnitIn(201), &wide);
    EXPECT_EQ(world->commands.size(), 1u);
}

TEST_F(BattlefieldBus, RemovalAndInsertion) {
    BusUnit u(5, 0);
    u.SetGroup(&group);
    Place(&u, 303);
    // The fields are unit number, region, second region and facing. The value 0xFFFF means no
    // region, and it is also the location of a unit that has been removed.
    Container<UnitLocationStruct> removal(UnitLocationStruct(5, 303, 0xFFFF, 0));
    world->SendNamed("UnitRemoved", &removal);
    EXPECT_EQ(u.GetLocation(), 0xFFFF);
    EXPECT_FALSE(map->IsRegionOccupied(303));
    ASSERT_EQ(world->commands.size(), 1u);
    EXPECT_EQ(world->commands[0].object, 5);
    EXPECT_EQ(world->commands[0].region, 303);
    EXPECT_EQ(world->commands[0].command.Number(), RegisterMessage("UnitRemoved"));
    EXPECT_EQ(world->commands[0].data, nullptr);

    Container<UnitLocationStruct> insertion(UnitLocationStruct(5, 404, 0xFFFF, SouthWest));
    world->SendNamed("UnitInsertedLocal", &insertion);
    EXPECT_EQ(u.GetLocation(), 404);
    EXPECT_EQ(u.GetFacing(), static_cast<std::uint32_t>(SouthWest));
    EXPECT_EQ(map->FirstUnitIn(404), &u);
    ASSERT_EQ(world->commands.size(), 2u);
    // The local form of the message does the same work, but the display is told under the plain
    // name, UnitInserted, with the unit itself as payload.
    EXPECT_EQ(world->commands[1].command.Number(), RegisterMessage("UnitInserted"));
    VhUnit* carried = nullptr;
    EXPECT_TRUE(ExtractData(world->commands[1].data, carried));
    EXPECT_EQ(carried, &u);

    // A unit nobody knows, or one that is not where the removal says, changes nothing.
    Container<UnitLocationStruct> stranger(UnitLocationStruct(66, 404, 0xFFFF, 0));
    world->SendNamed("UnitInserted", &stranger);
    world->SendNamed("UnitRemovedLocal", &stranger);
    // Unit 5 stands at 404, so a removal that names 505 does not match and is ignored.
    Container<UnitLocationStruct> wrongPlace(UnitLocationStruct(5, 505, 0xFFFF, 0));
    world->SendNamed("UnitRemoved", &wrongPlace);
    EXPECT_EQ(world->commands.size(), 2u);
    EXPECT_EQ(u.GetLocation(), 404);
}

TEST_F(BattlefieldBus, DeploymentHoldDefersTheOtherSidesChanges) {
    FakeLeader enemyChief(95, 1);
    Group enemyGroup;
    enemyGroup.SetLeader(&enemyChief);
    BusUnit enemy(6, 1);
    enemy.SetGroup(&enemyGroup);
    // The map asks whether the unit's leader is friendly. Listing him here makes the answer 0, and
    // that is what gets his unit's changes deferred.
    world->unfriendly.insert(&enemyChief);
    Place(&enemy, 505);

    map->OnLockLocation(UnitLocationStruct(6, 505, 0xFFFF, 0));
    map->SetDeploymentHold(1);
    // The unit asked for this lock just before the hold was set, yet the region now has no owner.
    EXPECT_EQ(map->GetLockOwner(505), 0xFFFF);

    Container<UnitLocationStruct> removal(UnitLocationStruct(6, 505, 0xFFFF, 0));
    world->SendNamed("UnitRemoved", &removal);
    Container<UnitLocationStruct> first(UnitLocationStruct(6, 606, 0xFFFF, 0));
    Container<UnitLocationStruct> second(UnitLocationStruct(6, 707, 0xFFFF, 0));
    world->SendNamed("UnitInserted", &first);
    world->SendNamed("UnitInserted", &second);
    EXPECT_EQ(enemy.GetLocation(), 505);
    EXPECT_TRUE(world->commands.empty());

    map->SetDeploymentHold(0);
    map->ReplayDeferredUnitChanges();
    // Only the last insertion counts: the unit goes straight to 707 and never enters 606. Three
    // messages were held back, but two commands result, the removal and one insertion.
    EXPECT_EQ(enemy.GetLocation(), 707);
    EXPECT_FALSE(map->IsRegionOccupied(505));
    EXPECT_FALSE(map->IsRegionOccupied(606));
    EXPECT_EQ(map->FirstUnitIn(707), &enemy);
    EXPECT_EQ(world->commands.size(), 2u);
    // Replayed once only.
    map->ReplayDeferredUnitChanges();
    EXPECT_EQ(world->commands.size(), 2u);
}

TEST_F(BattlefieldBus, LocksThroughTheBus) {
    const UnitLocationStruct a(1, 404, 0xFFFF, 0), b(2, 404, 405, 0);
    EXPECT_TRUE(map->SendLockLocation(a));
    EXPECT_EQ(map->GetLockOwner(404), 1);
    EXPECT_FALSE(map->SendLockLocation(b));
    EXPECT_EQ(map->GetLockOwner(404), 1);
    // A lock is all or nothing. Unit 2 wanted 404 and 405; since 404 was taken, 405 must stay free
    // as well.
    EXPECT_EQ(map->GetLockOwner(405), 0xFFFF);

    // A unit asking again for what it holds is refused, and keeps what it held.
    EXPECT_FALSE(map->SendLockLocation(a));
    EXPECT_EQ(map->GetLockOwner(404), 1);
    EXPECT_FALSE(map->SendLockLocation(UnitLocationStruct(1, 404, 405, 0)));
    EXPECT_EQ(map->GetLockOwner(404), 1);
    EXPECT_EQ(map->GetLockOwner(405), 0xFFFF);

    // Another component asking directly gets the refusal as a short 0.
    Container<UnitLocationStruct> request(b);
    ContainerBase* answer = world->SendNamed("LockLocation", &request);
    // Starts at 1 so that the 0 checked below can only have come from the answer. The reply
    // belongs to the sender, who deletes it.
    short refused = 1;
    EXPECT_TRUE(ExtractData(answer, refused));
    EXPECT_EQ(refused, 0);
    delete answer;

    map->SendUnlockLocation(a);
    EXPECT_EQ(map->GetLockOwner(404), 0xFFFF);
    EXPECT_TRUE(map->SendLockLocation(b));
    EXPECT_EQ(map->GetLockOwner(405), 2);
}

TEST_F(BattlefieldBus, TowerAndFog) {
    Container<short> tower(303);
    world->SendNamed("TowerRegion", &tower);
    EXPECT_TRUE(map->RegionHasFeature(303, 18));
    for (int i = 0; i < 12; ++i) world->SendNamed("TowerRegion", &tower);
    // Thirteen messages were sent in all, but a region holds no more than 10 terrain entries and
    // further ones are dropped.
    EXPECT_EQ(map->GetRegion(303)->terrainCount, 10);

    BusUnit own(1, 1);
    Place(&own, 202);
    Container<NATION> side(ConfederateNation);
    world->SendNamed("FogOfWar", &side);
    EXPECT_TRUE(map->IsFogOfWarOn());
    EXPECT_EQ(map->GetLocalSide(), 1);
    // Turning the fog on sends a single message listing the hidden regions together. The unit's
    // own region, 202, is not among them.
    ASSERT_EQ(world->shadows.size(), 1u);
    EXPECT_EQ(world->shadows[0].first, "Shadow Region");
    EXPECT_FALSE(world->shadows[0].second.count(202));
    EXPECT_TRUE(world->shadows[0].second.count(606));
    EXPECT_FALSE(world->shadows[0].second.count(707));

    // Taking away the unit that kept 202 in sight shadows that region, and putting it back sends
    // the opposite message.
    map->ShadowRegions(&own, 202);
    ASSERT_EQ(world->shadows.size(), 2u);
    EXPECT_EQ(world->shadows[1].first, "Shadow Region");
    EXPECT_TRUE(world->shadows[1].second.count(202));
    map->DeshadowRegions(&own, 202);
    EXPECT_EQ(world->shadows.back().first, "Deshadow Region");
}

TEST_F(BattlefieldBus, PickingUpUnits) {
    BusUnit u(1, 0), other(2, 0);
    u.SetGroup(&group);
    // Units must be on the bus to hear that they were picked up. The second unit is attached but
    // never placed, and shows that the message goes to the clicked unit alone.
    u.AttachToBus(layer.get());
    other.AttachToBus(layer.get());
    Place(&u, 303);

    // The active leader's own unit is selected.
    chief.SetActive(1);
    Select(303);
    EXPECT_EQ(u.selected, 1);
    EXPECT_EQ(other.selected, 0);
    // Not while the group moves, nor without the order flag, nor once it has acted.
    chief.SetGroupMoving(1);
    Select(303);
    chief.SetGroupMoving(0);
    chief.SetOrdersAllowed(0);
    Select(303);
    chief.SetOrdersAllowed(1);
    u.SetActed(1);
    Select(303);
    u.SetActed(0);
    u.SetOrderBlocked(1);
    Select(303);
    u.SetOrderBlocked(0);
    Select(304);
    EXPECT_EQ(u.selected, 1);

    // During deployment a click lifts the unit and nothing else.
    map->SetDeploymentHold(1);
    Select(303);
    EXPECT_EQ(u.lifted, 1);
    EXPECT_EQ(u.selected, 1);
    map->SetDeploymentHold(0);
}

TEST_F(BattlefieldBus, PickingUpUnitsOfAnotherLeader) {
    FakeLeader active(80, 0, "Gen. Wyndle");
    Group activeGroup;
    activeGroup.SetLeader(&active);
    // Surroundings now reports this group as active, while the clicked unit belongs to the chief,
    // who is not the active leader.
    world->activeGroup = &activeGroup;
    BusUnit u(1, 0);
    u.SetGroup(&group);
    u.AttachToBus(layer.get());
    Place(&u, 303);
    chief.SetActive(0);

    // Too few commands for a unit outside the active leader's command.
    active.SetCommandsLeft(1);
    Select(303);
    EXPECT_EQ(u.selected, 0);
    ASSERT_EQ(world->commentary.size(), 1u);
    EXPECT_EQ(world->commentary[0],
              "You do not have enough commands to move a unit that does not belong to your group.");
    // Enough commands: picked up.
    active.SetCommandsLeft(2);
    Select(303);
    EXPECT_EQ(u.selected, 1);
    // Commanded units need only one command.
    active.SetCommandsLeft(1);
    active.Command(1);
    // The click that was refused with one command left now succeeds, taking the count from 1 to 2.
    Select(303);
    EXPECT_EQ(u.selected, 2);
    // An enemy unit is never picked up by this leader.
    u.SetSide(1);
    Select(303);
    EXPECT_EQ(u.selected, 2);
    u.SetSide(0);

    // Clicking a sub-leader hands the next command to him.
    chief.SetSuperior(&active);
    chief.AttachToBus(layer.get());
    Place(&chief, 505);
    Select(505);
    // The sub-leader's number, 90, is sent on and the current leader is finished. With no commands
    // left the same click does neither, so the list stays at one entry.
    EXPECT_EQ(world->subLeadersSelected, (std::vector<int>{90}));
    EXPECT_EQ(world->finishLeaderCalls, 1);
    active.SetCommandsLeft(0);
    Select(505);
    EXPECT_EQ(world->subLeadersSelected.size(), 1u);

    // Without an active group nothing happens.
    world->activeGroup = nullptr;
    // Commands are plentiful here, so the missing active group is the only thing that stops the
    // pick-up.
    active.SetCommandsLeft(3);
    Select(303);
    EXPECT_EQ(u.selected, 2);
}

TEST(LogicalCommandRecord, CopiesStreamsAndCompares) {
    BasicApp app;
    RegisterGameRecordTypes();
    List<short> path;
    path.AddTail(101);
    path.AddTail(102);
    LogicalCommandInfo a(7, new Container<List<short>>(path), 101, RegisterMessage("UnitMovement"),
                         RegisterMessage("MovementDone"), new Container<short>(-3));
    LogicalCommandInfo copy(a);
    EXPECT_NE(copy.data, a.data);
    EXPECT_EQ(copy, a);
    // Assigning a command to itself must not release the payload before copying it.
    copy = copy;
    EXPECT_NE(copy.data, nullptr);
    // Differs from the first command in having no data, no reply data and another message kind,
    // yet counts as equal. The region does take part, as the next check shows.
    LogicalCommandInfo other(7, nullptr, 101, BusMessage(RegisterMessage("UnitMovement")).WithKind(KIND_POST),
                             RegisterMessage("MovementDone"));
    EXPECT_EQ(other, a);
    other.region = 102;
    EXPECT_FALSE(other == a);

    SuperString s;
    s << a << LogicalCommandInfo(3);
    // The second target starts with a payload on purpose: reading a command without one must clear
    // it, not leave the old value behind.
    LogicalCommandInfo back, empty(9, new Container<short>(1));
    s >> back >> empty;
    EXPECT_FALSE(s.Failed());
    EXPECT_EQ(back, a);
    List<short> carried;
    EXPECT_TRUE(ExtractData(back.data, carried));
    EXPECT_EQ(carried, path);
    short reply = 0;
    EXPECT_TRUE(ExtractData(back.replyData, reply));
    EXPECT_EQ(reply, -3);
    EXPECT_EQ(empty.object, 3);
    EXPECT_EQ(empty.data, nullptr);
}

} // namespace
