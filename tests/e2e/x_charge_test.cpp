// A person's charge by real clicks: the program in a real window (SDL under an X server of the
// test's own), real X clicks (xdotool), X pictures of the window (import) and the pointer's shape
// as the X server shows it (XFixes). The battle is one of the test's own in which the Union
// commander's regiment stands two hexes from a Confederate regiment, both sides the person's, so
// that nothing moves unless the test moves it: the regiment is clicked, the pointer rests on the
// enemy's figures (the crossed sabres), the enemy is clicked (the regiment marches up and the
// battle arrow shows), and Finish Leader fights the charge (the combat's results come up).
#include "platform/cursor_file.h"
#include "tests/e2e/live_map_fixture.h"
#include "tests/e2e/x_cursor.h"
#include "tests/e2e/x_session.h"

#include <chrono>
#include <functional>
#include <unistd.h>

namespace e2e {
namespace {

const std::string kChargeBattle =
    BrandyStationOfItsOwn("A Union regiment charges the Confederate line by the ford.", R"(side union
facing nw
defaults infantry tq 7 weapon riflemusket
group Cavalry_Corps leader "Gen. Laurence Parrish" commands 9 range 8 rating 1 at 2818
  infantry "3rd Wisconsin" men 400 at 2619 line move 12
end

side confederate
facing se
defaults infantry tq 5 weapon riflemusket
group Cavalry_Division leader "Gen. Lucas Kilbride" commands 0 range 9 rating 3 at 0905
  infantry "15th Alabama" men 300 at 2517 line
end
)");
// The charging regiment and the one it charges: two hexes apart, so that the charge marches the
// regiment up to the hex in front of the enemy first.
constexpr int kAttackerHex = 2619, kDefenderHex = 2517;

// Opens the battle with both sides the person's, at the full zoom (the battle arrows are drawn
// there), centred on the Union commander, with the hex grid shown or not, and saves it as "mid".
std::string OpenAndSave(bool grid = false) {
    return kBothSidesOpen + std::string(grid ? "menu 257\npause 1000\n" : "") + kSaveAsMid + "pause 2000\nscreenshot 0-saved.png\n";
}

// The pixels of a box of a picture in the battle arrow's red.
std::size_t ArrowRed(const platform::ScreenImage& img, int cx, int cy, int half) {
    std::size_t n = 0;
    for (int y = std::max(kMapTop, cy - half); y < std::min(kMapBottom, cy + half); ++y)
        for (int x = std::max(0, cx - half); x < std::min(img.width, cx + half); ++x) {
            const std::uint32_t c = img.At(x, y);
            const int red = static_cast<int>((c >> 16) & 0xFF), green = static_cast<int>((c >> 8) & 0xFF),
                      blue = static_cast<int>(c & 0xFF);
            n += std::abs(red - 0xA7) <= 8 && std::abs(green - 0x3C) <= 8 && std::abs(blue - 0x32) <= 8;
        }
    return n;
}

// Whether the X server's cursor is one of the frames of an animated cursor file: the same size,
// hot spot and opaque colours.
bool ShowsCursorOf(const ShownCursor& shown, const platform::CursorImage& file) {
    for (const platform::CursorFrame& f : file.frames) {
        if (f.width != shown.width || f.height != shown.height || f.hotX != shown.hotX || f.hotY != shown.hotY) continue;
        bool same = true;
        for (std::size_t i = 0; i < f.argb.size() && same; ++i)
            if ((f.argb[i] >> 24) == 0xFF) same = (shown.argb[i] & 0xFFFFFFu) == (f.argb[i] & 0xFFFFFFu) && (shown.argb[i] >> 24) == 0xFF;
        if (same) return true;
    }
    return false;
}

class XCharge : public XSession<PicturesOnTheLiveMap> {
protected:
    bool WaitFor(const std::string& name, int seconds, const std::function<bool(const platform::ScreenImage&)>& met) const {
        return XSession::WaitFor(window, name, seconds, met);
    }
    // Waits for the X server's cursor while the pointer rests at (x, y) as a person's hand rests,
    // never quite still. The window shows the cursor the program chose for the hex under the
    // pointer when the pointer next moves in it; a busy program chooses it only after the moves
    // that brought the pointer there, so a pointer held still would show the old one for ever.
    bool WaitForCursorAt(int x, int y, int seconds, const std::function<bool(const ShownCursor&)>& met) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (int k = 0; std::chrono::steady_clock::now() < until; ++k) {
            ShownCursor c;
            if (ReadShownCursor(display, c) && met(c)) return true;
            ::usleep(100000);
            MoveTo(x + k % 2, y);
        }
        return false;
    }
    void MoveTo(int x, int y) const {
        X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void ClickAt(int x, int y) const { MoveTo(x, y), X(std::string(VH_E2E_XDOTOOL) + " click --window " + window + " 1"); }

    std::string window;
};

TEST_F(XCharge, APersonChargesByRealClicksAndSeesTheSabresTheArrowAndTheResult) {
    RemakeBattle("brandys.txt", kChargeBattle, "brandys");
    if (HasFatalFailure()) return;
    platform::CursorImage sabres;
    {
        std::ifstream in(File("data/charge.ani"), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(platform::ReadCursorFile(bytes.data(), bytes.size(), sabres)) << "charge.ani";
    }

    Step("the headless run: the battle saved, and the charge fought there to its results");
    WriteScript(OpenAndSave() + R"(windows h-battle.txt
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("saved.log") + "'", 300), 0)
        << Read("err.txt");
    const std::vector<LogLine> log = ReadLog(File("saved.log"));
    ASSERT_FALSE(log.empty());
    const std::map<int, std::string> pictures = PicturesByHex(log);
    ASSERT_EQ(pictures.count(kAttackerHex), 1u);
    ASSERT_EQ(pictures.count(kDefenderHex), 1u);
    const long long saved = log.back().ms;
    int attackerX = 0, attackerY = 0, defenderX = 0, defenderY = 0;
    ASSERT_TRUE(ClickPoint(log, pictures.at(kAttackerHex), saved, attackerX, attackerY));
    ASSERT_TRUE(ClickPoint(log, pictures.at(kDefenderHex), saved, defenderX, defenderY));
    const platform::ScreenImage before = Screenshot("0-saved.png");

    // The same charge headless, for the picture of its results; and the main menu's and the Load
    // Game dialog's controls, for the X run's clicks.
    WriteScript(BattleOpening()
                    .AtMenu(MenuUp() + "windows h-menu.txt\nclick-control 101\nwait-window \"Load Game\"\nwindows h-load.txt\n"
                                       "click-control 2\nwait-gone \"Load Game\"\nwait-control 106 \"Start &Battle\"\n")
                    .SavedAs("MID")
                    .Script() +
                "pause 3000\n" + "click " + std::to_string(attackerX) + " " + std::to_string(attackerY) + "\npause 1500\nclick " +
                std::to_string(defenderX) + " " + std::to_string(defenderY) + R"(
pause 6000
wait-menu-enabled 224 120000
menu 224
wait-window "Overall Combat Results" 180000
pause 2000
windows h-results.txt
screenshot h-results.png
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    const std::vector<ShownWindow> menu = ReadWindows(File("h-menu.txt")), load = ReadWindows(File("h-load.txt"));
    ShownWindow results;
    for (const ShownWindow& w : ReadWindows(File("h-results.txt")))
        if (w.depth == 0 && w.text == "Overall Combat Results") results = w;
    ASSERT_GT(results.right, results.left) << "no results headless";
    const platform::ScreenImage resultsShot = Screenshot("h-results.png");
    LoadGamePlaces at;
    ASSERT_TRUE(e2e::FindLoadGamePlaces(menu, load, at));

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    programPid = Capture("DISPLAY=" + display + " VARNHOLD_HOME='" + root + "/home' VARNHOLD_PICTURE_LOG='" + File("x.log") +
                         "' '" + VH_E2E_BINARY + "' --data '" + File("data") + "' > '" + File("x-out.txt") + "' 2> '" +
                         File("x-err.txt") + "' & echo $!");
    window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    Step("the window is up; Load Game");
    ASSERT_TRUE(LoadSavedGame(window, at, "mid")) << "no Load Game dialog";
    ASSERT_TRUE(WaitFor("x-opened.png", 120, [&](const platform::ScreenImage& img) {
        std::size_t blocks = 0;
        const std::size_t changed = DifferingBlocks(before, img, 0, kMapTop, kOverviewLeft, kMapBottom, blocks);
        return blocks > 0 && changed < blocks / 10;
    })) << "the saved battle was not shown as saved";

    Step("the regiment is clicked");
    ClickAt(attackerX, attackerY);
    EXPECT_TRUE(WaitFor("x-selected.png", 60, [&](const platform::ScreenImage& img) {
        return OutlinePixels(img, attackerX - 70, attackerY - 40, attackerX + 70, attackerY + 30) > 150;
    })) << "the regiment was not selected";
    // Over its own figures the pointer is the arrow, not the sabres.
    MoveTo(attackerX + 6, attackerY + 6);
    EXPECT_TRUE(WaitForCursorAt(attackerX + 6, attackerY + 6, 10, [&](const ShownCursor& c) { return !ShowsCursorOf(c, sabres); }));

    Step("the pointer rests on the enemy's figures");
    MoveTo(defenderX - 6, defenderY - 6);
    MoveTo(defenderX, defenderY);
    EXPECT_TRUE(WaitForCursorAt(defenderX, defenderY, 30, [&](const ShownCursor& c) { return ShowsCursorOf(c, sabres); }))
        << "no crossed sabres over the enemy";
    // The arrow stands on the hex the regiment charges from, the enemy's on its side: its red
    // there, in the window as the saved battle shows it (the flags stay out of that box).
    const int arrowX = defenderX + (attackerX - defenderX) * 3 / 10, arrowY = defenderY + (attackerY - defenderY) * 3 / 10 + 20;
    const std::size_t redBefore = ArrowRed(Screenshot("x-selected.png"), arrowX, arrowY, 45);

    Step("the enemy is clicked: the regiment marches up, and the arrow shows");
    ClickAt(defenderX, defenderY);
    EXPECT_TRUE(WaitFor("x-arrow.png", 120, [&](const platform::ScreenImage& img) {
        return ArrowRed(img, arrowX, arrowY, 45) > redBefore + 40;
    })) << "no battle arrow before the enemy";
    // The regiment stands before the enemy now: its figures moved toward them.
    const std::vector<LogLine> xlog = ReadLog(File("x.log"));
    int nowX = 0, nowY = 0;
    ASSERT_FALSE(xlog.empty());
    std::map<int, std::string> xpictures = PicturesByHex(xlog);
    ASSERT_EQ(xpictures.count(kAttackerHex), 1u);
    ASSERT_TRUE(ClickPoint(xlog, xpictures.at(kAttackerHex), xlog.back().ms, nowX, nowY));
    EXPECT_LT(std::hypot(nowX - defenderX, nowY - defenderY), std::hypot(attackerX - defenderX, attackerY - defenderY) - 40)
        << "the regiment did not march up";
    // Away from the enemy the sabres go.
    MoveTo(attackerX - 150, attackerY + 120);
    MoveTo(attackerX - 144, attackerY + 126);
    EXPECT_TRUE(WaitForCursorAt(attackerX - 144, attackerY + 126, 30, [&](const ShownCursor& c) { return !ShowsCursorOf(c, sabres); }));

    Step("Finish Leader (its toolbar button): the charge is fought");
    // The button is grey until the march's last reaction is over: it is clicked again until the
    // results come. A click while they stand falls on the frame, which takes none but may show
    // the dialog's caption as inactive: the caption is left out of the comparison.
    const RECT box{std::max(results.left, 0), std::max(results.top, 0) + 24, results.right, results.bottom};
    bool fought = false;
    for (int attempt = 0; attempt < 6 && !fought; ++attempt) {
        ClickAt(kFinishLeaderX, kToolbarY);
        fought = WaitFor("x-results.png", 30, [&](const platform::ScreenImage& img) {
            std::size_t blocks = 0;
            return DifferingBlocks(resultsShot, img, box.left, box.top, box.right, box.bottom, blocks) == 0 && blocks > 0;
        });
    }
    EXPECT_TRUE(fought) << "no combat results";
}

// What a person sees around a battle with the hex grid shown: the Load Game list's long lines
// read whole by scrolling sideways; the reopened battle's commentary in its colours, and of each
// pair of the map's switches only the one that changes something; then, after the battle (a
// charge moved its units) back at the main menu, Reverse View, a map's command, grey as before any
// battle, and no button's help in the status bar while the pointer rests on it beneath the main
// menu (a modal dialog: the toolbar takes no pointer input under it), nor through Multiplayer's
// dialog.
TEST_F(XCharge, AfterTheBattleTheMapsCommandsAreGreyAndShowNoHelpUnderTheMainMenu) {
    RemakeBattle("brandys.txt", kChargeBattle, "brandys");
    if (HasFatalFailure()) return;
    WriteScript(OpenAndSave(true) + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("saved.log") + "'", 300), 0)
        << Read("err.txt");
    const std::vector<LogLine> log = ReadLog(File("saved.log"));
    const std::map<int, std::string> pictures = PicturesByHex(log);
    ASSERT_EQ(pictures.count(kAttackerHex), 1u);
    ASSERT_EQ(pictures.count(kDefenderHex), 1u);
    int attackerX = 0, attackerY = 0, defenderX = 0, defenderY = 0;
    ASSERT_TRUE(ClickPoint(log, pictures.at(kAttackerHex), log.back().ms, attackerX, attackerY));
    ASSERT_TRUE(ClickPoint(log, pictures.at(kDefenderHex), log.back().ms, defenderX, defenderY));

    const std::string reverseView = std::to_string(kReverseViewX) + " " + std::to_string(kToolbarY);
    WriteScript("wait-control 106 \"Start &Battle\" 120000\npause 2000\nscreenshot m-start.png\nwindows m-start.txt\n" +
                std::string(R"S(click-control 101
wait-window "Load Game"
windows m-load.txt
screenshot m-load.png
click-control 11
pause 500
screenshot m-load-chosen.png
key RIGHT
key RIGHT
key RIGHT
key RIGHT
key RIGHT
key RIGHT
pause 500
screenshot m-load-right.png
click-control 10
key-down CONTROL
key A
key-up CONTROL
key BACK
)S") + NamedAndOK("Load Game", "MID") + R"S(wait-window "Brandy Station - Turn 1 (mid)" 180000
pause 3000
screenshot m-loaded.png
windows m-loaded.txt
menus m-loaded-menus.txt
)S" + "click " + std::to_string(attackerX) + " " + std::to_string(attackerY) + "\npause 1500\nclick " +
                std::to_string(defenderX) + " " + std::to_string(defenderY) + R"S(
pause 6000
wait-menu-enabled 224 120000
key-down CONTROL
key Q
key-up CONTROL
wait-window "Varnhold"
wait-control 1 "OK"
click-control 1
wait-control 106 "Start &Battle" 120000
pause 2000
screenshot m-menu.png
move )S" + reverseView + R"S(
pause 1500
screenshot m-help.png
click-control 103
wait-window "Enter Your Name"
pause 1500
screenshot m-dialog.png
quit
)S");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    const platform::ScreenImage start = Screenshot("m-start.png"), menu = Screenshot("m-menu.png"),
                                help = Screenshot("m-help.png"), dialog = Screenshot("m-dialog.png");
    ASSERT_GT(start.width, 0);
    // The button as at the program's start, when no battle had been: grey.
    const int bx = kReverseViewX, by = kToolbarY;
    EXPECT_EQ(Differing(start, menu, bx - 11, by - 11, bx + 11, by + 11), 0u) << "Reverse View is not grey on the main menu";
    EXPECT_EQ(Differing(start, help, bx - 11, by - 11, bx + 11, by + 11), 0u) << "Reverse View lit under the pointer";
    // The status bar's main text: nothing while the pointer rests on the button beneath the main
    // menu, nor once it has gone to Multiplayer (clicked there: the dialog asks for a name).
    const int barTop = start.height - 40, barRight = 600;
    EXPECT_EQ(Differing(menu, help, 10, barTop, barRight, start.height), 0u) << "a button's help showed under the main menu";
    EXPECT_EQ(Differing(menu, dialog, 10, barTop, barRight, start.height), 0u) << "a help showed in the status bar";

    // The Load Game list: its lines are wider than the list (the autosave's description), and the
    // Right key shows their ends.
    ShownWindow list;
    for (const ShownWindow& w : ReadWindows(File("m-load.txt")))
        if (w.id == 11 && w.depth == 1) list = w;
    ASSERT_GT(list.right, list.left);
    const platform::ScreenImage chosen = Screenshot("m-load-chosen.png"), right = Screenshot("m-load-right.png");
    EXPECT_GT(Differing(chosen, right, list.left + 2, list.top + 2, list.right - 2, list.top + 40), 200u)
        << "the list's lines did not scroll sideways";

    // The reopened battle: the commentary's colours (the side's name in blue), and of each pair
    // of the map's switches only the one that changes something.
    const platform::ScreenImage loaded = Screenshot("m-loaded.png");
    ShownWindow commentary;
    for (const ShownWindow& w : ReadWindows(File("m-loaded.txt")))
        if (w.depth == 0 && w.text == "Running Commentary") commentary = w;
    ASSERT_GT(commentary.right, commentary.left) << "no commentary in the reopened battle";
    std::size_t blue = 0;
    for (int y = std::max(commentary.top, 0); y < std::min(commentary.bottom, loaded.height); ++y)
        for (int x = std::max(commentary.left, 0); x < std::min(commentary.right, loaded.width); ++x)
            blue += (loaded.At(x, y) & 0xFFFFFF) == 0x0000FF;
    EXPECT_GT(blue, 20u) << "the reopened commentary lost its colours";
    std::map<int, bool> usable;
    {
        std::ifstream in(File("m-loaded-menus.txt"));
        int id = 0, on = 0, ticked = 0;
        std::string text;
        while (in >> id >> on >> ticked && std::getline(in, text)) usable[id] = on != 0;
    }
    // The battle was saved with its hex grid shown.
    ASSERT_EQ(usable.count(257) + usable.count(258) + usable.count(250) + usable.count(251), 4u);
    EXPECT_FALSE(usable[257]) << "Show Hex Grid";
    EXPECT_TRUE(usable[258]) << "Hide Hex Grid";
    EXPECT_TRUE(usable[250]) << "Hide Overview";
    EXPECT_FALSE(usable[251]) << "Show Overview";
}

} // namespace
} // namespace e2e
