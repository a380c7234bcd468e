#pragma once
// Modal windows (dialogs and message boxes) over the program's own windows: which window one
// opened now stands over, and what it disables for its time.
//
// A dialog or box opened from a dialog belongs to that dialog, whatever window it was asked to
// stand over below it (the main window, or none): the input goes back to the dialog it came from
// when it ends, never to a window beneath that one, which stays disabled until the outer dialog
// itself ends. "Came from" is the dialog whose procedure is handling a message when the new one
// opens; and a window that a modal window disables cannot take a new one, which goes over the
// modal window in front instead.
//
// A modal window holds every top-level window of the program that does not stand above it, as
// an application-modal dialog holds every window of its application: the window it stands over
// and its owners, and beside them the running commentary, the chat, the combat results' list and
// every other window of their own. It disables each that was enabled (hidden ones too, which may
// show while it stands), and a top-level window made while it stands (a chat window opened by a
// message from the network), unless the new window stands above it: it is the modal window, the
// modal window owns it (a dialog or box opened from it), or the modal window's own handler makes
// it (a modeless window or a bar it opens). A window that becomes a modal window itself is held no
// more. It enables again exactly what it disabled when it ends; one that another modal window
// still standing holds is handed on to that one instead, so an outer dialog that ends first never
// wakes the windows beneath an inner one.
//
// One exception is made on purpose, and named where it is wanted: a window marked to stand beside
// the dialogs opened directly under the mark (StandBeside) is not held by them, as a window of
// their own is not. A box (a question to answer) and any modal window opened over such a dialog
// hold it as they hold every other window, and when they end it is usable again under the dialog.
//
// Invariants: a ModalHold is on the list of standing modal windows from Take to Release only,
// in the order taken; a window is on at most one hold's disabled list, and on none once
// destroyed; the dialogs whose procedures run are listed innermost last (each DialogHandling
// lives on the stack); a hold leaves beside it only windows marked when it was taken, and a mark
// or a hold names no destroyed window.
#include "platform/wintypes.h"

#include <vector>

namespace platform {

// The top-level window a window lies in (itself when it is one): up the parents while the
// window is a child.
HWND TopOf(HWND w);

// Marks `dialog` as the dialog whose procedure is handling a message, for its lifetime.
class DialogHandling {
public:
    explicit DialogHandling(HWND dialog);
    ~DialogHandling();
    DialogHandling(const DialogHandling&) = delete;
    DialogHandling& operator=(const DialogHandling&) = delete;
};

// The window a modal dialog or box asked to stand over `requested` (null: none named) is to
// stand over: the dialog whose procedure is running now when `requested` is none or lies below
// it; then, when that window is disabled, the enabled modal window in front. Null when there is
// none of these.
HWND ModalOwner(HWND requested);

class ModalHold {
public:
    // A dialog, or a box: a question to answer, which holds even the windows marked to stand beside
    // the dialogs under it.
    enum Kind { kDialog, kBox };

    ModalHold() = default;
    ~ModalHold() { Release(); }
    ModalHold(const ModalHold&) = delete;
    ModalHold& operator=(const ModalHold&) = delete;

    // Stands as a modal window over `owner` (a hold taken again lets go first): disables every
    // enabled top-level window but `window`, the modal window when it exists already (a box),
    // and those it owns; and, for a dialog opened directly under a StandBeside mark, the window
    // marked and those it owns. Without `window`, the modal window is being made: windows made
    // until SetWindow names it are not held.
    void Take(HWND owner, HWND window = nullptr, Kind kind = kDialog);
    // The modal window itself, once it exists: new modal windows may go over it, and windows
    // made from now on are held unless they stand above it.
    void SetWindow(HWND window);
    // Enables again what the hold disabled and is still there, but for the windows another
    // standing modal window holds; true when the owner's own window was among those enabled.
    bool Release();
    bool Held() const { return held_; }
    HWND Window() const { return window_; }

    // Whether the hold keeps `w` disabled: every window but the modal window, the windows marked to
    // stand beside it, and those they own.
    bool Holds(HWND w) const;
    // What the hold disabled and will give back (tests).
    const std::vector<HWND>& Disabled() const { return disabled_; }

    // The window system's: a top-level window made, or a window destroyed, while holds stand.
    static void WindowMade(HWND w);
    static void WindowGone(HWND w);

private:
    void Disable(HWND w);
    // A window becomes a modal window: no hold keeps it disabled any longer.
    static void Unhold(HWND w);

    bool held_ = false;
    bool awaiting_ = false;  // taken before its window exists: it is being made
    HWND owner_ = nullptr;
    HWND window_ = nullptr;
    std::vector<HWND> disabled_;
    std::vector<HWND> beside_;  // windows marked to stand beside this dialog
};

// Marks `window` (and the windows it owns) as standing beside the modal dialogs opened directly
// under the mark while it lives: those opened while the modal windows standing are exactly the
// ones that stood when it was set, nothing since. They leave it usable, as a window of their own;
// a box, a dialog opened over such a dialog, and any modal window once the mark is gone hold it.
// (The network game's set-up keeps its chat so beside the leader choice and the game options.)
class StandBeside {
public:
    explicit StandBeside(HWND window);
    ~StandBeside();
    StandBeside(const StandBeside&) = delete;
    StandBeside& operator=(const StandBeside&) = delete;

private:
    friend class ModalHold;
    HWND window_;
    std::vector<ModalHold*> under_;  // the modal windows standing when the mark was set
};

// The windows of the modal windows standing now, the first taken first (tests).
std::vector<HWND> StandingModalWindows();

} // namespace platform
