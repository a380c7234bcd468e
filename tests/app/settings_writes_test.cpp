// The program's writers of several settings at once write the settings file once: each write is a
// whole new file with its flushes to the disk, and a value at a time made a dozen of them for the
// preferences and two to four for a window's place.
#include "app_fixture.h"
#include "game/app/dialogs/dialog_support.h"
#include "game/app/preferences.h"
#include "platform/registry.h"
#include "tests/support/settings_writes.h"

#include <functional>

namespace {

using namespace apptest;

TEST_F(AppTest, EachWriterOfSeveralSettingsWritesTheFileOnce) {
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        // In this order: the first start finds nothing kept.
        {"the first start's preferences (keys made, defaults written)",
         [] {
             PreferenceRecord r;
             preferences::Read(r);
         }},
        {"the preferences, each of them changed",
         [] {
             PreferenceRecord r;
             r.movementAnimation = r.combatAnimation = r.music = r.sound = r.ambientSound = 2;
             r.sparseTrees = r.finishLeader = r.groupMoveConfirm = r.overallCombatResults = 2;
             r.showIntroVideo = r.autoSave = 2;
             r.volume = r.musicVolume = 77;
             preferences::Write(r);
         }},
        {"a dialog's place, its key made", [] { ingame::StorePlacement("LeaderDone", 10, 20); }},
        {"a dialog's place, both values changed", [] { ingame::StorePlacement("LeaderDone", 11, 21); }},
        {"a dialog's first place, its key made", [] { ingame::PlaceWindow("OverallCombatResults", 0, 600); }},
    };
    platform::ReloadRegistry();
    for (const Case& c : cases) {
        testsupport::SettingsFileWrites writes;
        ASSERT_TRUE(writes.Ok());
        c.write();
        EXPECT_EQ(writes.Count(), 1) << c.what;
    }
    PreferenceRecord back;
    preferences::Read(back);
    EXPECT_EQ(back.volume, 77) << "what was written together is in the file";
    platform::ReloadRegistry();
    PreferenceRecord again;
    preferences::Read(again);
    EXPECT_EQ(again.volume, 77);
    std::uint32_t x = 0;
    EXPECT_TRUE(ingame::ReadSetting("Placement\\LeaderDone", "X", x));
    EXPECT_EQ(x, 11u);
}

} // namespace
