// Every place the program opens a dialog or a box from a dialog, each run as the program runs it
// with the real dialogs on the headless backend: the outer dialog is opened, the person does what
// opens the inner one, which is closed again. While the inner one stands it belongs to the outer
// one, which is disabled with every window below it; once it has gone the outer one is enabled
// and active again and the windows below it stay disabled (a modeless outer one leaves them
// working); once the outer one has closed the main window is enabled. While the inner one stands,
// a real click at every control of the outer one that it leaves uncovered reaches none of them,
// then or once the inner one has gone.
#include "comms/net/vh_connect_net_dlg.h"
#include "comms/ui/chat_records.h"
#include "comms/ui/connection_event.h"
#include "comms/ui/net_leaders_dlg.h"
#include "comms/ui/win_comm_directory.h"
#include "core/container.h"
#include "game/app/dialogs/combat_results_dlg.h"
#include "game/app/dialogs/dialog_event.h"
#include "game/app/dialogs/front_dialog_services.h"
#include "game/app/dialogs/in_game_services.h"
#include "game/app/dialogs/more_dialog_services.h"
#include "game/app/dialogs/scenario_dlg.h"
#include "game/app/dialogs/start_game_dlg.h"
#include "game/app/load_save_dlg.h"
#include "game/app/saved_game_header.h"
#include "game/app/vh_app.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/modal.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "tests/ui/dialog_art.h"
#include "tools/datagen/campaign_art.h"
#include "tools/datagen/dialog_art_writer.h"
#include "tools/datagen/front_dialog_art.h"
#include "tools/datagen/variant_file.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The windows' states at one moment.
struct Moment {
    bool seen = false;
    BOOL outerEnabled = -1;
    std::size_t belowEnabled = 0;  // how many windows below the outer one were enabled
    HWND active = nullptr;
    HWND innerOwner = nullptr;
};

class NestedDialogs;

struct Nesting {
    const char* name;
    const char* what;
    // The outer dialog leaves the windows below it working.
    bool modelessOuter;
    // Runs the program's own way to the outer dialog, with the scripts that act in it, until
    // every dialog it opened has closed.
    std::function<void(NestedDialogs&)> run;
};

void PrintTo(const Nesting& n, std::ostream* os) { *os << n.what; }

NestedDialogs* g_fixture = nullptr;

// The outer dialog's windows, each with the procedure it had, so that what reaches them is heard.
std::map<HWND, WNDPROC> g_heardProcs;
LRESULT HeardProc(HWND, UINT, WPARAM, LPARAM);

LRESULT LaterProc(HWND, UINT, WPARAM, LPARAM);
LRESULT NetworkProc(HWND, UINT, WPARAM, LPARAM);

class NestedDialogs : public uitest::WinAppTest, public ::testing::WithParamInterface<Nesting> {
public:
    void SetUp() override {
        WinAppTest::SetUp();
        const std::array<std::string, 10> titles = {"1st Bull Run", "Antietem",   "Brandy Station", "Gettysburg",
                                                    "Wilderness",   "Five Forks", "Cedar Creek",    "Gaines Mill",
                                                    "2nd Bull Run", "Cedar Mountain"};
        data.WriteLibrary("dlgfont.qif", datagen::DialogFontLibrary(uitest::kInk));
        data.WriteLibrary("chisel.qif", datagen::FontLibrary(uitest::kInk));
        data.WriteLibrary("buttons.qif", datagen::FrontDialogButtonsLibrary());
        data.WriteLibrary("dlgbmps.qif", datagen::DialogBitmapsLibrary());
        data.WriteLibrary("endgame.qif", datagen::EndOfGameBitmapsLibrary());
        data.WriteLibrary("logos.qif", datagen::CompanyLogosLibrary());
        data.WriteLibrary("overview.qif", datagen::OverviewMapsLibrary(titles));
        data.WriteLibrary("campaign.qif", datagen::CampaignGameLibrary());
        data.WriteIndex({{"dlgfont.qif", "MS Sans Serif 2"},
                         {"chisel.qif", "Chiseled Text"},
                         {"buttons.qif", "DialogButtons"},
                         {"dlgbmps.qif", "Dialog Bitmaps"},
                         {"endgame.qif", "End Of Game Bitmaps"},
                         {"logos.qif", "Company Logos"},
                         {"overview.qif", "Overview Maps"},
                         {"campaign.qif", "Campaign Game"}});
        // A variant of the scenario the scenario map chooses first: its variant choice has a
        // choice to offer (with none it closes at once).
        datagen::VariantDraft variant;
        variant.scenarioIndex = 2;
        variant.scenarioFile = "BRANDYS2.SCN";
        variant.detailsNumber = 1;
        variant.title = "Cavalry alone";
        data.WriteBytes("BRANDYS2.VAR", datagen::WriteVariant(variant));
        platform::ClearDialogScripts();
        platform::ResetAbandonedDialogs();
        platform::ClearMessageBoxAnswers();
        platform::ClearShownMessageBoxes();
        g_heardProcs.clear();
        MakeApp();
        RegisterChatTypes();
        RegisterDialogEventType();
        g_fixture = this;

        WNDCLASSA wc{};
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = "NestFrame";
        RegisterClassA(&wc);
        wc.lpfnWndProc = &LaterProc;
        wc.lpszClassName = "NestLater";
        RegisterClassA(&wc);
        wc.lpfnWndProc = &NetworkProc;
        wc.lpszClassName = "NestNetwork";
        RegisterClassA(&wc);
        // The program's main window, what a dialog given no parent stands over; a hidden window
        // that runs steps once what was posted before them was handled; and one that tells of a
        // network fault in a box, as the connections' windows do.
        MainWindowHandle = CreateWindowExA(0, "NestFrame", "Varnhold", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000,
                                           740, nullptr, nullptr, nullptr, nullptr);
        later = CreateWindowExA(0, "NestLater", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        network = CreateWindowExA(0, "NestNetwork", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(MainWindowHandle && later && network);

        layer = std::make_unique<VhLogicalLayer>();
        layer->AttachToBus(app.get());
        services = std::make_unique<InGameServices>(layer.get());
        SetAppServices(services.get());
        SetUnitDialogs(&unitDialogs);
        poster.AttachToBus(app.get());
    }
    void TearDown() override {
        poster.DetachFromBus();
        SetAppServices(nullptr);
        SetUnitDialogs(nullptr);
        services.reset();
        layer.reset();
        MainWindowHandle = nullptr;
        platform::SetMessageBoxShownHook(nullptr);
        platform::ClearDialogScripts();
        g_fixture = nullptr;
        WinAppTest::TearDown();
    }

    // The script of the outer dialog: notes the windows below it, then does what opens the
    // inner one.
    platform::DialogScript Outer(std::function<void(HWND)> open) {
        return [this, open](HWND d) {
            outer = d;
            below.clear();
            for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
                if (w != d && IsWindowVisible(w)) below.push_back(w);
            open(d);
        };
    }
    // The script of an inner dialog: looks while it stands, closes it with `item`, looks again
    // once it has gone, then `close` ends the outer one.
    platform::DialogScript Inner(int item, std::function<void(HWND)> close) {
        return [this, item, close](HWND d) {
            Stands(d);
            platform::ClickDlgItem(d, item);
            Gone(close);
        };
    }
    // The inner one is a box (answered as the script says).
    void InnerBox(std::function<void(HWND)> close) {
        platform::SetMessageBoxShownHook([this, close](HWND box) {
            if (inner) return;
            Stands(box);
            Gone(close);
        });
    }
    // Runs a step once the messages posted before it were handled, by whichever loop runs then.
    void Later(std::function<void()> step) {
        steps.push_back(std::move(step));
        PostMessage(later, WM_USER, 0, 0);
    }
    // Lets windows, the bus and the clock run (modeless dialogs, timers).
    void Settle(int milliseconds = 600) {
        for (int t = 0; t <= milliseconds; t += 50) {
            Drain();
            app->DrainTasks();
            platform::AdvanceClock(50);
        }
        Drain();
        app->DrainTasks();
    }

    WinApp* App() const { return app.get(); }

    // A posting component on the application's bus.
    struct Poster : Component {
        Poster() : Component("Nesting Poster") {}
        void Connect() override { RegisterNamedHandler("GetGameResults", &Poster::Results); }
        static ContainerBase* Results(Component*, BusMessage, ContainerBase*) {
            EndOfGameResults r;
            r.homeName = "Union";
            r.visitingName = "Confederate";
            return new Container<EndOfGameResults>(r);
        }
    };

    HWND later = nullptr, network = nullptr;
    HWND outer = nullptr, inner = nullptr;
    bool listening = false;
    std::size_t clickedBeneath = 0, heardBeneath = 0;
    std::vector<HWND> below;
    Moment during, after;
    std::deque<std::function<void()>> steps;
    std::unique_ptr<VhLogicalLayer> layer;
    std::unique_ptr<InGameServices> services;
    InGameUnitDialogs unitDialogs;
    Poster poster;

private:
    Moment Look(HWND innerWindow) const {
        Moment m;
        m.seen = true;
        m.outerEnabled = IsWindowEnabled(outer);
        for (HWND w : below) m.belowEnabled += IsWindowEnabled(w) ? 1 : 0;
        m.active = GetActiveWindow();
        m.innerOwner = innerWindow ? GetWindow(innerWindow, GW_OWNER) : nullptr;
        return m;
    }
    void Stands(HWND d) {
        inner = d;
        during = Look(d);
        ClickBeneath();
    }
    // A press and release at the centre of each control of the outer dialog that the inner one
    // leaves uncovered, as a person's pointer makes them; whatever reaches the outer dialog's
    // windows until the inner one has gone is counted.
    void ClickBeneath() {
        std::vector<HWND> windows{outer};
        EnumChildWindows(
            outer,
            [](HWND c, LPARAM list) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(c);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        for (HWND w : windows)
            if (!g_heardProcs.count(w)) {
                g_heardProcs[w] = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC));
                SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HeardProc));
            }
        listening = true;
        for (std::size_t i = 1; i < windows.size(); ++i) {
            HWND c = windows[i];
            if (!IsWindowVisible(c)) continue;
            RECT r;
            GetWindowRect(c, &r);
            const POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            if (WindowFromPoint(p) != c) continue;
            platform::InjectMouseButton(platform::MouseButton::Left, true, p.x, p.y);
            platform::InjectMouseButton(platform::MouseButton::Left, false, p.x, p.y);
            ++clickedBeneath;
        }
    }
    void Gone(std::function<void(HWND)> close) {
        Later([this, close] {
            listening = false;
            after = Look(nullptr);
            close(outer);
        });
    }
};

LRESULT LaterProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_USER || !g_fixture || g_fixture->steps.empty()) return DefWindowProcA(h, m, w, l);
    std::function<void()> step = std::move(g_fixture->steps.front());
    g_fixture->steps.pop_front();
    step();
    return 0;
}

LRESULT HeardProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    const bool mouse = m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_SETCURSOR ||
                       m == WM_MOUSEACTIVATE;
    if (mouse && g_fixture && g_fixture->listening) ++g_fixture->heardBeneath;
    const auto it = g_heardProcs.find(h);
    const WNDPROC proc = it != g_heardProcs.end() ? it->second : &DefWindowProcA;
    const LRESULT result = CallWindowProcA(proc, h, m, w, l);
    // A later window may be given this one's address.
    if (m == WM_NCDESTROY) g_heardProcs.erase(h);
    return result;
}

LRESULT NetworkProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_USER) return DefWindowProcA(h, m, w, l);
    GetApplication()->ShowMessage("The connection was lost.", "Communications Error", MB_ICONINFORMATION);
    return 0;
}

void Click(HWND d, int item) { platform::ClickDlgItem(d, item); }
platform::DialogScript Clicks(int item) {
    return [item](HWND d) { platform::ClickDlgItem(d, item); };
}
// The close of the outer dialog, once the inner one has gone.
std::function<void(HWND)> Closes(int item) {
    return [item](HWND d) { platform::ClickDlgItem(d, item); };
}

SingleCombatResult OneCombat() {
    SingleCombatResult r;
    r.firstNames.AddTail("1st Ohio");
    r.secondNames.AddTail("3rd Bexar");
    r.numbers[0].AddTail(101);
    r.numbers[1].AddTail(203);
    for (int side = 0; side < 2; ++side)
        for (int list = 2; list < 12; list += 2) r.numbers[list + side].AddTail(static_cast<short>(list + side));
    return r;
}

List<std::string> Names(std::initializer_list<const char*> names) {
    List<std::string> l;
    for (const char* n : names) l.AddTail(n);
    return l;
}

DirectoryEntry HomeEntry() {
    DirectoryEntry entry;
    SetEntryText(entry.entryName, DirectoryEntry::kNameWidth, "Home");
    SetEntryText(entry.number, DirectoryEntry::kTextWidth, "5551234");
    return entry;
}

// The lobby a host opens, run as the network component runs it, until it is left.
void RunLobby(NestedDialogs& t) {
    VhConnectNetDlg lobby(1, "Ann", 1, -1, "", 0);
    lobby.AttachToBus(t.App());
    EXPECT_EQ(lobby.Execute("ConnectNetDlg", Dialog::kApplicationModal), 0);
    lobby.DetachFromBus();
}

const Nesting kNestings[] = {
    {"LobbyChooseScenario", "the lobby's Choose...: the scenario choice", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer(Clicks(ConnectNetDlg::kChoose)));
         platform::QueueDialogScript(t.Inner(IDCANCEL, Closes(IDCANCEL)));
         RunLobby(t);
     }},
    {"LobbyScenarioVariant", "the lobby's scenario choice: its OK's variant choice", false,
     [](NestedDialogs& t) {
         HWND lobby = nullptr;
         platform::QueueDialogScript([&lobby](HWND d) {
             lobby = d;
             Click(d, ConnectNetDlg::kChoose);
         });
         platform::QueueDialogScript(t.Outer(Clicks(IDOK)));
         platform::QueueDialogScript(t.Inner(IDCANCEL, [&t, &lobby](HWND scenario) {
             Click(scenario, IDCANCEL);
             t.Later([&lobby] { Click(lobby, IDCANCEL); });
         }));
         RunLobby(t);
     }},
    {"LobbyCustomScenario", "the lobby's scenario choice left with More...: the custom scenario", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer(Clicks(ConnectNetDlg::kChoose)));
         platform::QueueDialogScript(Clicks(ScenarioDlg::kMore));
         platform::QueueDialogScript(t.Inner(IDCANCEL, Closes(IDCANCEL)));
         RunLobby(t);
     }},
    {"LobbyBox", "the lobby: the box telling of a message it cannot read", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer([&t](HWND) {
             Container<ConnectionEvent> e(ConnectionEvent(9, "strange", 0));
             t.poster.PostNamed("ConnectionEvent", &e);
         }));
         t.InnerBox(Closes(IDCANCEL));
         RunLobby(t);
     }},
    {"ScenarioVariant", "a new battle's scenario choice: its OK's variant choice", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer(Clicks(IDOK)));
         platform::QueueDialogScript(t.Inner(IDCANCEL, Closes(IDCANCEL)));
         ScenarioDlg scenarios;
         EXPECT_EQ(scenarios.Execute("Scenario", Dialog::kModal, 0, MainWindowHandle), 0);
     }},
    {"MainMenuHistory", "the main menu's History: the box saying where the page is", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer(Clicks(StartGameDlg::kHistory)));
         platform::QueueDialogScript(t.Inner(IDOK, Closes(IDCANCEL)));
         StartGameDlg menu(1);
         EXPECT_EQ(menu.Execute("StartGame", Dialog::kModal, 0, MainWindowHandle), 0);
     }},
    {"SaveOverwrite", "Save As over a saved game: the question whether to overwrite it", false,
     [](NestedDialogs& t) {
         const std::string name = std::string("nest") + saved_game_header::kExtension;
         std::ofstream(platform::MapPath(VhApp::SavedGameDirectory() + "\\" + name)) << "x";
         platform::QueueDialogScript(t.Outer([name](HWND d) {
             SetDlgItemTextA(d, 12, name.c_str());
             Click(d, IDOK);
         }));
         platform::QueueDialogScript(t.Inner(2 /* No */, Closes(IDCANCEL)));
         LoadSaveDlg dialog(nullptr, 1, 0);
         EXPECT_EQ(dialog.Execute("LoadSaveDlg", Dialog::kModal, 0, MainWindowHandle), 0);
     }},
    {"LoadUnknownName", "Load Game with a name no saved game has: the box saying so", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer([](HWND d) {
             SetDlgItemTextA(d, 12, "nothere");
             Click(d, IDOK);
         }));
         platform::QueueDialogScript(t.Inner(IDOK, Closes(IDCANCEL)));
         LoadSaveDlg dialog(nullptr, 0, 0);
         EXPECT_EQ(dialog.Execute("LoadSaveDlg", Dialog::kModal, 0, MainWindowHandle), 0);
     }},
    {"EndOfGameOverview", "the end of the battle's Overview: the game overview", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer(Clicks(101)));
         platform::QueueDialogScript(t.Inner(IDOK, Closes(IDOK)));
         bool viewField = false;
         EXPECT_EQ(t.services->RunEndOfGameDialog(0, 1, viewField), 1);
     }},
    {"OverviewArmyDetails", "the game overview's Army Details: the army's details", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer(Clicks(101)));
         platform::QueueDialogScript(t.Inner(IDOK, Closes(IDOK)));
         EndOfGameResults results;
         EXPECT_EQ(t.services->RunEndTurnDialog(results, Dialog::kApplicationModal), 1);
     }},
    {"CombatResultsDetails", "the overall combat results (modeless): a combat's details", true,
     [](NestedDialogs& t) {
         InGameDialogs dialogs(t.layer.get());
         dialogs.AttachToBus(t.layer.get());
         t.layer->GetCombatResults().AddTail(OneCombat());
         platform::QueueDialogScript(t.Outer([](HWND d) {
             SendDlgItemMessageA(d, 10, LB_SETCURSEL, 0, 0);
             PostMessage(d, WM_COMMAND, MAKEWPARAM(10, LBN_DBLCLK), reinterpret_cast<LPARAM>(GetDlgItem(d, 10)));
         }));
         platform::QueueDialogScript(t.Inner(IDOK, Closes(IDOK)));
         t.layer->PostNamedEvent("OverallCombatResults");
         t.Settle();
         dialogs.DetachFromBus();
     }},
    {"LeaderChoiceBox", "the network leader choice: the box telling of bad communications", false,
     [](NestedDialogs& t) {
         TeamInfoStruct teams(0, "North", Names({"Corwin"}), 1, "South", Names({"Fenwick"}));
         NetChooseLeadersDlg peer(teams, Names({"Ada", "Bea"}), 0, "Bea");
         peer.AttachToBus(t.App());
         platform::QueueDialogScript(t.Outer([&t](HWND) {
             Container<DialogEvent> e(DialogEvent(1, 77, 0));
             t.poster.PostNamed("DialogEvent", &e);
         }));
         t.InnerBox([&t](HWND) { t.poster.PostNamedEvent("CloseGame"); });
         EXPECT_EQ(peer.Execute("NetChooseLeaders", Dialog::kApplicationModal), 0);
         peer.DetachFromBus();
     }},
    {"GameOptionsBox", "the game options: a network fault's box", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer([&t](HWND) { PostMessage(t.network, WM_USER, 0, 0); }));
         t.InnerBox(Closes(IDOK));
         // The copy that decides: its OK is enabled.
         FrontDialogServices front(t.App());
         GameAppServices::GameOptions options;
         EXPECT_TRUE(front.RunGameOptionsDialog(false, 1, 0, options));
     }},
    {"LeaderControlBox", "the leader control: a network fault's box", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer([&t](HWND) { PostMessage(t.network, WM_USER, 0, 0); }));
         t.InnerBox(Closes(IDOK));
         FrontDialogServices front;
         std::uint16_t first = 0, second = 0;
         EXPECT_TRUE(front.RunLeaderControlDialog(first, second));
     }},
    {"CampaignMapBox", "the campaign map: a network fault's box", false,
     [](NestedDialogs& t) {
         platform::QueueDialogScript(t.Outer([&t](HWND) { PostMessage(t.network, WM_USER, 0, 0); }));
         t.InnerBox(Closes(IDCANCEL));
         MoreDialogServices more;
         List<short> reachable;
         reachable.AddTail(1);
         std::int32_t choice = -1;
         EXPECT_FALSE(more.RunCampaignMapDialog(0, reachable, choice));
     }},
    {"DirectoryAdd", "the dialing directory's Add...: the entry", false,
     [](NestedDialogs& t) {
         // An empty directory asks for its first entry instead of showing the list.
         WinCommDirectory directory(nullptr, 4, 0);
         directory.Add(HomeEntry());
         platform::QueueDialogScript(t.Outer(Clicks(WinCommDirectory::kAdd)));
         platform::QueueDialogScript(t.Inner(IDCANCEL, Closes(IDCANCEL)));
         directory.Dial();
     }},
    {"DirectoryDelete", "the dialing directory's Delete: the question", false,
     [](NestedDialogs& t) {
         WinCommDirectory directory(nullptr, 4, 0);
         directory.Add(HomeEntry());
         platform::QueueDialogScript(t.Outer([](HWND d) {
             SendDlgItemMessageA(d, WinCommDirectory::kList, LB_SETCURSEL, 0, 0);
             Click(d, WinCommDirectory::kDelete);
         }));
         platform::QueueMessageBoxAnswer(IDCANCEL);
         t.InnerBox(Closes(IDCANCEL));
         directory.Dial();
     }},
};

TEST_P(NestedDialogs, TheWindowsBelowStayDisabledAndTheInputGoesBackToTheOuterDialog) {
    GetParam().run(*this);
    ASSERT_NE(outer, nullptr) << "the outer dialog did not open";
    ASSERT_NE(inner, nullptr) << "the inner dialog or box did not open";
    ASSERT_FALSE(below.empty());
    // While the inner one stands.
    EXPECT_EQ(during.innerOwner, outer);
    EXPECT_EQ(during.outerEnabled, FALSE);
    EXPECT_EQ(during.belowEnabled, 0u);
    EXPECT_EQ(during.active, inner);
    // Once it has gone.
    ASSERT_TRUE(after.seen);
    EXPECT_EQ(after.outerEnabled, TRUE);
    EXPECT_EQ(after.active, outer);
    EXPECT_EQ(after.belowEnabled, GetParam().modelessOuter ? below.size() : 0u);
    // Nothing of the clicks beside the inner one reached the outer one.
    EXPECT_EQ(heardBeneath, 0u) << "of " << clickedBeneath << " clicks on the outer dialog's controls";
    // Once the outer one has closed.
    Settle(200);
    EXPECT_FALSE(IsWindow(outer) && IsWindowVisible(outer));
    EXPECT_TRUE(IsWindowEnabled(MainWindowHandle));
    EXPECT_EQ(GetActiveWindow(), MainWindowHandle);
    EXPECT_TRUE(platform::StandingModalWindows().empty());
    EXPECT_EQ(platform::AbandonedDialogCount(), 0u);
    EXPECT_EQ(platform::PendingDialogScripts(), 0u);
    EXPECT_TRUE(steps.empty());
}

INSTANTIATE_TEST_SUITE_P(Program, NestedDialogs, ::testing::ValuesIn(kNestings),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
