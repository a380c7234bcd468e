#pragma once
// What the user-interface thread may sleep on for the watched sockets while it waits on the
// display (platform/idle.h): each socket with the events that would bring a notification now. A
// socket whose notification was posted and not yet answered is left out (it stays ready until
// answered and would end every wait at once); `pollOnly` when some watched socket cannot be
// waited for so and has to be looked at every few milliseconds.
#include <poll.h>

#include <vector>

namespace platform {

struct SocketWaits {
    std::vector<pollfd> fds;
    bool pollOnly = false;
};

// Fills `waits` in; installed by the socket layer with its poller (platform/socket.h).
using SocketWaitFiller = void (*)(SocketWaits* waits);
void SetSocketWaitFiller(SocketWaitFiller filler);
// The socket layer's filler (platform/socket.cpp).
void FillSocketWaits(SocketWaits* waits);

} // namespace platform
