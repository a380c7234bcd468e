// The running commentary travels in the saved game: its last twenty lines come back in the window
// of the reopened battle, and a save made before the commentary was kept still opens, with none.
#include "tests/app/battle_app_fixture.h"

#include "game/app/dialogs/commentary_dlg.h"
#include "game/app/saved_game_check.h"
#include "platform/menu.h"
#include "platform/richedit.h"
#include "ui/menu.h"
#include "ui/viewport.h"

namespace {

using namespace apptest;

std::string ShownCommentary(VhApp& app) {
    CommentaryDlg* dlg = app.GetCommentary();
    if (!dlg || !dlg->GetRichEdit()) return "(no commentary window)";
    std::string s;
    for (const auto& r : platform::RichEditRuns(dlg->GetRichEdit())) s += r.text;
    return s;
}

class SavedCommentaryTest : public BattleOnTheMapTest {
protected:
    void Say(const std::string& text) {
        Container<std::string> payload(text);
        delete sender.SendNamed("AddCommentary", &payload);
    }
    void Reopen(const std::string& name) {
        sender.DetachFromBus();
        DropApp();
        MakeApp();
        Listen();
        platform::ClearShownMessageBoxes();
        ASSERT_TRUE(app->OpenSavedGame(SavedGame(name), ""));
        app->DrainTasks();
        ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    // The application's run step attaches the commentary window to the bus; the fixture has none.
    void Listen() {
        if (!app->GetCommentary()->GetBus()) app->GetCommentary()->AttachToBus(app.get());
        sender.AttachToBus(app.get());
    }
    void TearDown() override {
        if (sender.GetBus()) sender.DetachFromBus();
        BattleOnTheMapTest::TearDown();
    }
    Component sender{"Sender"};
};

TEST_F(SavedCommentaryTest, TheLastTwentyLinesAreShownInTheReopenedBattle) {
    Listen();
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    for (int i = 1; i <= 25; ++i) Say("\\BReport\\b " + std::to_string(i));
    app->SetSavePath(SavedGame("talk.Vh"));
    app->SetSaveName("Talk");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();

    Reopen("talk.Vh");
    std::string expected;
    for (int i = 6; i <= 25; ++i) expected += "Report " + std::to_string(i) + "  \r\n";
    // The restored text is one string of its own: the window ends it as it ends any.
    expected.insert(expected.size() - 2, "  ");
    const std::string shown = ShownCommentary(*app);
    // Lines the reopened battle says itself come after the restored ones.
    EXPECT_EQ(shown.substr(0, expected.size()), expected);
    EXPECT_EQ(shown.find("Report 5  "), std::string::npos);
    EXPECT_EQ(app->GetCommentary()->GetRestoredText(), nullptr) << "handed to the window once";
}

// A save whose battle part does not fit the battle (a unit in a group the battle lacks) is refused
// after its scenario was built; its lines must not turn up in the next battle's window.
TEST_F(SavedCommentaryTest, ARefusedSaveLeavesNoLinesForTheNextBattle) {
    Listen();
    StartCustomBattle();
    Say("Said in the refused game");
    app->SetSavePath(SavedGame("refused.Vh"));
    app->SetSaveName("Refused");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    std::vector<std::uint8_t> b = ReadAll(data.File("refused.Vh"));
    saved_game_check::Layout layout;
    std::string error;
    ASSERT_TRUE(saved_game_check::CheckFile(b, app->SavedGameHash(), layout, error)) << error;
    b.at(layout.logical.start + 2) = 0xF0;
    b.at(layout.logical.start + 3) = 0x7F;
    {
        std::ofstream out(data.File("refused.Vh"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    ASSERT_TRUE(saved_game_check::CheckFile(b, app->SavedGameHash(), layout, error)) << "refused later, by the battle";

    sender.DetachFromBus();
    DropApp();
    MakeApp();
    Listen();
    for (int k = 0; k < 4; ++k) platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, 1); });
    app->OpenSavedGame(SavedGame("refused.Vh"), "");
    app->DrainTasks();
    platform::ClearDialogScripts();
    EXPECT_EQ(recorder->Count("InitializeScenario"), 0) << "the save was not refused";
    EXPECT_EQ(app->GetCommentary()->GetRestoredText(), nullptr);
}

// A save as the program wrote it before the commentary's block: the map windows are followed
// directly by the components' blocks, every start in the header and the tables 2 + n bytes lower.
TEST_F(SavedCommentaryTest, ASaveWithoutTheBlockOpensWithNoRestoredCommentary) {
    Listen();
    StartCustomBattle();
    Say("Said before the save");
    app->SetSavePath(SavedGame("new.Vh"));
    app->SetSaveName("Older");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    std::vector<std::uint8_t> b = ReadAll(data.File("new.Vh"));
    saved_game_check::Layout layout;
    std::string error;
    ASSERT_TRUE(saved_game_check::CheckFile(b, app->SavedGameHash(), layout, error)) << error;
    ASSERT_NE(layout.commentary.start, 0u);
    const std::size_t cut = layout.commentary.end - layout.commentary.start;
    ASSERT_GT(cut, 2u);
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
    };
    const auto lower = [&](std::size_t at) {
        const std::uint32_t v = u32(at);
        if (v < layout.commentary.end) return;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>((v - cut) >> (8 * k));
    };
    for (std::uint32_t table : {u32(0), u32(4)})
        if (table)
            for (int k = 0; k < 2; ++k) lower(table + 4 * k);
    for (std::size_t slot = 0; slot < 20; slot += 4) lower(slot);
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(layout.commentary.start),
            b.begin() + static_cast<std::ptrdiff_t>(layout.commentary.end));
    {
        std::ofstream out(data.File("older.Vh"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    ASSERT_TRUE(saved_game_check::CheckFile(b, app->SavedGameHash(), layout, error)) << error;
    EXPECT_EQ(layout.commentary.start, 0u);

    Reopen("older.Vh");
    EXPECT_EQ(ShownCommentary(*app).find("Said before the save"), std::string::npos);
    EXPECT_EQ(app->GetCommentary()->GetRestoredText(), nullptr);
}

// A map window opened during the battle (Open Map) starts with the menu the player saw: "Show
// Commentary" usable and ticked while the commentary is up, Save usable; in the battle as it was
// started and in a saved battle opened again.
TEST_F(SavedCommentaryTest, AMapWindowOpenedLaterOffersTheCommentaryAsTheFirstDoes) {
    const auto state = [](VhMapWindow* w, UINT id) {
        Menu* menu = w ? w->GetMenu() : nullptr;
        return menu ? GetMenuState(reinterpret_cast<HMENU>(menu->GetNativeHandle()), id, MF_BYCOMMAND) : static_cast<UINT>(-1);
    };
    Listen();
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    app->SetSavePath(SavedGame("menu.Vh"));
    app->SetSaveName("Menu");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "started");
        if (reopened) Reopen("menu.Vh");
        VhMapWindow* first = FirstWindow(0);
        ASSERT_NE(first, nullptr);
        const UINT shown = state(first, CommentaryDlg::kShowCommentaryItem);
        ASSERT_NE(shown, static_cast<UINT>(-1));
        ASSERT_EQ(shown & (MF_GRAYED | MF_DISABLED), 0u) << "the first window offers the commentary";
        // Open Map.
        app->PostNamedEvent("MapOpen");
        app->DrainTasks();
        const List<Viewport*>& ports = app->GetPhysicalLayer(0)->Viewports();
        ASSERT_EQ(ports.Count(), 2);
        auto* second = dynamic_cast<VhMapWindow*>(ports.Tail()->value->GetWindow());
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second, first);
        const UINT later = state(second, CommentaryDlg::kShowCommentaryItem);
        EXPECT_EQ(later & (MF_GRAYED | MF_DISABLED), 0u) << "Show Commentary is grey in the new window";
        EXPECT_EQ(later & MF_CHECKED, shown & MF_CHECKED);
        for (UINT id : {226u, 227u, 209u, 224u})
            EXPECT_EQ((state(second, id) & (MF_GRAYED | MF_DISABLED)) != 0, (state(first, id) & (MF_GRAYED | MF_DISABLED)) != 0)
                << id;
    }
}

} // namespace
