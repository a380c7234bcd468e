/*
 * Builds the demo's effects and music from noise and sine waves and writes them as wave files.
 * Each generator adds its parts into a buffer of doubles, where 1.0 is full level, and Finish
 * turns that into 16-bit samples at the end, so overlapping parts are clipped only once. Burst is
 * the building block of shots, drum beats and footsteps, while Tune mixes the finished output of
 * Bugle and DrumRoll. WriteDemoSounds renders everything with fixed arguments. Noise is drawn in
 * sequence, so an added or reordered Next() call changes the rest of that sound.
 */
#include "tools/datagen/sound_synth.h"

#include "tools/datagen/byte_writer.h"
#include "tools/datagen/music_synth.h"
#include "tools/datagen/wave_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;

class Noise {
public:
    // The multiplier is odd, so different seeds give different states, and the added 1 keeps seed
    // 0 from starting at zero. Overflow wraps, as unsigned arithmetic defines it.
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u + 1) {}
    // -1 .. 1
    double Next() {
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits, because the low bits of such a generator repeat after short
        // periods. They give 0 to 16777215, which the division and subtraction map to -1 up to
        // just below 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    std::uint32_t state;
};

// Peaks beyond full level are flattened to 32000, a little below the 16-bit limit; 0.5 becomes
// 16000.
std::int16_t Clip(double v) { return static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * 32000.0); }

Samples Finish(const std::vector<double>& v) {
    Samples out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = Clip(v[i]);
    return out;
}

// Drops the fraction: 0.25 seconds at 11025 gives 2756 samples, not 2756.25.
std::size_t Count(std::uint32_t rate, double seconds) { return static_cast<std::size_t>(rate * seconds); }

// A crack of filtered noise from `start`, decaying with time constant `decay` seconds.
void Burst(std::vector<double>& v, std::uint32_t rate, std::size_t start, double decay, double level, double lowpass,
           Noise& noise) {
    double low = 0.0;
    // Stops after six time constants, when the level is down to about 0.25 percent, or at the end
    // of the buffer. A start beyond the end gives n = 0, so callers may pass one; no noise is
    // drawn then.
    const std::size_t n = std::min(v.size() - std::min(start, v.size()), Count(rate, decay * 6));
    for (std::size_t i = 0; i < n; ++i) {
        // A one-pole low-pass: `low` moves toward each new noise value by the fraction `lowpass`.
        // At 1 the noise passes unchanged; small values sound duller and also quieter.
        low += (noise.Next() - low) * lowpass;
        v[start + i] += low * level * std::exp(-static_cast<double>(i) / (rate * decay));
    }
}

// Equal temperament around note 69 at 440 Hz; 12 notes up doubles the frequency, so 81 gives 880
// Hz.
double Frequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

} // namespace

Samples MusketVolley(std::uint32_t rate, double seconds, std::uint32_t seed) {
    std::vector<double> v(Count(rate, seconds));
    Noise noise(seed);
    // A ragged volley: a score of shots within the first third of a second.
    for (int shot = 0; shot < 20; ++shot) {
        // Next() + 1 lies between 0 and 2, so shots start within 0 to 0.34 seconds. With decays of
        // at most 0.08 seconds the last tail ends by about 0.82 seconds, and a longer buffer is
        // silent after that.
        const auto at = static_cast<std::size_t>((noise.Next() + 1.0) * 0.17 * rate);
        Burst(v, rate, at, 0.04 + 0.02 * (noise.Next() + 1.0), 0.35, 0.6, noise);
    }
    return Finish(v);
}

Samples Cannon(std::uint32_t rate, double seconds, std::uint32_t seed) {
    std::vector<double> v(Count(rate, seconds));
    Noise noise(seed);
    Burst(v, rate, 0, 0.25, 0.9, 0.08, noise);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // A 48 Hz boom under the dull noise. It falls to about half level after 0.25 seconds, so a
        // sound that short is cut off while still ringing.
        v[i] += 0.6 * std::sin(2 * kPi * 48.0 * t) * std::exp(-t / 0.35);
    }
    return Finish(v);
}

Samples DrumRoll(std::uint32_t rate, double seconds, double beatsPerSecond, std::uint32_t seed) {
    std::vector<double> v(Count(rate, seconds));
    Noise noise(seed);
    // Whole samples between beats: 11025 at 12 beats gives 918. The step has to be at least 1 for
    // the loop to advance, so beatsPerSecond must not exceed the rate.
    const auto step = static_cast<std::size_t>(rate / beatsPerSecond);
    for (std::size_t at = 0; at < v.size(); at += step) {
        Burst(v, rate, at, 0.03, 0.6, 0.5, noise);
        // Gives each beat a pitch: 80 ms of a 180 Hz tone, added on top of the noise and of any
        // tail left from the beat before.
        for (std::size_t i = 0; i < Count(rate, 0.08) && at + i < v.size(); ++i)
            v[at + i] += 0.3 * std::sin(2 * kPi * 180.0 * i / rate) * std::exp(-static_cast<double>(i) / (rate * 0.03));
    }
    return Finish(v);
}

Samples Bugle(std::uint32_t rate, const std::vector<int>& notes, double noteSeconds) {
    const std::size_t per = Count(rate, noteSeconds);
    std::vector<double> v(per * notes.size());
    for (std::size_t k = 0; k < notes.size(); ++k) {
        // A rest leaves its stretch of zeros; without this test note 0 would be played as a tone
        // of about 8 Hz.
        if (notes[k] == 0) continue;
        const double f = Frequency(notes[k]);
        for (std::size_t i = 0; i < per; ++i) {
            const double t = static_cast<double>(i) / rate;
            // Rises over the first 20 ms and falls over the last 50 ms, so that notes meet near
            // zero without a click. A note of 0.15 seconds is at full level from 20 to 100 ms.
            const double envelope = std::min(1.0, t / 0.02) * std::min(1.0, (noteSeconds - t) / 0.05);
            double s = 0.0;
            // Five harmonics, each weaker by the square of its number. Their levels add up to at
            // most 1.46, so times 0.45 the sum stays below 0.66 and is not clipped.
            for (int h = 1; h <= 5; ++h) s += std::sin(2 * kPi * f * h * t) / (h * h);
            v[k * per + i] = 0.45 * envelope * s;
        }
    }
    return Finish(v);
}

Samples Ambient(std::uint32_t rate, double seconds, double brightness, double swellsPerSecond, std::uint32_t seed) {
    std::vector<double> v(Count(rate, seconds));
    Noise noise(seed);
    double low = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The swell below turns on this time. At 0.6 swells per second over 3.2 seconds, 1.92 is
        // rounded to 2 whole swells, and the loudness moves between 0.2 and 1.0. A product that
        // rounds to 0 leaves it steady at 0.6.
        const double t = static_cast<double>(i) / rate;
        low += (noise.Next() - low) * brightness;
        // Whole swells over the length, so that the loop joins without a seam in loudness.
        const double swell = 0.6 + 0.4 * std::sin(2 * kPi * std::round(swellsPerSecond * seconds) / seconds * t);
        v[i] = low * swell * 0.8;
    }
    return Finish(v);
}

Samples Footfalls(std::uint32_t rate, double seconds, double stepsPerSecond, double brightness, std::uint32_t seed) {
    std::vector<double> v(Count(rate, seconds));
    Noise noise(seed);
    const auto step = static_cast<std::size_t>(rate / stepsPerSecond);
    // Each step comes up to 0.02 seconds late, so the pace sounds less mechanical. The delay is
    // not added to `at`, so it does not build up from step to step.
    for (std::size_t at = 0; at + 1 < v.size(); at += step)
        Burst(v, rate, at + static_cast<std::size_t>((noise.Next() + 1.0) * 0.01 * rate), 0.025, 0.5, brightness, noise);
    return Finish(v);
}

Samples Tune(std::uint32_t rate, const std::vector<int>& melody, double noteSeconds, int drone, std::uint32_t seed) {
    const Samples lead = Bugle(rate, melody, noteSeconds);
    // One beat per note. The drum's length is truncated once and the lead's once per note, so the
    // drum is not the shorter one: 16 notes of 0.35 seconds at 22050 give 123480 samples against
    // 123472. The mixing loop relies on this when it indexes both by the lead's length.
    const Samples drum = DrumRoll(rate, noteSeconds * melody.size(), 1.0 / noteSeconds, seed);
    std::vector<double> v(lead.size());
    const double f = Frequency(drone);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Dividing by 32000 undoes the scale of Clip. The weighted parts reach at most about 0.88,
        // so the mix is not clipped.
        v[i] = lead[i] / 32000.0 * 0.7 + drum[i] / 32000.0 * 0.3 + 0.12 * std::sin(2 * kPi * f * t);
    }
    return Finish(v);
}

MusicPiece CdTrackPiece(int track) {
    static const MusicPiece pieces[9] = {
        {MusicStyle::March, 72, false, 116, 60, 101},     // C major, an assembly march
        {MusicStyle::March, 67, false, 108, 60, 102},     // G major, the main menu's march
        {MusicStyle::Air, 62, true, 84, 60, 103},         // D minor, a lament
        {MusicStyle::Quickstep, 65, false, 132, 60, 104}, // F major
        {MusicStyle::Air, 67, false, 88, 60, 105},        // G major, a camp song
        {MusicStyle::March, 64, true, 104, 60, 106},      // E minor
        {MusicStyle::Quickstep, 70, false, 126, 60, 107}, // B flat major
        {MusicStyle::Hymn, 60, true, 72, 60, 108},        // C minor, after a defeat
        {MusicStyle::March, 62, false, 120, 60, 109},     // D major, after a victory
    };
    // Tracks out of range get the nearest piece: 0 gives the first, 12 the ninth.
    return pieces[std::clamp(track, 1, 9) - 1];
}

std::vector<std::string> WriteDemoSounds(const std::string& directory) {
    std::vector<std::string> written;
    const WaveFormat effects{1, 11025, 16};
    const WaveFormat music{1, 22050, 16};
    // The generators must be given the rate of the format their samples are written with;
    // otherwise pitch and length change.
    const std::uint32_t r = effects.samplesPerSecond;
    auto put = [&](const std::string& path, const std::vector<std::uint8_t>& bytes) {
        // A path is recorded only once its file is written. On a failure the function returns an
        // empty list, but the files written before it stay on disk.
        if (!WriteFile(path, bytes)) return false;
        written.push_back(path);
        return true;
    };
    auto game = [&](const std::string& name, const Samples& s, const WaveFormat& f) {
        return put(directory + "/" + name, GameWave(f, Pcm16(s)));
    };
    // Loops are longer than one streaming buffer (61440 bytes), so they stream and go round.
    const double loop = 3.2;
    const std::vector<int> call{67, 72, 76, 79, 0, 76, 79, 79};
    const std::vector<int> rally{72, 72, 79, 79, 84, 0};
    const std::vector<int> tuneA{67, 69, 71, 72, 74, 72, 71, 69, 67, 0, 67, 74, 72, 71, 69, 67};
    const std::vector<int> tuneB{72, 71, 69, 67, 69, 71, 72, 74, 76, 74, 72, 71, 72, 0, 72, 0};
    // The noise-based sounds have a seed of their own, so entries can be moved or added without
    // changing others. A loop of 3.2 seconds at 11025 has 35280 samples, or 70560 bytes, which is
    // more than the streaming buffer; a shorter loop or lower rate must stay above it.
    const std::vector<std::pair<std::string, Samples>> sounds{
        {"milup4.wav", Footfalls(r, loop, 2.5, 0.3, 1)},
        {"horslup1.wav", Footfalls(r, loop, 6.0, 0.25, 2)},
        {"eleflup1.wav", Footfalls(r, loop, 1.5, 0.1, 3)},
        {"eleflup2.wav", Footfalls(r, loop, 1.6, 0.1, 4)},
        {"eleflup3.wav", Footfalls(r, loop, 1.4, 0.1, 5)},
        {"charlup1.wav", Footfalls(r, loop, 8.0, 0.35, 6)},
        {"cavlup1.wav", Footfalls(r, loop, 7.0, 0.3, 7)},
        {"hcav1.wav", Footfalls(r, loop, 5.0, 0.2, 8)},
        {"hcav2.wav", Footfalls(r, loop, 5.5, 0.2, 9)},
        {"hcav3.wav", Footfalls(r, loop, 4.5, 0.2, 10)},
        {"swup4.wav", Footfalls(r, loop, 3.0, 0.4, 11)},
        {"batmove.wav", Footfalls(r, loop, 3.0, 0.15, 12)},
        {"splash.wav", Ambient(r, loop, 0.5, 2.0, 13)},
        {"splasha.wav", Ambient(r, loop, 0.6, 3.0, 14)},
        {"musfire1.wav", MusketVolley(r, 1.2, 15)},
        {"mushits1.wav", DrumRoll(r, 0.6, 12.0, 16)},
        {"batfire1.wav", Cannon(r, 1.6, 17)},
        {"bathits1.wav", Cannon(r, 1.0, 18)},
        {"shoklup1.wav", MusketVolley(r, loop, 19)},
        {"shoklup2.wav", MusketVolley(r, loop, 20)},
        {"sordlup2.wav", DrumRoll(r, loop, 9.0, 21)},
        {"sordlup3.wav", DrumRoll(r, loop, 11.0, 22)},
        {"horsbat.wav", Footfalls(r, loop, 9.0, 0.3, 23)},
        {"batsmash.wav", Cannon(r, loop, 24)},
        // The menu's press: one short, dull knock.
        {"smash.wav", Cannon(r, 0.25, 39)},
        {"cheer.wav", Ambient(r, 1.5, 0.7, 1.0, 25)},
        {"rally.wav", Bugle(r, rally, 0.18)},
        {"restore.wav", DrumRoll(r, 1.2, 8.0, 26)},
        {"hors1.wav", Bugle(r, {88, 86, 84}, 0.15)},
        {"hors2.wav", Bugle(r, {86, 88, 83}, 0.15)},
        {"cavmnt1.wav", Footfalls(r, 0.8, 6.0, 0.3, 27)},
        {"cavdis1.wav", Footfalls(r, 0.8, 5.0, 0.3, 28)},
        {"limber1.wav", Footfalls(r, 1.0, 4.0, 0.1, 29)},
        {"river.wav", Ambient(r, loop, 0.35, 0.6, 30)},
        {"river1.wav", Ambient(r, loop, 0.3, 0.9, 31)},
        {"river2.wav", Ambient(r, loop, 0.4, 1.2, 32)},
        {"waves.wav", Ambient(r, loop, 0.2, 0.3, 33)},
        {"volt1.wav", Ambient(r, loop, 0.05, 0.3, 34)},
        {"volt2.wav", Ambient(r, loop, 0.06, 0.6, 35)},
        {"volt3.wav", Ambient(r, loop, 0.04, 0.9, 36)},
        {"volt4.wav", Ambient(r, loop, 0.07, 0.3, 37)},
        {"volt5.wav", Ambient(r, loop, 0.05, 1.2, 38)},
    };
    for (const auto& [name, samples] : sounds)
        if (!game(name, samples, effects)) return {};
    // Rendered at the music rate, not at `r`. The names track1.wav to track4.wav here are separate
    // files from the two-digit CD tracks below.
    const std::uint32_t m = music.samplesPerSecond;
    const std::vector<std::pair<std::string, Samples>> pieces{
        {"start.wav", Bugle(m, call, 0.3)},
        {"track1.wav", Tune(m, tuneA, 0.35, 43, 40)},
        {"track2.wav", Tune(m, tuneB, 0.35, 48, 41)},
        {"track3.wav", Tune(m, tuneA, 0.3, 45, 42)},
        {"track4.wav", Tune(m, tuneB, 0.3, 41, 43)},
        {"victory.wav", Bugle(m, {72, 76, 79, 84, 84, 0}, 0.3)},
        {"defeat.wav", Bugle(m, {67, 63, 60, 55, 0}, 0.45)},
    };
    for (const auto& [name, samples] : pieces)
        if (!game(name, samples, music)) return {};
    // The CD, beside the waves (the data directory stands for it): a piece of a minute or more on
    // each track, each its own tune. The main menu plays track 2, a battle tracks 3 to 7 in
    // turn, a defeat track 8 and a victory track 9.
    for (int track = 1; track <= 9; ++track) {
        // The name carries its own slash and is appended straight to the directory; "/track01.wav"
        // takes 13 bytes with its terminator.
        char name[32];
        std::snprintf(name, sizeof name, "/track%02d.wav", track);
        // Uses `put` and PlainWave directly, because `game` would wrap the samples with GameWave.
        // Each piece is composed and written before the next one.
        if (!put(directory + name, PlainWave(music, Pcm16(Compose(m, CdTrackPiece(track)))))) return {};
    }
    return written;
}

} // namespace datagen
