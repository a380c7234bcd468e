#pragma once
// What the window-system tests start and end with, and the few moves of the pointer and the
// message loop that many of them make: each test begins on a window system with nothing left in
// it by the one before (no windows, classes, messages, held keys or buttons, dialog templates,
// dialog scripts or box answers) and its virtual clock where it wants it.
#include "platform/clock.h"
#include "platform/common_dialog.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/msgbox.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>

namespace wstest {

// Forgets whatever a test left behind.
inline void ClearWindowSystem() {
    platform::ClearDialogScripts();
    platform::ClearMessageBoxAnswers();
    platform::ResetDialogResources();
    platform::ResetInput();
    platform::ResetWindowSystem();
    platform::ResetMessageQueues();
}

// An empty window system on the virtual clock, which reads `nowMs`.
inline void FreshWindowSystem(DWORD nowMs) {
    ClearWindowSystem();
    platform::UseVirtualClock(nowMs);
}

// Dialog templates from resource text; a refusal carries the compiler's complaint.
inline ::testing::AssertionResult AddTemplates(const char* text) {
    std::string error;
    if (platform::AddDialogResources(text, &error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error;
}

// A dialog template by name, found among the resources as the program finds its own.
inline const void* Template(const char* name) {
    return LockResource(LoadResource(nullptr, FindResourceA(nullptr, name, RT_DIALOG)));
}

// Every waiting message through the dialog's keyboard handling, as a modeless dialog's owner
// loop takes them.
inline void PumpDialog(HWND dialog) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dialog, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
}

// The middle of a window on the screen.
inline POINT Centre(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The left button pressed and released at a screen point, the pointer not moved there first.
inline void PressAndRelease(POINT p) {
    platform::InjectMouseButton(platform::MouseButton::Left, true, p.x, p.y);
    platform::InjectMouseButton(platform::MouseButton::Left, false, p.x, p.y);
}

// A click as a hand makes it: the pointer moved to the point, then pressed and released.
inline void Click(POINT p) {
    platform::InjectMouseMove(p.x, p.y);
    PressAndRelease(p);
}

} // namespace wstest
