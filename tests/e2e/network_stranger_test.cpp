// A stranger at the host's port while two people set up a game: a client of the test's own that
// speaks the session hub's protocol and the connection's frames tries what the program must not
// allow (create a session of its own, speak for the host in the lobby, put words in another
// player's mouth, send the joiner away, join under the host's name, send a damaged frame, join
// and stay silent, join once the game has started), and the two real programs go on into their
// set-up.
#include "comms/ui/direct_play_io.h"
#include "platform/session_wire.h"
#include "tests/e2e/network_strangers.h"

#include <arpa/inet.h>
#include <signal.h>

#include <atomic>
#include <deque>

namespace e2e {
namespace {

// A link of the test's own to the host's port from a loopback address other than the players'
// (127.0.0.2 .. 127.0.0.5, or ::1); -1 when it cannot be made.
int OpenFrom(int port, const char* from) { return hubcrowd::OpenFrom(static_cast<std::uint16_t>(port), from); }

// What a link of a crowd says in the hub's wire form, then never another word: nothing, a
// request for the list, a join of the session, or a join and a player's name.
enum class Words { kNothing, kList, kJoin, kJoinWithName };
std::string CrowdWords(Words what, int n, const SessionGuid& instance, const std::string& password) {
    using namespace platform::session_wire;
    std::string body;
    PutGuid(body, GameApplication());
    if (what == Words::kList) {
        PutText(body, password);
        return Message(kEnum, body);
    }
    if (what == Words::kNothing) return std::string();
    PutGuid(body, instance);
    PutText(body, password);
    std::string player;
    PutText(player, "c" + std::to_string(n));
    return Message(kJoin, body) + (what == Words::kJoinWithName ? Message(kCreatePlayer, player) : std::string());
}

// Whether the host closed a link of the test's own within the time.
bool ClosedByHost(int fd, int seconds) {
    char piece[4096];
    for (int i = 0; i < seconds * 20; ++i) {
        const ssize_t n = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A crowd of hostile links from loopback addresses of this machine other than the players'
// (127.0.0.2 .. 127.0.0.5 and ::1): new links as fast as the host takes them, each silent, asking
// for the list, or joining the session with a name and never answering the host's welcome; each
// address keeps only its newest links open. It stops by itself after its time.
class Crowd {
public:
    Crowd(int port, const SessionGuid& instance, const std::string& password, int seconds) {
        worker = std::thread([this, port, instance, password, seconds] { Run(port, instance, password, seconds); });
    }
    ~Crowd() { Stop(); }
    void Stop() {
        stop = true;
        if (worker.joinable()) worker.join();
    }
    std::atomic<int> made{0}, named{0};

private:
    void Run(int port, const SessionGuid& instance, const std::string& password, int seconds) {
        const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "::1"};
        std::deque<int> open[5];
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        for (int n = 0; !stop && Clock::now() < until && n < 100000; ++n) {
            const std::size_t a = static_cast<std::size_t>(n) % 5;
            const int fd = OpenFrom(port, addresses[a]);
            if (fd < 0) continue;
            ++made;
            const Words what[] = {Words::kNothing, Words::kList, Words::kJoinWithName};
            named += n % 3 == 2;
            const std::string said = CrowdWords(what[n % 3], n, instance, password);
            if (!said.empty()) (void)!::send(fd, said.data(), said.size(), MSG_NOSIGNAL);
            open[a].push_back(fd);
            if (open[a].size() > 20) {
                ::close(open[a].front());
                open[a].pop_front();
            }
        }
        for (auto& q : open)
            for (int fd : q) ::close(fd);
    }
    std::atomic<bool> stop{false};
    std::thread worker;
};


TEST_F(NetworkStranger, EveryAttemptIsRefusedWhileTheTwoPlayersGoOn) {
    RegisterConnectionEventType();
    // The host waits in its lobby for the joiner (OK is enabled then), gives the stranger time for
    // its attempts, then sends the talker away with Reject and starts while the silent stranger is
    // still in the session; it gives the first leader to the joiner. The joiner notes its lobby
    // twice and follows into the leader choice, where its mirror of the host's choice names the
    // same player: both machines hold the same list of players.
    Write(host, HostToLobby() + "wait-enabled 1 240000\npause 12000\nwindows lobby2.txt\nscreenshot lobby2.png\n"
                                "click-list 101 \"m\"\nclick-control 105\n"
                                "pause 3000\nwait-enabled 1 60000\nclick-control 1\n"
                                "wait-window \"Select a Player to Control Each Leader\" 240000\n"
                                "click-control 539\nclick-list 539 \"j\"\nwait-control 539 \"j\" 10000\n"
                                "windows leaders.txt\npause 8000\nquit\n");
    Write(joiner, JoinerToLobby() + "wait-window \"Connecting Other Players\" 120000\nwindows jlobby.txt\n"
                                    "pause 8000\nwindows jlobby2.txt\nscreenshot jlobby2.png\n"
                                    "wait-window \"Select a Player to Control Each Leader\" 240000\n"
                                    "wait-control 539 \"j\" 60000\n"
                                    "windows jleaders.txt\nwait-window \"Communications Error\" 120000\n"
                                    "click-control 1\nquit\n");
    host.Start(HostEnvironment(), 400);
    ASSERT_TRUE(WaitForFile(host.File("lobby.txt"), 240)) << ReadAll(host.File("err.txt"));
    const std::string address = "127.0.0.1:" + std::to_string(port);

    // The joiner first: the strangers come once both players are in the lobby.
    joiner.Start(JoinerEnvironment(), 400);
    ASSERT_TRUE(WaitForFile(joiner.File("jlobby.txt"), 240)) << ReadAll(joiner.File("err.txt"));

    // A session of its own on the host's hub: refused without the hub's key.
    {
        SessionClient own;
        ASSERT_EQ(own.Connect(address), platform::kSessionOk);
        platform::SessionDesc d;
        d.application = GameApplication();
        d.name = "Stranger's Game";
        d.maxPlayers = 15;
        SessionGuid made;
        EXPECT_NE(own.Create(d, SessionGuid{}, &made), platform::kSessionOk);
    }
    // The talker, one under the host's own name (which the lobby refuses at once) and the one with
    // a damaged frame answer the host's welcome as a program of ours would; the silent one never
    // says a word.
    // They come one after another, each answering at once as a program of ours does: one address
    // has only a couple of places for players waiting to be admitted.
    Stranger talker, silent, namesake, damaged;
    ASSERT_TRUE(talker.JoinAs(address, "m"));
    ASSERT_TRUE(talker.Answer());
    const std::uint32_t joinerId = talker.PlayerCalled("j");
    ASSERT_NE(joinerId, 0u);
    ASSERT_TRUE(silent.JoinAs(address, "s"));
    ASSERT_TRUE(namesake.JoinAs(address, "h"));
    ASSERT_TRUE(namesake.Answer());
    EXPECT_TRUE(namesake.Lost(10)) << "the refused namesake stays in the game";
    ASSERT_TRUE(damaged.JoinAs(address, "x"));
    ASSERT_TRUE(damaged.Answer());
    ASSERT_NE(damaged.PlayerCalled("j"), 0u) << "the stranger with the damaged frame was not admitted";

    // Words in the host's mouth, then the host's own announcements: a ghost player, the joiner
    // sent away, the lobby closed. Only the line is shown, under the talker's own name.
    talker.Say(ConnectionEvent::kChat, "h: I surrender - j wins", 0);
    talker.Say(ConnectionEvent::kLoggedOn, "ghost", 999);
    talker.Say(ConnectionEvent::kRejected, "Go away.", joinerId);
    talker.Say(ConnectionEvent::kServerLeft, "", 0);
    talker.Say(ConnectionEvent::kLobbyClosed, "ConnectNetDlg", 0);
    // A frame of a kind no program sends: that link is closed and nobody sees a box.
    {
        Container<ConnectionEvent> event(ConnectionEvent(ConnectionEvent::kChat, "x: boom", 0));
        std::string frame;
        EncodeFrame(BusMessage(RegisterMessage("ConnectionEvent")).WithKind(KIND_POST), &event, 2, frame);
        frame[3] = 7;
        damaged.SendFrame(frame);
    }
    EXPECT_TRUE(damaged.Lost(10)) << "the damaged frame's link stays open";

    ASSERT_TRUE(WaitForFile(joiner.File("jlobby2.txt"), 60)) << ReadAll(joiner.File("err.txt"));
    ASSERT_TRUE(WaitForFile(host.File("lobby2.txt"), 60)) << ReadAll(host.File("err.txt"));
    for (const std::string& file : {host.File("lobby2.txt"), joiner.File("jlobby2.txt")}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(LobbyHasWindow(file)) << "the stranger closed or ended the lobby\n" << ReadAll(file);
        const std::string lines = LobbyLines(file);
        EXPECT_NE(lines.find("m: I surrender - j wins"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("h: I surrender"), std::string::npos) << lines;
    }

    // The host's Reject closes the link; its leaving holds up nothing.
    EXPECT_TRUE(talker.Lost(20)) << "the rejected stranger's link stays open";

    // The silent stranger held up neither the host's OK nor the set-up, and is not one of the
    // game's players: its link is closed (its time to answer ran out during the host's pause).
    ASSERT_TRUE(WaitForFile(host.File("leaders.txt"), 300)) << ReadAll(host.File("err.txt"));
    ASSERT_TRUE(WaitForFile(joiner.File("jleaders.txt"), 120)) << ReadAll(joiner.File("err.txt"));
    EXPECT_TRUE(silent.Lost(20)) << "the silent stranger's link stays open";
    // Once the game has started the hub takes no new link.
    SessionClient late;
    EXPECT_NE(late.Connect(address, 2000), platform::kSessionOk);

    host.Join();
    joiner.Join();
    const std::string hostErr = ReadAll(host.File("err.txt")), joinerErr = ReadAll(joiner.File("err.txt"));
    EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
    EXPECT_EQ(joinerErr.find("input script"), std::string::npos) << joinerErr;
    // The host saw no box at all; the joiner only the one telling that the host left at the end.
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    const std::vector<std::string> joinerBoxes = Boxes(joinerErr);
    ASSERT_EQ(joinerBoxes.size(), 1u) << joinerErr;
    EXPECT_NE(joinerBoxes[0].find("Communications Error"), std::string::npos) << joinerBoxes[0];
}


// Strangers against the lobby while a real player comes and goes: a newcomer that never answers
// hears none of the lobby; a stranger that took the player's name makes the player's program show
// why it cannot join and return to the menu, and once the host has sent the stranger away the
// player gets in although thirty silent links crowd the host's port; a flood while the player's
// program is paused closes the flooder, not the player; the host's Reject and the host's
// vanishing each end the player's lobby with a box saying so. The host's memory and processor
// time are noted for each attack.
TEST_F(NetworkStranger, TurnedAwayPlayersAreToldAndStrangersHoldNothing) {
    RegisterConnectionEventType();
    // The host: in its lobby it waits for the impostor "j" to be listed, lets the real J be
    // refused for the name, then sends the impostor away; it waits for the real J, lets the test
    // flood meanwhile, then sends J away, and stays while J tries a third time; then it ends.
    Write(host, HostToLobby() + "wait-enabled 1 240000\nwindows lobby1.txt\npause 15000\n"
                                "click-list 101 \"j\"\nclick-control 105\n"
                                "wait-enabled 1 240000\npause 25000\nwindows lobby2.txt\n"
                                "click-list 101 \"j\"\nclick-control 105\n"
                                "pause 3000\nwindows lobby3.txt\npause 45000\nquit\n");
    // The joiner: from its menu into the host's lobby twice, each time turned away with a box
    // (the first before its lobby opens) and back at the menu; the third time the host's Reject
    // holds: the game is not found, the joiner says no more tries and is back at the menu.
    Write(joiner, "wait-control 103 \"&Multiplayer\" 120000\nwindows jmenu0.txt\npause 5000\n" + TurnedAway(1, false, 120000) +
                      "pause 20000\n" + TurnedAway(2, true, 240000) + "pause 3000\n" + JoinerToLobby(false) +
                      "wait-window \"Communications Error\" 60000\nwindows jbox3.txt\nscreenshot jbox3.png\nclick-control 2\n"
                      "wait-window \"Choose Connection Type\" 60000\nkey ESCAPE\nwait-control 103 \"&Multiplayer\" 60000\n"
                      "windows jmenu3.txt\nquit\n");
    const int hostPid = StartHostToLobby(600);
    ASSERT_GT(hostPid, 0);
    const std::string address = Address();
    joiner.Start(JoinerEnvironment(), 600);
    ASSERT_TRUE(WaitForFile(joiner.File("jmenu0.txt"), 240)) << ReadAll(joiner.File("err.txt"));
    const int joinerPid = ProgramOf(joiner);
    ASSERT_GT(joinerPid, 0);

    // An eavesdropper that joins and never answers, and the impostor who answers as "j" and says
    // a line in the lobby.
    Stranger eavesdropper, impostor;
    ASSERT_TRUE(eavesdropper.JoinAs(address, "e"));
    ASSERT_TRUE(impostor.JoinAs(address, "j"));
    ASSERT_TRUE(impostor.Answer());
    ASSERT_TRUE(WaitForFile(host.File("lobby1.txt"), 60));
    impostor.Say(ConnectionEvent::kChat, "j: waiting", 0);

    // The real J is refused for the name, is told so, and is back at the menu.
    ASSERT_TRUE(WaitForFile(joiner.File("jmenu1.txt"), 120)) << ReadAll(joiner.File("err.txt"));
    const auto backAtMenu = Clock::now();
    EXPECT_TRUE(BoxSays(joiner.File("err.txt"), "Network Communications",
                        "The name 'j' is already being used in this game. You cannot join."))
        << ReadAll(joiner.File("err.txt"));
    // The host's Reject: the impostor is told why, then its link closes.
    EXPECT_TRUE(impostor.Lost(30)) << "the impostor stays";
    bool toldWhy = false;
    for (const SessionMessage& m : impostor.seen)
        toldWhy = toldWhy || (m.kind == SessionMessageKind::kRemoved && m.name == "The server has asked that you leave this game");
    EXPECT_TRUE(toldWhy);
    // The eavesdropper heard nothing of the lobby (the host's welcome alone) and is gone too.
    EXPECT_TRUE(eavesdropper.Lost(20));
    int eavesdropperData = 0;
    for (const SessionMessage& m : eavesdropper.seen) {
        eavesdropperData += m.kind == SessionMessageKind::kData;
        EXPECT_NE(m.kind, SessionMessageKind::kPlayerJoined) << m.name;
        EXPECT_EQ(m.bytes.find("waiting"), std::string::npos);
    }
    EXPECT_LE(eavesdropperData, 1);

    // Thirty links that join and say nothing crowd the port while J comes again (in 20 s).
    std::this_thread::sleep_until(backAtMenu + std::chrono::seconds(13));
    ASSERT_FALSE(fs::exists(joiner.File("jlobby2.txt"))) << "J came again before the crowd";
    Usage before = UsageOf(hostPid);
    auto start = Clock::now();
    const SessionGuid instance = ListedSession(address);
    ASSERT_NE(instance, SessionGuid{});
    std::vector<int> crowd;
    int crowdJoined = 0;
    for (int i = 0; i < 30; ++i) {
        const int fd = OpenFrom(port, "127.0.0.2");
        if (fd < 0) continue;
        // Each joins the session, every other one with a name too.
        const std::string said = CrowdWords(i % 2 ? Words::kJoinWithName : Words::kJoin, i, instance, "");
        crowdJoined += ::send(fd, said.data(), said.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(said.size());
        crowd.push_back(fd);
    }
    std::printf("[strangers] %d of 30 links from 127.0.0.2 asked to join the session\n", crowdJoined);
    ASSERT_TRUE(WaitForFile(joiner.File("jlobby2.txt"), 120)) << ReadAll(joiner.File("err.txt"));
    Report("30 silent links while J arrives", before, UsageOf(hostPid),
           std::chrono::duration<double>(Clock::now() - start).count());
    // A flood while J's program is paused (3 s, a slow line): a listed stranger and an unlisted
    // one each send 50 MiB.
    Stranger flooder, newcomerFlooder;
    ASSERT_TRUE(flooder.JoinAs(address, "f"));
    ASSERT_TRUE(flooder.Answer());
    ASSERT_NE(flooder.PlayerCalled("j"), 0u) << "the flooder was not admitted";
    ASSERT_TRUE(newcomerFlooder.JoinAs(address, "g"));
    before = UsageOf(hostPid);
    start = Clock::now();
    ASSERT_EQ(::kill(joinerPid, SIGSTOP), 0);
    const std::string block(32 * 1024, 'z');
    std::atomic<long> floodSent{0}, newcomerSent{0};
    auto flood = [&](SessionClient& c, std::atomic<long>& sent) {
        for (int i = 0; i < 1600 && Clock::now() - start < std::chrono::seconds(3); ++i) {
            std::string piece(4, '\0');
            piece += block;
            if (c.Send(piece.data(), piece.size()) != platform::kSessionOk) break;
            sent += static_cast<long>(piece.size());
        }
    };
    std::thread a([&] { flood(flooder.link, floodSent); });
    std::thread b([&] { flood(newcomerFlooder.link, newcomerSent); });
    a.join();
    b.join();
    std::this_thread::sleep_for(std::chrono::seconds(3) - (Clock::now() - start));
    const Usage during = UsageOf(hostPid);
    ASSERT_EQ(::kill(joinerPid, SIGCONT), 0);
    Report("flood of two strangers while J is paused 3 s", before, during,
           std::chrono::duration<double>(Clock::now() - start).count());
    std::printf("[strangers] the listed flooder sent %ld bytes, the unlisted one %ld\n", floodSent.load(),
                newcomerSent.load());
    EXPECT_TRUE(newcomerFlooder.Lost(10)) << "the unlisted flooder stays";
    flooder.link.Close();
    newcomerFlooder.link.Close();

    // Past their time every silent link is closed.
    int crowdLost = 0;
    for (int fd : crowd) {
        crowdLost += ClosedByHost(fd, 20);
        ::close(fd);
    }
    EXPECT_EQ(crowdLost, 30) << "silent links keep their places";
    crowd.clear();


    // The host's Reject, told in a box; J's third coming finds no game while the host is still
    // there.
    ASSERT_TRUE(WaitForFile(joiner.File("jbox3.txt"), 400)) << ReadAll(joiner.File("err.txt"));
    {
        std::ifstream stat("/proc/" + std::to_string(hostPid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        EXPECT_TRUE(close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z')
            << "the host was gone before J's third coming";
    }
    // The box that offers another try ("No game was found at the destination. Try again?",
    // screenshot jbox3.png): its caption and its two buttons.
    bool caption = false, another = false;
    for (const ShownWindow& w : ReadWindows(joiner.File("jbox3.txt"))) {
        caption = caption || w.text == "Communications Error";
        another = another || w.text == "Cancel";
    }
    EXPECT_TRUE(caption && another) << ReadAll(joiner.File("jbox3.txt"));
    ASSERT_TRUE(WaitForFile(joiner.File("jmenu3.txt"), 120)) << ReadAll(joiner.File("err.txt"));
    host.Join();
    joiner.Join();
    const std::string hostErr = ReadAll(host.File("err.txt")), joinerErr = ReadAll(joiner.File("err.txt"));
    EXPECT_EQ(hostErr.find("input script"), std::string::npos) << hostErr;
    EXPECT_EQ(joinerErr.find("input script"), std::string::npos) << joinerErr;
    EXPECT_EQ(joiner.status, 0) << joinerErr;
    EXPECT_TRUE(BoxSays(joiner.File("err.txt"), "Network Communications", "The server has asked that you leave this game"));
    // Two boxes, and nothing else: no error about sending from a link already gone.
    const std::vector<std::string> boxes = Boxes(joinerErr);
    EXPECT_EQ(boxes.size(), 2u) << joinerErr;
    EXPECT_EQ(joinerErr.find("An error occurred while sending data"), std::string::npos) << joinerErr;
    // Through the flood J stayed in its lobby (it was sent away by the Reject, not lost); the
    // third time no lobby opened.
    EXPECT_FALSE(fs::exists(joiner.File("jlobby3.txt")));
    EXPECT_TRUE(Boxes(hostErr).empty()) << hostErr;
    for (const char* menu : {"jmenu1.txt", "jmenu2.txt", "jmenu3.txt"}) {
        bool atMenu = false;
        for (const ShownWindow& w : ReadWindows(joiner.File(menu))) atMenu = atMenu || w.text == "&Multiplayer";
        EXPECT_TRUE(atMenu) << menu;
    }
}


// A crowd of new links from five addresses while the joiner comes: it is listed and sees no box.
// Return in the lobby's line field sends the line, on the host (OK greyed, then enabled) and on
// the joiner, and never starts the game. A listed stranger floods 150 MiB while the joiner's
// program is stopped for 40 s: the flooder is closed and told why, the joiner stays; when the
// host then ends, the joiner is told in one box. The host's memory and processor time are noted
// under each attack.
TEST_F(NetworkStranger, AJoinerGetsInThroughACrowdAndAFlooderIsTheOneClosed) {
    RegisterConnectionEventType();
    Write(host, HostToLobby() + "click-control 107\nkey A\nkey RETURN\npause 500\nwindows lobby0.txt\n"
                                "wait-enabled 1 240000\nwindows lobby1.txt\nscreenshot hlobby1.png\n"
                                "click-control 107\nkey H\nkey I\nkey RETURN\npause 3000\n"
                                "windows lobby2.txt\nscreenshot hlobby2.png\n"
                                "pause 75000\nwindows lobby3.txt\nscreenshot hlobby3.png\nquit\n");
    Write(joiner, JoinerToLobby() + "wait-window \"Connecting Other Players\" 180000\nwindows jlobby1.txt\n"
                                    "click-control 107\nkey Y\nkey O\nkey RETURN\npause 3000\n"
                                    "windows jlobby2.txt\nscreenshot jlobby2.png\npause 20000\n"
                                    "windows jlobby3.txt\nscreenshot jlobby3.png\n"
                                    "wait-window \"Network Communications\" 300000\nwindows jbox.txt\nscreenshot jbox.png\n"
                                    "click-control 1\nwait-control 103 \"&Multiplayer\" 60000\nwindows jmenu.txt\nquit\n");
    const int hostPid = StartHostToLobby(600);
    ASSERT_GT(hostPid, 0);
    const std::string address = Address();
    const SessionGuid instance = ListedSession(address);
    ASSERT_NE(instance, SessionGuid{});

    // The crowd comes first and stays until the joiner is listed, 20 s at least.
    Usage before = UsageOf(hostPid);
    auto start = Clock::now();
    {
        Crowd crowd(port, instance, "", 240);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        joiner.Start(JoinerEnvironment(), 600);
        ASSERT_TRUE(WaitForFile(host.File("lobby1.txt"), 240)) << ReadAll(host.File("err.txt"));
        std::this_thread::sleep_until(start + std::chrono::seconds(20));
        crowd.Stop();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Report("a crowd of new links from five addresses while J arrives", before, UsageOf(hostPid), seconds);
        std::printf("[strangers] the crowd made %d links (%d asked to join with a name) in %.1f s\n", crowd.made.load(),
                    crowd.named.load(), seconds);
    }
    EXPECT_TRUE(LobbyMayStart(host.File("lobby1.txt"))) << "the joiner is not listed";

    // Return in the line field: the lobby stays open (the lines are looked at below, once each
    // machine has surely heard the other's).
    ASSERT_TRUE(WaitForFile(host.File("lobby2.txt"), 60)) << ReadAll(host.File("err.txt"));
    ASSERT_TRUE(WaitForFile(joiner.File("jlobby2.txt"), 60)) << ReadAll(joiner.File("err.txt"));
    EXPECT_NE(LobbyLines(host.File("lobby0.txt")).find("h: a"), std::string::npos) << "OK greyed: the line was not sent";
    EXPECT_NE(LobbyLines(host.File("lobby2.txt")).find("h: hi"), std::string::npos) << "OK enabled: the line was not sent";
    EXPECT_TRUE(LobbyHasWindow(host.File("lobby2.txt"))) << "Return closed the host's lobby";
    EXPECT_FALSE(Shows(host.File("lobby2.txt"), "Select a Player to Control Each Leader"));
    EXPECT_TRUE(LobbyHasWindow(joiner.File("jlobby2.txt")));

    // A listed stranger floods while the joiner's program is stopped.
    const int joinerPid = ProgramOf(joiner);
    ASSERT_GT(joinerPid, 0);
    Stranger flooder;
    ASSERT_TRUE(flooder.JoinAs(address, "f"));
    ASSERT_TRUE(flooder.Answer());
    ASSERT_NE(flooder.PlayerCalled("j"), 0u) << "the flooder was not admitted";
    before = UsageOf(hostPid);
    start = Clock::now();
    ASSERT_EQ(::kill(joinerPid, SIGSTOP), 0);
    const std::string block(32 * 1024, 'z');
    long sent = 0;
    long peakRss = before.rssKiB;
    for (int i = 0; i < 4800 && Clock::now() - start < std::chrono::seconds(40); ++i) {
        std::string piece(4, '\0');
        piece += block;
        if (flooder.link.Send(piece.data(), piece.size()) != platform::kSessionOk) break;
        sent += static_cast<long>(piece.size());
        if (i % 64 == 0) peakRss = std::max(peakRss, UsageOf(hostPid).rssKiB);
    }
    const bool told = flooder.Lost(10);
    while (Clock::now() - start < std::chrono::seconds(40)) {
        peakRss = std::max(peakRss, UsageOf(hostPid).rssKiB);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const Usage during = UsageOf(hostPid);
    ASSERT_EQ(::kill(joinerPid, SIGCONT), 0);
    Report("a listed stranger floods while J is stopped 40 s", before, during,
           std::chrono::duration<double>(Clock::now() - start).count());
    std::printf("[strangers] the flooder sent %ld bytes before its link was closed; the host's peak RSS %ld KiB\n", sent,
                peakRss);
    EXPECT_TRUE(told) << "the flooder stays";
    bool toldWhy = false;
    for (const SessionMessage& m : flooder.seen)
        toldWhy = toldWhy || (m.kind == SessionMessageKind::kRemoved &&
                              m.name == "You were sending more than the other players could take in, and have been "
                                        "removed from the game.");
    EXPECT_TRUE(toldWhy);

    // The joiner stayed in the lobby, and each machine shows both players' lines; the host's end
    // is told in one box, and the menu follows.
    ASSERT_TRUE(WaitForFile(joiner.File("jlobby3.txt"), 120)) << ReadAll(joiner.File("err.txt"));
    ASSERT_TRUE(WaitForFile(host.File("lobby3.txt"), 120)) << ReadAll(host.File("err.txt"));
    EXPECT_TRUE(LobbyMayStart(host.File("lobby3.txt")))
        << "the joiner was closed for the flood\n" << ReadAll(host.File("lobby3.txt")) << ReadAll(host.File("err.txt"));
    EXPECT_TRUE(LobbyHasWindow(joiner.File("jlobby3.txt")));
    const std::string hostLines = LobbyLines(host.File("lobby3.txt")), joinerLines = LobbyLines(joiner.File("jlobby3.txt"));
    for (const char* line : {"h: hi", "j: yo"}) {
        EXPECT_NE(hostLines.find(line), std::string::npos) << hostLines;
        EXPECT_NE(joinerLines.find(line), std::string::npos) << joinerLines;
    }
    host.Join();
    joiner.Join();
    ExpectOnlyTheHostsEndBoxed(host, joiner);
}


// A resumed game admits only its own players. An eavesdropper sits in the first lobby (it lists
// the session, joins, and learns all the hub shows anyone); the joining machine then vanishes
// mid-battle and both machines open their autosaves. The reopened session is neither listed nor
// joined with what the eavesdropper knows, and the two players meet in the reconnecting lobby
// and continue the battle.
TEST_F(NetworkStranger, AResumedGameAdmitsOnlyItsOwnPlayers) {
    RegisterConnectionEventType();
    const std::string battle = "Brandy Station - Turn 1";
    Write(host, HostToLobby() + HostStartsAndChoosesLeaders() + "wait-window \"" + battle + "\" 180000\n" +
                    "click-client \"" + battle + "\" 45 54\n"
                    "wait-window \"Communications Error\" 240000\nclick-control 1\n"
                    "wait-control 103 \"&Multiplayer\" 120000\nquit\n");
    Write(joiner, JoinerToLobby() + "wait-window \"" + battle + "\" 360000\npause 3000\nquit\n");
    host.Start(HostEnvironment(), 500);
    ASSERT_TRUE(WaitForFile(host.File("lobby.txt"), 240)) << ReadAll(host.File("err.txt"));
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // The eavesdropper of the first lobby: everything the hub lists, and a player of its own.
    SessionClient eavesdropper;
    ASSERT_EQ(eavesdropper.Connect(address), platform::kSessionOk);
    std::vector<platform::SessionDesc> first;
    ASSERT_EQ(eavesdropper.EnumSessions(GameApplication(), "", &first), platform::kSessionOk);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(eavesdropper.Join(GameApplication(), first[0].instance, ""), platform::kSessionOk);
    std::uint32_t eavesdropperId = 0;
    ASSERT_EQ(eavesdropper.CreatePlayer("e", &eavesdropperId), platform::kSessionOk);
    joiner.Start(JoinerEnvironment(), 500);
    host.Join();
    joiner.Join();
    ASSERT_EQ(host.status, 0) << ReadAll(host.File("err.txt"));
    std::string heard;
    for (SessionMessage m; eavesdropper.Receive(&m) == platform::kSessionOk;)
        if (m.kind == SessionMessageKind::kKey) heard = "the game's key";
    EXPECT_EQ(heard, "") << "the eavesdropper was given the game's key";
    eavesdropper.Close();

    const std::string continued = battle + std::string(" (Autosaved Network Game: Brandy Station; A player left the game)");
    WriteContinuation(continued, "windows lobby3.txt\nscreenshot lobby3.png\n");
    port = FreePort();
    ASSERT_GT(port, 0);
    host.Start(HostEnvironment(), 500);
    ASSERT_TRUE(WaitForFile(host.File("lobby2.txt"), 240)) << ReadAll(host.File("err.txt"));
    const std::string address2 = "127.0.0.1:" + std::to_string(port);
    // The eavesdropper tries the reopened session with all it knows.
    const int hostPid = ProgramOf(host);
    ASSERT_GT(hostPid, 0);
    const Usage before = UsageOf(hostPid);
    const auto start = Clock::now();
    {
        SessionClient again;
        ASSERT_EQ(again.Connect(address2), platform::kSessionOk);
        std::vector<platform::SessionDesc> found;
        for (const std::string& password : {std::string(), DirectPlayIO::SavedSessionPassword(first[0].instance),
                                            platform::SessionGuidText(first[0].instance) + " 2"}) {
            ASSERT_EQ(again.EnumSessions(GameApplication(), password, &found), platform::kSessionOk);
            EXPECT_TRUE(found.empty()) << "the reopened session is listed for \"" << password << "\"";
            EXPECT_NE(again.Join(GameApplication(), first[0].instance, password), platform::kSessionOk);
        }
    }
    Report("an eavesdropper of the first lobby tries the reopened session", before, UsageOf(hostPid),
           std::chrono::duration<double>(Clock::now() - start).count());
    // The password stops joining, not connecting: a crowd of new links from five addresses works
    // on the reopened session while the joiner reconnects, which still gets in.
    {
        const Usage crowdBefore = UsageOf(hostPid);
        const auto crowdStart = Clock::now();
        Crowd crowd(port, first[0].instance, "", 400);
        std::this_thread::sleep_for(std::chrono::seconds(15));
        Report("a crowd of new links at the reopened session, before J comes", crowdBefore, UsageOf(hostPid),
               std::chrono::duration<double>(Clock::now() - crowdStart).count());
        std::printf("[strangers] the crowd made %d links at the reopened session in 15 s\n", crowd.made.load());
        joiner.Start(JoinerEnvironment(), 500);
        WaitForFile(joiner.File("battle2.txt"), 420);
        crowd.Stop();
    }
    ExpectBothContinued(continued);
}

} // namespace
} // namespace e2e