#pragma once
// The real program under an X server of the test's own (Xvfb), for the tests driven by real X
// input (xdotool) and X pictures of the window (import). `Base` is the e2e fixture that owns the
// test's work directory (`root`, `File`).
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace e2e {

// A shell command's output, without its trailing new lines and spaces.
inline std::string Capture(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The centre of a control of a "windows" dump, in the frame's own pixels (as the X window shows
// the frame from its corner); false when the dump has no such control.
inline bool ControlCentre(const std::vector<ShownWindow>& windows, int id, int& x, int& y) {
    int left = 0, top = 0;
    for (const ShownWindow& w : windows)
        if (w.depth == 0) left = std::max(w.left, 0), top = std::max(w.top, 0);  // the frame: the last at depth 0
    for (const ShownWindow& w : windows)
        if (w.id == id && w.depth > 0) {
            x = (w.left + w.right) / 2 - left;
            y = (w.top + w.bottom) / 2 - top;
            return true;
        }
    return false;
}

// An X picture beside the headless program's composition of the same step: the share of pixels
// whose channels all lie within `tolerance` of the other picture's.
inline double Likeness(const platform::ScreenImage& a, const platform::ScreenImage& b, int tolerance = 24) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0.0;
    std::size_t close = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const std::uint32_t p = a.pixels[i], q = b.pixels[i];
        bool near = true;
        for (int shift : {0, 8, 16}) {
            const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF);
            if (d > tolerance || d < -tolerance) near = false;
        }
        close += near ? 1 : 0;
    }
    return static_cast<double>(close) / static_cast<double>(a.pixels.size());
}

// The part of a picture between those edges (clipped to it).
inline platform::ScreenImage Crop(const platform::ScreenImage& img, int l, int t, int r, int b) {
    l = std::max(l, 0);
    t = std::max(t, 0);
    platform::ScreenImage out;
    out.width = std::max(0, std::min(r, img.width) - l);
    out.height = std::max(0, std::min(b, img.height) - t);
    for (int y = t; y < t + out.height; ++y)
        for (int x = l; x < l + out.width; ++x) out.pixels.push_back(img.At(x, y));
    return out;
}

// Where a person clicks to open a saved game: the main menu's Load Game button, the Load Game
// dialog's name field and its OK.
struct LoadGamePlaces {
    int loadX = 0, loadY = 0, nameX = 0, nameY = 0, okX = 0, okY = 0;
};

// From a headless run's dumps of the main menu and of the Load Game dialog.
inline bool FindLoadGamePlaces(const std::vector<ShownWindow>& menu, const std::vector<ShownWindow>& load, LoadGamePlaces& at) {
    return ControlCentre(menu, 101, at.loadX, at.loadY) && ControlCentre(load, 10, at.nameX, at.nameY) &&
           ControlCentre(load, 1, at.okX, at.okY);
}

// How long a saved battle may take to show in the X window once Load Game's OK is clicked: a
// bound for a program that never shows it, not a measure of its speed (a sanitizer build on a
// loaded machine has needed more than two minutes).
constexpr int kSavedBattleShowsSeconds = 600;

template <class Base>
class XSession : public Base {
protected:
    void TearDown() override {
        // Only the processes this test started, by their ids.
        // Whatever a failed test left open, the program is stopped outright, and waited for, so
        // that the next test's copy never finds this one running.
        if (!programPid.empty())
            std::system(("kill -9 " + programPid + " 2>/dev/null; while kill -0 " + programPid +
                         " 2>/dev/null; do sleep 0.05; done").c_str());
        // The server too is waited for (a few seconds at most): one still going away when the
        // next test's server takes the freed display number removes that server's socket as it
        // ends, and the next test's program then never shows its window there.
        if (!serverPid.empty())
            std::system(("kill " + serverPid + " 2>/dev/null; for i in $(seq 100); do kill -0 " + serverPid +
                         " 2>/dev/null || exit 0; sleep 0.05; done; kill -9 " + serverPid + " 2>/dev/null").c_str());
        Base::TearDown();
    }

    // An X server of the test's own: the server picks a free display number itself and writes it
    // when it is ready, so that tests starting side by side never race for one number. It never
    // resets when its last client leaves: a connection made while it resets is refused, and the
    // test's own clients (xdotool, import) come and go beside the program's. False when none
    // could be started.
    bool StartServer() {
        const std::string numberFile = this->File("xvfb-display.txt");
        serverPid = Capture(std::string(VH_E2E_XVFB) + " -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> '" +
                            numberFile + "' > '" + this->File("xvfb.txt") + "' 2>&1 & echo $!");
        for (int i = 0; i < 600; ++i) {
            std::ifstream in(numberFile);
            std::string number;
            // The number is whole once its line has ended.
            if (std::getline(in, number) && !in.eof() && !number.empty()) {
                display = ":" + number;
                return true;
            }
            if (!serverPid.empty() && std::system(("kill -0 " + serverPid + " 2>/dev/null").c_str()) != 0) return false;
            ::usleep(50000);
        }
        return false;
    }

    // The program on the test's X server, in the background, its output kept as x-out.txt and
    // x-err.txt, with `programEnvironment` (variables) beside the test's own. The shell that
    // starts it waits for it and keeps its exit status in x-status.txt, which the test's own
    // process, not its parent, could not wait for.
    void StartProgram() {
        // A program this test ran before writes its error output no more.
        this->ExpectNoSanitizerReport(this->File("x-err.txt"));
        const std::string pidFile = this->File("x-pid.txt"), statusFile = this->File("x-status.txt");
        std::remove(pidFile.c_str());
        std::remove(statusFile.c_str());
        programPid.clear();
        std::system(("( DISPLAY=" + display + " VARNHOLD_HOME='" + (programHome.empty() ? this->root + "/home" : programHome) +
                     "' " + programEnvironment + " " + kProgramEnvironment + " '" +
                     VH_E2E_BINARY + "' > '" +
                     this->File("x-out.txt") + "' 2> '" + this->File("x-err.txt") + "' & echo $! > '" + pidFile +
                     ".new'; mv '" + pidFile + ".new' '" + pidFile + "'; wait $!; echo $? > '" + statusFile +
                     ".new'; mv '" + statusFile + ".new' '" + statusFile + "' ) > /dev/null 2>&1 &")
                        .c_str());
        for (int i = 0; i < 6000 && programPid.empty(); ++i) {
            std::ifstream in(pidFile);
            std::getline(in, programPid);
            if (programPid.empty()) ::usleep(10000);
        }
    }

    // The program's exit status once it has ended by itself, waited for up to `seconds` (-1 when
    // it is still running then). A bound for a program that would otherwise never end, not a
    // measure of its speed: a sanitizer build on a loaded machine ends many times slower.
    int WaitProgramEnd(int seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            std::ifstream in(this->File("x-status.txt"));
            int status = -1;
            if (in >> status) {
                programPid.clear();
                return status;
            }
            if (std::chrono::steady_clock::now() >= until) return -1;
            ::usleep(50000);
        }
    }

    // No X client may hang the test: each is given half a minute.
    std::string X(const std::string& command) const { return Capture("DISPLAY=" + display + " timeout -k 5 30 " + command); }

    // Where the test stands, on stderr at once, so that a run cut off by its time limit still
    // tells which step it was waiting for.
    void Step(const std::string& what) const {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::fprintf(stderr, "[%6.1f s] %s\n", static_cast<double>(ms.count()) / 1000.0, what.c_str());
    }

    // The program's window, waited for (a minute and a half: a sanitizer build among parallel
    // tests starts slowly).
    std::string WaitWindow() const {
        // A sanitizer build starting beside the rest of its suite has been seen to need more than
        // a minute and a half before its window shows.
#ifdef VH_E2E_SLOW_PROGRAM
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
#else
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
#endif
        while (std::chrono::steady_clock::now() < until) {
            const std::string id = X(std::string(VH_E2E_XDOTOOL) + " search --name '^Varnhold$' 2>/dev/null | head -1");
            if (!id.empty()) return id;
            // A program that has ended will show no window: no use waiting for it.
            if (!programPid.empty() && std::system(("kill -0 " + programPid + " 2>/dev/null").c_str()) != 0) {
                Step("the program ended before its window showed");
                return {};
            }
            ::usleep(50000);
        }
        // What a failure needs to be told apart: whether the server holds any window, whether
        // the program holds a connection to it, and where its threads wait (where gdb is).
        Step("no window; the server's windows:\n" + X("xwininfo -root -tree 2>&1 | head -40") + "\nthe program's files:\n" +
             Capture("ls -l /proc/" + programPid + "/fd 2>&1") + "\nits threads:\n" +
             Capture("timeout 60 gdb -p " + programPid + " -batch -ex 'thread apply all bt' 2>&1 | grep '^#\\|^Thread' | head -80"));
        return {};
    }

    // Takes X pictures of the window until `met` holds for one (up to `seconds`, or until the
    // program has ended); the last is kept as `name`. Returns as soon as it holds.
    bool WaitFor(const std::string& window, const std::string& name, int seconds,
                 const std::function<bool(const platform::ScreenImage&)>& met) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            X(std::string(VH_E2E_IMPORT) + " -window " + window + " '" + this->File(name) + "' 2>/dev/null");
            platform::ScreenImage shot;
            if (platform::LoadPNG(this->File(name), shot) && shot.width >= 1024 && shot.height >= 768 && met(shot)) return true;
            // A program that has ended shows nothing more.
            if (!programPid.empty() && std::system(("kill -0 " + programPid + " 2>/dev/null").c_str()) != 0) {
                Step("the program ended while a picture was waited for");
                return false;
            }
            ::usleep(200000);
        }
        return false;
    }

    // The main menu's Load Game button, clicked by `click` until the dialog shows (its name
    // field's white at nameX, nameY): a click before the menu is drawn is harmless.
    bool OpenLoadGame(const std::string& window, const std::function<void()>& click, int nameX, int nameY) const {
        for (int attempt = 0; attempt < 30; ++attempt) {
            click();
            if (WaitFor(window, "x-load.png", 6, [&](const platform::ScreenImage& img) {
                    return (img.At(nameX, nameY) & 0xFFFFFF) == 0xFFFFFF;
                }))
                return true;
        }
        return false;
    }

    // Where the Load Game controls stand, from a headless run that only opens the dialog.
    bool FindLoadGamePlaces(LoadGamePlaces& at) {
        this->WriteScript(R"(wait-control 106 "Start &Battle" 120000
windows h-menu.txt
click-control 101
wait-window "Load Game"
windows h-load.txt
quit
)");
        if (this->Run("--headless --data data --script script.txt") != 0) return false;
        return e2e::FindLoadGamePlaces(ReadWindows(this->File("h-menu.txt")), ReadWindows(this->File("h-load.txt")), at);
    }

    // Opens the saved game whose description is `name` from the main menu, by real clicks and
    // typing in the window: Load Game, the name field, the name, OK. False when the dialog never
    // came up.
    bool LoadSavedGame(const std::string& window, const LoadGamePlaces& at, const std::string& name) const {
        const auto click = [&](int x, int y) {
            X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " click 1");
        };
        if (!OpenLoadGame(window, [&] { click(at.loadX, at.loadY); }, at.nameX, at.nameY)) return false;
        click(at.nameX, at.nameY);
        // The list's descriptions are matched exactly, and OK stays disabled until one matches.
        X(std::string(VH_E2E_XDOTOOL) + " type --window " + window + " " + name);
        click(at.okX, at.okY);
        return true;
    }

    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::string display, serverPid, programPid;
    // The program's home (the test's own `home` unless set) and further environment: a network
    // case's machine beside another has a home of its own, and its peer's address.
    std::string programHome, programEnvironment;
};

// The real program's main window driven by xdotool: `window` is its X id once shown.
class XProgramWindow : public XSession<RealProgram> {
protected:
    void Do(const std::string& actions) const { X(std::string(VH_E2E_XDOTOOL) + " " + actions); }
    std::string At(int x, int y) const {
        return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
    }
    bool WaitFor(const std::string& name, int seconds, const std::function<bool(const platform::ScreenImage&)>& met) const {
        return XSession::WaitFor(window, name, seconds, met);
    }
    // The program started on an X server of the test's own and the saved game whose description
    // is `name` opened in its window by real clicks; what stopped it when it did not.
    ::testing::AssertionResult OpenSavedGame(const std::string& name) {
        LoadGamePlaces at;
        if (!FindLoadGamePlaces(at)) return ::testing::AssertionFailure() << "no Load Game places\n" << Read("err.txt");
        if (!StartServer()) return ::testing::AssertionFailure() << "no X server\n" << Read("xvfb.txt");
        StartProgram();
        window = WaitWindow();
        if (window.empty()) return ::testing::AssertionFailure() << "no window\n" << Read("x-err.txt");
        if (!LoadSavedGame(window, at, name)) return ::testing::AssertionFailure() << "no Load Game dialog";
        return ::testing::AssertionSuccess();
    }
    std::string window;
};

} // namespace e2e
