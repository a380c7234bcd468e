/*
 * Reads 256 four-byte colour entries and five remap tables, builds a GDI palette from the entries,
 * and answers nearest-colour queries against it. The palette object has to exist before
 * ComputeTable runs, because the computed tables hold indices found by matching against it.
 * Reserving or releasing a range goes through Rebuild, which replaces the object, so a handle from
 * GetHandle is good only until the next such call.
 */
#include "ui/windows/windows_palette.h"

#include "platform/msgbox.h"
#include "platform/path.h"
#include "ui/color.h"

#include <algorithm>
#include <cstring>
#include <vector>

WindowsPalette::WindowsPalette(const char* fileName, const std::string& dataDirectory) {
    const std::string name = fileName ? fileName : "";
    const std::string path = dataDirectory.empty() ? name : dataDirectory + "\\" + name;
    PaletteFileData data;
    loadResult_ = ReadPaletteFile(path, data);
    if (loadResult_ != PaletteFileResult::Ok) {
        // The path is built the Windows way; a person reads it in this system's form.
        const std::string text = (loadResult_ == PaletteFileResult::Missing ? "Can't find the palette file " : "The palette file is damaged: ") +
                                 platform::MapPath(path);
        MessageBox(nullptr, text.c_str(), "Palette", MB_OK | MB_ICONEXCLAMATION);
        for (int i = 0; i < 256; ++i) {
            data.entries[i * 4] = data.entries[i * 4 + 1] = data.entries[i * 4 + 2] = static_cast<std::uint8_t>(i);
            data.entries[i * 4 + 3] = 0;
        }
        // Tables read from a damaged file would not fit the grey ramp, so the loop below is made
        // to compute them from it.
        data.hasTables = false;
    }
    std::memcpy(entries_, data.entries.data(), sizeof entries_);
    BuildPaletteObject();
    for (int k = 1; k <= 5; ++k) {
        if (data.hasTables) {
            auto* t = new std::uint8_t[256];
            std::memcpy(t, data.tables[k - 1].data(), 256);
            SetTable(k, t);
        } else {
            ComputeTable(k);
        }
    }
}

WindowsPalette::~WindowsPalette() {
    HDC screen = GetDC(nullptr);
    if (previous_) SelectPalette(screen, previous_, FALSE);
    ReleaseDC(nullptr, screen);
    DeleteObject(palette_);
}

void WindowsPalette::BuildPaletteObject() {
    HDC screen = GetDC(nullptr);
    PALETTEENTRY system[256];
    GetSystemPaletteEntries(screen, 0, 256, system);
    LOGPALETTE log{};
    log.palVersion = 0x300;
    log.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        if (i < 10 || i >= 246) {
            log.palPalEntry[i] = PALETTEENTRY{system[i].peRed, system[i].peGreen, system[i].peBlue, 0};
        } else {
            // Entries are stored blue, green, red, unused: bytes 10, 20, 30, 0 become red 30,
            // green 20, blue 10. PC_NOCOLLAPSE asks for a slot of its own instead of a match with
            // a colour already in the system palette.
            log.palPalEntry[i] = PALETTEENTRY{entries_[i * 4 + 2], entries_[i * 4 + 1], entries_[i * 4], PC_NOCOLLAPSE};
        }
    }
    palette_ = CreatePalette(&log);
    HPALETTE old = SelectPalette(screen, palette_, FALSE);
    if (!previous_) previous_ = old;
    RealizePalette(screen);
    ReleaseDC(nullptr, screen);
}

void WindowsPalette::Rebuild(std::int16_t first, std::int16_t last, std::uint8_t flag) {
    LOGPALETTE log{};
    log.palVersion = 0x300;
    log.palNumEntries = 256;
    GetPaletteEntries(palette_, 0, 256, log.palPalEntry);
    // The range is inclusive and clamped: -5 to 300 covers 0 to 255. Colours stay as they were;
    // only the flags change.
    for (int i = std::max<int>(0, first); i <= std::min<int>(255, last); ++i) log.palPalEntry[i].peFlags = flag;
    HPALETTE next = CreatePalette(&log);
    // On failure the current palette stays in use, which is why it is deleted only after its
    // successor has been selected.
    if (!next) return;
    HDC screen = GetDC(nullptr);
    SelectPalette(screen, next, FALSE);
    RealizePalette(screen);
    ReleaseDC(nullptr, screen);
    // The replaced palette is no longer held by any context: let it go.
    DeleteObject(palette_);
    palette_ = next;
}

void WindowsPalette::ReserveRange(std::int16_t first, std::int16_t last) {
    animationFirst_ = first;
    animationLast_ = last;
    Rebuild(first, last, PC_RESERVED);
}

// Pass the same bounds that were reserved: the recorded range is forgotten whatever the arguments
// are, but only entries first to last get their flag back.
void WindowsPalette::ReleaseRange(std::int16_t first, std::int16_t last) {
    animationFirst_ = 0;
    animationLast_ = 0;
    Rebuild(first, last, PC_NOCOLLAPSE);
}

std::int16_t WindowsPalette::GetReservedRange(std::int16_t& first, std::int16_t& last) const {
    // Two zero bounds stand for no reservation; the output arguments are then left untouched.
    if (animationFirst_ == 0 && animationLast_ == 0) return 0;
    first = animationFirst_;
    last = animationLast_;
    return 1;
}

bool WindowsPalette::Save(const char* path) const {
    PaletteFileData data;
    std::memcpy(data.entries.data(), entries_, sizeof entries_);
    for (int k = 1; k <= 5; ++k) std::memcpy(data.tables[k - 1].data(), GetTable(k), 256);
    return WritePaletteFile(path ? path : "", data);
}

std::uint8_t WindowsPalette::NearestIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return static_cast<std::uint8_t>(GetNearestPaletteIndex(palette_, RGB(r, g, b)));
}

void WindowsPalette::ComputeTable(int k) {
    auto* t = new std::uint8_t[256];
    for (int i = 0; i < 256; ++i) {
        // Slot i receives the palette index that replaces colour i under rule k: the entry is
        // converted to HSV, changed by the rule, converted back and matched to the nearest colour
        // the palette really has.
        const RGBTriple c = HSVToRGB(ApplyRemapRule(k, EntryToHSV(entries_ + i * 4)));
        t[i] = static_cast<std::uint8_t>(GetNearestPaletteIndex(palette_, RGB(c.red, c.green, c.blue)));
    }
    SetTable(k, t);
}
