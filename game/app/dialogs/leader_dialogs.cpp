/*
 * Keeps the two notices' lifetimes, button state and remembered choice in step with the rest of
 * the game. The modeless notice works through bus messages: HookUp registers its handlers, OnInit
 * adds it to the shared count and sets its Finish button and position, and both the Finish button
 * and the close requests end in Close. Close unhooks the requests and saves what must outlive the
 * window before the base class closes it. The confirmation has only its box to save, and its
 * caption is given by the caller.
 */
#include "game/app/dialogs/leader_dialogs.h"

#include "core/assertion.h"
#include "core/events.h"
#include "game/app/dialogs/dialog_support.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "ui/dialog_controls.h"
#include "ui/menu.h"
#include "ui/windows/windows_menu.h"

namespace {
// HookUp and RemoveCloseHandlers both walk this list, so a name added here is registered and
// unregistered alike.
constexpr const char* kCloseRequests[] = {"CloseGame", "LeaderFinishLeader", "CloseLeaderAlmostDoneDlg"};

// 1 when the "Don't show this again" box is clear, 0 when ticked.
std::uint32_t ShowAgain(const Dialog& dialog) {
    // When item 17 has no DialogButton behind it, the native check state is read instead, and any
    // nonzero state counts as ticked.
    if (auto* box = dynamic_cast<DialogButton*>(dialog.GetItemControl(17))) return box->GetState() ? 0u : 1u;
    return IsDlgButtonChecked(dialog.GetHandle(), 17) ? 0u : 1u;
}
} // namespace

// ---- the finish-leader notice ----

int LeaderAlmostDoneDlg::standing = 0;

LeaderAlmostDoneDlg::LeaderAlmostDoneDlg()
    : Window(Point(0, 0), Dim(0, 0), "", "LeaderAlmostDoneDlg"), Dialog("Dialog Bitmaps", "Intro", "Background") {}

LeaderAlmostDoneDlg::~LeaderAlmostDoneDlg() { Uncount(); }

// Close and the destructor both call this. The flag lets one notice lower the count once: after
// Close takes standing from 1 to 0, the destructor leaves it at 0 rather than -1.
void LeaderAlmostDoneDlg::Uncount() {
    if (counted) --standing;
    counted = false;
}

void LeaderAlmostDoneDlg::HookUp() {
    Dialog::HookUp();
    for (const char* name : kCloseRequests) RegisterNamedHandler(name, OnCloseRequest);
    RegisterHandler(ENABLE_MENU_ITEM, OnMenuItemEnabled);
    RegisterHandler(DISABLE_MENU_ITEM, OnMenuItemDisabled);
}

void LeaderAlmostDoneDlg::RemoveCloseHandlers() {
    for (const char* name : kCloseRequests) UnregisterNamedHandler(name, OnCloseRequest);
}

ContainerBase* LeaderAlmostDoneDlg::OnCloseRequest(Component* c, BusMessage, ContainerBase*) {
    if (auto* self = dynamic_cast<LeaderAlmostDoneDlg*>(c); self && self->IsRunning()) self->Close(1);
    return nullptr;
}

ContainerBase* LeaderAlmostDoneDlg::OnMenuItemEnabled(Component* c, BusMessage, ContainerBase* payload) {
    if (auto* self = dynamic_cast<LeaderAlmostDoneDlg*>(c)) self->FollowMenuItem(payload, 1, 104);
    return nullptr;
}

ContainerBase* LeaderAlmostDoneDlg::OnMenuItemDisabled(Component* c, BusMessage, ContainerBase* payload) {
    if (auto* self = dynamic_cast<LeaderAlmostDoneDlg*>(c)) self->FollowMenuItem(payload, 0, 113);
    return nullptr;
}

void LeaderAlmostDoneDlg::FollowMenuItem(ContainerBase* payload, std::int16_t enable, int line) {
    const BusMessage* command = PayloadValue<BusMessage>(payload);
    if (!command) {
        Assert(false, "Bad data passed in bus message to function", "LDRDONE", line);
        return;
    }
    // The top four bits of the command word are ignored, so 0x100000E0 matches 224 (0xE0) just as
    // 0xE0 does.
    if ((command->Word() & 0x0FFFFFFFu) == kFinishLeaderCommand && IsRunning()) EnableItem(101, enable);
}

void LeaderAlmostDoneDlg::OnInit() {
    ++standing;
    counted = true;
    // The Finish button starts as the menu's Finish Leader command stands.
    if (ContainerBase* reply = SendNamedEvent("GetActiveChildMenu")) {
        Menu* const* menu = PayloadValue<Menu*>(reply);
        Menu* popup = menu && *menu ? (*menu)->FindPopup("Leader") : nullptr;
        if (auto* native = dynamic_cast<WindowsMenu*>(popup))
            // Our menus grey a command they disable; either mark means the command is off.
            if (GetMenuState(native->GetHandle(), kFinishLeaderCommand, MF_BYCOMMAND) & (MF_DISABLED | MF_GRAYED))
                EnableItem(101, 0);
        // The reply belongs to this caller and is freed whether or not it held a menu; without a
        // native "Leader" popup the button is left as it was.
        delete reply;
    }
    RECT mine{};
    ::GetWindowRect(GetHandle(), &mine);
    const int w = mine.right - mine.left, h = mine.bottom - mine.top;
    const Dim screen = ingame::ScreenSize();
    // The suggested place is flush right with one notice height free below: on a 1024 x 768 screen
    // a 300 x 100 notice gets x = 724, y = 568.
    const ingame::Placement at = ingame::PlaceWindow("LeaderDone", screen.width - w, screen.height - 2 * h);
    MoveWindow(GetHandle(), static_cast<int>(at.x), static_cast<int>(at.y), w, h, FALSE);
    platform::BringIntoFrameView(GetHandle());
}

void LeaderAlmostDoneDlg::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == 101) {
        if (!IsRunning()) return;
        // Closing first removes the handlers, so the notice does not answer the
        // "LeaderFinishLeader" it posts next.
        Close(1);
        PostNamedEvent("LeaderFinishLeader");
        return;
    }
    Dialog::Command(itemId, notification);
}

void LeaderAlmostDoneDlg::Close(std::int16_t result) {
    if (!IsRunning()) return;
    RemoveCloseHandlers();
    RECT r{};
    ::GetWindowRect(GetHandle(), &r);
    ingame::StorePlacement("LeaderDone", r.left, r.top);
    const std::uint32_t show = ShowAgain(*this);
    ingame::StorePreference("Finish Leader", show);
    Container<short> value(static_cast<short>(show));
    PostNamed("ShowFinishLeader", &value);
    // The count drops here, not in the destructor, so Standing() is right even while the closed
    // object still exists.
    Uncount();
    Dialog::Close(result);
}

// ---- the group-command confirmation ----

GroupCommandDlg::GroupCommandDlg(std::string text)
    : Window(Point(0, 0), Dim(0, 0), "", "GroupCommandDlg"), Dialog("Dialog Bitmaps", "Intro", "Background"),
      caption(std::move(text)) {}

void GroupCommandDlg::OnInit() {
    SetWindowTextA(GetHandle(), caption.c_str());
    Center();
}

void GroupCommandDlg::Close(std::int16_t result) {
    const std::uint32_t ask = ShowAgain(*this);
    ingame::StorePreference("Group Move Confirm", ask);
    Container<short> value(static_cast<short>(ask));
    // The preference is stored with or without a bus; only the announcement needs one.
    if (GetBus()) PostNamed("ShowGroupCommandConfirm", &value);
    Dialog::Close(result);
}
