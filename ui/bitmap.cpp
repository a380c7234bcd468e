/*
 * Keeps 8-bit pictures and surfaces in memory and draws them onto one another. A library picture
 * starts as a record of sizes and a file offset; the first Lock reads its pixels, checks them and
 * puts them into the process's row order, and Discard may drop them once no lock is held. Draw
 * clips in top-down coordinates, converts to stored rows, then picks a blitter by the source's
 * type, the mode and the palette's tables. Load, Draw, FrameRect and IsOpaqueAt all rely on one
 * orientation, which the constructors settle before pixels exist.
 */
#include "ui/bitmap.h"

#include "core/application.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/wing.h"
#include "ui/art_misses.h"
#include "ui/blitters.h"
#include "ui/logical_palette.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

int g_orientation = 0;
bool g_orientationKnown = false;
// Not owned here; while it is null, DrawingPalette falls back to the application's palette.
LogicalPalette* g_palette = nullptr;

// Reads little-endian bytes one by one, so p needs no alignment: 0x34 0x12 gives 0x1234, and 0xFF
// 0xFF gives -1.
std::int16_t I16(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsCompressedType(std::int32_t t) { return t == Bitmap::Compressed || t == Bitmap::CompressedShadow; }


// Checks the size fields of a picture against its type.
bool SaneRecord(std::int16_t width, std::int16_t height, std::int32_t type, std::uint32_t dataSize) {
    if (width < 0 || height < 0 || type < 1 || type > 6) return false;
    // Each compressed row starts with a two-byte word, so a height of 10 needs at least 20 bytes
    // and may have up to 40950. The rows themselves are checked in Load.
    if (IsCompressedType(type)) return dataSize >= 2u * static_cast<std::uint32_t>(height) && dataSize <= 4095u * static_cast<std::uint32_t>(height);
    // Raw rows must fill the data exactly: 5 wide and 3 high means 3 bytes of padding a row, hence
    // 24 bytes.
    return dataSize == static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(width + Bitmap::RowPadding(width));
}

} // namespace

namespace {
std::mutex g_damagedGuard;
std::set<std::string> g_damagedTold;
} // namespace

void ReportDamagedArt(const std::string& file, const char* what) {
    // Library paths are built the Windows way; a person reads them in this system's form.
    const std::string shown = platform::MapPath(file);
    {
        // A library is read again each time a window that uses it opens after the last one that
        // did has closed, and its pictures each time they are drawn: the damage is the file's,
        // and one box says it.
        std::lock_guard<std::mutex> lock(g_damagedGuard);
        // The insert fails for a path already told. The guard is released at the end of this
        // block, so an open message box does not block other threads that report damage.
        if (!g_damagedTold.insert(shown).second) return;
    }
    const std::string text = "The art file " + shown + " is damaged (" + what + ").";
    MessageBox(nullptr, text.c_str(), "Damaged art", MB_OK | MB_ICONSTOP);
}

void ForgetDamagedArtReports() {
    std::lock_guard<std::mutex> lock(g_damagedGuard);
    g_damagedTold.clear();
}

namespace {
std::atomic<std::size_t> g_artMisses{0};
} // namespace

void ReportArtLookUpMiss(const std::string& library, const char* section, const char* image) {
    const std::string what = image ? "no image \"" + std::string(image) + "\" in section \"" + (section ? section : "") + "\" of \"" + library + "\""
                                   : "no section \"" + std::string(section ? section : "") + "\" in \"" + library + "\"";
    static std::mutex guard;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(guard);
    // Counted before the test for duplicates, so a repeated miss raises the count without
    // printing.
    ++g_artMisses;
    if (told.insert(what).second) std::fprintf(stderr, "art: %s\n", what.c_str());
}

std::size_t ArtLookUpMissCount() { return g_artMisses; }

// The outer remainder turns a padding of 4 into 0: width 8 gives 0, width 5 gives 3.
std::int16_t Bitmap::RowPadding(std::int16_t width) { return static_cast<std::int16_t>((4 - width % 4) % 4); }

int Bitmap::Orientation() {
    if (!g_orientationKnown) {
        BITMAPINFO info;
        WinGRecommendDIBFormat(&info);
        // In a DIB header a positive height means bottom-up rows, a negative one top-down.
        g_orientation = info.bmiHeader.biHeight > 0 ? 1 : -1;
        g_orientationKnown = true;
    }
    return g_orientation;
}

// Pixels already in memory keep their old row order, so bitmaps loaded earlier must not be used
// once the answer changes.
void Bitmap::ResetOrientation() { g_orientationKnown = false; }

LogicalPalette* Bitmap::DrawingPalette() {
    if (g_palette) return g_palette;
    const Application* app = GetApplication();
    return app ? app->GetPalette() : nullptr;
}
void Bitmap::SetDrawingPalette(LogicalPalette* palette) { g_palette = palette; }

Bitmap::Bitmap(const Dim& size, long type) : type_(static_cast<std::int32_t>(type)) {
    Orientation();
    Resize(size);
}

Bitmap::Bitmap(const char* fileName, HFILE file) : fileName_(fileName ? fileName : "") {
    Orientation();
    valid_ = ReadRecord(file);
    // A refused record leaves the sizes at zero and makes Load fail from then on, though the name,
    // hotspot and type already read may stay.
    if (!valid_) {
        size_ = Dim();
        dataSize_ = 0;
        padding_ = 0;
    }
}

Bitmap::Bitmap(const char* fileName, const unsigned char*& cursor, const unsigned char* end)
    : fileName_(fileName ? fileName : "") {
    Orientation();
    // With fewer than 42 bytes left the cursor does not move, so a loop over records must stop by
    // its own count or on an invalid bitmap.
    if (!cursor || end - cursor < static_cast<std::ptrdiff_t>(kMemoryRecordSize)) {
        valid_ = false;
        return;
    }
    const unsigned char* p = cursor;
    SetName(reinterpret_cast<const char*>(p), 24);
    const std::int16_t w = I16(p + 24), h = I16(p + 26);
    hotspot_ = Point(I16(p + 28), I16(p + 30));
    type_ = I16(p + 32);
    const std::uint32_t size = U32(p + 34);
    dataOffset_ = static_cast<std::int32_t>(U32(p + 38));
    // The cursor moves on even if this record is then refused, so the next one can still be read.
    cursor += kMemoryRecordSize;
    // The length of the art file is not known here; an offset past its end shows up only when Load
    // reads the pixels.
    valid_ = SaneRecord(w, h, type_, size) && dataOffset_ >= 0;
    if (valid_) {
        SetSizeFields(Dim(w, h));
        dataSize_ = size;
    }
}

Bitmap::~Bitmap() {
    FreePixels();
    delete[] name_;
}

// Drops the pixels but deletes them only if owned, then returns to the owned, unlocked state that
// a new allocation expects.
void Bitmap::FreePixels() {
    if (owned_) delete[] pixels_;
    pixels_ = nullptr;
    owned_ = true;
    locks_ = 0;
}

// Stops at max bytes because a fixed-width name field may be full, with no zero at its end; the
// copy gets its own terminator.
void Bitmap::SetName(const char* name, std::size_t max) {
    std::size_t n = 0;
    while (n < max && name[n]) ++n;
    delete[] name_;
    name_ = new char[n + 1];
    std::memcpy(name_, name, n);
    name_[n] = 0;
}

void Bitmap::SetSizeFields(const Dim& size) {
    size_ = size;
    padding_ = static_cast<std::uint16_t>(RowPadding(size.width));
    dataSize_ = static_cast<std::uint32_t>(std::max<int>(0, size.height)) * static_cast<std::uint32_t>(std::max<int>(0, size.width + padding_));
}

bool Bitmap::ReadRecord(HFILE file) {
    unsigned char r[kRecordSize];
    const LONG start = _llseek(file, 0, FILE_CURRENT);
    const long long fileSize = platform::FileSize(file);
    if (start < 0 || _lread(file, r, kRecordSize) != kRecordSize) return false;
    SetName(reinterpret_cast<const char*>(r), 128);
    const std::int16_t w = I16(r + 128), h = I16(r + 130);
    hotspot_ = Point(I16(r + 132), I16(r + 134));
    type_ = I16(r + 136);
    const std::uint32_t size = U32(r + 138);
    const std::uint32_t next = U32(r + 146);
    // The pixels directly follow the 150-byte record: a record at 1000 has them at 1150.
    dataOffset_ = start + static_cast<std::int32_t>(kRecordSize);
    if (!SaneRecord(w, h, type_, size)) return false;
    // Added in 64 bits, so that a huge size cannot wrap round and pass the comparison.
    if (static_cast<long long>(dataOffset_) + size > fileSize) return false;
    // A next offset of 0 leaves the file just past this record's pixels.
    if (next != 0) {
        // The next record must lie whole inside the file and not be this one.
        if (next == static_cast<std::uint32_t>(start) || static_cast<long long>(next) + static_cast<long long>(kRecordSize) > fileSize) return false;
        if (_llseek(file, static_cast<LONG>(next), FILE_BEGIN) != static_cast<LONG>(next)) return false;
    } else {
        _llseek(file, dataOffset_ + static_cast<LONG>(size), FILE_BEGIN);
    }
    SetSizeFields(Dim(w, h));
    dataSize_ = size;
    return true;
}

bool Bitmap::Load() {
    // A surface without a file name gets false here even when it has pixels, which is why Lock
    // tests pixels_ before calling Load.
    if (!valid_ || fileName_.empty() || dataOffset_ < 0) return false;
    if (pixels_) return true;
    OFSTRUCT info;
    const HFILE f = OpenFile(fileName_.c_str(), &info, OF_READ);
    // A file that cannot be opened leaves the bitmap valid, so a later Lock tries again; bad data
    // further down marks it invalid for good.
    if (f == HFILE_ERROR) {
        ReportDamagedArt(fileName_, "cannot be opened");
        return false;
    }
    // At least one byte is allocated, so a picture without data still gets a non-null pointer and
    // counts as resident.
    auto* data = new std::uint8_t[std::max<std::uint32_t>(dataSize_, 1)];
    bool ok = _llseek(f, dataOffset_, FILE_BEGIN) == dataOffset_ &&
              _hread(f, data, static_cast<long>(dataSize_)) == static_cast<long>(dataSize_);
    _lclose(f);
    // This must come before the flip below and before any drawing, since the flip follows the row
    // lengths in the data without checking them.
    if (ok && IsCompressedType(type_)) ok = blit::ValidateCompressed(data, dataSize_, size_.width, size_.height);
    if (!ok) {
        delete[] data;
        ReportDamagedArt(fileName_, GetName());
        valid_ = false;
        return false;
    }
    if (BottomUp()) {
        // Stored rows are top-down; in memory they go in reverse order, each row intact.
        auto* flipped = new std::uint8_t[std::max<std::uint32_t>(dataSize_, 1)];
        if (IsCompressedType(type_)) {
            std::size_t in = 0, out = dataSize_;
            for (int y = 0; y < size_.height; ++y) {
                // The masked word is the row's whole length in bytes, itself included. Rows of 10,
                // 6 and 8 bytes in 24 bytes of data land at offsets 14, 8 and 0.
                const std::size_t len = (data[in] | (data[in + 1] << 8)) & blit::kCountMask;
                out -= len;
                std::memcpy(flipped + out, data + in, len);
                in += len;
            }
        } else {
            const std::size_t stride = static_cast<std::size_t>(Stride());
            // With 3 rows and a stride of 8, row 0 goes to byte 16 and row 2 to byte 0.
            for (int y = 0; y < size_.height; ++y)
                std::memcpy(flipped + (static_cast<std::size_t>(size_.height) - 1 - y) * stride, data + y * stride, stride);
        }
        delete[] data;
        data = flipped;
    }
    pixels_ = data;
    owned_ = true;
    return true;
}

// The count rises only once pixels are there, so a failed Lock needs no Unlock.
bool Bitmap::Lock() {
    if (!pixels_ && !Load()) return false;
    ++locks_;
    return true;
}

// A surplus Unlock is ignored, which keeps the count from going below zero.
void Bitmap::Unlock() {
    if (locks_ > 0) --locks_;
}

void Bitmap::UnlockAll() { locks_ = 0; }

// Refuses locked or borrowed pixels and surfaces with no file to read them from again. The sizes
// and offset stay, so the next Lock can reload.
bool Bitmap::Discard() {
    if (locks_ > 0 || !owned_ || fileName_.empty() || !pixels_) return false;
    delete[] pixels_;
    pixels_ = nullptr;
    return true;
}

// Frees any owned pixels and clears the locks first. The caller keeps ownership of the new ones
// and must keep them alive while this bitmap refers to them; the padding is taken as given.
void Bitmap::AdoptForeignPixels(std::uint8_t* pixels, const Dim& size, std::uint16_t padding) {
    FreePixels();
    pixels_ = pixels;
    owned_ = false;
    size_ = size;
    padding_ = padding;
    dataSize_ = static_cast<std::uint32_t>(std::max<int>(0, size.height)) * static_cast<std::uint32_t>(std::max<int>(0, size.width + padding));
}

// Borrowed pixels are only dropped, owned ones deleted. The size fields stay as they were, so test
// for pixels, not for size.
void Bitmap::ForgetPixels() {
    if (!owned_) pixels_ = nullptr;
    FreePixels();
}

// The old contents and locks are lost, and new pixels start at zero. A width or height of zero or
// less leaves no pixels, so drawing here returns the empty box.
void Bitmap::Resize(const Dim& size) {
    FreePixels();
    SetSizeFields(Dim(std::max<int>(0, size.width), std::max<int>(0, size.height)));
    if (size_.width > 0 && size_.height > 0) {
        pixels_ = new std::uint8_t[dataSize_]();
        owned_ = true;
    }
}

void Bitmap::SetHotspot(const Point& hotspot) { hotspot_ = hotspot; }

void Bitmap::EmptyHook() {}

// The box comes back unclipped; a bitmap without pixels gives the empty box.
Box Bitmap::MarkChanged(const Box& rect) { return pixels_ ? rect : Box(); }

Box Bitmap::Fill(unsigned char colour) {
    if (!pixels_) return Box();
    blit::Fill(pixels_, dataSize_, colour);
    return Box(0, 0, size_.width, size_.height);
}

Box Bitmap::DrawAll(const Point& at, Bitmap& source, int mode) {
    return Draw(at, source, Box(0, 0, source.GetWidth(), source.GetHeight()), mode);
}

Box Bitmap::Draw(const Point& at, Bitmap& source, const Box& sourceRect, int mode) {
    if (!pixels_) return Box();
    // A source without pixels (not locked, or its data refused) draws nothing.
    if (!source.pixels_) return Box();
    // The source's hotspot shifts the target: drawing at (100, 50) with hotspot (10, 5) puts the
    // rectangle's corner at (90, 45).
    int x = at.x - source.hotspot_.x, y = at.y - source.hotspot_.y;
    int sx = sourceRect.x, sy = sourceRect.y, w = sourceRect.width, h = sourceRect.height;
    // Keep the source rectangle inside the source: the blitters read without bounds checks.
    if (sx < 0) { w += sx; x -= sx; sx = 0; }
    // Cutting the source moves the target along, so the remaining pixels stay in place: sy -3, h
    // 10, y 20 become 0, 7 and 23.
    if (sy < 0) { h += sy; y -= sy; sy = 0; }
    w = std::min(w, source.size_.width - sx);
    h = std::min(h, source.size_.height - sy);
    // Clipping at the target's left or top skips as much of the source: x -4, w 10, sx 0 become 0,
    // 6 and 4.
    if (x < 0) { w += x; sx -= x; x = 0; }
    if (y < 0) { h += y; sy -= y; y = 0; }
    if (x + w > size_.width) w = size_.width - x;
    if (y + h > size_.height) h = size_.height - y;
    if (w < 1 || h < 1) return Box();
    const Box result(x, y, w, h);

    const bool up = BottomUp();
    // Bottom-up storage holds the lowest drawn row first: with height 100, y 10 and h 20 the box
    // covers stored rows 70 to 89. Both bitmaps share the orientation, so their rows run in step.
    const int drow = up ? size_.height - y - h : y;
    const int srow = up ? source.size_.height - sy - h : sy;
    const int dstride = Stride(), sstride = source.Stride();
    std::uint8_t* d = pixels_ + static_cast<std::ptrdiff_t>(drow) * dstride + x;
    const std::uint8_t* s = source.pixels_ + static_cast<std::ptrdiff_t>(srow) * sstride + sx;
    // The bytes from the end of one drawn row to the start of the next: stride 104 and w 20 give
    // 84.
    const int dskip = dstride - w, sskip = sstride - w;
    const bool remap = mode >= 2 && mode <= 6;
    // The commonest draw, a plain picture's own pixels, needs none of the palette's tables.
    if (source.type_ == Plain && !remap) {
        blit::Copy(d, s, w, h, dskip, sskip);
        return result;
    }

    const LogicalPalette* pal = DrawingPalette();
    // Mode 4 takes table 1 and mode 5 table 4; the entries for modes 0 and 1 are not read, as
    // those modes do not remap.
    static const int kModeTable[7] = {0, 0, 2, 3, 1, 4, 5};  // mode -> table number
    const std::uint8_t* M = (mode >= 2 && mode <= 6 && pal) ? pal->GetTable(kModeTable[mode]) : nullptr;
    const std::uint8_t* shadow = pal ? pal->GetShadowTable() : nullptr;
    const std::uint8_t* highlight = pal ? pal->GetHighlightTable() : nullptr;
    // Without the palette's tables a remapping mode falls back to the picture's own drawing.
    const bool useM = remap && M;

    switch (source.type_) {
    case Plain:
        if (useM) blit::Remapped(d, s, w, h, dskip, sskip, M);
        else blit::KeyedCopy(d, s, w, h, dskip, sskip, 0);
        break;
    case Keyed:
        if (useM) blit::Remapped(d, s, w, h, dskip, sskip, M);
        else blit::KeyedCopy(d, s, w, h, dskip, sskip, 0);
        break;
    case Shadowed:
        if (!shadow) blit::KeyedCopy(d, s, w, h, dskip, sskip, 0);
        else if (useM) blit::ShadowedRemapped(d, s, w, h, dskip, sskip, shadow, M);
        else blit::Shadowed(d, s, w, h, dskip, sskip, shadow);
        break;
    case ShadowHighlight:
        // This type needs both tables and takes no notice of a remapping mode.
        if (shadow && highlight) blit::ShadowHighlight(d, s, w, h, dskip, sskip, shadow, highlight);
        else blit::KeyedCopy(d, s, w, h, dskip, sskip, 0);
        break;
    case Compressed:
        // Compressed rows vary in length, so the blitter gets the start of the data with a column
        // and stored row instead of a pointer and skip.
        blit::Compressed(d, source.pixels_, sx, srow, w, h, dskip, useM ? M : nullptr);
        break;
    case CompressedShadow:
        if (shadow) blit::CompressedShadow(d, source.pixels_, sx, srow, w, h, dskip, shadow, useM ? M : nullptr);
        else blit::Compressed(d, source.pixels_, sx, srow, w, h, dskip, useM ? M : nullptr);
        break;
    default: break;
    }
    return result;
}

Box Bitmap::FrameRect(const Box& rect, short r, short g, short b) {
    if (!pixels_) return Box();
    int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // The rectangle is clipped before drawing, so one that reaches past an edge gets its line
    // along that edge.
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    if (x + w > size_.width) w = size_.width - x;
    if (y + h > size_.height) h = size_.height - y;
    if (w < 1 || h < 1) return Box();
    const LogicalPalette* pal = DrawingPalette();
    // Without a palette the frame is drawn in index 0.
    const std::uint8_t colour =
        pal ? pal->NearestIndex(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)) : 0;
    const int stride = Stride();
    const int first = BottomUp() ? size_.height - y - h : y;
    std::uint8_t* row = pixels_ + static_cast<std::ptrdiff_t>(first) * stride + x;
    std::memset(row, colour, static_cast<std::size_t>(w));
    for (int i = 1; i < h - 1; ++i) {
        row += stride;
        row[0] = colour;
        row[w - 1] = colour;
    }
    // Here row is the last but one stored row, as the loop stopped short of the last. With h 1 the
    // first line was already the whole frame.
    if (h > 1) std::memset(row + stride, colour, static_cast<std::size_t>(w));
    return Box(x, y, w, h);
}

std::int16_t Bitmap::IsOpaqueAt(const Point& p) const {
    if (!pixels_) return 0;
    // The point is relative to the hotspot: with hotspot (10, 5), the point (-10, -5) tests pixel
    // (0, 0).
    const int x = p.x + hotspot_.x, y = p.y + hotspot_.y;
    if (x < 0 || x >= size_.width || y < 0 || y >= size_.height) return 0;
    const int row = BottomUp() ? size_.height - 1 - y : y;
    switch (type_) {
    case Keyed:
    case Shadowed: {
        const std::uint8_t v = pixels_[static_cast<std::ptrdiff_t>(row) * Stride() + x];
        // Both 0 and 255 count as not opaque for these two types.
        return v != 0 && v != 255;
    }
    case Compressed:
    case CompressedShadow: return blit::CompressedOpaqueAt(pixels_, x, row) ? 1 : 0;
    // Plain and ShadowHighlight pictures count as opaque everywhere inside their bounds.
    default: return 1;
    }
}
