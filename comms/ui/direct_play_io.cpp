#include "comms/ui/direct_play_io.h"

#include "comms/frame.h"
#include "comms/ui/chat_records.h"
#include "comms/ui/connection_event.h"
#include "comms/ui/information_dlg.h"
#include "core/application.h"
#include "core/container.h"
#include "platform/message_queue.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "platform/timer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <algorithm>

namespace {

std::string Text(int id) {
    char buffer[platform::kMaxStringLength + 1];
    LoadString(nullptr, static_cast<UINT>(id), buffer, sizeof buffer);
    return buffer;
}

void Show(const std::string& text) {
    if (Application* app = GetApplication()) app->ShowMessage(text.c_str(), Text(201).c_str(), MB_ICONINFORMATION);
}

constexpr int kProviderTitle = 202;
constexpr int kUnavailable = 203;
constexpr int kCreateNewGame = 204;
constexpr int kLocateRemoteGame = 205;
constexpr int kGameTitle = 207;
constexpr int kSessionNameCaption = 208;
constexpr int kSessionNameLabel = 209;
constexpr int kConnectGeneric = 216;
constexpr int kConnectOther = 217;
constexpr int kGameFull = 218;
constexpr int kConnectionLost = 219;
constexpr int kSessionInfoOther = 221;
constexpr int kNoGameFound = 226;
constexpr int kGameInProgress = 232;
constexpr int kRejectedByServer = 240;
constexpr int kSendGeneric = 237;
constexpr int kHostAddressLabel = 4000;
constexpr int kHostNotFound = 4001;
constexpr int kServiceNotListening = 4002;
constexpr int kSentTooMuch = 4003;

std::uint16_t SessionPort() {
    if (const char* text = std::getenv("VARNHOLD_SESSION_PORT")) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end && *end == '\0' && v > 0 && v <= 0xFFFF) return static_cast<std::uint16_t>(v);
    }
    return platform::kDefaultSessionPort;
}

void PutU16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

} // namespace

const platform::SessionGuid DirectPlayIO::kProviderIpx = {0x00, 0xC4, 0x5B, 0x68, 0x2C, 0x9D, 0xCF, 0x11,
                                                          0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3};
const platform::SessionGuid DirectPlayIO::kProviderTcpIp = {0xE0, 0x5E, 0xE9, 0x36, 0x77, 0x85, 0xCF, 0x11,
                                                            0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82};
const platform::SessionGuid DirectPlayIO::kProviderModem = {0x60, 0xA7, 0x7D, 0x44, 0x68, 0xCB, 0xCF, 0x11,
                                                            0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E};

platform::SessionGuid DirectPlayIO::ToGuid(const std::array<std::uint32_t, 4>& g) {
    platform::SessionGuid out{};
    for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>((g[i / 4] >> (8 * (i % 4))) & 0xFF);
    return out;
}

DirectPlayIO::DirectPlayIO(const std::array<std::uint32_t, 4>& applicationGuid, const char* playerName,
                           std::uint16_t offerCreate_)
    : WinSerialIO(1, playerName, 0, "DirectPlayIO"), offerCreate(offerCreate_), application(ToGuid(applicationGuid)),
      wakeMessage(RegisterWindowMessage("DPIO Quorren")) {}

DirectPlayIO::~DirectPlayIO() {
    if (connected) Close();
    session.reset();
}

void DirectPlayIO::ShowError(int stringId, std::uint32_t code) const {
    std::string text = Text(stringId);
    const std::size_t at = text.find("%lu");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(code & 0xFFFF));
    Show(text);
}

std::string DirectPlayIO::SavedSessionPassword(const platform::SessionGuid& id) {
    // The session's identity alone: each machine saved the number of players it was waiting for
    // at its own moment (a machine that saved after a player left counts one fewer), and every
    // player of the saved game must find it.
    return platform::SessionGuidText(id);
}

std::int16_t DirectPlayIO::Open() {
    if (session) Close();
    usePassword = 0;
    password.clear();
    for (;;) {
        // The connection type. This program's session service runs over TCP/IP only.
        List<enumeration> providers;
        providers.Append(enumeration("Internet TCP/IP Connection", nullptr));
        EnumDialog providerChoice(providers, Text(kProviderTitle).c_str(), 1);
        if (providerChoice.Execute("EnumDialog", Dialog::kModal) < 0) return 0;
        provider = kProviderTcpIp;
        for (;;) {
            List<enumeration> games;
            static int createTag, locateTag;
            if (offerCreate) games.Append(enumeration(Text(kCreateNewGame), &createTag));
            games.Append(enumeration(Text(kLocateRemoteGame), &locateTag));
            gameChoice = std::make_unique<EnumDialog>(games, Text(kGameTitle).c_str(), 1);
            const std::int16_t picked = gameChoice->Execute("EnumDialog", Dialog::kApplicationModal);
            const std::intptr_t data = gameChoice->GetSelectedData();
            gameChoice.reset();
            if (picked < 0 && data == -1) break; // back to the connection type
            host = data == reinterpret_cast<std::intptr_t>(&createTag) ? 1 : 0;
            if (host) {
                GetStringDialog name(Text(kSessionNameCaption).c_str(), Text(kSessionNameLabel).c_str(),
                                     (connectionName + "'s Game").c_str());
                if (name.Execute("GetString", Dialog::kModal) != 1) continue;
                sessionName = name.GetResult().substr(0, 255);
                if (OpenSession(true)) return StartNotifications();
                return 0;
            }
            if (!SearchSessions()) break;
            const std::int16_t r = OpenSession(false);
            if (r == 1) return StartNotifications();
            if (r < 0) break; // refused silently: back to the connection type
            return 0;
        }
    }
}

// 1 open, 0 failed with a message shown, -1 refused without one.
std::int16_t DirectPlayIO::OpenSession(bool create) {
    if (create) {
        std::string reason;
        const std::uint16_t port = SessionPort();
        const char* local = std::getenv("VARNHOLD_SESSION_LOOPBACK");
        platform::SessionHubLimits limits;
        limits.overflowReason = Text(kSentTooMuch);
        platform::SessionHub* hub = platform::SessionHub::Local(port, &reason, local && *local == '1', limits);
        if (!hub) {
            std::string text = Text(kServiceNotListening);
            const std::size_t at = text.find("%u");
            if (at != std::string::npos) text.replace(at, 2, std::to_string(port));
            Show(text + " " + reason);
            return 0;
        }
        session = std::make_unique<platform::SessionClient>();
        if (session->Connect("127.0.0.1:" + std::to_string(hub->Port())) != platform::kSessionOk) {
            session.reset();
            ShowError(kUnavailable);
            return 0;
        }
        platform::SessionDesc desc;
        desc.application = application;
        desc.name = sessionName;
        desc.password = usePassword ? password : std::string();
        desc.maxPlayers = 15;
        const platform::SessionResult r = session->Create(desc, hub->HostKey(), &instance);
        if (r != platform::kSessionOk) {
            session.reset();
            ShowError(kConnectOther, static_cast<std::uint32_t>(r));
            return 0;
        }
        return 1;
    }
    if (!session) return -1;
    const platform::SessionResult r = session->Join(application, instance, usePassword ? password : std::string());
    if (r == platform::kSessionOk) return 1;
    session.reset();
    if (r == platform::kSessionNoSessions || r == platform::kSessionNoConnection) return -1;
    ShowError(r == platform::kSessionGeneric ? kConnectGeneric : kConnectOther, static_cast<std::uint32_t>(r));
    return 0;
}

std::int16_t DirectPlayIO::SearchSessions() {
    // Where to look: the service's own question, as its address dialog would ask it.
    const char* last = std::getenv("VARNHOLD_SESSION_HOST");
    GetStringDialog where(Text(kLocateRemoteGame).c_str(), Text(kHostAddressLabel).c_str(),
                          last && *last ? last : "localhost");
    if (where.Execute("GetString", Dialog::kModal) != 1) return 0;
    const std::string address = where.GetResult();
    instance = platform::SessionGuid{};
    for (;;) {
        auto client = std::make_unique<platform::SessionClient>();
        const platform::SessionResult c = client->Connect(address, 3000);
        if (c == platform::kSessionHostNotFound) {
            std::string text = Text(kHostNotFound);
            const std::size_t at = text.find("%s");
            if (at != std::string::npos) text.replace(at, 2, address);
            Show(text);
            return 0;
        }
        std::vector<platform::SessionDesc> found;
        if (c == platform::kSessionOk &&
            client->EnumSessions(application, usePassword ? password : std::string(), &found, 3000) ==
                platform::kSessionOk &&
            !found.empty()) {
            // The first session found is the one joined.
            instance = found.front().instance;
            session = std::move(client);
            return 1;
        }
        InformationDlg again(Text(201).c_str(), Text(kNoGameFound).c_str(), 1);
        if (again.Execute("MessageBox", Dialog::kModal) == 0) {
            // Nothing found: the join that follows is refused and the player is taken back.
            return 1;
        }
    }
}

std::int16_t DirectPlayIO::StartNotifications() {
    if (!session) return 0;
    platform::SessionDesc desc;
    const platform::SessionResult d = session->GetSessionDesc(&desc);
    if (d != platform::kSessionOk) {
        ShowError(d == platform::kSessionNoConnection || d == platform::kSessionLost ? kConnectionLost
                                                                                       : kSessionInfoOther,
                  static_cast<std::uint32_t>(d));
        session.reset();
        return 0;
    }
    if (host) instance = desc.instance;
    haveKey = false;
    told = false;
    lost = false;
    HWND wakeWindow = GetWindow();
    const UINT message = wakeMessage;
    session->SetNotify([wakeWindow, message] { PostMessage(wakeWindow, message, 0, 0); });
    std::uint32_t playerId = 0;
    platform::SessionRoster roster;
    const platform::SessionResult p = session->CreatePlayer(connectionName, &playerId, 5000, &roster);
    if (p != platform::kSessionOk) {
        if (p == platform::kSessionCantAddPlayer) ShowError(kGameFull);
        else if (p == platform::kSessionNoConnection) ShowError(kConnectionLost);
        else ShowError(kConnectOther, static_cast<std::uint32_t>(p));
        session.reset();
        return 0;
    }
    connectionValue = static_cast<std::int32_t>(playerId);
    Remember(roster);
    // This side and the players it was told of (a newcomer learns the others once admitted).
    responsesAwaited = static_cast<std::uint16_t>(roster.players.size() + 1);
    hostPlayer = host ? playerId : roster.hostPlayer;
    MarkOpen();
    return 1;
}

void DirectPlayIO::Remember(const platform::SessionRoster& roster) {
    peers.clear();
    frameSenders.clear();
    frameSender = 0;
    for (std::size_t i = 0; i < roster.players.size(); ++i)
        peers[roster.players[i]].name = i < roster.names.size() ? roster.names[i] : std::string();
}

void DirectPlayIO::Welcome(std::uint32_t player) {
    if (!session) return;
    // The server's name, which the lobby tells every newcomer anyway: answering it changes nothing.
    Container<ConnectionEvent> welcome(ConnectionEvent(ConnectionEvent::kServerName, connectionName, 0));
    std::string frame;
    const std::uint32_t sequence = TakeFrameSequence();
    if (EncodeFrame(BusMessage(RegisterMessage("ConnectionEvent")).WithKind(KIND_POST_AND_WAIT), &welcome, sequence,
                    frame) != FrameStatus::kOk)
        return;
    peers[player].welcome = sequence;
    // To the newcomer alone: nothing of the session reaches it before it is admitted.
    for (std::size_t at = 0; at < frame.size(); at += kPiece) {
        std::string piece(4, '\0');
        piece.append(frame, at, kPiece);
        session->SendTo(player, piece.data(), piece.size());
    }
}

void DirectPlayIO::Admit(std::uint32_t player) {
    auto at = peers.find(player);
    if (at == peers.end() || at->second.standing != Standing::kPending) return;
    at->second.standing = Standing::kPlaying;
    ++responsesAwaited;
    if (host) {
        KillTimer(GetWindow(), player);
        // Before anything of the lobby is said to it: from now on the hub passes it the session.
        if (session) session->AdmitPlayer(player);
    }
    if (bus) {
        Container<ConnectionInfo> info(ConnectionInfo{at->second.name, static_cast<std::int32_t>(player)});
        Post(CONNECTION_OPENED, &info);
    }
}

void DirectPlayIO::Attach() {
    WinSerialIO::Attach();
    RegisterNamedHandler("ConnectionEvent", OnConnectionEvent);
}

ContainerBase* DirectPlayIO::OnConnectionEvent(Component* c, BusMessage, ContainerBase* p) {
    auto* self = dynamic_cast<DirectPlayIO*>(c);
    const ConnectionEvent* event = PayloadValue<ConnectionEvent>(p);
    // The host's rejection, its own Reject or the turning away of a late player alike: the
    // player is done with here, and the hub closes the link once the notice has gone to it.
    if (self && event && self->host && event->kind == ConnectionEvent::kRejected &&
        event->value != self->LocalPlayerId())
        self->TurnAway(event->value, event->text, event->text == Text(kRejectedByServer));
    return nullptr;
}

void DirectPlayIO::TurnAway(std::uint32_t player, const std::string& reason, bool keepOut) {
    if (player == LocalPlayerId()) return;
    auto at = peers.find(player);
    if (at == peers.end()) return;
    const Standing was = at->second.standing;
    if (was != Standing::kPlaying && was != Standing::kPending) return;
    at->second.standing = Standing::kTurnedAway;
    at->second.partial.clear();
    if (was == Standing::kPlaying && responsesAwaited > 0) --responsesAwaited;
    if (host) KillTimer(GetWindow(), player);
    // The hub tells the player why, then closes its link.
    if (host && session) session->RemovePlayer(player, reason.empty() ? Text(kConnectionLost) : reason, keepOut);
}

bool DirectPlayIO::IsTurnedAway(std::uint32_t player) const {
    auto at = peers.find(player);
    return at != peers.end() &&
           (at->second.standing == Standing::kTurnedAway || at->second.standing == Standing::kIgnored);
}

void DirectPlayIO::AdmitOnly(const std::vector<std::uint32_t>& players) {
    std::vector<std::uint32_t> out;
    for (const auto& [peerId, peer] : peers)
        if ((peer.standing == Standing::kPlaying || peer.standing == Standing::kPending) &&
            std::find(players.begin(), players.end(), peerId) == players.end())
            out.push_back(peerId);
    for (std::uint32_t peerId : out) TurnAway(peerId, Text(kGameInProgress));
}

void DirectPlayIO::SetClosedToNewPlayers(std::uint16_t v) {
    closedToNewPlayers = v;
    if (v && host && session) session->CloseSession();
}

void DirectPlayIO::TakePieces(std::uint32_t player, const std::string& bytes) {
    peers[player].partial += bytes;
    // Only whole frames of this player reach the reader, so that the pieces of two players
    // never mix there and each frame is known by the player who sent it. The player is looked
    // up again after every frame: handling it may have turned the player away or seen it leave.
    std::weak_ptr<bool> alive = Life();
    for (;;) {
        auto at = peers.find(player);
        if (at == peers.end()) return;
        const bool pending = at->second.standing == Standing::kPending;
        if (!pending && at->second.standing != Standing::kPlaying) return;
        std::string& partial = at->second.partial;
        const std::size_t start = partial.find(static_cast<char>(kFrameStart));
        if (start == std::string::npos) {
            partial.clear();
            return;
        }
        partial.erase(0, start);
        if (partial.size() < 3) return;
        const std::size_t length = static_cast<unsigned char>(partial[1]) |
                                   (static_cast<std::size_t>(static_cast<unsigned char>(partial[2])) << 8);
        if (length < static_cast<std::size_t>(kMinFrameLength) || length > static_cast<std::size_t>(kMaxFrameLength)) {
            partial.erase(0, 1);
            continue;
        }
        if (partial.size() < length) return;
        if (static_cast<unsigned char>(partial[length - 1]) != kFrameEnd) {
            partial.erase(0, 1);
            continue;
        }
        const std::string frame = partial.substr(0, length);
        partial.erase(0, length);
        if (pending) {
            // Of a newcomer the answer admits it, and it is kept by nobody: no request of this
            // side waits for it. What it said before is taken once it is a player, in order.
            DecodedFrame head;
            if (DecodeFrame(frame, head, false) == FrameStatus::kOk && head.event.Number() == MESSAGE_RESPONSE) {
                // The answer to this host's own welcome, and no other: a program of ours answers
                // the request it was sent; anything else is no player of ours.
                DecodedFrame whole;
                const MessageResponse* answer =
                    DecodeFrame(frame, whole) == FrameStatus::kOk ? PayloadValue<MessageResponse>(whole.payload.get())
                                                                  : nullptr;
                if (!host || !answer || answer->Sequence() != at->second.welcome) {
                    TurnAway(player, Text(kConnectionLost));
                    return;
                }
                std::vector<std::string> early;
                early.swap(at->second.early);
                at->second.earlyBytes = 0;
                Admit(player);
                if (alive.expired()) return;
                for (const std::string& said : early)
                    if (!TakeFrame(player, said) || alive.expired()) return;
            } else if (at->second.earlyBytes + frame.size() <= kMostEarlyBytes) {
                at->second.earlyBytes += frame.size();
                at->second.early.push_back(frame);
            }
            continue;
        }
        if (!TakeFrame(player, frame) || alive.expired()) return;
    }
}

bool DirectPlayIO::TakeFrame(std::uint32_t player, const std::string& frame) {
    std::weak_ptr<bool> alive = Life();
    auto at = peers.find(player);
    if (at == peers.end() || at->second.standing != Standing::kPlaying) return false;
    frameSenders.push_back(player);
    AppendReceived(frame.data(), static_cast<std::int32_t>(frame.size()));
    ReceiveFrames(frame.c_str());
    return !alive.expired();
}

void DirectPlayIO::FrameCut() {
    frameSender = 0;
    if (!frameSenders.empty()) {
        frameSender = frameSenders.front();
        frameSenders.pop_front();
    }
}

bool DirectPlayIO::Vouch(ContainerBase* payload) {
    auto at = peers.find(frameSender);
    if (at == peers.end() || at->second.standing != Standing::kPlaying) return false;
    const std::string& name = at->second.name;
    if (auto* line = PayloadValue<ChatMsg>(payload)) {
        line->sender = name;
        return true;
    }
    if (auto* event = PayloadValue<ConnectionEvent>(payload)) {
        if (event->kind == ConnectionEvent::kChat) {
            // "name: line": the name is the sender's, whatever the line claimed.
            const std::size_t colon = event->text.find(": ");
            event->text = name + ": " + (colon == std::string::npos ? event->text : event->text.substr(colon + 2));
            return true;
        }
        // Who is in the lobby, who is sent away, and when it closes: the host's word alone.
        if (frameSender != hostPlayer) return false;
        if (event->kind == ConnectionEvent::kRejected && event->value != LocalPlayerId())
            TurnAway(event->value, event->text);
        return true;
    }
    // Until the game has started, a player other than the host has nothing to say but chat:
    // whoever is in the lobby is not yet one of the game's players.
    return closedToNewPlayers || frameSender == hostPlayer;
}

void DirectPlayIO::AwaitAnswers(std::uint32_t sequence) {
    Answers& a = answers[sequence];
    a = Answers{};
    for (const auto& [peerId, peer] : peers)
        if (peerId != LocalPlayerId() && peer.standing == Standing::kPlaying) a.due.push_back(peerId);
}

void DirectPlayIO::ForgetAnswers(std::uint32_t sequence) { answers.erase(sequence); }

bool DirectPlayIO::CountAnswer(std::uint32_t sequence) {
    auto at = answers.find(sequence);
    if (at == answers.end()) return false; // another connection's request, or none
    auto& due = at->second.due;
    auto player = std::find(due.begin(), due.end(), frameSender);
    if (player == due.end()) return false;
    due.erase(player);
    ++at->second.counted;
    return true;
}

bool DirectPlayIO::AllAnswered(std::uint32_t sequence, int taken) const {
    auto at = answers.find(sequence);
    if (at == answers.end()) return true;
    // Every answer let through is taken first: the last one may carry the result.
    if (taken < at->second.counted) return false;
    for (std::uint32_t peerId : at->second.due) {
        auto peer = peers.find(peerId);
        if (peer != peers.end() && peer->second.standing == Standing::kPlaying) return false;
    }
    return true;
}

void DirectPlayIO::DamagedFrame() {
    // Only the link that brought it is closed: the players of the game go on.
    std::fprintf(stderr, "[comms] %s: a damaged frame from player %u; that player is turned away\n",
                 connectionName.c_str(), frameSender);
    if (frameSender != hostPlayer) TurnAway(frameSender, Text(kConnectionLost));
}

std::int16_t DirectPlayIO::Close() {
    // The reader thread is ended before the window it posts to can go.
    if (session) {
        session->SetNotify(nullptr);
        session->Close();
        session.reset();
        // The hub serves this program's game alone: with the game it stops listening.
        if (host) platform::SessionHub::StopLocalHub();
    }
    peers.clear();
    frameSenders.clear();
    // A request still waiting ends: nobody is left to answer it.
    for (auto& [sequence, a] : answers) a.due.clear();
    return 1;
}

LRESULT DirectPlayIO::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        // A newcomer's time to answer the welcome is up: one still silent is sent away.
        KillTimer(hwnd, wParam);
        const std::uint32_t player = static_cast<std::uint32_t>(wParam);
        auto at = peers.find(player);
        if (host && at != peers.end() && at->second.standing == Standing::kPending)
            TurnAway(player, Text(kConnectionLost));
        return 0;
    }
    if (message == wakeMessage) Receive();
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void DirectPlayIO::Receive() {
    std::weak_ptr<bool> alive = Life();
    while (session) {
        platform::SessionMessage m;
        if (session->Receive(&m) != platform::kSessionOk) return;
        switch (m.kind) {
        case platform::SessionMessageKind::kData: {
            if (m.bytes.size() < 4 || m.bytes.compare(0, 4, std::string(4, '\0')) != 0) break;
            // Nothing is taken from a player who is not in the game (a newcomer's answer aside).
            auto at = peers.find(m.player);
            if (at == peers.end() ||
                (at->second.standing != Standing::kPlaying && at->second.standing != Standing::kPending))
                break;
            TakePieces(m.player, m.bytes.substr(4));
            if (alive.expired()) return;
            break;
        }
        case platform::SessionMessageKind::kPlayerJoined:
            peers[m.player].name = m.name;
            if (closedToNewPlayers) {
                peers[m.player].standing = Standing::kIgnored;
                session->SetLocalPlayerData(m.player, "IGNORE");
                if (host) {
                    Container<ConnectionEvent> turnedAway(
                        ConnectionEvent(ConnectionEvent::kRejected, Text(kGameInProgress), m.player));
                    PostNamed("ConnectionEvent", &turnedAway);
                    session->RemovePlayer(m.player, Text(kGameInProgress));
                }
            } else if (host) {
                // Counted and listed once its program has answered; the host asks at once.
                peers[m.player].standing = Standing::kPending;
                Welcome(m.player);
                SetTimer(GetWindow(), m.player, static_cast<UINT>(welcomeLimitMs), nullptr);
            } else {
                // The hub tells a joining side only of players the host has admitted.
                peers[m.player].standing = Standing::kPending;
                Admit(m.player);
                if (alive.expired()) return;
            }
            break;
        case platform::SessionMessageKind::kRemoved:
            // The host sent this side away and says why: the lobby shows it and ends.
            if (!host) {
                lost = true;
                Tell(m.name);
                if (alive.expired()) return;
            }
            break;
        case platform::SessionMessageKind::kKey:
            if (m.bytes.size() == gameKey.size()) {
                std::memcpy(gameKey.data(), m.bytes.data(), gameKey.size());
                haveKey = true;
            }
            break;
        case platform::SessionMessageKind::kPlayerLeft: {
            auto at = peers.find(m.player);
            const Standing standing = at != peers.end() ? at->second.standing : Standing::kPlaying;
            if (at != peers.end()) peers.erase(at);
            // A newcomer gone before its time to answer ran out takes its timer with it: a crowd
            // of newcomers that come and go would leave thousands ticking, each looked over at
            // every turn of the message loop.
            if (host && standing == Standing::kPending) KillTimer(GetWindow(), m.player);
            if (m.localData == "IGNORE" || standing == Standing::kIgnored || standing == Standing::kPending) break;
            // A player turned away was no longer counted; the lists still learn that it left.
            if (standing == Standing::kPlaying && responsesAwaited > 0) --responsesAwaited;
            if (bus) {
                Container<ConnectionInfo> info(ConnectionInfo{"", static_cast<std::int32_t>(m.player)});
                Post(CONNECTION_CLOSED, &info);
            }
            break;
        }
        case platform::SessionMessageKind::kSessionLost:
            lost = true;
            // In the lobby nothing else would tell the player: the game's own loss of a player
            // is told by the game.
            if (!host && !closedToNewPlayers) Tell(Text(kConnectionLost));
            return;
        }
    }
}

void DirectPlayIO::Tell(const std::string& reason) {
    if (told || !bus) return;
    told = true;
    // As the host's rejection would: the lobby shows the reason and ends, back to the menu.
    Container<ConnectionEvent> event(ConnectionEvent(ConnectionEvent::kRejected, reason, LocalPlayerId()));
    PostNamed("ConnectionEvent", &event);
}

std::int16_t DirectPlayIO::SendBytes(const char* data, std::int32_t length, std::int16_t) {
    // A link the hub has closed: the player has been told already.
    if (!session || lost) return 0;
    if (host && responsesAwaited <= 1) return 0;
    return SendPieces(data, length);
}

std::int16_t DirectPlayIO::SendPieces(const char* data, std::int32_t length) {
    std::int16_t result = 0;
    for (std::int32_t at = 0; at < length && session; at += static_cast<std::int32_t>(kPiece)) {
        const std::size_t n = std::min<std::size_t>(kPiece, static_cast<std::size_t>(length - at));
        std::string piece(4, '\0');
        piece.append(data + at, n);
        const platform::SessionResult r = session->Send(piece.data(), piece.size());
        if (r == platform::kSessionOk) {
            result = 1;
        } else if (r == platform::kSessionNoConnection) {
            // The link is gone: its loss is told once, by the notice that follows it (the lobby's
            // box, or the game's own), not by every send that finds it gone.
            lost = true;
            return 0;
        } else if (result == 0) {
            ShowError(kSendGeneric);
        }
    }
    return result;
}

std::int16_t DirectPlayIO::Save(std::string& out) const {
    out.append(reinterpret_cast<const char*>(provider.data()), 16);
    // The game's key in the identity's place once the game has started: only its players hold
    // it, and the reopened session is found by it. A game saved before that, or a save written
    // before the key existed, carries the session's identity there.
    const platform::SessionGuid& saved = haveKey ? gameKey : instance;
    out.append(reinterpret_cast<const char*>(saved.data()), 16);
    PutU16(out, host);
    PutU16(out, responsesAwaited);
    if (host) {
        const std::size_t n = std::min<std::size_t>(sessionName.size(), 255);
        PutU16(out, static_cast<std::uint16_t>(n));
        out.append(sessionName, 0, n);
    }
    return 1;
}

std::int16_t DirectPlayIO::Load(const std::string& bytes, std::size_t at) {
    auto u16 = [&](std::uint16_t& v) {
        if (at > bytes.size() || bytes.size() - at < 2) return false;
        v = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                       (static_cast<unsigned char>(bytes[at + 1]) << 8));
        at += 2;
        return true;
    };
    std::uint16_t savedHost = 0, players = 0;
    if (at > bytes.size() || bytes.size() - at < 32) return 0;
    std::memcpy(provider.data(), bytes.data() + at, 16);
    std::memcpy(instance.data(), bytes.data() + at + 16, 16);
    at += 32;
    if (!u16(savedHost) || !u16(players)) return 0;
    host = savedHost ? 1 : 0;
    responsesAwaited = players;
    if (host) {
        std::uint16_t n = 0;
        if (!u16(n) || n > 255 || bytes.size() - at < n) return 0;
        sessionName.assign(bytes, at, n);
        at += n;
    }
    usePassword = 1;
    password = SavedSessionPassword(instance);
    if (session) Close();
    std::int16_t r;
    if (host) {
        r = OpenSession(true);
    } else {
        if (!SearchSessions()) return 0;
        r = OpenSession(false);
    }
    // A session not found, or a link gone, fails the load silently (the player has just been
    // told no game was found and declined to try again); every other failure was shown already.
    if (r != 1) return 0;
    return StartNotifications();
}
