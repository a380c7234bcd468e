/*
 * Gives each leader of two armies to a player through combo boxes and turns the outcome into
 * player records. On the host a box notification reaches WindowProc, is written into the
 * controller arrays and goes out as a control id, a kind and a row; on a peer OnDialogEvent
 * applies the same three values to its own box and array. Page changes travel as a message on the
 * host too, and the handler of that message lays out the boxes. Close calls MakeRecords after
 * Dialog::Close, and only for a non-zero result, so the records come from the arrays and not from
 * the boxes.
 */
#include "comms/ui/net_leaders_dlg.h"

#include "core/application.h"
#include "core/container.h"
#include "core/message_registry.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kSource = "NETLEAD";
constexpr int kDialogEventLine = 385;
constexpr int kShowPageLine = 566;
constexpr const char* kDialogEvent = "DialogEvent";
constexpr const char* kShowPage = "ShowPage";

// A leader's row shows the name before its first "(".
std::string RowName(const std::string& leader) { return leader.substr(0, leader.find('(')); }

// Keeps the list's order, so an index into the vector is also the item's position in the list.
// MakeRecords relies on this to hold players, records and sides in step.
std::vector<std::string> ToVector(const List<std::string>& l) {
    std::vector<std::string> v;
    for (Item<std::string>* i = l.Head(); i; i = i->next) v.push_back(i->value);
    return v;
}

// An empty prefix matches every text. The casts keep characters above 127 from reaching tolower as
// negative values, which it does not accept.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Ends the copy with 0, so Close leaves MakeRecords out.
ContainerBase* CloseGameEntry(Component* c, BusMessage, ContainerBase*) {
    NetChooseLeadersDlg* self;
    if (BusReceiver(c, self, kSource, __LINE__) && self->IsRunning()) self->Close(0);
    return nullptr;
}

// Serves two callers: the bus, where HookUp registers it, and FollowHost, which passes on what
// comes from the backlog. The event is used only once BusArgs has accepted both receiver and
// payload.
ContainerBase* DialogEventEntry(Component* c, BusMessage, ContainerBase* payload) {
    NetChooseLeadersDlg* self;
    DialogEvent* event;
    if (BusArgs(c, payload, self, event, kSource, kDialogEventLine)) self->OnDialogEvent(*event);
    return nullptr;
}

ContainerBase* ShowPageEntry(Component* c, BusMessage, ContainerBase* payload) {
    NetChooseLeadersDlg* self;
    short* page;
    if (BusArgs(c, payload, self, page, kSource, kShowPageLine)) self->ShowPage(*page);
    return nullptr;
}

} // namespace

// The counts are taken from the parameter and not from teams_, because teams_ is declared after
// them and is not yet built when they are initialised.
NetChooseLeadersDlg::NetChooseLeadersDlg(const TeamInfoStruct& teams, const List<std::string>& players,
                                         std::uint16_t isHost, const char* localName)
    : Window(Point(0, 0), Dim(0, 0), "", "NetChooseLeadersDlg"), Dialog("Dialog Bitmaps", "Intro", ""),
      leaderCount0_(static_cast<std::int16_t>(teams.homeLeaders.Count())),
      leaderCount1_(static_cast<std::int16_t>(teams.visitingLeaders.Count())), isHost_(isHost),
      localName_(localName ? localName : ""), teams_(teams), players_(players) {
    // Every leader starts with the first player, so a fresh choice has no difference between rows
    // and OK starts disabled. Without players the entries are empty strings.
    const std::string first = players_.IsEmpty() ? std::string() : players_.Head()->value;
    controllers0_.assign(static_cast<std::size_t>(leaderCount0_), first);
    controllers1_.assign(static_cast<std::size_t>(leaderCount1_), first);
}

NetChooseLeadersDlg::NetChooseLeadersDlg(const TeamInfoStruct& teams, const List<std::string>& players,
                                         std::uint16_t isHost, const char* localName, const List<LeaderInfo>& saved)
    : NetChooseLeadersDlg(teams, players, isHost, localName) {
    // Matches by the leader's full text. The first saved record for a leader decides: if its
    // player is no longer in the session the search still stops, and the leader keeps the first
    // player that the delegated constructor gave it.
    auto restore = [&](const List<std::string>& leaders, std::vector<std::string>& controllers) {
        std::size_t i = 0;
        for (Item<std::string>* l = leaders.Head(); l && i < controllers.size(); l = l->next, ++i) {
            for (Item<LeaderInfo>* s = saved.Head(); s; s = s->next) {
                if (s->value.second != l->value) continue;
                if (players_.Contains(s->value.first)) controllers[i] = s->value.first;
                break;
            }
        }
    };
    restore(teams_.homeLeaders, controllers0_);
    restore(teams_.visitingLeaders, controllers1_);
}

// A virtual call made in a destructor goes no further down than this class, so it is the Close
// below that runs, and with 0 it makes no records.
NetChooseLeadersDlg::~NetChooseLeadersDlg() {
    // Closed here, while the backlog that may be handing to it is still to be found.
    if (running_) Close(0);
}

void NetChooseLeadersDlg::HookUp() {
    Dialog::HookUp();
    RegisterNamedHandler("CloseGame", CloseGameEntry);
    // A copy that follows the backlog returns before the two registrations below; with them it
    // could take the same host message twice, once from the bus and once from the backlog. The
    // host leaves out only "DialogEvent", since its arrays are already written when it posts one.
    // It does need "ShowPage", because Command merely sends that message and leaves the layout to
    // the handler.
    followsBacklog_ = !isHost_ && DialogEventBacklog::Of(*this);
    if (followsBacklog_) return;
    if (!isHost_) RegisterNamedHandler(kDialogEvent, DialogEventEntry);
    RegisterNamedHandler(kShowPage, ShowPageEntry);
}

// Runs the same entry functions as the bus route, so both routes share their checks. Messages with
// another number are dropped.
void NetChooseLeadersDlg::FollowHost(BusMessage event, ContainerBase* payload) {
    if (event.Number() == RegisterMessage(kDialogEvent)) DialogEventEntry(this, event, payload);
    else if (event.Number() == RegisterMessage(kShowPage)) ShowPageEntry(this, event, payload);
}

// Works on one side. The flag differ is only ever raised, so the value from the first side
// survives the call for the second, and both are measured against the same ref.
void NetChooseLeadersDlg::FillSide(const List<std::string>& leaders, const std::vector<std::string>& controllers,
                                   std::int16_t combo, std::int16_t labels, const std::string& ref, bool& differ) {
    HWND dialog = GetHandle();
    std::int16_t i = 0;
    for (Item<std::string>* l = leaders.Head(); l && i < kRows; l = l->next, ++i) {
        const std::string& controller = controllers[static_cast<std::size_t>(i)];
        differ = differ || controller != ref;
        SetItemText(static_cast<std::int16_t>(labels + i), RowName(l->value).c_str());
        HWND box = GetDlgItem(dialog, combo + i);
        for (Item<std::string>* p = players_.Head(); p; p = p->next)
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p->value.c_str()));
        EnableItem(static_cast<std::int16_t>(combo + i), isHost_ ? 1 : 0);
        std::int16_t row = 0;
        for (Item<std::string>* p = players_.Head(); p; p = p->next, ++row) {
            if (!StartsWithNoCase(p->value, controller)) continue;
            // Setting the row by message raises no CBN_SELCHANGE, so filling the boxes posts
            // nothing to the peers.
            SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
            break;
        }
    }
    // Goes on from the row where the leaders ended: with 5 leaders, rows 5 to 37 are hidden.
    for (; i < kRows; ++i) {
        ShowWindow(GetDlgItem(dialog, labels + i), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, combo + i), SW_HIDE);
    }
}

void NetChooseLeadersDlg::OnInit() {
    SetItemText(kFirstName, teams_.homeName.c_str());
    SetItemText(kSecondName, teams_.visitingName.c_str());
    // Without a leader on the first side the second side's first choice is the reference.
    const std::string ref = !controllers0_.empty() ? controllers0_[0] : !controllers1_.empty() ? controllers1_[0] : std::string();
    bool differ = false;
    FillSide(teams_.homeLeaders, controllers0_, kFirstCombo, kFirstLabels, ref, differ);
    FillSide(teams_.visitingLeaders, controllers1_, kSecondCombo, kSecondLabels, ref, differ);
    EnableItem(IDOK, differ && isHost_ ? 1 : 0);
    // Sent after both sides are filled, since the boxes start with all their rows and the page
    // message cuts them down to the first page.
    if (isHost_) SendShowPage(1);
    // Followed once the window runs: what the backlog hands over may end it.
    if (followsBacklog_) PostMessage(GetHandle(), kFollowMessage, 0, 0);
}

// Boxes are fixed to their leader, while labels are reused by both pages. On page 2 with 20
// leaders in the first army only box 520 is shown; it belongs to the twentieth leader, whose name
// goes into label 577, the first one.
void NetChooseLeadersDlg::ShowRows(std::int16_t firstCombo, std::int16_t showFrom, std::int16_t showTo,
                                   std::int16_t labels, const List<std::string>& leaders) {
    HWND dialog = GetHandle();
    // All labels are blanked first, or a shorter page would keep names of the longer one below its
    // last row.
    for (std::int16_t k = 0; k < kRows; ++k) SetItemText(static_cast<std::int16_t>(labels + k), "");
    // The names go into the side's visible labels, in the rows the shown boxes take.
    const std::int16_t visible =
        labels == kFirstLabels ? static_cast<std::int16_t>(kFirstLabels) : static_cast<std::int16_t>(labels + kRowsOnPage);
    std::int16_t next = 0;
    Item<std::string>* leader = leaders.Head();
    // Box and leader advance together even when the box is hidden, but next advances only for a
    // shown one. Once the leaders run out the remaining boxes are hidden.
    for (std::int16_t combo = firstCombo; combo < firstCombo + kRows; ++combo, leader = leader ? leader->next : nullptr) {
        if (combo >= showFrom && combo <= showTo && leader) {
            SetItemText(static_cast<std::int16_t>(visible + next++), RowName(leader->value).c_str());
            ShowWindow(GetDlgItem(dialog, combo), SW_SHOW);
        } else {
            ShowWindow(GetDlgItem(dialog, combo), SW_HIDE);
        }
    }
}

// A message can come while no window is up, hence the first test. A page number other than 1 or 2
// changes nothing.
void NetChooseLeadersDlg::ShowPage(std::int16_t page) {
    if (!running_ || !GetHandle()) return;
    if (page == 1) {
        EnableItem(kPrev, 0);
        EnableItem(kNext, isHost_ && (leaderCount0_ > 18 || leaderCount1_ > 18) ? 1 : 0);
        // The last box shown follows from the count: 5 leaders give 505, 30 leaders are capped at
        // 519. With no leaders the end is 500, which lies before the first box, so the whole side
        // is hidden.
        ShowRows(kFirstCombo, kFirstCombo, static_cast<std::int16_t>(std::min(500 + leaderCount0_, 519)), kFirstLabels,
                 teams_.homeLeaders);
        ShowRows(kSecondCombo, kSecondCombo, static_cast<std::int16_t>(std::min(538 + leaderCount1_, 557)), kSecondLabels,
                 teams_.visitingLeaders);
    } else if (page == 2) {
        EnableItem(kPrev, isHost_ ? 1 : 0);
        EnableItem(kNext, 0);
        // The second page begins at the twentieth box. With 25 leaders it shows 520 to 525; with
        // 10 the end is 510, before the start, and no box of this side is shown.
        ShowRows(kFirstCombo, 520, static_cast<std::int16_t>(std::min(500 + leaderCount0_, 538)), kFirstLabels,
                 teams_.homeLeaders);
        ShowRows(kSecondCombo, 558, static_cast<std::int16_t>(std::min(538 + leaderCount1_, 576)), kSecondLabels,
                 teams_.visitingLeaders);
    }
}

// Maps a box to its array entry: 503 is index 2 of the first side, 541 index 2 of the second.
// Other controls and rows without a leader give null, which callers must test. The pointer stays
// good because the arrays are sized in the constructor and not resized later.
std::string* NetChooseLeadersDlg::ControllerOf(std::int16_t item) {
    if (item >= kFirstCombo && item < kFirstCombo + kRows) {
        const auto i = static_cast<std::size_t>(item - kFirstCombo);
        return i < controllers0_.size() ? &controllers0_[i] : nullptr;
    }
    if (item >= kSecondCombo && item < kSecondCombo + kRows) {
        const auto i = static_cast<std::size_t>(item - kSecondCombo);
        return i < controllers1_.size() ? &controllers1_[i] : nullptr;
    }
    return nullptr;
}

// The waiting form hands back a reply that belongs to this method and is deleted here; deleting a
// null reply is harmless.
void NetChooseLeadersDlg::PostDialogEvent(std::int16_t item, std::int16_t kind, std::int16_t value, bool wait) {
    Container<DialogEvent> payload(DialogEvent(item, kind, value));
    if (wait)
        delete PostNamedAndWait(kDialogEvent, &payload);
    else
        PostNamed(kDialogEvent, &payload);
}

void NetChooseLeadersDlg::SendShowPage(std::int16_t page) {
    Container<short> payload(page);
    delete SendNamed(kShowPage, &payload);
}

// The array stores the player's name, the message carries the row. A box without a selection gives
// CB_ERR, which is -1: the entry becomes empty, and the peer's box is cleared by the same -1.
void NetChooseLeadersDlg::OnSelectionChange(std::int16_t item) {
    std::string* controller = ControllerOf(item);
    if (!controller) return;
    const LRESULT row = SendDlgItemMessageA(GetHandle(), item, CB_GETCURSEL, 0, 0);
    *controller = row == CB_ERR ? std::string() : GetComboText(item, static_cast<std::int16_t>(row));
    PostDialogEvent(item, kSelectionChanged, static_cast<std::int16_t>(row));
}

// The first box read sets ref, and first and ref carry over from one side to the other, so the
// armies are compared with each other as well. Rows 0, 0 and 1 give true; one leader alone, or
// none, gives false and keeps OK disabled.
bool NetChooseLeadersDlg::ChoicesDiffer() {
    HWND dialog = GetHandle();
    bool first = true, differ = false;
    LRESULT ref = 0;
    auto side = [&](std::int16_t combo, std::int16_t count) {
        for (std::int16_t i = 0; i < std::min<std::int16_t>(count, kRows); ++i) {
            const LRESULT row = SendDlgItemMessageA(dialog, combo + i, CB_GETCURSEL, 0, 0);
            if (first) ref = row, first = false;
            else if (row != ref) differ = true;
        }
    };
    side(kFirstCombo, leaderCount0_);
    side(kSecondCombo, leaderCount1_);
    return differ;
}

LRESULT NetChooseLeadersDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kFollowMessage) {
        // The message was posted, so the dialog may have closed before it is delivered.
        if (running_ && followsBacklog_) FollowBacklog(*this);
        return 0;
    }
    if (message == WM_COMMAND && running_) {
        const WORD code = HIWORD(wParam);
        const auto item = static_cast<std::int16_t>(LOWORD(wParam));
        // One range covers both sides because the second side's boxes, 539 to 576, follow directly
        // on the first side's, 501 to 538.
        const bool isCombo = item >= kFirstCombo && item < kSecondCombo + kRows;
        if (isCombo && (code == CBN_SELCHANGE || code == CBN_DROPDOWN || code == CBN_CLOSEUP || code == CBN_SELENDOK)) {
            // Whatever a mirror's boxes report while OnDialogEvent drives them ends here;
            // otherwise a peer would answer the host's events with its own.
            if (!isHost_) return 0;
            switch (code) {
            case CBN_SELCHANGE:
                // A choice made without dropping the list (arrow keys, a click that steps) ends
                // with no SELENDOK: the OK button follows every change.
                OnSelectionChange(item);
                EnableItem(IDOK, ChoicesDiffer() ? 1 : 0);
                break;
            case CBN_DROPDOWN: PostDialogEvent(item, kDroppedDown, 0); break;
            case CBN_CLOSEUP: PostDialogEvent(item, kClosedUp, 0); break;
            default:
                // The peers are told to close the list before they receive the row.
                PostDialogEvent(item, kClosedUp, 0);
                OnSelectionChange(item);
                EnableItem(IDOK, ChoicesDiffer() ? 1 : 0);
                break;
            }
            return 0;
        }
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void NetChooseLeadersDlg::Command(std::int16_t itemId, std::int16_t notification) {
    switch (itemId) {
    case IDOK: {
        // Enter reaches OK while it is disabled too. A joining peer ends only with the host's OK,
        // and the host only while the leaders are spread over two players or more; otherwise
        // the peers would end with different assignments.
        if (!isHost_ || !IsWindowEnabled(GetDlgItem(GetHandle(), IDOK))) break;
        Application* app = GetApplication();
        if (app) app->BeginWait();
        ShowWindow(GetHandle(), SW_HIDE);
        // Goes out, with the wait, before Dialog::Command closes this copy. The value 1 becomes
        // the result of the peer's Close, which is what makes the peer build its records.
        PostDialogEvent(IDOK, kEnded, 1, true);
        if (app) app->EndWait();
        Dialog::Command(itemId, notification);
        break;
    }
    case kHelp: break;
    case kPrev: SendShowPage(1); break;
    case kNext: SendShowPage(2); break;
    case IDCANCEL:
        // Escape, the close box or a Cancel end this copy, on either machine, with 0 and no
        // records: its player leaves the choice. What follows is the network game's to decide
        // (it leaves the session, and the others' set-up ends with it).
        Dialog::Command(itemId, notification);
        break;
    default: Dialog::Command(itemId, notification); break;
    }
}

// The box is enabled for the update and disabled again afterwards, so a peer's user cannot change
// it between events.
void NetChooseLeadersDlg::OnDialogEvent(const DialogEvent& event) {
    if (!running_ || !GetHandle()) return;
    HWND dialog = GetHandle();
    switch (event.kind) {
    case kSelectionChanged:
    case kDroppedDown:
    case kClosedUp: {
        std::string* controller = ControllerOf(event.controlId);
        if (!controller) break;  // not a leader's row: nothing to follow
        EnableItem(event.controlId, 1);
        if (event.kind == kSelectionChanged) {
            SendDlgItemMessageA(dialog, event.controlId, CB_SETCURSEL, static_cast<WPARAM>(event.value), 0);
            // The row is read back instead of trusting the event: if the host's row does not exist
            // in this list, the box has no selection and the entry becomes empty.
            const LRESULT row = SendDlgItemMessageA(dialog, event.controlId, CB_GETCURSEL, 0, 0);
            *controller = row == CB_ERR ? std::string() : GetComboText(event.controlId, static_cast<std::int16_t>(row));
        } else {
            SendDlgItemMessageA(dialog, event.controlId, CB_SHOWDROPDOWN, event.kind == kDroppedDown ? TRUE : FALSE, 0);
        }
        EnableItem(event.controlId, 0);
        break;
    }
    case kEnded:
        if (event.controlId == IDOK) Close(event.value);
        break;
    // A kind outside the four known ones, such as 3, is reported in a box and leaves the choices
    // as they are.
    default:
        if (Application* app = GetApplication())
            app->ShowMessage(app->LoadResourceString(159).c_str(), app->LoadResourceString(201).c_str(), MB_ICONINFORMATION);
        break;
    }
}

// "P1 (A, B, " becomes "P1 (A, B) ", the comma before the last blank being replaced. A player
// without leaders has "P1 (", which becomes "P1" and two blanks. The size test guards the access
// to the last but one character.
std::string NetChooseLeadersDlg::FinishLabel(std::string label) {
    if (label.size() > 1) {
        if (label.back() == '(') label.back() = ' ';
        if (label[label.size() - 2] == ',') label[label.size() - 2] = ')';
    }
    return label;
}

// The running test lets OK, "CloseGame" and the destructor all call this without a second round of
// records. Both host handlers are taken off before MakeRecords, which posts and waits, so no later
// event from the bus can alter the arrays meanwhile.
void NetChooseLeadersDlg::Close(std::int16_t result) {
    if (!running_) return;
    if (followsBacklog_) LeaveBacklog(*this);
    Dialog::Close(result);
    UnregisterNamedHandler(kDialogEvent, DialogEventEntry);
    UnregisterNamedHandler(kShowPage, ShowPageEntry);
    if (result) MakeRecords();
}

void NetChooseLeadersDlg::MakeRecords() {
    const std::vector<std::string> players = ToVector(players_);
    const std::size_t n = players.size();
    std::vector<PlyrInfo> records(n);
    // A player without leaders is on neither side.
    std::vector<int> sides(n, -1);
    int local = -1;
    for (std::size_t j = 0; j < n; ++j) {
        if (players[j] == localName_) local = static_cast<int>(j);
        records[j] = PlyrInfo(players[j], players[j] + " (", 0, 0, 1);
    }
    assignments_.Clear();
    // Works from a copy because the list itself is cleared and refilled with the local player's
    // leaders alone; afterwards teams_ no longer holds the full armies. A leader whose controller
    // is not among the players gets no assignment.
    auto assign = [&](List<std::string>& leaders, const std::vector<std::string>& controllers, int side) {
        const std::vector<std::string> copy = ToVector(leaders);
        leaders.Clear();
        for (std::size_t i = 0; i < copy.size(); ++i) {
            const std::string& controller = i < controllers.size() ? controllers[i] : std::string();
            const auto it = std::find(players.begin(), players.end(), controller);
            if (it == players.end()) continue;
            const auto j = static_cast<std::size_t>(it - players.begin());
            assignments_ << LeaderInfo(players[j], copy[i]);
            records[j].label += copy[i] + ", ";
            // The last leader assigned decides the side. As the visiting army is handled second, a
            // player with leaders in both counts as visiting, so swapping the two calls below
            // would change the result.
            sides[j] = side;
            if (static_cast<int>(j) == local) leaders << copy[i];
        }
    };
    assign(teams_.homeLeaders, controllers0_, 1);
    assign(teams_.visitingLeaders, controllers1_, 0);

    // A local name that is not in the list gives -1, and "LocalIsHome" then carries 0.
    const int localSide = local >= 0 ? sides[static_cast<std::size_t>(local)] : -1;
    {
        Container<short> home(static_cast<short>(localSide == 1 ? 1 : 0));
        delete PostNamedAndWait("LocalIsHome", &home);
    }
    for (std::size_t j = 0; j < n; ++j) {
        // Flag 0 marks the local player's side, flag 1 the opposing one. With the local side 1, a
        // player on side 1 gets 1 and 0, one on side 0 gets 0 and 1, and one without leaders gets
        // 0 and 0.
        const bool same = sides[j] >= 0 && sides[j] == localSide;
        records[j].flags[0] = same ? 1 : 0;
        records[j].flags[1] = sides[j] >= 0 && !same ? 1 : 0;
        records[j].label = FinishLabel(records[j].label);
        Container<PlyrInfo> payload(records[j]);
        delete PostNamedAndWait("SetPlayerInfo", &payload);
    }
}
