// Every kind of file the program writes for the player, written with its home on a full disk (a
// small tmpfs of the test's own): the file it had stays byte for byte, nothing is left beside it,
// the writer answers failure, and the player is told in the game's box: every time for a save he
// asked for, once a run for a writer that fails on its own (the settings, an autosave, the
// connection directory). With room again each writes as before.
#include "tests/app/battle_app_fixture.h"
#include "tests/support/full_disk.h"

#include "comms/ui/win_comm_directory.h"
#include "game/ai/code.h"
#include "game/ai/compiler.h"
#include "game/logic/referee/campaign_game.h"
#include "platform/registry.h"
#include "platform/write_aside.h"
#include "ui/windows/palette_file.h"

#include <functional>

namespace {

using namespace apptest;

class FullDiskTest : public BattleOnTheMapTest {
protected:
    // Answers every box with OK and keeps its three lines.
    void RecordBoxes() {
        for (int k = 0; k < 8; ++k)
            platform::QueueDialogScript([this](HWND dialog) {
                if (auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrA(dialog, Dialog::kPointerOffset)))
                    shown.push_back(d->GetItemText(101) + "|" + d->GetItemText(102) + "|" + d->GetItemText(103));
                platform::ClickDlgItem(dialog, 1);
            });
    }
    std::string Home() const { return std::filesystem::path(data.Data()).parent_path().string() + "/home"; }
    std::vector<std::string> shown;
};

TEST_F(FullDiskTest, EveryWriterKeepsTheOldFileWholeAndTellsThePlayer) {
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    testsupport::FullDisk disk(Home(), "2m");
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    platform::ReloadRegistry();
    app->Preferences().autoSave = 1;
    const std::string home = Home();

    // Each writer writes its file anew for every generation, larger each time, so that a write
    // with some room left fails part of the way through.
    struct Case {
        const char* writer;
        std::string file;
        std::function<bool(int)> write;
        const char* told;  // the box's first line; null: the writer only answers failure
        bool everyTime;    // told at every failure, not once a run
    };
    const auto setValue = [](int generation) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tolvane\\Varnhold Demo\\Test", 0, nullptr, 0, 0, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        const std::vector<BYTE> value(static_cast<std::size_t>(3000 * generation), static_cast<BYTE>(generation));
        const bool set = RegSetValueExA(key, "Filler", 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size())) ==
                         ERROR_SUCCESS;
        RegCloseKey(key);
        return set;
    };
    const std::string directoryFile = home + "/dial.dir";
    const auto addEntries = [directoryFile](int generation) {
        WinCommDirectory directory(directoryFile.c_str(), 200, 0);
        bool all = true;
        for (int i = 0; i < 60; ++i) {
            DirectoryEntry e;
            SetEntryText(e.entryName, DirectoryEntry::kNameWidth, "Entry " + std::to_string(generation) + "." + std::to_string(i));
            SetEntryText(e.number, DirectoryEntry::kTextWidth, "555-" + std::to_string(i));
            all = directory.Add(e) >= 0 && all;
        }
        return all;
    };
    const auto save = [this, home](const char* file) {
        return [this, home, file](int generation) {
            app->SetSavePath(home + "/saves/" + file);
            app->SetSaveName("Generation " + std::to_string(generation));
            const bool saved = app->SaveGame();
            app->DrainTasks();
            return saved;
        };
    };
    const auto autosave = [this](int generation) {
        const bool saved = app->AutoSave("Turn #" + std::to_string(generation) + std::string(40, 'x'));
        app->DrainTasks();
        return saved;
    };
    // A campaign's autosave has a file of its own, and the campaign appends its block to it.
    CampaignGame campaign;
    const auto campaignAutosave = [this, autosave, &campaign](int generation) {
        app->SetGameMode(1);
        campaign.AttachToBus(app.get());
        const bool saved = autosave(generation);
        campaign.DetachFromBus();
        app->SetGameMode(0);
        return saved;
    };
    const auto palette = [home](int generation) {
        PaletteFileData colours;
        colours.entries.fill(static_cast<std::uint8_t>(generation));
        return WritePaletteFile(home + "/kept.pal", colours);
    };
    const auto compiled = [home](int generation) {
        Code code;
        Compiler compiler(code);
        std::string source = "P {\n var n;\n Conditions {\n";
        for (int i = 0; i < 150 * generation; ++i) source += "  n = n + " + std::to_string(i) + ";\n";
        source += " };\n}\n";
        std::ofstream(home + "/../script.txt") << source;
        return compiler.CompileFile(home + "/../script.txt") == 1 && code.Save(home + "/kept.cod") == 1;
    };
    std::filesystem::create_directories(home + "/saves");
    const Case cases[] = {
        {"settings", platform::RegistryFile(), setValue, "The settings were not saved.", false},
        {"connection directory", directoryFile, addEntries, "The connection directory was not saved.", false},
        {"saved game", home + "/saves/keep.Vh", save("keep.Vh"), "The game could not be saved.", true},
        {"autosave", home + "/saves/Autosave.Vh", autosave, "The game could not be saved.", false},
        {"campaign autosave", home + "/saves/Autocamp.Vh", campaignAutosave, "The game could not be saved.", false},
        {"palette", home + "/kept.pal", palette, nullptr, false},
        {"compiled script", home + "/kept.cod", compiled, nullptr, false},
    };
    for (const Case& c : cases) {
        for (const bool someRoom : {false, true}) {
            const std::string what = std::string(c.writer) + (someRoom ? ", some room left" : ", no room left");
            disk.Free();
            ASSERT_TRUE(c.write(1)) << what << ": the first write, with room";
            const std::vector<std::uint8_t> old = ReadAll(c.file);
            ASSERT_FALSE(old.empty()) << what;
            ASSERT_TRUE(disk.Fill(someRoom ? old.size() / 2 : 0)) << what;
            platform::ForgetToldWriteFailures();
            shown.clear();
            platform::ClearDialogScripts();
            RecordBoxes();
            EXPECT_FALSE(c.write(2)) << what << ": a failed write answered success";
            EXPECT_FALSE(c.write(3)) << what << ": a failed write answered success";
            platform::ClearDialogScripts();

            const std::vector<std::uint8_t> after = ReadAll(c.file);
            EXPECT_TRUE(after == old) << what << ": the old file changed (" << after.size() << " bytes, " << old.size()
                                      << " before)";
            EXPECT_FALSE(std::filesystem::exists(c.file + ".new")) << what << ": the file aside was left";
            const std::size_t boxes = c.told ? (c.everyTime ? 2 : 1) : 0;
            EXPECT_EQ(shown.size(), boxes) << what << ": " << ::testing::PrintToString(shown);
            // The box names the file; why it failed is the system's word for a full disk, or for
            // a save the part that could not be written.
            const std::string name = std::filesystem::path(c.file).filename().string();
            for (const std::string& box : shown) {
                EXPECT_EQ(box.rfind(std::string(c.told) + "|" + name + "|", 0), 0u) << what << ": " << box;
                const std::string why = box.substr(box.rfind('|') + 1);
                EXPECT_TRUE(why.rfind("No space left on device", 0) == 0 || why.find("could not be written") != std::string::npos)
                    << what << ": " << box;
            }

            disk.Free();
            EXPECT_TRUE(c.write(4)) << what << ": with room again";
            EXPECT_FALSE(ReadAll(c.file) == old) << what << ": the new file is not in place";
            EXPECT_FALSE(std::filesystem::exists(c.file + ".new")) << what;
        }
    }
}

} // namespace
