/*
 * Carries out sound requests, whether they come as bus messages or direct calls, by finding a
 * group by its slot number and passing the work on to it. The bus entries check receiver and
 * payload, then call the matching method. AllocateGroup builds a group in a shared memory pool; it
 * is then given waves and started, and ServiceGroups polls it until it stops playing and frees it
 * if it is marked. The volume class tables decide how loud a group starts. Connect must come
 * first: until it has found sound available, the group operations return at once.
 */
#include "sound/sound_manager.h"

#include "core/application.h"

#include <chrono>
#include <cmath>
#include <new>
#include <thread>

namespace {

// One pool serves every manager and WaveFile as well, so it has to outlive all groups.
MEMPOOL soundPool = nullptr;
// Managers alive: the pool goes with the last of them, not with whichever goes first.
int managersAlive = 0;
constexpr const char* kSource = "SNDMAN";

// Grows a table to hold index (steps of ten, as the tables always have).
template <class T>
void Reach(std::vector<T>& v, std::size_t index) {
    if (index < v.size()) return;
    // Rounds up to the next ten: index 9 gives 10 entries, index 10 gives 20. New entries are null
    // or zero, which AllocateGroup reads as a free slot.
    v.resize((index / 10 + 1) * 10);
}

// --- bus entries ---

ContainerBase* OnGetGroupNum(Component* c, BusMessage, ContainerBase*) {
    SoundManager* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    return self->GetGroupNum();
}

// The number travels as a signed short and is cast back, so -1 becomes 65535, which GroupAt turns
// down like any number past the table.
ContainerBase* OnGetGroup(Component* c, BusMessage, ContainerBase* p) {
    SoundManager* self;
    short* group;
    if (!BusArgs(c, p, self, group, kSource, __LINE__)) return nullptr;
    return self->GetGroup(static_cast<std::uint16_t>(*group));
}

// The method is a template argument, so each use yields a plain function that can be registered as
// a handler. The result is null because the methods return nothing.
template <class T, void (SoundManager::*Method)(const T&)>
ContainerBase* OnRecord(Component* c, BusMessage, ContainerBase* p) {
    SoundManager* self;
    T* value;
    if (!BusArgs(c, p, self, value, kSource, __LINE__)) return nullptr;
    (self->*Method)(*value);
    return nullptr;
}

template <void (SoundManager::*Method)(std::uint16_t)>
ContainerBase* OnGroup(Component* c, BusMessage, ContainerBase* p) {
    SoundManager* self;
    short* group;
    if (!BusArgs(c, p, self, group, kSource, __LINE__)) return nullptr;
    (self->*Method)(static_cast<std::uint16_t>(*group));
    return nullptr;
}

ContainerBase* OnPlayWave(Component* c, BusMessage, ContainerBase* p) {
    SoundManager* self;
    std::string* name;
    if (!BusArgs(c, p, self, name, kSource, __LINE__)) return nullptr;
    self->PlayWave(*name);
    return nullptr;
}

ContainerBase* OnAllSoundOn(Component* c, BusMessage, ContainerBase* p) {
    SoundManager* self;
    short* on;
    if (!BusArgs(c, p, self, on, kSource, __LINE__)) return nullptr;
    self->SetAllOn(*on);
    return nullptr;
}

ContainerBase* OnAllSoundVolume(Component* c, BusMessage, ContainerBase* p) {
    SoundManager* self;
    short* value;
    if (!BusArgs(c, p, self, value, kSource, __LINE__)) return nullptr;
    self->SetVolume(*value);
    return nullptr;
}

ContainerBase* OnDialogOpening(Component* c, BusMessage, ContainerBase*) {
    SoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->PauseAll();
    return nullptr;
}

ContainerBase* OnDialogClosing(Component* c, BusMessage, ContainerBase*) {
    SoundManager* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->ResumeAll();
    return nullptr;
}

} // namespace

std::int16_t VolumeToAttenuation(std::int16_t value) {
    if (value <= 0) return -10000;
    const float k1 = 14.42695f;
    const float k2 = 32.87657f;
    // Halving the volume costs about 10 dB: 10000 gives 0.05, cut to 0, and 5000 gives -999.9, cut
    // to -999.
    const double attenuation = (std::log(static_cast<double>(value)) * k1 - k2) * 100.0 - 10000.0;
    const double truncated = std::trunc(attenuation);
    // Values 1 to 9 fall below the floor (1 gives -13287), so they are raised to -10000.
    if (truncated < -10000.0) return -10000;
    // Values above 10000 would come out above 0, which no buffer takes.
    if (truncated > 0.0) return 0;
    return static_cast<std::int16_t>(truncated);
}

MEMPOOL SoundManager::SoundPool() { return soundPool; }

// Only the first manager makes the pool; later ones share it and just raise the count.
SoundManager::SoundManager(const char* name) : Component(name, "Sound Manager") {
    ++managersAlive;
    if (!soundPool) {
        soundPool = MemPoolInit(kPoolFlags);
        WaveFile::SetPool(soundPool);
    }
}

// The order matters: the groups live in the pool, so they are destroyed before it is freed, and
// WaveFile lets go of the pool before it disappears.
SoundManager::~SoundManager() {
    DetachFromBus();
    DeleteAllGroups();
    if (--managersAlive == 0 && soundPool) {
        WaveFile::SetPool(nullptr);
        MemPoolFree(soundPool);
        soundPool = nullptr;
    }
}

void SoundManager::Connect() {
    // A probe group sets the sound object up when nothing else holds it.
    SoundGroup probe(kNoSoundGroup);
    // Without sound no handler is registered. The methods test the flag too, because direct calls
    // do not pass through the handlers.
    soundAvailable = DirectX2Wave::SoundAvailable() ? 1 : 0;
    if (!soundAvailable) return;
    RegisterNamedHandler("GetGroupNum", OnGetGroupNum);
    RegisterNamedHandler("GetGroup", OnGetGroup);
    RegisterNamedHandler("AddWave", OnRecord<WaveNameStruct, &SoundManager::AddWave>);
    RegisterNamedHandler("AddListOfWaves", OnRecord<ListOfWavesStruct, &SoundManager::AddListOfWaves>);
    RegisterNamedHandler("Stop", OnGroup<&SoundManager::Stop>);
    RegisterNamedHandler("Loop", OnRecord<LoopStruct, &SoundManager::Loop>);
    RegisterNamedHandler("Random", OnRecord<RandomStruct, &SoundManager::Random>);
    RegisterNamedHandler("Delay", OnRecord<DelayStruct, &SoundManager::Delay>);
    RegisterNamedHandler("DeleteWhenDone", OnGroup<&SoundManager::DeleteWhenDone>);
    RegisterNamedHandler("PlayWave", OnPlayWave);
    RegisterNamedHandler("AllSoundOn", OnAllSoundOn);
    RegisterNamedHandler("AllSoundVolume", OnAllSoundVolume);
    RegisterNamedHandler("ModalDialogBoxOpening", OnDialogOpening);
    RegisterNamedHandler("ModalDialogBoxClosing", OnDialogClosing);
}

std::string SoundManager::WavePath(std::uint16_t kind, const std::string& name) {
    Application* app = GetApplication();
    const std::string directory = app ? app->GetDataDirectory(static_cast<std::int16_t>(kind)) : std::string();
    return directory + "\\" + name;
}

// Takes no lock itself, since callers here already hold the mutex and it is not recursive. The
// size test comes before inUse is indexed.
SoundGroup* SoundManager::GroupAt(std::uint16_t slot) const {
    if (slot >= groupCount || slot >= groups.size() || !inUse[slot]) return nullptr;
    return groups[slot];
}

// Grows both class tables together, in tens, so that one index fits both. New classes start
// switched on with attenuation 0, which is full volume.
void SoundManager::EnsureClass(std::uint16_t volumeClass) {
    if (volumeClass < classAttenuation.size()) return;
    classAttenuation.resize((volumeClass / 10 + 1) * 10, 0);
    classOff.resize(classAttenuation.size(), 0);
}

std::int16_t SoundManager::ClassAttenuation(std::uint16_t volumeClass) const {
    return volumeClass < classAttenuation.size() ? classAttenuation[volumeClass] : 0;
}

bool SoundManager::ClassOff(std::uint16_t volumeClass) const {
    return volumeClass < classOff.size() && classOff[volumeClass] != 0;
}

// Switching a class off leaves its stored attenuation alone, so the old level is there again for
// groups started after it is switched on.
std::int16_t SoundManager::ClassVolume(std::uint16_t volumeClass) const {
    return ClassOff(volumeClass) ? static_cast<std::int16_t>(DSBVOLUME_MIN) : ClassAttenuation(volumeClass);
}

// Numbers above 32767 turn negative in the short (40000 becomes -25536); the handlers cast them
// back to the same slot.
ContainerBase* SoundManager::GetGroupNum() {
    const std::uint16_t n = AllocateGroup();
    return n == kNoSoundGroup ? nullptr : new Container<short>(static_cast<short>(n));
}

std::uint16_t SoundManager::AllocateGroup() {
    if (!soundAvailable) return kNoSoundGroup;
    // Polled rather than a timed lock: the wait is short and rare, and a plain try_lock is
    // understood by every thread checker.
    std::unique_lock<std::timed_mutex> lock(mutex, std::try_to_lock);
    // A free mutex was already taken by the first try, so the loop and its sleeps run only when
    // another thread holds it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAllocationWaitMs);
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.try_lock();
    }
    if (!lock.owns_lock()) return kNoSoundGroup;
    // Starts out as an append and falls back to the lowest hole: with slots 0 to 2 and slot 1
    // deleted, slot 1 is reused and the count stays 3.
    std::uint16_t slot = groupCount;
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (!inUse[i] && !groups[i]) {
            slot = i;
            break;
        }
    // Numbers are u16 and 0xFFFF means none: the table stops one short of it.
    if (slot == kNoSoundGroup) return kNoSoundGroup;
    Reach(groups, slot);
    Reach(inUse, slot);
    Reach(deleteWhenDone, slot);
    // DeleteGroup leaves the mark set. Unless it is cleared here, a new group in a reused slot
    // could be freed by the next service pass before it has played.
    deleteWhenDone[slot] = 0;
    void* memory = soundPool ? PoolOperatorNew(sizeof(SoundGroup), 0, soundPool) : nullptr;
    // Nothing needs undoing here: the slot is still marked free and the count has not moved, so a
    // later call can take the same slot.
    if (!memory) return kNoSoundGroup;
    // Built in place in pool memory, so it must end through DeleteGroup and not through a plain
    // delete.
    groups[slot] = new (memory) SoundGroup(slot);
    inUse[slot] = 1;
    if (slot == groupCount) ++groupCount;
    return slot;
}

// The caller must hold the mutex and pass a slot within the table. The slot is emptied but not
// removed, so other groups keep their numbers.
void SoundManager::DeleteGroup(std::uint16_t slot) {
    SoundGroup* g = groups[slot];
    inUse[slot] = 0;
    groups[slot] = nullptr;
    if (!g) return;
    g->~SoundGroup();
    MemFreePtr(g);
}

// The group count stays as it is; the emptied slots can be handed out again.
void SoundManager::DeleteAllGroups() {
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (groups[i]) DeleteGroup(i);
}

int SoundManager::GroupsInUse() {
    std::lock_guard<std::timed_mutex> lock(mutex);
    int n = 0;
    for (std::uint16_t i = 0; i < groupCount; ++i) n += inUse[i] ? 1 : 0;
    return n;
}

std::vector<std::string> SoundManager::FirstWavesInUse() {
    std::lock_guard<std::timed_mutex> lock(mutex);
    std::vector<std::string> names;
    for (std::uint16_t i = 0; i < groupCount; ++i) {
        const SoundGroup* g = GroupAt(i);
        if (!g) continue;
        if (g->WaveCount() == 0) {
            names.emplace_back("-");
            continue;
        }
        const std::string& path = g->Wave(0).Name();
        // Accepts either separator: data/fx/hit.wav gives hit.wav, and a path without one is kept
        // whole.
        const std::size_t cut = path.find_last_of("\\/");
        names.push_back(cut == std::string::npos ? path : path.substr(cut + 1));
    }
    return names;
}

// An unknown number still yields a container, with a null pointer inside; the result itself is
// null only without sound. The group remains the manager's and ends when its slot is deleted.
ContainerBase* SoundManager::GetGroup(std::uint16_t group) {
    if (!soundAvailable) return nullptr;
    std::lock_guard<std::timed_mutex> lock(mutex);
    return new Container<SoundGroup*>(GroupAt(group));
}

void SoundManager::AddWave(const WaveNameStruct& wave) {
    if (!soundAvailable) return;
    // The path is built before the lock is taken, which keeps the application call outside it. A
    // wave for an unknown group is dropped silently.
    const std::string path = WavePath(wave.kind, wave.waveName);
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(wave.group)) g->AddWave(path);
}

// Must not hold the mutex here, because AddWave locks it for each wave. Other operations may
// therefore run between two waves.
void SoundManager::AddListOfWaves(const ListOfWavesStruct& waves) {
    ListIterator<std::string> it(&waves.waveNames);
    std::string name;
    while (it.Next(name)) AddWave(WaveNameStruct{waves.group, name, waves.kind});
}

void SoundManager::PlayGroup(std::uint16_t group) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    SoundGroup* g = GroupAt(group);
    if (!g) return;
    // Set before Start so that the first data are heard at the level of the group's class.
    g->SetVolume(ClassVolume(g->VolumeClass()));
    g->Start();
}

void SoundManager::Stop(std::uint16_t group) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(group)) g->Stop();
}

void SoundManager::Rewind(std::uint16_t group) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(group)) g->DirectX2Wave::Rewind();
}

void SoundManager::Loop(const LoopStruct& loop) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(loop.group)) {
        // The group's own flag steers Refill and the other belongs to the base class; they are set
        // together so that both agree.
        g->SetLoop(loop.loop);
        g->SetLoopFlag(loop.loop);
    }
}

void SoundManager::Random(const RandomStruct& random) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(random.group)) g->SetRandom(random.random);
}

void SoundManager::Delay(const DelayStruct& delay) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(delay.group)) g->SetDelay(delay.on, delay.minimum, delay.maximum);
}

// Only sets a mark. ServiceGroups frees the group on the first pass that finds it not playing, so
// a group marked before it is started may be gone before it plays.
void SoundManager::DeleteWhenDone(std::uint16_t group) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (GroupAt(group)) deleteWhenDone[group] = 1;
}

// The mark comes last because each step locks separately: a service pass between marking and
// starting would find an idle group and delete it.
void SoundManager::PlayWave(const std::string& name) {
    const std::uint16_t group = AllocateGroup();
    if (group == kNoSoundGroup) return;
    AddWave(WaveNameStruct{group, name, kSoundDirectory});
    PlayGroup(group);
    DeleteWhenDone(group);
}

void SoundManager::SetClassCount(std::uint16_t n) {
    classCount = n;
    // Zero is kept out because n - 1 would wrap to 65535 and grow the tables to that class. Stored
    // attenuations are not reset, and the tables never shrink.
    if (n > 0) EnsureClass(static_cast<std::uint16_t>(n - 1));
    for (std::uint16_t i = 0; i < n; ++i) classOff[i] = 0;
}

// Changes no volume by itself; the new class is consulted at the next PlayGroup or class-wide
// change.
void SoundManager::SetGroupClass(std::uint16_t group, std::uint16_t volumeClass) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(group)) g->SetVolumeClass(volumeClass);
}

void SoundManager::SetGroupLargeBuffer(std::uint16_t group) {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    if (SoundGroup* g = GroupAt(group)) g->SetLargeBuffer();
}

void SoundManager::SetClassVolume(std::uint16_t volumeClass, std::int16_t value) {
    if (!soundAvailable) return;
    const std::int16_t attenuation = VolumeToAttenuation(value);
    EnsureClass(volumeClass);
    // The stored value serves groups started later, while the loop below reaches those that
    // already exist.
    classAttenuation[volumeClass] = attenuation;
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (SoundGroup* g = GroupAt(i); g && g->VolumeClass() == volumeClass) g->SetVolume(attenuation);
}

// Groups of a class that is off are skipped so that they stay silent, but the new level is still
// stored for their class.
void SoundManager::SetVolume(std::int16_t value) {
    if (!soundAvailable) return;
    const std::int16_t attenuation = VolumeToAttenuation(value);
    if (classCount > 0) EnsureClass(static_cast<std::uint16_t>(classCount - 1));
    for (std::uint16_t c = 0; c < classCount; ++c) classAttenuation[c] = attenuation;
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (SoundGroup* g = GroupAt(i); g && !ClassOff(g->VolumeClass())) g->SetVolume(attenuation);
}

void SoundManager::SetClassOn(std::uint16_t volumeClass, std::int16_t on) {
    if (!soundAvailable) return;
    EnsureClass(volumeClass);
    // The table holds the opposite of the argument: on = 0 stores 1.
    classOff[volumeClass] = on == 0 ? 1 : 0;
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (SoundGroup* g = GroupAt(i); g && g->VolumeClass() == volumeClass) {
            if (on) g->FullVolume();
            else g->Silence();
        }
}

void SoundManager::SetAllOn(std::int16_t on) {
    if (!soundAvailable) return;
    if (classCount > 0) EnsureClass(static_cast<std::uint16_t>(classCount - 1));
    for (std::uint16_t c = 0; c < classCount; ++c) classOff[c] = on == 0 ? 1 : 0;
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (SoundGroup* g = GroupAt(i)) {
            if (on) g->FullVolume();
            else g->Silence();
        }
}

void SoundManager::PauseAll() {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (SoundGroup* g = GroupAt(i); g && g->IsPlaying()) g->Pause();
}

// Reaches a paused group only if IsPlaying still reports it as playing after Pause.
void SoundManager::ResumeAll() {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i)
        if (SoundGroup* g = GroupAt(i); g && g->IsPlaying()) g->Resume();
}

// Holds the mutex for the whole pass. Deleting inside the loop is fine because slots do not move.
// A finished group without the mark keeps its slot and can be started again.
void SoundManager::ServiceGroups() {
    if (!soundAvailable) return;
    std::lock_guard<std::timed_mutex> lock(mutex);
    for (std::uint16_t i = 0; i < groupCount; ++i) {
        SoundGroup* g = GroupAt(i);
        if (!g) continue;
        if (g->IsPlaying()) g->Poll();
        else if (deleteWhenDone[i]) DeleteGroup(i);
    }
}
