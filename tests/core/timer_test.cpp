/*
 * Tests how timer slots share one window system timer and how a resting mouse becomes a hover
 * event. A Probe asks for a rate, the application turns it into an interval and runs its timer at
 * the smallest one, and each tick is credited to the slots, which call their Probe when due. Some
 * tests call TimerTick or HoverTick directly, others advance the virtual clock and pump messages.
 * RecordingApp logs timer starts and stops and mouse events for the checks.
 */
#include "bus_support.h"
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <memory>

class Display;

namespace {

// Records what the Application asks of the window system.
class RecordingApp : public BasicApp {
public:
    std::vector<int> started;
    int stopped = 0;
    std::vector<std::pair<Display*, int>> mouse;
    void StartTimer(std::uint16_t period) override {
        started.push_back(period);
        BasicApp::StartTimer(period);
    }
    void StopTimer() override {
        ++stopped;
        BasicApp::StopTimer();
    }
    // Does not call the base and never dereferences the tile, which lets the tests below use
    // made-up addresses as Display pointers.
    void DispatchMouseEvent(Display* tile, std::int16_t kind, Point) override { mouse.emplace_back(tile, kind); }
};

class TimerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The first application is destroyed before the second is constructed; a plain reset(rec)
        // would have both alive for a moment. Afterwards app owns the new one and rec just points
        // at it.
        app.reset();
        rec = new RecordingApp;
        app.reset(rec);
    }
    RecordingApp* rec = nullptr;
};

TEST_F(TimerTest, TheTickIsTheSmallestInterval) {
    Probe slow, fast;
    slow.AddTimer(Probe::Handle, 4);
    EXPECT_EQ(rec->started, (std::vector<int>{250}));
    fast.AddTimer(Probe::Handle, 10);
    EXPECT_EQ(rec->started, (std::vector<int>{250, 100}));
    // 1000 / 4 = 250 and 1000 / 10 = 100, so the faster slot shortens the tick, at the cost of one
    // stop and one new start.
    EXPECT_EQ(rec->stopped, 1);
    fast.RemoveTimer(Probe::Handle);
    EXPECT_EQ(rec->started, (std::vector<int>{250, 100, 250}));
    slow.RemoveTimer(Probe::Handle);
    EXPECT_EQ(app->GetTimerTick(), -1);
    EXPECT_EQ(app->GetTimerId(), 0u);
    EXPECT_TRUE(app->Check());
}

TEST_F(TimerTest, IntervalIsAThousandDividedByTheRate) {
    Probe p;
    p.AddTimer(Probe::Handle, 3);
    EXPECT_EQ(app->TimerSlot(0).interval, 333);
    EXPECT_EQ(app->GetTimerTick(), 333);
}

TEST_F(TimerTest, SlotsKeepTheRemainderToHoldTheirRate) {
    Probe fast, quarter;
    fast.AddTimer(Probe::Other, 10); // sets the tick to 100
    quarter.AddTimer(Probe::Handle, 4);
    std::vector<int> firedAt;
    quarter.action = [&](Probe*, BusMessage e, ContainerBase* p) {
        EXPECT_EQ(e.Number(), TIMER_CLICK);
        firedAt.push_back(static_cast<int>(*PayloadValue<long>(p)));
        return nullptr;
    };
    for (int t = 100; t <= 1000; t += 100) app->TimerTick(static_cast<std::uint32_t>(t));
    // The slot gains 100 per tick and fires at 250 or more, keeping the excess: firing at 300
    // leaves 50, 50 + 200 fires at 500 with nothing left, and the pattern repeats at 800 and 1000.
    // Starting from zero each time would give 300, 600 and 900.
    EXPECT_EQ(firedAt, (std::vector<int>{300, 500, 800, 1000}));
    EXPECT_EQ(fast.calls, 10);
}

TEST_F(TimerTest, SuspendedTimersAreSilentButStillSetTheTick) {
    Probe p, q;
    p.AddTimer(Probe::Handle, 20, 2);
    q.AddTimer(Probe::Handle, 5);
    EXPECT_EQ(app->GetTimerTick(), 50);
    // Eight ticks of 50 ms make 400 ms, two of q's 200 ms intervals. The time argument stays 0, so
    // the slots must count by tick length.
    for (int i = 0; i < 8; ++i) app->TimerTick(0);
    EXPECT_EQ(p.calls, 0);
    EXPECT_EQ(q.calls, 2);
    p.ResumeTimer(Probe::Handle);
    app->TimerTick(0);
    EXPECT_EQ(p.calls, 1);
    p.SuspendTimer(Probe::Handle);
    app->TimerTick(0);
    EXPECT_EQ(p.calls, 1);
}

TEST_F(TimerTest, TheVirtualClockDrivesTheWindowSystemTimer) {
    Probe p;
    p.AddTimer(Probe::Handle, 10);
    for (int i = 0; i < 5; ++i) {
        platform::AdvanceClock(100);
        app->PumpMessage();
    }
    EXPECT_EQ(p.calls, 5);
}

TEST_F(TimerTest, BadRatesAndASeventeenthTimerAreRefusedClearly) {
    Probe p;
    for (int rate : {0, 1001, -5}) {
        // A refusal opens a message box, so its answer is queued first. IDNO lets AddTimer return
        // 0; IDYES, used at the end, makes it throw.
        platform::QueueMessageBoxAnswer(IDNO);
        EXPECT_EQ(p.AddTimer(Probe::Handle, rate), 0) << rate;
    }
    EXPECT_EQ(app->TimerSlotsInUse(), 0);
    std::vector<std::unique_ptr<Probe>> many;
    for (int i = 0; i < Application::kTimerSlots; ++i) {
        many.push_back(std::make_unique<Probe>());
        EXPECT_EQ(many.back()->AddTimer(Probe::Handle, 1), 1);
    }
    platform::ClearShownMessageBoxes();
    platform::QueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(p.AddTimer(Probe::Handle, 1), 0);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).text, "All 16 timer slots are in use  Abort?");
    platform::QueueMessageBoxAnswer(IDYES);
    EXPECT_THROW(p.AddTimer(Probe::Handle, 1), Assertion);
}

TEST_F(TimerTest, ADeletedComponentLosesItsTimer) {
    auto p = std::make_unique<Probe>();
    p->AddTimer(Probe::Handle, 10);
    p.reset();
    EXPECT_EQ(app->TimerSlotsInUse(), 0);
    // A slot still pointing at the deleted Probe would be called here.
    app->TimerTick(0);
}

TEST_F(TimerTest, ATickArrivingWhileTheLastRunsIsDropped) {
    Probe p;
    p.AddTimer(Probe::Handle, 10);
    p.action = [&](Probe*, BusMessage, ContainerBase*) {
        platform::AdvanceClock(100);
        app->PumpMessage(); // lets the next WM_TIMER in
        return nullptr;
    };
    platform::AdvanceClock(100);
    app->PumpMessage();
    // The nested tick comes while the handler is still running, so it is counted as dropped and
    // the handler is not entered again.
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(rec->DroppedTicks(), 1);
}

TEST_F(TimerTest, HoverComesOncePerRest) {
    Display* a = reinterpret_cast<Display*>(0xA0);
    Display* b = reinterpret_cast<Display*>(0xB0);
    app->SetMouseTile(a, Point(3, 4), 3);
    EXPECT_EQ(rec->mouse, (std::vector<std::pair<Display*, int>>{{a, MOUSE_ENTER}}));
    for (int i = 0; i < 6; ++i) app->HoverTick();
    EXPECT_EQ(rec->mouse.size(), 2u);
    EXPECT_EQ(rec->mouse[1], (std::pair<Display*, int>{a, MOUSE_HOVER}));
    app->SetMouseTile(b, Point(5, 5), 3);
    EXPECT_EQ(rec->mouse[2], (std::pair<Display*, int>{a, MOUSE_LEAVE}));
    EXPECT_EQ(rec->mouse[3], (std::pair<Display*, int>{b, MOUSE_ENTER}));
    // Forgetting a tile the mouse has already left must not disturb the current one.
    app->ForgetMouseTile(a);
    EXPECT_EQ(app->GetMouseTile(), b);
    app->ForgetMouseTile(b);
    EXPECT_EQ(app->GetMouseTile(), nullptr);
}

TEST_F(TimerTest, RunInstallsTheHoverTimerAndEndsOnQuit) {
    Probe quitter;
    quitter.AddTimer(Probe::Handle, 1);
    quitter.action = [&](Probe*, BusMessage, ContainerBase*) {
        PostQuitMessage(0);
        return nullptr;
    };
    Display* t = reinterpret_cast<Display*>(0xC0);
    app->SetMouseTile(t, Point(1, 1), 1);
    app->Run(); // the virtual clock jumps from timer to timer
    EXPECT_EQ(quitter.calls, 1);
    EXPECT_EQ(rec->mouse.back(), (std::pair<Display*, int>{t, MOUSE_HOVER}));
    // The slot still in use is the quitter's; the hover timer takes none.
    EXPECT_EQ(app->TimerSlotsInUse(), 1);
}

} // namespace
