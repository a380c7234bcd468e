// The About box (version line, credits streamed from the data directory or the notice when
// they are missing or damaged) and the army and battle details viewers over a fixture side.
#include "game/app/dialogs/about_dlg.h"
#include "game/app/dialogs/details_dlgs.h"
#include "game/app/dialogs/info_dialog_host.h"
#include "game/units/leader.h"
#include "game/units/unit_types.h"
#include "tests/richedit/info_dialog_fixture.h"
#include "tools/datagen/credits_writer.h"
#include "ui/dialog_controls.h"
#include "ui/font.h"
#include "ui/text_tile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using namespace infotest;

// Fixture for the About box. The modal call blocks until the box closes, so everything worth
// checking is copied into a Seen while its window still exists, and the tests compare the copy
// afterwards.
class AboutBox : public InfoDialogTest {
protected:
    // Runs the box and hands the credits control's text and style to the caller, then closes.
    struct Seen {
        std::string version, credits;
        LONG_PTR style = 0;
        std::vector<platform::RichEditRun> runs;
    };
    // The script has to be queued before Execute, which does not return until the box is closed.
    // It runs inside the modal call, copies the state and then clicks button 1, whose id comes
    // back as Execute's result.
    Seen Run() {
        Seen seen;
        About box;
        platform::QueueDialogScript([&](HWND dialog) {
            seen.version = box.GetItemText(101);
            HWND credits = GetDlgItem(dialog, About::kCreditsId);
            // The handle looked up by control id and the one the box keeps for itself must be the
            // same window.
            EXPECT_EQ(credits, box.GetCredits());
            seen.credits = TextOf(credits);
            seen.runs = platform::RichEditRuns(credits);
            seen.style = GetWindowLongPtrA(credits, GWL_STYLE);
            platform::ClickDlgItem(dialog, 1);
        });
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // compile only in functions returning void.
        EXPECT_EQ(box.Execute("AboutDlg", Dialog::kModal), 1);
        return seen;
    }
};

TEST_F(AboutBox, ShowsTheVersionAndTheFormattedCredits) {
    ASSERT_TRUE(datagen::WriteCreditsFile(data.File("credits.rtf")));
    const Seen seen = Run();
    EXPECT_EQ(seen.version, "Version: Demo 1.0");
    // With a start position of 0, rfind can match only at index 0, so this asks whether the text
    // starts with these two lines. On failure the whole text is printed.
    EXPECT_EQ(seen.credits.rfind("Varnhold\r\nA tactical game of the 1860s\r\n", 0), 0u) << seen.credits;
    EXPECT_NE(seen.credits.find("Every leader named in this demo is invented."), std::string::npos);
    ASSERT_FALSE(seen.runs.empty());
    EXPECT_EQ(seen.runs[0].text, "Varnhold");
    EXPECT_TRUE(seen.runs[0].format.bold);
    // Heights are in twips, twenty to a point: 280 is 14 point.
    EXPECT_EQ(seen.runs[0].format.height, 280);
    EXPECT_EQ(seen.runs[0].format.face, "Arial");
    EXPECT_EQ(seen.runs[0].format.colour, RGB(0, 0, 128));
    // It scrolls and, unlike the other viewers, is left writable.
    EXPECT_TRUE(seen.style & WS_VSCROLL);
    EXPECT_FALSE(seen.style & ES_READONLY);
}

TEST_F(AboutBox, MissingOrDamagedCreditsShowTheNotice) {
    // This run must come before the file is written below, as it covers the case where there is no
    // credits.rtf.
    const Seen missing = Run();
    EXPECT_EQ(missing.credits, About::kNoCredits);
    EXPECT_EQ(missing.version, "Version: Demo 1.0");
    {
        // The inner scope closes the stream, so the bytes are on disk before the second Run reads
        // them.
        std::ofstream f(data.File("credits.rtf"), std::ios::binary);
        // The group opened by the first brace is never closed, which makes the text incomplete
        // RTF. The box must then show the whole notice, not the part that could be read.
        f << "{\\rtf1 \\b cut off in the middle";
    }
    EXPECT_EQ(Run().credits, About::kNoCredits);
}

// A unit and a leader whose state a test sets directly.
class TestInfantry : public MediumInfantry {
public:
    // The record carries what the base constructor takes: quality, size and arrival turn. Hits and
    // removal are not in it, so they are set on the finished object.
    TestInfantry(const char* name, int tq, int strength, int hits, bool removed, int arrival)
        : MediumInfantry(Record(tq, strength, arrival), name) {
        cohesionHits = static_cast<std::uint16_t>(hits);
        isRemoved = removed ? 1 : 0;
    }
    // Static because it is called in the initialiser of the base class, before there is an object
    // to call a member on.
    static MissileCapableUnitData Record(int tq, int size, int arrival) {
        MissileCapableUnitData d;
        d.troopQuality = static_cast<std::uint16_t>(tq);
        d.size = static_cast<std::uint16_t>(size);
        d.arrivalTurn = static_cast<std::uint16_t>(arrival);
        d.side = 0;
        d.missileType = 16;
        return d;
    }
};

class TestLeader : public Leader {
public:
    // A removed leader is one the list marks as eliminated; the command count is the figure the
    // tests vary along with it.
    TestLeader(const char* name, int commandCount, bool removed) : Leader(Record(commandCount), name) { isRemoved = removed ? 1 : 0; }
    static LeaderUnitData Record(int commands) {
        LeaderUnitData d;
        d.commands = static_cast<std::uint16_t>(commands);
        d.side = 0;
        return d;
    }
};

class ArmyDetails : public InfoDialogTest {
protected:
    // The two halves of the record are filled differently on purpose: index 0 holds ordinary
    // figures, index 1 a zero total and negative counts. The dialog's side argument runs the other
    // way from the index: side 1 shows index 0 (Northern), side 0 shows index 1 (Southern).
    void SetUp() override {
        InfoDialogTest::SetUp();
        results.homeName = "Northern";
        results.visitingName = "Southern";
        results.totalPoints[0] = 200;
        results.routedPoints[0] = 30;
        results.lostPoints[0] = 50;
        results.totalPoints[1] = 0;
        results.routedPoints[1] = -4;
        results.lostPoints[1] = -2;
    }
    // The fixture owns the unit through the unique_ptr; the list handed to the dialog holds only
    // the bare pointer.
    void Add(TestInfantry* u) {
        owned.emplace_back(u);
        units.AddTail(u);
    }
    // The leader is owned but not put in the leaders list. A test adds it there itself, or links
    // it below another leader so that it can be reached only through the chain.
    TestLeader* MakeLeader(const char* name, int commands, bool removed = false) {
        auto* l = new TestLeader(name, commands, removed);
        owned.emplace_back(l);
        return l;
    }
    // The list's lines while the dialog runs.
    std::vector<std::string> Run(int side, std::vector<std::string>* totals = nullptr, std::string* title = nullptr,
                                 std::vector<LONG>* tabs = nullptr, std::vector<platform::RichEditRun>* runs = nullptr) {
        // Each call builds a new dialog from the fixture's current record and lists, so a test can
        // change the figures between calls. The pointer arguments are optional outputs. Text, tab
        // stops and runs are read in the script, while the control exists; totals and title come
        // from the dialog object, which outlives its window.
        ArmyDetailsDlg dlg(side, results, units, leaders);
        std::string text;
        platform::QueueDialogScript([&](HWND dialog) {
            HWND list = GetDlgItem(dialog, ArmyDetailsDlg::kListId);
            EXPECT_EQ(list, dlg.GetList());
            text = TextOf(list);
            if (tabs) *tabs = platform::RichEditTabStops(list, 0);
            if (runs) *runs = platform::RichEditRuns(list);
            EXPECT_TRUE(GetWindowLongPtrA(list, GWL_STYLE) & ES_READONLY);
            // Help lies outside the visible width: only a command reaches it.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(9, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 9)));
            platform::ClickDlgItem(dialog, 1);
        });
        EXPECT_EQ(dlg.Execute("ArmyDetailsDlg", Dialog::kModal), 1);
        EXPECT_EQ(dlg.GetHelpPath(), data.Data() + "\\morlan.hlp");
        if (totals) *totals = dlg.TotalLines();
        if (title) *title = dlg.GetTitle();
        // Splits at each CR LF. "a\r\nb" gives "a" and "b"; a break at the very end adds no empty
        // line, and an empty text gives no lines at all.
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find("\r\n", at);
            // When no break is left, end is npos and the oversized length is cut by substr to the
            // rest of the text.
            lines.push_back(text.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 2;
        }
        return lines;
    }

    EndOfGameResults results;
    List<Combat*> units;
    List<Leader*> leaders;
    std::vector<std::unique_ptr<VhUnit>> owned;
};

TEST_F(ArmyDetails, ListsUnitsThenLeadersWithTheirChains) {
    Add(new TestInfantry("1st Ridgeford Volunteer Infantry Regiment", 6, 8, 2, false, 0));
    Add(new TestInfantry("2nd Ashcombe Rifles", 5, 7, 5, true, 0));
    // Arrival turn 5 sets this unit apart from the other two, and it must be missing from the
    // expected lines.
    Add(new TestInfantry("3rd Late Arrivals", 4, 6, 0, false, 5));
    TestLeader* general = MakeLeader("Gen. Aldous Marwick", 3);
    TestLeader* colonel = MakeLeader("Col. Bram Tessel", 2, true);
    TestLeader* major = MakeLeader("Maj. Cyril Oakes", 1);
    TestLeader* other = MakeLeader("Gen. Dorian Vale", 4);
    // Only the general and the last leader go into the list. The colonel and the major must be
    // found by following the links, and must come before the next listed leader.
    general->SetSubLeader(colonel);
    colonel->SetSubLeader(major);
    leaders.AddTail(general);
    leaders.AddTail(other);

    std::vector<LONG> tabs;
    std::vector<platform::RichEditRun> runs;
    const auto lines = Run(1, nullptr, nullptr, &tabs, &runs);
    // The columns are name, troop quality, cohesion hits, then "X" and points for the eliminated
    // only. The second unit has quality 5 and size 7, hence 12. Leaders show dashes for the two
    // figures.
    const std::vector<std::string> expected = {
        "1st Ridgeford Volunteer\t6\t2",        // cut to 23 characters; still on the map
        "2nd Ashcombe Rifles\t5\t5\tX\t12",      // eliminated: "X" and the points (TQ + size)
        "Gen. Aldous Marwick\t-\t-",             // the leader, then its chain in order
        "Col. Bram Tessel\t-\t-\tX\t4",
        "Maj. Cyril Oakes\t-\t-",
        "Gen. Dorian Vale\t-\t-",
    };
    EXPECT_EQ(lines, expected);
    // An eliminated line has four tabs, so there are four stops, each 405 twips after the one
    // before.
    EXPECT_EQ(tabs, (std::vector<LONG>{2835, 3240, 3645, 4050}));
    // Names are bold, the rest plain.
    ASSERT_GE(runs.size(), 2u);
    // The tab after the name belongs to the bold run; the plain run starts with the first figure.
    EXPECT_EQ(runs[0].text, "1st Ridgeford Volunteer\t");
    EXPECT_TRUE(runs[0].format.bold);
    EXPECT_EQ(runs[0].format.face, "MS Sans Serif");
    // Only the first three characters are compared, so the line ending that follows them in the
    // run does not matter.
    EXPECT_EQ(runs[1].text.substr(0, 3), "6\t2");
    EXPECT_FALSE(runs[1].format.bold);
}

TEST_F(ArmyDetails, TheTotalsComeFromTheChosenSideOfTheRecord) {
    std::vector<std::string> totals;
    std::string title;
    // No units were added, so these figures can come only from the record: 50 of 200 points is 25
    // per cent.
    Run(1, &totals, &title);
    EXPECT_EQ(title, "Northern Army");
    EXPECT_EQ(totals, (std::vector<std::string>{"Total Unit Points: 200 Points", "Unit Points Routing: 30",
                                                "Unit Points Eliminated: 50",
                                                "Percentage of Unit Points Eliminated: 25%"}));
    // The second side: negative counts show as 0, a total of 0 gives 0 per cent.
    Run(0, &totals, &title);
    EXPECT_EQ(title, "Southern Army");
    EXPECT_EQ(totals, (std::vector<std::string>{"Total Unit Points: 0 Points", "Unit Points Routing: 0",
                                                "Unit Points Eliminated: 0",
                                                "Percentage of Unit Points Eliminated: 0%"}));
    // More eliminated than the total counts as all of it; fractions are cut.
    results.totalPoints[0] = 30;
    // 45 of 30 would be 150 per cent and is held at 100.
    results.lostPoints[0] = 45;
    Run(1, &totals);
    EXPECT_EQ(totals[3], "Percentage of Unit Points Eliminated: 100%");
    results.totalPoints[0] = 3;
    // 2 of 3 is 66.67 per cent, shown as 66 and not rounded up.
    results.lostPoints[0] = 2;
    Run(1, &totals);
    EXPECT_EQ(totals[3], "Percentage of Unit Points Eliminated: 66%");
}

// The column headings are the template's texts, drawn on the dialog's picture; painting the
// totals again when the list is made must not cover them.
TEST_F(ArmyDetails, TheColumnHeadingsStayOnThePicture) {
    ArmyDetailsDlg dlg(1, results, units, leaders);
    std::vector<std::pair<std::string, int>> inked;
    platform::QueueDialogScript([&](HWND dialog) {
        // Counts the inked pixels inside each tile's rectangle, clipped to the dialog so that no
        // pixel outside its picture is asked for. A heading that was painted over would count
        // close to none.
        for (const Item<TextTile*>* i = dlg.GetTextTiles().Head(); i; i = i->next) {
            const TextTile& tile = *i->value;
            int ink = 0;
            for (int y = tile.GetPlace().y; y < tile.GetPlace().y + tile.GetHeight() && y < dlg.GetHeight(); ++y)
                for (int x = tile.GetPlace().x; x < tile.GetPlace().x + tile.GetWidth() && x < dlg.GetWidth(); ++x)
                    ink += uitest::PixelAt(dlg, x, y) == uitest::kInk;
            inked.push_back({tile.GetText(), ink});
        }
        platform::ClickDlgItem(dialog, 1);
    });
    ASSERT_EQ(dlg.Execute("ArmyDetailsDlg", Dialog::kModal), 1);
    // Without this count, a missing tile would let the loop below pass with fewer headings
    // checked.
    ASSERT_EQ(inked.size(), 6u);
    for (const auto& [text, ink] : inked) EXPECT_GT(ink, 4) << text;
}

// The title and the total lines are written with the tops of their letters at their rows, as the
// system's text is written from its top: the dialog font's pen, on the baseline, stands one
// ascent lower.
TEST_F(ArmyDetails, TheTitleAndTheTotalsStandWithTheirTopsAtTheirRows) {
    ArmyDetailsDlg dlg(1, results, units, leaders);
    struct Row {
        std::string text;
        int x, top;
        std::uint8_t at, bottom, above;
    };
    std::vector<Row> rows;
    platform::QueueDialogScript([&](HWND dialog) {
        // Painted afresh first, so the pixels read below are those of a repaint.
        dlg.Refresh();
        DialogFont font(DialogControl::kFontName, DialogFont::Text::kAsWritten);
        const std::string& title = dlg.GetTitle();
        // The title is centred, so its left edge is the centre less half its width, measured in
        // the font the dialog's controls use.
        rows.push_back({title, ArmyDetailsDlg::kTitleCentreX - font.GetTextWidth(title.c_str()) / 2, ArmyDetailsDlg::kTitleY, 0, 0, 0});
        const std::vector<std::string> totals = dlg.TotalLines();
        for (std::size_t i = 0; i < totals.size(); ++i)
            rows.push_back({totals[i], ArmyDetailsDlg::kTotalsX,
                            ArmyDetailsDlg::kFirstTotalY + ArmyDetailsDlg::kTotalStep * static_cast<int>(i), 0, 0, 0});
        // The first letter's column: ink from the line's top down a capital's height, none just
        // above it.
        for (Row& r : rows) {
            r.at = uitest::PixelAt(dlg, r.x, r.top);
            // A capital fills kGlyphAscent rows from the top, so its last row is top +
            // kGlyphAscent - 1. Ink there and at the top, with none one row higher, fixes the
            // line's position exactly; text drawn one ascent too high or too low would fail.
            r.bottom = uitest::PixelAt(dlg, r.x, r.top + datagen::kGlyphAscent - 1);
            r.above = uitest::PixelAt(dlg, r.x, r.top - 1);
        }
        platform::ClickDlgItem(dialog, 1);
    });
    ASSERT_EQ(dlg.Execute("ArmyDetailsDlg", Dialog::kModal), 1);
    // The title and four total lines.
    ASSERT_EQ(rows.size(), 5u);
    for (const Row& r : rows) {
        EXPECT_EQ(r.at, uitest::kInk) << r.text;
        EXPECT_EQ(r.bottom, uitest::kInk) << r.text;
        EXPECT_NE(r.above, uitest::kInk) << r.text;
    }
}

TEST_F(ArmyDetails, AChainOfSubLeadersThatRunsInACircleEnds) {
    TestLeader* a = MakeLeader("Gen. Circle", 1);
    TestLeader* b = MakeLeader("Col. Round", 1);
    a->SetSubLeader(b);
    // Closes the circle: a leads to b and b back to a. Following the links without noticing a
    // leader already shown would never end; each of the two must be listed once.
    b->SetSubLeader(a);
    leaders.AddTail(a);
    const auto lines = Run(1);
    EXPECT_EQ(lines, (std::vector<std::string>{"Gen. Circle\t-\t-", "Col. Round\t-\t-"}));
}

class BattleDetails : public InfoDialogTest {
protected:
    // Returns the text shown. The caption is fetched only if asked for, and inside the script,
    // because the window is gone once Execute returns.
    std::string Run(const std::string& path, const std::string& caption, std::string* shownCaption = nullptr) {
        BattleDetailsDlg dlg(path, caption);
        std::string text;
        platform::QueueDialogScript([&](HWND dialog) {
            HWND edit = GetDlgItem(dialog, BattleDetailsDlg::kTextId);
            text = TextOf(edit);
            EXPECT_TRUE(GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY);
            if (shownCaption) {
                // GetWindowTextA cuts a longer caption to 127 characters and a terminating zero.
                char buf[128] = {};
                GetWindowTextA(dialog, buf, sizeof buf);
                *shownCaption = buf;
            }
            platform::ClickDlgItem(dialog, 1);
        });
        EXPECT_EQ(dlg.Execute("BattleDetailsDlg", Dialog::kModal), 1);
        return text;
    }
};

TEST_F(BattleDetails, ShowsTheFileUnderItsCaptionOrTheNotice) {
    {
        std::ofstream f(data.File("battle.rtf"), std::ios::binary);
        // A single space after a control word is its delimiter and is not shown. That is why two
        // follow \b0: the second is the blank between "Ford" and "at".
        f << "{\\rtf1 The \\b Ford\\b0  at dawn\\par Second line}";
    }
    std::string caption;
    EXPECT_EQ(Run(data.Data() + "\\battle.rtf", "Ridgeford", &caption), "The Ford at dawn\r\nSecond line");
    EXPECT_EQ(caption, "Ridgeford");
    EXPECT_EQ(Run(data.Data() + "\\nothing.rtf", "Missing"), BattleDetailsDlg::kFileNotFound);
}

} // namespace

namespace {

using namespace infotest;

// Supplies the windows the dialogs place themselves against. Both start as null, and each test
// sets just the one it is about.
class PlacedHost : public InfoDialogHost {
public:
    HWND GetMainWindow() override { return mainWindow; }
    HWND GetMDIClient() override { return client; }
    HWND mainWindow = nullptr;
    HWND client = nullptr;
};

class DetailsPlacement : public InfoDialogTest {
protected:
    void SetUp() override {
        InfoDialogTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = "PlainHolder";
        RegisterClassA(&wc);
        // The host is a member of the fixture, so TearDown must take the registration back before
        // the fixture is destroyed, or a later dialog would use a dangling pointer.
        SetInfoHost(&host);
    }
    void TearDown() override {
        SetInfoHost(nullptr);
        InfoDialogTest::TearDown();
    }
    // A popup without caption or border, so the position and size given are exactly its window
    // rectangle on the screen.
    static HWND Plain(int x, int y, int w, int h) {
        return CreateWindowExA(0, "PlainHolder", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    }
    // The dialog's window rectangle while it runs.
    template <class D> RECT Placed(D& dlg, const char* name) {
        // Read in the script, since the window no longer exists after Execute.
        RECT r{};
        platform::QueueDialogScript([&](HWND dialog) {
            GetWindowRect(dialog, &r);
            platform::ClickDlgItem(dialog, 1);
        });
        EXPECT_EQ(dlg.Execute(name, Dialog::kModal), 1);
        return r;
    }
    PlacedHost host;
    EndOfGameResults results;
    List<Combat*> units;
    List<Leader*> leaders;
};

// Centred on the main window where it stands (a restored frame away from the screen's corner),
// as every other dialog is.
TEST_F(DetailsPlacement, ArmyDetailsCentresOnTheMainWindow) {
    host.mainWindow = Plain(300, 200, 600, 500);
    ArmyDetailsDlg dlg(1, results, units, leaders);
    const RECT r = Placed(dlg, "ArmyDetailsDlg");
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The main window's centre is 300 + 600 / 2 = 600 across and 200 + 500 / 2 = 450 down; the
    // dialog starts half its own size before that.
    EXPECT_EQ(r.left, 600 - w / 2);
    EXPECT_EQ(r.top, 450 - h / 2);
    // Without a main window the screen stands in.
    host.mainWindow = nullptr;
    ArmyDetailsDlg alone(1, results, units, leaders);
    const RECT s = Placed(alone, "ArmyDetailsDlg");
    // Half of a 1024 by 768 screen. The width and height measured above are used again, as it is
    // the same dialog.
    EXPECT_EQ(s.left, 512 - w / 2);
    EXPECT_EQ(s.top, 384 - h / 2);
}

TEST_F(DetailsPlacement, BattleDetailsMeetsTheClientsLowerRightCorner) {
    host.client = Plain(50, 60, 900, 650);
    // The file need not exist: only the window's place is checked.
    BattleDetailsDlg dlg("nowhere.rtf", "Caption");
    const RECT r = Placed(dlg, "BattleDetailsDlg");
    // The client's right edge is 50 + 900 = 950 and its bottom 60 + 650 = 710; the dialog's own
    // edges must meet them exactly.
    EXPECT_EQ(r.right, 950);
    EXPECT_EQ(r.bottom, 710);
}

} // namespace
