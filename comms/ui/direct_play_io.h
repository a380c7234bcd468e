#pragma once
// DirectPlayIO: the framed connection over a game session of the session service
// (platform/session_hub.h). Opening it is interactive: the player picks the connection type,
// then creates a new game (this program then serves the session) or locates one to join at a
// host's address; a player is then created for the local side. The service's reader thread wakes
// the application's thread through the registered window message "DPIO Quorren"; everything
// else runs on the application's thread. Every data message carries one piece (at most 256
// bytes) of the frame byte stream behind a 4-byte zero prefix; the service's notices of players
// joining and leaving become CONNECTION_OPENED and CONNECTION_CLOSED.
//
// The host's session listens at the port of VARNHOLD_SESSION_PORT (the service's default port
// otherwise); a joining player gives the host's name or address, with ":port" for another port.
//
// Anyone who reaches the host's port may join its session, so the transport takes a player's
// word only for what that player may say: each player's pieces are put together on their own, so
// every frame is known by the player whose link sent it; a chat line shows that player's name
// whatever name it carries; lobby events other than chat lines are taken from the session's
// creator alone. A newcomer counts only once its program has answered the host's welcome (a
// request sent to it alone, which any program of ours answers at once): until then it is not
// listed, not waited for, it hears nothing of the session, and nothing of it is taken but that
// answer (what it said before, a little, is kept and taken after it); with the answer the host admits it at the hub, which then tells the other players. A silent stranger thus holds up nothing; the host turns
// it away once it has let kWelcomeAnswerMs pass (so that silent strangers cannot fill the
// session's places unseen), or with anyone else left out when the lobby ends. A player turned
// away (the host's Reject, a newcomer after the game was closed or silent too long, one left out
// when the lobby ended, one whose frames are damaged) counts for nothing and has nothing more
// accepted; on the host the hub tells that player why and closes its link. A joining side that is
// sent away, or whose link is lost while the lobby is open, tells its lobby (once) as the host's
// rejection would. The saved identity carries the game's key once the game has started, which
// the hub gives the game's players alone.
//
// A request of this side waits for one answer from each player of the game at the moment it was
// sent, taken from that player's link only; a player who stops counting meanwhile is no longer
// waited for.
//
// Invariants: the session client exists exactly while the transport holds a session; responses
// awaited counts the session's players, the local one included, less those still to answer the
// welcome, turned away or marked "IGNORE"; a player's partial frame holds no whole frame.
#include "comms/ui/enum_dialog.h"
#include "comms/win_serial_io.h"
#include "core/list.h"
#include "platform/session_hub.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DirectPlayIO : public WinSerialIO {
public:
    // The connection types this program knows, by the service's published identities.
    static const platform::SessionGuid kProviderIpx;
    static const platform::SessionGuid kProviderTcpIp;
    static const platform::SessionGuid kProviderModem;
    static constexpr std::size_t kPiece = 256;
    static constexpr int kWelcomeAnswerMs = 10000;

    DirectPlayIO(const std::array<std::uint32_t, 4>& applicationGuid, const char* playerName, std::uint16_t offerCreate);
    ~DirectPlayIO() override;

    void Attach() override;
    void BeginWait() override {}
    void EndWait() override {}
    std::int16_t Open() override;
    std::int16_t Close() override;
    void Receive() override;
    std::int16_t SetProtocol() override { return 1; }
    std::int16_t SendBytes(const char* data, std::int32_t length, std::int16_t flag) override;
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual std::int16_t StartNotifications();

    // Also closes the session at the hub to newcomers (host).
    void SetClosedToNewPlayers(std::uint16_t v);
    // Every player of the session other than these (and this side's own) is turned away.
    void AdmitOnly(const std::vector<std::uint32_t>& players);
    // Counts for nothing from now on and nothing of theirs is accepted; the host has the hub
    // close the player's link once what is on its way to it has gone.
    // With `keepOut` (the host's Reject) its address cannot come back into the lobby until the
    // game starts.
    void TurnAway(std::uint32_t player, const std::string& reason = std::string(), bool keepOut = false);
    bool IsTurnedAway(std::uint32_t player) const;
    std::uint16_t IsHost() const { return host; }
    std::uint32_t LocalPlayerId() const { return static_cast<std::uint32_t>(connectionValue); }
    const platform::SessionGuid& Instance() const { return instance; }
    const std::string& SessionName() const { return sessionName; }
    // Tests: how long the host waits for a newcomer's answer.
    void SetWelcomeLimit(int ms) { welcomeLimitMs = ms; }

    // The saved identity: provider 16, instance 16, u16 host, u16 players, and for the host a
    // u16-length session name. Load reads it from `bytes` at `at` and reopens the session.
    std::int16_t Save(std::string& out) const;
    std::int16_t Load(const std::string& bytes, std::size_t at = 0);

    // An identity given as four u32 in its memory layout.
    static platform::SessionGuid ToGuid(const std::array<std::uint32_t, 4>& g);
    // The game's key once it has started (the hub gives it to the game's players alone).
    bool HasGameKey() const { return haveKey; }
    // The password a reopened session carries: the saved identity (the game's key) as text.
    static std::string SavedSessionPassword(const platform::SessionGuid& instance);

protected:
    void FrameCut() override;
    bool Vouch(ContainerBase* payload) override;
    void DamagedFrame() override;
    // A request's answers: one from each player of the game when it was sent, from that
    // player's own link; nobody else's, and no second one, counts.
    void AwaitAnswers(std::uint32_t sequence) override;
    void ForgetAnswers(std::uint32_t sequence) override;
    bool CountAnswer(std::uint32_t sequence) override;
    bool AllAnswered(std::uint32_t sequence, int taken) const override;
    // The data of a player's link: whole frames go to the frame reader, each known by its sender.
    void TakePieces(std::uint32_t player, const std::string& bytes);
    // One whole frame of a player of the game to the frame reader; false when the player is no
    // longer one, or this side is gone.
    bool TakeFrame(std::uint32_t player, const std::string& frame);

private:
    enum class Standing { kPending, kPlaying, kTurnedAway, kIgnored };
    struct Peer {
        std::string name;
        Standing standing = Standing::kPlaying;
        std::string partial;
        // What a newcomer said before its program answered the welcome (a line typed as soon as
        // its lobby showed), taken once it is admitted; bounded as the hub bounds it.
        std::vector<std::string> early;
        std::size_t earlyBytes = 0;
        // The number of the host's welcome to it: only the answer to that one admits it.
        std::uint32_t welcome = 0;
    };
    static constexpr std::size_t kMostEarlyBytes = 16384;
    static ContainerBase* OnConnectionEvent(Component* c, BusMessage e, ContainerBase* p);
    void Remember(const platform::SessionRoster& roster);
    // The welcome: a request every peer's program answers, sent to the newcomer alone without
    // waiting for the answer.
    void Welcome(std::uint32_t player);
    // Tells the lobby that this side is out of the game and why (once).
    void Tell(const std::string& reason);
    // A newcomer whose program answered: from now on a player of the lobby like any other.
    void Admit(std::uint32_t player);
    // The frame pieces as they are, to every other player of the session.
    std::int16_t SendPieces(const char* data, std::int32_t length);

    // Finds a session at a host the player names; 1 when one was found (its identity kept).
    std::int16_t SearchSessions();
    std::int16_t OpenSession(bool create);
    void ShowError(int stringId, std::uint32_t code = 0) const;

    std::unique_ptr<EnumDialog> gameChoice; // only while the game choice is shown
    std::uint16_t offerCreate;
    std::uint16_t host = 0;
    std::uint16_t closedToNewPlayers = 0;
    platform::SessionGuid application{};
    platform::SessionGuid provider{};
    platform::SessionGuid instance{};
    std::string sessionName;
    std::string password;
    std::uint16_t usePassword = 0;
    std::unique_ptr<platform::SessionClient> session;
    UINT wakeMessage;
    platform::SessionGuid gameKey{};
    bool haveKey = false; // the game has started and its key is known
    bool told = false;    // the lobby was told that this side is out
    bool lost = false;    // the hub closed the link (or is gone)
    std::map<std::uint32_t, Peer> peers;
    std::uint32_t hostPlayer = 0;
    std::deque<std::uint32_t> frameSenders; // the sender of each frame handed to the reader
    std::uint32_t frameSender = 0;          // the sender of the frame being handled
    int welcomeLimitMs = kWelcomeAnswerMs;
    struct Answers {
        std::vector<std::uint32_t> due;  // asked and not yet answered
        int counted = 0;                 // answers let through to the response list
    };
    std::map<std::uint32_t, Answers> answers; // by request of this side now waiting
};
