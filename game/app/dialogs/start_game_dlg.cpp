/*
 * Runs the main menu and reports which button ended it. Command stores the pressed item in choice
 * and closes through the base class's IDOK, so the caller learns from the result that something
 * was chosen and from choice what it was. Buttons are created as stone buttons, and WindowProc
 * adds the sound when one is drawn pressed.
 */
#include "game/app/dialogs/start_game_dlg.h"

#include "core/application.h"
#include "core/container.h"
#include "game/app/dialogs/big_dialog_buttons.h"
#include "game/app/dialogs/scenario_tables.h"
#include "game/app/dialogs/shell_command.h"
#include "platform/msgbox.h"
#include "ui/windows/win_app.h"

#include <cstdio>
#include <string>

StartGameDlg::StartGameDlg(std::int16_t battleAllowed_)
    : Window(Point(-1, -1), Dim(100, 100), "", "StartGame"), Dialog("Dialog Bitmaps", "Start Game", ""),
      battleAllowed(battleAllowed_) {}

// A menu destroyed while still running is closed first, with the result 0.
StartGameDlg::~StartGameDlg() {
    if (running_) Close(0);
}

void StartGameDlg::Connect() {
    // The splash is closed, and waited for, before the menu connects. The call returns an object
    // that the caller must delete.
    delete PostNamedEventAndWait("CloseSplashScreen");
    Dialog::Connect();
}

void StartGameDlg::OnInit() {
    // Clears the choice of an earlier run, so that a cancelled menu does not report it.
    choice = -1;
    // Over the frame as it stands, which is all the program's window shows (a battle closed in
    // the frame restored smaller); before the frame is shown, over the screen.
    if (MainWindowHandle && IsWindowVisible(MainWindowHandle) && !IsIconic(MainWindowHandle)) {
        Center();
    } else {
        RECT r;
        ::GetWindowRect(handle_, &r);
        HDC dc = GetDC(nullptr);
        // Half the screen less half the window: on a screen 1920 wide, a window of 640 starts at
        // 960 - 320 = 640.
        const int x = GetDeviceCaps(dc, HORZRES) / 2 - (r.right - r.left) / 2;
        const int y = GetDeviceCaps(dc, VERTRES) / 2 - (r.bottom - r.top) / 2;
        ReleaseDC(nullptr, dc);
        MoveWindow(handle_, x, y, r.right - r.left, r.bottom - r.top, FALSE);
    }
    if (!battleAllowed)
        for (std::int16_t item : {kStartBattle, kStartCampaign, kHistory, kTutorial}) EnableItem(item, 0);
}

// The default button is built exactly like the others, so it does not stand out.
DialogControl* StartGameDlg::CreateDefaultButton(std::int16_t, HWND child, const char* text) {
    return new BigStoneDialogButton(child, text, Point(-1, -1), "DialogButtons", 0, BusMessage(0));
}

DialogControl* StartGameDlg::CreateButton(std::int16_t, HWND child, const char* text) {
    return new BigStoneDialogButton(child, text, Point(-1, -1), "DialogButtons", 0, BusMessage(0));
}

void StartGameDlg::OpenHistory() {
    frontend::OpenWebPage(frontend::Directory(7) + "\\history\\HISTORY.htm", GetHandle());
}

void StartGameDlg::Command(std::int16_t itemId, std::int16_t notification) {
    // Done for every command, before the switch, so a wait is also ended by items that leave the
    // menu open.
    if (Application* app = GetApplication()) app->EndWait();
    switch (itemId) {
    case kLoadGame:
    case kStartCampaign:
    case kMultiplayer:
    case kStartBattle:
        choice = itemId;
        // All four items go on as IDOK; the real item id survives only in choice, which is why it
        // is stored first.
        Dialog::Command(IDOK, notification);
        return;
    case kTutorial:
    case kHelp: {
        // The help file is named but never shown.
        const std::string help = frontend::Directory(2) + "\\rally.hlp";
        (void)help;
        return;
    }
    case kHistory: OpenHistory(); return;
    default: Dialog::Command(itemId, notification); return;
    }
}

LRESULT StartGameDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The selected state is tested on each draw request, so a button redrawn while held down
        // asks for the sound again.
        if (item && item->CtlType == ODT_BUTTON && (item->itemState & ODS_SELECTED)) {
            // wave lives on the stack and is passed by address, which relies on the post waiting
            // until it has been handled.
            Container<std::string> wave(std::string("smash.wav"));
            delete PostNamedAndWait("PlayWave", &wave);
        }
    }
    // The message goes on in every case, since the base class still has to draw the button.
    return Dialog::WindowProc(message, wParam, lParam);
}
