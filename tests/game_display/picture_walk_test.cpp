// The end of a turn is told to the layer's pictures one after another, and every delivery runs
// the task queue: what a task queued ahead does there (the battle closed, the next one's pictures
// made) and what a picture does on hearing it (one deleted, another made) happens in the middle of
// the walk. Each picture there when the turn ended and still there is told once; no other is.
#include "tests/game_display/game_display_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace gdtest;

constexpr std::uint16_t kCode = 3;

bool IsEndOfTurn(const LogicalCommandInfo& command) {
    return (command.command.Number() & 0x0FFFFFFFu) == (RegisterMessage("EndOfTurn") & 0x0FFFFFFFu);
}

// Who was told, by the hex of the picture; and what the picture on `trigger` does, once, when it
// is told.
struct Hearing {
    std::vector<short> told;
    short trigger = -1;
    std::function<void()> act;
};
Hearing* hearing = nullptr;

class HearingPicture : public RecordingPicture {
public:
    using RecordingPicture::RecordingPicture;
    VhPhysicalObject* CreatePicture(std::int16_t hex, std::uint32_t facing_) override {
        return new HearingPicture(hex, facing_);
    }
    void Connect() override {
        RecordingPicture::Connect();
        RegisterHandler(LOGICAL_COMMAND, OnCommand);
    }

private:
    static ContainerBase* OnCommand(Component* c, BusMessage, ContainerBase* p) {
        const LogicalCommandInfo* command = PayloadValue<LogicalCommandInfo>(p);
        if (!hearing || !command || !IsEndOfTurn(*command)) return nullptr;
        const auto hex = static_cast<short>(static_cast<HearingPicture*>(c)->GetHex());
        hearing->told.push_back(hex);
        if (hex != hearing->trigger || !hearing->act) return nullptr;
        // Whatever it does, this picture may be gone afterwards: nothing of it is touched.
        const std::function<void()> act = std::move(hearing->act);
        hearing->act = nullptr;
        act();
        return nullptr;
    }
};

// Runs its work in a task of its own, queued behind whatever is queued when it is asked.
class QueuedTask : public Component {
public:
    QueuedTask() : Component("Queued Task") {}
    void Connect() override { RegisterNamedHandler("RunQueuedTask", OnRun); }
    void Queue(std::function<void()> work) {
        pending.push_back(std::move(work));
        PostNamedEvent("RunQueuedTask");
    }

private:
    static ContainerBase* OnRun(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<QueuedTask*>(c);
        if (self->pending.empty()) return nullptr;
        const std::function<void()> work = std::move(self->pending.front());
        self->pending.erase(self->pending.begin());
        work();
        return nullptr;
    }
    std::vector<std::function<void()>> pending;
};

class PictureWalkTest : public GameDisplayTest, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    void SetUp() override {
        GameDisplayTest::SetUp();
        PhysicalLayer::RegisterCreator(kCode, new HearingPicture(0, 1));
        hearing = &heard;
        queued.AttachToBus(app.get());
    }
    void TearDown() override {
        queued.DetachFromBus();
        hearing = nullptr;
        GameDisplayTest::TearDown();
    }

    // The unit's picture made at once, as the logical side's creation makes it.
    void CreateNow(std::uint16_t unit, short hex) {
        LOCreateInfo info;
        info.typeIndex = kCode;
        info.facing = 3;
        info.nation = 1;
        Container<LogicalCommandInfo> created(LogicalCommandInfo(unit, new Container<LOCreateInfo>(info), hex));
        delete logic->Send(LOGICAL_UNIT_CREATED, &created);
    }
    static PhysicalObject* PictureOn(VhPhysicalLayer& layer, short hex) {
        for (Item<PhysicalObject*>* i = layer.Objects().Head(); i; i = i->next)
            if (static_cast<VhPhysicalObject*>(i->value)->GetHex() == hex) return i->value;
        return nullptr;
    }
    // The end of the turn as the game control sends it: posted, so that the layer hears it in a
    // task, behind which the pictures' own tasks are queued.
    void EndTheTurn() {
        Container<EndOfGameResults> results{EndOfGameResults()};
        logic->PostNamed("EndOfTurn", &results);
        Drain();
    }
    // What the application does when a close queued ahead runs (the battle closed), and what the
    // logical side does when the next battle begins (its map and its units), in one task.
    void CloseAndBeginNext(bool nextBattle) {
        delete logic->SendNamedEvent("CloseGame");
        if (!nextBattle) return;
        logic->SendMap(Map());
        for (int k = 0; k < 3; ++k) CreateNow(static_cast<std::uint16_t>(11 + k), static_cast<short>(301 + k));
    }

    Hearing heard;
    QueuedTask queued;
};

TEST_P(PictureWalkTest, TheEndOfATurnReachesEachPictureStillThereOnceAndNoOther) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    struct Case {
        const char* what;
        short trigger;
        std::function<void()> act;
        std::vector<short> told;
        std::vector<short> left;
    };
    const Case cases[] = {
        {"the next picture deleted", 201, [&] { delete PictureOn(layer, 202); }, {201, 203}, {201, 203}},
        {"the picture told deleted", 201, [&] { delete PictureOn(layer, 201); }, {201, 202, 203}, {202, 203}},
        {"a picture made", 201, [&] { CreateNow(4, 204); }, {201, 202, 203}, {201, 202, 203, 204}},
        {"the battle closed by a task queued ahead", 201, [&] { queued.Queue([&] { CloseAndBeginNext(false); }); }, {201}, {}},
        {"the battle closed and the next one begun by a task queued ahead", 201,
         [&] {
             // The next battle's pictures take the ids the closed battle's freed, and perhaps
             // their addresses too.
             layer.LimitIds(static_cast<std::uint16_t>(layer.NextId()));
             queued.Queue([&] { CloseAndBeginNext(true); });
         },
         {201},
         {301, 302, 303}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 3; ++k) CreateUnit(static_cast<std::uint16_t>(1 + k), kCode, static_cast<short>(201 + k), 3);
        heard = Hearing{{}, c.trigger, c.act};
        EndTheTurn();
        EXPECT_EQ(heard.told, c.told);
        std::vector<short> left;
        for (Item<PhysicalObject*>* i = layer.Objects().Head(); i; i = i->next)
            left.push_back(static_cast<short>(static_cast<VhPhysicalObject*>(i->value)->GetHex()));
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(layer.CheckCells());

        // A fresh battle for the next case.
        heard = Hearing{};
        layer.PostNamedEvent("CloseGame");
        Drain();
        logic->SendMap(Map());
        Drain();
    }
}

INSTANTIATE_TEST_SUITE_P(MainMapAndCombatView, PictureWalkTest, ::testing::Values(std::uint16_t{0}, std::uint16_t{4}),
                         [](const ::testing::TestParamInfo<std::uint16_t>& view) {
                             return view.param == 0 ? std::string("MainMap") : std::string("CombatView");
                         });

} // namespace
