// The computer side's script, drawn among the side's several when its battle is set up: a random
// one, never the one drawn last time, in this run or an earlier one (the player's settings keep
// the last draw), unless the side has only one. A setting that was damaged, or written by
// something else, still leaves a draw among the side's own scripts.
#include "game/logic/game_random.h"
#include "platform/registry.h"
#include "tests/referee/scenario_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

constexpr const char* PreferencesKey = "SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences";

// A settings value as a test writes it: its type and its bytes.
struct Setting {
    DWORD type;
    std::vector<BYTE> bytes;
};

Setting Dword(std::uint32_t v) {
    return {REG_DWORD, {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)}};
}

class ComputerScriptDraw : public referee_testing::ScenarioTest {
protected:
    void SetUp() override {
        // Settings of the test's own, so that what it keeps is what it reads back.
        const char* kept = std::getenv("VARNHOLD_HOME");
        if (kept) previousHome = kept;
        home = fs::path(::testing::TempDir()) /
               ("script-draw-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("VARNHOLD_HOME", home.c_str(), 1);
        platform::ReloadRegistry();
        ScenarioTest::SetUp();
    }
    void TearDown() override {
        ScenarioTest::TearDown();
        ClearGameRandomScript();
        if (previousHome)
            ::setenv("VARNHOLD_HOME", previousHome->c_str(), 1);
        else
            ::unsetenv("VARNHOLD_HOME");
        platform::ReloadRegistry();
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    // The battle set up with the home side the computer's, its next random draw `roll`: the
    // script it plays.
    std::string SetUpWithRoll(int roll) {
        Load();
        Layer().SetSideValue(0, 1);
        Layer().SetSideValue(1, 0);
        ScriptGameRandom({roll});
        Container<TeamInfoStruct> teams(shell->Application().teams.back());
        delete Layer().SendNamed("InitializeScenario", &teams);
        shell->Run(0);
        return Layer().GetScriptName();
    }
    // A later run of the program: a new game, the settings read again from their file.
    void NextRun() {
        shell.reset();
        platform::ReloadRegistry();
        shell = std::make_unique<shell::GameShell>();
        ASSERT_TRUE(shell->WriteMap("CROSSING.MAP", referee_testing::SmallMap()));
    }

    static void Store(const Setting& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, PreferencesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "Last AI", 0, value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The value kept, as the file holds it.
    static std::optional<std::uint32_t> Stored() {
        platform::ReloadRegistry();
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, PreferencesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
        BYTE bytes[4] = {};
        DWORD size = sizeof bytes, type = REG_NONE;
        const LONG found = RegQueryValueExA(key, "Last AI", nullptr, &type, bytes, &size);
        RegCloseKey(key);
        if (found != ERROR_SUCCESS || type != REG_DWORD || size != 4) return std::nullopt;
        return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    }

    fs::path home;
    std::optional<std::string> previousHome;
};

TEST_F(ComputerScriptDraw, TheDrawSkipsTheLastOneKeptAndKeepsItsOwn) {
    struct Case {
        const char* what;
        std::vector<std::string> scripts;
        std::optional<Setting> before;  // none: the settings never held the value
        int roll;
        const char* drawn;
        std::uint32_t kept;
    };
    const Case cases[] = {
        {"a first battle: nothing kept counts as 0", {"A.SCR", "B.SCR", "C.SCR"}, std::nullopt, 0, "B.SCR", 1},
        {"a first battle, another roll", {"A.SCR", "B.SCR", "C.SCR"}, std::nullopt, 2, "C.SCR", 2},
        {"the one kept is passed over", {"A.SCR", "B.SCR", "C.SCR"}, Dword(1), 4, "C.SCR", 2},
        {"the last one wraps to the first", {"A.SCR", "B.SCR", "C.SCR"}, Dword(2), 5, "A.SCR", 0},
        {"another than the one kept stands", {"A.SCR", "B.SCR", "C.SCR"}, Dword(1), 3, "A.SCR", 0},
        {"a single script, even when 0 is kept", {"A.SCR"}, Dword(0), 0, "A.SCR", 0},
        {"a value past the side's scripts rules none out", {"A.SCR", "B.SCR"}, Dword(0xFFFFFFFF), 1, "B.SCR", 1},
        {"a value past them, the same roll as its low bits", {"A.SCR", "B.SCR"}, Dword(0x10000), 0, "A.SCR", 0},
        {"a value of another type counts as none", {"A.SCR", "B.SCR"}, Setting{REG_SZ, {'1', 0}}, 0, "B.SCR", 1},
        {"a value too short counts as none", {"A.SCR", "B.SCR"}, Setting{REG_BINARY, {1}}, 0, "B.SCR", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextRun();
        std::error_code ec;
        fs::remove(home / "registry.txt", ec);
        platform::ReloadRegistry();
        if (c.before) Store(*c.before);
        draft.homeScripts = c.scripts;
        EXPECT_EQ(SetUpWithRoll(c.roll), c.drawn);
        EXPECT_EQ(Stored(), c.kept);
    }
}

// The next run of the program reads what the last one kept: the same roll draws another script.
TEST_F(ComputerScriptDraw, ANextRunPassesOverTheScriptTheLastRunDrew) {
    draft.homeScripts = {"A.SCR", "B.SCR", "C.SCR"};
    EXPECT_EQ(SetUpWithRoll(1), "B.SCR");
    EXPECT_EQ(Stored(), 1u);
    NextRun();
    EXPECT_EQ(SetUpWithRoll(1), "C.SCR") << "the draw of the run before was forgotten";
    EXPECT_EQ(Stored(), 2u);
    NextRun();
    EXPECT_EQ(SetUpWithRoll(1), "B.SCR");
    EXPECT_EQ(Stored(), 1u);
}

} // namespace
