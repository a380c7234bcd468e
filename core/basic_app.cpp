/*
 * Carries out the Application's window-system operations with direct platform calls. Run is the
 * main loop, while PumpMessage handles at most one message for a loop nested inside a handler and
 * answers 0 when that loop should give way to the main one. Timer ticks enter through a static
 * procedure, which finds the app again through GetApplication and passes the time to TimerTick.
 */
#include "core/basic_app.h"
#include "platform/idle.h"

#include "platform/clock.h"
#include "platform/message_queue.h"
#include "platform/msgbox.h"
#include "platform/strings.h"
#include "platform/timer.h"

BasicApp::BasicApp() { platform::SetUiThread(GetCurrentThreadId()); }

BasicApp::~BasicApp() {
    if (GetTimerId() != 0) StopTimer();
}

void BasicApp::OpenQIFLibrary(QIFBase*) {}
void BasicApp::OpenQIFLibraryAt(QIFBase*, const BYTE*, std::size_t) {}

void BasicApp::StartTimer(std::uint16_t period) { SetTimerId(SetTimer(nullptr, 0, period, TimerProcedure)); }

// Id 0 stands for no timer, so a second call does nothing.
void BasicApp::StopTimer() {
    if (GetTimerId() != 0) KillTimer(nullptr, GetTimerId());
    SetTimerId(0);
}

void BasicApp::TimerProcedure(HWND, UINT, UINT_PTR, DWORD time) {
    // A handler that pumps messages may let the next tick in while this one runs: it is dropped.
    static bool running = false;
    auto* app = dynamic_cast<BasicApp*>(GetApplication());
    if (!app) return;
    if (running) {
        ++app->droppedTicks;
        return;
    }
    running = true;
    // Clears the flag on every way out, also when TimerTick throws, as a failed Assert does;
    // otherwise all later ticks would be dropped.
    struct Reset {
        ~Reset() { running = false; }
    } reset;
    app->TimerTick(time);
}

void BasicApp::SetCursor(HCURSOR cursor_) { cursor = cursor_; }

void BasicApp::Run() {
    Component::AddTimer(HoverTimer, 2, 0);
    MSG msg;
    // Work already waiting is done first, since GetMessage could block with nothing to wake it.
    RunTopLevelWork();
    while (IsRunning() && GetMessage(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        RunTopLevelWork();
    }
    Component::RemoveTimer(HoverTimer);
}

void BasicApp::PeekPlatformMessage() {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

std::int16_t BasicApp::PumpMessage() {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Sleeps only when no task is queued; otherwise it returns at once so that the caller can
        // get to the tasks. The answer is 1 although nothing was dispatched.
        if (TaskCount() == 0) WaitMessage();
        return 1;
    }
    // The quit message has been taken off the queue, so it is posted again with the same exit code
    // for Run's GetMessage to find.
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return 0;
    }
    // The low four bits of a system command's wParam are used by the system and masked off: 0xF063
    // becomes 0xF060, which is SC_CLOSE. The message goes back undispatched, so a caller that kept
    // pumping after 0 would meet it again.
    if (msg.message == WM_CLOSE || (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE)) {
        PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        return 0;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return 1;
}

std::int16_t BasicApp::DIBOrientation() { return -1; }

std::int16_t BasicApp::ChooseFile(char* fileName, const char*, const char*) {
    if (fileName) fileName[0] = '\0';
    return 0;
}

int BasicApp::ShowMessage(const char* text, const char* caption, unsigned style) {
    return MessageBox(nullptr, text, caption, style);
}

std::uint32_t BasicApp::TickCount() { return GetTickCount(); }

void BasicApp::Beep() { MessageBeep(0xFFFFFFFFu); }

// Null text is stored as an empty string, which StatusText also returns for a pane never set.
void BasicApp::SetStatusText(const char* text, std::int16_t pane) { statusTexts[pane] = text ? text : ""; }

std::string BasicApp::StatusText(std::int16_t pane) const {
    auto it = statusTexts.find(pane);
    return it == statusTexts.end() ? std::string() : it->second;
}

std::string BasicApp::LoadResourceString(std::uint32_t stringId) {
    char buffer[platform::kMaxStringLength + 1];
    LoadString(nullptr, stringId, buffer, sizeof buffer);
    return buffer;
}
