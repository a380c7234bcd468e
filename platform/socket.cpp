// The sockets interface over the POSIX calls of platform/socket_posix.cpp, and the readiness
// check that the message pump runs. Socket handles are the POSIX descriptors.
#include "platform/socket.h"

#include "platform/message_queue.h"
#include "platform/socket_posix.h"
#include "platform/socket_wait.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Watch {
    HWND hwnd = nullptr;
    UINT message = 0;
    // The FD_ bits chosen in WSAAsyncSelect; 0 means no notifications, and PollSockets and
    // FillSocketWaits pass such a socket over.
    LONG events = 0;
};

struct SocketState {
    // Makes readability mean a waiting connection rather than waiting bytes.
    bool listening = false;
    bool connecting = false;    // a connect made while non-blocking has not finished
    // Set when FD_READ is posted and cleared by recv or a new WSAAsyncSelect. While it is set no
    // further FD_READ goes out, so unread bytes do not flood the message queue. acceptOutstanding
    // does the same for FD_ACCEPT and accept.
    bool readOutstanding = false;
    bool acceptOutstanding = false;
    bool writeArmed = false;     // FD_WRITE is due once the socket can take bytes
    // Set when PollSockets sees the end of the stream; from then on the socket is neither probed
    // for input nor waited on for it.
    bool closeReported = false;
    Watch watch;
};

// The lock guards all the other fields. Being a key of `sockets` is what makes a handle ours:
// socket and accept add entries, closesocket removes them.
struct SocketTable {
    std::mutex lock;
    std::map<SOCKET, SocketState> sockets;
    int starts = 0;
    bool pollerInstalled = false;
};

SocketTable& table() {
    static SocketTable t;
    return t;
}

thread_local int t_lastError = 0;

// Returns SOCKET_ERROR so that int calls can end with `return Fail(e)`; calls returning a handle
// or a pointer use the comma form to give their own failure value. A later success leaves the
// stored error as it was.
int Fail(int error) {
    t_lastError = error;
    return SOCKET_ERROR;
}

int Fd(SOCKET s) { return static_cast<int>(s); }

// Runs f on the socket's state under the lock; false (WSAENOTSOCK) when s is not ours.
template <class F>
bool WithSocket(SOCKET s, F f) {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sockets.find(s);
    if (it == t.sockets.end()) return false;
    // f runs with the table's lock held, and that mutex is not recursive, so f must not call
    // WithSocket or table users that lock. Callers make their network calls outside f, which keeps
    // a blocking call from stalling other sockets. An empty f serves as a plain check that the
    // handle is known.
    f(it->second);
    return true;
}

bool ReadEndpoint(const sockaddr* name, int nameLength, std::uint32_t* address, std::uint16_t* port) {
    if (!name || nameLength < static_cast<int>(sizeof(sockaddr_in))) return false;
    sockaddr_in in;
    // Copied out rather than cast, because the caller's buffer need not be aligned for
    // sockaddr_in. Address and port are handed on in the byte order they have there, and the
    // outputs stay untouched on failure.
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) return false;
    *address = in.sin_addr.s_addr;
    *port = in.sin_port;
    return true;
}

void WriteEndpoint(sockaddr* name, int* nameLength, std::uint32_t address, std::uint16_t port) {
    // Writes nothing when a pointer is null or the room is short, which lets accept be called by
    // someone who does not want the peer's address.
    if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(sockaddr_in))) return;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = port;
    in.sin_addr.s_addr = address;
    std::memcpy(name, &in, sizeof in);
    *nameLength = sizeof in;
}

// Storage of the look-ups, one of each per thread.
struct HostStorage {
    std::string name;
    std::vector<std::uint32_t> addresses;
    std::vector<char*> addressList;
    char* noAliases[1] = {nullptr};
    hostent entry{};

    // The entry points into this object's own members, so the strings and addresses are copied
    // first and the pointers taken afterwards; growing `addresses` later would leave the list
    // dangling. The result holds until the thread's next gethostbyname or gethostbyaddr, since
    // both fill the same storage.
    hostent* Fill(const std::string& canonical, const std::vector<std::uint32_t>& found) {
        name = canonical;
        addresses = found;
        addressList.clear();
        for (auto& a : addresses) addressList.push_back(reinterpret_cast<char*>(&a));
        addressList.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_aliases = noAliases;
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressList.data();
        return &entry;
    }
};
thread_local HostStorage t_host;

struct ServiceStorage {
    std::string name;
    std::string protocol;
    char* noAliases[1] = {nullptr};
    servent entry{};
};
thread_local ServiceStorage t_service;

// A notification gathered under the table's lock and posted once it is released.
struct Due {
    HWND hwnd;
    UINT message;
    SOCKET s;
    LONG event;
    int error;
};

} // namespace

int WSAStartup(WORD version, WSADATA* data) {
    BYTE major = version & 0xFF;
    BYTE minor = (version >> 8) & 0xFF;
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = MAKEWORD(1, 1);
        data->wHighVersion = MAKEWORD(1, 1);
        std::strcpy(data->szDescription, "Varnhold sockets 1.1 over POSIX TCP");
        std::strcpy(data->szSystemStatus, "Running");
        data->iMaxSockets = 1024;
        data->iMaxUdpDg = 0;
    }
    // The major version is the low byte: 0x0101 is 1.1 and accepted, 0x0001 is 1.0 and refused.
    // `data` is filled before this test, so a refused caller can still read which version is
    // offered. Only an accepted call counts as a start.
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    ++t.starts;
    return 0;
}

int WSACleanup() {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.starts == 0) return Fail(WSANOTINITIALISED);
    --t.starts;
    return 0;
}

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }

SOCKET socket(int family, int type, int protocol) {
    if (family != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    if (type != SOCK_STREAM || (protocol != 0 && protocol != 6)) return Fail(WSAEINVAL), INVALID_SOCKET;
    int error = 0;
    int fd = platform::net::OpenStream(&error);
    if (fd < 0) return Fail(error), INVALID_SOCKET;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    // Assigning a fresh state matters because the system reuses descriptor numbers: no flag or
    // watch of an earlier socket may carry over.
    t.sockets[static_cast<SOCKET>(fd)] = SocketState{};
    return static_cast<SOCKET>(fd);
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    std::uint32_t address;
    std::uint16_t port;
    if (!ReadEndpoint(name, nameLength, &address, &port)) return Fail(WSAEFAULT);
    bool known = WithSocket(s, [](SocketState&) {});
    if (!known) return Fail(WSAENOTSOCK);
    int error = 0;
    if (platform::net::Connect(Fd(s), address, port, &error) == 0) {
        // A connected socket owes its watcher one FD_WRITE. The state is looked up anew after the
        // network call, as the lock was not held meanwhile; if the socket has gone, nothing is
        // changed.
        WithSocket(s, [](SocketState& st) { st.writeArmed = true; });
        return 0;
    }
    // The connect goes on in the background; PollSockets sees it finish, clears the flag and
    // reports the result.
    if (error == WSAEWOULDBLOCK) WithSocket(s, [](SocketState& st) { st.connecting = true; });
    return Fail(error);
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    std::uint32_t address;
    std::uint16_t port;
    if (!ReadEndpoint(name, nameLength, &address, &port)) return Fail(WSAEFAULT);
    if (!WithSocket(s, [](SocketState&) {})) return Fail(WSAENOTSOCK);
    int error = 0;
    return platform::net::Bind(Fd(s), address, port, &error) == 0 ? 0 : Fail(error);
}

int listen(SOCKET s, int backlog) {
    if (!WithSocket(s, [](SocketState&) {})) return Fail(WSAENOTSOCK);
    int error = 0;
    if (platform::net::Listen(Fd(s), backlog, &error) != 0) return Fail(error);
    WithSocket(s, [](SocketState& st) { st.listening = true; });
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    // Cleared by the attempt itself, whether or not it succeeds, so the next poll may announce
    // again. With three connections waiting, one FD_ACCEPT is posted; after this call takes the
    // first, the next poll posts another for the remaining two.
    if (!WithSocket(s, [](SocketState& st) { st.acceptOutstanding = false; })) return Fail(WSAENOTSOCK), INVALID_SOCKET;
    int error = 0;
    std::uint32_t peer = 0;
    std::uint16_t port = 0;
    int fd = platform::net::Accept(Fd(s), &peer, &port, &error);
    if (fd < 0) return Fail(error), INVALID_SOCKET;
    WriteEndpoint(address, addressLength, peer, port);
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    SocketState st;
    // An accepted socket is already connected, so FD_WRITE is due as soon as someone selects it.
    st.writeArmed = true;
    t.sockets[static_cast<SOCKET>(fd)] = st;
    return static_cast<SOCKET>(fd);
}

int send(SOCKET s, const char* bytes, int length, int flags) {
    if (!WithSocket(s, [](SocketState&) {})) return Fail(WSAENOTSOCK);
    if (length < 0 || (!bytes && length > 0)) return Fail(WSAEFAULT);
    if (length == 0) return 0;
    int error = 0;
    int n = platform::net::Send(Fd(s), bytes, length, &error);
    if (n >= 0) return n;
    // Only a refused send arms FD_WRITE again. If 5000 of 8192 bytes are taken, the caller gets
    // 5000 and no notification is due; it has to go on sending until WSAEWOULDBLOCK before it
    // waits for the message.
    if (error == WSAEWOULDBLOCK) WithSocket(s, [](SocketState& st) { st.writeArmed = true; });
    return Fail(error);
}

int recv(SOCKET s, char* bytes, int length, int flags) {
    // Cleared before reading so that leftovers are announced again: with 300 bytes waiting and a
    // read of 100, the next poll finds more and posts another FD_READ.
    if (!WithSocket(s, [](SocketState& st) { st.readOutstanding = false; })) return Fail(WSAENOTSOCK);
    if (length < 0 || (!bytes && length > 0)) return Fail(WSAEFAULT);
    int error = 0;
    int n = platform::net::Recv(Fd(s), bytes, length, false, &error);
    return n >= 0 ? n : Fail(error);
}

int closesocket(SOCKET s) {
    {
        auto& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        // The entry goes before the descriptor is closed. The other way round, another thread's
        // new socket could be given the same number in between, and this erase would drop its
        // entry.
        if (t.sockets.erase(s) == 0) return Fail(WSAENOTSOCK);
    }
    platform::net::Close(Fd(s));
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    if (!WithSocket(s, [](SocketState&) {})) return Fail(WSAENOTSOCK);
    // Checked here because WriteEndpoint skips bad arguments silently, and the call would report
    // success with nothing written.
    if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    int error = 0;
    if (platform::net::LocalAddress(Fd(s), &address, &port, &error) != 0) return Fail(error);
    WriteEndpoint(name, nameLength, address, port);
    return 0;
}

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, LONG events) {
    // A window is needed only when events are selected; events of 0 ends the notifications. The
    // socket is made non-blocking in either case.
    if (events != 0 && !hwnd) return Fail(WSAEINVAL);
    if (!WithSocket(s, [](SocketState&) {})) return Fail(WSAENOTSOCK);
    int error = 0;
    if (platform::net::SetNonBlocking(Fd(s), &error) != 0) return Fail(error);
    auto& t = table();
    bool install = false;
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto& st = t.sockets[s];
        st.watch = Watch{hwnd, message, events};
        // A new selection starts afresh: whatever is pending is reported again.
        st.readOutstanding = false;
        st.acceptOutstanding = false;
        // Test and set happen under one lock, so only one caller installs the hooks even when
        // several threads select at once. The installing itself waits until the lock is released,
        // since both hooks take it.
        install = !t.pollerInstalled;
        t.pollerInstalled = true;
    }
    if (install) {
        platform::SetSocketPoller(&platform::PollSockets);
        platform::SetSocketWaitFiller(&platform::FillSocketWaits);
    }
    return 0;
}

hostent* gethostbyname(const char* name) {
    if (!name) return Fail(WSAEFAULT), nullptr;
    std::string canonical;
    std::vector<std::uint32_t> addresses;
    int error = 0;
    if (!platform::net::ResolveName(name, &canonical, &addresses, &error)) return Fail(error), nullptr;
    return t_host.Fill(canonical, addresses);
}

hostent* gethostbyaddr(const char* address, int length, int type) {
    if (!address || length != 4 || type != AF_INET) return Fail(WSAEFAULT), nullptr;
    std::uint32_t a;
    std::memcpy(&a, address, 4);
    std::string name;
    int error = 0;
    if (!platform::net::ReverseName(a, &name, &error)) return Fail(error), nullptr;
    // The name comes from the look-up, while the address list holds just the address that was
    // asked about.
    return t_host.Fill(name, {a});
}

servent* getservbyname(const char* name, const char* protocol) {
    if (!name) return Fail(WSAEFAULT), nullptr;
    std::uint16_t port = 0;
    std::string canonical;
    std::string proto;
    int error = 0;
    if (!platform::net::ServicePort(name, protocol, &port, &canonical, &proto, &error)) return Fail(error), nullptr;
    auto& st = t_service;
    st.name = canonical;
    st.protocol = proto;
    st.entry.s_name = st.name.data();
    st.entry.s_aliases = st.noAliases;
    // The field is signed, so ports above 32767 turn negative while keeping their 16 bits: 40000
    // is stored as -25536, and a cast back to unsigned gives 40000.
    st.entry.s_port = static_cast<std::int16_t>(port);
    st.entry.s_proto = st.protocol.data();
    return &st.entry;
}

std::uint32_t inet_addr(const char* text) { return text ? platform::net::ParseDotted(text) : INADDR_NONE; }

int gethostname(char* name, int length) {
    int error = 0;
    return platform::net::HostName(name, length, &error) == 0 ? 0 : Fail(error);
}

std::uint16_t htons(std::uint16_t v) { return platform::net::HostToNet16(v); }
// Swapping bytes is its own inverse, so both directions use one function.
std::uint16_t ntohs(std::uint16_t v) { return platform::net::HostToNet16(v); }
std::uint32_t htonl(std::uint32_t v) { return platform::net::HostToNet32(v); }
std::uint32_t ntohl(std::uint32_t v) { return platform::net::HostToNet32(v); }

namespace platform {

// Works in steps: pick the sockets to look at under the lock, poll them without it, take the lock
// again to turn the results into notifications, then post those unlocked. Returns false only when
// no socket has events selected.
bool PollSockets() {
    auto& t = table();
    std::vector<SOCKET> handles;
    std::vector<net::PollEntry> entries;
    {
        std::lock_guard<std::mutex> g(t.lock);
        for (auto& [s, st] : t.sockets) {
            if (st.watch.events == 0 || !st.watch.hwnd) continue;
            const LONG ev = st.watch.events;
            // FD_CLOSE needs readability too, because the end of a stream shows up as a readable
            // socket.
            bool wantRead = (ev & (FD_READ | FD_CLOSE | FD_ACCEPT)) != 0;
            // Writability is asked for only while it is news, as a connected socket with free
            // buffer space is writable nearly all the time.
            bool wantWrite = ((ev & FD_WRITE) && st.writeArmed) || ((ev & FD_CONNECT) && st.connecting);
            if (!wantRead && !wantWrite) continue;
            handles.push_back(s);
            entries.push_back(net::PollEntry{Fd(s), wantRead, wantWrite});
        }
    }
    if (entries.empty()) {
        std::lock_guard<std::mutex> g(t.lock);
        // Nothing to poll is not the same as nothing watched: a socket selected for FD_WRITE alone
        // and not armed gives no entry, yet the answer is true.
        for (auto& [s, st] : t.sockets)
            if (st.watch.events != 0) return true;
        return false;
    }
    net::Poll(entries);
    std::vector<Due> due;
    {
        std::lock_guard<std::mutex> g(t.lock);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Looked up by handle again, because the table may have changed while the lock was
            // released.
            auto it = t.sockets.find(handles[i]);
            if (it == t.sockets.end()) continue; // closed meanwhile by another thread
            SocketState& st = it->second;
            const net::PollEntry& e = entries[i];
            const Watch& w = st.watch;
            auto post = [&](LONG event, int error) { due.push_back(Due{w.hwnd, w.message, handles[i], event, error}); };
            if (st.connecting && (e.writable || e.failed || e.hangUp)) {
                st.connecting = false;
                // Writable only says that the connect is over; the pending error tells how, with 0
                // for success. The `continue` leaves other events to a later pass, so FD_CONNECT
                // is posted ahead of the first FD_WRITE or FD_READ.
                int error = net::PendingError(e.fd);
                if (w.events & FD_CONNECT) post(FD_CONNECT, error);
                if (error == 0) st.writeArmed = true;
                continue;
            }
            if (st.listening) {
                if ((w.events & FD_ACCEPT) && e.readable && !st.acceptOutstanding) {
                    st.acceptOutstanding = true;
                    post(FD_ACCEPT, 0);
                }
                continue;
            }
            if ((w.events & FD_WRITE) && st.writeArmed && e.writable) {
                // One FD_WRITE for each arming; the next has to wait until a send is refused.
                st.writeArmed = false;
                post(FD_WRITE, 0);
            }
            if (!(e.readable || e.hangUp || e.failed) || st.closeReported) continue;
            char probe;
            int error = 0;
            // Readiness alone cannot tell bytes from the end of the stream, so one byte is tried:
            // more than 0 means data, 0 an orderly end, WSAEWOULDBLOCK nothing yet, and another
            // error a broken connection. As long as data is found the closing branch is not
            // reached, which keeps FD_CLOSE behind the last byte.
            int n = net::Recv(e.fd, &probe, 1, true, &error);
            if (n > 0) {
                if ((w.events & FD_READ) && !st.readOutstanding) {
                    st.readOutstanding = true;
                    post(FD_READ, 0);
                }
            } else if (n == 0 || error != WSAEWOULDBLOCK) {
                // The peer has finished (or the connection broke): said once, after the last byte.
                st.closeReported = true;
                if (w.events & FD_CLOSE) post(FD_CLOSE, n == 0 ? 0 : error);
            }
        }
    }
    // The event goes in the low half of lParam and the error in the high half: event 0x20 with
    // error 10054 (0x2746) gives 0x27460020.
    for (const Due& d : due)
        PostMessage(d.hwnd, d.message, static_cast<WPARAM>(d.s),
                    static_cast<LPARAM>(static_cast<DWORD>(d.event & 0xFFFF) | (static_cast<DWORD>(d.error & 0xFFFF) << 16)));
    return true;
}

// A socket waits for the events that would bring a notification not yet outstanding; one whose
// end was reported is done. One watched for its close but not its bytes stays readable while bytes
// wait unread, so it is polled.
void FillSocketWaits(SocketWaits* waits) {
    waits->fds.clear();
    waits->pollOnly = false;
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& [s, st] : t.sockets) {
        const LONG ev = st.watch.events;
        if (ev == 0 || !st.watch.hwnd) continue;
        short events = 0;
        // The same condition as wantWrite in PollSockets; the two must stay in step, or the wait
        // would wake for something the poll does not report, or sleep through something it would.
        if (((ev & FD_WRITE) && st.writeArmed) || ((ev & FD_CONNECT) && st.connecting)) events |= POLLOUT;
        if (st.listening) {
            // A listener stays readable until accept is called, so waiting on it with a
            // notification outstanding would return at once each time.
            if ((ev & FD_ACCEPT) && !st.acceptOutstanding) events |= POLLIN;
        } else if (!st.closeReported) {
            if ((ev & FD_READ) && !st.readOutstanding)
                events |= POLLIN;
            else if ((ev & FD_CLOSE) && !(ev & FD_READ))
                waits->pollOnly = true;
        }
        // A socket with nothing to wait for is left out altogether, because poll reports hang-ups
        // and errors even for an entry that asks for no events.
        if (events) waits->fds.push_back(pollfd{Fd(s), events, 0});
    }
}

int SocketStartCount() {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    // Successful starts less cleanups: two starts and one cleanup leave 1.
    return t.starts;
}

int OpenSocketCount() {
    auto& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return static_cast<int>(t.sockets.size());
}

} // namespace platform
