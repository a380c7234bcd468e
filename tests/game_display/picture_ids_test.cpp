// The game's layers keep their pictures' bus ids: by unit number, in the raised flags and among
// the moving pictures. A layer lives as long as the program, and its bus gives a gone picture's
// id to a new picture once it has given every id it has: these tests limit a layer's bus to the
// ids in use, so that the next picture made takes the id just freed.
#include "platform/msgbox.h"
#include "tests/game_display/game_display_fixture.h"

#include <algorithm>
#include <functional>

namespace {

using namespace gdtest;

constexpr std::uint16_t kCode = 3;

// Hears the replies of the commands the tests send ("UnitDone" with the command's tag).
class ReplyRecorder : public Component {
public:
    ReplyRecorder() : Component("Reply Recorder") {}
    void Connect() override { RegisterNamedHandler("UnitDone", OnReply); }
    std::vector<int> tags;

private:
    static ContainerBase* OnReply(Component* c, BusMessage, ContainerBase* p) {
        const short* tag = PayloadValue<short>(p);
        static_cast<ReplyRecorder*>(c)->tags.push_back(tag ? *tag : -1);
        return nullptr;
    }
};

// Each case has one layer, of the main map (0) or of the combat view (4): a command of a unit
// without a picture is answered by each layer.
class PictureIdsTest : public GameDisplayTest, public ::testing::WithParamInterface<std::uint16_t> {
protected:
    void SetUp() override {
        GameDisplayTest::SetUp();
        PhysicalLayer::RegisterCreator(kCode, new RecordingPicture(0, 1));
        replies.AttachToBus(app.get());
    }
    void TearDown() override {
        replies.DetachFromBus();
        GameDisplayTest::TearDown();
    }

    static PhysicalObject* PictureOf(VhPhysicalLayer& layer, std::uint16_t unit) {
        return dynamic_cast<PhysicalObject*>(layer.GetComponent(layer.PictureIdOf(unit)));
    }
    static std::vector<std::string> Queued(const PhysicalObject& picture) {
        std::vector<std::string> out;
        for (Item<LogicalCommandInfo>* i = picture.Commands().Head(); i; i = i->next)
            out.push_back(MessageName(i->value.command.Number() & 0x0FFFFFFF));
        return out;
    }
    // A turn of the unit whose reply carries the tag, with the layer's view the one shown: it
    // answers for a picture that is not there.
    void Turn(std::uint16_t unit, short tag) {
        SetActiveViewMode(static_cast<std::int16_t>(GetParam()));
        Container<LogicalCommandInfo> c(LogicalCommandInfo(unit, new Container<DIRECTION>(static_cast<DIRECTION>(1)), 0,
                                                           BusMessage(CHANGE_UNIT_FACING),
                                                           BusMessage(RegisterMessage("UnitDone")), new Container<short>(tag)));
        Send(LOGICAL_COMMAND, &c);
    }
    void RaiseFlagsOf(std::initializer_list<unsigned short> units) {
        List<unsigned short> raised;
        for (unsigned short u : units) raised.AddTail(u);
        Container<RaiseFlagsStruct> flags(RaiseFlagsStruct(List<unsigned short>(), raised, 0));
        SendNamed("RaiseFlags", &flags);
    }
    // New pictures, units `first` and on, until the layer's bus has no id left.
    std::vector<PhysicalObject*> FillLayer(VhPhysicalLayer& layer, std::uint16_t first) {
        std::vector<PhysicalObject*> made;
        for (std::uint16_t unit = first; layer.Ids().Count() < static_cast<int>(layer.IdLimit()); ++unit) {
            CreateUnit(unit, kCode, static_cast<short>(200 + unit % 4), 3);
            PhysicalObject* p = PictureOf(layer, unit);
            EXPECT_NE(p, nullptr) << unit;
            if (!p) break;
            made.push_back(p);
        }
        return made;
    }

    ReplyRecorder replies;
};

// However unit 5's picture leaves the layer's bus (deleted, detached, or with the whole battle),
// with every id in use the pictures made after it take its id: a command for unit 5 reaches none
// of them and the layer answers it; had the picture been moving, the movement ends.
TEST_P(PictureIdsTest, ACommandForAUnitWhosePictureWentReachesNoPictureThatTookItsIdAndIsAnswered) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    struct Case {
        const char* how;
        std::function<void(PhysicalObject* five)> takeAway;
    };
    const Case cases[] = {
        {"deleted", [](PhysicalObject* five) { delete five; }},
        {"detached", [](PhysicalObject* five) { five->DetachFromBus(); }},
        {"the battle closed",
         [&](PhysicalObject*) {
             layer.PostNamedEvent("CloseGame");
             Drain();
             logic->SendMap(Map());
             Drain();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (std::uint16_t unit : {5, 6, 7}) CreateUnit(unit, kCode, static_cast<short>(200 + unit % 4), 3);
        PhysicalObject* five = PictureOf(layer, 5);
        ASSERT_NE(five, nullptr);
        const std::uint16_t freed = five->GetId();
        Container<unsigned short> moving(freed);
        SendNamed("PhysicalObjectMoving", &moving);
        recorder.Take();
        layer.LimitIds(static_cast<std::uint16_t>(layer.NextId()));

        c.takeAway(five);
        Drain();
        EXPECT_EQ(layer.PictureIdOf(5), Component::kNoId);
        EXPECT_TRUE(layer.MovingPictures().IsEmpty());
        const std::vector<std::string> heard = recorder.Take();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "NoMovement"), 1);

        const std::vector<PhysicalObject*> made = FillLayer(layer, 8);
        ASSERT_FALSE(made.empty());
        ASSERT_TRUE(std::any_of(made.begin(), made.end(), [&](PhysicalObject* p) { return p->GetId() == freed; }))
            << "the test's bus gives the freed id again";
        Turn(5, 55);
        for (PhysicalObject* p : made) EXPECT_TRUE(Queued(*p).empty()) << "unit 5's turn reached another unit's picture";
        EXPECT_EQ(replies.tags, std::vector<int>{55}) << "the layer answers for the picture that went";
        Turn(8, 88);
        EXPECT_EQ(Queued(*made.front()), std::vector<std::string>{"ChangeFacingNA"}) << "unit 8's own turn reaches it";
        EXPECT_TRUE(layer.CheckCells());

        // The next case starts from an empty battle; a detached picture is still the layer's.
        layer.PostNamedEvent("CloseGame");
        Drain();
        logic->SendMap(Map());
        Drain();
        replies.tags.clear();
        recorder.Take();
    }
}

// The layer lowers the flags it raised before raising the next ones: a picture gone with its
// flags raised is forgotten, not the picture that took its id lowered.
TEST_P(PictureIdsTest, FlagsRaisedOnAPictureThatWentAreNotLoweredOnTheOneThatTookItsId) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    CreateUnit(1, kCode, 201, 3);
    CreateUnit(2, kCode, 202, 3);
    RaiseFlagsOf({1, 2});
    PhysicalObject* one = PictureOf(layer, 1);
    ASSERT_NE(one, nullptr);
    const std::uint16_t freed = one->GetId();
    layer.LimitIds(static_cast<std::uint16_t>(layer.NextId()));
    delete one;
    CreateUnit(3, kCode, 203, 3);
    PhysicalObject* three = PictureOf(layer, 3);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(three->GetId(), freed);
    RaiseFlagsOf({2});
    EXPECT_TRUE(Queued(*three).empty()) << "unit 1's raised flags were lowered on unit 3's picture";
    EXPECT_EQ(Queued(*PictureOf(layer, 2)), (std::vector<std::string>{"RaiseFlags", "LowerFlags", "RaiseFlags"}));
}

// A unit created again whose picture cannot be made names no picture, not the one its earlier
// creation made, and its commands are answered by the layer.
TEST_P(PictureIdsTest, AUnitWhoseCreationMadeNoPictureNamesNone) {
    VhPhysicalLayer& layer = MakeLayer(GetParam());
    struct Case {
        const char* what;
        std::function<void()> create;
    };
    const Case cases[] = {
        {"a type without a picture", [&] { CreateUnit(5, 9, 203, 3); }},
        {"a creation without its record",
         [&] {
             Container<LogicalCommandInfo> bad(LogicalCommandInfo(5, new Container<short>(kCode), 203));
             Send(LOGICAL_UNIT_CREATED, &bad);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateUnit(5, kCode, 203, 3);
        PhysicalObject* earlier = PictureOf(layer, 5);
        ASSERT_NE(earlier, nullptr);
        platform::QueueMessageBoxAnswer(IDNO);
        c.create();
        EXPECT_EQ(platform::ShownMessageBoxCount(), 1u);
        platform::ClearShownMessageBoxes();
        EXPECT_EQ(layer.PictureIdOf(5), Component::kNoId);
        Turn(5, 55);
        EXPECT_TRUE(Queued(*earlier).empty());
        EXPECT_EQ(replies.tags, std::vector<int>{55});
        replies.tags.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(MainMapAndCombatView, PictureIdsTest, ::testing::Values(std::uint16_t{0}, std::uint16_t{4}),
                         [](const ::testing::TestParamInfo<std::uint16_t>& view) {
                             return view.param == 0 ? std::string("MainMap") : std::string("CombatView");
                         });

} // namespace
