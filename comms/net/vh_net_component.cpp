#include "comms/net/vh_net_component.h"

#include "comms/net/net_game_block.h"
#include "comms/net/vh_connect_net_dlg.h"
#include "comms/ui/chat_records.h"
#include "comms/ui/direct_play_io.h"
#include "comms/ui/net_chat.h"
#include "comms/ui/net_leaders_dlg.h"
#include "core/application.h"
#include "comms/ui/connection_event.h"
#include "core/assertion.h"
#include "core/events.h"
#include "game/app/dialogs/dialog_event.h"
#include "game/logic/direction.h"
#include "game/logic/game_record_streams.h"
#include "game/logic/game_records.h"
#include "game/logic/logical_command.h"
#include "platform/modal.h"
#include "platform/msgbox.h"
#include "ui/set_text_data.h"
#include "ui/windows/dialog.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "VHNET";
constexpr const char* kCommsError = "Communications Error";
constexpr const char* kClientLeft = "A client has left the game.  The game cannot continue from this point.";
constexpr const char* kLastClientLeft = "The last client has left the game.  The game cannot continue from this point.";
constexpr const char* kServerLeft = "The server has left the game.  The game cannot continue from this point.";

template <class T>
const TypeInfoBase* Type() {
    TypeInfo<T>::Register();
    static const TypeInfo<T> type;
    return &type;
}

// A payload type known by a second class name. The 32-bit lists are written as "List<long>" and
// "List<unsigned long>"; earlier builds wrote them as "List<int>" and "List<unsigned int>", and a
// frame from one of those must still find a type to rebuild its list by.
template <class T>
class AliasTypeInfo : public TypeInfo<T> {
public:
    explicit AliasTypeInfo(std::string name_) : name(std::move(name_)) {}
    std::uint16_t TypeId() const override { return RegisterMessage(name); }
    std::string TypeName() const override { return name; }

private:
    std::string name;
};

template <class T>
void RegisterAlias(const char* name) {
    if (LookUpTypeInfo(name)) return;
    auto* descriptor = new AliasTypeInfo<T>(name);
    if (!RegisterTypeInfo(descriptor)) delete descriptor;
}

} // namespace

const std::array<std::uint32_t, 4> VhNetComponent::kApplicationGuid = {0x5641524Eu, 0x484F4C44u, 0x18611865u, 0x0000BA77u};

const std::vector<RelayEntry>& VhNetComponent::RelayTable() {
    using W = RelayEntry::Way;
    static const std::vector<RelayEntry> table = {
        {"ScenarioChange", 0, Type<ScenarioInfoStruct>(), W::kHostToJoiner},
        {"DialogEvent", 0, Type<DialogEvent>(), W::kHostToJoiner},
        {nullptr, BEGIN_GAME, nullptr, W::kHostToJoiner},
        {"BeginDeploymentPhase", 0, nullptr, W::kHostToJoiner},
        {"ShowDeployments", 0, nullptr, W::kHostToJoiner},
        {"ReinitializeLeader", 0, Type<LeaderInfo>(), W::kHostToJoiner},
        {"FirstEliteInitiative", 0, Type<std::int16_t>(), W::kHostToJoiner},
        {"EliteInitiative", 0, Type<std::int16_t>(), W::kHostToJoiner},
        {"ActivateLeader", 0, Type<ActivateNextLeaderStruct>(), W::kHostToJoiner},
        {"ResumeActiveLeader", 0, Type<ActivateNextLeaderStruct>(), W::kHostToJoiner},
        {"BeginLeaderOrdersPhase", 0, nullptr, W::kHostToJoiner},
        {"BeginTurn", 0, Type<std::int16_t>(), W::kHostToJoiner},
        {"EndOfTurn", 0, Type<EndOfGameResults>(), W::kHostToJoiner},
        {"EndOfGame", 0, Type<EndOfGameResults>(), W::kHostToJoiner},
        {"GameEnded", 0, nullptr, W::kHostToJoiner},
        {"GameSynchronized", 0, nullptr, W::kHostToJoiner},
        {"ShowPage", 0, Type<std::int16_t>(), W::kHostToJoiner},
        {"ZoomOutForRout", 0, nullptr, W::kHostToJoiner},
        {"ZoomInAfterRout", 0, nullptr, W::kHostToJoiner},
        {"ChangeMainCaption", 0, Type<std::string>(), W::kHostToJoiner},
        {"LeaderResetOrdersGiven", 0, nullptr, W::kHostToJoiner},
        {"LeaderGaveOrder", 0, Type<std::int16_t>(), W::kHostToJoiner},
        {"GetLeaderOrdersLeft", 0, Type<std::int16_t>(), W::kHostToJoiner},

        {nullptr, END_GAME, nullptr, W::kJoinerToHost},
        {"CanAttemptMomentum", 0, Type<std::int16_t>(), W::kJoinerToHost},
        {"GetObjectiveHolder", 0, Type<std::int16_t>(), W::kJoinerToHost},
        {"SynchronizeGame", 0, Type<std::string>(), W::kJoinerToHost},
        {"DoSelectSubLeader", 0, Type<std::uint16_t>(), W::kJoinerToHost},
        {"GetGameResults", 0, nullptr, W::kJoinerToHost},

        {"ConnectionEvent", 0, Type<ConnectionEvent>(), W::kBothWays},
        {"LeaderActivated", 0, Type<std::string>(), W::kBothWays},
        {"LeaderResumed", 0, Type<std::string>(), W::kBothWays},
        {"Combat Center On Region", 0, nullptr, W::kBothWays},
        {"StartCombat", 0, nullptr, W::kBothWays},
        {"UnitCombat", 0, Type<LogicalCommandInfo>(), W::kBothWays},
        {"CombatResults", 0, Type<SingleCombatResult>(), W::kBothWays},
        {"CombatDone", 0, nullptr, W::kBothWays},
        {"UsedThisTurn", 0, Type<std::int16_t>(), W::kBothWays},
        {"UnitMovement", 0, Type<LogicalCommandInfo>(), W::kBothWays},
        {"UnitMovementDone", 0, Type<UnitLocationStruct>(), W::kBothWays},
        {"UnitRemoved", 0, Type<UnitLocationStruct>(), W::kBothWays},
        {"UnitInserted", 0, Type<UnitLocationStruct>(), W::kBothWays},
        {"LockLocation", 0, Type<UnitLocationStruct>(), W::kBothWays},
        {"UnlockLocation", 0, Type<UnitLocationStruct>(), W::kBothWays},
        {"ChangeFacing", 0, Type<ChangeFacingStruct>(), W::kBothWays},
        {"DoMissileFire", 0, Type<MissileFireStruct>(), W::kBothWays},
        {"ReplenishMissiles", 0, Type<ReplenishMissilesInfo>(), W::kBothWays},
        {"DoRestoreCohesion", 0, Type<RestoreCohesionInfo>(), W::kBothWays},
        {"DoLineColumn", 0, Type<LineColumnInfo>(), W::kBothWays},
        {"DoMountDismount", 0, Type<MountDismountInfo>(), W::kBothWays},
        {"DoLimberUnlimber", 0, Type<LimberUnlimberInfo>(), W::kBothWays},
        {"DoRout", 0, Type<RoutInfo>(), W::kBothWays},
        {"BeginElephantRampage", 0, nullptr, W::kBothWays},
        {"RampagingActions", 0, Type<List<RampageStruct>>(), W::kBothWays},
        {"DoRampagingActions", 0, Type<DoRampageStruct>(), W::kBothWays},
        {"TQHit", 0, Type<TQHitInfo>(), W::kBothWays},
        {"WoundedLeader", 0, Type<WoundedLeaderInfo>(), W::kBothWays},
        {"FinishedLeader", 0, Type<std::int16_t>(), W::kBothWays},
        {"EliminateUnit", 0, Type<std::int16_t>(), W::kBothWays},
        {"Undo", 0, Type<UndoStruct>(), W::kBothWays},
        {"PursuitOffMap", 0, Type<PursuitInfo>(), W::kBothWays},
        {"DoColumnLine", 0, Type<std::int16_t>(), W::kBothWays},
        {"AddCommentary", 0, Type<std::string>(), W::kBothWays},
        {"SetItemText", 0, Type<SetTextData>(), W::kBothWays},
        {"AddBattleArrow", 0, Type<BattleArrowStruct>(), W::kBothWays},
        {"RemoveBattleArrow", 0, Type<BattleArrowStruct>(), W::kBothWays},
        {"RemoveAllBattleArrows", 0, nullptr, W::kBothWays},
        // The chat window's lines; each peer shows only those meant for its own player.
        {"ChatMessage", 0, Type<ChatMsg>(), W::kBothWays},
    };
    return table;
}

void VhNetComponent::InstallRelay(SerialIO& connection, bool host) {
    for (const RelayEntry& e : RelayTable()) {
        const bool sends = e.way == RelayEntry::kBothWays || (e.way == RelayEntry::kHostToJoiner) == host;
        const bool takes = e.way == RelayEntry::kBothWays || (e.way == RelayEntry::kHostToJoiner) != host;
        const TypeInfoBase& type = e.type ? *e.type : *Type<std::int16_t>();
        if (sends) {
            if (e.name) connection.ForwardMessage(e.name, type);
            else connection.ForwardMessage(BusMessage(e.event), type);
        }
        if (takes) {
            if (e.name) connection.AcceptMessage(e.name, type);
            else connection.AcceptMessage(BusMessage(e.event), type);
        }
    }
}

VhNetComponent::VhNetComponent() : NetComponent(kApplicationGuid) {
    TypeInfo<List<std::int16_t>>::Register();
    TypeInfo<DIRECTION>::Register();
    TypeInfo<TURN_DIRECTION>::Register();
    TypeInfo<NATION>::Register();
    TypeInfo<MISSILETYPE>::Register();
    TypeInfo<COMBATTYPE>::Register();
    TypeInfo<MOVE_RESULT>::Register();
    TypeInfo<List<std::uint16_t>>::Register();
    TypeInfo<List<std::int32_t>>::Register();
    TypeInfo<List<std::uint32_t>>::Register();
    RegisterAlias<List<std::int32_t>>("List<int>");
    RegisterAlias<List<std::uint32_t>>("List<unsigned int>");
    TypeInfo<std::uint16_t>::Register();
    TypeInfo<std::uint32_t>::Register();
    RegisterDialogEventType();
    RelayTable();
}

VhNetComponent::~VhNetComponent() = default;

void VhNetComponent::Connect() {
    RegisterNamedHandler("SaveGame", OnSaveGame);
    RegisterNamedHandler("LoadNetworkGame", OnLoadNetworkGame);
    RegisterNamedHandler("ReinitializeLeader", OnReinitializeLeader);
    RegisterNamedHandler("ExitGame", OnExitGame);
    NetComponent::Connect();
}

std::uint16_t VhNetComponent::SetUpHostRelay(SerialIO& connection) {
    InstallRelay(connection, true);
    return 1;
}

std::uint16_t VhNetComponent::SetUpJoiningRelay(SerialIO& connection) {
    InstallRelay(connection, false);
    KeepHostChoices();
    VhConnectNetDlg lobby(0, playerName.c_str(), localPlayerId, static_cast<std::int32_t>(scenarioIndex), scenarioFile, 0);
    if (GetBus()) lobby.AttachToBus(GetBus());
    if (lobby.Execute("ConnectNetDlg", Dialog::kApplicationModal) != 1) {
        StopKeepingHostChoices();
        return 0;
    }
    TakeLobby(lobby, 0);
    return 1;
}

void VhNetComponent::KeepHostChoices() {
    hostChoices = std::make_unique<DialogEventBacklog>();
    if (GetBus()) hostChoices->AttachToBus(GetBus());
}

void VhNetComponent::StopKeepingHostChoices() { hostChoices.reset(); }

void VhNetComponent::TakeLobby(VhConnectNetDlg& lobby, std::int16_t host) {
    serverName = lobby.GetServerName();
    playerNames.clear();
    playerIds.clear();
    auto* session = connections.empty() ? nullptr : dynamic_cast<DirectPlayIO*>(connections.front());
    const List<std::string> names = lobby.GetPlayerNames();
    const List<std::uint32_t> ids = lobby.GetPlayerIds();
    // A player the transport turned away while the lobby closed (one who never answered) is not
    // one of the game's.
    auto* i = ids.Head();
    for (auto* n = names.Head(); n && i; n = n->next, i = i->next) {
        if (session && session->IsTurnedAway(i->value)) continue;
        playerNames.push_back(n->value);
        playerIds.push_back(static_cast<std::int32_t>(i->value));
    }
    // An index from the other machine that names none of the battles is a battle of the players'
    // own, as the application takes it: the saved game's network part says the same.
    const auto chosen = static_cast<std::uint32_t>(lobby.GetScenarioIndex());
    scenarioIndex = chosen <= NetGameBlock::kOwnScenario ? chosen : NetGameBlock::kOwnScenario;
    scenarioFile = lobby.GetScenarioFile();
    playerCount = static_cast<std::uint16_t>(playerNames.size());
    // Whoever reached the session without being a player of the lobby's list is not one of the
    // game's: nothing of theirs is taken, nothing waits for them.
    if (session) {
        std::vector<std::uint32_t> admitted;
        for (std::int32_t playerId : playerIds) admitted.push_back(static_cast<std::uint32_t>(playerId));
        session->AdmitOnly(admitted);
    }
    if (scenarioChosen) scenarioChosen(static_cast<std::int32_t>(scenarioIndex), scenarioFile);
    Container<std::string> name(playerName);
    PostNamed("PlayerName", &name);
    Container<std::int16_t> server(host);
    PostNamed("IsServer", &server);
    UnregisterNamedHandler("ScenarioLoaded", OnScenarioLoadedEntry);
    RegisterNamedHandler("ScenarioLoaded", OnScenarioLoadedEntry);
    awaitingScenario = true;
    if (Application* app = GetApplication()) app->BeginWait();
    Container<ScenarioInfoStruct> load(lobby.GetScenarioInfo());
    PostNamed("LoadScenario", &load);
}

ContainerBase* VhNetComponent::OnServerReady(const std::string& text) {
    // Once only: a second "ServerReady" must not start a second set-up.
    UnregisterNamedHandler("ServerReady", OnServerReadyEntry);
    VhConnectNetDlg lobby(1, text.c_str(), localPlayerId, static_cast<std::int32_t>(scenarioIndex), scenarioFile,
                          playerCount);
    if (GetBus()) lobby.AttachToBus(GetBus());
    if (lobby.Execute("ConnectNetDlg", Dialog::kApplicationModal) != 1) return new Container<std::int16_t>(0);
    TakeLobby(lobby, 1);
    return new Container<std::int16_t>(1);
}

void VhNetComponent::OnScenarioLoaded(const TeamInfoStruct& teams) {
    if (Application* app = GetApplication()) app->EndWait();
    UnregisterNamedHandler("ScenarioLoaded", OnScenarioLoadedEntry);
    awaitingScenario = false;
    if (loadedGame && savedGameCheck && !savedGameCheck()) {
        // The other players are told by the closed connection, as when a player leaves the set-up.
        LeaveSetUp();
        return;
    }
    auto chat = std::make_unique<VhNetChat>(playerName.c_str(), teams.homeNation, teams.visitingNation);
    if (GetBus()) chat->AttachToBus(GetBus());
    for (std::size_t i = 0; i < playerNames.size(); ++i) {
        chat->SetPlayerName(static_cast<std::int16_t>(i), playerNames[i]);
        chat->SetPlayerLabel(static_cast<std::int16_t>(i), playerNames[i]);
        chat->SetPlayerColour(static_cast<std::int16_t>(i), -1);
    }
    chat->Execute("NetChat", Dialog::kModeless);
    VhNetChat* shownChat = chat.get();
    chatWindow = std::move(chat);
    // Which chat the game holds is told by comparing what it holds with this: the chat shown may
    // have gone with the game meanwhile, and a pointer to it is then never looked through.
    const Component* const shownComponent = chatWindow.get();
    // The chat is the players' talk about the set-up (a joining player, whose copy of the leader
    // choice only follows the host's, says there which leaders it wants): the set-up's own dialogs
    // leave it usable. A box raised over them holds it as every other window.
    auto chatBeside = std::make_unique<platform::StandBeside>(shownChat->GetHandle());
    setUpRunning = 1;
    List<std::string> names;
    for (const std::string& n : playerNames) names << n;
    std::unique_ptr<NetChooseLeadersDlg> choice;
    if (!loadedGame) {
        choice = std::make_unique<NetChooseLeadersDlg>(teams, names, isServer, playerName.c_str());
    } else {
        List<LeaderInfo> saved;
        for (const LeaderInfo& l : leaders) saved << l;
        choice = std::make_unique<NetChooseLeadersDlg>(teams, names, isServer, playerName.c_str(), saved);
    }
    if (GetBus()) choice->AttachToBus(GetBus());
    const std::int16_t chosen = choice->Execute("NetChooseLeaders", Dialog::kApplicationModal);
    // A player who dropped out during the choice ended the set-up; nothing more is asked.
    if (setUpRunning == 0) return;
    // This machine's player left the choice (Cancel, Escape, its close box, the program closed):
    // a game of the others without that player cannot go on. Going on alone would split the
    // game in two: a host with no leaders given on one machine, and on the other a copy of the
    // choice that waits for an OK the host never sends (and takes the next dialog's OK for it).
    if (chosen != 1) {
        LeaveSetUp();
        return;
    }
    if (!loadedGame) {
        delete PostNamedEventAndWait("LeaderControl");
        Container<std::int16_t> options(static_cast<std::int16_t>(isServer ? 1 : 0));
        // The options' dialog answers whether it ended with the chooser's OK; no answer at all
        // (nothing asked this machine anything) goes on.
        std::int16_t confirmed = 1;
        if (ContainerBase* answer = PostNamedAndWait("GameOptions", &options)) {
            ExtractData(answer, confirmed);
            delete answer;
        }
        chatBeside.reset();
        if (setUpRunning == 0) return; // a player dropped out meanwhile
        // Left there as in the leader choice: the others would play with options this machine
        // never took, or wait for its OK for ever.
        if (!confirmed) {
            LeaveSetUp();
            return;
        }
    } else {
        chatBeside.reset();
        Container<std::string> file(savedGameFile);
        delete PostNamedAndWait("LoadGame", &file);
    }
    // The host's mirrored dialogs are behind: nothing more of theirs is kept.
    StopKeepingHostChoices();
    leaders.clear();
    for (auto* l = choice->GetAssignments().Head(); l; l = l->next) leaders.push_back(l->value);
    Container<TeamInfoStruct> init(choice->GetTeamInfo());
    delete PostNamedAndWait("InitializeScenario", &init);
    choice.reset();
    if (setUpRunning == 0) return; // a player dropped out meanwhile
    setUpRunning = 0;
    gameRunning = 1;
    Container<std::int16_t> loaded(static_cast<std::int16_t>(loadedGame));
    // Each step waits on the bus, where the game may be closed ("CloseGame" clears gameRunning):
    // nothing more is then done for it, and above all it is not begun.
    delete PostNamedAndWait("OpenDisplayWindows", &loaded);
    if (!gameRunning) return;
    delete PostNamedEventAndWait("BlockSaveMenu");
    if (!gameRunning) return;
    delete PostNamedEventAndWait("BlockLeaderMenu");
    // The battle's Window > Show Chat tells the truth about the chat as it is now: it may have been
    // put away (Escape, its close box) during the leader choice, or be gone with the game.
    Container<BusMessage> chatItem{BusMessage(VhNetChat::kShowChatItem)};
    const bool chatRuns = chatWindow.get() == shownComponent && shownChat->IsRunning();
    delete PostAndWait(BusMessage(chatRuns ? ENABLE_MENU_ITEM : DISABLE_MENU_ITEM), &chatItem);
    const bool chatShown = chatRuns && chatWindow.get() == shownComponent && shownChat->IsShown();
    delete PostAndWait(BusMessage(chatShown ? CHECK_MENU_ITEM : UNCHECK_MENU_ITEM), &chatItem);
    if (isServer && gameRunning) Post(BusMessage(BEGIN_GAME), &loaded);
}

ContainerBase* VhNetComponent::OnScenarioLoadedEntry(Component* c, BusMessage, ContainerBase* p) {
    const TeamInfoStruct* teams = PayloadValue<TeamInfoStruct>(p);
    if (!teams) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    static_cast<VhNetComponent*>(c)->OnScenarioLoaded(*teams);
    return nullptr;
}

std::int16_t VhNetComponent::StartNetworkGame(std::int16_t offerCreate) {
    loadedGame = 0;
    scenarioIndex = 0xFFFFFFFFu;
    playerCount = 0;
    return NetComponent::StartNetworkGame(offerCreate);
}

std::int16_t VhNetComponent::CloseGame() {
    StopAwaitingScenario();
    StopKeepingHostChoices();
    setUpRunning = 0;
    gameRunning = 0;
    playerNames.clear();
    playerIds.clear();
    return NetComponent::CloseGame();
}

void VhNetComponent::SetSession(const std::string& server, const std::vector<std::string>& names,
                                const std::vector<std::int32_t>& ids, std::uint16_t isServer_) {
    serverName = server;
    playerNames = names;
    playerIds = ids;
    playerCount = static_cast<std::uint16_t>(names.size());
    isServer = isServer_;
    HearClosedConnections();
}

void VhNetComponent::EndGameWith(const char* text) {
    // A scenario still loading here belongs to the game that ends: its set-up is not begun.
    StopAwaitingScenario();
    // A battle under way is kept where it stands, so that it can be continued later. It is saved
    // before the box, which may stay up as long as nobody is at the machine.
    if (gameRunning) {
        gameRunning = 0;
        Container<std::string> why(std::string("A player left the game"));
        delete SendNamed("AutoSaveGame", &why);
    }
    // The others learn at once, not once the box is answered, whoever may be at this machine.
    LeaveSession();
    MessageBox(nullptr, text, kCommsError, MB_ICONINFORMATION);
    PostNamedEvent("GameEnded");
}

void VhNetComponent::LeaveSession() {
    // A machine that left hears no more of the others' leaving: its own link's closing, and the
    // others leaving at the same moment, would otherwise be read as news of a game that is over
    // here and raise a box before the game's close comes.
    // Every way it came to hear them is undone, and a closing already waiting on the bus's queue
    // (the other machine's leaving, heard just as this one's own took effect) goes with them.
    StopHearingClosedConnections();
    // Before "GameEnded" is posted: the host's relay would carry it to the other players, who
    // would take it for the game's own end and go back to their menus without a word, their
    // connection closed before the host's leaving reached them. With the connection closed first
    // nothing more goes out, and each of them is told by the closed connection.
    delete SendEvent(BusMessage(CLOSE_CONNECTION));
}

void VhNetComponent::LeaveSetUp() {
    setUpRunning = 0;
    // The host's choices still on their way belong to a set-up that is over.
    StopKeepingHostChoices();
    LeaveSession();
    PostNamedEvent("GameEnded");
}

void VhNetComponent::StopAwaitingScenario() {
    if (!awaitingScenario) return;
    awaitingScenario = false;
    UnregisterNamedHandler("ScenarioLoaded", OnScenarioLoadedEntry);
    if (Application* app = GetApplication()) app->EndWait();
}

std::int16_t VhNetComponent::OnConnectionClosed(const std::string&, std::int32_t connection) {
    if (setUpRunning == 1) {
        auto at = std::find(playerIds.begin(), playerIds.end(), connection);
        // Somebody who was never a player of this game (a stranger turned away) changes nothing.
        if (at == playerIds.end() || static_cast<std::size_t>(at - playerIds.begin()) >= playerNames.size()) return 0;
        // This machine's player has just left the set-up's dialog (its Escape, Cancel or close
        // ended it), and the set-up has yet to see that answer: the other's leaving that comes in
        // meanwhile is not news to this machine, which leaves the session as soon as the set-up
        // sees it (and hears no more closed connections from then on).
        if (const Dialog* ended = Dialog::EndedBeforeItsCaller(); ended && ended->GetResult() != 1) return 0;
        // Marked first: the set-up that waits in its dialogs learns at once that it must stop.
        setUpRunning = 0;
        const bool serverLeft = isServer == 0 && at != playerIds.end() &&
                                static_cast<std::size_t>(at - playerIds.begin()) < playerNames.size() &&
                                playerNames[static_cast<std::size_t>(at - playerIds.begin())] == serverName;
        EndGameWith(serverLeft ? kServerLeft : kClientLeft);
        return 0;
    }
    // A connection of no listed player (the game's own, closed a second time) changes nothing.
    auto at = std::find(playerIds.begin(), playerIds.end(), connection);
    if (at == playerIds.end() || static_cast<std::size_t>(at - playerIds.begin()) >= playerNames.size()) return 0;
    const std::size_t i = static_cast<std::size_t>(at - playerIds.begin());
    const std::string name = playerNames[i];
    const std::uint16_t playersOfTheBattle = playerCount;
    playerIds.erase(at);
    playerNames.erase(playerNames.begin() + static_cast<std::ptrdiff_t>(i));
    if (playerCount > 0) --playerCount;
    // The battle that ends here is kept as its players fought it: its saved game waits for all
    // of them when it is continued, the one who left included.
    const auto endWith = [&](const char* text) {
        const std::uint16_t left = playerCount;
        playerCount = playersOfTheBattle;
        EndGameWith(text);
        playerCount = left;
    };
    if (isServer == 0) {
        if (name == serverName) {
            endWith(kServerLeft);
            return 0;
        }
    } else if (playerCount < 2) {
        endWith(kLastClientLeft);
        return 0;
    }
    Container<std::string> payload(name);
    PostNamed("PlayerDeleted", &payload);
    return 0;
}

void VhNetComponent::ReinitializeLeader(const LeaderInfo& info) {
    auto at = std::find_if(leaders.begin(), leaders.end(), [&](const LeaderInfo& l) { return l.second == info.second; });
    if (at != leaders.end()) leaders.erase(at);
    leaders.emplace_back(info.first, info.second);
}

std::int16_t VhNetComponent::SaveNetworkGame(const std::string& fileName) {
    saveFailure.clear();
    if (connections.empty()) return 0;
    // The block is made for a session of the session transport, which carries its own identity
    // at its end; a socket game's save gets no block and the file stays as the application wrote it.
    auto* session = dynamic_cast<DirectPlayIO*>(connections.front());
    if (!session) return 0;
    NetGameBlock block;
    block.scenarioIndex = scenarioIndex;
    block.scenarioFile = scenarioFile;
    block.playerCount = playerCount;
    block.connectionName = session->Name();
    block.leaders = leaders;
    session->Save(block.transportData);
    std::string why;
    if (!AppendNetGameBlock(fileName, block, &why))
        saveFailure = why.empty() ? "The network part of the saved game could not be written." : why;
    return 0;
}

std::int16_t VhNetComponent::LoadNetworkGame(const std::string& fileName) {
    loadedGame = 1;
    savedGameFile = fileName;
    NetGameBlock block;
    std::string why;
    const bool read = ReadNetGameBlock(fileName, block, &why);
    scenarioIndex = block.scenarioIndex;
    scenarioFile = block.scenarioFile;
    playerCount = block.playerCount;
    for (LeaderInfo& l : block.leaders) leaders.push_back(std::move(l));
    if (!read) {
        // A damaged block, or none, is refused before any session is touched, and told as what it is.
        MessageBox(nullptr, ("The saved network game " + fileName + " cannot be opened. " + why).c_str(), kCommsError,
                   MB_ICONINFORMATION);
        PostNamedEvent("ShowMainDlg");
        return 0;
    }
    auto* session = new DirectPlayIO(applicationGuid, block.connectionName.c_str(), 1);
    AddConnection(session);
    bool ok = session->Load(block.transportData) == 1;
    if (ok) {
        playerName = session->Name();
        localPlayerId = session->LocalPlayerId();
        if (session->IsHost()) {
            isServer = 1;
            session->ForwardMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
            ok = SetUpHostRelay(*session) != 0;
            if (ok) {
                ContainerBase* started = OnServerReady(block.connectionName);
                std::int16_t yes = 0;
                if (started) ExtractData(started, yes);
                delete started;
                ok = yes != 0;
            }
        } else {
            isServer = 0;
            session->AcceptMessage("ConnectionEvent", TypeInfo<ConnectionEvent>());
            ok = SetUpJoiningRelay(*session) != 0;
        }
    }
    if (!ok) {
        Abandon(session);
        return 0;
    }
    HearClosedConnections();
    session->SetClosedToNewPlayers(1);
    return 0;
}

ContainerBase* VhNetComponent::OnSaveGame(Component* c, BusMessage, ContainerBase* p) {
    std::string file;
    if (!ExtractData(p, file)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    auto* self = static_cast<VhNetComponent*>(c);
    self->SaveNetworkGame(file);
    if (!self->saveFailure.empty()) return new Container<std::string>(self->saveFailure);
    return nullptr;
}

ContainerBase* VhNetComponent::OnLoadNetworkGame(Component* c, BusMessage, ContainerBase* p) {
    std::string file;
    if (!ExtractData(p, file)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    static_cast<VhNetComponent*>(c)->LoadNetworkGame(file);
    return nullptr;
}

ContainerBase* VhNetComponent::OnReinitializeLeader(Component* c, BusMessage, ContainerBase* p) {
    LeaderInfo info;
    if (!ExtractData(p, info)) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    static_cast<VhNetComponent*>(c)->ReinitializeLeader(info);
    return nullptr;
}

ContainerBase* VhNetComponent::OnExitGame(Component* c, BusMessage, ContainerBase*) {
    static_cast<VhNetComponent*>(c)->CloseGame();
    return nullptr;
}
