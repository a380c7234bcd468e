/*
 * Turns bus messages and numeric sound codes into wave groups held by the base sound manager.
 * Connect binds the message names to small handlers that check the receiver, and the payload where
 * one is used, before calling a method. A typical method allocates a group, adds waves, sets
 * looping and plays it, then either keeps the number in a slot or returns it to the caller. Slots
 * and started marks keep repeated cues from stacking loops. A kept number must be forgotten when
 * its group is deleted, because the table slot can be used again.
 */
#include "sound/vh_sound_manager.h"

#include "core/events.h"
#include "sound/sound_random.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "VHSMAN";

// The row is the unit kind and the column a random draw from 0 to 3. Repeated names weight the
// draw: in row 5, columns 0 and 3 both give eleflup1.wav, so it is picked about half the time. A
// new kind needs a row here and a larger kUnitKinds.
const std::array<std::array<const char*, 4>, VhSoundManager::kUnitKinds> kMovementWaves{{
    {"milup4.wav", "milup4.wav", "milup4.wav", "milup4.wav"},
    {"milup4.wav", "milup4.wav", "milup4.wav", "milup4.wav"},
    {"milup4.wav", "milup4.wav", "milup4.wav", "milup4.wav"},
    {"milup4.wav", "milup4.wav", "milup4.wav", "milup4.wav"},
    {"horslup1.wav", "horslup1.wav", "horslup1.wav", "horslup1.wav"},
    {"eleflup1.wav", "eleflup2.wav", "eleflup3.wav", "eleflup1.wav"},
    {"charlup1.wav", "charlup1.wav", "charlup1.wav", "charlup1.wav"},
    {"charlup1.wav", "charlup1.wav", "charlup1.wav", "charlup1.wav"},
    {"cavlup1.wav", "cavlup1.wav", "cavlup1.wav", "cavlup1.wav"},
    {"hcav1.wav", "hcav2.wav", "hcav3.wav", "hcav1.wav"},
    {"hcav1.wav", "hcav2.wav", "hcav3.wav", "hcav1.wav"},
    {"hcav1.wav", "hcav2.wav", "hcav3.wav", "hcav1.wav"},
    {"hcav1.wav", "hcav2.wav", "hcav3.wav", "hcav1.wav"},
    {"eleflup1.wav", "eleflup2.wav", "eleflup3.wav", "eleflup1.wav"},
    {"swup4.wav", "swup4.wav", "swup4.wav", "swup4.wav"},
    {"milup4.wav", "milup4.wav", "milup4.wav", "milup4.wav"},
    {"batmove.wav", "batmove.wav", "batmove.wav", "batmove.wav"},
}};

const std::vector<std::string> kRiverWaves{"river.wav", "river1.wav", "river2.wav"};
const std::vector<std::string> kWindWaves{"volt1.wav", "volt2.wav", "volt3.wav", "volt4.wav", "volt5.wav"};

// The method is a template argument, so each use is a plain function with the handler's signature
// and the check on the receiver is written once.
template <void (VhSoundManager::*Method)()>
ContainerBase* OnEvent(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) (self->*Method)();
    return nullptr;
}

template <void (VhSoundManager::*Method)(std::int16_t)>
ContainerBase* OnShort(Component* c, BusMessage, ContainerBase* p) {
    VhSoundManager* self;
    short* value;
    // The value is read only after BusArgs has accepted both the component and the payload;
    // otherwise the message has no effect.
    if (BusArgs(c, p, self, value, kSource, __LINE__)) (self->*Method)(*value);
    return nullptr;
}

template <VhSoundManager::AmbientSlot Slot>
ContainerBase* OnAmbientStop(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->AmbientStop(Slot);
    return nullptr;
}

ContainerBase* OnRally(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->PlayOneShot("rally.wav");
    return nullptr;
}

ContainerBase* OnRestore(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->PlayOneShot("restore.wav");
    return nullptr;
}

ContainerBase* OnMinorRiverStart(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->AmbientStart(VhSoundManager::MinorRiver, kRiverWaves);
    return nullptr;
}

ContainerBase* OnRiverStart(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->AmbientStart(VhSoundManager::River, kRiverWaves);
    return nullptr;
}

ContainerBase* OnOceanStart(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->AmbientStart(VhSoundManager::Ocean, {"waves.wav"});
    return nullptr;
}

ContainerBase* OnWindStart(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->AmbientStart(VhSoundManager::Wind, kWindWaves);
    return nullptr;
}

ContainerBase* OnNothing(Component* c, BusMessage, ContainerBase*) {
    VhSoundManager* self;
    BusReceiver(c, self, kSource, __LINE__);
    return nullptr;
}

ContainerBase* OnSoundOn(Component* c, BusMessage, ContainerBase* p) {
    VhSoundManager* self;
    short* on;
    if (BusArgs(c, p, self, on, kSource, __LINE__)) self->SetClassOn(VhSoundManager::EffectsClass, *on);
    return nullptr;
}

} // namespace

// Music handlers live with the music (music.cpp).
void RegisterMusicHandlers(VhSoundManager& manager, int part);

VhSoundManager::VhSoundManager(std::uint32_t musicSelector, std::uint16_t trackOffset)
    : SoundManager("Varnhold Sound Manager"), cdTrackOffset(trackOffset) {
    // The arrays start out as zeros, but 0 is a valid group number, so each must be filled with
    // kNoSoundGroup before a method tests its slots.
    meleeKindGroup.fill(kNoSoundGroup);
    ambientGroups.fill(kNoSoundGroup);
    musicGroups.fill(kNoSoundGroup);
    SetClassCount(3);
    // Selector 2 alone turns the CD on; with any other value the destructor leaves the CD device
    // untouched.
    cdInUse = musicSelector == 2 ? 1 : 0;
    OpenCDAudio();
}

VhSoundManager::~VhSoundManager() {
    DetachFromBus();
    if (cdInUse && cdDevice) {
        mciSendCommand(cdDevice, MCI_STOP, 0, 0);
        mciSendCommand(cdDevice, MCI_CLOSE, 0, 0);
        cdDevice = 0;
    }
}

void VhSoundManager::Connect() {
    RegisterNamedHandler("RallyUnit", OnRally);
    RegisterNamedHandler("UnitRestoreMorale", OnRestore);
    RegisterNamedHandler("LeaderGroupRestoreMorale", OnRestore);
    RegisterNamedHandler("MinorRiverStart", OnMinorRiverStart);
    RegisterNamedHandler("MinorRiverStop", OnAmbientStop<MinorRiver>);
    RegisterNamedHandler("RiverStart", OnRiverStart);
    RegisterNamedHandler("RiverStop", OnAmbientStop<River>);
    RegisterNamedHandler("OceanStart", OnOceanStart);
    RegisterNamedHandler("OceanStop", OnAmbientStop<Ocean>);
    RegisterNamedHandler("WindStart", OnWindStart);
    RegisterNamedHandler("WindStop", OnAmbientStop<Wind>);
    RegisterNamedHandler("AmbientStart", OnNothing);
    RegisterNamedHandler("AmbientStop", OnAmbientStop<GeneralAmbient>);
    RegisterNamedHandler("AllAmbientStop", OnEvent<&VhSoundManager::AllAmbientStop>);
    RegisterNamedHandler("AmbientSoundOn", OnShort<&VhSoundManager::SetAmbientOn>);
    RegisterNamedHandler("SoundOn", OnSoundOn);
    RegisterMusicHandlers(*this, 0);
    RegisterNamedHandler("SoundVolume", OnShort<&VhSoundManager::SetSoundVolume>);
    RegisterMusicHandlers(*this, 1);
    RegisterNamedHandler("CloseGame", OnEvent<&VhSoundManager::StopAll>);
    RegisterNamedHandler("ExitGame", OnEvent<&VhSoundManager::StopAll>);
    RegisterNamedHandler("ReleaseDirectSound", OnEvent<&VhSoundManager::ReleaseDirectSound>);
    RegisterNamedHandler("InitDirectSound", OnEvent<&VhSoundManager::InitDirectSound>);
    RegisterMusicHandlers(*this, 2);
    SoundManager::Connect();
    SetUpWaveMusic();
}

void VhSoundManager::PlayOneShot(const std::string& name) { PlayWave(name); }

// Puts all the names into one looping group with random choice and a delay between waves. The
// caller owns the returned number and has to end the group; StartMeleeLoop keeps it in
// meleeKindGroup for that purpose.
std::uint16_t VhSoundManager::StartLoopedWave(const std::vector<std::string>& names) {
    const std::uint16_t group = AllocateGroup();
    if (group == kNoSoundGroup) return kNoSoundGroup;
    for (const std::string& name : names) AddWave(WaveNameStruct{group, name, kSoundDirectory});
    Loop(LoopStruct{group, 1});
    Random(RandomStruct{group, 1});
    Delay(DelayStruct{group, 1, 100, 2000});
    PlayGroup(group);
    return group;
}

// Allocates the new group before silencing the old one, so if no group is free the old loop plays
// on. With several choices one is drawn by remainder: a draw of 7 over the five wind waves gives
// index 2, volt3.wav. A single choice uses up no random number.
void VhSoundManager::AmbientStart(AmbientSlot slot, const std::vector<std::string>& choices) {
    if (choices.empty()) return;
    const std::uint16_t group = AllocateGroup();
    if (group == kNoSoundGroup) return;
    SetGroupClass(group, AmbientClass);
    // The group it replaces keeps its table slot; it is only silenced.
    if (ambientGroups[slot] != kNoSoundGroup) Stop(ambientGroups[slot]);
    const std::string& wave = choices.size() == 1 ? choices[0] : choices[SoundRand() % choices.size()];
    AddWave(WaveNameStruct{group, wave, kSoundDirectory});
    Loop(LoopStruct{group, 1});
    // With ambient sound off the group is still built and stored, so that SetAmbientOn can play it
    // later.
    if (ambientOn) PlayGroup(group);
    ambientGroups[slot] = group;
}

// The slot keeps its number after the stop, so a later switch from off to on in SetAmbientOn plays
// the group again.
void VhSoundManager::AmbientStop(AmbientSlot slot) {
    if (ambientGroups[slot] != kNoSoundGroup) Stop(ambientGroups[slot]);
}

void VhSoundManager::AllAmbientStop() {
    for (AmbientSlot s : {MinorRiver, River, Ocean, Wind, GeneralAmbient}) AmbientStop(s);
}

// Groups are played or stopped only on a real change, so a repeated "on" does not play running
// loops again. Any nonzero value counts as on and is stored as 1. The two splash slots are left
// out because their groups are not put in the ambient class.
void VhSoundManager::SetAmbientOn(std::int16_t on) {
    if (!ambientOn && on != 0) {
        ambientOn = 1;
        for (AmbientSlot s : {MinorRiver, River, Ocean, Wind, GeneralAmbient})
            if (ambientGroups[s] != kNoSoundGroup) PlayGroup(ambientGroups[s]);
    } else if (ambientOn && on == 0) {
        ambientOn = 0;
        for (AmbientSlot s : {MinorRiver, River, Ocean, Wind, GeneralAmbient})
            if (ambientGroups[s] != kNoSoundGroup) {
                Stop(ambientGroups[s]);
                // Rewinding after the stop makes the loop begin at its start when ambient sound is
                // turned on again.
                Rewind(ambientGroups[s]);
            }
    }
    SetClassOn(AmbientClass, ambientOn);
}

// Ambient sound is set 500 below the effects: 5000 gives 4500. The subtraction is done in int, so
// -32700 gives -33200, which is held at -32768; narrowed without the limit it would become 32336.
void VhSoundManager::SetSoundVolume(std::int16_t value) {
    SetClassVolume(EffectsClass, value);
    // Reckoned wide: a damaged setting near the lowest value must not come round to the loudest.
    SetClassVolume(AmbientClass, static_cast<std::int16_t>(std::max(value - 500, -32768)));
}

// Only kinds 4 and 6 to 12 neigh; for other kinds the call does nothing and draws no random
// number.
void VhSoundManager::PlayHorseNeigh(std::uint16_t kind) {
    if (kind == 4 || (kind >= 6 && kind <= 12)) PlayOneShot(SoundRand() % 2 ? "hors2.wav" : "hors1.wav");
}

// Allows one loop per unit kind: the first caller gets the group to end later, and further callers
// get kNoSoundGroup until the marks are cleared. The mark is set before the allocation, so a kind
// that found no free group is not tried again until then either.
std::uint16_t VhSoundManager::StartMovementLoop(std::uint16_t kind) {
    if (kind >= kUnitKinds || movementKindStarted[kind]) return kNoSoundGroup;
    movementKindStarted[kind] = 1;
    const std::uint16_t group = AllocateGroup();
    if (group == kNoSoundGroup) return kNoSoundGroup;
    // For kind 9 a draw of 6 gives column 2, hcav3.wav. The kind was checked against kUnitKinds
    // above, which keeps the row index in range.
    AddWave(WaveNameStruct{group, kMovementWaves[kind][SoundRand() % 4], kSoundDirectory});
    Loop(LoopStruct{group, 1});
    PlayGroup(group);
    return group;
}

// Marks the group for deletion before stopping it, then clears the number through the reference so
// that a slot reads as free. A second call on the same slot does nothing. When a caller passes its
// own by-value parameter, only that copy is cleared, and whoever supplied the number must drop it
// too.
void VhSoundManager::StopGroupAndForget(std::uint16_t& group) {
    if (group == kNoSoundGroup) return;
    DeleteWhenDone(group);
    Stop(group);
    group = kNoSoundGroup;
}

// Clears the marks of all kinds, not just the kind of the given group, and ends both splashes.
// This happens even when group is kNoSoundGroup, which StopGroupAndForget ignores.
void VhSoundManager::StopMovementLoop(std::uint16_t group) {
    movementKindStarted.fill(0);
    StopGroupAndForget(group);
    StopGroupAndForget(ambientGroups[Splash]);
    StopGroupAndForget(ambientGroups[SplashA]);
}

// A filled slot means the splash has already been started, so repeated cues do not stack loops.
// The group is not put in the ambient class, and ambientOn is not consulted.
void VhSoundManager::PlaySplashA() {
    if (ambientGroups[SplashA] != kNoSoundGroup) return;
    const std::uint16_t group = AllocateGroup();
    if (group == kNoSoundGroup) return;
    AddWave(WaveNameStruct{group, "splasha.wav", kSoundDirectory});
    Loop(LoopStruct{group, 1});
    PlayGroup(group);
    ambientGroups[SplashA] = group;
}

void VhSoundManager::PlaySplash() {
    if (ambientGroups[Splash] != kNoSoundGroup) return;
    const std::uint16_t group = AllocateGroup();
    if (group == kNoSoundGroup) return;
    AddWave(WaveNameStruct{group, "splash.wav", kSoundDirectory});
    Loop(LoopStruct{group, 1});
    PlayGroup(group);
    ambientGroups[Splash] = group;
}

// Ends only the Splash slot; SplashA runs on until StopMovementLoop or EndBattleGroups.
void VhSoundManager::StopSlotSound() { StopGroupAndForget(ambientGroups[Splash]); }

// Runs two layers: an optional extra loop tied to the kind, and one main loop shared by all kinds.
// If kind 7 comes first, it starts horsbat.wav as its extra and the caller gets the main loop.
// Kind 9 after that is marked but adds no extra, since horseBattleAdded is set, and gets
// kNoSoundGroup because the main loop is running.
std::uint16_t VhSoundManager::StartMeleeLoop(std::uint16_t kind, std::uint16_t variant) {
    if (kind >= kUnitKinds) return kNoSoundGroup;
    if (!meleeKindStarted[kind]) {
        meleeKindStarted[kind] = 1;
        std::vector<std::string> extra;
        if (kind >= 7 && kind <= 12 && !horseBattleAdded) {
            horseBattleAdded = 1;
            extra.emplace_back("horsbat.wav");
        } else if (kind == 16 && !batterySmashAdded) {
            batterySmashAdded = 1;
            extra.emplace_back("batsmash.wav");
        }
        meleeKindGroup[kind] = extra.empty() ? kNoSoundGroup : StartLoopedWave(extra);
    }
    // An extra may just have started even though no group is returned; its number stays in
    // meleeKindGroup, where StopMeleeLoop finds it.
    if (meleeLoopRunning) return kNoSoundGroup;
    const std::uint16_t group = AllocateGroup();
    if (group == kNoSoundGroup) return kNoSoundGroup;
    const int pick = SoundRand() % 2;
    const char* wave = variant == 2 ? (pick ? "sordlup3.wav" : "sordlup2.wav") : (pick ? "shoklup2.wav" : "shoklup1.wav");
    AddWave(WaveNameStruct{group, wave, kSoundDirectory});
    Loop(LoopStruct{group, 1});
    PlayGroup(group);
    // Set only once the loop has really started, so after a failed allocation the next call of any
    // valid kind can try again.
    meleeLoopRunning = 1;
    return group;
}

// Ends the extras of every marked kind, whichever caller started them, and then the given main
// loop. Passing kNoSoundGroup still resets the whole melee state.
void VhSoundManager::StopMeleeLoop(std::uint16_t group) {
    meleeLoopRunning = horseBattleAdded = batterySmashAdded = 0;
    for (int kind = 0; kind < kUnitKinds; ++kind) {
        if (!meleeKindStarted[kind]) continue;
        StopGroupAndForget(meleeKindGroup[kind]);
        meleeKindStarted[kind] = 0;
    }
    StopGroupAndForget(group);
}

// The meaning of first depends on the code: a unit kind for 9, 10 and 15, a group number for 11
// and 16. Only 10 and 15 can return a group, which the caller hands back through 11 or 16. Unknown
// codes are ignored.
std::uint16_t VhSoundManager::PlaySoundCode(std::uint32_t code, std::uint16_t first, std::uint16_t second) {
    switch (code) {
    case 9: PlayHorseNeigh(first); break;
    case 10: return StartMovementLoop(first);
    case 11: StopMovementLoop(first); break;
    case 12: PlaySplashA(); break;
    case 13: PlaySplash(); break;
    case 14: StopSlotSound(); break;
    case 15: return StartMeleeLoop(first, second);
    case 16: StopMeleeLoop(first); break;
    case 22: PlayHorseBattle(); break;
    case 23: PlayHorseBattle2(); break;
    case 24: PlayCheer(); break;
    case 25: PlayMusketFire(); break;
    case 26: PlayBatteryFire(); break;
    case 27: PlayMusketHits(); break;
    case 28: PlayBatteryHits(); break;
    case 29: PlayCavalryDismount(); break;
    case 30: PlayCavalryMount(); break;
    case 31: PlayLimber(); break;
    case 32: PlayLimber2(); break;
    default: break;
    }
    return kNoSoundGroup;
}

void VhSoundManager::StopAll() {
    // Comes before the availability test so that a pause between CD tracks ends even when wave
    // sound is not available.
    EndMusicPause();
    if (!soundAvailable) return;
    if (musicPlaying) StopMusic();
    {
        // The lock covers only the walk over the group table and is released before
        // EndBattleGroups. std::timed_mutex is not recursive, so nothing called inside the block
        // may lock it again.
        std::lock_guard<std::timed_mutex> lock(mutex);
        for (std::uint16_t i = 0; i < groupCount; ++i)
            if (SoundGroup* g = GroupAt(i)) g->Stop();
    }
    EndBattleGroups();
}

// The music groups are not touched here, so their numbers stay valid for the next piece.
void VhSoundManager::EndBattleGroups() {
    // A closed battle's river, splashes and melee extras would otherwise keep their groups for
    // good: the slots keep their numbers, a splash never starts again while its slot is taken,
    // and turning Ambient Sound on at the main menu would play the closed battle's river. The
    // figures' own loops are theirs to end (a figure ends its loop when it is deleted).
    for (std::uint16_t& group : ambientGroups) StopGroupAndForget(group);
    for (std::uint16_t& group : meleeKindGroup) StopGroupAndForget(group);
    meleeKindStarted.fill(0);
    movementKindStarted.fill(0);
    meleeLoopRunning = horseBattleAdded = batterySmashAdded = 0;
}

// Deletes all groups, the music's included, then resets every kept number and mark.
// InitDirectSound is the way back.
void VhSoundManager::ReleaseDirectSound() {
    if (!soundAvailable) return;
    {
        std::lock_guard<std::timed_mutex> lock(mutex);
        for (std::uint16_t i = 0; i < groupCount; ++i)
            if (groups[i]) DeleteGroup(i);
        // Cleared under the same lock as the deletions, so a thread holding the lock never finds
        // sound marked available with the table half emptied.
        soundAvailable = 0;
    }
    // The numbers kept for the deleted groups would name whatever group takes their slot next.
    ambientGroups.fill(kNoSoundGroup);
    meleeKindGroup.fill(kNoSoundGroup);
    meleeKindStarted.fill(0);
    movementKindStarted.fill(0);
    musicGroups.fill(kNoSoundGroup);
    meleeLoopRunning = horseBattleAdded = batterySmashAdded = 0;
}

// Does nothing while sound is available. The probe group exists only during this call and is
// created before availability is asked. On success the music groups are built anew, because
// ReleaseDirectSound forgot them; ambient, movement and melee loops come back only with their next
// start message or cue.
void VhSoundManager::InitDirectSound() {
    if (soundAvailable) return;
    SoundGroup probe(kNoSoundGroup);
    soundAvailable = DirectX2Wave::SoundAvailable() ? 1 : 0;
    if (soundAvailable) SetUpWaveMusic();
}
