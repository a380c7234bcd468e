#pragma once
// Compressed pictures through a literal table, built for processors with AVX2 but without the
// byte permutes (blitters_gather.cpp); blitters.cpp calls it only where the processor has AVX2.
#include <cstdint>

namespace blit::gather {

// As blit::Compressed (shadow null) and blit::CompressedShadow, with literals not null.
void DrawCompressed(std::uint8_t* d, const std::uint8_t* data, int sx, int sy, int width, int height, int dskip,
                    const std::uint8_t* shadow, const std::uint8_t* literals);

} // namespace blit::gather
