#pragma once
// The map view benchmark's switch between the blitters and the plain loops (plain_blits.cpp).
#include <cstdint>

// True: every blitter call the view makes is drawn by its plain loop instead.
extern bool g_plainLoops;
// How many calls the plain loops have drawn: none after a redraw means the wrapping is not in
// effect, and the comparison would set the blitters beside themselves.
extern std::uint64_t g_plainCalls;
