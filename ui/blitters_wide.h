#pragma once
// The compressed and remapping blitters built for processors with AVX-512 byte permutes (blitters_wide.cpp);
// blitters.cpp calls them only where Available() says the processor has them.
#include <cstdint>

namespace blit::wide {

bool Available();

// As blit::CompressedShadow, with shadow or literals (or both) not null; a null shadow table
// skips the shadow runs.
void DrawCompressed(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height, int dskip,
                    const std::uint8_t* shadow, const std::uint8_t* literals);

// As blit::Remapped (shadow null) and blit::ShadowedRemapped.
void DrawRemapped(std::uint8_t* d, const std::uint8_t* s, int width, int height, int dskip, int sskip,
                  const std::uint8_t* shadow, const std::uint8_t* table);

} // namespace blit::wide
