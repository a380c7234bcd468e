// Music: the wave groups and the CD, by mode, switched and rotated.
#include "sound_fixture.h"

#include "core/events.h"
#include "platform/window.h"
#include "sound/vh_sound_manager.h"

namespace {

// Drives a VhSoundManager through bus messages and checks which piece sounds, either from looping
// wave groups or from CD tracks. SetUp writes the waves and ten CD tracks, Make builds the manager
// for one music source, and the sender component posts the game's events to it. Results are read
// back as a four-flag vector of playing groups or as the current CD track number, where 0 means
// none. The in-game track counter is static, so SetUp resets it before each test. The tests run on
// the virtual clock, and RunSeconds pumps the application's timers as it moves on.
class MusicTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        VhSoundManager::ResetMusicCounters();
        int n = 0;
        // Each wave starts 1000 higher than the one before, so start.wav begins at sample value
        // 1000 and defeat.wav at 7000.
        for (const char* name : {"start.wav", "track1.wav", "track2.wav", "track3.wav", "track4.wav", "victory.wav", "defeat.wav"})
            WriteWave(name, Ramp(4000, 1000 * ++n));
        std::filesystem::create_directories(dir / "cd");
        for (int track = 1; track <= 10; ++track) {
            char name[32];
            std::snprintf(name, sizeof name, "cd/track%02d.wav", track);
            // 250 samples at 100 Hz make each track 2.5 seconds long, so a test can run past a
            // track's end by advancing three seconds.
            datagen::WriteFile(Path(name), datagen::PlainWave({1, 100, 16}, datagen::Pcm16(Ramp(250, track * 100))));
        }
        sender = std::make_unique<Component>("sender");
        sender->AttachToBus(app.get());
    }
    void TearDown() override {
        // Both components are attached to the application's bus, so they go before the base
        // TearDown destroys the application.
        manager.reset();
        sender.reset();
        SoundFixture::TearDown();
    }
    void Make(std::uint32_t selector, std::uint16_t offset = 0) {
        // The directory has to be set before the manager is constructed. Without it the manager
        // ends up with CD device 0.
        if (selector == 2) platform::SetCdAudioDirectory(Path("cd"));
        manager = std::make_unique<VhSoundManager>(selector, offset);
        manager->AttachToBus(app.get());
    }
    void Post(const char* name, short value) {
        // The container lives only until Post returns, and the tests check the result straight
        // after, so they rely on the message being handled within the call.
        Container<short> c(value);
        sender->PostNamed(name, &c);
    }
    bool GroupPlays(int which) {
        // A null group counts as not playing, so the Playing vector can be read whatever groups
        // exist.
        SoundGroup* g = manager->GroupAt(manager->MusicGroup(which));
        return g && g->IsPlaying();
    }
    std::vector<bool> Playing() { return {GroupPlays(0), GroupPlays(1), GroupPlays(2), GroupPlays(3)}; }
    int CdTrack() { return platform::PlayingCdTrack(manager->CdDevice()); }
    // Seconds of the application's timers, as the message loop would run them.
    void RunSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            Advance(1000);
            while (platform::PendingMessageCount() > 0 || app->TimerSlotsInUse() > 0) {
                MSG msg;
                // An active timer slot keeps the loop condition true even when nothing is due. The
                // peek leaves the message in the queue and ends this second's pumping once none is
                // ready.
                if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
                app->PumpMessage();
            }
        }
    }
    std::unique_ptr<VhSoundManager> manager;
    std::unique_ptr<Component> sender;
};

TEST_F(MusicTest, WaveMusicFollowsTheGame) {
    Make(0);
    // The indexes 0 to 3 used here are also the positions in the vector that Playing returns.
    for (int which = 0; which < 4; ++which) {
        SoundGroup* g = manager->GroupAt(manager->MusicGroup(which));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->VolumeClass(), VhSoundManager::MusicClass);
    }
    EXPECT_EQ(manager->GroupAt(manager->MusicGroup(1))->WaveCount(), 4);
    EXPECT_EQ(manager->GroupAt(manager->MusicGroup(1))->BufferBytes(), DirectX2Wave::kLargeStreamBytes)
        << "the tracks loop, so they stream through a large buffer";
    manager->SetMusicMode(VhSoundManager::StartMusicMode);
    manager->StartMusic();
    EXPECT_EQ(Playing(), (std::vector<bool>{true, false, false, false}));
    sender->PostEvent(BEGIN_GAME);
    EXPECT_EQ(manager->GetMusicMode(), VhSoundManager::InGameMusic);
    EXPECT_EQ(Playing(), (std::vector<bool>{false, true, false, false}));
    // Value 0 selects group 3 and value 1 selects group 2. Comparing the whole vector also proves
    // that the previous piece was stopped.
    Post("EndGameMusic", 0);
    EXPECT_EQ(Playing(), (std::vector<bool>{false, false, false, true}));
    Post("EndGameMusic", 1);
    EXPECT_EQ(Playing(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(MusicTest, ToggleMusicRestartsThePieceOfTheMode) {
    Make(0);
    sender->PostEvent(BEGIN_GAME);
    platform::StartAudioCapture();
    Post("ToggleMusic", 1);
    EXPECT_TRUE(GroupPlays(1)) << "the value it already has changes nothing";
    Post("ToggleMusic", 0);
    EXPECT_EQ(Playing(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(manager->ClassOff(VhSoundManager::MusicClass));
    EXPECT_FALSE(manager->MusicPlaying());
    Post("ToggleMusic", 1);
    EXPECT_TRUE(GroupPlays(1));
    EXPECT_EQ(manager->GroupAt(manager->MusicGroup(1))->PlayPosition(), 0u) << "from the beginning";
    Post("MusicVolume", 5000);
    // Attenuation is in hundredths of a decibel, and halving the volume value costs about 1000 of
    // them: 5000 of 10000 gives -999.
    EXPECT_EQ(manager->ClassAttenuation(VhSoundManager::MusicClass), -999);
}

TEST_F(MusicTest, NoCdDisablesAllMusic) {
    Make(0);
    ContainerBase* state = sender->SendNamedEvent("MusicState");
    // Starting at -1, a value the test never expects, shows whether the extraction really wrote
    // something.
    short enabled = -1;
    EXPECT_TRUE(ExtractData(state, enabled));
    EXPECT_EQ(enabled, 1);
    // The reply container belongs to the caller, so each one is deleted before the pointer is used
    // again.
    delete state;
    // This manager plays waves, yet the notice still turns its music off, and the later BEGIN_GAME
    // must not bring it back.
    sender->PostNamedEvent("CDNotPresent");
    state = sender->SendNamedEvent("MusicState");
    EXPECT_TRUE(ExtractData(state, enabled));
    EXPECT_EQ(enabled, 0);
    delete state;
    sender->PostEvent(BEGIN_GAME);
    EXPECT_EQ(Playing(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(MusicTest, CdTracksByModeWithTheOffset) {
    // The offset shifts the track numbers: the first in-game track is 3 without an offset and 4
    // with an offset of 1.
    Make(2, 1);
    ASSERT_NE(manager->CdDevice(), 0u);
    EXPECT_EQ(manager->MusicGroup(0), kNoSoundGroup) << "no wave music with the CD";
    manager->SetMusicMode(VhSoundManager::StartMusicMode);
    manager->StartMusic();
    EXPECT_EQ(CdTrack(), 3);
    sender->PostEvent(BEGIN_GAME);
    EXPECT_EQ(CdTrack(), 4);
    EXPECT_EQ(VhSoundManager::InGameTrackCounter(), 4);
    Post("ToggleMusic", 0);
    EXPECT_EQ(CdTrack(), 0);
    // Unlike wave music, which restarts the same piece, switching CD music back on moves to the
    // next in-game track, here from 4 to 5.
    Post("ToggleMusic", 1);
    EXPECT_EQ(CdTrack(), 5) << "the next in-game track";
    Post("EndGameMusic", 1);
    EXPECT_EQ(CdTrack(), 10);
    Post("EndGameMusic", 0);
    EXPECT_EQ(CdTrack(), 9);
}

TEST_F(MusicTest, TheInGameCounterWrapsAndOutlivesTheManager) {
    Make(2);
    manager->SetMusicMode(VhSoundManager::InGameMusic);
    std::vector<int> tracks;
    // Five tracks, 3 to 7, take turns, so the sixth call has to come back to 3.
    for (int i = 0; i < 6; ++i) {
        manager->PlayInGameMusic();
        tracks.push_back(CdTrack());
    }
    EXPECT_EQ(tracks, (std::vector<int>{3, 4, 5, 6, 7, 3}));
    manager.reset();
    // The first manager stopped at track 3 after wrapping, so a fresh one continues with 4.
    Make(2);
    sender->PostEvent(BEGIN_GAME);
    EXPECT_EQ(CdTrack(), 4) << "the counter is the program's, not the game's";
}

// A track that ends by itself starts a minute's pause, then the next track; a notice of a stopped
// or replaced track starts nothing.
TEST_F(MusicTest, TheNextCdTrackFollowsAMinuteAfterTheEnd) {
    Make(2);
    sender->PostEvent(BEGIN_GAME);
    ASSERT_EQ(CdTrack(), 3);
    Container<long> aborted(static_cast<long>(MCI_NOTIFY_ABORTED));
    sender->PostNamed("MCINotify", &aborted);
    EXPECT_FALSE(manager->PauseTimerRunning());
    // The track lasts 2.5 seconds, so three seconds carry the clock past its end, and the mixer is
    // then run so that the end is noticed.
    Advance(3000);
    platform::MixAudio();
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE));
    EXPECT_EQ(msg.wParam, MCI_NOTIFY_SUCCESSFUL);
    // The main frame relays the notice's code as a short.
    Container<short> code(static_cast<short>(msg.wParam));
    // The same notice is sent twice, and the second must not take another timer slot or restart
    // the count.
    sender->PostNamed("MCINotify", &code);
    sender->PostNamed("MCINotify", &code);
    EXPECT_TRUE(manager->PauseTimerRunning());
    EXPECT_EQ(app->TimerSlotsInUse(), 1) << "one pause, however many notices";
    // After 60 seconds the CD is still silent. The next track starts in the 61st.
    RunSeconds(60);
    EXPECT_EQ(CdTrack(), 0);
    RunSeconds(1);
    EXPECT_EQ(CdTrack(), 4);
    EXPECT_FALSE(manager->PauseTimerRunning());
    EXPECT_EQ(app->TimerSlotsInUse(), 0);
}

// A battle closed during the minute between two tracks takes its pause with it: no track starts
// a minute on over whatever the program plays then.
TEST_F(MusicTest, ClosingTheGameEndsThePauseBetweenTracks) {
    Make(2);
    sender->PostEvent(BEGIN_GAME);
    ASSERT_EQ(CdTrack(), 3);
    // The code travels as a long here and as a short in the test before, and either one starts the
    // pause.
    Container<long> ended(static_cast<long>(MCI_NOTIFY_SUCCESSFUL));
    sender->PostNamed("MCINotify", &ended);
    ASSERT_TRUE(manager->PauseTimerRunning());
    // Half the pause has passed, so the tick counter is under way and the zero checked below shows
    // that closing resets it.
    RunSeconds(30);
    sender->PostNamedEvent("CloseGame");
    EXPECT_FALSE(manager->PauseTimerRunning());
    EXPECT_EQ(app->TimerSlotsInUse(), 0);
    EXPECT_EQ(VhSoundManager::NotifyTickCounter(), 0);
    RunSeconds(61);
    EXPECT_EQ(CdTrack(), 0) << "the closed battle's next track started";
}

TEST_F(MusicTest, CdMusicVolumeGoesToTheAuxiliaryDevice) {
    Make(2);
    Post("MusicVolume", 1000);
    DWORD volume = 0;
    ASSERT_EQ(auxGetVolume(0, &volume), MMSYSERR_NOERROR);
    // 1000 of 10000 is a tenth of 65535, cut to 6553. The low word holds the left channel and the
    // high word the right.
    EXPECT_EQ(volume, 6553u | 6553u << 16);
    Post("MusicVolume", 10000);
    auxGetVolume(0, &volume);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
}

TEST_F(MusicTest, WithoutACdTheDeviceStaysUnsetAndNothingIsShown) {
    // Built by hand because Make would supply a CD directory for this selector.
    manager = std::make_unique<VhSoundManager>(2, 0);
    manager->AttachToBus(app.get());
    EXPECT_EQ(manager->CdDevice(), 0u);
    sender->PostEvent(BEGIN_GAME);
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
}

} // namespace
