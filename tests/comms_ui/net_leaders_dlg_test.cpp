// The network leader choice: a host's dialog and a joining peer's mirror on one bus (which
// carries the host's "DialogEvent" and "ShowPage" to the peer as the connection's relay does)
// end with the same assignments; the host alone edits; pages of 19 rows; the player records.
#include "comms/ui/net_leaders_dlg.h"
#include "tests/comms_ui/comms_ui_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using commsuitest::NetDialogTest;

List<std::string> Names(std::vector<std::string> v) {
    List<std::string> l;
    for (auto& s : v) l << s;
    return l;
}

std::vector<std::string> Vec(const List<std::string>& l) {
    std::vector<std::string> v;
    for (Item<std::string>* i = l.Head(); i; i = i->next) v.push_back(i->value);
    return v;
}

// Each entry pairs a player with a leader: first is who commands, second is who is commanded. A
// player with several leaders therefore appears several times.
std::vector<std::pair<std::string, std::string>> Pairs(const List<LeaderInfo>& l) {
    std::vector<std::pair<std::string, std::string>> v;
    for (Item<LeaderInfo>* i = l.Head(); i; i = i->next) v.emplace_back(i->value.first, i->value.second);
    return v;
}

TEST(LeaderChoiceLabel, LastCommaClosesAndAnEmptyChoiceLeavesTwoBlanks) {
    // The label is built as "name (" plus each leader and ", ". Finishing turns the last comma
    // into a closing bracket; with no comma, the open bracket at the end becomes a blank. One
    // character is replaced at most, so the length stays the same, and the text of one character
    // and the empty one are left alone.
    const struct {
        const char* built;
        const char* finished;
    } cases[] = {{"Ada (Corwin, Dunmore, ", "Ada (Corwin, Dunmore) "}, {"Ada (", "Ada  "}, {"Ada (X, ", "Ada (X) "},
                 {"(", "("}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(NetChooseLeadersDlg::FinishLabel(c.built), c.finished) << c.built;
}

TEST(LeaderChoiceSaved, SavedPlayersReturnWhileTheyAreInTheSession) {
    TeamInfoStruct teams(0, "North", Names({"Corwin", "Dunmore"}), 1, "South", Names({"Fenwick"}));
    List<LeaderInfo> saved;
    // Corwin returns to Bea. Dunmore's saved player is not in the session, so he falls to Ada, the
    // first in the player list. Fenwick is saved twice and the earlier entry wins, which gives Bea
    // and not Ada.
    saved << LeaderInfo("Bea", "Corwin") << LeaderInfo("Gone", "Dunmore") << LeaderInfo("Bea", "Fenwick")
          << LeaderInfo("Ada", "Fenwick");
    NetChooseLeadersDlg dlg(teams, Names({"Ada", "Bea"}), 1, "Ada", saved);
    EXPECT_EQ(dlg.Controllers(0), (std::vector<std::string>{"Bea", "Ada"}));
    EXPECT_EQ(dlg.Controllers(1), (std::vector<std::string>{"Bea"}));

    // With no players there is no one to fall back on, not even the local name "Ada". Each leader
    // still keeps an entry, an empty one, so the list stays as long as the side.
    NetChooseLeadersDlg empty(teams, List<std::string>(), 1, "Ada");
    EXPECT_EQ(empty.Controllers(0), (std::vector<std::string>{"", ""}));
}

// Listens on the same bus as the dialogs and keeps the records they post when the choice ends.
// Both copies post to it, so the lists mix the host's records with the peer's.
class Records : public Component {
public:
    Records() : Component("Records") {}
    void Connect() override {
        RegisterNamedHandler("SetPlayerInfo", &Records::OnInfo);
        RegisterNamedHandler("LocalIsHome", &Records::OnHome);
    }
    std::vector<PlyrInfo> infos;
    std::vector<short> homes;

private:
    static ContainerBase* OnInfo(Component* c, BusMessage, ContainerBase* p) {
        // PayloadValue gives null when the payload is not of the asked type, and such a message is
        // passed over. A missing record then shows up as a wrong count in the test.
        if (const PlyrInfo* i = PayloadValue<PlyrInfo>(p)) static_cast<Records*>(c)->infos.push_back(*i);
        return nullptr;
    }
    static ContainerBase* OnHome(Component* c, BusMessage, ContainerBase* p) {
        if (const short* h = PayloadValue<short>(p)) static_cast<Records*>(c)->homes.push_back(*h);
        return nullptr;
    }
};

class LeaderChoice : public NetDialogTest {
protected:
    void SetUp() override {
        NetDialogTest::SetUp();
        RegisterChatTypes();
        RegisterDialogEventType();
        records.AttachToBus(app.get());
    }
    void TearDown() override {
        // The dialogs are closed and taken off the bus first, then the queue is drained, and only
        // then are they destroyed, so nothing queued can reach a dead dialog. Either pointer may
        // be null here, as a test may have ended its own pair.
        for (auto* d : {peer.get(), host.get()})
            if (d) {
                if (d->IsRunning()) d->Close(0);
                d->DetachFromBus();
            }
        Drain();
        peer.reset();
        host.reset();
        records.DetachFromBus();
        NetDialogTest::TearDown();
    }
    // The peer is attached and opened before the host, so it is already listening when the host
    // opens. A failed ASSERT in here leaves only this helper, not the test that called it, and the
    // two window handles are then not set.
    void Open(const TeamInfoStruct& teams, const std::vector<std::string>& players) {
        peer = std::make_unique<NetChooseLeadersDlg>(teams, Names(players), 0, "Bea");
        host = std::make_unique<NetChooseLeadersDlg>(teams, Names(players), 1, "Ada");
        peer->AttachToBus(app.get());
        host->AttachToBus(app.get());
        ASSERT_EQ(peer->Execute("NetChooseLeaders", Dialog::kModeless), 0);
        ASSERT_EQ(host->Execute("NetChooseLeaders", Dialog::kModeless), 0);
        ASSERT_TRUE(host->IsRunning() && peer->IsRunning());
        h = host->GetHandle();
        p = peer->GetHandle();
        Drain();
    }
    // The host's user picks a row of a leader's list.
    void Choose(int combo, int row) {
        // CB_SETCURSEL sends no notification, so the CBN_SELENDOK of a user's pick follows by
        // hand. The drain then lets the choice travel to the peer, and callers can check both
        // copies at once.
        SendDlgItemMessageA(h, combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
        Command(h, combo, CBN_SELENDOK);
        Drain();
    }
    static LRESULT Chosen(HWND d, int combo) { return SendDlgItemMessageA(d, combo, CB_GETCURSEL, 0, 0); }

    Records records;
    std::unique_ptr<NetChooseLeadersDlg> host, peer;
    HWND h = nullptr, p = nullptr;
};

TEST_F(LeaderChoice, PeerMirrorsTheHostAndBothEndWithTheSameAssignments) {
    Open(TeamInfoStruct(0, "North", Names({"Corwin (2nd)", "Dunmore", "Ellery"}), 1, "South", Names({"Fenwick", "Garrow"})),
         {"Ada", "Bea"});
    EXPECT_EQ(host->GetItemText(100), "North");
    // The label shows the leader's name only up to the bracket, so "Corwin (2nd)" leaves "Corwin "
    // with its blank. The assignments further down still carry the full name.
    EXPECT_EQ(host->GetItemText(577), "Corwin ");
    EXPECT_EQ(host->GetItemText(634), "Fenwick");
    EXPECT_FALSE(Enabled(h, IDOK));  // every leader with Ada
    EXPECT_TRUE(Enabled(h, 501));
    EXPECT_FALSE(Enabled(p, 501));
    // The first side's lists start at 501, and three leaders use 501 to 503. The second side's
    // start at 539.
    EXPECT_FALSE(Visible(h, 504));
    EXPECT_FALSE(Enabled(h, NetChooseLeadersDlg::kNext));

    // The peer's own OK and combo notifications change nothing.
    Command(p, 501, CBN_SELENDOK);
    Command(p, IDOK);
    Drain();
    EXPECT_TRUE(peer->IsRunning());
    EXPECT_EQ(peer->Controllers(0)[0], "Ada");

    // Row 1 is Bea, so she gets Dunmore, Fenwick and Garrow while Corwin and Ellery stay with Ada.
    // OK needs a leader for each player, which is why it was off while Ada had them all.
    Choose(502, 1);
    Choose(539, 1);
    Choose(540, 1);
    EXPECT_TRUE(Enabled(h, IDOK));
    for (int combo : {501, 502, 503, 539, 540}) EXPECT_EQ(Chosen(p, combo), Chosen(h, combo)) << combo;
    EXPECT_FALSE(Enabled(p, 539));
    EXPECT_EQ(peer->Controllers(0), host->Controllers(0));
    EXPECT_EQ(peer->Controllers(1), host->Controllers(1));

    Command(h, IDOK);
    Drain();
    EXPECT_FALSE(host->IsRunning());
    EXPECT_FALSE(peer->IsRunning());
    EXPECT_EQ(host->GetResult(), 1);
    EXPECT_EQ(peer->GetResult(), 1);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Ada", "Corwin (2nd)"}, {"Bea", "Dunmore"}, {"Ada", "Ellery"}, {"Bea", "Fenwick"}, {"Bea", "Garrow"}};
    EXPECT_EQ(Pairs(host->GetAssignments()), want);
    EXPECT_EQ(Pairs(peer->GetAssignments()), want);
    // After OK each copy's team info is cut down to the leaders of its own player. Ada has none on
    // the second side, so the host's visiting list is empty, while the peer keeps Dunmore, Fenwick
    // and Garrow.
    EXPECT_EQ(Vec(host->GetTeamInfo().homeLeaders), (std::vector<std::string>{"Corwin (2nd)", "Ellery"}));
    EXPECT_TRUE(host->GetTeamInfo().visitingLeaders.IsEmpty());
    EXPECT_EQ(Vec(peer->GetTeamInfo().homeLeaders), std::vector<std::string>{"Dunmore"});
    EXPECT_EQ(Vec(peer->GetTeamInfo().visitingLeaders), (std::vector<std::string>{"Fenwick", "Garrow"}));

    // Each peer posts its own side and one record per player (Bea's last leader is on the
    // second side, so Bea counts as of the second side).
    std::vector<short> homes = records.homes;
    // The two copies may post in either order, so the values are sorted before they are compared.
    std::sort(homes.begin(), homes.end());
    EXPECT_EQ(homes, (std::vector<short>{0, 1}));
    ASSERT_EQ(records.infos.size(), 4u);
    std::vector<PlyrInfo> fromHost, fromPeer;
    // flags[0] is 1 on the record of the sending copy's own player. The host sends Ada with 1 and
    // Bea with 0, so the flag equals the test for "Ada" both times; the peer sends Ada with 0 and
    // Bea with 1, and it differs both times.
    for (std::size_t i = 0; i < 4; ++i) (records.infos[i].flags[0] == (records.infos[i].name == "Ada") ? fromHost : fromPeer).push_back(records.infos[i]);
    ASSERT_EQ(fromHost.size(), 2u);
    EXPECT_EQ(fromHost[0], PlyrInfo("Ada", "Ada (Corwin (2nd), Ellery) ", 1, 0, 1));
    EXPECT_EQ(fromHost[1], PlyrInfo("Bea", "Bea (Dunmore, Fenwick, Garrow) ", 0, 1, 1));
}

TEST_F(LeaderChoice, TwentiethLeaderIsShownAloneOnPageTwo) {
    std::vector<std::string> many;
    for (int i = 1; i <= 20; ++i) many.push_back("Leader" + std::to_string(i));
    Open(TeamInfoStruct(0, "North", Names(many), 1, "South", Names({"Fenwick"})), {"Ada", "Bea"});
    EXPECT_TRUE(Enabled(h, NetChooseLeadersDlg::kNext));
    EXPECT_FALSE(Enabled(p, NetChooseLeadersDlg::kNext));
    // List 519 belongs to leader 19, the last row of page one (501 + 18). List 520 exists for
    // leader 20 but stays hidden until the page is turned.
    EXPECT_TRUE(Visible(h, 519));
    EXPECT_FALSE(Visible(h, 520));

    Command(h, NetChooseLeadersDlg::kNext);
    Drain();
    for (NetChooseLeadersDlg* dlg : {host.get(), peer.get()}) {
        HWND d = dlg->GetHandle();
        EXPECT_TRUE(Visible(d, 520));
        EXPECT_FALSE(Visible(d, 501));
        EXPECT_FALSE(Visible(d, 539));  // the second side has no row on page 2
        // Each leader has a list of its own, but the name labels are shared by the pages. Leader
        // 20 is therefore chosen in list 520 while his name stands in 577, the first label, and
        // 578 has been emptied.
        EXPECT_EQ(dlg->GetItemText(577), "Leader20");
        EXPECT_EQ(dlg->GetItemText(578), "");
    }
    EXPECT_TRUE(Enabled(h, NetChooseLeadersDlg::kPrev));
    EXPECT_FALSE(Enabled(p, NetChooseLeadersDlg::kPrev));
}

// Each copy's own ways out (Escape typed into it, a Cancel, its close (WM_CLOSE), its close box)
// end that copy alone, on the host as on a joining peer, with 0, no side taken and no records:
// its player leaves the choice, which the network game then turns into leaving the session.
// Nothing of it goes to the other copy, which ends on "CloseGame". (A joining peer's copy used to
// ignore them all, so that its player had no way out of the choice but to end the program.)
TEST_F(LeaderChoice, EachCopysWayOutEndsItAloneWithNothingTaken) {
    struct Way {
        const char* what;
        std::function<void(HWND)> leave;
    };
    const Way ways[] = {
        {"Escape typed", [](HWND d) {
             // An injected key goes to the window with the focus, and two copies are open, so the
             // one that is to leave is made active first.
             SetActiveWindow(d);
             SetFocus(d);
             platform::InjectKey(VK_ESCAPE, true);
             platform::InjectKey(VK_ESCAPE, false);
         }},
        {"a Cancel command", [](HWND d) { Command(d, IDCANCEL); }},
        {"WM_CLOSE", [](HWND d) { PostMessage(d, WM_CLOSE, 0, 0); }},
        {"the close box", [](HWND d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const bool onHost : {true, false}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.what) + (onHost ? " on the host" : " on the joining peer"));
            Open(TeamInfoStruct(0, "North", Names({"Corwin", "Dunmore"}), 1, "South", Names({"Fenwick"})), {"Ada", "Bea"});
            // Bea gets Fenwick, so both players have a leader and the host could press OK. The
            // empty results below then come from the way out itself and not from an unfinished
            // choice.
            Choose(539, 1);
            NetChooseLeadersDlg& leaving = onHost ? *host : *peer;
            NetChooseLeadersDlg& staying = onHost ? *peer : *host;
            way.leave(leaving.GetHandle());
            Drain();
            EXPECT_FALSE(leaving.IsRunning());
            EXPECT_EQ(leaving.GetResult(), 0);
            EXPECT_TRUE(leaving.GetAssignments().IsEmpty());
            EXPECT_TRUE(staying.IsRunning()) << "the other copy ends with its own machine's set-up";
            records.PostNamedEvent("CloseGame");
            Drain();
            EXPECT_FALSE(staying.IsRunning());
            EXPECT_EQ(staying.GetResult(), 0);
            // These lists are not cleared between the passes, so a record posted in any earlier
            // pass would still be found here.
            EXPECT_TRUE(records.homes.empty()) << "no side was taken";
            EXPECT_TRUE(records.infos.empty());
            // The pair is taken down as in TearDown, off the bus and drained before it is
            // destroyed, because the next pass opens a new pair on the same bus.
            for (auto* d : {peer.get(), host.get()}) d->DetachFromBus();
            Drain();
            peer.reset();
            host.reset();
        }
    }
}

TEST_F(LeaderChoice, UnknownEventKindShowsTheErrorAndTheDialogGoesOn) {
    Open(TeamInfoStruct(0, "North", Names({"Corwin"}), 1, "South", Names({"Fenwick"})), {"Ada", "Bea"});
    // The event names list 501 but has 3 as its kind, which the dialogs do not know. One box has
    // to appear although two copies share the bus, and the peer stays open after it.
    Container<DialogEvent> bad(DialogEvent(501, 3, 0));
    records.PostNamed("DialogEvent", &bad);
    Drain();
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).caption, "Communications Error");
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Bad communications was received!");
    EXPECT_TRUE(peer->IsRunning());

    // "CloseGame" ends both without records.
    records.PostNamedEvent("CloseGame");
    Drain();
    EXPECT_FALSE(host->IsRunning());
    EXPECT_FALSE(peer->IsRunning());
    EXPECT_EQ(host->GetResult(), 0);
    EXPECT_TRUE(records.infos.empty());
}

} // namespace
