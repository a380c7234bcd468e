// WinApp: the registry, the art index, the main loop and the nested pump, the one timer.
#include "core/assertion.h"
#include "core/events.h"
#include "platform/common_dialog.h"
#include "platform/cursor.h"
#include "ui/logical_palette.h"
#include "platform/timer.h"
#include "tests/ui/ui_fixture.h"
#include "ui/qif.h"
#include "ui/windows/art_index.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace uitest;

// --- construction ---

TEST_F(WinAppTest, RegistryGivesTheDataDirectoryAndThePalette) {
    MakeApp();
    EXPECT_EQ(app->GetDataDirectory(1), data.Data());
    EXPECT_EQ(app->GetPaletteName(), "test.pal");
    EXPECT_EQ(app->GetPublisherKey(), "Tolvane");
    EXPECT_EQ(app->GetMapFileName(), "qiffile.map");
    ASSERT_NE(app->GetPalette(), nullptr);
    // The palette came from the file: stored tables, no box about a missing file.
    EXPECT_EQ(app->GetPalette()->GetShadowTable()[50], TableOf(1, 50));
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
    // The wait cursor is the system one.
    EXPECT_EQ(platform::CursorId(LoadCursorA(nullptr, IDC_WAIT)), 32514u);
}

TEST_F(WinAppTest, LongRegistryValuesAreReadWholeAndMissingOnesGiveEmptyNames) {
    // A data directory deep in a file system: once cut to 128 bytes it read as no directory at
    // all, and the program stopped at start on "the palette file is damaged".
    const std::string deep = "/" + std::string(300, 'x') + "/data";
    DataDirectory::SetValue("Elsewhere", "Long", "Path", deep);
    app = std::make_unique<WinApp>("Long", "Elsewhere", "own.map");
    EXPECT_EQ(app->GetDataDirectory(1), deep);
    EXPECT_EQ(app->GetPaletteName(), "");
    EXPECT_EQ(app->GetMapFileName(), "own.map");
    // Without a palette file the palette still exists (a grey ramp) and says so once.
    ASSERT_NE(app->GetPalette(), nullptr);
    EXPECT_NE(app->GetPalette()->GetShadowTable(), nullptr);
}

// --- the art index ---

struct IndexCase {
    const char* what;
    std::vector<datagen::ArtIndexEntry> entries;
    const char* library;
    const char* expectedSection;  // null: not found
};

class ArtIndex : public WinAppTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(ArtIndex, FindsTheFirstRecordOfTheExactName) {
    const IndexCase& c = GetParam();
    datagen::LibrarySpec first{"", {{"First", {Solid("a", 2, 2, 20)}}}};
    datagen::LibrarySpec second{"", {{"Second", {Solid("b", 2, 2, 30)}}}};
    data.WriteLibrary("FIRST.QIF", first);
    data.WriteLibrary("SECOND.QIF", second);
    data.WriteIndex(c.entries);
    MakeApp();
    platform::QueueMessageBoxAnswer(IDNO);  // a report, when there is one, goes on
    QIF<Bitmap> lib(c.library);
    if (c.expectedSection) {
        ASSERT_EQ(lib.SectionCount(), 1) << c.what;
        EXPECT_STREQ(lib.SectionName(0), c.expectedSection) << c.what;
        EXPECT_EQ(platform::ShownMessageBoxCount(), 0u) << c.what;
    } else {
        EXPECT_EQ(lib.SectionCount(), 0) << c.what;
        ASSERT_EQ(platform::ShownMessageBoxCount(), 1u) << c.what;
        EXPECT_EQ(platform::ShownMessageBox(0).text, std::string(c.library) + " does not exist in the map file.  Abort?");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArtIndex,
    ::testing::Values(IndexCase{"found", {{"first.qif", "Blocks"}}, "Blocks", "First"},
                      IndexCase{"first record wins", {{"first.qif", "Blocks"}, {"second.qif", "Blocks"}}, "Blocks", "First"},
                      IndexCase{"later record", {{"first.qif", "Other"}, {"second.qif", "Blocks"}}, "Blocks", "Second"},
                      IndexCase{"names are case-sensitive", {{"first.qif", "blocks"}}, "Blocks", nullptr},
                      IndexCase{"empty index", {}, "Blocks", nullptr}));

TEST_F(WinAppTest, AMissingIndexOrDataFileIsReportedAndNothingIsRead) {
    MakeApp();
    platform::QueueMessageBoxAnswer(IDNO);
    {
        QIF<Bitmap> lib("Blocks");
        EXPECT_EQ(lib.SectionCount(), 0);
    }
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Can't find " + data.Data() + "/qiffile.map  Abort?");
    EXPECT_EQ(platform::ShownMessageBox(0).caption, "Failure in WINAPP at line 343.");
    // A "Yes" stops the program's work by throwing.
    data.WriteIndex({{"nofile.qif", "Blocks"}});
    platform::QueueMessageBoxAnswer(IDYES);
    EXPECT_THROW(QIF<Bitmap>("Blocks"), Assertion);
    EXPECT_EQ(platform::ShownMessageBox(1).caption, "Failure in WINAPP at line 394.");
}

// A damaged index is named once, in one box, and the program stops there: no library is looked
// up through it, so no file named by its damaged bytes is ever looked for, and no later look-up
// meets the same damage again.
TEST_F(WinAppTest, ADamagedIndexIsNamedInOneBoxAndStopsTheProgram) {
    datagen::ByteWriter whole;
    whole.I16(4);
    for (const char* name : {"Blocks", "Other", "Third", "Fourth"}) {
        whole.Text("first.qif", 13);
        whole.Text(name, 128);
    }
    const std::vector<std::uint8_t> intact = whole.Data();
    std::vector<std::uint8_t> random(40);
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& b : random) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    random[1] |= 0x80;  // a negative count, as half of such bytes give, followed by bytes that are no records
    const std::string randomDamage =
        "bytes after a record count of " + std::to_string(static_cast<std::int16_t>(random[0] | (random[1] << 8)));
    auto with = [&](std::size_t at, const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint8_t> out = intact;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    std::vector<std::uint8_t> noTerminator = intact;
    std::fill(noTerminator.begin() + 2 + 141, noTerminator.begin() + 2 + 141 + 13, 'A');
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* damage;
    } cases[] = {
        {"40 random bytes", random, randomDamage.c_str()},
        {"a count of 0 followed by bytes", with(0, {0, 0}), "bytes after a record count of 0"},
        {"cut in half", std::vector<std::uint8_t>(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(intact.size() / 2)),
         "fewer records than its count"},
        {"three records promised, one present", std::vector<std::uint8_t>(intact.begin(), intact.begin() + 2 + 141),
         "fewer records than its count"},
        {"one byte", {4}, "no record count"},
        {"a file name without its end", noTerminator, "record 2 names no file"},
        {"a file name of control bytes", with(2 + 2 * 141, {0x01, 0x9C, 0x07, 0}), "record 3 names no file"},
        {"a file name with a separator", with(2, {'.', '.', '/', 'x', 0}), "record 1 names no file"},
        {"no library name", with(2 + 3 * 141 + 13, {0}), "record 4 names no library"},
    };
    data.WriteLibrary("FIRST.QIF", datagen::LibrarySpec{"", {{"First", {Solid("a", 2, 2, 20)}}}});
    MakeApp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        data.WriteBytes("qiffile.map", c.bytes);
        platform::ClearShownMessageBoxes();
        ForgetDamagedArtReports();
        // A "No" would carry on past an ordinary report; this one stops whatever is answered.
        platform::QueueMessageBoxAnswer(IDNO);
        EXPECT_THROW(QIF<Bitmap>("Blocks"), Assertion);
        ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
        EXPECT_EQ(platform::ShownMessageBox(0).caption, "Damaged art");
        EXPECT_EQ(platform::ShownMessageBox(0).text,
                  "The art file " + data.Data() + "/qiffile.map is damaged (" + c.damage + ").");
        platform::ClearMessageBoxAnswers();
        std::vector<ArtIndexRecord> records;
        std::string damage;
        EXPECT_EQ(ParseArtIndex(c.bytes.data(), c.bytes.size(), records, damage), ArtIndexRead::Damaged);
        EXPECT_EQ(damage, c.damage);
        EXPECT_TRUE(records.empty());
    }
    // The intact index reads whole, and a record count of 0 is an index of no records.
    std::vector<ArtIndexRecord> records;
    std::string damage;
    ASSERT_EQ(ParseArtIndex(intact.data(), intact.size(), records, damage), ArtIndexRead::Read);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].file, "first.qif");
    EXPECT_EQ(records[3].library, "Fourth");
    const std::uint8_t none[2] = {0, 0};
    EXPECT_EQ(ParseArtIndex(none, 2, records, damage), ArtIndexRead::Read);
    EXPECT_TRUE(records.empty());
}

// An index whose count is 0 or negative holds no records: each library looked up is reported as
// absent from it, as in an index that does not name it, and nothing is called damaged.
TEST_F(WinAppTest, AnIndexOfNoRecordsFindsNoLibrary) {
    data.WriteLibrary("FIRST.QIF", datagen::LibrarySpec{"", {{"First", {Solid("a", 2, 2, 20)}}}});
    MakeApp();
    for (const std::int16_t count : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-5}, std::int16_t{-32768}}) {
        SCOPED_TRACE(count);
        const auto u = static_cast<std::uint16_t>(count);
        data.WriteBytes("qiffile.map", {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)});
        platform::ClearShownMessageBoxes();
        ForgetDamagedArtReports();
        platform::QueueMessageBoxAnswer(IDNO);
        platform::QueueMessageBoxAnswer(IDNO);
        {
            QIF<Bitmap> blocks("Blocks"), first("First");
            EXPECT_EQ(blocks.SectionCount(), 0);
            EXPECT_EQ(first.SectionCount(), 0);
        }
        ASSERT_EQ(platform::ShownMessageBoxCount(), 2u);
        EXPECT_EQ(platform::ShownMessageBox(0).text, "Blocks does not exist in the map file.  Abort?");
        EXPECT_EQ(platform::ShownMessageBox(1).text, "First does not exist in the map file.  Abort?");
        EXPECT_EQ(platform::ShownMessageBox(0).caption.rfind("Failure in WINAPP at line ", 0), 0u);
        platform::ClearMessageBoxAnswers();
        // A "Yes" stops the program's work, as any report does.
        platform::QueueMessageBoxAnswer(IDYES);
        EXPECT_THROW(QIF<Bitmap>("Blocks"), Assertion);
        platform::ClearMessageBoxAnswers();
    }
}

// A data file's name may hold a blank, as any file name may; its library is found and read.
TEST_F(WinAppTest, ADataFileNameWithABlankIsFound) {
    data.WriteLibrary("MY ART.QIF", datagen::LibrarySpec{"", {{"Mine", {Solid("a", 2, 2, 20)}}}});
    data.WriteLibrary("FIRST.QIF", datagen::LibrarySpec{"", {{"First", {Solid("b", 2, 2, 30)}}}});
    data.WriteIndex({{"first.qif", "Other"}, {"MY ART.QIF", "Blocks"}, {" lead.qif", "Lead"}});
    MakeApp();
    platform::QueueMessageBoxAnswer(IDNO);
    {
        QIF<Bitmap> lib("Blocks");
        ASSERT_EQ(lib.SectionCount(), 1);
        EXPECT_STREQ(lib.SectionName(0), "Mine");
        EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
    }
    // A name that starts with a blank is a name too: the file it names is looked for, not the
    // index blamed.
    EXPECT_EQ(QIF<Bitmap>("Lead").SectionCount(), 0);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Can't find " + data.Data() + "/ lead.qif  Abort?");
}

// --- the main loop and the nested pump ---

struct Recorder {
    static inline std::vector<UINT> seen;
    static inline WinApp* quitOn = nullptr;
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message >= WM_USER) seen.push_back(message);
        if (message == WM_USER + 1 && quitOn) quitOn->Quit();
        if (message == WM_CLOSE) {
            seen.push_back(WM_CLOSE);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
};

class MessageLoop : public WinAppTest {
protected:
    void SetUp() override {
        WinAppTest::SetUp();
        MakeApp();
        Recorder::seen.clear();
        Recorder::quitOn = app.get();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Recorder::Proc;
        wc.lpszClassName = "Recorder";
        RegisterClassA(&wc);
        frame = CreateWindowExA(0, "Recorder", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        other = CreateWindowExA(0, "Recorder", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        MainWindowHandle = frame;
    }
    void TearDown() override {
        MainWindowHandle = nullptr;
        WinAppTest::TearDown();
    }
    HWND frame = nullptr;
    HWND other = nullptr;
};

TEST_F(MessageLoop, AQuitFromAHandlerLeavesTheNextMessageQueued) {
    PostMessage(frame, WM_USER, 0, 0);
    PostMessage(frame, WM_USER + 1, 0, 0);  // its handler quits
    PostMessage(frame, WM_USER + 2, 0, 0);
    app->Run();
    EXPECT_EQ(Recorder::seen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
    // The message behind the quit is still there for whoever pumps next.
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
}

TEST_F(MessageLoop, WmQuitEndsTheLoopAndTheHoverTimerStays) {
    PostMessage(frame, WM_USER, 0, 0);
    PostQuitMessage(0);
    app->Run();
    EXPECT_EQ(Recorder::seen, (std::vector<UINT>{WM_USER}));
    EXPECT_EQ(app->TimerSlotsInUse(), 1);
    EXPECT_EQ(app->GetTimerTick(), 500);
}

class FailingApp : public WinApp {
public:
    using WinApp::WinApp;
    int asked = 0;

protected:
    BOOL NextMessage(MSG* msg) override {
        ++asked;
        return asked > 1000 ? WinApp::NextMessage(msg) : -1;
    }
};

TEST_F(MessageLoop, AFailingQueueEndsTheLoopInsteadOfSpinning) {
    app.reset();
    auto failing = std::make_unique<FailingApp>("Varnhold Demo");
    failing->Run();
    EXPECT_EQ(failing->asked, 1);
}

struct PumpCase {
    const char* what;
    bool toFrame;
    UINT message;
    WPARAM wParam;
    std::int16_t answer;  // what PumpMessage says
    bool requeued;        // still waiting afterwards
};

class NestedPump : public MessageLoop, public ::testing::WithParamInterface<PumpCase> {};

TEST_P(NestedPump, CloseAndQuitRequestsSurviveForTheOuterLoop) {
    const PumpCase& c = GetParam();
    if (c.message == WM_QUIT)
        PostQuitMessage(3);
    else
        PostMessage(c.toFrame ? frame : other, c.message, c.wParam, 0);
    EXPECT_EQ(app->PumpMessage(), c.answer) << c.what;
    MSG m;
    const bool waiting = PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) && m.message == c.message;
    EXPECT_EQ(waiting, c.requeued) << c.what;
    if (c.message == WM_QUIT && waiting) {
        EXPECT_EQ(m.wParam, 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NestedPump,
    ::testing::Values(PumpCase{"quit", true, WM_QUIT, 0, 0, true},
                      PumpCase{"close of the frame", true, WM_CLOSE, 0, 0, true},
                      PumpCase{"close command of the frame", true, WM_SYSCOMMAND, SC_CLOSE, 0, true},
                      PumpCase{"close command with hit-test bits", true, WM_SYSCOMMAND, SC_CLOSE | 2, 1, false},
                      PumpCase{"close of another window", false, WM_CLOSE, 0, 1, false},
                      PumpCase{"ordinary message", true, WM_USER, 0, 1, false}));

TEST_F(MessageLoop, AModalLoopUnwindsOnCloseAndTheFrameGetsItFromTheMainLoop) {
    // A modal dialog's loop: pump, then one task, until the pump says stop.
    PostMessage(frame, WM_USER, 0, 0);
    PostMessage(frame, WM_CLOSE, 0, 0);
    int steps = 0;
    while (app->PumpMessage()) {
        app->ProcessOneTask();
        ASSERT_LT(++steps, 100);
    }
    EXPECT_EQ(Recorder::seen, (std::vector<UINT>{WM_USER}));
    PostQuitMessage(0);
    app->Run();
    EXPECT_EQ(Recorder::seen, (std::vector<UINT>{WM_USER, WM_CLOSE}));
}

TEST_F(MessageLoop, AcceleratorsAndModelessDialogsTakeMessagesFirst) {
    platform::RegisterAcceleratorResource("Main", {{FVIRTKEY | FCONTROL, 'M', 219}});
    app.reset();
    MakeApp();
    Recorder::quitOn = app.get();
    ASSERT_NE(app->GetAccelerators(), nullptr);
    std::vector<std::pair<HWND, WPARAM>> commands;
    static std::vector<std::pair<HWND, WPARAM>>* sink;
    sink = &commands;
    const auto commandSink = reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COMMAND) sink->emplace_back(h, w);
        if (m == WM_KEYDOWN) sink->emplace_back(h, 0xFFFF);
        return DefWindowProcA(h, m, w, l);
    });
    SetWindowLongPtrA(frame, GWLP_WNDPROC, commandSink);
    HWND dialog = other;
    SetWindowLongPtrA(dialog, GWLP_WNDPROC, commandSink);
    app->ModelessDialogs().AddTail(dialog);
    platform::InjectKey(VK_CONTROL, true);
    MSG key{frame, WM_KEYDOWN, 'M', 0, 0, {0, 0}};
    PostMessage(key.hwnd, key.message, key.wParam, key.lParam);
    EXPECT_EQ(app->PumpMessage(), 1);
    platform::InjectKey(VK_CONTROL, false);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].second), 219);
    // Escape in the modeless dialog becomes its cancel command, not a key for anyone.
    PostMessage(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(app->PumpMessage(), 1);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], std::make_pair(dialog, static_cast<WPARAM>(IDCANCEL)));
    // Other messages for the dialog are dispatched by it; the frame's keys pass untouched.
    PostMessage(dialog, WM_KEYDOWN, 'A', 0);
    PostMessage(frame, WM_KEYDOWN, 'B', 0);
    EXPECT_EQ(app->PumpMessage(), 1);
    EXPECT_EQ(app->PumpMessage(), 1);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[2], std::make_pair(dialog, static_cast<WPARAM>(0xFFFF)));
    EXPECT_EQ(commands[3], std::make_pair(frame, static_cast<WPARAM>(0xFFFF)));
}

// --- timers ---

class Ticker : public Component {
public:
    Ticker() : Component("Ticker") {}
    int ticks = 0;
    static ContainerBase* OnTick(Component* c, BusMessage e, ContainerBase* p) {
        auto* self = static_cast<Ticker*>(c);
        ++self->ticks;
        EXPECT_EQ(e.Number(), TIMER_CLICK);
        EXPECT_NE(PayloadValue<long>(p), nullptr);
        return nullptr;
    }
};

TEST_F(WinAppTest, TimersFireAtTheirRatesOnTheVirtualClock) {
    MakeApp();
    Ticker fast, slow;
    fast.AttachToBus(app.get());
    slow.AttachToBus(app.get());
    slow.AddTimer(&Ticker::OnTick, 2);   // every 500 ms
    fast.AddTimer(&Ticker::OnTick, 10);  // every 100 ms: the one timer follows the smallest
    EXPECT_EQ(app->GetTimerTick(), 100);
    EXPECT_NE(app->GetTimerId(), 0u);
    MSG m;
    while (GetTickCount() < 2000) {
        ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
        DispatchMessage(&m);
    }
    EXPECT_EQ(fast.ticks, 20);
    EXPECT_EQ(slow.ticks, 4);
    fast.RemoveTimer(&Ticker::OnTick);
    EXPECT_EQ(app->GetTimerTick(), 500);
    slow.RemoveTimer(&Ticker::OnTick);
    EXPECT_EQ(app->GetTimerId(), 0u);
}

class PumpingTicker : public Ticker {
public:
    WinApp* app = nullptr;
    static ContainerBase* OnTick(Component* c, BusMessage, ContainerBase*) {
        auto* self = static_cast<PumpingTicker*>(c);
        ++self->ticks;
        // A nested pump inside a timer handler, long enough for the next tick to come due.
        platform::AdvanceClock(150);
        self->app->PumpMessage();
        return nullptr;
    }
};

TEST_F(WinAppTest, ATickArrivingWhileATickRunsIsDropped) {
    MakeApp();
    PumpingTicker t;
    t.app = app.get();
    t.AttachToBus(app.get());
    t.AddTimer(&PumpingTicker::OnTick, 10);
    const int droppedBefore = WinApp::DroppedTicks();
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    DispatchMessage(&m);
    EXPECT_EQ(t.ticks, 1);
    EXPECT_EQ(WinApp::DroppedTicks(), droppedBefore + 1);
}

// --- small services ---

TEST_F(WinAppTest, FileDialogFilterStringsAndMessageBoxes) {
    MakeApp();
    char path[256] = "unchanged";
    platform::QueueOpenFileName("/tmp/saved.sav");
    EXPECT_EQ(app->AskFileName(path, "Saved games", "*.sav"), 1);
    EXPECT_STREQ(path, "/tmp/saved.sav");
    EXPECT_EQ(platform::LastOpenFileFilter(), "Saved games|*.sav|");
    EXPECT_EQ(app->AskFileName(path, "Saved games", "*.sav"), 0);  // cancelled
    platform::QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(app->ShowMessageBox("Caption", "Text", MB_YESNO), IDNO);
    EXPECT_EQ(platform::ShownMessageBox(0).caption, "Caption");
    EXPECT_EQ(app->GetResourceString(115), "MR:");
    EXPECT_EQ(WinApp::GetDIBOrientation(), -1);
    platform::SetRecommendedOrientation(1);
    EXPECT_EQ(app->DIBOrientation(), 1);
}

// The status bar and the commentary build their texts from these; a missing one leaves a bare
// number with no label on the screen.
TEST_F(WinAppTest, TheStringsTheRulesNameAreInTheTable) {
    MakeApp();
    const struct {
        UINT id;
        const char* text;
    } cases[] = {
        {90, "(R)"},
        {109, "Please wait"},
        {112, "You do not have enough commands to move a unit that does not belong to your group."},
        {115, "MR:"},
        {116, "Hits:"},
        {117, "SP:"},
        {143, "I:"},
        {144, "Com:"},
        {172, "You may not command a unit who has rallied or re-suppled ammunition this turn."},
    };
    for (const auto& c : cases) EXPECT_EQ(app->GetResourceString(c.id), c.text) << c.id;
}

} // namespace
