#pragma once
// The tests that run every dialog template of the program as the program runs it: the framework's
// art-drawn dialog for the game's class, the dialog manager alone for the others, shown over the
// generated dialog art, with the keys a person presses pumped through the dialog's own keys.
#include "platform/dialog.h"
#include "platform/input.h"
#include "tests/ui/dialog_art.h"
#include "tests/ui/program_templates.h"
#include "ui/windows/dialog.h"

#include <gtest/gtest.h>

namespace uitest {

class ProgramDialogTest : public WinAppTest {
protected:
    void SetUp() override {
        WinAppTest::SetUp();
        InstallDialogArt(data);
        platform::ClearDialogScripts();
        MakeApp();
    }
    void TearDown() override {
        platform::ClearDialogScripts();
        WinAppTest::TearDown();
    }
    // Every waiting message, through the dialog's keys.
    void Pump(HWND dialog) {
        MSG m;
        for (int i = 0; i < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i)
            if (!IsDialogMessageA(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
    }
    // A key pressed and let go, each step pumped.
    void Press(HWND dialog, int key, bool alt = false) {
        if (alt) platform::InjectKey(VK_MENU, true);
        platform::InjectKey(key, true);
        Pump(dialog);
        platform::InjectKey(key, false);
        if (alt) platform::InjectKey(VK_MENU, false);
        Pump(dialog);
    }
    // Shows the template as the program would: in `framework` (the caller's dialog of the game's
    // class) when the template is the framework's, else made by the dialog manager with `proc`.
    // Null when it could not be made.
    HWND Open(const ProgramTemplate& t, Dialog* framework, DLGPROC proc) {
        HWND d = nullptr;
        if (t.framework) {
            if (!framework || framework->Execute(t.name.c_str(), Dialog::kModeless) != 0) return nullptr;
            d = framework->GetHandle();
        } else {
            HRSRC r = FindResourceA(nullptr, t.name.c_str(), RT_DIALOG);
            d = CreateDialogIndirectParamA(nullptr, LockResource(LoadResource(nullptr, r)), nullptr, proc, 0);
        }
        if (!d) return nullptr;
        ShowWindow(d, SW_SHOW);
        Pump(d);
        return d;
    }
};

} // namespace uitest
