#include "ui/windows/palette_file.h"

#include "platform/file.h"
#include "platform/write_aside.h"

#include <cstring>
#include <vector>

namespace {

const char kSignature[] = "Quorren Palette";

bool ReadExactly(HFILE f, void* buffer, UINT count) { return _lread(f, buffer, count) == count; }

std::uint32_t Le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The other form is a 256-colour bitmap whose colour table holds the palette. Its headers are not
// otherwise used, but a file that is not such a bitmap (a signature form with one byte damaged, a
// file of anything else) would give every colour wrong with no word said: it is refused instead.
bool IsPaletteBitmap(const std::uint8_t (&headers)[54]) {
    const std::uint32_t infoSize = Le(headers + 14, 4);
    const std::uint32_t bitsPerPixel = Le(headers + 28, 2);
    const std::uint32_t tableOffset = 14 + infoSize;
    return headers[0] == 'B' && headers[1] == 'M' && infoSize == 40 && bitsPerPixel == 8 &&
           Le(headers + 10, 4) >= tableOffset + 1024;
}

} // namespace

PaletteFileResult ReadPaletteFile(const std::string& path, PaletteFileData& out) {
    OFSTRUCT info;
    const HFILE f = OpenFile(path.c_str(), &info, OF_READ);
    if (f == HFILE_ERROR) return PaletteFileResult::Missing;
    PaletteFileData data;
    char signature[16] = {};
    bool ok = ReadExactly(f, signature, 15);
    if (ok && std::strcmp(signature, kSignature) == 0) {
        ok = ReadExactly(f, data.entries.data(), 1024);
        for (auto& t : data.tables) ok = ok && ReadExactly(f, t.data(), 256);
        data.hasTables = ok;
    } else {
        std::uint8_t headers[54] = {};
        ok = _llseek(f, 0, FILE_BEGIN) == 0 && ReadExactly(f, headers, sizeof headers) && IsPaletteBitmap(headers) &&
             ReadExactly(f, data.entries.data(), 1024);
    }
    _lclose(f);
    if (!ok) return PaletteFileResult::Damaged;
    out = data;
    return PaletteFileResult::Ok;
}

bool WritePaletteFile(const std::string& path, const PaletteFileData& data) {
    std::vector<std::uint8_t> bytes(kSignature, kSignature + 15);
    bytes.insert(bytes.end(), data.entries.begin(), data.entries.end());
    for (const auto& t : data.tables) bytes.insert(bytes.end(), t.begin(), t.end());
    std::string error;
    return platform::WriteFileAside(path, bytes.data(), bytes.size(), error);
}
