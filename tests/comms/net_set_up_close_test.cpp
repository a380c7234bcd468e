// A network game closed while its set-up waits on the bus for the battle's windows and menus:
// the set-up goes on no further, it tells the closed game nothing more, and above all the host
// does not begin it.
#include "comms/net/vh_net_component.h"
#include "comms/ui/net_chat.h"
#include "comms_support.h"
#include "tests/comms/net_game_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using netgametest::NetGame;

// Sends "CloseGame" on its bus the chosen time it hears its trigger (for the menu events, only
// about the chat's menu item, which the chat itself enables and ticks first), as the main window's close reaches the game while the set-up
// waits; then notes what is still sent that would open the game or offer its chat.
class SetUpCloser : public Component {
public:
    SetUpCloser(BusMessage trigger_, int occurrence_) : Component("Set-up Closer"), trigger(trigger_), occurrence(occurrence_) {}
    void Connect() override {
        for (const char* name : {"OpenDisplayWindows", "BlockSaveMenu", "BlockLeaderMenu"})
            RegisterHandler(RegisterMessage(name), Heard);
        for (int e : {ENABLE_MENU_ITEM, DISABLE_MENU_ITEM, CHECK_MENU_ITEM, UNCHECK_MENU_ITEM, BEGIN_GAME})
            RegisterHandler(BusMessage(e), Heard);
    }
    bool closed = false;
    std::vector<int> heardAfterClose;

private:
    static ContainerBase* Heard(Component* c, BusMessage e, ContainerBase* p) {
        auto* self = static_cast<SetUpCloser*>(c);
        const int number = static_cast<int>(e.Number());
        const bool menu = number == ENABLE_MENU_ITEM || number == DISABLE_MENU_ITEM || number == CHECK_MENU_ITEM ||
                          number == UNCHECK_MENU_ITEM;
        if (menu) {
            const BusMessage* item = PayloadValue<BusMessage>(p);
            if (!item || item->Number() != VhNetChat::kShowChatItem) return nullptr;
        }
        if (self->closed) {
            // The chat going with the closed game greys and unticks its item itself.
            if (number != DISABLE_MENU_ITEM && number != UNCHECK_MENU_ITEM) self->heardAfterClose.push_back(number);
            return nullptr;
        }
        if (number != static_cast<int>(self->trigger.Number()) || ++self->seen != self->occurrence) return nullptr;
        self->closed = true;
        delete self->SendNamedEvent("CloseGame");
        return nullptr;
    }
    BusMessage trigger;
    int occurrence;
    int seen = 0;
};

// The trigger is a named message or, without a name, a numbered event. A named message's number
// is looked up as the test runs: the numbers are given anew with each application (an application
// gone empties the registry), so one taken when the cases were made names another message, or
// none, once an earlier test's application has come and gone.
struct CloseCase {
    const char* name;
    const char* message;
    int event;
    int occurrence;
    BusMessage Trigger() const { return message ? BusMessage(RegisterMessage(message)) : BusMessage(event); }
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class SetUpClosedInAWait : public NetGame, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SetUpClosedInAWait, GoesOnNoFurtherAndBeginsNothing) {
    host->SetSession("Ada", {"Ada", "Bea"}, {1, 2}, 1);
    SetUpCloser closer(GetParam().Trigger(), GetParam().occurrence);
    closer.AttachToBus(hostBus.get());
    platform::QueueDialogScript([](HWND) {});  // the chat window, left open
    platform::QueueDialogScript([](HWND d) {
        // The host's own OK, once a leader is the other player's.
        SendDlgItemMessageA(d, 539, CB_SETCURSEL, 1, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(539, CBN_SELENDOK), reinterpret_cast<LPARAM>(GetDlgItem(d, 539)));
        platform::ClickDlgItem(d, IDOK);
    });
    List<std::string> first, second;
    first << std::string("Corwin");
    second << std::string("Fenwick");
    host->OnScenarioLoaded(TeamInfoStruct(0, "North", first, 1, "South", second));
    Settle();
    ASSERT_TRUE(closer.closed) << "the wait was never reached";
    EXPECT_EQ(closer.heardAfterClose, std::vector<int>{}) << "sent for the closed game";
    closer.DetachFromBus();
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SetUpClosedInAWait,
    ::testing::Values(CloseCase{"TheBattlesWindows", "OpenDisplayWindows", 0, 1},
                      CloseCase{"TheSaveMenu", "BlockSaveMenu", 0, 1},
                      CloseCase{"TheLeaderMenu", "BlockLeaderMenu", 0, 1},
                      CloseCase{"TheChatItemEnabled", nullptr, ENABLE_MENU_ITEM, 2},
                      CloseCase{"TheChatItemTicked", nullptr, CHECK_MENU_ITEM, 2}),
    [](const ::testing::TestParamInfo<CloseCase>& p) { return std::string(p.param.name); });

} // namespace
