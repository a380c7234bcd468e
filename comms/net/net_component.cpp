/*
 * Starts and ends network games and owns the connections they use. Named events reach static
 * handlers, which check any payload they need and call the matching method. The start methods ask
 * the player in a dialog, build a connection, list the messages it forwards or accepts and attach
 * it to the bus. StartClient and StartNetworkGame also open it, while StartServer posts an event
 * and goes on in OnServerReady when the answer comes. Connections stay in one list until
 * CloseGame, Abandon, a failed open or the destructor deletes them.
 */
#include "comms/net/net_component.h"

#include "comms/ui/connection_event.h"
#include "comms/ui/direct_play_io.h"
#include "comms/ui/information_dlg.h"
#include "comms/ui/net_dialogs.h"
#include "comms/win_socket_io.h"
#include "comms/win_socket_server.h"
#include "core/application.h"
#include "core/assertion.h"
#include "core/type_info.h"
#include "platform/msgbox.h"

#include <algorithm>

namespace {
constexpr const char* kSource = "NETCMPT";
} // namespace

NetComponent::NetComponent(const std::array<std::uint32_t, 4>& guid)
    : Component("Testing Component"), applicationGuid(guid) {
    // Registered before any connection exists, because frames look up payload types in the
    // registry when they are written and read.
    RegisterConnectionEventType();
    TypeInfo<std::string>::Register();
}

NetComponent::~NetComponent() {
    // The list holds plain owning pointers, so clearing it alone would free nothing.
    for (SerialIO* c : connections) delete c;
    connections.clear();
    chatWindow.reset();
}

void NetComponent::Connect() {
    RegisterNamedHandler("StartGameClient", OnStartGameClient);
    RegisterNamedHandler("StartGameServer", OnStartGameServer);
    RegisterNamedHandler("StartNetworkGame", OnStartNetworkGame);
    RegisterNamedHandler("CloseGame", OnCloseGame);
}

void NetComponent::AddConnection(SerialIO* connection) {
    connections.push_back(connection);
    // Without a bus the connection is only stored; nothing here attaches it later.
    if (GetBus()) connection->AttachToBus(GetBus());
}

ContainerBase* NetComponent::OnServerReady(const std::string& text) {
    MessageBox(nullptr, text.c_str(), "Server", MB_ICONINFORMATION);
    // Taken off once heard; StartServer registers it again for the next server.
    UnregisterNamedHandler("ServerReady", OnServerReadyEntry);
    ConnectNetDlg dlg(1, playerName.c_str(), localPlayerId);
    if (GetBus()) dlg.AttachToBus(GetBus());
    dlg.Execute("ConnectNetDlg", Dialog::kApplicationModal);
    return nullptr;
}

std::int16_t NetComponent::StartServer() {
    StartNetDlg dlg;
    // Any result but 1 leaves before a connection has been made, so there is nothing to undo.
    if (dlg.Execute("StartServer", Dialog::kModal) != 1) return 0;
    playerName = dlg.GetName();
    if (dlg.GetPort() < 0 || dlg.GetPort() > 0xFFFF) {
        // A port the socket layer would silently cut to 16 bits is refused instead.
        MessageBox(nullptr, "The port must be a number from 0 to 65535.", "Server", MB_ICONINFORMATION);
        return 0;
    }
    auto* server = new WinSocketServer(static_cast<std::uint16_t>(dlg.GetPort()), 1, playerName.c_str());
    server->ForwardMessage("ScenarioChange", TypeInfo<std::string>());
    connections.push_back(server);
    if (GetBus()) server->AttachToBus(GetBus());
    server->ForwardMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
    SetUpHostRelay(*server);
    // Registered before the post below, so the answer cannot arrive while nobody listens.
    RegisterNamedHandler("ServerReady", OnServerReadyEntry);
    PostNamedEvent("StartServer");
    return 0;
}

std::int16_t NetComponent::StartClient() {
    StartNetDlg dlg;
    if (dlg.Execute("StartClient", Dialog::kModal) != 1) return 0;
    MessageBox(nullptr, dlg.GetServerName().c_str(), dlg.GetName().c_str(), MB_ICONINFORMATION);
    // Same limit as in StartServer: without it, 65537 would reach the socket as port 1.
    if (dlg.GetPort() < 0 || dlg.GetPort() > 0xFFFF) {
        MessageBox(nullptr, "The port must be a number from 0 to 65535.", dlg.GetName().c_str(), MB_ICONINFORMATION);
        return 0;
    }
    auto* client = new WinSocketIO(static_cast<std::uint16_t>(dlg.GetPort()), dlg.GetServerName(), 1,
                                   dlg.GetName().c_str());
    connections.push_back(client);
    // The counterpart of StartServer's forward list: the client must accept the same two names
    // with the same payload types.
    client->AcceptMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
    client->AcceptMessage("ScenarioChange", TypeInfo<std::string>());
    if (GetBus()) client->AttachToBus(GetBus());
    // Nothing else ever opens the joining connection: without this the player would wait for a
    // host that is never reached. A failed open has shown its own box; the connection goes.
    // It opens before the joining set-up, whose lobby talks to the host over it.
    if (client->Open() != 1) {
        // Taken out of the list before the delete, so neither CloseGame nor the destructor deletes
        // it a second time.
        connections.erase(std::find(connections.begin(), connections.end(), client));
        delete client;
        return 0;
    }
    // From here on the connection is open, so a failed set-up goes through Abandon, which closes
    // it over the bus and brings back the main dialog.
    if (!SetUpJoiningRelay(*client)) Abandon(client);
    return 0;
}

std::int16_t NetComponent::StartNetworkGame(std::int16_t offerCreate) {
    GetStringDialog name("Enter Your Name", "Your Name:", "");
    if (name.Execute("GetString", Dialog::kApplicationModal) != 1) {
        // A cancelled name still has to bring back the main dialog, as Abandon does for the later
        // failures.
        PostNamedEvent("ShowMainDlg");
        return 0;
    }
    auto* session = new DirectPlayIO(applicationGuid, name.GetResult().c_str(), static_cast<std::uint16_t>(offerCreate));
    session->ForwardMessage("ScenarioChange", TypeInfo<std::string>());
    AddConnection(session);
    if (session->Open() != 1) {
        Abandon(session);
        return 0;
    }
    // Taken from the session only after it has opened. On the host's path OnServerReady hands both
    // values to its dialog, so they must be set before that call.
    playerName = session->Name();
    localPlayerId = session->LocalPlayerId();
    // The session decides the role after opening, not the offerCreate argument. A joining player
    // accepts connection events and the host forwards them; both forward scenario changes, as set
    // above.
    if (!session->IsHost()) {
        isServer = 0;
        session->AcceptMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
        session->AcceptMessage("ScenarioChange", TypeInfo<std::string>());
        if (!SetUpJoiningRelay(*session)) {
            Abandon(session);
            return 0;
        }
    } else {
        isServer = 1;
        session->ForwardMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
        if (!SetUpHostRelay(*session)) {
            Abandon(session);
            return 0;
        }
        ContainerBase* started = OnServerReady(name.GetResult());
        std::int16_t ok = 0;
        if (started) ExtractData(started, ok);
        delete started;
        if (!ok) {
            Abandon(session);
            return 0;
        }
    }
    // Reached by both roles, and only after set-up has succeeded; the failing paths return without
    // adding this handler.
    HearClosedConnections();
    session->SetClosedToNewPlayers(1);
    return 0;
}

void NetComponent::HearClosedConnections() {
    // The check keeps a single registration when several games are started in a row.
    if (!IsHandlerRegistered(CONNECTION_CLOSED, OnConnectionClosedEntry))
        RegisterHandler(CONNECTION_CLOSED, OnConnectionClosedEntry);
}

void NetComponent::StopHearingClosedConnections() {
    // Loops until no registration is left, so the component is deaf to the event even if it was
    // added more than once.
    while (IsHandlerRegistered(CONNECTION_CLOSED, OnConnectionClosedEntry))
        UnregisterHandler(CONNECTION_CLOSED, OnConnectionClosedEntry);
    // A post takes its receivers when it is made: one made before this is still delivered from
    // the queue unless it is taken out of it.
    if (Application* app = GetApplication())
        app->ForgetTasksTo(this, BusMessage(CONNECTION_CLOSED), [](const ContainerBase*) { return true; });
}

void NetComponent::Abandon(SerialIO* connection) {
    // The waiting form lets the receivers deal with the close while the connection still exists;
    // it is deleted just below. The caller must not use its pointer after this method.
    PostEventAndWait(CLOSE_CONNECTION);
    auto at = std::find(connections.begin(), connections.end(), connection);
    if (at != connections.end()) connections.erase(at);
    delete connection;
    PostNamedEvent("ShowMainDlg");
}

std::int16_t NetComponent::CloseGame() {
    // Comes before the deletes, so a closing notice they give rise to does not come back to this
    // component.
    StopHearingClosedConnections();
    std::vector<SerialIO*> doomed;
    // The member list is emptied first, so code reached from a connection's destructor finds no
    // pointers that are being deleted.
    doomed.swap(connections);
    for (SerialIO* c : doomed) delete c;
    chatWindow.reset();
    return 0;
}

std::int16_t NetComponent::OnConnectionClosed(const std::string&, std::int32_t) { return 0; }

ContainerBase* NetComponent::OnStartGameClient(Component* c, BusMessage, ContainerBase*) {
    // The cast relies on Connect registering these handlers for this component alone, so the
    // receiver is a NetComponent.
    static_cast<NetComponent*>(c)->StartClient();
    return nullptr;
}

ContainerBase* NetComponent::OnStartGameServer(Component* c, BusMessage, ContainerBase*) {
    static_cast<NetComponent*>(c)->StartServer();
    return nullptr;
}

ContainerBase* NetComponent::OnStartNetworkGame(Component* c, BusMessage, ContainerBase* p) {
    std::int16_t flag = 0;
    // A payload that does not yield a 16-bit value is reported by the assertion and no game is
    // started; the flag's initial 0 is not used as a default.
    if (!ExtractData(p, flag)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    static_cast<NetComponent*>(c)->StartNetworkGame(flag);
    return nullptr;
}

ContainerBase* NetComponent::OnCloseGame(Component* c, BusMessage, ContainerBase*) {
    static_cast<NetComponent*>(c)->CloseGame();
    return nullptr;
}

ContainerBase* NetComponent::OnServerReadyEntry(Component* c, BusMessage, ContainerBase* p) {
    std::string text;
    // The event must carry a string. Anything else is reported, and the handler stays registered
    // because OnServerReady is not reached.
    if (!ExtractData(p, text)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    return static_cast<NetComponent*>(c)->OnServerReady(text);
}

ContainerBase* NetComponent::OnConnectionClosedEntry(Component* c, BusMessage, ContainerBase* p) {
    ConnectionInfo info;
    // Name and value are passed on only when the payload really is a ConnectionInfo.
    if (!ExtractData(p, info)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    static_cast<NetComponent*>(c)->OnConnectionClosed(info.name, info.value);
    return nullptr;
}
