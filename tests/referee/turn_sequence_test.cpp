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
    bool dispatcherResumed; // the dispatcher above him is taken up again (else nobody: no commander has any left)
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class DispatcherResumedTest : public ::testing::TestWithParam<ResumeCase> {
protected:
    // The army commander (unit 1) hands his activation down the chain to the division (the last
    // unit), through a corps (unit 2) where `throughCorps`, and the division's activation ends
    // with the commands he used. No commander has a command left for a fresh activation. The
    // dispatcher just above the division is the one taken up again, if any is.
    void HandDownAndEnd(bool throughCorps) {
        const ResumeCase& c = GetParam();
        shell::GameShell shell;
        auto control = std::make_unique<GameControl>("Varnhold Game Controller");
        control->AttachToBus(&shell.Layer());
        LeaderUnitData data;
        data.commands = 3;
        data.unitNumber = 1;
        data.commandLevel = 1;
        Leader army(data, "Gen. Army");
        data.unitNumber = 2;
        data.commandLevel = 2;
        Leader corps(data, "Gen. Corps");
        corps.SetSuperior(&army);
        data.commands = c.divisionCommands;
        data.unitNumber = throughCorps ? 3 : 2;
        data.commandLevel = throughCorps ? 3 : 2;
        Leader division(data, "Gen. Division");
        Leader& dispatcher = throughCorps ? corps : army;
        division.SetSuperior(&dispatcher);
        OrdersLeft answers(throughCorps ? std::vector<Leader*>{&army, &corps, &division} : std::vector<Leader*>{&army, &division});
        answers.AttachToBus(&shell.Layer());
        control->AddLeader(LeaderUnitInfo("Gen. Army", 1, 0, &army));
        if (throughCorps) control->AddLeader(LeaderUnitInfo("Gen. Corps", 2, 0, &corps));
        control->AddLeader(LeaderUnitInfo("Gen. Division", division.GetUnitNum(), 0, &division));
        if (throughCorps) {
            army.SetSubLeader(&corps);
            ASSERT_TRUE(control->ChooseNextLeader());
            ASSERT_EQ(control->GetCurrentLeader(), 2);
        }
        dispatcher.SetSubLeader(&division);
        ASSERT_TRUE(control->ChooseNextLeader());
        ASSERT_EQ(control->GetCurrentLeader(), throughCorps ? 3 : 2);
        ASSERT_EQ(control->GetDispatchStack().Count(), throughCorps ? 2 : 1);
        for (int i = 0; i < c.divisionUsed; ++i) delete division.OnLeaderGaveOrder(static_cast<std::int16_t>(division.GetUnitNum()));
        ASSERT_EQ(division.GetCommandsUsed(), c.divisionUsed);
        EXPECT_EQ(control->ChooseNextLeader(), c.dispatcherResumed);
        if (c.dispatcherResumed) {
            EXPECT_EQ(control->GetCurrentLeader(), throughCorps ? 2 : 1);
            EXPECT_EQ(control->GetActivation().fresh, 0) << "a dispatcher taken up again goes on with the commands he has";
            // The army commander still waits above a corps taken up again.
            EXPECT_EQ(control->GetDispatchStack().Count(), throughCorps ? 1 : 0);
        } else {
            EXPECT_TRUE(control->GetDispatchStack().IsEmpty()) << "a dispatcher still waits above a sub-leader who used a command";
        }
        answers.DetachFromBus();
        control->DetachFromBus();
    }
};

TEST_P(DispatcherResumedTest, TheDispatcherIsTakenUpAgainOnlyWhenHisSubLeaderUsedNoCommand) { HandDownAndEnd(false); }

// A corps between the army commander and the division is a dispatcher like him: a command the
// division used ends the corps' activation and the army's with it.
TEST_P(DispatcherResumedTest, ACorpsBetweenIsTakenUpAgainOnlyWhenTheDivisionUsedNoCommand) { HandDownAndEnd(true); }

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
