/*
 * Runs dialog boxes from template resources in three modes: modal through the system's loop,
 * application-modal through a loop in Execute, and modeless. Execute copies the template,
 * AdjustTemplate rescales it and turns static texts into text tiles, and the window's creation
 * then leads through DialogProc to InitDialog, which wraps the children in control objects and
 * builds the background and back buffer. From there ClassWindowProc hands messages to WindowProc,
 * which draws through the back buffer and passes commands on to Command. Close ends a run, and
 * running_ tells the loop and the message code whether one is going on. Lists shared by the
 * dialogs hold pending radios, live dialogs, running loops and dialogs that wait to be deleted.
 */
#include "ui/windows/dialog.h"

#include "core/application.h"
#include "core/assertion.h"
#include "platform/common_dialog.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "platform/timer.h"
#include "ui/bitmap.h"
#include "ui/bitmap_reference.h"
#include "ui/dialog_controls.h"
#include "ui/font.h"
#include "ui/logical_palette.h"
#include "ui/text_tile.h"
#include "ui/windows/win_app.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Radios met since the last group start while a dialog's children are subclassed; one dialog
// is initialised at a time.
List<DialogRadio*>& PendingRadios() {
    // SubclassControl fills this list and CloseRadioGroup empties it. It must be empty when the
    // children of a dialog have been walked, or its radios would join the first group of the next
    // dialog.
    static List<DialogRadio*> radios;
    return radios;
}

// Every dialog that exists, for the count of those that wait for the person.
std::vector<const Dialog*>& LiveDialogs() {
    // The constructor adds a dialog and the destructor takes it out, so the pointers here stay
    // valid for WaitingForThePerson.
    static std::vector<const Dialog*> dialogs;
    return dialogs;
}

// Closed modeless dialogs that DeletionTimer is to delete. A dialog stands here at most once,
// since Close looks for it before adding it, and the destructor removes it if it is deleted by
// other means first.
List<Dialog*>& PendingDeletionList() {
    static List<Dialog*> dialogs;
    return dialogs;
}

// The id of the running deletion timer, 0 when none runs. One timer serves however many dialogs
// are waiting.
UINT_PTR g_deletionTimer = 0;

// Null when there is no application or when it is not a WinApp, so callers test the result before
// they use it.
WinApp* TheWinApp() { return dynamic_cast<WinApp*>(GetApplication()); }

void SelectAppPalette(HDC dc) {
    if (const Application* app = GetApplication())
        if (const LogicalPalette* palette = app->GetPalette()) {
            // FALSE asks for the palette as a foreground one. It has to be selected before
            // RealizePalette, which maps the entries of the palette now in the DC, and both must
            // come before the blit that relies on them.
            SelectPalette(dc, palette->GetHandle(), FALSE);
            RealizePalette(dc);
        }
}

// A bounded walk over a template copy: every read checks what remains.
struct TemplateCursor {
    std::vector<std::uint8_t>& bytes;
    std::size_t at;
    // Once false it stays false, and later U16 calls give 0. A caller can therefore chain several
    // reads and test ok once at the end.
    bool ok = true;

    bool Need(std::size_t n) {
        // The position is compared with the size first because the subtraction is unsigned and
        // would wrap. Align can move past the end: with 21 bytes and at = 21 it goes to 24, and
        // this test then fails the walk.
        if (!ok || at > bytes.size() || bytes.size() - at < n) ok = false;
        return ok;
    }
    std::uint16_t U16() {
        if (!Need(2)) return 0;
        // Low byte first, as templates store it: the bytes 34 12 (hex) give 0x1234.
        const std::uint16_t v = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return v;
    }
    // Neither this nor I16At checks the range or moves the position. The caller must have had a
    // true answer from Need that covers the bytes at `where`.
    void Put16(std::size_t where, std::int16_t v) {
        bytes[where] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[where + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
    }
    std::int16_t I16At(std::size_t where) const {
        return static_cast<std::int16_t>(bytes[where] | (bytes[where + 1] << 8));
    }
    // A 16-bit string or 0xFFFF and an ordinal; the text as single bytes (low byte of each unit).
    std::string Text(std::uint16_t* ordinal = nullptr) {
        if (ordinal) *ordinal = 0;
        std::uint16_t c = U16();
        if (!ok) return std::string();
        // The marker 0xFFFF means that one more unit follows, holding a number in place of text.
        // The returned string is then empty, so a caller that must tell this from an empty text
        // has to pass `ordinal`.
        if (c == 0xFFFF) {
            const std::uint16_t v = U16();
            if (ordinal) *ordinal = v;
            return std::string();
        }
        std::string s;
        // A text cut off by the end of the template ends here too, because a failed U16 returns 0
        // and clears ok.
        while (ok && c != 0) {
            s += static_cast<char>(c & 0xFF);
            c = U16();
        }
        return s;
    }
    // Rounds the position up to a multiple of 4, where template items begin: 18 becomes 20, and 20
    // stays 20.
    void Align() { at = (at + 3) & ~static_cast<std::size_t>(3); }
};

// Truncates towards zero and clamps to the 16-bit range, since converting a double that does not
// fit would be undefined: 100 scaled by 0.875 is 87.5 and gives 87.
std::int16_t Scaled(std::int16_t v, double s) {
    const double r = static_cast<double>(v) * s;
    return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// A static's style bit: its text is drawn as written, '&' and all.
constexpr std::int16_t kStaticNoPrefix = 0x80;

std::int16_t Near(double v) { return static_cast<std::int16_t>(std::clamp((v * 2 + 1) * 0.5, -32768.0, 32767.0)); }

// The application-modal dialogs whose loops run, innermost last.
std::vector<const Dialog*> g_looping;

} // namespace

// --- construction ---

Dialog::Dialog(const char* library, const char* backgroundSection, const char* backgroundImage)
    : Window(Point(0, 0), Dim(static_cast<std::int16_t>(334 + 2 * GetSystemMetrics(SM_CXDLGFRAME)),
                              static_cast<std::int16_t>(302 + 2 * GetSystemMetrics(SM_CYDLGFRAME))),
             "", "Unnamed Dialog"),
      WindowsWindow(Point(0, 0),
                    Dim(static_cast<std::int16_t>(334 + 2 * GetSystemMetrics(SM_CXDLGFRAME)),
                        static_cast<std::int16_t>(302 + 2 * GetSystemMetrics(SM_CYDLGFRAME))),
                    "", nullptr, nullptr, "Unnamed Dialog"),
      art_(library ? library : ""), backgroundSection_(backgroundSection ? backgroundSection : ""),
      backgroundImage_(backgroundImage && *backgroundImage ? backgroundImage : "Background") {
    // The static texts of the template become text tiles, which draw through the text faces.
    InstallDialogFontFaces();
    // Listed from construction on, not from Execute. WaitingForThePerson sorts out those that are
    // not running.
    LiveDialogs().push_back(this);
    SetBkMode(backDC_, TRANSPARENT);
    WNDCLASSA probe;
    // The window class is shared by all dialogs of the program, so the first one constructed
    // registers it and later ones find it here.
    if (!GetClassInfoA(InstanceHandle, kClassName, &probe)) {
        WNDCLASSA wc{};
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = &Dialog::ClassWindowProc;
        // The extra bytes end with room for the pointer to the Dialog object, which InitDialog
        // stores and ClassWindowProc reads. A window served by DefDlgProcA needs its first
        // DLGWINDOWEXTRA bytes for the system, so kPointerOffset must not fall inside them.
        wc.cbWndExtra = kPointerOffset + static_cast<int>(sizeof(Dialog*));
        wc.hInstance = InstanceHandle;
        wc.lpszClassName = kClassName;
        if (!RegisterClassA(&wc))
            AssertFail("Unable to allocate resources for dialog boxes. Windows is low on resources.", "DIALOG", 104);
    }
}

Dialog::~Dialog() {
    // Closing comes before the removal from the deletion list below, because Close may put an
    // auto-deleting modeless dialog on that very list. In the other order DeletionTimer would
    // later delete this object a second time.
    if (running_) Close(0);
    std::erase(LiveDialogs(), this);
    while (PendingDeletionList().Remove(this)) {}
    DeleteControls();
    DeleteTextTiles();
    delete background_;
    background_ = nullptr;
    // The window may outlive the object. With the slot set to 0, ClassWindowProc sends its further
    // messages to DefDlgProcA rather than through a dangling pointer. The comparison leaves the
    // slot alone if it does not hold this object.
    if (handle_ && IsWindow(handle_) && GetWindowLongPtrA(handle_, kPointerOffset) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrA(handle_, kPointerOffset, 0);
}

// --- running ---

std::int16_t Dialog::Execute(const char* templateName, std::int32_t mode, std::int16_t autoDelete, HWND parent,
                             std::int16_t keepParentEnabled) {
    parent_ = parent ? parent : MainWindowHandle;
    // A dialog opened from a dialog stands over that one, not over a window beneath it (the main
    // window), so that the input goes back to the dialog it came from. A bar that leaves its
    // parent working stays with the parent it was given.
    if (mode != kModeless && !keepParentEnabled) parent_ = platform::ModalOwner(parent_);
    // Set before the window is created, since WindowProc passes messages to the default handling
    // while running_ is 0. Each failure path below sets it back.
    running_ = 1;
    mode_ = mode;
    // Cleared for each run, as the flag may be left over from an earlier one whose window was
    // destroyed with its owner.
    windowLost_ = false;
    const std::string name = templateName ? templateName : "";
    HRSRC resource = FindResourceA(InstanceHandle, name.c_str(), RT_DIALOG);
    if (!resource) {
        running_ = 0;
        MessageBox(parent_, ("The dialog \"" + name + "\" is missing from the program.").c_str(), "Dialog",
                   MB_OK | MB_ICONSTOP);
        return -1;
    }
    HGLOBAL loaded = LoadResource(InstanceHandle, resource);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    // AdjustTemplate changes coordinates and drops items, so it works on a copy and not on the
    // resource's memory. If the resource could not be locked the copy is empty, which fails the
    // first length check and is reported as damaged.
    std::vector<std::uint8_t> copy(bytes, bytes + (bytes ? SizeofResource(InstanceHandle, resource) : 0));
    FreeResource(loaded);
    if (!AdjustTemplate(copy)) {
        running_ = 0;
        MessageBox(parent_, ("The dialog \"" + name + "\" is damaged.").c_str(), "Dialog", MB_OK | MB_ICONSTOP);
        return -1;
    }

    if (mode == kModal) {
        // Returns when Close has called EndDialog, with the value Close was given. The system runs
        // the message loop here, so the handle is not put in the application's list of modeless
        // dialogs.
        const INT_PTR r = DialogBoxIndirectParamA(InstanceHandle, copy.data(), parent_, &Dialog::DialogProc,
                                                  reinterpret_cast<LPARAM>(this));
        // A dialog the window system could not make never ran.
        if (running_) {
            running_ = 0;
            DeleteControls();
            DeleteTextTiles();
        }
        result_ = static_cast<std::int16_t>(r);
        return result_;
    }
    // Taken before the window exists, so that InitDialog, which runs inside the creation call, can
    // tell the hold which window it belongs to. The failure path below must release it.
    if (mode == kApplicationModal && !keepParentEnabled) hold_.Take(parent_);
    autoDelete_ = autoDelete;
    HWND h = CreateDialogIndirectParamA(InstanceHandle, copy.data(), parent_, &Dialog::DialogProc,
                                        reinterpret_cast<LPARAM>(this));
    if (!h) {
        running_ = 0;
        DeleteControls();
        DeleteTextTiles();
        hold_.Release();
        return -1;
    }
    handle_ = h;
    WinApp* app = TheWinApp();
    // Close removes the same handle again, so an entry stays for as long as the dialog runs.
    if (app) app->ModelessDialogs().AddTail(h);
    // A modeless dialog returns to its caller at once and lives on through the application's own
    // message loop.
    if (mode != kApplicationModal) return result_;

    // Listed while its loop is on the stack, innermost last (see EndedBeforeItsCaller).
    struct Looping {
        // Tied to the scope, so the entry is removed on each way out of the loop below. The stack
        // order holds because an inner Execute returns before the outer one goes on.
        explicit Looping(const Dialog* d) { g_looping.push_back(d); }
        ~Looping() { g_looping.pop_back(); }
    } looping(this);
    // Close, called from some message handler, sets running_ to 0. The loop notices that after the
    // message and the task step have returned.
    while (running_ == 1) {
        // The window went with its owner (an outer dialog ended first): closed with 0.
        if (windowLost_ || !app || app->PumpMessage() == 0) {
            Close(0);
            return 0;
        }
        app->ProcessOneTask();
        // Headless without a script: give up as Escape would, rather than wait for ever.
        if (running_ == 1 && platform::DialogWaitsInVain(handle_)) {
            givingUp_ = true;
            SendMessageA(handle_, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            givingUp_ = false;
        }
    }
    return result_;
}

// May be called from the dialog's own message handling, so it takes the run apart but does not
// delete the object. Setting running_ to 0 first matters: messages sent by DestroyWindow then get
// the default handling in WindowProc and do not reach the controls deleted here.
void Dialog::Close(std::int16_t result) {
    running_ = 0;
    DeleteControls();
    if ((mode_ == kModeless || mode_ == kApplicationModal) && handle_)
        if (WinApp* app = TheWinApp()) app->ModelessDialogs().Remove(handle_);
    DeleteTextTiles();
    if (mode_ == kModal) {
        // The call hands back an event that belongs to this code, hence the delete. It is sent
        // before EndDialog, while the window still exists.
        if (GetBus()) delete SendNamedEvent("ModalDialogBoxClosing");
        // Sets the value that DialogBoxIndirectParamA returns, from which Execute fills result_.
        // The system destroys the window itself, so the steps below are for the other modes.
        EndDialog(handle_, result);
        return;
    }
    result_ = result;
    // After windowLost_ the handle names a window that is already gone, so it must not be
    // destroyed again.
    HWND window = windowLost_ ? nullptr : handle_;
    if (mode_ == kApplicationModal) {
        // Only what this dialog disabled comes back: under an outer dialog the main window stays
        // disabled until that one ends.
        hold_.Release();
        if (parent_ && IsWindow(parent_)) SetFocus(parent_);
    }
    if (window && IsWindow(window)) DestroyWindow(window);
    handle_ = nullptr;
    if (mode_ == kModeless && autoDelete_) {
        // Deletion waits for a timer because Close is often running inside a handler of this
        // object, such as Command called from WindowProc. Deleting it here would leave those
        // callers on the stack with a dead object.
        if (!PendingDeletionList().Contains(this)) PendingDeletionList().AddTail(this);
        if (!g_deletionTimer) g_deletionTimer = SetTimer(nullptr, 0, 200, &Dialog::DeletionTimer);
    }
}

void Dialog::DeletionTimer(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, g_deletionTimer);
    // The id is cleared before the dialogs are deleted, so that a Close caused by one of the
    // destructors can start a new timer.
    g_deletionTimer = 0;
    Dialog* d = nullptr;
    while (PendingDeletionList().RemoveHead(d)) delete d;
}

// Gives the innermost looping dialog if it has been closed while its Execute has not yet returned,
// otherwise null. Looking at the last entry is enough, as that loop has to return before an outer
// one can.
const Dialog* Dialog::EndedBeforeItsCaller() {
    if (g_looping.empty()) return nullptr;
    const Dialog* innermost = g_looping.back();
    return innermost->running_ == 1 ? nullptr : innermost;
}

// Each condition adds 0 or 1. A dialog counts while it runs, is marked as asking the person and
// has a living window, so one that is merely constructed, or already closed, does not.
int Dialog::WaitingForThePerson() {
    int n = 0;
    for (const Dialog* d : LiveDialogs())
        n += d->running_ == 1 && d->asksThePerson_ && d->handle_ && IsWindow(d->handle_);
    return n;
}

std::size_t Dialog::PendingDeletions() { return static_cast<std::size_t>(PendingDeletionList().Count()); }

void Dialog::DeleteControls() {
    // Entries may be null, for children that keep their own look, and deleting null does nothing.
    // Clearing the map makes a second call harmless, which matters as both Close and the
    // destructor come here.
    for (auto& [hwnd, control] : controls_) delete control;
    controls_.clear();
}

void Dialog::DeleteTextTiles() {
    // The mnemonic list holds bare pointers to the tiles, so it is emptied before they are
    // deleted.
    labelMnemonics_.clear();
    TextTile* t = nullptr;
    while (textTiles_.RemoveHead(t)) delete t;
}

// --- the template ---

bool Dialog::AdjustTemplate(std::vector<std::uint8_t>& copy) {
    // Pixels per dialog unit, across and down, for a font 7 wide with an ascent of 13: 7 / 4 =
    // 1.75 and 13 / 8 = 1.625. They stand if the metrics cannot be read, and both scales are then
    // 1.
    double a = 1.75, b = 1.625;
    HDC dc = GetDC(MainWindowHandle);
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm) && tm.tmAveCharWidth > 0 && tm.tmAscent > 0) {
        a = tm.tmAveCharWidth * 0.25;
        b = tm.tmAscent * 0.125;
    }
    ReleaseDC(MainWindowHandle, dc);
    // Undoes the effect of a differing font, so that a dialog keeps about the same pixel size.
    // With an average width of 8, a is 2 and sx is 0.875: a width of 100 units becomes 87, which
    // is 174 pixels against the 175 of the reference font.
    const double sx = 1.75 / a, sy = 1.625 / b;

    TemplateCursor c{copy, 0};
    // The fixed header takes 18 bytes: style at 0, item count at 8, and position and size as four
    // 16-bit values from 10 to 17.
    if (!c.Need(18)) return false;
    const std::uint32_t style =
        static_cast<std::uint32_t>(copy[0] | (copy[1] << 8) | (copy[2] << 16)) | (static_cast<std::uint32_t>(copy[3]) << 24);
    const std::uint16_t count = static_cast<std::uint16_t>(copy[8] | (copy[9] << 8));
    c.at = 18;
    // Three variable fields follow the header: menu, window class and title. They are read just to
    // move past them.
    c.Text();
    c.Text();
    c.Text();
    // The point size and face name are present only with this style. Reading them without it would
    // take the first item's bytes for a font.
    if (style & DS_SETFONT) {
        c.U16();
        c.Text();
    }
    if (!c.ok) return false;

    // The output starts as the header and its texts unscaled. The eight bytes of position and size
    // are then scaled in the copy and carried over.
    std::vector<std::uint8_t> out(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(c.at));
    c.Put16(10, Scaled(c.I16At(10), sx));
    c.Put16(12, Scaled(c.I16At(12), sy));
    c.Put16(14, Scaled(c.I16At(14), sx));
    c.Put16(16, Scaled(c.I16At(16), sy));
    std::copy(copy.begin() + 10, copy.begin() + 18, out.begin() + 10);

    // New tiles stay in this local list until the whole template has been read, so a damaged one
    // leaves the dialog's present tiles untouched.
    List<TextTile*> tiles;
    std::uint16_t kept = 0;
    std::vector<std::pair<TextTile*, std::uint16_t>> labels;  // a label, index of the next item kept
    std::vector<std::int16_t> keptIds;
    for (std::uint16_t i = 0; i < count && c.ok; ++i) {
        c.Align();
        const std::size_t start = c.at;
        // Covers the fixed part of an item, so the unchecked I16At and Put16 calls below stay
        // inside the copy. Position and size stand at 8 to 15 and the id at 16.
        if (!c.Need(18)) break;
        const std::int16_t x = Scaled(c.I16At(start + 8), sx), y = Scaled(c.I16At(start + 10), sy);
        const std::int16_t w = Scaled(c.I16At(start + 12), sx), h = Scaled(c.I16At(start + 14), sy);
        const std::int16_t itemId = c.I16At(start + 16);
        const bool noPrefix = (c.I16At(start) & kStaticNoPrefix) != 0;
        c.Put16(start + 8, x);
        c.Put16(start + 10, y);
        c.Put16(start + 12, w);
        c.Put16(start + 14, h);
        c.at = start + 18;
        std::uint16_t atom = 0;
        c.Text(&atom);
        const std::string title = c.Text();
        const std::uint16_t extra = c.U16();
        // The item's creation data must lie wholly inside the template before it is skipped. A
        // failure clears ok, and the check after the loop then rejects the template.
        if (!c.Need(extra)) break;
        c.at += extra;
        // 0x82 is the number that stands for the STATIC class in a dialog template. Such an item
        // becomes a tile and is left out of the output, so no child window is made for it. The
        // system will not lay it out, so its place is turned from dialog units into pixels here.
        if (atom == 0x82) {
            auto* tile = new TextTile(itemId, title.c_str(), Point(Near(x * a), Near(y * b)), Dim(Near(w * a), Near(h * b)));
            tiles.AddTail(tile);
            // A static that shows a path or a name shows it as written: no '&' of it is a mnemonic.
            if (noPrefix)
                tile->SetAsWritten(true);
            else if (platform::UnderlinedLetter(title))
                labels.emplace_back(tile, kept);
            continue;
        }
        while (out.size() % 4) out.push_back(0);
        out.insert(out.end(), copy.begin() + static_cast<std::ptrdiff_t>(start), copy.begin() + static_cast<std::ptrdiff_t>(c.at));
        keptIds.push_back(itemId);
        ++kept;
    }
    if (!c.ok) {
        TextTile* t = nullptr;
        while (tiles.RemoveHead(t)) delete t;
        return false;
    }
    // The header's count must match the items written, since the system reads that many. With 10
    // items of which 4 were statics, it becomes 6.
    out[8] = static_cast<std::uint8_t>(kept & 0xFF);
    out[9] = static_cast<std::uint8_t>(kept >> 8);
    copy.swap(out);
    // Comes before the labels are stored, because it empties labelMnemonics_ as well as the tiles
    // of an earlier run.
    DeleteTextTiles();
    for (const auto& [tile, next] : labels)
        if (next < keptIds.size()) labelMnemonics_.emplace_back(tile, keptIds[next]);
    TextTile* t = nullptr;
    while (tiles.RemoveHead(t)) textTiles_.AddTail(t);
    return true;
}

// --- initialisation ---

INT_PTR Dialog::DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    // Needed just for its first message, whose lParam carries the object that Execute passed to
    // the creation call. FALSE for the rest leaves them to the default handling.
    if (message != WM_INITDIALOG) return FALSE;
    auto* self = reinterpret_cast<Dialog*>(lParam);
    if (!self) return FALSE;
    self->InitDialog(hwnd);
    return TRUE;
}

LRESULT Dialog::ClassWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, kPointerOffset));
    // Messages sent before InitDialog has stored the pointer, and those after the destructor has
    // cleared it, have no object to go to.
    if (!self) return DefDlgProcA(hwnd, message, wParam, lParam);
    // A dialog or box its handlers open comes from this dialog.
    platform::DialogHandling handling(hwnd);
    return self->WindowProc(message, wParam, lParam);
}

void Dialog::InitDialog(HWND hwnd) {
    // From here on ClassWindowProc finds the object, so messages caused by the steps below already
    // arrive in WindowProc.
    SetWindowLongPtrA(hwnd, kPointerOffset, reinterpret_cast<LONG_PTR>(this));
    handle_ = hwnd;
    // What opens over an application-modal dialog from here on goes over it.
    if (hold_.Held()) hold_.SetWindow(hwnd);
    RECT client, window;
    GetClientRect(hwnd, &client);
    ::GetWindowRect(hwnd, &window);
    // The window's size less its client area. WM_WINDOWPOSCHANGING gives outer sizes, and these
    // two values turn them into client sizes: an outer width of 340 with a frame of 6 leaves 334.
    frameWidth_ = static_cast<std::int16_t>((window.right - window.left) - client.right);
    frameHeight_ = static_cast<std::int16_t>((window.bottom - window.top) - client.bottom);
    const Dim size(static_cast<std::int16_t>(client.right), static_cast<std::int16_t>(client.bottom));
    MakeBackground(size);
    EnumChildWindows(hwnd, &Dialog::SubclassControl, reinterpret_cast<LPARAM>(this));
    // The last group has no later group start to close it, so it is closed here.
    CloseRadioGroup();
    for (Item<TextTile*>* i = textTiles_.Head(); i; i = i->next) {
        const Box box(i->value->GetPlace(), Dim(i->value->GetWidth(), i->value->GetHeight()));
        i->value->Attach(this, LayoutConstraints::Pixels(box));
    }
    CreateBackBuffer(size);
    // The first picture: the background with the texts on it.
    Refresh();
    Redraw();
    Invalidate(Box(0, 0, GetWidth(), GetHeight()));
    // Comes last so that the hook finds controls, tiles, background and back buffer in place.
    OnInit();
}

void Dialog::MakeBackground(const Dim& client) {
    // A background of an earlier run of this dialog goes first.
    delete background_;
    background_ = new Bitmap(client, Bitmap::Plain);
    background_->Fill(0xFF);
    if (backgroundSection_.empty()) return;
    Bitmap* image = art_.GetBitmapByName(backgroundImage_.c_str(), backgroundSection_.c_str());
    // Without the image the flat fill stays. Nothing was obtained, so there is nothing to release.
    if (!image) return;
    // An image without area would tile for ever: it leaves the flat fill.
    if (image->GetWidth() > 0 && image->GetHeight() > 0) {
        const Point hot = image->GetHotspot();
        // Steps by the image's size until the area is covered, with the last column and row
        // running over the edge if need be. A client width of 334 and an image 128 wide give
        // columns at 0, 128 and 256.
        for (int x = 0; x < client.width; x += image->GetWidth())
            for (int y = 0; y < client.height; y += image->GetHeight())
                background_->DrawAll(Point(static_cast<std::int16_t>(x + hot.x), static_cast<std::int16_t>(y + hot.y)),
                                     *image, 1);
    }
    art_.ReleaseBitmap(backgroundImage_.c_str(), backgroundSection_.c_str());
}

void Dialog::CloseRadioGroup() {
    List<DialogRadio*>& pending = PendingRadios();
    if (pending.IsEmpty()) return;
    // Each radio of the group is given the whole group, itself included. The reference is to the
    // shared list, which is emptied straight after.
    for (Item<DialogRadio*>* i = pending.Head(); i; i = i->next) i->value->SetGroup(pending);
    pending.Clear();
}

BOOL Dialog::SubclassControl(HWND child, LPARAM dialog) {
    auto* self = reinterpret_cast<Dialog*>(dialog);
    // The buffers are static and overwritten for each child, so the text pointer handed to a
    // factory is good for that call alone. Captions are cut at 48 characters and class names at
    // 13.
    static char className[14];
    static char text[49];
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
    GetClassNameA(child, className, sizeof className);
    for (char* p = className; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    GetWindowTextA(child, text, sizeof text);
    const std::int16_t itemId = static_cast<std::int16_t>(GetDlgCtrlID(child));
    SetWindowLongPtrA(child, GWL_EXSTYLE, GetWindowLongPtrA(child, GWL_EXSTYLE) ^ WS_EX_NOPARENTNOTIFY);
    // WS_GROUP marks the first control of a new group, so the radios gathered so far are complete.
    // This must come before the child itself is added below.
    if (style & WS_GROUP) CloseRadioGroup();

    DialogControl* control = nullptr;
    // Statics given by class number were taken out by AdjustTemplate. Those that name their class
    // as text come through as windows, and their own caption is emptied so that the system does
    // not draw it beside the control object's.
    if (std::strcmp(className, "STATIC") == 0) {
        SetWindowTextA(child, "");
        control = self->CreateStatic(itemId, child, text);
    } else if (std::strcmp(className, "BUTTON") == 0) {
        switch (style & BS_TYPEMASK) {
        case 0: control = self->CreateButton(itemId, child, text); break;
        case 1:
            control = self->CreateDefaultButton(itemId, child, text);
            // Drawn by the dialog from now on, the button no longer carries the default style:
            // the dialog itself keeps which button Return presses (a chat line's Send, not OK).
            SendMessageA(GetParent(child), DM_SETDEFID, static_cast<WPARAM>(itemId), 0);
            break;
        case 2:
        case 3: control = self->CreateCheckBox(itemId, child, text); break;
        case 4:
        case 9:
            control = self->CreateRadio(itemId, child, text);
            if (auto* radio = dynamic_cast<DialogRadio*>(control)) PendingRadios().AddTail(radio);
            break;
        default: return TRUE;  // group boxes and the like keep their own look
        }
        // Replaces the button's type with owner-draw, so that the system sends WM_DRAWITEM and
        // DrawItem paints it. The type was already read from `style` above.
        SetWindowLongPtrA(child, GWL_STYLE, static_cast<LONG_PTR>((style & ~BS_TYPEMASK) | BS_OWNERDRAW));
    }
    auto it = self->controls_.find(child);
    if (it != self->controls_.end() && it->second != control) delete it->second;
    // Children of other classes, such as edit fields, are entered with a null control. GetControl
    // then answers null for them and callers fall back to the window itself.
    self->controls_[child] = control;
    return TRUE;
}

// --- factories ---

DialogControl* Dialog::CreateStatic(std::int16_t, HWND child, const char* text) {
    // As with the other factories, the object must come from new: SubclassControl puts it in
    // controls_, and DeleteControls deletes it.
    return new DialogControl(child, text, Point(0, -1), "DialogButtons");
}

DialogControl* Dialog::CreateDefaultButton(std::int16_t, HWND child, const char* text) {
    return new DialogButton(child, text, Point(-1, -1), "DialogButtons", DialogButton::kDefaultPush, BusMessage(0));
}

DialogControl* Dialog::CreateButton(std::int16_t, HWND child, const char* text) {
    return new DialogButton(child, text, Point(-1, -1), "DialogButtons", DialogButton::kPush, BusMessage(0));
}

DialogControl* Dialog::CreateRadio(std::int16_t, HWND child, const char* text) {
    return new DialogRadio(child, text, "DialogButtons");
}

DialogControl* Dialog::CreateCheckBox(std::int16_t, HWND child, const char* text) {
    return new DialogCheck(child, text, "DialogButtons", 0);
}

// --- hooks ---

void Dialog::OnInit() {}
void Dialog::OnOK() {}

void Dialog::Command(std::int16_t itemId, std::int16_t) {
    if (itemId == IDOK) {
        // OnOK runs first because Close deletes the controls and text tiles, after which their
        // values could no longer be read. The results are 1 for OK and 0 for Cancel.
        OnOK();
        Close(1);
    } else if (itemId == IDCANCEL) {
        Close(0);
    }
}

void Dialog::Refresh() {
    if (background_) DrawAll(background_->GetHotspot(), *background_, 1);
}

// --- items ---

DialogControl* Dialog::GetControl(HWND child) const {
    // Null means either a child that was never entered or one entered without a control object.
    // Callers treat both alike.
    auto it = controls_.find(child);
    return it == controls_.end() ? nullptr : it->second;
}

DialogControl* Dialog::GetItemControl(std::int16_t itemId) const {
    HWND child = handle_ ? GetDlgItem(handle_, itemId) : nullptr;
    return child ? GetControl(child) : nullptr;
}

void Dialog::EnableItem(std::int16_t itemId, std::int16_t enable) {
    EnableWindow(GetDlgItem(handle_, itemId), enable ? TRUE : FALSE);
}

void Dialog::SetItemText(std::int16_t itemId, const char* text) {
    // Tiles are searched first because they have no child window, so GetDlgItem would not find
    // them.
    for (Item<TextTile*>* i = textTiles_.Head(); i; i = i->next) {
        TextTile* tile = i->value;
        if (tile->GetId() != itemId) continue;
        tile->SetText(text);
        // The background is laid over the tile's place before the tile is drawn again. Otherwise
        // the new text would stand on top of the old one.
        DrawBackgroundUnder(tile->GetRect());
        tile->Redraw();
        tile->Show();
        return;
    }
    HWND child = handle_ ? GetDlgItem(handle_, itemId) : nullptr;
    if (!child) return;
    if (DialogControl* control = GetControl(child))
        control->SetCaption(text);
    else
        SetDlgItemTextA(handle_, itemId, text);
}

std::string Dialog::GetItemText(std::int16_t itemId) {
    for (Item<TextTile*>* i = textTiles_.Head(); i; i = i->next)
        if (i->value->GetId() == itemId) return i->value->GetText();
    HWND child = handle_ ? GetDlgItem(handle_, itemId) : nullptr;
    if (!child) return std::string();
    if (DialogControl* control = GetControl(child)) return control->GetCaption();
    const int length = GetWindowTextLengthA(child);
    // One place is for the closing NUL, which GetWindowTextA counts in its limit, and one is
    // spare: a text of 5 gets a buffer of 7.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 2, 0);
    GetWindowTextA(child, buffer.data(), length + 2);
    return buffer.data();
}

std::string Dialog::GetComboText(std::int16_t itemId, std::int16_t index) {
    WPARAM at = static_cast<WPARAM>(index);
    // An index of -1 stands for the current selection. If nothing is selected this too gives -1,
    // and the length query then fails.
    if (index == -1) at = static_cast<WPARAM>(SendDlgItemMessageA(handle_, itemId, CB_GETCURSEL, 0, 0));
    const LRESULT length = SendDlgItemMessageA(handle_, itemId, CB_GETLBTEXTLEN, at, 0);
    // Nothing selected or no such entry: the system answers an error, and the text is empty.
    if (length < 0) return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, 0);
    if (SendDlgItemMessageA(handle_, itemId, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(buffer.data())) < 0) return std::string();
    return buffer.data();
}

std::string Dialog::GetListText(std::int16_t itemId, std::int16_t index) {
    WPARAM at = static_cast<WPARAM>(index);
    // Works as GetComboText does, with -1 for the selected entry and an empty text when there is
    // none.
    if (index == -1) at = static_cast<WPARAM>(SendDlgItemMessageA(handle_, itemId, LB_GETCURSEL, 0, 0));
    const LRESULT length = SendDlgItemMessageA(handle_, itemId, LB_GETTEXTLEN, at, 0);
    if (length < 0) return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, 0);
    if (SendDlgItemMessageA(handle_, itemId, LB_GETTEXT, at, reinterpret_cast<LPARAM>(buffer.data())) < 0) return std::string();
    return buffer.data();
}

std::int32_t Dialog::GetListSelection(std::int16_t itemId) {
    const LRESULT r = SendDlgItemMessageA(handle_, itemId, LB_GETCURSEL, 0, 0);
    if (static_cast<std::int16_t>(r) == -1) return -1;
    return static_cast<std::int32_t>(r);
}

void Dialog::SetItemValue(std::int16_t itemId, std::int16_t value) {
    // A missing item, or one whose control is not a DialogRadio, is passed over silently.
    // GetItemValue answers -1 in the same cases.
    if (auto* radio = dynamic_cast<DialogRadio*>(GetItemControl(itemId))) radio->SetValue(value);
}

std::int16_t Dialog::GetItemValue(std::int16_t itemId) {
    auto* radio = dynamic_cast<DialogRadio*>(GetItemControl(itemId));
    return radio ? radio->GetValue() : static_cast<std::int16_t>(-1);
}

void Dialog::Center() {
    if (!handle_) return;
    RECT mine;
    ::GetWindowRect(handle_, &mine);
    const int w = mine.right - mine.left, h = mine.bottom - mine.top;
    int cx, cy;
    // A minimized main window has no useful place on the screen, so the screen's middle is taken
    // then, as it is without a main window.
    if (MainWindowHandle && IsWindow(MainWindowHandle) && !IsIconic(MainWindowHandle)) {
        RECT main;
        ::GetWindowRect(MainWindowHandle, &main);
        cx = main.left + (main.right - main.left) / 2;
        cy = main.top + (main.bottom - main.top) / 2;
    } else {
        HDC dc = GetDC(handle_);
        cx = GetDeviceCaps(dc, HORZRES) / 2;
        cy = GetDeviceCaps(dc, VERTRES) / 2;
        ReleaseDC(handle_, dc);
    }
    // With a main window from 100 to 900 the middle is 500, and a dialog 340 wide gets its left
    // edge at 330.
    MoveWindow(handle_, cx - w / 2, cy - h / 2, w, h, FALSE);
}

// --- drawing ---

Box Dialog::ChildBox(HWND child) const {
    RECT r;
    ::GetWindowRect(child, &r);
    // Both corners are converted from screen to client coordinates, which are those of the back
    // buffer and background. The results of ChildBox can therefore be used on either.
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(handle_, &a);
    ScreenToClient(handle_, &b);
    return Box(static_cast<std::int16_t>(a.x), static_cast<std::int16_t>(a.y), static_cast<std::int16_t>(b.x - a.x),
               static_cast<std::int16_t>(b.y - a.y));
}

void Dialog::DrawBackgroundUnder(const Box& box) {
    // The background is as large as the client area, so one box serves as both source and target.
    if (background_) Draw(Point(box.x, box.y), *background_, box, 1);
}

void Dialog::BlitTo(HDC dc, const Box& box) {
    SelectAppPalette(dc);
    // Copies the box to the DC's origin, so the DC must be that of the child whose box it is, not
    // the dialog's.
    WinGBitBlt(dc, 0, 0, box.width, box.height, backDC_, box.x, box.y);
}

LRESULT Dialog::DrawItem(const DRAWITEMSTRUCT* item) {
    if (!item) return DefDlgProcA(handle_, WM_DRAWITEM, 0, 0);
    const Box box = ChildBox(item->hwndItem);
    DialogControl* control = GetControl(item->hwndItem);
    if (!control) return DefDlgProcA(handle_, WM_DRAWITEM, item->CtlID, reinterpret_cast<LPARAM>(item));
    // The control draws into the part of the back buffer that its box covers. It is composed there
    // over fresh background and then copied to the screen in one step, which avoids flicker.
    BitmapReference view(*this, box);
    DrawBackgroundUnder(box);
    if (auto* button = dynamic_cast<DialogButton*>(control); button && button->GetStyle() == DialogButton::kDefaultPush) {
        FrameRect(box, 0, 0, 0);
        // The second frame lies one pixel inside the first, so the default button gets a border
        // two pixels thick. A box of 40 by 16 has an inner frame of 38 by 14.
        FrameRect(Box(static_cast<std::int16_t>(box.x + 1), static_cast<std::int16_t>(box.y + 1),
                      static_cast<std::int16_t>(box.width - 2), static_cast<std::int16_t>(box.height - 2)),
                  0, 0, 0);
    }
    control->Draw(view, item->itemState);
    BlitTo(item->hDC, box);
    return DefDlgProcA(handle_, WM_DRAWITEM, item->CtlID, reinterpret_cast<LPARAM>(item));
}

LRESULT Dialog::DrawStatic(HDC dc, HWND child) {
    DialogControl* control = GetControl(child);
    if (!control) return DefDlgProcA(handle_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child));
    const Box box = ChildBox(child);
    BitmapReference view(*this, box);
    if (background_) view.Draw(Point(0, 0), *background_, box, 1);
    control->Draw(view, 0);
    // The picture goes out through a DC of the child's own. The DC that came with the message is
    // just set up for the system's drawing, and the empty brush returned keeps the system from
    // filling over the picture.
    HDC own = GetDC(child);
    BlitTo(own, box);
    ReleaseDC(child, own);
    SetBkColor(dc, 0);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

// --- messages ---

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Covers the time after Close, when controls and tiles are gone but the window may still be
    // receiving messages.
    if (!running_) return DefDlgProcA(handle_, message, wParam, lParam);
    if (message == DialogLabelMnemonicMessage()) {
        // A label names its field by the letter it shows now, and only while some of it lies
        // inside the client area, where the person can read it. lParam counts the labels of the
        // letter, so that the dialog manager learns of every one that shares it.
        RECT client{};
        GetClientRect(handle_, &client);
        LPARAM skip = lParam;
        for (const auto& [tile, field] : labelMnemonics_) {
            const Point at = tile->GetPlace();
            const Dim size = tile->GetSize();
            const bool seen = at.x < client.right && at.x + size.width > client.left && at.y < client.bottom &&
                              at.y + size.height > client.top;
            if (!seen || platform::UnderlinedLetter(tile->GetText()) != static_cast<int>(wParam)) continue;
            // The count goes down only for visible labels of the wanted letter. If two share it,
            // lParam 0 gives the first one's field, 1 gives the second's, and 2 runs out and gives
            // 0.
            if (skip-- == 0) return field;
        }
        return 0;
    }
    const Point p(static_cast<std::int16_t>(GET_X_LPARAM(lParam)), static_cast<std::int16_t>(GET_Y_LPARAM(lParam)));
    if (PointerNotice(message)) return 0;
    switch (message) {
    case WM_DESTROY:
        delete background_;
        background_ = nullptr;
        // Destroyed while it runs, not by Close: its owner went. An application-modal one ends.
        if (mode_ == kApplicationModal) windowLost_ = true;
        break;
    // BeginPaint and EndPaint mark the area as painted. The dialog's picture is not drawn here but
    // in the WM_ERASEBKGND case, and just the icon of a minimized window is.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(handle_, &ps);
        if (IsIconic(handle_)) DrawIcon(ps.hdc, 0, 0, icon_);
        EndPaint(handle_, &ps);
        break;
    }
    case WM_ERASEBKGND: {
        RECT r;
        if (GetUpdateRect(handle_, &r, FALSE))
            Invalidate(Box(static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                           static_cast<std::int16_t>(r.right - r.left), static_cast<std::int16_t>(r.bottom - r.top)));
        else
            Invalidate(Box(0, 0, GetWidth(), GetHeight()));
        Update();
        // Tells the system that the background has been dealt with, so that it does not erase the
        // picture just shown.
        return 1;
    }
    case WM_SETCURSOR: {
        const Application* app = GetApplication();
        // While the application is busy its present cursor is left as it is, and the dialog's own
        // is not set.
        if (app && !app->IsIdle()) {
            SetWindowLongPtrA(handle_, DWLP_MSGRESULT, 1);
            return 1;
        }
        ::SetCursor(cursor_);
        break;
    }
    case WM_DRAWITEM: return DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_WINDOWPOSCHANGING: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // A missing structure counts as flags 1, which is not in the list below, so `pos` is not
        // dereferenced when it is null.
        const UINT f = pos ? pos->flags : 1;
        if ((f == 0 || f == 0x14 || f == 0x20 || f == 0x114 || f == 0x120) && !IsIconic(handle_)) {
            const Dim client(static_cast<std::int16_t>(pos->cx - frameWidth_), static_cast<std::int16_t>(pos->cy - frameHeight_));
            // A move keeps the size: remaking the buffer then would only blank the picture.
            if (!(client == GetSize())) {
                // The art is tiled over the new size: a window a person sized shows no bare edge.
                MakeBackground(client);
                CreateBackBuffer(client);
                Refresh();
                Redraw();
            }
        }
        break;
    }
    case WM_COMMAND: {
        const std::int16_t itemId = static_cast<std::int16_t>(LOWORD(wParam));
        const std::int16_t code = static_cast<std::int16_t>(HIWORD(wParam));
        // The control hears of the notification before the dialog does, so Command finds it
        // already up to date. It also has to come first because Command may call Close, which
        // deletes the controls.
        if (HWND child = GetDlgItem(handle_, itemId))
            if (DialogControl* control = GetControl(child)) control->Command(code);
        Command(itemId, code);
        break;
    }
    case WM_CTLCOLORSTATIC: return DrawStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_MOUSEMOVE: DispatchMouseEvent(kMouseMove, p); break;
    case WM_LBUTTONDOWN: DispatchMouseEvent(kLeftDown, p); break;
    case WM_LBUTTONUP: DispatchMouseEvent(kLeftUp, p); break;
    case WM_LBUTTONDBLCLK: DispatchMouseEvent(kLeftDoubleClick, p); break;
    case WM_RBUTTONDOWN: ShowPopupMenu(p); return 0;
    case WM_QUERYNEWPALETTE: RepaintAll(); return 0;
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
        // A change this window caused itself is ignored. Repainting realizes the palette again,
        // and answering its own notice could go on without end.
        if (reinterpret_cast<HWND>(wParam) != handle_) RepaintAll();
        return 0;
    default: break;
    }
    // A handler above may have closed the dialog, and Close sets handle_ to null in the modes that
    // destroy the window here. There is then no window left for the default handling.
    return handle_ ? DefDlgProcA(handle_, message, wParam, lParam) : 0;
}
