/*
 * Passes status bar requests on from the main window, turns a bus message payload into a command
 * number, and puts a document window's menu into the frame. Status bar calls do nothing until a
 * bar is attached.
 */
#include "ui/main_window.h"

#include "core/absent_payload.h"
#include "core/application.h"
#include "core/assertion.h"

MainWindow::MainWindow(const Box& box, std::int16_t windowId, const char* title, const char* name)
    : Window(box, windowId, title, name ? name : "Unnamed Main Window") {}

MainWindow::~MainWindow() = default;

void MainWindow::RestoreMenu() { SetFrameMenu(nullptr); }

void MainWindow::SetStatusText(const char* text, std::int16_t pane) {
    if (statusBar_) statusBar_->SetText(text, pane);
}

void MainWindow::ShowHint(const char* text) {
    if (statusBar_) statusBar_->ShowHint(text);
}

void MainWindow::EndHint() {
    if (statusBar_) statusBar_->EndHint();
}

ContainerBase* MainWindow::OnCommand(Component* receiver, BusMessage, ContainerBase* payload) {
    auto* self = dynamic_cast<MainWindow*>(receiver);
    std::uint32_t word = 0;
    // A "Command" sent without a payload names no command: it must not run command 0.
    bool ok = self != nullptr && !PayloadAbsent(payload);
    if (ok) {
        // A short is widened without its sign, so -1 becomes 0x0000FFFF; a long of -1 becomes
        // 0xFFFFFFFF.
        if (const BusMessage* m = PayloadValue<BusMessage>(payload))
            word = m->Word();
        else if (const long* l = PayloadValue<long>(payload))
            word = static_cast<std::uint32_t>(*l);
        else if (const short* s = PayloadValue<short>(payload))
            word = static_cast<std::uint16_t>(*s);
        else
            ok = false;
    }
    if (!ok) {
        Assert(0, kBadBusData, "MAINWND", 38);
        return nullptr;
    }
    // The mask drops the top four bits, so 0x10000005 runs command 5 and the number is never
    // negative.
    self->Command(static_cast<int>(word & 0x0FFFFFFFu), 0);
    return nullptr;
}

ChildWindow::ChildWindow(const Box& box, std::int16_t windowId, const char* title, const char* name)
    : Window(box, windowId, title, name ? name : "Unnamed Child Window") {
    // Looked up only here: a child made before the main window exists keeps null, and its
    // InstallMenu does nothing.
    if (Application* app = GetApplication()) mainWindow_ = dynamic_cast<MainWindow*>(app->GetMainDisplay());
}

ChildWindow::~ChildWindow() = default;

void ChildWindow::InstallMenu() {
    // A null menu makes the frame show its own.
    if (mainWindow_) mainWindow_->SetFrameMenu(GetMenu());
}

void ChildWindow::Connect() { RegisterMenuHandlers(); }
