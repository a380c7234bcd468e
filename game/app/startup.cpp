#include "game/app/startup.h"
#include "game/app/progress_check.h"

#include "game/app/vh_app.h"
#include "game/app/vh_main_window.h"
#include "game/app/vh_toolbar.h"
#include "platform/msgbox.h"
#include "platform/named_mutex.h"
#include "platform/path.h"
#include "ui/windows/windows_status_bar.h"

#include <cstdlib>
#include <string>

namespace {

std::string g_mutexName = startup::kInstanceMutex;
char* g_reserve = nullptr;

} // namespace

namespace startup {
void SetInstanceMutexName(const char* name) { g_mutexName = name ? name : kInstanceMutex; }
bool HasMemoryReserve() { return g_reserve != nullptr; }
} // namespace startup

std::uint32_t MemoryErrorHandler(MemErrorInfo* info) {
    if (!info || info->errorCode != MEM_OUT_OF_MEMORY) return MemDefaultErrorHandler(info);
    delete[] g_reserve;
    g_reserve = nullptr;
    const int answer = MessageBox(nullptr, startup::kOutOfMemoryText, startup::kOutOfMemoryCaption, MB_RETRYCANCEL);
    if (answer == IDRETRY) {
        g_reserve = new char[startup::kReserveSize];
        return 1;
    }
    if (answer == IDCANCEL) {
        MemErrorUnwind();
        std::exit(0);
    }
    return MemDefaultErrorHandler(info);
}

namespace {

// The single-instance lock, let go and its handle closed however the run ends: at its end, or
// stopped by an Assertion (a damaged art index) that leaves through here to the program's main.
class InstanceLock {
public:
    explicit InstanceLock(platform::NamedMutex* mutex) : mutex_(mutex), held_(mutex != nullptr) {}
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() {
        Release();
        // The next copy may start as soon as this one has let go of the name.
        if (mutex_) platform::CloseNamedMutex(mutex_);
    }
    void Release() {
        if (held_) platform::ReleaseNamedMutex(mutex_);
        held_ = false;
    }

private:
    platform::NamedMutex* mutex_;
    bool held_;
};

// The out-of-memory handler and its reserve, for the length of the run.
class MemoryReserve {
public:
    MemoryReserve() : previous_(MemSetErrorHandler(&MemoryErrorHandler)) { g_reserve = new char[startup::kReserveSize]; }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;
    ~MemoryReserve() {
        MemSetErrorHandler(previous_);
        delete[] g_reserve;
        g_reserve = nullptr;
    }

private:
    MemErrorHandler previous_;
};

// The main window with its status bar and toolbar, taken down before the application, in that
// order, and the lock let go after them, whichever way the run ends.
class MainWindows {
public:
    MainWindows(VhApp& app, InstanceLock& lock) : app_(app), lock_(lock) {}
    MainWindows(const MainWindows&) = delete;
    MainWindows& operator=(const MainWindows&) = delete;
    ~MainWindows() {
        if (frame) {
            frame->SetStatusBar(nullptr);
            frame->SetToolbar(nullptr);
        }
        delete statusBar;
        delete toolbar;
        app_.SetMainWindow(nullptr);
        app_.SetMainDisplay(nullptr);
        delete frame;
        lock_.Release();
    }

    VhMainWindow* frame = nullptr;
    WindowsStatusBar* statusBar = nullptr;
    VhToolbar* toolbar = nullptr;

private:
    VhApp& app_;
    InstanceLock& lock_;
};

} // namespace

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
    bool existed = false;
    // One copy per user: a program run with a configuration directory of its own (VARNHOLD_HOME,
    // as each player of a network game on one machine has) is another user's copy.
    std::string mutexName = g_mutexName;
    if (mutexName == startup::kInstanceMutex) mutexName += " " + platform::ConfigDirectory();
    platform::NamedMutex* mutex = platform::CreateNamedMutex(mutexName.c_str(), &existed);
    if (existed) {
        // Ours is only a handle on the other copy's mutex; letting it go changes nothing there.
        platform::CloseNamedMutex(mutex);
        return 1;
    }
    if (mutex) platform::WaitNamedMutex(mutex);
    InstanceLock lock(mutex);
    InstanceHandle = instance;
    // The dialog controls and the rich-edit control are always present on our platform.
    MemoryReserve reserve;

    VhApp app;
    MainWindows windows(app, lock);
    const std::string title = app.GetResourceString(1);
    windows.frame = new VhMainWindow(Point(50, 50), Dim(700, 500), title.c_str(), nullptr, 3);
    VhMainWindow* frame = windows.frame;
    frame->AttachToBus(&app);
    app.SetMainWindow(frame);
    app.SetMainDisplay(frame);

    windows.statusBar = new WindowsStatusBar("Status Bar", frame->GetHandle(), Point(20, 11), 2, "Varnhold Status Bar");
    windows.statusBar->AddPane(1, 150);
    windows.statusBar->AddPane(2, 150);
    static_cast<StatusBar*>(windows.statusBar)->AttachToBus(&app);
    frame->SetStatusBar(windows.statusBar);

    windows.toolbar = new VhToolbar(frame->GetHandle());
    static_cast<Toolbar*>(windows.toolbar)->AttachToBus(&app);
    frame->SetToolbar(windows.toolbar);

    progress_check::Start(app);
    app.Run();
    progress_check::Stop();
    return 0;
}
