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
// A modal window disables the window it stands over and the windows that own that one, each
// that was enabled, and enables again exactly those when it ends; one that another modal window
// still standing over it needs disabled is handed on to that one instead, so an outer dialog
// that ends first never wakes the windows beneath an inner one.
//
// Invariants: a ModalHold is on the list of standing modal windows from Take to Release only,
// in the order taken; a window is on at most one hold's disabled list; the dialogs whose
// procedures run are listed innermost last (each DialogHandling lives on the stack).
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
    ModalHold() = default;
    ~ModalHold() { Release(); }
    ModalHold(const ModalHold&) = delete;
    ModalHold& operator=(const ModalHold&) = delete;

    // Disables the top-level window of `owner` and every window that owns it, those that are
    // enabled, and stands as a modal window (a hold taken again lets go first).
    void Take(HWND owner);
    // The modal window itself, once it exists: new modal windows may go over it.
    void SetWindow(HWND window) { window_ = window; }
    // Enables again what Take disabled and is still there, but for the windows another standing
    // modal window stands over; true when the owner's own window was among those enabled.
    bool Release();
    bool Held() const { return held_; }
    HWND Window() const { return window_; }

private:
    bool held_ = false;
    HWND owner_ = nullptr;
    HWND window_ = nullptr;
    std::vector<HWND> disabled_;
};

// The windows of the modal windows standing now, the first taken first (tests).
std::vector<HWND> StandingModalWindows();

} // namespace platform
