#pragma once
// The logical layer: the bus on which a battle's referee lives, with a numbered registry of
// objects (the unit types) and the scenario and region events turned into operations of the
// game's own layer.
//
// Invariants: registryCount is one more than the highest index ever registered (0 before the
// first); every registry entry at or above it is null; the layer owns every entry and the owned
// object and deletes them once, when it is destroyed.
#include "core/async_bus.h"
#include "core/dyn_array.h"

#include <cstdint>
#include <string>

// Anything the layer keeps and deletes: the base of the registered unit types.
class LayerObject {
public:
    virtual ~LayerObject() = default;
};

class LogicalLayer;

// The rule for battle code that waits. A wait (a post-and-wait, a dialog's loop, the relay's wait
// for the other players) lets anything run inside it, the close of the battle included. The close
// empties the layer and takes the battle's objects off the bus at once, but deletes them only at
// the application's top level (Application::RunTopLevelWork), so that every frame below the close
// returns through living objects. Each such frame, when its wait returns, asks its watch whether
// its battle was closed meanwhile, and then goes on no further: it touches nothing of the battle
// and posts nothing for it. The watch is taken on the layer itself or on a component attached to
// it; one taken on a component of no logical layer (alone in a test) never sees a close.
class BattleWatch {
public:
    explicit BattleWatch(const Component* battleCode);
    bool Closed() const;

private:
    const LogicalLayer* layer = nullptr;
    std::uint32_t closesAtStart = 0;
};

class LogicalLayer : public AsynchronousBus {
public:
    explicit LogicalLayer(const char* layerName = nullptr);
    ~LogicalLayer() override;

    void Connect() override;

    // The game's layer answers these three events.
    virtual void LoadScenario(const std::string& scenario) = 0;
    virtual void RegionSelected(std::uint16_t region) = 0;
    virtual void RegionFlyby(std::uint16_t region) = 0;

    // Stores the object at the index (the layer owns it from now on). A second registration at
    // the same index replaces the entry without deleting the earlier object.
    void RegisterObject(std::int16_t index, LayerObject* object);
    LayerObject* GetRegisteredObject(std::int16_t index);
    std::int16_t GetRegistryCount() const { return registryCount; }

    void SetOwnedObject(LayerObject* object);
    LayerObject* GetOwnedObject() const { return ownedObject; }

    // The battles closed on this layer so far (see BattleWatch): the number a watch notes for the
    // battle it belongs to. A close that found no battle to close is none.
    std::uint32_t GetBattlesClosed() const { return battlesClosed; }

protected:
    void CountBattleClosed() { ++battlesClosed; }

private:
    std::uint32_t battlesClosed = 0;
    LayerObject* ownedObject = nullptr;
    std::int16_t registryCount = 0;
    DynArray<LayerObject*> registry{10};
};
