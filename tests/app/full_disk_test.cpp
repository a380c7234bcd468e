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
#include "game/app/saved_game_check.h"
#include "game/logic/referee/campaign_game.h"
#include "platform/registry.h"
#include "platform/write_aside.h"
#include "ui/windows/palette_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

// A stand-in for a disk that fails at one point of a save, where no real one can be made to (a
// flush, a close, a rename, or a write at a chosen byte while the rest goes through): this test
// program links its writes, flushes, closes and renames through here (-Wl,--wrap=...), and a case
// arms one fault for a saved game's file aside (NAME.Vh.new), which fires once.
namespace standin {

enum class Point { none, write, partClose, flush, close, rename };
std::atomic<Point> point{Point::none};
std::atomic<long long> at{-1};  // write: the byte whose write fails; partClose: the file's size then
std::atomic<int> code{0};
std::atomic<int> fired{0};

bool EndsAside(const std::string& path) {
    static const std::string aside = ".Vh.new";
    return path.size() > aside.size() && path.compare(path.size() - aside.size(), aside.size(), aside) == 0;
}

bool Aside(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 && EndsAside(std::string(target, static_cast<std::size_t>(n)));
}

bool Armed(Point p) { return point.load() == p && fired.load() == 0; }

int Fire() {
    fired = 1;
    errno = code;
    return -1;
}

} // namespace standin

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t n);
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t n) {
    // The disk fills at the chosen byte: a write that reaches it takes what fits before it, and
    // the next one fails.
    if (standin::Armed(standin::Point::write) && standin::Aside(fd)) {
        const off_t from = ::lseek(fd, 0, SEEK_CUR);
        if (from >= 0 && from <= standin::at && standin::at < from + static_cast<off_t>(n)) {
            if (standin::at > from) return __real_write(fd, bytes, static_cast<size_t>(standin::at - from));
            return standin::Fire();
        }
    }
    return __real_write(fd, bytes, n);
}

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    if (standin::Armed(standin::Point::flush) && standin::Aside(fd)) return standin::Fire();
    return __real_fsync(fd);
}

// A close that fails has closed the file all the same, as the system's does.
extern "C" int __real_close(int fd);
extern "C" int __wrap_close(int fd) {
    const bool part = standin::Armed(standin::Point::partClose), whole = standin::Armed(standin::Point::close);
    if ((part || whole) && standin::Aside(fd)) {
        // A part's writer has the file open to read and write, the file aside's own writer only to
        // write; the read-back only to read.
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        struct stat st{};
        const bool hit = whole ? mode == O_WRONLY
                               : mode == O_RDWR && ::fstat(fd, &st) == 0 && st.st_size == standin::at.load();
        if (hit) {
            __real_close(fd);
            return standin::Fire();
        }
    }
    return __real_close(fd);
}

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to) {
    if (standin::Armed(standin::Point::rename) && standin::EndsAside(from)) return standin::Fire();
    return __real_rename(from, to);
}

namespace {

using namespace apptest;

class FullDiskTest : public BattleOnTheMapTest {
protected:
    std::string Home() const { return std::filesystem::path(data.Data()).parent_path().string() + "/home"; }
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
            boxesShown.clear();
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
            EXPECT_EQ(boxesShown.size(), boxes) << what << ": " << ::testing::PrintToString(boxesShown);
            // The box names the file and why it failed: the system's word for a full disk, also
            // when the disk filled part of the way through a save, inside a part of it.
            const std::string name = std::filesystem::path(c.file).filename().string();
            for (const std::string& box : boxesShown) {
                EXPECT_EQ(box.rfind(std::string(c.told) + "|" + name + "|", 0), 0u) << what << ": " << box;
                const std::string why = box.substr(box.rfind('|') + 1);
                EXPECT_EQ(why.rfind("No space left on device", 0), 0u) << what << ": " << box;
            }

            disk.Free();
            EXPECT_TRUE(c.write(4)) << what << ": with room again";
            EXPECT_FALSE(ReadAll(c.file) == old) << what << ": the new file is not in place";
            EXPECT_FALSE(std::filesystem::exists(c.file + ".new")) << what;
        }
    }
}

// Every point where a save can fail, one at a time (the stand-in above): the old save stays byte
// for byte, nothing is left beside it, and the box and the error output give the system's reason
// whichever write failed: the header's, each part's (its first write, and its close), the flush,
// the close and the rename of the whole. With the fault gone the same save goes through.
TEST_F(FullDiskTest, EveryPointOfASaveThatFailsIsToldWithTheSystemsReason) {
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    // A campaign's block too, so that every part a save may hold is there.
    app->SetGameMode(1);
    CampaignGame campaign;
    campaign.AttachToBus(app.get());
    const std::string file = data.Data() + "/keep.Vh";
    app->SetSavePath(file);
    app->SetSaveName("Kept");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    const std::vector<std::uint8_t> old = ReadAll(file);
    saved_game_check::Layout layout;
    std::string error;
    ASSERT_TRUE(saved_game_check::CheckFile(old, app->SavedGameHash(), layout, error)) << error;

    // Where each part's writer begins: the first units' part makes the table of the two layers'
    // blocks, the second writes its block after the first's; the map part makes its table.
    const std::uint32_t secondUnits = std::max(layout.physicalBlocks[0].start, layout.physicalBlocks[1].start);
    struct Part {
        const char* name;
        std::uint32_t start;
    };
    std::vector<Part> parts = {{"the battle's part", layout.logical.start},
                               {"the first units' part", layout.physicalTable.start},
                               {"the second units' part", secondUnits},
                               {"the campaign's part", layout.campaign.start},
                               {"the map part", layout.landscapeTable.start}};
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.start < b.start; });
    for (const Part& p : parts) ASSERT_GT(p.start, layout.commentary.start) << p.name << " is not in the save";
    ASSERT_GT(parts.front().start, 0u);

    struct Case {
        std::string what;
        standin::Point point;
        long long at;
        int code;
    };
    std::vector<Case> cases = {{"the header's write", standin::Point::write, 0, ENOSPC}};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t end = i + 1 < parts.size() ? parts[i + 1].start : old.size();
        cases.push_back({std::string(parts[i].name) + "'s first write", standin::Point::write, parts[i].start, ENOSPC});
        cases.push_back({std::string(parts[i].name) + "'s last byte", standin::Point::write, static_cast<long long>(end) - 1, ENOSPC});
        cases.push_back({std::string(parts[i].name) + "'s close", standin::Point::partClose, static_cast<long long>(end), EIO});
    }
    cases.push_back({"the flush", standin::Point::flush, -1, EIO});
    cases.push_back({"the close", standin::Point::close, -1, EDQUOT});
    cases.push_back({"the rename", standin::Point::rename, -1, EACCES});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = std::string(std::strerror(c.code)) + ".";
        boxesShown.clear();
        platform::ClearDialogScripts();
        platform::ClearShownMessageBoxes();
        RecordBoxes();
        standin::fired = 0;
        standin::at = c.at;
        standin::code = c.code;
        standin::point = c.point;
        ::testing::internal::CaptureStderr();
        const bool saved = app->SaveGame();
        app->DrainTasks();
        const std::string err = ::testing::internal::GetCapturedStderr();
        standin::point = standin::Point::none;
        platform::ClearDialogScripts();

        EXPECT_EQ(standin::fired.load(), 1) << "the fault was never met";
        EXPECT_FALSE(saved);
        EXPECT_TRUE(ReadAll(file) == old) << "the old save changed";
        EXPECT_FALSE(std::filesystem::exists(file + ".new")) << "the file aside was left";
        EXPECT_EQ(boxesShown, std::vector<std::string>{"The game could not be saved.|keep.Vh|" + reason});
        EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "a box of a part's own besides the game's";
        EXPECT_NE(err.find("varnhold: The game could not be saved. " + file + ": " + reason + "\n"), std::string::npos) << err;
    }
    // Without a fault the same save goes through.
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    EXPECT_TRUE(ReadAll(file) == old) << "the same battle saves the same bytes";
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
    campaign.DetachFromBus();
    app->SetGameMode(0);
}

} // namespace
