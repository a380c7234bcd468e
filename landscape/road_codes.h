#pragma once
// How a road or railroad hex pairs its ways out into road codes, each code the sum of the values
// of (usually) two ways and drawn by one way picture. Kept free of the display so that the map
// generator can check its maps against the very pairing the landscape draws with.
#include <array>
#include <cstdint>

namespace roadcodes {

// The ways out of a hex in the order they are taken. Way k stands for a display direction; the
// landscape supplies which.
inline constexpr int kWays = 6;
inline constexpr std::array<std::uint16_t, kWays> kWayValues = {2, 16, 1, 32, 4, 8}; // W E NW NE SW SE
inline constexpr int kCodes = 5;

struct Pairing {
    std::array<std::uint16_t, kCodes> codes{};
    std::array<std::uint8_t, kCodes> ways{}; // bit k: way k was added to the code
};

// The picture of a road code: 5, 9 and 17 give 0, 1, 2; others are halved, 3 added per halving,
// until the added amount would reach 12 (-1: no picture).
inline int PictureNumber(std::uint16_t code) {
    int added = 0;
    for (int c = code;; c /= 2) {
        if (c == 5) return added;
        if (c == 9) return added + 1;
        if (c == 17) return added + 2;
        added += 3;
        if (added >= 12) return -1;
    }
}

// linked: bit k when way k leads to a neighbour of the same kind; missing: bit k when there is no
// neighbour that way (the map's edge). Linked ways are spread over all codes, then the edge's
// ways over the first alone; a code takes two ways at most, and one way goes into at most three
// codes, never into a second code that held what the first did before it.
inline Pairing Pair(unsigned linked, unsigned missing) {
    Pairing p;
    std::array<int, kCodes> uses{};
    for (int pass = 1; pass <= 2; ++pass) {
        const unsigned taken = pass == 1 ? linked : missing;
        const int visited = pass == 1 ? kCodes : 1;
        for (int w = 0; w < kWays; ++w) {
            if (!(taken & (1u << w))) continue;
            bool haveReference = false;
            std::uint16_t reference = 0;
            int additions = 0;
            for (int k = 0; k < visited && additions < 3; ++k) {
                auto& code = p.codes[static_cast<std::size_t>(k)];
                if (uses[static_cast<std::size_t>(k)] >= 2) continue;
                if (!haveReference) {
                    haveReference = true;
                    reference = code;
                } else if (code == reference) {
                    continue;
                }
                code = static_cast<std::uint16_t>(code + kWayValues[static_cast<std::size_t>(w)]);
                p.ways[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(p.ways[static_cast<std::size_t>(k)] | (1u << w));
                ++uses[static_cast<std::size_t>(k)];
                ++additions;
            }
        }
    }
    return p;
}

// The ways of a pairing that some drawn code (one with a picture) takes in.
inline unsigned DrawnWays(const Pairing& p) {
    unsigned drawn = 0;
    for (int k = 0; k < kCodes; ++k)
        if (p.codes[static_cast<std::size_t>(k)] != 0 && PictureNumber(p.codes[static_cast<std::size_t>(k)]) >= 0)
            drawn |= p.ways[static_cast<std::size_t>(k)];
    return drawn;
}

} // namespace roadcodes
