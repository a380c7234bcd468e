#pragma once
// The demo scripts run the way the computer player runs them, against a small stand-in of the
// battle whose built-ins answer from a few units on a map of hexes: what the script-run tests share.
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

namespace scriptrun {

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
    static constexpr int kCommands = 3;
    int leader = 900;
    int turn = 1;
    int commandsLeft = kCommands;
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
            // The leader answers only a leader's questions: his commands, used and left.
            if (arg(1) == leader) {
                if (arg(0) == 15) return kCommands;
                if (arg(0) == 18) return kCommands - commandsLeft;
                if (arg(0) == 19) return commandsLeft;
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

inline MockBattle* gBattle = nullptr;

template <int Row>
std::int32_t Dispatch(void*, BuiltInArgs& a) {
    return gBattle->Call(Row, a);
}

template <int... Rows>
std::vector<BuiltInFunction> DispatchTable(std::integer_sequence<int, Rows...>) {
    return {&Dispatch<Rows>...};
}

inline int KindCode(UnitKind k) {
    switch (k) {
    case UnitKind::Cavalry: return 12;
    case UnitKind::Artillery: return 15;
    case UnitKind::Wagon: return 17;
    default: return 3;
    }
}

// A group's units in a made-up but varied situation, different for every turn; each group's units
// have numbers of their own, as in a battle.
inline std::vector<MockUnit> UnitsOf(const GroupSpec& g, int turn, int firstNumber) {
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
inline void LoadScript(Compiler& compiler, Interpreter& interpreter, const Table& table, const std::string& file) {
    ASSERT_TRUE(RegisterScriptNames(compiler, table));
    for (auto f : table) interpreter.AddBuiltIn(f);
    compiler.SetImportDirectory(VH_DATA_DIR);
    ASSERT_EQ(compiler.CompileFile(file), 1) << compiler.ErrorText();
    ASSERT_EQ(interpreter.RunProgram(), 1);
}

inline void CollectGroups(const std::vector<GroupSpec>& groups, std::vector<const GroupSpec*>& into) {
    for (const auto& g : groups) {
        into.push_back(&g);
        CollectGroups(g.groups, into);
    }
}

// The water procedure of a map whose only water lies on the given hexes (hex number to water
// code), as the data generator writes it into a battle's include file.
inline std::string WaterProcedure(const std::map<int, int>& codes) {
    std::string out = "procedure MapWater(h) { ";
    for (const auto& [hex, code] : codes) out += "if h == " + std::to_string(hex) + " { return " + std::to_string(code) + "; }; ";
    return out + "return 0; };";
}

// The water procedure of a map without rivers or streams.
inline const std::string kDryMap = WaterProcedure({});

// A unit of the group, or of the enemy, on the hex.
inline MockUnit UnitAt(int number, int hex, int tq = 6) {
    MockUnit u;
    u.number = number;
    u.hex = hex;
    u.tq = tq;
    return u;
}

// Runs one activation of the group's leader to its end.
inline void RunActivation(MockBattle& battle, Interpreter& interpreter, int leader, int turn) {
    battle.leader = leader;
    battle.turn = turn;
    battle.commandsLeft = MockBattle::kCommands;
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

// Writes a one-group script of the shared tactics whose Orders table for Line is the given line,
// into a directory of this run's own (other builds' tests may run at the same time). water is the
// map's water procedure, as the data generator writes it into a battle's include file.
inline std::filesystem::path WriteTacticsScript(const std::string& name, const std::string& conditions, const std::string& orders,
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

} // namespace scriptrun
