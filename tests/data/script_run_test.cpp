// Every demo script run the way the computer player runs it, against a small stand-in of the
// battle: for every group of its side and several turns, the Orders table is run step after step
// as the component posts "GiveAIOrder". Each step must run to its end without a fault, give an
// order or finish the leader, never order a unit twice in an activation and never ask a leader a
// fighting unit's question; the activation must end within the leader's commands. The shared
// tactics are also run on a one-unit group to show when a unit charges.
#include "game/ai/builtin_table.h"
#include "game/ai/code.h"
#include "game/ai/compiler.h"
#include "game/ai/interpreter.h"
#include "tools/battlegen/generate.h"
#include "tools/battlegen/hex_grid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using battlegen::BattleSpec;
using battlegen::GroupSpec;
using battlegen::Hex;
using battlegen::UnitKind;

struct MockUnit {
    int number = 0;
    int kind = 3;
    int tq = 6;
    int hits = 0;
    int hex = 0;
    bool legal = true;
    bool moved = false;
    bool fired = false;
    bool canFire = false;
    bool enemyNear = false;
    int enemyDistance = 0;  // when not 0, the hexes to the nearest enemy, which the range is held against
    bool isLeader = false;  // an enemy leader, among the foes
    int range = 0;          // of its missiles
    bool facingAway = false;  // the enemy beside it stands outside its front until it turns to him
};

// The battle as the built-ins show it to one activation of one leader.
class MockBattle {
public:
    int leader = 900;
    int turn = 1;
    int commandsLeft = 3;
    int lastOrdered = -1;
    bool finished = false;
    std::vector<MockUnit> units;
    std::vector<MockUnit> foes;  // the enemy's units: not in the group, hostile to every unit of it
    std::vector<std::string> faults;
    std::vector<int> ordered;  // units ordered in this activation, in order
    int orderCalls = 0;
    std::map<std::string, int> orderKinds;  // every order given, by built-in
    std::vector<int> retreats;  // the hexes of the group retreats ordered, in order
    std::map<int, int> movedToward;  // each unit's hex of its last move order
    // When set, a unit's targets are the foes within its range and the nearest of them is the one
    // the closest-target question gives; otherwise that is hex 5050, whoever stands there.
    bool aimAtFoes = false;
    // With aimAtFoes, the foes' hexes that lie in the firer's arc (all of them when empty): a unit
    // fires only into its arc.
    std::set<int> inArc;
    std::vector<int> firedAt;  // the hexes of the volleys fired, in order

    std::int32_t Call(int row, BuiltInArgs& a) {
        const std::string name = ScriptBuiltIns()[static_cast<std::size_t>(row)].name;
        auto arg = [&](int i) { return a[i]; };
        if (name == "GroupListReset") return cursor_ = 0, 1;
        if (name == "GroupListGetNext") {
            if (cursor_ < static_cast<int>(units.size())) return current_ = units[static_cast<std::size_t>(cursor_++)].number;
            current_ = -1;
            return -1;
        }
        if (name == "GroupListGet") return current_;
        if (name == "GroupListGetSize") return static_cast<std::int32_t>(units.size());
        if (name == "GetLeader") return leader;
        if (name == "GetTurnNum") return turn;
        if (name == "FinishLeader") return finished = true, 1;
        if (name == "IsReinforcement") return 0;
        if (name == "IsLeader") {
            for (auto& f : foes)
                if (f.number == arg(0)) return f.isLeader;
            return arg(0) == leader;
        }
        if (name == "DoChooseSubLeader") return Count(leader, "commit");
        if (name == "FindHurtingUnit") {
            for (auto& u : units)
                if (u.hits > arg(0) && !Ordered(u.number)) return u.number;
            return -1;
        }
        if (name == "AdjacentHex") {
            const Hex n = battlegen::Neighbour(Hex::FromNumber(arg(0)), arg(1));
            return n.Number() == arg(0) || n.column < 0 || n.row < 0 ? -1 : n.Number();
        }
        if (name == "HexOccupancy") {
            for (const auto* side : {&units, &foes})
                for (auto& u : *side)
                    if (u.hex == arg(0)) return u.number;
            return -1;
        }
        if (name == "IsEnemy") {
            for (auto& f : foes)
                if (f.number == arg(1)) return 1;
            return 0;
        }
        if (name == "Distance") return battlegen::Distance(Hex::FromNumber(arg(0)), Hex::FromNumber(arg(1)));
        if (name == "Direction") return 3;
        if (name == "Random") return arg(0) == 0 ? 0 : 1 % arg(0);
        // Script lists.
        if (name == "GetList") {
            lists_.push_back({});
            cursors_.push_back(0);
            return static_cast<std::int32_t>(lists_.size() - 1);
        }
        if (name == "AddToList") return List(arg(0)).push_back(static_cast<short>(arg(1))), 1;
        if (name == "GetNextInList") {
            auto& l = List(arg(0));
            auto& c = cursors_[static_cast<std::size_t>(arg(0))];
            if (c >= l.size()) return c = 0, -1;
            return l[c++];
        }
        if (name == "SizeOfList") return static_cast<std::int32_t>(List(arg(0)).size());
        if (name == "ResetList") return cursors_[static_cast<std::size_t>(arg(0))] = 0, 1;
        if (name == "AssignList") {
            MockUnit* u = Find(arg(2));
            if (!u || arg(0) >= static_cast<std::int32_t>(lists_.size())) return 0;
            auto& l = List(arg(0));
            l.clear();
            cursors_[static_cast<std::size_t>(arg(0))] = 0;
            for (int side : battlegen::kSides) l.push_back(static_cast<short>(battlegen::Neighbour(Hex::FromNumber(u->hex), side).Number()));
            return 1;
        }
        // Questions about units: a leader has no troop quality, hits, kind or missiles.
        if (name == "Query") {
            if (arg(1) == leader) {
                faults.push_back("Query " + std::to_string(arg(0)) + " of the leader");
                return 0;
            }
            MockUnit* u = Find(arg(1));
            if (!u) return faults.push_back("Query of an unknown unit"), 0;
            switch (arg(0)) {
            case 1: return u->tq;
            case 2: return u->hits;
            case 4: return 8;
            case 5: return u->moved ? 0 : 8;
            case 7: return u->range;
            case 9: return u->kind;
            case 10: return u->hex;
            default: return 0;
            }
        }
        if (name == "CanBeOrdered" || name == "InCommandRange") {
            MockUnit* u = Find(arg(0));
            return u && u->legal && u->hits < u->tq + 1;
        }
        if (name == "CanMove") {
            MockUnit* u = Find(arg(0));
            return u && !u->moved;
        }
        if (name == "EnemyWithinRange") {
            MockUnit* u = Find(arg(0));
            if (u && u->enemyDistance > 0) return u->enemyDistance <= arg(1);
            return u && u->enemyNear;
        }
        if (name == "FindClosestEnemyToFire") {
            MockUnit* u = Find(arg(0));
            if (!u || !u->canFire || u->fired) return -1;
            if (!aimAtFoes) return 5050;
            int best = -1, bestDistance = 1000;
            for (auto& f : foes)
                if (const int d = DistanceTo(*u, f.hex); d <= u->range && d < bestDistance && InArc(f.hex)) best = f.hex, bestDistance = d;
            return best;
        }
        if (name == "IsInGeneralDir") return InArc(arg(1));
        if (name == "CanRotate") return 1;
        // The stand-in enemy in contact (5051) stands before the unit; a foe's hex does when it is
        // next to the unit. A charge goes only into a hex before the unit.
        if (name == "CanAttack") {
            MockUnit* u = Find(arg(0));
            if (!u || u->facingAway) return 0;
            if (arg(1) == 5051) return u->enemyNear ? 1 : 0;
            for (auto& f : foes)
                if (f.hex == arg(1) && DistanceTo(*u, f.hex) == 1) return 1;
            return 0;
        }
        if (name == "FindClosestEnemyToAttack" && aimAtFoes) {
            MockUnit* u = Find(arg(0));
            int best = -1, bestDistance = 1000;
            for (auto& f : foes)
                if (const int d = DistanceTo(*u, f.hex); u && d < bestDistance) best = f.hex, bestDistance = d;
            return best;
        }
        if (name == "AnyoneToCombat" || name == "FindClosestEnemyToAttack") {
            if (arg(0) == leader) return -1;
            MockUnit* u = Find(arg(0));
            // A foe beside the unit when there is one, else the stand-in.
            if (u && name == "AnyoneToCombat")
                for (auto& f : foes)
                    if (DistanceTo(*u, f.hex) == 1) return f.hex;
            return u && u->enemyNear ? 5051 : -1;
        }
        // Orders.
        if (name == "MoveToward" || name == "MoveTo") {
            if (arg(1) == leader) return Count(leader, name), 2;
            MockUnit* u = Find(arg(1));
            if (!u || u->moved) return 0;
            u->moved = true;
            movedToward[u->number] = arg(0);
            Count(u->number, name);
            return 2;
        }
        if (name == "Fire") {
            MockUnit* u = Find(arg(0));
            if (!u || !u->canFire || u->fired) return 0;
            if (aimAtFoes) {
                bool target = false;
                for (auto& f : foes) target = target || (f.hex == arg(1) && DistanceTo(*u, f.hex) <= u->range && InArc(f.hex));
                if (!target) return 0;
            }
            u->fired = true;
            firedAt.push_back(arg(1));
            return Count(u->number, name), 1;
        }
        if (name == "Attack" || name == "AttemptToRally" || name == "Recover") return Count(arg(0), name), 1;
        if (name == "DoGroupRetreat") return retreats.push_back(arg(0)), Count(leader, name), 0;
        if (name == "TurnToAttack") {
            MockUnit* u = Find(arg(0));
            if (!u || !u->facingAway) return 0;
            u->facingAway = false;
            ++orderKinds[name];
            return 2;
        }
        if (name == "Rotate") return Count(arg(0), name), 0;
        return 0;
    }

    bool Ordered(int number) const {
        for (int n : ordered)
            if (n == number) return true;
        return false;
    }

private:
    bool InArc(int hex) const { return inArc.empty() || inArc.count(hex) > 0; }
    static int DistanceTo(const MockUnit& u, int hex) { return battlegen::Distance(Hex::FromNumber(u.hex), Hex::FromNumber(hex)); }
    MockUnit* Find(int number) {
        if (number == -1) number = current_;
        for (auto& u : units)
            if (u.number == number) return &u;
        return nullptr;
    }
    std::vector<short>& List(int handle) {
        if (handle < 0 || handle >= static_cast<int>(lists_.size())) {
            faults.push_back("bad list handle");
            static std::vector<short> none;
            none.clear();
            return none;
        }
        return lists_[static_cast<std::size_t>(handle)];
    }
    int Count(int number, const std::string& what) {
        ++orderCalls;
        ++orderKinds[what];
        if (number != leader && Ordered(number)) faults.push_back(what + " to unit " + std::to_string(number) + " a second time");
        if (number != leader) ordered.push_back(number);
        if (number != lastOrdered) --commandsLeft;
        lastOrdered = number;
        return 1;
    }

    int cursor_ = 0;
    int current_ = -1;
    std::vector<std::vector<short>> lists_;
    std::vector<std::size_t> cursors_;
};

MockBattle* gBattle = nullptr;

template <int Row>
std::int32_t Dispatch(void*, BuiltInArgs& a) {
    return gBattle->Call(Row, a);
}

template <int... Rows>
std::vector<BuiltInFunction> DispatchTable(std::integer_sequence<int, Rows...>) {
    return {&Dispatch<Rows>...};
}

int KindCode(UnitKind k) {
    switch (k) {
    case UnitKind::Cavalry: return 12;
    case UnitKind::Artillery: return 15;
    case UnitKind::Wagon: return 17;
    default: return 3;
    }
}

// A group's units in a made-up but varied situation, different for every turn; each group's units
// have numbers of their own, as in a battle.
std::vector<MockUnit> UnitsOf(const GroupSpec& g, int turn, int firstNumber) {
    std::vector<MockUnit> out;
    int i = 0;
    for (const auto& spec : g.units) {
        MockUnit u;
        u.number = firstNumber + i;
        u.kind = KindCode(spec.kind);
        u.tq = spec.tq.value_or(6);
        const int salt = (i * 7 + turn * 3) % 11;
        u.hits = salt == 3 ? u.tq : salt == 5 ? u.tq - 1 : salt % 3;
        u.hex = (10 + 2 * i) * 100 + 10 + (turn % 3);
        u.legal = salt != 7;
        u.canFire = u.kind != 17 && salt % 2 == 0;
        u.enemyNear = salt % 4 == 1;
        out.push_back(u);
        ++i;
    }
    return out;
}

// Compiles a script file, importing from the data directory, with the built-ins of the table,
// and runs its program part.
template <class Table>
void LoadScript(Compiler& compiler, Interpreter& interpreter, const Table& table, const std::string& file) {
    ASSERT_TRUE(RegisterScriptNames(compiler, table));
    for (auto f : table) interpreter.AddBuiltIn(f);
    compiler.SetImportDirectory(VH_DATA_DIR);
    ASSERT_EQ(compiler.CompileFile(file), 1) << compiler.ErrorText();
    ASSERT_EQ(interpreter.RunProgram(), 1);
}

void CollectGroups(const std::vector<GroupSpec>& groups, std::vector<const GroupSpec*>& into) {
    for (const auto& g : groups) {
        into.push_back(&g);
        CollectGroups(g.groups, into);
    }
}

// The water procedure of a map whose only water lies on the given hexes (hex number to water
// code), as the data generator writes it into a battle's include file.
std::string WaterProcedure(const std::map<int, int>& codes) {
    std::string out = "procedure MapWater(h) { ";
    for (const auto& [hex, code] : codes) out += "if h == " + std::to_string(hex) + " { return " + std::to_string(code) + "; }; ";
    return out + "return 0; };";
}

// The water procedure of a map without rivers or streams.
const std::string kDryMap = WaterProcedure({});

// A unit of the group, or of the enemy, on the hex.
MockUnit UnitAt(int number, int hex, int tq = 6) {
    MockUnit u;
    u.number = number;
    u.hex = hex;
    u.tq = tq;
    return u;
}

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

// Writes a one-group script of the shared tactics whose Orders table for Line is the given line,
// into a directory of this run's own (other builds' tests may run at the same time). water is the
// map's water procedure, as the data generator writes it into a battle's include file.
std::filesystem::path WriteTacticsScript(const std::string& name, const std::string& conditions, const std::string& orders,
                                         const std::string& water = kDryMap) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vh_" + name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / (name + ".SCR");
    std::ofstream out(file);
    out << name << "\n{\n    import \"VHTACTIC.INC\";\n    " << water << "\n    var step, always;\n"
        << "    Conditions\n    {\n        " << conditions << "\n        step = NewActivation();\n        always = TRUE;\n    };\n"
        << "    Orders for Line\n    {\n        always " << orders << ";\n    };\n}\n";
    return file;
}

// Runs one activation of the group's leader to its end.
void RunActivation(MockBattle& battle, Interpreter& interpreter, int leader, int turn) {
    battle.leader = leader;
    battle.turn = turn;
    battle.commandsLeft = 3;
    battle.lastOrdered = -1;
    battle.finished = false;
    battle.ordered.clear();
    for (auto& u : battle.units) u.moved = u.fired = false;
    for (int steps = 0; !battle.finished && battle.commandsLeft > 0; ++steps) {
        ASSERT_LT(steps, 20) << "the activation never ends";
        ASSERT_EQ(interpreter.RunConditions(), 1) << ScriptFaultText(interpreter.LastFault());
        ASSERT_EQ(interpreter.RunOrders("Line"), 1) << ScriptFaultText(interpreter.LastFault());
    }
}

// A tactics script loaded over a mock battle of its own, which the built-ins answer from while the
// run lives; the script's directory is gone once it is loaded.
struct TacticsRun {
    explicit TacticsRun(const std::filesystem::path& file) : compiler(code), interpreter(code, &battle) {
        gBattle = &battle;
        LoadScript(compiler, interpreter, DispatchTable(std::make_integer_sequence<int, 59>{}), file.string());
        std::filesystem::remove_all(file.parent_path());
    }
    ~TacticsRun() { gBattle = nullptr; }
    TacticsRun(const TacticsRun&) = delete;
    TacticsRun& operator=(const TacticsRun&) = delete;

    Code code;
    Compiler compiler;
    MockBattle battle;
    Interpreter interpreter;
};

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

// A unit sent to storm the enemy beside it charges from dry ground, not out of a river or a ford
// nor across a stream; held back there, it still takes an order before the leader is done (a
// volley when it can fire, else it dresses its ranks), since the charge at the end of the
// activation goes in with every unit that took none. A stream along another side of its hex
// does not hold it back.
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
        {"in the river", 1, 0, false, "Recover"},
        {"at a ford, able to fire", 1, 0, true, "Fire"},
        {"a stream between them", 1 << 5, 1 << 1, false, "Recover"},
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
// stream it turns to him but does not charge.
TEST(SharedTactics, AUnitTurnsToTheEnemyBesideItAndCharges) {
    struct Case {
        const char* what;
        int waterHere;  // the water code of the unit's hex 1210; the enemy stands south of it
        int charges;
    };
    const Case cases[] = {
        {"dry ground", 0, 1},
        {"a stream between them", 1 << 5, 0},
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
        EXPECT_EQ(battle.orderKinds["TurnToAttack"], 1);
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

// In the day's main attack a fit brigade goes at the enemy where an attacking one fires: with the
// enemy beside it, it charges rather than give a volley; with nobody near, it marches on toward
// its target rather than fire at whoever is in its range. A brigade worn down to two in quality
// fires as any other.
TEST(SharedTactics, AnAssaultChargesWhereAnAttackFires) {
    struct Case {
        const char* what;
        const char* orders;
        int hits;        // of a unit of quality 6
        bool enemyNear;  // an enemy beside it, before it
        const char* order;  // the order the unit gets
    };
    const Case cases[] = {
        {"an attack, the enemy beside it", "GroupStep(ATTACK, 1220, NOWHERE)", 0, true, "Fire"},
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
            if (std::string(other) != c.order) EXPECT_EQ(battle.orderKinds[other], 0) << other;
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
                        battle.commandsLeft = 3;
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
