// An evasion played to a hex: the straight walk, what the segment and the map are told, and the
// player's choice of that hex, which a move must be able to end on.
#include "core/message_registry.h"
#include "tests/units/units_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using units_testing::UnitsTest;

// What the unit tells the rest of the game, in the order it arrives.
class Heard : public Component {
public:
    Heard() : Component("Heard") {}
    // Four messages are heard by name and two by number. Movement and Marker leave `order` alone,
    // so a test that compares the whole of `order` does not see "UnitMovement" or the marker there
    // and must look in `paths`, `replies` or `markers`.
    void Connect() override {
        RegisterNamedHandler("UnitMovement", Movement);
        RegisterNamedHandler("OWMovementDone", MovementDone);
        RegisterNamedHandler("OWResolved", Resolved);
        RegisterNamedHandler("ShowHexToMoveTo", Marker);
        RegisterHandler(DEHIGHLIGHT_REGION, Dehighlight);
        RegisterHandler(INVALIDATE_VIEW, Invalidate);
    }
    std::vector<std::string> order;
    std::vector<std::vector<short>> paths;
    std::vector<std::string> replies;
    std::vector<short> replyPayloads;
    std::vector<short> movementDone;
    std::vector<ResolveOWStruct> resolved;
    std::vector<std::vector<short>> dehighlighted;
    int markers = 0;

private:
    static Heard* Self(Component* c) { return dynamic_cast<Heard*>(c); }
    // Copies the values out of the linked list, so that the record does not depend on the payload
    // once the handler has returned.
    static std::vector<short> Hexes(const List<short>& list) {
        std::vector<short> out;
        for (const Item<short>* i = list.Head(); i; i = i->next) out.push_back(i->value);
        return out;
    }
    // The path is taken from the command's data and the answer from its reply. A reply whose
    // payload is no short is noted as -999, which keeps `replies` and `replyPayloads` the same
    // length, entry for entry. `paths` grows only when the data really is a list of hexes.
    static ContainerBase* Movement(Component* c, BusMessage, ContainerBase* p) {
        const auto* info = PayloadValue<LogicalCommandInfo>(p);
        if (!info) return nullptr;
        Heard* self = Self(c);
        if (const auto* path = PayloadValue<List<short>>(info->data)) self->paths.push_back(Hexes(*path));
        self->replies.push_back(MessageName(info->reply.Number()));
        const auto* payload = PayloadValue<short>(info->replyData);
        self->replyPayloads.push_back(payload ? *payload : -999);
        return nullptr;
    }
    // The name goes into `order` whatever the payload holds, but the number is kept only if it is
    // a short. A message with the wrong payload type therefore shows up as a missing entry in
    // `movementDone`.
    static ContainerBase* MovementDone(Component* c, BusMessage, ContainerBase* p) {
        Self(c)->order.push_back("OWMovementDone");
        if (const auto* unit = PayloadValue<short>(p)) Self(c)->movementDone.push_back(*unit);
        return nullptr;
    }
    static ContainerBase* Resolved(Component* c, BusMessage, ContainerBase* p) {
        Self(c)->order.push_back("OWResolved");
        if (const auto* r = PayloadValue<ResolveOWStruct>(p)) Self(c)->resolved.push_back(*r);
        return nullptr;
    }
    static ContainerBase* Marker(Component* c, BusMessage, ContainerBase*) {
        ++Self(c)->markers;
        return nullptr;
    }
    static ContainerBase* Dehighlight(Component* c, BusMessage, ContainerBase* p) {
        Self(c)->order.push_back("DEHIGHLIGHT_REGION");
        if (const auto* hexes = PayloadValue<List<short>>(p)) Self(c)->dehighlighted.push_back(Hexes(*hexes));
        return nullptr;
    }
    static ContainerBase* Invalidate(Component* c, BusMessage, ContainerBase*) {
        Self(c)->order.push_back("INVALIDATE_VIEW");
        return nullptr;
    }
};

// A unit whose evasion hex is being chosen, as whoever asks the player would leave it.
class EvadingInfantry : public MediumInfantry {
public:
    using MediumInfantry::MediumInfantry;
    // Sets the flag directly from the derived class, so that a test can open the choice without
    // playing the enemy move that would lead to it.
    void BeginChoosing() { isEvading = 1; }
};

class EvasionTest : public UnitsTest {
protected:
    // The base set-up comes first, since `shell` and `map` are used right after it.
    void SetUp() override {
        UnitsTest::SetUp();
        // The battlefield plays the moves: it hears "UnitMovement" on the layer's bus.
        map->AttachToBus(&shell->Layer());
        heard.AttachToBus(&shell->Layer());
    }
    // `heard` is a member of the fixture and outlives TearDown, so it and the map leave the
    // layer's bus before the base class takes its part down.
    void TearDown() override {
        heard.DetachFromBus();
        map->DetachFromBus();
        UnitsTest::TearDown();
    }
    // Serves for the hovering pointer as well as for a click, since the event is passed in. The
    // tasks are drained before returning, while `where` still exists, so the caller can check the
    // effects at once.
    void PostClick(BusMessage event, short hex) {
        Container<short> where(hex);
        heard.Post(event, &where);
        shell->App().DrainTasks();
    }
    // The expected route comes from the map's own GetHexLine instead of a list written by hand, so
    // the tests ask whether the unit took the straight line, whatever hexes that line has.
    static std::vector<short> Line(VhLogicalLandscape& map, std::uint16_t from, std::uint16_t to) {
        std::vector<short> out;
        const List<short> line = map.GetHexLine(from, to);
        for (const Item<short>* i = line.Head(); i; i = i->next) out.push_back(i->value);
        return out;
    }
    Heard heard;
};

TEST_F(EvasionTest, AnEvasionWalksTheStraightLineAndThenTellsTheSegmentWhichHexItLeft) {
    auto* unit = Make<MediumInfantry>(MissileRecord(4, 0, 202));
    const std::vector<short> line = Line(*map, 202, 405);
    ASSERT_GE(line.size(), 4u) << "a line long enough that another route could differ";
    // The results are read only after the tasks are drained, because the walk, its reply and the
    // word to the segment arrive as messages.
    unit->EvadeTo(405);
    shell->App().DrainTasks();
    ASSERT_EQ(heard.paths.size(), 1u);
    EXPECT_EQ(heard.paths[0], line);
    EXPECT_EQ(unit->GetLocation(), 405);
    EXPECT_EQ(heard.replies, std::vector<std::string>{"OWMovementDone"});
    EXPECT_EQ(heard.replyPayloads, std::vector<short>{4});
    EXPECT_EQ(heard.movementDone, std::vector<short>{4}) << "the picture answers with the unit's number";
    ASSERT_EQ(heard.resolved.size(), 1u);
    EXPECT_EQ(heard.resolved[0].first, 1) << "evaded";
    EXPECT_EQ(heard.resolved[0].second, 202) << "keyed by the hex the unit left";
    EXPECT_EQ(heard.order, (std::vector<std::string>{"OWMovementDone", "OWResolved"})) << "the segment hears of the evasion after its move";
}

// The player picks the evasion hex on the map of the selected unit's legal destinations.
struct Choice {
    const char* what;
    short hex;
    // Puts the hex on the unit's excluded list before the choice. The legal destinations are not
    // touched by the test, so a refusal must come from the exclusion.
    bool excluded;
    bool taken;
};

class EvasionChoiceTest : public EvasionTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(EvasionChoiceTest, AChosenHexIsTakenOnlyWhenAMoveMayEndThere) {
    const Choice& c = GetParam();
    auto* unit = Make<EvadingInfantry>(MissileRecord(3, 0, 202));
    // The handler hands back a container that the caller owns, and deleting a null result does
    // nothing. The legal destinations are read after this call.
    delete unit->OnSelectionConfirmed();
    shell->App().DrainTasks();
    // Only `order` is emptied of what the selection caused. `dehighlighted` and `paths` still
    // count from the start, so the later checks for exactly one entry also cover the selection.
    heard.order.clear();
    std::vector<short> offered;
    for (const Item<short>* i = unit->GetLegalDestinations().Head(); i; i = i->next) offered.push_back(i->value);
    // These two checks keep the case table honest: 602 must be on offer, or the excluded case
    // would be refused for another reason, and 906 must not be.
    ASSERT_EQ(std::count(offered.begin(), offered.end(), 602), 1) << ::testing::PrintToString(offered);
    ASSERT_EQ(std::count(offered.begin(), offered.end(), 906), 0);
    if (c.excluded) unit->GetExcludedDestinations().AddTail(c.hex);
    unit->BeginChoosing();

    delete unit->OnEvasionHexChosen(c.hex);
    shell->App().DrainTasks();

    if (!c.taken) {
        // front() is evaluated only when the check fails, and then the list has an entry, so it is
        // never called on an empty vector.
        EXPECT_TRUE(heard.order.empty()) << heard.order.front();
        EXPECT_EQ(unit->GetLocation(), 202);
        EXPECT_TRUE(unit->IsEvading()) << "the choice is still open";
        // The choice still follows the pointer.
        PostClick(REGION_FLYBY, 203);
        EXPECT_GT(heard.markers, 0);
        return;
    }
    // The whole sequence is compared: the highlight goes and the view is redrawn before the move
    // is reported, and the segment hears last.
    EXPECT_EQ(heard.order, (std::vector<std::string>{"DEHIGHLIGHT_REGION", "INVALIDATE_VIEW", "OWMovementDone", "OWResolved"}));
    ASSERT_EQ(heard.dehighlighted.size(), 1u);
    EXPECT_EQ(heard.dehighlighted[0], offered) << "the hexes offered for the choice lose their highlight";
    ASSERT_EQ(heard.paths.size(), 1u);
    EXPECT_EQ(heard.paths[0], Line(*map, 202, 602));
    EXPECT_EQ(unit->GetLocation(), 602);
    ASSERT_EQ(heard.resolved.size(), 1u);
    EXPECT_EQ(heard.resolved[0].first, 1);
    EXPECT_EQ(heard.resolved[0].second, 202);
    EXPECT_FALSE(unit->IsEvading());
    // Neither the pointer nor a click on the map does anything now: on the unit's own hex, still
    // a legal one, the selected unit's handlers would show the marker and deselect it.
    const auto here = static_cast<short>(unit->GetLocation());
    // Without this the silence below could come from the hex being refused and would not show that
    // the handlers are gone.
    ASSERT_TRUE(unit->IsLegalEnd(602));
    // Both records start again from nothing, so that only the two posts below can fill them.
    heard.markers = 0;
    heard.order.clear();
    PostClick(REGION_FLYBY, here);
    PostClick(REGION_SELECTED, here);
    EXPECT_EQ(heard.markers, 0);
    EXPECT_TRUE(heard.order.empty()) << heard.order.front();
    EXPECT_EQ(unit->GetLocation(), 602);
}

// The first and the last case choose the same hex, 602, and differ only in the exclusion. `what`
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Hexes, EvasionChoiceTest,
                         ::testing::Values(Choice{"ALegalDestination", 602, false, true},
                                           Choice{"AHexBeyondReach", 906, false, false},
                                           Choice{"AnExcludedDestination", 602, true, false}),
                         [](const auto& p) { return std::string(p.param.what); });

} // namespace
