#include "landscape/game/vh_physical_layer.h"

#include "core/application.h"
#include "core/message_registry.h"
#include "game/logic/combat_records.h"
#include "game/logic/game_records.h"
#include "game/logic/referee/referee_records.h"
#include "game/pictures/vh_physical_object.h"
#include "game/pictures/vh_sprite.h"
#include "landscape/game/vh_viewport.h"
#include "landscape/landscape.h"
#include "landscape/landscape_sprite.h"
#include "landscape/physical_block.h"
#include "landscape/vh_landscape.h"
#include "core/super_string.h"
#include "platform/file.h"
#include "platform/file_handle.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "ui/bitmap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kSource = "VHPHYS";

template <class T>
bool Args(Component* c, ContainerBase* p, VhPhysicalLayer*& self, T*& value, int line) {
    return BusArgs(c, p, self, value, kSource, line);
}

VhPhysicalLayer* Receiver(Component* c, int line) {
    VhPhysicalLayer* self = nullptr;
    return BusReceiver(c, self, kSource, line) ? self : nullptr;
}

ContainerBase* OnObjectSelected(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    LogicalCommandInfo* command;
    if (!Args(c, p, self, command, 1400)) return nullptr;
    self->SelectObject(*command);
    return nullptr;
}

ContainerBase* OnObjectDeselected(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    short* unused;
    Args(c, p, self, unused, 1410);
    return nullptr;
}

ContainerBase* OnCenterOnRegion(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    short* region;
    if (!Args(c, p, self, region, 822)) return nullptr;
    self->CenterOnRegion(*region, "Center On Point");
    return nullptr;
}

ContainerBase* OnCombatCenterOnRegion(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    short* region;
    if (!Args(c, p, self, region, 834)) return nullptr;
    self->CenterOnRegion(*region, "ZoomInForCombat");
    return nullptr;
}

ContainerBase* OnHexGridOn(Component* c, BusMessage, ContainerBase*) {
    if (VhPhysicalLayer* self = Receiver(c, __LINE__)) self->ShowHexGrid(true);
    return nullptr;
}

ContainerBase* OnHexGridOff(Component* c, BusMessage, ContainerBase*) {
    if (VhPhysicalLayer* self = Receiver(c, __LINE__)) self->ShowHexGrid(false);
    return nullptr;
}

ContainerBase* OnToggleWalking(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    short* value;
    if (!Args(c, p, self, value, 626)) return nullptr;
    self->SetWalkingAnimationOff(*value == 0);
    return nullptr;
}

ContainerBase* OnToggleCombat(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    short* value;
    if (!Args(c, p, self, value, 635)) return nullptr;
    self->SetCombatAnimationOff(*value == 0);
    return nullptr;
}

ContainerBase* OnGetUnitRegions(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    short* unit;
    if (!Args(c, p, self, unit, 599)) return nullptr;
    return self->GetUnitRegions(*unit);
}

ContainerBase* OnVhPointSelected(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    PointInfo* info;
    if (!Args(c, p, self, info, 1427)) return nullptr;
    return self->VhPointSelected(*info);
}

ContainerBase* OnVhPointFlyby(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    PointInfo* info;
    if (!Args(c, p, self, info, 1497)) return nullptr;
    return self->VhPointFlyby(*info);
}

ContainerBase* OnPictureCreated(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    VhPhysicalObject** picture;
    if (!Args(c, p, self, picture, 881) || !*picture) return nullptr;
    self->AdoptPicture(*picture);
    return nullptr;
}

ContainerBase* OnGetPrimaryLandscape(Component* c, BusMessage, ContainerBase*) {
    VhPhysicalLayer* self = Receiver(c, __LINE__);
    if (!self) return nullptr;
    return new Container<Landscape*>(self->GetGameLandscape(0));
}

// A picture names itself by its bus id, an unsigned short; a short is taken as well.
bool PictureIdOf(ContainerBase* p, short& id) {
    if (const unsigned short* u = PayloadValue<unsigned short>(p)) {
        id = static_cast<short>(*u);
        return true;
    }
    if (const short* s = PayloadValue<short>(p)) {
        id = *s;
        return true;
    }
    return false;
}

ContainerBase* OnObjectMoving(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self = Receiver(c, 1727);
    short id = 0;
    if (!self) return nullptr;
    if (!PictureIdOf(p, id)) {
        Assert(0, kBadBusData, kSource, 1727);
        return nullptr;
    }
    self->ObjectMoving(id);
    return nullptr;
}

ContainerBase* OnObjectNotMoving(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self = Receiver(c, 1737);
    short id = 0;
    if (!self) return nullptr;
    if (!PictureIdOf(p, id)) {
        Assert(0, kBadBusData, kSource, 1737);
        return nullptr;
    }
    self->ObjectNotMoving(id);
    return nullptr;
}

ContainerBase* OnBeginLandscape(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    LandscapeDefinition* definition;
    if (!Args(c, p, self, definition, 1542)) return nullptr;
    self->SetUpView(definition->regionCount, definition->size);
    return nullptr;
}

ContainerBase* OnGetUnitBitmap(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    Dim* size;
    if (!Args(c, p, self, size, 1569)) return nullptr;
    Bitmap* bitmap = self->GetUnitBitmap(*size);
    return bitmap ? new Container<Bitmap*>(bitmap) : nullptr;
}

ContainerBase* OnFogOfWar(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self = Receiver(c, 1748);
    if (!self) return nullptr;
    if (const NATION* side = PayloadValue<NATION>(p)) self->SetFogOfWar(static_cast<std::int32_t>(*side));
    else if (const long* wide = PayloadValue<long>(p)) self->SetFogOfWar(static_cast<std::int32_t>(*wide));
    else Assert(0, kBadBusData, kSource, 1748);
    return nullptr;
}

ContainerBase* ShadowMarksFrom(Component* c, ContainerBase* p, bool shadow, int line) {
    VhPhysicalLayer* self = Receiver(c, line);
    if (!self) return nullptr;
    const List<short>* regions = RegionListOf(p);
    if (!regions) {
        Assert(0, kBadBusData, kSource, line);
        return nullptr;
    }
    self->ShadowMarks(*regions, shadow);
    return nullptr;
}

ContainerBase* OnShadowRegion(Component* c, BusMessage, ContainerBase* p) { return ShadowMarksFrom(c, p, true, 1757); }
ContainerBase* OnDeshadowRegion(Component* c, BusMessage, ContainerBase* p) { return ShadowMarksFrom(c, p, false, 1778); }

ContainerBase* OnUnitCombat(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    LogicalCommandInfo* command;
    if (Args(c, p, self, command, 1540)) self->UnitCombat(*command);
    return nullptr;
}

ContainerBase* OnRaiseFlags(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    RaiseFlagsStruct* flags;
    // The record holds the units in its first list and those shown grey in its second.
    if (Args(c, p, self, flags, 1550)) self->RaiseFlags(flags->second, flags->first);
    return nullptr;
}

ContainerBase* OnUnitReplenished(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self = Receiver(c, 1560);
    if (!self) return nullptr;
    short unit = 0;
    if (!ExtractData(p, unit)) {
        Assert(0, kBadBusData, kSource, 1560);
        return nullptr;
    }
    self->UnitReplenished(static_cast<std::uint16_t>(unit));
    return nullptr;
}

ContainerBase* OnEndOfTurn(Component* c, BusMessage, ContainerBase*) {
    if (VhPhysicalLayer* self = Receiver(c, 1570)) self->EndOfTurn();
    return nullptr;
}

ContainerBase* OnMapOpen(Component* c, BusMessage, ContainerBase*) {
    if (VhPhysicalLayer* self = Receiver(c, 1500)) self->OpenMapWindow();
    return nullptr;
}

ContainerBase* OnChangeViewport(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    ViewportInfo* info;
    if (Args(c, p, self, info, 1510)) self->ChangeViewport(*info);
    return nullptr;
}

// The saved game's name: a text payload or a string.
bool FileNameOf(ContainerBase* p, std::string& name) {
    if (ExtractText(p, name)) return true;
    if (const auto* s = PayloadValue<std::string>(p)) {
        name = *s;
        return true;
    }
    return false;
}

ContainerBase* OnSaveGame(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self = Receiver(c, 1520);
    std::string name;
    if (!self) return nullptr;
    if (!FileNameOf(p, name)) {
        Assert(0, kBadBusData, kSource, 1520);
        return nullptr;
    }
    // A failure is the reply, so that the save that asked is refused and the old file kept.
    std::string reason;
    if (!self->SaveGame(name, &reason))
        return new Container<std::string>(reason.empty() ? "The units' part could not be written." : reason + ".");
    return nullptr;
}

ContainerBase* OnLoadGame(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self = Receiver(c, 1530);
    std::string name;
    if (!self) return nullptr;
    if (!FileNameOf(p, name)) {
        Assert(0, kBadBusData, kSource, 1530);
        return nullptr;
    }
    self->LoadGame(name);
    return nullptr;
}

VhPhysicalLayer::MapWindowMaker& Maker() {
    static VhPhysicalLayer::MapWindowMaker maker;
    return maker;
}

// Which view the player sees follows the two layers' flags: the main map while it has a window,
// else the combat view while it has one.
std::uint16_t g_viewShown[2] = {0, 0};

void PublishActiveView() { SetActiveViewMode(g_viewShown[0] ? 0 : g_viewShown[1] ? 4 : -1); }


ContainerBase* OnUnitMovement(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self;
    LogicalCommandInfo* command;
    Args(c, p, self, command, 1591);
    return nullptr;
}

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

int FloorCell(int v, int size) { return v < 0 ? (v - size) / size : v / size; }

} // namespace

// The figure sprites ask a landscape for a hex's screen origin and whether it is hidden; the
// game landscape answers from its blocks. The figures' places are offsets from the middle of the
// hex's top face (the ground they stand on), not from its block's corner: from the corner they
// would stand half a hex up and to the left, over the hex behind.
class VhPhysicalLayer::LandscapeView : public ViewLandscape {
public:
    explicit LandscapeView(VhLandscape* l) : land(l) {}
    Point3D HexOrigin(std::int16_t hex) override {
        const PhysicalBlock* b = Block(hex);
        if (!b) return Point3D();
        const Point3D at = b->GetPosition();
        return Point3D(at.x + land->ColumnStep(), at.y + land->RowStep() * 4 / 3, at.z);
    }
    std::int16_t IsHexHidden(std::int16_t hex) override {
        const PhysicalBlock* b = Block(hex);
        return b && b->GetShadow() ? 1 : 0;
    }
    // A hex without a block has no origin: a figure walking into it would slide to the map's
    // corner, and a saved record naming it is none the program wrote.
    std::int16_t HexExists(std::int16_t hex) override { return Block(hex) ? 1 : 0; }
    // A figure's walk crossing a hex side that a minor river runs along (its splash cue).
    std::int16_t HasFlaggedSide(std::int16_t hex, std::int32_t direction) override {
        return land ? land->HasSideFeature(hex, direction) : 0;
    }

private:
    const PhysicalBlock* Block(std::int16_t hex) const {
        if (!land) return nullptr;
        const short index = land->HexNumberToIndex(hex);
        return index < 0 || index >= land->GetBlockCount() ? nullptr : land->GetBlock(index);
    }
    VhLandscape* land;
};

VhPhysicalLayer::VhPhysicalLayer(std::uint16_t view_) : PhysicalLayer(), view(view_) {
    for (int z = 0; z < 3; ++z) {
        landscapes[z] = VhLandscape::CreateLandscape(static_cast<std::uint16_t>(view | z));
        landscapeViews[z] = std::make_unique<LandscapeView>(landscapes[z]);
    }
}

VhPhysicalLayer::~VhPhysicalLayer() {
    *layerAlive = false;
    // A layer that goes while shown leaves no view flag behind for the next one of its view.
    if (viewShown) {
        g_viewShown[IsCombatView() ? 1 : 0] = 0;
        PublishActiveView();
    }
    StopAnimationTimer();
    // The pictures must leave while the cells they are filed in still exist.
    DeleteObjectsAndViewports();
    FreeCells();
    delete unitBitmap;
    unitBitmap = nullptr;
    for (VhLandscape*& l : landscapes) {
        delete l;
        l = nullptr;
    }
}

void VhPhysicalLayer::Connect() {
    PhysicalLayer::Connect();
    // The map tiles post "VhPointSelected" and "VhPointFlyby" with the zoom level; a point
    // without its zoom would name a hex of the wrong zoom's map.
    DropPointHandlers();
    // The Open Map command (menu and toolbar) is delivered under its command id.
    RegisterMessageId(kMapOpenId, "MapOpen");
    RegisterMessageId(kHexGridOnId, "ToggleHexGridOn");
    RegisterMessageId(kHexGridOffId, "ToggleHexGridOff");
    RegisterHandler(LOGICAL_OBJECT_SELECTED, OnObjectSelected);
    RegisterHandler(LOGICAL_OBJECT_DESELECTED, OnObjectDeselected);
    RegisterNamedHandler("Center On Region", OnCenterOnRegion);
    RegisterHandler(BusMessage(kHexGridOnId), OnHexGridOn);
    RegisterHandler(BusMessage(kHexGridOffId), OnHexGridOff);
    RegisterNamedHandler("ToggleWalkingAnimation", OnToggleWalking);
    RegisterNamedHandler("ToggleCombatAnimation", OnToggleCombat);
    RegisterNamedHandler("Combat Center On Region", OnCombatCenterOnRegion);
    RegisterRampageHandlers();
    RegisterNamedHandler("GetUnitRegions", OnGetUnitRegions);
    RegisterNamedHandler("VhPointSelected", OnVhPointSelected);
    RegisterNamedHandler("VhPointFlyby", OnVhPointFlyby);
    RegisterNamedHandler("PhysicalObjectCreated", OnPictureCreated);
    RegisterNamedHandler("GetPrimaryLandscape", OnGetPrimaryLandscape);
    RegisterNamedHandler("PhysicalObjectMoving", OnObjectMoving);
    RegisterNamedHandler("PhysicalObjectNotMoving", OnObjectNotMoving);
    RegisterHandler(BEGIN_LANDSCAPE, OnBeginLandscape);
    RegisterNamedHandler("UnitMovement", OnUnitMovement);
    RegisterNamedHandler("Change Viewport", OnChangeViewport);
    // What the game tells the pictures comes, like its commands, straight from the outer bus:
    // through the relay into this bus it would come a task later, behind the commands the game
    // posted after it (a retreat's turn and move ahead of the combat that caused it).
    RegisterOuterNamedHandler("UnitCombat", OnUnitCombat);
    RegisterOuterNamedHandler("RaiseFlags", OnRaiseFlags);
    RegisterOuterNamedHandler("UnitReplenished", OnUnitReplenished);
    RegisterOuterNamedHandler("EndOfTurn", OnEndOfTurn);
    RegisterNamedHandler("Get Unit Bitmap", OnGetUnitBitmap);
    RegisterNamedHandler("FogOfWar", OnFogOfWar);
    RegisterNamedHandler("Shadow Region", OnShadowRegion);
    RegisterNamedHandler("Deshadow Region", OnDeshadowRegion);
    RegisterNamedHandler("SaveGame", OnSaveGame);
    RegisterNamedHandler("LoadGame", OnLoadGame);
    // Only the main map opens windows by itself; the combat view gets them by "Change Viewport".
    if (!IsCombatView()) RegisterNamedHandler("MapOpen", OnMapOpen);

    BlockRelayedEvent(LANDTILE_CREATED, 0);
    BlockRelayedNamedEvent("Center On Point", 0);
    BlockRelayedEvent(LOGICAL_OBJECT_DESELECTED, 0);
    for (const char* name : {"ZoomInForCombat", "VhPointSelected", "VhPointFlyby", "GetUnitRegions",
                             "PhysicalObjectCreated", "GetPrimaryLandscape", "PhysicalObjectMoving",
                             "PhysicalObjectNotMoving", "Get Unit Bitmap"})
        BlockRelayedNamedEvent(name, 0);
    for (VhLandscape* l : landscapes)
        if (l) l->AttachToBus(this);
}

ViewLandscape* VhPhysicalLayer::GetLandscape(std::int16_t zoom) {
    return zoom >= 0 && zoom < 3 && landscapes[zoom] ? landscapeViews[zoom].get() : nullptr;
}

VhLandscape* VhPhysicalLayer::GetGameLandscape(int zoom) const { return zoom >= 0 && zoom < 3 ? landscapes[zoom] : nullptr; }

// --- hex numbers and cells ---

Point VhPhysicalLayer::RegionToCell(short region) const {
    const int a = region / 100, b = region % 100;
    if (!IsCombatView()) return Point(static_cast<std::int16_t>(mapSize.width - b - 1), static_cast<std::int16_t>(a));
    return Point(static_cast<std::int16_t>(b), static_cast<std::int16_t>(mapSize.height - a - 1));
}

short VhPhysicalLayer::CellToRegion(int x, int y) const {
    if (!IsCombatView()) return static_cast<short>(y * 100 + (mapSize.width - x - 1));
    return static_cast<short>((mapSize.height - y - 1) * 100 + x);
}

int VhPhysicalLayer::RegionToIndex(short region) const {
    const Point cell = RegionToCell(region);
    return cell.y * mapSize.width + cell.x;
}

std::uint32_t VhPhysicalLayer::TurnDirection(std::uint32_t direction, int steps) {
    if (direction < 1 || direction > 8) return direction;
    const int turned = (static_cast<int>(direction) - 1 + steps) % 8;
    return static_cast<std::uint32_t>((turned + 8) % 8 + 1);
}

// --- the view ---

void VhPhysicalLayer::SetUpView(std::uint16_t regions, const Dim& definitionSize) {
    mapSize = Dim(definitionSize.height, definitionSize.width);
    regionCount = static_cast<std::int16_t>(regions);
    unitColours.assign(static_cast<std::size_t>(regions) * 2, kNoColour);
    // A second battle's BEGIN_LANDSCAPE without a close in between must not leak the old grid
    // nor leave sprites filed in it.
    FreeCells();
    const int pixelWidth = mapSize.width * 130;
    const int pixelHeight = (mapSize.height + 1) * 48;
    gridSize = Dim(static_cast<std::int16_t>(pixelWidth / kCellWidth + 2), static_cast<std::int16_t>(pixelHeight / kCellHeight + 4));
    cells = new List<Sprite*>*[gridSize.height];
    for (int row = 0; row < gridSize.height; ++row) cells[row] = new List<Sprite*>[gridSize.width];
}

void VhPhysicalLayer::FreeCells() {
    if (!cells) return;
    for (int row = 0; row < gridSize.height; ++row) delete[] cells[row];
    delete[] cells;
    cells = nullptr;
}

const List<Sprite*>* VhPhysicalLayer::Cell(int column, int row) const {
    if (!cells || column < 0 || row < 0 || column >= gridSize.width || row >= gridSize.height) return nullptr;
    return &cells[row][column];
}

ContainerBase* VhPhysicalLayer::AddSprite(Sprite* sprite) {
    if (IsCombatView())
        if (auto* figure = dynamic_cast<VhSprite*>(sprite)) figure->MoveToCombatView();
    sprite->SetRedraw(0);
    if (!cells) return nullptr;
    const Box r = sprite->GetRect();
    int firstColumn = FloorCell(r.x, kCellWidth);
    int firstRow = FloorCell(r.y, kCellHeight) + 1;
    int lastColumn = (r.x + r.width) / kCellWidth;
    int lastRow = (r.y + r.height) / kCellHeight + 1;
    if (firstColumn < 0) firstColumn = 0;
    if (firstRow < 0) firstRow = 0;
    if (lastColumn > gridSize.width - 1) lastColumn = gridSize.width - 1;
    if (lastRow > gridSize.height - 1) lastRow = gridSize.height - 1;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = lastColumn; column >= firstColumn; --column) {
            // A sprite enabled while still filed must not be filed (and drawn) twice.
            if (cells[row][column].Contains(sprite)) continue;
            InsertInDrawingOrder(cells[row][column], sprite);
        }
    return nullptr;
}

bool VhPhysicalLayer::CheckCells() const {
    if (!cells) return true;
    for (int row = 0; row < gridSize.height; ++row)
        for (int column = 0; column < gridSize.width; ++column) {
            List<Sprite*> seen;
            for (Item<Sprite*>* i = cells[row][column].Head(); i; i = i->next) {
                if (seen.Contains(i->value)) return false;
                seen.AddTail(i->value);
            }
        }
    for (Item<short>* i = movingPictures.Head(); i; i = i->next)
        for (Item<short>* j = i->next; j; j = j->next)
            if (j->value == i->value) return false;
    return Check();
}

// --- clicks ---

Sprite* VhPhysicalLayer::CellSpriteAt(const PointInfo& info) const {
    if (!cells) return nullptr;
    const auto zoom = static_cast<std::int16_t>(info.word);
    for (int row = gridSize.height - 1; row >= 0; --row)
        for (int column = gridSize.width - 1; column >= 0; --column)
            for (Item<Sprite*>* i = cells[row][column].Tail(); i; i = i->prev) {
                Sprite* s = i->value;
                if (auto* figure = dynamic_cast<VhSprite*>(s)) {
                    if (!figure->IgnoresPointer() && figure->HitTestAtZoom(info.point, zoom)) return s;
                    continue;
                }
                // A landscape's own sprite stands in the pixels of its zoom only, as it is drawn:
                // at another zoom the same numbers are another place on the map.
                const auto* ground = dynamic_cast<const LandscapeSprite*>(s);
                if (ground && ground->GetZoom() != zoom) continue;
                if (s->HitTest(info.point)) return s;
            }
    return nullptr;
}

short VhPhysicalLayer::CellHitTest(const PointInfo& info) const {
    const Sprite* s = CellSpriteAt(info);
    return s ? static_cast<short>(s->GetObjectId()) : -1;
}

PhysicalObject* VhPhysicalLayer::CellObjectAt(const PointInfo& info) const {
    const short hit = CellHitTest(info);
    if (hit == -1) return nullptr;
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next)
        if (i->value->GetObjectId() == static_cast<std::uint16_t>(hit)) return i->value;
    return nullptr;
}

ContainerBase* VhPhysicalLayer::VhPointSelected(const PointInfo& info) {
    // Control and Shift reach hooks that do nothing in this game: no selection, no beep.
    if (KeyHeld(VK_CONTROL) || KeyHeld(VK_SHIFT)) return nullptr;
    short hit = CellHitTest(info);
    if (hit == -1)
        if (VhLandscape* l = GetGameLandscape(info.word)) hit = l->PointToRegion(info.point);
    if (hit == -1) {
        if (Application* app = GetApplication()) app->Beep();
        return nullptr;
    }
    Container<short> region(hit);
    Post(REGION_SELECTED, &region);
    return nullptr;
}

ContainerBase* VhPhysicalLayer::VhPointFlyby(const PointInfo& info) {
    short hit = CellHitTest(info);
    if (hit == -1)
        if (VhLandscape* l = GetGameLandscape(info.word)) hit = l->PointToRegion(info.point);
    if (hit == -1 || hit == lastFlybyId) return nullptr;
    lastFlybyId = hit;
    Container<short> region(hit);
    Post(REGION_FLYBY, &region);
    return nullptr;
}

// --- pictures ---

ContainerBase* VhPhysicalLayer::CreatePicture(const LogicalCommandInfo& command) {
    // A picture of no unit could never be sent a command.
    if (command.object == LogicalCommandInfo::kNoObject) return nullptr;
    // Until a picture is made the unit names none, not one an earlier creation of it made.
    SetPictureId(command.object, kNoId);
    const LOCreateInfo* info = PayloadValue<LOCreateInfo>(command.data);
    if (!info) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    auto* creator = dynamic_cast<VhPhysicalObject*>(Creator(static_cast<short>(info->typeIndex)));
    if (!creator) {
        AssertFail("No picture is registered for type code " + std::to_string(info->typeIndex), kSource, __LINE__);
        return nullptr;
    }
    std::uint32_t facing = TurnDirection(info->facing, 2);
    if (IsCombatView()) facing = TurnDirection(facing, 4);
    VhPhysicalObject* picture = creator->CreatePicture(command.region, facing);
    if (!picture) return nullptr;
    picture->SetFlagStyle(info->nation);
    // The figure sprites know the views as 0 (main map) and 1 (combat close-up).
    picture->SetViewIndex(IsCombatView() ? 1 : 0);
    picture->SetLayer(this);
    picture->SetTypeCode(info->typeIndex);
    picture->SetRecordFlag(info->firstWord);
    picture->SetRecordFlag2(info->secondWord);
    objects.AddTail(picture);
    picture->AttachToBus(this);
    SetPictureId(command.object, picture->GetId());
    if (info->awaitingArrival) picture->HideSprites(1);
    else RecordUnit(command.region, static_cast<std::uint32_t>(info->nation));
    return nullptr;
}

void VhPhysicalLayer::AdoptPicture(VhPhysicalObject* picture) {
    if (objects.Contains(picture)) return;
    picture->SetViewIndex(IsCombatView() ? 1 : 0);
    picture->SetLayer(this);
    objects.AddTail(picture);
    picture->AttachToBus(this);
}

void VhPhysicalLayer::SelectObject(const LogicalCommandInfo& command) {
    unitSelected = 1;
    const std::uint16_t picture = PictureIdOf(command.object);
    if (picture == kNoId) return;
    Container<short> none(0);
    List<VectorBusResponse> replies = CollectFrom(picture, BusMessage(RegisterMessage("Selected")), &none);
    DeleteResponses(replies);
}

Container<List<short>>* VhPhysicalLayer::GetUnitRegions(short unit) {
    auto* result = new Container<List<short>>();
    const std::uint16_t picture = unit < 0 ? kNoId : PictureIdOf(static_cast<std::uint16_t>(unit));
    if (picture == kNoId) return result;
    List<VectorBusResponse> replies = CollectEventFrom(picture, BusMessage(RegisterMessage("GetRegions")));
    for (Item<VectorBusResponse>* i = replies.Head(); i; i = i->next)
        if (const List<short>* regions = PayloadValue<List<short>>(i->value.result)) *result->Value() = *regions;
    DeleteResponses(replies);
    return result;
}

void VhPhysicalLayer::CenterOnRegion(short region, const char* message) {
    Point3D where[3];
    for (int z = 0; z < 3; ++z)
        if (landscapes[z]) where[z] = landscapes[z]->GetRegionLocation(region);
    Container<Point3D*> points(where);
    delete PostNamedAndWait(message, &points);
}

void VhPhysicalLayer::ShowHexGrid(bool on) {
    if ((hexGridShown != 0) == on) return;
    hexGridShown = on ? 1 : 0;
    Container<BusMessage> enable(BusMessage(on ? kHexGridOffId : kHexGridOnId));
    delete Send(ENABLE_MENU_ITEM, &enable);
    Container<BusMessage> disable(BusMessage(on ? kHexGridOnId : kHexGridOffId));
    delete Send(DISABLE_MENU_ITEM, &disable);
    for (VhLandscape* l : landscapes)
        if (l) l->ShowHexGrid(static_cast<std::int16_t>(hexGridShown));
}

void VhPhysicalLayer::ObjectMoving(short picture) {
    // A notice that outlived its picture names nobody (or, the id given again, somebody else).
    auto* named = dynamic_cast<PhysicalObject*>(GetComponent(static_cast<std::uint16_t>(picture)));
    if (!named || !objects.Contains(named)) return;
    if (movingPictures.Contains(picture)) return;
    // Filed before "Movement" is told: its wait may take the picture away, which then stops it.
    movingPictures.AddTail(picture);
    if (movingPictures.Count() == 1) delete PostNamedEventAndWait("Movement");
}

void VhPhysicalLayer::ObjectNotMoving(short picture) {
    const bool wasMoving = !movingPictures.IsEmpty();
    movingPictures.RemoveAll(picture);
    if (wasMoving && movingPictures.IsEmpty()) delete PostNamedEventAndWait("NoMovement");
}

void VhPhysicalLayer::ComponentDetached(Component* component, std::uint16_t formerId) {
    PhysicalLayer::ComponentDetached(component, formerId);
    // The next "RaiseFlags" would lower the flags of whoever takes the id.
    raisedFlagPictures.RemoveAll(formerId);
    if (Application* app = GetApplication()) {
        auto names = [formerId](const ContainerBase* payload) {
            short named = 0;
            return ::PictureIdOf(const_cast<ContainerBase*>(payload), named) && static_cast<std::uint16_t>(named) == formerId;
        };
        for (const char* notice : {"PhysicalObjectMoving", "PhysicalObjectNotMoving"})
            app->ForgetTasksTo(this, RegisterMessage(notice), names);
    }
    // Those waiting for "NoMovement" (the computer player, the toolbar) would wait for ever, and
    // the next picture given the id could not announce its own movement.
    if (movingPictures.Contains(static_cast<short>(formerId))) ObjectNotMoving(static_cast<short>(formerId));
}

// --- animation ---

ContainerBase* VhPhysicalLayer::ActivateObject(short componentId) {
    auto* object = dynamic_cast<PhysicalObject*>(GetComponent(static_cast<std::uint16_t>(componentId)));
    if (!object || !objects.Contains(object) || animating.Contains(object)) return nullptr;
    if (animating.IsEmpty()) {
        timerRate = viewports.IsEmpty() ? 1 : 10;
        StartAnimationTimer(timerRate);
    }
    animating.AddTail(object);
    return nullptr;
}

ContainerBase* VhPhysicalLayer::DeactivateObject(short componentId) {
    PhysicalLayer::DeactivateObject(componentId);
    if (!timerRunning) timerRate = 0;
    return nullptr;
}

void VhPhysicalLayer::RestartTimer() {
    if (!timerRunning) return;
    const int rate = viewports.IsEmpty() ? 1 : 10;
    if (rate == timerRate) return;
    StopAnimationTimer();
    timerRate = rate;
    StartAnimationTimer(rate);
}

void VhPhysicalLayer::AddMapViewport(Viewport* viewport) {
    const bool first = viewports.IsEmpty();
    AddViewport(viewport);
    if (first) SetViewShown(true);
    RestartTimer();
}

ContainerBase* VhPhysicalLayer::RemoveViewport(ChildWindow* window) {
    const bool had = !viewports.IsEmpty();
    PhysicalLayer::RemoveViewport(window);
    if (had && viewports.IsEmpty()) LoseLastViewport();
    RestartTimer();
    return nullptr;
}

// --- map windows ---

void VhPhysicalLayer::SetMapWindowMaker(MapWindowMaker maker) { Maker() = std::move(maker); }
const VhPhysicalLayer::MapWindowMaker& VhPhysicalLayer::GetMapWindowMaker() { return Maker(); }

bool VhPhysicalLayer::ViewFlagShown() const { return g_viewShown[IsCombatView() ? 1 : 0] != 0; }

void VhPhysicalLayer::SetViewShown(bool shown) {
    viewShown = shown ? 1 : 0;
    g_viewShown[IsCombatView() ? 1 : 0] = viewShown;
    PublishActiveView();
}

ContainerBase* VhPhysicalLayer::AnimationTick(long time) {
    List<Box> dirty[3];
    // A picture leaves the animating list during its own tick, and a tick waits (a picture starts
    // a command, says that it moves or stopped): the walk goes over the pictures animating when
    // the tick came, each while it is still here. A battle closed in a wait ends the tick: its
    // pictures and its dirty places are gone, and the cells may be the next battle's.
    const std::shared_ptr<bool> living = layerAlive;
    const std::uint32_t battle = battlesClosed;
    std::vector<PictureRef> ticking;
    for (Item<PhysicalObject*>* i = animating.Head(); i; i = i->next) ticking.push_back({i->value, i->value->GetSerial()});
    for (const PictureRef& ref : ticking) {
        PhysicalObject* picture = StillHere(ref);
        if (picture) picture->Tick(static_cast<std::int32_t>(time), dirty);
        if (!*living || battlesClosed != battle) return nullptr;
    }
    List<Sprite*> moved;
    if (cells) {
        for (int row = 0; row < gridSize.height; ++row)
            for (int column = 0; column < gridSize.width; ++column) {
                List<Sprite*>& cell = cells[row][column];
                for (Item<Sprite*>* i = cell.Head(); i;) {
                    Item<Sprite*>* next = i->next;
                    Sprite* s = i->value;
                    if (moved.Contains(s)) {
                        cell.RemoveItem(i);
                    } else if (s->NeedsRedraw()) {
                        s->SetRedraw(0);
                        cell.RemoveItem(i);
                        moved.AddTail(s);
                    }
                    i = next;
                }
            }
    }
    for (Item<Sprite*>* i = moved.Head(); i; i = i->next) AddSprite(i->value);
    for (int z = 0; z < 3; ++z)
        if (landscapes[z]) landscapes[z]->RedrawTiles(dirty[z]);
    return nullptr;
}

ContainerBase* VhPhysicalLayer::Close() {
    // What the battle left outside its pictures goes with it: the commands still waiting their
    // turn (the frame handing one over sees the close and hands nothing more; the next battle's
    // commands are handed over by frames of their own) and a rampage still pending. What is queued
    // for the layer is left: the close reaches the layer a task after it was posted, and by then
    // the queue may hold the next battle's (its pictures made by a task the close posted).
    ++battlesClosed;
    waitingDeliveries.clear();
    delivering = false;
    rampagePending = 0;
    heldBackCommands.Clear();
    rampageActions.Clear();
    viewShown = 0;
    g_viewShown[IsCombatView() ? 1 : 0] = 0;
    SetActiveViewMode(-1);
    hexGridShown = 0;
    raisedFlagPictures.Clear();
    StopAnimationTimer();
    timerRate = 0;
    // The windows go before the grid they draw from. The pictures are let go before the grid is
    // freed (none is filed or ticked from then on) and deleted last of all: a picture deleted while
    // it moves says "NoMovement" and waits, and what runs in that wait (the next battle's map, its
    // pictures, their sprites and movements) is the next battle's and stays.
    DeleteViewports();
    LetPicturesGo();
    FreeCells();
    sprites.Clear();
    disabled.Clear();
    animating.Clear();
    // The next battle starts with its own marks and its own fog of war.
    delete unitBitmap;
    unitBitmap = nullptr;
    unitColours.clear();
    fogOn = 0;
    ownSide = -1;
    // The next battle's first hover is told, even over the hex this one's last was.
    lastFlybyId = -1;
    // The moving list keeps the pictures let go that move: each leaves it as it is deleted, and
    // the last one tells "NoMovement".
    DeletePicturesLetGo();
    return nullptr;
}
