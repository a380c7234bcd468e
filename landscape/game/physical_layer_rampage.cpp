// The display's side of an elephant rampage: cohesion hits are held back from "BeginElephantRampage"
// on, and the "ElephantRampage" command hands each trampled unit's blows to the pictures.
#include "landscape/game/vh_physical_layer.h"

#include "core/component.h"
#include "core/message_registry.h"
#include "game/pictures/vh_physical_object.h"

namespace {

constexpr const char* kSource = "VHPHYS";

ContainerBase* OnBeginRampage(Component* c, BusMessage, ContainerBase*) {
    VhPhysicalLayer* self = nullptr;
    if (BusReceiver(c, self, kSource, __LINE__)) self->BeginRampage();
    return nullptr;
}

ContainerBase* OnRampagingActions(Component* c, BusMessage, ContainerBase* p) {
    VhPhysicalLayer* self = nullptr;
    List<RampageStruct>* actions = nullptr;
    if (BusArgs(c, p, self, actions, kSource, 351)) self->SetRampageActions(*actions);
    return nullptr;
}

} // namespace

void VhPhysicalLayer::RegisterRampageHandlers() {
    RegisterNamedHandler("BeginElephantRampage", OnBeginRampage);
    RegisterNamedHandler("RampagingActions", OnRampagingActions);
}

void VhPhysicalLayer::Rampage(const LogicalCommandInfo& command) {
    // Each victim is told to the rampaging picture with a wait, where the battle may be closed
    // (the close forgets the actions, so the walk goes over them as they stood): the numbers, and
    // the rampager's id, may then name the next battle's pictures.
    const std::uint32_t battle = battlesClosed;
    const std::uint16_t rampager = PictureIdOf(command.object);
    const BusMessage event(RegisterMessage("RampageEvent"));
    const List<RampageStruct> actions = rampageActions;
    for (Item<RampageStruct>* i = actions.Head(); i; i = i->next) {
        if (battlesClosed != battle) return;
        const RampageStruct& action = i->value;
        // The record: the trampled unit's number, a 32-bit word, then its two blow flags.
        const std::uint16_t unit = action.words[0];
        auto* victim = dynamic_cast<VhPhysicalObject*>(GetComponent(PictureIdOf(unit)));
        List<short> regions;
        if (victim) {
            for (int flag : {3, 4})
                if (action.words[flag] != 0) victim->RaiseRampageCounter();
            if (Container<List<short>>* where = victim->GetRegions()) {
                where->Get(regions);
                delete where;
            }
        }
        PostToPicture(rampager, LogicalCommandInfo(LogicalCommandInfo::kNoObject,
                                                   new Container<DoRampageStruct>(DoRampageStruct(unit, regions)), 0, event,
                                                   BusMessage(), new Container<short>(0)));
    }
    rampagePending = 0;
}
