// A charge and the order behind it: a charge target lives no longer than the activation that set
// it; an enemy already defending in a declared attack is open to a further attack only as far as
// that attack reaches; and a unit leaving play no longer hears its own announcement.
#include "tests/units/group_fixture.h"

namespace {

using units_testing::GroupTest;

// Gives a unit its move order from within the game's message loop, as every order is given in
// play: the move's pictures then answer after the unit has taken its new hex.
class MoveOrder : public Component {
public:
    MoveOrder() : Component("Move Order") {}
    void Connect() override { RegisterNamedHandler("TestMoveOrder", Order); }
    Combat* unit = nullptr;
    std::uint16_t hex = 0xFFFF;
    std::int16_t result = 0;

private:
    static ContainerBase* Order(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<MoveOrder*>(c);
        self->result = self->unit->MoveToHex(self->hex);
        return nullptr;
    }
};

class ChargeOrderTest : public GroupTest {
protected:
    // Moves the unit to the hex as an order of play does; the move order's answer.
    std::int16_t Move(Combat* unit, std::uint16_t hex) {
        MoveOrder order;
        order.AttachToBus(&shell->Layer());
        order.unit = unit;
        order.hex = hex;
        order.PostNamedEvent("TestMoveOrder");
        Run();
        order.DetachFromBus();
        return order.result;
    }
    // The hex the next activation's move goes to, with an enemy standing before it.
    std::uint16_t EnemyAhead(std::uint16_t from, std::uint16_t number) {
        const std::uint16_t to = N(from, 2);
        Enemy(number, N(to, 2), 3);
        return to;
    }
};

struct LeftoverCase {
    const char* name;
    bool chargedFirst; // the first activation's order moved the unit and charged
};

class LeftoverTarget : public ChargeOrderTest, public ::testing::WithParamInterface<LeftoverCase> {};

// A unit given a charge target in one activation (charged then, or only noted) that moves in a
// later one, ending with an enemy before it, makes no charge nobody ordered.
TEST_P(LeftoverTarget, IsNotChargedByAMoveOfALaterActivation) {
    Combat* unit = Member(1, 203);
    const std::uint16_t first = N(203, 2);
    const std::uint16_t target = N(first, 4);
    Enemy(9, target, 3);
    unit->SetAttackTarget(static_cast<std::int16_t>(target));
    if (GetParam().chargedFirst) {
        ASSERT_NE(Move(unit, first), 0);
        ASSERT_EQ(probe->charges.size(), 1u) << "the move of the activation that set the target charges it";
        EXPECT_EQ(probe->charges[0], std::make_pair(1, static_cast<int>(target)));
    }
    probe->charges.clear();

    delete unit->OnBeginLeaderOrdersPhase();
    const std::uint16_t next = EnemyAhead(unit->GetLocation(), 10);
    ASSERT_NE(Move(unit, next), 0);
    ASSERT_EQ(unit->GetLocation(), next);
    EXPECT_TRUE(probe->charges.empty()) << "charged hex " << probe->charges[0].second;
    EXPECT_EQ(unit->GetAttackTarget(), -1);
}

INSTANTIATE_TEST_SUITE_P(Activations, LeftoverTarget,
                         ::testing::Values(LeftoverCase{"NotedOnly", false}, LeftoverCase{"ChargedAtTheMovesEnd", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Two enemies before a unit, one in each of its front hexes, and the attacks already declared
// against them.
struct EngagedCase {
    const char* name;
    bool upperAttacked;     // an attack is declared on the upper enemy
    bool lowerAttacked;     // and one on the lower enemy
    bool partnerElsewhere;  // the upper enemy's attack also holds an enemy out of the unit's front
    bool upperAttackable;
    bool lowerAttackable;
};

class EngagedEnemy : public ChargeOrderTest, public ::testing::WithParamInterface<EngagedCase> {
protected:
    void TearDown() override {
        map->SetCurrentCombats(nullptr);
        ChargeOrderTest::TearDown();
    }
};

TEST_P(EngagedEnemy, IsAttackableOnlyWhereItsAttackReaches) {
    const EngagedCase& c = GetParam();
    Combat* unit = Member(1, 203);
    const std::uint16_t upperHex = N(203, 2), lowerHex = N(203, 4);
    Combat* upper = Enemy(9, upperHex, 3);
    Combat* lower = Enemy(10, lowerHex, 3);
    Combat* away = Enemy(11, 706, 3);
    List<CombatStruct> combats;
    const auto declare = [&](Combat* defender, Combat* partner) {
        CombatStruct combat;
        combat.target = defender->GetLocation();
        combat.defenders.AddTail(defender);
        if (partner) combat.defenders.AddTail(partner);
        combats.AddTail(combat);
    };
    if (c.upperAttacked) declare(upper, c.partnerElsewhere ? away : nullptr);
    if (c.lowerAttacked) declare(lower, nullptr);
    map->SetCurrentCombats(&combats);

    List<short> destinations;
    unit->FindLegalDestinations(destinations, 0, 0);
    EXPECT_EQ(unit->IsAttackHex(upperHex) != 0, c.upperAttackable);
    EXPECT_EQ(unit->IsAttackHex(lowerHex) != 0, c.lowerAttackable);
}

INSTANTIATE_TEST_SUITE_P(
    Combats, EngagedEnemy,
    ::testing::Values(EngagedCase{"NoAttackDeclared", false, false, false, true, true},
                      // The next enemy before the unit stands in no attack: the engaged one is left out.
                      EngagedCase{"NextEnemyFree", true, false, false, false, true},
                      // The next enemy defends in another attack: both stay open.
                      EngagedCase{"NextEnemyEngagedToo", true, true, false, true, true},
                      // The attack holds a defender the unit cannot reach: the engaged one is left out.
                      EngagedCase{"PartnerOutOfReach", true, true, true, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Counts the highlights posted.
class HighlightProbe : public Component {
public:
    HighlightProbe() : Component("Highlight Probe") {}
    void Connect() override { RegisterHandler(HIGHLIGHT_REGION, Count); }
    int highlights = 0;

private:
    static ContainerBase* Count(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<HighlightProbe*>(c)->highlights;
        return nullptr;
    }
};

// A selected unit that is eliminated takes its own "UnitEliminated" handler off first: answering
// its own announcement it would light up the moves of a unit no longer in play.
TEST_F(ChargeOrderTest, AnEliminatedSelectedUnitDoesNotLightUpItsMoves) {
    Combat* unit = Member(1, 203);
    delete unit->OnSelectionConfirmed();
    Run();
    HighlightProbe highlights;
    highlights.AttachToBus(&shell->Layer());
    unit->Eliminate(unit->StrengthValue(), 1);
    Run();
    EXPECT_TRUE(unit->IsRemoved());
    EXPECT_EQ(highlights.highlights, 0);
    highlights.DetachFromBus();
}

} // namespace
