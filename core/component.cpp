/*
 * Gives a component its link to a bus and turns its calls into calls on that bus, passing itself
 * as sender or receiver where the bus needs one. Deliveries funnel down: a form taking a name
 * looks up the number, a form without payload supplies an empty one, and the base form alone looks
 * at the bus pointer. With no bus, a delivery goes to one process-wide listener and yields
 * nothing, while registrations and queries are silently skipped. Timers and pumping use the
 * Application instead, so they work without a bus.
 */
#include "core/component.h"
#include "core/absent_payload.h"

#include "core/application.h"
#include "core/bus.h"
#include "core/message_registry.h"

#include <atomic>
#include <memory>

namespace {

// The payload of a delivery made without one.
struct EmptyPayload {
    // Lives on the caller's stack and dies when the call returns, so whatever is queued from it
    // must hold a clone.
    AbsentPayload payload;
    ContainerBase* get() { return &payload; }
};

// A function-local static is built at first use, so the listener can be set or heard even while
// other statics are still being initialised.
Component::OffBusListener& OffBus() {
    static Component::OffBusListener listener;
    return listener;
}

// fetch_add returns the count before the addition, so the first component gets 1 and the second 2.
// Relaxed order is enough because only the uniqueness of the number matters, not its order against
// other memory.
std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> made{0};
    return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

void DeleteResponses(List<VectorBusResponse>& responses) {
    // Each entry leaves the list before its result is deleted, so the list never holds a dangling
    // pointer. A null result is harmless to delete.
    VectorBusResponse r;
    while (responses.RemoveHead(r)) delete r.result;
}

Component::Component(const char* name_) : Component(name_, "Unnamed Component") {}

Component::Component(const char* name_, const char* defaultName)
    : displayName(name_ ? name_ : defaultName), serial(NextSerial()) {}

Component::~Component() {
    // Derived parts are already destroyed here, so overrides of DetachFromBus and ClearBus in
    // derived classes do not run. A class that needs its own version must call it from its own
    // destructor.
    Component::DetachFromBus();
    // Done even for a component on no bus, since AddTimer hands the Application callbacks holding
    // this pointer without asking for one.
    if (Application* app = GetApplication()) app->ForgetComponent(this);
    delete blocked;
}

void Component::SetOffBusListener(OffBusListener listener) { OffBus() = std::move(listener); }

void Component::SaidOffBus(BusMessage event) const {
    if (event.Number() == NULL_EVENT) return;
    // Taken out first: the listener may set another listener, or none.
    if (const OffBusListener listener = OffBus()) listener(*this, event);
}

int Component::DeliverPost(BusMessage, ContainerBase*, Component*) { return 0; }
int Component::DeliverPostAndWait(BusMessage, ContainerBase*, Component*, ContainerBase*&) { return 0; }
int Component::DeliverSend(BusMessage, ContainerBase*, Component*, ContainerBase*&) { return 0; }
void Component::Connect() {}
void Component::ClearBus() { bus = nullptr; }

void Component::ReceiveAllEvents(BusHandler post, BusHandler postAndWait, BusHandler send, int direction) {
    if (bus) bus->HookUpReceiveAll(this, post, postAndWait, send, direction);
}

void Component::StopReceivingAllEvents(BusHandler post, BusHandler postAndWait, BusHandler send) {
    if (bus) bus->UnhookReceiveAll(this, post, postAndWait, send);
}

void Component::AttachToBus(Bus* bus_) {
    // Comes before the null test, so attaching to null is a plain detach. Attaching again to the
    // same bus drops the old registrations and makes them anew through Connect.
    if (bus) DetachFromBus();
    if (!bus_) return;
    bus = bus_;
    bus_->Attach(this);
    // The outcome of Attach is read from the id, which the bus can write as a friend.
    if (id == kNoId) {
        bus = nullptr; // the bus refused it
        return;
    }
    // Must come last: registrations made in Connect go through the bus pointer and would be
    // dropped without it. A refused component never gets here.
    Connect();
}

void Component::DetachFromBus() {
    // Makes a second detach a no-op, so the destructor may follow an explicit one.
    if (!bus) return;
    // The bus must be told while the pointer is still held; ClearBus then drops it.
    bus->Detach(this);
    ClearBus();
}

std::int16_t Component::MatchesQuery(ContainerBase*) { return 0; }

void Component::RegisterHandler(BusMessage event, BusHandler handler) {
    // A registration made while detached is not remembered for a later attach, which is why it
    // belongs in Connect.
    if (bus) bus->RegisterHandler(this, event, handler);
}

void Component::RegisterNamedHandler(std::string_view name_, BusHandler handler) {
    if (bus) bus->RegisterHandler(this, RegisterMessage(name_), handler);
}

void Component::UnregisterHandler(BusMessage event, BusHandler handler) {
    if (bus) bus->UnregisterHandler(this, event, handler);
}

void Component::UnregisterNamedHandler(std::string_view name_, BusHandler handler) {
    if (bus) bus->UnregisterHandler(this, RegisterMessage(name_), handler);
}

bool Component::IsHandlerRegistered(BusMessage event, BusHandler handler) const {
    // The cast only lets the pointer serve as a lookup key of the bus's parameter type. The answer
    // is false while detached.
    return bus && bus->IsRegistered(const_cast<Component*>(this), event, handler);
}

void Component::RemoveAllHandlers() {
    if (bus) bus->RemoveCallbacksOf(this);
}

void Component::BlockRelayedEvent(BusMessage event, int direction) {
    // No component is passed: the block belongs to the bus and affects others on it, unlike
    // BlockEvent, which fills this component's own lists.
    if (bus) bus->BlockRelayedEvent(event, direction);
}

void Component::BlockRelayedNamedEvent(std::string_view name_, int direction) {
    BlockRelayedEvent(RegisterMessage(name_), direction);
}

void Component::UnblockRelayedEvent(BusMessage event, int direction) {
    if (bus) bus->UnblockRelayedEvent(event, direction);
}

void Component::UnblockRelayedNamedEvent(std::string_view name_, int direction) {
    UnblockRelayedEvent(RegisterMessage(name_), direction);
}

void Component::BlockEvent(BusMessage event, int side) {
    // Tested before the allocation, so a bad side leaves GetBlockedEvents answering null.
    if (side < 0 || side > 2) return;
    // Made on first need and kept until the destructor. No bus is needed, so events can be blocked
    // before attaching.
    if (!blocked) blocked = new BlockedEvents;
    if (side == 0 || side == 2) blocked->comingDown.AddTail(event);
    if (side == 1 || side == 2) blocked->comingUp.AddTail(event);
}

void Component::UnblockEvent(BusMessage event, int side) {
    // Emptied lists are kept, so after the last unblock GetBlockedEvents gives an empty list
    // rather than null.
    if (!blocked) return;
    if (side == 0 || side == 2) blocked->comingDown.Remove(event);
    if (side == 1 || side == 2) blocked->comingUp.Remove(event);
}

void Component::BlockNamedEvent(std::string_view name_, int side) { BlockEvent(RegisterMessage(name_), side); }
void Component::UnblockNamedEvent(std::string_view name_, int side) { UnblockEvent(RegisterMessage(name_), side); }

// Directions here are numbered the opposite way to the sides of BlockEvent: an event blocked with
// side 0 goes into comingDown and is found with direction 1. The list stays owned by the
// component.
const List<BusMessage>* Component::GetBlockedEvents(int direction) const {
    if (!blocked) return nullptr;
    if (direction == 0) return &blocked->comingUp;
    if (direction == 1) return &blocked->comingDown;
    return nullptr;
}

// --- delivery family ---

void Component::Post(BusMessage event, ContainerBase* payload) {
    if (bus) bus->Post(this, event, payload);
    else SaidOffBus(event);
}
void Component::PostEvent(BusMessage event) {
    EmptyPayload p;
    Post(event, p.get());
}
void Component::PostNamed(std::string_view name_, ContainerBase* payload) { Post(RegisterMessage(name_), payload); }
void Component::PostNamedEvent(std::string_view name_) { PostEvent(RegisterMessage(name_)); }

ContainerBase* Component::PostAndWait(BusMessage event, ContainerBase* payload) {
    // Null can mean no bus or no non-null reply; the caller cannot tell which from the result.
    if (bus) return bus->PostAndWait(this, event, payload);
    SaidOffBus(event);
    return nullptr;
}
ContainerBase* Component::PostEventAndWait(BusMessage event) {
    EmptyPayload p;
    return PostAndWait(event, p.get());
}
ContainerBase* Component::PostNamedAndWait(std::string_view name_, ContainerBase* payload) {
    return PostAndWait(RegisterMessage(name_), payload);
}
ContainerBase* Component::PostNamedEventAndWait(std::string_view name_) {
    return PostEventAndWait(RegisterMessage(name_));
}

ContainerBase* Component::SendEvent(BusMessage event) {
    EmptyPayload p;
    return Send(event, p.get());
}
ContainerBase* Component::SendNamed(std::string_view name_, ContainerBase* payload) {
    return Send(RegisterMessage(name_), payload);
}
ContainerBase* Component::SendNamedEvent(std::string_view name_) { return SendEvent(RegisterMessage(name_)); }

void Component::PostTo(std::uint16_t target, BusMessage event, ContainerBase* payload) {
    if (bus) bus->PostTo(this, target, event, payload);
    else SaidOffBus(event);
}
void Component::PostEventTo(std::uint16_t target, BusMessage event) {
    EmptyPayload p;
    PostTo(target, event, p.get());
}
void Component::PostNamedTo(std::uint16_t target, std::string_view name_, ContainerBase* payload) {
    PostTo(target, RegisterMessage(name_), payload);
}
void Component::PostNamedEventTo(std::uint16_t target, std::string_view name_) {
    PostEventTo(target, RegisterMessage(name_));
}

// Ids are unsigned 16-bit but lists hold shorts, so id 40000 appears in a list as -25536. Convert
// an entry back to std::uint16_t before comparing it with GetId.
void Component::PostToAll(const List<short>& targets, BusMessage event, ContainerBase* payload) {
    if (bus) bus->PostToAll(this, targets, event, payload);
    else SaidOffBus(event);
}
void Component::PostEventToAll(const List<short>& targets, BusMessage event) {
    EmptyPayload p;
    PostToAll(targets, event, p.get());
}
void Component::PostNamedToAll(const List<short>& targets, std::string_view name_, ContainerBase* payload) {
    PostToAll(targets, RegisterMessage(name_), payload);
}
void Component::PostNamedEventToAll(const List<short>& targets, std::string_view name_) {
    PostEventToAll(targets, RegisterMessage(name_));
}

// The caller must free the results, for which DeleteResponses serves; dropping a non-empty list
// without it leaks them.
List<VectorBusResponse> Component::CollectFrom(std::uint16_t target, BusMessage event, ContainerBase* payload) {
    if (bus) return bus->CollectFrom(this, target, event, payload);
    SaidOffBus(event);
    return List<VectorBusResponse>();
}
List<VectorBusResponse> Component::CollectEventFrom(std::uint16_t target, BusMessage event) {
    EmptyPayload p;
    return CollectFrom(target, event, p.get());
}
List<VectorBusResponse> Component::CollectNamedFrom(std::uint16_t target, std::string_view name_,
                                                    ContainerBase* payload) {
    return CollectFrom(target, RegisterMessage(name_), payload);
}
List<VectorBusResponse> Component::CollectNamedEventFrom(std::uint16_t target, std::string_view name_) {
    return CollectEventFrom(target, RegisterMessage(name_));
}

List<VectorBusResponse> Component::CollectFromAll(const List<short>& targets, BusMessage event,
                                                  ContainerBase* payload) {
    if (bus) return bus->CollectFromAll(this, targets, event, payload);
    SaidOffBus(event);
    return List<VectorBusResponse>();
}
List<VectorBusResponse> Component::CollectEventFromAll(const List<short>& targets, BusMessage event) {
    EmptyPayload p;
    return CollectFromAll(targets, event, p.get());
}
List<VectorBusResponse> Component::CollectNamedFromAll(const List<short>& targets, std::string_view name_,
                                                       ContainerBase* payload) {
    return CollectFromAll(targets, RegisterMessage(name_), payload);
}
List<VectorBusResponse> Component::CollectNamedEventFromAll(const List<short>& targets, std::string_view name_) {
    return CollectEventFromAll(targets, RegisterMessage(name_));
}

// --- pumping ---

std::int16_t Component::ProcessPending() {
    Application* app = GetApplication();
    // When the pump reports stopping, no further task is run. Otherwise the answer is 1 whether or
    // not a task was waiting.
    if (!app || app->PumpMessage() == 0) return 0;
    app->ProcessOneTask();
    return 1;
}

// The flag is taken by reference because it is expected to change during the loop, through a
// handler or task run by the pump. It must outlive the wait.
std::int16_t Component::WaitForFlag(const std::int16_t& flag, std::uint32_t timeout) {
    Application* app = GetApplication();
    if (!app) return flag != 0 ? 1 : 0;
    std::uint32_t start = app->TickCount();
    for (;;) {
        // Tested before the clock, so a flag already set gives 1 even with a timeout of 0, and one
        // set by the last task wins over an expired timeout.
        if (flag != 0) return 1;
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms. Time is checked only between steps, so a long task can overrun the
        // timeout.
        if (app->TickCount() - start > timeout) return 0;
        if (app->PumpMessage() == 0) return 0;
        app->ProcessOneTask();
    }
}

// --- timers ---

std::int16_t Component::AddTimer(BusHandler handler, int rate, int state) {
    Application* app = GetApplication();
    if (!app) return 0;
    // Only state 0 is translated; other values pass through unchanged.
    return app->AddTimer(Callback(this, handler), rate, state == 0 ? TimerCallback::kActive : state);
}

void Component::RemoveTimer(BusHandler handler) {
    // The timer is found by an equal Callback, so both component and handler must match those
    // given to AddTimer. SuspendTimer and ResumeTimer name their timer the same way.
    if (Application* app = GetApplication()) app->RemoveTimer(Callback(this, handler));
}

void Component::SuspendTimer(BusHandler handler) {
    if (Application* app = GetApplication()) app->SuspendTimer(Callback(this, handler));
}

void Component::ResumeTimer(BusHandler handler) {
    if (Application* app = GetApplication()) app->ResumeTimer(Callback(this, handler));
}

// --- queries ---

List<short> Component::FindComponents(ContainerBase* query) {
    List<short> out;
    // The ids are a snapshot: a component may leave the bus afterwards, so use them before running
    // other tasks.
    if (bus) bus->FindComponents(this, out, query);
    return out;
}

List<short> Component::FindComponentsAmong(const List<short>& candidates, ContainerBase* query) {
    List<short> out;
    if (bus) bus->FindComponentsAmong(this, out, candidates, query);
    return out;
}
