#pragma once
#include <cstdint>

// The SDL2 backend's only entry for portable code: it adds "sdl" to the backends that
// platform::StartBackend can start. No SDL header is seen through here.
namespace platform {
struct CursorFrame;
}

namespace platform::sdl {
void Register();
// The frame of the program's own cursor that the window's pointer shows; null while it shows a
// system cursor (the arrow, the wait cursor).
const CursorFrame* ShownCursorFrame();
// The colour (0xRRGGBB) the window shows at a screen point, as last sent to the display: what a
// person sees, which may differ from what the windows would draw now. 0 off the window.
std::uint32_t ShownPixel(int x, int y);
} // namespace platform::sdl
