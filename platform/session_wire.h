#pragma once
// The session hub's wire form, shared by the hub and its client (and seen by nobody else): the
// message kinds, the field writers, a checked reader, and the cut of whole messages off a buffer.
// Every message: u32 length of what follows, u8 kind, then the kind's fields, little-endian;
// texts are a u16 length and their bytes, identities 16 bytes.
#include "platform/session_hub.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform::session_wire {

enum Kind : std::uint8_t {
    kEnum = 1,
    kCreate = 2,
    kJoin = 3,
    kDesc = 4,
    kCreatePlayer = 5,
    kSend = 6,
    kRemovePlayer = 7,
    kCloseSession = 8,
    kAdmit = 9,
    kSendTo = 10,
    kHello = 11,
    kSessions = 101,
    kOpened = 102,
    kDescAnswer = 104,
    kPlayer = 105,
    kChallenge = 106,
    kProven = 107,
    kJoined = 201,
    kData = 202,
    kLeft = 203,
    kRemoved = 204,
    kKey = 205,
};

// Field writers and a checked reader of the wire form.
inline void PutU16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
inline void PutU32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutText(std::string& s, const std::string& t) {
    const std::size_t n = std::min<std::size_t>(t.size(), 0xFFFF);
    PutU16(s, static_cast<std::uint16_t>(n));
    s.append(t, 0, n);
}
inline void PutGuid(std::string& s, const SessionGuid& g) { s.append(reinterpret_cast<const char*>(g.data()), g.size()); }

inline std::string Message(std::uint8_t kind, const std::string& body) {
    std::string m;
    PutU32(m, static_cast<std::uint32_t>(body.size() + 1));
    m.push_back(static_cast<char>(kind));
    m += body;
    return m;
}

struct Reader {
    const std::string& s;
    std::size_t at = 0;
    bool ok = true;
    bool Need(std::size_t n) {
        if (!ok || s.size() - at < n) ok = false;
        return ok;
    }
    std::uint8_t U8() {
        if (!Need(1)) return 0;
        return static_cast<std::uint8_t>(s[at++]);
    }
    std::uint16_t U16() {
        if (!Need(2)) return 0;
        std::uint16_t v = static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                                     (static_cast<unsigned char>(s[at + 1]) << 8));
        at += 2;
        return v;
    }
    std::uint32_t U32() {
        if (!Need(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
        at += 4;
        return v;
    }
    std::string Text() {
        std::uint16_t n = U16();
        if (!Need(n)) return {};
        std::string t = s.substr(at, n);
        at += n;
        return t;
    }
    SessionGuid Guid() {
        SessionGuid g{};
        if (!Need(16)) return g;
        std::memcpy(g.data(), s.data() + at, 16);
        at += 16;
        return g;
    }
    std::string Rest() {
        std::string t = s.substr(at);
        at = s.size();
        return t;
    }
};

// Takes whole messages off the head of a buffer; false when a length is out of bounds.
inline bool NextMessage(std::string& buffer, std::uint8_t* kind, std::string* body, bool* have) {
    *have = false;
    if (buffer.size() < 4) return true;
    Reader r{buffer};
    const std::uint32_t n = r.U32();
    if (n < 1 || n > kMaxSessionMessage) return false;
    if (buffer.size() - 4 < n) return true;
    *kind = static_cast<std::uint8_t>(buffer[4]);
    body->assign(buffer, 5, n - 1);
    buffer.erase(0, 4 + n);
    *have = true;
    return true;
}

inline void CloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

inline void NonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The hub's challenge to a new link, and the link's answer (kHello with it): 8 bytes.
constexpr std::size_t kCookieSize = 8;

// The longest reason given to a player sent away.
constexpr std::size_t kMaxReason = 512;

} // namespace platform::session_wire
