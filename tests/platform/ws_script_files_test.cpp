// The files an input script writes (a menu bar's commands, the window list, a screenshot): each is
// whole where it is named and nothing is left beside it, or its step fails the script with the
// system's reason. A name for /dev/full stands for a full disk, written in place as any device is
// (a link of the test's own, so that a file aside would be made and renamed in its directory).
#include "platform/clock.h"
#include "platform/input_script.h"
#include "platform/menu.h"
#include "platform/message_queue.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "tests/platform/refused_calls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetWindowSystem();
        platform::ResetMessageQueues();
        platform::UseVirtualClock(0);
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
        platform::SetUiThread(GetCurrentThreadId());
        dir_ = fs::path(::testing::TempDir()) / ("vh_script_files_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ScriptFiles";
        RegisterClassA(&wc);
        HMENU bar = CreateMenu();
        AppendMenuA(bar, MF_STRING, 224, "&Finish");
        window_ = CreateWindowExA(0, "ScriptFiles", "Written", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                  bar, nullptr, nullptr);
        // Painted, so that the window list and the screenshot need not wait for it.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        UpdateWindow(window_);
    }
    void TearDown() override {
        platform::StopInputScript();
        HMENU bar = GetMenu(window_);
        SetMenu(window_, nullptr);
        DestroyMenu(bar);
        DestroyWindow(window_);
        platform::ResetWindowSystem();
        platform::ResetMessageQueues();
        fs::remove_all(dir_);
    }
    // Runs the one step to its end: empty when it succeeded, else the script's error.
    std::string Run(const std::string& step) {
        const std::string script = (dir_ / "script.txt").string();
        std::ofstream(script) << step << "\n";
        std::string error;
        EXPECT_TRUE(platform::StartInputScript(script, error)) << error;
        for (int i = 0; i < 100 && platform::InputScriptRunning(); ++i) {
            platform::StepInputScript();
            platform::AdvanceClock(100);
        }
        EXPECT_FALSE(platform::InputScriptRunning()) << step;
        const std::string result = platform::InputScriptSucceeded() ? "" : platform::InputScriptError();
        platform::StopInputScript();
        return result;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
    HWND window_ = nullptr;
};

TEST_F(ScriptFiles, EachFileIsWrittenWholeOrItsStepFailsWithTheSystemsReason) {
    struct Case {
        const char* verb;
        const char* shows;  // what the written file holds
    } cases[] = {
        {"menus", "224\t1\t0\t&Finish\n"},
        {"windows", "\"Written\""},
        {"screenshot", "\x89PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        const fs::path file = dir_ / (std::string(c.verb) + ".out");
        // Over what was there before; nothing beside it afterwards.
        std::ofstream(file) << "old and longer than nothing";
        EXPECT_EQ(Run(std::string(c.verb) + " " + file.string()), "");
        EXPECT_NE(Read(file).find(c.shows), std::string::npos) << Read(file);
        EXPECT_FALSE(fs::exists(file.string() + ".part"));
        // A full disk.
        const fs::path device = dir_ / "full";
        fs::remove(device);
        fs::create_symlink("/dev/full", device);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Run(std::string(c.verb) + " " + device.string()),
                  std::string("line 1 (") + c.verb + "): cannot write " + device.string() + ": No space left on device");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("libpng"), std::string::npos) << "the failure is told once, in the step's words: " << said;
        EXPECT_TRUE(fs::is_symlink(device)) << "the device's name was replaced";
        // A file that cannot be put in place: what was there stays, nothing is left beside it.
        {
            refused::Calls refuse(false, true, ".part", EACCES);
            EXPECT_EQ(Run(std::string(c.verb) + " " + file.string()),
                      std::string("line 1 (") + c.verb + "): cannot write " + file.string() + ": Permission denied");
        }
        EXPECT_NE(Read(file).find(c.shows), std::string::npos);
        EXPECT_FALSE(fs::exists(file.string() + ".part"));
        // A directory that is not there; nothing is made.
        const fs::path nowhere = dir_ / "none" / "x.out";
        EXPECT_EQ(Run(std::string(c.verb) + " " + nowhere.string()),
                  std::string("line 1 (") + c.verb + "): cannot write " + nowhere.string() + ": No such file or directory");
        EXPECT_FALSE(fs::exists(dir_ / "none"));
    }
}

} // namespace
