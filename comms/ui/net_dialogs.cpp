/*
 * Provides two dialogs for setting up a network game: one takes a name, a server name and a port,
 * the other is the lobby where players gather. In the lobby the server turns opened and closed
 * connections into ConnectionEvent messages, and several buttons post such events too;
 * HandleConnectionEvent then changes the lists and controls. playerNames_ and playerIds_ run in
 * parallel, entry by entry, and the list box repeats them with the id as item data. ending_ shuts
 * out further events once the lobby is on its way out.
 */
#include "comms/ui/net_dialogs.h"

#include "comms/ui/comm_link.h"
#include "core/application.h"
#include "core/container.h"
#include "core/events.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/richedit.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* kSource = "NETDLG2";
constexpr const char* kEventName = "ConnectionEvent";
constexpr const char* kCloseText = "ConnectNetDlg";

ContainerBase* ConnectionEventEntry(Component* c, BusMessage, ContainerBase* payload) {
    ConnectNetDlg* self;
    ConnectionEvent* event;
    if (!BusArgs(c, payload, self, event, kSource, __LINE__)) return nullptr;
    self->HandleConnectionEvent(event->text, event->value, event->kind);
    return nullptr;
}

ContainerBase* ConnectionOpenedEntry(Component* c, BusMessage, ContainerBase* payload) {
    ConnectNetDlg* self;
    ConnectionInfo* info;
    if (!BusArgs(c, payload, self, info, kSource, __LINE__)) return nullptr;
    self->PlayerJoined(info->name, static_cast<std::uint32_t>(info->value));
    return nullptr;
}

ContainerBase* ConnectionClosedEntry(Component* c, BusMessage, ContainerBase* payload) {
    ConnectNetDlg* self;
    ConnectionInfo* info;
    if (!BusArgs(c, payload, self, info, kSource, __LINE__)) return nullptr;
    self->PlayerLeft(info->name, static_cast<std::uint32_t>(info->value));
    return nullptr;
}

} // namespace

// --- StartNetDlg ---

StartNetDlg::StartNetDlg()
    : Window(Point(0, 0), Dim(0, 0), "", "StartNetDlg"), Dialog("Dialog Bitmaps", "Intro", "Background") {}

void StartNetDlg::OnInit() { SetItemText(103, "5000"); }

// Skips blanks, takes one sign and reads digits up to the first other character: 5000x gives 5000,
// and text without digits gives 0.
std::int32_t StartNetDlg::ParsePort(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Forty-eight digits overflow any integer: the value stops at the limits instead.
    std::int64_t value = 0;
    // The running value may reach one above the limit, so that a minus sign can give the smallest
    // 32-bit integer; a positive value is cut to 2147483647 at the end. Capping at each digit also
    // keeps the 64-bit product from overflowing.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), kLimit + 1);
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min(value, kLimit));
}

void StartNetDlg::Command(std::int16_t itemId, std::int16_t) {
    auto item = [this](std::int16_t itemNumber) { return GetItemText(itemNumber).substr(0, kMostCharacters); };
    if (itemId == IDOK) {
        // The fields are read before EndDialog, while their controls still exist. Cancel leaves
        // these members as they were.
        port_ = ParsePort(item(103));
        name_ = item(101);
        serverName_ = item(102);
        EndDialog(GetHandle(), 1);
    } else if (itemId == IDCANCEL) {
        EndDialog(GetHandle(), 0);
    }
}

// --- ConnectNetDlg ---

ConnectNetDlg::ConnectNetDlg(std::uint16_t isServer, const char* ownName, std::uint32_t ownId)
    : Window(Point(0, 0), Dim(0, 0), "", "ConnectNetDlg"), Dialog("Dialog Bitmaps", "Intro", "Background"),
      ownName_(ownName ? ownName : ""), ownId_(ownId), isServer_(isServer) {}

void ConnectNetDlg::HookUp() {
    Dialog::HookUp();
    // Only the server listens to the connections themselves; a client learns of players through
    // the named event.
    if (isServer_) {
        RegisterHandler(BusMessage(CONNECTION_OPENED), ConnectionOpenedEntry);
        RegisterHandler(BusMessage(CONNECTION_CLOSED), ConnectionClosedEntry);
    }
    RegisterNamedHandler(kEventName, ConnectionEventEntry);
}

void ConnectNetDlg::Refresh() { Dialog::Refresh(); }

void ConnectNetDlg::Close(std::int16_t result) {
    UnregisterNamedHandler(kEventName, ConnectionEventEntry);
    Dialog::Close(result);
}

std::string ConnectNetDlg::ResourceString(std::uint32_t stringId) const {
    Application* app = GetApplication();
    return app ? app->LoadResourceString(stringId) : std::string();
}

void ConnectNetDlg::ShowNotice(const std::string& caption, const std::string& text) {
    if (Application* app = GetApplication()) app->ShowMessage(text.c_str(), caption.c_str(), MB_ICONINFORMATION);
}

// The waiting form gets back a reply that is owned here and deleted. IDOK uses it so that the
// closing event is dealt with before the lobby goes away.
void ConnectNetDlg::PostConnectionEvent(std::int32_t kind, const std::string& text, std::uint32_t value, bool wait) {
    Container<ConnectionEvent> payload(ConnectionEvent(kind, text, value));
    if (wait)
        delete PostNamedAndWait(kEventName, &payload);
    else
        PostNamed(kEventName, &payload);
}

void ConnectNetDlg::OnInit() {
    Center();
    SetItemText(kOwnName, ownName_.c_str());
    if (!isServer_) {
        EnableItem(kReject, 0);
        EnableItem(kChoose, 0);
    } else {
        // The server enters itself at once, in both lists and as a row. A client starts with empty
        // lists, which kLoggedOn events fill.
        serverName_ = ownName_;
        playerNames_ << ownName_;
        playerIds_ << ownId_;
        const LRESULT row = SendDlgItemMessageA(GetHandle(), kPlayers, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ownName_.c_str()));
        SendDlgItemMessageA(GetHandle(), kPlayers, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(ownId_));
        SetItemText(kServerName, ownName_.c_str());
    }
    EnableItem(IDOK, 0);
    scenarioChosen_ = 0;
    SendDlgItemMessageA(GetHandle(), kLine, EM_LIMITTEXT, kMostLine, 0);
}

// The server is in the list itself, so a count above 1 means at least one other player.
std::int16_t ConnectNetDlg::CanStart() { return isServer_ && scenarioChosen_ && playerNames_.Count() > 1 ? 1 : 0; }

void ConnectNetDlg::Command(std::int16_t itemId, std::int16_t notification) {
    HWND dialog = GetHandle();
    // Read ahead for the list and Reject cases. Without a selection rowId is 0, which is no proof
    // of a player, so both cases test the row too.
    const LRESULT row = SendDlgItemMessageA(dialog, kPlayers, LB_GETCURSEL, 0, 0);
    const std::uint32_t rowId =
        row == LB_ERR ? 0 : static_cast<std::uint32_t>(SendDlgItemMessageA(dialog, kPlayers, LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
    switch (itemId) {
    case kChoose:
        scenarioChosen_ = 1;
        EnableItem(IDOK, CanStart());
        break;
    case IDOK:
        // A command may name OK while it is greyed: only a lobby that may start is closed so.
        if (!CanStart()) break;
        // HandleConnectionEvent ignores kLobbyClosed on the server, which therefore closes its own
        // dialog right after.
        PostConnectionEvent(ConnectionEvent::kLobbyClosed, kCloseText, 0, true);
        Close(1);
        break;
    case IDCANCEL:
        if (isServer_) {
            // Without this, the connections ended below could come back as PlayerLeft calls on a
            // lobby that is closing. The kServerLeft event is posted ahead of the request to
            // close.
            UnregisterHandler(BusMessage(CONNECTION_CLOSED), ConnectionClosedEntry);
            PostConnectionEvent(ConnectionEvent::kServerLeft, "", 0);
            delete PostEventAndWait(BusMessage(CLOSE_CONNECTION));
        }
        Close(0);
        break;
    case kPlayers:
        if (isServer_ && static_cast<WORD>(notification) == LBN_SELCHANGE)
            EnableItem(kReject, row != LB_ERR && rowId != ownId_ ? 1 : 0);
        break;
    case kReject:
        // Nothing selected, or the server's own row: there is no one to send away.
        if (row == LB_ERR || rowId == ownId_) break;
        // The event carries the id of the player to go, and only the dialog whose ownId_ equals it
        // reacts.
        PostConnectionEvent(ConnectionEvent::kRejected, ResourceString(240), rowId);
        break;
    case kSend: {
        const std::string line = GetItemText(kLine);
        SetItemText(kLine, "");
        PostConnectionEvent(ConnectionEvent::kChat, ownName_ + ": " + line, 0);
        break;
    }
    default: break;
    }
}

// Posts events and changes no list itself. If A is the server, B is in and C joins, the events are
// the server name A, then logged on A, B and C. The newcomer needs the whole list; the handler
// skips names a lobby already shows.
void ConnectNetDlg::PlayerJoined(const std::string& name, std::uint32_t playerId) {
    if (playerNames_.Contains(name)) {
        char text[512];
        std::snprintf(text, sizeof text, "The name '%s' is already being used in this game. You cannot join.", name.c_str());
        // The id is the newcomer's, so the player who already has the name is not sent away.
        PostConnectionEvent(ConnectionEvent::kRejected, text, playerId);
        return;
    }
    PostConnectionEvent(ConnectionEvent::kServerName, ownName_, 0);
    Item<std::uint32_t>* ids = playerIds_.Head();
    for (Item<std::string>* n = playerNames_.Head(); n && ids; n = n->next, ids = ids->next)
        PostConnectionEvent(ConnectionEvent::kLoggedOn, n->value, ids->value);
    PostConnectionEvent(ConnectionEvent::kLoggedOn, name, playerId);
}

// Finds the player by id and takes the name from the row, not from the argument. A newcomer
// rejected for a used name has no row, so its leaving does not remove the player who holds that
// name.
void ConnectNetDlg::PlayerLeft(const std::string&, std::uint32_t playerId) {
    HWND dialog = GetHandle();
    if (!dialog) return;
    const LRESULT n = SendDlgItemMessageA(dialog, kPlayers, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < n; ++row) {
        if (static_cast<std::uint32_t>(SendDlgItemMessageA(dialog, kPlayers, LB_GETITEMDATA, static_cast<WPARAM>(row), 0)) != playerId)
            continue;
        const LRESULT length = SendDlgItemMessageA(dialog, kPlayers, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
        // LB_GETTEXTLEN leaves out the closing null that LB_GETTEXT writes, so the buffer has one
        // character more, which is cut off again afterwards.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        SendDlgItemMessageA(dialog, kPlayers, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        PostConnectionEvent(ConnectionEvent::kLoggedOff, text, playerId);
        return;
    }
}

void ConnectNetDlg::HandleConnectionEvent(const std::string& text, std::uint32_t value, std::int32_t kind) {
    // Events still queued when the lobby closed must not close it a second time with another
    // result, nor touch controls that are gone.
    HWND dialog = GetHandle();
    if (!running_ || !dialog || ending_) return;
    // The -1 makes the search cover the whole list. Only the logged-on and logged-off cases use
    // the row.
    const LRESULT row = SendDlgItemMessageA(dialog, kPlayers, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(text.c_str()));
    switch (kind) {
    case ConnectionEvent::kLoggedOn:
        if (row == LB_ERR) {
            playerNames_ << text;
            playerIds_ << value;
            const LRESULT added = SendDlgItemMessageA(dialog, kPlayers, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            SendDlgItemMessageA(dialog, kPlayers, LB_SETITEMDATA, static_cast<WPARAM>(added), static_cast<LPARAM>(value));
            EnableItem(IDOK, CanStart());
        }
        break;
    case ConnectionEvent::kLoggedOff:
        if (row != LB_ERR) {
            // Both lists lose their entry together, or the pairs that PlayerJoined walks through
            // would no longer match.
            playerNames_ -= text;
            playerIds_ -= value;
            SendDlgItemMessageA(dialog, kPlayers, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
            EnableItem(IDOK, CanStart());
        }
        break;
    case ConnectionEvent::kRejected:
        if (value == ownId_) {
            // Set before the calls that wait, so an event arriving during them is dropped by the
            // check at the top.
            ending_ = true;
            delete PostEventAndWait(BusMessage(CLOSE_CONNECTION));
            ShowNotice(ResourceString(241), text);
            Close(0);
        }
        break;
    case ConnectionEvent::kChat: {
        SendDlgItemMessageA(dialog, kMessages, EM_SETREADONLY, FALSE, 0);
        const std::string line = text + "\r\n";
        // Each line goes after the last, wherever the player clicked in the pane to read back;
        // the pane then shows it.
        const auto end = static_cast<WPARAM>(GetWindowTextLengthA(GetDlgItem(dialog, kMessages)));
        SendDlgItemMessageA(dialog, kMessages, EM_SETSEL, end, static_cast<LPARAM>(end));
        SendDlgItemMessageA(dialog, kMessages, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line.c_str()));
        SendDlgItemMessageA(dialog, kMessages, EM_SETREADONLY, TRUE, 0);
        break;
    }
    case ConnectionEvent::kServerName:
        serverName_ = text;
        SetItemText(kServerName, text.c_str());
        break;
    case ConnectionEvent::kServerLeft:
        if (!isServer_) {
            ending_ = true;
            ShowNotice(ResourceString(241), ResourceString(242));
            delete PostEventAndWait(BusMessage(CLOSE_CONNECTION));
            Close(0);
        }
        break;
    case ConnectionEvent::kLobbyClosed:
        if (!isServer_) {
            ending_ = true;
            // The texts are compared by content: a close made with OK carries kCloseText and
            // passes without a notice, while a different text brings one. The result is 1 either
            // way, as on the server.
            if (text != kCloseText) ShowNotice(ownName_, ResourceString(243));
            Close(1);
        }
        break;
    default: ShowNotice(ownName_, "Bad ConnectionEvent received:" + text); break;
    }
}
