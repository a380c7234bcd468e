/*
 * Builds the battle toolbar and keeps the enabled state of its commands in step with the game. The
 * constructor registers the command names and then adds the buttons from the two row tables, with
 * a pair of two-state buttons between them. Connect binds the bus notifications to static handlers
 * and then greys a starting set of commands. From then on each handler recovers its toolbar from
 * the receiver and sends DISABLE_MENU_ITEM or ENABLE_MENU_ITEM with a command id as payload. The
 * save and leader blocks are remembered in flags, because the end of a movement must not enable
 * what is still blocked.
 */
#include "game/app/vh_toolbar.h"

#include "core/assertion.h"
#include "core/events.h"
#include "core/message_registry.h"
#include "game/app/vh_map_window.h"
#include "game/units/vh_unit.h"
#include "ui/button.h"
#include "ui/windows/mdi_windows.h"

namespace {

constexpr const char* kSource = "VHTOOL";

// The class fixes the bound: too many rows do not compile, while too few would leave default
// entries at the end that RegisterCommandNames still walks. Change the count and the table
// together.
const VhToolbar::CommandName kNames[VhToolbar::kCommandNames] = {
    {226, "GameSaveMenu"},         {227, "GameSaveAsMenu"},
    {230, "GamePreferences"},      {211, "GameClose"},
    {256, "GameEnded"},            {224, "LeaderFinishLeader"},
    {209, "LeaderCenterOnLeader"}, {212, "LeaderGroupMove"},
    {260, "LeaderGroupRestoreMorale"}, {222, "UnitCenterOnUnit"},
    {220, "RotateLeft"},           {221, "RotateRight"},
    {235, "UnitAboutFace"},        {246, "UnitBackwardMovement"},
    {219, "MissleVolley"},         {214, "UnitRestoreMorale"},
    {213, "RallyUnit"},            {225, "UnitViewDetails"},
    {255, "UnitUndo"},             {223, "MapReverseView"},
    {236, "HelpAboutThisBattle"},  {238, "HelpHelp"},
    {193, "UnitMountDismount"},    {194, "UnitLimberUnlimber"},
    {196, "UnitColumnLineLeft"},   {195, "UnitColumnLineRight"},
};

struct ButtonRow {
    // Puts a space before this button, so a true value starts a new group.
    bool gap;
    const char* library;
    const char* image;
    // The command the button is built with, and the same number that later travels as payload to
    // grey or enable it.
    std::uint16_t id;
    const char* status;
    const char* tip;
    const char* name;
    // Handed to Button as its last argument; only the rows for 246 and 219 set it to 1.
    std::uint16_t toggle;
};

// The plain buttons; the two toggles (overview, hex grid) sit between Open Map and Reverse View.
const ButtonRow kButtonsBefore[] = {
    {true, "Buttons 1", "CloseBattle", 211, "Close the current battle and return to the main menu", "Close Battle",
     "Game Close Button", 0},
    {true, "Buttons 1", "FinishLeader", 224, "End leader's turn and move to shock combat", "Finish Leader",
     "Finish Leader Button", 0},
    {false, "Buttons 1", "CenterOnLeader", 209, "Center on the currently active leader", "Center On Leader",
     "Center On Leader Button", 0},
    {false, "Buttons 1", "GroupMove", 212, "Attempt Group Move with the currently active leader", "Group Move",
     "Group Move Button", 0},
    {false, "Buttons 1", "GroupAttack", 259, "Attemp a Group Attack with the currently active leader", "Group Attack",
     "Group Attack Button", 0},
    {true, "Buttons 1", "RotateLeft", 220, "Change the unit's facing counter-clockwise", "Rotate Counter-clockwise",
     "Rotate Counterclockwise Button", 0},
    {false, "Buttons 1", "RotateRight", 221, "Change the unit's facing clockwise", "Rotate Clockwise",
     "Rotate Clockwise Button", 0},
    {false, "Buttons 1", "AboutFace", 235, "Do an about face", "About Face", "About Face Button", 0},
    {false, "Buttons 1", "BackwardMovement", 246, "Show the unit's backward movement range", "Backward Movement",
     "Backward Movement Button", 1},
    {false, "Buttons 1", "MissileVolley", 219, "Make selected unit perform missile fire", "Missile Fire",
     "Missile Fire Button", 1},
    {false, "Buttons 2", "RestoreCohesion", 214, "Restore morale hits to the selected unit", "Restore Morale",
     "Restore Morale Unit", 0},
    {false, "Buttons 2", "Rally", 213, "Rally the selected unit", "Rally Unit", "Rally Unit Button", 0},
    {false, "Buttons 2", "ViewDetails", 225, "View the selected unit's vitals", "View Details", "View Details Button",
     0},
    {true, "Buttons 4", "FormLeft", 196, "Change the unit's formation counter-clockwise",
     "Formation Counter-clockwise", "Formation Counterclockwise Button", 0},
    {false, "Buttons 4", "FormRight", 195, "Change the unit's formation clockwise", "Formation Clockwise",
     "Formation Clockwise Button", 0},
    {false, "Buttons 4", "Mount", 193, "Mount or Dismount cavalry unit", "Mount/Dismount", "Mount/Dismount Button", 0},
    {false, "Buttons 4", "Limber", 194, "Limber or Unlimber artillery unit", "Limber/Unlimber",
     "Limber/Unlimber Button", 0},
    {true, "Buttons 2", "OpenMap", 254, "Open a map view", "Open Map", "Open Map Button", 0},
};

// Reverse View has no gap, so it stays in the group that Open Map starts and the two-state buttons
// continue.
const ButtonRow kButtonsAfter[] = {
    {false, "Buttons 3", "ReverseView", 223, "Rotate the map 180 degrees", "Reverse View", "Reverse View Button", 0},
    {true, "Buttons 3", "ZoomIn", 218, "Zoom the map in", "Zoom In", "Zoom In Button", 0},
    {false, "Buttons 3", "Normal", 217, "Restore the map to normal view", "Normal", "Normal Button", 0},
    {false, "Buttons 3", "ZoomOut", 216, "Zoom the map out", "Zoom Out", "Zoom Out Button", 0},
    {true, "Buttons 3", "Undo", 255, "Undo the last unit action", "Undo", "Undo Button", 0},
};

// Both ids of each two-state button are listed (250 and 251, 257 and 258), so the command is grey
// whichever state the button is in. The save commands 226 and 227 are not touched at the start.
constexpr std::uint16_t kGreyAtStart[] = {211, 224, 209, 212, 259, 220, 221, 235, 246, 219,
                                          213, 214, 225, 255, 254, 251, 250, 257, 258, 223,
                                          218, 217, 216, 107, 106, 104, 195, 196, 193, 194};

// The orders a selected unit or the active leader brings up: none of them has anything to act
// on once the battle is closed, whatever was selected then.
constexpr std::uint16_t kOrdersOfTheBattle[] = {193, 194, 195, 196, 209, 212, 213, 214, 219, 220,
                                                221, 224, 225, 235, 246, 248, 255, 259, 260, 261};

constexpr std::int16_t kGroupGap = 5;

} // namespace

// The table has no end marker; callers must stop after kCommandNames entries.
const VhToolbar::CommandName* VhToolbar::CommandNames() { return kNames; }

bool VhToolbar::RegisterCommandNames() {
    // RegisterMessageId stands left of the &&, so every row is registered even after one has
    // failed. With the operands swapped, the first failure would skip all later names.
    bool all = true;
    for (const CommandName& c : kNames) all = RegisterMessageId(c.id, c.name) && all;
    return all;
}

VhToolbar::VhToolbar(HWND parent, const char* name)
    : Window(Point(0, 0), Dim(0, 0), "", name ? name : "Toolbar"), WindowsToolbar(kArtLibrary, parent, name) {
    RegisterCommandNames();
    AddButtons();
}

VhToolbar::~VhToolbar() = default;

void VhToolbar::AddButtons() {
    // For example, the row for 224 has a gap, so AddSpace(5) comes before its button; the row for
    // 209 has none and follows directly.
    auto add = [this](const ButtonRow& row) {
        if (row.gap) AddSpace(kGroupGap);
        AddButton(new Button(row.library, row.image, BusMessage(row.id), row.status, row.tip, row.name, row.toggle));
    };
    for (const ButtonRow& row : kButtonsBefore) add(row);

    // The constructor describes the first state and SetStateInfo(1, ...) the second. The button
    // starts with Hide because a new map window opens with its overview shown.
    auto* overview = new MultiStateButton(2, "Buttons 2", "HideOverview", BusMessage(250), "Hide Overview map",
                                          "Hide Overview Map", "Toggle Overview Button");
    overview->SetStateInfo(1, "ShowOverview", BusMessage(251), "Show overview map", "Show Overview Map");
    AddButton(overview);
    // Starts with the command that turns the grid on, 257; the second state carries 258.
    auto* hexGrid = new MultiStateButton(2, "Buttons 2", "ShowHexGrid", BusMessage(257), "Turn the hex grid on",
                                         "Hex grid on", "Toggle Hexgrid Button");
    hexGrid->SetStateInfo(1, "HideHexGrid", BusMessage(258), "Turn the hex grid off", "Hex grid off");
    AddButton(hexGrid);

    for (const ButtonRow& row : kButtonsAfter) add(row);
}

// The handlers are registered before the base class connects, and the starting greys are posted
// only after it.
void VhToolbar::Connect() {
    Toolbar::RegisterNamedHandler("BlockSaveMenu", OnBlockSaveMenu);
    Toolbar::RegisterNamedHandler("UnblockSaveMenu", OnUnblockSaveMenu);
    Toolbar::RegisterNamedHandler("BlockLeaderMenu", OnBlockLeaderMenu);
    Toolbar::RegisterNamedHandler("UnblockLeaderMenu", OnUnblockLeaderMenu);
    Toolbar::RegisterNamedHandler("Movement", OnMovement);
    Toolbar::RegisterNamedHandler("NoMovement", OnNoMovement);
    Toolbar::RegisterNamedHandler("CloseGame", OnCloseGame);
    WindowsToolbar::Connect();
    for (std::uint16_t id : kGreyAtStart) {
        Container<BusMessage> item{BusMessage(id)};
        Toolbar::Post(DISABLE_MENU_ITEM, &item);
    }
}

// The event says what to do and the payload says to which command: SendMenu(DISABLE_MENU_ITEM,
// 226) greys 226. The reply belongs to this method, which deletes it; a null reply is harmless to
// delete.
void VhToolbar::SendMenu(BusMessage event, std::uint16_t id) {
    Container<BusMessage> item{BusMessage(id)};
    delete Toolbar::Send(event, &item);
}

// True only when the active MDI child is a map window. A missing application, main window or
// active child gives false, and so does an active child of another kind, even if a map is open
// behind it.
bool VhToolbar::MapShown() {
    Application* app = GetApplication();
    auto* frame = app ? dynamic_cast<WindowsMainWindow*>(app->GetMainWindow()) : nullptr;
    HWND child = frame ? frame->GetActiveChild() : nullptr;
    return child && dynamic_cast<VhMapWindow*>(WindowsWindow::FromHandle(child)) != nullptr;
}

// Greys the commands when a movement starts and enables them when it ends, leaving out those under
// a block. If the save menu was blocked meanwhile, the end of the movement leaves 226 and 227 grey
// but still enables 224, unless the leader block is set too.
void VhToolbar::MovementChanged(bool moving) {
    const BusMessage event = moving ? DISABLE_MENU_ITEM : ENABLE_MENU_ITEM;
    if (!saveBlocked) {
        SendMenu(event, 226);
        SendMenu(event, 227);
    }
    if (!leaderBlocked) SendMenu(event, 224);
    // Reverse View turns the map shown: with none (the battle over, back at the main menu) it
    // stays grey, as the other map commands do.
    if (moving || MapShown()) SendMenu(event, 223);
    VhUnit::SetUndoMenuSuppressed(moving ? 1 : 0);
    // With nothing to undo the item is left alone, so the end of a movement cannot enable an empty
    // undo.
    if (VhUnit::GetUndoCount() > 0) {
        Container<BusMessage> item{BusMessage(unit_menu::UndoLastAction)};
        delete Toolbar::PostAndWait(event, &item);
    }
}

namespace {
// Turns the bus receiver back into the toolbar, or gives null, on which the handlers do nothing.
// The line is a parameter so that BusReceiver gets the handler's own line and not this helper's.
VhToolbar* Self(Component* receiver, int line) {
    VhToolbar* self = nullptr;
    return BusReceiver(receiver, self, kSource, line) ? self : nullptr;
}
} // namespace

ContainerBase* VhToolbar::OnBlockSaveMenu(Component* receiver, BusMessage, ContainerBase*) {
    if (VhToolbar* self = Self(receiver, __LINE__)) {
        // A flag and not a count: one unblock ends the block however many times it was set.
        self->saveBlocked = 1;
        self->SendMenu(DISABLE_MENU_ITEM, 226);
        self->SendMenu(DISABLE_MENU_ITEM, 227);
    }
    return nullptr;
}

ContainerBase* VhToolbar::OnUnblockSaveMenu(Component* receiver, BusMessage, ContainerBase*) {
    if (VhToolbar* self = Self(receiver, __LINE__)) {
        self->saveBlocked = 0;
        self->SendMenu(ENABLE_MENU_ITEM, 226);
        self->SendMenu(ENABLE_MENU_ITEM, 227);
    }
    return nullptr;
}

ContainerBase* VhToolbar::OnBlockLeaderMenu(Component* receiver, BusMessage, ContainerBase*) {
    if (VhToolbar* self = Self(receiver, __LINE__)) {
        self->leaderBlocked = 1;
        // Greys five leader commands, while the unblock handler enables only 224 and leaves the
        // other four as they are.
        for (std::uint16_t id : {224, 212, 248, 259, 260}) self->SendMenu(DISABLE_MENU_ITEM, id);
    }
    return nullptr;
}

ContainerBase* VhToolbar::OnUnblockLeaderMenu(Component* receiver, BusMessage, ContainerBase*) {
    if (VhToolbar* self = Self(receiver, __LINE__)) {
        self->leaderBlocked = 0;
        self->SendMenu(ENABLE_MENU_ITEM, 224);
    }
    return nullptr;
}

ContainerBase* VhToolbar::OnMovement(Component* receiver, BusMessage, ContainerBase*) {
    if (VhToolbar* self = Self(receiver, __LINE__)) self->MovementChanged(true);
    return nullptr;
}

// Greys the orders whatever the block flags say, and leaves those flags as they were.
ContainerBase* VhToolbar::OnCloseGame(Component* receiver, BusMessage, ContainerBase*) {
    if (VhToolbar* self = Self(receiver, __LINE__))
        for (std::uint16_t id : kOrdersOfTheBattle) self->SendMenu(DISABLE_MENU_ITEM, id);
    return nullptr;
}

// Brings back what Movement greyed, except blocked commands, Reverse View when no map is active,
// and undo when the count is zero.
ContainerBase* VhToolbar::OnNoMovement(Component* receiver, BusMessage, ContainerBase*) {
    if (VhToolbar* self = Self(receiver, __LINE__)) self->MovementChanged(false);
    return nullptr;
}
