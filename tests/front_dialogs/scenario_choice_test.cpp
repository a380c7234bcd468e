// The scenario choice: the theatre map's hot spots and what a click draws, OK through the
// variant dialog, "More..." and Cancel; the variant list read from the variant files (the plain
// scenario, matching variants, damaged files reported as "Error"); the custom scenario list
// read from the heads of the scenario files; and the two readers on bytes.
#include "game/app/dialogs/custom_scenario_dlg.h"
#include "game/app/dialogs/scenario_dlg.h"
#include "game/app/dialogs/scenario_files.h"
#include "game/app/dialogs/variant_dlg.h"
#include "tests/front_dialogs/front_fixture.h"
#include "ui/bitmap.h"

namespace {

using namespace fronttest;
using uitest::PixelAt;

// Holds the tests that need the data directory and the app; the byte readers are tested further
// down without it. A modal Execute returns only when the dialog has ended, so its clicks are
// queued as a script beforehand. A modeless Execute returns at once, and the test then posts input
// and calls Drain before it looks at the result.
class Choice : public FrontDialogTest {
protected:
    // Gives a point well inside a hot spot, in the client pixels that PostClick takes. The halves
    // are integer divisions, so a box at x 10 that is 5 wide gives 12.
    static Point Centre(int index) {
        const Box b = ScenarioDlg::ScenarioBox(index);
        return Point(static_cast<std::int16_t>(b.x + b.width / 2), static_cast<std::int16_t>(b.y + b.height / 2));
    }
};

TEST_F(Choice, HotSpotsAreThoseOfThePaintedMap) {
    const auto& painted = datagen::ScenarioMapHotSpots();
    // The dialog's boxes and the generator's painted spots are two separate tables. If one moves
    // without the other, clicks no longer land on what the map shows, so they are compared index
    // by index.
    for (int i = 0; i < 10; ++i) {
        const Box b = ScenarioDlg::ScenarioBox(i);
        const datagen::HotSpot& s = painted[static_cast<std::size_t>(i)];
        EXPECT_EQ(b, Box(static_cast<std::int16_t>(s.x), static_cast<std::int16_t>(s.y), static_cast<std::int16_t>(s.width),
                         static_cast<std::int16_t>(s.height)))
            << i;
    }
    // The battles have indices 0 to 9. Index 10 is one past them and must give an empty box, and
    // below an empty description, rather than read beyond the tables.
    EXPECT_EQ(ScenarioDlg::ScenarioBox(10), Box(0, 0, 0, 0));
    ScenarioDlg dlg;
    EXPECT_EQ(dlg.GetSelection(), 2);
    // With a start position of 0, rfind can only match at the very beginning, so this checks how
    // the text starts and not merely that it contains the words.
    EXPECT_EQ(dlg.GetDescription(0).rfind("1st Bull Run, July 21, 1861.\n", 0), 0u);
    EXPECT_NE(dlg.GetDescription(9).find("reinforcements"), std::string::npos);
    EXPECT_TRUE(dlg.GetDescription(10).empty());
}

TEST_F(Choice, OkAtOnceTakesBrandyStationAndItsPlainScenario) {
    ScenarioDlg dlg;
    // One script is enough although OK goes through the variant choice: with no variant file in
    // the directory that second dialog ends by itself with the plain scenario.
    platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, IDOK); });
    EXPECT_EQ(dlg.Execute("Scenario", Dialog::kModal), 1);
    EXPECT_EQ(dlg.GetSelection(), 2);
    EXPECT_EQ(dlg.GetScenarioName(), "BRANDYS.SCN");
    EXPECT_EQ(dlg.IsCustom(), 0);
}

TEST_F(Choice, ClickFramesTheSpotAndShowsTheBattlesOverview) {
    ScenarioDlg dlg;
    ASSERT_EQ(dlg.Execute("Scenario", Dialog::kModeless), 0);
    Drain();
    const std::uint8_t white = uitest::Nearest(255, 255, 255);
    const Box old = ScenarioDlg::ScenarioBox(2);
    // The sample lies on the box's leftmost column, five rows down, where only the frame is white.
    // Battle 2 is framed before any click because it is the selection the dialog starts with.
    EXPECT_EQ(PixelAt(dlg, old.x, old.y + 5), white);
    const Point p = Centre(5);
    PostClick(dlg.GetHandle(), p.x, p.y);
    Drain();
    EXPECT_EQ(dlg.GetSelection(), 5);
    const Box now = ScenarioDlg::ScenarioBox(5);
    EXPECT_EQ(PixelAt(dlg, now.x, now.y + 5), white);
    EXPECT_EQ(PixelAt(dlg, now.x + now.width - 1, now.y + now.height - 1), white);
    // Moving the choice must also take the old frame away. The edge pixel is no longer white, and
    // the pixel three columns further in shows the spot's own colour, so the map there was left
    // intact.
    EXPECT_NE(PixelAt(dlg, old.x, old.y + 5), white);
    EXPECT_EQ(PixelAt(dlg, old.x + 3, old.y + 5), datagen::HotSpotColour(2));
    // The overview of Five Forks at (42, 212), its description beside it.
    EXPECT_EQ(PixelAt(dlg, 42, 212), datagen::OverviewColour(5));
    // The opposite corner is checked as well, so an overview drawn too small or clipped would fail
    // even though its first pixel is right.
    EXPECT_EQ(PixelAt(dlg, 42 + datagen::kOverviewWidth - 1, 212 + datagen::kOverviewHeight - 1), datagen::OverviewColour(5));
    bool ink = false;
    // The scan begins four pixels right of the overview and accepts a single pixel of ink, so it
    // proves that a description is there without depending on how its lines break.
    for (int y = 212; y < 212 + datagen::kOverviewHeight; ++y)
        for (int x = 42 + datagen::kOverviewWidth + 4; x < 400; ++x) ink = ink || PixelAt(dlg, x, y) == uitest::kInk;
    EXPECT_TRUE(ink);
    // The gap between Antietem and 2nd Bull Run keeps the choice and its frame.
    PostClick(dlg.GetHandle(), 75, 100);
    Drain();
    EXPECT_EQ(dlg.GetSelection(), 5);
    EXPECT_EQ(PixelAt(dlg, now.x, now.y + 5), white);
    dlg.Close(0);
}

TEST_F(Choice, DoubleClickSelectsAndRunsTheVariantChoiceAtOnce) {
    ScenarioDlg dlg;
    // The script never clicks OK. A result of 1 can therefore only come from the double-click,
    // which has to select battle 0 first and then go on to the variant choice.
    platform::QueueDialogScript([](HWND d) {
        const Point p = Centre(0);
        PostClick(d, p.x, p.y, true);
    });
    EXPECT_EQ(dlg.Execute("Scenario", Dialog::kModal), 1);
    EXPECT_EQ(dlg.GetSelection(), 0);
    EXPECT_EQ(dlg.GetScenarioName(), "FBULLRN.SCN");
}

TEST_F(Choice, MoreAndCancelLeaveWithZero) {
    // The cast makes both elements int, since a braced list in a range-for needs a single type.
    // Both buttons end the dialog with 0, so a caller can tell them apart only by IsCustom.
    for (int button : {static_cast<int>(ScenarioDlg::kMore), IDCANCEL}) {
        ScenarioDlg dlg;
        platform::QueueDialogScript([&](HWND d) { platform::ClickDlgItem(d, button); });
        EXPECT_EQ(dlg.Execute("Scenario", Dialog::kModal), 0) << button;
        EXPECT_EQ(dlg.IsCustom(), button == ScenarioDlg::kMore ? 1 : 0) << button;
        EXPECT_TRUE(dlg.GetScenarioName().empty());
    }
}

TEST_F(Choice, VariantListOffersThePlainScenarioAndTheVariantsOfItsIndex) {
    // The three files differ in what matters to the list: two carry index 2, one of them with a
    // lower-case name, and the third carries index 3 and must stay out.
    WriteVariant("BRANDYS2.VAR", 2, "BRANDYS2.SCN", "Cavalry alone", 0);
    WriteVariant("brandys3.var", 2, "BRANDYS3.SCN", "Late arrivals", 5);
    WriteVariant("GETTYSB2.VAR", 3, "GETTYSB2.SCN", "Night attack");
    std::vector<std::string> texts;
    ScenarioDlg dlg;
    // Scripts are used up in the order in which dialogs open. This one serves the scenario dialog,
    // and its OK opens the variant dialog, which takes the next one.
    platform::QueueDialogScript([](HWND d) { platform::ClickDlgItem(d, IDOK); });
    platform::QueueDialogScript([&](HWND v) {
        texts = ListTexts(v, VariantDlg::kList);
        SelectListEntry(v, VariantDlg::kList, 1);
        platform::ClickDlgItem(v, IDOK);
    });
    EXPECT_EQ(dlg.Execute("Scenario", Dialog::kModal), 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Historical", "Cavalry alone", "Late arrivals"}));
    EXPECT_EQ(dlg.GetScenarioName(), "BRANDYS2.SCN");
    // The details numbers run parallel to the rows: 3 for the plain scenario, then 0 and 5 from
    // the two files. A row added to one list without the other would give an entry the wrong
    // details.
    EXPECT_EQ(dlg.GetVariantDialog().GetDetailsNumbers(), (std::vector<std::uint32_t>{3, 0, 5}));
}

TEST_F(Choice, DetailsFollowTheChosenEntry) {
    // A details number of 0 means there is nothing to show, so row 1 disables the Details button
    // while OK stays usable. The file also keeps the dialog open, as without a variant it would
    // close at once.
    WriteVariant("A.VAR", 2, "A.SCN", "No details", 0);
    VariantDlg dlg(2);
    dlg.Execute("VariantDlg", Dialog::kModeless);
    HWND v = dlg.GetHandle();
    // LB_SETCURSEL does not notify the parent by itself, so the helper posts the notification too.
    // The buttons change only once Drain has delivered it.
    SelectListEntry(v, VariantDlg::kList, 1);
    Drain();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(v, VariantDlg::kDetails)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(v, IDOK)));
    SelectListEntry(v, VariantDlg::kList, 0);
    Drain();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(v, VariantDlg::kDetails)));
    // A double-click on an entry accepts it.
    SelectListEntry(v, VariantDlg::kList, 1, LBN_DBLCLK);
    Drain();
    EXPECT_EQ(dlg.IsRunning(), 0);
    EXPECT_EQ(dlg.GetResult(), 1);
    EXPECT_EQ(dlg.GetScenarioName(), "A.SCN");
}

TEST_F(Choice, GettysburgsPlainEntryNamesItsLine) {
    // The variant is here only to hold the dialog open long enough for its list to be read; the
    // entry under test is row 0.
    WriteVariant("G.VAR", 3, "G2.SCN", "Other");
    VariantDlg dlg(3);
    dlg.Execute("VariantDlg", Dialog::kModeless);
    EXPECT_EQ(ListTexts(dlg.GetHandle(), VariantDlg::kList), (std::vector<std::string>{"Historical - Emberline", "Other"}));
    dlg.Close(0);
}

TEST_F(Choice, CancelInTheVariantChoiceKeepsTheScenarioDialogOpen) {
    WriteVariant("W.VAR", 4, "W2.SCN", "Other");
    ScenarioDlg dlg;
    int variantRuns = 0;
    platform::QueueDialogScript([](HWND d) {
        const Point p = Centre(4);
        PostClick(d, p.x, p.y);
        platform::ClickDlgItem(d, IDOK);
    });
    HWND activeAfterClick = nullptr;
    // This and the 9 below are values the checks at the end do not accept, so a script that never
    // ran cannot pass for a dialog that ignored its input.
    std::int32_t selectionAfterClick = -1;
    std::uint16_t customAfterMore = 9;
    platform::QueueDialogScript([&](HWND v) {
        ++variantRuns;
        // While the variant choice is open the scenario dialog hands activation to it and
        // ignores clicks and commands.
        HWND scenario = GetParent(v);
        // Activation is tried in two ways: by a real call, and by a WM_ACTIVATE whose low word 2
        // is WA_CLICKACTIVE, as if the user had clicked the window. Either way the variant dialog
        // must end up active.
        SetActiveWindow(scenario);
        SendMessageA(scenario, WM_ACTIVATE, MAKEWPARAM(2, 0), 0);
        activeAfterClick = GetActiveWindow();
        const Point p = Centre(7);
        // Sent rather than posted, so the scenario dialog has handled the click by the time the
        // next line reads the selection. Had it been accepted, the selection would be 7 instead of
        // 4.
        SendMessageA(scenario, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
        selectionAfterClick = dlg.GetSelection();
        SendMessageA(scenario, WM_COMMAND, MAKEWPARAM(ScenarioDlg::kMore, 0), 0);
        customAfterMore = dlg.IsCustom();
        platform::ClickDlgItem(v, IDCANCEL);
        // Back in the scenario dialog: the same battle, then Cancel.
        PostMessage(GetParent(v), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    EXPECT_EQ(dlg.Execute("Scenario", Dialog::kModal), 0);
    // One run shows that the refused input did not open a second variant choice, and the abandoned
    // count shows that both dialogs were ended by their scripts.
    EXPECT_EQ(variantRuns, 1);
    EXPECT_EQ(platform::AbandonedDialogCount(), 0u);
    EXPECT_EQ(dlg.GetSelection(), 4);
    EXPECT_EQ(activeAfterClick, dlg.GetVariantDialog().GetHandle());
    EXPECT_EQ(selectionAfterClick, 4);
    EXPECT_EQ(customAfterMore, 0);
    EXPECT_TRUE(dlg.GetScenarioName().empty());
}

TEST_F(Choice, VariantChoiceClosesAtOnceWithoutVariants) {
    WriteVariant("OTHER.VAR", 7, "GAINESM2.SCN", "Elsewhere");  // skipped silently
    // Indices 6 and 9 have a plain scenario to fall back on and give 1. Index 10 has none, so with
    // no variant of its own it gives 0 and an empty name.
    struct Case {
        std::int32_t index;
        std::int16_t result;
        const char* name;
    } cases[] = {{6, 1, "CEDRCRK.SCN"}, {9, 1, "CEDRMNT.SCN"}, {10, 0, ""}};
    for (const Case& c : cases) {
        VariantDlg dlg(c.index);
        // No script is queued, so a dialog that stayed open would have nobody to end it; the
        // abandoned count below catches that case.
        EXPECT_EQ(dlg.Execute("VariantDlg", Dialog::kModal), c.result) << c.index;
        EXPECT_EQ(dlg.GetScenarioName(), c.name) << c.index;
        EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << c.index;
    }
}

TEST_F(Choice, CustomIndexListsOnlyItsVariants) {
    // For index 10 no "Historical" row is put in front, so the variant is row 0, and OK takes it
    // although the script selects nothing.
    WriteVariant("MINE.VAR", 10, "MINE.SCN", "My battle");
    VariantDlg dlg(10);
    platform::QueueDialogScript([](HWND v) { platform::ClickDlgItem(v, IDOK); });
    EXPECT_EQ(dlg.Execute("VariantDlg", Dialog::kModal), 1);
    EXPECT_EQ(dlg.GetScenarioName(), "MINE.SCN");
    EXPECT_EQ(dlg.GetNames(), (std::vector<std::string>{"MINE.SCN"}));
}

TEST_F(Choice, DamagedVariantFileEndsTheListWithErrorAndCannotBeChosen) {
    WriteVariant("A.VAR", 1, "ANTIETA2.SCN", "Early start");
    std::vector<std::uint8_t> cut = datagen::WriteVariant({1, "ANTIETA3.SCN", 1, "Cut short"});
    // The title is the last field, so losing three bytes leaves its stored length at 9 with only 6
    // characters behind it.
    cut.resize(cut.size() - 3);
    data.WriteBytes("B.VAR", cut);
    // This file is sound and has the right index, yet it must not be listed, because reading stops
    // at the damaged one. The test relies on the files being found in the order A, B, C.
    WriteVariant("C.VAR", 1, "ANTIETA4.SCN", "Never read");
    VariantDlg dlg(1);
    dlg.Execute("VariantDlg", Dialog::kModeless);
    HWND v = dlg.GetHandle();
    EXPECT_EQ(ListTexts(v, VariantDlg::kList), (std::vector<std::string>{"Historical", "Early start", "Error"}));
    // OK on the error entry is refused; the entries before it stay choosable.
    SelectListEntry(v, VariantDlg::kList, 2);
    Drain();
    platform::ClickDlgItem(v, IDOK);
    Drain();
    EXPECT_EQ(dlg.IsRunning(), 1);
    EXPECT_TRUE(dlg.GetScenarioName().empty());
    // The refusal must not leave the dialog stuck: choosing a sound row afterwards makes OK work
    // again.
    SelectListEntry(v, VariantDlg::kList, 1);
    Drain();
    platform::ClickDlgItem(v, IDOK);
    Drain();
    EXPECT_EQ(dlg.IsRunning(), 0);
    EXPECT_EQ(dlg.GetScenarioName(), "ANTIETA2.SCN");
}

TEST(VariantRecord, ReadFieldByFieldAndRefusedWhenDamaged) {
    const std::vector<std::uint8_t> whole = datagen::WriteVariant({4, "WILDERN2.SCN", 9, "Fires in the woods"});
    frontend::VariantRecord r;
    ASSERT_EQ(frontend::ReadVariantRecord(whole, 4, r), frontend::ReadResult::kRead);
    EXPECT_EQ(r.scenarioFile, "WILDERN2.SCN");
    EXPECT_EQ(r.detailsNumber, 9u);
    EXPECT_EQ(r.title, "Fires in the woods");
    EXPECT_EQ(frontend::ReadVariantRecord(whole, 5, r), frontend::ReadResult::kOtherScenario);
    // Cuts the record at each possible length from 0 to one byte short, so a cut inside a number,
    // a length or a text is reported as damage and never as a partly filled record.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(frontend::ReadVariantRecord(cut, 4, r), frontend::ReadResult::kDamaged) << n;
    }
    // A name longer than the game's 255 bytes.
    datagen::ByteWriter w;
    // The bytes are complete and agree with their lengths, so nothing but the limit on the name
    // can cause the refusal: 300 is more than 255.
    w.U32(4);
    w.U16(300);
    w.Bytes(std::vector<std::uint8_t>(300, 'A'));
    w.U32(1);
    w.U16(1);
    w.U8('T');
    EXPECT_EQ(frontend::ReadVariantRecord(w.Data(), 4, r), frontend::ReadResult::kDamaged);
}

TEST(ScenarioHead, OnlyScenarioFilesAndTheDescriptionCut) {
    const std::string longText(1500, 'd');
    std::vector<std::uint8_t> cut = FrontDialogTest::ScenarioHeadBytesFor("Title", "S", "d");
    // The fixed part takes 4 + 4 + 16 = 24 bytes and the title's length one more, so 27 bytes
    // leave "Ti" of a title that claims five letters.
    cut.resize(27);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool listed;
        std::size_t descriptionLength;
    } cases[] = {
        {"a scenario", FrontDialogTest::ScenarioHeadBytesFor("T", "S", "desc"), true, 4},
        {"a long description", FrontDialogTest::ScenarioHeadBytesFor("T", "S", longText), true, 1023},
        {"another first value", FrontDialogTest::ScenarioHeadBytesFor("T", "S", "d", 1, 4), false, 0},
        {"another second value", FrontDialogTest::ScenarioHeadBytesFor("T", "S", "d", 0, 5), false, 0},
        {"cut in the title", cut, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        const auto head = frontend::ReadScenarioHead(c.bytes);
        EXPECT_EQ(head.has_value(), c.listed) << c.what;
        // The length is compared only for files that are accepted; the 0 in the refused cases is
        // just a filler.
        if (head) {
            EXPECT_EQ(head->description.size(), c.descriptionLength) << c.what;
        }
    }
}

// The map name follows the whole description, however long: the head's cut must not be taken
// for the description's end.
TEST(ScenarioMapName, ReadAfterTheWholeDescriptionAndRefusedWhenDamaged) {
    // Builds a whole file with a chosen tail directly after the description. The helper's eight
    // filler bytes have to go first, or they would be read as the map name.
    const auto file = [](const std::string& description, std::vector<std::uint8_t> tail) {
        std::vector<std::uint8_t> bytes = FrontDialogTest::ScenarioHeadBytesFor("T", "S", description);
        bytes.resize(bytes.size() - 8);  // the helper's body bytes
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // A length byte, the name and one byte more, so that the name is not also the end of the file.
    const auto named = [](const std::string& name) {
        datagen::ByteWriter w;
        w.U8(static_cast<std::uint8_t>(name.size()));
        w.Bytes(std::vector<std::uint8_t>(name.begin(), name.end()));
        w.U8(1);  // the next field of the file
        return w.Data();
    };
    // 31 characters are the most a map name may have; the case with one "M" added, 32, is refused.
    const std::string longest(31, 'M');
    std::vector<std::uint8_t> cutDescription = file(std::string(40, 'd'), named("CEDRCRK.MAP"));
    // The file is 85 bytes long: 32 before the description, 40 of description and 13 of map name
    // and next field. Taking off 25 removes the tail and 12 description bytes, leaving 28 of the
    // 40 announced.
    cutDescription.resize(cutDescription.size() - 25);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> map;
    } cases[] = {
        {"a scenario", file("desc", named("CEDRCRK.MAP")), "CEDRCRK.MAP"},
        {"after a description past the head's cut", file(std::string(1500, 'd'), named("GETTYSB.MAP")), "GETTYSB.MAP"},
        {"the longest name", file("d", named(longest)), longest},
        {"a name too long", file("d", named(longest + "M")), std::nullopt},
        {"an empty name", file("d", named("")), std::nullopt},
        {"cut in the name", file("d", {11, 'C', 'E', 'D'}), std::nullopt},
        {"cut in the description", cutDescription, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(frontend::ReadScenarioMapName(c.bytes), c.map) << c.what;
}

TEST_F(Choice, CustomListShowsEveryScenarioFileWithItsHead) {
    data.WriteBytes("ALPHA.SCN", ScenarioHeadBytes("Alpha Ridge", "An invented fight", "Two brigades and a hill."));
    data.WriteBytes("beta.scn", ScenarioHeadBytes("Beta Ford", "A crossing", std::string(1100, 'x')));
    // Two files that must be passed over without an error row, unlike a damaged variant: this one
    // has a wrong first value, and the next ends inside its first number.
    data.WriteBytes("GAMMA.SCN", ScenarioHeadBytes("Not a scenario", "", "", 7, 4));
    data.WriteBytes("DELTA.SCN", {0, 0, 0});
    CustomScenarioDlg dlg;
    dlg.Execute("CustomSceneDlg", Dialog::kModeless);
    HWND h = dlg.GetHandle();
    EXPECT_EQ(ListTexts(h, CustomScenarioDlg::kList), (std::vector<std::string>{"Alpha Ridge", "Beta Ford"}));
    // The first row is chosen as the dialog opens, before any click, so OK is enabled from the
    // start. The index 10 is the one the variant dialog takes for scenarios outside the ten
    // battles.
    EXPECT_EQ(dlg.GetScenarioName(), "ALPHA.SCN");
    EXPECT_EQ(dlg.GetScenarioIndex(), 10);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, IDOK)));
    EXPECT_EQ(dlg.GetDescriptions()[1].size(), 1023u);
    // The first entry's texts stand below the list.
    bool ink = false;
    const int h0 = 200;
    // The scan is also bounded by the dialog's own size, so no pixel outside it is asked for.
    for (int y = h0; y < h0 + 40 && y < dlg.GetHeight(); ++y)
        for (int x = 45; x < 419 && x < dlg.GetWidth(); ++x) ink = ink || PixelAt(dlg, x, y) == uitest::kInk;
    EXPECT_TRUE(ink);
    SelectListEntry(h, CustomScenarioDlg::kList, 1);
    Drain();
    EXPECT_EQ(dlg.GetScenarioName(), "beta.scn");
    EXPECT_EQ(dlg.GetSelection(), 1);
    platform::ClickDlgItem(h, IDOK);
    Drain();
    EXPECT_EQ(dlg.GetResult(), 1);
    EXPECT_EQ(dlg.GetScenarioName(), "beta.scn");
}

// The list sorts its rows by title, whatever order the files are found in: each row must still
// show and choose its own file, and the three texts stand one below the other.
TEST_F(Choice, CustomListRowShowsAndChoosesItsOwnFile) {
    // File names and titles are in opposite order on purpose: ALPHA.SCN sorts last by title. A
    // dialog that used the row number as the file number would choose the wrong file here.
    data.WriteBytes("ALPHA.SCN", ScenarioHeadBytes("Zulu Pass", "Late", "Held."));
    data.WriteBytes("BETA.SCN", ScenarioHeadBytes("Able Hill", "Early", "Taken."));
    CustomScenarioDlg dlg;
    dlg.Execute("CustomSceneDlg", Dialog::kModeless);
    HWND h = dlg.GetHandle();
    ASSERT_EQ(ListTexts(h, CustomScenarioDlg::kList), (std::vector<std::string>{"Able Hill", "Zulu Pass"}));
    EXPECT_EQ(dlg.GetScenarioName(), "BETA.SCN");
    // The selection must serve as an index into the descriptions, so the two have to keep the same
    // order even though the list box sorts its rows.
    EXPECT_EQ(dlg.GetDescriptions()[static_cast<std::size_t>(dlg.GetSelection())], "Taken.");
    // Rows of ink under the list: title, subtitle and description make three bands apart.
    auto bands = [&] {
        int count = 0;
        bool previous = false;
        for (int y = 190; y < 340 && y < dlg.GetHeight(); ++y) {
            bool ink = false;
            for (int x = 45; x < 419 && x < dlg.GetWidth(); ++x) ink = ink || PixelAt(dlg, x, y) == uitest::kInk;
            // Counts a band where a row with ink follows one without, so rows of blank, ink, ink,
            // blank, ink give 2. The texts are short because a description that wrapped would add
            // bands of its own.
            count += ink && !previous;
            previous = ink;
        }
        return count;
    };
    EXPECT_EQ(bands(), 3);
    SelectListEntry(h, CustomScenarioDlg::kList, 1);
    Drain();
    EXPECT_EQ(dlg.GetScenarioName(), "ALPHA.SCN");
    EXPECT_EQ(dlg.GetDescriptions()[static_cast<std::size_t>(dlg.GetSelection())], "Held.");
    EXPECT_EQ(bands(), 3);
    platform::ClickDlgItem(h, IDOK);
    Drain();
    EXPECT_EQ(dlg.GetScenarioName(), "ALPHA.SCN");
}

TEST_F(Choice, CustomListWithoutScenariosLeavesOnlyByCancel) {
    CustomScenarioDlg dlg;
    // Starts as true so that the check fails if the script never runs.
    bool okEnabled = true;
    platform::QueueDialogScript([&](HWND d) {
        okEnabled = IsWindowEnabled(GetDlgItem(d, IDOK));
        // Return would normally press OK. With OK disabled it must not end the dialog, so the
        // result 0 comes from the Cancel that follows, and the selection stays at -1 for no row.
        platform::PressKey(VK_RETURN);
        platform::ClickDlgItem(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.Execute("CustomSceneDlg", Dialog::kModal), 0);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(dlg.GetScenarioName().empty());
    EXPECT_EQ(dlg.GetSelection(), -1);
}

} // namespace
