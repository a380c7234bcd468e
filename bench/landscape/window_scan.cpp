// The window copy's changed-row scan, wrapped (the linker's --wrap, set in this directory's
// CMakeLists.txt), so that the benchmark can redraw the same view through WinGBitBlt with the
// scan the program has and with the byte scan it replaced, in one process. With g_byteScan false
// every row goes to platform::ChangedSpan itself.
#include "bench/landscape/window_scan.h"
#include "bench/platform/byte_scan.h"

#include <cstdint>

bool g_byteScan = false;
std::uint64_t g_byteScanRows = 0;

using u8 = std::uint8_t;

extern "C" {
bool __real__ZN8platform11ChangedSpanEPKhS1_iPiS2_(const u8* a, const u8* b, int width, int* first, int* end);

bool __wrap__ZN8platform11ChangedSpanEPKhS1_iPiS2_(const u8* a, const u8* b, int width, int* first, int* end) {
    if (g_byteScan && ++g_byteScanRows) return bench::ChangedSpanByteAtATime(a, b, width, first, end);
    return __real__ZN8platform11ChangedSpanEPKhS1_iPiS2_(a, b, width, first, end);
}
}
