#pragma once
// DialogEventBacklog: on a joining machine of a network game, the road of the host's choices in
// the set-up's mirrored dialogs (the leader choice's "DialogEvent" and "ShowPage", the game
// options' "DialogEvent") to the copies of those dialogs that follow them here.
//
// The host may choose, and press OK, before this machine's copy of the dialog has opened: it
// loaded the scenario sooner, or its player was quicker than this machine's way from one dialog
// to the next. A choice that reached no copy used to be lost, and a copy whose OK was lost waited
// for ever. So the backlog takes every such message as it arrives and hands it to the copy that
// follows its dialog, keeping it until that copy is there.
//
// The host's dialogs come one after another and each ends with its OK ("DialogEvent" with item 1,
// kind 4), so the messages of the host's n-th dialog are those after its n-th OK; the copies here
// open in the same order, and the n-th copy to follow takes the n-th dialog's. A copy follows once
// its window is up (Follow, from a message it posts itself at its initialisation, so that what it
// is handed, the OK included, never ends it while it is being made); what was kept for it is
// handed over first, in the order it came, and what comes later goes to it as it arrives. A copy
// that has gone (closed, or given up) takes nothing more; what its dialog still gets is dropped. A
// copy closed before it followed still counts as its dialog's, so that nothing of that dialog
// reaches the copy of the next.
//
// Invariants: ends_ counts the OKs arrived; started_ the copies that have followed or passed their
// dialogs by; the kept
// messages are in order of arrival, and belong to dialog started_ - 1 only while they are being
// handed to its copy, else to dialogs numbered started_ or above; the follower, when there is
// one, follows dialog started_ - 1.
#include "core/component.h"
#include "platform/message_queue.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

// A copy of a mirrored dialog: takes the host's messages of its dialog, in order, through the same
// checked entries its own bus handlers would use.
class HostMirror {
public:
    // The window message a copy posts itself at its initialisation, to follow once it runs.
    static constexpr UINT kFollowMessage = WM_APP + 0x4D;

    virtual ~HostMirror() = default;
    virtual void FollowHost(BusMessage event, ContainerBase* payload) = 0;

protected:
    // The copy's window runs (its kFollowMessage): it follows its dialog through the backlog the
    // copy finds from `self`, once.
    void FollowBacklog(const Component& self);
    // The copy closes: it takes nothing more. A copy closed before it followed (given up, or
    // closed by its player at once) still passes its dialog by, so that the host's messages of
    // that dialog are dropped and never reach the copy of the next one.
    void LeaveBacklog(const Component& self);

private:
    bool followed_ = false;
    bool left_ = false;
};

class DialogEventBacklog : public Component {
public:
    DialogEventBacklog();
    ~DialogEventBacklog() override;

    void Connect() override;

    // The backlog on the component's bus or on a bus outside it; null when there is none (one
    // machine, or the host).
    static DialogEventBacklog* Of(const Component& component);

    // The copy, its window up, follows the next dialog of the host's; what was kept for it is
    // handed over now.
    void Follow(HostMirror& copy);
    // The copy has gone: nothing more is handed to it.
    void Unfollow(const HostMirror& copy);
    // A copy closed before it followed: its dialog, the next of the host's, is passed by, and what
    // came or comes of it is dropped.
    void PassBy();

    // A message of the host's as it arrives (the bus handler's work).
    void Arrived(BusMessage event, ContainerBase* payload);

    // What tests look at.
    std::size_t KeptCount() const { return kept_.size(); }
    std::size_t DialogsEnded() const { return ends_; }

private:
    struct Kept {
        BusMessage event;
        std::unique_ptr<ContainerBase> payload;
        std::size_t dialog;
    };
    static ContainerBase* OnHostMessage(Component* c, BusMessage event, ContainerBase* payload);
    // Drops what was kept of the dialogs before `dialog` (their copies have come and gone).
    void DropBefore(std::size_t dialog);

    std::deque<Kept> kept_;
    std::size_t ends_ = 0;
    std::size_t started_ = 0;
    HostMirror* follower_ = nullptr;
    bool handingOver_ = false;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};
