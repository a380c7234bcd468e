/*
 * Turns scenario and region events into calls on the game's own layer, and keeps the registry of
 * owned objects. Connect binds each event to a static entry, which finds the layer, unpacks the
 * payload and calls the matching virtual method. BattleWatch compares the layer's count of closed
 * battles with the count it noted at construction.
 */
#include "game/logic/logical_layer.h"

#include "core/text_payload.h"
#include "game/logic/game_record_streams.h"
#include "game/logic/region_payload.h"

namespace {

constexpr const char* Source = "LOGLAYER";

ContainerBase* LoadScenarioEntry(Component* c, BusMessage, ContainerBase* p) {
    LogicalLayer* self = nullptr;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    std::string name;
    // A string payload is used directly, and ExtractText is tried for other kinds. If both fail,
    // the entry asserts and loads nothing.
    if (const auto* s = PayloadValue<std::string>(p)) name = *s;
    else if (!ExtractText(p, name)) {
        Assert(0, kBadBusData, Source, __LINE__);
        return nullptr;
    }
    self->LoadScenario(name);
    return nullptr;
}

// The region events share one entry: the region number read from the payload, then the handler.
template <void (LogicalLayer::*Handle)(std::uint16_t)>
ContainerBase* RegionEntry(Component* c, BusMessage, ContainerBase* p) {
    LogicalLayer* self = nullptr;
    std::uint16_t region = 0;
    if (!BusReceiver(c, self, Source, __LINE__)) return nullptr;
    if (!RegionOf(p, region)) {
        Assert(0, kBadBusData, Source, __LINE__);
        return nullptr;
    }
    (self->*Handle)(region);
    return nullptr;
}

} // namespace

BattleWatch::BattleWatch(const Component* battleCode) {
    if (!battleCode) return;
    layer = dynamic_cast<const LogicalLayer*>(battleCode);
    // Looks one level up only: the component's own bus must be the layer.
    if (!layer) layer = dynamic_cast<const LogicalLayer*>(battleCode->GetBus());
    if (layer) closesAtStart = layer->GetBattlesClosed();
}

// Tests for a difference rather than a greater count, so a counter that wraps to 0 still shows a
// close.
bool BattleWatch::Closed() const { return layer && layer->GetBattlesClosed() != closesAtStart; }

LogicalLayer::LogicalLayer(const char* layerName)
    : AsynchronousBus(layerName ? layerName : "Unnamed Logical Layer Component") {
    // The records that travel on this bus must be known by class name before any traffic.
    RegisterGameRecordTypes();
    // Indexing grows the array, so this makes room for index 49 before the loop nulls every slot.
    registry[49];
    for (int i = 0; i < registry.Capacity(); ++i) registry[i] = nullptr;
}

LogicalLayer::~LogicalLayer() {
    delete ownedObject;
    // Gaps below the count are null, and deleting null does nothing.
    for (int i = 0; i < registryCount; ++i) delete registry[i];
}

void LogicalLayer::Connect() {
    AsynchronousBus::Connect();
    RegisterHandler(LOAD_SCENARIO, LoadScenarioEntry);
    RegisterHandler(REGION_SELECTED, RegionEntry<&LogicalLayer::RegionSelected>);
    RegisterHandler(REGION_FLYBY, RegionEntry<&LogicalLayer::RegionFlyby>);
}

void LogicalLayer::RegisterObject(std::int16_t index, LayerObject* object) {
    if (index < 0) return;
    // Slots that growth adds hold no value until written; every one of them starts empty.
    const int before = registry.Capacity();
    registry[index];
    for (int i = before; i < registry.Capacity(); ++i) registry[i] = nullptr;
    registry[index] = object;
    // A first registration at index 7 makes the count 8; slots 0 to 6 stay null.
    if (index >= registryCount) registryCount = static_cast<std::int16_t>(index + 1);
}

LayerObject* LogicalLayer::GetRegisteredObject(std::int16_t index) {
    if (index < 0 || index >= registryCount) return nullptr;
    return registry[index];
}

void LogicalLayer::SetOwnedObject(LayerObject* object) {
    // Passing the object already owned keeps it alive; passing null deletes it and leaves none.
    if (object != ownedObject) delete ownedObject;
    ownedObject = object;
}
