// The objectives dialog: its list, caption and place; what it asks of the map for one objective,
// for "All Objectives" and on leaving; the points panel by holder; a battle without objectives.
#include "game/app/dialogs/more_dialog_services.h"
#include "game/app/dialogs/objectives_dlg.h"
#include "game/logic/referee/builtin_objectives.h"
#include "tests/more_dialogs/more_fixture.h"
#include "ui/bitmap.h"

namespace {

using namespace moretest;
using Seen = MapStandIn::Seen;

// Tests the dialog mainly through its exchange with the map: a row is selected, the queue drained,
// and the recorded messages compared in order. Dialogs built directly join the app's bus before
// they run, since that is where the map listens. Expected hexes are read from the built-in
// objectives, so the tests fix which hexes are sent and in what order without repeating the
// numbers. Further tests cover the panel's text and pixels, and the result that the services
// return.
class Objectives : public MoreDialogTest {
protected:
    static std::vector<short> Hexes(int scenario, int index) {
        std::vector<short> out;
        for (const Item<short>* i = BuiltInObjective(scenario, index).hexes.Head(); i; i = i->next) out.push_back(i->value);
        return out;
    }
    // Joins the hexes in objective order without removing repeats, so a hex shared by two
    // objectives is expected twice in the message.
    static std::vector<short> AllHexes(int scenario) {
        std::vector<short> out;
        for (int i = 0; i < BuiltInObjectiveCount(scenario); ++i)
            for (short h : Hexes(scenario, i)) out.push_back(h);
        return out;
    }
    // An empty list checks that nothing was sent. The record is cleared at the end, so each call
    // covers only what happened since the last. A wrong count leaves this helper early: the record
    // then stays, and the calling test still goes on.
    void Expect(const std::vector<Seen>& want) {
        ASSERT_EQ(map.seen.size(), want.size()) << testing::PrintToString(map.Names());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(map.seen[i].name, want[i].name) << i;
            EXPECT_EQ(map.seen[i].hexes, want[i].hexes) << i << " " << want[i].name;
        }
        map.seen.clear();
    }
};

TEST_F(Objectives, ListsTheBattlesObjectivesAtTheTopLeftWithoutCancel) {
    RECT before{};
    ObjectivesDlg dlg(2);
    dlg.AttachToBus(app.get());
    dlg.Execute("EnumDialog", Dialog::kModeless);
    HWND h = dlg.GetHandle();
    const std::vector<std::string> texts = ListTexts(h, ObjectivesDlg::kList);
    EXPECT_EQ(texts, (std::vector<std::string>{"Fleetwood Hill Crest", "Brandy Station", "All Objectives"}));
    char caption[64] = {};
    GetWindowTextA(h, caption, sizeof caption);
    EXPECT_STREQ(caption, "Battle Objectives");
    // Cancel is hidden but its command still works, which EscapeStillRestoresTheMap relies on.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, IDCANCEL)));
    GetWindowRect(h, &before);
    EXPECT_EQ(before.left, 10);
    EXPECT_EQ(before.top, 10);
    // The holder is -1 before anything is selected, and -1 is also the answer shown as "Disputed".
    // The holder alone therefore does not tell whether the panel has text.
    EXPECT_EQ(dlg.GetHolder(), -1);
    EXPECT_EQ(dlg.GetCurrentObjective(), -1);
    EXPECT_TRUE(dlg.PanelLines().empty());
    dlg.Close(0);
}

TEST_F(Objectives, OneObjectiveThenAllThenOk) {
    // Has to be set before the selection, because the dialog asks for the holder while handling
    // it. Objective 0 is held by 1, shown as "Confederate".
    map.holders[0] = 1;
    ObjectivesDlg dlg(2);
    dlg.AttachToBus(app.get());
    dlg.Execute("EnumDialog", Dialog::kModeless);
    HWND h = dlg.GetHandle();
    SelectListEntry(h, ObjectivesDlg::kList, 0);
    Drain();
    // The view is centred on the objective's first hex only. The list to unhighlight is empty
    // because nothing was highlighted yet, but the message is still sent, ahead of the new
    // highlight.
    Expect({{"ZoomInAfterRout", {}},
            {"Center On Region", {Hexes(2, 0).front()}},
            {"DEHIGHLIGHT_REGION", {}},
            {"HIGHLIGHT_REGION", Hexes(2, 0)}});
    EXPECT_EQ(dlg.GetCurrentObjective(), 0);
    EXPECT_EQ(dlg.GetPoints(), BuiltInObjective(2, 0).points);
    EXPECT_EQ(dlg.PanelLines(), (std::vector<std::string>{"Victory Points:", "25", "", "Last Held By:", "Confederate"}));

    // The same entry again asks nothing.
    SelectListEntry(h, ObjectivesDlg::kList, 0);
    Drain();
    Expect({});

    // Battle 2 has objectives 0 and 1, so row 2 is the "All Objectives" entry behind them. This
    // time the message that removes the highlight carries the hexes of objective 0, left from the
    // earlier selection.
    SelectListEntry(h, ObjectivesDlg::kList, 2);
    Drain();
    Expect({{"ZoomOutForRout", {}}, {"DEHIGHLIGHT_REGION", Hexes(2, 0)}, {"HIGHLIGHT_REGION", AllHexes(2)}});
    EXPECT_EQ(dlg.GetCurrentObjective(), -1);
    EXPECT_EQ(dlg.GetHolder(), ObjectivesDlg::kNoSingleHolder);
    EXPECT_TRUE(dlg.PanelLines().empty());

    platform::ClickDlgItem(h, IDOK);
    Drain();
    EXPECT_EQ(dlg.GetResult(), 1);
    // Leaving removes whatever is highlighted at that time, here the hexes of both objectives, and
    // then zooms back in.
    Expect({{"DEHIGHLIGHT_REGION", AllHexes(2)}, {"ZoomInAfterRout", {}}});
}

TEST_F(Objectives, PanelNamesTheHolder) {
    struct Case {
        bool answered;
        long holder;
        const char* shown;  // null: handled as "All Objectives"
    } cases[] = {{true, 0, "Union"}, {true, 1, "Confederate"}, {true, -1, "Disputed"}, {true, 2, nullptr}, {false, 0, nullptr}};
    for (const Case& c : cases) {
        map.holders.clear();
        map.seen.clear();
        // The key is 1 because row 1 is selected below. Without an entry the map gives no answer
        // at all.
        if (c.answered) map.holders[1] = c.holder;
        ObjectivesDlg dlg(0);
        dlg.AttachToBus(app.get());
    dlg.Execute("EnumDialog", Dialog::kModeless);
        SelectListEntry(dlg.GetHandle(), ObjectivesDlg::kList, 1);
        Drain();
        if (c.shown) {
            ASSERT_EQ(dlg.PanelLines().size(), 5u);
            EXPECT_EQ(dlg.PanelLines()[4], c.shown);
            EXPECT_EQ(dlg.GetCurrentObjective(), 1);
        } else {
            EXPECT_TRUE(dlg.PanelLines().empty());
            EXPECT_EQ(dlg.GetCurrentObjective(), -1);
            ASSERT_FALSE(map.seen.empty());
            // The first message is already the zoom out, so the dialog does not centre on the
            // objective before falling back to all of them. The last one carries every hex of
            // battle 0.
            EXPECT_EQ(map.seen.front().name, "ZoomOutForRout");
            EXPECT_EQ(map.seen.back().hexes, AllHexes(0));
        }
        dlg.Close(0);
        Drain();
    }
}

// The panel's lines are written with the tops of their letters at their rows (80, then one line
// height, the height of "A", lower each), as text is written from the top of its line: the pen,
// on the baseline, stands one ascent lower, not an ascent less the descent.
TEST_F(Objectives, PanelLinesStandWithTheirTopsAtTheirRows) {
    map.holders[0] = 0;
    ObjectivesDlg dlg(2);
    dlg.AttachToBus(app.get());
    dlg.Execute("EnumDialog", Dialog::kModeless);
    SelectListEntry(dlg.GetHandle(), ObjectivesDlg::kList, 0);
    Drain();
    const std::vector<std::string> lines = dlg.PanelLines();
    ASSERT_EQ(lines.size(), 5u);
    const int step = datagen::kGlyphAscent + datagen::kGlyphDescent;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The blank third line has no ink to look for, but it still takes up a row: "Last Held
        // By:" has index 3 and stands three steps below the first line.
        if (lines[i].empty()) continue;
        const int top = ObjectivesDlg::kPanelY + step * static_cast<int>(i);
        // The first letter's column: ink from the line's top down a capital's height, none just
        // above it.
        EXPECT_EQ(uitest::PixelAt(dlg, ObjectivesDlg::kPanelX, top), uitest::kInk) << lines[i];
        EXPECT_EQ(uitest::PixelAt(dlg, ObjectivesDlg::kPanelX, top + datagen::kGlyphAscent - 1), uitest::kInk) << lines[i];
        EXPECT_NE(uitest::PixelAt(dlg, ObjectivesDlg::kPanelX, top - 1), uitest::kInk) << lines[i];
    }
    dlg.Close(0);
    Drain();
}

TEST_F(Objectives, BattleWithoutObjectivesClosesAtOnce) {
    for (int scenario : {9, 10}) {
        // The function passed in supplies the battle's number. No script is queued, so the call
        // must return 0 by itself.
        MoreDialogServices services(app.get(), [scenario] { return scenario; });
        EXPECT_EQ(services.RunObjectivesDialog(), 0) << scenario;
    }
    EXPECT_EQ(platform::AbandonedDialogCount(), 0u);
}

TEST_F(Objectives, ServicesRunTheCurrentBattlesList) {
    MoreDialogServices services(app.get(), [] { return 4; });
    std::size_t entries = 0;
    platform::QueueDialogScript([&](HWND d) {
        entries = ListTexts(d, ObjectivesDlg::kList).size();
        platform::ClickDlgItem(d, IDOK);
    });
    EXPECT_EQ(services.RunObjectivesDialog(), 1);
    // Seven rows are six objectives and the "All Objectives" entry.
    EXPECT_EQ(entries, 7u);
}

// Escape reaches the hidden Cancel; the map gets its highlight taken away and its zoom back.
TEST_F(Objectives, EscapeStillRestoresTheMap) {
    map.holders[0] = 0;
    ObjectivesDlg dlg(2);
    dlg.AttachToBus(app.get());
    dlg.Execute("EnumDialog", Dialog::kModeless);
    SelectListEntry(dlg.GetHandle(), ObjectivesDlg::kList, 0);
    Drain();
    // Drops the messages caused by the selection, so the check at the end sees only those sent on
    // leaving.
    map.seen.clear();
    SendMessageA(dlg.GetHandle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    Drain();
    // The result is 0 where OK gives 1, yet the map gets the same two kinds of message in the same
    // order.
    EXPECT_EQ(dlg.GetResult(), 0);
    Expect({{"DEHIGHLIGHT_REGION", Hexes(2, 0)}, {"ZoomInAfterRout", {}}});
}

} // namespace
