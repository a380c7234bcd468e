/*
 * Listens on a TCP port and owns one WinSocketIO for each client it accepts. StartServer sets up
 * the listening socket, after which accept notifications arrive at WindowProc, which builds the
 * client, gives it the server's message lists and puts it on the server's bus. A client that
 * closes is noticed through CONNECTION_CLOSED; the handler only posts sweepMessage, and the client
 * is deleted when that message is dispatched. The clients vector holds the owning pointers.
 */
#include "comms/win_socket_server.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kSource = "WINSERVE";
}

// The port goes to listenPort, not to the base's port, which is the one Open connects to.
// RegisterWindowMessage gives numbers from 0xC000 up, so the sweep cannot be mistaken for WM_USER.
WinSocketServer::WinSocketServer(std::uint16_t port_, std::int16_t framedMode_, const char* connectionName_,
                                 std::int32_t connectionValue_, const char* componentName)
    : WinSocketIO(NoAddress{}, framedMode_, connectionName_, connectionValue_,
                  componentName && *componentName ? componentName : "Unnamed WinSocketServer"),
      listenPort(port_), sweepMessage(RegisterWindowMessage("WinSocketServer Sweep")) {}

WinSocketServer::~WinSocketServer() {
    // Its own closing, reported from the base's destructor, is not a client's.
    if (bus) UnregisterHandler(CONNECTION_CLOSED, OnConnectionClosed);
    // Detached first, so that the clients' closing notices do not come back through the
    // server's own handlers while it is half destroyed.
    std::vector<WinSocketIO*> leaving;
    leaving.swap(clients);
    for (WinSocketIO* client : leaving) delete client;
}

void WinSocketServer::Attach() {
    RegisterNamedHandler("StartServer", OnStartServer);
    RegisterHandler(CONNECTION_CLOSED, OnConnectionClosed);
}

// The notice's sender is not examined: the sweep finds closed clients by their own state, and one
// that finds none does nothing. Close clears connected before it posts, so the sweep sees the
// client as closed.
ContainerBase* WinSocketServer::OnConnectionClosed(Component* c, BusMessage, ContainerBase*) {
    WinSocketServer* self;
    // Not here: the closed client may still be on the stack of this very delivery.
    if (BusReceiver(c, self, kSource, __LINE__)) PostMessage(self->GetWindow(), self->sweepMessage, 0, 0);
    return nullptr;
}

// Closed clients leave the list before they are deleted, so the list holds no dead pointer while a
// destructor runs. With A open, B closed and C open, B is deleted and A, C remain in order.
void WinSocketServer::ForgetClosedClients() {
    std::vector<WinSocketIO*> closed;
    for (auto it = clients.begin(); it != clients.end();) {
        if ((*it)->IsConnected()) {
            ++it;
        } else {
            closed.push_back(*it);
            it = clients.erase(it);
        }
    }
    for (WinSocketIO* client : closed) delete client;
}

ContainerBase* WinSocketServer::OnStartServer(Component* c, BusMessage, ContainerBase*) {
    WinSocketServer* self;
    if (BusReceiver(c, self, kSource, __LINE__)) self->StartServer();
    return nullptr;
}

void WinSocketServer::StartServer() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        ShowNetworkError("Could not start Winsock.dll!");
        return;
    }
    char hostName[64];
    // An int length, as the sockets interface takes it: a size_t one would pick the C library's
    // gethostname, which leaves the last socket error as it was.
    if (gethostname(hostName, static_cast<int>(sizeof hostName)) != 0) {
        if (WSAGetLastError() == WSANO_DATA) {
            std::strcpy(hostName, "<Cannot resolve hostname>");
        } else {
            ShowNetworkError("Could not resolve local IP address. Network not found.");
            return;
        }
    }
    readyText = connectionName + " ready on " + hostName + " at port " + std::to_string(listenPort) + " using " +
                data.szDescription + ".";
    socketHandle = socket(AF_INET, SOCK_STREAM, 0);
    if (socketHandle == INVALID_SOCKET) {
        ShowNetworkError("Could not create IP socket for server.");
        return;
    }
    // Close acts only while this is set, so from here on it releases the listening socket.
    connected = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(listenPort);
    local.sin_addr.s_addr = INADDR_ANY;
    if (bind(socketHandle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ShowNetworkError("Could not start server.");
        return;
    }
    // Requested before listen, so that notification is in place by the time the first client can
    // connect.
    if (WSAAsyncSelect(socketHandle, GetWindow(), WM_USER, FD_ACCEPT) != 0) {
        ShowNetworkError("Notification failed, could not start server.");
        return;
    }
    if (listen(socketHandle, 5) != 0) {
        ShowNetworkError("Server failed to listen, could not start server");
        return;
    }
    Container<std::string> ready(readyText);
    PostNamed("ServerReady", &ready);
}

// Asks the socket instead of returning listenPort, because with listenPort 0 the system picks a
// free port at bind. The result is 0 while there is no bound socket.
std::uint16_t WinSocketServer::BoundPort() const {
    sockaddr_in local{};
    int n = sizeof local;
    if (socketHandle == INVALID_SOCKET || getsockname(socketHandle, reinterpret_cast<sockaddr*>(&local), &n) != 0)
        return 0;
    return ntohs(local.sin_port);
}

LRESULT WinSocketServer::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == sweepMessage) {
        ForgetClosedClients();
        return 0;
    }
    if (message != WM_USER) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (static_cast<SOCKET>(wParam) != socketHandle || WSAGETSELECTEVENT(lParam) != FD_ACCEPT) return 0;
    if (WSAGETSELECTERROR(lParam) != 0) {
        ShowNetworkError("Error detected on server.");
        return 0;
    }
    SOCKET incoming = accept(socketHandle, nullptr, nullptr);
    if (incoming == INVALID_SOCKET) {
        ShowNetworkError("Server is refusing connections. An incoming connection was denied.");
        return 0;
    }
    // Clients closed but not yet swept away do not count: their sockets are gone already.
    const auto live = std::count_if(clients.begin(), clients.end(), [](WinSocketIO* c) { return c->IsConnected(); });
    if (static_cast<std::size_t>(live) >= kMaxClients) {
        // The connection is accepted first and then closed, because accept is what re-arms
        // FD_ACCEPT; left waiting, it would hold back the notices for later clients.
        closesocket(incoming);
        return 0;
    }
    // Numbers are not reused: for a server named "Main" with the counter at 3, this client is
    // "Main 3" and the next "Main 4". A refused connection takes no number.
    std::string name = connectionName + " " + std::to_string(nextClientNumber);
    ++nextClientNumber;
    // An accepted socket inherits the listening socket's notification settings; this constructor
    // replaces them with the client's own window and its read and close events.
    auto* client = new WinSocketIO(incoming, framedMode, name.c_str(), 0, nullptr);
    for (const MessageType& t : AcceptedList()) client->AddAcceptedMessage(t);
    for (const MessageType& t : ForwardedList()) client->AddForwardedMessage(t);
    clients.push_back(client);
    if (bus) client->AttachToBus(bus);
    return 0;
}
