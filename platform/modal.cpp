#include "platform/modal.h"

#include "platform/dialog.h"
#include "platform/window_record.h"

#include <algorithm>

namespace platform {
namespace {

std::vector<HWND>& Handling() {
    static std::vector<HWND> dialogs;
    return dialogs;
}

std::vector<ModalHold*>& Standing() {
    static std::vector<ModalHold*> holds;
    return holds;
}

std::vector<StandBeside*>& Marks() {
    static std::vector<StandBeside*> marks;
    return marks;
}

// Owner chains are short; the bound only keeps a damaged one from being walked for ever.
constexpr int kLongestChain = 64;

// The top-level window of `w` and the windows that own it, nearest first.
std::vector<HWND> Chain(HWND w) {
    std::vector<HWND> chain;
    w = TopOf(w);
    for (int n = 0; w && IsWindow(w) && n < kLongestChain; ++n, w = GetWindow(w, GW_OWNER)) chain.push_back(w);
    return chain;
}

bool Takes(HWND w) { return w && IsWindow(w) && IsWindowVisible(w) && IsWindowEnabled(w); }

} // namespace

HWND TopOf(HWND w) {
    while (w && IsWindow(w) && (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) && GetParent(w)) w = GetParent(w);
    return w;
}

DialogHandling::DialogHandling(HWND dialog) { Handling().push_back(dialog); }

DialogHandling::~DialogHandling() {
    if (!Handling().empty()) Handling().pop_back();
}

HWND ModalOwner(HWND requested) {
    HWND base = TopOf(requested);
    // The dialog a handler of which is running is the one the new window comes from, unless the
    // caller named a window of its own that is not beneath it. A dialog closed or hidden by its
    // own handler is passed over for the one outside it.
    const std::vector<HWND>& handling = Handling();
    for (auto it = handling.rbegin(); it != handling.rend(); ++it) {
        const HWND dialog = TopOf(*it);
        if (!dialog || !IsWindow(dialog) || !IsWindowVisible(dialog)) continue;
        const std::vector<HWND> below = Chain(dialog);
        if (!base || (base != dialog && std::find(below.begin() + 1, below.end(), base) != below.end())) base = dialog;
        break;
    }
    if (base && IsWindowEnabled(base)) return base;
    // A window a modal window has disabled stands beneath it: the new one goes over the front one.
    const std::vector<ModalHold*>& standing = Standing();
    for (auto it = standing.rbegin(); it != standing.rend(); ++it)
        if (Takes((*it)->Window())) return (*it)->Window();
    return base;
}

namespace {

// Whether `w` is `modal` or a window it owns, at any depth.
bool StandsAbove(HWND w, HWND modal) {
    if (!modal) return false;
    int n = 0;
    for (HWND o = w; o && IsWindow(o) && n < kLongestChain; o = GetWindow(o, GW_OWNER), ++n)
        if (o == modal) return true;
    return false;
}

} // namespace

void ModalHold::Unhold(HWND w) {
    if (!w) return;
    for (ModalHold* h : Standing()) {
        auto& list = h->disabled_;
        const auto at = std::find(list.begin(), list.end(), w);
        if (at == list.end()) continue;
        list.erase(at);
        if (IsWindow(w)) EnableWindow(w, TRUE);
    }
}

void ModalHold::Disable(HWND w) {
    if (!w || !IsWindow(w) || !IsWindowEnabled(w)) return;
    EnableWindow(w, FALSE);
    disabled_.push_back(w);
}

bool ModalHold::Holds(HWND w) const {
    if (!held_ || !w || StandsAbove(w, window_)) return false;
    for (HWND b : beside_)
        if (StandsAbove(w, b)) return false;
    return true;
}

void ModalHold::Take(HWND owner, HWND window, Kind kind) {
    Release();
    // A dialog opened directly under a mark, nothing opened since standing, leaves its window
    // usable; a box is a question to answer and holds it all the same.
    beside_.clear();
    if (kind == kDialog)
        for (const StandBeside* mark : Marks())
            if (mark->window_ && mark->under_ == Standing()) beside_.push_back(mark->window_);
    held_ = true;
    owner_ = TopOf(owner);
    window_ = window;
    awaiting_ = window == nullptr;
    // A modal window made while another one stands (a box that a dialog's initialisation raises)
    // was held by it: it takes the input now.
    Unhold(window);
    // The owner's chain first, so that the window it stands over is the first given back; then
    // every other window of the program, front to back. A procedure that hears it is disabled may
    // make or destroy windows: the list is taken before and each is looked at again.
    std::vector<HWND> all = Chain(owner_);
    for (HWND w : detail::TopLevel())
        if (std::find(all.begin(), all.end(), w) == all.end()) all.push_back(w);
    for (HWND w : all)
        if (Holds(w)) Disable(w);
    Standing().push_back(this);
}

void ModalHold::SetWindow(HWND window) {
    window_ = window;
    awaiting_ = false;
    Unhold(window);
}

void ModalHold::WindowMade(HWND w) {
    const std::vector<ModalHold*>& standing = Standing();
    if (standing.empty() || !w || (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD)) return;
    // The front hold is the innermost: a window above it is above every other one.
    ModalHold* front = standing.back();
    // A hold waiting for its window is making it now.
    if (front->awaiting_) return;
    // What the modal window's own handlers open comes from it (a bar that leaves the map
    // working, a modeless window it shows): it stands above it.
    const std::vector<HWND>& handling = Handling();
    for (auto it = handling.rbegin(); it != handling.rend(); ++it) {
        const HWND dialog = TopOf(*it);
        if (!dialog || !IsWindow(dialog) || !IsWindowVisible(dialog)) continue;
        if (StandsAbove(dialog, front->window_)) return;
        break;
    }
    if (front->Holds(w)) front->Disable(w);
}

void ModalHold::WindowGone(HWND w) {
    for (ModalHold* h : Standing()) {
        h->disabled_.erase(std::remove(h->disabled_.begin(), h->disabled_.end(), w), h->disabled_.end());
        h->beside_.erase(std::remove(h->beside_.begin(), h->beside_.end(), w), h->beside_.end());
        if (h->window_ == w) h->window_ = nullptr;
    }
    // A window made later in its place is not the one marked.
    for (StandBeside* mark : Marks())
        if (mark->window_ == w) mark->window_ = nullptr;
}

bool ModalHold::Release() {
    if (!held_) return false;
    held_ = false;
    awaiting_ = false;
    std::vector<ModalHold*>& standing = Standing();
    standing.erase(std::remove(standing.begin(), standing.end(), this), standing.end());
    std::vector<HWND> disabled;
    disabled.swap(disabled_);
    bool ownerBack = false;
    for (HWND w : disabled) {
        if (!IsWindow(w)) continue;
        // Another modal window still standing that holds it keeps it disabled until it ends: the
        // innermost one, which ends first.
        ModalHold* keeper = nullptr;
        for (ModalHold* other : standing)
            if (other->Holds(w)) keeper = other;
        if (keeper) {
            keeper->disabled_.push_back(w);
            continue;
        }
        EnableWindow(w, TRUE);
        if (w == owner_) ownerBack = true;
    }
    window_ = nullptr;
    beside_.clear();
    return ownerBack;
}

StandBeside::StandBeside(HWND window) : window_(TopOf(window)), under_(Standing()) { Marks().push_back(this); }

StandBeside::~StandBeside() {
    std::vector<StandBeside*>& marks = Marks();
    marks.erase(std::remove(marks.begin(), marks.end(), this), marks.end());
}

std::vector<HWND> StandingModalWindows() {
    std::vector<HWND> windows;
    for (const ModalHold* h : Standing()) windows.push_back(h->Window());
    return windows;
}

} // namespace platform

namespace platform::detail {

HWND FrontModalWindow() {
    const std::vector<ModalHold*>& standing = Standing();
    for (auto it = standing.rbegin(); it != standing.rend(); ++it)
        if (Takes((*it)->Window())) return (*it)->Window();
    return nullptr;
}

void HoldNewWindow(HWND hwnd) { ModalHold::WindowMade(hwnd); }
void ForgetHeldWindow(HWND hwnd) { ModalHold::WindowGone(hwnd); }

} // namespace platform::detail
