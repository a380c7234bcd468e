#pragma once
// The session service of network play: a small hub of our own over TCP that holds game sessions
// (create, enumerate, join), gives each player an id, carries every player's messages to all the
// others, and tells the players when somebody joins, leaves or when the session is lost.
//
// A SessionHub runs on a thread of its own in the program that creates a session; it listens on
// every interface, so that players on other machines reach it. A SessionClient is one player's
// link to a hub (the creating program's player too, through loopback). The client's reader thread
// queues what arrives and calls the notification the owner installed; everything else runs on
// the owner's thread.
//
// The hub's wire form, little-endian, every message: u32 length of what follows, u8 kind, then
// the kind's fields; texts are a u16 length and their bytes, identities 16 bytes. A message longer
// than kMaxSessionMessage, or whose fields run past its length, ends the link that sent it.
//
// The hub is open to anyone who reaches its port, so it trusts nobody it cannot tell apart:
// only the program that started it (which holds the hub's host key) creates sessions; only a
// session's creator admits a newcomer, turns a player away (telling it why) or closes the session
// to newcomers; a closed session is neither listed nor joined, and a hub whose sessions are all
// closed stops listening. A newcomer hears nothing of the session but its creator's welcome, and
// what it says goes to the creator alone, until the creator admits it. When the game starts its
// players (and nobody else) are given the game's key, the secret a saved game of theirs is found
// by again. Every link is bounded: the number of links, a message's size, the bytes held from a
// link before they are handled, a newcomer's data, and the bytes waiting to go to it; a link past
// a bound is closed, and a link that is not an admitted player within a while is closed too.
//
// A full backlog closes the player who heaped the most of it, the creator's words counted like
// anyone's: that player is told why and what it sent is taken back from every backlog; when it is
// the creator (whose words every player must take) or a player already gone, the link that does
// not take them is closed, never a bystander. Sending may so close any link, the sender's too:
// every walk over a session's members goes over a copy of the list and sends only to those still
// there, a sender closed on the way reaches nobody more, and a session everyone left goes once
// the hub's turn is over.
//
// A link holds a place only once it gave back the hub's challenge (a keyed hash of its address
// and the time, which the hub need not remember): links that never read hold none, from any
// number of addresses. Places are kept for players; strangers share the rest, and a crowd gives
// its places up first, judged by what a program of ours does and a crowd does not: a program
// names its player moments after its link was taken and answers the creator's welcome at once;
// a crowd's links sit. Whatever counts per address counts an IPv6 address by its /64 network,
// the unit a household or a host is given. An address that opens links far faster than a
// program does has its new links closed at once, and the hub takes only so many links a second;
// among links with no name the address holding the most gives one up to a newcomer (of those,
// the link that has sat longest), never the newcomer for an older link's sake; a newcomer
// waiting for admission gives its place first when it let the welcome go unanswered, or its
// address's newcomers did so more often, else one of the address holding the most places does,
// the one that waited the longest (a program of ours is admitted moments after it asked).
// How many links an address opened ranks nobody: a program that tried again is no crowd.
//
// Invariants: a session's players are links of that session; a link is in at most one session
// and holds at most one player; player ids are never reused within a hub; a session's owner is
// one of its members or null once it left; a session every member left is ended (neither listed
// nor joined) until the end of the hub's turn, when it goes.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

using SessionGuid = std::array<std::uint8_t, 16>;

// Results, in the shape of the session service the program was written against.
enum SessionResult : std::int32_t {
    kSessionOk = 0,
    kSessionNoMessages = 1,
    kSessionNoSessions = 2,
    kSessionNoConnection = 3,
    kSessionUnavailable = 4,
    kSessionInvalidParams = 5,
    kSessionGeneric = 6,
    kSessionCantAddPlayer = 7,
    kSessionLost = 8,
    kSessionBufferTooSmall = 9,
    kSessionInvalidPassword = 10,
    kSessionHostNotFound = 11,
};

// What a client receives: a data message of another player, or a notice of the hub.
// kRemoved: the session's creator sent this side away (`name` holds its reason); kKey: the game
// has started and `bytes` holds its key (16 bytes), known to its players alone.
enum class SessionMessageKind { kData, kPlayerJoined, kPlayerLeft, kSessionLost, kRemoved, kKey };

struct SessionMessage {
    SessionMessageKind kind = SessionMessageKind::kData;
    std::uint32_t player = 0;   // the sender, or the player who joined or left
    std::string name;           // the joined player's name
    std::string bytes;          // a data message's bytes
    std::string localData;      // a left player's data kept on this side (SetLocalPlayerData)
};

// What the hub told a new player about the session it joined: the players already there (with
// their names) and the player of the session's creator (0 when it has none now).
struct SessionRoster {
    std::vector<std::uint32_t> players;
    std::vector<std::string> names;
    std::uint32_t hostPlayer = 0;
};

struct SessionDesc {
    SessionGuid application{};
    SessionGuid instance{};
    std::string name;
    std::string password;
    std::uint16_t maxPlayers = 0;
    std::uint16_t currentPlayers = 0;
};

constexpr std::uint16_t kDefaultSessionPort = 47624;
// The largest message a link may send: a whole frame of the connection protocol (32767 bytes)
// with room for the hub's own fields. The transport sends pieces far smaller.
constexpr std::uint32_t kMaxSessionMessage = 32767 + 1024;

// The bounds of a hub's links (tests shrink them). Places are kept for the game's players; the
// others are shared by strangers, and a crowd gives its places up first: of the links that have
// not asked to join with a name, the address holding the most gives one up (its link that has
// sat longest); a link waiting for admission gives its place first when it let the creator's
// welcome go unanswered, or its address's newcomers did so more often, else one of the address
// holding the most places, the one that asked the longest ago.
struct SessionHubLimits {
    std::size_t maxLinks = 48;            // links that gave the hub's challenge back
    std::size_t maxUnproven = 128;        // links that have not (yet): the oldest goes first
    std::size_t maxOutgoing = 4u << 20;   // players' data waiting to go to one player
    int idleMs = 15000;                   // a link not admitted to a game is closed after this
    int acceptPauseMs = 250;              // how long accepting rests when descriptors run out
    // Links the hub takes a second at most (in bursts of a hundredth of that), those it closes at
    // once among them: a crowd past it waits in the system's queue, and loses its attempts there,
    // instead of taking the hub's time. A crowd's link that answers the challenge costs the host
    // 100 to 150 microseconds of a core (mostly the system's work for its connection, and the
    // hosting program's for a newcomer), so this many keep the host's share of its core bounded
    // (a fifth of it with time to spare, near a third on a machine loaded far past its cores).
    int acceptPerSecond = 1500;
    std::size_t maxUnnamed = 8;           // links of every address that have not asked with a name
    std::size_t maxApplicantsPerAddress = 2; // named links of one address waiting for admission
    std::size_t maxApplicants = 16;       // named links of every address waiting for admission
    std::size_t maxStrangerBytes = 16384; // data a link may send before it is admitted
    int stallMs = 30000;                  // a backlog this long untaken is a flood's or a dead link's
    int answerMs = 2000;                  // a program of ours answers the creator's welcome sooner
    // What a player is told when its sending filled another player's backlog (its link is then
    // closed); empty: it is told nothing but the loss.
    std::string overflowReason;
    // A hub that stops still passes on what its links had sent and the leaving of each session's
    // creator; a player that does not read must not hold the hosting program for it. A link
    // owed more than this is closed at once (a piece of a message would be of no use to it)...
    std::size_t stopBytes = 256 * 1024;
    // ...and what is still waiting once the hub's clock (SetClock) has moved this far on is let
    // go with the links.
    int stopMs = 500;
};
class SessionHub {
public:
    SessionHub();
    ~SessionHub();
    SessionHub(const SessionHub&) = delete;
    SessionHub& operator=(const SessionHub&) = delete;

    // Listens on every interface at the port (0: any free port), or on the loopback address only
    // (tests, and a program asked to keep its games to this machine); false with the reason when
    // the port is taken or the socket cannot be made.
    bool Start(std::uint16_t port, std::string* reason, bool loopbackOnly = false);
    // Takes no new links, passes on what the links had sent and tells every session's players
    // that its creator left (within SessionHubLimits::stopBytes and stopMs), then closes them.
    void Stop();
    std::uint16_t Port() const { return port; }
    bool Running() const { return thread.joinable(); }
    // Whether Stop was asked: the hub takes no new links, and passes on what its links had sent
    // before it closes them.
    bool Stopping() const { return stopping; }
    // Whether the hub still takes new links (false once every session is closed to newcomers).
    bool Listening() const { return listening; }
    // Before Start.
    void SetLimits(const SessionHubLimits& l) { limits = l; }
    // Before Start: the hub's clock, in milliseconds, that the rules of a link's time read (its
    // time to answer the challenge, to be admitted, to take its backlog, to be sent away; the
    // challenge's stretch, the welcome's answer, the halving of an address's counts); tests
    // move it on by hand, so that a rule is reached whatever the machine's speed. The system's
    // steady clock unless set.
    void SetClock(std::function<std::int64_t()> now) { clock = std::move(now); }
    // Before Start: the clock, in milliseconds, that paces taking links (acceptPerSecond); the
    // system's steady clock unless set. A clock of its own, so that a test may hold the rules'
    // time still and still have its links taken, or count the links taken against time it moves
    // on by hand.
    void SetPaceClock(std::function<std::int64_t()> now) { paceClock = std::move(now); }
    // What the hub counts an address's doings by: an IPv4 address as it is (an IPv4 address
    // mapped into IPv6 as that IPv4 address), an IPv6 address by its /64 network ("2001:db8::/64"),
    // the unit a single household or host is given; text that is no address, as it is.
    static std::string AddressKey(const std::string& address);
    // The key a program needs to create a session here; it never leaves this process.
    const SessionGuid& HostKey() const { return hostKey; }
    // Accepts that failed since Start because the process ran out of descriptors.
    std::uint32_t AcceptFailures() const { return acceptFailures; }
    // Links taken from the system's queue since Start (those closed at once among them).
    std::uint32_t Accepted() const { return accepted; }

    // The hub of this program, started at the port on first use (with those bounds) and kept
    // until StopLocalHub.
    static SessionHub* Local(std::uint16_t port, std::string* reason, bool loopbackOnly = false,
                             const SessionHubLimits& limits = SessionHubLimits());
    static void StopLocalHub();

private:
    struct Link;
    struct Session;
    void Run();
    // What the links had sent when the hub was asked to stop, and each creator's leaving, passed
    // on within the bounds (SessionHubLimits::stopBytes, stopMs).
    void PassOnBeforeClosing();
    // Closes the links that went and forgets the sessions that ended, once a turn is over.
    void EndTurn();
    void Handle(Link& link, std::uint8_t kind, const std::string& body);
    void Drop(Link& link);
    // Leaves the session and closes the link once what waits for it has gone (or soon after).
    void SendAway(Link& link);
    void LeaveSession(Link& link);
    // The hub's own answers and notices to a link (from == nullptr), or a player's data: when
    // they would take the link's backlog past the bound, the player blamed for it is closed.
    // May close any link, the sender's and the receiver's too.
    void Queue(Link& link, const std::string& message, Link* from = nullptr);
    // The player who put the most of the link's backlog there (with `size` bytes more of
    // `from`'s on their way), counting the creator's data like anyone's, when that player may
    // be closed for it; null when it is the session's creator (whose words every player must
    // take) or a player already gone: then the link that does not take them is closed.
    Link* Blamed(const Link& link, const Link* from, std::size_t size);
    // Tells the player why, closes its link and takes what it sent back from every backlog.
    void Overflowed(Link& sender);
    void Accept(int listener);
    void StopListeningWhenAllClosed();
    // What the hub remembers of an address (by its key): how many links it opened lately, which
    // only the rule that closes a flood's new links at once reads, and how many of its newcomers
    // let the creator's welcome go unanswered (each count halving in its own time).
    struct Standing {
        double opened = 0;
        double unanswered = 0;
        std::int64_t at = 0;
    };
    Standing StandingOf(const std::string& key, std::int64_t now);
    void Remember(const std::string& key, std::int64_t now, double opened, double unanswered);
    // Whether the creator welcomed the newcomer and it was not admitted within the time a
    // program of ours takes to answer.
    bool Unanswered(const Link& link, std::int64_t now) const;
    // Counts such a newcomer, once, against its address.
    void CountUnanswered(Link& link, std::int64_t now);
    // The link that gives its place to a newcomer when the places of links with no name are
    // full: of the addresses holding the most of them (the newcomer counted with its own), the
    // link that has held its place longest without naming a player; never the newcomer. Null
    // when no link with no name holds a place (the newcomer is then turned away).
    Link* UnnamedToReplace(const Link& newcomer);
    // The hub's challenge for an address in a stretch of time: a keyed hash of both, which
    // costs the hub nothing to remember and nobody without the key can make up.
    std::string Cookie(const std::string& address, std::int64_t bucket) const;
    // A link's hello: with the challenge of its address given back it may take a place;
    // without, it is sent the challenge (once: a wrong answer closes it).
    void Prove(Link& link, const std::string& body);
    // The oldest link that has not given the challenge back goes when they are too many.
    void MakeRoomForUnproven();
    // Takes what the link sent and handles every whole message of it.
    void ReadLink(Link& link);
    // Writes what waits for the link as far as the system takes it now.
    void Flush(Link& link);
    // Whether a link may ask to join with a name now.
    bool ApplicantFits(const Link& link) const;
    // The newcomer waiting for admission that gives its place to a link asking with a name when
    // none is free: first one that let the welcome go unanswered, or of an address whose
    // newcomers did so more often; else one of the address holding the most places of
    // strangers, named or not (the link asking counted with its own), the one that asked the
    // longest ago. Of an address with all its places taken, only its own that let the welcome go;
    // null when there is none (the link is refused).
    Link* ApplicantToReplace(const Link& newcomer);
    // Whether the link may have its player now: a place is free, or another newcomer gives its
    // place (and is closed).
    bool ApplicantPlaced(Link& link);
    static std::uint16_t Players(const Session& s);
    static Link* MemberCalled(const Session& s, std::uint32_t player);
    // Whether the link is still a member of the session: one that left, was sent away or was
    // closed is neither sent to nor heard any more. Every walk over a session's members goes
    // over a copy of the list and asks this of each before it sends, since a send may close any
    // link (the receiver, the sender, or a player blamed for a flood) and take it off the list.
    static bool In(const Link& link, const Session* s);
    std::int64_t Now() const;
    std::int64_t PaceNow() const;

    int listenFd = -1;
    int listenFd6 = -1; // the IPv6 loopback, beside the IPv4 one, when kept to this machine
    int wakeFds[2] = {-1, -1};
    std::uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::vector<std::unique_ptr<Link>> links;
    std::vector<std::unique_ptr<Session>> sessions;
    std::uint32_t nextPlayer = 1;
    SessionHubLimits limits;
    std::function<std::int64_t()> clock;
    std::function<std::int64_t()> paceClock;
    SessionGuid hostKey{};
    SessionGuid cookieKey{};
    std::atomic<bool> listening{false};
    std::atomic<std::uint32_t> acceptFailures{0};
    std::atomic<std::uint32_t> accepted{0};
    std::int64_t acceptRestUntil = 0;
    double acceptAllowance = 0;     // links that may be taken now
    std::int64_t acceptAllowanceAt = 0;
    std::unordered_map<std::string, Standing> standings;
    std::uint64_t order = 0; // places taken and players asked for, in turn (Link::placed, asked)
};

class SessionClient {
public:
    SessionClient();
    ~SessionClient();
    SessionClient(const SessionClient&) = delete;
    SessionClient& operator=(const SessionClient&) = delete;

    // The hub's address: a host name or address, with ":port" when not the default port.
    // Every call below that asks the hub waits at most the time-out for its answer.
    SessionResult Connect(const std::string& address, int timeoutMs = 5000);
    SessionResult EnumSessions(const SessionGuid& application, const std::string& password,
                               std::vector<SessionDesc>* found, int timeoutMs = 5000);
    // Only with the key of the hub (SessionHub::HostKey); any other key is refused.
    SessionResult Create(const SessionDesc& desc, const SessionGuid& hostKey, SessionGuid* instance,
                         int timeoutMs = 5000);
    SessionResult Join(const SessionGuid& application, const SessionGuid& instance, const std::string& password,
                       int timeoutMs = 5000);
    SessionResult GetSessionDesc(SessionDesc* desc, int timeoutMs = 5000);
    SessionResult CreatePlayer(const std::string& name, std::uint32_t* id, int timeoutMs = 5000,
                               SessionRoster* roster = nullptr);
    // The session's creator only (the hub ignores anyone else): the player is told the reason,
    // its link is closed, and the other players are told that it left.
    // With `keepOut` its address can neither list nor join the session again until the game
    // starts (the host's Reject).
    SessionResult RemovePlayer(std::uint32_t player, const std::string& reason = std::string(), bool keepOut = false);
    // The session's creator only: the game has started; no new player may join the session any
    // more, and each admitted player is given the game's key.
    SessionResult CloseSession();
    // The session's creator only: a newcomer becomes a player of the session (until then it
    // receives nothing but what the creator sends it, and what it sends goes to the creator
    // alone); the other players and it are told of each other.
    SessionResult AdmitPlayer(std::uint32_t player);
    // To every other player of the session (a newcomer's: to the creator alone).
    SessionResult Send(const char* bytes, std::size_t n);
    // The session's creator only: to one player of the session, admitted or not.
    SessionResult SendTo(std::uint32_t player, const char* bytes, std::size_t n);
    // kSessionNoMessages when nothing waits.
    SessionResult Receive(SessionMessage* message);
    // Data kept on this side for a player, handed back with the notice of its leaving.
    void SetLocalPlayerData(std::uint32_t player, const std::string& data);
    void Close();

    // The local address the next Connect comes from (empty: the system's choice).
    void SetLocalAddress(const std::string& address) { localAddress = address; }
    // Called on the reader thread whenever a message has been queued or the link has gone.
    void SetNotify(std::function<void()> notify);
    bool Connected() const { return fd >= 0; }

private:
    void ReadLoop();
    // The link itself, before the hub has taken it.
    SessionResult Dial(const std::string& address, int timeoutMs);
    SessionResult Ask(std::uint8_t kind, const std::string& body, std::uint8_t answerKind, std::string* answer,
                      int timeoutMs);
    bool Write(const std::string& message);

    int fd = -1;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable answered;
    std::deque<SessionMessage> inbox;
    std::map<std::uint8_t, std::string> answers;
    std::map<std::uint32_t, std::string> localData;
    std::function<void()> notify;
    bool lost = false;
    std::mutex writeMutex;
    std::string localAddress;
};

// Text form of an identity: "%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X" of its u32, two
// u16 (little-endian) and eight bytes.
std::string SessionGuidText(const SessionGuid& g);

} // namespace platform
