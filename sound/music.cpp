// The music half of the game's sound manager: four wave groups or the audio CD.
#include "core/events.h"
#include "sound/vh_sound_manager.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "MUSIC";

// The CD track to play next, not the one playing. Like notifyTicks it belongs to the program
// rather than to a manager object, so it keeps its value until ResetMusicCounters.
std::int16_t inGameTrack = VhSoundManager::kFirstInGameTrack;
std::int16_t notifyTicks = 0;

// Indexes musicGroups and must keep the order of the file list in SetUpWaveMusic.
enum MusicGroupIndex { StartGroup = 0, TracksGroup = 1, VictoryGroup = 2, DefeatGroup = 3 };

ContainerBase* OnToggleMusic(Component* c, BusMessage, ContainerBase* p) {
    VhSoundManager* self;
    short* on;
    if (BusArgs(c, p, self, on, kSource, __LINE__)) self->SetMusicPlaying(*on);
    return nullptr;
}

ContainerBase* OnMusicVolume(Component* c, BusMessage, ContainerBase* p) {
    VhSoundManager* self;
    short* value;
    if (BusArgs(c, p, self, value, kSource, __LINE__)) self->MusicVolume(*value);
    return nullptr;
}

ContainerBase* OnBeginGame(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->BeginGameMusic();
    return nullptr;
}

ContainerBase* OnEndGameMusic(Component* c, BusMessage, ContainerBase* p) {
    VhSoundManager* self;
    short* won;
    if (BusArgs(c, p, self, won, kSource, __LINE__)) self->EndGameMusic(*won);
    return nullptr;
}

ContainerBase* OnCDNotPresent(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->CDNotPresent();
    return nullptr;
}

// The only handler here that returns an answer. It tells whether music is enabled, not whether it
// is playing.
ContainerBase* OnMusicState(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    return new Container<short>(static_cast<short>(self->MusicEnabled() ? 1 : 0));
}

// The main frame hands the notice's code on as a short, the application as a long: both are
// the same notice.
ContainerBase* OnMCINotify(Component* c, BusMessage, ContainerBase* p) {
    VhSoundManager* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    // The short is widened through an unsigned type so that its top bit is not spread over the
    // long. A payload of neither type is asserted.
    if (const long* flags = PayloadValue<long>(p)) self->MCINotify(*flags);
    else if (const short* code = PayloadValue<short>(p)) self->MCINotify(static_cast<std::uint16_t>(*code));
    else Assert(0, kBadBusData, kSource, __LINE__);
    return nullptr;
}

ContainerBase* OnNotifyTick(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->NotifyTick();
    return nullptr;
}

} // namespace

// The music messages in their places among the manager's registrations: 0 before "SoundVolume",
// 1 after it, 2 last.
void RegisterMusicHandlers(VhSoundManager& m, int part) {
    switch (part) {
    case 0:
        m.RegisterNamedHandler("ToggleMusic", OnToggleMusic);
        m.RegisterNamedHandler("MusicVolume", OnMusicVolume);
        break;
    case 1:
        m.RegisterHandler(BEGIN_GAME, OnBeginGame);
        m.RegisterNamedHandler("EndGameMusic", OnEndGameMusic);
        m.RegisterNamedHandler("CDNotPresent", OnCDNotPresent);
        m.RegisterNamedHandler("MusicState", OnMusicState);
        break;
    // Any part other than 0 and 1 lands here.
    default: m.RegisterNamedHandler("MCINotify", OnMCINotify); break;
    }
}

std::int16_t VhSoundManager::InGameTrackCounter() { return inGameTrack; }
std::int16_t VhSoundManager::NotifyTickCounter() { return notifyTicks; }
void VhSoundManager::ResetMusicCounters() {
    inGameTrack = kFirstInGameTrack;
    notifyTicks = 0;
}

// A cdDevice other than 0 means an open device that counts in track, minute, second and frame. One
// that refuses this format is closed again, because PlayCDTrack builds its positions in it.
void VhSoundManager::OpenCDAudio() {
    if (!cdInUse) return;
    MCI_OPEN_PARMSA open;
    open.lpstrDeviceType = "cdaudio";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)) != 0) return;
    cdDevice = open.wDeviceID;
    MCI_SET_PARMS set;
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    if (mciSendCommand(cdDevice, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)) != 0) {
        mciSendCommand(cdDevice, MCI_CLOSE, 0, 0);
        cdDevice = 0;
    }
}

void VhSoundManager::PlayCDTrack(std::int16_t index, std::int16_t notify) {
    if (!cdDevice) return;
    // The track number has one byte in a TMSF position.
    const DWORD track = static_cast<DWORD>(index + cdTrackOffset) & 0xFF;
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_LENGTH;
    status.dwTrack = track;
    // Here and below, a command that fails closes the device and clears cdDevice, so later calls
    // return at the first check.
    if (mciSendCommand(cdDevice, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, reinterpret_cast<DWORD_PTR>(&status)) != 0) {
        mciSendCommand(cdDevice, MCI_CLOSE, 0, 0);
        cdDevice = 0;
        return;
    }
    const auto length = static_cast<DWORD>(status.dwReturn);
    MCI_PLAY_PARMS play;
    play.dwCallback = reinterpret_cast<DWORD_PTR>(DirectX2Wave::MainWindow());
    play.dwFrom = MCI_MAKE_TMSF(track, 0, 0, 0);
    // The end is the track's own length with the frames dropped: a track of 3 minutes, 25 seconds
    // and 40 frames plays up to 3:25:00 within the same track.
    play.dwTo = MCI_MAKE_TMSF(track, MCI_MSF_MINUTE(length), MCI_MSF_SECOND(length), 0);
    // With notify set, the main window is told how the play ended, and that message drives the
    // pause between in-game tracks.
    const DWORD flags = MCI_FROM | MCI_TO | (notify ? MCI_NOTIFY : 0);
    if (mciSendCommand(cdDevice, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
        mciSendCommand(cdDevice, MCI_CLOSE, 0, 0);
        cdDevice = 0;
    }
}

void VhSoundManager::SetUpWaveMusic() {
    if (cdInUse || !musicEnabled) return;
    // TracksGroup has no entry because it takes four waves of its own below.
    const char* files[4] = {"start.wav", nullptr, "victory.wav", "defeat.wav"};
    for (int which = StartGroup; which <= DefeatGroup; ++which) {
        const std::uint16_t group = AllocateGroup();
        // When no group is left, the remaining entries of musicGroups stay as they were; StopMusic
        // passes over those that hold kNoSoundGroup.
        if (group == kNoSoundGroup) return;
        musicGroups[which] = group;
        SetGroupClass(group, MusicClass);
        SetGroupLargeBuffer(group);
        if (which == TracksGroup) {
            Loop(LoopStruct{group, 1});
            for (const char* track : {"track1.wav", "track2.wav", "track3.wav", "track4.wav"})
                AddWave(WaveNameStruct{group, track, kMusicDirectory});
        } else {
            AddWave(WaveNameStruct{group, files[which], kMusicDirectory});
        }
    }
}

void VhSoundManager::StartMusic() {
    // Set before the dispatch, because the Play functions below start nothing while it is 0.
    musicPlaying = 1;
    switch (musicMode) {
    case StartMusicMode: PlayStartMusic(); break;
    case InGameMusic: PlayInGameMusic(); break;
    case VictoryMusic:
    case DefeatMusic: PlayEndMusic(); break;
    default: break;
    }
}

// Leaves musicPlaying alone, so the Play functions can use it to silence the previous piece and
// then carry on with the next.
void VhSoundManager::StopMusic() {
    if (musicPlaying && cdInUse) {
        if (cdDevice) mciSendCommand(cdDevice, MCI_STOP, 0, 0);
    } else if (musicPlaying && musicEnabled) {
        for (std::uint16_t group : musicGroups) {
            if (group == kNoSoundGroup) continue;
            Stop(group);
            Rewind(group);
        }
    }
}

void VhSoundManager::SetMusicPlaying(std::int16_t on) {
    // Both sides are reduced to true or false, so 2 and 1 mean the same, and asking for the state
    // already in force does not restart the music.
    if (!musicEnabled || (on != 0) == (musicPlaying != 0)) return;
    if (!cdInUse) SetClassOn(MusicClass, on);
    if (on == 0) {
        // Has to run before musicPlaying is cleared, since StopMusic does nothing once it is 0.
        StopMusic();
        musicPlaying = 0;
        return;
    }
    StartMusic();
}

void VhSoundManager::MusicVolume(std::int16_t value) {
    if (!cdInUse) {
        SetClassVolume(MusicClass, value);
        return;
    }
    // Maps 0 to 10000 onto the 16-bit range of the auxiliary device: 5000 becomes 32767. The clamp
    // comes first so that a negative value cannot turn into a huge level.
    const auto level = static_cast<DWORD>(std::clamp<int>(value, 0, 10000) * 6.5535);
    const UINT devices = auxGetNumDevs();
    for (UINT i = 0; i < devices; ++i) {
        AUXCAPSA caps;
        if (auxGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        // The level goes into both halves of the word, one for each stereo channel. Each CD device
        // found is set.
        if (caps.wTechnology == AUXCAPS_CDAUDIO) auxSetVolume(i, level | level << 16);
    }
}

void VhSoundManager::PlayStartMusic() {
    // The mode decides which piece may play, so a call in another mode leaves the current music
    // running. The two functions below follow the same pattern.
    if (musicMode != StartMusicMode || !musicEnabled) return;
    StopMusic();
    if (!musicPlaying) return;
    if (cdInUse) PlayCDTrack(kStartTrack, 0);
    else PlayGroup(musicGroups[StartGroup]);
}

void VhSoundManager::PlayInGameMusic() {
    if (musicMode != InGameMusic || !musicEnabled) return;
    StopMusic();
    if (!musicPlaying) return;
    if (!cdInUse) {
        // This group was set to loop when it was made, so wave music needs neither the track
        // counter nor the notice.
        PlayGroup(musicGroups[TracksGroup]);
        return;
    }
    // The notice asked for here leads through MCINotify and NotifyTick back to this function,
    // which then plays the next track.
    PlayCDTrack(inGameTrack, 1);
    // Moves on even when the play failed, and returns to the first track after the last.
    if (++inGameTrack > kLastInGameTrack) inGameTrack = kFirstInGameTrack;
}

void VhSoundManager::PlayEndMusic() {
    if ((musicMode != VictoryMusic && musicMode != DefeatMusic) || !musicEnabled) return;
    StopMusic();
    if (!musicPlaying) return;
    // No notice is asked for, so the end of this track starts no pause and no further track.
    if (cdInUse) PlayCDTrack(musicMode == VictoryMusic ? kVictoryTrack : kDefeatTrack, 0);
    else PlayGroup(musicGroups[musicMode == VictoryMusic ? VictoryGroup : DefeatGroup]);
}

void VhSoundManager::BeginGameMusic() {
    // The mode is set first because PlayInGameMusic returns unless it matches; EndGameMusic keeps
    // the same order.
    musicMode = InGameMusic;
    PlayInGameMusic();
}

void VhSoundManager::EndGameMusic(std::int16_t won) {
    musicMode = won ? VictoryMusic : DefeatMusic;
    PlayEndMusic();
}

// Only a track that played to its end starts the pause: a stopped or replaced track also sends
// a notice, and a pause started by it would cut the next track short a minute later.
void VhSoundManager::MCINotify(long flags) {
    // The running flag keeps a second notice from adding the timer twice.
    if (flags != static_cast<long>(MCI_NOTIFY_SUCCESSFUL) || notifyTimerRunning) return;
    // If the timer cannot be added the flag stays clear, and a later notice may try again.
    if (AddTimer(OnNotifyTick, 1)) notifyTimerRunning = 1;
}

// Drops the pause without starting a track, and clears the ticks so that the next pause counts
// from zero.
void VhSoundManager::EndMusicPause() {
    if (!notifyTimerRunning) return;
    RemoveTimer(OnNotifyTick);
    notifyTimerRunning = 0;
    notifyTicks = 0;
}

void VhSoundManager::NotifyTick() {
    // The count is raised before the comparison, so the track starts on tick kNotifyPauseTicks +
    // 1.
    if (++notifyTicks <= kNotifyPauseTicks) return;
    notifyTicks = 0;
    RemoveTimer(OnNotifyTick);
    // Cleared before the play, so that the new track's own notice can start the next pause.
    notifyTimerRunning = 0;
    // Mode and musicPlaying are checked again in there, so a pause that outlasts the game or the
    // music setting starts nothing.
    PlayInGameMusic();
}
