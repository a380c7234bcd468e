/*
 * Runs the lobby in which the host picks a scenario and a joining machine confirms that it holds
 * the same file. The state that travels is `choice`: SetScenario fills it from a pick, Announce
 * posts it as "ScenarioChange", and OnScenarioChange takes it in and compares the identity with
 * that of the local file. A mismatch closes the connection and the dialog. HookUp registers the
 * handler, and Command removes it before OK or Cancel goes to the base class. A saved game brings
 * its scenario through the constructor, and its lobby offers no new pick.
 */
#include "comms/net/vh_connect_net_dlg.h"

#include "core/application.h"
#include "core/assertion.h"
#include "core/container.h"
#include "core/events.h"
#include "game/app/dialogs/custom_scenario_dlg.h"
#include "platform/msgbox.h"
#include "platform/path.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr const char* kSource = "CONNDLG";
constexpr std::uint32_t kNotSelected = 92;
constexpr std::uint32_t kReconnectingCaption = 102;
constexpr std::uint32_t kScenarioMissing = 671;

std::string Resource(std::uint32_t id) {
    Application* app = GetApplication();
    return app ? app->LoadResourceString(id) : std::string();
}

std::string ScenarioPath(const std::string& fileName) {
    Application* app = GetApplication();
    return (app ? app->GetDataDirectory(9) : std::string()) + "\\" + fileName;
}

} // namespace

// The first three groups are little-endian numbers, the last eight bytes are printed in order: a
// start of 01 02 03 04 gives "04030201". The text is 36 characters, so 40 leaves room for the
// terminator.
std::string VhConnectNetDlg::GuidText(const unsigned char* g) {
    const unsigned long first = static_cast<unsigned long>(g[0]) | (static_cast<unsigned long>(g[1]) << 8) |
                                (static_cast<unsigned long>(g[2]) << 16) | (static_cast<unsigned long>(g[3]) << 24);
    char text[40];
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X", first,
                  static_cast<unsigned>(g[4] | (g[5] << 8)), static_cast<unsigned>(g[6] | (g[7] << 8)), g[8], g[9],
                  g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

// Byte layout as read here: a u32 at 0, the 16 identity bytes at 8, the title's length at 24 and
// the title from 25. Use the results only on true, because a title cut short fails after `first`
// and `guid` are already set.
bool VhConnectNetDlg::ReadScenarioHeader(const std::string& fileName, std::uint32_t* first, std::string* guid,
                                         std::string* title) {
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(ScenarioPath(fileName), bytes) || bytes.size() < 25) return false;
    *first = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
             (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    *guid = GuidText(bytes.data() + 8);
    const std::size_t n = bytes[24];
    // A title length of 12 needs a file of at least 37 bytes.
    if (bytes.size() < 25 + n) return false;
    title->assign(reinterpret_cast<const char*>(bytes.data()) + 25, n);
    return true;
}

// A scenarioIndex of -1 means a new game with nothing chosen yet; any other index puts the lobby
// in saved-game mode, where CanStart also compares the player count.
VhConnectNetDlg::VhConnectNetDlg(std::uint16_t isHost, const char* ownName, std::uint32_t ownId,
                                 std::int32_t scenarioIndex, const std::string& scenarioFile,
                                 std::uint16_t savedPlayerCount_)
    : Window(Point(0, 0), Dim(0, 0), "", "ConnectNetDlg"), ConnectNetDlg(isHost, ownName, ownId),
      savedGameMode(scenarioIndex != -1 ? 1 : 0), savedPlayerCount(savedPlayerCount_) {
    choice.secondWord = static_cast<std::int16_t>(isHost);
    SetScenario(scenarioIndex, scenarioFile);
}

VhConnectNetDlg::~VhConnectNetDlg() = default;

void VhConnectNetDlg::HookUp() {
    ConnectNetDlg::HookUp();
    RegisterNamedHandler("ScenarioChange", OnScenarioChangeEntry);
}

void VhConnectNetDlg::SetScenario(std::int32_t index, const std::string& fileName) {
    choice.scenario = static_cast<SCENARIO>(index);
    choice.third = fileName;
    // No file belongs to -1, so only the text to show is set and nothing is read.
    if (index == -1) {
        choice.second = Resource(kNotSelected);
        return;
    }
    std::uint32_t first = 0;
    std::string guid, title;
    if (ReadScenarioHeader(fileName, &first, &guid, &title)) {
        choice.first = guid;
        choice.second = title;
    } else {
        // A file the host cannot read is sent with an identity no joining machine matches, so
        // nobody starts a battle on a scenario the host itself does not have.
        choice.first.clear();
        // With no title to read, the lobby shows the file name instead.
        choice.second = fileName;
    }
    // Static, so it is seeded from the clock once and later picks draw the next number instead of
    // starting again. The remainder lies between 0 and 254.
    static std::mt19937 source(static_cast<std::uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    choice.thirdWord = static_cast<std::uint16_t>(source() % 255);
}

void VhConnectNetDlg::Announce() {
    Container<ScenarioInfoStruct> payload(choice);
    PostNamed("ScenarioChange", &payload);
}

void VhConnectNetDlg::Command(std::int16_t itemId, std::int16_t notification) {
    // Commands that come in while the scenario dialog is up are dropped, so the lobby can neither
    // close beneath it nor open it twice.
    if (scenarioDialog.IsRunning()) return;
    switch (itemId) {
    case IDOK:
    case IDCANCEL:
        if (itemId == IDOK && !CanStart()) break; // the lobby stays; its handler with it
        // Removed before the base class acts on the button, so that a "ScenarioChange" arriving
        // during the close no longer reaches this dialog.
        UnregisterNamedHandler("ScenarioChange", OnScenarioChangeEntry);
        ConnectNetDlg::Command(itemId, notification);
        break;
    case kHelp: break;
    case kChoose: {
        // Only a positive result counts as a pick; on anything else the choice stays and nothing
        // is announced.
        if (scenarioDialog.Execute("Scenario", Dialog::kApplicationModal) > 0) {
            SetScenario(scenarioDialog.GetSelection(), scenarioDialog.GetScenarioName());
            Announce();
            ConnectNetDlg::Command(kChoose, notification);
        }
        // Asked whatever the result above was: the custom dialog can follow a scenario dialog that
        // ended without a pick.
        if (scenarioDialog.IsCustom()) {
            CustomScenarioDlg custom;
            if (custom.Execute("CustomSceneDlg", Dialog::kModal) > 0) {
                SetScenario(custom.GetScenarioIndex(), custom.GetScenarioName());
                Announce();
                ConnectNetDlg::Command(kChoose, notification);
            }
        }
        // The lobby's window may have gone while the dialogs above were running.
        if (GetHandle()) SetItemText(kScenarioName, choice.second.c_str());
        break;
    }
    default: ConnectNetDlg::Command(itemId, notification); break;
    }
}

void VhConnectNetDlg::OnInit() {
    ConnectNetDlg::OnInit();
    if (!savedGameMode) {
        choice.second = Resource(kNotSelected);
        choice.third.clear();
    } else {
        // The scenario came with the saved game and the choose button is disabled below, so the
        // flag is set here and not by a pick.
        scenarioChosen_ = 1;
        // Reject stays the host's (enabled once a player is chosen): whoever reached the
        // reconnecting lobby can still be sent away.
        EnableItem(kChoose, 0);
        SetWindowTextA(GetHandle(), Resource(kReconnectingCaption).c_str());
    }
    SetItemText(kScenarioName, choice.second.c_str());
}

// Repeats the current choice at each arrival, because a player who joins after a pick was not
// there when it was posted.
void VhConnectNetDlg::PlayerJoined(const std::string& name, std::uint32_t playerId) {
    Announce();
    ConnectNetDlg::PlayerJoined(name, playerId);
}

std::int16_t VhConnectNetDlg::CanStart() {
    // The count must match exactly: a game saved with 3 players starts with neither 2 nor 4.
    if (savedGameMode == 1 && playerNames_.Count() != savedPlayerCount) return 0;
    return ConnectNetDlg::CanStart();
}

std::int16_t VhConnectNetDlg::OnScenarioChange(ScenarioInfoStruct s) {
    choice = std::move(s);
    // The received record carries the sender's host flag; this dialog's own is put back.
    choice.secondWord = static_cast<std::int16_t>(isServer_);
    bool missing = false;
    if (static_cast<std::int32_t>(choice.scenario) != -1) {
        std::uint32_t first = 1;
        std::string guid, title;
        // The local file must be readable, start with a zero u32 and have the announced identity.
        // The empty identity, sent when the host cannot read its own file, is refused outright.
        missing = !(ReadScenarioHeader(choice.third, &first, &guid, &title) && first == 0 && !choice.first.empty() &&
                    guid == choice.first);
    }
    if (missing) {
        if (!running_) return 0;
        // Cleared before the box is shown, so a further "ScenarioChange" handled meanwhile returns
        // above and raises no second box.
        running_ = 0;
        if (Application* app = GetApplication())
            app->ShowMessage(Resource(kScenarioMissing).c_str(), Resource(1).c_str(), MB_ICONINFORMATION);
        // Sent before the dialog closes; the reply belongs to this caller and is deleted unread.
        delete SendEvent(BusMessage(CLOSE_CONNECTION));
        Close(0);
        return 0;
    }
    if (GetHandle()) {
        SetItemText(kScenarioName, choice.second.c_str());
        ::InvalidateRect(GetHandle(), nullptr, TRUE);
    }
    return 0;
}

ContainerBase* VhConnectNetDlg::OnScenarioChangeEntry(Component* c, BusMessage, ContainerBase* p) {
    VhConnectNetDlg* self = dynamic_cast<VhConnectNetDlg*>(c);
    const ScenarioInfoStruct* s = PayloadValue<ScenarioInfoStruct>(p);
    // A wrong component or payload is reported and dropped, leaving the current choice as it was.
    if (!self || !s) {
        Assert(0, kBadBusData, kSource, 154);
        return nullptr;
    }
    self->OnScenarioChange(*s);
    return nullptr;
}
