// The game's sound events: the bus messages and the pictures' sound codes, turned into groups.
#include "sound_fixture.h"

#include "core/events.h"
#include "game/pictures/picture_sound.h"
#include "platform/registry.h"
#include "sound/sound_preferences.h"
#include "sound/vh_sound_manager.h"

#include <cstdlib>

namespace {

// Drives a VhSoundManager in two ways and reads the outcome back from its sound groups. Named
// messages go out from a separate sender component over the application's bus, while sound codes,
// loops and figure cues are called directly or through the sprites' adapter. Both routes end in
// numbered groups, which the helpers find by wave name or by slot number, so a test can tell
// playing from merely loaded. The waves are written before the manager is made. Expectations
// follow straight after a post, so the tests rely on a message being handled before the call that
// sent it returns.
class GameSoundTest : public SoundFixture {
protected:
    // The base goes first because it provides the directory the waves are written into and the
    // application whose bus the manager and the sender join.
    void SetUp() override {
        SoundFixture::SetUp();
        // Every wave the effects ask for, each a little different and long enough to stream.
        int n = 0;
        // The ramp's starting value grows by 1000 per name, from 1000 for rally.wav to 32000 for
        // limber1.wav, the last of the 32.
        for (const char* name : {"rally.wav", "restore.wav", "river.wav", "river1.wav", "river2.wav", "waves.wav",
                                 "volt1.wav", "volt2.wav", "volt3.wav", "volt4.wav", "volt5.wav", "milup4.wav",
                                 "horslup1.wav", "splash.wav", "splasha.wav", "shoklup1.wav", "shoklup2.wav",
                                 "sordlup2.wav", "sordlup3.wav", "horsbat.wav", "batsmash.wav", "hors1.wav",
                                 "hors2.wav", "musfire1.wav", "batmove.wav", "cheer.wav", "batfire1.wav", "mushits1.wav",
                                 "bathits1.wav", "cavdis1.wav", "cavmnt1.wav", "limber1.wav"})
            WriteWave(name, Ramp(40000, 1000 * ++n));
        manager = std::make_unique<VhSoundManager>(0, 0);
        manager->AttachToBus(app.get());
        sender = std::make_unique<Component>("sender");
        sender->AttachToBus(app.get());
    }
    // Takes down in the reverse order of SetUp: the sender, then the manager, and the fixture
    // last, since both components are attached to the application it owns.
    void TearDown() override {
        sender.reset();
        manager.reset();
        SoundFixture::TearDown();
    }
    void Post(const char* name) { sender->PostNamedEvent(name); }
    // The payload lives on this function's stack, so whoever receives it must read it before
    // PostNamed returns. The handlers expect a short; another type is reported as an error.
    void Post(const char* name, short value) {
        Container<short> c(value);
        sender->PostNamed(name, &c);
    }
    // The groups that play a wave of that name now.
    int Playing(const std::string& name) {
        // Counts groups, not buffers, so two one-shots of the same wave give 2. GroupAt may yield
        // null for a slot, hence the test before the group is used.
        int n = 0;
        for (std::uint16_t i = 0; i < manager->GroupCount(); ++i)
            if (SoundGroup* g = manager->GroupAt(i); g && g->IsPlaying() && g->HasWave(WaveName(name))) ++n;
        return n;
    }
    // A wave's name as the manager builds it: the directory, a backslash, the file.
    std::string WaveName(const std::string& name) const { return dir.string() + "\\" + name; }
    // A slot without a group counts as not playing, so a number whose group may have gone can
    // still be asked about.
    bool IsPlaying(std::uint16_t group) {
        SoundGroup* g = manager->GroupAt(group);
        return g && g->IsPlaying();
    }
    std::unique_ptr<VhSoundManager> manager;
    std::unique_ptr<Component> sender;
};

// Two of the three messages share restore.wav, and no time passes between posts, so the earlier
// one is still playing when the next starts.
TEST_F(GameSoundTest, MoraleMessagesPlayOneShots) {
    const std::pair<const char*, const char*> cases[] = {
        {"RallyUnit", "rally.wav"}, {"UnitRestoreMorale", "restore.wav"}, {"LeaderGroupRestoreMorale", "restore.wav"}};
    for (auto [message, wave] : cases) {
        // Compared with the count before, not with 1: for LeaderGroupRestoreMorale it is already 1
        // from UnitRestoreMorale and must become 2.
        const int before = Playing(wave);
        Post(message);
        EXPECT_EQ(Playing(wave), before + 1) << message;
    }
    // The one-shots' numbers are not returned by a post, so their groups are found by content:
    // exactly one wave, and that wave restore.wav.
    for (std::uint16_t i = 0; i < manager->GroupCount(); ++i)
        if (SoundGroup* g = manager->GroupAt(i); g && g->WaveCount() == 1 && g->HasWave(WaveName("restore.wav"))) {
            EXPECT_TRUE(manager->SlotDeleteWhenDone(i)) << "a one-shot's group goes when it is done";
        }
}

TEST_F(GameSoundTest, AmbientWaitsForAmbientSoundToBeOn) {
    Post("RiverStart");
    // The group number is recorded when the wave is loaded, even with ambient sound off. That is
    // how switching it on later finds something to start.
    const std::uint16_t river = manager->AmbientGroup(VhSoundManager::River);
    ASSERT_NE(river, kNoSoundGroup);
    EXPECT_FALSE(IsPlaying(river)) << "loaded, not played, while ambient sound is off";
    EXPECT_EQ(manager->GroupAt(river)->VolumeClass(), VhSoundManager::AmbientClass);
    Post("AmbientSoundOn", 1);
    EXPECT_TRUE(IsPlaying(river));
    // Switching off stops the running group and also marks the class as off, which the last
    // expectation checks separately.
    Post("AmbientSoundOn", 0);
    EXPECT_FALSE(IsPlaying(river));
    EXPECT_TRUE(manager->ClassOff(VhSoundManager::AmbientClass));
}

// A replaced ambient keeps its slot, so the second start gets a new number. Code holding the old
// number sees a stopped group, not somebody else's.
TEST_F(GameSoundTest, StartingAnAmbientAgainReplacesItsGroup) {
    Post("AmbientSoundOn", 1);
    Post("OceanStart");
    const std::uint16_t first = manager->AmbientGroup(VhSoundManager::Ocean);
    Post("OceanStart");
    const std::uint16_t second = manager->AmbientGroup(VhSoundManager::Ocean);
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsPlaying(first));
    EXPECT_TRUE(manager->SlotInUse(first)) << "stopped, keeping its slot";
    EXPECT_TRUE(IsPlaying(second));
    Post("WindStart");
    Post("MinorRiverStart");
    Post("AllAmbientStop");
    EXPECT_FALSE(IsPlaying(second));
    EXPECT_FALSE(IsPlaying(manager->AmbientGroup(VhSoundManager::Wind)));
    EXPECT_FALSE(IsPlaying(manager->AmbientGroup(VhSoundManager::MinorRiver)));
    // The wind was already stopped by AllAmbientStop; stopping it once more must leave its
    // recorded group alone.
    Post("WindStop");
    EXPECT_NE(manager->AmbientGroup(VhSoundManager::Wind), kNoSoundGroup) << "a stopped ambient keeps its group";
}

TEST_F(GameSoundTest, OneMovementLoopPerKindUntilStopped) {
    // Code 10 starts a movement loop, with the kind as its second argument, and returns the group
    // that code 11 later needs to stop it.
    const std::uint16_t march = manager->PlaySoundCode(10, 0, 0);
    ASSERT_NE(march, kNoSoundGroup);
    // The same kind is still marching, so no second loop is laid over the first and no group is
    // returned.
    EXPECT_EQ(manager->PlaySoundCode(10, 0, 0), kNoSoundGroup);
    const std::uint16_t horses = manager->PlaySoundCode(10, 4, 0);
    EXPECT_NE(horses, kNoSoundGroup) << "another kind has a loop of its own";
    EXPECT_EQ(Playing("horslup1.wav"), 1);
    manager->PlaySoundCode(13, 0, 0);
    manager->PlaySoundCode(12, 0, 0);
    // The repeated code 12 must not add another loop: the count below stays at 1.
    manager->PlaySoundCode(12, 0, 0);
    EXPECT_EQ(Playing("splasha.wav"), 1) << "one splash loop per slot";
    // Here the second argument is a group number, not a kind as it was for code 10. Ending the
    // movement also ends the splash loops, which were started by codes of their own.
    manager->PlaySoundCode(11, march, 0);
    EXPECT_FALSE(IsPlaying(march));
    EXPECT_EQ(Playing("splash.wav") + Playing("splasha.wav"), 0) << "the splashes stop with the movement";
    EXPECT_NE(manager->StartMovementLoop(0), kNoSoundGroup) << "every kind may start again";
    EXPECT_EQ(manager->StartMovementLoop(17), kNoSoundGroup) << "no such kind";
}

TEST_F(GameSoundTest, OneMeleeLoopAtATimeWithAnExtraPerNewKind) {
    // The returned number is the main melee loop's. The extra loop is not reported to the caller
    // and has to be found by its wave.
    const std::uint16_t melee = manager->StartMeleeLoop(8, 1);
    ASSERT_NE(melee, kNoSoundGroup);
    // Either of the two shock waves may be chosen, so their counts are added and the sum must be
    // 1.
    EXPECT_EQ(Playing("shoklup1.wav") + Playing("shoklup2.wav"), 1);
    EXPECT_EQ(Playing("horsbat.wav"), 1) << "cavalry adds the horse battle";
    // No group comes back because a melee loop is already running, yet the call is not without
    // effect: kind 16 still adds batsmash.wav.
    EXPECT_EQ(manager->StartMeleeLoop(16, 2), kNoSoundGroup);
    EXPECT_EQ(Playing("batsmash.wav"), 1) << "a new kind still adds its extra loop";
    EXPECT_EQ(Playing("sordlup2.wav") + Playing("sordlup3.wav"), 0) << "but no second melee loop";
    EXPECT_EQ(manager->StartMeleeLoop(9, 1), kNoSoundGroup);
    EXPECT_EQ(Playing("horsbat.wav"), 1) << "the horse battle is added once";
    // The main loop's number is enough to end the extras too. The kinds are forgotten along with
    // them, so a later melee can start afresh.
    manager->StopMeleeLoop(melee);
    EXPECT_EQ(Playing("horsbat.wav") + Playing("batsmash.wav") + Playing("shoklup1.wav") + Playing("shoklup2.wav"), 0);
    EXPECT_EQ(manager->MeleeKindGroup(8), kNoSoundGroup);
    EXPECT_NE(manager->StartMeleeLoop(0, 2), kNoSoundGroup);
    EXPECT_EQ(Playing("sordlup2.wav") + Playing("sordlup3.wav"), 1) << "variant 2 fights with swords";
}

TEST_F(GameSoundTest, SoundCodesPlayTheirWaves) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {22, "horsbat.wav"}, {24, "cheer.wav"}, {25, "musfire1.wav"}, {9, "hors1.wav"}};
    for (auto [code, wave] : cases) {
        // Code 9 may pick either neigh, so both waves are counted together, before and after; the
        // other codes have one wave each.
        const int before = Playing(wave) + (code == 9 ? Playing("hors2.wav") : 0);
        manager->PlaySoundCode(code, 4, 0);
        EXPECT_EQ(Playing(wave) + (code == 9 ? Playing("hors2.wav") : 0), before + 1) << code;
    }
    // Taken after the cases above so that the calls below can be shown to take no slot at all.
    // Kind 5 differs from the kind 4 used above, which does neigh.
    const int groups = manager->GroupCount();
    manager->PlaySoundCode(9, 5, 0);
    manager->PlaySoundCode(3, 0, 0);
    manager->PlaySoundCode(40, 0, 0);
    EXPECT_EQ(manager->GroupCount(), groups) << "no neigh for kind 5, nothing for codes without a sound";
}

// The figures' cues reach the sound manager through the adapter the application gives the
// sprites; each plays its wave once (the splashes loop in their slot until stopped).
TEST_F(GameSoundTest, EveryFigureCuePlaysItsWaveThroughTheApplicationsAdapter) {
    PictureSoundAdapter<VhSoundManager> sprites(*manager);
    const struct {
        const char* cue;
        // The cues are pointers to members of the interface the sprites use, so calling them on
        // the adapter tests the whole way from the interface to the manager.
        void (PictureSoundManager::*play)();
        const char* wave;
    } cases[] = {
        {"horse battle", &PictureSoundManager::PlayHorseBattle, "horsbat.wav"},
        {"horse battle 2", &PictureSoundManager::PlayHorseBattle2, "horsbat.wav"},
        {"cheer", &PictureSoundManager::PlayCheer, "cheer.wav"},
        {"musket fire", &PictureSoundManager::PlayMusketFire, "musfire1.wav"},
        {"battery fire", &PictureSoundManager::PlayBatteryFire, "batfire1.wav"},
        {"musket hits", &PictureSoundManager::PlayMusketHits, "mushits1.wav"},
        {"battery hits", &PictureSoundManager::PlayBatteryHits, "bathits1.wav"},
        {"cavalry dismount", &PictureSoundManager::PlayCavalryDismount, "cavdis1.wav"},
        {"cavalry mount", &PictureSoundManager::PlayCavalryMount, "cavmnt1.wav"},
        {"limber", &PictureSoundManager::PlayLimber, "limber1.wav"},
        {"limber 2", &PictureSoundManager::PlayLimber2, "limber1.wav"},
        {"splash", &PictureSoundManager::PlaySplash, "splash.wav"},
        {"splash A", &PictureSoundManager::PlaySplashA, "splasha.wav"},
    };
    for (const auto& c : cases) {
        // Two cues share horsbat.wav and two share limber1.wav. Nothing has ended in between, so
        // the second of a pair must raise the count from 1 to 2.
        const int before = Playing(c.wave);
        (sprites.*c.play)();
        EXPECT_EQ(Playing(c.wave), before + 1) << c.cue;
    }
    // Both splash loops are running here, and this call must end one and leave the other.
    sprites.StopSlotSound();
    EXPECT_EQ(Playing("splash.wav"), 0) << "the splash slot ends";
    EXPECT_EQ(Playing("splasha.wav"), 1) << "the splash A slot ends only with the movement";
}

TEST_F(GameSoundTest, SoundVolumeSetsEffectsAndAmbientApart) {
    // The pair holds the effects' attenuation, then the ambient one. Ambient runs 500 lower, as
    // 10000 against 9500 shows; 509 leaves it 9, which is silence while the effects still sound.
    // Taking 500 from -32768 in 16 bits would wrap round to 32268, a loud value, which the
    // negative rows guard against.
    const std::pair<short, std::pair<std::int16_t, std::int16_t>> cases[] = {
        {10000, {0, VolumeToAttenuation(9500)}}, {509, {VolumeToAttenuation(509), -10000}}, {0, {-10000, -10000}},
        // A damaged setting (the settings keep 32 bits, the volume is their low 16): the lowest
        // value is silence for both, never the loudest for the ambient sounds.
        {-32768, {-10000, -10000}}, {-32300, {-10000, -10000}}};
    for (auto [value, expected] : cases) {
        Post("SoundVolume", value);
        EXPECT_EQ(manager->ClassAttenuation(VhSoundManager::EffectsClass), expected.first) << value;
        EXPECT_EQ(manager->ClassAttenuation(VhSoundManager::AmbientClass), expected.second) << value;
    }
    Post("SoundOn", 0);
    EXPECT_TRUE(manager->ClassOff(VhSoundManager::EffectsClass));
}

// Closing silences the buffers but deletes nothing: the march's number still names a slot in use.
// Releasing the sound object, tested next, goes further.
TEST_F(GameSoundTest, ClosingTheGameStopsEverythingAndKeepsTheGroups) {
    Post("AmbientSoundOn", 1);
    Post("RiverStart");
    const std::uint16_t march = manager->StartMovementLoop(0);
    Post("CloseGame");
    EXPECT_EQ(platform::PlayingSoundBuffers(), 0);
    EXPECT_TRUE(manager->SlotInUse(march));
}

TEST_F(GameSoundTest, ReleasingTheSoundObjectForgetsEveryGroup) {
    Post("AmbientSoundOn", 1);
    Post("RiverStart");
    manager->StartMovementLoop(0);
    Post("ReleaseDirectSound");
    EXPECT_FALSE(manager->IsSoundAvailable());
    // Counts the buffers that exist, playing or not, so stopped groups must be gone too.
    EXPECT_EQ(platform::LiveSoundBuffers(), 0);
    EXPECT_FALSE(DirectX2Wave::SoundAvailable());
    EXPECT_EQ(manager->AmbientGroup(VhSoundManager::River), kNoSoundGroup) << "no number left naming a deleted group";
    Post("InitDirectSound");
    EXPECT_TRUE(manager->IsSoundAvailable());
    // Kind 0 was looping when the sound object was released. Had the manager kept that mark, this
    // start would be turned down as a repeat.
    EXPECT_NE(manager->StartMovementLoop(0), kNoSoundGroup);
    Post("RiverStop"); // must not reach whatever group took the river's old slot
    EXPECT_EQ(platform::PlayingSoundBuffers(), 1);
}

TEST_F(GameSoundTest, WrongPayloadsAreReportedWithTheManagersName) {
    // The answer has to be waiting before the bad message is sent, because the message box comes
    // up while it is being delivered.
    platform::QueueMessageBoxAnswer(IDNO);
    Container<std::string> wrong(std::string("x"));
    sender->PostNamed("SoundVolume", &wrong);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // caption begins.
    EXPECT_EQ(platform::ShownMessageBox(0).caption.rfind("Failure in VHSMAN", 0), 0u);
}

// The preferences as the registry holds them reach the manager as the named messages.
TEST_F(GameSoundTest, PreferencesFromTheRegistryReachTheManager) {
    const std::string home = Path("home");
    std::filesystem::create_directories(home);
    const char* old = std::getenv("VARNHOLD_HOME");
    // Copied at once, because the pointer from getenv may no longer be good after the setenv
    // below.
    const std::string saved = old ? old : "";
    setenv("VARNHOLD_HOME", home.c_str(), 1);
    // Makes the registry read from the new home, so the key created next does not land in the one
    // loaded before.
    platform::ReloadRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The volume is 65636 in 32 bits, whose low 16 bits are 100. No music volume is written, so
    // that its default can be checked.
    const std::pair<const char*, DWORD> values[] = {{"Sound", 0}, {"Ambient Sound", 1}, {"Volume", 0x10000 + 100}};
    for (auto [name, value] : values)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    const SoundPreferences p = ReadSoundPreferences();
    EXPECT_EQ(p.sound, 0);
    EXPECT_EQ(p.ambient, 1);
    EXPECT_EQ(p.volume, 100) << "the low 16 bits count";
    EXPECT_EQ(p.musicVolume, 5000) << "a missing value takes its default";
    PublishSoundPreferences(*sender, p);
    EXPECT_TRUE(manager->ClassOff(VhSoundManager::EffectsClass));
    EXPECT_TRUE(manager->AmbientOn());
    // The volume arrives although the effects are switched off: on/off and attenuation are kept
    // apart, so switching on again needs no new volume.
    EXPECT_EQ(manager->ClassAttenuation(VhSoundManager::EffectsClass), -6643);
    EXPECT_EQ(manager->ClassAttenuation(VhSoundManager::MusicClass), -999);
    // A variable that was unset is removed, not set to an empty text, and the registry is read
    // again so that later tests find the state they expect.
    if (old) setenv("VARNHOLD_HOME", saved.c_str(), 1);
    else unsetenv("VARNHOLD_HOME");
    platform::ReloadRegistry();
}

} // namespace
