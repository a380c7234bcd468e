#include "platform/modal.h"

#include "platform/dialog.h"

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

void ModalHold::Take(HWND owner) {
    Release();
    held_ = true;
    owner_ = TopOf(owner);
    window_ = nullptr;
    for (HWND w : Chain(owner_))
        if (IsWindowEnabled(w)) {
            EnableWindow(w, FALSE);
            disabled_.push_back(w);
        }
    Standing().push_back(this);
}

bool ModalHold::Release() {
    if (!held_) return false;
    held_ = false;
    std::vector<ModalHold*>& standing = Standing();
    standing.erase(std::remove(standing.begin(), standing.end(), this), standing.end());
    std::vector<HWND> disabled;
    disabled.swap(disabled_);
    bool ownerBack = false;
    for (HWND w : disabled) {
        if (!IsWindow(w)) continue;
        // Another modal window still standing over it keeps it disabled until that one ends.
        ModalHold* keeper = nullptr;
        for (ModalHold* other : standing) {
            const std::vector<HWND> chain = Chain(other->owner_);
            if (std::find(chain.begin(), chain.end(), w) != chain.end()) keeper = other;
        }
        if (keeper) {
            keeper->disabled_.push_back(w);
            continue;
        }
        EnableWindow(w, TRUE);
        if (w == owner_) ownerBack = true;
    }
    window_ = nullptr;
    return ownerBack;
}

std::vector<HWND> StandingModalWindows() {
    std::vector<HWND> windows;
    for (const ModalHold* h : Standing()) windows.push_back(h->Window());
    return windows;
}

} // namespace platform
