// The real program in a real window: SDL under an X server of the test's own (Xvfb), driven by real
// X input events (xdotool). Each step's X picture of the window is compared, with a tolerance, to
// the headless program's composition of the same step.
#include "tests/e2e/x_session.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace e2e {
namespace {

class XProgram : public XSession<RealProgram> {
protected:
    // Waits until the part `area` (window coordinates) of the window's X picture looks like the
    // same part of `expected` (up to two minutes, as each picture taken costs a second on a loaded
    // machine); the last picture is kept as `name`.
    double WaitForArea(const std::string& window, const platform::ScreenImage& expected, RECT area, const std::string& name) const {
        const platform::ScreenImage want = Crop(expected, area.left, area.top, area.right, area.bottom);
        double best = 0.0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < until) {
            X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File(name) + "' 2>/dev/null");
            platform::ScreenImage shot;
            if (platform::LoadPNG(File(name), shot)) {
                best = std::max(best, Likeness(Crop(shot, area.left, area.top, area.right, area.bottom), want));
                if (best >= 0.97) return best;
            }
            ::usleep(100000);
        }
        return best;
    }
    // The same for the whole window.
    double WaitForPicture(const std::string& window, const platform::ScreenImage& expected, const std::string& name) const {
        return WaitForArea(window, expected, RECT{0, 0, expected.width, expected.height}, name);
    }

    // A real click at a screen point of the headless run, in the window's coordinates.
    void ClickAt(const std::string& window, int x, int y, const ShownWindow& frame) const {
        X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " " + std::to_string(x - std::max(frame.left, 0)) + " " +
          std::to_string(y - std::max(frame.top, 0)) + " click 1");
    }
    void ClickControl(const std::string& window, const std::vector<ShownWindow>& shown, int id, const ShownWindow& frame) const {
        for (const ShownWindow& w : shown)
            if (w.depth == 1 && w.id == id) {
                ClickAt(window, (w.left + w.right) / 2, (w.top + w.bottom) / 2, frame);
                return;
            }
        ADD_FAILURE() << "no control " << id;
    }
    void Keys(const std::string& window, const std::string& keys) const {
        X(std::string(VH_E2E_XDOTOOL) + " key --window " + window + " " + keys);
    }

    // Names the shell script as the program that opens ".htm" files, as the registry file names
    // the desktop's.
    void InstallOpener(const std::string& script) const {
        {
            std::ofstream opener(File("opener"));
            opener << script;
        }
        fs::permissions(File("opener"), fs::perms::owner_all);
        std::ofstream registry(File("home/registry.txt"), std::ios::app);
        registry << HtmOpenerEntries("testpage", "\"" + File("opener") + "\" \"%1\"");
    }
    // An opener that fails as the desktop's does with no browser; it notes the page it was given.
    void InstallFailingOpener() const {
        InstallOpener("#!/bin/sh\necho \"$1\" > '" + File("opened.txt") + "'\n"
                      "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    }

};

const ShownWindow* Find(const std::vector<ShownWindow>& windows, int depth, const std::string& cls, int id = 0) {
    for (const ShownWindow& w : windows)
        if (w.depth == depth && (cls.empty() || w.cls == cls) && (id == 0 || w.id == id)) return &w;
    return nullptr;
}

TEST_F(XProgram, MainMenuAndScenarioChoiceLookAsHeadlessAndAnswerRealClicks) {
    // The headless run of the same steps gives the pictures to compare with.
    WriteScript(R"(wait-control 106 "Start &Battle" 120000
screenshot h-main-menu.png
windows h-main-menu.txt
click-control 106
wait-window "Choose Scenario"
screenshot h-scenario.png
windows h-scenario.txt
)");
    Step("the headless run");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    const std::vector<ShownWindow> menuWindows = ReadWindows(File("h-main-menu.txt"));
    const ShownWindow* frame = Find(menuWindows, 0, "");
    ASSERT_NE(frame, nullptr);
    // The frame is the back-most top-level window: the last one at depth 0.
    for (const ShownWindow& w : menuWindows)
        if (w.depth == 0) frame = &w;
    const ShownWindow* start = nullptr;
    for (const ShownWindow& w : menuWindows)
        if (w.id == 106) start = &w;
    ASSERT_NE(start, nullptr);
    const platform::ScreenImage menu = Crop(Screenshot("h-main-menu.png"), frame->left, frame->top, frame->right, frame->bottom);
    const platform::ScreenImage scenario = Crop(Screenshot("h-scenario.png"), frame->left, frame->top, frame->right, frame->bottom);

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    Step("the X server is up");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    Step("the program's window is up");

    EXPECT_GE(WaitForPicture(window, menu, "x-main-menu.png"), 0.97) << "the main menu differs from the headless one";
    // A real click on "Start Battle", in the window's own coordinates.
    const int x = (start->left + start->right) / 2 - std::max(frame->left, 0);
    const int y = (start->top + start->bottom) / 2 - std::max(frame->top, 0);
    Step("the main menu compared; clicking Start Battle");
    X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
      " click 1");
    EXPECT_GE(WaitForPicture(window, scenario, "x-scenario.png"), 0.97) << "the scenario choice differs from the headless one";
    Step("the scenario choice compared");
}

// The share of one core (in percent) the process used over `seconds` of real time: its user and
// system clock ticks from /proc.
double CpuShare(const std::string& pid, int seconds) {
    const auto ticks = [&] {
        std::ifstream in("/proc/" + pid + "/stat");
        std::string line;
        std::getline(in, line);
        // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        long long sum = 0;
        for (int i = 1; i <= 13 && rest >> field; ++i)
            if (i >= 12) sum += std::atoll(field.c_str());
        return sum;
    };
    const long long before = ticks();
    const auto start = std::chrono::steady_clock::now();
    ::sleep(static_cast<unsigned>(seconds));
    const long long used = ticks() - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * static_cast<double>(used) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall;
}

// What an idle program may cost, in percent of a core. The goal is 2%, met on a quiet machine
// (about 1.2% in a battle); a machine loaded with other builds and tests adds its own cost (2.4 to
// 3.7% measured at a load of 50 on 8 cores), so the bound allows for it while still catching the
// former 10%. A sanitizer build costs several times more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kIdleBound = 15.0;
#else
constexpr double kIdleBound = 4.5;
#endif

// The idle cost over ten seconds; measured once more when above the bound, since a moment of a
// loaded machine's other work can cost an idle program too.
double IdleShare(const std::string& pid) {
    const double first = CpuShare(pid, 10);
    return first <= kIdleBound ? first : std::min(first, CpuShare(pid, 10));
}

// The frame as drawn: the back-most top-level window of a step's window list.
ShownWindow FrameOf(const std::vector<ShownWindow>& windows) {
    ShownWindow frame;
    for (const ShownWindow& w : windows)
        if (w.depth == 0) frame = w;
    return frame;
}

// From the main menu through each dialog to Game Options, the windows listed and photographed on
// the way (h1..h4).
constexpr const char* kThroughToGameOptions = R"(wait-control 106 "Start &Battle" 120000
windows h1.txt
screenshot h1.png
click-control 106
wait-window "Choose Scenario"
windows h2.txt
screenshot h2.png
click-control 1
wait-window "Choose Variant"
windows h3.txt
screenshot h3.png
click-control 1
wait-window "Leader Control"
windows h4.txt
screenshot h4.png
click-control 1
wait-window "Game Options"
wait-enabled 1
)";

// Into a battle through the dialogs with real clicks, then its menus in the real window: About This
// Battle with no browser (the box says where the battle's page is), the Game menu opened by a
// click on its title and closed by Escape, opened again with Alt+G, and "Close
// Battle" chosen by its underlined letter; the question answered with Return and the main menu's
// Exit clicked. Each step's picture is compared with the headless one (the pop-up and the menu bar
// by themselves, since the map under them moves).
TEST_F(XProgram, BattleMenusOpenByRealClicksAndAltKeysAndLeadBackToTheMainMenu) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Its idle measure and its timed screenshots do not hold under the sanitizers' slowdown (the
    // program idled at 9.6% of a core there and the menus came late); the ordinary build runs it.
    GTEST_SKIP() << "not under the sanitizers";
#endif
#endif
    WriteScript(std::string(kThroughToGameOptions) + R"(windows h5.txt
screenshot h5.png
click-control 1
wait-gone "Game Options"
wait-window "Brandy Station - Turn 1" 180000
pause 3000
screenshot h6.png
key-down ALT
key H
key-up ALT
key B
wait-window "Web Page"
windows h11.txt
screenshot h11.png
key RETURN
wait-gone "Web Page"
pause 500
click-menu "Brandy Station - Turn 1" "&Game"
screenshot h7.png
key ESCAPE
key ESCAPE
key-down ALT
key G
key-up ALT
screenshot h10.png
key C
wait-window "Varnhold"
wait-control 1 "OK"
windows h8.txt
screenshot h8.png
click-control 1
wait-control 106 "Start &Battle" 120000
windows h9.txt
screenshot h9.png
click-control 2
)");
    // The web pages' opener is one of the test's own that fails as the desktop's does with no
    // browser: About This Battle then says where the battle's page is, as History does.
    InstallFailingOpener();
    Step("the headless run");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    std::vector<std::vector<ShownWindow>> shown(12);
    std::vector<platform::ScreenImage> pictures(12);
    for (int i : {1, 2, 3, 4, 5, 8, 9, 11}) shown[i] = ReadWindows(File("h" + std::to_string(i) + ".txt"));
    for (int i = 1; i <= 11; ++i) pictures[i] = Screenshot("h" + std::to_string(i) + ".png");
    const ShownWindow frame = FrameOf(shown[1]);
    ASSERT_GT(frame.right, frame.left);
    const int width = frame.right - std::max(frame.left, 0);
    // Window coordinates of the headless pictures, cut to the frame.
    for (auto& p : pictures) p = Crop(p, frame.left, frame.top, frame.right, frame.bottom);
    const int barTop = platform::kCaptionHeight, barBottom = barTop + platform::kMenuBarHeight;
    const RECT bar{0, barTop, width, barBottom};
    // The open Game title: the highlighted part of the bar in the headless picture.
    int titleLeft = width, titleRight = -1;
    for (int y = barTop; y < barBottom; ++y)
        for (int x = 0; x < pictures[7].width; ++x)
            if (pictures[7].At(x, y) == 0x000080) {
                titleLeft = std::min(titleLeft, x);
                titleRight = std::max(titleRight, x);
            }
    ASSERT_GT(titleRight, titleLeft) << "no open title in the headless picture";
    const RECT popup{titleLeft, barBottom, titleLeft + 200, barBottom + 160};

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    const RECT whole{0, 0, width, frame.bottom - std::max(frame.top, 0)};
    const char* names[] = {"", "main menu", "scenario", "variant", "leader control", "game options"};
    const int next[] = {0, 106, 1, 1, 1, 1};
    for (int i = 1; i <= 5; ++i) {
        Step(std::string("waiting for the ") + names[i]);
        EXPECT_GE(WaitForArea(window, pictures[i], whole, "x" + std::to_string(i) + ".png"), 0.97) << names[i];
        ClickControl(window, shown[i], next[i], frame);
    }
    Step("waiting for the battle's menu bar");
    ASSERT_GE(WaitForArea(window, pictures[6], bar, "x6.png"), 0.97) << "no battle menu bar";
    // Idle in the battle (the person's turn, nothing moving) the program costs almost nothing,
    // though the map's colours animate.
    ::sleep(3);
    const double idle = IdleShare(programPid);
    Step("idle in the battle: " + std::to_string(idle) + "% of a core");
    EXPECT_LE(idle, kIdleBound) << "idle in the battle";
    Step("About This Battle (Alt+H, B) with no browser");
    Keys(window, "alt+h");
    Keys(window, "b");
    ShownWindow page;
    for (const ShownWindow& w : shown[11])
        if (w.depth == 0 && w.text == "Web Page") page = w;
    ASSERT_GT(page.right, page.left);
    const RECT pageArea{page.left - frame.left, page.top - frame.top, page.right - frame.left, page.bottom - frame.top};
    EXPECT_GE(WaitForArea(window, pictures[11], pageArea, "x11.png"), 0.97) << "no box after the opener failed";
    EXPECT_EQ(Read("opened.txt"), root + "/data/V&U/V&U BRANDY STATION.htm\n");
    Keys(window, "Return");
    EXPECT_GE(WaitForArea(window, pictures[6], bar, "x11-closed.png"), 0.97) << "the battle did not come back";
    Step("a click on the Game title");
    ClickAt(window, frame.left + (titleLeft + titleRight) / 2, frame.top + (barTop + barBottom) / 2, frame);
    EXPECT_GE(WaitForArea(window, pictures[7], popup, "x7-click.png"), 0.97) << "the Game menu did not open by a click";
    Step("Escape twice closes it");
    Keys(window, "Escape");
    Keys(window, "Escape");
    EXPECT_GE(WaitForArea(window, pictures[6], bar, "x7-closed.png"), 0.97) << "the menu bar did not come back";
    Step("Alt+G");
    Keys(window, "alt+g");
    // Opened from the keyboard, its first item is highlighted.
    EXPECT_GE(WaitForArea(window, pictures[10], popup, "x7-alt.png"), 0.97) << "the Game menu did not open with Alt+G";
    Step("C chooses Close Battle");
    Keys(window, "c");
    ShownWindow box;
    for (const ShownWindow& w : shown[8])
        if (w.depth == 0 && w.text == "Varnhold") box = w;
    ASSERT_GT(box.right, box.left);
    const RECT boxArea{box.left - frame.left, box.top - frame.top, box.right - frame.left, box.bottom - frame.top};
    EXPECT_GE(WaitForArea(window, pictures[8], boxArea, "x8.png"), 0.97) << "no question after Close Battle";
    const double idleAsked = IdleShare(programPid);
    Step("idle at the question over the battle: " + std::to_string(idleAsked) + "% of a core");
    EXPECT_LE(idleAsked, kIdleBound) << "idle at the question";
    Step("Return answers it");
    Keys(window, "Return");
    EXPECT_GE(WaitForArea(window, pictures[9], whole, "x9.png"), 0.97) << "not back at the main menu";
    Step("Exit");
    ClickControl(window, shown[9], 2, frame);
    // The program ends by itself, well.
    int status = -1;
    for (int i = 0; i < 1200 && status < 0; ++i) {
        if (std::system(("kill -0 " + programPid + " 2>/dev/null").c_str()) != 0) status = 0;
        ::usleep(100000);
    }
    EXPECT_EQ(status, 0) << "the program did not end after Exit";
    if (status == 0) programPid.clear();
}

// History in the real window: the history article the build made is handed to the program the
// registry names for web pages (an opener of the test's own that notes what it was given), which
// runs on its own while the main menu stays; Exit then ends the program well.
TEST_F(XProgram, HistoryStartsTheOpenerOnTheArticleAndTheMenuStays) {
    WriteScript(R"(wait-control 106 "Start &Battle" 120000
windows h-main-menu.txt
screenshot h-main-menu.png
click-control 2
)");
    Step("the headless run");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    const std::vector<ShownWindow> shown = ReadWindows(File("h-main-menu.txt"));
    const ShownWindow frame = FrameOf(shown);
    ASSERT_GT(frame.right, frame.left);
    const platform::ScreenImage menu = Crop(Screenshot("h-main-menu.png"), frame.left, frame.top, frame.right, frame.bottom);
    // The opener: it writes its arguments, one a line, and is named in the registry as the
    // program that opens ".htm" files.
    const std::string opened = File("opened.txt");
    InstallOpener("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + opened + ".new'\nmv '" + opened + ".new' '" + opened +
                  "'\n");

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    const RECT whole{0, 0, frame.right - std::max(frame.left, 0), frame.bottom - std::max(frame.top, 0)};
    Step("waiting for the main menu");
    EXPECT_GE(WaitForArea(window, menu, whole, "x-main-menu.png"), 0.97);
    Step("History");
    ClickControl(window, shown, 105, frame);
    for (int i = 0; i < 1200 && !fs::exists(opened); ++i) ::usleep(100000);
    const std::string article = root + "/data/history/HISTORY.htm";
    EXPECT_EQ(Read("opened.txt"), article + "\n") << Read("x-err.txt");
    EXPECT_TRUE(fs::is_regular_file(article));
    // The main menu is still there and answers: Exit ends the program.
    EXPECT_GE(WaitForArea(window, menu, whole, "x-after-history.png"), 0.97) << "the main menu did not stay";
    Step("Exit");
    ClickControl(window, shown, 2, frame);
    int status = -1;
    for (int i = 0; i < 1200 && status < 0; ++i) {
        if (std::system(("kill -0 " + programPid + " 2>/dev/null").c_str()) != 0) status = 0;
        ::usleep(100000);
    }
    EXPECT_EQ(status, 0) << "the program did not end after Exit";
    if (status == 0) programPid.clear();
}

// History on a desktop that has no program to show web pages: the registry's opener (one of the
// test's own, failing as the desktop's does: "xdg-open: no method available") starts and ends in
// failure, and the box saying where the article is comes up over the main menu, as the headless
// run shows it; Return closes it, the menu stays, and Exit ends the program well.
TEST_F(XProgram, HistoryWithoutABrowserSaysWhereTheArticleIs) {
    WriteScript(R"(wait-control 106 "Start &Battle" 120000
windows h-main-menu.txt
screenshot h-main-menu.png
click-control 105
wait-window "Web Page"
windows h-box.txt
screenshot h-box.png
key RETURN
wait-gone "Web Page"
click-control 2
)");
    InstallFailingOpener();
    Step("the headless run");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    const std::vector<ShownWindow> shown = ReadWindows(File("h-main-menu.txt"));
    const ShownWindow frame = FrameOf(shown);
    ASSERT_GT(frame.right, frame.left);
    const platform::ScreenImage menu = Crop(Screenshot("h-main-menu.png"), frame.left, frame.top, frame.right, frame.bottom);
    const platform::ScreenImage boxed = Crop(Screenshot("h-box.png"), frame.left, frame.top, frame.right, frame.bottom);
    ShownWindow box;
    for (const ShownWindow& w : ReadWindows(File("h-box.txt")))
        if (w.depth == 0 && w.text == "Web Page") box = w;
    ASSERT_GT(box.right, box.left);
    const RECT boxArea{box.left - frame.left, box.top - frame.top, box.right - frame.left, box.bottom - frame.top};
    const RECT whole{0, 0, frame.right - std::max(frame.left, 0), frame.bottom - std::max(frame.top, 0)};

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    Step("waiting for the main menu");
    EXPECT_GE(WaitForArea(window, menu, whole, "x-main-menu.png"), 0.97);
    Step("History");
    ClickControl(window, shown, 105, frame);
    // The opener was started on the article, and failed; the box says where the article is.
    EXPECT_GE(WaitForArea(window, boxed, boxArea, "x-box.png"), 0.97) << "no box after the opener failed";
    const std::string article = root + "/data/history/HISTORY.htm";
    EXPECT_EQ(Read("opened.txt"), article + "\n");
    Step("Return closes the box");
    Keys(window, "Return");
    EXPECT_GE(WaitForArea(window, menu, whole, "x-after-box.png"), 0.97) << "the main menu did not come back";
    // The box is the game's own dialog: nothing of it on the error output.
    EXPECT_EQ(Read("x-err.txt").find("[message box]"), std::string::npos) << Read("x-err.txt");
    EXPECT_EQ(Read("x-err.txt").find("The page is"), std::string::npos) << Read("x-err.txt");
    Step("Exit");
    ClickControl(window, shown, 2, frame);
    int status = -1;
    for (int i = 0; i < 1200 && status < 0; ++i) {
        if (std::system(("kill -0 " + programPid + " 2>/dev/null").c_str()) != 0) status = 0;
        ::usleep(100000);
    }
    EXPECT_EQ(status, 0) << "the program did not end after Exit";
    if (status == 0) programPid.clear();
    EXPECT_EQ(Read("x-err.txt").find("[message box]"), std::string::npos) << Read("x-err.txt");
}

// The pixels of an area (screen coordinates of the headless run) that differ, beyond the usual
// tolerance, between the headless picture and the X one (window coordinates).
std::size_t DifferingIn(const platform::ScreenImage& headless, const platform::ScreenImage& x, const ShownWindow& area,
                        const ShownWindow& frame) {
    const int dx = std::max(frame.left, 0), dy = std::max(frame.top, 0);
    const platform::ScreenImage a = Crop(headless, area.left, area.top, area.right, area.bottom);
    const platform::ScreenImage b = Crop(x, area.left - dx, area.top - dy, area.right - dx, area.bottom - dy);
    if (a.width != b.width || a.height != b.height) return a.pixels.size() + 1;
    return static_cast<std::size_t>((1.0 - Likeness(a, b)) * static_cast<double>(a.pixels.size()) + 0.5);
}

const ShownWindow* ControlIn(const std::vector<ShownWindow>& windows, int id) {
    for (const ShownWindow& w : windows)
        if (w.depth > 0 && w.id == id && w.cls == "Edit") return &w;
    return nullptr;
}

// Typing in the real window through the keyboard layout: a file name with its extension into Load
// Game and a dotted address with its port into Locate Remote Game come out as the headless run
// shows the same texts typed (every character there, none dropped). Then, with that question
// still open, SIGTERM ends the program promptly, without its exit question.
TEST_F(XProgram, TypedPunctuationArrivesAndASignalEndsTheProgramWithADialogOpen) {
    WriteScript(R"(wait-control 106 "Start &Battle" 120000
windows h-menu.txt
screenshot h-menu.png
click-control 101
wait-window "Load Game"
windows h-load.txt
screenshot h-load0.png
click-control 12
type "Cedar Mtn, day 2-a.Vh"
screenshot h-load.png
key ESCAPE
wait-gone "Load Game"
click-control 103
wait-window "Enter Your Name"
screenshot h-name.png
type "J. Doe-Smith"
key RETURN
wait-window "Choose Connection Type"
screenshot h-type.png
key RETURN
wait-window "Choose Game To Join"
screenshot h-join.png
key DOWN
key RETURN
wait-window "Locate Remote Game"
screenshot h-locate0.png
windows h-locate.txt
click-control 101
key HOME
key-down SHIFT
key END
key-up SHIFT
type "127.0.0.1:47624"
screenshot h-locate.png
quit
)");
    Step("the headless run");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    const std::vector<ShownWindow> menuWindows = ReadWindows(File("h-menu.txt"));
    const std::vector<ShownWindow> loadWindows = ReadWindows(File("h-load.txt"));
    const std::vector<ShownWindow> locateWindows = ReadWindows(File("h-locate.txt"));
    const ShownWindow frame = FrameOf(menuWindows);
    const ShownWindow* fileName = ControlIn(loadWindows, 12);
    const ShownWindow* address = ControlIn(locateWindows, 101);
    ASSERT_TRUE(fileName && address);
    const auto whole = [&](const std::string& name) {
        return Crop(Screenshot(name), frame.left, frame.top, frame.right, frame.bottom);
    };
    const RECT all{0, 0, frame.right - std::max(frame.left, 0), frame.bottom - std::max(frame.top, 0)};
    const platform::ScreenImage typedName = Screenshot("h-load.png"), typedAddress = Screenshot("h-locate.png");
    // The typed text is what the comparison looks at: the field empty differs well beyond the bound.
    ASSERT_GT(DifferingIn(typedName, Screenshot("h-load0.png"), *fileName, ShownWindow{}), 30u);

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    EXPECT_GE(WaitForArea(window, whole("h-menu.png"), all, "x-menu.png"), 0.97);
    Step("Load Game; typing the file name");
    ClickControl(window, menuWindows, 101, frame);
    const auto typeText = [&](const std::string& text) {
        X(std::string(VH_E2E_XDOTOOL) + " type --delay 40 --window " + window + " '" + text + "'");
    };
    EXPECT_GE(WaitForArea(window, whole("h-load0.png"), all, "x-load0.png"), 0.97);
    ClickControl(window, loadWindows, 12, frame);
    typeText("Cedar Mtn, day 2-a.Vh");
    std::size_t nameDiffers = 0;
    for (int i = 0; i < 60; ++i) {
        X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File("x-load.png") + "'");
        nameDiffers = DifferingIn(typedName, Screenshot("x-load.png"), *fileName, frame);
        if (nameDiffers <= 8) break;
        ::usleep(200000);
    }
    EXPECT_LE(nameDiffers, 8u) << "the typed file name is not shown as typed";

    Step("Multiplayer to Locate Remote Game");
    Keys(window, "Escape");
    EXPECT_GE(WaitForArea(window, whole("h-menu.png"), all, "x-menu2.png"), 0.97);
    ClickControl(window, menuWindows, 103, frame);
    EXPECT_GE(WaitForArea(window, whole("h-name.png"), all, "x-name.png"), 0.97);
    typeText("J. Doe-Smith");
    Keys(window, "Return");
    EXPECT_GE(WaitForArea(window, whole("h-type.png"), all, "x-type.png"), 0.97);
    Keys(window, "Return");
    EXPECT_GE(WaitForArea(window, whole("h-join.png"), all, "x-join.png"), 0.97);
    Keys(window, "Down Return");
    EXPECT_GE(WaitForArea(window, whole("h-locate0.png"), all, "x-locate0.png"), 0.97);
    Step("typing the address");
    ClickControl(window, locateWindows, 101, frame);
    Keys(window, "Home shift+End");
    typeText("127.0.0.1:47624");
    std::size_t addressDiffers = 0;
    for (int i = 0; i < 60; ++i) {
        X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File("x-locate.png") + "'");
        addressDiffers = DifferingIn(typedAddress, Screenshot("x-locate.png"), *address, frame);
        if (addressDiffers <= 8) break;
        ::usleep(200000);
    }
    EXPECT_LE(addressDiffers, 8u) << "the typed address is not shown as typed";

    Step("SIGTERM with the question open");
    std::system(("kill -TERM " + programPid).c_str());
    // Nobody answers the dialog: a program that waited for an answer would never end. How soon it
    // ends is no matter here (a sanitizer build on a busy machine takes several seconds).
    EXPECT_EQ(WaitProgramEnd(kEndingBound), 128 + SIGTERM) << "the program did not end by itself on SIGTERM\n"
                                                            << Read("x-err.txt");
    EXPECT_NE(Read("x-err.txt").find("varnhold: ending: signal 15"), std::string::npos) << Read("x-err.txt");
}

// The display going away ends the program, whatever it shows; it never lingers holding its
// single-instance lock.
TEST_F(XProgram, TheDisplayGoingAwayEndsTheProgram) {
    // The headless run installs the data directory.
    WriteScript("wait-control 106 \"Start &Battle\" 120000\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    ::sleep(2);
    std::system(("kill -TERM " + serverPid).c_str());
    EXPECT_NE(WaitProgramEnd(kEndingBound), -1) << "the program outlived its display\n" << Read("x-err.txt");
    EXPECT_NE(Read("x-err.txt").find("the display has gone"), std::string::npos) << Read("x-err.txt");
    // Another copy may start at once: the lock went with the program.
    EXPECT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
}

// A display that cannot be reached (no server there, or one refusing connections while it resets)
// is said so: the program never runs on with no window for anybody to see or close.
TEST_F(XProgram, ADisplayThatCannotBeReachedIsSaidSo) {
    WriteScript("wait-control 106 \"Start &Battle\" 120000\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    // No server has this number; the run is given a minute, far more than it needs.
    const int code = Run("", "DISPLAY=:65000", 60);
    EXPECT_NE(code, 124) << "the program ran on unseen";
    EXPECT_NE(Read("err.txt").find("varnhold: no display could be opened"), std::string::npos) << Read("err.txt");
}

// Under a real X server: Alt and the main menu's underlined letter opens Load Game; Alt and a
// letter in its File Name types nothing; a real click on its Cancel, beside the box that refuses
// a name no saved game has, reaches nothing (Load Game stays once the box is answered); Alt+X at
// the main menu leaves the program.
TEST_F(XProgram, UnderlinedLettersWorkAndAClickBesideABoxReachesNothingBeneath) {
    WriteScript(R"(wait-control 106 "Start &Battle" 120000
windows h-menu.txt
screenshot h-menu.png
click-control 101
wait-window "Load Game"
windows h-load.txt
screenshot h-load0.png
click-control 12
type "zz"
wait-enabled 1
screenshot h-name.png
click-control 1
pause 2000
windows h-box.txt
screenshot h-box.png
key RETURN
pause 1000
screenshot h-after-box.png
quit
)");
    Step("the headless run");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    const std::vector<ShownWindow> menuWindows = ReadWindows(File("h-menu.txt"));
    const std::vector<ShownWindow> loadWindows = ReadWindows(File("h-load.txt"));
    const std::vector<ShownWindow> boxWindows = ReadWindows(File("h-box.txt"));
    const ShownWindow frame = FrameOf(menuWindows);
    const ShownWindow* fileName = ControlIn(loadWindows, 12);
    ASSERT_NE(fileName, nullptr);
    // The box over Load Game, and Load Game's Cancel beside it.
    const ShownWindow* box = nullptr;
    for (const ShownWindow& w : boxWindows)
        if (w.depth == 0 && w.text == "Varnhold" && w.cls == "QuorrenDialog" && !box) box = &w;
    ASSERT_NE(box, nullptr) << "no box in h-box.txt";
    const ShownWindow* cancel = nullptr;
    bool inLoad = false;
    for (const ShownWindow& w : loadWindows) {
        if (w.depth == 0) inLoad = w.text == "Load Game";
        if (inLoad && w.depth == 1 && w.id == 2) cancel = &w;
    }
    ASSERT_NE(cancel, nullptr);
    // The part of Cancel the box leaves uncovered, at its right end.
    const int cancelX = cancel->right - 8, cancelY = (cancel->top + cancel->bottom) / 2;
    ASSERT_FALSE(cancelX >= box->left && cancelX < box->right && cancelY >= box->top && cancelY < box->bottom)
        << "Load Game's Cancel lies under the box";
    const auto whole = [&](const std::string& name) {
        return Crop(Screenshot(name), frame.left, frame.top, frame.right, frame.bottom);
    };
    const RECT all{0, 0, frame.right - std::max(frame.left, 0), frame.bottom - std::max(frame.top, 0)};
    const platform::ScreenImage typedName = Screenshot("h-name.png");
    ASSERT_GT(DifferingIn(typedName, Screenshot("h-load0.png"), *fileName, ShownWindow{}), 30u);

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    EXPECT_GE(WaitForArea(window, whole("h-menu.png"), all, "x-menu.png"), 0.97);
    Step("Alt+L at the main menu");
    Keys(window, "alt+l");
    ASSERT_GE(WaitForArea(window, whole("h-load0.png"), all, "x-load0.png"), 0.97) << "Alt+L did not open Load Game";
    Step("Alt+G, then the name typed");
    ClickControl(window, loadWindows, 12, frame);
    Keys(window, "alt+g");
    X(std::string(VH_E2E_XDOTOOL) + " type --delay 40 --window " + window + " 'zz'");
    std::size_t nameDiffers = 0;
    for (int i = 0; i < 60; ++i) {
        X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File("x-name.png") + "'");
        nameDiffers = DifferingIn(typedName, Screenshot("x-name.png"), *fileName, frame);
        if (nameDiffers <= 8) break;
        ::usleep(200000);
    }
    EXPECT_LE(nameDiffers, 8u) << "the file name is not \"zz\": Alt+G typed into it";
    Step("OK: the box; Cancel clicked beside it");
    ClickControl(window, loadWindows, 1, frame);
    ASSERT_GE(WaitForArea(window, whole("h-box.png"), all, "x-box.png"), 0.97) << "no box for the unknown name";
    ClickAt(window, cancelX, cancelY, frame);
    Keys(window, "Return");
    EXPECT_GE(WaitForArea(window, whole("h-after-box.png"), all, "x-after-box.png"), 0.97)
        << "Load Game did not stay after the click beside the box";
    Step("Escape, then Alt+X at the main menu");
    Keys(window, "Escape");
    EXPECT_GE(WaitForArea(window, whole("h-menu.png"), all, "x-menu2.png"), 0.97);
    Keys(window, "alt+x");
    EXPECT_EQ(WaitProgramEnd(kEndingBound), 0) << "Alt+X did not leave the program\n" << Read("x-err.txt");
}


// Game Options in the real window: real X clicks through the dialogs to it, then a real Alt+H with
// the focus on OK (as the dialog opens) checks "&Hard" and frames it, as in the headless run; the
// "&Help" button placed beyond the dialog's width, which nobody sees, is not what it presses.
TEST_F(XProgram, AltHInGameOptionsChecksHardInTheRealWindow) {
    WriteScript(std::string(kThroughToGameOptions) + R"(pause 500
windows h5.txt
screenshot h5.png
key-down ALT
key H
key-up ALT
pause 500
screenshot h6.png
quit
)");
    Step("the headless run");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    std::vector<std::vector<ShownWindow>> shown(6);
    for (int i = 1; i <= 5; ++i) shown[i] = ReadWindows(File("h" + std::to_string(i) + ".txt"));
    const ShownWindow frame = FrameOf(shown[1]);
    ASSERT_GT(frame.right, frame.left);
    const RECT whole{0, 0, frame.right - std::max(frame.left, 0), frame.bottom - std::max(frame.top, 0)};
    std::vector<platform::ScreenImage> pictures(7);
    for (int i = 1; i <= 6; ++i) pictures[i] = Crop(Screenshot("h" + std::to_string(i) + ".png"), frame.left, frame.top, frame.right, frame.bottom);
    // The two radio buttons the key changes, and OK, whose focus frame goes.
    ShownWindow radios{};
    bool inOptions = false;
    radios.left = radios.top = 1 << 20;
    for (const ShownWindow& w : shown[5]) {
        if (w.depth == 0) inOptions = w.text == "Game Options";
        if (!inOptions || w.depth != 1 || (w.id != 1 && w.id != 12 && w.id != 13)) continue;
        radios.left = std::min(radios.left, w.left - std::max(frame.left, 0));
        radios.top = std::min(radios.top, w.top - std::max(frame.top, 0));
        radios.right = std::max(radios.right, w.right - std::max(frame.left, 0));
        radios.bottom = std::max(radios.bottom, w.bottom - std::max(frame.top, 0));
    }
    ASSERT_GT(radios.right, radios.left);
    const RECT changed{radios.left, radios.top, radios.right, radios.bottom};
    // The headless pictures differ there, so that the X one can tell which it is like.
    ASSERT_LT(Likeness(Crop(pictures[5], changed.left, changed.top, changed.right, changed.bottom),
                       Crop(pictures[6], changed.left, changed.top, changed.right, changed.bottom), 0),
              1.0);

    ASSERT_TRUE(StartServer()) << Read("xvfb.txt");
    StartProgram();
    const std::string window = WaitWindow();
    ASSERT_FALSE(window.empty()) << Read("x-err.txt");
    const char* names[] = {"", "main menu", "scenario", "variant", "leader control"};
    const int next[] = {0, 106, 1, 1, 1};
    for (int i = 1; i <= 4; ++i) {
        Step(std::string("waiting for the ") + names[i]);
        EXPECT_GE(WaitForArea(window, pictures[i], whole, "x" + std::to_string(i) + ".png"), 0.97) << names[i];
        ClickControl(window, shown[i], next[i], frame);
    }
    Step("waiting for Game Options");
    ASSERT_GE(WaitForArea(window, pictures[5], whole, "x5.png"), 0.97) << "no Game Options as the headless run shows it";
    Step("Alt+H");
    Keys(window, "alt+h");
    // The two pictures are alike but for a few dozen pixels: the X picture is to be nearer the
    // headless one after the key than the one before it, and like it.
    const platform::ScreenImage before = Crop(pictures[5], changed.left, changed.top, changed.right, changed.bottom);
    const platform::ScreenImage hard = Crop(pictures[6], changed.left, changed.top, changed.right, changed.bottom);
    double likeHard = 0.0, likeBefore = 1.0;
    for (int i = 0; i < 300 && !(likeHard > likeBefore && likeHard >= 0.99); ++i) {
        X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + File("x6.png") + "' 2>/dev/null");
        platform::ScreenImage shot;
        if (!platform::LoadPNG(File("x6.png"), shot)) continue;
        const platform::ScreenImage part = Crop(shot, changed.left, changed.top, changed.right, changed.bottom);
        likeHard = Likeness(part, hard);
        likeBefore = Likeness(part, before);
        ::usleep(100000);
    }
    EXPECT_GT(likeHard, likeBefore) << "the real window still looks as before Alt+H";
    EXPECT_GE(likeHard, 0.99) << "Hard is not checked as in the headless run";
}

} // namespace
} // namespace e2e
