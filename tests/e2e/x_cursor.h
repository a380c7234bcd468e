#pragma once
// The pointer's shape as the X server shows it (the XFixes extension), for the tests that check
// which cursor the program chose. Kept apart from the program's own headers: X names its
// connection `Display`, as the program names its display tiles.
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct ShownCursor {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<std::uint32_t> argb;  // premultiplied alpha, top row first
};

// The cursor shown on the X display (":N"); false when the server cannot be asked.
bool ReadShownCursor(const std::string& display, ShownCursor& out);

} // namespace e2e
