// The settings file written at the pace a person changes things, not at the pace of each value: a
// hold keeps changes from the file (they are read back at once) and the last hold let go writes
// them in one go; a drag holds the writes of the windows that keep their place, so that the file
// is written once when the drag ends, however it ends; a program that ends normally with a hold
// standing still writes what it kept.
#include "platform/caption.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/window_drag.h"
#include "platform/write_aside.h"
#include "tests/support/settings_writes.h"
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// The rename refusal this test program links in (ws_files_test.cpp).
namespace refused {
extern std::atomic<bool> renames;
extern std::string suffix;
extern int code;
} // namespace refused

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlace = "SOFTWARE\\Tolvane\\Varnhold Demo\\Placement\\Test";

class SettingsWrites : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vh_settings_writes_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (const char* home = std::getenv("VARNHOLD_HOME")) previousHome = home;
        ::setenv("VARNHOLD_HOME", dir.c_str(), 1);
        platform::ReloadRegistry();
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPlace, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_TRUE(fs::exists(platform::RegistryFile()));
    }
    void TearDown() override {
        RegCloseKey(key);
        if (previousHome.empty()) ::unsetenv("VARNHOLD_HOME");
        else ::setenv("VARNHOLD_HOME", previousHome.c_str(), 1);
        platform::ReloadRegistry();
        fs::remove_all(dir);
    }
    static std::string FileText() {
        std::ifstream in(platform::RegistryFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void SetDword(HKEY k, const char* name, DWORD v) {
        const BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                           static_cast<BYTE>(v >> 24)};
        EXPECT_EQ(RegSetValueExA(k, name, 0, REG_DWORD, b, 4), ERROR_SUCCESS) << name;
    }
    // What a query reads back; -1 when there is no such value.
    static long long GetDword(HKEY k, const char* name) {
        BYTE b[4] = {};
        DWORD type = 0, size = 4;
        if (RegQueryValueExA(k, name, nullptr, &type, b, &size) != ERROR_SUCCESS || size != 4) return -1;
        return static_cast<long long>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24));
    }
    static std::string Line(const char* name, DWORD v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s=4:%02x%02x%02x%02x\n", name, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF,
                      v >> 24);
        return buf;
    }

    fs::path dir;
    std::string previousHome;
    HKEY key = nullptr;
};

// Every kind of change a hold keeps back is read back at once; the file stays as it was until the
// last of two holds goes, and is then written once with all of them.
TEST_F(SettingsWrites, HeldChangesAreReadAtOnceAndWrittenOnceWhenTheLastHoldGoes) {
    SetDword(key, "Gone", 7);
    const std::string text = FileText();
    testsupport::SettingsFileWrites writes;
    ASSERT_TRUE(writes.Ok());
    {
        const platform::RegistryWriteHold outer = platform::HoldRegistryWrites();
        {
            const platform::RegistryWriteHold inner = platform::HoldRegistryWrites();
            SetDword(key, "X", 120);
            SetDword(key, "X", 130);
            SetDword(key, "Y", 40);
            EXPECT_EQ(RegDeleteValueA(key, "Gone"), ERROR_SUCCESS);
            HKEY made = nullptr;
            DWORD disposition = 0;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tolvane\\Varnhold Demo\\Placement\\Made", 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &made, &disposition),
                      ERROR_SUCCESS);
            EXPECT_EQ(disposition, 1u);
            RegCloseKey(made);
            EXPECT_EQ(GetDword(key, "X"), 130);
            EXPECT_EQ(GetDword(key, "Y"), 40);
            EXPECT_EQ(GetDword(key, "Gone"), -1);
        }
        EXPECT_EQ(writes.Count(), 0) << "the file was written while a hold stood";
        EXPECT_EQ(FileText(), text);
    }
    EXPECT_EQ(writes.Count(), 1) << "the last hold let go did not write the file once";
    const std::string now = FileText();
    EXPECT_NE(now.find(Line("X", 130)), std::string::npos) << now;
    EXPECT_NE(now.find(Line("Y", 40)), std::string::npos) << now;
    EXPECT_EQ(now.find("Gone="), std::string::npos) << now;
    EXPECT_NE(now.find("Placement\\Made]"), std::string::npos) << now;

    // A hold under which nothing changed writes nothing.
    { const platform::RegistryWriteHold idle = platform::HoldRegistryWrites(); }
    EXPECT_EQ(writes.Count(), 0);
    // FlushRegistry writes what a hold keeps back at once, and the hold goes on holding.
    {
        const platform::RegistryWriteHold hold = platform::HoldRegistryWrites();
        SetDword(key, "X", 131);
        EXPECT_EQ(writes.Count(), 0);
        platform::FlushRegistry();
        EXPECT_EQ(writes.Count(), 1);
        EXPECT_NE(FileText().find(Line("X", 131)), std::string::npos);
        SetDword(key, "X", 132);
        EXPECT_EQ(writes.Count(), 0);
    }
    EXPECT_EQ(writes.Count(), 1);
    EXPECT_NE(FileText().find(Line("X", 132)), std::string::npos);
}

// The write at the hold's end that the disk refuses is told as a change's own would be; the file
// keeps what it held, and the next change writes what was kept back too.
TEST_F(SettingsWrites, AWriteRefusedWhenTheHoldGoesIsToldAndMadeGoodByTheNext) {
    platform::ForgetToldWriteFailures();
    std::string told;
    platform::SetWriteFailureTeller([&](const std::string& what, const std::string&, const std::string& reason) {
        told = what + " " + reason;
    });
    SetDword(key, "X", 10);
    const std::string text = FileText();
    refused::suffix = "registry.txt.new";
    refused::code = ENOSPC;
    refused::renames = true;
    {
        const platform::RegistryWriteHold hold = platform::HoldRegistryWrites();
        SetDword(key, "X", 20);
        EXPECT_EQ(told, "");
    }
    refused::renames = false;
    EXPECT_EQ(told, "The settings were not saved. No space left on device");
    EXPECT_EQ(FileText(), text);
    EXPECT_FALSE(fs::exists(platform::RegistryFile() + ".new"));
    SetDword(key, "Y", 5);
    EXPECT_NE(FileText().find(Line("X", 20)), std::string::npos) << FileText();
    platform::SetWriteFailureTeller(nullptr);
    platform::ForgetToldWriteFailures();
}

// A program that ends through exit with a hold standing writes what the hold kept; one killed (no
// exit handlers run) leaves the file as the hold found it.
TEST_F(SettingsWrites, AProgramEndingWithAHoldStandingWritesWhatItKeptUnlessKilled) {
    struct Case {
        const char* how;
        std::function<void()> end;
        bool written;
    } cases[] = {
        {"exit", [] { std::exit(0); }, true},
        {"killed", [] { std::_Exit(0); }, false},
    };
    DWORD v = 300;
    for (const Case& c : cases) {
        ++v;
        EXPECT_EXIT(
            {
                const platform::RegistryWriteHold hold = platform::HoldRegistryWrites();
                SetDword(key, "X", v);
                c.end();
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(FileText().find(Line("X", v)) != std::string::npos, c.written) << c.how << "\n" << FileText();
    }
}

// Processes that write the one settings file at once (the battle runner beside the game, copies
// run with one configuration directory) share its file aside: none may take the other's away, and
// so none is told its settings were not saved.
TEST_F(SettingsWrites, ProcessesWritingTheFileAtOnceAreNeverRefused) {
    constexpr int kWriters = 6, kWrites = 150;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::size_t before = platform::ShownMessageBoxCount();
            const std::string name = "W" + std::to_string(w);
            for (int i = 0; i < kWrites; ++i) {
                const BYTE b[4] = {static_cast<BYTE>(i), 0, 0, 0};
                if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, b, 4) != ERROR_SUCCESS) std::_Exit(2);
            }
            std::_Exit(platform::ShownMessageBoxCount() == before ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer was refused: status " << status;
    }
    EXPECT_FALSE(fs::exists(platform::RegistryFile() + ".new"));
}

// --- a drag ---

HKEY g_key = nullptr;

// A window that keeps its place as the program's windows do, at every WM_WINDOWPOSCHANGED.
LRESULT KeepsItsPlace(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WINDOWPOSCHANGED && g_key) {
        RECT r;
        GetWindowRect(hwnd, &r);
        const DWORD v[2] = {static_cast<DWORD>(r.left), static_cast<DWORD>(r.top)};
        const char* names[2] = {"X", "Y"};
        for (int i = 0; i < 2; ++i) {
            const BYTE b[4] = {static_cast<BYTE>(v[i]), static_cast<BYTE>(v[i] >> 8), static_cast<BYTE>(v[i] >> 16),
                               static_cast<BYTE>(v[i] >> 24)};
            RegSetValueExA(g_key, names[i], 0, REG_DWORD, b, 4);
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class DragWrites : public SettingsWrites {
protected:
    void SetUp() override {
        SettingsWrites::SetUp();
        wstest::FreshWindowSystem(1000);
        platform::SetScreenSize(1024, 768);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &KeepsItsPlace;
        wc.lpszClassName = "KeepsItsPlace";
        ASSERT_NE(RegisterClassA(&wc), 0);
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = "PlainFrame";
        ASSERT_NE(RegisterClassA(&wc), 0);
        frame = CreateWindowExA(0, "PlainFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                                nullptr, nullptr, nullptr);
        g_key = key;
    }
    void TearDown() override {
        g_key = nullptr;
        wstest::ClearWindowSystem();
        SettingsWrites::TearDown();
    }
    static void Drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    HWND frame = nullptr;
};

// A person's drag by the caption, forty steps of the pointer: what a query reads follows every step,
// the file is not written during the drag and is written once when it ends, with the place where
// it ended, whichever way it ends.
TEST_F(DragWrites, ADragWritesTheSettingsOnceWhenItEndsHoweverItEnds) {
    struct Case {
        const char* how;
        std::function<void(HWND, POINT)> end;
    } cases[] = {
        {"released", [](HWND, POINT p) { platform::InjectMouseButton(platform::MouseButton::Left, false, p.x, p.y); }},
        // The release was let go outside the program: the next press ends the drag.
        {"pressed again",
         [](HWND, POINT p) {
             platform::InjectMouseButton(platform::MouseButton::Left, true, p.x, p.y);
             platform::InjectMouseButton(platform::MouseButton::Left, false, p.x, p.y);
         }},
        {"its window disabled", [](HWND w, POINT) { EnableWindow(w, FALSE); }},
        {"its window destroyed", [](HWND w, POINT) { DestroyWindow(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        HWND w = CreateWindowExA(0, "KeepsItsPlace", "Keeps", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 300, 200,
                                 300, 200, frame, nullptr, nullptr, nullptr);
        Drain();
        const RECT bar = platform::detail::CaptionBarRect(w);
        POINT p{bar.left + 30, (bar.top + bar.bottom) / 2};
        platform::InjectMouseMove(p.x, p.y);
        platform::InjectMouseButton(platform::MouseButton::Left, true, p.x, p.y);
        Drain();
        testsupport::SettingsFileWrites writes;
        ASSERT_TRUE(writes.Ok());
        int changed = 0;
        for (int step = 1; step <= 40; ++step) {
            ++p.x;
            ++p.y;
            platform::InjectMouseMove(p.x, p.y);
            Drain();
            ASSERT_EQ(platform::DraggedWindow(), w);
            RECT r;
            GetWindowRect(w, &r);
            ASSERT_EQ(r.left, 300 + step);
            EXPECT_EQ(GetDword(key, "X"), r.left);
            EXPECT_EQ(GetDword(key, "Y"), r.top);
            changed += writes.Count();
        }
        EXPECT_EQ(changed, 0) << "the file was written during the drag";
        c.end(w, p);
        Drain();
        EXPECT_EQ(platform::DraggedWindow(), nullptr);
        EXPECT_EQ(writes.Count(), 1) << "the file was not written once when the drag ended";
        const std::string text = FileText();
        EXPECT_NE(text.find(Line("X", 340)), std::string::npos) << text;
        EXPECT_NE(text.find(Line("Y", 240)), std::string::npos) << text;
        if (IsWindow(w)) DestroyWindow(w);
        Drain();
        SetDword(key, "X", 0);
        SetDword(key, "Y", 0);
    }
}

} // namespace
