/*
 * Runs the MDI frame around the map windows: it drops the keys of greyed commands, asks before
 * closing, suspends and resumes the palette animation, and greys the map items. Window messages
 * enter at FrameProc, and what it does not finish goes on to the base frame procedure. Connect
 * registers the bus handlers, static functions that cast the receiver back to the frame before
 * they touch it.
 */
#include "game/app/vh_main_window.h"

#include "core/assertion.h"
#include "core/events.h"
#include "comms/ui/information_dlg.h"
#include "game/app/map_menu_state.h"
#include "platform/menu.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "ui/menu.h"
#include "ui/status_bar.h"
#include "ui/toolbar.h"
#include "ui/windows/win_app.h"

#include <memory>

namespace {

constexpr const char* kSource = "VHMAIN";
constexpr UINT kShowFrame = WM_USER + 1;

// The payload lives on this function's stack, so the call has to wait until the handlers are done
// with it. The reply belongs to the caller and is deleted here.
void WaitMenu(Component* sender, BusMessage event, std::uint16_t id) {
    Container<BusMessage> item{BusMessage(id)};
    delete sender->PostAndWait(event, &item);
}

// Whether the map menu, as the battle has it, holds the command greyed: while no map window is
// open the frame shows its own menu, which does not hold the battle's commands, so the key of one
// (Ctrl+S, Ctrl+M ...) is judged by the menu a map window would show.
bool MapCommandGrey(Component* asker, std::uint16_t command) {
    if (MapMenuState::MapWindowActive()) return false;
    std::unique_ptr<ContainerBase> reply(asker->SendNamedEvent("GetActiveChildMenu"));
    Menu* const* menu = PayloadValue<Menu*>(reply.get());
    if (!menu || !*menu) return false;
    // GetMenuState answers -1 for a command the menu does not hold. That value has every bit set,
    // so without the test an unknown command would count as grey and its key would be lost.
    const UINT state = GetMenuState(reinterpret_cast<HMENU>((*menu)->GetNativeHandle()), command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

} // namespace

VhMainWindow::VhMainWindow(const Point& position, const Dim& size, const char* title, const char* name,
                           int showCommand)
    : Window(position, Dim(0, 0), title, name ? name : kDefaultName),
      QuorrenMainWindow(position, size, title, kBackgroundArt, showCommand, nullptr, name ? name : kDefaultName) {}

VhMainWindow::~VhMainWindow() = default;

void VhMainWindow::Connect() {
    HookUp();
    RegisterNamedHandler("ChangeMainCaption", OnChangeMainCaption);
    RegisterNamedHandler("CloseGame", OnCloseGame);
}

bool VhMainWindow::ConfirmExit() {
    std::string question;
    if (auto* app = dynamic_cast<WinApp*>(GetApplication())) question = app->GetResourceString(kExitQuestion);
    InformationDlg box(question.c_str(), 1);
    return box.Execute("MessageBox", Dialog::kModal, 0, GetHandle()) == 1;
}

LRESULT VhMainWindow::FrameProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // A key's command (notification 1) that the map menu holds greyed does nothing, as it
        // does while a map window shows that menu.
        if (HIWORD(wParam) == 1 && MapCommandGrey(this, LOWORD(wParam))) return 0;
        break;
    // Returning 0 swallows the close. After a yes, "ExitGame" goes out while the frame still
    // exists, and only then does the base procedure get the message.
    case WM_CLOSE:
        if (!ConfirmExit()) return 0;
        delete SendNamedEvent("ExitGame");
        break;
    case WM_QUERYNEWPALETTE: delete PostNamedEventAndWait("ResumePaletteAnimation"); break;
    // wParam names the window that changed the palette; a change made by the frame's own client
    // area must not suspend the animation.
    case WM_PALETTECHANGED:
        if (reinterpret_cast<HWND>(wParam) != GetClient()) PostNamedEvent("SuspendPaletteAnimation");
        break;
    case kShowFrame: {
        // Showing the frame can take the activation from another window, so the active one is
        // noted first and gets activation and focus back.
        HWND active = GetActiveWindow();
        ShowWindow(GetHandle(), static_cast<int>(wParam));
        UpdateWindow(GetHandle());
        SendMessageA(GetClient(), WM_MDICASCADE, MDITILE_SKIPDISABLED, 0);
        if (active) {
            SetActiveWindow(active);
            SetFocus(active);
        }
        return 0;
    }
    default: break;
    }
    return WindowsMainWindow::FrameProc(message, wParam, lParam);
}

void VhMainWindow::RestoreMenu() {
    // VhMapWindow::InstallMenu enables these same eleven commands (overview, reverse, zooms,
    // window arrangement, hex grid), so the lists here and there have to change together.
    for (std::uint16_t item : {251, 250, 223, 218, 217, 216}) WaitMenu(this, DISABLE_MENU_ITEM, item);
    for (std::uint16_t item : {218, 217, 216}) WaitMenu(this, UNCHECK_MENU_ITEM, item);
    for (std::uint16_t item : {107, 106, 104}) WaitMenu(this, DISABLE_MENU_ITEM, item);
    if (Toolbar* toolbar = GetToolbar()) toolbar->NotifyCommand(BusMessage(258));
    for (std::uint16_t item : {257, 258}) WaitMenu(this, DISABLE_MENU_ITEM, item);
    MainWindow::RestoreMenu();
}

ContainerBase* VhMainWindow::OnChangeMainCaption(Component* receiver, BusMessage, ContainerBase* payload) {
    auto* self = dynamic_cast<VhMainWindow*>(receiver);
    std::string text;
    // Clearing self when no text can be read sends a bad payload and a bad receiver through the
    // same assertion.
    if (const std::string* s = PayloadValue<std::string>(payload))
        text = *s;
    else if (!ExtractText(payload, text))
        self = nullptr;
    if (!self) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return nullptr;
    }
    self->SetTitle(text.c_str());
    return nullptr;
}

ContainerBase* VhMainWindow::OnCloseGame(Component* receiver, BusMessage, ContainerBase*) {
    VhMainWindow* self = nullptr;
    if (!BusReceiver(receiver, self, kSource, __LINE__)) return nullptr;
    if (StatusBar* bar = self->GetStatusBar()) bar->Clear();
    return nullptr;
}
