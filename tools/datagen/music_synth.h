#pragma once
// The demo's music, composed and played by code: each piece is a tune of four phrases (A A' B A')
// in a key and a mode, with a harmony that follows the tune's chords, a bass, and a drum part
// for the marches, played round several times with the arrangement growing (fife alone, then the
// band) until it lasts the length asked for, and closed on the home chord. The same arguments
// give the same samples on every run.
#include "tools/datagen/sound_synth.h"

#include <cstdint>

namespace datagen {

enum class MusicStyle {
    March,     // a quick march: fife and brass over snare and bass drum, oom-pah bass
    Quickstep, // the same, faster, in two
    Air,       // a slow air: a flute's tune over held chords, no drums
    Hymn,      // a slow piece of held brass chords, the tune on top
};

struct MusicPiece {
    MusicStyle style = MusicStyle::March;
    int tonic = 67;           // MIDI note of the key's home note (the tune moves around it)
    bool minor = false;       // natural minor (with a raised seventh in its dominant chord)
    double beatsPerMinute = 112;
    double minimumSeconds = 60;
    std::uint32_t seed = 1;   // chooses the tune
};

// The piece at `rate` samples a second, 16-bit mono; a little longer than `minimumSeconds`.
Samples Compose(std::uint32_t rate, const MusicPiece& piece);

} // namespace datagen
