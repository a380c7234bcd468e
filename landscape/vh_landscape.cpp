/*
 * Runs one zoom level and orientation of the map display: it creates the landscape with matching
 * art, answers bus messages, shows battle arrows as sprites, and appends its state to a saved game
 * or restores it. Bus handlers unpack their payload and pass it to the public methods, which
 * change the arrow list, the scar list and the sprites together. Saving gathers a whole block in
 * memory before the file is touched. Loading parses the file into a SavedPart, opens the art for
 * its sprites, and only then changes the landscape. Arrow entries point at sprites the landscape
 * owns, so an entry must go before or together with its sprite.
 */
#include "landscape/vh_landscape.h"

#include "core/events.h"
#include "core/super_string.h"
#include "core/text_payload.h"
#include "landscape/landscape_tile.h"
#include "platform/file.h"
#include "platform/file_handle.h"
#include "platform/msgbox.h"
#include "ui/viewport.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kSource = "VHLAND";

// One row of art and measures per zoom level. The tile cell is half the hex cell in each
// direction, as 65 by 32 against 130 by 64 at full size.
struct ZoomArt {
    Dim artCell;
    Dim hexCell;
    std::int16_t elevationStep;
    Dim tileCell;
    const char* blocks;
    const char* overlays;
    const char* grid;
    const char* outline;
    const char* name;
};

// The order is full, half, quarter. Both CreateLandscape's local zoom and ZoomLevel() index this
// table, so reordering the rows would give a landscape the art of one zoom and the elevation step
// of another.
const ZoomArt kZoomArt[3] = {
    {Dim(130, 76), Dim(130, 64), 12, Dim(65, 32), "Landscape Blocks", "Landscape Overlays", "Hex Grid", "Hex Outline",
     "VhLandscapeNormal"},
    {Dim(66, 38), Dim(66, 32), 6, Dim(33, 16), "Landscape Blocks (Half size)", "Landscape Overlays (Half size)",
     "Hex Grid (Half size)", "Hex Outline (Half size)", "VhLandscapeZO"},
    {Dim(34, 19), Dim(34, 16), 3, Dim(17, 8), "Landscape Blocks (Quarter size)", "Landscape Overlays (Quarter size)",
     "Hex Grid (Quarter size)", "Hex Outline (Quarter size)", "VhLandscapeZO2"},
};

// The ground pictures of our art sets come in 16 groups of four, one group per slope mask.
constexpr std::int16_t kEdgeTable[16] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr std::int16_t kBorderLevel = 9;

// 16777216 bytes. It bounds both the buffer SaveGame builds its block in and the size of the whole
// file LoadGame accepts.
constexpr std::int32_t kMaxSavedPart = 1 << 24;
// The block layer of the terrain features; a minor river's corner art stands at items 2-7.
constexpr std::int16_t kFeatureLayer = 2;

// Reads the lowest byte first whatever the machine's own byte order: 10 01 00 00 in hex gives
// 0x110, or 272. Each byte is widened to unsigned before its shift, since a top byte of 0x80 or
// more shifted by 24 would not fit a signed int.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The inverse of U32; the two must keep the same byte order, or the offsets SaveGame writes could
// not be followed by ReadSavedPart.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}


void ReportDamaged() {
    MessageBox(nullptr, "The map part of the saved game is damaged and was not loaded.", "Load Game",
               MB_OK | MB_ICONSTOP);
}

} // namespace

// The elevation step and the choice to open arrow art both come from the option bits given to the
// base class, so those bits must agree with the art names passed beside them. CreateLandscape
// takes both from one choice of zoom.
VhLandscape::VhLandscape(const Dim& artCell, const Dim& hexCell, const char* blockArt, const char* overlayArt,
                         const char* secondOverlayArt, const char* gridArtName, const char* outlineArtName,
                         std::uint16_t opts, const char* name)
    : PointedIsometricHexLandscape(artCell, hexCell, blockArt, blockArt, blockArt, overlayArt, secondOverlayArt, gridArtName,
                                   outlineArtName, kBorderLevel, 16, kEdgeTable, opts, name,
                                   "Varnhold Physical Landscape"),
      backgroundArt("Landscape Background") {
    // The section has to be selected first, because the look-up that follows searches only the
    // current one.
    backgroundArt.SelectSection("Blocks");
    const std::int16_t block = backgroundArt.FindInCurrentSection("Block #1");
    if (block < 0) ReportArtLookUpMiss(backgroundArt.GetName(), "Blocks", "Block #1");
    if (block >= 0) {
        // Only the pointer is kept; the background is locked while it is drawn.
        SetBackground(backgroundArt.GetBitmap(block));
        backgroundArt.UnlockBitmap(block);
    }
    RegisterMessage("RemoveDeadSprites");
    // A full-size landscape opens the arrow art of all three zooms, since each arrow sprite is
    // handed all three files. On smaller landscapes the pointers stay null, and AddBattleArrow
    // returns before using them.
    if (IsFullSize()) {
        const char* const suffix[3] = {"", " (Half size)", " (Quarter size)"};
        for (int z = 0; z < 3; ++z) {
            arrowArt[z] = std::make_unique<QIF<Bitmap>>((std::string("Battle Arrows") + suffix[z]).c_str());
            debrisArt[z] = std::make_unique<QIF<Bitmap>>((std::string("Missile Debris") + suffix[z]).c_str());
        }
    }
    SetElevationStep(kZoomArt[ZoomLevel()].elevationStep);
}

VhLandscape::~VhLandscape() {
    // The sprites go while the arrow art they show is still open: whoever hears that one goes
    // may still ask where it stood.
    arrows.clear();
    DeleteSprites();
    scars.Clear();
    // The background pointer leads into backgroundArt, a member destroyed before the base class
    // is, so the base must let go of it here.
    SetBackground(nullptr);
}

// The quarter bit wins over the half bit: options 0x3 give bits 0x2 and row 2. Bits other than the
// flip and the chosen zoom are dropped, which matters because IsFullSize and OnChangeViewport
// compare the options as a whole.
VhLandscape* VhLandscape::CreateLandscape(std::uint16_t options) {
    std::uint16_t bits = options & kFlipped;
    int zoom = 0;
    if (options & 0x2) {
        bits |= 0x2;
        zoom = 2;
    } else if (options & 0x1) {
        bits |= 0x1;
        zoom = 1;
    }
    const ZoomArt& z = kZoomArt[zoom];
    // The second overlay art is the full-size file at every zoom; only the first overlay follows
    // the table.
    return new VhLandscape(z.artCell, z.hexCell, z.blocks, z.overlays, "Landscape Overlays", z.grid, z.outline, bits,
                           z.name);
}

Dim VhLandscape::TileCellSize() const { return kZoomArt[ZoomLevel()].tileCell; }

// The handlers above the size test serve every zoom. LoadGame is among them because smaller
// landscapes also take the scars from a save, while arrows and saving belong to the full-size
// ones.
void VhLandscape::Connect() {
    PointedIsometricHexLandscape::Connect();
    RegisterNamedHandler("Change Viewport", OnChangeViewport);
    RegisterNamedHandler("ShowHexToMoveTo", OnShowHexToMoveTo);
    RegisterNamedHandler("HideHexToMoveTo", OnHideHexToMoveTo);
    RegisterNamedHandler("AddBattleScars", OnAddBattleScars);
    RegisterNamedHandler("LoadGame", OnLoadGame);
    if (!IsFullSize()) return;
    RegisterNamedHandler("SaveGame", OnSaveGame);
    RegisterNamedHandler("AddBattleArrow", OnAddBattleArrow);
    RegisterNamedHandler("RemoveBattleArrow", OnRemoveBattleArrow);
    RegisterNamedHandler("RemoveAllBattleArrows", OnRemoveAllBattleArrows);
    RegisterNamedHandler("ReturnFromMissileFire", OnReturnFromMissileFire);
}

// Only the arrow entries are dropped here, not their sprites, so no entry is left pointing at a
// sprite that the base class may remove while closing.
void VhLandscape::Close() {
    arrows.clear();
    scars.Clear();
    PointedIsometricHexLandscape::Close();
}

// --- arrows and the hex to move to ---

void VhLandscape::AddBattleArrow(const BattleArrowStruct& arrow) {
    // The direction picks the arrow's picture: an arrow without one could be neither drawn nor
    // read back from a save, and is not kept.
    if (!IsFullSize() || arrow.direction < 1 || arrow.direction > 8) return;
    // An equal arrow is already on the map, so a repeated message neither stacks a second sprite
    // nor breaks the rule that RemoveBattleArrow needs to find just one entry.
    for (const Arrow& a : arrows)
        if (a.arrow == arrow) return;
    // The picture is a quarter turn away from the arrow's direction, to opposite sides for the two
    // orientations. Direction 1 becomes 3 upright and 7 flipped, which are frames 2 and 6 once the
    // 1-based direction is lowered by one.
    const DIRECTION art =
        IsFlipped() ? RotateDirectionAnticlockwise(arrow.direction, 2) : RotateDirectionClockwise(arrow.direction, 2);
    QIF<Bitmap>* full = arrowArt[0].get();
    const char* sequence = full ? full->CurrentSectionName() : nullptr;
    if (!sequence && full && full->SectionCount() > 0) sequence = full->SectionName(0);
    // The arrow stands below the middle of its first hex.
    const PhysicalBlock* block = GetBlock(HexNumberToIndex(arrow.from));
    const Point3D at = block ? block->GetPosition() : Point3D();
    // The offsets are full-size pixels: 65 is half the hex width of 130, and 32 + 32 is the hex
    // height of 64. A block at (260, 128) puts the arrow at (325, 192). They hold only because
    // smaller landscapes returned above.
    const Point3D where(at.x + 65, at.y + 32 + 32, at.z);
    auto* sprite = new LandscapeSprite(static_cast<std::uint16_t>(arrow.from), where,
                                       SpriteFrame{sequence ? sequence : "", static_cast<std::int16_t>(art - 1)},
                                       Sprite::kNoLayer, nullptr, 1, arrowArt[0].get(), arrowArt[1].get(),
                                       arrowArt[2].get(), static_cast<std::uint16_t>(options & kFlipped), 0);
    AddSprite(sprite);
    // The entry keeps a plain pointer to find the sprite again; the sprite is freed through
    // DestroySprite or DeleteSprites, never through this list.
    arrows.push_back(Arrow{arrow, sprite});
    Container<Box> where2(sprite->GetRect());
    // PostAndWait hands back a reply that the sender must delete; deleting a null one does
    // nothing.
    delete PostAndWait(INVALIDATE_VIEW, &where2);
}

// The caller must already have erased the arrow's entry, because the sprite is gone when the
// message goes out and a listener could otherwise meet a dangling pointer. The rectangle is copied
// first, as it cannot be asked for after the sprite is destroyed.
void VhLandscape::TakeArrowSprite(Sprite* sprite) {
    if (!sprite) return;
    const Box box = sprite->GetRect();
    DestroySprite(sprite);
    Container<Box> where(box);
    delete PostAndWait(INVALIDATE_VIEW, &where);
}

void VhLandscape::RemoveBattleArrow(const BattleArrowStruct& arrow) {
    for (auto i = arrows.begin(); i != arrows.end(); ++i) {
        if (!(i->arrow == arrow)) continue;
        // The pointer is saved before the erase, which invalidates the iterator. One match is
        // enough, since the list holds no equal arrows.
        Sprite* sprite = i->sprite;
        arrows.erase(i);
        TakeArrowSprite(sprite);
        return;
    }
}

void VhLandscape::RemoveAllBattleArrows() {
    // Takes the front entry afresh each round, so no iterator is held across the redraw message
    // that TakeArrowSprite posts.
    while (!arrows.empty()) {
        Sprite* sprite = arrows.front().sprite;
        arrows.erase(arrows.begin());
        TakeArrowSprite(sprite);
    }
}

void VhLandscape::ShowHexToMoveTo(short hex, std::int16_t on) {
    SetItemVisible(hex, 4, 1, on);
    delete PostAndWait(INVALIDATE_VIEW, nullptr);
}

// --- hex functions ---

short VhLandscape::HexNeighbour(short hex, int direction) const {
    if (!HasBlock(hex)) return -1;
    // Three steps among the six side directions make half a turn, so on a flipped landscape
    // display direction 3 is looked up as 7.
    const int d = IsFlipped() ? RotatePointedClockwise(direction, 3) : direction;
    // Directions 1 and 5 point at corners of a pointed hex, not at sides, and have no neighbour.
    if (d != 2 && d != 3 && d != 4 && d != 6 && d != 7 && d != 8) return -1;
    const short index = Neighbour(HexNumberToIndex(hex), d);
    // An index inside the grid can still have no block, and this counts as off the map too.
    if (index < 0 || !GetBlock(index)) return -1;
    return IndexToHexNumber(index);
}

int VhLandscape::HexDirection(short from, short to) const {
    for (int d : {2, 3, 4, 6, 7, 8})
        if (HexNeighbour(from, d) == to && to >= 0) return d;
    return 0;
}

std::int16_t VhLandscape::HasSideFeature(short hex, int direction) const {
    // The third art set draws no minor rivers.
    if (GetStyle() == 3) return 0;
    // The six corner items form a ring in which neighbouring sides share one corner, so the last
    // side wraps from item 7 back to 2.
    int first = 0, second = 0;
    switch (direction) {
    case 2: first = 2, second = 3; break;
    case 3: first = 3, second = 4; break;
    case 4: first = 4, second = 5; break;
    case 6: first = 5, second = 6; break;
    case 7: first = 6, second = 7; break;
    case 8: first = 7, second = 2; break;
    default: return 0;
    }
    if (!HasBlock(hex)) return 0;
    const short index = HexNumberToIndex(hex);
    if (index < 0 || index >= GetBlockCount()) return 0;
    const PhysicalBlock* block = GetBlock(index);
    if (!block) return 0;
    return block->HasBitmap(kFeatureLayer, static_cast<std::int16_t>(first)) ||
                   block->HasBitmap(kFeatureLayer, static_cast<std::int16_t>(second))
               ? 1
               : 0;
}

List<short> VhLandscape::GetScarPath(short) const { return List<short>(); }

List<short> VhLandscape::HexPath(short start, int direction) {
    List<short> path;
    // The start is in the list before any step is tried, so the path is never empty, even when the
    // first step would leave the map.
    path.AddTail(start);
    const int columns = GetMapSize().width, rows = GetMapSize().height;
    short current = start;
    int d = direction;
    if (d == 1 || d == 5) {
        // North and south are no sides of a pointed hex: one of the sides beside them.
        d = ArtRandom() % 2 == 0 ? RotateDirectionAnticlockwise(static_cast<DIRECTION>(d), 1)
                                 : RotateDirectionClockwise(static_cast<DIRECTION>(d), 1);
        current = HexNeighbour(current, d);
        if (current < 0) return path;
        path.AddTail(current);
    }
    // Every step leaves a hex for another; a walk that wandered longer than the map has hexes
    // would be circling, so it stops there.
    for (int steps = 0; steps < columns * rows; ++steps) {
        // The walk may go straight on or turn by one side either way, so it never doubles back in
        // a single step.
        const int dirs[3] = {d, RotatePointedAnticlockwise(d, 1), RotatePointedClockwise(d, 1)};
        short next[3];
        bool dropped[3] = {false, false, false};
        bool offMap = false;
        for (int k = 0; k < 3; ++k) {
            next[k] = HexNeighbour(current, dirs[k]);
            offMap = offMap || next[k] < 0;
        }
        // One missing neighbour among the three is enough to end the walk, even if the way
        // straight ahead is still open. Past this point every entry of next is a real hex.
        if (offMap) break;
        const int index = HexNumberToIndex(current);
        const int column = index % columns, row = index / columns;
        // Distances to the four edges, in hexes. With 40 columns and 30 rows, column 10 and row 12
        // give 10, 30, 12 and 18; left is smallest, so direction 3 is dropped if it is among the
        // three.
        const int left = column, right = columns - column, top = row, bottom = rows - row;
        auto drop = [&](int a, int b) {
            for (int k = 0; k < 3; ++k) dropped[k] = dropped[k] || dirs[k] == a || dirs[k] == b;
        };
        if (left < right && left < top && left < bottom) drop(3, 3);
        else if (right < left && right < top && right < bottom) drop(7, 7);
        else if (top < left && top < right && top < bottom) drop(4, 6);
        else drop(2, 8);
        // Among the ways still open, the first whose block has tag 12 or 13 drops the others, so
        // the random pick below has no say. The order is straight on, anticlockwise, clockwise.
        for (int k = 0; k < 3; ++k) {
            if (dropped[k]) continue;
            const PhysicalBlock* b = GetBlock(HexNumberToIndex(next[k]));
            if (b && (b->GetTag() == 12 || b->GetTag() == 13)) {
                for (int j = 0; j < 3; ++j) dropped[j] = j != k;
                break;
            }
        }
        // The remainders 0, 1, 2, 3 become 0, 1, 2, 0, so going straight on is twice as likely as
        // either turn. A dropped pick moves to the next way: with d = 4 and ways 4, 3, 6, losing 4
        // and 6 leaves 3 whatever was drawn.
        int i = (ArtRandom() % 4) % 3;
        for (int tries = 0; dropped[i] && tries < 3; ++tries) i = (i + 1) % 3;
        if (dropped[i]) break;
        current = next[i];
        // The chosen way becomes the new heading, so turns add up and the path can bend.
        d = dirs[i];
        path.AddTail(current);
    }
    return path;
}

// --- saved part ---

bool VhLandscape::SaveGame(const std::string& fileName, std::string* reason) {
    if (!IsFullSize()) return false;
    // A file call that failed says why; the part's own refusals have no reason of the system's.
    FileHandle file(fileName, OF_READWRITE);
    if (!file.Ok()) return file.Failed(reason);
    std::uint8_t head[4];
    if (!file.ReadAt(0, head, 4)) return file.Failed(reason);
    std::uint32_t table = U32(head);
    // A zero word at byte 0 means that no landscape has added its part yet. The first one to save
    // writes the table and the scars; the other orientation finds the table and adds only its own
    // block.
    const bool first = table == 0;
    const LONG end = file.SeekEnd();
    if (end == HFILE_ERROR) return file.Failed(reason);
    if (end < 4) return false;
    auto position = static_cast<std::uint32_t>(end);

    SuperString out(kMaxSavedPart);
    if (first) {
        // With a file of 1000 bytes and 3 scars, the table stands at 1000, the offsets and scar
        // list take 8 + 2 + 6 = 16 bytes, and this landscape's block begins at 1016.
        table = position;
        out << std::uint32_t{0} << std::uint32_t{0};
        out << static_cast<std::uint16_t>(scars.Count());
        for (Item<short>* i = scars.Head(); i; i = i->next) out << static_cast<std::uint16_t>(i->value);
        position += static_cast<std::uint32_t>(out.Length());
    }
    out << static_cast<std::uint16_t>(arrows.size());
    for (const Arrow& a : arrows)
        out << a.arrow.from << a.arrow.to << static_cast<std::uint32_t>(a.arrow.direction);

    // Only the landscape's own kind of sprite knows its art by name; arrows are saved as arrows.
    std::vector<const LandscapeSprite*> loose;
    // Arrow sprites are skipped because loading makes them anew from their records; saving them
    // here as well would show each arrow twice. The rest are collected first, since their count
    // has to precede them.
    for (Item<Sprite*>* i = sprites.Head(); i; i = i->next) {
        const bool isArrow =
            std::any_of(arrows.begin(), arrows.end(), [&](const Arrow& a) { return a.sprite == i->value; });
        if (isArrow) continue;
        if (const auto* s = dynamic_cast<const LandscapeSprite*>(i->value)) loose.push_back(s);
    }
    out << static_cast<std::uint16_t>(loose.size());
    for (const LandscapeSprite* s : loose) {
        s->SaveArtNames(out);
        s->Save(out);
    }
    // Checked before anything is written, so a block that does not fit the buffer leaves the file
    // as it was.
    if (out.Failed()) return false;

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(out.Length()));
    if (!bytes.empty() && !out.Read(bytes.data(), out.Length())) return false;
    // The order of the writes matters: the data first, then the offset that leads to it, and the
    // header word last. If the first save stops early, byte 0 still holds zero and the file reads
    // as having no map part.
    if (!file.WriteAt(end, bytes.data(), static_cast<UINT>(bytes.size()))) return file.Failed(reason);
    std::uint8_t word[4];
    PutU32(word, position);
    // The slot depends on the orientation: a table at 1000 has the upright offset at 1000 and the
    // flipped one at 1004.
    if (!file.WriteAt(static_cast<LONG>(table + (IsFlipped() ? 4 : 0)), word, 4)) return file.Failed(reason);
    if (first) {
        PutU32(word, table);
        if (!file.WriteAt(0, word, 4)) return file.Failed(reason);
    }
    // Closing counts as part of the save, because the system may report a delayed write error only
    // then.
    return file.Close() || file.Failed(reason);
}

bool VhLandscape::ReadSavedPart(const std::vector<std::uint8_t>& bytes, std::size_t end, int which, SavedPart& part,
                                std::string& error) {
    // Starts from an empty part, but a failure further on can leave it half filled, so callers
    // must not use it after false.
    part = SavedPart();
    const std::uint64_t n = std::min<std::uint64_t>(end, bytes.size());
    if (n < 4) {
        error = "The map part is missing.";
        return false;
    }
    const std::uint32_t table = U32(bytes.data());
    if (table == 0) return true;  // nothing of the map was saved
    // The 10 bytes are the two offsets and the scar count. The sum is made in 64 bits, as a table
    // offset of 0xFFFFFFFC would wrap round to 6 in 32 bits and pass.
    if (table < 4 || table + 10ull > n) {
        error = "The map part's table lies outside the file.";
        return false;
    }
    const std::uint32_t offsets[2] = {U32(&bytes[table]), U32(&bytes[table + 4])};
    const std::size_t scarAt = table + 8;
    const std::uint16_t scarCount = static_cast<std::uint16_t>(bytes[scarAt] | (bytes[scarAt + 1] << 8));
    if (scarAt + 2 + 2ull * scarCount > n) {
        error = "The map part's list of scars is cut short.";
        return false;
    }
    for (int k = 0; k < scarCount; ++k) {
        const std::size_t at = scarAt + 2 + 2 * static_cast<std::size_t>(k);
        part.scars.push_back(static_cast<short>(bytes[at] | (bytes[at + 1] << 8)));
    }
    // Landscapes that are not full size ask with -1 and stop here with the scars alone.
    if (which < 0 || which > 1) return true;
    const std::uint32_t block = offsets[which];
    // This orientation never saved a block, which is no error.
    if (block == 0) return true;
    if (block < 4 || block >= n) {
        error = "A block of the map part lies outside the file.";
        return false;
    }
    // No length is stored for a block, so the stream gets everything up to the end and the counts
    // inside decide where reading stops.
    SuperString in(static_cast<std::int32_t>(n - block) + 1);
    in.Write(&bytes[block], static_cast<std::int32_t>(n - block));
    std::uint16_t arrowCount = 0;
    in >> arrowCount;
    // Each arrow takes 2 + 2 + 4 = 8 bytes, so a count of 500 needs 4000 bytes still unread; a
    // false count is refused before the loop starts.
    if (in.Failed() || static_cast<std::int64_t>(arrowCount) * 8 > in.Length() - in.ReadPosition()) {
        error = "The map part's list of arrows is cut short.";
        return false;
    }
    for (int k = 0; k < arrowCount; ++k) {
        std::int16_t from = 0, to = 0;
        std::uint32_t direction = 0;
        in >> from >> to >> direction;
        // The direction picks the arrow's picture. Earlier builds kept and saved an arrow of no
        // direction (0) between units that do not touch: it is left out, so that their saves
        // still open. Past the eight compass directions is damage.
        if (direction > 8) {
            error = "An arrow of the map part is damaged.";
            return false;
        }
        if (direction == 0) continue;
        part.arrows.emplace_back(from, to, static_cast<DIRECTION>(direction));
    }
    std::uint16_t spriteCount = 0;
    in >> spriteCount;
    if (in.Failed()) {
        error = "The map part's list of pictures is cut short.";
        return false;
    }
    for (int k = 0; k < spriteCount; ++k) {
        LandscapeSprite::Saved sprite;
        if (!LandscapeSprite::ReadSaved(in, sprite)) {
            error = "A picture of the map part is damaged.";
            return false;
        }
        part.sprites.push_back(std::move(sprite));
    }
    return true;
}

// A file that cannot be opened gives a quiet false; every later refusal shows the message box
// first. All of them come before the first change to the landscape.
bool VhLandscape::LoadGame(const std::string& fileName) {
    FileHandle file(fileName, OF_READ);
    if (!file.Ok()) return false;
    const long long size = platform::FileSize(file.Get());
    // Four bytes are the least that can hold the header word, and the upper limit keeps a huge
    // file from being read into memory.
    if (size < 4 || size > kMaxSavedPart) {
        ReportDamaged();
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.ReadAt(0, bytes.data(), static_cast<UINT>(bytes.size()))) {
        ReportDamaged();
        return false;
    }
    SavedPart part;
    std::string error;
    if (!ReadSavedPart(bytes, bytes.size(), IsFullSize() ? (IsFlipped() ? 1 : 0) : -1, part, error)) {
        ReportDamaged();
        return false;
    }

    // Each picture's art is opened, and must hold its frame, before any of them is taken.
    std::vector<std::unique_ptr<LandscapeSprite>> made;
    for (const LandscapeSprite::Saved& saved : part.sprites) {
        // Finished sprites are held by unique_ptr, so when a later one fails, the earlier ones are
        // freed and nothing has been added to the map.
        made.push_back(LandscapeSprite::FromSaved(saved));
        if (!made.back()) {
            ReportDamaged();
            return false;
        }
    }

    // Everything read: only now does the landscape change.
    for (short hex : part.scars) {
        scars.AddTail(hex);
        SetItemVisible(hex, 2, 30, 1);
    }
    // Goes through the normal way of adding, so equal arrows in the file are shown once and each
    // gets a new sprite in this landscape's orientation.
    for (const BattleArrowStruct& a : part.arrows) AddBattleArrow(a);
    for (auto& s : made) {
        // From here on the landscape owns the sprite. A sprite that ignores the pointer is also
        // entered among the dead sprites.
        LandscapeSprite* sprite = s.release();
        AddSprite(sprite);
        if (sprite->IgnoresPointer()) AddDeadSprite(sprite);
    }
    return true;
}

// --- bus handlers ---

ContainerBase* VhLandscape::OnChangeViewport(Component* c, BusMessage, ContainerBase* p) {
    VhLandscape* self;
    ViewportInfo* info;
    if (!BusArgs(c, p, self, info, kSource, __LINE__)) return nullptr;
    auto* tile = dynamic_cast<LandscapeTile*>(info->tile);
    if (!tile) return nullptr;
    // The message carries the options of the view before and after the change, flip bit included,
    // and each landscape compares both with its own to see whether it loses or gains the tile.
    if (info->oldFlags == self->options) {
        self->RemoveTile(tile);
        // The tile is cleared only if it still points here; the landscape taking over may have
        // handled the message first, and its claim must stand.
        if (tile->GetLandscape() == self) tile->ForgetLandscape();
    } else if (info->newFlags == self->options) {
        if (!self->tiles.Contains(tile)) self->tiles.AddTail(tile);
        tile->SetLandscape(self);
        tile->SetCellSize(self->TileCellSize());
        tile->SetLandscapeMode(static_cast<std::uint16_t>(self->ZoomLevel()));
    }
    return nullptr;
}

namespace {

// The saved game's name: a text payload or a string.
bool FileNameOf(ContainerBase* p, std::string& name) {
    if (ExtractText(p, name)) return true;
    if (const auto* s = PayloadValue<std::string>(p)) {
        name = *s;
        return true;
    }
    return false;
}

// Senders may pass the hex number as signed or unsigned 16 bits, and both are taken. On false the
// hex is left unchanged.
bool HexOf(ContainerBase* p, short& hex) {
    if (const auto* u = PayloadValue<std::uint16_t>(p)) {
        hex = static_cast<short>(*u);
        return true;
    }
    if (const auto* s = PayloadValue<short>(p)) {
        hex = *s;
        return true;
    }
    return false;
}

} // namespace

ContainerBase* VhLandscape::OnShowHexToMoveTo(Component* c, BusMessage, ContainerBase* p) {
    auto* self = dynamic_cast<VhLandscape*>(c);
    short hex = 0;
    if (!self || !HexOf(p, hex)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    self->ShowHexToMoveTo(hex, 1);
    return nullptr;
}

ContainerBase* VhLandscape::OnHideHexToMoveTo(Component* c, BusMessage, ContainerBase* p) {
    auto* self = dynamic_cast<VhLandscape*>(c);
    short hex = 0;
    if (!self || !HexOf(p, hex)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    self->ShowHexToMoveTo(hex, 0);
    return nullptr;
}

ContainerBase* VhLandscape::OnAddBattleScars(Component* c, BusMessage, ContainerBase* p) {
    VhLandscape* self;
    List<short>* hexes;
    BusArgs(c, p, self, hexes, kSource, __LINE__);
    return nullptr;
}

ContainerBase* VhLandscape::OnAddBattleArrow(Component* c, BusMessage, ContainerBase* p) {
    VhLandscape* self;
    BattleArrowStruct* arrow;
    if (!BusArgs(c, p, self, arrow, kSource, __LINE__)) return nullptr;
    self->AddBattleArrow(*arrow);
    return nullptr;
}

ContainerBase* VhLandscape::OnRemoveBattleArrow(Component* c, BusMessage, ContainerBase* p) {
    VhLandscape* self;
    BattleArrowStruct* arrow;
    if (!BusArgs(c, p, self, arrow, kSource, __LINE__)) return nullptr;
    self->RemoveBattleArrow(*arrow);
    return nullptr;
}

// The payload is not looked at, so this message may come with none.
ContainerBase* VhLandscape::OnRemoveAllBattleArrows(Component* c, BusMessage, ContainerBase*) {
    if (auto* self = dynamic_cast<VhLandscape*>(c)) self->RemoveAllBattleArrows();
    return nullptr;
}

ContainerBase* VhLandscape::OnReturnFromMissileFire(Component* c, BusMessage, ContainerBase* p) {
    VhLandscape* self;
    MissileDebrisStruct* debris;
    if (!BusArgs(c, p, self, debris, kSource, __LINE__)) return nullptr;
    // The hex's block is looked up; nothing is drawn for the debris.
    (void)self->GetBlock(self->HexNumberToIndex(static_cast<short>(debris->wordA)));
    return nullptr;
}

ContainerBase* VhLandscape::OnSaveGame(Component* c, BusMessage, ContainerBase* p) {
    auto* self = dynamic_cast<VhLandscape*>(c);
    std::string name;
    if (!self || !FileNameOf(p, name)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    // Only a full-size landscape saves; one that fails says why in its reply, so that the save
    // that asked is refused and the old file kept.
    std::string reason;
    // A null reply means success or a landscape that does not save; a string means failure. The
    // full stop is added here because the system's reason is passed on without one.
    if (self->IsFullSize() && !self->SaveGame(name, &reason))
        return new Container<std::string>(reason.empty() ? "The map part could not be written." : reason + ".");
    return nullptr;
}

ContainerBase* VhLandscape::OnLoadGame(Component* c, BusMessage, ContainerBase* p) {
    auto* self = dynamic_cast<VhLandscape*>(c);
    std::string name;
    if (!self || !FileNameOf(p, name)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    // The result is not passed to the sender; damage has already been shown to the player by
    // LoadGame itself.
    self->LoadGame(name);
    return nullptr;
}
