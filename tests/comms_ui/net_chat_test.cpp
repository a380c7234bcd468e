// The chat window: its record on the wire, lines shown with their sender's format and only to
// their recipients, lines sent to the current group, the groups kept by the player list, and the
// window's pop-up and menu item.
#include "comms/ui/net_chat.h"
#include "core/type_info.h"
#include "platform/common_dialog.h"
#include "platform/input.h"
#include "platform/richedit.h"
#include "ui/dialog_controls.h"
#include "tests/comms_ui/comms_ui_fixture.h"

#include <string>
#include <vector>

namespace {

using commsuitest::NetDialogTest;

std::vector<std::uint8_t> Bytes(SuperString& s) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.Length()));
    EXPECT_TRUE(s.Read(bytes.data(), s.Length()));
    return bytes;
}

TEST(ChatRecords, ChatMsgWireFormRoundTripsByteExact) {
    ChatMsg m("Ada", "hi");
    m.recipients << std::string("Bo") << std::string("");
    SuperString s;
    s << m;
    const std::vector<std::uint8_t> expected = {3, 0, 'A', 'd', 'a', 2, 0, 'h', 'i', 2, 0, 2, 0, 'B', 'o', 0, 0};
    const std::vector<std::uint8_t> bytes = Bytes(s);
    EXPECT_EQ(bytes, expected);

    SuperString t;
    t.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ChatMsg back;
    t >> back;
    EXPECT_FALSE(t.Failed());
    EXPECT_EQ(back, m);
    EXPECT_EQ(t.Remaining(), 0);

    RegisterChatTypes();
    EXPECT_NE(FindTypeInfo("ChatMsg"), nullptr);
    EXPECT_NE(FindTypeInfo("PlyrInfo"), nullptr);
}

TEST(ChatRecords, DamagedChatMsgIsRefusedAndLeavesTheRecord) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut in the text", {3, 0, 'A', 'd', 'a', 5, 0, 'h'}},
        {"no count", {1, 0, 'A', 0, 0}},
        {"count beyond the bytes", {1, 0, 'A', 0, 0, 0xFF, 0xFF, 0, 0}},
        {"second name missing", {1, 0, 'A', 0, 0, 2, 0, 1, 0, 'B'}},
        {"name runs past the end", {1, 0, 'A', 0, 0, 1, 0, 9, 0, 'B'}},
    };
    for (const auto& c : cases) {
        SuperString s;
        s.Write(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        ChatMsg kept("keep", "me");
        s >> kept;
        EXPECT_TRUE(s.Failed()) << c.what;
        EXPECT_EQ(kept, ChatMsg("keep", "me")) << c.what;
    }
}

TEST(ChatRecords, MoreRecipientsThanTheCountHoldsAreNotWritten) {
    ChatMsg m("Ada", "all");
    for (int i = 0; i < 65536; ++i) m.recipients << std::string("x");
    SuperString s;
    s << m;
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(s.Length(), 0);
}

TEST(ChatRecords, PlyrInfoRoundTripsAndRefusesShortInput) {
    const PlyrInfo info("Ada", "Ada (Corwin) ", 1, 0, 1);
    SuperString s;
    s << info;
    const std::vector<std::uint8_t> bytes = Bytes(s);
    const std::vector<std::uint8_t> expected = {3, 0, 'A', 'd', 'a', 13, 0, 'A', 'd', 'a', ' ', '(', 'C', 'o', 'r', 'w',
                                                'i', 'n', ')', ' ', 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(bytes, expected);
    SuperString t;
    t.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    PlyrInfo back;
    t >> back;
    EXPECT_EQ(back, info);

    SuperString cut;
    cut.Write(bytes.data(), static_cast<std::int32_t>(bytes.size() - 1));
    PlyrInfo kept("k", "l", 0, 0, 0);
    cut >> kept;
    EXPECT_TRUE(cut.Failed());
    EXPECT_EQ(kept, PlyrInfo("k", "l", 0, 0, 0));
}

// Collects what reaches the bus under "ChatMessage" and the menu events.
class ChatRecorder : public Component {
public:
    ChatRecorder() : Component("ChatRecorder") {}
    void Connect() override {
        RegisterNamedHandler("ChatMessage", &ChatRecorder::OnChat);
        for (int e : {ENABLE_MENU_ITEM, DISABLE_MENU_ITEM, CHECK_MENU_ITEM, UNCHECK_MENU_ITEM})
            RegisterHandler(BusMessage(e), &ChatRecorder::OnMenu);
    }
    std::vector<ChatMsg> sent;
    std::vector<int> menu;

private:
    static ContainerBase* OnChat(Component* c, BusMessage, ContainerBase* p) {
        if (const ChatMsg* m = PayloadValue<ChatMsg>(p)) static_cast<ChatRecorder*>(c)->sent.push_back(*m);
        return nullptr;
    }
    static ContainerBase* OnMenu(Component* c, BusMessage e, ContainerBase* p) {
        const BusMessage* item = PayloadValue<BusMessage>(p);
        if (item && item->Number() == VhNetChat::kShowChatItem) static_cast<ChatRecorder*>(c)->menu.push_back(e.Number());
        return nullptr;
    }
};

class ChatWindow : public NetDialogTest {
protected:
    void SetUp() override {
        NetDialogTest::SetUp();
        RegisterChatTypes();
        recorder.AttachToBus(app.get());
        chat = std::make_unique<VhNetChat>("Ada", 0, 1);
        chat->AttachToBus(app.get());
        const char* names[] = {"Ada", "Bea", "Cal"};
        for (std::int16_t i = 0; i < 3; ++i) {
            chat->SetPlayerName(i, names[i]);
            chat->SetPlayerLabel(i, names[i]);
            chat->SetPlayerColour(i, -1);
        }
        ASSERT_EQ(chat->Execute("NetChat", Dialog::kModeless), 0);
        ASSERT_TRUE(chat->IsRunning());
        d = chat->GetHandle();
        Drain();
        recorder.menu.clear();
    }
    void TearDown() override {
        if (chat->IsRunning()) chat->Close(0);
        Drain();
        chat->DetachFromBus();
        chat.reset();
        recorder.DetachFromBus();
        NetDialogTest::TearDown();
    }
    void Arrive(const std::string& sender, const std::string& text, std::vector<std::string> to) {
        ChatMsg m(sender, text);
        for (auto& n : to) m.recipients << n;
        Container<ChatMsg> payload(m);
        recorder.PostNamed("ChatMessage", &payload);
        Drain();
    }
    void Info(const std::string& name, std::uint16_t same, std::uint16_t other) {
        Container<PlyrInfo> payload(PlyrInfo(name, name + " (X) ", same, other, 1));
        recorder.PostNamed("SetPlayerInfo", &payload);
        Drain();
    }
    std::string PaneText() const {
        std::string all;
        for (const auto& run : platform::RichEditRuns(chat->GetPane())) all += run.text;
        return all;
    }
    void SelectRows(const std::vector<std::string>& labels) {
        HWND list = GetDlgItem(d, NetChat::kPlayers);
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        for (const auto& l : labels) {
            const LRESULT row = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(l.c_str()));
            ASSERT_NE(row, LB_ERR) << l;
            SendMessageA(list, LB_SETSEL, TRUE, row);
        }
        Command(d, NetChat::kPlayers, LBN_SELCHANGE);
    }
    std::vector<std::string> SelectedRows() {
        std::vector<std::string> rows;
        const std::vector<std::string> all = Rows(d, NetChat::kPlayers);
        for (std::size_t r = 0; r < all.size(); ++r)
            if (SendDlgItemMessageA(d, NetChat::kPlayers, LB_GETSEL, r, 0) > 0) rows.push_back(all[r]);
        return rows;
    }
    void Group(int radio) {
        ASSERT_NE(chat->GetGroupRadio(), nullptr);
        chat->GetGroupRadio()->SetValue(static_cast<std::int16_t>(radio == NetChat::kFriendly ? 0 : radio == NetChat::kHostile ? 1 : 2));
        Command(d, radio, BN_CLICKED);
    }

    ChatRecorder recorder;
    std::unique_ptr<VhNetChat> chat;
    HWND d = nullptr;
};

// Return in the line field presses Send, the window's default button, as a person expects of a
// chat line: the line goes, and the window (which has no OK) stays open.
TEST_F(ChatWindow, ReturnInTheLineFieldSendsTheLineAndKeepsTheWindowOpen) {
    SelectRows({"Bea"});
    Type(d, NetChat::kLine, "Steady");
    SetFocus(GetDlgItem(d, NetChat::kLine));
    platform::InjectKey(VK_RETURN, true);
    platform::InjectKey(VK_RETURN, false);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(d, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    Drain();
    ASSERT_EQ(recorder.sent.size(), 1u);
    EXPECT_EQ(recorder.sent[0].text, "Steady");
    EXPECT_EQ(Text(d, NetChat::kLine), "");
    EXPECT_TRUE(chat->IsRunning()) << "Return closed the chat window";
}

TEST_F(ChatWindow, SendingPostsTheLineToTheCurrentGroupAndShowsItToTheSenderOnly) {
    SelectRows({"Bea", "Cal"});
    Type(d, NetChat::kLine, "Hold the ridge");
    Command(d, NetChat::kSend);
    Drain();
    ASSERT_EQ(recorder.sent.size(), 1u);
    EXPECT_EQ(recorder.sent[0].sender, "Ada");
    EXPECT_EQ(recorder.sent[0].text, "Hold the ridge");
    std::vector<std::string> to;
    for (Item<std::string>* i = recorder.sent[0].recipients.Head(); i; i = i->next) to.push_back(i->value);
    EXPECT_EQ(to, (std::vector<std::string>{"Bea", "Cal"}));
    EXPECT_EQ(Text(d, NetChat::kLine), "");
    EXPECT_EQ(PaneText(), " Ada: Hold the ridge\r\n");

    // The default group holding nobody else (a player alone on a side, as in a two-player
    // game): the line goes to every other player rather than to nobody.
    SelectRows({"Ada"});
    Type(d, NetChat::kLine, "Anyone?");
    Command(d, NetChat::kSend);
    Drain();
    ASSERT_EQ(recorder.sent.size(), 2u);
    to.clear();
    for (Item<std::string>* i = recorder.sent[1].recipients.Head(); i; i = i->next) to.push_back(i->value);
    EXPECT_EQ(to, (std::vector<std::string>{"Ada", "Bea", "Cal"}));
    EXPECT_EQ(PaneText(), " Ada: Hold the ridge\r\n Ada: Anyone?\r\n");

    // A group the player emptied on purpose reaches nobody: nothing is sent, nothing is shown as
    // sent, and the line stays where it was typed.
    Group(NetChat::kHostile);
    SelectRows({});
    Type(d, NetChat::kLine, "Nobody");
    Command(d, NetChat::kSend);
    Drain();
    EXPECT_EQ(recorder.sent.size(), 2u);
    EXPECT_EQ(Text(d, NetChat::kLine), "Nobody");
    EXPECT_EQ(PaneText(), " Ada: Hold the ridge\r\n Ada: Anyone?\r\n");
}

TEST_F(ChatWindow, IncomingLinesShowOnlyWhenAddressedAndInTheSendersColour) {
    Arrive("Bea", "not for you", {"Cal"});
    EXPECT_EQ(PaneText(), "");
    Arrive("Bea", "early", {"Ada"});  // before the leader choice: black
    chat->SetLocalIsHome(1);
    Info("Bea", 0, 1);                // other side of a home player: visiting nation 1, grey
    Info("Cal", 1, 0);                // same side: home nation 0, blue
    Arrive("Bea", "late", {"Cal", "Ada"});
    Arrive("Cal", "too", {"Ada"});

    const std::vector<platform::RichEditRun> runs = platform::RichEditRuns(chat->GetPane());
    const struct {
        const char* text;
        COLORREF colour;
    } want[] = {{" Bea: ", RGB(0, 0, 0)}, {"early\r\n", RGB(0, 0, 0)}, {" Bea: ", RGB(128, 128, 128)},
                {"late\r\n", RGB(0, 0, 0)}, {" Cal: ", RGB(0, 0, 255)}, {"too\r\n", RGB(0, 0, 0)}};
    std::string all;
    for (const auto& r : runs) all += r.text;
    EXPECT_EQ(all, " Bea: early\r\n Bea: late\r\n Cal: too\r\n");
    // Runs of equal format may merge; look up each piece's format by position instead.
    std::size_t at = 0;
    for (const auto& w : want) {
        std::size_t pos = 0;
        const platform::RichEditRun* found = nullptr;
        for (const auto& r : runs) {
            if (at >= pos && at < pos + r.text.size()) found = &r;
            pos += r.text.size();
        }
        ASSERT_NE(found, nullptr) << w.text;
        EXPECT_EQ(found->format.face, "Arial") << w.text;
        EXPECT_EQ(found->format.height, 175) << w.text;
        EXPECT_TRUE(found->format.bold) << w.text;
        EXPECT_FALSE(found->format.autoColour) << w.text;
        EXPECT_EQ(found->format.colour, w.colour) << w.text;
        at += std::string(w.text).size();
    }
    EXPECT_TRUE(platform::RichEditCheck(chat->GetPane()));
}

TEST_F(ChatWindow, GroupsFollowTheListAndTheLeaderChoice) {
    Group(NetChat::kHostile);
    SelectRows({"Cal"});
    Group(NetChat::kFriendly);
    EXPECT_TRUE(SelectedRows().empty());
    SelectRows({"Bea"});
    Group(NetChat::kHostile);
    EXPECT_EQ(SelectedRows(), std::vector<std::string>{"Cal"});
    Group(NetChat::kFriendly);
    EXPECT_EQ(SelectedRows(), std::vector<std::string>{"Bea"});

    // The leader choice empties the groups, relabels the rows and puts everyone in Custom.
    Container<short> home(1);
    recorder.PostNamed("LocalIsHome", &home);
    Drain();
    EXPECT_TRUE(SelectedRows().empty());
    Info("Ada", 1, 0);
    Info("Bea", 0, 1);
    EXPECT_EQ(Rows(d, NetChat::kPlayers), (std::vector<std::string>{"Ada (X) ", "Bea (X) ", "Cal"}));
    EXPECT_EQ(SelectedRows(), std::vector<std::string>{"Ada (X) "});
    Group(NetChat::kCustom);
    EXPECT_EQ(SelectedRows(), (std::vector<std::string>{"Ada (X) ", "Bea (X) "}));
    Info("Nobody", 1, 1);  // not in the table: ignored
    EXPECT_EQ(Rows(d, NetChat::kPlayers).size(), 3u);

    Container<std::string> gone(std::string("Bea"));
    recorder.PostNamed("PlayerDeleted", &gone);
    Drain();
    EXPECT_EQ(Rows(d, NetChat::kPlayers), (std::vector<std::string>{"Ada (X) ", "Cal"}));
    EXPECT_EQ(chat->GroupMembers(2), std::vector<std::int32_t>{0});
}

// The recipient groups by the keys, as a person presses them: the arrows check the group button
// they reach (Friendly too, whose id the pane once shared), wrapping past the Help button nobody
// sees, and Space checks the button with the focus; each shows its group's members.
TEST_F(ChatWindow, TheArrowsAndSpaceCheckEveryRecipientGroup) {
    SelectRows({"Bea"});
    Group(NetChat::kHostile);
    SelectRows({"Cal"});
    platform::ClickDlgItem(d, NetChat::kCustom);
    Drain();
    ASSERT_EQ(chat->GetCurrentGroup(), 2);
    SelectRows({"Ada", "Cal"});
    struct Step {
        const char* what;
        int key;
        int focusFirst;  // a button the program gives the focus before the key (0: none)
        int checked;
        std::vector<std::string> members;
    } steps[] = {
        {"Up from Custom", VK_UP, 0, NetChat::kHostile, {"Cal"}},
        {"Up from Hostile", VK_UP, 0, NetChat::kFriendly, {"Bea"}},
        {"Up from Friendly wraps", VK_UP, 0, NetChat::kCustom, {"Ada", "Cal"}},
        {"Down from Custom wraps past Help", VK_DOWN, 0, NetChat::kFriendly, {"Bea"}},
        {"Right from Friendly", VK_RIGHT, 0, NetChat::kHostile, {"Cal"}},
        {"Left from Hostile", VK_LEFT, 0, NetChat::kFriendly, {"Bea"}},
        {"Space on Custom", VK_SPACE, NetChat::kCustom, NetChat::kCustom, {"Ada", "Cal"}},
        {"Space on Friendly", VK_SPACE, NetChat::kFriendly, NetChat::kFriendly, {"Bea"}},
    };
    const int group[] = {NetChat::kFriendly, NetChat::kHostile, NetChat::kCustom};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.focusFirst) SetFocus(GetDlgItem(d, s.focusFirst));
        platform::PressKey(s.key);
        Drain();
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.checked);
        for (int id : group) EXPECT_EQ(IsDlgButtonChecked(d, id), id == s.checked ? BST_CHECKED : BST_UNCHECKED) << id;
        const int value = s.checked == NetChat::kFriendly ? 0 : s.checked == NetChat::kHostile ? 1 : 2;
        EXPECT_EQ(chat->GetGroupRadio()->GetValue(), value);
        EXPECT_EQ(chat->GetCurrentGroup(), value);
        EXPECT_EQ(SelectedRows(), s.members);
    }
    // Each id finds its own control: the pane, and the radio that carries the group value.
    EXPECT_EQ(GetDlgItem(d, NetChat::kPane), chat->GetPane());
    EXPECT_EQ(chat->GetItemControl(NetChat::kFriendly), chat->GetGroupRadio());
}

TEST_F(ChatWindow, CloseBoxHidesNotifyPopsUpAndCloseDisablesTheMenuItem) {
    // The Notify box shows the notifying the window starts with (it was drawn empty), and a click
    // on it turns both off together.
    auto* notify = dynamic_cast<DialogCheck*>(chat->GetItemControl(VhNetChat::kNotify));
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(chat->Notifies(), 1);
    EXPECT_EQ(notify->GetState(), 1);
    EXPECT_EQ(IsDlgButtonChecked(d, VhNetChat::kNotify), BST_CHECKED);
    SendMessageA(d, WM_CLOSE, 0, 0);
    Drain();
    EXPECT_TRUE(chat->IsRunning());
    EXPECT_EQ(chat->IsShown(), 0);
    EXPECT_FALSE(IsWindowVisible(d));
    EXPECT_EQ(recorder.menu, std::vector<int>{UNCHECK_MENU_ITEM});

    Arrive("Bea", "anyone?", {"Ada"});
    EXPECT_EQ(chat->IsShown(), 1);
    EXPECT_TRUE(IsWindowVisible(d));

    platform::ClickDlgItem(d, VhNetChat::kNotify);  // notify off
    Drain();
    EXPECT_EQ(chat->Notifies(), 0);
    EXPECT_EQ(notify->GetState(), 0);
    recorder.PostNamedEvent("WindowShowChat");
    Drain();
    EXPECT_EQ(chat->IsShown(), 0);
    Arrive("Bea", "hello?", {"Ada"});
    EXPECT_EQ(chat->IsShown(), 0);
    EXPECT_FALSE(IsWindowVisible(d));

    recorder.menu.clear();
    chat->Close(0);
    Drain();
    EXPECT_EQ(recorder.menu, (std::vector<int>{DISABLE_MENU_ITEM, UNCHECK_MENU_ITEM}));
    Arrive("Bea", "after the game", {"Ada"});  // the window is gone: nothing to show it in
    EXPECT_EQ(chat->GetPane(), nullptr);
}

// Escape in the chat, or a Cancel sent to it, puts the window away as its close box does: it goes
// on running, unticks the menu item and gives up the keys, and the menu item's message brings it
// back ticked. (Escape used to close the chat for good.) The sender's own line does not pop it up.
TEST_F(ChatWindow, EscapePutsTheChatAwayAndTheMenuItemBringsItBack) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "ChatOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "ChatOwner", "Battle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    struct Case {
        const char* what;
        bool key;  // Escape pressed in the line field; else the command arrives
        int command;
    } cases[] = {
        {"Escape in the line field", true, IDCANCEL},
        {"a Cancel command", false, IDCANCEL},
        {"an OK command (the window has no OK)", false, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetActiveWindow(d);
        SetFocus(GetDlgItem(d, NetChat::kLine));
        recorder.menu.clear();
        if (c.key) {
            platform::InjectKey(VK_ESCAPE, true);
            platform::InjectKey(VK_ESCAPE, false);
            MSG m;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
                if (!IsDialogMessageA(d, &m)) {
                    TranslateMessage(&m);
                    DispatchMessage(&m);
                }
        } else {
            Command(d, c.command, BN_CLICKED);
        }
        Drain();
        EXPECT_TRUE(chat->IsRunning());
        EXPECT_EQ(chat->IsShown(), 0);
        EXPECT_FALSE(IsWindowVisible(d));
        EXPECT_EQ(recorder.menu, std::vector<int>{UNCHECK_MENU_ITEM});
        // The keys go to a window that shows, not to the hidden chat.
        EXPECT_NE(GetActiveWindow(), d);
        EXPECT_TRUE(IsWindowVisible(GetActiveWindow()));
        // Put away again: nothing more happens.
        Command(d, IDCANCEL, BN_CLICKED);
        SendMessageA(d, WM_CLOSE, 0, 0);
        Drain();
        EXPECT_EQ(chat->IsShown(), 0);
        EXPECT_EQ(recorder.menu, std::vector<int>{UNCHECK_MENU_ITEM});

        recorder.PostNamedEvent("WindowShowChat");
        Drain();
        EXPECT_EQ(chat->IsShown(), 1);
        EXPECT_TRUE(IsWindowVisible(d));
        EXPECT_EQ(recorder.menu, (std::vector<int>{UNCHECK_MENU_ITEM, CHECK_MENU_ITEM}));
    }
    // Put away right after sending a line (Return, then Escape): the sender's own line, which
    // arrives after, leaves the window away; a line from someone else pops it up.
    Command(d, IDCANCEL, BN_CLICKED);
    Drain();
    Arrive("Ada", "sent just before", {"Bea"});
    EXPECT_EQ(chat->IsShown(), 0);
    EXPECT_FALSE(IsWindowVisible(d));
    EXPECT_NE(PaneText().find(" Ada: sent just before"), std::string::npos) << PaneText();
    Arrive("Bea", "answer", {"Ada"});
    EXPECT_EQ(chat->IsShown(), 1);
    EXPECT_TRUE(IsWindowVisible(d));
    // A chat the game closed shows nothing, whatever is asked of it.
    chat->Close(0);
    recorder.PostNamedEvent("WindowShowChat");
    Drain();
    EXPECT_EQ(chat->IsShown(), 0);
    DestroyWindow(owner);
}

TEST_F(ChatWindow, FullPaneDropsWholeOldestLines) {
    const std::string line(40, 'x');
    for (int i = 0; i < 1000; ++i) Arrive("Bea", line + std::to_string(i), {"Ada"});
    const std::string text = PaneText();
    EXPECT_LT(text.size(), static_cast<std::size_t>(platform::kRichEditDefaultLimit));
    EXPECT_EQ(text.rfind(" Bea: " + line + "999\r\n"), text.size() - line.size() - 11);
    EXPECT_EQ(text.rfind(" Bea: ", 0), 0u);  // begins with a whole line
    EXPECT_TRUE(platform::RichEditCheck(chat->GetPane()));
}

TEST_F(ChatWindow, WrongPayloadsAreReportedAsBadData) {
    platform::QueueMessageBoxAnswer(IDNO);
    platform::QueueMessageBoxAnswer(IDNO);
    Container<int> wrong(5);
    recorder.PostNamed("ChatMessage", &wrong);
    recorder.PostNamed("SetPlayerInfo", &wrong);
    Drain();
    EXPECT_EQ(PaneText(), "");
    ASSERT_EQ(platform::ShownMessageBoxCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NE(platform::ShownMessageBox(i).text.find("Bad data passed in bus message to function"), std::string::npos);
}

} // namespace
