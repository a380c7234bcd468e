// SDL audio as the real backend's sound output: what the mixer renders reaches the device. SDL's
// disk driver stands in for a sound card and writes every sample it is given to a file, so the
// test hears what a person would: a buffer playing a tone must come out as that tone, and a
// buffer playing silence as silence.
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/sdl/sdl_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr DWORD kRate = 22050;

// Plays a second of the mono 16-bit samples round and round through SDL's disk driver until the
// device has taken half a second, and gives back what it wrote (interleaved stereo).
std::vector<std::int16_t> PlayThroughTheDevice(const std::vector<std::int16_t>& second, const std::string& file) {
    std::filesystem::remove(file);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    platform::UseRealClock();
    platform::SetMixerRate(kRate);
    EXPECT_TRUE(platform::sdl::StartAudio()) << "SDL's disk audio driver should open";
    if (!platform::sdl::AudioRunning()) return {};
    IDirectSound* ds = nullptr;
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    PCMWAVEFORMAT f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.wBitsPerSample = 16;
    f.nSamplesPerSec = kRate;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = kRate * 2;
    DSBUFFERDESC d;
    d.dwSize = 20;
    d.dwBufferBytes = static_cast<DWORD>(second.size() * 2);
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
    std::copy(second.begin(), second.end(), static_cast<std::int16_t*>(part1));
    b->Unlock(part1, bytes1, part2, bytes2);
    b->Play(0, 0, DSBPLAY_LOOPING);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && platform::sdl::FramesPlayed() < kRate / 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(platform::sdl::FramesPlayed(), kRate / 2u);
    b->Stop();
    b->Release();
    ds->Release();
    platform::sdl::StopAudio();
    EXPECT_FALSE(platform::sdl::AudioRunning());
    platform::UseVirtualClock(0);

    // The driver wrote the device's format, which is the one asked for: 16-bit stereo.
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vh-sdl-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string directory;
};

TEST_F(SdlAudio, ATonePlayedIsWhatTheDeviceWritesAndSilenceStaysSilent) {
    // A square wave of 441 Hz (25 samples high, 25 low) at a quarter of full scale.
    std::vector<std::int16_t> tone(kRate);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 25) % 2 ? -8000 : 8000;
    const std::vector<std::int16_t> heard = PlayThroughTheDevice(tone, directory + "/tone.raw");
    ASSERT_GE(heard.size(), kRate / 2u * 2) << "the device wrote half a second or more";
    int loud = 0, sideBySide = 0;
    std::int16_t peak = 0;
    for (std::size_t i = 0; i + 1 < heard.size(); i += 2) {
        peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(heard[i])));
        if (std::abs(heard[i]) >= 7000) ++loud;
        if (heard[i] == heard[i + 1]) ++sideBySide;
    }
    // Played at full volume and centred: the tone's own level, the same on both channels, for
    // most of what was written (the device may start with a moment of silence).
    EXPECT_LE(peak, 8001);
    EXPECT_GE(loud * 2, static_cast<int>(heard.size() / 2)) << loud << " loud frames of " << heard.size() / 2;
    EXPECT_EQ(sideBySide, static_cast<int>(heard.size() / 2));

    const std::vector<std::int16_t> quiet = PlayThroughTheDevice(std::vector<std::int16_t>(kRate, 0), directory + "/quiet.raw");
    ASSERT_GE(quiet.size(), kRate / 2u * 2);
    EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](std::int16_t s) { return s == 0; }));
}

} // namespace
