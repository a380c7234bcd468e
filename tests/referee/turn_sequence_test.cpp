// The controller's choice of the next leader once a sub-leader's activation ends: the leader who
// handed the activation down is taken up again unless the sub-leader used a command, whatever
// count of commands either has (a count past 32767 is told on the bus as 32767).
#include "game/logic/referee/game_control.h"
#include "game/units/leader.h"
#include "scenario_fixture.h"

#include <memory>

namespace {

// Answers "GetLeaderOrdersLeft" for the test's leaders as a leader on the bus answers it.
class OrdersLeft : public Component {
public:
    explicit OrdersLeft(std::vector<Leader*> known) : Component("Orders Left"), leaders(std::move(known)) {}
    void Connect() override { RegisterNamedHandler("GetLeaderOrdersLeft", Answer); }

private:
    static ContainerBase* Answer(Component* c, BusMessage, ContainerBase* p) {
        auto* self = dynamic_cast<OrdersLeft*>(c);
        const short* unit = PayloadValue<short>(p);
        if (!self || !unit) return nullptr;
        for (Leader* l : self->leaders)
            if (l->GetUnitNum() == static_cast<std::uint16_t>(*unit)) return new Container<short>(l->GetCommandsLeft());
        return nullptr;
    }
    std::vector<Leader*> leaders;
};

struct ResumeCase {
    const char* name;
    std::uint16_t divisionCommands;
    int divisionUsed;   // commands the division used in the activation handed to him
    bool armyResumed;   // the army commander is taken up again (else nobody: no commander has any left)
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class DispatcherResumedTest : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(DispatcherResumedTest, TheDispatcherIsTakenUpAgainOnlyWhenHisSubLeaderUsedNoCommand) {
    const ResumeCase& c = GetParam();
    shell::GameShell shell;
    auto control = std::make_unique<GameControl>("Varnhold Game Controller");
    control->AttachToBus(&shell.Layer());
    LeaderUnitData data;
    data.commands = 3;
    data.unitNumber = 1;
    data.commandLevel = 1;
    Leader army(data, "Gen. Army");
    data.commands = c.divisionCommands;
    data.unitNumber = 2;
    data.commandLevel = 2;
    Leader division(data, "Gen. Division");
    division.SetSuperior(&army);
    OrdersLeft answers({&army, &division});
    answers.AttachToBus(&shell.Layer());
    control->AddLeader(LeaderUnitInfo("Gen. Army", 1, 0, &army));
    control->AddLeader(LeaderUnitInfo("Gen. Division", 2, 0, &division));
    // The army commander (entry 1) hands his activation to the division (entry 2)...
    army.SetSubLeader(&division);
    ASSERT_TRUE(control->ChooseNextLeader());
    ASSERT_EQ(control->GetCurrentLeader(), 2);
    ASSERT_EQ(control->GetDispatchStack().Count(), 1);
    // ...whose activation ends with the commands he used. No commander has a command left for a
    // fresh activation.
    for (int i = 0; i < c.divisionUsed; ++i) delete division.OnLeaderGaveOrder(2);
    ASSERT_EQ(division.GetCommandsUsed(), c.divisionUsed);
    EXPECT_EQ(control->ChooseNextLeader(), c.armyResumed);
    if (c.armyResumed) {
        EXPECT_EQ(control->GetCurrentLeader(), 1);
        EXPECT_EQ(control->GetActivation().fresh, 0) << "a dispatcher taken up again goes on with the commands he has";
    }
    EXPECT_TRUE(control->GetDispatchStack().IsEmpty());
    answers.DetachFromBus();
    control->DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Commands, DispatcherResumedTest,
                         ::testing::Values(ResumeCase{"ThreeUnused", 3, 0, true}, ResumeCase{"ThreeOneUsed", 3, 1, false},
                                           ResumeCase{"AllUsed", 3, 3, false},
                                           ResumeCase{"At32767Unused", 32767, 0, true},
                                           ResumeCase{"At32767OneUsed", 32767, 1, false},
                                           ResumeCase{"At32768Unused", 32768, 0, true},
                                           ResumeCase{"At32768OneUsed", 32768, 1, false},
                                           ResumeCase{"At65535Unused", 65535, 0, true},
                                           ResumeCase{"At65535OneUsed", 65535, 1, false}),
                         [](const ::testing::TestParamInfo<ResumeCase>& param) { return std::string(param.param.name); });

} // namespace
