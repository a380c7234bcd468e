// The demo's synthesised sounds: every wave the game asks for is there and plays.
#include "sound_fixture.h"

#include "tools/datagen/music_synth.h"
#include "tools/datagen/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace {

using DemoSoundsTest = SoundFixture;

TEST_F(DemoSoundsTest, EveryWaveTheGameNamesIsMadeAndOpens) {
    ASSERT_FALSE(datagen::WriteDemoSounds(dir.string()).empty());
    const char* effects[] = {
        "milup4.wav", "horslup1.wav", "eleflup1.wav", "eleflup2.wav", "eleflup3.wav", "charlup1.wav", "cavlup1.wav",
        "hcav1.wav", "hcav2.wav", "hcav3.wav", "swup4.wav", "batmove.wav", "splash.wav", "splasha.wav",
        "musfire1.wav", "mushits1.wav", "batfire1.wav", "bathits1.wav", "shoklup1.wav", "shoklup2.wav",
        "sordlup2.wav", "sordlup3.wav", "horsbat.wav", "batsmash.wav", "cheer.wav", "rally.wav", "restore.wav",
        "hors1.wav", "hors2.wav", "cavmnt1.wav", "cavdis1.wav", "limber1.wav", "river.wav", "river1.wav",
        "river2.wav", "waves.wav", "volt1.wav", "volt2.wav", "volt3.wav", "volt4.wav", "volt5.wav",
        "start.wav", "track1.wav", "track2.wav", "track3.wav", "track4.wav", "victory.wav", "defeat.wav"};
    for (const char* name : effects) {
        WaveFile w;
        ASSERT_EQ(w.Open(Path(name), 0), 1) << name;
        EXPECT_GT(w.DataLength(), 0u) << name;
    }
    // The loops stream (a loop set after the first wave keeps a shorter wave's own buffer).
    for (const char* name : {"milup4.wav", "river.wav", "volt3.wav", "shoklup1.wav", "splash.wav"}) {
        WaveFile w;
        w.Open(Path(name), 0);
        EXPECT_GT(w.DataLength(), 61440u) << name;
    }
    for (int track = 1; track <= 9; ++track) {
        PCMWAVEFORMAT f;
        std::vector<std::uint8_t> data;
        EXPECT_EQ(platform::ReadWave(Path("track0" + std::to_string(track) + ".wav"), f, data), 0u) << track;
    }
    EXPECT_TRUE(WaveFile::RefusedFiles().empty());
}

// The CD's tracks are music a player hears as such: each read through the program's own wave
// reader lasts a minute or more, is heard all through (no stretch of two seconds near silence,
// as a short piece followed by nothing would be), holds a tune (its loudness rises and falls
// with the notes and beats, unlike a steady drone) and is a piece of its own.
TEST_F(DemoSoundsTest, EveryCdTrackIsAMinuteOrMoreOfMusicOfItsOwn) {
    ASSERT_FALSE(datagen::WriteDemoSounds(dir.string()).empty());
    std::vector<std::vector<std::int16_t>> tracks;
    for (int track = 1; track <= 9; ++track) {
        SCOPED_TRACE("track " + std::to_string(track));
        PCMWAVEFORMAT f;
        std::vector<std::uint8_t> data;
        ASSERT_EQ(platform::ReadWave(Path("track0" + std::to_string(track) + ".wav"), f, data), 0u);
        ASSERT_EQ(f.nChannels, 1);
        ASSERT_EQ(f.wBitsPerSample, 16);
        const std::uint32_t rate = f.nSamplesPerSec;
        std::vector<std::int16_t> samples(data.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        const double seconds = static_cast<double>(samples.size()) / rate;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 120.0);  // the data directory stays small
        // Loudness (RMS, of full scale) in windows of a tenth of a second.
        std::vector<double> level;
        const std::size_t window = rate / 10;
        for (std::size_t at = 0; at + window <= samples.size(); at += window) {
            double sum = 0.0;
            for (std::size_t i = at; i < at + window; ++i) sum += static_cast<double>(samples[i]) * samples[i];
            level.push_back(std::sqrt(sum / static_cast<double>(window)) / 32768.0);
        }
        double whole = 0.0;
        for (double l : level) whole += l * l;
        whole = std::sqrt(whole / static_cast<double>(level.size()));
        EXPECT_GT(whole, 0.05);
        // Heard all through, to the last two seconds (the closing chord dies away).
        for (std::size_t k = 0; k + 20 <= level.size() - 20; k += 20) {
            double loudest = 0.0;
            for (std::size_t i = k; i < k + 20; ++i) loudest = std::max(loudest, level[i]);
            EXPECT_GT(loudest, 0.02) << "near silence from " << static_cast<double>(k) / 10 << " s";
        }
        // Notes and beats: the loudness of neighbouring windows changes by a good part of itself.
        double change = 0.0;
        for (std::size_t i = 1; i < level.size(); ++i) change += std::abs(level[i] - level[i - 1]);
        EXPECT_GT(change / static_cast<double>(level.size()) / whole, 0.02);
        tracks.push_back(std::move(samples));
    }
    for (std::size_t a = 0; a < tracks.size(); ++a)
        for (std::size_t b = a + 1; b < tracks.size(); ++b) EXPECT_NE(tracks[a], tracks[b]) << a + 1 << " and " << b + 1;
    // The same tracks on every run.
    const std::vector<std::int16_t> again = datagen::Compose(22050, datagen::CdTrackPiece(2));
    ASSERT_EQ(again.size(), tracks[1].size());
    EXPECT_EQ(again, tracks[1]);
}

TEST_F(DemoSoundsTest, TheSynthesisIsTheSameEveryRun) {
    EXPECT_EQ(datagen::MusketVolley(kRate, 0.5, 3), datagen::MusketVolley(kRate, 0.5, 3));
    EXPECT_NE(datagen::MusketVolley(kRate, 0.5, 3), datagen::MusketVolley(kRate, 0.5, 4));
    const auto cannon = datagen::Cannon(kRate, 1.0, 1);
    ASSERT_EQ(cannon.size(), kRate);
    EXPECT_NE(*std::max_element(cannon.begin(), cannon.end()), 0);
}

} // namespace
