// A campaign in the real program, headless: the person takes both sides of its first battle (1st
// Bull Run), with the animations off, finishes every leader to the last turn, and the campaign map
// follows the end-of-game dialog. A first run saves the battle at its last turn and goes on from
// the map to the battle picked there; a second run opens that save from the main menu, ends the
// battle again and leaves the campaign from the map with Cancel. Then whole campaigns of short
// battles of the test's own, played to the end of the war: the results screen, as a person sees
// it, and back to the main menu.
#include "tests/e2e/e2e_fixture.h"

#include "platform/registry.h"
#include "ui/bitmap.h"
#include "ui/dialog_controls.h"
#include "ui/font.h"
#include "ui/windows/win_app.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {
namespace {

class CampaignProgram : public RealProgram {};

// The last turn of 1st Bull Run (its limit of 12 counted from 0) and the campaign map's spots in
// its client area: 1st Bull Run (0), and Gaines Mill (7), which follows it whoever wins.
constexpr int kLastTurn = 13;
struct Spot {
    int x, y, width, height;
};
constexpr Spot kBullRun = {392, 199, 125, 25}, kGainesMill = {201, 336, 168, 25};

const ShownWindow* FindId(const std::vector<ShownWindow>& windows, int id) {
    for (const ShownWindow& w : windows)
        if (w.depth == 1 && w.id == id) return &w;
    return nullptr;
}

// Pixels of one colour around a spot's box (a few pixels either way, as the client area lies
// under the dialog's caption).
std::size_t FramePixels(const platform::ScreenImage& img, const ShownWindow& dialog, const Spot& s, std::uint32_t colour) {
    std::size_t n = 0;
    const int l = dialog.left + s.x - 6, t = dialog.top + s.y + 10, r = dialog.left + s.x + s.width + 8,
              b = dialog.top + s.y + s.height + 30;
    for (int y = std::max(0, t); y < std::min(img.height, b); ++y)
        for (int x = std::max(0, l); x < std::min(img.width, r); ++x) n += (img.At(x, y) & 0xFFFFFF) == colour;
    return n;
}

constexpr std::uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

// Finishes every leader of both sides through the given turns, closing each turn's overview.
std::string FinishTurns(int from, int to) {
    std::string s;
    for (int turn = from; turn <= to; ++turn)
        s += "menu-until 224 101 \"&Army Details\" 600000 " + std::string(kFinishAgainMs) +
             "\nclick-control 1\nwait-gone \"Game Overview\" 120000\n";
    return s;
}

// The last turn's leaders finished, and the end-of-game dialog closed.
const std::string kEndTheBattle = "menu-until 224 102 \"&View Field\" 600000 " + std::string(kFinishAgainMs) + R"(
windows end.txt
click-control 1
wait-window "Campaign Game" 120000
pause 1000
windows map.txt
screenshot map.png
)";

TEST_F(CampaignProgram, TheCampaignMapFollowsABattleAndLeadsToTheBattlePickedOrBackToTheMenu) {
    WriteScript(BattleOpening()
        .Campaign()
        .BothSidesThePersons()
        .Caption("1st Bull Run - Turn 1")
        .Then(kAnimationsOff)
        .Script() +
        // The new turn's pictures play what it brought (saving is grey meanwhile) before the save.
        FinishTurns(1, kLastTurn - 1) + R"(wait-window "1st Bull Run - Turn 13" 120000
wait-menu-enabled 226 120000
pause 3000
wait-menu-enabled 226 120000
)" + SaveGameAs("END") + kEndTheBattle +
                R"(click-client "Campaign Game" 285 348
pause 500
windows picked.txt
screenshot picked.png
click-control 10
wait-gone "Campaign Game"
wait-window "Gaines Mill - Turn 1" 180000
windows next.txt
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 900), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");  // every step done, no box on the way

    // The end-of-game dialog came first, over the battle's last turn.
    EXPECT_TRUE(Shows(ReadWindows(File("end.txt")), "&View Field"));

    // The map opens over the main window with the battle just fought framed in white and the
    // battles that may follow in red; Finish waits for a pick, as 1st Bull Run cannot follow
    // itself.
    {
        SCOPED_TRACE("map");
        const std::vector<ShownWindow> map = ReadWindows(File("map.txt"));
        ASSERT_FALSE(map.empty());
        const ShownWindow& dialog = map.front();
        EXPECT_EQ(dialog.text, "Campaign Game");
        EXPECT_EQ(Find(map, "Landscape View"), nullptr);
        const ShownWindow* finish = FindId(map, 10);
        const ShownWindow* cancel = FindId(map, 2);
        ASSERT_NE(finish, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_FALSE(finish->enabled);
        EXPECT_TRUE(cancel->enabled);
        const platform::ScreenImage shot = Screenshot("map.png");
        ASSERT_GT(shot.width, 0);
        // A frame is one pixel round its box: 2 * (width + height) - 4 pixels.
        EXPECT_GE(FramePixels(shot, dialog, kBullRun, kWhite), 2u * (125 + 25) - 4);
        EXPECT_GE(FramePixels(shot, dialog, kGainesMill, kRed), 2u * (168 + 25) - 4);
    }
    // A click on Gaines Mill picks it: the white frame leaves 1st Bull Run and Finish is enabled.
    {
        SCOPED_TRACE("picked");
        const std::vector<ShownWindow> picked = ReadWindows(File("picked.txt"));
        ASSERT_FALSE(picked.empty());
        const ShownWindow* finish = FindId(picked, 10);
        ASSERT_NE(finish, nullptr);
        EXPECT_TRUE(finish->enabled);
        const platform::ScreenImage shot = Screenshot("picked.png");
        ASSERT_GT(shot.width, 0);
        EXPECT_EQ(FramePixels(shot, picked.front(), kBullRun, kWhite), 0u);
        EXPECT_GE(FramePixels(shot, picked.front(), kGainesMill, kRed), 2u * (168 + 25) - 4);
    }
    // Finish started the battle picked.
    EXPECT_TRUE(Shows(ReadWindows(File("next.txt")), "Landscape View"));

    // The save made at the last turn is still a campaign game: ended again, it brings the map
    // back, and Cancel leaves the campaign for the main menu with no battle loaded.
    WriteScript(BattleOpening()
        .SavedAs("END")
        .Caption("1st Bull Run - Turn 13")
        .Then(kEndTheBattle)
        .Script() + R"(click-control 2
wait-gone "Campaign Game"
wait-control 106 "Start &Battle" 120000
windows menu.txt
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    const std::vector<ShownWindow> map = ReadWindows(File("map.txt"));
    ASSERT_FALSE(map.empty());
    EXPECT_EQ(map.front().text, "Campaign Game");
    const std::vector<ShownWindow> menu = ReadWindows(File("menu.txt"));
    EXPECT_NE(Find(menu, "Start &Battle"), nullptr);
    EXPECT_EQ(Find(menu, "Landscape View"), nullptr);
}

// ---- to the end of the war ----

// A battle of the campaign made short: a general and a brigade a side, far from each other and
// from every objective of the battle, two turns (a limit of 1 counted from 0), no victory target
// within reach, so that the side named wins when the last turn passes and each side keeps the
// objectives it holds at the start. Its scripts are named as shipped; the person plays both sides,
// so none of them runs.
struct ShortBattle {
    int index;
    std::string source, prefix, file, title, map, date, winner;
    // home NATION, its group and leader with his hex; then the visitor's.
    std::string home, homeGroup, homeLeader, homeAt, visitor, visitorGroup, visitorLeader, visitorAt;
    std::string scripts;
};

std::string SourceOf(const ShortBattle& b) {
    std::string text = "battle " + std::to_string(b.index) + " " + b.file + " \"" + b.title +
                       "\"\nsubtitle \"A campaign of the test's own\"\nabout \"Two brigades that never meet.\"\nmap " + b.map +
                       "\ndate " + b.date + "\nturns 1\nwinner " + b.winner + "\nhome " + b.home + " edge west target 900\nvisitor " +
                       b.visitor + " edge east target 900\n";
    text += "script union " + b.scripts + "U.SCR\nscript confederate " + b.scripts + "C.SCR\n";
    const auto side = [](const std::string& nation, const std::string& group, const std::string& leader, const std::string& at) {
        return "\nside " + nation + "\nfacing ne\ngroup " + group + " leader \"" + leader + "\" commands 1 range 8 at " + at +
               "\n  infantry \"" + leader.substr(leader.rfind(' ') + 1) + "'s Brigade\" men 2000 tq 5 weapon riflemusket\nend\n";
    };
    return text + side(b.home, b.homeGroup, b.homeLeader, b.homeAt) + side(b.visitor, b.visitorGroup, b.visitorLeader, b.visitorAt);
}

// The shipped armies' first groups and leaders, at their shipped hexes (the brigade gathers by
// its general on dry ground).
ShortBattle BullRun(const std::string& winner) {
    return {0, "fbullrn.txt", "fbullrn", "FBULLRN.SCN", "1st Bull Run", "MANASSAS.MAP", "1861 7 21 6", winner,
            "confederate", "Army_of_the_Potomac_CS", "Gen. Lucien Varre", "1508",
            "union", "Army_NE_Virginia", "Gen. Ansel Corwin", "2906", "FBULLRN"};
}
ShortBattle GainesMill(const std::string& winner) {
    return {7, "gainesm.txt", "gainesm", "GAINESM.SCN", "Gaines Mill", "GAINESM.MAP", "1862 6 27 12", winner,
            "union", "Fifth_Corps", "Gen. Elias Quarrie", "0913",
            "confederate", "Army_Northern_Virginia", "Gen. Hollister Caine", "1303", "GAINESM"};
}
ShortBattle CedarMountain(const std::string& winner) {
    return {9, "cedrmnt.txt", "cedrmnt", "CEDRMNT.SCN", "Cedar Mountain", "CEDRMNT.MAP", "1862 8 9 14", winner,
            "confederate", "Left_Wing", "Gen. Thorne Maddox", "1015",
            "union", "Second_Corps_Virginia", "Gen. Horace Mabberley", "2204", "CEDRMNT"};
}
ShortBattle Wilderness(const std::string& winner) {
    return {4, "wildern.txt", "wildern", "WILDERN.SCN", "Wilderness", "WILDERN.MAP", "1864 5 6 5", winner,
            "union", "Army_of_the_Potomac", "Gen. Aldric Penhallow", "2017",
            "confederate", "Army_Northern_Virginia", "Gen. Hollister Caine", "0520", "WILDERN"};
}
ShortBattle Antietam(const std::string& winner) {
    return {1, "antieta.txt", "antieta", "ANTIETA.SCN", "Antietam", "ANTIETA.MAP", "1862 9 17 6", winner,
            "confederate", "Army_Northern_Virginia", "Gen. Hollister Caine", "2617",
            "union", "Army_of_the_Potomac", "Gen. Lysander Orme", "2103", "ANTIETA"};
}

// More of the campaign map's spots: Cedar Mountain (9), the Wilderness (4), Antietam (1) and
// Washington (11), one of the two ways out of the war.
constexpr Spot kCedarMountain = {73, 236, 250, 25}, kWilderness = {160, 267, 159, 25}, kAntietam = {362, 88, 144, 26},
               kWashington = {415, 151, 184, 25};

struct WarCase {
    const char* name;
    std::vector<ShortBattle> battles;
    // The spot picked on the map after each battle (a person clicks the middle of its box); the
    // map does not follow the last battle when the tallies end the war.
    std::vector<Spot> picks;
    // The battle whose spot the last map frames white, when a map comes last.
    Spot lastBattle;
    // The side the results screen is shown for (the person plays both: it won).
    int side;
    std::vector<std::string> lines;
};
void PrintTo(const WarCase& c, std::ostream* out) { *out << c.name; }

const WarCase kWars[] = {
    // The tallies end it. Nobody fights, so each battle counts only the objectives each side holds:
    // at 1st Bull Run, won by the Union, 15 points of the Union's weigh 45 (a winner that did not
    // open the battle counts 3 a point) and the Confederates' 25 weigh 17 (a loser that opened
    // it, 0.7); at Gaines Mill, also the Union's, its two bridges weigh 180, and 225 points are
    // more than five times 17: the war is over, with no map after the second battle.
    {"TheUnionOutscoresTheConfederacyFivefold",
     {BullRun("union"), GainesMill("union")},
     {kGainesMill},
     {},
     0,
     {"The Union forces have prevailed. The war is over.", "The capitol has fallen and the Confederate nation is broken.",
      " - Farewell"}},
    // The map's way out ends it. 1st Bull Run and Cedar Mountain (no objectives) won by the Union,
    // the Wilderness and Antietam by the Confederates: the tallies come to 45 and 17, then 155 and
    // 45, then 155 and 245, never five times over; after Antietam the map offers the Confederates
    // only Washington, which ends the war.
    {"TheConfederacyTakesTheWayOutOfTheWarOnTheMap",
     {BullRun("union"), CedarMountain("union"), Wilderness("confederate"), Antietam("confederate")},
     {kCedarMountain, kWilderness, kAntietam, kWashington},
     kAntietam,
     1,
     {"The Confederate forces have prevailed. The war is over.", "The capitol has fallen and the Union is broken.",
      " - Farewell"}},
};

// The program's own dialog font, read from a run's data directory as the program reads it (the
// run's registry names the directory): what the results screen writes its lines with.
class ProgramsFont {
public:
    explicit ProgramsFont(const std::string& home) {
        const char* was = std::getenv("VARNHOLD_HOME");
        saved = was ? was : "";
        ::setenv("VARNHOLD_HOME", home.c_str(), 1);
        platform::ReloadRegistry();
        app = std::make_unique<WinApp>("Varnhold Demo", "Tolvane", "Vhqif.map");
        font = std::make_unique<DialogFont>(DialogControl::kFontName, DialogFont::Text::kAsWritten);
    }
    ~ProgramsFont() {
        font.reset();
        app.reset();
        ::setenv("VARNHOLD_HOME", saved.c_str(), 1);
        platform::ReloadRegistry();
    }
    ProgramsFont(const ProgramsFont&) = delete;
    ProgramsFont& operator=(const ProgramsFont&) = delete;

    // A line as the font draws it with its top at row 0 (the pen one ascent below): the palette
    // index of every pixel a glyph covers, 0 elsewhere.
    struct Line {
        int width = 0, height = 0;
        std::vector<std::uint8_t> ink;
        std::uint8_t At(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x]; }
    };
    Line Draw(const std::string& text) const {
        Line line;
        line.width = font->GetTextWidth(text.c_str()) + 2;
        line.height = font->GetHeight() + font->GetDescent() + 2;
        Bitmap canvas(Dim(static_cast<std::int16_t>(line.width), static_cast<std::int16_t>(line.height)), 1);
        canvas.Fill(0);
        font->DrawText(canvas, Point(0, font->GetHeight()), text.c_str(), 1);
        for (int y = 0; y < line.height; ++y) {
            const int row = Bitmap::BottomUp() ? line.height - 1 - y : y;
            for (int x = 0; x < line.width; ++x)
                line.ink.push_back(canvas.GetPixels()[static_cast<std::ptrdiff_t>(row) * canvas.Stride() + x]);
        }
        return line;
    }

private:
    std::string saved;
    std::unique_ptr<WinApp> app;
    std::unique_ptr<DialogFont> font;
};

// Whether the screen shows the line with its top-left corner at (left, top): every pixel a glyph
// covers shows one colour for each palette index of the font's, and no other pixel of the line's
// box, nor of a strip after it, shows the colour of its commonest ink (no other letters there).
bool ShowsLine(const platform::ScreenImage& shot, const ProgramsFont::Line& line, int left, int top) {
    if (left < 0 || top < 0 || left + line.width + 8 > shot.width || top + line.height > shot.height) return false;
    std::map<std::uint8_t, std::uint32_t> colourOf;
    std::map<std::uint8_t, int> count;
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width; ++x) {
            const std::uint8_t k = line.At(x, y);
            if (!k) continue;
            const std::uint32_t c = shot.At(left + x, top + y) & 0xFFFFFF;
            if (!colourOf.count(k)) colourOf[k] = c;
            if (colourOf[k] != c) return false;
            ++count[k];
        }
    if (count.empty()) return false;
    std::uint8_t commonest = count.begin()->first;
    for (const auto& [k, n] : count)
        if (n > count[commonest]) commonest = k;
    const std::uint32_t ink = colourOf[commonest];
    for (int y = 0; y < line.height; ++y)
        for (int x = 0; x < line.width + 8; ++x)
            if ((x >= line.width || !line.At(x, y)) && (shot.At(left + x, top + y) & 0xFFFFFF) == ink) return false;
    return true;
}

class EndOfTheWar : public CampaignProgram, public ::testing::WithParamInterface<WarCase> {};

TEST_P(EndOfTheWar, TheResultsScreenNamesTheWinnerOverItsPictureAndLeadsBackToTheMenu) {
    const WarCase& c = GetParam();
    std::vector<OwnBattle> own;
    for (const ShortBattle& b : c.battles) own.push_back({b.source, SourceOf(b), b.prefix});
    RemakeBattles(own);
    if (HasFatalFailure()) return;

    // Every leader finished up to the end-of-game dialog (each turn's overview closed on the way),
    // which is closed; then the campaign's map, where the next battle is picked and begun.
    const std::string play = "menu-until 224 102 \"&View Field\" 600000 " + std::string(kFinishAgainMs) + " 1 \"OK\"\nclick-control 1\n";
    std::string script = BattleOpening().Campaign().BothSidesThePersons().Caption(c.battles[0].title + " - Turn 1").Script() + play;
    for (std::size_t i = 0; i < c.picks.size(); ++i) {
        const Spot& box = c.picks[i];
        const bool last = i + 1 == c.battles.size();
        script += "wait-window \"Campaign Game\" 120000\n";
        if (last) script += "pause 500\nwindows 1-map.txt\nscreenshot 1-map.png\n";
        script += "click-client \"Campaign Game\" " + std::to_string(box.x + box.width / 2) + " " +
                  std::to_string(box.y + box.height / 2) + "\nwait-enabled 10\nclick-control 10\nwait-gone \"Campaign Game\"\n";
        if (!last) script += "wait-window \"" + c.battles[i + 1].title + " - Turn 1\" 180000\n" + play;
    }
    script += R"(wait-window "Campaign Results" 120000
pause 1000
windows 2-results.txt
screenshot 2-results.png
click-control 1
wait-gone "Campaign Results"
wait-control 106 "Start &Battle" 120000
windows 3-menu.txt
quit
)";
    WriteScript(script);
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");  // every step done, no box on the way

    // A map after the last battle offers only the way out of the war: the battle just fought
    // framed white, the way out red, Finish waiting for the pick.
    if (c.picks.size() == c.battles.size()) {
        SCOPED_TRACE("the last map");
        const std::vector<ShownWindow> map = ReadWindows(File("1-map.txt"));
        ASSERT_FALSE(map.empty());
        EXPECT_EQ(map.front().text, "Campaign Game");
        const ShownWindow* finish = FindId(map, 10);
        ASSERT_NE(finish, nullptr);
        EXPECT_FALSE(finish->enabled);
        const platform::ScreenImage shot = Screenshot("1-map.png");
        ASSERT_GT(shot.width, 0);
        const Spot& out = c.picks.back();
        EXPECT_GE(FramePixels(shot, map.front(), c.lastBattle, kWhite), 2u * (c.lastBattle.width + c.lastBattle.height) - 4);
        EXPECT_GE(FramePixels(shot, map.front(), out, kRed), 2u * (out.width + out.height) - 4);
    }

    // The results screen stands alone over the main window: the battle's map is closed, and its
    // one button is Close.
    const std::vector<ShownWindow> shown = ReadWindows(File("2-results.txt"));
    const ShownWindow* dialog = Find(shown, "Campaign Results");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->depth, 0);
    EXPECT_EQ(dialog->cls, "QuorrenDialog");
    std::vector<std::string> controls;
    for (const ShownWindow& w : shown)
        if (w.depth == 1 && w.top >= dialog->top && w.bottom <= dialog->bottom && w.left >= dialog->left && w.right <= dialog->right)
            controls.push_back(std::to_string(w.id) + " " + w.text + (w.enabled ? "" : " (grey)"));
    EXPECT_EQ(controls, std::vector<std::string>{"1 &Close"});
    EXPECT_EQ(FrameCaption(shown), "Varnhold");
    EXPECT_EQ(Find(shown, "Landscape View"), nullptr);

    // Its three lines, as the program's own font writes them, one under the other from (70, 245)
    // of the dialog's client area, which lies under its caption: found there, the same place
    // gives the pictures.
    const platform::ScreenImage shot = Screenshot("2-results.png");
    ASSERT_GT(shot.width, 0);
    std::vector<ProgramsFont::Line> lines;
    // (The winner's line of the other nation, which must not be what the screen shows.)
    const std::string otherWinner =
        std::string("The ") + (c.side == 0 ? "Confederate" : "Union") + " forces have prevailed. The war is over.";
    ProgramsFont::Line other;
    {
        const ProgramsFont font(File("home"));
        for (const std::string& text : c.lines) lines.push_back(font.Draw(text));
        other = font.Draw(otherWinner);
    }
    ASSERT_EQ(lines.size(), 3u);
    int clientLeft = -1, clientTop = -1;
    for (int top = dialog->top; top < dialog->top + 40 && clientLeft < 0; ++top)
        for (int left = dialog->left; left < dialog->left + 8 && clientLeft < 0; ++left)
            if (ShowsLine(shot, lines[0], left + 70, top + 245)) clientLeft = left, clientTop = top;
    ASSERT_GE(clientLeft, 0) << "the screen does not show \"" << c.lines[0] << "\"";
    EXPECT_FALSE(ShowsLine(shot, other, clientLeft + 70, clientTop + 245));
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(ShowsLine(shot, lines[i], clientLeft + 70, clientTop + 245 + 20 * static_cast<int>(i)))
            << "the screen does not show \"" << c.lines[i] << "\" below the line before";

    // The winner's picture, 440 x 184 from (36, 20): a blue sky over the banner of victory (red
    // letters), and a line of soldiers in the winner's coats, Union blue or Confederate grey.
    const int px = clientLeft + 36, py = clientTop + 20, pw = 440, ph = 184;
    int sky[3] = {};
    MeanColour(shot, px + 10, py + 4, px + pw - 10, py + 11, sky);
    EXPECT_GT(sky[2], sky[0] + 60) << "the sky of victory: " << sky[0] << " " << sky[1] << " " << sky[2] ;
    EXPECT_GT(PixelsNear(shot, px + pw / 10, py + ph * 7 / 100, px + pw * 9 / 10, py + ph * 27 / 100, 150, 30, 30), 100u);
    const std::size_t blue = PixelsNear(shot, px, py + ph * 3 / 4, px + pw, py + ph, 40, 58, 128);
    const std::size_t grey = PixelsNear(shot, px, py + ph * 3 / 4, px + pw, py + ph, 132, 130, 124);
    if (c.side == 0) {
        EXPECT_GT(blue, 150u);
        EXPECT_GT(blue, 2 * grey) << blue << " blue, " << grey << " grey";
    } else {
        EXPECT_GT(grey, 150u);
        EXPECT_GT(grey, 2 * blue) << grey << " grey, " << blue << " blue";
    }
    // The canvas under the lines, 390 x 90 from (63, 209): pale parchment beside the text.
    int canvas[3] = {};
    MeanColour(shot, clientLeft + 63 + 320, clientTop + 209 + 4, clientLeft + 63 + 386, clientTop + 209 + 86, canvas);
    EXPECT_GT(std::min({canvas[0], canvas[1], canvas[2]}), 170) << canvas[0] << " " << canvas[1] << " " << canvas[2];

    // Close leads back to the main menu, with no battle behind it.
    const std::vector<ShownWindow> menu = ReadWindows(File("3-menu.txt"));
    EXPECT_NE(Find(menu, "Start &Battle"), nullptr);
    EXPECT_EQ(Find(menu, "Campaign Results"), nullptr);
    EXPECT_EQ(Find(menu, "Landscape View"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Wars, EndOfTheWar, ::testing::ValuesIn(kWars), [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
