// The real program, headless: what a person types reaches the fields whole (punctuation included),
// and the program ends promptly when no person can answer any more: on a signal, or when its
// input script is over, whatever is open (a battle, a message box).
#include "tests/e2e/e2e_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

const ShownWindow* Control(const std::vector<ShownWindow>& windows, int id, const std::string& cls) {
    for (const ShownWindow& w : windows)
        if (w.id == id && w.cls == cls) return &w;
    return nullptr;
}

// The main menu's Load Game, a file name typed into its File Name field; then Multiplayer to the
// Locate Remote Game question, its address replaced by a typed one.
constexpr const char* kToTheAddress = R"(wait-control 106 "Start &Battle" 120000
click-control 101
wait-window "Load Game"
click-control 12
type "Cedar Mtn, day 2-a.Vh"
windows load.txt
key ESCAPE
wait-gone "Load Game"
click-control 103
wait-window "Enter Your Name"
type "J. Doe-Smith"
key RETURN
wait-window "Choose Connection Type"
key RETURN
wait-window "Choose Game To Join"
key DOWN
key RETURN
wait-window "Locate Remote Game"
click-control 101
key HOME
key-down SHIFT
key END
key-up SHIFT
)";

class InputAndEnding : public RealProgram {
protected:
    // The program started in the background on a script; its process id.
    pid_t Start(const std::string& arguments) {
        // The run before this one writes its error output no more.
        ExpectNoSanitizerReport(File("err.txt"));
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(root.c_str()) != 0) ::_exit(127);
            ::setenv("VARNHOLD_HOME", (root + "/home").c_str(), 1);
            ::setenv("LSAN_OPTIONS", kLeakCheckOptions, 1);
            ::unsetenv("VARNHOLD_SCRIPT");
            if (!std::freopen("out.txt", "w", stdout) || !std::freopen("err.txt", "w", stderr)) ::_exit(127);
            std::string args = arguments;
            std::vector<std::string> words;
            for (std::size_t at = 0; at < args.size();) {
                const std::size_t end = std::min(args.find(' ', at), args.size());
                if (end > at) words.push_back(args.substr(at, end - at));
                at = end + 1;
            }
            std::vector<char*> argv{const_cast<char*>(VH_E2E_BINARY)};
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execv(VH_E2E_BINARY, argv.data());
            ::_exit(127);
        }
        return pid;
    }
    // Waits up to `seconds` for the process to end; its exit status, or -1 (still running: it is
    // then killed) or -2 (ended by a signal).
    static int WaitEnd(pid_t pid, double seconds) {
        const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        int status = 0;
        while (Clock::now() < until) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    bool WaitForFile(const std::string& path, int seconds) const {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            if (fs::exists(path)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The autosave, wherever the program keeps it (the user's directory or the data directory).
    std::string Autosave() const {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() == "Autosave.Vh") return it->path().string();
        return {};
    }
};

// A file name with its extension, and an address with its port, arrive whole from a script's
// typed text (as from a display's text input): no punctuation is dropped.
TEST_F(InputAndEnding, TypedPunctuationReachesTheFileNameAndTheRemoteAddress) {
    WriteScript(std::string(kToTheAddress) + R"(type "127.0.0.1:47624"
windows locate.txt
quit
)");
    ASSERT_EQ(Run("--headless --data data --script script.txt"), 0) << Read("err.txt");
    const std::vector<ShownWindow> load = ReadWindows(File("load.txt"));
    const ShownWindow* name = Control(load, 12, "Edit");
    ASSERT_NE(name, nullptr) << Read("load.txt");
    EXPECT_EQ(name->text, "Cedar Mtn, day 2-a.Vh");
    const std::vector<ShownWindow> locate = ReadWindows(File("locate.txt"));
    const ShownWindow* address = Control(locate, 101, "Edit");
    ASSERT_NE(address, nullptr) << Read("locate.txt");
    EXPECT_EQ(address->text, "127.0.0.1:47624");
}

// A script that ends while a message box is open (the joiner's "host could not be found") lets
// the program end at once, with the box's giving-up answer noted; it used to wait in the box until
// the run's time limit.
TEST_F(InputAndEnding, AScriptThatEndsInAMessageBoxEndsTheProgram) {
    WriteScript(std::string(kToTheAddress) + R"(type ":1"
key RETURN
wait-window "Communications Error"
windows box.txt
)");
    // A program still waiting in the box would be stopped by the run's time limit (status 124).
    EXPECT_EQ(Run("--headless --data data --script script.txt", "", 600), 0) << Read("err.txt");
    const std::string err = Read("err.txt");
    EXPECT_NE(err.find("[message box] Communications Error"), std::string::npos) << err;
    bool boxShown = false;
    for (const ShownWindow& w : ReadWindows(File("box.txt"))) boxShown = boxShown || w.text == "Communications Error";
    EXPECT_TRUE(boxShown) << Read("box.txt");
}

// A script that ends without quit while a battle is open ends the program too.
TEST_F(InputAndEnding, AScriptThatEndsInABattleEndsTheProgram) {
    WriteScript(std::string("wait-control 106 \"Start &Battle\" 120000\n") + kStartDefaultBattle +
                R"(wait-control 3000 "Landscape View" 300000
pause 1000
windows battle.txt
)");
    EXPECT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_NE(Read("battle.txt").find("Landscape View"), std::string::npos);
}

// A signal (the desktop's logout, `kill`, the terminal gone) ends the program promptly, in a
// battle and with a question open, without waiting for an answer; the battle's autosave stays
// whole, and the exit status is the signal's (128 + its number), not that of a run that ended well. The script keeps waiting meanwhile, as a person who is not there would.
TEST_F(InputAndEnding, ASignalEndsTheProgramPromptlyWhateverIsOpen) {
    const struct {
        int signal;
        const char* extra;  // what the script opens in the battle before it waits
        const char* shown;  // a window then shown
        const char* name;
    } cases[] = {
        {SIGTERM, "", "Landscape View", "SIGTERM in the battle"},
        {SIGHUP, "menu 101\npause 1000\n", "QuorrenDialog\t\"Varnhold\"", "SIGHUP at the exit question"},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(File("ready.txt"), ec);
        WriteScript(std::string("wait-control 106 \"Start &Battle\" 120000\n") + kStartDefaultBattle +
                    "wait-control 3000 \"Landscape View\" 300000\npause 1500\n" + c.extra +
                    "windows ready.txt\npause 600000\n");
        const pid_t pid = Start("--headless --data data --script script.txt");
        ASSERT_GT(pid, 0);
        if (!WaitForFile(File("ready.txt"), 400)) {
            WaitEnd(pid, 0);
            FAIL() << c.name << ": the battle did not open\n" << Read("err.txt");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_NE(Read("ready.txt").find(c.shown), std::string::npos) << c.name << "\n" << Read("ready.txt");
        const std::string autosave = Autosave();
        const auto before = autosave.empty() ? 0 : fs::file_size(autosave, ec);
        ::kill(pid, c.signal);
        // Nobody answers and the script waits on for ten minutes: a program that waited for
        // either would not end in the bound. How soon it ends is no matter here.
        // It leaves through its own exit, and its parent learns a signal ended it, as a shell tells.
        const int status = WaitEnd(pid, kEndingBound);
        EXPECT_EQ(status, 128 + c.signal) << c.name << "\n" << Read("err.txt");
        EXPECT_NE(Read("err.txt").find("varnhold: ending: signal " + std::to_string(c.signal)), std::string::npos)
            << c.name << "\n" << Read("err.txt");
        if (!autosave.empty()) {
            EXPECT_TRUE(fs::exists(autosave)) << c.name;
            EXPECT_EQ(fs::file_size(autosave, ec), before) << c.name;
        }
    }
}

} // namespace
} // namespace e2e
