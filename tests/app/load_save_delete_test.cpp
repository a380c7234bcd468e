// Load Game's Delete: a save that is deleted leaves the list; one the disk will not let go is told
// in the game's own box over the chooser (the save's file and the system's reason, the whole path
// on the error output) and stays listed.
#include "app_fixture.h"
#include "tests/support/dialog_input.h"
#include "tests/support/full_disk.h"

#include "game/app/load_save_dlg.h"
#include "game/app/saved_game_header.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace apptest;
namespace fs = std::filesystem;
namespace sgh = saved_game_header;

void Notify(HWND dialog, int id, WORD code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class LoadSaveDelete : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app = std::make_unique<VhApp>();
        saves = VhApp::SavedGameDirectory();
        WriteSaves();
    }
    void TearDown() override {
        app.reset();
        AppTest::TearDown();
    }
    // Two saves of this version, and nothing else, in the player's directory.
    void WriteSaves() {
        fs::remove_all(saves);
        fs::create_directories(saves);
        for (const auto& [file, description] : {std::pair{"a.Vh", "Alpha"}, std::pair{"b.Vh", "Bravo"}}) {
            sgh::Header h;
            h.hash = 0x5F43546Cu;
            h.saveName = description;
            h.scenarioName = "X.SCN";
            const std::vector<std::uint8_t> bytes = sgh::Encode(h);
            std::ofstream(saves + "/" + file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Opens Load Game, chooses Alpha, does `before`, presses Delete; the list before and after,
    // and the lines of every box shown meanwhile (each answered with OK).
    void DeleteAlpha(const std::function<void()>& before) {
        listedBefore.clear();
        listedAfter.clear();
        boxes.clear();
        platform::ClearDialogScripts();
        platform::QueueDialogScript([&](HWND d) {
            listedBefore = testsupport::ListBoxTexts(d, LoadSaveDlg::kList);
            const auto at = std::find(listedBefore.begin(), listedBefore.end(), "Alpha (Normal)");
            SendDlgItemMessageA(d, LoadSaveDlg::kList, LB_SETCURSEL, static_cast<WPARAM>(at - listedBefore.begin()), 0);
            Notify(d, LoadSaveDlg::kList, LBN_SELCHANGE);
            before();
            Notify(d, LoadSaveDlg::kDelete, BN_CLICKED);
            listedAfter = testsupport::ListBoxTexts(d, LoadSaveDlg::kList);
            platform::ClickDlgItem(d, IDCANCEL);
        });
        for (int k = 0; k < 2; ++k)
            platform::QueueDialogScript([&](HWND d) {
                auto* box = reinterpret_cast<Dialog*>(GetWindowLongPtrA(d, Dialog::kPointerOffset));
                std::vector<std::string> lines;
                for (std::int16_t item = 101; item <= 103; ++item) lines.push_back(box ? box->GetItemText(item) : "<no dialog>");
                boxes.push_back(lines);
                platform::ClickDlgItem(d, IDOK);
            });
        LoadSaveDlg dialog(nullptr, 0, 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dialog.Execute("LoadSaveDlg", Dialog::kModal), 0);
        err = ::testing::internal::GetCapturedStderr();
        platform::ClearDialogScripts();
    }

    std::unique_ptr<VhApp> app;
    std::string saves;
    std::vector<std::string> listedBefore, listedAfter;
    std::vector<std::vector<std::string>> boxes;
    std::string err;
};

bool Listed(const std::vector<std::string>& list, const char* text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST_F(LoadSaveDelete, ASaveDeletedLeavesTheListAndOneAlreadyGoneIsGoneAsAsked) {
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> before;
    } cases[] = {
        {"a save deleted", [](const std::string&) {}},
        {"a save deleted by someone else after it was listed", [](const std::string& file) { fs::remove(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSaves();
        const std::string file = saves + "/a.Vh";
        DeleteAlpha([&] { c.before(file); });
        EXPECT_TRUE(Listed(listedBefore, "Alpha (Normal)"));
        EXPECT_FALSE(Listed(listedAfter, "Alpha (Normal)"));
        EXPECT_TRUE(Listed(listedAfter, "Bravo (Normal)"));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        EXPECT_EQ(err, "");
    }
}

// A save the disk will not let go: the first case on a read-only file system (a tmpfs of the
// test's own remounted read-only: root only), the second where a directory took the file's place
// after the list was filled (its entry cannot be removed while it holds anything).
TEST_F(LoadSaveDelete, ASaveThatCannotBeDeletedIsToldWithTheSystemsReasonAndStaysListed) {
    struct Case {
        const char* what;
        bool readOnly;
        const char* reason;
        bool stillListed;  // a directory in the file's place is no save to list
    } cases[] = {
        {"a read-only disk", true, "Read-only file system.", true},
        {"a directory in the file's place", false, "Directory not empty.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSaves();
        const std::string file = saves + "/a.Vh";
        std::unique_ptr<testsupport::FullDisk> disk;
        if (c.readOnly) {
            disk = std::make_unique<testsupport::FullDisk>(saves);
            if (!disk->Why().empty()) {
                std::printf("skipped \"%s\": %s\n", c.what, disk->Why().c_str());
                continue;
            }
            ASSERT_TRUE(disk->ReadOnly(true));
        }
        DeleteAlpha([&] {
            if (c.readOnly) return;
            fs::remove(file);
            fs::create_directories(file + "/inside");
        });
        EXPECT_TRUE(Listed(listedBefore, "Alpha (Normal)"));
        EXPECT_EQ(Listed(listedAfter, "Alpha (Normal)"), c.stillListed);
        EXPECT_TRUE(Listed(listedAfter, "Bravo (Normal)"));
        EXPECT_TRUE(fs::exists(file)) << "the save was lost";
        EXPECT_EQ(boxes, (std::vector<std::vector<std::string>>{{"The saved game could not be deleted.", "a.Vh", c.reason}}));
        EXPECT_EQ(err, "varnhold: The saved game could not be deleted. " + file + ": " + c.reason + "\n");
        if (disk) {
            ASSERT_TRUE(disk->ReadOnly(false));
        }
        disk.reset();
    }
}

} // namespace
