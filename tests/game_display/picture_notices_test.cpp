// A picture's notices go with it. A picture says on the bus that it moves and that it stopped;
// the layer tells the game "Movement" when the first picture starts and "NoMovement" when the
// last one stops or goes. A notice still queued when its picture goes (deleted, taken off the bus,
// or its battle closed) is never delivered, so the layer never counts a gone picture as moving
// and every "Movement" is followed by a "NoMovement". Both views' layers are the same class; each
// case runs on the main map (view 0) and on the combat close-up (view 4).
#include "tests/game_display/game_display_fixture.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <tuple>
#include <utility>

namespace {

using namespace gdtest;

constexpr std::uint16_t kCode = 3;

// Runs its action when it hears "Go": a handler running inside a drain, where what it posts is
// queued behind it.
class InsideADrain : public Component {
public:
    InsideADrain() : Component("Inside A Drain") {}
    void Connect() override { RegisterNamedHandler("Go", OnGo); }
    std::function<void()> action;

private:
    static ContainerBase* OnGo(Component* c, BusMessage, ContainerBase*) {
        if (auto* self = static_cast<InsideADrain*>(c); self->action) self->action();
        return nullptr;
    }
};

// Takes a picture away the first time "Movement" is told: the layer's announcement waits on the
// bus, and anything may happen inside it.
class GoneOnMovement : public Component {
public:
    GoneOnMovement() : Component("Gone On Movement") {}
    void Connect() override { RegisterNamedHandler("Movement", OnMovement); }
    std::function<void()> action;

private:
    static ContainerBase* OnMovement(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<GoneOnMovement*>(c);
        if (self->action) std::exchange(self->action, nullptr)();
        return nullptr;
    }
};

struct GoneCase {
    const char* name;
    // How the picture goes: 0 deleted, 1 taken off the bus, 2 its battle closed.
    int how;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class PictureNotices : public GameDisplayTest, public ::testing::WithParamInterface<std::tuple<GoneCase, int>> {
protected:
    void SetUp() override {
        GameDisplayTest::SetUp();
        PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
    }
    VhPhysicalLayer& Layer() {
        VhPhysicalLayer& layer = MakeLayer(static_cast<std::uint16_t>(std::get<1>(GetParam())));
        CreateUnit(1, kCode, 303, 3);
        CreateUnit(2, kCode, 304, 3);
        return layer;
    }
    void TakeAway(VhPhysicalLayer& layer, PhysicalObject* picture) {
        switch (std::get<0>(GetParam()).how) {
        case 0: delete picture; break;
        case 1: picture->DetachFromBus(); break;  // still the layer's, which deletes it at its end
        default: delete layer.SendNamedEvent("CloseGame"); break;
        }
    }
    // Every "Movement" is followed by a "NoMovement" before the next "Movement" or the end.
    static bool Paired(const std::vector<std::string>& heard) {
        bool moving = false;
        for (const std::string& h : heard) {
            if (h == "Movement") {
                if (moving) return false;
                moving = true;
            } else if (h == "NoMovement") {
                if (!moving) return false;
                moving = false;
            }
        }
        return !moving;
    }
};

// The picture goes with its notice still queued, and a new picture takes its id before the
// notice's turn comes (a layer's bus gives ids again once it has given them all; the test limits
// it to the ids in use): delivered, the notice would make the new picture a mover that never
// said it moved and will never say it stopped.
TEST_P(PictureNotices, AMovingNoticeQueuedWhenItsPictureGoesIsNeverDelivered) {
    VhPhysicalLayer& layer = Layer();
    ASSERT_EQ(layer.Objects().Count(), 2);
    PhysicalObject* going = layer.Objects().Head()->value;
    const auto id = static_cast<short>(going->GetId());
    InsideADrain inside;
    inside.AttachToBus(&layer);
    layer.LimitIds(static_cast<std::uint16_t>(layer.NextId()));
    PhysicalObject* successor = nullptr;
    inside.action = [&] {
        // As the picture's own notice: posted inside a drain, it waits in the queue.
        Container<unsigned short> me(static_cast<unsigned short>(id));
        going->PostNamed("PhysicalObjectMoving", &me);
        TakeAway(layer, going);
        if (std::get<0>(GetParam()).how == 2) logic->SendMap(Map());
        CreateUnit(3, kCode, 305, 3);
        successor = dynamic_cast<PhysicalObject*>(layer.GetComponent(layer.PictureIdOf(3)));
    };
    recorder.Take();
    layer.PostNamedEvent("Go");
    Drain();
    ASSERT_NE(successor, nullptr);
    ASSERT_EQ(successor->GetId(), static_cast<std::uint16_t>(id)) << "the test's bus gives the freed id again";
    EXPECT_FALSE(layer.MovingPictures().Contains(id)) << "the notice of a picture that went was delivered";
    EXPECT_TRUE(layer.MovingPictures().IsEmpty());
    const std::vector<std::string> heard = recorder.Take();
    EXPECT_TRUE(Paired(heard)) << ::testing::PrintToString(heard);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Movement"), 0) << "a gone picture's notice was delivered";
    inside.DetachFromBus();
}

TEST_P(PictureNotices, APictureThatGoesWhileItsMovementIsToldEndsIt) {
    VhPhysicalLayer& layer = Layer();
    ASSERT_EQ(layer.Objects().Count(), 2);
    PhysicalObject* going = layer.Objects().Head()->value;
    const auto id = static_cast<short>(going->GetId());
    GoneOnMovement gone;
    gone.AttachToBus(app.get());
    gone.action = [&] { TakeAway(layer, going); };
    recorder.Take();
    Container<unsigned short> me(static_cast<unsigned short>(id));
    SendNamed("PhysicalObjectMoving", &me);
    EXPECT_TRUE(layer.MovingPictures().IsEmpty()) << "a gone picture is counted as moving";
    EXPECT_EQ(recorder.Take(), (std::vector<std::string>{"Movement", "NoMovement"}));
    gone.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Ways, PictureNotices,
                         ::testing::Combine(::testing::Values(GoneCase{"Deleted", 0}, GoneCase{"TakenOffTheBus", 1},
                                                              GoneCase{"BattleClosed", 2}),
                                            ::testing::Values(0, 4)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + (std::get<1>(p.param) ? "InTheCloseUp" : "OnTheMap");
                         });

} // namespace
