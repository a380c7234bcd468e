// The platform's mixer and sound buffers: what is heard, sample by sample, on the virtual clock.
#include "sound_fixture.h"
#include "tests/support/full_disk.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Checks the mixer behind the DirectSound interface by computing what each output frame should be
// and comparing it with the captured audio. Make creates a buffer and remembers it for release,
// Fill writes its samples, and Advance moves the virtual clock, which makes the mixer render.
// Captured output is interleaved stereo at the mixer's rate of 11025 Hz, so one millisecond gives
// 11 frames or 22 samples. Further tests cover locking, refused formats, writing the capture to
// disk and jumps of the clock. Base SetUp must run first, since it turns the sound device on and
// sets the rate.
class MixerTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    }
    void TearDown() override {
        // Buffers are released before the sound object that made them. A test that releases a
        // buffer itself must take it off this list first.
        for (IDirectSoundBuffer* b : buffers) b->Release();
        ds->Release();
        SoundFixture::TearDown();
    }
    IDirectSoundBuffer* Make(PCMWAVEFORMAT f, DWORD bytes) {
        DSBUFFERDESC d;
        // The record size is given as 20 and not by sizeof, because the implementation checks it:
        // a size of 24 is refused further down.
        d.dwSize = 20;
        d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (b) buffers.push_back(b);
        return b;
    }
    static PCMWAVEFORMAT Format(WORD channels, WORD bits, DWORD rate = kRate) {
        PCMWAVEFORMAT f;
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = channels;
        f.wBitsPerSample = bits;
        f.nSamplesPerSec = rate;
        // The derived fields must agree with the others or the buffer is refused. For 16-bit
        // stereo at 11025 Hz a block is 2 * 16 / 8 = 4 bytes, which gives 44100 bytes a second.
        f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        f.nAvgBytesPerSec = rate * f.nBlockAlign;
        return f;
    }
    static void Fill(IDirectSoundBuffer* b, const void* data, DWORD n) {
        void* p1;
        DWORD n1;
        void* p2;
        DWORD n2;
        // A lock from offset 0 for no more than the buffer's size cannot wrap, so the first part
        // holds all n bytes and the second can be ignored. A failed assertion here leaves Fill
        // only, and the calling test goes on.
        ASSERT_EQ(b->Lock(0, n, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, data, n1);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    IDirectSound* ds = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;
};

// Two buffers, one 16-bit stereo at full volume, one 8-bit mono attenuated and panned right:
// every output frame is the sum of what each contributes.
TEST_F(MixerTest, MixesTwoBuffersSampleBySample) {
    const std::int16_t stereo[8] = {100, -100, 200, -200, 300, -300, 400, -400};
    // 8-bit samples are unsigned around 128. Scaled by 256 to 16 bits, these contribute 2560,
    // -5120, 7680 and 0.
    const std::uint8_t mono[4] = {128 + 10, 128 - 20, 128 + 30, 128};
    IDirectSoundBuffer* a = Make(Format(2, 16), sizeof stereo);
    IDirectSoundBuffer* b = Make(Format(1, 8), sizeof mono);
    Fill(a, stereo, sizeof stereo);
    Fill(b, mono, sizeof mono);
    // Volume and pan are in hundredths of a decibel. -600 roughly halves the buffer on both sides,
    // and a pan of 300 takes a further 3 dB off the left while leaving the right alone.
    ASSERT_EQ(b->SetVolume(-600), DS_OK);
    ASSERT_EQ(b->SetPan(300), DS_OK);
    platform::StartAudioCapture();
    a->Play(0, 0, 0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    Advance(1); // 11 frames at 11025 Hz
    const auto out = platform::CapturedAudio();
    ASSERT_EQ(out.size(), 22u);
    const double gain = std::pow(10.0, -600 / 2000.0);
    const double leftPan = std::pow(10.0, -300 / 2000.0);
    for (int i = 0; i < 11; ++i) {
        const int m = (static_cast<int>(mono[i % 4]) - 128) * 256;
        // The stereo buffer is played once and gives out after four frames, while the mono one
        // goes round. In frame 1 the left is 200 - 5120 * 0.501 * 0.708, which rounds to -1617,
        // and the right is -200 - 5120 * 0.501, which rounds to -2766.
        const int l = i < 4 ? stereo[2 * i] : 0;
        const int r = i < 4 ? stereo[2 * i + 1] : 0;
        EXPECT_EQ(out[2 * i], std::lround(l + m * gain * leftPan)) << "frame " << i;
        EXPECT_EQ(out[2 * i + 1], std::lround(r + m * gain)) << "frame " << i;
    }
    // Both start at 1, so the zeros expected below can only come from the calls.
    DWORD play = 1, status = 1;
    a->GetCurrentPosition(&play, nullptr);
    a->GetStatus(&status);
    EXPECT_EQ(play, 0u) << "a buffer played once is back at its start";
    EXPECT_EQ(status, 0u);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, (11u % 4u) * 1u) << "a looping buffer goes round";
}

TEST_F(MixerTest, FrequencyAndSilenceAndClamping) {
    std::int16_t loud[5] = {30000, 30000, 30000, 30000, 30000};
    // Recorded at twice the output rate: played at its own rate it moves two frames an output frame.
    IDirectSoundBuffer* a = Make(Format(1, 16, 2 * kRate), sizeof loud);
    IDirectSoundBuffer* b = Make(Format(1, 16), sizeof loud);
    Fill(a, loud, sizeof loud);
    Fill(b, loud, sizeof loud);
    platform::StartAudioCapture();
    a->Play(0, 0, DSBPLAY_LOOPING);
    b->Play(0, 0, DSBPLAY_LOOPING);
    DWORD before = 0, after = 0;
    Advance(1); // 11 output frames
    a->GetCurrentPosition(&after, nullptr);
    // 11 output frames use up 22 source frames. In a buffer of five that leaves the position at
    // frame 2, which is byte 4.
    EXPECT_EQ(after, (22u % 5u) * 2u);
    // Both buffers hold 30000, so the plain sum of 60000 would not fit in 16 bits.
    EXPECT_EQ(platform::CapturedAudio()[0], 32767) << "the sum is clamped, not wrapped";
    b->SetVolume(DSBVOLUME_MIN);
    a->SetFrequency(kRate);
    platform::StartAudioCapture();
    a->GetCurrentPosition(&before, nullptr);
    Advance(2); // 22 output frames, now one source frame each
    a->GetCurrentPosition(&after, nullptr);
    // Adding the buffer's 10 bytes before the modulo keeps the unsigned difference right if the
    // position has wrapped. 22 frames at one source frame each move it on by two frames, or 4
    // bytes.
    EXPECT_EQ((after + 10 - before) % 10, (22u % 5u) * 2u);
    EXPECT_EQ(platform::CapturedAudio()[0], 30000) << "a silenced buffer adds nothing";
    // Each value lies just outside or far below its range: DirectSound volume goes no higher than
    // 0, pan runs from -10000 to 10000, and 7 Hz is under the lowest frequency.
    EXPECT_EQ(a->SetFrequency(7), DSERR_INVALIDPARAM);
    EXPECT_EQ(a->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(a->SetPan(-10001), DSERR_INVALIDPARAM);
}

TEST_F(MixerTest, ABufferReleasedWhilePlayingLeavesTheMix) {
    std::int16_t data[64];
    for (int i = 0; i < 64; ++i) data[i] = 1000;
    IDirectSoundBuffer* a = Make(Format(1, 16), sizeof data);
    Fill(a, data, sizeof data);
    a->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(platform::PlayingSoundBuffers(), 1);
    // The test gives up the only reference itself, so the list is emptied to keep TearDown from
    // releasing the buffer again.
    buffers.clear();
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(platform::LiveSoundBuffers(), 0);
    platform::StartAudioCapture();
    Advance(10);
    const auto out = platform::CapturedAudio();
    // The capture must hold frames, or the check for silence would pass without looking at
    // anything.
    ASSERT_FALSE(out.empty());
    for (std::int16_t s : out) ASSERT_EQ(s, 0);
}

TEST_F(MixerTest, LockGivesTwoPartsWhenTheRegionWraps) {
    IDirectSoundBuffer* a = Make(Format(1, 16), 100);
    void* p1;
    DWORD n1;
    void* p2;
    DWORD n2;
    // 40 bytes from offset 80 of a 100-byte buffer split into 20 up to the end and 20 from the
    // start. The second part therefore begins 80 bytes before the first.
    ASSERT_EQ(a->Lock(80, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 20u);
    EXPECT_EQ(n2, 20u);
    EXPECT_EQ(static_cast<std::uint8_t*>(p1) - static_cast<std::uint8_t*>(p2), 80);
    a->Unlock(p1, n1, p2, n2);
    // An offset equal to the size is already outside, a length may not exceed the buffer, and an
    // empty lock is refused too.
    EXPECT_EQ(a->Lock(100, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(a->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(a->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(MixerTest, RefusesBuffersItCannotPlay) {
    struct Case {
        const char* what;
        PCMWAVEFORMAT format;
        DWORD bytes;
        DWORD size;
    };
    // Each case starts from a consistent format and spoils one thing. The 99 and 96 bytes used for
    // the 24-bit and three-channel cases are whole numbers of blocks, so the format alone is the
    // reason for refusal.
    PCMWAVEFORMAT zeroRate = Format(1, 16);
    zeroRate.nSamplesPerSec = 0;
    zeroRate.nAvgBytesPerSec = 0;
    PCMWAVEFORMAT badAlign = Format(2, 16);
    badAlign.nBlockAlign = 2;
    PCMWAVEFORMAT badRate = Format(1, 16);
    badRate.nAvgBytesPerSec = 12345;
    PCMWAVEFORMAT notPcm = Format(1, 16);
    notPcm.wFormatTag = 3;
    const Case cases[] = {
        {"zero rate", zeroRate, 100, 20},  {"block size", badAlign, 100, 20},
        {"byte rate", badRate, 100, 20},   {"not PCM", notPcm, 100, 20},
        {"24-bit", Format(1, 24), 99, 20}, {"three channels", Format(3, 16), 96, 20},
        {"no bytes", Format(1, 16), 0, 20}, {"record size", Format(1, 16), 100, 24},
    };
    for (const Case& c : cases) {
        PCMWAVEFORMAT f = c.format;
        DSBUFFERDESC d;
        d.dwSize = c.size;
        d.dwBufferBytes = c.bytes;
        d.lpwfxFormat = &f;
        // The pointer starts as a non-null dummy so that the test can see a failed call set it to
        // null.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM) << c.what;
        EXPECT_EQ(b, nullptr) << c.what;
    }
}

TEST_F(MixerTest, NoDeviceNoSoundObject) {
    platform::SetSoundDevice(false);
    IDirectSound* none = reinterpret_cast<IDirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(nullptr, &none, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(none, nullptr);
    platform::SetSoundDevice(true);
}

TEST_F(MixerTest, TheCaptureIsWrittenAsAWaveThatReadsBack) {
    std::int16_t data[4] = {5, 6, 7, 8};
    IDirectSoundBuffer* a = Make(Format(1, 16), sizeof data);
    Fill(a, data, sizeof data);
    platform::StartAudioCapture();
    a->Play(0, 0, 0);
    Advance(1);
    ASSERT_TRUE(platform::WriteCapturedWav(Path("capture.wav")));
    PCMWAVEFORMAT f;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(platform::ReadWave(Path("capture.wav"), f, bytes), 0u);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, kRate);
    // One millisecond gives 11 stereo frames of 4 bytes each, although the buffer is mono.
    ASSERT_EQ(bytes.size(), 11u * 4);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 5);
    // Byte 12 is the left sample of frame 3, the last one in the buffer, and byte 16 belongs to
    // frame 4, which is already silence.
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 8);
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 0);
    // A capture that cannot be written whole says so with the system's reason: a short one on a
    // full disk (a buffer would hold all of it until the close), and one whose directory is gone.
    std::string error;
    EXPECT_FALSE(platform::WriteCapturedWav("/dev/full", &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_FALSE(platform::WriteCapturedWav(Path("none") + "/capture.wav", &error));
    EXPECT_EQ(error, "No such file or directory");
}

// A capture the disk cannot take whole leaves the file that was there as it was, and nothing of
// itself: neither a short capture nor its file aside.
TEST_F(MixerTest, ACaptureOnAFullDiskLeavesTheOldFileWholeAndNothingOfItself) {
    const std::string dir = Path("full");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/capture.wav", std::ios::binary) << "the last run's capture";
    testsupport::FullDisk disk(dir, "64k");
    // Where the full disk cannot be set up, the test is skipped with the reason instead of
    // failing.
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    // More than the room a full disk has left in its pages.
    std::vector<std::int16_t> data(40000, 3);
    IDirectSoundBuffer* a = Make(Format(1, 16), static_cast<DWORD>(data.size() * 2));
    Fill(a, data.data(), static_cast<DWORD>(data.size() * 2));
    platform::StartAudioCapture();
    a->Play(0, 0, 0);
    // Two seconds are 22050 frames of 4 bytes, so the capture needs 88200 bytes of samples, more
    // than 64k.
    Advance(2000);
    ASSERT_TRUE(disk.Fill());
    std::string error;
    EXPECT_FALSE(platform::WriteCapturedWav(dir + "/capture.wav", &error));
    EXPECT_EQ(error, "No space left on device");
    std::ifstream in(dir + "/capture.wav", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the last run's capture");
    std::vector<std::string> left;
    // The file named filler is left out of the list, so an unfinished capture under another name
    // would show up here.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "filler") left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"capture.wav"});
}

} // namespace

namespace {

TEST_F(MixerTest, AClockJumpIsNotPlayedOut) {
    std::int16_t data[4] = {9, 9, 9, 9};
    IDirectSoundBuffer* a = Make(Format(1, 16), sizeof data);
    Fill(a, data, sizeof data);
    a->Play(0, 0, DSBPLAY_LOOPING);
    platform::StartAudioCapture();
    // The clock was at 1000, so in unsigned 32-bit arithmetic the step to 500 looks like
    // 4294966796 ms. The mixer has to drop that gap and take 500 as its new starting point.
    platform::SetClock(500); // backwards: to the mixer, four billion milliseconds ahead
    platform::MixAudio();
    EXPECT_TRUE(platform::CapturedAudio().empty());
    Advance(1);
    EXPECT_EQ(platform::CapturedAudio().size(), 22u) << "and it goes on from the new time";
}

} // namespace
