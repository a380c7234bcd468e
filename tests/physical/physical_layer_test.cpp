/*
 * Drives a physical layer over its bus and checks what it lists, posts and reports. Tests post
 * events with payload containers, then read the layer's sprite, object and viewport lists, the
 * recorders and the last message box. Fixtures build on each other: the base one brings up
 * application, layer and recorders, one adds two overlapping sprites, and another adds a
 * registered creator and helpers for units whose bus ids get reused. Picture creators are shared
 * by the live layers and go with the last one, so teardown deletes the layer first and then counts
 * the figure objects left.
 */
#include "physical_fixture.h"

#include "tests/ui/map_child.h"
#include "ui/main_window.h"

#include <algorithm>
#include <random>
#include <utility>

namespace {

// Puts a ticking layer on the application's bus with one recorder on each bus. An event that must
// stay inside the layer is then checked by the outer recorder hearing nothing.
class LayerFixture : public PhysicalFixture {
protected:
    void SetUp() override {
        PhysicalFixture::SetUp();
        layer = std::make_unique<TickingLayer>();
        layer->AttachToBus(app.get());
        rec.AttachToBus(layer.get());
        outside.AttachToBus(app.get());
    }
    void TearDown() override {
        // The recorders are members and outlive the layer, so they leave their buses before those
        // buses go. A test that deletes the layer itself must detach rec first in the same way;
        // the calls here then simply run again.
        rec.DetachFromBus();
        outside.DetachFromBus();
        layer.reset();
        // Deleting the last layer takes its pictures and the registered creators with it, and
        // figure objects local to a test body are gone by now. A count other than 0 therefore
        // means one was leaked or deleted twice.
        EXPECT_EQ(FigureObject::live, 0);
        PhysicalFixture::TearDown();
    }

    // A sprite of the test's own, announced to the layer as pictures announce theirs.
    Sprite* Announce(std::uint16_t objectId, Point3D at, Bitmap* frame, PhysicalObject* owner = nullptr,
                     std::uint16_t spriteLayer = Sprite::kNoLayer) {
        // The fixture owns the sprite and the layer only lists it. The vector holds pointers, so
        // its growth does not move the sprites and the returned address stays valid until owned is
        // cleared.
        owned.push_back(std::make_unique<Sprite>(objectId, at, frame, spriteLayer, owner));
        Container<Sprite*> p(owned.back().get());
        layer->Post(SPRITE_CREATED, &p);
        return owned.back().get();
    }

    void Click(Point at) {
        Container<Point> p(at);
        layer->Post(POINT_SELECTED, &p);
    }
    void Hover(Point at) {
        Container<Point> p(at);
        layer->Post(POINT_FLYBY, &p);
    }

    // Gives the shorts that the event carried on the layer's bus, in order of arrival; a payload
    // that held no short appears as -1.
    std::vector<int> ValuesOf(int event) const {
        std::vector<int> out;
        for (const Heard& h : rec.heard)
            if (h.event == event) out.push_back(h.value);
        return out;
    }

    std::unique_ptr<TickingLayer> layer;
    Recorder rec;     // on the layer's bus
    Recorder outside; // on the application's bus
    std::vector<std::unique_ptr<Sprite>> owned;
};

// --- drawing order ---

TEST_F(LayerFixture, SpritesEnterBehindWhatIsInFrontOfThemAndAfterWhatTheyTieWith) {
    // Has no figures and joins no bus. It serves as a common owner, so that the entries marked
    // ownedByUnit are compared by sprite layer instead of y.
    FigureObject unit(1, 0);
    struct Entry {
        char label;
        short y;
        bool ownedByUnit;
        std::uint16_t spriteLayer;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string order;
    };
    // In the first case b and d tie at y 10 and b was announced first, which gives b, d, c (30), a
    // (50), e (90). In the last case the layers 2, 3 and 5 give a, c, b, although the y values
    // 100, 50 and 0 would give the reverse.
    const std::vector<Case> cases = {
        {"by y, ties in insertion order", {{'a', 50, false, 0}, {'b', 10, false, 0}, {'c', 30, false, 0},
                                           {'d', 10, false, 0}, {'e', 90, false, 0}}, "bdcae"},
        {"in front of all goes to the tail", {{'a', 1, false, 0}, {'b', 2, false, 0}, {'c', 3, false, 0}}, "abc"},
        {"behind all goes to the head", {{'a', 3, false, 0}, {'b', 2, false, 0}, {'c', 1, false, 0}}, "cba"},
        {"one owner's layers beat y", {{'a', 100, true, 2}, {'b', 0, true, 5}, {'c', 50, true, 3}}, "acb"},
    };
    for (const Case& c : cases) {
        // Closing the game empties the layer's sprite list. It has to come before owned.clear(),
        // or the layer would still list sprites that are already deleted.
        layer->PostNamedEvent("CloseGame");
        owned.clear();
        std::map<const Sprite*, char> labels;
        for (const Entry& e : c.entries) {
            Sprite* s = Announce(1, Point3D(0, e.y, 0), nullptr, e.ownedByUnit ? &unit : nullptr,
                                 e.ownedByUnit ? e.spriteLayer : Sprite::kNoLayer);
            labels[s] = e.label;
        }
        std::string order;
        // Looking up a sprite that is not in labels adds a zero character to the string, so a
        // sprite left over from the previous case makes the comparison fail too.
        for (Item<Sprite*>* i = layer->Sprites().Head(); i; i = i->next) order += labels[i->value];
        EXPECT_EQ(order, c.order) << c.name;
    }
}

// Random announcements, removals, disablings and enablings of sprites that tie often: the list
// always equals the sprites in drawing order, ties by when they last entered, and the layer's
// checks hold after every step.
TEST_F(LayerFixture, TheDrawingOrderSurvivesARandomMixOfOperations) {
    // The fixed seed makes each run take the same steps, so a step number printed by a failure can
    // be reached again.
    std::mt19937 random(20261210);
    struct Known {
        Sprite* sprite;
        // Sequence number of the latest entry into the drawing list. Enabling a sprite gives it a
        // new number, so it comes back behind those it ties with instead of in its old place.
        long entered;
    };
    std::vector<Known> drawn, disabled;
    long sequence = 0;
    for (int step = 0; step < 400; ++step) {
        // 0 announces, 1 destroys, 2 disables and 3 enables. With nothing drawn the step announces
        // whatever the number, which also keeps the modulo below from dividing by zero; a 3 with
        // nothing disabled changes nothing, but the checks still run.
        const int what = static_cast<int>(random() % 4);
        if (what == 0 || drawn.empty()) {
            // Only six y values, 0 to 5, are used, so ties are frequent.
            Sprite* s = Announce(1, Point3D(0, static_cast<short>(random() % 6), 0), nullptr);
            drawn.push_back({s, sequence++});
        } else if (what == 1) {
            const std::size_t k = random() % drawn.size();
            Container<Sprite*> p(drawn[k].sprite);
            // The event takes the sprite off the layer's list only. The object itself stays in
            // owned, so its pointer is not reused by a later announcement.
            layer->PostNamed("SpriteDestroyed", &p);
            drawn.erase(drawn.begin() + static_cast<long>(k));
        } else if (what == 2) {
            const std::size_t k = random() % drawn.size();
            Container<Sprite*> p(drawn[k].sprite);
            layer->Post(SPRITE_DISABLED, &p);
            disabled.push_back(drawn[k]);
            drawn.erase(drawn.begin() + static_cast<long>(k));
        } else if (!disabled.empty()) {
            const std::size_t k = random() % disabled.size();
            Container<Sprite*> p(disabled[k].sprite);
            layer->Post(SPRITE_ENABLED, &p);
            drawn.push_back({disabled[k].sprite, sequence++});
            disabled.erase(disabled.begin() + static_cast<long>(k));
        }
        std::vector<Known> expected = drawn;
        // std::sort does not keep equal elements in order. The unique entry number settles ties,
        // which leaves exactly one right order to compare with.
        std::sort(expected.begin(), expected.end(), [](const Known& a, const Known& b) {
            return a.sprite->GetPosition().y != b.sprite->GetPosition().y
                       ? a.sprite->GetPosition().y < b.sprite->GetPosition().y
                       : a.entered < b.entered;
        });
        std::vector<Sprite*> want, have;
        for (const Known& k : expected) want.push_back(k.sprite);
        for (Item<Sprite*>* i = layer->Sprites().Head(); i; i = i->next) have.push_back(i->value);
        // An assertion stops the test at the first step that differs; later steps would start from
        // a state that already disagrees with the model.
        ASSERT_EQ(have, want) << "step " << step;
        ASSERT_EQ(layer->DisabledSprites().Count(), static_cast<int>(disabled.size()));
        ASSERT_TRUE(layer->Check()) << "step " << step;
        ASSERT_TRUE(layer->CheckDrawingOrder()) << "step " << step;
    }
}

TEST_F(LayerFixture, AnnouncingASpriteClearsItsRedrawFlagAndTwiceKeepsItOnce) {
    Sprite* s = Announce(1, Point3D(), nullptr);
    s->Hide();
    Container<Sprite*> again(s);
    // The sprite is already listed, so this takes the duplicate path: the announcement is handled
    // again without a second entry being added.
    layer->Post(SPRITE_CREATED, &again);
    EXPECT_EQ(s->NeedsRedraw(), 0);
    EXPECT_EQ(layer->Sprites().Count(), 1);
}

// --- hit tests and point selection ---

class HitFixture : public LayerFixture {
protected:
    // The solid sprite covers x 0 to 19 and y 50 to 69; the other covers y 60 to 79 and has its
    // one drawn pixel at (0 + 5, 60 + 5) = (5, 65). Its larger y draws it later, so it is in front
    // where the two overlap, in rows 60 to 69.
    void SetUp() override {
        LayerFixture::SetUp();
        solid = MakeSolid(20, 20);
        dot = MakeFigure(20, 20, Point(0, 0), {Point(5, 5)});
        back = Announce(101, Point3D(0, 50, 0), solid.get());
        front = Announce(202, Point3D(0, 60, 0), dot.get());
        for (int e : {int(REGION_SELECTED), int(REGION_FLYBY), int(FIND_REGION)}) rec.Listen(e);
        outside.Listen(FIND_REGION);
        // Plays the landscape: a point with x of 100 or more lies in region 1204, and for others
        // the null reply means that no region is there. The sprites end at x 19, so a test picks
        // its path by x alone.
        rec.answers[FIND_REGION] = [](ContainerBase* p) -> ContainerBase* {
            const Point* at = PayloadValue<Point>(p);
            return at->x >= 100 ? new Container<short>(1204) : nullptr;
        };
    }
    // The sprites are given plain pointers to these images, so the fixture keeps them for as long
    // as the layer may hit-test them.
    std::unique_ptr<Bitmap> solid, dot;
    Sprite* back = nullptr;
    Sprite* front = nullptr;
};

// Hit testing goes by drawn pixels and not by boxes. At (6, 75) the point is inside the front
// sprite's box but on a transparent pixel, and the solid one ended at y 69, so the result is -1.
TEST_F(HitFixture, TheFrontMostDrawnPixelWinsAndTransparentOrHiddenSpritesAreSeenThrough) {
    struct Case {
        Point at;
        short id;
    };
    const Case cases[] = {
        {Point(5, 65), 202},  // the front sprite's one drawn pixel
        {Point(6, 65), 101},  // transparent in front, solid behind
        {Point(6, 75), -1},   // only the front sprite's transparent pixels
        {Point(30, 55), -1},  // outside both
    };
    for (const Case& c : cases) EXPECT_EQ(layer->HitTest(c.at), c.id) << c.at.x << "," << c.at.y;
    EXPECT_EQ(layer->SpriteAt(Point(5, 65)), front);
    front->Hide();
    // The point that gave 202 above now falls through to pixel (5, 15) of the solid sprite behind.
    EXPECT_EQ(layer->HitTest(Point(5, 65)), 101);
}

TEST_F(HitFixture, ObjectAtFindsTheObjectWhoseIdTheHitSpriteCarries) {
    // A creator without figures adds no sprites of its own, so the points below can hit only the
    // two sprites of the fixture.
    PhysicalLayer::RegisterCreator(3, new FigureObject(0, 0));
    // Object number 9 with type code 3 gets object id 101, the id the back sprite carries. That
    // shared id is the link ObjectAt follows; the sprite itself has no owner.
    LogicalCommandInfo created(9, new Container<short>(3), 101);
    Container<LogicalCommandInfo> p(created);
    layer->Post(LOGICAL_UNIT_CREATED, &p);
    ASSERT_EQ(layer->Objects().Count(), 1);
    EXPECT_EQ(layer->ObjectAt(Point(6, 65)), layer->Objects().Head()->value);
    EXPECT_EQ(layer->ObjectAt(Point(5, 65)), nullptr) << "no object has id 202";
    EXPECT_EQ(layer->ObjectAt(Point(90, 90)), nullptr);
}

// The three points take the three outcomes in turn: a sprite hit, no sprite but a landscape
// region, and neither.
TEST_F(HitFixture, AClickSelectsTheSpritesRegionElseTheLandscapesElseBeepsOnce) {
    Click(Point(5, 65));
    Click(Point(150, 0)); // no sprite; the landscape answers 1204
    EXPECT_EQ(ValuesOf(REGION_SELECTED), (std::vector<int>{202, 1204}));
    // Checked before the third click, because that one hits no sprite either and asks the
    // landscape again.
    EXPECT_EQ(rec.Count(FIND_REGION), 1) << "asked only when no sprite was hit";
    EXPECT_EQ(outside.Count(FIND_REGION), 0) << "the question stays on the layer";
    EXPECT_EQ(app->beeps, 0);
    Click(Point(50, 0)); // nothing there
    EXPECT_EQ(app->beeps, 1);
    EXPECT_EQ(ValuesOf(REGION_SELECTED).size(), 2u);
}

// The next battle's first hover over the region this one's last hover was is told too.
TEST_F(HitFixture, AClosedBattlesLastHoverIsForgotten) {
    // The point resolves through the landscape and needs no sprite, so it gives the same region
    // after the close has emptied the sprite list.
    Hover(Point(150, 0));
    layer->PostNamedEvent("CloseGame");
    EXPECT_EQ(layer->LastFlybyId(), -1);
    Hover(Point(150, 0));
    EXPECT_EQ(ValuesOf(REGION_FLYBY), (std::vector<int>{1204, 1204}));
}

// The layer compares each resolved region with the last one it posted. Three hovers over 202 give
// one event; moving to 101 and back gives two more.
TEST_F(HitFixture, HoveringPostsOnlyWhenTheRegionChangesAndNeverBeeps) {
    for (int k = 0; k < 3; ++k) Hover(Point(5, 65));
    EXPECT_EQ(ValuesOf(REGION_FLYBY), (std::vector<int>{202}));
    Hover(Point(6, 65));
    Hover(Point(5, 65));
    EXPECT_EQ(ValuesOf(REGION_FLYBY), (std::vector<int>{202, 101, 202}));
    Hover(Point(50, 0)); // unresolved: nothing, and the last region is kept
    // Region 202 is still the remembered one after the unresolved hover, so coming back to it
    // posts nothing and the count stays at 3.
    Hover(Point(5, 65));
    EXPECT_EQ(ValuesOf(REGION_FLYBY).size(), 3u);
    EXPECT_EQ(layer->LastFlybyId(), 202);
    EXPECT_EQ(app->beeps, 0);
}

// --- creators ---

TEST_F(LayerFixture, APictureIsMadeByTheCreatorOfItsTypeCodeAndAttached) {
    // The registered object is a prototype: the layer calls its CreateInstance for each created
    // unit and lists the new object, never the prototype.
    PhysicalLayer::RegisterCreator(3, new FigureObject(0, 2));
    LogicalCommandInfo created(17, new Container<short>(3), 1205);
    Container<LogicalCommandInfo> p(created);
    layer->Post(LOGICAL_UNIT_CREATED, &p);
    ASSERT_EQ(layer->Objects().Count(), 1);
    PhysicalObject* o = layer->Objects().Head()->value;
    EXPECT_EQ(o->GetObjectId(), 1205);
    EXPECT_EQ(o->GetTypeCode(), 3);
    EXPECT_EQ(o->GetBus(), layer.get());
    // Three numbers belong to a picture: the unit's object number (17), the object id (1205) and
    // the component id its bus gave it. PictureIdOf leads from the first to the last.
    EXPECT_EQ(layer->PictureIdOf(17), o->GetId());
    EXPECT_EQ(layer->PictureIdOf(16), Component::kNoId) << "an object number never created names no picture";
    EXPECT_EQ(layer->Sprites().Count(), 2) << "the picture announced its figures";
}

// Object numbers run from 0, the scenario's first unit; 0xFFFF stands for no unit: its creation
// makes no picture, which no command could ever reach.
TEST_F(LayerFixture, ThePictureOfObjectZeroIsMadeAndNoneOfNoObject) {
    PhysicalLayer::RegisterCreator(3, new FigureObject(0, 2));
    // The number for no unit goes first, so a picture wrongly made for it would already be listed
    // when unit 0 is created and the count would be 2.
    for (const std::uint16_t number : {LogicalCommandInfo::kNoObject, std::uint16_t{0}}) {
        Container<LogicalCommandInfo> p(LogicalCommandInfo(number, new Container<short>(3), 1205));
        layer->Post(LOGICAL_UNIT_CREATED, &p);
    }
    ASSERT_EQ(layer->Objects().Count(), 1);
    EXPECT_EQ(layer->PictureIdOf(0), layer->Objects().Head()->value->GetId());
    EXPECT_EQ(layer->PictureIdOf(LogicalCommandInfo::kNoObject), Component::kNoId);
}

TEST_F(LayerFixture, ATypeCodeWithoutACreatorIsAClearErrorAndMakesNothing) {
    PhysicalLayer::RegisterCreator(3, new FigureObject(0, 2));
    struct Case {
        ContainerBase* data;
        const char* text;
    };
    // Covers an unregistered code, a negative one and a creation that carries no code at all; each
    // must be reported without the type code being used to find a creator.
    const Case cases[] = {
        {new Container<short>(7), "No picture is registered for type code 7"},
        {new Container<short>(-2), "No picture is registered for type code -2"},
        {nullptr, "No picture is registered for type code (none)"},
    };
    for (const Case& c : cases) {
        platform::QueueMessageBoxAnswer(IDNO);
        LogicalCommandInfo created(17, c.data, 1205);
        Container<LogicalCommandInfo> p(created);
        layer->Post(LOGICAL_UNIT_CREATED, &p);
        EXPECT_NE(LastBox().find(c.text), std::string::npos) << LastBox();
        EXPECT_NE(LastBox().find("PHYSICAL"), std::string::npos);
        EXPECT_TRUE(layer->Objects().IsEmpty());
        // The failed creation must not leave an entry for unit 17 either, or later commands would
        // be sent to a picture that does not exist.
        EXPECT_EQ(layer->PictureIdOf(17), Component::kNoId);
    }
    platform::QueueMessageBoxAnswer(IDNO);
    auto* refused = new FigureObject(0, 0);
    // A refused creator stays with the caller, which is why the test deletes it; otherwise the
    // count at teardown would not be 0.
    PhysicalLayer::RegisterCreator(-1, refused);
    EXPECT_NE(LastBox().find("cannot be registered"), std::string::npos);
    delete refused;
}

TEST_F(LayerFixture, CreatorsLiveUntilTheLastLayerGoesAndEachIsDeletedOnce) {
    auto second = std::make_unique<PhysicalLayer>("Combat view");
    // One object under two codes, and under one of them twice. Cleanup must recognise the shared
    // pointer: deleting it once per code would delete it twice.
    auto* shared = new FigureObject(0, 1);
    PhysicalLayer::RegisterCreator(3, shared);
    PhysicalLayer::RegisterCreator(4, shared);
    PhysicalLayer::RegisterCreator(3, shared); // again: listed once
    EXPECT_EQ(PhysicalLayer::RegisteredTypeCodes().Count(), 2);
    EXPECT_EQ(PhysicalLayer::LiveLayerCount(), 2);
    second.reset();
    EXPECT_EQ(FigureObject::live, 1) << "one layer is left";
    EXPECT_EQ(PhysicalLayer::Creator(4), shared);
    rec.DetachFromBus();
    layer.reset();
    // Exactly 0 shows a single deletion, since each run of the destructor lowers the count by one.
    EXPECT_EQ(FigureObject::live, 0);
    EXPECT_TRUE(PhysicalLayer::RegisteredTypeCodes().IsEmpty());
    EXPECT_EQ(PhysicalLayer::Creator(3), nullptr);
}

TEST_F(LayerFixture, AReplacedCreatorIsLeftToItsRegistrant) {
    // Lives on the stack, so the layer must not delete it when it is replaced. Both creators count
    // as live below, and this one ends with the test body, when the layer no longer refers to it.
    FigureObject first(0, 1);
    PhysicalLayer::RegisterCreator(3, &first);
    PhysicalLayer::RegisterCreator(3, new FigureObject(0, 2));
    EXPECT_NE(PhysicalLayer::Creator(3), &first);
    EXPECT_EQ(FigureObject::live, 2);
}

// --- commands ---

TEST_F(LayerFixture, ACommandReachesItsPictureOnceAndOneWithoutAPictureIsAnsweredHere) {
    PhysicalLayer::RegisterCreator(3, new FigureObject(0, 1));
    LogicalCommandInfo created(17, new Container<short>(3), 1205);
    Container<LogicalCommandInfo> made(created);
    layer->Post(LOGICAL_UNIT_CREATED, &made);
    const int done = RegisterMessage("MovementDone");
    outside.Listen(done);

    // The reply is an event number plus a payload: when the move is finished, MovementDone is to
    // be posted with the short 1. Nothing ticks the picture here, so the command stays in its
    // queue and no such reply appears.
    LogicalCommandInfo move(17, nullptr, 1206, LOGICAL_OBJECT_MOVED, done, new Container<short>(1));
    Container<LogicalCommandInfo> toPicture(move);
    app->Post(LOGICAL_COMMAND, &toPicture);
    EXPECT_EQ(layer->Objects().Head()->value->Commands().Count(), 1) << "not relayed into the layer as well";

    LogicalCommandInfo orphan(99, nullptr, 1206, LOGICAL_OBJECT_MOVED, done, new Container<short>(2));
    Container<LogicalCommandInfo> toNobody(orphan);
    app->Post(LOGICAL_COMMAND, &toNobody);
    // The one reply is the orphan's, as its value 2 shows. Without an answer from the layer,
    // whoever sent a command for unit 99 would wait for a reply that never comes.
    ASSERT_EQ(outside.Count(done), 1) << "a reply no picture will post is posted by the layer";
    EXPECT_EQ(outside.heard[0].value, 2);
}

// --- ids given again ---

// The layer's bus gives a gone picture's id to the next picture once it has given every id it
// has (this one is limited to the ids in use, so the next picture takes the freed one at once).
class ReusedIdFixture : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        PhysicalLayer::RegisterCreator(3, new FigureObject(0, 1));
        outside.Listen(done);
    }
    // Creates the unit with object id 100 + unit, so unit 5 gets 105. The code defaults to the one
    // registered in SetUp; another code makes the creation fail.
    void Create(std::uint16_t unit, short code = 3) {
        Container<LogicalCommandInfo> p(LogicalCommandInfo(unit, new Container<short>(code), static_cast<short>(100 + unit)));
        layer->Post(LOGICAL_UNIT_CREATED, &p);
    }
    // Goes from the unit to its component id and on to the component. The cast gives null when the
    // component found there is not a picture.
    PhysicalObject* PictureOf(std::uint16_t unit) const {
        return dynamic_cast<PhysicalObject*>(layer->GetComponent(layer->PictureIdOf(unit)));
    }
    // A move for the unit whose reply carries `tag`.
    void Move(std::uint16_t unit, short tag) {
        Container<LogicalCommandInfo> p(LogicalCommandInfo(unit, nullptr, 1206, LOGICAL_OBJECT_MOVED, done, new Container<short>(tag)));
        app->Post(LOGICAL_COMMAND, &p);
    }
    std::vector<int> Replies() const {
        std::vector<int> out;
        for (const Heard& h : outside.heard)
            if (h.event == done) out.push_back(h.value);
        return out;
    }
    // Initialised when the fixture is constructed, so the number is ready when SetUp listens for
    // it.
    const int done = RegisterMessage("MovementDone");
};

// However unit 5's picture leaves the bus, with every id in use the new pictures made after it
// (unit 8's and on) are given its id: a command for unit 5 reaches none of them, and the layer
// answers it.
TEST_F(ReusedIdFixture, ACommandForAUnitWhosePictureWentReachesNoPictureThatTookItsIdAndIsAnswered) {
    struct Case {
        const char* how;
        std::function<void(PhysicalObject* five)> takeAway;
    };
    const Case cases[] = {
        {"deleted", [](PhysicalObject* five) { delete five; }},
        {"detached", [](PhysicalObject* five) { five->DetachFromBus(); }},
        {"the battle closed", [this](PhysicalObject*) { layer->PostNamedEvent("CloseGame"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (std::uint16_t unit : {5, 6, 7}) Create(unit);
        PhysicalObject* five = PictureOf(5);
        ASSERT_NE(five, nullptr);
        // Read now because the pointer may dangle once takeAway has run; from there on only the
        // number is used.
        const std::uint16_t freed = five->GetId();
        // Capping the ids at those given so far leaves the bus nothing new to hand out, so the
        // next picture has to take a freed id.
        layer->LimitIds(static_cast<std::uint16_t>(layer->NextId()));
        c.takeAway(five);
        EXPECT_EQ(layer->PictureIdOf(5), Component::kNoId);
        std::vector<PhysicalObject*> made;
        // Closing the battle frees more ids than removing one picture does, so the loop runs until
        // every id is in use instead of making a fixed number. Only then is it certain that some
        // new picture has the freed id.
        for (std::uint16_t unit = 8; layer->Ids().Count() < static_cast<int>(layer->IdLimit()); ++unit) {
            Create(unit);
            made.push_back(PictureOf(unit));
            ASSERT_NE(made.back(), nullptr);
        }
        ASSERT_TRUE(std::any_of(made.begin(), made.end(), [&](PhysicalObject* p) { return p->GetId() == freed; }))
            << "the test's bus gives the freed id again";
        // A layer that kept the old id for unit 5 would now deliver this move to whichever picture
        // took that id.
        Move(5, 55);
        for (PhysicalObject* p : made) EXPECT_TRUE(p->Commands().IsEmpty()) << "unit 5's move reached another's picture";
        EXPECT_EQ(Replies(), std::vector<int>{55}) << "the layer answers for the picture that went";
        Move(8, 88);
        EXPECT_EQ(made.front()->Commands().Count(), 1) << "unit 8's own move reaches it";
        EXPECT_TRUE(layer->Check());
        // The next case starts from an empty battle; a detached picture is still the layer's.
        layer->PostNamedEvent("CloseGame");
        // Each case expects exactly one reply, so the replies heard so far are dropped before the
        // next.
        outside.heard.clear();
    }
}

// A unit created again whose picture cannot be made names no picture: not the one its earlier
// creation made, and its commands are answered by the layer.
TEST_F(ReusedIdFixture, AUnitWhoseCreationMadeNoPictureNamesNone) {
    Create(5);
    PhysicalObject* earlier = PictureOf(5);
    ASSERT_NE(earlier, nullptr);
    platform::QueueMessageBoxAnswer(IDNO);
    // The earlier picture is still alive and on the bus, yet the failed creation must clear the
    // unit's entry. The move below therefore queues nothing on that picture and is answered by the
    // layer with 55.
    Create(5, 9); // no creator for code 9
    EXPECT_NE(LastBox().find("No picture is registered for type code 9"), std::string::npos) << LastBox();
    EXPECT_EQ(layer->PictureIdOf(5), Component::kNoId);
    Move(5, 55);
    EXPECT_TRUE(earlier->Commands().IsEmpty());
    EXPECT_EQ(Replies(), std::vector<int>{55});
    EXPECT_TRUE(layer->Check());
}

// A picture's activation is posted, and waits in the queue while a task runs; the picture may go
// and its id be given to a new one before the activation is delivered: the new picture, which
// has nothing to play, must not be taken for it.
TEST_F(ReusedIdFixture, AnActivationStillQueuedWhenItsPictureGoesStartsNothing) {
    Create(5);
    layer->LimitIds(static_cast<std::uint16_t>(layer->NextId()));
    PhysicalObject* eight = nullptr;
    rec.Listen(FIND_REGION);
    // Runs while the FIND_REGION task is being delivered, so what QueueMessage posts here stays
    // queued until this function returns. That gap is where the old picture goes and the new one
    // takes its id.
    rec.onHeard = [&](int) {
        PhysicalObject* five = PictureOf(5);
        const std::uint16_t freed = five->GetId();
        five->QueueMessage(LogicalCommandInfo(5, nullptr, 1206, LOGICAL_OBJECT_MOVED));
        delete five;
        LogicalCommandInfo created(8, new Container<short>(3), 108);
        // Called directly, since a posted creation would itself wait for this task to end and the
        // id would not yet be taken again when the activation arrives.
        layer->CreatePicture(created);
        eight = PictureOf(8);
        ASSERT_NE(eight, nullptr);
        EXPECT_EQ(eight->GetId(), freed);
    };
    // Any posted task will do: the notices it posts wait until it is done.
    Container<Point> where(Point(1, 1));
    layer->Post(FIND_REGION, &where);
    // An assertion inside the lambda leaves only the lambda. This one ends the test when the
    // handler never ran or made no picture.
    ASSERT_NE(eight, nullptr);
    EXPECT_TRUE(layer->AnimatingObjects().IsEmpty()) << "unit 8's picture has nothing to play";
    EXPECT_FALSE(layer->TimerRunning());
    EXPECT_TRUE(layer->Check());
}

// A figure whose deletion waits (as a picture's that says it stopped moving does): the queue runs
// inside its destructor, and then what the test wants to see of that moment is seen.
class WaitingFigure : public FigureObject {
public:
    // Hook for a single use: it is taken out before it is called, so only the first figure deleted
    // after it was set runs it.
    static inline std::function<void()> inWait;
    using FigureObject::FigureObject;
    // Handles the waiting tasks while the object is still being destroyed, then calls the hook,
    // which therefore sees the layer after any late activation has been delivered.
    ~WaitingFigure() override {
        Application* app = GetApplication();
        while (app && app->TaskCount() > 0) app->ProcessOneTask();
        if (inWait) std::exchange(inWait, nullptr)();
    }
    // Without this override the creator would make plain FigureObjects, whose deletion does not
    // run the queue.
    PhysicalObject* CreateInstance(std::uint16_t objectId_) override { return new WaitingFigure(objectId_, figures); }
};

// The close lets every picture go before it deletes any; a picture let go is still on the bus
// until its turn comes, and an activation it posted before the close is delivered in the wait
// of the picture deleted before it. The layer animates nothing and runs no timer for it.
TEST_F(ReusedIdFixture, APictureLetGoAtACloseIsNotAnimatedByItsLateActivation) {
    PhysicalLayer::RegisterCreator(7, new WaitingFigure(0, 1));
    // Two pictures are needed: the wait in the deletion of the first delivers the activation of
    // the second, which has been let go but is still on the bus.
    Create(5, 7);
    Create(6, 7);
    PhysicalObject* six = PictureOf(6);
    ASSERT_NE(six, nullptr);
    struct Seen {
        // waited starts false, so a hook that never ran fails the test instead of passing on the
        // other defaults.
        bool waited = false, animating = false, timer = false, consistent = true;
    } seen;
    WaitingFigure::inWait = [&] {
        seen.waited = true;
        seen.animating = !layer->AnimatingObjects().IsEmpty();
        seen.timer = layer->TimerRunning();
        seen.consistent = layer->Check();
    };
    rec.Listen(FIND_REGION);
    rec.onHeard = [&](int) {
        rec.onHeard = nullptr;
        // Posted inside a task: the activation waits in the queue, behind the close.
        six->QueueMessage(LogicalCommandInfo(6, nullptr, 1206, LOGICAL_OBJECT_MOVED));
        ASSERT_TRUE(layer->AnimatingObjects().IsEmpty()) << "the activation was not left waiting";
        // Sent rather than posted, so the close runs at once, ahead of the queued activation. The
        // reply belongs to the caller, and deleting a null one is harmless.
        delete outside.SendNamedEvent("CloseGame");
    };
    Container<Point> where(Point(1, 1));
    layer->Post(FIND_REGION, &where);
    // The hook refers to locals of this test, and the creator is a WaitingFigure too, deleted at
    // teardown. A hook left set would run then, after those locals are gone.
    WaitingFigure::inWait = nullptr;
    ASSERT_TRUE(seen.waited) << "no deletion waited";
    EXPECT_FALSE(seen.animating) << "a picture let go animates";
    EXPECT_FALSE(seen.timer) << "the timer runs for a picture let go";
    EXPECT_TRUE(seen.consistent);
    EXPECT_TRUE(layer->Objects().IsEmpty()) << "the battle was not closed";
    EXPECT_TRUE(layer->AnimatingObjects().IsEmpty());
    EXPECT_FALSE(layer->TimerRunning());
    EXPECT_TRUE(layer->Check());
}

// --- activation and the timer ---

TEST_F(LayerFixture, TheTimerRunsExactlyWhileObjectsAnimate) {
    PhysicalLayer::RegisterCreator(3, new FigureObject(0, 1));
    for (std::uint16_t n : {1, 2}) {
        LogicalCommandInfo created(n, new Container<short>(3), static_cast<short>(100 + n));
        Container<LogicalCommandInfo> p(created);
        layer->Post(LOGICAL_UNIT_CREATED, &p);
    }
    const short a = static_cast<short>(layer->PictureIdOf(1)), b = static_cast<short>(layer->PictureIdOf(2));
    // The recorder has a valid id on the layer's bus but is no physical object, so the layer has
    // to check what the id names and not just that it exists.
    layer->ActivateObject(static_cast<short>(rec.GetId())); // not an object: ignored
    EXPECT_FALSE(layer->TimerRunning());
    EXPECT_EQ(app->GetTimerTick(), -1);
    layer->ActivateObject(a);
    // Activating the same object again must not list it twice: the count below is 2, not 3, and
    // one deactivation is enough to take it out.
    layer->ActivateObject(a);
    layer->ActivateObject(b);
    EXPECT_EQ(layer->AnimatingObjects().Count(), 2);
    // The application's tick is 100 while the layer's timer runs and -1 when no timer is set.
    EXPECT_EQ(app->GetTimerTick(), 100);
    EXPECT_TRUE(layer->Check());
    layer->DeactivateObject(a);
    // The second object still animates; the timer may stop only when the list becomes empty.
    EXPECT_TRUE(layer->TimerRunning());
    layer->DeactivateObject(b);
    EXPECT_FALSE(layer->TimerRunning());
    EXPECT_EQ(app->GetTimerTick(), -1);
    // Leaves one object animating, so that the close has a running timer to stop.
    layer->ActivateObject(b);
    layer->PostNamedEvent("CloseGame");
    EXPECT_EQ(app->GetTimerTick(), -1) << "closing stops the timer";
    EXPECT_TRUE(layer->Check());
}

// --- sprites taken out and destroyed ---

TEST_F(LayerFixture, DisabledAndDestroyedSpritesLeaveDrawingAndTheirPlaceIsRepainted) {
    auto figure = MakeSolid(8, 4);
    Sprite* s = Announce(1, Point3D(30, 40, 0), figure.get());
    // With y 10 it comes before the sprite at y 40, which shows below that the enabled sprite
    // returns to its sorted place at the tail.
    Sprite* other = Announce(1, Point3D(0, 10, 0), nullptr);
    std::vector<Box> repainted;
    rec.Listen(INVALIDATE_VIEW);
    outside.Listen(INVALIDATE_VIEW);
    rec.answers[INVALIDATE_VIEW] = [&](ContainerBase* p) -> ContainerBase* {
        repainted.push_back(*PayloadValue<Box>(p));
        return nullptr;
    };
    Container<Sprite*> ps(s);
    layer->Post(SPRITE_DISABLED, &ps);
    EXPECT_EQ(layer->Sprites().Count(), 1);
    EXPECT_TRUE(layer->DisabledSprites().Contains(s));
    layer->Post(SPRITE_ENABLED, &ps);
    EXPECT_EQ(layer->Sprites().Tail()->value, s) << "back in drawing order";
    layer->PostNamed("SpriteDestroyed", &ps);
    EXPECT_FALSE(layer->Sprites().Contains(s));
    EXPECT_EQ(layer->Sprites().Head()->value, other);
    // Disabling, enabling and destroying ask for one repaint each. The hot spot is the image's
    // top-left corner, so the box is the position (30, 40) with the image's size, 8 by 4.
    EXPECT_EQ(repainted, (std::vector<Box>(3, Box(30, 40, 8, 4))));
    EXPECT_EQ(outside.Count(INVALIDATE_VIEW), 0) << "repaints stay on the layer";
}

TEST_F(LayerFixture, LayerTrafficStaysOnTheLayer) {
    for (int e : {int(SPRITE_CREATED), int(POINT_SELECTED), int(RegisterMessage("Get Region Location")),
                  int(REGION_SELECTED), int(LOGICAL_COMMAND)})
        outside.Listen(e);
    // This sprite has no image, so the click at (1, 1) goes on to the landscape question, which
    // the recorder answers with 303.
    Announce(1, Point3D(), nullptr);
    rec.Listen(FIND_REGION);
    rec.answers[FIND_REGION] = [](ContainerBase*) -> ContainerBase* { return new Container<short>(303); };
    Container<Point> click(Point(1, 1));
    layer->Post(POINT_SELECTED, &click);
    Container<short> region(303);
    // The caller owns the answer that comes back; it is of no interest here and is deleted at
    // once.
    delete layer->PostNamedAndWait("Get Region Location", &region);
    EXPECT_EQ(outside.Events(), (std::vector<int>{REGION_SELECTED})) << "only the selection goes out";
}

// --- viewports ---

TEST_F(LayerFixture, AViewportGoesWithItsWindowsEndAndAllGoWithTheGame) {
    // The layer takes over the viewports added to it, and a viewport takes its window with it, so
    // the test deletes none of them.
    auto* firstWindow = new MapChild;
    auto* secondWindow = new MapChild;
    auto* first = new Viewport(firstWindow);
    auto* second = new Viewport(secondWindow);
    layer->AddViewport(first);
    layer->AddViewport(second);
    first->AttachToBus(layer.get());
    EXPECT_EQ(firstWindow->GetBus(), first) << "the viewport hooks its window onto itself";
    MapChild stranger;
    Container<ChildWindow*> unknown(&stranger);
    // The event names a window, and the layer looks for the viewport that shows it. A window
    // without a viewport changes nothing.
    layer->Post(VIEWPORT_DESTROYED, &unknown);
    EXPECT_EQ(layer->Viewports().Count(), 2);
    Container<ChildWindow*> gone(secondWindow);
    layer->Post(VIEWPORT_DESTROYED, &gone);
    ASSERT_EQ(layer->Viewports().Count(), 1);
    EXPECT_EQ(layer->Viewports().Head()->value, first);
    // Three windows were made, counting the stranger on the stack. The second goes with its
    // viewport, leaving 2, and after the close only the stranger is left.
    EXPECT_EQ(MapChild::live, 2);
    layer->PostNamedEvent("CloseGame");
    EXPECT_TRUE(layer->Viewports().IsEmpty());
    EXPECT_EQ(MapChild::live, 1);
}

TEST_F(LayerFixture, AWrongPayloadIsReportedWithTheLayersSourceAndLine) {
    struct Case {
        int event;
        const char* where;
    };
    // Each text holds the line that the handler reports for its payload check, so a change in
    // those reported lines has to be matched here.
    const Case cases[] = {
        {LOGICAL_UNIT_CREATED, "PHYSICAL at line 152"},  {SPRITE_CREATED, "PHYSICAL at line 190"},
        {SPRITE_DISABLED, "PHYSICAL at line 249"},       {SPRITE_ENABLED, "PHYSICAL at line 266"},
        {PHYSICAL_OBJECT_ACTIVATED, "PHYSICAL at line 284"}, {POINT_SELECTED, "PHYSICAL at line 355"},
    };
    for (const Case& c : cases) {
        platform::QueueMessageBoxAnswer(IDNO);
        // A string is not a payload that these handlers accept. After the report each must stop,
        // so the checks at the end find no sprite listed, no timer running and no beep from the
        // click.
        Container<std::string> wrong("x");
        layer->Post(c.event, &wrong);
        EXPECT_NE(LastBox().find(c.where), std::string::npos) << LastBox();
    }
    EXPECT_TRUE(layer->Sprites().IsEmpty());
    EXPECT_FALSE(layer->TimerRunning());
    EXPECT_EQ(app->beeps, 0);
}

} // namespace
