#include "ui/blitters.h"
#include "tools/datagen/qif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// A table that makes each remapped pixel recognisable: i -> i + 1 (255 -> 0).
std::vector<std::uint8_t> PlusOne() {
    std::vector<std::uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i + 1);
    return t;
}
std::vector<std::uint8_t> Times2() {
    std::vector<std::uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i * 2);
    return t;
}

// Every way the blitters can draw on this processor: each built path forced for every kind that
// has it (the plain loop, then each vector path this processor runs, chosen or not), then the
// fixed choice at each level up to the processor's. `draw` gets a name for its messages.
template <class Draw> void InEveryWay(Draw draw) {
    const char* pathNames[] = {"plain loop", "SSE2 path", "AVX2 path", "AVX-512 path"};
    const char* levelNames[] = {"SSE2", "AVX2", "AVX-512"};
    for (int p = 0; p < 4; ++p) {
        const auto path = static_cast<blit::Path>(p);
        bool any = false;
        for (int k = 0; k < blit::kKinds; ++k)
            if (blit::PathRuns(static_cast<blit::Kind>(k), path)) {
                blit::ForcePath(static_cast<blit::Kind>(k), path);
                any = true;
            }
        if (any) draw(std::string("every kind that has it on the ") + pathNames[p]);
        blit::ResetPaths();
    }
    for (int level = 0; level <= static_cast<int>(blit::ProcessorLevel()); ++level) {
        blit::LimitLevel(static_cast<blit::Level>(level));
        draw(std::string("the choice at ") + levelNames[level]);
    }
    blit::LimitLevel(blit::Level::Avx512);
}

// A copy of a table in the last 256 bytes before a page nothing may read, so that a look-up that
// reads past the table's end (a wide one reading several bytes an entry) stops the test.
class TableBeforeGuard {
public:
    explicit TableBeforeGuard(const std::vector<std::uint8_t>& table) {
        const long page = sysconf(_SC_PAGESIZE);
        size_ = static_cast<std::size_t>(page) * 2;
        void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        base_ = static_cast<std::uint8_t*>(at);
        mprotect(base_ + page, static_cast<std::size_t>(page), PROT_NONE);
        table_ = base_ + page - 256;
        std::copy(table.begin(), table.end(), table_);
    }
    ~TableBeforeGuard() {
        if (base_) munmap(base_, size_);
    }
    TableBeforeGuard(const TableBeforeGuard&) = delete;
    TableBeforeGuard& operator=(const TableBeforeGuard&) = delete;
    const std::uint8_t* data() const { return table_; }
    std::uint8_t operator[](std::size_t i) const { return table_[i]; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* table_ = nullptr;
    std::size_t size_ = 0;
};

struct RowCase {
    const char* what;
    std::vector<std::uint8_t> src;
    std::vector<std::uint8_t> expected;  // over a destination of all 10s
};

TEST(Blitters, UncompressedRulesPerPixel) {
    const auto shadow = PlusOne();
    const auto other = Times2();
    const std::vector<std::uint8_t> src = {0, 7, 255, 252, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 255};
    const int w = static_cast<int>(src.size());
    auto run = [&](auto blitter) {
        std::vector<std::uint8_t> d(src.size(), 10);
        blitter(d.data());
        return d;
    };
    // Copy.
    EXPECT_EQ(run([&](std::uint8_t* d) { blit::Copy(d, src.data(), w, 1, 0, 0); }), src);
    // Keyed copy takes its key from the caller; 255 is copied like any other pixel.
    std::vector<std::uint8_t> keyed(src);
    for (auto& p : keyed)
        if (p == 0) p = 10;
    EXPECT_EQ(run([&](std::uint8_t* d) { blit::KeyedCopy(d, src.data(), w, 1, 0, 0, 0); }), keyed);
    std::vector<std::uint8_t> keyed7(src);
    keyed7[1] = 10;
    EXPECT_EQ(run([&](std::uint8_t* d) { blit::KeyedCopy(d, src.data(), w, 1, 0, 0, 7); }), keyed7);
    // Shadowed: 255 darkens the destination, 252 is an ordinary pixel.
    std::vector<std::uint8_t> shadowed(keyed);
    shadowed[2] = 11;
    shadowed[18] = 11;
    EXPECT_EQ(run([&](std::uint8_t* d) { blit::Shadowed(d, src.data(), w, 1, 0, 0, shadow.data()); }), shadowed);
    // Shadow and highlight.
    std::vector<std::uint8_t> sh(shadowed);
    sh[3] = 20;
    EXPECT_EQ(run([&](std::uint8_t* d) {
                  blit::ShadowHighlight(d, src.data(), w, 1, 0, 0, shadow.data(), other.data());
              }),
              sh);
    // Remapped: every non-zero pixel through the table.
    std::vector<std::uint8_t> remapped(keyed);
    for (int i = 0; i < w; ++i)
        if (src[i]) remapped[i] = other[src[i]];
    EXPECT_EQ(run([&](std::uint8_t* d) { blit::Remapped(d, src.data(), w, 1, 0, 0, other.data()); }), remapped);
    // Shadowed-remapped: 255 becomes M[shadow[d]].
    std::vector<std::uint8_t> sr(remapped);
    sr[2] = other[11];
    sr[18] = other[11];
    EXPECT_EQ(run([&](std::uint8_t* d) {
                  blit::ShadowedRemapped(d, src.data(), w, 1, 0, 0, shadow.data(), other.data());
              }),
              sr);
}

TEST(Blitters, SkipsWalkRowsOfDifferentStrides) {
    // 3 x 2 source with stride 4 into a 5-wide destination at column 1.
    const std::vector<std::uint8_t> src = {1, 2, 3, 99, 4, 5, 6, 99};
    std::vector<std::uint8_t> d(10, 0);
    blit::Copy(d.data() + 1, src.data(), 3, 2, 2, 1);
    EXPECT_EQ(d, (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 0, 4, 5, 6, 0}));
    std::vector<std::uint8_t> k(40, 9);
    std::vector<std::uint8_t> s2(40);
    std::iota(s2.begin(), s2.end(), 0);
    blit::KeyedCopy(k.data(), s2.data(), 19, 2, 1, 1, 0);
    EXPECT_EQ(k[0], 9);  // key
    EXPECT_EQ(k[18], 18);
    EXPECT_EQ(k[19], 9);  // skipped column
    EXPECT_EQ(k[20], 20);
}

datagen::ImageSpec Compressible(int type) {
    datagen::ImageSpec im;
    im.width = 6;
    im.height = 2;
    im.type = static_cast<std::int16_t>(type);
    im.pixels = {0, 0, 4, 5, 255, 6,  //
                 7, 255, 255, 0, 8, 9};
    return im;
}

TEST(Blitters, CompressedRowsFromAnyColumn) {
    const auto shadow = PlusOne();
    for (int type : {4, 6}) {
        const auto im = Compressible(type);
        const auto data = datagen::EncodeCompressedRows(im);
        ASSERT_TRUE(blit::ValidateCompressed(data.data(), data.size(), 6, 2));
        for (int sx = 0; sx < 6; ++sx) {
            for (int w = 1; sx + w <= 6; ++w) {
                std::vector<std::uint8_t> d(static_cast<std::size_t>(w) * 2, 10);
                if (type == 4)
                    blit::Compressed(d.data(), data.data(), sx, 0, w, 2, 0, nullptr);
                else
                    blit::CompressedShadow(d.data(), data.data(), sx, 0, w, 2, 0, shadow.data(), nullptr);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::uint8_t p = im.pixels[static_cast<std::size_t>(y) * 6 + sx + x];
                        std::uint8_t want = p;
                        if (p == 0) want = 10;
                        if (p == 255 && type == 6) want = 11;
                        EXPECT_EQ(d[static_cast<std::size_t>(y) * w + x], want)
                            << "type " << type << " sx " << sx << " w " << w << " at " << x << "," << y;
                    }
            }
        }
    }
}

// A window over a row of a long and a short literal run, clipped anywhere, shows exactly its own
// pixels.
TEST(Blitters, LongAndShortLiteralRunsFromAnyColumn) {
    datagen::ImageSpec im;
    im.width = 52;
    im.height = 1;
    im.type = 4;
    for (int x = 0; x < 40; ++x) im.pixels.push_back(static_cast<std::uint8_t>(20 + x));
    for (int x = 0; x < 4; ++x) im.pixels.push_back(0);
    for (int x = 0; x < 8; ++x) im.pixels.push_back(static_cast<std::uint8_t>(100 + x));
    const auto data = datagen::EncodeCompressedRows(im);
    ASSERT_TRUE(blit::ValidateCompressed(data.data(), data.size(), 52, 1));
    for (int sx = 0; sx < 52; ++sx)
        for (int w = 1; sx + w <= 52; ++w) {
            std::vector<std::uint8_t> d(static_cast<std::size_t>(w) + 1, 10);
            blit::Compressed(d.data(), data.data(), sx, 0, w, 1, 0, nullptr);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t p = im.pixels[static_cast<std::size_t>(sx + x)];
                ASSERT_EQ(d[static_cast<std::size_t>(x)], p == 0 ? 10 : p) << "sx " << sx << " w " << w << " at " << x;
            }
            ASSERT_EQ(d.back(), 10) << "sx " << sx << " w " << w << ": drawn past the window";
        }
}

// Literal runs of every length from 1 to 40 (the copy changes its step at 2, 4, 8 and 16 pixels)
// and of 63 to 65 and 127 to 129 (the wide lookups take 64 at a time), between skip runs and
// shadow runs of 2 to 65 pixels, in two rows that hold them in opposite orders. Every window
// clipped at any column on one side, and every window of a width around those steps clipped on
// both, draws exactly what each of its pixels says, in every way of drawing, on every path this
// processor runs (the plain loop and the wide lookups) and by the choice at every level, and
// nothing beside the window. The runs lie at the very end of an allocation of their own size, so that reading past
// them is caught by the sanitizers; the literals take every value from 1 to 254, through a table
// that ends where reading stops the program.
TEST(Blitters, CompressedWindowsAtEveryEdgeMatchTheirPixels) {
    datagen::ImageSpec im;
    im.type = 6;
    im.height = 2;
    std::vector<int> lengths;
    for (int length = 1; length <= 40; ++length) lengths.push_back(length);
    for (int length : {63, 64, 65, 127, 128, 129}) lengths.push_back(length);
    std::vector<std::uint8_t> row;
    int value = 1;
    for (int length : lengths) {
        for (int i = 0; i < length; ++i, value = value % 254 + 1) row.push_back(static_cast<std::uint8_t>(value));
        if (length % 3 == 0)
            row.insert(row.end(), static_cast<std::size_t>(length / 2 + 1), 255);  // a shadow run
        else row.insert(row.end(), static_cast<std::size_t>(length % 3), 0);
    }
    const int width = static_cast<int>(row.size());
    im.width = static_cast<std::int16_t>(width);
    im.pixels = row;
    im.pixels.insert(im.pixels.end(), row.rbegin(), row.rend());
    const auto encoded = datagen::EncodeCompressedRows(im);
    ASSERT_TRUE(blit::ValidateCompressed(encoded.data(), encoded.size(), width, 2));
    const auto data = std::make_unique<std::uint8_t[]>(encoded.size());
    std::copy(encoded.begin(), encoded.end(), data.get());

    const auto shadow = PlusOne();
    // The literals take every value a literal may have, through a table at the end of what may be
    // read.
    const TableBeforeGuard table(Times2());
    ASSERT_NE(table.data(), nullptr);
    struct Way {
        const char* what;
        bool shadowRuns;  // shadow runs darken (else they are skipped)
        const std::uint8_t* literals;
    };
    const Way ways[] = {
        {"compressed, copied", false, nullptr},
        {"compressed, remapped", false, table.data()},
        {"compressed with shadow, copied", true, nullptr},
        {"compressed with shadow, remapped", true, table.data()},
    };
    std::vector<int> narrow;
    for (int w = 1; w <= 20; ++w) narrow.push_back(w);
    for (int w : {24, 31, 32, 33, 40, 63, 64, 65, 66, 127, 128, 129, 130}) narrow.push_back(w);
    // No move is wider than 64 bytes: a guard of that much each side shows any stray one.
    constexpr int kGuard = 64;
    const int stride = width + 2 * kGuard;
    std::vector<std::uint8_t> background(static_cast<std::size_t>(stride) * 2);
    for (std::size_t i = 0; i < background.size(); ++i) background[i] = static_cast<std::uint8_t>(10 + i % 7);
    std::vector<std::uint8_t> d = background;
    const auto check = [&](const Way& way, int sx, int sy, int w) {
        const int h = 2 - sy;
        if (way.shadowRuns)
            blit::CompressedShadow(d.data() + kGuard + sx, data.get(), sx, sy, w, h, stride - w, shadow.data(),
                                   way.literals);
        else
            blit::Compressed(d.data() + kGuard + sx, data.get(), sx, sy, w, h, stride - w, way.literals);
        bool same = true;
        for (int y = 0; y < 2; ++y)
            for (int x = sx - kGuard; x < sx + w + kGuard; ++x) {
                if (x < -kGuard || x >= width + kGuard) continue;
                const std::size_t at = static_cast<std::size_t>(y) * stride + kGuard + x;
                std::uint8_t want = background[at];
                if (y < h && x >= sx && x < sx + w) {
                    const std::uint8_t p = im.pixels[static_cast<std::size_t>(sy + y) * width + x];
                    if (p == 255 && way.shadowRuns) want = shadow[want];
                    else if (p != 0 && p != 255) want = way.literals ? way.literals[p] : p;
                }
                if (d[at] != want && same) {
                    ADD_FAILURE() << way.what << ": rows from " << sy << ", columns " << sx << " to " << sx + w - 1
                                  << ": pixel " << x << "," << y << " is " << int{d[at]} << ", not " << int{want};
                    same = false;
                }
                d[at] = background[at];
            }
        return same;
    };
    // The first fault of each way is enough to show.
    const auto windows = [&](const Way& way) {
        for (int sy = 0; sy < 2; ++sy)
            for (int sx = 0; sx < width; ++sx) {
                // Rows below the first only move the walk on: the edges are shown on full height.
                if (sy == 0)
                    for (int w : narrow)
                        if (sx + w < width && !check(way, sx, sy, w)) return;
                if (!check(way, sx, sy, width - sx)) return;           // clipped on the left
                if (sx > 0 && !check(way, 0, sy, width - sx)) return;  // clipped on the right
            }
    };
    InEveryWay([&](const std::string& how) {
        SCOPED_TRACE(how);
        for (const Way& way : ways) windows(way);
    });
}

// The uncompressed blitters go many pixels a step (whole vector moves, the marked pixels of the
// shadowed types apart, every type through a table sixty-four at a time with the byte permutes and
// thirty-two without them where the processor has AVX2); each, at every width
// from 1 to past two steps and with the wide lookups and without, draws each pixel by its rule
// over two rows of other strides, and nothing beside the window. Every step of the source holds
// marked pixels at other places, and some steps only transparent ones. Rows without gaps between
// them are copied as one.
TEST(Blitters, UncompressedRowsOfEveryWidthMatchTheirPixels) {
    const auto shadow = PlusOne();
    const auto highlight = Times2();
    std::vector<std::uint8_t> table(256);
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    constexpr int kMost = 140, kGuard = 64, kRows = 2;
    constexpr int sstride = kMost + 5, dstride = kMost + 2 * kGuard + 3;
    std::vector<std::uint8_t> src(static_cast<std::size_t>(sstride) * kRows);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::size_t block = i / 16 % 5;
        const std::uint8_t kinds[] = {0, 255, 252, static_cast<std::uint8_t>(1 + i % 250), static_cast<std::uint8_t>(i % 3 ? 7 : 0)};
        src[i] = block == 2 ? 0 : kinds[(i * 7 + i / 16) % 5];
    }
    enum Kind { Copy, Keyed, Shadowed, ShadowHighlight, Remapped, ShadowedRemapped };
    const auto rule = [&](Kind kind, std::uint8_t p, std::uint8_t under) -> std::uint8_t {
        if (kind == Copy) return p;
        if (p == 0) return under;
        switch (kind) {
        case Copy:
        case Keyed: return p;
        case Shadowed: return p == 255 ? shadow[under] : p;
        case ShadowHighlight: return p == 255 ? shadow[under] : p == 252 ? highlight[under] : p;
        case Remapped: return table[p];
        case ShadowedRemapped: return p == 255 ? table[shadow[under]] : table[p];
        }
        return under;
    };
    std::vector<std::uint8_t> background(static_cast<std::size_t>(dstride) * kRows);
    for (std::size_t i = 0; i < background.size(); ++i) background[i] = static_cast<std::uint8_t>(10 + i % 13);
    InEveryWay([&](const std::string& how) {
        for (Kind kind : {Copy, Keyed, Shadowed, ShadowHighlight, Remapped, ShadowedRemapped})
            for (int w = 1; w <= kMost; ++w) {
                std::vector<std::uint8_t> d = background;
                std::uint8_t* to = d.data() + kGuard;
                const int dskip = dstride - w, sskip = sstride - w;
                switch (kind) {
                case Copy: blit::Copy(to, src.data(), w, kRows, dskip, sskip); break;
                case Keyed: blit::KeyedCopy(to, src.data(), w, kRows, dskip, sskip, 0); break;
                case Shadowed: blit::Shadowed(to, src.data(), w, kRows, dskip, sskip, shadow.data()); break;
                case ShadowHighlight:
                    blit::ShadowHighlight(to, src.data(), w, kRows, dskip, sskip, shadow.data(), highlight.data());
                    break;
                case Remapped: blit::Remapped(to, src.data(), w, kRows, dskip, sskip, table.data()); break;
                case ShadowedRemapped:
                    blit::ShadowedRemapped(to, src.data(), w, kRows, dskip, sskip, shadow.data(), table.data());
                    break;
                }
                std::vector<std::uint8_t> want = background;
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < w; ++x) {
                        std::uint8_t& at = want[static_cast<std::size_t>(y * dstride + kGuard + x)];
                        at = rule(kind, src[static_cast<std::size_t>(y * sstride + x)], at);
                    }
                ASSERT_EQ(d, want) << "kind " << kind << ", width " << w << ", " << how;
            }
    });
    for (int w : {1, 7, 64, 200}) {
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * kRows);
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 13 + 1);
        std::vector<std::uint8_t> d(static_cast<std::size_t>(w) * kRows + 5, 9);
        blit::Copy(d.data(), rows.data(), w, kRows, 0, 0);
        EXPECT_TRUE(std::equal(d.begin(), d.begin() + w * kRows, rows.begin())) << "rows without gaps, width " << w;
        EXPECT_EQ(d[static_cast<std::size_t>(w) * kRows], 9) << "rows without gaps, width " << w;
    }
}

// The plain copy lays out a row's moves once a call by the width (a class of widths per number of
// sixteen-byte pieces, then eight-, four- and two-byte pieces, then single pixels) and takes
// memcpy past 128 pixels. Every width from one pixel to past that, with the rows starting at
// several offsets from a vector's alignment on both sides and strides that move each row's start
// differently, copies exactly its window: nothing before, after or between the rows changes.
TEST(Blitters, CopyOfEveryWidthAtEveryAlignmentTouchesOnlyItsWindow) {
    constexpr int kMost = 160, kRows = 3, kGuard = 32;
    struct Layout {
        int dOffset, sOffset, dExtra, sExtra;
    };
    const Layout layouts[] = {{0, 0, 16, 16}, {1, 0, 1, 0}, {7, 3, 17, 5}, {15, 9, 0, 31}, {0, 15, 3, 1}};
    InEveryWay([&](const std::string& how) {
        for (const Layout& l : layouts) {
            const int dstride = kMost + l.dExtra, sstride = kMost + l.sExtra;
            std::vector<std::uint8_t> src(static_cast<std::size_t>(l.sOffset + sstride * kRows));
            for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 31 + 5);
            std::vector<std::uint8_t> background(static_cast<std::size_t>(2 * kGuard + l.dOffset + dstride * kRows));
            for (std::size_t i = 0; i < background.size(); ++i) background[i] = static_cast<std::uint8_t>(200 + i % 7);
            for (int w = 1; w <= kMost; ++w) {
                std::vector<std::uint8_t> d = background;
                blit::Copy(d.data() + kGuard + l.dOffset, src.data() + l.sOffset, w, kRows, dstride - w, sstride - w);
                std::vector<std::uint8_t> want = background;
                for (int y = 0; y < kRows; ++y)
                    std::copy_n(src.begin() + l.sOffset + y * sstride, w, want.begin() + kGuard + l.dOffset + y * dstride);
                ASSERT_EQ(d, want) << "width " << w << ", offsets " << l.dOffset << "/" << l.sOffset << ", strides "
                                   << dstride << "/" << sstride << ", " << how;
            }
        }
    });
}

// The keyed copy goes in the widest pieces a row holds (4 to 32 pixels), its last piece over the
// one before it where the width is not a whole number of pieces. With any key, at every width
// from one pixel to past two of the widest pieces, every pixel is the source's unless it is the
// key, on rows of other strides, with nothing beside the window touched. The source holds the key
// next to every other value, in runs of many lengths.
TEST(Blitters, KeyedCopyOfAnyKeyInPiecesOfEveryWidth) {
    constexpr int kMost = 100, kGuard = 40, kRows = 3;
    constexpr int sstride = kMost + 3, dstride = kMost + 2 * kGuard + 1;
    for (const std::uint8_t key : {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{255}}) {
        std::vector<std::uint8_t> src(static_cast<std::size_t>(sstride) * kRows);
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = (i * 5 / 3) % 7 < 3 ? key : static_cast<std::uint8_t>(key + 1 + i % 254);
        std::vector<std::uint8_t> background(static_cast<std::size_t>(dstride) * kRows);
        for (std::size_t i = 0; i < background.size(); ++i) background[i] = static_cast<std::uint8_t>(key + 20 + i % 11);
        InEveryWay([&](const std::string& how) {
            for (int w = 1; w <= kMost; ++w) {
                std::vector<std::uint8_t> d = background;
                blit::KeyedCopy(d.data() + kGuard, src.data(), w, kRows, dstride - w, sstride - w, key);
                std::vector<std::uint8_t> want = background;
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::uint8_t p = src[static_cast<std::size_t>(y * sstride + x)];
                        if (p != key) want[static_cast<std::size_t>(y * dstride + kGuard + x)] = p;
                    }
                ASSERT_EQ(d, want) << "key " << int{key} << ", width " << w << ", " << how;
            }
        });
    }
}

// Without a shadow table the shadow form skips its shadow runs, as the plain form does.
TEST(Blitters, CompressedShadowWithoutTableSkipsShadowRuns) {
    const auto im = Compressible(6);
    const auto data = datagen::EncodeCompressedRows(im);
    std::vector<std::uint8_t> d(12, 10);
    blit::CompressedShadow(d.data(), data.data(), 0, 0, 6, 2, 0, nullptr, nullptr);
    EXPECT_EQ(d, (std::vector<std::uint8_t>{10, 10, 4, 5, 10, 6, 7, 10, 10, 10, 8, 9}));
}

TEST(Blitters, CompressedLiteralsThroughTableAndRowSkip) {
    const auto im = Compressible(4);
    const auto data = datagen::EncodeCompressedRows(im);
    const auto t = Times2();
    std::vector<std::uint8_t> d(3, 1);
    blit::Compressed(d.data(), data.data(), 1, 1, 3, 1, 0, t.data());
    EXPECT_EQ(d, (std::vector<std::uint8_t>{t[255], t[255], 1}));
}

TEST(Blitters, CompressedHitTestCountsOnlyLiteralsBelow255) {
    const auto im = Compressible(4);
    const auto data = datagen::EncodeCompressedRows(im);
    EXPECT_FALSE(blit::CompressedOpaqueAt(data.data(), 0, 0));
    EXPECT_TRUE(blit::CompressedOpaqueAt(data.data(), 2, 0));
    EXPECT_FALSE(blit::CompressedOpaqueAt(data.data(), 4, 0));  // a literal 255
    EXPECT_TRUE(blit::CompressedOpaqueAt(data.data(), 5, 0));
    EXPECT_TRUE(blit::CompressedOpaqueAt(data.data(), 0, 1));
    EXPECT_FALSE(blit::CompressedOpaqueAt(data.data(), 3, 1));
    EXPECT_FALSE(blit::CompressedOpaqueAt(data.data(), -1, 0));
}

TEST(Blitters, ValidationRefusesDamagedRows) {
    const auto good = datagen::EncodeCompressedRows(Compressible(6));
    ASSERT_TRUE(blit::ValidateCompressed(good.data(), good.size(), 6, 2));
    EXPECT_FALSE(blit::ValidateCompressed(good.data(), good.size(), 7, 2)) << "runs short of the width";
    EXPECT_FALSE(blit::ValidateCompressed(good.data(), good.size(), 5, 2)) << "runs past the width";
    EXPECT_FALSE(blit::ValidateCompressed(good.data(), good.size(), 6, 3)) << "a row missing";
    EXPECT_FALSE(blit::ValidateCompressed(good.data(), good.size() - 1, 6, 2)) << "cut short";
    auto longRow = good;
    longRow[0] = 0xFF;
    longRow[1] = 0x0F;
    EXPECT_FALSE(blit::ValidateCompressed(longRow.data(), longRow.size(), 6, 2)) << "row length past the data";
    // A row of a single zero-length skip run would never advance.
    const std::vector<std::uint8_t> stuck = {4, 0, 0, 0};
    EXPECT_FALSE(blit::ValidateCompressed(stuck.data(), stuck.size(), 1, 1));
    // A literal run whose bytes run past its row.
    const std::vector<std::uint8_t> overrun = {5, 0, 3, 0x20, 1, 2, 3};
    EXPECT_FALSE(blit::ValidateCompressed(overrun.data(), overrun.size(), 3, 1));
}

} // namespace
