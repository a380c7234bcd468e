// The combat results dialogs: the overall list opened by the layer's "OverallCombatResults",
// its highlights and centring, its stored position, the details of one combat, and how it ends
// ("DoneViewingCombatResults" after Close, nothing after "CloseGame").
#include "game/app/dialogs/combat_results_dlg.h"
#include "game/app/dialogs/dialog_support.h"
#include "tests/app_dialogs/in_game_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ingametest;

// Builds the record of one combat. Lists 0 and 1 take the attackers' and the defenders' hexes; of
// the ten lists after them the even ones belong to the attackers and the odd ones to the
// defenders. Hex counts need not match name counts, as the two are filled by separate loops.
SingleCombatResult Combat(std::vector<std::string> attackers, std::vector<short> attackerHexes,
                          std::vector<std::string> defenders, std::vector<short> defenderHexes) {
    SingleCombatResult r;
    for (const auto& n : attackers) r.firstNames.AddTail(n);
    for (const auto& n : defenders) r.secondNames.AddTail(n);
    for (short h : attackerHexes) r.numbers[0].AddTail(h);
    for (short h : defenderHexes) r.numbers[1].AddTail(h);
    // Every unit gets its list's own number as its value, so a drawn figure tells which list it
    // came from. An attacker reads 2, 4, 6, 8 and 10, a defender 3, 5, 7, 9 and 11; with two
    // defenders, list 3 holds 3 twice.
    for (int side = 0; side < 2; ++side)
        for (std::size_t k = 0; k < (side ? defenders.size() : attackers.size()); ++k)
            for (int list = 2; list < 12; list += 2) r.numbers[list + side].AddTail(static_cast<short>(list + side));
    return r;
}

// Puts the in-game dialogs on the layer's bus with two battles waiting: hexes 101, 102 against
// 203, and 305 against 406, 407. The hexes differ throughout, so a heard highlight or centring
// names its battle, and the tests below expect these very numbers.
class CombatResults : public InGameTest {
protected:
    void SetUp() override {
        InGameTest::SetUp();
        // The dialogs are built on the layer's pointer, so the base fixture must have made the
        // layer first.
        dialogs = std::make_unique<InGameDialogs>(layer.get());
        dialogs->AttachToBus(layer.get());
        layer->GetCombatResults().AddTail(Combat({"1st Ohio", "2nd Ohio"}, {101, 102}, {"3rd Bexar"}, {203}));
        layer->GetCombatResults().AddTail(Combat({"4th Ohio"}, {305}, {"5th Bexar", "6th Bexar"}, {406, 407}));
    }
    void TearDown() override {
        // Pending messages and deletion timers run out while the dialogs still exist; the dialogs
        // then go before the base fixture is torn down, the reverse of SetUp.
        Settle();
        dialogs.reset();
        InGameTest::TearDown();
    }
    // Opens the overall dialog as the game does and lets it stand.
    void Open() {
        // A posted event only queues the opening, so the window is there to be found only after
        // the wait that follows.
        layer->PostNamedEvent("OverallCombatResults");
        Settle(100);
    }
    // Finds the list by the type of its dialog object, passing over entries whose window is
    // already destroyed. A null answer is how the tests see that the list is gone.
    HWND Overall() const {
        for (Item<HWND>* i = app->ModelessDialogs().Head(); i; i = i->next)
            if (IsWindow(i->value) && dynamic_cast<OverallCombatResultsDlg*>(DialogOf(i->value))) return i->value;
        return nullptr;
    }
    // Returns the hexes of the nth message of that name, counted from 0. The count goes down only
    // on a matching name, because the comparison comes first: with nth 1 the first match is
    // skipped and the second returned. Too few matches give an empty vector, which no expected
    // region equals.
    std::vector<short> HexesOf(const std::string& name, int nth = 0) const {
        for (const Heard& h : recorder.heard)
            if (h.name == name && nth-- == 0) return h.hexes;
        return {};
    }
    std::unique_ptr<InGameDialogs> dialogs;
};

// The first battle is attackers 101, 102 and defender 203, so the region lists the attackers'
// hexes first and its last hex is 203. List entries count from 0 but their texts from 1: entry 1
// reads "Battle #2".
TEST_F(CombatResults, OpeningListsTheBattlesHighlightsTheFirstAndCentresOnItsLastHex) {
    Open();
    HWND d = Overall();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(SendDlgItemMessageA(d, 10, LB_GETCOUNT, 0, 0), 2);
    char text[32] = {};
    SendDlgItemMessageA(d, 10, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Battle #2");
    EXPECT_EQ(HexesOf("HIGHLIGHT_REGION"), (std::vector<short>{101, 102, 203}));
    EXPECT_EQ(recorder.Last("Center On Region")->value, 203);
    EXPECT_EQ(recorder.Count("DoneViewingCombatResults"), 0);
    platform::ClickDlgItem(d, 1);
    Settle();
}

// Here the list is reached through the end of combat instead of being asked for directly.
// "SynchronizeGame" has to stay unheard while the list is up and come only after its Close, by
// which time the layer's results are emptied as well.
TEST_F(CombatResults, TheLayersCombatDoneShowsTheListAndItsCloseFinishesTheLeader) {
    layer->SetShowOverallResults(1);
    layer->PostNamedEvent("CombatDone");
    Settle(100);
    ASSERT_NE(Overall(), nullptr);
    EXPECT_EQ(recorder.Count("SynchronizeGame"), 0) << "the game waits for the player";
    // What the check that a battle goes on reads: the person is asked while the list stands.
    EXPECT_EQ(OverallCombatResultsDlg::Standing(), 1);
    EXPECT_EQ(Dialog::WaitingForThePerson(), 1);
    platform::ClickDlgItem(Overall(), 1);
    Settle(1500);
    EXPECT_EQ(Overall(), nullptr);
    EXPECT_EQ(OverallCombatResultsDlg::Standing(), 0);
    EXPECT_EQ(Dialog::WaitingForThePerson(), 0);
    ASSERT_NE(recorder.Last("SynchronizeGame"), nullptr);
    EXPECT_EQ(recorder.Last("SynchronizeGame")->text, "viewing combat results");
    EXPECT_TRUE(layer->GetCombatResults().IsEmpty());
}

TEST_F(CombatResults, SelectingABattleMovesTheHighlightAndCentresOnItsFirstHex) {
    Open();
    HWND d = Overall();
    ASSERT_NE(d, nullptr);
    // LB_SETCURSEL does not notify the parent window, so the test sends LBN_SELCHANGE itself, as a
    // player's click would cause. The centre is now 305, the battle's first hex, whereas opening
    // centres on the last one.
    SendDlgItemMessageA(d, 10, LB_SETCURSEL, 1, 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(10, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 10)));
    Settle(100);
    EXPECT_EQ(HexesOf("DEHIGHLIGHT_REGION"), (std::vector<short>{101, 102, 203}));
    EXPECT_EQ(HexesOf("HIGHLIGHT_REGION", 1), (std::vector<short>{305, 406, 407}));
    EXPECT_EQ(recorder.Last("Center On Region")->value, 305);
    platform::ClickDlgItem(d, 1);
    Settle();
}

TEST_F(CombatResults, CloseRemovesTheHighlightAndLetsTheGameGoOn) {
    Open();
    ASSERT_NE(Overall(), nullptr);
    platform::ClickDlgItem(Overall(), 1);
    Settle();
    EXPECT_EQ(Overall(), nullptr);
    // Only these three names are kept, in the order heard, so other traffic on the bus does not
    // matter. The comparison checks the order and also that each was heard exactly once.
    std::vector<std::string> closing;
    for (const std::string& n : recorder.Names())
        if (n == "OCRDlgClosing" || n == "DEHIGHLIGHT_REGION" || n == "DoneViewingCombatResults") closing.push_back(n);
    EXPECT_EQ(closing, (std::vector<std::string>{"OCRDlgClosing", "DEHIGHLIGHT_REGION", "DoneViewingCombatResults"}));
    EXPECT_EQ(Dialog::PendingDeletions(), 0u);
}

TEST_F(CombatResults, EscapeClosesTheListAsCloseDoes) {
    Open();
    ASSERT_NE(Overall(), nullptr);
    // Command 2 is IDCANCEL, which the Windows dialog manager sends when Escape is pressed.
    SendMessageA(Overall(), WM_COMMAND, MAKEWPARAM(2, 0), 0);
    Settle();
    EXPECT_EQ(Overall(), nullptr);
    EXPECT_EQ(recorder.Count("DoneViewingCombatResults"), 1);
}

// The closing is still announced with "OCRDlgClosing", but "DoneViewingCombatResults" must stay
// out, since it is the message that lets play continue.
TEST_F(CombatResults, CloseGameEndsTheListWithoutLettingTheGameGoOn) {
    Open();
    ASSERT_NE(Overall(), nullptr);
    ASSERT_EQ(OverallCombatResultsDlg::Standing(), 1);
    recorder.PostNamedEvent("CloseGame");
    Settle();
    EXPECT_EQ(Overall(), nullptr);
    EXPECT_EQ(OverallCombatResultsDlg::Standing(), 0);
    EXPECT_EQ(recorder.Count("OCRDlgClosing"), 1);
    EXPECT_EQ(recorder.Count("DoneViewingCombatResults"), 0);
}

TEST_F(CombatResults, AGameClosedJustAfterTheListClosedDoesNotCloseItAgain) {
    Open();
    ASSERT_NE(Overall(), nullptr);
    // The list stays on the bus until its deletion timer: a close then must change nothing.
    SendMessageA(Overall(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
    // Sent at once, with no Settle after the close, so that the closed list is still waiting for
    // its deletion. The caller owns the answer and deletes it.
    delete recorder.SendNamedEvent("CloseGame");
    Settle();
    EXPECT_EQ(recorder.Count("OCRDlgClosing"), 1);
    EXPECT_EQ(recorder.Count("DoneViewingCombatResults"), 1);
}

// A list stands only until it closes, though the closed list is deleted only later, when its
// deletion timer comes: the check that a battle goes on must not take the person as asked once
// the list is closed, whichever way it closed.
TEST_F(CombatResults, AClosedListNoLongerStandsBeforeItsDeletion) {
    struct Case {
        const char* what;
        std::function<void(HWND)> close;
    } cases[] = {
        {"its Close", [](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0); }},
        {"the game's close", [this](HWND) { delete recorder.SendNamedEvent("CloseGame"); }},
    };
    // Both cases share one fixture. The Settle at the end of a round carries out the deletion, so
    // the next round again starts with no list standing and can expect exactly one pending
    // deletion.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        HWND d = Overall();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(OverallCombatResultsDlg::Standing(), 1);
        c.close(d);
        ASSERT_EQ(Dialog::PendingDeletions(), 1u) << "the list was deleted at once: the case shows nothing";
        EXPECT_EQ(OverallCombatResultsDlg::Standing(), 0);
        Settle();
        EXPECT_EQ(Dialog::PendingDeletions(), 0u);
        EXPECT_EQ(OverallCombatResultsDlg::Standing(), 0);
    }
}

TEST_F(CombatResults, TheDetailsDrawEachUnitsHitsInTheirColumns) {
    // The first attacker's row: its hits (2, 4, 6 from the record) under the attackers' columns.
    const SingleCombatResult one = layer->GetCombatResults().Head()->value;
    CombatResultsDlg details(&one);
    std::vector<std::string> rows;
    // Execute is modal and returns only after the dialog closes, so the script is queued
    // beforehand; it samples the drawing while the window exists and then closes it. Each sample
    // is a narrow strip at height 104, just below the 100 at which LayoutSide starts the first
    // row. It shows that something is drawn there, not which figure.
    platform::QueueDialogScript([&](HWND d) {
        for (int x : {33, 170, 210, 243, 305, 430}) rows.push_back(uitest::RowOf(details, 104, uitest::kInk, x, x + 4));
        platform::ClickDlgItem(d, 1);
    });
    details.AttachToBus(layer.get());
    EXPECT_EQ(details.Execute("ShowCombatResults", Dialog::kModal), 1);
    ASSERT_EQ(rows.size(), 6u);
    for (const std::string& r : rows) EXPECT_NE(r.find('#'), std::string::npos) << "ink at the start of every column";
}

TEST_F(CombatResults, TheDetailsStandInTheLowerLeftCornerOfTheMapArea) {
    WindowsMainWindow* frame = MakeFrame();
    ASSERT_NE(frame->GetClient(), nullptr);
    const SingleCombatResult one = layer->GetCombatResults().Head()->value;
    CombatResultsDlg details(&one);
    RECT mine{}, area{};
    // The dialog's rectangle has to be taken inside the script, as the window is gone once Execute
    // returns. GetWindowRect gives screen coordinates for both windows, so the edges compare
    // directly.
    platform::QueueDialogScript([&](HWND d) {
        GetWindowRect(d, &mine);
        platform::ClickDlgItem(d, 1);
    });
    EXPECT_EQ(details.Execute("ShowCombatResults", Dialog::kModal), 1);
    GetWindowRect(frame->GetClient(), &area);
    EXPECT_EQ(mine.left, area.left);
    EXPECT_EQ(mine.bottom, area.bottom);
    DeleteFrame(frame);
}

// The details stand modal over the list: a click on the list's Close meanwhile goes nowhere (the
// list is disabled under them) and the list stays until it is closed after them. Closed under
// its details all the same (by the program), the list closes them first.
TEST_F(CombatResults, TheListWaitsForItsDetailsAndClosedUnderThemClosesThemFirst) {
    Open();
    HWND d = Overall();
    ASSERT_NE(d, nullptr);
    // The double click is posted, not sent: the details run modally, and a sent message would not
    // return until they had closed.
    const auto openDetails = [d] {
        SendDlgItemMessageA(d, 10, LB_SETCURSEL, 0, 0);
        PostMessage(d, WM_COMMAND, MAKEWPARAM(10, LBN_DBLCLK), reinterpret_cast<LPARAM>(GetDlgItem(d, 10)));
    };
    HWND details = nullptr;
    // Starts at -1, neither TRUE nor FALSE, so a script that never ran cannot pass for a disabled
    // list.
    BOOL listEnabled = -1;
    platform::QueueDialogScript([&](HWND shown) {
        details = shown;
        listEnabled = IsWindowEnabled(d);
        // The order matters: the list's Close is clicked while the details still stand over it,
        // and only then are the details closed.
        platform::ClickDlgItem(d, 1);
        platform::ClickDlgItem(shown, 1);
    });
    openDetails();
    Settle();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(listEnabled, FALSE);
    EXPECT_FALSE(IsWindow(details));
    EXPECT_EQ(Overall(), d) << "the click on the list under its details closed it";
    EXPECT_EQ(recorder.Count("DoneViewingCombatResults"), 0);

    details = nullptr;
    platform::QueueDialogScript([&](HWND shown) {
        details = shown;
        // Disabling a window blocks mouse and keyboard input but not posted messages, so this
        // command reaches the list where the click above did not. The script leaves the details
        // open; closing them is up to the list.
        PostMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, 1)));
    });
    openDetails();
    Settle();
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(IsWindow(details));
    EXPECT_EQ(Overall(), nullptr);
    EXPECT_EQ(recorder.Count("DoneViewingCombatResults"), 1);
}

TEST_F(CombatResults, FirstOpeningStoresTheLowerLeftPlacementAndALaterOneUsesTheStoredPlace) {
    Open();
    HWND d = Overall();
    ASSERT_NE(d, nullptr);
    RECT r{};
    GetWindowRect(d, &r);
    const Dim screen = ingame::ScreenSize();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, screen.height);
    // Both start at 99 so that the 0 expected for X must really have been read.
    std::uint32_t x = 99, y = 99;
    ASSERT_TRUE(ingame::ReadSetting("Placement\\OverallCombatResults", "X", x));
    ASSERT_TRUE(ingame::ReadSetting("Placement\\OverallCombatResults", "Y", y));
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(static_cast<LONG>(y), r.top);
    // Moved by the player: the place is kept as it changes.
    MoveWindow(d, 40, 30, r.right - r.left, r.bottom - r.top, TRUE);
    platform::ClickDlgItem(d, 1);
    Settle();
    Open();
    ASSERT_NE(Overall(), nullptr);
    GetWindowRect(Overall(), &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    platform::ClickDlgItem(Overall(), 1);
    Settle();
}

TEST_F(CombatResults, APlaceOffTheScreenInOneDirectionOnlyIsUsedUnchanged) {
    const Dim screen = ingame::ScreenSize();
    // Five pixels past the right edge, but with a height that is on the screen.
    ingame::StorePlacement("OverallCombatResults", screen.width + 5, 10);
    Open();
    ASSERT_NE(Overall(), nullptr);
    RECT r{};
    GetWindowRect(Overall(), &r);
    EXPECT_EQ(r.left, screen.width + 5);
    EXPECT_EQ(r.top, 10);
    platform::ClickDlgItem(Overall(), 1);
    Settle();
}

// ---- one combat's rows ----

int Width(const std::string& s) { return static_cast<int>(s.size()) * 10; }

// Lists 2, 4, 6, 8 and 10 hold the attackers' current hits, total hits, hits to rout and two
// marks. The first mark puts "* " before the name and the second "** " before that, so C, with
// both, reads "** * C". Rows step by the line height given: 100, 109, 118. A side without names
// gives no rows.
TEST(CombatRows, MarksPrefixTheLabelAndNegativeRoutIsShownAsZero) {
    SingleCombatResult r;
    r.firstNames.AddTail("A");
    r.firstNames.AddTail("B");
    r.firstNames.AddTail("C");
    for (short v : {101, 102, 103}) r.numbers[0].AddTail(v);
    const short current[] = {1, 2, 3}, total[] = {4, 5, 6}, rout[] = {2, -1, 0}, first[] = {0, 1, 1}, second[] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) {
        r.numbers[2].AddTail(current[k]);
        r.numbers[4].AddTail(total[k]);
        r.numbers[6].AddTail(rout[k]);
        r.numbers[8].AddTail(first[k]);
        r.numbers[10].AddTail(second[k]);
    }
    const auto rows = CombatResultsDlg::LayoutSide(r, 0, 9, Width);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "A");
    EXPECT_EQ(rows[1].label, "* B");
    EXPECT_EQ(rows[2].label, "** * C");
    EXPECT_EQ(rows[1].toRout, 0);
    EXPECT_EQ(rows[0].toRout, 2);
    EXPECT_EQ(rows[2].currentHits, 3);
    EXPECT_EQ(rows[2].totalHits, 6);
    EXPECT_EQ((std::vector<int>{rows[0].y, rows[1].y, rows[2].y}), (std::vector<int>{100, 109, 118}));
    EXPECT_TRUE(CombatResultsDlg::LayoutSide(r, 1, 9, Width).empty());
}

// "Brigade of the" is 14 characters, exactly 140 pixels, and stays; " North" moves down with its
// leading blank. The row then takes two lines of 9, so the next one starts at 118.
TEST(CombatRows, AWideNameWrapsAtBlanksAndPushesTheNextRowDown) {
    SingleCombatResult r;
    // 20 characters of 10 pixels: wider than 140.
    r.secondNames.AddTail("Brigade of the North");
    r.secondNames.AddTail("Next");
    const auto rows = CombatResultsDlg::LayoutSide(r, 1, 9, Width);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Brigade of the");
    EXPECT_EQ(rows[0].secondLine, " North");
    EXPECT_EQ(rows[1].y, 100 + 18);
    EXPECT_EQ(rows[1].currentHits, 0) << "missing numbers read as 0";
}

// One label to cut, with the two lines expected from it; the name becomes part of the test's name.
struct CutCase {
    const char* name;
    const char* label;
    const char* first;
    const char* second;
};

class CutLabels : public ::testing::TestWithParam<CutCase> {};

// CutLabel shortens the label in place and puts what it cut at blanks into the second string.
TEST_P(CutLabels, TheFirstLineNeverPassesTheWidth) {
    std::string label = GetParam().label, second;
    CombatResultsDlg::CutLabel(label, second, Width);
    EXPECT_EQ(label, GetParam().first);
    EXPECT_EQ(second, GetParam().second);
    EXPECT_LE(Width(label), CombatResultsDlg::kLabelWidth);
}

// At 10 pixels a character 14 fit. "aaaa bbbbbbbbb cc dd" loses " dd" (170 pixels left, still too
// wide) and then " cc", and both go to the second line in order. Where no blank is left the word
// is cut at 14 characters and its remaining letters appear on neither line; in the last case " rs"
// has moved down before that. GoogleTest needs the case names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, CutLabels,
    ::testing::Values(CutCase{"Fits", "Short one", "Short one", ""}, CutCase{"ExactlyTheWidth", "abcdefghijklmn", "abcdefghijklmn", ""},
                      CutCase{"TwoCuts", "aaaa bbbbbbbbb cc dd", "aaaa bbbbbbbbb", " cc dd"},
                      CutCase{"NoBlankLeft", "abcdefghijklmnopqrst", "abcdefghijklmn", ""},
                      CutCase{"LongFirstWord", "abcdefghijklmnopq rs", "abcdefghijklmn", " rs"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
