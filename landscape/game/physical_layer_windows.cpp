// The map windows of a physical layer: the viewports it adopts, opens and hands to the other view.
#include "landscape/game/vh_physical_layer.h"
#include "core/application.h"
#include "core/message_registry.h"
#include "game/logic/combat_records.h"
#include "game/logic/game_records.h"
#include "game/logic/referee/referee_records.h"
#include "game/pictures/vh_physical_object.h"
#include "game/pictures/vh_sprite.h"
#include "game/units/vh_unit.h"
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

// A running timer is stopped and started again because the new rate goes in through
// StartAnimationTimer. A timer at rest is left alone, its stored rate too.
void VhPhysicalLayer::GainFirstViewport() {
    // The figures animate at full rate only while someone watches them.
    if (timerRunning) {
        StopAnimationTimer();
        timerRate = 10;
        StartAnimationTimer(10);
    }
    SetViewShown(true);
}

// Run by ChangeViewport once its list is empty. The timer drops to rate 1 instead of stopping, so
// the animation goes on slowly unseen.
void VhPhysicalLayer::LoseLastViewport() {
    if (timerRunning) {
        StopAnimationTimer();
        timerRate = 1;
        StartAnimationTimer(1);
    }
    SetViewShown(false);
}

// The viewport is tied to the window, the bus and the list before the window is created. The
// placement is read for a restored window alone; OpenMapWindow passes null.
void VhPhysicalLayer::AdoptViewport(MapWindowView* window, bool restored, const std::uint8_t* placement) {
    auto* viewport = new VhViewport(window->WindowComponent(), "Varnhold Map Viewport");
    window->SetViewport(viewport);
    viewport->AttachToBus(this);
    viewports.AddTail(viewport);
    if (restored)
        window->CreatePlaced(placement);
    else
        window->CreateMaximized();
}

bool VhPhysicalLayer::OpenMapWindow() {
    if (viewports.IsEmpty() && timerRunning) {
        StopAnimationTimer();
        timerRate = 10;
        StartAnimationTimer(10);
    }
    SetViewShown(true);
    if (!GetMapWindowMaker()) return false;
    MapWindowView* window = GetMapWindowMaker()(*this, nullptr);
    if (!window) return false;
    AdoptViewport(window, false, nullptr);
    return true;
}

// Compares the flipped bit before and after with this layer's own: a bit that leaves gives the
// window up, one that arrives takes it in. With mine 0, old 0 and new set, the first branch runs;
// equal bits change nothing.
void VhPhysicalLayer::ChangeViewport(const ViewportInfo& info) {
    const std::uint16_t mine = view & Viewport::kFlipped;
    const std::uint16_t oldBit = info.oldFlags & Viewport::kFlipped, newBit = info.newFlags & Viewport::kFlipped;
    if (oldBit == mine && newBit != mine) {
        for (Item<Viewport*>* i = viewports.Head(); i; i = i->next) {
            if (i->value->GetWindow() != info.window) continue;
            viewports.RemoveItem(i);
            if (viewports.IsEmpty()) LoseLastViewport();
            return;
        }
        return;
    }
    if (newBit == mine && oldBit != mine) {
        auto* window = dynamic_cast<MapWindowView*>(info.window);
        Viewport* viewport = window ? window->GetViewport() : nullptr;
        if (!viewport) return;
        // Asked before AddTail, while an empty list still marks this as the first viewport.
        if (viewports.IsEmpty()) GainFirstViewport();
        // Giving a window up takes its viewport off the list but not off the bus, so the old bus
        // is left here.
        if (viewport->GetBus()) viewport->DetachFromBus();
        window->SetTileMap(cells, gridSize);
        viewports.AddTail(viewport);
        viewport->AttachToBus(this);
    }
}
