/*
 * Turns deliveries on this bus into tasks of the Application, falling back to the Bus version of
 * each operation while there is no Application. Untargeted posts hand over the bus's own
 * receive-all list and callback list. Targeted ones pass null for the receive-all list and a
 * temporary list filtered by MatchingCallbacks, so only the named components are reached. The
 * single-target forms wrap their id in a one-item list and go through the forms for several.
 */
#include "core/async_bus.h"

#include "core/application.h"

#include <vector>

AsynchronousBus::AsynchronousBus(const char* name_) : AsynchronousBus(name_, "Unnamed AsynchronousBus") {}

AsynchronousBus::AsynchronousBus(const char* name_, const char* defaultName) : Bus(name_, defaultName) {}

AsynchronousBus::~AsynchronousBus() = default;

void AsynchronousBus::Post(Component* sender, BusMessage event, ContainerBase* payload) {
    Application* app = GetApplication();
    if (!app) return Bus::Post(sender, event, payload);
    app->Post(sender, event, payload, &ReceiveAllList(), CallbacksOf(event.Number()), this);
}

ContainerBase* AsynchronousBus::PostAndWait(Component* sender, BusMessage event, ContainerBase* payload) {
    Application* app = GetApplication();
    if (!app) return Bus::PostAndWait(sender, event, payload);
    return app->PostAndWait(sender, event, payload, &ReceiveAllList(), CallbacksOf(event.Number()), this);
}

// Appends to out without clearing it, target by target and, within a target, in order of
// registration. With targets 3, 1 and callbacks registered by 1, 3, 1, out receives that of 3 and
// then both of 1. A target listed twice contributes its callbacks twice.
void AsynchronousBus::MatchingCallbacks(const List<short>& targets, BusMessage event, List<Callback>& out) const {
    const List<Callback>* list = CallbacksOf(event.Number());
    if (!list) return;
    for (Item<short>* t = targets.Head(); t; t = t->next) {
        Component* c = GetComponent(static_cast<std::uint16_t>(t->value));
        // A callback removed during a delivery stays in the list with a null object; a null c
        // would match it.
        if (!c) continue;
        for (Item<Callback>* i = list->Head(); i; i = i->next) {
            if (i->value.object == c) out.AddTail(i->value);
        }
    }
}

void AsynchronousBus::PostTo(Component* sender, std::uint16_t target, BusMessage event, ContainerBase* payload) {
    List<short> one;
    // Lists hold ids as short: 40000 is stored as -25536, and the cast back to uint16_t gives
    // 40000 again.
    one.AddTail(static_cast<short>(target));
    PostToAll(sender, one, event, payload);
}

void AsynchronousBus::PostToAll(Component* sender, const List<short>& targets, BusMessage event,
                                ContainerBase* payload) {
    Application* app = GetApplication();
    if (!app) return Bus::PostToAll(sender, targets, event, payload);
    if (event.Number() == NULL_EVENT) return;
    List<Callback> matching;
    MatchingCallbacks(targets, event, matching);
    // The list is a local that ends with this call. When nothing matches, the Application is not
    // called, so this post does not set the queue running.
    if (!matching.IsEmpty()) app->Post(sender, event, payload, nullptr, &matching, this);
}

List<VectorBusResponse> AsynchronousBus::CollectFrom(Component* sender, std::uint16_t target, BusMessage event,
                                                     ContainerBase* payload) {
    List<short> one;
    one.AddTail(static_cast<short>(target));
    return CollectFromAll(sender, one, event, payload);
}

// Asks each matching callback in a PostAndWait of its own, because one call over the whole list
// would return just the last reply. A component with two callbacks can therefore appear twice in
// the result, and null replies leave no entry.
List<VectorBusResponse> AsynchronousBus::CollectFromAll(Component* sender, const List<short>& targets,
                                                        BusMessage event, ContainerBase* payload) {
    Application* app = GetApplication();
    if (!app) return Bus::CollectFromAll(sender, targets, event, payload);
    List<VectorBusResponse> out;
    if (event.Number() == NULL_EVENT) return out;
    List<Callback> matching;
    MatchingCallbacks(targets, event, matching);
    // Each receiver as it was found: the replies run the task queue, where a receiver may be
    // deleted and another component made at its address (even given its id again).
    std::vector<std::uint64_t> serials;
    serials.reserve(static_cast<std::size_t>(matching.Count()));
    // Must be complete before the first PostAndWait, while the objects just found through
    // GetComponent are still alive. serials[k] belongs to the k-th item of matching, so k advances
    // even when a receiver is skipped.
    for (Item<Callback>* i = matching.Head(); i; i = i->next) serials.push_back(i->value.object->GetSerial());
    std::size_t k = 0;
    for (Item<Callback>* i = matching.Head(); i; i = i->next, ++k) {
        // Only a receiver still attached is asked, with the id it holds now; a component attached
        // at that address is alive and tells by its serial whether it is the one found.
        std::uint16_t from = kNoId;
        for (Item<short>* t = Ids().Head(); t; t = t->next) {
            if (GetComponent(static_cast<std::uint16_t>(t->value)) == i->value.object) {
                from = static_cast<std::uint16_t>(t->value);
                break;
            }
        }
        // The order of the tests matters: the pointer may be stale, and it is followed only after
        // the search above has found it attached.
        if (from == kNoId || i->value.object->GetSerial() != serials[k]) continue;
        List<Callback> single;
        single.AddTail(i->value);
        if (ContainerBase* r = app->PostAndWait(sender, event, payload, nullptr, &single, this)) {
            out.AddTail(VectorBusResponse(from, r));
        }
    }
    return out;
}
