/*
 * Turns logical regions into drawable blocks and sprites. BeginLandscape must run first, since it
 * sizes the block table and sets the style that CreateBlock depends on; EndLandscape then builds
 * the edge art and marks the landscape complete. Art is picked with ArtRandom, so the order in
 * which regions arrive decides which pictures they get. Sprites enter one owning list, while the
 * dead and sparse lists only point into it, and a sprite's deletion is announced on the bus first.
 */
#include "landscape/iso_hex_landscape.h"

#include "core/events.h"
#include "landscape/landscape_sprite.h"
#include "landscape/landscape_tile.h"
#include "platform/msgbox.h"

#include <algorithm>

namespace {

// Side flag bits of a region (LogicalRegion::TestSideFlag).
constexpr int kRiverBit = 1;
constexpr int kWallBit = 2;
constexpr int kEarthworkBit = 3;
constexpr const char* kSource = "IHEXLAND";

// The cell terrain sprites are placed in, at full size.
constexpr int kCellWidth = 130;
constexpr int kCellHeight = 64;
// Widths are tabled because they are not plain halves: 130 >> 1 would be 65, not 66. Heights halve
// exactly (64, 32, 16) and are shifted instead.
constexpr int kZoomCellWidth[3] = {130, 66, 34};

// The six logical sides clockwise from north.
constexpr int kSides[6] = {1, 2, 4, 5, 6, 8};

// Half a turn about the hex, three places on in kSides. Any other number comes back unchanged.
int OppositeSide(int side) {
    switch (side) {
    case 1: return 5;
    case 5: return 1;
    case 2: return 6;
    case 6: return 2;
    case 4: return 8;
    case 8: return 4;
    default: return side;
    }
}

} // namespace

IsometricHexLandscape::IsometricHexLandscape(const Dim& block, const Dim& cell, const char* terrainArtName,
                                             const char* spriteArtName_, std::uint16_t opts, const char* name)
    : IsometricHexLandscape(block, cell, terrainArtName, spriteArtName_, opts, name, "Unnamed Isometric Hex Landscape") {}

IsometricHexLandscape::IsometricHexLandscape(const Dim& block, const Dim& cell, const char* terrainArtName,
                                             const char* spriteArtName_, std::uint16_t opts, const char* name,
                                             const char* defaultName)
    : BlockLandscape(block, cell, name, defaultName), terrainArt(terrainArtName),
      spriteArtName(spriteArtName_ ? spriteArtName_ : ""), options(opts) {
    // All three sizes are loaded together because each terrain sprite is handed all of them.
    // Otherwise spriteArt stays null, SectionSize answers 0 and MakeTerrainSprite makes nothing.
    if ((options & 0x2) && !spriteArtName.empty()) {
        spriteArt[0] = std::make_unique<QIF<Bitmap>>(spriteArtName.c_str());
        spriteArt[1] = std::make_unique<QIF<Bitmap>>((spriteArtName + " (Half size)").c_str());
        spriteArt[2] = std::make_unique<QIF<Bitmap>>((spriteArtName + " (Quarter size)").c_str());
    }
}

IsometricHexLandscape::~IsometricHexLandscape() { DeleteSprites(); }

void IsometricHexLandscape::Connect() {
    BlockLandscape::Connect();
    // Only a full-size landscape, flipped or not, takes sprites from the bus; with 0x1 or 0x2 set
    // neither handler is registered.
    if (options == 0 || options == kFlipped) {
        RegisterNamedHandler("AddSpriteToLandscape", OnAddSpriteToLandscape);
        RegisterNamedHandler("RemoveDeadSprites", OnRemoveDeadSprites);
    }
    if (options & 0x2) RegisterNamedHandler("ToggleSparseLandscape", OnToggleSparse);
}

void IsometricHexLandscape::Close() {
    DeleteSprites();
    BlockLandscape::Close();
}

void IsometricHexLandscape::DeleteSprites() {
    // The borrowing lists are emptied first, so neither names a deleted sprite while the handlers
    // below run.
    deadSprites.Clear();
    sparseSprites.Clear();
    Sprite* s = nullptr;
    // Each sprite leaves the list before its message goes out, so a handler that calls
    // DestroySprite on it finds it unowned and does not delete it a second time.
    while (sprites.RemoveHead(s)) {
        // The layer drawing it must let it go before it is deleted.
        Container<Sprite*> gone(s);
        delete SendNamed("SpriteDestroyed", &gone);
        delete s;
    }
}

void IsometricHexLandscape::PostInvalidate(const List<Box>& boxes) {
    Container<List<Box>> where(boxes);
    delete PostAndWait(INVALIDATE_VIEW, &where);
}

void IsometricHexLandscape::AddSprite(Sprite* s) {
    if (!s || sprites.Contains(s)) return;
    sprites.AddTail(s);
    Container<Sprite*> created(s);
    Post(SPRITE_CREATED, &created);
}

// Adopts a figure the landscape does not own yet, without the SPRITE_CREATED that AddSprite posts.
void IsometricHexLandscape::AddDeadSprite(Sprite* s) {
    if (!s) return;
    if (!sprites.Contains(s)) sprites.AddTail(s);
    if (!deadSprites.Contains(s)) deadSprites.AddTail(s);
}

void IsometricHexLandscape::DestroySprite(Sprite* s) {
    if (!s || !sprites.Contains(s)) return;
    Container<Sprite*> gone(s);
    // Sent while the sprite still exists, because the handlers receive its pointer.
    delete SendNamed("SpriteDestroyed", &gone);
    sprites.Remove(s);
    // A sprite deleted while another list still named it would be hidden or shown afterwards.
    deadSprites.Remove(s);
    sparseSprites.Remove(s);
    delete s;
}

// Hides the queued sprites and empties the queue, but deletes nothing: they stay owned by the
// sprites list until DestroySprite or DeleteSprites.
void IsometricHexLandscape::RemoveDeadSprites() {
    List<Box> boxes;
    Sprite* s = nullptr;
    while (deadSprites.RemoveHead(s)) {
        boxes.AddTail(SpriteBox(*s));
        s->Hide();
    }
    PostInvalidate(boxes);
}

void IsometricHexLandscape::SparseOn() {
    List<Box> boxes;
    for (Item<Sprite*>* i = sparseSprites.Head(); i; i = i->next) {
        // Boxes are read while the sprite is shown: before Hide here, after Show in SparseOff.
        boxes.AddTail(SpriteBox(*i->value));
        i->value->Hide();
    }
    PostInvalidate(boxes);
}

void IsometricHexLandscape::SparseOff() {
    List<Box> boxes;
    for (Item<Sprite*>* i = sparseSprites.Head(); i; i = i->next) {
        i->value->Show();
        boxes.AddTail(SpriteBox(*i->value));
        // AddSprite has already announced this sprite once, so listeners can meet the same sprite
        // in SPRITE_CREATED more than once.
        Container<Sprite*> shown(i->value);
        Post(SPRITE_CREATED, &shown);
    }
    PostInvalidate(boxes);
}

void IsometricHexLandscape::SetSparse(std::uint16_t value) {
    if (value == sparse) return;
    sparse = value;
    // Until the landscape is complete only the flag changes; AddTerrainSprites reads it and hides
    // new trees as it makes them.
    if (!IsComplete()) return;
    if (sparse) SparseOn();
    else SparseOff();
}

ContainerBase* IsometricHexLandscape::OnAddSpriteToLandscape(Component* c, BusMessage, ContainerBase* p) {
    IsometricHexLandscape* self;
    Sprite** sprite;
    if (!BusArgs(c, p, self, sprite, kSource, __LINE__)) return nullptr;
    self->AddSprite(*sprite);
    return nullptr;
}

ContainerBase* IsometricHexLandscape::OnRemoveDeadSprites(Component* c, BusMessage, ContainerBase*) {
    if (auto* self = dynamic_cast<IsometricHexLandscape*>(c)) self->RemoveDeadSprites();
    return nullptr;
}

ContainerBase* IsometricHexLandscape::OnToggleSparse(Component* c, BusMessage, ContainerBase* p) {
    IsometricHexLandscape* self;
    short* value;
    if (!BusArgs(c, p, self, value, kSource, __LINE__)) return nullptr;
    // Anything but 0 turns sparse mode on.
    self->SetSparse(*value != 0 ? 1 : 0);
    return nullptr;
}

int IsometricHexLandscape::SectionSize(const char* section) const {
    const QIF<Bitmap>* full = spriteArt[0].get();
    if (!full) return 0;
    // The full-size library gives the count at every zoom. Callers treat zero or less as nothing
    // to choose from and ask for picture 0.
    return full->ImageCount(full->SectionIndex(section));
}

Sprite* IsometricHexLandscape::MakeTerrainSprite(const PhysicalBlock& block, const char* section, int picture, int dx,
                                                 int dy) {
    const int zoom = ZoomLevel();
    QIF<Bitmap>* full = spriteArt[0].get();
    if (!full || full->SectionIndex(section) < 0) {
        if (full) ReportMissingArt(*full, section);
        return nullptr;
    }
    // The hex's point is the middle of its cell; offsets are full-size and shrink with the zoom.
    const int cw = kZoomCellWidth[zoom], ch = kCellHeight >> zoom;
    const Point3D at = block.GetPosition();
    // At quarter size the cell is 34 x 16, so dx -33 and dy -20 give x + 17 - 8 and y + 8 - 5; the
    // divisions cut towards zero.
    const Point3D where(at.x + cw / 2 + dx * cw / kCellWidth, at.y + ch / 2 + dy * ch / kCellHeight, at.z);
    auto* s = new LandscapeSprite(block.GetRegion(), where, SpriteFrame{section, static_cast<std::int16_t>(picture)},
                                  Sprite::kNoLayer, nullptr, 1, spriteArt[0].get(), spriteArt[1].get(),
                                  spriteArt[2].get(), static_cast<std::uint16_t>(options & kFlipped), zoom);
    // Ownership passes to the sprites list here; callers may use the returned pointer but must not
    // delete it.
    AddSprite(s);
    return s;
}

void IsometricHexLandscape::AddTerrainSprites(const PhysicalBlock& block, const LogicalRegion& region) {
    // The region's own count is capped at the slots its array has, so a larger count cannot read
    // past the end.
    const int codes = std::min<int>(region.terrainCount, LogicalRegion::TerrainSlots);
    for (int k = 0; k < codes; ++k) {
        const std::uint16_t code = region.terrain[k];
        if (code == 1) {
            const int trees = SectionSize("Trees");
            // The loop runs up to and including n, so 4 or 5 here means five or six trees, besides
            // the fixed one at the end.
            const int n = 4 + ArtRandom() % 2;
            for (int t = 0; t <= n; ++t) {
                // The first four trees take one quarter of the cell each (0 top left, 1 top right,
                // 2 bottom left, 3 bottom right); later ones land in a random quarter.
                const int q = t < 4 ? t : (ArtRandom() % 4 + t) % 4;
                // Offsets count from the middle of the cell: quarter 0 gives dx -65 to -34 and dy
                // -32 to -17, quarter 3 gives dx 0 to 31 and dy 0 to 15.
                const int dx = -65 + ArtRandom() % 32 + (q % 2) * 65;
                const int dy = -32 + ArtRandom() % 16 + (q / 2) * 32;
                const int picture = trees > 0 ? ArtRandom() % trees : 0;
                if (Sprite* s = MakeTerrainSprite(block, "Trees", picture, dx, dy)) {
                    sparseSprites.AddTail(s);
                    if (sparse) s->Hide();
                }
            }
            // A hex of trees always keeps one tree, sparse or not.
            MakeTerrainSprite(block, "Trees", 0, 0, 0);
        } else if (code == 2) {
            const int stones = SectionSize("Stones");
            // The offset works out to (-49, -22), near the top left of the cell.
            MakeTerrainSprite(block, "Stones", stones > 0 ? ArtRandom() % stones : 0, -65 + 130 / 8, -32 + 64 / 6);
        } else if (code == 17) {
            const int count = SectionSize("Building");
            int picture;
            switch (region.number) {
            case 1522: picture = 33; break;
            case 1718: picture = 3; break;
            case 3120: picture = 33; break;
            default:
                // The hex number, not ArtRandom, picks the building, so it does not depend on the
                // order of the regions.
                picture = count > 0 ? region.number % count : 0;
                // Picture 33 is kept for the hexes named above. With 40 pictures, hex 1513 gives
                // 1513 % 40 = 33 and takes 34 instead.
                if (picture == 33) picture = 34;
            }
            MakeTerrainSprite(block, "Building", picture, 0, 32);
        }
    }

    // Three of the six sides get walls. After the quarter turn, logical sides 5, 6 and 8 lie left,
    // upper left and upper right on the display; a flipped landscape reads the opposite sides, so
    // the same screen places are filled.
    const int sides[3] = {IsFlipped() ? 1 : 5, IsFlipped() ? 2 : 6, IsFlipped() ? 4 : 8};
    const bool first = region.TestSideFlag(sides[0], kWallBit);
    const bool second = region.TestSideFlag(sides[1], kWallBit);
    const bool third = region.TestSideFlag(sides[2], kWallBit);
    if (first) MakeTerrainSprite(block, "Walls", 0, -65, 4);
    // The two upper walls both use picture 1 when they meet, and picture 2 when the other is
    // absent.
    if (second) MakeTerrainSprite(block, "Walls", third ? 1 : 2, -33, -20);
    if (third) MakeTerrainSprite(block, "Walls", second ? 1 : 2, 32, -20);
}

int IsometricHexLandscape::ArtRandom() {
    // Unsigned arithmetic wraps by definition, which this generator relies on. Bits 16 to 30 form
    // the result: seed 1 first yields 16838.
    artSeed = artSeed * 1103515245u + 12345u;
    return static_cast<int>((artSeed >> 16) & 0x7FFF);
}

void IsometricHexLandscape::BeginLandscape(const LandscapeDefinition& definition) {
    BlockLandscape::BeginLandscape(definition);
    // The display shows the logical map turned a quarter turn: as many columns as it has rows.
    std::swap(mapSize.width, mapSize.height);
    style = static_cast<std::uint32_t>(definition.secondHeaderValue);
    // The table is as long as the geometry can index, whatever count the definition claims.
    const int w = std::max<int>(0, mapSize.width), h = std::max<int>(0, mapSize.height);
    // Block indices are shorts, so a 200 x 200 map, with 40000 places, gets a table of 32767
    // entries.
    blocks.assign(static_cast<std::size_t>(std::min(w * h, 0x7FFF)), nullptr);
}

void IsometricHexLandscape::EndLandscape() {
    // Edge art depends on neighbouring hexes, so it waits until the regions have been turned into
    // blocks.
    BuildEdgeArt();
    complete = 1;
}

ContainerBase* IsometricHexLandscape::AddTile(LandscapeTile* tile) {
    // The flip bit is left out of the comparison, so tiles are matched by size alone. Null tells
    // the sender that the tile was not taken.
    if (!tile || tile->GetLandscapeMode() != GetZoomBits()) return nullptr;
    return Landscape::AddTile(tile);
}

bool IsometricHexLandscape::IsShortRow(int row) const {
    // After the swap in BeginLandscape, height counts display rows. Flipped with 10 rows, row 0
    // shows column 9 and is short; with 9 rows it shows column 8 and is not.
    const int column = IsFlipped() ? mapSize.height - 1 - row : row;
    return column % 2 != 0;
}

std::int16_t IsometricHexLandscape::GetZ(short number) {
    const PhysicalBlock* b = GetBlock(HexNumberToIndex(number));
    if (!b) return 0;
    // CreateBlock sets tag 12 from terrain code 12. Blocks at any other level keep their own
    // height.
    if (b->GetZ() == 0 && b->GetTag() == 12) return 1;
    return b->GetZ();
}

void IsometricHexLandscape::ReportMissingArt(const QIF<Bitmap>& library, const char* section) {
    // The key joins library and section, so a section lacking in two libraries is reported for
    // each, while a mapful of hexes needing it raises one box per library.
    const std::string key = library.GetName() + "/" + section;
    if (std::find(reported.begin(), reported.end(), key) != reported.end()) return;
    reported.push_back(key);
    const std::string text = "The art library \"" + library.GetName() + "\" has no section \"" + section + "\".";
    MessageBox(nullptr, text.c_str(), "Missing art", MB_OK | MB_ICONSTOP);
}

Bitmap* IsometricHexLandscape::Picture(QIF<Bitmap>& library, std::int16_t section, int picture) {
    if (picture < 0 || picture >= library.ImageCount(section) || !library.IsValidSection(section)) return nullptr;
    const auto frame = static_cast<std::int16_t>(picture);
    // Only the pointer is kept; the block locks the picture each time it draws it.
    Bitmap* b = library.GetBitmap(frame, section);
    library.UnlockBitmap(frame, section);
    return b;
}

// Only a missing section is reported; a picture number out of range quietly gives null.
Bitmap* IsometricHexLandscape::Picture(QIF<Bitmap>& library, const char* section, int picture) {
    const std::int16_t k = library.SectionIndex(section);
    if (k < 0) {
        ReportMissingArt(library, section);
        return nullptr;
    }
    return Picture(library, k, picture);
}

void IsometricHexLandscape::CreateBlock(const LogicalRegion& region) {
    const short index = HexNumberToIndex(static_cast<short>(region.number));
    const int w = mapSize.width;
    // A hex off the display map has no place; column 0 of a short row lies left of the map.
    if (index < 0 || w <= 0 || index >= GetBlockCount()) return;
    if (index % w == 0 && IsShortRow(index / w)) return;
    auto* block = new PhysicalBlock(HexToScreen(region.point), region.number, blockSize);
    StoreBlock(index, block);

    const int codes = std::min<int>(region.terrainCount, LogicalRegion::TerrainSlots);
    for (int k = 0; k < codes; ++k) {
        const std::uint16_t code = region.terrain[k];
        if (code == 12 || code == 13 || code == 16) {
            block->SetTag(code);
        } else if (code == 3) {
            const int count = terrainArt.ImageCount(terrainArt.SectionIndex("Marsh"));
            // With no marsh pictures the pick is 0, which Picture refuses, so the item is set
            // without a picture.
            const int pick = count > 0 ? ArtRandom() % count : 0;
            block->SetItem(2, 1, Picture(terrainArt, "Marsh", pick), Point());
        }
    }

    // Trees and stones draw from ArtRandom between the marsh and river picks; moving this call
    // changes the river and scar pictures of the whole map.
    if (options & 0x2) AddTerrainSprites(*block, region);
    AddRiverAndEarthworkArt(*block, region);

    // The battle scar waits hidden; the game shows it where fighting has been.
    if (block->GetZ() == 0) {
        block->SetItem(2, 30, nullptr, Point());
    } else {
        const int count = terrainArt.ImageCount(terrainArt.SectionIndex("Scars"));
        block->SetItem(2, 30, Picture(terrainArt, "Scars", count > 0 ? ArtRandom() % count : 0), Point());
        block->SetVisible(2, 30, 0);
    }
}

void IsometricHexLandscape::AddRiverAndEarthworkArt(PhysicalBlock& block, const LogicalRegion& region) {
    bool river[6], earthwork[6];
    for (int s = 0; s < 6; ++s) {
        // Entry s keeps meaning one screen direction: on a flipped landscape entry 0 reads side 5
        // instead of side 1.
        const int side = IsFlipped() ? OppositeSide(kSides[s]) : kSides[s];
        river[s] = region.TestSideFlag(side, kRiverBit);
        earthwork[s] = region.TestSideFlag(side, kEarthworkBit);
    }
    // The minor-river art of style 3 is empty.
    const bool riverArt = style != 3;
    for (int k = 0; k < 6; ++k) {
        // Corner k lies between sides k+4 and k+5 (mod 6): (SW, NW), (NW, N), (N, NE) ...
        const int first = (k + 4) % 6, second = (k + 5) % 6;
        // The sides just beyond the corner's two: corner 0 joins entries 4 and 5, with 3 before
        // them and 0 after.
        const int before = (k + 3) % 6, after = k % 6;
        // A river needs two adjoining sides to be drawn; one on a single side gets no art here.
        if (river[first] && river[second]) {
            // Each corner has three variants in a row, so corner 2 picks 6, 7 or 8. The number is
            // drawn even for style 3, which keeps the random stream in step.
            const int pick = 3 * k + ArtRandom() % 3;
            block.SetItem(2, static_cast<std::int16_t>(2 + k), riverArt ? Picture(terrainArt, "Minor Rivers", pick) : nullptr,
                          Point());
            // A river running on past the corner adds an end piece on that side. Corner 0 uses
            // pictures 11 and 2, corner 1 uses 1 and 4.
            if (river[before])
                block.SetItem(2, static_cast<std::int16_t>(8 + k),
                              riverArt ? Picture(terrainArt, "Minor River Ends", (2 * k + 11) % 12) : nullptr, Point());
            if (river[after])
                block.SetItem(2, static_cast<std::int16_t>(14 + k),
                              riverArt ? Picture(terrainArt, "Minor River Ends", (2 * k + 2) % 12) : nullptr, Point());
        }
        // The picture number does not restart for the second section: corner 4 takes picture 4 of
        // "Ditch".
        if (earthwork[first] && earthwork[second])
            block.SetItem(3, static_cast<std::int16_t>(k + 1), Picture(terrainArt, k < 3 ? "Birm" : "Ditch", k), Point());
    }
}
