// The shared tactics by the water: no charge out of a river or across a stream, a unit near the
// enemy halts on dry ground and one left in the river wades out, run on a stand-in battle whose
// map has water.
#include "tests/data/script_run_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace scriptrun;

// A unit sent to storm the enemy beside it charges from dry ground, not out of a river or a ford
// nor across a stream; held back there, it still takes an order before the leader is done, since
// the charge at the end of the activation goes in with every unit that took none: it turns its
// back to the water, able to fire or not, since the next hand-over's own orders charge whoever
// stands before a unit. A stream along another side of its hex does not hold it back.
TEST(SharedTactics, NoChargeOutOfTheWater) {
    struct Case {
        const char* what;
        int waterHere;   // the water code of the unit's hex 1210
        int waterThere;  // and of the enemy's hex 1211, south of it
        bool canFire;
        const char* order;  // the order the unit gets
    };
    const Case cases[] = {
        {"dry ground", 0, 0, false, "Attack"},
        {"in the river", 1, 0, false, "Rotate"},
        {"at a ford, able to fire", 1, 0, true, "Rotate"},
        {"a stream between them", 1 << 5, 1 << 1, false, "Rotate"},
        {"a stream along the north side", 1 << 1, 0, false, "Attack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file =
            WriteTacticsScript("WATER", "", "GroupStep(ATTACK, 1211, NOWHERE)", WaterProcedure({{1210, c.waterHere}, {1211, c.waterThere}}));
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        battle.aimAtFoes = true;
        MockUnit unit = UnitAt(1, 1210, 7);
        unit.canFire = c.canFire;
        unit.range = 2;
        // A second unit of the group on dry ground, listed first: the one at the water is seen
        // to first all the same.
        battle.units = {UnitAt(2, 1208), unit};
        battle.foes = {UnitAt(50, 1211)};
        RunActivation(battle, run.interpreter, 40, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.orderKinds[c.order], 1);
        if (std::string(c.order) != "Attack") {
            EXPECT_EQ(battle.orderKinds["Attack"], 0);
            ASSERT_FALSE(battle.ordered.empty());
            EXPECT_EQ(battle.ordered.front(), 1);
        }
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A fresh unit with the enemy beside it but outside its front turns to him and charges him in the
// same activation (the charge at the end of it leaves out a unit that took an order); across a
// stream it neither charges nor turns to him, since facing him it would be charged out of the
// water by the next hand-over's own orders.
TEST(SharedTactics, AUnitTurnsToTheEnemyBesideItAndCharges) {
    struct Case {
        const char* what;
        int waterHere;  // the water code of the unit's hex 1210; the enemy stands south of it
        int turns;
        int charges;
    };
    const Case cases[] = {
        {"dry ground", 0, 1, 1},
        {"a stream between them", 1 << 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = WriteTacticsScript("TURN", "", "GroupStep(HOLD, 1210, NOWHERE)", WaterProcedure({{1210, c.waterHere}}));
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        MockUnit unit = UnitAt(1, 1210, 7);
        unit.enemyNear = true;
        unit.facingAway = true;
        battle.units = {unit};
        battle.foes = {UnitAt(50, 1211)};
        RunActivation(battle, run.interpreter, 40, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.orderKinds["TurnToAttack"], c.turns);
        EXPECT_EQ(battle.orderKinds["Attack"], c.charges);
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// With the enemy near, a unit on its way does not halt in a river: where the move order would
// stop it in the water, it goes to the dry hex nearest its target if that brings it nearer, and
// otherwise stays; one already in the river wades out whoever is near. With nobody near, or no
// water in the way, the move order chooses as it will.
TEST(SharedTactics, NearTheEnemyAUnitHaltsOnDryGround) {
    enum class Goes { Toward, Stays, ToDryGround };
    struct Case {
        const char* what;
        bool enemyNear;
        std::set<int> river;  // the unit stands on 1210 and is sent to 1214, four hexes south
        Goes goes;
    };
    // The stand-in's legal destinations are the unit's six neighbours; 1211, south of it, is the
    // nearest to the target, and no other is nearer than the unit's own hex.
    const Case cases[] = {
        {"the enemy near, the river ahead", true, {1211}, Goes::Stays},
        {"the enemy near, dry ground ahead", true, {}, Goes::Toward},
        {"nobody near, the river ahead", false, {1211}, Goes::Toward},
        {"nobody near, in the river", false, {1210, 1211}, Goes::ToDryGround},
    };
    const Hex here{12, 10}, target{12, 14};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, int> water;
        for (int h : c.river) water[h] = 1;
        const std::filesystem::path file = WriteTacticsScript("DRY", "", "GroupStep(ATTACK, 1214, NOWHERE)", WaterProcedure(water));
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        // Near the enemy too shaken to charge him, not so shaken as to dress its ranks under fire;
        // with nobody near, fresh (a shaken unit would dress its ranks first).
        MockUnit unit = UnitAt(1, here.Number(), 7);
        unit.hits = c.enemyNear ? 4 : 0;
        unit.enemyNear = c.enemyNear;
        battle.units = {unit};
        RunActivation(battle, run.interpreter, 40, 1);
        if (HasFatalFailure()) return;
        switch (c.goes) {
        case Goes::Toward:
            EXPECT_EQ(battle.orderKinds["MoveToward"], 1);
            EXPECT_EQ(battle.movedToward[1], target.Number());
            break;
        case Goes::Stays:
            EXPECT_EQ(battle.orderKinds["MoveToward"] + battle.orderKinds["MoveTo"], 0);
            break;
        case Goes::ToDryGround: {
            int dry = -1, distance = 999;
            for (int side : battlegen::kSides) {
                const Hex n = battlegen::Neighbour(here, side);
                if (!c.river.count(n.Number()) && battlegen::Distance(n, target) < distance)
                    dry = n.Number(), distance = battlegen::Distance(n, target);
            }
            EXPECT_EQ(battle.orderKinds["MoveTo"], 1);
            EXPECT_EQ(battle.movedToward[1], dry);
            break;
        }
        }
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A unit left standing in a river with the enemy a few hexes off is the next hand-over's to charge
// out of the water: it wades out at its group's first order, onto the dry hex beside it nearest
// the group's target, even when it stands where it was sent. With the enemy beside it, it stays
// (leaving his front draws his fire, which can halt it in the water), and on dry ground, or with
// nobody within four hexes, it is left to its group's step.
TEST(SharedTactics, AUnitLeftInTheRiverWadesOut) {
    struct Case {
        const char* what;
        std::set<int> river;  // the unit stands on 1210, where its group holds
        int enemyDistance;
        int wadesTo;          // the hex it moves to, -1 when it gets no move order
    };
    // Of the unit's six neighbours only 1110 is dry in the fourth case.
    const Hex here{12, 10};
    std::set<int> allButOne{here.Number()};
    for (int side : battlegen::kSides)
        if (const Hex n = battlegen::Neighbour(here, side); n.Number() != 1110) allButOne.insert(n.Number());
    const Case cases[] = {
        {"in the river, the enemy three hexes off", {1210}, 3, 0},
        {"in the river, the enemy beside it", {1210}, 1, -1},
        {"on dry ground, the enemy three hexes off", {}, 3, -1},
        {"in the river, one dry hex beside it", allButOne, 3, 1110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, int> water;
        for (int h : c.river) water[h] = 1;
        const std::filesystem::path file = WriteTacticsScript("WADE", "", "GroupStep(HOLD, 1210, NOWHERE)", WaterProcedure(water));
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        MockUnit unit = UnitAt(1, here.Number(), 7);
        unit.enemyDistance = c.enemyDistance;
        // A unit of the group on dry ground listed first: the one in the water is seen to first.
        battle.units = {UnitAt(2, 1206), unit};
        RunActivation(battle, run.interpreter, 40, 1);
        if (HasFatalFailure()) return;
        const bool moved = battle.movedToward.count(1) > 0;
        if (c.wadesTo == -1) {
            EXPECT_FALSE(moved) << "moved to " << battle.movedToward[1];
        } else {
            ASSERT_TRUE(moved);
            EXPECT_EQ(battle.orderKinds["MoveTo"], 1);
            ASSERT_FALSE(battle.ordered.empty());
            EXPECT_EQ(battle.ordered.front(), 1);
            const int to = battle.movedToward[1];
            EXPECT_EQ(battlegen::Distance(here, Hex::FromNumber(to)), 1);
            EXPECT_EQ(c.river.count(to), 0u) << to;
            if (c.wadesTo > 0) EXPECT_EQ(to, c.wadesTo);
        }
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

} // namespace
