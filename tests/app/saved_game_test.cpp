// The saved game's header, the names the load/save chooser derives, and the application's
// saving, opening and autosaving of a game.
#include "app_fixture.h"
#include "tests/support/dialog_input.h"

#include "game/app/load_save_dlg.h"
#include "game/app/saved_game_header.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "platform/path.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace apptest;
namespace sgh = saved_game_header;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector, so a
// test that goes on to index the result has to check its size first.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The directory must already exist, because a stream creates the
// file but not the folders above it.
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The hash is the text's length XORed with each group of four characters, the first character
// lowest and the last group filled up with zeros. "Demo 1.0" gives 8 ^ 0x6F6D6544 ^ 0x302E3120 =
// 0x5F43546C, the value the saved games below must carry.
TEST(VersionHash, FoldsTheLengthAndEveryLittleEndianGroup) {
    struct Case {
        const char* text;
        std::uint32_t hash;
    };
    const Case cases[] = {
        {"Demo 1.0", 0x5F43546Cu},
        {"", 0u},
        {"A", 1u ^ 0x41u},
        {"abcde", 5u ^ 0x64636261u ^ 0x65u},
        {"abcdefg", 7u ^ 0x64636261u ^ 0x00676665u},
    };
    for (const Case& c : cases) EXPECT_EQ(sgh::VersionHash(c.text), c.hash) << c.text;
}

sgh::Header SampleHeader() {
    sgh::Header h;
    h.hash = sgh::VersionHash("Demo 1.0");
    h.saveName = "Ridge at dusk";
    h.scenarioIndex = 3;
    h.scenarioName = "GETTYSB.SCN";
    h.gameMode = 1;
    // The two bytes differ so that their order shows: 0x34 is stored first and 0x12 last.
    h.headerWord = 0x1234;
    return h;
}

// Pins the byte layout as well as the round trip; a change made alike to Encode and Decode would
// still read back whole, but would no longer match files already saved.
TEST(SavedGameHeader, IsWrittenFieldByFieldAndReadBackWhole) {
    const sgh::Header h = SampleHeader();
    const std::vector<std::uint8_t> bytes = sgh::Encode(h);
    // Twenty slot bytes, the hash, a two-byte length and 13 letters, the scenario index, a length
    // and 11 letters, the game mode and the header word make 62. This is an ASSERT because the
    // indexing below would run past a shorter vector.
    ASSERT_EQ(bytes.size(), 20u + 4 + 2 + 13 + 4 + 2 + 11 + 4 + 2);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(bytes[i], 0) << "slot byte " << i;
    // The hash 0x5F43546C starts behind the slots with its lowest byte, so 0x6C is at 20 and 0x5F
    // at 23.
    EXPECT_EQ(bytes[20], 0x6C);
    EXPECT_EQ(bytes[23], 0x5F);
    EXPECT_EQ(bytes[24], 13);
    EXPECT_EQ(bytes[25], 0);
    EXPECT_EQ(std::string(bytes.begin() + 26, bytes.begin() + 39), "Ridge at dusk");
    // The name starts at 26 and has 13 letters, so the scenario index starts at 39.
    EXPECT_EQ(bytes[39], 3);
    EXPECT_EQ(bytes.back(), 0x12);

    sgh::Header back;
    std::size_t used = 0;
    std::string error;
    ASSERT_TRUE(sgh::Decode(bytes, back, used, error)) << error;
    // Decode reports how many bytes the header took; with names of varying length, that is how a
    // reader finds what follows it.
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(back.hash, h.hash);
    EXPECT_EQ(back.saveName, h.saveName);
    EXPECT_EQ(back.scenarioIndex, h.scenarioIndex);
    EXPECT_EQ(back.scenarioName, h.scenarioName);
    EXPECT_EQ(back.gameMode, h.gameMode);
    EXPECT_EQ(back.headerWord, h.headerWord);
}

// Nothing behind the save name has a fixed offset: without its 13 letters the scenario index moves
// from byte 39 to byte 26.
TEST(SavedGameHeader, AnEmptySaveNameIsALengthOfZeroAndNoBytes) {
    sgh::Header h = SampleHeader();
    h.saveName.clear();
    const std::vector<std::uint8_t> bytes = sgh::Encode(h);
    EXPECT_EQ(bytes[24], 0);
    EXPECT_EQ(bytes[25], 0);
    EXPECT_EQ(bytes[26], 3) << "the scenario index follows the length at once";
    sgh::Header back;
    std::size_t used = 0;
    std::string error;
    ASSERT_TRUE(sgh::Decode(bytes, back, used, error));
    EXPECT_EQ(back.saveName, "");
}

TEST(SavedGameHeader, DamagedHeadersAreRefusedWithAReason) {
    const std::vector<std::uint8_t> good = sgh::Encode(SampleHeader());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The cuts fall before the first byte, inside the slots, before the name's length, inside the
    // name, and one byte short of the end.
    for (std::size_t cut : {std::size_t{0}, std::size_t{19}, std::size_t{24}, std::size_t{30}, good.size() - 1})
        cases.push_back({"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    std::vector<std::uint8_t> negative = good;
    // This is the length's high byte: 13 becomes 0x800D, which is negative as a signed 16-bit
    // number.
    negative[25] = 0x80;
    cases.push_back({"negative name length", negative});
    std::vector<std::uint8_t> past = good;
    // The length becomes 0x01F0, or 496, while only 36 bytes follow it.
    past[24] = 0xF0;
    past[25] = 0x01;
    cases.push_back({"name past the end", past});
    std::vector<std::uint8_t> mode = good;
    // The mode fills the four bytes before the two of the header word, so in 62 bytes it starts at
    // 56.
    mode[good.size() - 6] = 5;
    cases.push_back({"unknown game mode", mode});
    std::vector<std::uint8_t> scenario = good;
    // Index 11 is the first one refused here; an autosave further down carries index 10 and reads
    // back.
    scenario[39] = 11;
    cases.push_back({"unknown scenario", scenario});
    for (const Case& c : cases) {
        sgh::Header back;
        std::size_t used = 0;
        // A fresh string for each case, so that a reason left by the one before cannot pass for
        // this one's.
        std::string error;
        EXPECT_FALSE(sgh::Decode(c.bytes, back, used, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// The number is the game mode, and a mode without an autosave gives an empty name. The path test
// ignores case but compares the whole file name, so a name that merely contains "autosave" does
// not count.
TEST(SavedGameHeader, AutosaveFilesAreKnownWhateverTheirCase) {
    EXPECT_STREQ(sgh::AutosaveFile(0), "\\Autosave.Vh");
    EXPECT_STREQ(sgh::AutosaveFile(1), "\\Autocamp.Vh");
    EXPECT_STREQ(sgh::AutosaveFile(2), "\\Autontwk.Vh");
    EXPECT_STREQ(sgh::AutosaveFile(3), "");
    const std::pair<const char*, bool> paths[] = {
        {"C:\\games\\AUTOSAVE.VH", true}, {"/x/autocamp.Vh", true}, {"/x/Autontwk.vh", true},
        {"/x/My_autosave_game.Vh", false}, {"/x/Battle.Vh", false}};
    for (const auto& [path, autosave] : paths) EXPECT_EQ(sgh::IsAutosavePath(path), autosave) << path;
}

// Spaces, dots and characters with a meaning in paths each become one underscore, with no merging
// of neighbours. Without long names the stem is cut to eight characters: "My_game__1" becomes
// "My_game_".
TEST(LoadSaveNames, TheDescriptionGivesTheFileName) {
    struct Case {
        const char* description;
        bool longNames;
        const char* file;
    };
    const Case cases[] = {
        {"My game: 1", true, "My_game__1.Vh"},
        {"My game: 1", false, "My_game_.Vh"},
        {"a.b\\c/d*e?f\"g<h>i|j", true, "a_b_c_d_e_f_g_h_i_j.Vh"},
        {"Short", false, "Short.Vh"},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadSaveDlg::DeriveFileName(c.description, c.longNames), c.file) << c.description;
}

// Gives each test its own application, made after the base fixture is set up and destroyed before
// it is taken down, so the application does not outlive what that fixture provides.
class SavedGameTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app = std::make_unique<VhApp>();
    }
    void TearDown() override {
        app.reset();
        AppTest::TearDown();
    }
    // The path in the form handed to the application, joined with a backslash; the tests read and
    // write the same file through data.File.
    std::string SavedGame(const std::string& name) const { return data.Data() + "\\" + name; }

    std::unique_ptr<VhApp> app;
};

// A taken name has the last character of its stem replaced by a digit, counting up from 0 until no
// such file exists, so the name grows no longer: Battle, Battl0, Battl1.
TEST_F(SavedGameTest, SavingProposesAFreeName) {
    WriteAll(data.File("Battle.Vh"), {1});
    EXPECT_EQ(LoadSaveDlg::MakeUnique(data.Data(), "Battle.Vh"), "Battl0.Vh");
    WriteAll(data.File("Battl0.Vh"), {1});
    EXPECT_EQ(LoadSaveDlg::MakeUnique(data.Data(), "Battle.Vh"), "Battl1.Vh");
    EXPECT_EQ(LoadSaveDlg::MakeUnique(data.Data(), "Other.Vh"), "Other.Vh");
}

TEST_F(SavedGameTest, SaveWritesTheHeaderAndTheMapWindowBlocks) {
    app->SetSavePath(SavedGame("first.Vh"));
    app->SetSaveName("");
    app->SetScenarioIndex(2);
    app->SetScenarioName("BRANDYS.SCN");
    app->SetGameMode(0);
    app->GetLogicalLayer()->SetHeaderWord(7);
    ASSERT_TRUE(app->SaveGame());
    // Drained before the file is read, so that any work the save left queued has run by then.
    app->DrainTasks();

    sgh::Header expected;
    expected.hash = 0x5F43546Cu;
    expected.scenarioIndex = 2;
    expected.scenarioName = "BRANDYS.SCN";
    expected.gameMode = 0;
    expected.headerWord = 7;
    const std::vector<std::uint8_t> file = ReadAll(data.File("first.Vh"));
    sgh::Header read;
    std::size_t used = 0;
    std::string error;
    ASSERT_TRUE(sgh::Decode(file, read, used, error)) << error;
    EXPECT_EQ(read.hash, expected.hash);
    EXPECT_EQ(read.scenarioIndex, 2);
    EXPECT_EQ(read.scenarioName, "BRANDYS.SCN");
    EXPECT_EQ(read.gameMode, 0);
    EXPECT_EQ(read.headerWord, 7);
    // With an empty save name and 11 letters of scenario name the header takes 49 bytes. Encoding
    // the expected header gives that size without repeating the layout here.
    EXPECT_EQ(used, sgh::Encode(expected).size());
    // Two map-window blocks with no window, right behind the header.
    ASSERT_GE(file.size(), used + 4);
    EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(used),
                                         file.begin() + static_cast<std::ptrdiff_t>(used) + 4)),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // No battle is loaded: each map layer's block says no hex grid, no unit selected, no colours
    // and holds no picture, behind the table of their offsets that slot 1 names.
    const auto u32 = [&file](std::size_t at) {
        // The top byte is widened before its shift because a byte of 0x80 or more shifted by 24
        // would not fit a signed int; the lower three fit.
        return static_cast<std::uint32_t>(file[at]) | file[at + 1] << 8 | file[at + 2] << 16 |
               static_cast<std::uint32_t>(file[at + 3]) << 24;
    };
    // Slot 1 is bytes 4 to 7, inside the twenty slot bytes that Encode leaves zero; the save fills
    // it in with the table's offset from the start of the file.
    const std::uint32_t table = u32(4);
    // The offset is checked before it is followed: the table must lie behind the header and the
    // four bytes of window blocks, and its two four-byte entries must end inside the file.
    ASSERT_GE(table, used + 4);
    ASSERT_LE(table + 8, file.size());
    for (int view = 0; view < 2; ++view) {
        const std::uint32_t block = u32(table + 4 * view);
        ASSERT_LE(block + 6, file.size()) << view;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(file[block + k], 0) << view << " " << k;
    }
    // Each layer must have a block of its own; two entries naming one block would pass the zero
    // checks above.
    EXPECT_NE(u32(table), u32(table + 4));
}

// The save fails on a missing directory and must not create it on the way.
TEST_F(SavedGameTest, ASaveThatCannotBeWrittenSaysSo) {
    app->SetSavePath(data.Data() + "\\no such directory\\x.Vh");
    EXPECT_FALSE(app->SaveGame());
    EXPECT_FALSE(std::filesystem::exists(data.Data() + "/no such directory"));
}

TEST_F(SavedGameTest, ASaveWithoutABattleIsWrittenButNotOpened) {
    app->SetSavePath(SavedGame("camp.Vh"));
    app->SetSaveName("Spring campaign");
    app->SetScenarioIndex(5);
    app->SetScenarioName("FIVEFOR2.SCN");
    app->SetGameMode(1);
    app->GetLogicalLayer()->SetHeaderWord(12);
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();

    // Every value is set to something other than what was saved, so that a field taken over from
    // the refused file would show.
    app->SetSavePath("");
    app->SetSaveName("");
    app->SetScenarioIndex(0);
    app->SetScenarioName("");
    app->SetGameMode(3);
    app->GetLogicalLayer()->SetHeaderWord(0);
    // Saved with no battle set up, the file holds no battle's block: it cannot be played, and
    // nothing of it is taken.
    EXPECT_FALSE(app->OpenSavedGame(SavedGame("camp.Vh"), "Spring campaign"));
    EXPECT_EQ(app->GetSavePath(), "");
    EXPECT_EQ(app->GetScenarioIndex(), 0);
    EXPECT_EQ(app->GetScenarioName(), "");
    EXPECT_EQ(app->GetGameMode(), 3);
    EXPECT_EQ(app->GetLogicalLayer()->GetHeaderWord(), 0);
    EXPECT_EQ(app->IsOpeningSavedGame(), 0);
    EXPECT_EQ(app->GetCampaign(), nullptr);
}

TEST_F(SavedGameTest, DamagedOrForeignSavedGamesAreRefusedAndNothingChanges) {
    app->SetSavePath(SavedGame("good.Vh"));
    app->SetSaveName("Good");
    app->SetScenarioIndex(1);
    app->SetScenarioName("ANTIETA.SCN");
    app->SetGameMode(0);
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    const std::vector<std::uint8_t> good = ReadAll(data.File("good.Vh"));

    std::vector<std::uint8_t> foreign = good;
    // Byte 20 is the lowest of the hash, so the file looks like one from another version while the
    // rest stays whole.
    foreign[20] ^= 0xFF;
    // "Good" ends at byte 29, so this cut leaves a complete name and nothing of the scenario
    // index.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 30);
    sgh::Header read;
    std::size_t used = 0;
    std::string error;
    ASSERT_TRUE(sgh::Decode(good, read, used, error)) << error;
    std::vector<std::uint8_t> mode = good;
    // The game mode is the i32 before the header word at the header's end.
    mode[used - 6] = 9;
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"foreign.Vh", foreign}, {"cut.Vh", cut}, {"mode.Vh", mode}};
    // Marks the state before the attempts; neither value occurs in the files, so both must still
    // stand after each refusal.
    app->SetSavePath("kept");
    app->SetGameMode(3);
    for (const auto& [name, bytes] : files) {
        WriteAll(data.File(name), bytes);
        std::string first, second;
        // Queued before the call that raises the box, since the box has to be answered while
        // OpenSavedGame is still running. The texts are copied out here because the dialog is gone
        // by the time they are compared.
        platform::QueueDialogScript([&](HWND dialog) {
            if (auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrA(dialog, Dialog::kPointerOffset))) {
                first = d->GetItemText(101);
                second = d->GetItemText(102);
            }
            // Outside the test for the Dialog pointer, so the box is closed even when its texts
            // cannot be read.
            platform::ClickDlgItem(dialog, 1);
        });
        EXPECT_FALSE(app->OpenSavedGame(SavedGame(name), "x")) << name;
        EXPECT_EQ(first, "The saved game could not be opened.") << name;
        EXPECT_FALSE(second.empty()) << name << ": the reason is shown";
        EXPECT_EQ(app->GetSavePath(), "kept") << name;
        EXPECT_EQ(app->GetGameMode(), 3) << name;
        EXPECT_EQ(app->IsOpeningSavedGame(), 0) << name;
    }
    EXPECT_FALSE(app->OpenSavedGame(SavedGame("missing.Vh"), "x"));
}

// The game mode picks the file and the wording. The preference decides for a normal game, while
// the network game is saved with the preference at 0. Scenario 10 adds no battle name to the
// description.
TEST_F(SavedGameTest, AutosaveFollowsThePreferenceAndKeepsTheSavePath) {
    struct Case {
        std::int32_t mode;
        std::int32_t scenario;
        std::uint16_t preference;
        const char* file;
        const char* description;  // null: nothing saved
    };
    const Case cases[] = {
        {0, 0, 0, "Autosave.Vh", nullptr},
        {0, 0, 1, "Autosave.Vh", "Autosaved Game: 1st Bull Run; Turn #2; Union"},
        {0, 10, 1, "Autosave.Vh", "Autosaved Game: Turn #2; Union"},
        {1, 4, 1, "Autocamp.Vh", "Autosaved Campaign Game: Wilderness; Turn #2; Union"},
        {2, 9, 0, "Autontwk.Vh", "Autosaved Network Game: Cedar Mountain; Turn #2; Union"},
    };
    for (const Case& c : cases) {
        const std::string file = platform::SavedGameDirectory() + "/" + c.file;
        // Three cases share Autosave.Vh; a file left by an earlier one would hide a save that was
        // not made, or break the case that expects none.
        std::filesystem::remove(file);
        app->Preferences().autoSave = c.preference;
        app->SetGameMode(c.mode);
        app->SetScenarioIndex(c.scenario);
        // An autosave goes to its own path under its own description, and the player's path and
        // name must be back afterwards, or the next plain save would overwrite the autosave.
        app->SetSavePath("mine");
        app->SetSaveName("My name");
        EXPECT_EQ(app->AutoSave("Turn #2; Union"), c.description != nullptr) << c.file;
        app->DrainTasks();
        EXPECT_EQ(app->GetSavePath(), "mine");
        EXPECT_EQ(app->GetSaveName(), "My name");
        if (!c.description) {
            EXPECT_FALSE(std::filesystem::exists(file)) << c.file;
            continue;
        }
        sgh::Header h;
        std::size_t used = 0;
        std::string error;
        ASSERT_TRUE(sgh::ReadFile(file, 0x5F43546Cu, h, used, error)) << c.file << ": " << error;
        EXPECT_FALSE(std::filesystem::exists(data.File(c.file))) << "autosaves stay out of the data directory";
        EXPECT_EQ(h.saveName, c.description);
        EXPECT_EQ(h.gameMode, c.mode);
    }
}

} // namespace

namespace {

// Sends the control's notification to the dialog, as the control itself would.
void Notify(HWND dialog, int id, WORD code) {
    // WM_COMMAND carries the control's id in the low word, the notification code in the high word
    // and the control's handle in lParam.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<std::string> ListTexts(HWND dialog) { return testsupport::ListBoxTexts(dialog, LoadSaveDlg::kList); }

// The list shows the description and the kind of game, and leaves out d.Vh because its hash
// differs. The files hold a header and nothing more, which is enough to be listed.
TEST_F(SavedGameTest, TheChooserListsThisVersionsGamesAndOpensTheChosenFile) {
    struct Save {
        const char* file;
        const char* description;
        std::int32_t mode;
        std::uint32_t hash;
    };
    const Save saves[] = {
        {"a.Vh", "Alpha", 0, 0x5F43546Cu},
        {"b.Vh", "Bravo", 1, 0x5F43546Cu},
        {"c.Vh", "Charlie", 2, 0x5F43546Cu},
        {"d.Vh", "Old version", 0, 0x12345678u},
    };
    for (const Save& s : saves) {
        sgh::Header h;
        h.hash = s.hash;
        h.saveName = s.description;
        h.gameMode = s.mode;
        h.scenarioName = "X.SCN";
        WriteAll(data.File(s.file), sgh::Encode(h));
    }
    // The player's own saves come first, then those found in the data directory.
    sgh::Header own;
    own.hash = 0x5F43546Cu;
    own.saveName = "Echo";
    own.scenarioName = "X.SCN";
    WriteAll(VhApp::SavedGameDirectory() + "/e.Vh", sgh::Encode(own));
    std::vector<std::string> shown;
    bool typedAndOK = false, chosenAndOK = false;
    platform::QueueDialogScript([&](HWND d) {
        shown = ListTexts(d);
        // A description that is listed by no game keeps OK shut.
        SetDlgItemTextA(d, LoadSaveDlg::kDescription, "Nobody");
        Notify(d, LoadSaveDlg::kDescription, EN_CHANGE);
        typedAndOK = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
        // Row 2 is Bravo, because Echo from the player's own directory takes row 0. LB_SETCURSEL
        // sends no LBN_SELCHANGE itself, so the notification is sent by hand.
        SendDlgItemMessageA(d, LoadSaveDlg::kList, LB_SETCURSEL, 2, 0);
        Notify(d, LoadSaveDlg::kList, LBN_SELCHANGE);
        chosenAndOK = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
        platform::ClickDlgItem(d, IDOK);
    });
    LoadSaveDlg dialog(nullptr, 0, 1);
    EXPECT_EQ(dialog.Execute("LoadSaveDlg", Dialog::kModal), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Echo (Normal)", "Alpha (Normal)", "Bravo (Campaign)", "Charlie (Network)"}));
    EXPECT_FALSE(typedAndOK);
    EXPECT_TRUE(chosenAndOK);
    EXPECT_EQ(dialog.GetFileName(), "b.Vh");
    EXPECT_EQ(dialog.GetDescription(), "Bravo");
    EXPECT_EQ(dialog.GetPath(), data.Data() + "\\b.Vh") << "opened from the directory it was listed in";
}

TEST_F(SavedGameTest, SaveWithoutAPathAsksForANameAndAnExistingFileBeforeOverwriting) {
    app->RegisterHandlers();
    app->SetGameMode(0);
    app->SetScenarioName("X.SCN");
    app->SetSavePath("");
    const std::string saves = VhApp::SavedGameDirectory();
    // Three bytes that are no saved game, so that any write to the file can be told from its
    // content.
    WriteAll(saves + "/Ford.Vh", {1, 2, 3});
    std::string proposed;
    platform::QueueDialogScript([&](HWND d) {
        SetDlgItemTextA(d, LoadSaveDlg::kDescription, "My game: 1");
        Notify(d, LoadSaveDlg::kDescription, EN_CHANGE);
        char name[64] = {};
        GetDlgItemTextA(d, LoadSaveDlg::kFileName, name, sizeof name);
        proposed = name;
        platform::ClickDlgItem(d, IDOK);
    });
    // With no save path set, the plain save has to ask for a name first. The returned object
    // belongs to the caller, hence the delete.
    delete app->SendNamedEvent("GameSaveMenu");
    app->DrainTasks();
    EXPECT_EQ(proposed, "My_game__1.Vh");
    EXPECT_EQ(app->GetSavePath(), saves + "\\My_game__1.Vh");
    EXPECT_EQ(app->GetSaveName(), "My game: 1");
    sgh::Header h;
    std::size_t used = 0;
    std::string error;
    ASSERT_TRUE(sgh::ReadFile(saves + "/My_game__1.Vh", 0x5F43546Cu, h, used, error)) << error;
    EXPECT_EQ(h.saveName, "My game: 1");

    // Choosing an existing file asks; No keeps the dialog and the file.
    int questions = 0;
    // Scripts are taken in the order queued: this one serves the chooser, the next one the
    // question that its OK raises. After the No the chooser is still open, so the cancel is needed
    // to end it.
    platform::QueueDialogScript([&](HWND d) {
        SetDlgItemTextA(d, LoadSaveDlg::kDescription, "Ford");
        Notify(d, LoadSaveDlg::kDescription, EN_CHANGE);
        char name[64] = {};
        GetDlgItemTextA(d, LoadSaveDlg::kFileName, name, sizeof name);
        proposed = name;
        // Typing "Ford" proposed the free name For0.Vh, so the taken name has to be put back by
        // hand to raise the question.
        SetDlgItemTextA(d, LoadSaveDlg::kFileName, "Ford.Vh");
        platform::ClickDlgItem(d, IDOK);
        platform::ClickDlgItem(d, IDCANCEL);
    });
    platform::QueueDialogScript([&](HWND d) {
        ++questions;
        platform::ClickDlgItem(d, 2);
    });
    delete app->SendNamedEvent("GameSaveAsMenu");
    app->DrainTasks();
    EXPECT_EQ(proposed, "For0.Vh") << "a free name is proposed";
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(ReadAll(saves + "/Ford.Vh"), (std::vector<std::uint8_t>{1, 2, 3}));
    // The cancelled choice leaves the path of the earlier save in place.
    EXPECT_EQ(app->GetSavePath(), saves + "\\My_game__1.Vh");
}

// A name the chooser refuses is told in the game's own box (the "MessageBox" template over the
// dialog's art), as every other message of the game, and the chooser stays for another name.
TEST_F(SavedGameTest, ARefusedNameIsToldInTheGamesOwnBox) {
    app->RegisterHandlers();
    app->SetGameMode(0);
    app->SetScenarioName("X.SCN");
    app->SetSavePath("");
    // Mode 1 is the chooser for saving, which refuses a name that cannot be a file; mode 0 is the
    // one for opening, which refuses a name that no saved game has.
    struct Case {
        int mode;
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1, "up/there", {"\"up/there\"", "is no file name: a name may", "not hold \\, / or :."}},
        {0, "nowhere", {"There is no saved game named", "\"nowhere\"", "among your saved games."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        std::string boxClass;
        platform::QueueDialogScript([&](HWND d) {
            SetDlgItemTextA(d, LoadSaveDlg::kFileName, c.name);
            Notify(d, LoadSaveDlg::kFileName, EN_CHANGE);
            // This OK is refused and raises the box answered by the second script; the cancel then
            // closes the chooser, which is why Execute returns 0.
            platform::ClickDlgItem(d, IDOK);
            platform::ClickDlgItem(d, IDCANCEL);
        });
        platform::QueueDialogScript([&](HWND d) {
            char cls[64] = {};
            GetClassNameA(d, cls, sizeof cls);
            boxClass = cls;
            auto* box = reinterpret_cast<Dialog*>(GetWindowLongPtrA(d, Dialog::kPointerOffset));
            for (std::int16_t item = 101; item <= 103; ++item) shown.push_back(box ? box->GetItemText(item) : "<no dialog>");
            platform::ClickDlgItem(d, IDOK);
        });
        LoadSaveDlg dialog(nullptr, c.mode, 1);
        EXPECT_EQ(dialog.Execute("LoadSaveDlg", Dialog::kModal), 0);
        // A script is used up when a dialog of the game opens. One still waiting means that the
        // refusal did not come through such a box.
        EXPECT_EQ(platform::PendingDialogScripts(), 0u) << "the refusal was no box of the game";
        EXPECT_EQ(boxClass, "QuorrenDialog");
        EXPECT_EQ(shown, c.lines);
        // A script left over refers to this pass's local variables and would run against the next
        // case's dialog, so it is dropped before they go.
        platform::ClearDialogScripts();
    }
}

} // namespace
