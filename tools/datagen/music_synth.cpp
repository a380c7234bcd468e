#include "tools/datagen/music_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace datagen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A sine by table: the pieces play millions of partials, and the table keeps the build quick.
class SineTable {
public:
    SineTable() {
        for (std::size_t i = 0; i <= kSize; ++i) table_[i] = std::sin(2 * kPi * static_cast<double>(i) / kSize);
    }
    // `cycles` is the phase in whole turns.
    double operator()(double cycles) const {
        const double x = (cycles - std::floor(cycles)) * kSize;
        const auto i = static_cast<std::size_t>(x);
        const double f = x - static_cast<double>(i);
        return table_[i] + (table_[i + 1] - table_[i]) * f;
    }

private:
    static constexpr std::size_t kSize = 4096;
    std::array<double, kSize + 1> table_{};
};

const SineTable& Sine() {
    static const SineTable table;
    return table;
}

class Random {
public:
    explicit Random(std::uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    double Unit() { return static_cast<double>(Next() >> 8) / 16777216.0; }

private:
    std::uint32_t state;
};

double Frequency(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A note of the tune: a scale degree (0 the home note, 7 an octave above) for so many eighths.
struct Note {
    int degree = 0;
    int eighths = 2;
    bool rest = false;
};
using Bar = std::vector<Note>;
struct Phrase {
    std::vector<Bar> bars;   // four
    std::vector<int> chords; // the chord of each bar, as the degree of its root
};

class Composer {
public:
    Composer(const MusicPiece& piece) : piece_(piece), random_(piece.seed) {}

    // A A' B A': A' keeps A's first half and closes at home; B moves away and back to the dominant.
    std::vector<Phrase> Tune() {
        Phrase a;
        a.chords = {0, 3, 0, 4};
        Phrase closing;
        closing.chords = {0, 3, 4, 0};
        Phrase b;
        b.chords = {3, 0, 5, 4};
        int last = 2 + random_.Below(3);
        for (int k = 0; k < 4; ++k) a.bars.push_back(MakeBar(a.chords[k], last, k == 3 ? 4 : -1));
        closing.bars = {a.bars[0], a.bars[1]};
        last = a.bars[1].back().degree;
        closing.bars.push_back(MakeBar(closing.chords[2], last, -1));
        closing.bars.push_back(MakeBar(closing.chords[3], last, 0));
        last = 5 + random_.Below(2);
        for (int k = 0; k < 4; ++k) b.bars.push_back(MakeBar(b.chords[k], last, k == 3 ? 4 : -1));
        return {a, closing, b, closing};
    }

    // The semitones of a degree above the tonic.
    int Semitones(int degree, int chordRoot = -1) const {
        static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
        static const int minor[7] = {0, 2, 3, 5, 7, 8, 10};
        const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
        const int step = degree - 7 * octave;
        int s = (piece_.minor ? minor : major)[step] + 12 * octave;
        // In minor, the dominant chord's third is the leading note.
        if (piece_.minor && step == 6 && (chordRoot == 4 || chordRoot == -2)) s += 1;
        return s;
    }

private:
    bool Slow() const { return piece_.style == MusicStyle::Air || piece_.style == MusicStyle::Hymn; }

    // A bar over the chord: chord tones on the strong beats, steps between; `cadence` >= 0 ends
    // the bar on the chord tone nearest to that degree, held.
    Bar MakeBar(int chord, int& last, int cadence) {
        static const std::vector<std::vector<int>> quick = {{2, 2, 2, 2}, {1, 1, 2, 2, 2}, {3, 1, 2, 2},
                                                            {2, 2, 1, 1, 2}, {1, 1, 1, 1, 2, 2}, {2, 1, 1, 2, 2}};
        static const std::vector<std::vector<int>> slow = {{4, 2, 2}, {2, 2, 4}, {3, 1, 4}, {6, 2}, {2, 2, 2, 2}};
        static const std::vector<std::vector<int>> ending = {{2, 2, 4}, {4, 4}, {3, 1, 4}};
        const auto& choices = cadence >= 0 ? ending : Slow() ? slow : quick;
        const std::vector<int>& rhythm = choices[static_cast<std::size_t>(random_.Below(static_cast<int>(choices.size())))];
        Bar bar;
        int at = 0;
        for (std::size_t i = 0; i < rhythm.size(); ++i) {
            Note n;
            n.eighths = rhythm[i];
            const bool lastNote = i + 1 == rhythm.size();
            if (lastNote && cadence >= 0) {
                n.degree = Nearest(chord, last, cadence);
            } else if (at % 4 == 0) {
                n.degree = Nearest(chord, last + random_.Below(5) - 2, -1);
            } else {
                const int step = random_.Below(10) < 7 ? 1 : 2;
                n.degree = last + (random_.Below(2) ? step : -step);
                // Toward the middle of the range when near its edges.
                if (n.degree > 9) n.degree = last - step;
                if (n.degree < -2) n.degree = last + step;
            }
            last = n.degree;
            at += n.eighths;
            bar.push_back(n);
        }
        return bar;
    }

    // The chord tone nearest `to` (within the tune's range); with `prefer` >= 0 the tones of the
    // degree's pitch class (mod 7) nearest `to` win.
    int Nearest(int chord, int to, int prefer) const {
        int best = chord, bestDistance = 1000;
        for (int d = -2; d <= 10; ++d) {
            const int rel = ((d - chord) % 7 + 7) % 7;
            if (rel != 0 && rel != 2 && rel != 4) continue;
            if (prefer >= 0 && ((d - prefer) % 7 + 7) % 7 != 0) continue;
            const int distance = std::abs(d - to);
            if (distance < bestDistance) best = d, bestDistance = distance;
        }
        return best;
    }

    const MusicPiece& piece_;
    Random random_;
};

// --- the players ---

class Band {
public:
    Band(std::uint32_t rate, std::size_t samples) : rate_(rate), mix_(samples, 0.0), noise_(0x9E3779B9u) {}

    // A tone of partials (amplitude by harmonic number), with attack, release and vibrato.
    void Tone(double start, double seconds, double midi, double level, const std::vector<double>& partials, double attack,
              double release, double vibrato) {
        const auto first = static_cast<std::size_t>(start * rate_);
        const auto count = static_cast<std::size_t>((seconds + release) * rate_);
        const double f = Frequency(midi);
        const SineTable& sine = Sine();
        double phase = 0.0;
        for (std::size_t i = 0; i < count && first + i < mix_.size(); ++i) {
            const double t = static_cast<double>(i) / rate_;
            double env = std::min(1.0, t / attack);
            if (t > seconds) env *= std::exp(-(t - seconds) / (release / 3.0));
            const double wobble = vibrato > 0 && t > 0.15 ? 1.0 + vibrato * sine(5.5 * t) : 1.0;
            phase += f * wobble / rate_;
            double s = 0.0;
            for (std::size_t h = 0; h < partials.size(); ++h)
                if (partials[h] != 0.0 && f * static_cast<double>(h + 1) < rate_ * 0.45) s += partials[h] * sine(phase * static_cast<double>(h + 1));
            mix_[first + i] += level * env * s;
        }
    }

    // A plucked or struck tone: partials dying away.
    void Struck(double start, double midi, double level, double decay, const std::vector<double>& partials) {
        const auto first = static_cast<std::size_t>(start * rate_);
        const auto count = static_cast<std::size_t>(decay * 5 * rate_);
        const double f = Frequency(midi);
        const SineTable& sine = Sine();
        for (std::size_t i = 0; i < count && first + i < mix_.size(); ++i) {
            const double t = static_cast<double>(i) / rate_;
            const double env = std::min(1.0, t / 0.005) * std::exp(-t / decay);
            double s = 0.0;
            for (std::size_t h = 0; h < partials.size(); ++h) s += partials[h] * sine(f * static_cast<double>(h + 1) * t);
            mix_[first + i] += level * env * s;
        }
    }

    void Snare(double start, double level) {
        const auto first = static_cast<std::size_t>(start * rate_);
        const auto count = static_cast<std::size_t>(0.25 * rate_);
        double low = 0.0;
        const SineTable& sine = Sine();
        for (std::size_t i = 0; i < count && first + i < mix_.size(); ++i) {
            const double t = static_cast<double>(i) / rate_;
            low += (Noise() - low) * 0.55;
            mix_[first + i] += level * (low * std::exp(-t / 0.05) + 0.4 * sine(190.0 * t) * std::exp(-t / 0.03));
        }
    }

    void BassDrum(double start, double level) {
        const auto first = static_cast<std::size_t>(start * rate_);
        const auto count = static_cast<std::size_t>(0.5 * rate_);
        double phase = 0.0;
        const SineTable& sine = Sine();
        for (std::size_t i = 0; i < count && first + i < mix_.size(); ++i) {
            const double t = static_cast<double>(i) / rate_;
            phase += (55.0 + 45.0 * std::exp(-t / 0.04)) / rate_;
            mix_[first + i] += level * sine(phase) * std::exp(-t / 0.14);
        }
    }

    Samples Finish() const {
        double peak = 1e-9;
        for (double v : mix_) peak = std::max(peak, std::abs(v));
        Samples out(mix_.size());
        for (std::size_t i = 0; i < mix_.size(); ++i) out[i] = static_cast<std::int16_t>(std::lround(mix_[i] / peak * 0.85 * 32767.0));
        return out;
    }

private:
    double Noise() {
        noise_ = noise_ * 1664525u + 1013904223u;
        return static_cast<double>(noise_ >> 8) / 8388608.0 - 1.0;
    }

    std::uint32_t rate_;
    std::vector<double> mix_;
    std::uint32_t noise_;
};

const std::vector<double> kFife{1.0, 0.22, 0.1, 0.03};
const std::vector<double> kFlute{1.0, 0.12, 0.04};
const std::vector<double> kBrass{1.0, 0.7, 0.5, 0.35, 0.22, 0.14, 0.08};
const std::vector<double> kHorn{1.0, 0.45, 0.2, 0.1};
const std::vector<double> kBass{1.0, 0.5, 0.25, 0.1};

} // namespace

Samples Compose(std::uint32_t rate, const MusicPiece& piece) {
    Composer composer(piece);
    const std::vector<Phrase> tune = composer.Tune();
    const bool drums = piece.style == MusicStyle::March || piece.style == MusicStyle::Quickstep;
    const double eighth = 30.0 / piece.beatsPerMinute;
    const double bar = 8 * eighth;
    const double intro = drums ? 2 * bar : bar;
    // Phrases of the tune, round and round, until the length is reached at the end of a phrase
    // that closes at home; then the home chord is held.
    const double ending = 3 * bar;
    int phrases = 2;
    while (intro + phrases * 4 * bar + ending < piece.minimumSeconds) phrases += 2;
    const double total = intro + phrases * 4 * bar + ending;
    Band band(rate, static_cast<std::size_t>(total * rate));
    const double tonic = piece.tonic;
    auto pitch = [&](int degree, int chord) { return tonic + composer.Semitones(degree, chord); };
    auto chordTones = [&](int root) {
        return std::vector<double>{pitch(root - 7, root), pitch(root - 5, root), pitch(root - 3, root)};
    };

    // The intro: a drum roll and two beats, or the home chord alone.
    if (drums) {
        for (int k = 0; k < 16; ++k) band.Snare(k * eighth / 2 + bar / 2, 0.15 + 0.02 * k);
        band.BassDrum(bar * 1.5, 0.9);
        band.Snare(bar * 1.5, 0.6);
        band.Snare(bar * 1.75, 0.6);
    } else {
        for (double t : chordTones(0)) band.Tone(0, bar * 0.9, t, 0.12, kHorn, 0.3, 0.4, 0.0);
    }

    double at = intro;
    for (int played = 0; played < phrases; ++played) {
        const int pass = played / 4;
        const std::size_t p = static_cast<std::size_t>(played % 4);
        // The first time round the band comes in at the middle; then it plays throughout.
        const bool full = pass % 2 == 1 || p >= 2;
        {
            const Phrase& phrase = tune[p];
            for (std::size_t b = 0; b < phrase.bars.size(); ++b) {
                const int chord = phrase.chords[b];
                // The tune.
                double t = at;
                for (const Note& n : phrase.bars[b]) {
                    const double length = n.eighths * eighth;
                    const double note = pitch(n.degree, chord) + 12;
                    switch (piece.style) {
                    case MusicStyle::March:
                    case MusicStyle::Quickstep:
                        if (pass % 2 == 0) {
                            band.Tone(t, length * 0.85, note, 0.32, kFife, 0.015, 0.05, 0.004);
                        } else {
                            band.Tone(t, length * 0.85, note - 12, 0.3, kBrass, 0.03, 0.06, 0.0);
                            band.Tone(t, length * 0.85, pitch(n.degree + 2, chord) + 12, 0.14, kFife, 0.015, 0.05, 0.004);
                        }
                        break;
                    case MusicStyle::Air:
                        band.Tone(t, length * 0.97, note, 0.34, kFlute, 0.06, 0.12, 0.006);
                        if (full) band.Tone(t, length * 0.97, pitch(n.degree - 2, chord), 0.1, kHorn, 0.08, 0.12, 0.0);
                        break;
                    case MusicStyle::Hymn:
                        band.Tone(t, length * 0.95, note - 12, 0.3, kHorn, 0.05, 0.15, 0.0);
                        if (full) band.Tone(t, length * 0.95, note, 0.12, kFlute, 0.06, 0.12, 0.004);
                        break;
                    }
                    t += length;
                }
                // The harmony and the bass.
                const std::vector<double> tones = chordTones(chord);
                const double root = pitch(chord, chord) - 24;
                if (drums) {
                    for (int beat = 0; beat < 4; ++beat) {
                        const double bt = at + beat * 2 * eighth;
                        if (beat % 2 == 0) {
                            band.Struck(bt, beat == 0 ? root : root + 7, 0.34, 0.22, kBass);
                            band.BassDrum(bt, beat == 0 ? 0.55 : 0.4);
                        } else if (full) {
                            for (double tone : tones) band.Tone(bt, eighth * 1.2, tone, 0.07, kBrass, 0.02, 0.05, 0.0);
                        }
                        // The snare: on the off-beats, a double stroke before the last beat of a
                        // phrase, a roll in the last bar's first half.
                        band.Snare(bt + eighth, 0.22);
                        if (piece.style == MusicStyle::Quickstep) band.Snare(bt, 0.12);
                        if (b == 3 && beat < 2)
                            for (int k = 0; k < 4; ++k) band.Snare(bt + k * eighth / 2, 0.1);
                    }
                } else {
                    for (double tone : tones) band.Tone(at, bar * 0.98, tone, piece.style == MusicStyle::Hymn ? 0.1 : 0.06, kHorn, 0.25, 0.3, 0.0);
                    band.Tone(at, bar * 0.98, root, full ? 0.2 : 0.12, kBass, 0.1, 0.3, 0.0);
                }
                at += bar;
            }
        }
    }
    // The close: the home chord with the home note on top, held, and the last beat of the drum.
    for (double tone : chordTones(0)) band.Tone(at, 2 * bar, tone, 0.12, drums ? kBrass : kHorn, 0.05, 0.6, 0.0);
    band.Tone(at, 2 * bar, tonic + 12, 0.32, piece.style == MusicStyle::Air ? kFlute : kFife, 0.03, 0.6, 0.004);
    band.Tone(at, 2 * bar, tonic - 24, 0.25, kBass, 0.05, 0.6, 0.0);
    if (drums) {
        band.BassDrum(at, 0.8);
        band.Snare(at, 0.5);
    }
    return band.Finish();
}

} // namespace datagen
