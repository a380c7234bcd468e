#pragma once
// The map view benchmark's switch between the window copy's changed-row scans (window_scan.cpp).
#include <cstdint>
#include <vector>

// True: the window's copy finds each row's changed span by the byte scan it had before
// platform::ChangedSpan, instead of by ChangedSpan itself.
extern bool g_byteScan;
// How many rows the byte scan has looked at: none after a redraw means the wrapping is not in
// effect, and the comparison would set the scan beside itself.
extern std::uint64_t g_byteScanRows;

// The rows the window's copy scans, as it sees them: the window's row and the view's, each
// `width` bytes, one after the other in `bytes`. Kept while `g_keepRows` is set.
struct ScannedRows {
    int width = 0;
    std::vector<std::uint8_t> bytes;
    std::size_t Count() const { return width > 0 ? bytes.size() / (2 * static_cast<std::size_t>(width)) : 0; }
};
extern bool g_keepRows;
extern ScannedRows g_scannedRows;
