// The computer player on the sample battle, as the tests drive it: a probe of the messages an
// activation ends with, the player on the layer's bus with a script of the test's own, and the
// built-ins' answers as a script's Conditions table sees them.
#pragma once

#include "game/ai/player/vh_ai.h"

#include "core/container.h"
#include "game/ai/builtin_table.h"
#include "game/logic/game_random.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/logic/vh_logical_landscape.h"
#include "game/units/combat.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "game/units/missile_capable.h"
#include "platform/msgbox.h"
#include "tests/ai/script_rig.h"
#include "tests/shell/game_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ai_test {

// Counts the messages the activation ends with.
class Probe : public Component {
public:
    Probe() : Component("Probe") {}
    void Connect() override {
        RegisterNamedHandler("EndOrdersPhase", OnEnd);
        RegisterNamedHandler("GiveAIOrder", OnGive);
        RegisterNamedHandler("DoSelectSubLeader", OnSelect);
        RegisterNamedHandler("DoLimberUnlimber", OnFormation);
        RegisterNamedHandler("DoLineColumn", OnFormation);
        RegisterNamedHandler("DoMountDismount", OnFormation);
        RegisterNamedHandler("CohesionRestored", OnRestored);
        RegisterNamedHandler("BeginOWSegment", OnSegmentBegun);
        RegisterNamedHandler("AddCombatants", OnCharge);
    }
    // A charge declared: attacker, target region, and whether the hand-over and the end of the
    // activation had been announced by then.
    struct Charge {
        int attacker;
        int target;
        bool afterHandOver;
        bool afterEnd;
    };
    std::vector<Charge> charges;
    int formations = 0;
    std::vector<int> restored;  // the units whose morale was restored, in order
    int ends = 0;
    int gives = 0;
    // OW segments that began ("EndOWSegment" also closes a move that promised a segment and found
    // no contact at its end, where none begins)
    int segments = 0;
    std::vector<int> selected;

private:
    static ContainerBase* OnEnd(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<Probe*>(c)->ends;
        return nullptr;
    }
    static ContainerBase* OnFormation(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<Probe*>(c)->formations;
        return nullptr;
    }
    static ContainerBase* OnSelect(Component* c, BusMessage, ContainerBase* p) {
        if (unsigned short* n = PayloadValue<unsigned short>(p)) static_cast<Probe*>(c)->selected.push_back(*n);
        return nullptr;
    }
    static ContainerBase* OnRestored(Component* c, BusMessage, ContainerBase* p) {
        if (short* n = PayloadValue<short>(p)) static_cast<Probe*>(c)->restored.push_back(*n);
        return nullptr;
    }
    static ContainerBase* OnSegmentBegun(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<Probe*>(c)->segments;
        return nullptr;
    }
    static ContainerBase* OnCharge(Component* c, BusMessage, ContainerBase* p) {
        auto* self = static_cast<Probe*>(c);
        if (const auto* r = PayloadValue<CombatNameStruct>(p))
            self->charges.push_back({r->attacker, r->target, !self->selected.empty(), self->ends > 0});
        return nullptr;
    }
    static ContainerBase* OnGive(Component* c, BusMessage, ContainerBase*) {
        ++static_cast<Probe*>(c)->gives;
        return nullptr;
    }
};

class VhAITest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ClearShownMessageBoxes();
        shell = std::make_unique<shell::GameShell>();
        datagen::LandscapeDraft map(12, 10);
        map.name = "Crossing";
        ASSERT_TRUE(shell->WriteMap("CROSSING.MAP", map));
        ASSERT_TRUE(shell->WriteScenario("TEST.SCN", datagen::MakeSampleScenario("CROSSING.MAP")));
        shell->LoadScenario("TEST.SCN");
        ASSERT_FALSE(shell->Layer().GetGroups().IsEmpty());
    }
    void TearDown() override {
        ai.reset();
        probe.reset();
        shell.reset();
    }

    // A computer player on the layer's bus, with the probe beside it, and no script yet.
    void Attach() {
        VhLogicalLayer& layer = shell->Layer();
        ai = std::make_unique<VhAI>(layer.GetLandscape());
        ai->AttachToBus(&layer);
        ai->SetUnitList(&layer.GetCombatUnits());
        ai->SetLeaderList(&layer.GetLeaders());
        ai->SetGroupList(&layer.GetGroups());
        probe = std::make_unique<Probe>();
        probe->AttachToBus(&layer);
    }
    // The same with a script made of the given text.
    void Make(const std::string& script) {
        Attach();
        compiled = ai->CompileScript(dir.Write("TEST.SCR", script));
    }
    Group* FindGroup(const std::string& name) {
        for (Item<Group*>* i = shell->Layer().GetGroups().Head(); i; i = i->next)
            if (i->value->GetName() == name) return i->value;
        return nullptr;
    }
    void Activate(Group* group) {
        Container<Group*> payload(group);
        shell->Layer().PostNamed("InitAILeader", &payload);
        shell->Run(10000);
    }

    TempDir dir;
    std::unique_ptr<shell::GameShell> shell;
    std::unique_ptr<VhAI> ai;
    std::unique_ptr<Probe> probe;
    int compiled = 0;
};

inline std::string OneGroupScript(const std::string& body) {
    return "Test {\n var always;\n Conditions { always = TRUE; };\n Orders for Stonewall_Brigade {\n" + body +
           "\n };\n}\n";
}

// The script's variables r0..r9 after one activation of the Stonewall Brigade's leader whose
// Conditions table holds the given assignments.
class BuiltInTest : public VhAITest {
protected:
    std::vector<std::int32_t> Results(const std::string& assignments, const std::string& orders = "") {
        Make("Test {\n var r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, always;\n Conditions { always = TRUE;\n" +
             assignments + "\n };\n Orders for Stonewall_Brigade {\n" + orders + "\n always FinishLeader();\n };\n}\n");
        EXPECT_EQ(compiled, 1) << ai->GetCompiler().ErrorText() << " at line " << ai->GetCompiler().ErrorLine();
        Activate(FindGroup("Stonewall Brigade"));
        EXPECT_EQ(probe->ends, 1);
        std::vector<std::int32_t> out;
        for (int i = 0; i < 10; ++i) out.push_back(ai->GetInterpreter().Data(i));
        return out;
    }
    VhUnit* Unit(const std::string& name) {
        for (Item<Combat*>* i = shell->Layer().GetCombatUnits().Head(); i; i = i->next)
            if (i->value->GetName() == name) return i->value;
        return shell->Layer().FindLeaderByName(name);
    }
    std::string Num(const std::string& name) {
        VhUnit* u = Unit(name);
        EXPECT_NE(u, nullptr) << name;
        return u ? std::to_string(u->GetUnitNum()) : "0";
    }
};

}  // namespace ai_test
