// The preferences in the registry and on the bus, and the application's run step.
#include "app_fixture.h"

#include "core/assertion.h"
#include "core/events.h"
#include "core/message_registry.h"
#include "game/units/leader.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "sound/vh_sound_manager.h"

namespace {

using namespace apptest;

// Checks how the preferences travel between the registry, the record the application keeps, the
// messages on its bus and the objects that act on them. The helpers reach the registry directly,
// so a test can prepare a value before a read or inspect it after a write without going through
// the code under test. Listener logs the messages a run publishes; it has to be attached before
// Run and detached before it goes out of scope. The dialog hook and the Leader switches are
// static, so they outlive a single application object, and tests that set the hook clear it again.
constexpr const char* kKey = "SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences";

// A REG_DWORD under the preferences key; nullopt when absent.
std::optional<std::uint32_t> Stored(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    BYTE b[4] = {};
    DWORD size = 4, type = 0;
    // The result is kept until the key is closed, so the handle is released whether or not the
    // value exists.
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, b, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return std::nullopt;
    // The four bytes are put together lowest first: 2C 01 00 00 gives 0x012C, which is 300.
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// Creates the key when it is absent, so a test can store values before an application has run. A
// failed ASSERT leaves only this helper; the calling test goes on.
void Store(const char* name, std::uint32_t value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    const BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    RegSetValueExA(key, name, 0, REG_DWORD, b, 4);
    RegCloseKey(key);
}

// Opens the key without creating it, so the key must exist already; its other values stay as they
// are.
void Remove(const char* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

TEST_F(AppTest, AFirstStartWritesAndReadsTheDefaults) {
    PreferenceRecord p;
    preferences::Read(p);
    EXPECT_EQ(p.movementAnimation, 1);
    EXPECT_EQ(p.combatAnimation, 1);
    EXPECT_EQ(p.music, 0);
    EXPECT_EQ(p.sound, 1);
    EXPECT_EQ(p.ambientSound, 0);
    EXPECT_EQ(p.volume, 5000);
    EXPECT_EQ(p.musicVolume, 5000);
    EXPECT_EQ(p.sparseTrees, 0);
    EXPECT_EQ(p.finishLeader, 1);
    EXPECT_EQ(p.groupMoveConfirm, 1);
    EXPECT_EQ(p.overallCombatResults, 1);
    EXPECT_EQ(p.showIntroVideo, 0);
    EXPECT_EQ(p.autoSave, 1);
    // An absent value would give nullopt, which is not equal to 0, so these lines show that the
    // zero defaults were really written.
    EXPECT_EQ(Stored("Last A/I Type"), 0u);
    EXPECT_EQ(Stored("Music"), 0u);
    EXPECT_EQ(Stored("Ambient Sound"), 0u);
    EXPECT_EQ(Stored("Show Intro Video"), 0u);
}

TEST_F(AppTest, PreferencesRoundTripThroughTheRegistry) {
    PreferenceRecord written;
    written.movementAnimation = 0;
    written.combatAnimation = 1;
    written.music = 1;
    written.sound = 0;
    written.ambientSound = 1;
    written.sparseTrees = 1;
    written.finishLeader = 0;
    written.groupMoveConfirm = 0;
    written.overallCombatResults = 0;
    written.showIntroVideo = 1;
    written.autoSave = 0;
    written.volume = 0xFFFF;  // stored sign-extended, read back from the low half
    written.musicVolume = 1234;
    written.casualtyTestA = 1;
    preferences::Write(written);
    // As a signed 16-bit number 0xFFFF is -1, which widens to 0xFFFFFFFF; the low half taken on
    // reading is 0xFFFF again.
    EXPECT_EQ(Stored("Volume"), 0xFFFFFFFFu);
    PreferenceRecord read;
    preferences::Read(read);
    EXPECT_EQ(read.movementAnimation, 0);
    EXPECT_EQ(read.music, 1);
    EXPECT_EQ(read.ambientSound, 1);
    EXPECT_EQ(read.sparseTrees, 1);
    EXPECT_EQ(read.finishLeader, 0);
    EXPECT_EQ(read.showIntroVideo, 1);
    EXPECT_EQ(read.autoSave, 0);
    EXPECT_EQ(read.volume, 0xFFFF);
    EXPECT_EQ(read.musicVolume, 1234);
    EXPECT_EQ(read.casualtyTestA, 0) << "the casualty tests always start off";
}

TEST_F(AppTest, AValueDeletedByHandTakesTheValueReadBeforeIt) {
    PreferenceRecord p;
    preferences::Read(p);  // first start
    Store("Group Move Confirm", 7);
    Store("Overall Combat Results", 9);
    // Neither the 9 just stored nor the default 1 may come back. The 7 expected below can only be
    // the Group Move Confirm value, carried over to the missing one.
    Remove("Overall Combat Results");
    Store("Music Volume", 0x12345);  // only the low 16 bits count
    preferences::Read(p);
    EXPECT_EQ(p.groupMoveConfirm, 7);
    EXPECT_EQ(p.overallCombatResults, 7);
    // 0x12345 loses its top digit when cut to 16 bits, leaving 0x2345.
    EXPECT_EQ(p.musicVolume, 0x2345);
}

// The preference messages a run publishes, with their values.
class Listener : public Component {
public:
    Listener() : Component("Listener") {}
    void Connect() override {
        for (const char* n : kNames) RegisterNamedHandler(n, Heard);
        RegisterHandler(SYSTEM_START, Heard);
    }
    // Adds one "name=value" entry per message, in order of arrival. The handler is static, so the
    // listener comes in as the component; a payload that yields no short is logged as "-", which
    // keeps it apart from a real 0.
    static ContainerBase* Heard(Component* c, BusMessage event, ContainerBase* payload) {
        auto* self = static_cast<Listener*>(c);
        const std::string name = event.Number() == SYSTEM_START ? "SYSTEM_START" : MessageName(event.Number());
        const short* v = PayloadValue<short>(payload);
        self->heard.push_back(name + "=" + (v ? std::to_string(*v) : "-"));
        return nullptr;
    }
    static constexpr const char* kNames[] = {"ToggleWalkingAnimation", "ToggleCombatAnimation", "ToggleMusic",
                                             "SoundOn", "AmbientSoundOn", "SoundVolume", "MusicVolume",
                                             "ToggleSparseLandscape", "ShowOCR", "SetLeaderOrder", "AutomaticWin",
                                             "ShowMainDlg"};
    std::vector<std::string> heard;
};

TEST_F(AppTest, TheRunStepPublishesThePreferencesThenAsksForTheMainMenu) {
    VhApp app;
    Listener listener;
    listener.AttachToBus(&app);
    app.Run();
    // The whole log is compared, so order counts and an extra message fails too: SetLeaderOrder
    // and AutomaticWin are listened for but must not come from the run step.
    const std::vector<std::string> expected = {
        "SYSTEM_START=0", "ToggleWalkingAnimation=1", "ToggleCombatAnimation=1", "ToggleMusic=0", "SoundOn=1",
        "AmbientSoundOn=0", "SoundVolume=5000", "MusicVolume=5000", "ToggleSparseLandscape=0", "ShowOCR=1",
        "ShowMainDlg=0"};
    EXPECT_EQ(listener.heard, expected);
    // These two preferences show up in no logged message; their effect is read from Leader's
    // static switches.
    EXPECT_EQ(Leader::almostFinishedDialog, 1);
    EXPECT_EQ(Leader::confirmGroupCommands, 1);
    // The listener is destroyed before the application, having been declared after it, so it
    // leaves the bus while both still exist.
    listener.DetachFromBus();
}

TEST_F(AppTest, GamePreferencesRunsTheDialogThenPublishesAndWrites) {
    struct Case {
        const char* what;
        std::uint16_t winA, winB;
        const char* automatic;
    };
    // With both win flags set, side A takes precedence and the message carries 1; B's flag alone
    // gives 0. With neither set no message is expected, hence the null text.
    const Case cases[] = {{"no automatic win", 0, 0, nullptr},
                          {"side A wins", 1, 1, "AutomaticWin=1"},
                          {"side B wins", 0, 1, "AutomaticWin=0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VhApp app;
        Listener listener;
        listener.AttachToBus(&app);
        app.Run();
        // Drops what the run step published, so that only the messages caused by the dialog are
        // compared.
        listener.heard.clear();
        // The dialog is cancelled after changing the record: it is still published and written.
        VhApp::SetPreferencesDialog([&](PreferenceRecord& r) {
            r.sound = 0;
            r.volume = 300;
            r.leaderOrder = 2;
            r.automaticWinA = c.winA;
            r.automaticWinB = c.winB;
            return 0;
        });
        delete app.SendNamedEvent("GamePreferences");
        app.DrainTasks();
        // The order differs from the run step's: ShowOCR comes before the volumes, SetLeaderOrder
        // is added and the main menu is not asked for again.
        std::vector<std::string> expected = {"ToggleWalkingAnimation=1", "ToggleCombatAnimation=1", "ToggleMusic=0",
                                             "SoundOn=0", "AmbientSoundOn=0", "ShowOCR=1", "SoundVolume=300",
                                             "MusicVolume=5000", "ToggleSparseLandscape=0", "SetLeaderOrder=2"};
        if (c.automatic) expected.push_back(c.automatic);
        EXPECT_EQ(listener.heard, expected);
        EXPECT_EQ(Stored("Sound"), 0u);
        EXPECT_EQ(Stored("Volume"), 300u);
        listener.DetachFromBus();
        // The hook holds references to this turn's case, so it must be cleared before the loop
        // moves on.
        VhApp::SetPreferencesDialog(nullptr);
    }
}

// The sound preferences reach the game's sound manager, which the run step puts on the bus:
// as the run starts, and again, at once, when the preferences dialog closes.
TEST_F(AppTest, TheSoundPreferencesActOnTheSoundManagerAtOnce) {
    // Stored before the application exists, so that Run picks them up. Sound, ambient sound and
    // volume all differ from the defaults 1, 0 and 5000, so defaults could not pass the checks
    // below.
    Store("Movement Animation", 1);
    Store("Sound", 0);
    Store("Ambient Sound", 1);
    Store("Volume", 2000);
    VhApp app;
    app.Run();
    app.DrainTasks();
    VhSoundManager& sound = *app.GetSoundManager();
    ASSERT_TRUE(sound.IsSoundAvailable()) << "the headless machine has a sound device";
    EXPECT_TRUE(sound.ClassOff(VhSoundManager::EffectsClass));
    EXPECT_TRUE(sound.AmbientOn());
    EXPECT_EQ(sound.ClassAttenuation(VhSoundManager::EffectsClass), VolumeToAttenuation(2000));
    // The ambient class does not get the plain preference: at volume 2000 it is expected at the
    // attenuation for 1500.
    EXPECT_EQ(sound.ClassAttenuation(VhSoundManager::AmbientClass), VolumeToAttenuation(1500));

    // Turns both switches round and changes the volume, so each check after the dialog needs a
    // real change in the running sound manager.
    VhApp::SetPreferencesDialog([](PreferenceRecord& r) {
        r.sound = 1;
        r.ambientSound = 0;
        r.volume = 8000;
        return 1;
    });
    delete app.SendNamedEvent("GamePreferences");
    app.DrainTasks();
    VhApp::SetPreferencesDialog(nullptr);
    EXPECT_FALSE(sound.ClassOff(VhSoundManager::EffectsClass));
    EXPECT_FALSE(sound.AmbientOn());
    EXPECT_EQ(sound.ClassAttenuation(VhSoundManager::EffectsClass), VolumeToAttenuation(8000));
    EXPECT_EQ(Stored("Sound"), 1u);
    EXPECT_EQ(Stored("Volume"), 8000u);
}

TEST_F(AppTest, TheLeaderSwitchesChangeTheRecordButNotTheRegistry) {
    VhApp app;
    app.Run();
    Container<short> off(0);
    delete app.SendNamed("ShowFinishLeader", &off);
    delete app.SendNamed("ShowGroupCommandConfirm", &off);
    EXPECT_EQ(app.Preferences().finishLeader, 0);
    EXPECT_EQ(app.Preferences().groupMoveConfirm, 0);
    EXPECT_EQ(Leader::almostFinishedDialog, 0);
    EXPECT_EQ(Leader::confirmGroupCommands, 0);
    // The 1s are the defaults written at the first start; the messages changed the record and
    // Leader's switches to 0 but left these alone.
    EXPECT_EQ(Stored("Finish Leader"), 1u);
    EXPECT_EQ(Stored("Group Move Confirm"), 1u);
}

// The two switches come with a short; a message without one, or with another type, is reported
// as bad data and changes nothing: an absent value is never taken for 0 ("don't ask").
TEST_F(AppTest, TheLeaderSwitchesRefuseAnAbsentOrWrongValue) {
    VhApp app;
    app.Run();
    // Both wrong payloads hold a zero, so a handler that converted them instead of refusing would
    // turn a switch off and fail the checks.
    Container<int> wrongType(0);
    Container<std::string> wrongText("0");
    struct Case {
        const char* what;
        ContainerBase* payload;
    } cases[] = {{"no payload", nullptr}, {"an int", &wrongType}, {"a text", &wrongText}};
    for (const Case& c : cases) {
        for (const char* message : {"ShowFinishLeader", "ShowGroupCommandConfirm"}) {
            SCOPED_TRACE(std::string(c.what) + " for " + message);
            platform::ClearShownMessageBoxes();
            // The answer is queued before the send because the report's message box comes up
            // during it. Clearing the record first makes the count of 1 below belong to this
            // message alone.
            platform::QueueMessageBoxAnswer(IDNO);
            delete app.SendNamed(message, c.payload);
            EXPECT_EQ(app.Preferences().finishLeader, 1);
            EXPECT_EQ(app.Preferences().groupMoveConfirm, 1);
            EXPECT_EQ(Leader::almostFinishedDialog, 1);
            EXPECT_EQ(Leader::confirmGroupCommands, 1);
            ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
            EXPECT_NE(platform::ShownMessageBox(0).text.find(kBadBusData), std::string::npos);
        }
    }
    platform::ClearShownMessageBoxes();
}

} // namespace
