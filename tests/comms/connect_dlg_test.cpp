// The game connect dialog: a joining machine takes the host's scenario only when it holds the
// same file (name, first word 0, identity); a continued saved game starts only with as many
// players as were saved; each choice of the host carries a seed of its own.
#include "comms/net/vh_connect_net_dlg.h"
#include "tests/comms_ui/comms_ui_fixture.h"

#include "core/application.h"
#include "core/events.h"
#include "platform/path.h"

#include <fstream>
#include <functional>
#include <set>

namespace {

using commsuitest::NetDialogTest;

const unsigned char kGuid[16] = {0x00, 0xC4, 0x5B, 0x68, 0x2C, 0x9D, 0xCF, 0x11,
                                 0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3};
// The same identity as kGuid in text form: the first three groups have their bytes reversed, so 00
// C4 5B 68 reads 685BC400, and the last eight bytes follow in order without a dash between them.
const char* kGuidText = "685BC400-9D2C-11CF-A9CD00AA006886E3";

// Runs a step when its message arrives, after what was posted before it.
struct Probe : Component {
    std::function<void()> step;
    Probe() : Component("Probe") {}
    void Connect() override { RegisterNamedHandler("Probe", Run); }
    static ContainerBase* Run(Component* c, BusMessage, ContainerBase*) {
        // A step not yet set is skipped, as calling an empty std::function throws.
        if (auto& f = static_cast<Probe*>(c)->step) f();
        return nullptr;
    }
};

class ConnectDialog : public NetDialogTest {
protected:
    // A scenario file's header: u32 first word, u32, the identity, the counted title.
    void WriteScenario(const std::string& name, std::uint32_t first, const unsigned char* guid, const std::string& title) {
        const std::string path = platform::MapPath(GetApplication()->GetDataDirectory(9) + "\\" + name);
        std::ofstream f(path, std::ios::binary);
        // Least significant byte first, whatever the machine's own order: 1 is written as 01 00 00
        // 00.
        for (int i = 0; i < 4; ++i) f.put(static_cast<char>((first >> (8 * i)) & 0xFF));
        for (int i = 0; i < 4; ++i) f.put('\0');
        f.write(reinterpret_cast<const char*>(guid), 16);
        // The count is a single byte, so a title may have at most 255 characters; "Brandy Station"
        // gives 14.
        f.put(static_cast<char>(title.size()));
        f << title;
    }
    // The 1 before the seed 17 differs on purpose from the 0 the joining side must end up with, so
    // a record taken over unchanged would be noticed.
    static ScenarioInfoStruct HostChoice(std::int32_t index, const std::string& file, const std::string& guid) {
        // A host without a choice sends its own "-- Not selected --".
        return ScenarioInfoStruct(guid, static_cast<SCENARIO>(index), index == -1 ? "-- Not selected --" : "Brandy Station",
                                  file, 0, 1, 17);
    }
};

} // namespace

TEST_F(ConnectDialog, AJoiningMachineTakesOnlyTheHostsOwnScenario) {
    unsigned char other[16];
    std::copy(std::begin(kGuid), std::end(kGuid), other);
    // One flipped bit (E3 becomes E2) is enough to make it another identity, while name and title
    // stay equal.
    other[15] ^= 1;
    WriteScenario("same.scn", 0, kGuid, "Brandy Station");
    WriteScenario("other.scn", 0, other, "Brandy Station");
    WriteScenario("locked.scn", 1, kGuid, "Brandy Station");
    const struct {
        std::int32_t index;
        const char* file;
        bool missing;
        const char* shown;
    } cases[] = {
        {2, "same.scn", false, "Brandy Station"},
        {2, "other.scn", true, ""},   // same name, another identity
        {2, "locked.scn", true, ""},  // first word not 0
        {2, "absent.scn", true, ""},  // no such file
        {-1, "absent.scn", false, "-- Not selected --"}, // nothing chosen: no file is looked at
    };
    for (const auto& c : cases) {
        // Boxes add up across cases; without this the second missing file would count two.
        platform::ClearShownMessageBoxes();
        commsuitest::Recorder rec;
        rec.AttachToBus(GetApplication());
        VhConnectNetDlg lobby(0, "Bea", 2, -1, "", 0);
        lobby.AttachToBus(GetApplication());
        std::string shown;
        bool stillRunning = false;
        Probe probe;
        probe.AttachToBus(GetApplication());
        HWND dialog = nullptr;
        // The step reads the dialog only while it still runs, since a refused scenario has already
        // ended it. The captures are references to this iteration's locals, which holds because
        // the step runs inside Execute.
        probe.step = [&] {
            stillRunning = lobby.IsRunning() != 0;
            if (stillRunning) {
                shown = lobby.GetItemText(ConnectNetDlg::kScenarioName);
                platform::ClickDlgItem(dialog, IDCANCEL);
            }
        };
        // Queued before Execute, which does not return until the dialog has ended.
        platform::QueueDialogScript([&](HWND d) {
            dialog = d;
            // Every choice arrives twice; the second copy changes nothing more.
            Container<ScenarioInfoStruct> change(HostChoice(c.index, c.file, kGuidText));
            rec.PostNamed("ScenarioChange", &change);
            rec.PostNamed("ScenarioChange", &change);
            // Posted last, so both copies of the choice have been handled when the step looks at
            // the lobby.
            rec.PostNamedEvent("Probe");
        });
        // The dialog ends by itself when the file is missing and by the probe's cancel otherwise;
        // neither way may return 1.
        EXPECT_NE(lobby.Execute("ConnectNetDlg", Dialog::kApplicationModal), 1) << c.file;
        EXPECT_EQ(stillRunning, !c.missing) << c.file;
        if (c.missing) {
            // An ASSERT, because the next line reads box 0 and needs it to exist.
            ASSERT_EQ(platform::ShownMessageBoxCount(), 1u) << c.file;
            EXPECT_EQ(platform::ShownMessageBox(0).text, "The scenario for this session was not found on your machine.");
            // Exactly one, although the choice came twice: the second copy must not close the
            // connection again.
            EXPECT_EQ(std::count(rec.numbered.begin(), rec.numbered.end(), CLOSE_CONNECTION), 1) << c.file;
        } else {
            EXPECT_EQ(shown, c.shown) << c.file;
            EXPECT_EQ(platform::ShownMessageBoxCount(), 0u) << c.file;
            EXPECT_EQ(lobby.GetScenarioInfo().secondWord, 0) << "the record takes the joining player's flag";
            EXPECT_EQ(lobby.GetScenarioInfo().thirdWord, 17) << "the host's seed";
        }
        lobby.DetachFromBus();
        probe.DetachFromBus();
        rec.DetachFromBus();
    }
}

TEST_F(ConnectDialog, ASavedGameStartsOnlyWithItsPlayerCount) {
    WriteScenario("same.scn", 0, kGuid, "Brandy Station");
    // The title is not passed in, so the name shown later has to come from the file written above.
    VhConnectNetDlg lobby(1, "Ann", 1, 2, "same.scn", 3);
    lobby.AttachToBus(GetApplication());
    std::vector<bool> ok;
    std::string caption, shown;
    // Each flag starts as the opposite of what is expected, so a script that never ran fails the
    // checks.
    bool choose = true, reject = false, rejectAtStart = false;
    platform::QueueDialogScript([&](HWND d) {
        char buffer[128] = {};
        GetWindowTextA(d, buffer, sizeof buffer);
        caption = buffer;
        shown = lobby.GetItemText(ConnectNetDlg::kScenarioName);
        choose = Enabled(d, ConnectNetDlg::kChoose);
        rejectAtStart = Enabled(d, ConnectNetDlg::kReject);
        // The host is player 1, so after each log-on the number of players equals the id: OK must
        // be enabled at 3 and disabled again at 4.
        for (std::uint32_t id = 2; id <= 4; ++id) {
            lobby.HandleConnectionEvent("Player " + std::to_string(id), id, ConnectionEvent::kLoggedOn);
            ok.push_back(Enabled(d, IDOK));
        }
        // Whoever reached the reconnecting lobby, the host can still send away.
        const LRESULT row = SendDlgItemMessageA(d, ConnectNetDlg::kPlayers, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>("Player 3"));
        SendDlgItemMessageA(d, ConnectNetDlg::kPlayers, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        // LB_SETCURSEL sends no LBN_SELCHANGE of its own, so the notification is passed to the
        // dialog by hand.
        lobby.Command(ConnectNetDlg::kPlayers, LBN_SELCHANGE);
        reject = Enabled(d, ConnectNetDlg::kReject);
        platform::ClickDlgItem(d, IDCANCEL);
    });
    lobby.Execute("ConnectNetDlg", Dialog::kApplicationModal);
    EXPECT_EQ(ok, (std::vector<bool>{false, true, false})) << "2, 3 and 4 players of 3 saved";
    EXPECT_EQ(caption, "Reconnecting Other Players (Saved Game)");
    EXPECT_EQ(shown, "Brandy Station");
    EXPECT_FALSE(choose);
    EXPECT_TRUE(rejectAtStart) << "Reject is the host's in the reconnecting lobby as in a new game's";
    EXPECT_TRUE(reject);
    lobby.DetachFromBus();
}

TEST_F(ConnectDialog, TheHostReadsTheChosenFileAndDrawsASeed) {
    WriteScenario("same.scn", 0, kGuid, "Brandy Station");
    // No dialog is opened here: choosing a scenario and reading the record back work on the object
    // alone.
    VhConnectNetDlg lobby(1, "Ann", 1, -1, "", 0);
    EXPECT_EQ(lobby.GetScenarioIndex(), -1);
    std::set<int> seeds;
    // The set keeps distinct seeds only; one value twenty times over would leave its size at 1 and
    // fail the check after the loop.
    for (int i = 0; i < 20; ++i) {
        lobby.SetScenario(2, "same.scn");
        const ScenarioInfoStruct s = lobby.GetScenarioInfo();
        EXPECT_EQ(s.first, kGuidText);
        EXPECT_EQ(s.second, "Brandy Station");
        EXPECT_EQ(s.third, "same.scn");
        EXPECT_EQ(s.secondWord, 1);
        EXPECT_LT(s.thirdWord, 255);
        seeds.insert(s.thirdWord);
    }
    EXPECT_GT(seeds.size(), 1u);
    // A file the host cannot read is sent with no identity, which no joining machine matches.
    lobby.SetScenario(2, "absent.scn");
    // The earlier choices left kGuidText in the record, so this also shows that a failed read
    // clears the old identity.
    EXPECT_TRUE(lobby.GetScenarioInfo().first.empty());
}
