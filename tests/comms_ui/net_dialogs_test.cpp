// The socket network start: the start dialogs' fields and port, the lobby's record on the wire,
// and the lobby on the server and on a client, driven by the connection events of every machine.
#include "comms/ui/comm_link.h"
#include "comms/ui/net_dialogs.h"
#include "core/message_registry.h"
#include "core/type_info.h"
#include "tests/comms_ui/comms_ui_fixture.h"

#include "platform/richedit.h"
#include "platform/timer.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using commsuitest::NetDialogTest;
using commsuitest::Recorder;

// Copies the list from head to tail, so the vector keeps the list's order and compares directly
// with an expected one. An empty list has a null head and gives an empty vector.
std::vector<std::string> Names(const List<std::string>& l) {
    std::vector<std::string> v;
    for (Item<std::string>* i = l.Head(); i; i = i->next) v.push_back(i->value);
    return v;
}

std::vector<std::uint32_t> Ids(const List<std::uint32_t>& l) {
    std::vector<std::uint32_t> v;
    for (Item<std::uint32_t>* i = l.Head(); i; i = i->next) v.push_back(i->value);
    return v;
}

// Runs a step from the dialog's own loop, after the script that opened the dialog has returned
// (a lobby closed while it is still being shown would never have run).
std::function<void()> g_later;
void LaterProc(HWND, UINT, UINT_PTR id, DWORD) {
    // A Windows timer repeats until it is killed, so it goes before the step runs. Otherwise a
    // step that pumps messages for longer than the interval would be entered by the next tick.
    KillTimer(nullptr, id);
    std::function<void()> step;
    // The step leaves the global before it is called, so it may itself call Later without
    // overwriting the function that is running. It also leaves g_later empty, which the check
    // below relies on.
    step.swap(g_later);
    if (step) step();
}
// There is room for one step only. A second call before the first timer fires replaces the step;
// the first tick then runs the newer one and the second tick finds nothing to do.
void Later(std::function<void()> step) {
    g_later = std::move(step);
    SetTimer(nullptr, 0, 10, &LaterProc);
}

TEST(ConnectionEventRecord, WireFormIsKindTextValueAndUnknownKindsBecomeUnset) {
    SuperString s;
    s << ConnectionEvent(ConnectionEvent::kChat, "Ada: hi", 0x01020304u);
    // Seventeen bytes: the kind in four bytes, low byte first (3, 0, 0, 0), the text's length in
    // two (7, 0), the seven characters without a closing zero, and the value in four, so
    // 0x01020304 ends as 4, 3, 2, 1.
    const std::vector<std::uint8_t> expected = {3, 0, 0, 0, 7, 0, 'A', 'd', 'a', ':', ' ', 'h', 'i', 4, 3, 2, 1};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.Length()));
    ASSERT_TRUE(s.Read(bytes.data(), s.Length()));
    EXPECT_EQ(bytes, expected);

    // The table holds both ends of the known range, 0 and 6, and the first value past each, 7 and
    // -1. An unknown kind comes back as -1 but is no read failure: the text and the value after it
    // still arrive whole.
    const struct {
        std::int32_t kind;
        std::int32_t read;
    } kinds[] = {{0, 0}, {6, 6}, {7, -1}, {-1, -1}, {-5, -1}, {1000, -1}};
    for (const auto& k : kinds) {
        SuperString t;
        t << ConnectionEvent(k.kind, "x", 9);
        ConnectionEvent back;
        t >> back;
        EXPECT_FALSE(t.Failed()) << k.kind;
        EXPECT_EQ(back, ConnectionEvent(k.read, "x", 9)) << k.kind;
    }
    // This record stops after the text, so the four bytes of the value are missing. The stream has
    // to report that, since the event alone would not show that its value was never read.
    SuperString cut;
    cut << 3 << std::string("Ada");
    ConnectionEvent partial;
    cut >> partial;
    EXPECT_TRUE(cut.Failed());

    RegisterConnectionEventType();
    EXPECT_NE(FindTypeInfo("ConnectionEvent"), nullptr);
}

TEST(StartNetPort, DecimalPrefixWithBlanksAndSign) {
    // Leading blanks are skipped, one sign is taken, and digits count up to the first other
    // character, so "50a0" gives 50. In "- 3" the blank after the sign ends the number before any
    // digit, hence 0. Numbers too large for 32 bits stop at INT_MAX or INT_MIN instead of
    // wrapping.
    const struct {
        const char* text;
        std::int32_t port;
    } cases[] = {
        {"5000", 5000}, {"50a0", 50}, {"", 0}, {"abc", 0}, {"   42", 42}, {"+7", 7}, {"-12x", -12},
        {"- 3", 0}, {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(StartNetDlg::ParsePort(c.text), c.port) << c.text;
}

// The recorder shares the bus with the dialog under test and works in both directions: it posts
// what a connection would post, and it keeps the events and numbered messages that the dialog
// sends in answer.
class NetDialogs : public NetDialogTest {
protected:
    void SetUp() override {
        // The base comes first because the recorder attaches to the app, which has to exist by
        // then. TearDown goes the other way round, so the recorder is off the bus before the base
        // ends its part.
        NetDialogTest::SetUp();
        recorder.AttachToBus(app.get());
    }
    void TearDown() override {
        recorder.DetachFromBus();
        NetDialogTest::TearDown();
    }
    void Event(std::int32_t kind, const std::string& text, std::uint32_t value) {
        Container<ConnectionEvent> e(ConnectionEvent(kind, text, value));
        recorder.PostNamed("ConnectionEvent", &e);
    }
    void Opened(const std::string& name, std::int32_t id) {
        Container<ConnectionInfo> info(ConnectionInfo{name, id});
        recorder.Post(BusMessage(CONNECTION_OPENED), &info);
    }
    void Closed(std::int32_t id) {
        Container<ConnectionInfo> info(ConnectionInfo{"", id});
        recorder.Post(BusMessage(CONNECTION_CLOSED), &info);
    }
    // The swap leaves the recorder's list empty, so each expectation covers just what was posted
    // since the previous call. A step whose events do not matter still has to call this, or they
    // turn up in the next comparison.
    std::vector<ConnectionEvent> TakeEvents() {
        std::vector<ConnectionEvent> e;
        e.swap(recorder.events);
        return e;
    }
    static void Select(HWND d, int row) {
        // LB_SETCURSEL moves the selection without notifying the parent, so the LBN_SELCHANGE a
        // real click would cause is sent by hand. Without it the dialog would not bring its Reject
        // button up to date.
        SendDlgItemMessageA(d, ConnectNetDlg::kPlayers, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        Command(d, ConnectNetDlg::kPlayers, LBN_SELCHANGE);
    }

    Recorder recorder;
};

TEST_F(NetDialogs, StartDialogsReadNameServerAndPort) {
    // The third row types 60 characters and gets 48 back, the longest name the dialog takes. Its
    // emptied port field reads as 0, not as the 5000 shown at the start. The last row fills every
    // field and cancels, and nothing typed may come out of the getters.
    const struct {
        const char* templ;
        std::string name;
        const char* server;
        const char* port;  // null: left as shown
        int press;
        std::int16_t result;
        std::string wantName, wantServer;
        std::int32_t wantPort;
    } cases[] = {
        {"StartServer", "Ada Marsh", nullptr, nullptr, IDOK, 1, "Ada Marsh", "", 5000},
        {"StartClient", "Bea Thorn", "north.example", "50a0", IDOK, 1, "Bea Thorn", "north.example", 50},
        {"StartClient", std::string(60, 'n'), "s", "", IDOK, 1, std::string(48, 'n'), "s", 0},
        {"StartClient", "Bea", "s", "7", IDCANCEL, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        StartNetDlg dlg;
        std::string shownPort;
        const std::string& name = c.name;
        // The script is queued before Execute because a modal Execute returns only once the dialog
        // has closed. It reads the port field first, before a case can overwrite it, to catch the
        // value the dialog offers by itself.
        platform::QueueDialogScript([&](HWND d) {
            shownPort = Text(d, 103);
            SetDlgItemTextA(d, 101, name.c_str());
            if (c.server) SetDlgItemTextA(d, 102, c.server);
            if (c.port) SetDlgItemTextA(d, 103, c.port);
            platform::ClickDlgItem(d, c.press);
        });
        EXPECT_EQ(dlg.Execute(c.templ, Dialog::kModal), c.result) << c.templ;
        EXPECT_EQ(shownPort, "5000") << c.templ;
        EXPECT_EQ(dlg.GetName(), c.wantName) << c.templ;
        EXPECT_EQ(dlg.GetServerName(), c.wantServer) << c.templ;
        EXPECT_EQ(dlg.GetPort(), c.wantPort) << c.templ;
    }
}

TEST_F(NetDialogs, ServerLobbyAnnouncesPlayersAndStartsWithTwo) {
    // The first argument makes this the server's lobby (the client tests pass 0); the name and the
    // id are the local player's own. The server is thus a player with id 1, and its row is there
    // before anyone joins.
    ConnectNetDlg dlg(1, "Ada", 1);
    dlg.AttachToBus(app.get());
    platform::QueueDialogScript([&](HWND d) {
        EXPECT_EQ(Rows(d, ConnectNetDlg::kPlayers), std::vector<std::string>{"Ada"});
        EXPECT_EQ(dlg.GetItemText(ConnectNetDlg::kServerName), "Ada");
        EXPECT_EQ(dlg.GetItemText(ConnectNetDlg::kOwnName), "Ada");
        EXPECT_FALSE(Enabled(d, IDOK));
        // Alone, even with a scenario, the server cannot start.
        Command(d, ConnectNetDlg::kChoose);
        EXPECT_FALSE(Enabled(d, IDOK));
        Command(d, IDOK);
        EXPECT_TRUE(dlg.IsRunning());

        Opened("Bea", 2);
        // Kind 4 carries the server's name and goes first, then one kind 0 event names each player
        // with its id, the newcomer included. Sending the whole list again does no harm to lobbies
        // that have it, as they skip a player they already show.
        EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{{4, "Ada", 0}, {0, "Ada", 1}, {0, "Bea", 2}}));
        EXPECT_EQ(Rows(d, ConnectNetDlg::kPlayers), (std::vector<std::string>{"Ada", "Bea"}));
        EXPECT_TRUE(Enabled(d, IDOK));

        // The same name again is turned away; the server's own lobby ignores the rejection.
        Opened("Bea", 3);
        // The value 3 is the id of the refused connection. A client acts on a rejection only when
        // it carries its own id, so the Bea with id 2 stays although her name is in the text.
        EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{
                                    {2, "The name 'Bea' is already being used in this game. You cannot join.", 3}}));
        // A name that differs in case passes the check but the list sees it as there already.
        Opened("bea", 4);
        // The announcements go out, but no row is added for id 4. That is why the loss of id 2
        // alone, just below, brings the lobby back to one player and turns OK off.
        EXPECT_EQ(TakeEvents().size(), 4u);
        EXPECT_EQ(Rows(d, ConnectNetDlg::kPlayers).size(), 2u);

        // The closing message has only an id, its name being empty. The lobby looks the player up
        // in its own list, which is how "Bea" gets into the announcement; an id it does not hold,
        // such as 99, is announced to no one.
        Closed(2);
        EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{{1, "Bea", 2}}));
        EXPECT_FALSE(Enabled(d, IDOK));
        Closed(99);
        EXPECT_TRUE(TakeEvents().empty());

        // The newcomer learns every remaining player with its own id.
        Opened("Cid", 5);
        EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{{4, "Ada", 0}, {0, "Ada", 1}, {0, "Cid", 5}}));
        EXPECT_TRUE(Enabled(d, IDOK));

        Select(d, 1);
        EXPECT_TRUE(Enabled(d, ConnectNetDlg::kReject));
        Select(d, 0);
        EXPECT_FALSE(Enabled(d, ConnectNetDlg::kReject));
        Command(d, ConnectNetDlg::kReject);  // the server's own row: no one to send away
        EXPECT_TRUE(TakeEvents().empty());
        Select(d, 1);
        Command(d, ConnectNetDlg::kReject);
        // A rejection is only a request to the player. The row stays until the connection closes,
        // so Cid is still in the list when the game starts and appears in the names and ids
        // checked after Execute.
        EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{{2, "The server has asked that you leave this game", 5}}));

        Type(d, ConnectNetDlg::kLine, "Ready when you are");
        Command(d, ConnectNetDlg::kSend);
        // The sender's name is put in front before the event goes out, so receivers get finished
        // text. The server shows the same line in its own pane, ends it with a line break and
        // empties the input field.
        EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{{3, "Ada: Ready when you are", 0}}));
        EXPECT_EQ(Text(d, ConnectNetDlg::kMessages), "Ada: Ready when you are\r\n");
        EXPECT_EQ(Text(d, ConnectNetDlg::kLine), "");
        // The message pane takes no typing.
        Type(d, ConnectNetDlg::kMessages, "x");
        EXPECT_EQ(Text(d, ConnectNetDlg::kMessages), "Ada: Ready when you are\r\n");
        // Read back from the start of the pane, a new line still goes after the last.
        SendDlgItemMessageA(d, ConnectNetDlg::kMessages, EM_SETSEL, 0, 0);
        Type(d, ConnectNetDlg::kLine, "Go");
        Command(d, ConnectNetDlg::kSend);
        // The chat event of the second line is thrown away here, so that the check after Execute
        // finds the start event alone.
        TakeEvents();
        EXPECT_EQ(Text(d, ConnectNetDlg::kMessages), "Ada: Ready when you are\r\nAda: Go\r\n");

        platform::ClickDlgItem(d, IDOK);
    });
    EXPECT_EQ(dlg.Execute("ConnectNetDlg", Dialog::kApplicationModal), 1);
    // Starting is kind 6 with the lobby's own template name as text. A client compares that text:
    // with "Lobby" in its place it still closes with result 1, but first reports a bad
    // dialog-close message.
    EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{{6, "ConnectNetDlg", 0}}));
    EXPECT_EQ(Names(dlg.GetPlayerNames()), (std::vector<std::string>{"Ada", "Cid"}));
    EXPECT_EQ(Ids(dlg.GetPlayerIds()), (std::vector<std::uint32_t>{1, 5}));
    EXPECT_EQ(dlg.GetServerName(), "Ada");
    EXPECT_EQ(platform::AbandonedDialogCount(), 0u);
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
}

TEST_F(NetDialogs, ServerCancelTellsThePlayersAndClosesTheConnection) {
    ConnectNetDlg dlg(1, "Ada", 1);
    dlg.AttachToBus(app.get());
    platform::QueueDialogScript([&](HWND d) {
        Opened("Bea", 2);
        TakeEvents();
        platform::ClickDlgItem(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.Execute("ConnectNetDlg", Dialog::kApplicationModal), 0);
    // The players get kind 5 and CLOSE_CONNECTION follows as a numbered message, which the
    // recorder keeps in a separate list. The two checks together therefore prove that both went
    // out, but not which was first.
    EXPECT_EQ(TakeEvents(), (std::vector<ConnectionEvent>{{5, "", 0}}));
    EXPECT_EQ(recorder.numbered, std::vector<int>{CLOSE_CONNECTION});
    // Closed: leaving players are no longer announced, and events no longer reach the lobby.
    Closed(2);
    EXPECT_TRUE(TakeEvents().empty());
    Event(ConnectionEvent::kLoggedOn, "Cid", 5);
    // The closed lobby keeps its list for its caller to read. Bea stays although her connection
    // closed, and Cid is not added.
    EXPECT_EQ(Names(dlg.GetPlayerNames()), (std::vector<std::string>{"Ada", "Bea"}));
}

TEST_F(NetDialogs, ClientLobbyEndsAsTheServerSays) {
    // The result is 1 only when the server starts the game. A lobby ended by the server tells the
    // player why and posts CLOSE_CONNECTION; the client's own Cancel does neither and just returns
    // 0. The 2 in the rejected row is this client's own id.
    const struct {
        const char* what;
        ConnectionEvent last;  // kind -1: the client's own Cancel
        std::int16_t result;
        bool closesConnection;
        std::string boxCaption, boxText;
    } cases[] = {
        {"game starts", {6, "ConnectNetDlg", 0}, 1, false, "", ""},
        {"odd close text", {6, "Lobby", 0}, 1, false, "Bea", "Bad dialog-close message received."},
        {"server left", {5, "", 0}, 0, true, "Network Communications", "The server has left the game."},
        {"rejected", {2, "The server has asked that you leave this game", 2}, 0, true, "Network Communications",
         "The server has asked that you leave this game"},
        {"own cancel", {-1, "", 0}, 0, false, "", ""},
    };
    for (const auto& c : cases) {
        // Message boxes and numbered messages pile up across the cases, so both lists start empty
        // in each pass. The exact counts below would otherwise include the case before.
        platform::ClearShownMessageBoxes();
        recorder.numbered.clear();
        ConnectNetDlg dlg(0, "Bea", 2);
        dlg.AttachToBus(app.get());
        platform::QueueDialogScript([&](HWND d) {
            EXPECT_FALSE(Enabled(d, ConnectNetDlg::kReject)) << c.what;
            EXPECT_FALSE(Enabled(d, ConnectNetDlg::kChoose)) << c.what;
            // A client's list starts empty, without even its own name. Its rows come from the
            // server's announcements, so Bea appears once her own kind 0 event arrives.
            EXPECT_TRUE(Rows(d, ConnectNetDlg::kPlayers).empty()) << c.what;
            Event(4, "Ada", 0);
            Event(0, "Ada", 1);
            Event(0, "Bea", 2);
            Event(0, "Bea", 2);  // known already
            EXPECT_EQ(Rows(d, ConnectNetDlg::kPlayers), (std::vector<std::string>{"Ada", "Bea"})) << c.what;
            EXPECT_EQ(dlg.GetItemText(ConnectNetDlg::kServerName), "Ada") << c.what;
            // A client cannot start the game, not even by Enter.
            Command(d, IDOK);
            EXPECT_TRUE(dlg.IsRunning()) << c.what;
            // Another player's rejection and the server's own departure notice pass by.
            Event(2, "go", 7);
            EXPECT_TRUE(dlg.IsRunning()) << c.what;
            // Cancel can be clicked from the script itself. The server's events go through Later
            // instead, so that they end a lobby whose loop is already running; the case they refer
            // to stays valid because Execute returns only after that.
            if (c.last.kind == -1)
                platform::ClickDlgItem(d, IDCANCEL);
            else
                Later([&] { Event(c.last.kind, c.last.text, c.last.value); });
        });
        EXPECT_EQ(dlg.Execute("ConnectNetDlg", Dialog::kApplicationModal), c.result) << c.what;
        EXPECT_EQ(recorder.numbered, c.closesConnection ? std::vector<int>{CLOSE_CONNECTION} : std::vector<int>{}) << c.what;
        if (c.boxText.empty()) {
            EXPECT_EQ(platform::ShownMessageBoxCount(), 0u) << c.what;
        } else {
            ASSERT_EQ(platform::ShownMessageBoxCount(), 1u) << c.what;
            EXPECT_EQ(platform::ShownMessageBox(0).caption, c.boxCaption) << c.what;
            EXPECT_EQ(platform::ShownMessageBox(0).text, c.boxText) << c.what;
            EXPECT_EQ(platform::ShownMessageBox(0).type & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION)) << c.what;
        }
        EXPECT_EQ(Names(dlg.GetPlayerNames()), (std::vector<std::string>{"Ada", "Bea"})) << c.what;
        EXPECT_EQ(dlg.GetServerName(), "Ada") << c.what;
        // An event still arriving after the close changes nothing.
        dlg.HandleConnectionEvent("", 0, ConnectionEvent::kServerLeft);
        EXPECT_EQ(dlg.GetResult(), c.result) << c.what;
        TakeEvents();
    }
}

// A joining lobby that ends for a reason it tells (the server left, this player was turned away)
// tells it once: what comes while its box is up, the lost link that follows the server's leaving
// above all, is not told in a second box. (The server's Cancel used to show the joining player
// "The server has left the game." and then "Your connection has been lost.")
TEST_F(NetDialogs, AClientLobbyThatEndsTellsItOnce) {
    // A lost link reaches the lobby as kind 2 with the player's own id, the same form as a
    // rejection by the server. Only the text tells them apart.
    const ConnectionEvent lost(2, "Your connection has been lost.", 2);
    const struct {
        const char* what;
        ConnectionEvent first, then;
    } cases[] = {
        {"the server left, then the link was lost", {5, "", 0}, lost},
        {"the link was lost, then the server's leaving came", lost, {5, "", 0}},
        {"turned away, then the link was lost", {2, "The server has asked that you leave this game", 2}, lost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ClearShownMessageBoxes();
        ConnectNetDlg dlg(0, "Bea", 2);
        dlg.AttachToBus(app.get());
        // The second comes while the first one's box is up.
        bool sent = false;
        platform::SetMessageBoxShownHook([&](HWND) {
            // The hook runs for each box shown. Without this guard a wrongly shown second box
            // would send the event again, and the test could go on opening boxes instead of
            // failing on the count.
            if (sent) return;
            sent = true;
            Event(c.then.kind, c.then.text, c.then.value);
        });
        platform::QueueDialogScript([&](HWND) { Later([&] { Event(c.first.kind, c.first.text, c.first.value); }); });
        EXPECT_EQ(dlg.Execute("ConnectNetDlg", Dialog::kApplicationModal), 0);
        // The hook refers to locals of this pass, so it is removed before they go. The drain after
        // it lets a second box that is still queued appear and be counted.
        platform::SetMessageBoxShownHook(nullptr);
        Drain();
        // One box proves nothing unless the second event really came while the first was up, so
        // that is checked as well.
        EXPECT_TRUE(sent);
        EXPECT_EQ(platform::ShownMessageBoxCount(), 1u);
        TakeEvents();
        recorder.numbered.clear();
    }
}

TEST_F(NetDialogs, UnknownKindsAreShownAndTheLobbyStays) {
    ConnectNetDlg dlg(0, "Bea", 2);
    dlg.AttachToBus(app.get());
    bool running = false;
    platform::QueueDialogScript([&](HWND d) {
        Event(9, "strange", 0);
        // The state is read before Cancel, because a lobby that the strange event had closed would
        // also return 0.
        running = dlg.IsRunning() != 0;
        platform::ClickDlgItem(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.Execute("ConnectNetDlg", Dialog::kApplicationModal), 0);
    EXPECT_TRUE(running);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).caption, "Bea");
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Bad ConnectionEvent received:strange");
}

} // namespace

namespace {

TEST_F(NetDialogs, APayloadOfTheWrongTypeIsReported) {
    ConnectNetDlg dlg(1, "Ada", 1);
    dlg.AttachToBus(app.get());
    platform::QueueDialogScript([&](HWND d) {
        // The answer is queued before the post, since the report opens its box while the message
        // is being handled and needs the answer at once. IDNO declines the abort and lets the
        // lobby go on.
        platform::QueueMessageBoxAnswer(IDNO);  // go on after the report
        Container<short> wrong(1);
        recorder.Post(BusMessage(CONNECTION_OPENED), &wrong);
        platform::ClickDlgItem(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.Execute("ConnectNetDlg", Dialog::kApplicationModal), 0);
    ASSERT_GE(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Bad data passed in bus message to function  Abort?");
    // A result of 0 from rfind with start 0 means the caption begins with this prefix. The number
    // after it changes with the source, so it is left out of the comparison.
    EXPECT_EQ(platform::ShownMessageBox(0).caption.rfind("Failure in NETDLG2 at line ", 0), 0u);
    EXPECT_EQ(Names(dlg.GetPlayerNames()), std::vector<std::string>{"Ada"});
}

} // namespace
