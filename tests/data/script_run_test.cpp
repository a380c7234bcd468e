// Every demo script run the way the computer player runs it, against a small stand-in of the
// battle: for every group of its side and several turns, the Orders table is run step after step
// as the component posts "GiveAIOrder". Each step must run to its end without a fault, give an
// order or finish the leader, never order a unit twice in an activation and never ask a leader a
// fighting unit's question; the activation must end within the leader's commands. The shared
// tactics are also run on a one-unit group to show when a unit charges.
#include "tests/data/script_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scriptrun;

// A group that stands keeps its line: a fresh unit with an enemy in contact fires or faces him
// rather than charging out as one that holds does, until the enemy takes the hex it stands for.
// The enemy there stands two hexes off, beyond the unit's front: a charge is declared only into a
// hex before the unit, so it steps up to him (the charge at the end of the activation follows).
TEST(SharedTactics, AStandingGroupChargesOnlyToWinBackItsHex) {
    struct Case {
        const char* mode;
        bool enemyOnTarget;
        bool charges;
        bool stepsUp;
    };
    const Case cases[] = {
        {"HOLD", false, true, false},
        {"STAND", false, false, false},
        {"STAND", true, false, true},
    };
    const auto table = DispatchTable(std::make_integer_sequence<int, 59>{});
    // A directory of this run's own: other builds' tests may run at the same time.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vh_stand_test_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.enemyOnTarget ? ", enemy on the hex" : ", hex free"));
        const std::filesystem::path file = dir / "STAND.SCR";
        {
            std::ofstream out(file);
            out << "StandTest\n{\n    import \"VHTACTIC.INC\";\n    " << kDryMap << "\n    var step, always;\n"
                << "    Conditions\n    {\n        step = NewActivation();\n        always = TRUE;\n    };\n"
                << "    Orders for Line\n    {\n        always GroupStep(" << c.mode << ", 1212, NOWHERE);\n    };\n}\n";
        }
        Code code;
        Compiler compiler(code);
        MockBattle battle;
        gBattle = &battle;
        Interpreter interpreter(code, &battle);
        LoadScript(compiler, interpreter, table, file.string());
        if (HasFatalFailure()) return;
        MockUnit fresh;
        fresh.number = 1;
        fresh.tq = 7;
        fresh.hex = 1210;
        fresh.enemyNear = true;
        battle.units = {fresh};
        if (c.enemyOnTarget) {
            MockUnit foe;
            foe.number = 50;
            foe.hex = 1212;
            battle.foes = {foe};
        }
        for (int steps = 0; !battle.finished && battle.commandsLeft > 0; ++steps) {
            ASSERT_LT(steps, 20) << "the activation never ends";
            ASSERT_EQ(interpreter.RunConditions(), 1) << ScriptFaultText(interpreter.LastFault());
            ASSERT_EQ(interpreter.RunOrders("Line"), 1) << ScriptFaultText(interpreter.LastFault());
        }
        EXPECT_EQ(battle.orderKinds["Attack"] > 0, c.charges);
        EXPECT_EQ(battle.orderKinds["MoveToward"] > 0, c.stepsUp);
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
        gBattle = nullptr;
    }
    std::filesystem::remove_all(dir);
}


// A holding group that gives ground falls back toward its rear when a quarter of its foot and
// horse are badly shaken and one of those has the enemy next to it; not when the hurt stand out
// of contact, when too few are hurt, or when it was told never to.
TEST(SharedTactics, ABeatenGroupFallsBackToRecover) {
    struct Case {
        const char* what;
        int share;
        std::vector<int> hits;  // of four units of quality 6; a unit with more than 3 is badly shaken
        bool hurtInContact;
        bool fallsBack;
    };
    const Case cases[] = {
        {"one of four badly shaken in contact", 4, {4, 0, 0, 0}, true, true},
        {"one broken in contact", 4, {6, 1, 0, 0}, true, true},
        {"the hurt out of contact", 4, {5, 5, 0, 0}, false, false},
        {"all shaken, none badly", 4, {3, 3, 3, 3}, true, false},
        {"one of four badly shaken, half needed", 2, {4, 0, 0, 0}, true, false},
        {"two of four badly shaken, half needed", 2, {4, 5, 0, 0}, true, true},
        {"a side that never falls back", 0, {6, 6, 6, 6}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file =
            WriteTacticsScript("FALLBACK", "fallBackShare = " + std::to_string(c.share) + ";", "GroupStepOrFallBack(HOLD, 1212, NOWHERE, 1220)");
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        Interpreter& interpreter = run.interpreter;
        for (std::size_t i = 0; i < c.hits.size(); ++i) {
            MockUnit u;
            u.number = 1 + static_cast<int>(i);
            u.hits = c.hits[i];
            u.hex = (10 + 2 * static_cast<int>(i)) * 100 + 12;
            // Only the badly shaken stand next to the enemy, or (out of contact) only the fresh.
            u.enemyNear = c.hurtInContact ? c.hits[i] * 2 > u.tq : c.hits[i] * 2 <= u.tq;
            battle.units.push_back(u);
        }
        RunActivation(battle, interpreter, 40, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.retreats, c.fallsBack ? std::vector<int>{1220} : std::vector<int>{});
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A volley goes at troops: a unit whose nearest target is an enemy general standing alone on top of
// his hex fires instead at the nearest enemy troops it can reach, and holds its fire when there are
// none; with troops nearest it fires at them.
TEST(SharedTactics, VolleysGoAtTroopsRatherThanALoneGeneral) {
    struct Case {
        const char* what;
        int kind;
        std::vector<std::pair<int, bool>> foes;  // each foe's hex and whether he is a leader
        std::vector<int> firedAt;
    };
    // The firing unit stands on 1210 with a range of 4: 1211 is one hex off, 1213 three, 1216 six.
    const Case cases[] = {
        {"a battery, a general nearest and a brigade in range", 15, {{1211, true}, {1213, false}}, {1213}},
        {"a brigade, a general nearest and a brigade in range", 3, {{1211, true}, {1213, false}}, {1213}},
        {"a battery, a general nearest and nobody else in range", 15, {{1211, true}, {1216, false}}, {}},
        {"a battery, a brigade nearest and a general behind it", 15, {{1211, false}, {1213, true}}, {1211}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = WriteTacticsScript("VOLLEY", "", "GroupStep(HOLD, 1210, 1210)");
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        Interpreter& interpreter = run.interpreter;
        battle.aimAtFoes = true;
        MockUnit firer;
        firer.number = 1;
        firer.kind = c.kind;
        firer.hex = 1210;
        firer.canFire = true;
        firer.range = 4;
        battle.units = {firer};
        int number = 50;
        for (const auto& [hex, isLeader] : c.foes) {
            MockUnit foe;
            foe.number = number++;
            foe.hex = hex;
            foe.isLeader = isLeader;
            battle.foes.push_back(foe);
        }
        RunActivation(battle, interpreter, 40, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.firedAt, c.firedAt);
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A leader handed the activation again in the same turn starts a new record of who has had his
// turn: a brigade that had nothing to fire at in the first is not left out of the second, when an
// enemy has come into its range. Both stand within two hexes of the hex they hold, 1220, with a
// range of two: brigade 1 fires in the first; brigade 2 has its turn with nobody in range; then an
// enemy comes up before it.
TEST(SharedTactics, EveryActivationOfALeaderStartsItsOwnRecord) {
    struct Case {
        const char* what;
        int leader, turn;  // of the second activation; the first is leader 40's in turn 1
    };
    const Case cases[] = {
        {"the same leader again in the turn", 40, 1},
        {"another leader", 41, 1},
        {"the same leader in the next turn", 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = WriteTacticsScript("AFRESH", "", "GroupStep(HOLD, 1220, 1220)");
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        battle.aimAtFoes = true;
        MockUnit near = UnitAt(1, 1218), far = UnitAt(2, 1222);
        for (MockUnit* u : {&near, &far}) u->canFire = true, u->range = 2;
        battle.units = {near, far};
        battle.foes = {UnitAt(50, 1216)};
        RunActivation(battle, run.interpreter, 40, 1);
        if (HasFatalFailure()) return;
        ASSERT_EQ(battle.firedAt, std::vector<int>{1216});
        battle.foes.push_back(UnitAt(51, 1224));
        RunActivation(battle, run.interpreter, c.leader, c.turn);
        if (HasFatalFailure()) return;
        // In the next turn brigade 1 may fire again as well.
        EXPECT_EQ(std::count(battle.firedAt.begin() + 1, battle.firedAt.end(), 1224), 1);
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A fresh brigade sent to attack charges the enemy beside it rather than give him a volley; a
// shaken one fires. In the day's main attack a brigade goes in where an attacking one fires: shaken,
// it charges all the same; with nobody near, it marches on toward its target rather than fire at
// whoever is in its range. A brigade worn down to two in quality fires as any other.
TEST(SharedTactics, AnAssaultChargesWhereAnAttackFires) {
    struct Case {
        const char* what;
        const char* orders;
        int hits;        // of a unit of quality 6
        bool enemyNear;  // an enemy beside it, before it
        const char* order;  // the order the unit gets
    };
    const Case cases[] = {
        {"an attack, the enemy beside it", "GroupStep(ATTACK, 1220, NOWHERE)", 0, true, "Attack"},
        {"an attack, shaken, the enemy beside it", "GroupStep(ATTACK, 1220, NOWHERE)", 3, true, "Fire"},
        {"an assault, the enemy beside it", "AssaultStep(1220, NOWHERE)", 0, true, "Attack"},
        {"an assault, shaken, the enemy beside it", "AssaultStep(1220, NOWHERE)", 3, true, "Attack"},
        {"an assault, worn, the enemy beside it", "AssaultStep(1220, NOWHERE)", 4, true, "Fire"},
        {"an attack, nobody near", "GroupStep(ATTACK, 1220, NOWHERE)", 0, false, "Fire"},
        {"an assault, nobody near", "AssaultStep(1220, NOWHERE)", 0, false, "MoveToward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = WriteTacticsScript("ASSAULT", "", c.orders, "import \"VHTASSLT.INC\";\n    " + kDryMap);
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        MockUnit unit;
        unit.number = 1;
        unit.hex = 1210;
        unit.hits = c.hits;
        unit.canFire = true;
        unit.range = 2;
        unit.enemyNear = c.enemyNear;
        battle.units = {unit};
        RunActivation(battle, run.interpreter, 40, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.orderKinds[c.order], 1);
        for (const char* other : {"Attack", "Fire", "MoveToward"})
            if (std::string(other) != c.order) {
                EXPECT_EQ(battle.orderKinds[other], 0) << other;
            }
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A battery fires only into the arc it faces: on its gun line with nobody there to fire at, it
// turns toward the nearest enemy within its range, however far off; not toward one beyond its
// range, and not when it can fire.
TEST(SharedTactics, ABatteryTurnsTowardAnEnemyInItsRange) {
    struct Case {
        const char* what;
        int foeHex;
        bool foeInArc;
        bool fires, turns;
    };
    // The battery stands on its gun line, 1210, with a range of 6.
    const Case cases[] = {
        {"an enemy four hexes off, out of its arc", 1214, false, false, true},
        {"an enemy eight hexes off, out of its arc", 1218, false, false, false},
        {"an enemy four hexes off, in its arc", 1214, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = WriteTacticsScript("AIM", "", "GroupStep(HOLD, 1210, 1210)");
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        Interpreter& interpreter = run.interpreter;
        battle.aimAtFoes = true;
        MockUnit battery;
        battery.number = 1;
        battery.kind = 15;
        battery.hex = 1210;
        battery.canFire = true;
        battery.range = 6;
        battle.units = {battery};
        MockUnit foe;
        foe.number = 50;
        foe.hex = c.foeHex;
        battle.foes = {foe};
        battle.inArc = {c.foeInArc ? c.foeHex : 9999};
        RunActivation(battle, interpreter, 40, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.firedAt.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(battle.orderKinds["Rotate"], c.turns ? 1 : 0);
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A reserve waits where it stands until the enemy comes near, but its batteries with a gun line
// of their own go to it; a reserve's battery without one waits with the rest.
TEST(SharedTactics, AReservesBatteriesGoToTheirGunLine) {
    struct Case {
        const char* gunline;
        int kind;
        bool moves;
    };
    const Case cases[] = {{"1220", 15, true}, {"NOWHERE", 15, false}, {"1220", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == 15 ? "a battery" : "a brigade") + ", gun line " + c.gunline);
        const std::filesystem::path file = WriteTacticsScript("RESERVE", "", std::string("GroupStep(RESERVE, 1210, ") + c.gunline + ")");
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        Interpreter& interpreter = run.interpreter;
        battle.aimAtFoes = true;
        MockUnit unit;
        unit.number = 1;
        unit.kind = c.kind;
        unit.hex = 1210;
        battle.units = {unit};
        RunActivation(battle, interpreter, 40, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.movedToward, c.moves ? (std::map<int, int>{{1, 1220}}) : (std::map<int, int>{}));
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

// A beaten group falls back once a turn, however often its leader is activated in it: a second
// retreat would only turn the units that have moved already and cost them a morale hit.
TEST(SharedTactics, ABeatenGroupFallsBackOnceATurn) {
    const std::filesystem::path file = WriteTacticsScript("FALLBACK", "fallBackShare = 4;", "GroupStepOrFallBack(HOLD, 1212, NOWHERE, 1220)");
    TacticsRun run(file);
    if (HasFatalFailure()) return;
    MockBattle& battle = run.battle;
    Interpreter& interpreter = run.interpreter;
    MockUnit shaken;
    shaken.number = 1;
    shaken.hits = 5;
    shaken.hex = 1210;
    shaken.enemyNear = true;
    battle.units = {shaken};
    struct Activation {
        int leader, turn;
        std::size_t retreatsAfter;
    };
    // Another leader's activation comes between the two of leader 40 in turn 1.
    for (const Activation& a : {Activation{40, 1, 1}, Activation{41, 1, 2}, Activation{40, 1, 2}, Activation{40, 2, 3}}) {
        SCOPED_TRACE("leader " + std::to_string(a.leader) + " in turn " + std::to_string(a.turn));
        RunActivation(battle, interpreter, a.leader, a.turn);
        if (HasFatalFailure()) return;
        EXPECT_EQ(battle.retreats.size(), a.retreatsAfter);
    }
    EXPECT_EQ(battle.faults, std::vector<std::string>{});
}

// A group whose regiments re-form: its leader's first order rallies a broken foot or horse unit
// wherever it stands in the list; then, on a side that gives ground, a group beaten in contact
// falls back as a whole toward the rear it was given, and otherwise a badly shaken unit with the
// enemy next to it rides back toward the side's rear; anything else (a broken battery, a shaken
// unit out of contact, a side with no rear) waits its turn in the list as GroupStep gives it.
TEST(SharedTactics, AReformingGroupRalliesAndRidesBackFirst) {
    struct Case {
        const char* what;
        int kind;  // of the second unit, of quality 6, next to the hex its group holds
        int hits;
        bool enemyNext;
        const char* rear;       // the side's rearHex
        int share;              // the side's fallBackShare
        const char* groupRear;  // the rear the group is given to fall back toward
        int firstOrdered;
        int rallies;
        bool ridesBack;
        bool fallsBack;
    };
    const Case cases[] = {
        {"a broken regiment", 12, 6, true, "1220", 0, "NOWHERE", 2, 1, false, false},
        {"a broken regiment, no rear", 12, 6, true, "NOWHERE", 0, "NOWHERE", 2, 1, false, false},
        {"a badly shaken regiment in contact", 12, 4, true, "1220", 0, "NOWHERE", 2, 0, true, false},
        {"a badly shaken regiment in contact, no rear", 12, 4, true, "NOWHERE", 0, "NOWHERE", 1, 0, false, false},
        {"a badly shaken regiment out of contact", 12, 4, false, "1220", 0, "NOWHERE", 1, 0, false, false},
        {"a lightly shaken regiment in contact", 12, 3, true, "1220", 0, "NOWHERE", 1, 0, false, false},
        {"a broken battery", 15, 6, true, "1220", 0, "NOWHERE", 1, 1, false, false},
        // The group gives ground rather than the one regiment riding back, but only after the rally.
        {"a beaten group that gives ground", 12, 4, true, "1220", 2, "1202", 1, 0, false, true},
        {"a broken regiment of a beaten group", 12, 6, true, "1220", 2, "1202", 2, 1, false, true},
        {"a beaten group given no rear", 12, 4, true, "1220", 2, "NOWHERE", 2, 0, true, false},
        {"a group not beaten enough to give ground", 12, 4, true, "1220", 1, "1202", 2, 0, true, false},
        {"a shaken group out of contact", 12, 4, false, "1220", 2, "1202", 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = WriteTacticsScript(
            "REFORM", std::string("rearHex = ") + c.rear + "; fallBackShare = " + std::to_string(c.share) + ";",
            std::string("GroupStepReforming(HOLD, 1212, NOWHERE, ") + c.groupRear + ")");
        TacticsRun run(file);
        if (HasFatalFailure()) return;
        MockBattle& battle = run.battle;
        Interpreter& interpreter = run.interpreter;
        MockUnit first;
        first.number = 1;
        first.kind = 12;
        first.hex = 1210;
        first.canFire = true;
        MockUnit second;
        second.number = 2;
        second.kind = c.kind;
        second.hits = c.hits;
        second.hex = 1211;
        second.enemyNear = c.enemyNext;
        battle.units = {first, second};
        RunActivation(battle, interpreter, 40, 1);
        if (HasFatalFailure()) return;
        ASSERT_FALSE(battle.ordered.empty());
        EXPECT_EQ(battle.ordered.front(), c.firstOrdered);
        EXPECT_EQ(battle.orderKinds["AttemptToRally"], c.rallies);
        EXPECT_EQ(battle.movedToward.count(2) && battle.movedToward[2] == 1220, c.ridesBack);
        EXPECT_EQ(battle.retreats, c.fallsBack ? std::vector<int>{1202} : std::vector<int>{});
        EXPECT_EQ(battle.faults, std::vector<std::string>{});
    }
}

TEST(DemoScripts, EveryOrdersTableGivesOneOrderAStepAndEndsTheActivation) {
    const auto sources = battlegen::ReadSources(VH_DATA_SOURCE_DIR);
    std::map<std::string, int> orders;
    const auto table = DispatchTable(std::make_integer_sequence<int, 59>{});
    for (const BattleSpec& b : sources.battles)
        for (int nation = 0; nation < 2; ++nation) {
            std::vector<const GroupSpec*> groups;
            CollectGroups(b.sides[static_cast<std::size_t>(nation)].groups, groups);
            for (const auto& script : b.scripts[static_cast<std::size_t>(nation)]) {
                SCOPED_TRACE(script);
                Code code;
                Compiler compiler(code);
                MockBattle battle;
                gBattle = &battle;
                Interpreter interpreter(code, &battle);
                LoadScript(compiler, interpreter, table, (std::filesystem::path(VH_DATA_DIR) / script).string());
                if (HasFatalFailure()) return;
                int leader = 900;
                for (int turn : {1, 3, 5, 8, 11, 14}) {
                    int firstNumber = 1;
                    for (const GroupSpec* g : groups) {
                        SCOPED_TRACE(g->name + " on turn " + std::to_string(turn));
                        battle.units = UnitsOf(*g, turn, firstNumber);
                        firstNumber += static_cast<int>(g->units.size());
                        battle.leader = leader++;
                        battle.turn = turn;
                        battle.commandsLeft = MockBattle::kCommands;
                        battle.lastOrdered = -1;
                        battle.finished = false;
                        battle.ordered.clear();
                        int steps = 0;
                        while (!battle.finished && battle.commandsLeft > 0) {
                            ASSERT_LT(++steps, 100) << "the activation never ends";
                            const int before = battle.orderCalls;
                            ASSERT_EQ(interpreter.RunConditions(), 1) << ScriptFaultText(interpreter.LastFault());
                            ASSERT_EQ(interpreter.RunOrders(g->name), 1) << ScriptFaultText(interpreter.LastFault());
                            ASSERT_TRUE(battle.finished || battle.orderCalls > before) << "a step gave no order";
                        }
                        EXPECT_EQ(battle.faults, std::vector<std::string>{});
                        battle.faults.clear();
                    }
                }
                for (const auto& [kind, n] : battle.orderKinds) orders[kind] += n;
                gBattle = nullptr;
            }
        }
    // The plans use the whole range of orders: movement, fire, charges, rallies and commitments.
    for (const char* kind : {"MoveToward", "Fire", "Attack", "AttemptToRally", "Recover", "commit"}) EXPECT_GT(orders[kind], 10) << kind;
}

} // namespace
