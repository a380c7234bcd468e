#include "game/app/dialogs/commentary_dlg.h"

#include "core/assertion.h"
#include "core/battle_progress.h"
#include "core/container.h"
#include "core/events.h"
#include "core/super_string.h"
#include "platform/mdi.h"
#include "platform/registry.h"
#include "platform/richedit.h"
#include "platform/window_drag.h"
#include "ui/windows/win_app.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kSource = "CMTRYDLG";
constexpr const char* kBadData = "Bad data passed in bus message to function";
constexpr DWORD kRichEditStyle = WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;

const COLORREF kColourTable[2] = {RGB(0, 0, 255), RGB(128, 128, 128)};

CommentaryDlg* Self(Component* receiver) {
    auto* self = dynamic_cast<CommentaryDlg*>(receiver);
    if (!self) AssertFail(kBadData, kSource, __LINE__);
    return self;
}

ContainerBase* OnAddCommentary(Component* receiver, BusMessage, ContainerBase* payload) {
    CommentaryDlg* self = dynamic_cast<CommentaryDlg*>(receiver);
    const std::string* text = PayloadValue<std::string>(payload);
    if (!self || !text) {
        AssertFail(kBadData, kSource, __LINE__);
        return nullptr;
    }
    progress::Step("say " + *text);
    self->AddText(*text);
    return nullptr;
}

ContainerBase* OnShowCommentary(Component* receiver, BusMessage, ContainerBase*) {
    if (CommentaryDlg* self = Self(receiver)) self->ShowOrToggle();
    return nullptr;
}

ContainerBase* OnCloseGame(Component* receiver, BusMessage, ContainerBase*) {
    if (CommentaryDlg* self = Self(receiver))
        if (self->IsRunning()) self->Close(0);
    return nullptr;
}

ContainerBase* OnStopText(Component* receiver, BusMessage, ContainerBase*) {
    if (CommentaryDlg* self = Self(receiver)) self->StopText();
    return nullptr;
}

ContainerBase* OnReleaseText(Component* receiver, BusMessage, ContainerBase*) {
    if (CommentaryDlg* self = Self(receiver)) self->ReleaseQueue();
    return nullptr;
}

// The format a string's markup leaves: bold, and the colour as its markup letter ('n' black, or
// the digit of the table entry).
struct Format {
    bool bold = false;
    char colour = 'n';
    bool Plain() const { return !bold && colour == 'n'; }
    std::string Markup() const {
        std::string out;
        if (bold) out += "\\B";
        if (colour != 'n') out += std::string("\\N") + colour;
        return out;
    }
};

// The string with only the markup pairs that have an effect, each whole: what is dropped when
// shown is dropped here too, so that the text can be shown again, joined to other text, alike.
// `format` is carried through the string.
std::string CleanMarkup(const std::string& text, Format& format) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) break;
        const char code = text[++i];
        switch (code) {
        case 'B': format.bold = true, out += "\\B"; break;
        case 'b': format.bold = false, out += "\\b"; break;
        case 'n': format.colour = 'n', out += "\\n"; break;
        case 'N':
            if (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
                format.colour = text[++i];
                out += std::string("\\N") + format.colour;
            }
            break;
        default: break;
        }
    }
    return out;
}

// How many characters the control holds for a string: those shown, and its line end.
std::size_t ShownLength(const std::string& text) {
    Format format;
    const std::string clean = CleanMarkup(text, format);
    // Every pair is two characters but a colour's, which is three.
    std::size_t markup = 0;
    for (std::size_t i = 0; i + 1 < clean.size(); ++i)
        if (clean[i] == '\\') markup += clean[i + 1] == 'N' ? 3 : 2;
    return clean.size() - markup + 3;
}

// The shown strings as one text that shows the same: each string's markup made whole, its format
// ended where it did not end itself (every string starts black and plain), and its line end as the
// control holds it ("  " and a carriage return and line feed, as are the line feeds within it).
std::string JoinedMarkup(const std::vector<std::string>& strings) {
    std::string text;
    for (const std::string& s : strings) {
        Format format;
        for (char c : CleanMarkup(s, format)) {
            if (c == '\n') text += '\r';
            text += c;
        }
        if (!format.Plain()) text += "\\b\\n";
        text += "  \r\n";
    }
    return text;
}

// The saved block's text: what follows the 21st carriage return from the end, without carriage
// returns, opened with the markup of the format it starts in, so that the lines come back in
// their colours and bold.
std::string KeptLines(const std::string& text) {
    std::size_t from = 0;
    int seen = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == '\r' && ++seen == CommentaryDlg::kKeptLines + 1) {
            // The line feed of that line's end belongs to the dropped line, not to the kept ones.
            from = i + 1;
            if (from < text.size() && text[from] == '\n') ++from;
            break;
        }
    }
    Format format;
    CleanMarkup(text.substr(0, from), format);
    std::string kept = format.Markup();
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] != '\r') kept += text[i];
    return kept;
}

} // namespace

CommentaryDlg::CommentaryDlg()
    : Window(Point(0, 0), Dim(100, 100), "", "CommentaryDlg"),
      Dialog("Dialog Bitmaps", "Intro", "") {
    AskNothing();
}

CommentaryDlg::~CommentaryDlg() {
    delete[] restoredText;
    restoredText = nullptr;
}

void CommentaryDlg::Connect() {
    RegisterNamedHandler("AddCommentary", &OnAddCommentary);
    RegisterNamedHandler("AddCommentaryLocal", &OnAddCommentary);
    RegisterNamedHandler("WindowShowCommentary", &OnShowCommentary);
    RegisterNamedHandler("CloseGame", &OnCloseGame);
    RegisterNamedHandler("StartCombat", &OnStopText);
    RegisterNamedHandler("StopText", &OnStopText);
    RegisterNamedHandler("CombatDone", &OnReleaseText);
    RegisterNamedHandler("StartText", &OnReleaseText);
}

std::string CommentaryDlg::PlacementKey() {
    std::string publisher = "Tolvane", product = "Varnhold Demo";
    if (auto* app = dynamic_cast<WinApp*>(GetApplication())) {
        if (!app->GetPublisherKey().empty()) publisher = app->GetPublisherKey();
        if (!app->GetApplicationName().empty()) product = app->GetApplicationName();
    }
    return "SOFTWARE\\" + publisher + "\\" + product + "\\Placement\\Commentary";
}

// --- text ---

void CommentaryDlg::AddText(const std::string& text) {
    if (!textEnabled && queuedCount < std::numeric_limits<std::int16_t>::max()) {
        queue[queuedCount] = text;
        ++queuedCount;
        return;
    }
    if (!richEdit) {
        // The window has not been made yet: keep the string for when it is, within the
        // control's room, so that nothing said before the first look is lost.
        pending.push_back(text);
        pendingBytes += text.size() + 3;
        while (pendingBytes > static_cast<std::size_t>(platform::kRichEditDefaultLimit) && pending.size() > 1) {
            pendingBytes -= pending.front().size() + 3;
            pending.erase(pending.begin());
        }
        return;
    }
    AddToControl(text);
}

void CommentaryDlg::AddToControl(std::string text) {
    // The line's end is shown as it is: markup at the end of a string cannot swallow it.
    const std::string lineEnd = "  \n";
    const std::size_t total = text.size() + lineEnd.size();
    const LONG length = static_cast<LONG>(SendMessageA(richEdit, WM_GETTEXTLENGTH, 0, 0));
    if (textLimit <= length + static_cast<LONG>(total)) {
        FINDTEXTA find{{static_cast<LONG>(total), textLimit}, "\n"};
        const LRESULT at = SendMessageA(richEdit, EM_FINDTEXT, 1, reinterpret_cast<LPARAM>(&find));
        // Without a line end beyond the string's length no line can go whole; the old text
        // then goes entirely rather than the new string being cut by the limit.
        const LONG through = at < 0 ? length : static_cast<LONG>(at) + 1;
        SendMessageA(richEdit, EM_SETSEL, 0, through);
        SendMessageA(richEdit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
        text.insert(text.begin(), ' ');
        // The strings kept for the saved game are those the control still shows whole.
        std::size_t left = static_cast<std::size_t>(SendMessageA(richEdit, WM_GETTEXTLENGTH, 0, 0));
        std::size_t keep = shownStrings.size();
        for (std::size_t i = shownStrings.size(); i-- > 0;) {
            const std::size_t size = ShownLength(shownStrings[i]);
            if (size > left) break;
            left -= size;
            keep = i;
        }
        shownStrings.erase(shownStrings.begin(), shownStrings.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    shownStrings.push_back(text);
    SendMessageA(richEdit, EM_SETREADONLY, 0, 0);
    bool bold = false;
    COLORREF colour = RGB(0, 0, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\') {
            AppendChar(c, bold, colour);
            continue;
        }
        if (i + 1 >= text.size()) break;
        const char code = text[++i];
        switch (code) {
        case 'B': bold = true; break;
        case 'b': bold = false; break;
        case 'n': colour = RGB(0, 0, 0); break;
        case 'N':
            // Only a digit belongs to the pair; anything else is shown as it comes.
            if (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
                const char digit = text[++i];
                colour = digit == '0' || digit == '1' ? kColourTable[digit - '0'] : RGB(0, 0, 0);
            }
            break;
        default: break;
        }
    }
    for (char c : lineEnd) AppendChar(c, bold, colour);
    SendMessageA(richEdit, EM_SETREADONLY, 1, 0);
    SendMessageA(richEdit, EM_SCROLLCARET, 0, 0);
}

void CommentaryDlg::AppendChar(char c, bool bold, COLORREF colour) {
    const LRESULT length = SendMessageA(richEdit, WM_GETTEXTLENGTH, 0, 0);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_FACE | CFM_COLOR | CFM_SIZE;
    cf.dwEffects = bold ? CFE_BOLD : 0;
    cf.yHeight = 175;
    cf.crTextColor = colour;
    std::strcpy(cf.szFaceName, "Arial");
    SendMessageA(richEdit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    SendMessageA(richEdit, EM_SETSEL, static_cast<WPARAM>(length), length);
    SendMessageA(richEdit, WM_CHAR, static_cast<unsigned char>(c), 0);
}

void CommentaryDlg::ReleaseQueue() {
    textEnabled = 1;
    for (int i = 0; i < queuedCount; ++i) AddText(queue[i]);
    queuedCount = 0;
}

// --- showing ---

void CommentaryDlg::PostMenuEvent(int event) {
    Container<BusMessage> item{BusMessage(kShowCommentaryItem)};
    delete PostAndWait(event, &item);
}

void CommentaryDlg::ShowOrToggle() {
    if (!IsRunning()) {
        Execute("InfoDlg", kModeless);
        return;
    }
    shown = shown ? 0 : 1;
    ShowWindow(handle_, shown ? SW_SHOW : SW_HIDE);
    PostMenuEvent(shown ? CHECK_MENU_ITEM : UNCHECK_MENU_ITEM);
}

void CommentaryDlg::WritePlacement(int x, int y, int w, int h) {
    // The four values go to the settings file in one write (and in none while a drag holds it).
    const platform::RegistryWriteHold together = platform::HoldRegistryWrites();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, PlacementKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    const DWORD values[4] = {static_cast<DWORD>(x), static_cast<DWORD>(y), static_cast<DWORD>(w), static_cast<DWORD>(h)};
    const char* names[4] = {"X", "Y", "W", "H"};
    for (int i = 0; i < 4; ++i) {
        BYTE bytes[4] = {static_cast<BYTE>(values[i]), static_cast<BYTE>(values[i] >> 8),
                         static_cast<BYTE>(values[i] >> 16), static_cast<BYTE>(values[i] >> 24)};
        RegSetValueExA(key, names[i], 0, REG_DWORD, bytes, 4);
    }
    RegCloseKey(key);
}

void CommentaryDlg::OnInit() {
    shown = 1;
    {
        Container<BusMessage> item{BusMessage(kShowCommentaryItem)};
        delete Send(CHECK_MENU_ITEM, &item);
        delete Send(ENABLE_MENU_ITEM, &item);
    }
    HDC dc = GetDC(nullptr);
    const int screenW = GetDeviceCaps(dc, HORZRES), screenH = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);
    LONG v[4] = {screenW, screenH, screenW, screenH};

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, PlacementKey().c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        const char* names[4] = {"X", "Y", "W", "H"};
        for (int i = 0; i < 4; ++i) {
            BYTE bytes[4] = {};
            DWORD type = 0, size = sizeof bytes;
            if (RegQueryValueExA(key, names[i], nullptr, &type, bytes, &size) == ERROR_SUCCESS && type == REG_DWORD &&
                size == 4)
                v[i] = static_cast<LONG>(static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
                                         (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24));
        }
        RegCloseKey(key);
    } else {
        RegCreateKeyExA(HKEY_CURRENT_USER, PlacementKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (key) RegCloseKey(key);
    }
    // A stored size smaller than a drag of the border leaves, or larger than the screen (a damaged
    // or hand-edited value; no drag makes one), is no more usable than no value at all: too small
    // a window cannot be taken by its caption or borders, too large a one would hide the map and
    // its own borders, and its picture alone would take gigabytes.
    const int leastW = GetSystemMetrics(SM_CXMINTRACK), leastH = GetSystemMetrics(SM_CYMINTRACK);
    if ((v[0] >= screenW && v[1] >= screenH) || v[2] < leastW || v[3] < leastH || v[2] > screenW || v[3] > screenH) {
        RECT outer{};
        ::GetWindowRect(handle_, &outer);
        v[2] = outer.right - outer.left;
        v[3] = outer.bottom - outer.top;
        v[0] = screenW - v[2];
        v[1] = screenH - v[3] - 20;
        WritePlacement(v[0], v[1], v[2], v[3]);
    }
    placed = true;
    keptSize = SIZE{v[2], v[3]};
    // Not yet shown, so nothing is repainted; a size other than the template's remakes the
    // picture at that size (a plain move without repainting would leave its edges bare).
    SetWindowPos(handle_, nullptr, v[0], v[1], v[2], v[3], SWP_NOZORDER | SWP_NOACTIVATE);
    // A place left on a larger frame is brought into the frame as it stands.
    platform::BringIntoFrameView(handle_);

    platform::RegisterRichEditClass();
    richEdit = CreateWindowExA(WS_EX_STATICEDGE, "RichEdit", "", kRichEditStyle, 5, 5, v[2] - 20, v[3] - 40, handle_,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kRichEditId)), InstanceHandle, nullptr);
    textLimit = richEdit ? static_cast<std::int32_t>(SendMessageA(richEdit, EM_GETLIMITTEXT, 0, 0)) : 0;
    if (richEdit && restoredText) {
        AddToControl(restoredText);
        delete[] restoredText;
        restoredText = nullptr;
    }
    if (richEdit) {
        std::vector<std::string> waiting;
        waiting.swap(pending);
        pendingBytes = 0;
        for (const std::string& s : waiting) AddToControl(s);
        ShowWindow(richEdit, SW_SHOW);
    }
    // Its template does not make it visible; the window comes up shown, as the shown flag and
    // the checked menu item say, but leaves the keyboard with the window the person works in.
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

LRESULT CommentaryDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!running_ || !handle_) return Dialog::WindowProc(message, wParam, lParam);
    switch (message) {
    case WM_CLOSE:
        ShowOrToggle();
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // Until the window has taken its stored place, its moves are the framework's, not
        // the player's: they must not overwrite that place.
        if (!placed) break;
        RECT r{};
        ::GetWindowRect(handle_, &r);
        // A size the frame gives the window for now (a frame smaller than it) is not one a person
        // chose: the size kept stays the one he left, for a larger frame to show again. Any
        // other change of size (his sizing) is kept; a move alone keeps the size kept before.
        const SIZE now{r.right - r.left, r.bottom - r.top};
        if ((now.cx != seenSize.cx || now.cy != seenSize.cy) && !platform::SizedToFitFrame()) keptSize = now;
        seenSize = now;
        WritePlacement(r.left, r.top, keptSize.cx, keptSize.cy);
        break;
    }
    case WM_SIZING:
        if (const auto* r = reinterpret_cast<const RECT*>(lParam)) {
            const int w = r->right - r->left, h = r->bottom - r->top;
            SetWindowPos(handle_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
            if (richEdit) MoveWindow(richEdit, 5, 5, w - 20, h - 40, TRUE);
        }
        break;
    case WM_DESTROY:
        richEdit = nullptr;
        shownStrings.clear();
        break;
    default: break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void CommentaryDlg::Close(std::int16_t result) {
    Container<BusMessage> item{BusMessage(kShowCommentaryItem)};
    Post(DISABLE_MENU_ITEM, &item);
    Post(UNCHECK_MENU_ITEM, &item);
    shown = 0;
    placed = false;
    Dialog::Close(result);
    richEdit = nullptr;
    shownStrings.clear();
}

// --- the saved-game block ---

std::string CommentaryDlg::TextForSaving() const {
    // The lines keep their markup: a reopened game shows them in their colours and bold.
    if (richEdit) return JoinedMarkup(shownStrings);
    std::vector<std::string> strings;
    if (restoredText) strings.emplace_back(restoredText);
    strings.insert(strings.end(), pending.begin(), pending.end());
    return JoinedMarkup(strings);
}

void CommentaryDlg::Save(SuperString& s) {
    std::string text = TextForSaving();
    // The control's text less its last character: the last line feed.
    if (!text.empty()) text.pop_back();
    std::string kept = KeptLines(text);
    // The count is 16-bit: a longer text keeps its newest whole lines, so that no markup pair
    // is cut in two.
    const std::size_t room = static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()) - 1;
    if (kept.size() > room) {
        const std::size_t lineEnd = kept.find('\n', kept.size() - room);
        kept.erase(0, lineEnd == std::string::npos ? kept.size() - room : lineEnd + 1);
    }
    if (kept.empty()) {
        s << static_cast<short>(0);
        return;
    }
    s << static_cast<short>(kept.size() + 1);
    s.Write(kept.data(), static_cast<std::int32_t>(kept.size()));
    s << static_cast<char>(0);
}

bool CommentaryDlg::Load(SuperString& s, std::string& error) {
    short n = 0;
    if (s.Remaining() < 2) {
        error = "The commentary block of the saved game is cut short.";
        return false;
    }
    s >> n;
    if (n < 0 || n > s.Remaining()) {
        error = "The commentary block of the saved game is damaged.";
        return false;
    }
    delete[] restoredText;
    restoredText = nullptr;
    if (n == 0) return true;
    auto* text = new char[static_cast<std::size_t>(n)];
    s.Read(text, n);
    text[n - 1] = 0;
    restoredText = text;
    return true;
}
