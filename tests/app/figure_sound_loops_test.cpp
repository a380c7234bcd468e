// The figures' loops on the game's own sound manager, as the application joins them: a figure
// deleted while its march or melee plays (a battle closed under it) leaves no group behind, and
// the close frees the battle's other groups.
#include "game/pictures/picture_sound.h"
#include "game/pictures/view_services.h"
#include "game/pictures/vh_sprite.h"
#include "sound/vh_sound_manager.h"
#include "tests/sound/sound_fixture.h"

#include <algorithm>
#include <set>

namespace {

class FigureSoundLoops : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        for (const char* name : {"milup4.wav", "horslup1.wav", "batmove.wav", "shoklup1.wav", "shoklup2.wav",
                                 "sordlup2.wav", "sordlup3.wav", "horsbat.wav", "batsmash.wav", "splash.wav",
                                 "splasha.wav", "river.wav", "river1.wav", "river2.wav", "volt1.wav", "volt2.wav",
                                 "volt3.wav", "volt4.wav", "volt5.wav", "waves.wav", "start.wav", "track1.wav",
                                 "track2.wav", "track3.wav", "track4.wav", "victory.wav", "defeat.wav"})
            WriteWave(name, Ramp(40000, 1000));
        manager = std::make_unique<VhSoundManager>(0, 0);
        manager->AttachToBus(app.get());
        adapter = std::make_unique<PictureSoundAdapter<VhSoundManager>>(*manager);
        VhSprite::ResetStatics();
        VhSprite::SetSoundManager(adapter.get());
        SetActiveViewMode(0);
        before = manager->FirstWavesInUse();
    }
    void TearDown() override {
        VhSprite::ResetStatics();
        SetActiveViewMode(-1);
        adapter.reset();
        manager.reset();
        SoundFixture::TearDown();
    }
    // A figure that may sound everything, having run these cues.
    std::unique_ptr<VhSprite> Figure(const std::vector<SoundEvent>& cues) {
        auto s = std::make_unique<VhSprite>(12, Point3D(), FrameInfo("Standing", 0), -1, nullptr, 1);
        s->EnableAllSounds();
        for (const SoundEvent& c : cues) s->PostSoundCode(c.code, c.first, c.second);
        for (std::size_t k = 0; k < cues.size(); ++k) s->Tick(static_cast<std::int32_t>(k), nullptr);
        return s;
    }
    // The groups held now beyond those held before the test (by first wave), after the service
    // pass that frees what was let go.
    std::vector<std::string> Left() {
        manager->ServiceGroups();
        std::vector<std::string> now = manager->FirstWavesInUse();
        for (const std::string& w : before) {
            auto it = std::find(now.begin(), now.end(), w);
            if (it != now.end()) now.erase(it);
        }
        std::sort(now.begin(), now.end());
        return now;
    }
    std::unique_ptr<VhSoundManager> manager;
    std::unique_ptr<PictureSoundAdapter<VhSoundManager>> adapter;
    std::vector<std::string> before;
};

TEST_F(FigureSoundLoops, AFigureDeletedWhileItsLoopPlaysLeavesNoGroupAndItsKindMayStartAgain) {
    struct Case {
        const char* what;
        std::vector<SoundEvent> cues;
        std::vector<std::string> playing;
    };
    const Case cases[] = {
        {"infantry marching", {SoundEvent(10, 0, 0)}, {"milup4.wav"}},
        {"a battery moving", {SoundEvent(10, 16, 0)}, {"batmove.wav"}},
        // Cavalry in melee add the horse battle; a battery its smash.
        {"cavalry in melee", {SoundEvent(15, 8, 1)}, {"horsbat.wav", "shok"}},
        {"a battery in melee", {SoundEvent(15, 16, 2)}, {"batsmash.wav", "sord"}},
    };
    for (const Case& c : cases) {
        auto figure = Figure(c.cues);
        ASSERT_NE(figure->GetLoopHandle(), -1) << c.what;
        std::vector<std::string> held = Left();
        ASSERT_EQ(held.size(), c.playing.size()) << c.what;
        for (std::size_t k = 0; k < held.size(); ++k)
            EXPECT_EQ(held[k].rfind(c.playing[k], 0), 0u) << c.what << ": " << held[k];
        EXPECT_EQ(platform::PlayingSoundBuffers(), static_cast<int>(held.size())) << c.what;
        figure.reset();
        EXPECT_EQ(Left(), std::vector<std::string>{}) << c.what << ": a group outlives its figure";
        EXPECT_EQ(platform::PlayingSoundBuffers(), 0) << c.what << ": a loop sounds on";
        // The manager's one-loop-per-kind mark went with the loop: the next figure of the kind
        // is heard.
        auto next = Figure(c.cues);
        EXPECT_NE(next->GetLoopHandle(), -1) << c.what << ": the kind stays silent";
    }
}

// "CloseGame" stops every group and frees those of the battle the manager keeps itself (the
// ambient, the splashes, the melee extras); a figure's loop goes with its figure.
TEST_F(FigureSoundLoops, ClosingTheBattleFreesTheGroupsItStarted) {
    Component sender("sender");
    sender.AttachToBus(app.get());
    Container<short> on(1);
    sender.PostNamed("AmbientSoundOn", &on);
    sender.PostNamedEvent("MinorRiverStart");
    sender.PostNamedEvent("WindStart");
    auto wading = Figure({SoundEvent(10, 0, 0), SoundEvent(13, 0, 0), SoundEvent(12, 0, 0)});
    auto fighting = Figure({SoundEvent(15, 8, 1)});
    ASSERT_EQ(Left().size(), 7u);
    sender.PostNamedEvent("AllAmbientStop");
    sender.PostNamedEvent("CloseGame");
    EXPECT_EQ(platform::PlayingSoundBuffers(), 0);
    const std::vector<std::string> figuresOwn = Left();
    ASSERT_EQ(figuresOwn.size(), 2u) << "only the two figures' loops are left";
    EXPECT_EQ(figuresOwn[0], "milup4.wav");
    EXPECT_EQ(figuresOwn[1].rfind("shoklup", 0), 0u);
    wading.reset();
    fighting.reset();
    EXPECT_EQ(Left(), std::vector<std::string>{});
    // Nothing of the closed battle comes back: Ambient Sound switched on at the menu plays no
    // river, and the next battle's splash is heard.
    Container<short> off(0);
    sender.PostNamed("AmbientSoundOn", &off);
    sender.PostNamed("AmbientSoundOn", &on);
    EXPECT_EQ(platform::PlayingSoundBuffers(), 0);
    adapter->PlaySplash();
    EXPECT_EQ(Left(), std::vector<std::string>{"splash.wav"});
}

// The landscape of a view as the figures ask it: every hex on the map, those of `hidden` behind
// the fog.
class HidingLandscape : public ViewLandscape {
public:
    Point3D HexOrigin(std::int16_t) override { return Point3D(); }
    std::int16_t IsHexHidden(std::int16_t hex) override { return hidden.count(hex) ? 1 : 0; }
    std::set<int> hidden;
};

class HidingLayer : public ViewLayer {
public:
    ViewLandscape* GetLandscape(std::int16_t) override { return &land; }
    HidingLandscape land;
};

// A saved game is opened in a run where the river plays in the group whose number a figure's
// march had in the run that saved. The figure read back holds no loop: its stop cues, and its hex
// going out of sight, leave the river playing.
TEST_F(FigureSoundLoops, AFigureLoadedFromASaveStopsNoGroupOfThisRun) {
    HidingLayer mainMap;
    VhSprite::SetViewLandscape(&mainMap, 0);
    Component sender("sender");
    sender.AttachToBus(app.get());
    Container<short> on(1);
    sender.PostNamed("AmbientSoundOn", &on);
    struct Case {
        const char* what;
        bool hide;
        std::vector<SoundEvent> cues;
    };
    const Case cases[] = {
        {"the march's stop", false, {SoundEvent(11, 0, 0)}},
        {"the melee's stop", false, {SoundEvent(16, 0, 0)}},
        {"its hex hidden", true, {SoundEvent(25, 0, 0)}},
        {"a march begun and ended", false, {SoundEvent(10, 0, 0), SoundEvent(11, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mainMap.land.hidden.clear();
        // The run that saved: a figure marching when the game was saved.
        SuperString record;
        std::int16_t savedHandle = -1;
        {
            auto marching = Figure({SoundEvent(10, 0, 0)});
            savedHandle = marching->GetLoopHandle();
            ASSERT_NE(savedHandle, -1);
            marching->Save(record);
        }
        ASSERT_EQ(Left(), std::vector<std::string>{});
        // This run: the river plays, in the group of that number.
        sender.PostNamedEvent("RiverStart");
        const std::uint16_t river = manager->AmbientGroup(VhSoundManager::River);
        ASSERT_EQ(river, static_cast<std::uint16_t>(savedHandle)) << "the river took another number";
        ASSERT_TRUE(manager->GroupAt(river) && manager->GroupAt(river)->IsPlaying());

        auto loaded = Figure({});
        loaded->Load(record);
        ASSERT_FALSE(record.Failed());
        EXPECT_EQ(loaded->GetLoopHandle(), -1);
        if (c.hide) mainMap.land.hidden.insert(loaded->GetHex());
        for (const SoundEvent& cue : c.cues) loaded->PostSoundCode(cue.code, cue.first, cue.second);
        for (std::size_t k = 0; k < c.cues.size(); ++k) loaded->Tick(static_cast<std::int32_t>(100 + k), nullptr);
        const auto riverPlays = [&] {
            manager->ServiceGroups();
            const SoundGroup* g = manager->GroupAt(river);
            return g && g->IsPlaying() && !manager->SlotDeleteWhenDone(river);
        };
        EXPECT_TRUE(riverPlays()) << "the river stopped";
        loaded.reset();
        EXPECT_TRUE(riverPlays()) << "the river stopped as the figure went";

        // The next case's river starts afresh in the same group.
        sender.PostNamedEvent("CloseGame");
        EXPECT_EQ(Left(), std::vector<std::string>{});
    }
}

} // namespace
