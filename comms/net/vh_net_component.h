#pragma once
// VhNetComponent: the game's network play. It supplies the relay lists of the game's named
// messages (the joining peer's lists mirror the host's), the handling of a player who drops out,
// the leader list, and the network block of a saved game.
#include "comms/net/net_component.h"
#include "core/type_info.h"
#include "game/app/dialogs/dialog_event_backlog.h"
#include "game/logic/combat_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One message of the relay lists: which side sends it, and its payload type (null: none, which
// travels as the empty short payload).
struct RelayEntry {
    enum Way { kHostToJoiner, kJoinerToHost, kBothWays };
    const char* name; // null for a numbered event
    int event;
    const TypeInfoBase* type;
    Way way;
};

class VhNetComponent : public NetComponent {
public:
    static const std::array<std::uint32_t, 4> kApplicationGuid;

    VhNetComponent();
    ~VhNetComponent() override;

    void Connect() override;
    ContainerBase* OnServerReady(const std::string& text) override;
    std::int16_t StartNetworkGame(std::int16_t offerCreate) override;
    std::int16_t CloseGame() override;
    std::int16_t OnConnectionClosed(const std::string& name, std::int32_t id) override;
    std::uint16_t SetUpJoiningRelay(SerialIO& connection) override;
    std::uint16_t SetUpHostRelay(SerialIO& connection) override;
    virtual std::int16_t LoadNetworkGame(const std::string& fileName);
    // A block the file could not take is answered to "SaveGame" with the reason (saveFailure),
    // told once by the application that asked for the save, which then keeps the old file.
    virtual std::int16_t SaveNetworkGame(const std::string& fileName);
    // Both peers, once their own scenario is loaded: the chat window, the leader choice, the
    // display windows, and on the host the first turn.
    virtual void OnScenarioLoaded(const TeamInfoStruct& teams);

    // The game's messages that travel between the peers.
    static const std::vector<RelayEntry>& RelayTable();
    static void InstallRelay(SerialIO& connection, bool host);

    // Algorithms of the leader list: the leader changes hands and moves to the end.
    void ReinitializeLeader(const LeaderInfo& info);

    // Session state, for the application and the tests.
    void SetSession(const std::string& server, const std::vector<std::string>& names,
                    const std::vector<std::int32_t>& ids, std::uint16_t isServer_);
    void SetSetUpRunning(std::uint16_t v) { setUpRunning = v; }
    void SetGameRunning(std::uint16_t v) { gameRunning = v; }
    std::uint16_t SetUpRunning() const { return setUpRunning; }
    std::uint16_t PlayerCount() const { return playerCount; }
    const std::vector<std::string>& PlayerNames() const { return playerNames; }
    const std::vector<std::int32_t>& PlayerIds() const { return playerIds; }
    std::vector<LeaderInfo>& Leaders() { return leaders; }
    std::uint32_t ScenarioIndex() const { return scenarioIndex; }
    void SetScenario(std::uint32_t index, const std::string& file) { scenarioIndex = index; scenarioFile = file; }
    const std::string& ScenarioFile() const { return scenarioFile; }
    std::uint16_t LoadedGame() const { return loadedGame; }
    // Told the scenario index and file the lobby settled, before the scenario is loaded: the game
    // application names the battle's saved games and its overview picture after them.
    using ScenarioChosen = std::function<void(std::int32_t index, const std::string& file)>;
    void SetScenarioChosen(ScenarioChosen tell) { scenarioChosen = std::move(tell); }
    const std::string& SavedGameFile() const { return savedGameFile; }
    // Asked, once a saved game's scenario is loaded and before anything else of the set-up, whether
    // the saved game fits that battle whole; one that does not (the check told the player why) ends
    // the set-up with nothing of it read.
    using SavedGameCheck = std::function<bool()>;
    void SetSavedGameCheck(SavedGameCheck check) { savedGameCheck = std::move(check); }

private:
    static ContainerBase* OnSaveGame(Component* c, BusMessage e, ContainerBase* p);
    static ContainerBase* OnLoadNetworkGame(Component* c, BusMessage e, ContainerBase* p);
    static ContainerBase* OnReinitializeLeader(Component* c, BusMessage e, ContainerBase* p);
    static ContainerBase* OnExitGame(Component* c, BusMessage e, ContainerBase* p);
    void EndGameWith(const char* text);
    // Closes the game's connections, so that the other players learn that this one left.
    void LeaveSession();
    // This machine's player leaves the set-up: the session first, then the game's end here.
    void LeaveSetUp();
    // The scenario this machine was loading is no longer waited for: the game it was for ended.
    void StopAwaitingScenario();
    static ContainerBase* OnScenarioLoadedEntry(Component* c, BusMessage e, ContainerBase* p);

protected:
    // A joining machine's set-up: the host's choices in the mirrored dialogs (the leader choice,
    // the game options) are kept from here until their copies here take them, however early they
    // come. Ends with the set-up's dialogs, or the game.
    void KeepHostChoices();
    void StopKeepingHostChoices();
    // What the confirmed lobby settled; then this peer loads the scenario itself. A scenario
    // index past the battles is taken as a battle of the players' own, as the application takes it.
    void TakeLobby(class VhConnectNetDlg& lobby, std::int16_t host);

private:
    std::string serverName;
    std::vector<std::string> playerNames;
    std::vector<std::int32_t> playerIds;
    std::uint16_t playerCount = 0;
    std::uint32_t scenarioIndex = 0xFFFFFFFFu;
    std::string scenarioFile;
    std::uint16_t setUpRunning = 0;
    std::uint16_t gameRunning = 0; // from the end of the set-up until the game is closed
    std::uint16_t loadedGame = 0;
    bool awaitingScenario = false; // from the confirmed lobby until "ScenarioLoaded"
    std::vector<LeaderInfo> leaders;
    std::string savedGameFile;
    std::string saveFailure; // why the last save's block could not be written; empty when it was
    ScenarioChosen scenarioChosen;
    SavedGameCheck savedGameCheck;
    std::unique_ptr<DialogEventBacklog> hostChoices;  // a joining machine's, during the set-up
};
