// A leader's orders go along its group one unit after another, and each waits on the bus: the
// queue runs there (in a network game the other players' messages and the animations too), and a
// unit may leave the group meanwhile, its place in the group's list given to a list made later.
// The walk goes on with the units still in the group, and orders no other unit.
#include "tests/units/group_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using units_testing::GroupTest;

// On the first of the named messages it hears (the first unit's order), unit two leaves the group
// as an elimination takes it out, and the lists made meanwhile take the freed items.
class Leaver : public Component {
public:
    Leaver(Group& group_, VhUnit& leaving_, VhUnit& outsider_, List<VhUnit*>& made_)
        : Component("Leaver"), group(group_), leaving(leaving_), outsider(outsider_), made(made_) {}
    void Listen(const char* name) { RegisterNamedHandler(name, OnHeard); }
    bool left = false;

private:
    static ContainerBase* OnHeard(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<Leaver*>(c);
        if (self->left) return nullptr;
        self->left = true;
        self->group.RemoveUnit(&self->leaving);
        self->leaving.SetGroup(nullptr);
        for (int k = 0; k < 64; ++k) self->made.AddTail(&self->outsider);
        return nullptr;
    }
    Group& group;
    VhUnit& leaving;
    VhUnit& outsider;
    List<VhUnit*>& made;
};

// Hears which units are set moving and which are resupplied.
class OrderRecorder : public Component {
public:
    OrderRecorder() : Component("Order Recorder") {}
    void Connect() override {
        RegisterNamedHandler("UnitMovement", OnMove);
        RegisterNamedHandler("ReplenishMissiles", OnRefill);
    }
    std::vector<int> moved, refilled;

private:
    static ContainerBase* OnMove(Component* c, BusMessage, ContainerBase* p) {
        if (const auto* command = PayloadValue<LogicalCommandInfo>(p)) static_cast<OrderRecorder*>(c)->moved.push_back(command->object);
        return nullptr;
    }
    static ContainerBase* OnRefill(Component* c, BusMessage, ContainerBase* p) {
        if (const auto* refill = PayloadValue<ReplenishMissilesInfo>(p)) static_cast<OrderRecorder*>(c)->refilled.push_back(refill->unit);
        return nullptr;
    }
};

enum class Walk { Rotation, Retreat, Resupply, Attack };

struct WalkCase {
    const char* name;
    Walk walk;
    // The message the first unit's order sends, where unit two leaves.
    const char* heard;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class GroupWalkTest : public GroupTest, public ::testing::WithParamInterface<WalkCase> {
protected:
    void TearDown() override {
        made.Clear();
        GroupTest::TearDown();
    }
    // The units the walk ordered, in order, as the order shows them; the leader left out.
    std::vector<int> Ordered(const OrderRecorder& orders) {
        std::vector<int> out;
        switch (GetParam().walk) {
        case Walk::Rotation:
            for (const ChangeFacingStruct& turn : probe->turns) out.push_back(turn.unit);
            break;
        case Walk::Resupply: out = orders.refilled; break;
        default: out = orders.moved; break;
        }
        std::erase(out, static_cast<int>(leader->GetUnitNum()));
        return out;
    }
    List<VhUnit*> made;
};

TEST_P(GroupWalkTest, AUnitThatLeavesTheGroupDuringAnOrderIsPassedOverAndNoOtherUnitIsOrdered) {
    MakeLeader(504, 7);
    leader->SetRetreatEdge(7);
    leader->SetAIControlled(1);
    VhUnit* one = Member(1, 604, 7);
    VhUnit* two = Member(2, 605, 7);
    VhUnit* three = Member(3, 606, 7);
    auto record = MissileRecord(8, 0, 703);
    record.facing = 7;
    auto* outsider = Make<MediumInfantry>(record);
    Register(outsider);
    for (MissileCapable* u : {AsMissileCapable(one), AsMissileCapable(two), AsMissileCapable(three), AsMissileCapable(outsider)}) {
        u->SetRetreatEdge(7);
        if (GetParam().walk == Walk::Resupply) u->ReplenishMissiles(0);
    }
    OrderRecorder orders;
    orders.AttachToBus(&shell->Layer());
    Leaver leaver(group, *two, *outsider, made);
    leaver.AttachToBus(&shell->Layer());
    leaver.Listen(GetParam().heard);

    switch (GetParam().walk) {
    case Walk::Rotation: delete leader->RotateCounterClockwise(); break;
    case Walk::Retreat: leader->DoGroupRetreat(4); break;
    case Walk::Resupply: leader->SubscribeAIOrderHandlers(); break;
    case Walk::Attack:
        Enemy(9, 304, 3);
        ScriptGameRandom({0});
        leader->DoGroupAttack();
        break;
    }
    Run();
    EXPECT_TRUE(leaver.left) << "the first unit's order was not heard";
    EXPECT_EQ(Ordered(orders), (std::vector<int>{1, 3}));
    leaver.DetachFromBus();
    orders.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Walks, GroupWalkTest,
                         ::testing::Values(WalkCase{"Rotation", Walk::Rotation, "ChangeFacing"},
                                           WalkCase{"Retreat", Walk::Retreat, "UnitMovement"},
                                           WalkCase{"Resupply", Walk::Resupply, "AddCommentary"},
                                           WalkCase{"GroupAttack", Walk::Attack, "UnitMovement"}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
