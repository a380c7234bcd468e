/*
 * Shows one view of the battlefield and carries out the zoom, reverse, overview, cursor and
 * centring requests that reach it from the menu, the keyboard and the bus. The window owns a
 * landscape tile that does the drawing; viewMode holds the zoom and reverse bits, and each change
 * of it goes to the viewport as a record of the old and new mode. Handlers in the anonymous
 * namespace unpack bus payloads and call the public methods. Temporary zooms for combat and rout
 * keep the earlier mode in savedViewMode and a flag that lets the matching call undo them.
 */
#include "game/app/vh_map_window.h"

#include "game/app/map_window_placement.h"

#include "core/assertion.h"
#include "core/events.h"
#include "core/message_registry.h"
#include "core/super_string.h"
#include "game/logic/combat_records.h"
#include "landscape/game/vh_landscape_tile.h"
#include "landscape/iso_hex_landscape.h"
#include "landscape/physical_block.h"
#include "platform/caption.h"
#include "platform/cursor.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/menu.h"
#include "platform/wing.h"
#include "ui/layout.h"
#include "ui/logical_palette.h"
#include "ui/menu.h"
#include "ui/viewport.h"
#include "ui/windows/win_app.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSource = "VHMAP";
// The GetDeviceCaps index for the colour depth, which ChangeCursor uses to choose between two
// cursor files.
constexpr int kBitsPerPixel = 12;

// The map windows' menu: the game, leader, unit, map, window and help commands.
const char* const kChildMenu = R"(POPUP "&Game"
BEGIN
  MENUITEM "&Close Battle\tCtrl+Q", 211
  MENUITEM "&Save\tCtrl+S", 226, GRAYED
  MENUITEM "Save &As...", 227, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "&Game Overview...", 229
  MENUITEM "&Objectives...", 197
  MENUITEM "&Preferences...", 230
  MENUITEM SEPARATOR
  MENUITEM "E&xit", 101
END
POPUP "&Leader"
BEGIN
  MENUITEM "&Center On Leader", 209, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "&Group Move", 212, GRAYED
  MENUITEM "Group Road &Move", 261, GRAYED
  MENUITEM "Group &Retreat", 248, GRAYED
  MENUITEM "Group &Attack", 259, GRAYED
  MENUITEM "Group Restore M&orale", 260, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "&Finish Leader", 224, GRAYED
END
POPUP "&Unit"
BEGIN
  MENUITEM "&Center On Unit", 222, GRAYED
  MENUITEM "&View Details...", 225, GRAYED
  MENUITEM "&Undo Last Action", 255, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "&Rally", 213, GRAYED
  MENUITEM "Restore &Morale", 214, GRAYED
  MENUITEM "Missile &Firing\tCtrl+M", 219, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "Rotate C&ounter-clockwise", 220, GRAYED
  MENUITEM "Rotate Clock&wise", 221, GRAYED
  MENUITEM "&About Face", 235, GRAYED
  MENUITEM "&Backward Movement", 246, GRAYED
  MENUITEM "Mou&nt/Dismount", 193, GRAYED
  MENUITEM "&Limber/Unlimber", 194, GRAYED
  MENUITEM "Formation Count&er-clockwise", 196, GRAYED
  MENUITEM "Formation Clockwi&se", 195, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "Remove &Dead Units", 253
END
POPUP "&Map"
BEGIN
  MENUITEM "Open &Map", 254
  MENUITEM SEPARATOR
  MENUITEM "Zoom &In", 218
  MENUITEM "&Normal", 217, CHECKED
  MENUITEM "Zoom &Out", 216
  MENUITEM SEPARATOR
  MENUITEM "&Reverse View", 223
  MENUITEM SEPARATOR
  MENUITEM "&Hide Overview", 250
  MENUITEM "&Show Overview", 251, GRAYED
  MENUITEM SEPARATOR
  MENUITEM "Hide Hex Gri&d", 258, GRAYED
  MENUITEM "Show Hex &Grid", 257
END
POPUP "&Window"
BEGIN
  MENUITEM "Tile &Vertical", 107
  MENUITEM "Tile &Horizontal", 106
  MENUITEM "&Cascade", 104
  MENUITEM "&Arrange Icons", 105
  MENUITEM SEPARATOR
  MENUITEM "&Show Commentary\tCtrl+C", 239, GRAYED
  MENUITEM "Sho&w Chat\tCtrl+A", 241, GRAYED
END
POPUP "&Help"
BEGIN
  MENUITEM "&About...", 102
  MENUITEM "About This &Battle...", 236
END
)";

// Each bus handler starts here. A receiver of another type is reported and gives null, so the
// handlers have to test the result before using it.
VhMapWindow* Self(Component* c) {
    auto* self = dynamic_cast<VhMapWindow*>(c);
    if (!self) AssertFail(kBadBusData, kSource, __LINE__);
    return self;
}

// The "Center On Point" family carries a pointer to three points, one per zoom index.
const Point3D* Points(ContainerBase* p) {
    // The payload holds a pointer to the points, not the points themselves, so the sender has to
    // keep all three alive while the message is handled. Their number cannot be checked here.
    Point3D* const* points = PayloadValue<Point3D*>(p);
    return points ? *points : nullptr;
}

// The two messages that carry a list of landscape points differ only in what the window does.
ContainerBase* WithPoints(Component* c, ContainerBase* p, int line, void (VhMapWindow::*act)(const Point3D*)) {
    // The line of the calling handler is passed in so that the assertion for a bad payload points
    // at that handler and not at this shared helper.
    VhMapWindow* self = Self(c);
    const Point3D* points = Points(p);
    if (!self) return nullptr;
    if (!points) {
        Assert(0, kBadBusData, kSource, line);
        return nullptr;
    }
    (self->*act)(points);
    return nullptr;
}

ContainerBase* OnCenterOnPoint(Component* c, BusMessage, ContainerBase* p) {
    return WithPoints(c, p, __LINE__, &VhMapWindow::CenterOnPoints);
}

ContainerBase* OnZoomInForCombat(Component* c, BusMessage, ContainerBase* p) {
    return WithPoints(c, p, __LINE__, &VhMapWindow::ZoomInForCombat);
}

ContainerBase* OnChangeCursor(Component* c, BusMessage, ContainerBase* p) {
    VhMapWindow* self = Self(c);
    if (!self) return nullptr;
    std::string name;
    if (const std::string* s = PayloadValue<std::string>(p))
        name = *s;
    else if (!ExtractText(p, name)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    self->ChangeCursor(name);
    return nullptr;
}

ContainerBase* OnZoomOutAfterCombat(Component* c, BusMessage, ContainerBase*) {
    if (VhMapWindow* self = Self(c)) self->ZoomOutAfterCombat();
    return nullptr;
}

ContainerBase* OnZoomOutForRout(Component* c, BusMessage, ContainerBase*) {
    if (VhMapWindow* self = Self(c)) self->ZoomOutForRout();
    return nullptr;
}

ContainerBase* OnZoomInAfterRout(Component* c, BusMessage, ContainerBase*) {
    if (VhMapWindow* self = Self(c)) self->ZoomInAfterRout();
    return nullptr;
}

ContainerBase* OnWillCombatFit(Component* c, BusMessage, ContainerBase* p) {
    VhMapWindow* self = Self(c);
    if (!self) return nullptr;
    const WillCombatFitStruct* record = PayloadValue<WillCombatFitStruct>(p);
    if (!record) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    std::int16_t hexes[4];
    // The bounds are narrowed to 16 bits because hex numbers are handled in that width by
    // WillCombatFit and HexPoint.
    for (int k = 0; k < 4; ++k) hexes[k] = static_cast<std::int16_t>(record->bounds[k]);
    const int fits = self->WillCombatFit(hexes);
    // A negative result means this window has no say, for instance because it is not the active
    // one. It then sends no reply at all, so that only a real yes (1) or no (0) reaches the asker.
    return fits < 0 ? nullptr : new Container<short>(static_cast<short>(fits));
}

ContainerBase* OnGetActiveChildMenu(Component* c, BusMessage, ContainerBase*) {
    VhMapWindow* self = Self(c);
    // Every map window on the bus has this handler, but only the active one answers. The main
    // window uses the reply to judge whether a key's command is greyed.
    if (!self || !self->IsActive()) return nullptr;
    return new Container<Menu*>(self->GetMenu());
}

// The top-left point of a hex's block in a landscape; false when the hex has none.
bool HexPoint(Landscape* landscape, std::int16_t hex, Point& out) {
    // The cast also gives null for a null landscape, so callers may pass one. On every failure the
    // output point is left as it was, which ZoomInForCombat relies on for its fallback.
    auto* land = dynamic_cast<IsometricHexLandscape*>(landscape);
    if (!land) return false;
    const short index = land->HexNumberToIndex(hex);
    if (index < 0 || index >= land->GetBlockCount()) return false;
    const PhysicalBlock* block = land->GetBlock(index);
    if (!block) return false;
    const Point3D at = block->GetPosition();
    out = Point(at.x, at.y);
    return true;
}

std::string DataDirectory() {
    Application* app = GetApplication();
    return app ? app->GetDataDirectory(0) : std::string();
}

} // namespace

void VhMapWindow::RegisterMenuResource() {
    // The static makes the registration happen once, on the first call. The constructors call this
    // inside a comma expression, so the resource exists before the base class is given the name
    // "ChildMenu".
    static const bool registered = platform::RegisterMenuResource("ChildMenu", kChildMenu);
    (void)registered;
}

VhMapWindow::VhMapWindow(List<Sprite*>** cells, const Dim& gridSize, const Dim& mapSize, const std::string& title)
    : Window(Point(-1, -1), Dim(500, 400), "Landscape View", "VhMapWindow"),
      WindowsChildWindow(Point(-1, -1), Dim(500, 400), "Landscape View", (RegisterMenuResource(), "ChildMenu"),
                         "AppIcon", "VhMapWindow") {
    Build(0, cells, gridSize, mapSize, title);
}

VhMapWindow::VhMapWindow(SuperString& saved, List<Sprite*>** cells, const Dim& gridSize, const Dim& mapSize,
                         const std::string& title)
    : Window(Point(-1, -1), Dim(500, 400), "Landscape View", "VhMapWindow"),
      WindowsChildWindow(Point(-1, -1), Dim(500, 400), "Landscape View", (RegisterMenuResource(), "ChildMenu"),
                         "AppIcon", "VhMapWindow") {
    // Takes the first two of the four 16-bit values that SaveState wrote, the view mode and the
    // overview flag. The centre point that follows them is left for LoadState.
    std::int16_t mode = 0, second = 0;
    saved >> mode >> second;
    // A mode with both zoom bits is not one a window ever had: taken as zoomed out.
    std::uint32_t m = static_cast<std::uint16_t>(mode) & (kHalf | kQuarter | kReversed);
    // Bits other than the two zooms and the reverse are already masked off. With both zoom bits
    // set the half bit is dropped and the quarter bit stays, which matches ZoomIndex, where
    // quarter is tested first.
    if ((m & kHalf) && (m & kQuarter)) m &= ~kHalf;
    // The mode has to be set before Build, which hands viewMode to the new tile.
    viewMode = savedViewMode = m;
    // The stored overview flag stands where a new window gives the tile's origin x.
    Build(static_cast<std::uint16_t>(second), cells, gridSize, mapSize, title);
}

void VhMapWindow::Build(std::uint16_t, List<Sprite*>** cells, const Dim& gridSize, const Dim& mapSize,
                        const std::string& title) {
    tile = new VhLandscapeTile(cells, gridSize, mapSize, static_cast<std::uint16_t>(viewMode), Point(0, 0), 1, title);
    LayoutConstraints whole;
    // The tile sits at the left and top edge and takes the full width and height, so it follows
    // the window when that is resized.
    whole.x.Absolute(lmLeft, 0);
    whole.y.Absolute(lmTop, 0);
    whole.width.Set(lmWidth, lmSameAs, nullptr, lmWidth, 0);
    whole.height.Set(lmHeight, lmSameAs, nullptr, lmHeight, 0);
    tile->Attach(this, whole);
}

VhMapWindow::~VhMapWindow() {
    // The tile leaves the bus and its parent display before it is deleted, so that neither keeps a
    // pointer to a dead object.
    if (tile) {
        if (tile->GetBus()) tile->DetachFromBus();
        if (tile->GetParentDisplay()) tile->Detach();
        delete tile;
        tile = nullptr;
    }
    DestroyCursor(cursor_);
    cursor_ = nullptr;
}

// --- the bus ---

void VhMapWindow::Connect() {
    // The base class connects first. The tile joins the same bus only when it is not on one yet,
    // so connecting does not attach it twice.
    WindowsChildWindow::Connect();
    BlockRelayedEvent(SCROLL_TO, 2);
    if (tile && !tile->GetBus() && GetBus()) tile->AttachToBus(GetBus());
    RegisterNamedHandler("Center On Point", OnCenterOnPoint);
    RegisterNamedHandler("ChangeCursor", OnChangeCursor);
    RegisterNamedHandler("ZoomInForCombat", OnZoomInForCombat);
    RegisterNamedHandler("ZoomOutAfterCombat", OnZoomOutAfterCombat);
    RegisterNamedHandler("WillCombatFit?", OnWillCombatFit);
    RegisterNamedHandler("ZoomOutForRout", OnZoomOutForRout);
    RegisterNamedHandler("ZoomInAfterRout", OnZoomInAfterRout);
    RegisterNamedHandler("GetActiveChildMenu", OnGetActiveChildMenu);
}

void VhMapWindow::DetachFromBus() {
    // The tile goes first, while the window is still attached. Both steps test for a bus, so a
    // second call does nothing.
    if (tile && tile->GetBus()) tile->DetachFromBus();
    if (GetBus()) WindowsChildWindow::DetachFromBus();
}

bool VhMapWindow::IsActive() const {
    Application* app = GetApplication();
    auto* frame = app ? dynamic_cast<WindowsMainWindow*>(app->GetMainWindow()) : nullptr;
    // Without a frame (a window made on its own) the window is the only view there is.
    if (!frame) return true;
    return frame->GetActiveChild() == handle_;
}

// --- native window ---

void VhMapWindow::CreateMaximized() {
    Create();
    Maximize();
}

// The placement as the window system keeps it (map_window_placement.h), brought into view of the
// client area the window opens in.
void VhMapWindow::CreatePlaced(const std::uint8_t* placement) {
    Create();
    // Without a native window there is no parent to measure and nothing to place.
    if (!handle_) return;
    const HWND client = GetParent(handle_);
    RECT area{};
    GetClientRect(client, &area);
    // Counts the other windows in the client area, leaving out this one, which Create has already
    // put there. The count gives the cascade position handed to InView along with the area and the
    // minimized size.
    int others = 0;
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (c != handle_) ++others;
    const SIZE size{area.right, area.bottom};
    const map_window_placement::Area where{size, platform::MinimizedSize(handle_), map_window_placement::CascadePlace(size, others)};
    const WINDOWPLACEMENT shown = map_window_placement::InView(map_window_placement::Read(placement), where);
    SetWindowPlacement(handle_, &shown);
}

void VhMapWindow::GetPlacement(std::uint8_t* placement) {
    WINDOWPLACEMENT p{};
    if (!handle_ || !GetWindowPlacement(handle_, &p)) {
        // No window made yet: where the window object stands, shown normally.
        const Box box = GetWindowRect();
        // A RECT holds edges and not a size, so the width and height are added to the corner: a
        // box at 10, 20 of 500 by 400 becomes 10, 20, 510, 420.
        p = WINDOWPLACEMENT{kPlacementSize, 0, SW_SHOWNORMAL, POINT{-1, -1}, POINT{-1, -1},
                            RECT{box.x, box.y, box.x + box.width, box.y + box.height}};
    }
    map_window_placement::Write(p, placement);
}

void VhMapWindow::SetTileMap(List<Sprite*>** cells, const Dim& gridSize) {
    if (tile) tile->SetSpriteTable(cells, gridSize);
}

// --- saved state ---

void VhMapWindow::SaveState(SuperString& out) {
    // Writes four 16-bit values: mode, overview flag, centre x and centre y. The saved-state
    // constructor reads the first two and LoadState the last two, so order and width have to stay
    // in step. The centre is stored instead of the origin, so a window reopened at another size
    // still looks at the same spot: origin x 300 with width 500 gives 550.
    const Point origin = tile ? tile->GetOrigin() : Point();
    const Dim size = tile ? tile->GetSize() : Dim();
    out << static_cast<std::int16_t>(viewMode & 0xFFFF);
    out << static_cast<std::int16_t>(tile && tile->IsOverviewMapShown() ? 1 : 0);
    out << static_cast<std::int16_t>(origin.x + size.width / 2);
    out << static_cast<std::int16_t>(origin.y + size.height / 2);
}

void VhMapWindow::LoadState(SuperString& in) {
    std::int16_t x = 0, y = 0;
    in >> x >> y;
    // A block that ends early leaves the view where it is instead of centring it on 0, 0.
    if (in.Failed() || !tile) return;
    tile->CenterOn(Point(x, y));
}

// --- commands ---

int VhMapWindow::ZoomIndex() const {
    // Gives 0 for full size, 1 for half and 2 for quarter, the order of the three points that the
    // centring messages carry. The tile's own mode is preferred, and viewMode serves only when
    // there is no tile.
    const std::uint16_t mode = tile ? tile->GetLandscapeMode() : static_cast<std::uint16_t>(viewMode);
    return (mode & kQuarter) ? 2 : (mode & kHalf) ? 1 : 0;
}

void VhMapWindow::MenuEvent(BusMessage event, std::uint16_t command) {
    // The item is on the stack, so the call waits for the handlers before it returns, and the
    // reply is deleted here.
    Container<BusMessage> item{BusMessage(command)};
    delete PostAndWait(event, &item);
}

void VhMapWindow::SendViewRecord(std::uint32_t oldMode, std::uint32_t newMode) {
    // Without a viewport nothing is sent, although the callers have already changed viewMode.
    if (!viewport) return;
    ViewportInfo info;
    info.Set(this, tile, static_cast<std::uint16_t>(oldMode), static_cast<std::uint16_t>(newMode));
    viewport->SendChangeViewport(info);
}

void VhMapWindow::ChangeView(std::uint32_t newMode) {
    // Drawing stays off until the viewport has dealt with the change, so that no half-changed view
    // is painted. The old mode goes into savedViewMode, so each call replaces what an earlier one
    // kept there.
    if (tile) tile->SetDrawingEnabled(0);
    savedViewMode = viewMode;
    viewMode = newMode;
    SendViewRecord(savedViewMode, viewMode);
    if (tile) tile->SetDrawingEnabled(1);
}

void VhMapWindow::ReverseView() {
    EnableUpdates(0);
    if (tile) tile->SetDrawingEnabled(0);
    // The hex in the middle of the view is looked up before the flip, because the same point shows
    // another hex once the map is reversed. A value below 0 means there is nothing to centre on
    // afterwards.
    short hex = -1;
    if (tile && tile->GetLandscape()) {
        const Point origin = tile->GetOrigin();
        const Dim size = tile->GetSize();
        hex = tile->GetLandscape()->PointToRegion(
            Point(static_cast<std::int16_t>(origin.x + size.width / 2), static_cast<std::int16_t>(origin.y + size.height / 2)));
    }
    savedViewMode = viewMode;
    // Toggles the reverse bit alone, so the zoom stays as it is and a second call brings the first
    // view back.
    viewMode ^= kReversed;
    SendViewRecord(savedViewMode, viewMode);
    if (tile) tile->RefreshOverviewMap();
    if (hex >= 0) {
        Container<short> region(hex);
        delete PostNamedAndWait("Center On Region", &region);
    }
    if (tile) tile->SetDrawingEnabled(1);
    EnableUpdates(1);
}

void VhMapWindow::Command(int command, std::int16_t notification) {
    switch (command) {
    case kReverseView: ReverseView(); return;
    // In the menu's terms Zoom Out is quarter size, Normal half size and Zoom In full size. The
    // check marks are set each time, but the view changes only when it is not already at that
    // zoom, which also keeps savedViewMode intact. The reverse bit survives: a reversed half view
    // becomes a reversed quarter view.
    case kZoomOut:
        MenuEvent(UNCHECK_MENU_ITEM, kZoomIn);
        MenuEvent(UNCHECK_MENU_ITEM, kNormal);
        MenuEvent(CHECK_MENU_ITEM, kZoomOut);
        if (!(viewMode & kQuarter)) ChangeView((viewMode & ~kHalf) | kQuarter);
        return;
    case kNormal:
        MenuEvent(UNCHECK_MENU_ITEM, kZoomIn);
        MenuEvent(CHECK_MENU_ITEM, kNormal);
        MenuEvent(UNCHECK_MENU_ITEM, kZoomOut);
        if (!(viewMode & kHalf)) ChangeView((viewMode & ~kQuarter) | kHalf);
        return;
    case kZoomIn:
        MenuEvent(CHECK_MENU_ITEM, kZoomIn);
        MenuEvent(UNCHECK_MENU_ITEM, kNormal);
        MenuEvent(UNCHECK_MENU_ITEM, kZoomOut);
        if (viewMode & (kHalf | kQuarter)) ChangeView(viewMode & ~(kHalf | kQuarter));
        return;
    case kHideOverview:
        if (tile) tile->HideOverviewMap();
        // Exactly one of the two overview commands is left enabled, the one that would change
        // something.
        if (Menu* menu = GetMenu()) {
            menu->Enable(kShowOverview, 1);
            menu->Disable(kHideOverview);
        }
        return;
    case kShowOverview:
        if (tile) tile->ShowOverviewMap();
        if (Menu* menu = GetMenu()) {
            menu->Enable(kHideOverview, 1);
            menu->Disable(kShowOverview);
        }
        return;
    default: WindowsChildWindow::PostEvent(command, notification); return;
    }
}

void VhMapWindow::InstallMenu() {
    // All the map commands are enabled first, and the loop below then greys one of each pair
    // again. In the other order the greying would be lost.
    for (std::uint16_t command : {251, 250, 223, 218, 217, 216, 107, 106, 104, 257, 258}) {
        Container<BusMessage> item{BusMessage(command)};
        delete Send(ENABLE_MENU_ITEM, &item);
    }
    // Of each pair of a view's switches only the one that changes something is offered: the
    // overview of this window, the hex grid of the whole layer (a loaded game's included).
    const bool overview = tile && tile->IsOverviewMapShown();
    // hexGridShown may be unset, and it is called only when it is set; without it the grid counts
    // as hidden.
    const bool grid = hexGridShown && hexGridShown();
    for (const std::uint16_t command : {overview ? kShowOverview : kHideOverview, grid ? kHexGridOn : kHexGridOff}) {
        Container<BusMessage> item{BusMessage(command)};
        delete Send(DISABLE_MENU_ITEM, &item);
    }
    const int zoom = (viewMode & kQuarter) ? 2 : (viewMode & kHalf) ? 1 : 0;
    MenuEvent(zoom == 0 ? CHECK_MENU_ITEM : UNCHECK_MENU_ITEM, kZoomIn);
    MenuEvent(zoom == 1 ? CHECK_MENU_ITEM : UNCHECK_MENU_ITEM, kNormal);
    MenuEvent(zoom == 2 ? CHECK_MENU_ITEM : UNCHECK_MENU_ITEM, kZoomOut);
    // The toolbar's two toggles follow the overview of the window now active and the grid: each
    // is told the command that was last done, after which it offers the other.
    for (const std::uint16_t command : {overview ? kShowOverview : kHideOverview, grid ? kHexGridOn : kHexGridOff}) {
        Container<short> toggle(static_cast<short>(command));
        delete SendNamed("Command", &toggle);
    }
    WindowsChildWindow::InstallMenu();
}

void VhMapWindow::TakeMenuStateOf(const Menu& shown) {
    Menu* mine = GetMenu();
    const auto from = reinterpret_cast<HMENU>(shown.GetNativeHandle());
    if (!mine || !from || mine == &shown) return;
    const auto to = reinterpret_cast<HMENU>(mine->GetNativeHandle());
    // The popups still to visit are kept on a stack, starting with this window's own menu bar, so
    // submenus of any depth are reached without recursion.
    std::vector<HMENU> popups{to};
    while (!popups.empty()) {
        HMENU menu = popups.back();
        popups.pop_back();
        const int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            if (HMENU sub = GetSubMenu(menu, i)) {
                popups.push_back(sub);
                continue;
            }
            const UINT item = GetMenuItemID(menu, i);
            // Separators have the number 0 and popups answer -1, so neither is a command whose
            // state could be copied.
            if (item == static_cast<UINT>(-1) || item == 0) continue;
            switch (item) {
            // Zoom and overview belong to each window on its own, so their marks are not taken
            // from another window's menu. The hex grid items are copied, since the grid is shared
            // by the whole layer.
            case kZoomOut: case kNormal: case kZoomIn: case kHideOverview: case kShowOverview: continue;
            default: break;
            }
            const UINT state = GetMenuState(from, item, MF_BYCOMMAND);
            // A command missing from the other menu keeps the state it has here.
            if (state == static_cast<UINT>(-1)) continue;
            mine->Enable(static_cast<std::uint16_t>(item), (state & (MF_GRAYED | MF_DISABLED)) ? 0 : 1);
            mine->Check(static_cast<std::uint16_t>(item), (state & MF_CHECKED) ? 1 : 0);
        }
    }
}

LRESULT VhMapWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Arrow keys scroll one step sideways and two steps up or down. They are not swallowed: the
    // message still goes on to the base procedure.
    if (message == WM_KEYDOWN && tile) {
        switch (wParam) {
        case VK_LEFT: tile->ScrollBy(Dim(-1, 0)); break;
        case VK_UP: tile->ScrollBy(Dim(0, -2)); break;
        case VK_RIGHT: tile->ScrollBy(Dim(1, 0)); break;
        case VK_DOWN: tile->ScrollBy(Dim(0, 2)); break;
        default: break;
        }
    }
    // Another window's palette (or the animation range) changed the system palette: the map's
    // bitmap takes the changed entries first, so that the repaint below shows them.
    if ((message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wParam) != handle_) || message == WM_QUERYNEWPALETTE)
        PaletteChange();
    // The window's own post-event stays the window's: a command reaches the map here.
    if (message == WM_COMMAND) {
        Command(LOWORD(wParam), static_cast<std::int16_t>(HIWORD(wParam)));
        return 1;
    }
    return WindowsChildWindow::WindowProc(message, wParam, lParam);
}

void VhMapWindow::PaletteChange() {
    // While updates are suspended nothing is copied or drawn.
    if (UpdatesSuspended()) return;
    const Application* app = GetApplication();
    const LogicalPalette* palette = app ? app->GetPalette() : nullptr;
    std::int16_t first = 0, last = 0;
    // The entry arrays hold 256 colours, so the range has to lie within 0 to 255 with its ends in
    // order. A range from 10 to 245 copies 236 entries.
    if (!palette || !palette->GetReservedRange(first, last) || first < 0 || last < first || last > 255) return;
    PALETTEENTRY entries[256];
    const UINT count = GetPaletteEntries(palette->GetHandle(), static_cast<UINT>(first),
                                         static_cast<UINT>(last - first + 1), entries);
    RGBQUAD colours[256];
    // A PALETTEENTRY stores red first and an RGBQUAD blue first, so the channels are assigned by
    // name and not copied as a block.
    for (UINT i = 0; i < count; ++i) colours[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    if (count) WinGSetDIBColorTable(GetBackBufferDC(), static_cast<UINT>(first), count, colours);
    Blit(handle_);
}

// --- what the game asks ---

void VhMapWindow::CenterOnPoints(const Point3D* points) {
    // The message reaches every map window on the bus, but only the active one moves.
    if (!IsActive() || !tile) return;
    const Point3D& p = points[ZoomIndex()];
    tile->CenterOn(Point(p.x, p.y));
}

void VhMapWindow::ZoomInForCombat(const Point3D* points) {
    if (!IsActive() || !tile) return;
    tile->SetDrawingEnabled(0);
    // The point is chosen for the zoom in force now, and its hex is found before the mode changes.
    // After the change that point no longer means the same place, while the hex number still does.
    const Point3D& p = points[ZoomIndex()];
    short hex = tile->GetLandscape() ? tile->GetLandscape()->PointToRegion(Point(p.x, p.y)) : -1;
    if (viewMode & (kHalf | kQuarter)) {
        // The flag is set only when the zoom really changed. A window already at full size
        // therefore stays there when ZoomOutAfterCombat comes.
        combatZoom = 1;
        savedViewMode = viewMode;
        viewMode &= ~(kHalf | kQuarter);
        SendViewRecord(savedViewMode, viewMode);
        MenuEvent(UNCHECK_MENU_ITEM, kZoomOut);
        MenuEvent(UNCHECK_MENU_ITEM, kNormal);
        MenuEvent(CHECK_MENU_ITEM, kZoomIn);
    }
    Point at(p.x, p.y);
    // Looks up the hex again in the landscape of the new zoom. If that fails, the original point
    // is used.
    if (hex >= 0) HexPoint(tile->GetLandscape(), hex, at);
    tile->CenterOn(at);
    tile->SetDrawingEnabled(1);
}

void VhMapWindow::ZoomOutAfterCombat() {
    // The test is on the flag and not on IsActive, so the window that zoomed in goes back even
    // when another one has become active since. The flag is cleared first, so a repeated message
    // does nothing.
    if (!combatZoom) return;
    combatZoom = 0;
    if (savedViewMode & kHalf)
        Command(kNormal, 0);
    else if (savedViewMode & kQuarter)
        Command(kZoomOut, 0);
}

void VhMapWindow::ZoomOutForRout() {
    if (!IsActive()) return;
    // True for half size and for full size, reversed or not. A window already at quarter size is
    // left alone and raises no flag.
    if (!((viewMode & kHalf) || viewMode == 0 || viewMode == kReversed)) return;
    routZoom = 1;
    // ChangeView, reached through Command, stores this same value again, so savedViewMode still
    // holds the mode from before the rout when ZoomInAfterRout reads it.
    savedViewMode = viewMode;
    Command(kZoomOut, 0);
}

void VhMapWindow::ZoomInAfterRout() {
    if (!routZoom) return;
    routZoom = 0;
    // Half size returns through Normal, and a saved mode with neither zoom bit returns to full
    // size.
    if (savedViewMode & kHalf)
        Command(kNormal, 0);
    else if (!(savedViewMode & kQuarter))
        Command(kZoomIn, 0);
}

int VhMapWindow::WillCombatFit(const std::int16_t hexes[4]) {
    if (!IsActive() || !tile) return -1;
    ContainerBase* answer = PostNamedEventAndWait("GetPrimaryLandscape");
    Landscape* const* landscape = PayloadValue<Landscape*>(answer);
    // The landscape pointer is copied out before the reply that carried it is deleted. The
    // landscape itself is not owned here.
    Landscape* land = landscape ? *landscape : nullptr;
    delete answer;
    Point p[4];
    for (int k = 0; k < 4; ++k)
        if (!HexPoint(land, hexes[k], p[k])) return -1;
    // Points 0 and 2 give the left and top edges, points 1 and 3 the right and bottom. With x
    // values 100, 580, 120 and 600 the width is 600 - 100 = 500, and a view exactly 500 wide still
    // fits.
    const int width = std::max(p[1].x, p[3].x) - std::min(p[0].x, p[2].x);
    const int height = std::max(p[1].y, p[3].y) - std::min(p[0].y, p[2].y);
    const Dim visible = tile->GetSize();
    return visible.width < width || visible.height < height ? 0 : 1;
}

// --- cursors ---

std::string VhMapWindow::CursorFile(const std::string& directory, const std::string& name, int bitsPerPixel) {
    // Below 9 bits per pixel an "8" goes in before the extension, so "march.ani" becomes
    // "march8.ani". At greater depths, or for a name without ".ani", the name is used unchanged.
    const std::size_t at = name.find(".ani");
    if (at == std::string::npos || bitsPerPixel >= 9) return DataPath(directory, name);
    return DataPath(directory, name.substr(0, at) + "8" + name.substr(at));
}

void VhMapWindow::ChangeCursor(const std::string& name) {
    // A name without ".ani" is a named cursor and needs no file. "ArrowCursor" is passed on as
    // null.
    if (name.find(".ani") == std::string::npos) {
        if (name == "ArrowCursor")
            SetCursor(nullptr);
        else
            SetCursor(name.c_str());
        return;
    }
    HDC dc = GetDC(handle_);
    const int bits = GetDeviceCaps(dc, kBitsPerPixel);
    ReleaseDC(handle_, dc);
    // A file that does not load leaves the window without a cursor of its own.
    DestroyCursor(cursor_);
    // The previous cursor has just been destroyed, so cursor_ must be assigned even when loading
    // fails; null then replaces the dead handle, which the destructor would otherwise destroy
    // again.
    const std::string file = CursorFile(DataDirectory(), name, bits);
    cursor_ = LoadCursorFromFileA(file.c_str());
    if (!cursor_) std::fprintf(stderr, "art: no cursor \"%s\"\n", file.c_str());
}
