#pragma once
// The map view benchmark's switch between the window copy's changed-row scans (window_scan.cpp).
#include <cstdint>

// True: the window's copy finds each row's changed span by the byte scan it had before
// platform::ChangedSpan, instead of by ChangedSpan itself.
extern bool g_byteScan;
// How many rows the byte scan has looked at: none after a redraw means the wrapping is not in
// effect, and the comparison would set the scan beside itself.
extern std::uint64_t g_byteScanRows;
