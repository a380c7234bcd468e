#include "game/app/dialogs/dialog_event_backlog.h"

#include "core/bus.h"
#include "core/message_registry.h"
#include "game/app/dialogs/dialog_event.h"

namespace {

constexpr const char* kDialogEvent = "DialogEvent";
constexpr const char* kShowPage = "ShowPage";

// The host's OK: item 1 ended (kind 4), the last message of each of its dialogs.
bool EndsADialog(BusMessage event, const ContainerBase* payload) {
    if (event.Number() != RegisterMessage(kDialogEvent)) return false;
    const DialogEvent* e = PayloadValue<DialogEvent>(payload);
    return e && e->controlId == 1 && e->kind == DialogEvent::kPushButton;
}

} // namespace

DialogEventBacklog::DialogEventBacklog() : Component("Dialog Event Backlog") {}

DialogEventBacklog::~DialogEventBacklog() = default;

void DialogEventBacklog::Connect() {
    RegisterNamedHandler(kDialogEvent, OnHostMessage);
    RegisterNamedHandler(kShowPage, OnHostMessage);
}

DialogEventBacklog* DialogEventBacklog::Of(const Component& component) {
    for (Bus* bus = component.GetBus(); bus; bus = bus->GetOuterBus())
        for (Item<short>* id = bus->Ids().Head(); id; id = id->next)
            if (auto* backlog = dynamic_cast<DialogEventBacklog*>(bus->GetComponent(static_cast<std::uint16_t>(id->value))))
                return backlog;
    return nullptr;
}

ContainerBase* DialogEventBacklog::OnHostMessage(Component* c, BusMessage event, ContainerBase* payload) {
    if (auto* self = dynamic_cast<DialogEventBacklog*>(c)) self->Arrived(event, payload);
    return nullptr;
}

void DialogEventBacklog::Arrived(BusMessage event, ContainerBase* payload) {
    const std::size_t dialog = ends_;
    if (EndsADialog(event, payload)) ++ends_;
    const bool followed = dialog + 1 == started_;
    if (followed && follower_ && !handingOver_) {
        follower_->FollowHost(event, payload);
        return;
    }
    // A dialog whose copy has come and gone gets nothing more.
    if (dialog + 1 < started_ || (followed && !follower_)) return;
    // For a copy still to come, or behind what its copy is being handed now.
    kept_.push_back(Kept{event, std::unique_ptr<ContainerBase>(payload ? payload->Clone() : nullptr), dialog});
}

void DialogEventBacklog::Follow(HostMirror& copy) {
    const std::size_t dialog = started_++;
    follower_ = &copy;
    DropBefore(dialog);
    // Handed over one at a time and in order: a copy taking one may run the bus meanwhile (the
    // OK's records), and what arrives then waits behind the rest.
    // The game may end meanwhile, and the backlog with it.
    std::weak_ptr<bool> alive = life_;
    handingOver_ = true;
    while (!kept_.empty() && kept_.front().dialog == dialog) {
        Kept next = std::move(kept_.front());
        kept_.pop_front();
        // A copy that went while taking an earlier one takes nothing more.
        if (follower_ == &copy) copy.FollowHost(next.event, next.payload.get());
        if (alive.expired()) return;
    }
    handingOver_ = false;
}

void DialogEventBacklog::Unfollow(const HostMirror& copy) {
    if (follower_ == &copy) follower_ = nullptr;
}

void DialogEventBacklog::PassBy() {
    ++started_;
    follower_ = nullptr;
    DropBefore(started_);
}

void DialogEventBacklog::DropBefore(std::size_t dialog) {
    while (!kept_.empty() && kept_.front().dialog < dialog) kept_.pop_front();
}

void HostMirror::FollowBacklog(const Component& self) {
    if (followed_ || left_) return;
    DialogEventBacklog* backlog = DialogEventBacklog::Of(self);
    if (!backlog) return;
    followed_ = true;
    backlog->Follow(*this);
}

void HostMirror::LeaveBacklog(const Component& self) {
    if (left_) return;
    left_ = true;
    DialogEventBacklog* backlog = DialogEventBacklog::Of(self);
    if (!backlog) return;
    if (followed_) backlog->Unfollow(*this);
    else backlog->PassBy();
}
