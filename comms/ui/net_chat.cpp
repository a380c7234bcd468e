/*
 * Holds a table of players and three recipient groups and shows them in a chat dialog. Bus
 * messages enter through free handler functions that call methods on the window. Sending runs the
 * other way: Command turns a group into a ChatMsg and posts it, and the line is shown only when it
 * reaches ShowChatMessage. A player's index ties the parts together, as it addresses names_ and
 * labels_, sits in groups_ and is the item data of the list rows. VhNetChat adds sender colours,
 * hiding and the menu tick.
 */
#include "comms/ui/net_chat.h"

#include "core/application.h"
#include "core/container.h"
#include "core/events.h"
#include "platform/msgbox.h"
#include "platform/richedit.h"
#include "ui/dialog_controls.h"
#include "ui/windows/win_app.h"

#include <algorithm>

namespace {

constexpr const char* kChatSource = "NETCHAT";
constexpr const char* kVhChatSource = "VHCHAT";

// The handlers here share one shape: self and the payload pointer are uninitialised until the bus
// helper returns true, so they are used only then. ShowChatMessage is virtual, so this entry also
// serves the coloured version.
ContainerBase* ChatMessageEntry(Component* c, BusMessage, ContainerBase* payload) {
    NetChat* self;
    ChatMsg* message;
    if (BusArgs(c, payload, self, message, kChatSource, __LINE__)) self->ShowChatMessage(*message);
    return nullptr;
}

ContainerBase* SetPlayerInfoEntry(Component* c, BusMessage, ContainerBase* payload) {
    NetChat* self;
    PlyrInfo* info;
    if (BusArgs(c, payload, self, info, kChatSource, __LINE__)) self->SetPlayerInfo(info->name, info->label, info->flags);
    return nullptr;
}

ContainerBase* PlayerDeletedEntry(Component* c, BusMessage, ContainerBase* payload) {
    NetChat* self;
    std::string* name;
    if (BusArgs(c, payload, self, name, kChatSource, __LINE__)) self->PlayerDeleted(*name);
    return nullptr;
}

ContainerBase* WindowShowChatEntry(Component* c, BusMessage, ContainerBase*) {
    VhNetChat* self;
    if (BusReceiver(c, self, kVhChatSource, __LINE__)) self->Toggle();
    return nullptr;
}

ContainerBase* LocalIsHomeEntry(Component* c, BusMessage, ContainerBase* payload) {
    VhNetChat* self;
    short* value;
    if (BusArgs(c, payload, self, value, kVhChatSource, __LINE__)) self->SetLocalIsHome(static_cast<std::uint16_t>(*value));
    return nullptr;
}

} // namespace

// --- NetChat ---

NetChat::NetChat(const char* ownName)
    : Window(Point(0, 0), Dim(0, 0), "", "NetChat"), Dialog("Dialog Bitmaps", "Chat", "Background"),
      ownName_(ownName ? ownName : "") {
    AskNothing();
}

NetChat::~NetChat() = default;

void NetChat::HookUp() {
    Dialog::HookUp();
    RegisterNamedHandler("ChatMessage", ChatMessageEntry);
    RegisterNamedHandler("SetPlayerInfo", SetPlayerInfoEntry);
    RegisterNamedHandler("PlayerDeleted", PlayerDeletedEntry);
}

// Makes both tables long enough and never shortens them: index 3 gives at least four entries, with
// empty strings in the gaps. A negative index is turned away first, because the cast would make a
// huge size of it.
void NetChat::Grow(std::int16_t index) {
    if (index < 0) return;
    const std::size_t need = static_cast<std::size_t>(index) + 1;
    if (names_.size() < need) names_.resize(need);
    if (labels_.size() < need) labels_.resize(need);
    highest_ = std::max(highest_, index);
}

void NetChat::SetPlayerName(std::int16_t index, const std::string& name) {
    if (index < 0) return;
    Grow(index);
    names_[static_cast<std::size_t>(index)] = name;
}

// Searches by item data instead of taking the index as the row number, because rows are deleted
// and added while the indexes stay. LB_ERR means the player has no row.
LRESULT NetChat::RowOf(std::int32_t index) const {
    HWND list = GetDlgItem(handle_, kPlayers);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < n; ++row)
        if (SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0) == index) return row;
    return LB_ERR;
}

// Before the window runs only the table is filled, and OnInit makes the rows from it. A list box
// has no message to change a row's text, so here the old row is deleted and a new one added, which
// starts unselected.
void NetChat::SetPlayerLabel(std::int16_t index, const std::string& label) {
    if (index < 0) return;
    Grow(index);
    labels_[static_cast<std::size_t>(index)] = label;
    if (!running_ || !handle_) return;
    HWND list = GetDlgItem(handle_, kPlayers);
    const LRESULT old = RowOf(index);
    if (old != LB_ERR) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(old), 0);
    const LRESULT row = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    // The row number comes from LB_ADDSTRING, as a sorted list may put the string anywhere.
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(index));
}

std::int16_t NetChat::FindPlayer(const std::string& name) const {
    std::int16_t found = -1;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) found = static_cast<std::int16_t>(i);
    return found;
}

std::vector<std::int32_t> NetChat::GroupMembers(std::int16_t group) const {
    std::vector<std::int32_t> members;
    if (group < 0 || group > 2) return members;
    for (Item<std::int32_t>* i = groups_[group].Head(); i; i = i->next) members.push_back(i->value);
    return members;
}

// Builds what needs a window handle. The rows must exist before ShowGroup is called, since it only
// marks rows already there.
void NetChat::OnInit() {
    groupRadio_ = dynamic_cast<DialogRadio*>(GetItemControl(kFriendly));
    platform::RegisterRichEditClass();
    pane_ = CreateWindowExA(WS_EX_STATICEDGE, "RichEdit", "",
                            WS_CHILD | WS_VSCROLL | ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL, 10, 10, 311, 244,
                            handle_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kPane)), nullptr, nullptr);
    // MakeRoom measures against this limit. A pane that could not be made leaves 0 here and a null
    // pane_, and ShowChatMessage then ignores lines.
    textLimit_ = pane_ ? static_cast<std::int32_t>(SendMessageA(pane_, EM_GETLIMITTEXT, 0, 0)) : 0;
    // The style above has no WS_VISIBLE, so the pane would stay hidden without this.
    if (pane_) ShowWindow(pane_, SW_SHOW);
    if (groupRadio_) groupRadio_->SetValue(0);
    group_ = 0;
    HWND list = GetDlgItem(handle_, kPlayers);
    // Both tests are needed: with no players highest_ is already 0 while labels_ is empty, and
    // only the size test keeps entry 0 from being read.
    for (std::int16_t i = 0; i <= highest_ && static_cast<std::size_t>(i) < labels_.size(); ++i) {
        const LRESULT row = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(labels_[static_cast<std::size_t>(i)].c_str()));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(i));
    }
    ShowGroup(0);
    SendDlgItemMessageA(handle_, kLine, EM_LIMITTEXT, kMostLine, 0);
}

// The pointers are cleared because their targets go with the window; a null pane_ is what
// ShowChatMessage checks for.
void NetChat::Close(std::int16_t result) {
    Dialog::Close(result);
    pane_ = nullptr;
    groupRadio_ = nullptr;
}

// Sets or clears the mark of each row, so nothing of the group shown before remains. LB_SETSEL
// takes the state in wParam and the row in lParam.
void NetChat::ShowGroup(std::int16_t group) {
    if (!handle_ || group < 0 || group > 2) return;
    HWND list = GetDlgItem(handle_, kPlayers);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < n; ++row) {
        const auto index = static_cast<std::int32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
        SendMessageA(list, LB_SETSEL, groups_[group].Contains(index) ? TRUE : FALSE, row);
    }
}

// Keeps an index single within its group. The group number is not checked here, so it must already
// be 0 to 2.
void NetChat::AddToGroup(std::int16_t group, std::int32_t index) {
    if (!groups_[group].Contains(index)) groups_[group] << index;
}

void NetChat::Command(std::int16_t itemId, std::int16_t notification) {
    switch (itemId) {
    case kFriendly:
    case kHostile:
    case kCustom: {
        const std::int16_t g = groupRadio_ ? groupRadio_->GetValue() : static_cast<std::int16_t>(-1);
        if (g >= 0 && g <= 2 && g != group_) {
            group_ = g;
            ShowGroup(g);
        }
        break;
    }
    case kPlayers: {
        if (static_cast<WORD>(notification) != LBN_SELCHANGE) break;
        HWND list = GetDlgItem(handle_, kPlayers);
        // The group is rebuilt from the selected rows, so players the user unmarked drop out. An
        // LB_SETSEL made by the program sends no LBN_SELCHANGE, so the ShowGroup call below does
        // not lead back here.
        groups_[group_].Clear();
        const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT row = 0; row < n; ++row)
            if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0)
                AddToGroup(group_, static_cast<std::int32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0)));
        ShowGroup(group_);
        break;
    }
    case kSend: {
        ChatMsg message(ownName_, GetItemText(kLine));
        bool reachesSomebody = false;
        for (Item<std::int32_t>* i = groups_[group_].Head(); i; i = i->next)
            if (i->value >= 0 && static_cast<std::size_t>(i->value) < names_.size()) {
                // Recipients go as names because IsForMe compares names. The own name may be among
                // them but does not count: a group of just the own player leaves reachesSomebody
                // false.
                const std::string& name = names_[static_cast<std::size_t>(i->value)];
                message.recipients << name;
                reachesSomebody = reachesSomebody || name != ownName_;
            }
        // The first group, chosen by default, may hold nobody else (a player alone on a side):
        // the line then goes to every other player rather than to nobody.
        if (!reachesSomebody && group_ == 0)
            for (std::size_t i = 0; i < names_.size(); ++i)
                if (!names_[i].empty() && names_[i] != ownName_ && !message.recipients.Contains(names_[i])) {
                    message.recipients << names_[i];
                    reachesSomebody = true;
                }
        // A line nobody would read is not shown as sent; it stays in the field.
        if (!reachesSomebody) break;
        SetItemText(kLine, "");
        Container<ChatMsg> payload(message);
        PostNamed("ChatMessage", &payload);
        break;
    }
    default: Dialog::Command(itemId, notification); break;
    }
}

bool NetChat::IsForMe(const ChatMsg& message) const {
    return message.sender == ownName_ || message.recipients.Contains(ownName_);
}

void NetChat::PaneWritable(bool writable) { SendMessageA(pane_, EM_SETREADONLY, writable ? FALSE : TRUE, 0); }

// With a limit of 1000, a length of 980 and 30 needed, the sum of 1010 is too large. The search
// starts at character 30; a line break found at 41 removes characters 0 to 41. That leaves 938,
// and 938 + 30 = 968 fits.
void NetChat::MakeRoom(std::int32_t needed) {
    const auto length = static_cast<std::int32_t>(SendMessageA(pane_, WM_GETTEXTLENGTH, 0, 0));
    if (length + needed < textLimit_) return;
    // Starting at the needed length makes sure that at least that many characters go, and ending
    // on a line break keeps a line from being cut in two.
    FINDTEXTA find{{needed, textLimit_}, "\n"};
    const LRESULT at = SendMessageA(pane_, EM_FINDTEXT, 1, reinterpret_cast<LPARAM>(&find));
    if (at < 0) return;
    SendMessageA(pane_, EM_SETSEL, 0, static_cast<LPARAM>(at + 1));
    SendMessageA(pane_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
}

// An empty selection is put at the end first, so EM_SETCHARFORMAT alters no existing text and only
// formats what EM_REPLACESEL then inserts. The order must stay: selection, format, text.
void NetChat::Append(const std::string& text, const char* face, LONG height, bool bold, COLORREF colour, bool coloured) {
    const auto end = static_cast<LPARAM>(SendMessageA(pane_, WM_GETTEXTLENGTH, 0, 0));
    SendMessageA(pane_, EM_SETSEL, static_cast<WPARAM>(end), end);
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    // Only what the mask names is applied, so without CFM_COLOR the colour argument has no effect.
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | (coloured ? CFM_COLOR : 0);
    format.dwEffects = bold ? CFE_BOLD : 0;
    format.yHeight = height;
    format.crTextColor = colour;
    std::snprintf(format.szFaceName, sizeof format.szFaceName, "%s", face);
    SendMessageA(pane_, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    SendMessageA(pane_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(pane_, EM_SCROLLCARET, 0, 0);
}

void NetChat::ShowChatMessage(const ChatMsg& message) {
    if (!pane_ || !IsForMe(message)) return;
    // The 4 counts what is put around sender and text: a space, a colon with a space, and the line
    // break. A sender of 3 characters and a text of 5 need 12.
    MakeRoom(static_cast<std::int32_t>(message.sender.size() + message.text.size() + 4));
    PaneWritable(true);
    Append(" " + message.sender + ": ", "MS Sans Serif", 8, true, 0, false);
    Append(message.text + "\n", "MS Sans Serif", 8, false, 0, false);
    PaneWritable(false);
}

// Unknown names are ignored, so SetPlayerName must come first. Flags only add: a zero leaves the
// membership as it was.
void NetChat::SetPlayerInfo(const std::string& name, const std::string& label, const std::uint16_t flags[3]) {
    const std::int16_t i = FindPlayer(name);
    if (i < 0) return;
    // The label goes first because it replaces the row; a mark set earlier would be lost with the
    // old one.
    SetPlayerLabel(i, label);
    for (std::int16_t g = 0; g < 3; ++g) {
        if (!flags[g]) continue;
        AddToGroup(g, i);
        if (g == group_ && running_ && handle_) {
            const LRESULT row = RowOf(i);
            if (row != LB_ERR) SendDlgItemMessageA(handle_, kPlayers, LB_SETSEL, TRUE, row);
        }
    }
}

// The index leaves the groups even when no window runs. names_ and labels_ keep their entries, as
// taking one out would shift the indexes held by groups, colours and rows.
void NetChat::PlayerDeleted(const std::string& name) {
    const std::int16_t i = FindPlayer(name);
    if (i < 0) return;
    for (auto& group : groups_) group -= static_cast<std::int32_t>(i);
    if (!running_ || !handle_) return;
    const LRESULT row = RowOf(i);
    if (row != LB_ERR) SendDlgItemMessageA(handle_, kPlayers, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
}

// --- VhNetChat ---

COLORREF VhNetChat::SenderColour(std::int32_t colourIndex) {
    switch (colourIndex) {
    case 0: return RGB(0, 0, 255);
    case 1: return RGB(128, 128, 128);
    default: return RGB(0, 0, 0);
    }
}

VhNetChat::VhNetChat(const char* ownName, std::int32_t homeNation, std::int32_t visitingNation)
    : Window(Point(0, 0), Dim(0, 0), "", "NetChat"), NetChat(ownName), homeNation_(homeNation),
      visitingNation_(visitingNation) {}

// colours_ grows on its own and may be shorter than names_; ColourOf allows for that. Gaps are
// filled with -1, no colour.
void VhNetChat::SetPlayerColour(std::int16_t index, std::int32_t colourIndex) {
    if (index < 0) return;
    if (colours_.size() <= static_cast<std::size_t>(index)) colours_.resize(static_cast<std::size_t>(index) + 1, -1);
    colours_[static_cast<std::size_t>(index)] = colourIndex;
}

std::int32_t VhNetChat::ColourOf(const std::string& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return i < colours_.size() ? colours_[i] : -1;
    return -1;
}

void VhNetChat::HookUp() {
    NetChat::HookUp();
    RegisterNamedHandler("WindowShowChat", WindowShowChatEntry);
    RegisterNamedHandler("LocalIsHome", LocalIsHomeEntry);
}

// The waiting form gets back a reply that is owned here, hence the delete. Toggle waits, while
// OnInit and ShowChatMessage post and go on.
void VhNetChat::MenuEvent(std::int32_t event, bool wait) {
    Container<BusMessage> item{BusMessage(kShowChatItem)};
    if (wait)
        delete PostAndWait(BusMessage(event), &item);
    else
        Post(BusMessage(event), &item);
}

void VhNetChat::OnInit() {
    if (MainWindowHandle && IsWindow(MainWindowHandle)) {
        RECT client, mine;
        ::GetClientRect(MainWindowHandle, &client);
        ::GetWindowRect(handle_, &mine);
        // The window goes to the right edge at its own size: a client width of 800 and a window
        // width of 340 give x = 460.
        const int width = mine.right - mine.left;
        MoveWindow(handle_, (client.right - client.left) - width, 0, width, mine.bottom - mine.top, TRUE);
    }
    // Flag and box must start out equal, because Command only flips notify_ on a click and does
    // not read the box.
    notify_ = 1;
    // The box is drawn by its own state, which keeps the window's check in step: set there, it
    // shows the notifying the window does (the window's check alone left it drawn empty).
    if (auto* box = dynamic_cast<DialogButton*>(GetItemControl(kNotify)))
        box->SetState(1);
    else
        SendDlgItemMessageA(handle_, kNotify, BM_SETCHECK, BST_CHECKED, 0);
    shown_ = 1;
    MenuEvent(CHECK_MENU_ITEM, false);
    {
        Container<BusMessage> item{BusMessage(kShowChatItem)};
        delete Send(BusMessage(ENABLE_MENU_ITEM), &item);
    }
    NetChat::OnInit();
}

void VhNetChat::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == kHelp) return;
    // Escape (Cancel), or an OK the window has not, puts the chat away as its close box does:
    // only the network game ends it, and Window > Show Chat brings it back.
    if (itemId == IDOK || itemId == IDCANCEL) {
        Hide();
        return;
    }
    if (itemId == kNotify) {
        notify_ = notify_ ? 0 : 1;
        return;
    }
    NetChat::Command(itemId, notification);
}

LRESULT VhNetChat::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The close box hides the window; only the network game closes it.
    if (message == WM_CLOSE && running_) {
        Hide();
        return 0;
    }
    return NetChat::WindowProc(message, wParam, lParam);
}

void VhNetChat::Toggle() {
    if (!running_ || !handle_) return;
    shown_ = shown_ ? 0 : 1;
    ShowWindow(handle_, shown_ ? SW_SHOW : SW_HIDE);
    MenuEvent(shown_ ? CHECK_MENU_ITEM : UNCHECK_MENU_ITEM, true);
}

void VhNetChat::Hide() {
    // Toggle flips either way, so without the test a second Hide would bring the window back.
    if (shown_) Toggle();
}

// For LB_SETSEL a row of -1 means every row. The groups are emptied and later SetPlayerInfo calls
// fill them again. Colours already given are not worked out anew, so this value has to be set
// before those calls.
void VhNetChat::SetLocalIsHome(std::uint16_t value) {
    localIsHome_ = value;
    if (running_ && handle_) SendDlgItemMessageA(handle_, kPlayers, LB_SETSEL, FALSE, -1);
    for (auto& group : groups_) group.Clear();
}

// flags[0] says whether the player is on the local side. With localIsHome_ 1 and flags[0] 1 the
// player gets the home nation; with one of them 0, the visiting nation; with both 0, the home
// nation again. The base then handles label and groups.
void VhNetChat::SetPlayerInfo(const std::string& name, const std::string& label, const std::uint16_t flags[3]) {
    const std::int16_t i = FindPlayer(name);
    if (i < 0) return;
    const bool sameSide = flags[0] != 0;
    const std::int32_t nation = localIsHome_ ? (sameSide ? homeNation_ : visitingNation_)
                                             : (sameSide ? visitingNation_ : homeNation_);
    SetPlayerColour(i, nation);
    NetChat::SetPlayerInfo(name, label, flags);
}

void VhNetChat::ShowChatMessage(const ChatMsg& message) {
    if (!pane_ || !IsForMe(message)) return;
    MakeRoom(static_cast<std::int32_t>(message.sender.size() + message.text.size() + 4));
    PaneWritable(true);
    // The height is in twentieths of a point, so 175 is 8.75 points.
    Append(" " + message.sender + ": ", "Arial", 175, true, SenderColour(ColourOf(message.sender)), true);
    Append(message.text + "\n", "Arial", 175, true, RGB(0, 0, 0), true);
    PaneWritable(false);
    // Only a line from someone else pops the window up: the sender's own line, sent just before
    // the window was put away (Return, then Escape), would undo the putting away.
    if (notify_ && !shown_ && message.sender != ownName_) {
        shown_ = 1;
        ShowWindow(handle_, SW_SHOW);
        MenuEvent(CHECK_MENU_ITEM, false);
    }
}

void VhNetChat::Close(std::int16_t result) {
    shown_ = 0;
    // Sent, not posted: the network game deletes its chat right after closing it, and what a
    // component that has gone posted is forgotten, which would leave the grey item ticked.
    Container<BusMessage> item{BusMessage(kShowChatItem)};
    delete Send(BusMessage(DISABLE_MENU_ITEM), &item);
    delete Send(BusMessage(UNCHECK_MENU_ITEM), &item);
    NetChat::Close(result);
}

// Inside this destructor the call still resolves to VhNetChat::Close; from the base's destructor
// it no longer could.
VhNetChat::~VhNetChat() {
    // Deleted while it runs (the network game is over): closed here, where the menu item is still
    // ours to grey; the base's destructor would close only the dialog.
    if (running_) Close(0);
}
