#pragma once
// What the network cases share: two machines (each a directory with its data copy, home, script
// and output) running the real program, the host's session hub on a loopback port of the test's
// choosing, and the scripted ways of both players into the host's lobby.
#include "tests/e2e/e2e_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace e2e {

using Clock = std::chrono::steady_clock;

// Whether a socket may bind this loopback port now.
inline bool PortIsFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

// A port nobody listens on now, below the system's range of ports for outgoing connections: a
// port of that range (the system's choice for a socket bound to port 0) may be taken by another
// test's connection before the host binds it, as many cases run at once.
inline int FreePort() {
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low;
    if (low > 12000) {
        std::mt19937 pick(std::random_device{}());
        std::uniform_int_distribution<int> ports(10000, low - 1);
        for (int tries = 0; tries < 200; ++tries) {
            const int port = ports(pick);
            if (PortIsFree(port)) return port;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool WaitForFile(const std::string& path, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fs::exists(path);
}

// The process id of the program running in `dir` (its working directory), or 0.
inline pid_t ProgramIn(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code e1, e2;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", e1);
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", e2);
        if (!e1 && !e2 && exe == fs::path(VH_E2E_BINARY) && cwd == fs::path(dir)) return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

// The message boxes the program showed, from its error output (the headless backend notes each).
inline std::vector<std::string> Boxes(const std::string& err) {
    std::vector<std::string> out;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("[message box]") != std::string::npos) out.push_back(line);
    return out;
}

inline std::string ChatPane(const std::string& windowsFile) {
    bool inChat = false;
    for (const ShownWindow& w : ReadWindows(windowsFile)) {
        if (w.depth == 0) inChat = w.text == "Player Chat";
        else if (inChat && w.cls == "RichEdit") return w.text;
    }
    return "<no chat window>";
}

// One player's machine: a directory with its data copy, home, script and output.
struct Machine {
    std::string dir;
    std::thread run;
    int status = -2;
    // Looks at the error output of a run once it has ended (the next run writes over it).
    std::function<void(const std::string&)> ended;

    std::string File(const std::string& name) const { return dir + "/" + name; }
    void Start(const std::string& environment, int timeoutSeconds) {
        const std::string command = "cd '" + dir + "' && env -u VARNHOLD_SCRIPT VARNHOLD_HOME='" + dir + "/home' " +
                                    kProgramEnvironment + " " + environment + " timeout -k 5 " + std::to_string(timeoutSeconds) + " '" +
                                    VH_E2E_BINARY + "' --headless --data data --script script.txt > out.txt 2> err.txt";
        run = std::thread([this, command] {
            const int s = std::system(command.c_str());
            status = (s == -1 || !WIFEXITED(s)) ? -1 : WEXITSTATUS(s);
        });
    }
    void Join() {
        if (!run.joinable()) return;
        run.join();
        if (ended) ended(File("err.txt"));
    }
};

// One end of a TCP connection of this machine, as /proc/net/tcp tells it.
struct TcpEnd {
    unsigned localPort = 0, remotePort = 0;
    int state = 0;              // 8: the peer has closed its side, its closing not yet read (close wait)
    unsigned long toRead = 0;   // bytes received, not yet read by the program
    unsigned long inode = 0;
};
constexpr int kCloseWait = 8;

inline std::vector<TcpEnd> TcpEnds() {
    std::vector<TcpEnd> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            TcpEnd e;
            if (!(f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> e.inode)) continue;
            e.localPort = static_cast<unsigned>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
            e.remotePort = static_cast<unsigned>(std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16));
            e.state = std::stoi(state, nullptr, 16);
            e.toRead = std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
            out.push_back(e);
        }
    }
    return out;
}

// The sockets a process holds, by inode.
inline std::set<unsigned long> SocketsOf(pid_t pid) {
    std::set<unsigned long> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code e;
        const std::string target = fs::read_symlink(entry.path(), e).string();
        if (!e && target.rfind("socket:[", 0) == 0) out.insert(std::stoul(target.substr(8)));
    }
    return out;
}

// The joining program's end of its link to the host's session port, and the host's end of it
// (found by the process holding its socket); false while there is none.
inline bool TheJoinersLink(pid_t joining, int port, TcpEnd& joinerEnd, TcpEnd& hostEnd) {
    const std::set<unsigned long> sockets = SocketsOf(joining);
    const std::vector<TcpEnd> ends = TcpEnds();
    for (const TcpEnd& e : ends)
        if (sockets.count(e.inode) && e.remotePort == static_cast<unsigned>(port)) {
            joinerEnd = e;
            for (const TcpEnd& h : ends)
                if (h.localPort == static_cast<unsigned>(port) && h.remotePort == e.localPort) {
                    hostEnd = h;
                    return true;
                }
        }
    return false;
}

// The end of a TCP connection between those two loopback ports, from the first's side; false
// while there is none.
inline bool TcpEndBetween(unsigned localPort, unsigned remotePort, TcpEnd& end) {
    for (const TcpEnd& e : TcpEnds())
        if (e.localPort == localPort && e.remotePort == remotePort) {
            end = e;
            return true;
        }
    return false;
}

// Waits for `met` (up to `seconds`: a bound for what never comes, not a measure of speed).
inline bool WaitUntil(int seconds, const std::function<bool()>& met) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        if (met()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return met();
}

constexpr const char* kLeaderChoice = "Select a Player to Control Each Leader";

// How long the player who left stays at the main menu, so that the other machine learns of the
// leaving from the way out taken, not from this program's end. That machine is told within a
// tenth of a second of the leaving, under the sanitizers too; the rest is room for a loaded machine.
constexpr int kStayMs = 10000;

// The main menu, waited for, then shown: dumped, photographed; then `stayMs` there.
inline std::string BackAtTheMenu(const std::string& prefix, int stayMs = kStayMs) {
    return "wait-control 103 \"&Multiplayer\" 120000\nwindows " + prefix + "menu.txt\nscreenshot " + prefix +
           "menu.png\n" + (stayMs > 0 ? "pause " + std::to_string(stayMs) + "\n" : "") + "quit\n";
}

// The host starts once the joiner is in its lobby and gives the second side's first leader to the
// joining player, from the list dropped by a click.
inline std::string HostStartsAndGivesALeader() {
    return std::string("wait-enabled 1 180000\nclick-control 1\nwait-window \"") + kLeaderChoice +
           "\" 240000\nclick-control 539\nclick-list 539 \"j\"\nwait-control 539 \"j\" 10000\nwindows hchoice.txt\n";
}
inline std::string HostIntoTheOptions() {
    return HostStartsAndGivesALeader() + "click-control 1\nwait-window \"Game Options\" 120000\nwait-enabled 1 120000\n";
}

// At the main menu: no window of the set-up (lobby, leader choice, options, chat, a box) is up.
inline void ExpectAtTheMenu(const std::string& file) {
    ASSERT_TRUE(fs::exists(file)) << file;
    bool menu = false;
    for (const ShownWindow& w : ReadWindows(file)) {
        if (w.depth != 0) {
            menu = menu || (w.id == 103 && w.text == "&Multiplayer");
            continue;
        }
        EXPECT_TRUE(w.text == "" || w.text == "Varnhold") << file << ": " << w.text;
    }
    EXPECT_TRUE(menu) << file;
}

class NetworkProgram : public RealProgram {
protected:
    void SetUp() override {
        RealProgram::SetUp();
        if (HasFatalFailure()) return;
        host.dir = root;
        host.ended = [this](const std::string& err) { ExpectNoSanitizerReport(err); };
        // No case here looks at figures on the move; the turns both machines play go quicker
        // without the animations.
        WriteFirstStartPreferences(host.dir + "/home", false);
        AddMachine(joiner, "j");
        if (HasFatalFailure()) return;
        port = FreePort();
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        host.Join();
        joiner.Join();
        RealProgram::TearDown();
    }

    // A further machine beside the host's directory (`sub` a short name: the program refuses data
    // directories on very long paths), with its data copy and home, its output looked at as the
    // host's is. A case of more than two machines joins its own further ones.
    void AddMachine(Machine& m, const std::string& sub) {
        m.dir = root + "/" + sub;
        m.ended = [this](const std::string& err) { ExpectNoSanitizerReport(err); };
        fs::create_directories(m.dir + "/home");
        WriteFirstStartPreferences(m.dir + "/home", false);
        std::error_code ec;
        fs::copy(root + "/data", m.dir + "/data", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    static void Write(const Machine& m, const std::string& script) {
        std::ofstream out(m.File("script.txt"));
        out << script;
    }
    std::string HostEnvironment() const {
        return "VARNHOLD_SESSION_LOOPBACK=1 VARNHOLD_SESSION_PORT=" + std::to_string(port);
    }
    std::string JoinerEnvironment() const { return "VARNHOLD_SESSION_HOST=127.0.0.1:" + std::to_string(port); }

    // The host's way from the main menu into its lobby, where it waits with a scenario chosen:
    // the one the scenario map preselects, or the one a click on the map chooses.
    static std::string HostToLobby(const std::string& pickScenario = "") {
        return R"(wait-control 103 "&Multiplayer" 120000
click-control 103
wait-window "Enter Your Name"
key H
key RETURN
wait-window "Choose Connection Type"
key RETURN
wait-window "Choose Game To Join"
key RETURN
wait-window "Choose Session Name"
key RETURN
wait-window "Connecting Other Players"
click-control 102
wait-window "Choose Scenario"
)" + pickScenario + R"(click-control 1
wait-window "Choose Variant"
key RETURN
wait-gone "Choose Scenario"
windows lobby.txt
)";
    }
    // The joining player's way into the host's lobby (which the host may close at once). From
    // there its scripts wait for a window that stays until they act on it (the battle, or a box
    // to dismiss), never for the leader choice: the joiner's choice closes with the host's OK, and
    // a joiner that loads the scenario slowly may run every relayed choice and that OK before its
    // script looks, so the choice can come and go unseen. A script that is at the main menu
    // already (it came back to it) does not wait for the menu first; `atAddress` are steps taken
    // at the question of the host's address, before it is answered; the player's name is the
    // letter of `nameKey`, in small.
    static std::string JoinerToLobby(bool waitForMenu = true, const std::string& atAddress = "",
                                     const std::string& nameKey = "J") {
        return std::string(waitForMenu ? "wait-control 103 \"&Multiplayer\" 120000\n" : "") + R"(click-control 103
wait-window "Enter Your Name"
key )" + nameKey + R"(
key RETURN
wait-window "Choose Connection Type"
key RETURN
wait-window "Choose Game To Join"
key DOWN
key RETURN
wait-window "Locate Remote Game"
)" + atAddress + "key RETURN\n";
    }
    // The host starts once the joiner is in its lobby, and gives the second side's leaders to
    // the joiner: each box's list is dropped by a click, and "j" is taken from it by a click on
    // its row, or by the keys (one box closed with Escape and dropped again with Alt+Down). The
    // host's choice opens only once the joiner has loaded the scenario as well, which a loaded
    // machine takes long for: hence the long wait for it. `beforeChoosing` are steps taken once the
    // choice is up, before anything is chosen; `beforeOptionsOk` once the game options' OK is
    // enabled, before it is pressed.
    static std::string HostStartsAndChoosesLeaders(int secondSideLeaders = 10, const std::string& beforeChoosing = "",
                                                   const std::string& beforeOptionsOk = "") {
        std::string s = "wait-enabled 1 180000\nclick-control 1\nwait-window \"Select a Player to Control Each Leader\" 240000\n" +
                        beforeChoosing;
        for (int i = 0; i < secondSideLeaders; ++i) {
            const std::string id = std::to_string(539 + i);
            s += "click-control " + id + "\n";
            if (i == 1) s += "key ESCAPE\nkey-down ALT\nkey DOWN\nkey-up ALT\n";
            s += i % 2 ? "key DOWN\nkey RETURN\n" : "click-list " + id + " \"j\"\n";
            s += "wait-control " + id + " \"j\" 10000\n";
        }
        s += "windows leaders.txt\nclick-control 1\nwait-window \"Game Options\" 120000\nwait-enabled 1 120000\n" + beforeOptionsOk +
             "click-control 1\n";
        return s;
    }
    // A chat line to the group the chat window chose, or (hostile) to the other side's players.
    static std::string SayInChat(const std::string& word, bool hostile = true) {
        std::string s = std::string(hostile ? "click-control 105\n" : "") + "click-control 107\n";
        for (char c : word) s += std::string("key ") + c + "\n";
        return s + "click-control 108\n";
    }

    // Starts the host, then the joiner once the host's lobby is open (the host's script dumps
    // its windows into `lobbyFile` there).
    void StartBoth(int timeoutSeconds, const std::string& lobbyFile = "lobby.txt") {
        host.Start(HostEnvironment(), timeoutSeconds);
        ASSERT_TRUE(WaitForFile(host.File(lobbyFile), 240)) << ReadAll(host.File("err.txt"));
        joiner.Start(JoinerEnvironment(), timeoutSeconds);
    }
    // From the main menu, the saved game the "Load Game" list shows first (each machine here
    // holds one: its network autosave) is opened.
    static std::string LoadTheSavedGame() {
        return R"(wait-control 103 "&Multiplayer" 120000
click-control 101
wait-window "Load Game"
click-control 11
key DOWN
wait-enabled 1
click-control 1
wait-gone "Load Game"
)";
    }
    // Waits for both machines to end, and answers their error outputs: each must have ended well
    // and done every step of its script.
    void JoinBoth(std::string& hostErr, std::string& joinerErr) {
        host.Join();
        joiner.Join();
        hostErr = ReadAll(host.File("err.txt"));
        joinerErr = ReadAll(joiner.File("err.txt"));
        EXPECT_EQ(host.status, 0) << hostErr;
        EXPECT_EQ(joiner.status, 0) << joinerErr;
        EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
        EXPECT_EQ(joinerErr.find("input script"), std::string::npos) << joinerErr;
    }
    // Both machines' scripts that open their saved game again: the host reopens the session and
    // waits in its lobby until the saved game's players are all in (then takes `inLobby`
    // steps), confirms the saved leader choice, and stays on the map of the continued battle
    // (captioned `continued`, the host's caption relayed) until the joiner leaves for good, which
    // it is told of; the joiner finds the session and leaves once the map is up. Each dumps its
    // windows on the map into battle2.txt.
    void WriteContinuation(const std::string& continued, const std::string& inLobby = "") const {
        Write(host, LoadTheSavedGame() + "wait-window \"Reconnecting Other Players (Saved Game)\" 120000\nwindows lobby2.txt\n"
                    "wait-enabled 1 180000\n" + inLobby + "click-control 1\nwait-window \"Select a Player to Control Each Leader\" 240000\n"
                    "wait-enabled 1 120000\nclick-control 1\nwait-window \"" + continued + "\" 180000\nwindows battle2.txt\n"
                    "wait-window \"Communications Error\" 240000\nclick-control 1\n"
                    "wait-control 103 \"&Multiplayer\" 120000\nquit\n");
        Write(joiner, LoadTheSavedGame() + "wait-window \"Locate Remote Game\" 120000\nkey RETURN\n"
                      "wait-window \"" + continued + "\" 360000\nwindows battle2.txt\nquit\n");
    }
    // Waits for both machines to end the scripts WriteContinuation wrote: each ended well, did
    // every step, and was on the map of the continued battle; the joiner saw no box.
    void ExpectBothContinued(const std::string& continued) {
        std::string hostErr, joinerErr;
        JoinBoth(hostErr, joinerErr);
        EXPECT_TRUE(Boxes(joinerErr).empty()) << joinerErr;
        for (const Machine* m : {&host, &joiner}) {
            SCOPED_TRACE(m->dir);
            bool on = false;
            for (const ShownWindow& w : ReadWindows(m->File("battle2.txt"))) on = on || (w.depth == 0 && w.text == continued);
            EXPECT_TRUE(on);
        }
    }

    Machine host, joiner;
    int port = 0;
};
} // namespace e2e
