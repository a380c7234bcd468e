#pragma once
// Two programs' network components in one process, each on a bus of its own, joined over loopback
// TCP by the set-up component's Winsock start: the host's server, the joiner's client, each
// started through its own start dialog; and the pumping their exchanges need.
#include "comms/net/vh_net_component.h"
#include "comms/win_socket_server.h"
#include "comms_support.h"
#include "core/bus.h"
#include "platform/dialog.h"
#include "platform/message_queue.h"
#include "tests/comms_ui/comms_ui_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace netgametest {

using commsuitest::NetDialogTest;

// The relay lists alone, without the lobbies of the set-up (tested with the set-up elsewhere):
// the host's set-up ends at once and the joining set-up installs the lists only.
struct RelayOnly : VhNetComponent {
    ContainerBase* OnServerReady(const std::string&) override {
        UnregisterNamedHandler("ServerReady", OnServerReadyEntry);
        return new Container<std::int16_t>(0);
    }
    std::uint16_t SetUpJoiningRelay(SerialIO& connection) override {
        InstallRelay(connection, false);
        return 1;
    }
};

class NetGame : public NetDialogTest {
protected:
    void SetUp() override {
        NetDialogTest::SetUp();
        hostBus = std::make_unique<Bus>("Host bus");
        joinBus = std::make_unique<Bus>("Join bus");
        host = std::make_unique<VhNetComponent>();
        joiner = std::make_unique<VhNetComponent>();
        host->AttachToBus(hostBus.get());
        joiner->AttachToBus(joinBus.get());
        hostRec.AttachToBus(hostBus.get());
        joinRec.AttachToBus(joinBus.get());
    }
    void TearDown() override {
        host.reset();
        joiner.reset();
        hostRec.DetachFromBus();
        joinRec.DetachFromBus();
        hostBus.reset();
        joinBus.reset();
        NetDialogTest::TearDown();
    }
    bool PumpUntil(const std::function<bool()>& done) { return ::PumpUntil(*app, done); }
    static void FillStart(const std::string& name, const std::string& server, const std::string& port) {
        platform::QueueDialogScript([=](HWND d) {
            SetDlgItemTextA(d, 101, name.c_str());
            if (!server.empty()) SetDlgItemTextA(d, 102, server.c_str());
            SetDlgItemTextA(d, 103, port.c_str());
            platform::ClickDlgItem(d, IDOK);
        });
    }
    // Host on a port the system chooses, then the joiner connects through its own start dialog.
    void StartBoth() {
        FillStart("Ada Marsh", "", "0");
        hostRec.PostNamedEvent("StartGameServer");
        ASSERT_TRUE(PumpUntil([&] { return host->Connections().size() == 1; }));
        server = dynamic_cast<WinSocketServer*>(host->Connections()[0]);
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return server->BoundPort() != 0; }));
        FillStart("Bea Thorn", "127.0.0.1", std::to_string(server->BoundPort()));
        joinRec.PostNamedEvent("StartGameClient");
        ASSERT_TRUE(PumpUntil([&] { return server->Clients().size() == 1 && joiner->Connections().size() == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return joiner->Connections()[0]->IsConnected() != 0; }));
    }
    void Settle() {
        for (int i = 0; i < 200; ++i) {
            if (!platform::PendingMessageCount()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app->PumpMessage();
        }
    }

    std::unique_ptr<Bus> hostBus, joinBus;
    std::unique_ptr<VhNetComponent> host, joiner;
    Recorder hostRec, joinRec;
    WinSocketServer* server = nullptr;
};

// Both machines live in this one process, and what one lobby waits for (the other's answer, which
// crosses the hub's threads) is no message of its own queue: a headless dialog would count the
// wait as idle and give up. A tick posted to the lobby while it stands keeps it waiting.
inline void KeepWaiting(HWND lobby) {
    static std::vector<HWND> waiting;
    waiting.push_back(lobby);
    SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](HWND d) { return !IsWindow(d); }),
                      waiting.end());
        if (waiting.empty()) KillTimer(nullptr, id);
        for (HWND d : waiting) PostMessage(d, WM_NULL, 0, 0);
    });
}

} // namespace netgametest
