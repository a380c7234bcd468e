/*
 * Changes to a command's enabling and check mark come from the bus into OnMenuEvent, are merged
 * into a map by command id, and go straight on to the menu copy if there is one. Copy builds that
 * menu on the first request and replays the map into it, so changes heard before and after that
 * moment end in the same state. OnCloseGame drops map and menu together, so neither outlives the
 * other.
 */
#include "game/app/map_menu_state.h"

#include "core/application.h"
#include "core/assertion.h"
#include "core/events.h"
#include "game/app/vh_map_window.h"
#include "ui/display.h"
#include "ui/menu.h"
#include "ui/windows/mdi_windows.h"
#include "ui/windows/windows_menu.h"

namespace {
constexpr const char* kSource = "MAPMENU";
} // namespace

MapMenuState::MapMenuState() : Component("Map Menu State") {}

MapMenuState::~MapMenuState() = default;

void MapMenuState::Connect() {
    for (const int event : {ENABLE_MENU_ITEM, DISABLE_MENU_ITEM, CHECK_MENU_ITEM, UNCHECK_MENU_ITEM})
        RegisterHandler(event, OnMenuEvent);
    RegisterNamedHandler("CloseGame", OnCloseGame);
    RegisterNamedHandler("GetActiveChildMenu", OnGetActiveChildMenu);
}

bool MapMenuState::MapWindowActive() {
    Application* app = GetApplication();
    // No application, no main window and a main window of another type all leave frame null.
    auto* frame = app ? dynamic_cast<WindowsMainWindow*>(app->GetMainWindow()) : nullptr;
    // Without a frame a map window is the only view there is, and answers for itself.
    if (!frame) return true;
    HWND child = frame->GetActiveChild();
    return child && dynamic_cast<VhMapWindow*>(WindowsWindow::FromHandle(child)) != nullptr;
}

int MapMenuState::Enabled(std::uint16_t command) const {
    const auto it = kept.find(command);
    return it == kept.end() ? -1 : it->second.enabled;
}

void MapMenuState::Apply(std::uint16_t command, const Kept& state) {
    if (!menu) return;
    // A part at -1 is skipped: {enabled 1, checked -1} enables the command and leaves its check
    // mark alone.
    if (state.enabled >= 0) menu->Enable(command, state.enabled);
    if (state.checked >= 0) menu->Check(command, state.checked);
}

WindowsMenu& MapMenuState::Copy() {
    if (!menu) {
        VhMapWindow::RegisterMenuResource();
        menu = std::make_unique<WindowsMenu>("ChildMenu", 0);
        // The menu must be assigned before this loop, because Apply does nothing while it is null.
        for (const auto& [command, state] : kept) Apply(command, state);
    }
    return *menu;
}

ContainerBase* MapMenuState::OnMenuEvent(Component* receiver, BusMessage event, ContainerBase* payload) {
    MapMenuState* self = nullptr;
    if (!BusReceiver(receiver, self, kSource, __LINE__)) return nullptr;
    std::uint16_t id = 0;
    if (!MenuEventItemId(payload, id)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    Kept change;
    switch (event.Number()) {
    case ENABLE_MENU_ITEM: change.enabled = 1; break;
    case DISABLE_MENU_ITEM: change.enabled = 0; break;
    case CHECK_MENU_ITEM: change.checked = 1; break;
    case UNCHECK_MENU_ITEM: change.checked = 0; break;
    // Leaves before the map is touched, so another event adds no entry.
    default: return nullptr;
    }
    // The first word for an id creates an entry with both parts at -1. DISABLE and then CHECK for
    // one id end as {0, 1}, since each event overwrites only its own part.
    Kept& state = self->kept[id];
    if (change.enabled >= 0) state.enabled = change.enabled;
    if (change.checked >= 0) state.checked = change.checked;
    // Only the change is applied: the menu, if made, already holds the rest.
    self->Apply(id, change);
    return nullptr;
}

ContainerBase* MapMenuState::OnCloseGame(Component* receiver, BusMessage, ContainerBase*) {
    MapMenuState* self = nullptr;
    if (!BusReceiver(receiver, self, kSource, __LINE__)) return nullptr;
    self->kept.clear();
    self->menu.reset();
    return nullptr;
}

// The map window that is active answers for itself; without one, the menu it would show.
ContainerBase* MapMenuState::OnGetActiveChildMenu(Component* receiver, BusMessage, ContainerBase*) {
    MapMenuState* self = nullptr;
    if (!BusReceiver(receiver, self, kSource, __LINE__) || MapWindowActive()) return nullptr;
    // The container carries a plain pointer to a menu this object still owns, so it must not be
    // used after the next CloseGame.
    return new Container<Menu*>(&self->Copy());
}
