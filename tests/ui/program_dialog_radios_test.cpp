// Every automatic radio button of every dialog template of the program, run as the program runs
// it (the framework's art-drawn dialog for the game's class, the dialog manager alone for the
// others), takes the keys as a person presses them: Down and Right check the next button of its
// group, wrapping, and never leave the group; Up and Left the one before; Space checks the button
// that has the focus. The radio's own state (the group value the dialog reads) follows the window's.
#include "platform/common_dialog.h"
#include "tests/ui/program_dialog_fixture.h"
#include "ui/dialog_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace uitest;

// The radio groups of a template: the automatic radio buttons from a WS_GROUP control to the next
// one, each with its place among the group's radio buttons (the group value that checks it).
struct Radio {
    int id;
    std::int16_t value;
};
std::vector<std::vector<Radio>> RadioGroups(const ProgramTemplate& t) {
    std::vector<std::vector<Radio>> groups(1);
    std::int16_t value = 0;
    for (const TemplateControl& c : t.controls) {
        if (c.style & WS_GROUP) {
            if (!groups.back().empty()) groups.emplace_back();
            value = 0;
        }
        if (!IsButtonClass(c.cls)) continue;
        const unsigned long type = c.style & BS_TYPEMASK;
        if (type == BS_AUTORADIOBUTTON) groups.back().push_back({c.id, value});
        if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) ++value;
    }
    if (groups.back().empty()) groups.pop_back();
    return groups;
}

class AnyDialog : public Dialog {
public:
    AnyDialog() : Window(Point(0, 0), Dim(0, 0), "", "Any"), Dialog("Backdrop", "Stone", "") {}
};

INT_PTR PlainDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

using ProgramDialogRadios = ProgramDialogTest;

TEST_F(ProgramDialogRadios, EveryAutomaticRadioButtonTakesTheArrowsAndSpace) {
    int walked = 0;
    for (const ProgramTemplate& t : ProgramTemplates()) {
        const std::vector<std::vector<Radio>> groups = RadioGroups(t);
        if (groups.empty()) continue;
        SCOPED_TRACE(t.name);
        std::unique_ptr<AnyDialog> framework;
        if (t.framework) framework = std::make_unique<AnyDialog>();
        HWND d = Open(t, framework.get(), &PlainDlgProc);
        ASSERT_NE(d, nullptr);
        for (const std::vector<Radio>& all : groups) {
            // The buttons a person reaches: shown, enabled, inside the dialog.
            std::vector<Radio> group;
            for (const Radio& r : all)
                if (platform::ControlSeen(d, GetDlgItem(d, r.id))) group.push_back(r);
            const int n = static_cast<int>(group.size());
            auto expectChecked = [&](int at, const char* how) {
                SCOPED_TRACE(how);
                EXPECT_EQ(GetDlgCtrlID(GetFocus()), group[static_cast<std::size_t>(at)].id);
                for (int k = 0; k < n; ++k)
                    EXPECT_EQ(IsDlgButtonChecked(d, group[static_cast<std::size_t>(k)].id), k == at ? BST_CHECKED : BST_UNCHECKED)
                        << "radio " << group[static_cast<std::size_t>(k)].id;
                if (framework) {
                    EXPECT_EQ(framework->GetItemValue(static_cast<std::int16_t>(all.front().id)),
                              group[static_cast<std::size_t>(at)].value);
                }
            };
            for (int i = 0; i < n; ++i) {
                const int next = (i + 1) % n, before = (i + n - 1) % n;
                SCOPED_TRACE("from radio " + std::to_string(group[static_cast<std::size_t>(i)].id));
                // Space on a button the program gave the focus to, another one checked.
                SetFocus(GetDlgItem(d, group[static_cast<std::size_t>(before)].id));
                Press(d, VK_SPACE);
                SetFocus(GetDlgItem(d, group[static_cast<std::size_t>(i)].id));
                Press(d, VK_SPACE);
                expectChecked(i, "Space");
                if (n < 2) continue;
                Press(d, VK_DOWN);
                expectChecked(next, "Down");
                Press(d, VK_UP);
                expectChecked(i, "Up");
                Press(d, VK_RIGHT);
                expectChecked(next, "Right");
                Press(d, VK_LEFT);
                expectChecked(i, "Left");
            }
            ++walked;
        }
        if (framework) framework->Close(0);
        else DestroyWindow(d);
        Pump(d);
    }
    // The game options' difficulty, the leader control's two sides, the preferences' trees, the
    // chat's recipients and the directory entry's options at least.
    EXPECT_GE(walked, 6);
}

} // namespace
