// The window copy's changed-row scan, wrapped (the linker's --wrap, set in this directory's
// CMakeLists.txt), so that the benchmark can redraw the same view through WinGBitBlt with the
// scan the program has and with the byte scan it replaced, in one process. With g_byteScan false
// every row goes to platform::ChangedSpan itself. It can also keep the rows it is handed, so that
// the two scans can be timed on a redraw's own rows without the rest of the redraw.
#include "bench/landscape/window_scan.h"
#include "bench/platform/byte_scan.h"

#include <cstdint>

bool g_byteScan = false;
std::uint64_t g_byteScanRows = 0;
bool g_keepRows = false;
ScannedRows g_scannedRows;

using u8 = std::uint8_t;

extern "C" {
bool __real__ZN8platform11ChangedSpanEPKhS1_iPiS2_(const u8* a, const u8* b, int width, int* first, int* end);

bool __wrap__ZN8platform11ChangedSpanEPKhS1_iPiS2_(const u8* a, const u8* b, int width, int* first, int* end) {
    if (g_keepRows && width > 0 && (g_scannedRows.width == 0 || g_scannedRows.width == width)) {
        g_scannedRows.width = width;
        g_scannedRows.bytes.insert(g_scannedRows.bytes.end(), a, a + width);
        g_scannedRows.bytes.insert(g_scannedRows.bytes.end(), b, b + width);
    }
    if (g_byteScan && ++g_byteScanRows) return bench::ChangedSpanByteAtATime(a, b, width, first, end);
    return __real__ZN8platform11ChangedSpanEPKhS1_iPiS2_(a, b, width, first, end);
}
}
