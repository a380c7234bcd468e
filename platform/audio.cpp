/*
 * Mixes the program's DirectSound buffers and the MCI layer's tracks into one 16-bit stereo
 * stream, in software and without a thread of its own. Both kinds of sound are a MixerVoice in the
 * shared Mixer. Time moves only when a call reaches MixLocked, which reads the clock, renders the
 * frames due since the last mix and passes them to the sink, if there is one. Calls that change
 * what is heard therefore mix first, so that the time already gone is rendered with the old state.
 * One recursive lock guards it all.
 */
#include "platform/audio.h"

#include "platform/clock.h"
#include "platform/write_aside.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// One sound being mixed: a buffer of the program or a track the MCI layer plays.
struct MixerVoice {
    PCMWAVEFORMAT format;
    // Keeps the size it had at creation; 8-bit samples are unsigned, 16-bit ones little-endian.
    std::vector<std::uint8_t> data;
    // What Lock hands out; Unlock copies it into data under the mixer's lock, so the program never
    // writes memory the mixer is reading.
    std::vector<std::uint8_t> staging;
    DWORD frames = 0;     // whole frames in data
    DWORD frame = 0;      // the next frame to play
    // Equal to frames for a whole buffer; PlayVoiceRange lowers it to play part of a track.
    DWORD endFrame = 0;   // play stops (or loops) here
    DWORD acc = 0;        // resampling remainder, in output-rate units
    bool playing = false;
    bool looping = false;
    bool program = false; // a buffer of the program, not an MCI track
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;  // 0: the format's own rate
    // Worked out by UpdateGains from volume, pan and the auxiliary volume, so that mixing a frame
    // costs one multiplication a side. A change to any of those has no effect until UpdateGains
    // runs.
    double leftGain = 1.0;
    double rightGain = 1.0;
    double auxLeft = 1.0;  // the auxiliary device volume, tracks only
    double auxRight = 1.0;
};

namespace {

// Recursive because locked calls use each other: Lock calls GetCurrentPosition, SetMixerRate calls
// ResetMixerTime and Release calls DestroyVoice.
std::recursive_mutex& MixerLock() { return platform::AudioLock(); }

constexpr DWORD kMaxCatchUpMs = 10000;

struct Mixer {
    bool devicePresent = true;
    DWORD rate = 22050;
    bool started = false;
    DWORD lastTick = 0;
    // Counted since the last reset, not per mix: the frames due are computed from this total, so
    // the fractions of a frame lost in rounding don't add up.
    std::uint64_t elapsedMs = 0;
    // Output frames accounted for since the last reset, including those skipped after a clock
    // jump.
    std::uint64_t framesRendered = 0;
    // Each voice is listed from CreateVoice until DestroyVoice, playing or not.
    std::vector<MixerVoice*> voices;
    platform::AudioSink* sink = nullptr;
    // Runs with the lock held, in the middle of a mix, when a voice that doesn't loop reaches its
    // end. Stopping a voice by a call doesn't trigger it.
    platform::VoiceEndedHook endedHook = nullptr;
    std::vector<std::int16_t> mixBlock;
};

Mixer& State() {
    static Mixer m;
    return m;
}

class CaptureSink final : public platform::AudioSink {
public:
    // The count is in stereo frames, so twice as many samples are appended.
    void Consume(const std::int16_t* frames, std::size_t count) override {
        samples.insert(samples.end(), frames, frames + count * 2);
    }
    std::vector<std::int16_t> samples;
};

CaptureSink& Capture() {
    static CaptureSink c;
    return c;
}

// Turns hundredths of a decibel into an amplitude factor: -2000 is -20 dB, 10^(-1) = 0.1, and 0
// gives 1.0.
double Decibels(LONG hundredths) { return std::pow(10.0, static_cast<double>(hundredths) / 2000.0); }

// Pan only attenuates the side it moves away from: a pan of 600 leaves the right at full gain and
// multiplies the left by Decibels(-600), about 0.5. The lowest volume and the outermost pans give
// exact silence, where the formula would leave a tiny remainder.
void UpdateGains(MixerVoice& v) {
    const double gain = v.volume <= DSBVOLUME_MIN ? 0.0 : Decibels(v.volume);
    v.leftGain = v.auxLeft * gain * (v.pan > 0 ? (v.pan >= DSBPAN_RIGHT ? 0.0 : Decibels(-v.pan)) : 1.0);
    v.rightGain = v.auxRight * gain * (v.pan < 0 ? (v.pan <= DSBPAN_LEFT ? 0.0 : Decibels(v.pan)) : 1.0);
}

// The derived fields must agree with the basic ones, since SampleAt steps by nBlockAlign and
// CreateVoice divides by it. For 16-bit stereo at 22050 Hz that means a block of 4 bytes and 88200
// bytes a second.
bool FormatUsable(const PCMWAVEFORMAT& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// Gives both sample widths the 16-bit range: an 8-bit 128 becomes 0, 0 becomes -32768 and 255
// becomes 32512. Mono ignores the channel, so the same sample goes to both sides.
int SampleAt(const MixerVoice& v, DWORD frame, int channel) {
    const std::size_t at = static_cast<std::size_t>(frame) * v.format.nBlockAlign +
                           (v.format.nChannels == 2 ? channel : 0) * (v.format.wBitsPerSample / 8);
    if (v.format.wBitsPerSample == 8) return (static_cast<int>(v.data[at]) - 128) * 256;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v.data[at] | (v.data[at + 1] << 8)));
}

// Moves a voice on by one output frame; false when it stopped at its end.
void Advance(Mixer& m, MixerVoice& v) {
    const DWORD rate = v.frequency ? v.frequency : v.format.nSamplesPerSec;
    // Resamples by repeating or skipping source frames, without interpolation. At an output rate
    // of 22050, a voice of 11025 passes the threshold every second output frame and so plays each
    // frame twice; one of 44100 goes round the loop twice and skips every other frame.
    v.acc += rate;
    while (v.acc >= m.rate) {
        v.acc -= m.rate;
        if (++v.frame < v.endFrame) continue;
        if (v.looping) {
            // The remainder in acc is kept, so the loop goes on without a shift in timing.
            v.frame = 0;
            continue;
        }
        v.playing = false;
        v.frame = 0;
        v.acc = 0;
        // Called last, when the voice is already stopped and rewound; neither this function nor
        // Render touches the voice after it.
        if (m.endedHook) m.endedHook(&v);
        return;
    }
}

// Voices advance even with no sink attached, so cursors and ends of sounds keep to the clock
// whether or not anyone listens.
void Render(Mixer& m, std::uint64_t count) {
    constexpr std::size_t kBlock = 1024;
    m.mixBlock.resize(kBlock * 2);
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kBlock));
        for (std::size_t i = 0; i < n; ++i) {
            double left = 0.0;
            double right = 0.0;
            for (std::size_t k = 0; k < m.voices.size(); ++k) {
                MixerVoice& v = *m.voices[k];
                if (!v.playing || v.frames == 0) continue;
                left += SampleAt(v, v.frame, 0) * v.leftGain;
                right += SampleAt(v, v.frame, 1) * v.rightGain;
                Advance(m, v);
            }
            // The sum is rounded and then limited: two voices at 30000 and 10000 give 32767, where
            // a plain conversion to 16 bits would wrap to a negative value.
            m.mixBlock[2 * i] = static_cast<std::int16_t>(std::clamp(std::lround(left), -32768L, 32767L));
            m.mixBlock[2 * i + 1] = static_cast<std::int16_t>(std::clamp(std::lround(right), -32768L, 32767L));
        }
        if (m.sink) m.sink->Consume(m.mixBlock.data(), n);
        count -= n;
    }
}

// Brings the mix up to the present; the caller must hold the lock. The first call after a reset
// only records the clock and renders nothing.
void MixLocked() {
    Mixer& m = State();
    const DWORD now = GetTickCount();
    if (!m.started) {
        m.started = true;
        m.lastTick = now;
    }
    // Unsigned subtraction stays right when the 32-bit tick count wraps to zero. A clock set back
    // shows up as a huge step, which the limit below catches.
    const DWORD step = static_cast<DWORD>(now - m.lastTick);
    m.elapsedMs += step;
    m.lastTick = now;
    // At 22050 Hz, 10 ms make 220 frames due and 20 ms make 441: the half frame dropped at first
    // is made good later.
    const std::uint64_t due = m.elapsedMs * m.rate / 1000;
    // A jump longer than kMaxCatchUpMs is a clock that was switched or stalled, not time that
    // passed: it is not played out (that could mean hours of samples), the mixer goes on from now.
    if (due > m.framesRendered && step <= kMaxCatchUpMs) Render(m, due - m.framesRendered);
    // Set even when the rendering was skipped, or the next mix would try to make up the whole
    // jump.
    m.framesRendered = due;
}

// Never zero, so it can be divided by.
DWORD BlockAlign(const MixerVoice& v) { return v.format.nBlockAlign ? v.format.nBlockAlign : 1; }

} // namespace

// --- buffers ---

IDirectSoundBuffer::~IDirectSoundBuffer() = default;

// Mixes first, so the cursors belong to this moment. A stopped buffer reports both at the same
// place.
HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    const MixerVoice& v = *voice_;
    const DWORD size = static_cast<DWORD>(v.data.size());
    const DWORD p = v.frame * BlockAlign(v);
    DWORD w = p;
    if (v.playing) {
        // The part right after the play cursor is on its way out already: about 15 ms.
        const DWORD lead = (v.format.nSamplesPerSec * 15 / 1000 + 1) * BlockAlign(v);
        // The lead is held to one frame less than the buffer, so in a very short buffer the write
        // cursor can't go full circle and land on or beyond the play cursor. At 22050 Hz the lead
        // is 331 frames, or 1324 bytes in 16-bit stereo.
        w = (p + std::min(lead, size - BlockAlign(v))) % size;
    }
    if (play) *play = p;
    if (write) *write = w;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                                 DWORD flags) {
    if (!part1 || !bytes1) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    // The outputs are cleared before the other checks, so a refused call leaves no stale pointers
    // with the caller.
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    // The write cursor replaces the offset passed in.
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    MixerVoice& v = *voice_;
    const DWORD size = static_cast<DWORD>(v.data.size());
    if (bytes == 0 || bytes > size || offset >= size) return DSERR_INVALIDPARAM;
    // A range past the end continues at the start: in a buffer of 1000 bytes, 300 bytes from
    // offset 900 become 100 at the end and 200 at the beginning. A caller that gave no second part
    // is refused such a range.
    const DWORD first = std::min(bytes, size - offset);
    if (first < bytes && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    // Starts from the current sound, so bytes the program locks but leaves unwritten go back
    // unchanged on Unlock.
    std::memcpy(v.staging.data(), v.data.data(), size);
    *part1 = v.staging.data() + offset;
    *bytes1 = first;
    if (first < bytes) {
        *part2 = v.staging.data();
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    // The time up to now must be rendered from the old bytes before they are replaced.
    MixLocked();
    MixerVoice& v = *voice_;
    auto* base = v.staging.data();
    const std::size_t size = v.staging.size();
    for (auto [p, n] : {std::pair{static_cast<std::uint8_t*>(part1), bytes1}, std::pair{static_cast<std::uint8_t*>(part2), bytes2}}) {
        if (!p || n == 0) continue;
        // Both parts must lie within staging, whose offsets match those in data. The length is
        // compared with the room left, rather than added to the pointer, so a huge one can't
        // overflow the test.
        if (p < base || p >= base + size || n > size - static_cast<std::size_t>(p - base)) return DSERR_INVALIDPARAM;
        std::memcpy(v.data.data() + (p - base), p, n);
    }
    return DS_OK;
}

// Starts from the current frame, so a buffer stopped earlier resumes where it was. Calling it on a
// playing buffer just sets looping anew.
HRESULT IDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
    voice_->playing = voice_->frames > 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    voice_->playing = false;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    if (position >= voice_->data.size()) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame: byte 7 with 4-byte frames is frame 1.
    voice_->frame = position / BlockAlign(*voice_);
    voice_->acc = 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(LONG volume) {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    voice_->volume = volume;
    UpdateGains(*voice_);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    *volume = voice_->volume;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetPan(LONG pan) {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    voice_->pan = pan;
    UpdateGains(*voice_);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    *pan = voice_->pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFrequency(DWORD frequency) {
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    // Zero is kept as it is and means the format's own rate; GetFrequency turns it into that rate.
    voice_->frequency = frequency;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFrequency(DWORD* frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    *frequency = voice_->frequency ? voice_->frequency : voice_->format.nSamplesPerSec;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    // A sound may have run out since the last mix, so the state is read only after catching up.
    MixLocked();
    *status = (voice_->playing ? DSBSTATUS_PLAYING : 0) | (voice_->playing && voice_->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

DWORD IDirectSoundBuffer::Release() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    if (--refs_ > 0) return refs_;
    // Lets the voice sound up to now before it leaves the mix. The lock is not a member, so the
    // guard can still release it after the object is deleted.
    MixLocked();
    platform::DestroyVoice(voice_);
    delete this;
    return 0;
}

// --- the sound object ---

// The description record's size as the program fills it in: five 32-bit fields.
constexpr DWORD kDescriptionSize = 20;

HRESULT IDirectSound::SetCooperativeLevel(HWND, DWORD level) { return level == DSSCL_NORMAL ? DS_OK : DSERR_INVALIDPARAM; }

HRESULT IDirectSound::CreateSoundBuffer(const DSBUFFERDESC* d, IDirectSoundBuffer** buffer, void* outer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer || !d || d->dwSize != kDescriptionSize || !d->lpwfxFormat) return DSERR_INVALIDPARAM;
    const PCMWAVEFORMAT& f = *d->lpwfxFormat;
    if (!FormatUsable(f) || d->dwBufferBytes < f.nBlockAlign || d->dwBufferBytes > 16u * 1024 * 1024)
        return DSERR_INVALIDPARAM;
    // A size that is not whole frames loses its tail: the cursors move in frames.
    const DWORD bytes = d->dwBufferBytes;
    // Silence is the middle of the range: 0x80 for unsigned 8-bit samples, zero for signed 16-bit
    // ones.
    std::vector<std::uint8_t> silence(bytes, f.wBitsPerSample == 8 ? 0x80 : 0);
    MixerVoice* v = platform::CreateVoice(f, std::move(silence));
    if (!v) return DSERR_OUTOFMEMORY;
    v->program = true;
    *buffer = new IDirectSoundBuffer(v);
    return DS_OK;
}

DWORD IDirectSound::Release() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
}

HRESULT DirectSoundCreate(const void*, IDirectSound** directSound, void* outer) {
    if (!directSound) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    if (!State().devicePresent) return DSERR_NODRIVER;
    *directSound = new IDirectSound;
    return DS_OK;
}

namespace platform {

void SetSoundDevice(bool present) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    // DirectSoundCreate checks this; mixing doesn't, so sounds that already exist go on.
    State().devicePresent = present;
}

bool SoundDevicePresent() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    return State().devicePresent;
}

bool SetMixerRate(DWORD samplesPerSecond) {
    if (samplesPerSecond < DSBFREQUENCY_MIN || samplesPerSecond > DSBFREQUENCY_MAX) return false;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    State().rate = samplesPerSecond;
    // The frames rendered were counted at the old rate. After 10 seconds at 22050, a switch to
    // 44100 without a reset would find 441000 frames due against 220500 rendered and play 10
    // seconds too many.
    ResetMixerTime();
    return true;
}

DWORD MixerRate() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    return State().rate;
}

void MixAudio() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
}

// Voices keep their positions; only the time base starts over, at the next mix.
void ResetMixerTime() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    Mixer& m = State();
    m.started = false;
    m.elapsedMs = 0;
    m.framesRendered = 0;
}

int LiveSoundBuffers() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    return static_cast<int>(std::count_if(State().voices.begin(), State().voices.end(),
                                          [](const MixerVoice* v) { return v->program; }));
}

int PlayingSoundBuffers() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    return static_cast<int>(std::count_if(State().voices.begin(), State().voices.end(),
                                          [](const MixerVoice* v) { return v->program && v->playing; }));
}

void SetAudioSink(AudioSink* sink) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    // Sound due up to now still goes to the old sink. The new one is kept as a plain pointer and
    // must stay alive until it is replaced.
    MixLocked();
    State().sink = sink;
}

void StartAudioCapture() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    // Cleared after the mix, which may just have added frames to a capture already running.
    Capture().samples.clear();
    State().sink = &Capture();
}

void StopAudioCapture() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    // Detaches only the capture's own sink, not one set since. The samples stay readable until the
    // next start.
    if (State().sink == &Capture()) State().sink = nullptr;
}

std::vector<std::int16_t> CapturedAudio() {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    // A copy, so the caller can read it without the lock while mixing goes on.
    return Capture().samples;
}

bool WriteCapturedWav(const std::string& path, std::string* error) {
    const std::vector<std::int16_t> samples = CapturedAudio();
    const DWORD rate = MixerRate();
    const DWORD dataBytes = static_cast<DWORD>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + static_cast<std::size_t>(dataBytes));
    auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 36 more header bytes plus the samples.
    // One second at 22050 Hz has 88200 bytes of samples, a size field of 88236 and a file of
    // 88244.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(WAVE_FORMAT_PCM);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    tag("data");
    put32(dataBytes);
    for (std::int16_t s : samples) put16(static_cast<std::uint16_t>(s));
    // A file is written aside and put in place whole, as every file the program keeps; a device
    // (or a pipe) the capture is sent to is written where it is.
    struct stat st{};
    // A path that doesn't exist yet fails stat and so counts as an ordinary file.
    const bool device = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    std::string why;
    if (device ? WriteWholeFile(path, out.data(), out.size(), why) : WriteFileAside(path, out.data(), out.size(), why))
        return true;
    if (error) *error = why;
    return false;
}

void SetVoiceEndedHook(VoiceEndedHook hook) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    State().endedHook = hook;
}

// Returns null for an unusable format. The voice starts out silent and belongs to the caller, who
// ends it with DestroyVoice. Bytes beyond the last whole frame are not counted: 10 bytes of 4-byte
// frames make 2 frames.
MixerVoice* CreateVoice(const PCMWAVEFORMAT& format, std::vector<std::uint8_t> data) {
    if (!FormatUsable(format)) return nullptr;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    auto* v = new MixerVoice;
    v->format = format;
    v->frames = static_cast<DWORD>(data.size() / format.nBlockAlign);
    v->endFrame = v->frames;
    // Must come before the move below, which takes data's contents away.
    v->staging.assign(data.size(), 0);
    v->data = std::move(data);
    UpdateGains(*v);
    State().voices.push_back(v);
    return v;
}

// The bounds are byte offsets, rounded down to frames and limited to the data: 10 to 30 with
// 4-byte frames plays frames 2 up to but not including 7. An empty or reversed range leaves the
// voice stopped, and the ended hook isn't called for it.
void PlayVoiceRange(MixerVoice* voice, DWORD from, DWORD to) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    voice->endFrame = std::min(to / BlockAlign(*voice), voice->frames);
    voice->frame = std::min(from / BlockAlign(*voice), voice->endFrame);
    voice->acc = 0;
    voice->looping = false;
    voice->playing = voice->frame < voice->endFrame;
}

void StopVoice(MixerVoice* voice) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    voice->playing = false;
}

// A local static is constructed on first use, so the lock is ready even for a caller that runs
// during static initialization.
std::recursive_mutex& AudioLock() {
    static std::recursive_mutex m;
    return m;
}

void SetVoiceGain(MixerVoice* voice, WORD left, WORD right) {
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    MixLocked();
    // Linear, unlike the buffer volume: 0 is silent, 65535 is full gain and 32768 about half.
    voice->auxLeft = left / 65535.0;
    voice->auxRight = right / 65535.0;
    UpdateGains(*voice);
}

void DestroyVoice(MixerVoice* voice) {
    if (!voice) return;
    std::lock_guard<std::recursive_mutex> g(MixerLock());
    auto& vs = State().voices;
    // Taken off the list before it is deleted, so that no later mix reaches freed memory.
    vs.erase(std::remove(vs.begin(), vs.end(), voice), vs.end());
    delete voice;
}

} // namespace platform
