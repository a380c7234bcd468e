// The dialogs of a leader's impulse: the elite-initiative question and the choice of the
// impulse's leader (flags, centring, the answer), the finish-leader notice opened by
// "LeaderAlmostDone" (its closers, its menu-following Finish button, its stored place and
// preference) and the group-command confirmation.
#include "game/app/dialogs/dialog_support.h"
#include "tests/support/dialog_input.h"
#include "game/app/dialogs/elite_initiative_dlg.h"
#include "game/app/dialogs/leader_dialogs.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "game/units/unit_records.h"
#include "tests/app_dialogs/in_game_fixture.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "ui/dialog_controls.h"
#include "ui/windows/windows_menu.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ingametest;

// Make keeps each leader alive in "owned", while "list" carries only bare pointers in the order of
// the calls; the dialogs are given that list's address, so both must stay intact until the dialog
// is done.
class Leaders : public InGameTest {
protected:
    // Builds a leader of side 1 and adds it at the tail, so the list keeps the order of the calls
    // and not that of the names. The pointer returned stays good until TearDown, because moving
    // the unique_ptr does not move the leader. Region 0xFFFF stands for a leader off the map.
    Leader* Make(std::uint16_t number, const char* name, std::uint16_t region, std::uint32_t level = 2) {
        LeaderUnitData d;
        d.unitNumber = number;
        d.side = 1;
        d.region = region;
        d.commands = 3;
        d.commandLevel = level;
        auto leader = std::make_unique<Leader>(d, name);
        Leader* l = leader.get();
        owned.push_back(std::move(leader));
        list.AddTail(l);
        return l;
    }
    // The list goes before the leaders it points to, and both go before the base fixture takes
    // down the layer. A leader that a test put on the bus has to be detached by that test first.
    void TearDown() override {
        list.Clear();
        owned.clear();
        InGameTest::TearDown();
    }
    // Runs the leader choice with a script; the chosen name.
    std::string Choose(const std::function<void(HWND)>& script) {
        // Execute does not return until the modal dialog has closed, so the script that answers it
        // must be waiting beforehand.
        platform::QueueDialogScript(script);
        EliteInitiativeDlg dialog(&list);
        // The recorder sits on the same layer, which is how it hears the flags and centring
        // messages this dialog sends.
        dialog.AttachToBus(layer.get());
        dialog.Execute("EliteInitDlg", Dialog::kModal);
        return dialog.GetSelectedName();
    }
    // Reads the texts of list box 10, in the order shown; it needs a live window, so it is called
    // from inside a script.
    static std::vector<std::string> Entries(HWND d) { return testsupport::ListBoxTexts(d, 10); }

    std::vector<std::unique_ptr<Leader>> owned;
    List<Leader*> list;
};

TEST_F(Leaders, OffTheMapLeadersAreListedOnlyAtCommandLevelThree) {
    Make(1, "Zeller", 101);
    // Abner and Mott are both off the map and differ in command level: level 3 is listed, level 2
    // is left out. Zeller has only level 2 but stands in region 101, so he is listed too, and
    // comes after Abner because the box sorts by name.
    Make(2, "Abner", 0xFFFF, 3);
    Make(3, "Mott", 0xFFFF, 2);
    std::vector<std::string> entries;
    Choose([&](HWND d) {
        entries = Entries(d);
        platform::ClickDlgItem(d, 1);
    });
    EXPECT_EQ(entries, (std::vector<std::string>{"Abner", "Zeller"}));
}

TEST_F(Leaders, OpeningSelectsTheFirstByNameButShowsTheLastOfTheList) {
    Make(1, "Brandt", 101);
    Make(2, "Alcott", 202);
    std::string chosen = Choose([](HWND d) { platform::ClickDlgItem(d, 1); });
    EXPECT_EQ(chosen, "Alcott");
    ASSERT_NE(recorder.Last("Center On Region"), nullptr);
    EXPECT_EQ(recorder.Last("Center On Region")->value, 202);
}

TEST_F(Leaders, ASelectionChangeRaisesTheGroupsFlagsAndCentresOnTheLeader) {
    Leader* brandt = Make(1, "Brandt", 101);
    Make(2, "Alcott", 202);
    Group group;
    group.SetLeader(brandt);
    // Leader and group are linked both ways, as each has its own setter. The group is a local and
    // the leader outlives it, so the link back is cut again before the test ends.
    brandt->SetGroup(&group);
    LeaderUnitData u;
    u.side = 1;
    std::vector<std::unique_ptr<Leader>> units;
    for (std::uint16_t n : {11, 12, 13, 14}) {
        u.unitNumber = n;
        // Units 11, 12 and 13 get regions 311, 312 and 313, while 14 is put off the map.
        u.region = n == 14 ? 0xFFFF : static_cast<std::uint16_t>(300 + n);
        units.push_back(std::make_unique<Leader>(u, "Unit"));
        group.AddUnit(units.back().get());
    }
    // Index 1 is unit 12, marked as used this turn; index 2 is unit 13, marked as having acted.
    // Unit 11 stays untouched for comparison.
    units[1]->SetUsedThisTurn(1);
    units[2]->SetActed(1);
    Choose([](HWND d) {
        // "Brandt" sorts second.
        SendDlgItemMessageA(d, 10, LB_SETCURSEL, 1, 0);
        // A list box does not notify its parent when its selection is set by LB_SETCURSEL, so the
        // notification a user's click would cause is posted by hand.
        PostMessage(d, WM_COMMAND, MAKEWPARAM(10, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 10)));
        platform::ClickDlgItem(d, 1);
    });
    brandt->SetGroup(nullptr);
    // These pointers lead into the recorder's vector, so nothing more may be recorded while they
    // are in use.
    std::vector<const Heard*> flags;
    for (const Heard& h : recorder.heard)
        if (h.name == "RaiseFlags") flags.push_back(&h);
    ASSERT_EQ(flags.size(), 2u);
    // The first message comes from the opening selection, Alcott, who has no group and so gives
    // two empty lists; the second comes from the change to Brandt.
    EXPECT_TRUE(flags[0]->flags.first.IsEmpty() && flags[0]->flags.second.IsEmpty());
    // The record keeps the raised flags first and the grey ones second (its constructor takes
    // them the other way round): the unit that acted and the one off the map have none.
    EXPECT_EQ(Hexes(flags[1]->flags.first), (std::vector<short>{11, 12, 1}));
    // The lists hold unit numbers, not regions. Unit 12 was used this turn and is in both lists,
    // unit 11 and the leader, number 1, are only in the raised one, and 13 and 14 are in neither.
    EXPECT_EQ(Hexes(flags[1]->flags.second), (std::vector<short>{12}));
    EXPECT_EQ(flags[1]->flags.value, 1);
    EXPECT_EQ(recorder.Last("Center On Region")->value, 101);
}

TEST_F(Leaders, ADoubleClickChoosesAndClosingWithNothingSelectedLeavesTheNameEmpty) {
    Make(1, "Brandt", 101);
    Make(2, "Alcott", 202);
    // The script presses no button here: the double click alone must close the dialog with the
    // entry at index 1, Brandt.
    EXPECT_EQ(Choose([](HWND d) {
                  SendDlgItemMessageA(d, 10, LB_SETCURSEL, 1, 0);
                  PostMessage(d, WM_COMMAND, MAKEWPARAM(10, LBN_DBLCLK), reinterpret_cast<LPARAM>(GetDlgItem(d, 10)));
              }),
              "Brandt");
    EXPECT_EQ(Choose([](HWND d) {
                  // Index -1 clears the selection made at opening, so button 1 closes the dialog
                  // with no entry to take a name from.
                  SendDlgItemMessageA(d, 10, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                  platform::ClickDlgItem(d, 1);
              }),
              "");
}

TEST_F(Leaders, TheChoiceStandsCentredAcrossAndAQuarterDownTheScreenWithoutAMainWindow) {
    Make(1, "Brandt", 101);
    RECT r{};
    Choose([&](HWND d) {
        // The rectangle has to be taken inside the script, since the window is gone once Choose
        // returns.
        GetWindowRect(d, &r);
        platform::ClickDlgItem(d, 1);
    });
    const Dim screen = ingame::ScreenSize();
    const int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(r.left, screen.width / 2 - w / 2);
    // It is the dialog's middle, not its top, that lies a quarter of the way down: on a screen 600
    // high, a dialog 200 high would start at 150 - 100 = 50.
    EXPECT_EQ(r.top, screen.height / 4 - h / 2);
}

TEST_F(Leaders, HelpPointsAtTheHelpFileAndLeavesTheDialogOpen) {
    Make(1, "Brandt", 101);
    platform::QueueDialogScript([](HWND d) {
        // The help command is sent, so it has been handled before the click that follows. The
        // result 1 then comes from that click, which needs the dialog to be still open.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(9, BN_CLICKED), 0);
        platform::ClickDlgItem(d, 1);
    });
    EliteInitiativeDlg dialog(&list);
    EXPECT_EQ(dialog.Execute("EliteInitDlg", Dialog::kModal), 1);
    EXPECT_EQ(dialog.HelpPath(), app->GetDataDirectory() + "\\rally.hlp");
}

struct AnswerCase {
    const char* name;
    int button;
    int answer;
};

class EliteQuestion : public Leaders, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EliteQuestion, YesAndNoAnswerTheQuestionUnderTheLeadersTitle) {
    Leader* l = Make(1, "Brandt", 101);
    l->AttachToBus(layer.get());
    char title[80] = {};
    platform::QueueDialogScript([&](HWND d) {
        // The title is copied while the window exists; the buffer is checked after the question
        // has been answered.
        GetWindowTextA(d, title, sizeof title);
        platform::ClickDlgItem(d, GetParam().button);
    });
    EXPECT_EQ(unitDialogs.AskEliteInitiative(l->GetName(), *l), GetParam().answer);
    EXPECT_STREQ(title, "Brandt's Elite Initiative");
    l->DetachFromBus();
}

// The question as the rules ask it: "EliteInitiative" with a side on the leader's bus. The
// leader of that side asks and replies with the answer; for another side nothing is asked.
TEST_P(EliteQuestion, TheLeaderAsksOnEliteInitiativeForItsOwnSideAndRepliesTheAnswer) {
    Leader* l = Make(1, "Brandt", 101);
    l->AttachToBus(layer.get());
    int asked = 0;
    char title[80] = {};
    platform::QueueDialogScript([&](HWND d) {
        ++asked;
        GetWindowTextA(d, title, sizeof title);
        platform::ClickDlgItem(d, GetParam().button);
    });
    // Make gives every leader side 1, so this payload matches Brandt and the zero further down
    // does not.
    Container<short> ownSide(1);
    ContainerBase* reply = l->SendNamed("EliteInitiative", &ownSide);
    ASSERT_NE(reply, nullptr);
    const short* answer = PayloadValue<short>(reply);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(*answer, GetParam().answer);
    // The reply belongs to the sender. The answer points into it, so it must be read before the
    // reply is deleted.
    delete reply;
    EXPECT_EQ(asked, 1);
    EXPECT_STREQ(title, "Brandt's Elite Initiative");

    // Only one script was queued and the first question used it. A leader of another side gives no
    // reply at all, which is a null pointer and not an answer of 0.
    Container<short> otherSide(0);
    EXPECT_EQ(l->SendNamed("EliteInitiative", &otherSide), nullptr);
    EXPECT_EQ(asked, 1) << "no question for the other side's leader";
    EXPECT_EQ(platform::PendingDialogScripts(), 0u);
    l->DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Cases, EliteQuestion,
                         ::testing::Values(AnswerCase{"Yes", 1, 1}, AnswerCase{"No", 2, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Leaders, TheLayersLeaderChoiceAnswersTheChosenLeadersNumber) {
    // Through the services, as the layer's "FirstEliteInitiative" runs it.
    Leader* a = Make(7, "Brandt", 101);
    Make(8, "Alcott", 202);
    // The layer's list also takes bare pointers to leaders the fixture owns, so it is emptied at
    // the end of the test, before they are deleted.
    layer->GetLeaders().AddTail(a);
    layer->GetLeaders().AddTail(list.Tail()->value);
    Click(1);
    EXPECT_EQ(services->RunEliteInitiativeDialog({"Brandt", "Alcott"}), "Alcott");
    // The single queued click served the first call; with no names to choose from, the result is
    // an empty name.
    EXPECT_EQ(services->RunEliteInitiativeDialog({}), "");
    layer->GetLeaders().Clear();
}

// ---- the finish-leader notice ----

class FinishLeader : public InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        // The dialogs object is built on the layer, so the base set-up must come first; once on
        // the bus it can answer "LeaderAlmostDone".
        dialogs = std::make_unique<InGameDialogs>(layer.get());
        dialogs->AttachToBus(layer.get());
    }
    void TearDown() override {
        // Windows still closing and messages still queued are worked off while the dialogs object
        // exists; it then goes before the layer it was built on.
        Settle();
        dialogs.reset();
        InGameTest::TearDown();
    }
    HWND Notice() const {
        // Handles are tested with IsWindow before DialogOf reads the object pointer stored in the
        // window. The result is null when no notice stands, so callers check it before use.
        for (Item<HWND>* i = app->ModelessDialogs().Head(); i; i = i->next)
            if (IsWindow(i->value) && dynamic_cast<LeaderAlmostDoneDlg*>(DialogOf(i->value))) return i->value;
        return nullptr;
    }
    void Open() {
        Container<std::string> name(std::string("Brandt"));
        recorder.PostNamed("LeaderAlmostDone", &name);
        // Settle counts 0, 50 and 100, so this is three rounds, or 150 milliseconds on the virtual
        // clock. Open does not promise a notice: some tests expect none afterwards.
        Settle(100);
    }
    void Tick(HWND d) {
        // Sets the state of box 17 directly instead of clicking it, and does nothing if that
        // control is not a DialogButton.
        if (auto* box = dynamic_cast<DialogButton*>(DialogOf(d)->GetItemControl(17))) box->SetState(1);
    }
    std::unique_ptr<InGameDialogs> dialogs;
};

TEST_F(FinishLeader, FinishClosesThenPostsFinishLeaderOnce) {
    Open();
    ASSERT_NE(Notice(), nullptr);
    platform::ClickDlgItem(Notice(), 101);
    Settle();
    EXPECT_EQ(Notice(), nullptr);
    // "LeaderFinishLeader" also closes a standing notice, so the count guards against the button's
    // own message coming round and being posted again.
    EXPECT_EQ(recorder.Count("LeaderFinishLeader"), 1);
    EXPECT_EQ(recorder.Last("ShowFinishLeader")->value, 1);
    // Starts at 9, which is neither of the values stored, so a read that left it untouched would
    // show. A box left unticked stores 1.
    std::uint32_t show = 9;
    ASSERT_TRUE(ingame::ReadSetting("Preferences", "Finish Leader", show));
    EXPECT_EQ(show, 1u);
}

TEST_F(FinishLeader, ASecondAnnouncementWhileTheNoticeStandsOpensNoSecondOne) {
    Open();
    Open();
    // Counted over the whole list, because Notice stops at the first match and could not tell one
    // notice from two.
    int notices = 0;
    for (Item<HWND>* i = app->ModelessDialogs().Head(); i; i = i->next)
        notices += IsWindow(i->value) && dynamic_cast<LeaderAlmostDoneDlg*>(DialogOf(i->value)) != nullptr;
    EXPECT_EQ(notices, 1);
    recorder.PostNamedEvent("LeaderFinishLeader");
    Settle();
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(recorder.Count("ShowFinishLeader"), 1);
    // Once it has gone the next announcement shows it again.
    Open();
    EXPECT_NE(Notice(), nullptr);
    recorder.PostNamedEvent("CloseLeaderAlmostDoneDlg");
    Settle();
}

class FinishLeaderClosers : public FinishLeader, public ::testing::WithParamInterface<const char*> {};

TEST_P(FinishLeaderClosers, TheGameClosesTheNoticeAndATickStoresZero) {
    Open();
    ASSERT_NE(Notice(), nullptr);
    // The box and the stored value are opposites: ticked, it is kept as 0, so the next
    // announcement opens nothing.
    Tick(Notice());
    recorder.PostNamedEvent(GetParam());
    Settle();
    EXPECT_EQ(Notice(), nullptr);
    EXPECT_EQ(recorder.Last("ShowFinishLeader")->value, 0);
    std::uint32_t show = 9;
    ASSERT_TRUE(ingame::ReadSetting("Preferences", "Finish Leader", show));
    EXPECT_EQ(show, 0u);
    // The notice stays away once the player asked for that.
    EXPECT_FALSE(dialogs->ShowsFinishLeader());
    Open();
    EXPECT_EQ(Notice(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, FinishLeaderClosers,
                         ::testing::Values("CloseGame", "LeaderFinishLeader", "CloseLeaderAlmostDoneDlg"));

TEST_F(FinishLeader, TheFinishButtonFollowsOnlyTheFinishLeaderCommand) {
    Open();
    HWND d = Notice();
    ASSERT_NE(d, nullptr);
    HWND finish = GetDlgItem(d, 101);
    // 224 is the menu's Finish Leader command; 225 is some other command, and disabling it must
    // leave the button as it was.
    Container<BusMessage> other{BusMessage(225)}, command{BusMessage(224)};
    delete recorder.Send(DISABLE_MENU_ITEM, &other);
    EXPECT_TRUE(IsWindowEnabled(finish));
    delete recorder.Send(DISABLE_MENU_ITEM, &command);
    EXPECT_FALSE(IsWindowEnabled(finish));
    delete recorder.Send(ENABLE_MENU_ITEM, &command);
    EXPECT_TRUE(IsWindowEnabled(finish));
    platform::ClickDlgItem(d, 101);
    Settle();
}

// Answers "GetActiveChildMenu" with a menu whose Leader popup holds Finish Leader (224).
class MenuOwner : public Component {
public:
    // The flags are pasted straight after the command number, so they bring their own comma: ",
    // GRAYED" gives a menu item ending in "224, GRAYED". The resource must be registered before
    // the menu is made from its name.
    explicit MenuOwner(const char* flags) : Component("Menu Owner") {
        platform::RegisterMenuResource("FinishLeaderTest", std::string("POPUP \"&Leader\"\nBEGIN\n  MENUITEM \"&Finish Leader\", 224") +
                                                               flags + "\nEND\n");
        menu = std::make_unique<WindowsMenu>("FinishLeaderTest", 0);
    }
    void Connect() override { RegisterNamedHandler("GetActiveChildMenu", Answer); }
    std::unique_ptr<WindowsMenu> menu;

private:
    static ContainerBase* Answer(Component* c, BusMessage, ContainerBase*) {
        auto* self = dynamic_cast<MenuOwner*>(c);
        // The sender gets a new container, but the menu inside it still belongs to this component,
        // which must therefore outlive its use.
        return self ? new Container<Menu*>(self->menu.get()) : nullptr;
    }
};

struct MenuCase {
    const char* name;
    const char* flags;
    bool enabled;
};

class FinishLeaderMenu : public FinishLeader, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(FinishLeaderMenu, TheFinishButtonStartsAsTheMenuCommandStands) {
    MenuOwner owner(GetParam().flags);
    // On the bus before the notice opens, because the button takes its first state from the menu
    // found then.
    owner.AttachToBus(layer.get());
    Open();
    HWND d = Notice();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 101)) != 0, GetParam().enabled);
    recorder.PostNamedEvent("CloseLeaderAlmostDoneDlg");
    Settle();
    // The owner is a local, so it leaves the bus before it is destroyed, and after the notice has
    // closed.
    owner.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(Cases, FinishLeaderMenu,
                         ::testing::Values(MenuCase{"Enabled", "", true}, MenuCase{"Grayed", ", GRAYED", false},
                                           MenuCase{"Inactive", ", INACTIVE", false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FinishLeader, AMenuEventWithTheWrongPayloadIsReported) {
    Open();
    ASSERT_NE(Notice(), nullptr);
    platform::ClearShownMessageBoxes();
    platform::QueueMessageBoxAnswer(IDNO);
    // The number is right but the type is not: the handler expects a BusMessage, and a short with
    // the same value must be reported. The answer to the message box is queued first, as the box
    // comes up during the send.
    Container<short> wrong(224);
    delete recorder.Send(ENABLE_MENU_ITEM, &wrong);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    // A search with rfind from position 0 only matches at the start, so the caption may go on
    // after this text.
    EXPECT_EQ(platform::ShownMessageBox(0).caption.rfind("Failure in LDRDONE at line 104", 0), 0u);
    EXPECT_NE(platform::ShownMessageBox(0).text.find("Bad data passed in bus message to function"), std::string::npos);
    recorder.PostNamedEvent("CloseLeaderAlmostDoneDlg");
    Settle();
}

TEST_F(FinishLeader, FirstOpeningSitsAtTheRightEdgeTwoHeightsUpAndThatIsStored) {
    Open();
    HWND d = Notice();
    ASSERT_NE(d, nullptr);
    RECT r{};
    GetWindowRect(d, &r);
    const Dim screen = ingame::ScreenSize();
    EXPECT_EQ(r.right, screen.width);
    // With a screen 600 high and a notice 120 high, the top would be 600 - 240 = 360, one notice
    // height clear of the bottom edge.
    EXPECT_EQ(r.top, screen.height - 2 * (r.bottom - r.top));
    std::uint32_t x = 0;
    // Read while the notice is still open, so the place is stored at opening and not only on
    // closing.
    ASSERT_TRUE(ingame::ReadSetting("Placement\\LeaderDone", "X", x));
    EXPECT_EQ(static_cast<LONG>(x), r.left);
    platform::ClickDlgItem(d, 101);
    Settle();
}

// ---- the group-command confirmation ----

struct ConfirmCase {
    const char* name;
    int button;
    bool tick;
    int answer;
    short ask;
};

class GroupConfirm : public InGameTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(GroupConfirm, TheAnswerAndTheBoxAreKeptWhicheverButtonClosed) {
    char title[64] = {};
    platform::QueueDialogScript([&](HWND d) {
        GetWindowTextA(d, title, sizeof title);
        if (GetParam().tick)
            if (auto* box = dynamic_cast<DialogButton*>(DialogOf(d)->GetItemControl(17))) box->SetState(1);
        platform::ClickDlgItem(d, GetParam().button);
    });
    EXPECT_EQ(unitDialogs.ConfirmGroupCommand("Group Attack", recorder), GetParam().answer);
    // Gives a message posted on closing time to reach the recorder before it is looked for.
    Settle(100);
    EXPECT_STREQ(title, "Group Attack");
    ASSERT_NE(recorder.Last("ShowGroupCommandConfirm"), nullptr);
    EXPECT_EQ(recorder.Last("ShowGroupCommandConfirm")->value, GetParam().ask);
    std::uint32_t ask = 9;
    ASSERT_TRUE(ingame::ReadSetting("Preferences", "Group Move Confirm", ask));
    // The box is stored inverted and apart from the answer: "CancelTicked" returns 0 and still
    // stores 0, while "Cancel" returns 0 and stores 1.
    EXPECT_EQ(ask, static_cast<std::uint32_t>(GetParam().ask));
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupConfirm,
                         ::testing::Values(ConfirmCase{"Ok", 1, false, 1, 1}, ConfirmCase{"Cancel", 2, false, 0, 1},
                                           ConfirmCase{"CancelTicked", 2, true, 0, 0}, ConfirmCase{"OkTicked", 1, true, 1, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
