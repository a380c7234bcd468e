/*
 * Lays out a map of pointed hexes, converts between block indexes, hex numbers and pixels, and
 * picks and draws the art that depends on neighbouring heights and tags. BuildEdgeArt makes two
 * passes: in the first, blocks push slope bits into their neighbours' entries of masks and gain
 * cliffs and road codes; the second reads those tables to place ground, roads and overlays.
 * Neighbour supplies the adjacency rule for both passes, for the half hexes at the map's sides and
 * for redrawing blocks in front. Heights or tags changed later alter this art once BuildEdgeArt
 * runs again.
 */
#include "landscape/pointed_hex_landscape.h"

#include "landscape/road_codes.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The display direction of each way in the order the road codes take them.
constexpr int kRoadDirections[roadcodes::kWays] = {
    PointedIsometricHexLandscape::W,  PointedIsometricHexLandscape::E,  PointedIsometricHexLandscape::NW,
    PointedIsometricHexLandscape::NE, PointedIsometricHexLandscape::SW, PointedIsometricHexLandscape::SE,
};

// Compares with 0 rather than 1, because a negative odd number leaves -1 in C++.
bool IsOdd(int v) { return v % 2 != 0; }

// The directions in clockwise order. The values skip 5, so turning has to step through positions
// in this table instead of adding to the direction itself.
constexpr int kTurns[6] = {2, 3, 4, 6, 7, 8};

// Position of a direction in kTurns, or -1 for a value that is not a hex side; both rotations use
// the -1 to hand such a value back unchanged.
int TurnIndex(int direction) {
    for (int k = 0; k < 6; ++k)
        if (kTurns[k] == direction) return k;
    return -1;
}

} // namespace

int RotatePointedClockwise(int direction, std::uint8_t steps) {
    const int k = TurnIndex(direction);
    // The remainder wraps past the end of the table: NW (8) is at position 5, so one step gives 6
    // % 6 = 0, which is NE (2).
    return k < 0 ? direction : kTurns[(k + steps) % 6];
}

int RotatePointedAnticlockwise(int direction, std::uint8_t steps) {
    const int k = TurnIndex(direction);
    // Adding 6 after reducing the steps keeps the sum from 1 to 11, so the index cannot go
    // negative. From NE (position 0) one step back gives 5, which is NW.
    return k < 0 ? direction : kTurns[(k + 6 - steps % 6) % 6];
}

PointedIsometricHexLandscape::PointedIsometricHexLandscape(
    const Dim& block, const Dim& cell, const char* edge1, const char* edge2, const char* edge3, const char* terrain,
    const char* sprite, const char* grid, const char* outline, std::int16_t border, std::int16_t groups,
    const std::int16_t* sizes, std::uint16_t opts, const char* name)
    : PointedIsometricHexLandscape(block, cell, edge1, edge2, edge3, terrain, sprite, grid, outline, border, groups,
                                   sizes, opts, name, "Unnamed Flat Isometric Hex Landscape") {}

PointedIsometricHexLandscape::PointedIsometricHexLandscape(
    const Dim& block, const Dim& cell, const char* edge1, const char* edge2, const char* edge3, const char* terrain,
    const char* sprite, const char* grid, const char* outline, std::int16_t border, std::int16_t groups,
    const std::int16_t* sizes, std::uint16_t opts, const char* name, const char* defaultName)
    : IsometricHexLandscape(block, cell, terrain, sprite, opts, name, defaultName), gridArt(grid), outlineArt(outline),
      borderLevel(border) {
    edgeArt[0] = std::make_unique<QIF<Bitmap>>(edge1);
    edgeArt[1] = std::make_unique<QIF<Bitmap>>(edge2);
    edgeArt[2] = std::make_unique<QIF<Bitmap>>(edge3);
    std::int16_t sum = 0;
    // Running sum of the group sizes: sizes 14, 3, 2 give starts 0, 14, 17. A negative size counts
    // as 0, and a null size list gives empty groups, so both vectors still get one entry per
    // group.
    for (int g = 0; g < std::max<int>(0, groups); ++g) {
        const std::int16_t size = sizes ? std::max<std::int16_t>(0, sizes[g]) : 0;
        groupStart.push_back(sum);
        groupSize.push_back(size);
        sum = static_cast<std::int16_t>(sum + size);
    }
    // Replaces the full cell size by the step sizes that ColumnStep and RowStep return. A 64 x 64
    // cell gives 32 and 24: columns then lie two steps (64) apart and rows two steps (48) apart,
    // three quarters of a cell, so that pointed rows interlock.
    cellSize = Dim(cell.width / 2, cell.height * 3 / 8);
}

PointedIsometricHexLandscape::~PointedIsometricHexLandscape() = default;

// A mask outside the table answers 0 here and in GroupSize, so callers must test the size before
// using it as a divisor.
std::int16_t PointedIsometricHexLandscape::GroupStart(int mask) const {
    return mask >= 0 && mask < static_cast<int>(groupStart.size()) ? groupStart[static_cast<std::size_t>(mask)] : 0;
}

std::int16_t PointedIsometricHexLandscape::GroupSize(int mask) const {
    return mask >= 0 && mask < static_cast<int>(groupSize.size()) ? groupSize[static_cast<std::size_t>(mask)] : 0;
}

std::uint16_t PointedIsometricHexLandscape::SlopeMask(int index) const {
    return index >= 0 && index < static_cast<int>(masks.size()) ? masks[static_cast<std::size_t>(index)] : 0;
}

std::array<std::uint16_t, 5> PointedIsometricHexLandscape::RoadCodes(int index) const {
    if (index >= 0 && index < static_cast<int>(roadCodes.size())) return roadCodes[static_cast<std::size_t>(index)];
    return {};
}

QIF<Bitmap>& PointedIsometricHexLandscape::ChosenEdgeArt() {
    if (style == 3) return *edgeArt[1];
    if (style == 4) return *edgeArt[2];
    return *edgeArt[0];
}

// A negative answer means the set has no ground section; PlaceGround and DrawBorder then draw no
// ground, while cliffs and roads are still handled. Levels are added to this index, so their
// sections must follow it in order.
std::int16_t PointedIsometricHexLandscape::GroundSectionIndex(const QIF<Bitmap>& artSet) const {
    return artSet.SectionIndex("River");
}

// --- numbering and placement ---

short PointedIsometricHexLandscape::IndexToHexNumber(short i) const {
    const int w = Columns(), h = Rows();
    if (w <= 0 || h <= 0 || i < 0) return -1;
    // The display row goes in the hundreds and the column, counted from the right, in the last two
    // digits, which needs a map of at most 100 columns. With 13 columns, index 15 is row 1, column
    // 2, and gives 110.
    if (!IsFlipped()) return static_cast<short>(100 * (i / w) + (w - 1 - i % w));
    const int u = h - 1 - i / w;
    // In the flipped view u is the row counted from the bottom. Odd u marks a short row, whose
    // hexes start at column 1, hence the subtraction: with 13 columns and 10 rows, index 29 (row
    // 2, column 3) has u = 7 and gives 702.
    return static_cast<short>(100 * u + (i % w - (u % 2)));
}

short PointedIsometricHexLandscape::HexNumberToIndex(short n) const {
    const int w = Columns(), h = Rows();
    if (n < 0 || w <= 0 || h <= 0) return -1;
    int u, c;
    if (!IsFlipped()) {
        u = n / 100;
        // Mirrors the column back: with 13 columns, 110 gives row 1, column 12 - 10 = 2, index 15
        // again.
        c = w - 1 - n % 100;
    } else {
        u = h - 1 - n / 100;
        c = n % 100;
        // A short row's hexes start at column 1; the logic's half hex falls into its empty
        // column 0, and a number past the map's rows stays off the map.
        if (IsShortRow(u)) c = c + 1 == w ? 0 : c + 1;
    }
    // Rejects a last pair of digits beyond the row's width before it can spill into the next row's
    // indexes. An index returned here is inside the grid but may still have no block.
    if (c < 0 || u < 0 || u >= h || c >= w) return -1;
    return static_cast<short>(u * w + c);
}

// Takes a map point with 2 units per logical column and 4 per logical row, odd columns being
// shifted by 2 units, and returns the block's drawing pixel with z passed through.
Point3D PointedIsometricHexLandscape::HexToScreen(const Point3D& p) const {
    const int a = p.x / 2;
    // Removes the odd column's shift before dividing: point (6, 10) gives a = 3 and b = (10 - 2) /
    // 4 = 2.
    const int b = (p.y - 2 * (a % 2)) / 4;
    // Height moves a block up the screen, so the lift is subtracted from y in both views.
    const int lift = p.z * elevationStep;
    if (!IsFlipped()) {
        // Logical rows run from right to left here, and an odd a moves the hex half a cell left.
        // With 13 columns and steps of 32 and 24, a = 3 and b = 2 give x = 32 * 19 = 608 and y =
        // 144 before the lift.
        const int x = ColumnStep() * (2 * (Columns() - (b + 1)) - (IsOdd(a) ? 1 : 0));
        return Point3D(x, RowStep() * 2 * a - lift, p.z);
    }
    // Half a turn moves the odd columns' half-cell shift to the other side, so it follows the
    // column (a), not the display row it lands in.
    const int u = Rows() - (a + 1);
    // The same a = 3, b = 2 on a map of 10 rows gives u = 6, x = 32 * 5 = 160 and y = 288 before
    // the lift.
    return Point3D(ColumnStep() * (2 * b + (IsOdd(a) ? 1 : 0)), RowStep() * 2 * u - lift, p.z);
}

// Short rows lie half a cell left of full ones, so a diagonal step keeps the column number on one
// side and changes it on the other, depending on the row it starts from. The result is a grid
// index; BlockAt still decides whether a block is there.
short PointedIsometricHexLandscape::Neighbour(short i, int direction) const {
    const int w = Columns(), h = Rows();
    if (w <= 0 || i < 0) return -1;
    const int c = i % w, r = i / w;
    const bool full = !IsShortRow(r);
    switch (direction) {
    case NE:
        // From a full row NE is one column further right in the short row above, so the last
        // column has none. From a short row it is the same column number, which needs no side
        // check.
        if (r < 1 || (full && c >= w - 1)) return -1;
        return static_cast<short>(full ? i - w + 1 : i - w);
    case E:
        if (c >= w - 1) return -1;
        return static_cast<short>(i + 1);
    case SE:
        if (r >= h - 1 || (full && c >= w - 1)) return -1;
        return static_cast<short>(full ? i + w + 1 : i + w);
    case SW:
        if (r >= h - 1 || (full && c < 1)) return -1;
        return static_cast<short>(full ? i + w : i + w - 1);
    case W:
        // A short row's first block is in column 1, so the western edge comes one column earlier
        // there than in a full row.
        if (c <= (full ? 0 : 1)) return -1;
        return static_cast<short>(i - 1);
    case NW:
        // From a full row's column 0, NW would land in the empty column 0 of the short row above,
        // so it counts as off the map.
        if (r < 1 || (full && c < 1)) return -1;
        return static_cast<short>(full ? i - w : i - w - 1);
    default:
        return i;
    }
}

bool PointedIsometricHexLandscape::HasBlock(short number) const {
    // A number off the map becomes -1, which BlockAt answers with null.
    const short i = HexNumberToIndex(number);
    return BlockAt(i) != nullptr;
}

bool PointedIsometricHexLandscape::DrawnHexContains(const PhysicalBlock& b, const Point& p) const {
    // The ground picture: a pointed hex (the cell) with its bank hanging below the two lower
    // sides, as deep as the block is taller than the cell. Doubled coordinates keep the slopes
    // exact: the pixel's centre lies at (2x + 1, 2y + 1).
    const Point3D at = b.GetPosition();
    // Recovers the cell from the steps: 32 and 24 give back 64 x 64. The height is exact when it
    // is a multiple of 8, since RowStep was rounded down. A block 80 high then has a bank of 16,
    // and the slanted sides rise over q = 16.
    const int w = 2 * ColumnStep(), h = RowStep() * 8 / 3, bank = std::max(0, blockSize.height - h), q = h / 4;
    const int x = p.x - at.x, y = p.y - at.y;
    if (w <= 0 || x < 0 || y < 0 || x >= w || y >= h + bank) return false;
    // For that 64 x 80 picture, x = 0 gives ax = 63, and the two tests accept y from 16 to 63;
    // next to the middle, at x = 31, ax is 1 and the full range 0 to 79 is accepted.
    const int ax = std::abs(2 * x + 1 - w);  // twice the distance from the middle column
    const int y2 = 2 * y + 1;
    // Top sides: y >= q * d / (w / 2); bottom sides: y <= h + bank - q * d / (w / 2), d = ax / 2.
    return y2 * w >= 2 * q * ax && y2 * w <= 2 * (h + bank) * w - 2 * q * ax;
}

short PointedIsometricHexLandscape::PointToRegion(const Point& p) {
    // Blocks are drawn in index order, each over those before: the last one whose picture holds
    // the point is the hex the player sees there (a hill's face covers the bank of the hex
    // behind it, a lifted hex the ground it rises over).
    for (std::size_t i = blocks.size(); i-- > 0;)
        if (blocks[i] && DrawnHexContains(*blocks[i], p)) return static_cast<short>(blocks[i]->GetRegion());
    // Off every picture (the map's edge, a cliff): the first block whose rectangle holds the
    // point, else the block whose centre is nearest; beyond the map's extent no hex.
    const PhysicalBlock* nearest = nullptr;
    // Has no meaning until nearest is set, which is why the comparison below tests nearest first.
    int best = 0;
    // Start inverted so that the first block sets all four edges. They cover the whole map only if
    // the loop ends without a hit, the one case in which they are read.
    int left = 0x7FFFFFFF, top = 0x7FFFFFFF, right = -0x7FFFFFFF, bottom = -0x7FFFFFFF;
    for (const PhysicalBlock* b : blocks) {
        if (!b) continue;
        if (b->ContainsPoint(p)) return static_cast<short>(b->GetRegion());
        const Box box = b->GetBox();
        left = std::min<int>(left, box.x);
        top = std::min<int>(top, box.y);
        right = std::max<int>(right, box.x + box.width);
        bottom = std::max<int>(bottom, box.y + box.height);
        const Point3D centre = b->GetCentre();
        // Sum of the horizontal and vertical distances. The strict comparison below leaves a tie
        // with the earlier block.
        const int distance = std::abs(p.x - centre.x) + std::abs(p.y - centre.y);
        if (!nearest || distance < best) {
            nearest = b;
            best = distance;
        }
    }
    // The right and bottom edges are exclusive, as box.x + box.width is the first pixel past a
    // block.
    if (!nearest || p.x < left || p.x >= right || p.y < top || p.y >= bottom) return -1;
    return static_cast<short>(nearest->GetRegion());
}

// --- drawing ---

void PointedIsometricHexLandscape::DrawArea(Bitmap& target, const Point& origin) {
    DrawBackground(target, origin);
    const int w = Columns(), h = Rows();
    const int cs = 2 * ColumnStep(), rs = 2 * RowStep();
    if (w <= 0 || h <= 0 || cs <= 0 || rs <= 0) return;
    // Limits the work to blocks that can touch the target, with spare columns for the half-cell
    // shift and for pictures that overhang their position.
    const int c0 = std::max(0, origin.x / cs - 1), c1 = std::min(w, (origin.x + target.GetWidth()) / cs + 2);
    // The lower end has a larger margin because raised blocks are drawn above their row's base
    // line and can reach into view from below. With rs = 48, origin.y = 480 and a height of 480,
    // rows 9 to 22 are drawn.
    const int r0 = std::max(0, origin.y / rs - 1), r1 = std::min(h, (origin.y + target.GetHeight()) / rs + 3);
    // The half hexes go first so that the real blocks paint over them where they overlap.
    for (int r = r0; r < r1; ++r) {
        if (!IsShortRow(r)) continue;
        for (int c = c0; c < c1; ++c)
            if (c == 1 || c == w - 1) DrawBorder(target, origin, r, c);
    }
    // Layer by layer over the whole view, not block by block: one block's ground (layer 1) must
    // not cover a neighbour's features (layer 2) or overlays (layer 4). Within a layer, lower rows
    // come later and so overlap the rows behind.
    for (std::int16_t layer = 0; layer < 5; ++layer)
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                if (const PhysicalBlock* b = BlockAt(r * w + c)) b->DrawLayer(layer, target, origin);
}

// Repaints the hexes in front of a block when one of the two directly below stands higher, so that
// something just drawn on the block is covered by the rising ground again.
void PointedIsometricHexLandscape::DrawBlocksInFront(Bitmap& target, short number, const Point& origin) {
    const short i = HexNumberToIndex(number);
    const PhysicalBlock* b = BlockAt(i);
    // The null test must come first: a block was found, so the map has columns and the division
    // cannot be by zero. The last row has nothing in front of it.
    if (!b || i / Columns() >= Rows() - 1) return;
    const short sw = Neighbour(i, SW), se = Neighbour(i, SE);
    const PhysicalBlock* swBlock = BlockAt(sw);
    const PhysicalBlock* seBlock = BlockAt(se);
    short below = -1;
    bool candidate = false;
    if (swBlock && swBlock->GetZ() > b->GetZ()) {
        candidate = true;
        // SE of the south-west hex and SW of the south-east hex are the same hex, two rows down;
        // either route serves because one neighbour may be off the map.
        below = Neighbour(sw, SE);
    }
    if (seBlock && seBlock->GetZ() > b->GetZ()) {
        candidate = true;
        below = Neighbour(se, SW);
    }
    if (!candidate) return;
    // Once one neighbour is higher, both are redrawn, and the hex two rows down follows because
    // their pictures overlap it. This is the back-to-front order of DrawArea.
    if (swBlock) swBlock->Draw(target, origin);
    if (seBlock) seBlock->Draw(target, origin);
    if (const PhysicalBlock* two = BlockAt(below)) two->Draw(target, origin);
}

void PointedIsometricHexLandscape::DrawBorder(Bitmap& target, const Point& origin, int r, int c) {
    const int w = Columns();
    const int i = r * w + c;
    const PhysicalBlock* b = BlockAt(i);
    if (!b) return;
    auto level = [&](short n) {
        const PhysicalBlock* x = BlockAt(n);
        // Off the map the border level stands in for a height, so the slopes also fit at the map's
        // corners.
        return x ? static_cast<int>(x->GetZ()) : static_cast<int>(borderLevel);
    };
    const int own = b->GetZ();
    QIF<Bitmap>& set = ChosenEdgeArt();
    const bool firstSet = &set == edgeArt[0].get();
    const std::int16_t ground = GroundSectionIndex(set);
    // The shadow remap carries over to the half hex; any highlight is dropped, so it stays on the
    // real block.
    const int mode = b->GetDrawMode() == 4 ? 4 : 1;

    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        if (left ? c != 1 : c != w - 1) continue;
        const int upper = level(Neighbour(static_cast<short>(i), left ? NW : NE));
        const int lower = level(Neighbour(static_cast<short>(i), left ? SW : SE));
        // The half hex takes the lowest height around it and slopes up to whichever neighbours are
        // exactly one level higher. On the left, heights of 2 for the block, 2 above and 1 below
        // give m = 1 and mask 4 | 8 = 12.
        const int m = std::min({own, upper, lower});
        int mask = 0;
        if (left) mask = (upper == m + 1 ? 4 : 0) | (own == m + 1 ? 8 : 0);
        else mask = (upper == m + 1 ? 2 : 0) | (own == m + 1 ? 1 : 0);
        const int lvl = std::max(0, firstSet ? m : std::min(m, 1));
        const int size = GroupSize(mask);
        // Varies by block index and not by ArtRandom, so repeated redraws show the same picture. A
        // size of 0 skips the remainder.
        const int picture = GroupStart(mask) + (m != 0 ? 2 : 0) + (size > 0 ? i % size : 0);
        // The block's own y already includes its lift, so a half hex at a lower level is moved
        // down by the difference.
        const int y = b->GetPosition().y - origin.y + (own > m ? (own - m) * elevationStep : 0);
        // On the left only the picture's right half is drawn, so it starts one column step before
        // the block; on the right the left half starts a full cell after it.
        const int x = left ? b->GetPosition().x - origin.x - ColumnStep() : b->GetPosition().x - origin.x + 2 * ColumnStep();
        auto drawHalf = [&](QIF<Bitmap>& art, std::int16_t section, int pic, int drawMode) {
            Bitmap* bmp = Picture(art, section, pic);
            // A bitmap that could not be locked is skipped, so each Unlock below pairs with a
            // successful Lock.
            if (!bmp || !bmp->Lock()) return;
            const int bw = bmp->GetWidth(), bh = bmp->GetHeight();
            // The right half takes the remainder, so a picture of odd width loses no pixel column.
            const Box half = left ? Box(bw / 2, 0, bw - bw / 2, bh) : Box(0, 0, bw / 2, bh);
            target.Draw(Point(x, y), *bmp, half, drawMode);
            bmp->Unlock();
        };
        if (ground >= 0) drawHalf(set, static_cast<std::int16_t>(ground + lvl), picture, mode);
        if (left && b->IsVisible(4, 0)) drawHalf(gridArt, 0, mask, 1);
    }
}

void PointedIsometricHexLandscape::ShowHexGrid(std::int16_t flag) { SetItemVisible(4, 0, flag); }

// --- edge art ---

std::int16_t PointedIsometricHexLandscape::CliffY() const {
    // Top of the cliff pictures relative to the block: a block 80 high with zoom bits 0 gives 3 +
    // 60 = 63.
    return static_cast<std::int16_t>(3 - GetZoomBits() + blockSize.height * 3 / 4);
}

int PointedIsometricHexLandscape::RoadPictureNumber(std::uint16_t code) { return roadcodes::PictureNumber(code); }

// Writes slope bits into the neighbours' masks, not the block's own, so an entry is complete only
// after this has run for all blocks. It also hangs cliffs on sides that drop by two or more
// levels; a drop of one is left to the sloped ground pictures.
void PointedIsometricHexLandscape::BuildCliffsAndMasks(int i) {
    PhysicalBlock& b = *BlockAt(i);
    const int z = b.GetZ();
    const short idx = static_cast<short>(i);
    const short wi = Neighbour(idx, W), ei = Neighbour(idx, E), sei = Neighbour(idx, SE), swi = Neighbour(idx, SW);
    PhysicalBlock* west = BlockAt(wi);
    PhysicalBlock* east = BlockAt(ei);
    PhysicalBlock* se = BlockAt(sei);
    PhysicalBlock* sw = BlockAt(swi);
    QIF<Bitmap>& set = ChosenEdgeArt();
    const char* seCliffs = z == 3 ? "SE Cliffs 1-3" : "SE Cliffs 3-5";
    const char* swCliffs = z == 3 ? "SW Cliffs 1-3" : "SW Cliffs 3-5";
    auto cliff = [&](const char* section) {
        const int count = set.ImageCount(set.SectionIndex(section));
        if (set.SectionIndex(section) < 0) return Picture(set, section, 0);  // reports the missing section
        // Picks the variant by block index, which keeps the cliff the same on each rebuild with
        // the same art.
        return count > 0 ? Picture(set, section, i % count) : nullptr;
    };
    const std::int16_t y = CliffY();
    const Point seAt(blockSize.width / 2, y), swAt(0, y);

    // Seen from the western hex this block is the higher one to its east, hence the east bit
    // there; the other bits are mirrored in the same way.
    if (west && west->GetZ() == z - 1) masks[static_cast<std::size_t>(wi)] |= 0x8;
    if (east && east->GetZ() == z - 1) masks[static_cast<std::size_t>(ei)] |= 0x1;
    if (se) {
        if (se->GetZ() > z) masks[static_cast<std::size_t>(sei)] |= 0x10;
        else if (se->GetZ() == z - 1) masks[static_cast<std::size_t>(sei)] |= 0x2;
        else if (se->GetZ() <= z - 2) {
            b.SetItem(0, 0, cliff(seCliffs), seAt);
            // This block's SE hex is also the eastern hex's SW one, so the cliff is carried on
            // along that side, one elevation step further down. Items 2 and 3 keep such continued
            // cliffs apart from the hex's own in items 0 and 1.
            if (east && east->GetZ() == z - 1) east->SetItem(0, 2, cliff(swCliffs), Point(swAt.x, swAt.y + elevationStep));
        }
    }
    if (sw) {
        if (sw->GetZ() > z) masks[static_cast<std::size_t>(swi)] |= 0x20;
        else if (sw->GetZ() == z - 1) masks[static_cast<std::size_t>(swi)] |= 0x4;
        else if (sw->GetZ() <= z - 2) {
            b.SetItem(0, 1, cliff(swCliffs), swAt);
            if (west && west->GetZ() == z - 1) west->SetItem(0, 3, cliff(seCliffs), Point(seAt.x, seAt.y + elevationStep));
        }
    }
    // At the map's edge the hex two rows down stands in for the missing neighbour.
    if (!se && sw) {
        const PhysicalBlock* beyond = BlockAt(Neighbour(swi, SE));
        if (beyond && beyond->GetZ() <= z - 2) b.SetItem(0, 0, cliff(seCliffs), seAt);
    }
    if (!sw && se) {
        const PhysicalBlock* beyond = BlockAt(Neighbour(sei, SW));
        if (beyond && beyond->GetZ() <= z - 2) b.SetItem(0, 1, cliff(swCliffs), swAt);
    }

    // A road climbing into the next level up needs its joint patched.
    if (b.GetTag() == 12 && z > 0) {
        const PhysicalBlock* nw = BlockAt(Neighbour(idx, NW));
        const PhysicalBlock* ne = BlockAt(Neighbour(idx, NE));
        if (nw && nw->GetTag() == 12 && nw->GetZ() == z + 1) b.SetItem(2, 23, Picture(terrainArt, "Road Fix", 0), Point());
        if (ne && ne->GetTag() == 12 && ne->GetZ() == z + 1) b.SetItem(2, 24, Picture(terrainArt, "Road Fix", 1), Point());
    }

    // Neighbours of a hex with river art keep the same item numbering in their feature layer.
    bool sideArt = false;
    // River art sits in items 2 to 7 of layer 2, and one item found is enough to make the
    // neighbours' layers grow.
    for (std::int16_t k = 2; k <= 7; ++k) sideArt = sideArt || b.HasBitmap(2, k);
    if (sideArt) {
        for (int d : {NE, E, SE, SW, W, NW}) {
            PhysicalBlock* n = BlockAt(Neighbour(idx, d));
            // Storing an empty item 19 grows the layer to 20 items without drawing anything. The
            // count test keeps it from overwriting an item that is already there.
            if (n && n->GetItemCount(2) < 20) n->SetItem(2, 19, nullptr, Point());
        }
    }
}

void PointedIsometricHexLandscape::BuildRoadCodes(int i) {
    const PhysicalBlock& b = *BlockAt(i);
    // One bit per way in the order of kRoadDirections: a road going on to the W and E hexes gives
    // linked = 3. A way off the map is recorded apart from one that meets a different tag, which
    // sets neither bit.
    unsigned linked = 0, missing = 0;
    for (int w = 0; w < roadcodes::kWays; ++w) {
        const PhysicalBlock* n = BlockAt(Neighbour(static_cast<short>(i), kRoadDirections[w]));
        if (!n) missing |= 1u << w;
        else if (n->GetTag() == b.GetTag()) linked |= 1u << w;
    }
    roadCodes[static_cast<std::size_t>(i)] = roadcodes::Pair(linked, missing).codes;
}

// Picks the ground picture from the finished mask and stores it as item 0 of layer 1, so the first
// pass over all blocks must be over.
void PointedIsometricHexLandscape::PlaceGround(int i, QIF<Bitmap>& set, bool firstSet) {
    PhysicalBlock& b = *BlockAt(i);
    const std::int16_t ground = GroundSectionIndex(set);
    int lvl = std::max<int>(0, b.GetZ());
    // Sets other than the first use two ground sections: level 0, and one shared by all higher
    // levels.
    if (!firstSet) lvl = std::min(lvl, 1);
    const std::uint16_t mask = masks[static_cast<std::size_t>(i)];
    int picture;
    // Both upper neighbours lower and none of the four rising sides: this takes one of the two
    // pictures that stand ahead of the groups in the sections above level 0.
    if (mask == 0x30) {
        picture = ArtRandom() % 2;
    } else {
        const int m = mask & 0xF;
        const int size = GroupSize(m);
        int r = size > 0 ? ArtRandom() % size : 0;
        // Flat ground favours the later part of its group. With size 14, a first pick of 0 (1 in
        // 14) leads to pictures 0 to 2, and any other to 3 to 13.
        if (m == 0 && size > 0) {
            // A group of three or fewer has no second part to pick from: the first pick stands.
            if (r == 0) r = ArtRandom() % 3;
            else if (size > 3) r = 3 + ArtRandom() % (size - 3);
        }
        // Above level 0 the groups begin two pictures later: a group start of 14 with r = 1 gives
        // 15 at level 0 and 17 higher up.
        picture = GroupStart(m) + (lvl != 0 ? 2 : 0) + r;
    }
    // Tested after the picks, so the number of ArtRandom calls does not depend on whether the
    // section exists.
    if (ground < 0) return;
    const auto section = static_cast<std::int16_t>(ground + lvl);
    set.SetCurrentSection(section);
    set.SetCurrentFrame(static_cast<std::int16_t>(picture));
    b.SetItem(1, 0, Picture(set, section, picture), Point());
}

void PointedIsometricHexLandscape::PlaceRoads(int i) {
    PhysicalBlock& b = *BlockAt(i);
    const std::uint32_t tag = b.GetTag();
    if (tag != 12 && tag != 16) return;
    const auto& codes = roadCodes[static_cast<std::size_t>(i)];
    for (int k = 0; k < 5; ++k) {
        // A zero code is an unused place; the others keep their position, so code k goes to item
        // 20 + k.
        if (codes[static_cast<std::size_t>(k)] == 0) continue;
        const int n = RoadPictureNumber(codes[static_cast<std::size_t>(k)]);
        if (n < 0) continue;
        Bitmap* art;
        // At level 0 both tags take bridge pictures. Higher up, tag 12 has three variants per
        // picture number, so n = 4 picks from 12 to 14, while tag 16 has one.
        if (b.GetZ() == 0) art = Picture(terrainArt, "Bridges", n);
        else if (tag == 12) art = Picture(terrainArt, "Roads", n * 3 + ArtRandom() % 3);
        else art = Picture(terrainArt, "Railroads", n);
        b.SetItem(2, static_cast<std::int16_t>(20 + k), art, Point());
    }
}

void PointedIsometricHexLandscape::PlaceOverlays(int i) {
    PhysicalBlock& b = *BlockAt(i);
    // Drops the two lower-neighbour bits, leaving 0 to 15 as the picture number in the grid and
    // outline art.
    const int mask = masks[static_cast<std::size_t>(i)] & 0xF;
    b.SetItem(4, 0, Picture(gridArt, std::int16_t{0}, mask), Point());
    // SetItem makes an item visible, so it is hidden again at once. A rebuild therefore switches
    // the grid off until ShowHexGrid is called.
    b.SetVisible(4, 0, 0);
    b.SetItem(4, 1, Picture(outlineArt, std::int16_t{0}, mask), Point());
    b.SetVisible(4, 1, 0);
}

void PointedIsometricHexLandscape::BuildEdgeArt() {
    const std::size_t n = blocks.size();
    // Cleared first because the first pass adds bits with |= and would otherwise keep slopes from
    // an earlier height map.
    masks.assign(n, 0);
    roadCodes.assign(n, {});
    QIF<Bitmap>& set = ChosenEdgeArt();
    const bool firstSet = &set == edgeArt[0].get();
    if (GroundSectionIndex(set) < 0) ReportMissingArt(set, "River");

    for (std::size_t i = 0; i < n; ++i) {
        if (!blocks[i]) continue;
        BuildCliffsAndMasks(static_cast<int>(i));
        const std::uint32_t tag = blocks[i]->GetTag();
        if (tag == 12 || tag == 16) BuildRoadCodes(static_cast<int>(i));
    }
    // A separate loop, because a block's mask also receives bits from blocks with higher indexes,
    // such as the ones to its east and in the rows below.
    for (std::size_t i = 0; i < n; ++i) {
        if (!blocks[i]) continue;
        PlaceGround(static_cast<int>(i), set, firstSet);
        PlaceRoads(static_cast<int>(i));
        PlaceOverlays(static_cast<int>(i));
    }
}
