#include "tests/pictures/pictures_fixture.h"

namespace pictest {
namespace {

using SoundTest = PicturesTest;

// Runs one cue on a fresh figure that may sound everything; the calls it made.
std::vector<std::string> Play(SoundLog& log, std::uint32_t code, std::uint16_t a = 0,
                              std::uint16_t b = 0) {
    log.calls.clear();
    VhSprite s(12, Point3D(), FrameInfo("Standing", 0), -1, nullptr, 1, nullptr, nullptr, nullptr, 0);
    s.EnableAllSounds();
    s.PostSoundCode(code, a, b);
    s.Tick(0, nullptr);
    return log.calls;
}

TEST_F(SoundTest, EachCodeMakesItsCall) {
    struct Case {
        std::uint32_t code;
        std::uint16_t a, b;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 0, 0, {}},
        {8, 0, 0, {}},
        {9, 8, 0, {"neigh 8"}},
        {10, 3, 0, {"movement-start 3"}},
        {11, 0, 0, {"movement-stop -1"}},
        {12, 0, 0, {"splasha"}},
        {13, 0, 0, {"splash"}},
        {14, 0, 0, {"slot-stop"}},
        {15, 2, 5, {"melee-start 2 5"}},
        {16, 0, 0, {"melee-stop -1"}},
        {20, 0, 0, {}},
        {25, 0, 0, {"musfire1"}},
        {26, 0, 0, {"batfire1"}},
        {27, 0, 0, {"mushits1"}},
        {28, 0, 0, {"bathits1"}},
        {29, 0, 0, {"cavdis1"}},
        {30, 0, 0, {"cavmnt1"}},
        {31, 0, 0, {"limber1"}},
        {32, 0, 0, {"limber1-2"}},
        {33, 0, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Play(sounds, c.code, c.a, c.b), c.calls) << "code " << c.code;
}

TEST_F(SoundTest, ALoopHandleRunsFromItsStartToItsStop) {
    auto s = MakeSprite(12, Point3D());
    s->EnableAllSounds();
    s->PostSoundCode(10, 4, 0);
    s->PostSoundCode(11, 0, 0);
    s->Tick(0, nullptr);
    EXPECT_EQ(s->GetLoopHandle(), 40);
    s->Tick(1, nullptr);
    EXPECT_EQ(s->GetLoopHandle(), -1);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"movement-start 4", "movement-stop 40"}));
}

// A figure deleted while a loop it started still plays (a battle closed mid-march or mid-melee,
// a picture rebuilt) ends that loop with the stop that matches its start, and only that one.
TEST_F(SoundTest, AFigureDeletedEndsTheLoopItStartedAndNoOther) {
    struct Case {
        const char* what;
        std::vector<SoundEvent> cues;
        bool groupGiven;
        std::vector<std::string> atDelete;
    };
    const Case cases[] = {
        {"marching", {SoundEvent(10, 4, 0)}, true, {"movement-stop 40"}},
        {"in melee", {SoundEvent(15, 1, 2)}, true, {"melee-stop 40"}},
        {"march over", {SoundEvent(10, 4, 0), SoundEvent(11, 4, 0)}, true, {}},
        {"melee over", {SoundEvent(15, 1, 2), SoundEvent(16, 1, 0)}, true, {}},
        {"march refused (the kind has one)", {SoundEvent(10, 4, 0)}, false, {}},
        {"melee then march", {SoundEvent(15, 1, 2), SoundEvent(16, 1, 0), SoundEvent(10, 0, 0)}, true, {"movement-stop 41"}},
        {"no loop", {SoundEvent(25, 0, 0)}, true, {}},
    };
    for (const Case& c : cases) {
        sounds.nextHandle = c.groupGiven ? 40 : 0xFFFF;
        auto s = MakeSprite(12, Point3D());
        s->EnableAllSounds();
        for (const SoundEvent& cue : c.cues) s->PostSoundCode(cue.code, cue.first, cue.second);
        for (std::size_t k = 0; k < c.cues.size(); ++k) s->Tick(static_cast<std::int32_t>(k), nullptr);
        sounds.calls.clear();
        s.reset();
        EXPECT_EQ(sounds.calls, c.atDelete) << c.what;
    }
}

// A start that comes while the figure still holds a loop ends the held one first: the handle it
// would overwrite is the only one that names that group.
TEST_F(SoundTest, ASecondStartEndsTheLoopItWouldReplace) {
    auto s = MakeSprite(12, Point3D());
    s->EnableAllSounds();
    s->PostSoundCode(10, 4, 0);
    s->PostSoundCode(15, 2, 1);
    s->Tick(0, nullptr);
    s->Tick(1, nullptr);
    EXPECT_EQ(s->GetLoopHandle(), 41);
    s.reset();
    EXPECT_EQ(sounds.calls,
              (std::vector<std::string>{"movement-start 4", "movement-stop 40", "melee-start 2 1", "melee-stop 41"}));
}

// A handle read from a saved game names no loop of this run: the figure that read it holds none
// and stops nothing when it goes, while the figure that started the loop still ends it.
TEST_F(SoundTest, AFigureLoadedFromASaveEndsNoLoopWhenDeleted) {
    auto marching = MakeSprite(12, Point3D());
    marching->EnableAllSounds();
    marching->PostSoundCode(10, 4, 0);
    marching->Tick(0, nullptr);
    SuperString record;
    marching->Save(record);
    auto loaded = std::make_unique<VhSprite>();
    loaded->Load(record);
    EXPECT_FALSE(record.Failed());
    EXPECT_EQ(loaded->GetLoopHandle(), -1);
    sounds.calls.clear();
    loaded.reset();
    EXPECT_TRUE(sounds.calls.empty());
    marching.reset();
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"movement-stop 40"}));
}

// Whether the cue of the event under way had sounded belongs to that event, and events are not
// saved: a figure saved while the cue of its held frames had sounded, loaded again, sounds the
// cue of its next event (the march of its first move after the load). A figure that had a loop of
// its own in this run ends it as the record takes its place, and holds none afterwards.
TEST_F(SoundTest, AFigureLoadedFromASaveSoundsTheCueOfItsNextEvent) {
    struct Case {
        const char* what;
        std::vector<SoundEvent> loaderCues;
        std::vector<std::string> atLoad;
    };
    const Case cases[] = {
        {"a figure made afresh", {}, {}},
        {"a figure marching in this run", {SoundEvent(10, 2, 0)}, {"movement-stop 50"}},
        {"a figure in melee in this run", {SoundEvent(15, 1, 1)}, {"melee-stop 50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sounds.nextHandle = 40;
        auto holding = MakeSprite(12, Point3D());
        holding->EnableAllSounds();
        VhSpriteEvent held(Frames("N", {0, 1}), SoundEvent(26, 0, 0));
        holding->QueueEvent(SpriteEvent(0xFFFF, Point4(), List<Bitmap*>(), 0xFFFF, SpriteEvent::Hold, 0,
                                        new Container<VhSpriteEvent>(held)));
        holding->Tick(0, nullptr);
        ASSERT_EQ(holding->Played(), 1);
        SuperString record;
        holding->Save(record);

        sounds.nextHandle = 50;
        auto loaded = MakeSprite(12, Point3D());
        loaded->EnableAllSounds();
        for (const SoundEvent& cue : c.loaderCues) loaded->PostSoundCode(cue.code, cue.first, cue.second);
        for (std::size_t k = 0; k < c.loaderCues.size(); ++k) loaded->Tick(static_cast<std::int32_t>(k), nullptr);
        sounds.calls.clear();
        loaded->Load(record);
        ASSERT_FALSE(record.Failed());
        EXPECT_EQ(sounds.calls, c.atLoad);
        EXPECT_EQ(loaded->GetLoopHandle(), -1);
        sounds.calls.clear();
        loaded->PostSoundCode(10, 4, 0);
        loaded->Tick(100, nullptr);
        EXPECT_EQ(sounds.calls, std::vector<std::string>{"movement-start 4"});
        EXPECT_EQ(loaded->GetLoopHandle(), static_cast<std::int16_t>(sounds.nextHandle - 1));
    }
}

TEST_F(SoundTest, WithoutAllSoundsOnlyTheAlwaysAudibleCodesPlay) {
    std::vector<std::string> heard;
    for (std::uint32_t code : {9u, 12u, 20u, 22u, 25u, 30u}) {
        sounds.calls.clear();
        auto s = MakeSprite(12, Point3D());
        // Code 22 sounds on about one draw in five; enough events make it certain here.
        for (int k = 0; k < 30; ++k) s->PostSoundCode(code, 0, 0);
        for (int k = 0; k < 30; ++k) s->Tick(k, nullptr);
        if (!sounds.calls.empty()) heard.push_back(sounds.calls.front());
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"splasha", "horsbat"}));
}

TEST_F(SoundTest, ACueSoundsOncePerEventAndWaitsWhileItCannotBeHeard) {
    SetActiveViewMode(-1);
    // A cue whose event ends while nothing is shown is never heard.
    auto s = MakeSprite(12, Point3D());
    s->EnableAllSounds();
    s->PostSoundCode(25, 0, 0);
    s->Tick(0, nullptr);
    EXPECT_TRUE(s->Events().IsEmpty());
    EXPECT_TRUE(sounds.calls.empty());
    // A hold that carries a cue keeps trying while it runs.
    sounds.calls.clear();
    auto h = MakeSprite(12, Point3D());
    h->EnableAllSounds();
    VhSpriteEvent* v = new VhSpriteEvent(Frames("N", {0}), SoundEvent(26, 0, 0));
    h->QueueEvent(SpriteEvent(0xFFFF, Point4(), List<Bitmap*>(), 0xFFFF, SpriteEvent::Hold, 0, new Container<VhSpriteEvent>(*v)));
    delete v;
    h->Tick(0, nullptr);
    h->Tick(100, nullptr);
    EXPECT_TRUE(sounds.calls.empty());
    EXPECT_EQ(h->Played(), 0);
    SetActiveViewMode(0);
    for (int t = 200; t < 600; t += 100) h->Tick(t, nullptr);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"batfire1"}));
    EXPECT_EQ(h->Played(), 1);
}

TEST_F(SoundTest, OnlyTheShownViewSounds) {
    struct Case {
        std::int16_t shown;
        std::int16_t view;
        bool heard;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {4, 1, true}, {4, 0, false}, {-1, 0, false}, {-1, 1, false}, {2, 0, false}};
    for (const Case& c : cases) {
        SetActiveViewMode(c.shown);
        sounds.calls.clear();
        auto s = MakeSprite(12, Point3D(), "Standing", 0, -1, c.view);
        s->EnableAllSounds();
        s->PostSoundCode(13, 0, 0);
        s->Tick(0, nullptr);
        EXPECT_EQ(!sounds.calls.empty(), c.heard) << "shown " << c.shown << " view " << c.view;
    }
}

TEST_F(SoundTest, AHiddenHexStopsARunningLoopAndSilencesTheFigure) {
    auto s = MakeSprite(12, Point3D());
    s->EnableAllSounds();
    s->PostSoundCode(15, 1, 2);
    s->Tick(0, nullptr);
    ASSERT_EQ(s->GetLoopHandle(), 40);
    views[0].zooms[0]->hidden.insert(12);
    s->PostSoundCode(25, 0, 0);
    s->Tick(100, nullptr);
    EXPECT_EQ(s->GetLoopHandle(), -1);
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"melee-start 1 2", "movement-stop 40", "melee-stop 40"}));
}

TEST_F(SoundTest, CheersAreRareAndDrawnFromThePicturesOwnStream) {
    std::vector<std::string> all;
    int cheers = 0;
    srand(1);
    const int before = rand();
    srand(1);
    for (int k = 0; k < 400; ++k) {
        const auto calls = Play(sounds, 24);
        cheers += static_cast<int>(calls.size());
    }
    // About 4 in 100; the game's (and the C library's) sequence is left alone.
    EXPECT_GT(cheers, 4);
    EXPECT_LT(cheers, 40);
    EXPECT_EQ(rand(), before);
    // The same seed gives the same cheers.
    SeedPictureRandom(7);
    int again = 0;
    for (int k = 0; k < 400; ++k) again += static_cast<int>(Play(sounds, 24).size());
    SeedPictureRandom(7);
    int third = 0;
    for (int k = 0; k < 400; ++k) third += static_cast<int>(Play(sounds, 24).size());
    EXPECT_EQ(again, third);
}

TEST_F(SoundTest, SettingTheManagerAddsTheAlwaysAudibleCodes) {
    VhSprite::ResetStatics();
    VhSprite::SetSoundManager(&sounds);
    EXPECT_EQ(VhSprite::AlwaysAudibleCodes(), (std::vector<std::uint32_t>{20, 22, 12}));
}

} // namespace
} // namespace pictest
