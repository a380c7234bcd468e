#pragma once
// MapMenuState: the map windows' menu as the battle's state has it, kept whether or not a map
// window is open. Every ENABLE, DISABLE, CHECK and UNCHECK_MENU_ITEM heard on the application's
// bus is kept, exactly as each map window's own menu takes it; so a map window opened when none is
// open (the last one closed, then Open Map) starts from what the battle says now instead of the
// resource's greys. While no map window is active it answers "GetActiveChildMenu" with a copy of
// "ChildMenu" that no window shows, in that state (the new window's maker and the Leader Almost
// Finished notice ask it), and so it tells the frame whether a command's key may act while the
// frame shows its own menu, which does not hold the battle's commands. A battle's end
// ("CloseGame") returns it to the menu as the resource has it.
//
// The copy is made when it is first asked for, as the first map window's menu always was: a menu
// made from the resource registers each command's name under its id, and a component that
// registers its own name for one of those ids (the logical layer's "GameOverview" for 229) must
// have done so first, or the command reaches nobody.
//
// Invariant: the copy, once made, holds every change kept since the last reset.
#include "core/component.h"

#include <cstdint>
#include <map>
#include <memory>

class WindowsMenu;

class MapMenuState : public Component {
public:
    MapMenuState();
    ~MapMenuState() override;

    void Connect() override;

    // Whether the frame shows a map window's menu (a map window is its active child); true
    // without a frame, where a map window answers for itself.
    static bool MapWindowActive();

    // The last word heard for a command's enabling: -1 none since the battle's start, else 0 or 1.
    int Enabled(std::uint16_t command) const;

private:
    // The last word heard for a command: -1 none, else 0 or 1.
    struct Kept {
        int enabled = -1;
        int checked = -1;
    };
    void Apply(std::uint16_t command, const Kept& kept);
    WindowsMenu& Copy();
    static ContainerBase* OnMenuEvent(Component* receiver, BusMessage event, ContainerBase* payload);
    static ContainerBase* OnCloseGame(Component* receiver, BusMessage event, ContainerBase* payload);
    static ContainerBase* OnGetActiveChildMenu(Component* receiver, BusMessage event, ContainerBase* payload);

    std::map<std::uint16_t, Kept> kept;
    std::unique_ptr<WindowsMenu> menu;
};
