#pragma once
// The session hub's own records of a link and of a session, shared by the hub's files (the
// hub's turn and messages in session_hub.cpp; who gets a place in session_hub_places.cpp) and
// seen by nobody else.
#include "platform/session_hub.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

struct SessionHub::Link {
    int fd = -1;
    std::string in;
    std::string out;
    // Who each message waiting in `out` is from (player id; 0 for the hub's own), and how much
    // of the first one has gone already: a flood can be told from the rest and taken back.
    struct Piece {
        std::uint32_t from;
        std::size_t size;
    };
    std::deque<Piece> pieces;
    std::size_t firstSent = 0;
    Session* session = nullptr;
    std::uint32_t player = 0;
    std::string name;
    std::string address;            // the peer's address, without the port: what its challenge is of
    std::string key;                // what the hub counts it by (SessionHub::AddressKey)
    bool dead = false;
    bool admitted = false;          // the session's creator, or a player the creator admitted
    bool creator = false;           // it created a session (whatever became of the session since)
    bool proven = false;            // it gave back the hub's challenge: it reads what it is sent
    bool challenged = false;        // the hub sent it its challenge
    std::size_t strangerBytes = 0;  // data sent while not admitted
    std::int64_t since = 0;         // when it was accepted
    // When it gave the challenge back and took its place, and when it asked for its player, as
    // the hub's count of such events (SessionHub::order): a clock's milliseconds tie within a
    // crowd, and a tie would let a link that came later pass for the one that sat longest.
    std::uint64_t placed = 0;
    std::uint64_t asked = 0;
    std::int64_t leaving = 0;       // when it was sent away (0: it was not)
    std::int64_t drained = 0;       // when its outgoing bytes were last taken (or empty)
    std::int64_t welcomed = 0;      // when the creator first spoke to it before admitting it (0: not yet)
    bool counted = false;           // its welcome unanswered was counted against its address
    // Still here and not a player of a game: waiting for admission with its player's name, or
    // with no name asked for yet.
    bool Applicant() const { return !dead && !leaving && !admitted && player != 0; }
    bool Unnamed() const { return !dead && !leaving && !admitted && proven && player == 0; }
};

struct SessionHub::Session {
    SessionDesc desc;
    std::vector<Link*> members; // links that joined; those with a player id hold one
    Link* owner = nullptr;      // the creator's link while it is a member
    bool closed = false;        // closed to newcomers
    bool ended = false;         // every member left: gone once the hub's turn is over
    SessionGuid key{};          // the game's key, given to its players when the game starts
    // Addresses the creator sent away for good (their keys: an IPv6 player is kept out with its
    // /64 network, from which it could otherwise come back at will): until the game starts nothing
    // of the session is listed or joined from them.
    std::vector<std::string> keptOut;
    bool KeepsOut(const std::string& who) const { return std::find(keptOut.begin(), keptOut.end(), who) != keptOut.end(); }
};

namespace session_hub {

inline std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Room past the bound for the hub's own answers and notices, which are small and few; all that
// may wait for a link not admitted to a game (answers, notices and the creator's welcome).
constexpr std::size_t kNoticeRoom = 64 * 1024;

// How long one challenge of the hub holds: an answer is taken in the time it was made in and
// the one after it.
constexpr std::int64_t kCookieBucketMs = 10000;

} // namespace session_hub
} // namespace platform
