#include "bus_support.h"
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ApplicationTest = AppFixture;

ContainerBase* Refuse(Component* c, BusMessage e, ContainerBase* p) {
    static_cast<Probe*>(c)->Record(e, p, "");
    return new Container<short>(0);
}
ContainerBase* Agree(Component* c, BusMessage e, ContainerBase* p) {
    static_cast<Probe*>(c)->Record(e, p, "");
    return new Container<short>(1);
}

TEST_F(ApplicationTest, CanTerminateAsksEveryHandler) {
    EXPECT_EQ(app->CanTerminate(), 1);
    Probe refuser, agreer, silent;
    for (Probe* p : {&refuser, &agreer, &silent}) p->AttachToBus(app.get());
    refuser.RegisterHandler(CAN_TERMINATE, Refuse);
    agreer.RegisterHandler(CAN_TERMINATE, Agree);
    silent.RegisterHandler(CAN_TERMINATE, Probe::Handle); // answers null: no objection
    EXPECT_EQ(app->CanTerminate(), 0);
    EXPECT_EQ(refuser.calls, 1);
    EXPECT_EQ(agreer.calls, 1);
    EXPECT_EQ(silent.calls, 1);
    EXPECT_EQ(agreer.lastEvent.Number(), CAN_TERMINATE);
    EXPECT_EQ(agreer.lastEvent.Kind(), KIND_NONE);
    refuser.RegisterHandler(CAN_TERMINATE, Refuse);
    refuser.UnregisterHandler(CAN_TERMINATE, Refuse); // removes every equal registration
    EXPECT_EQ(app->CanTerminate(), 1);
}

TEST_F(ApplicationTest, ATerminateHandlerRemovedWhileAskingIsNotAsked) {
    auto later = std::make_unique<Probe>();
    Probe first;
    first.AttachToBus(app.get());
    later->AttachToBus(app.get());
    first.RegisterHandler(CAN_TERMINATE, Probe::Handle);
    later->RegisterHandler(CAN_TERMINATE, Refuse);
    first.action = [&](Probe*, BusMessage, ContainerBase*) {
        later.reset();
        return nullptr;
    };
    EXPECT_EQ(app->CanTerminate(), 1);
    EXPECT_EQ(app->TerminateHandlerCount(), 1);
}

// Queued deliveries naming something that is about to go are dropped before they run: only those
// of that event, to that receiver, whose payload the caller picks; the others run in their order,
// and every dropped clone is freed (the fixture counts the payloads alive).
TEST_F(ApplicationTest, QueuedDeliveriesToOneReceiverOfOneEventThatNameWhatGoesAreDropped) {
    const BusMessage named(static_cast<int>(RegisterMessage("Named Thing"))), other(static_cast<int>(RegisterMessage("Other Thing")));
    std::vector<std::string> log;
    Probe trigger("trigger"), forgetful("forgetful", &log), bystander("bystander", &log);
    for (Probe* p : {&trigger, &forgetful, &bystander}) p->AttachToBus(app.get());
    for (Probe* p : {&forgetful, &bystander}) {
        p->RegisterHandler(named, Probe::Handle);
        p->RegisterHandler(other, Probe::Other);
    }
    trigger.RegisterHandler(SYSTEM_START, Probe::Handle);
    int dropped = -1;
    trigger.action = [&](Probe*, BusMessage, ContainerBase*) {
        // Posted from inside a delivery: queued, not run yet.
        for (int value : {1, 2, 1}) {
            std::unique_ptr<ContainerBase> payload(MakeCounted(value));
            app->Post(&trigger, named, payload.get());
        }
        std::unique_ptr<ContainerBase> payload(MakeCounted(1));
        app->Post(&trigger, other, payload.get());
        EXPECT_EQ(app->TaskCount(), 8);
        dropped = app->ForgetTasksTo(&forgetful, named, [](const ContainerBase* p) { return CountedValue(p) == 1; });
        return nullptr;
    };
    std::unique_ptr<ContainerBase> start(MakeCounted(0));
    app->Post(&trigger, BusMessage(SYSTEM_START), start.get());
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(app->TaskCount(), 0);
    // The forgetful one still hears the other value and the other event; the bystander hears all.
    EXPECT_EQ(log, (std::vector<std::string>{"bystander", "forgetful", "bystander", "bystander", "forgetful/other",
                                             "bystander/other"}));
    EXPECT_EQ(app->ForgetTasksTo(nullptr, named, [](const ContainerBase*) { return true; }), 0);
}

// Work left for the top level runs there only: never inside a drain or a post-and-wait, where
// the code that waits would find it done under it. It runs once, in the order left, work left by
// work included, and goes with its component.
TEST_F(ApplicationTest, WorkLeftForTheTopLevelRunsOnlyThereOnceAndInOrder) {
    std::vector<std::string> log;
    Probe trigger("trigger"), first("first", &log), second("second", &log), waiter("waiter");
    for (Probe* p : {&trigger, &first, &second, &waiter}) p->AttachToBus(app.get());
    trigger.RegisterHandler(SYSTEM_START, Probe::Handle);
    trigger.action = [&](Probe*, BusMessage, ContainerBase*) {
        app->LeaveForTopLevel(Callback(&first, Probe::Handle));
        app->LeaveForTopLevel(Callback(&second, Probe::Handle));
        app->LeaveForTopLevel(Callback(&first, Probe::Handle));
        app->RunTopLevelWork();
        return nullptr;
    };
    app->Post(&trigger, BusMessage(SYSTEM_START), nullptr);
    EXPECT_TRUE(log.empty()) << "the work ran inside a drain";
    EXPECT_EQ(app->TopLevelWorkCount(), 2);

    // Inside a post-and-wait's loop, outside any drain, it does not run either.
    const BusMessage asked(static_cast<int>(RegisterMessage("Asked")));
    waiter.RegisterHandler(asked, Probe::Handle);
    waiter.action = [&](Probe*, BusMessage, ContainerBase*) {
        app->RunTopLevelWork();
        return nullptr;
    };
    delete trigger.PostAndWait(asked, nullptr);
    EXPECT_EQ(waiter.calls, 1);
    EXPECT_TRUE(log.empty()) << "the work ran inside a post-and-wait";

    // At the top level it runs, each once; work left by work runs in the same turn.
    first.action = [&](Probe*, BusMessage e, ContainerBase* p) {
        EXPECT_EQ(e.Number(), NULL_EVENT);
        EXPECT_EQ(p, nullptr);
        app->LeaveForTopLevel(Callback(&second, Probe::Other));
        return nullptr;
    };
    app->RunTopLevelWork();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "second/other"}));
    EXPECT_EQ(app->TopLevelWorkCount(), 0);
    app->RunTopLevelWork();
    EXPECT_EQ(log.size(), 3u);

    // A component's work goes with it.
    first.action = nullptr;
    auto going = std::make_unique<Probe>("going", &log);
    going->AttachToBus(app.get());
    app->LeaveForTopLevel(Callback(going.get(), Probe::Handle));
    app->LeaveForTopLevel(Callback(&first, Probe::Other));
    going.reset();
    EXPECT_EQ(app->TopLevelWorkCount(), 1);
    app->RunTopLevelWork();
    EXPECT_EQ(log.back(), "first/other");
    EXPECT_TRUE(app->Check());
}

TEST_F(ApplicationTest, TheMessageLoopRunsTheWorkLeftForTheTopLevel) {
    Probe ender("ender");
    ender.AttachToBus(app.get());
    ender.action = [&](Probe*, BusMessage, ContainerBase*) {
        app->Quit();
        return nullptr;
    };
    app->LeaveForTopLevel(Callback(&ender, Probe::Handle));
    // Nothing else would end the loop: the work runs before its first message.
    app->Run();
    EXPECT_EQ(ender.calls, 1);
    EXPECT_FALSE(app->IsRunning());
}

class Library : public QIFBase {
public:
    static inline int alive = 0;
    static inline int imagesDeleted = 0;
    explicit Library(const char* name, bool open = true) : QIFBase(name), opened(open) {
        ++alive;
        if (opened && GetApplication()) GetApplication()->OpenQIF(this);
    }
    ~Library() override {
        if (opened && GetApplication()) GetApplication()->CloseQIF(this);
        --alive;
    }
    QIFBase* Create(const char* name) override { return new Library(name, false); }
    void ShareFrom(QIFBase* other) override { master = other; }
    void DeleteImages() override { ++imagesDeleted; }
    QIFBase* master = nullptr;
    bool opened;
};

TEST_F(ApplicationTest, UsersOfOneLibraryShareItsMaster) {
    Library::imagesDeleted = 0;
    int before = Library::alive;
    {
        Library a("Infantry"), b("Infantry"), c("Cavalry");
        EXPECT_EQ(a.master, b.master);
        EXPECT_NE(a.master, c.master);
        EXPECT_EQ(app->QIFUseCount("Infantry"), 3);
        EXPECT_EQ(Library::alive, before + 5); // three users, two masters
    }
    EXPECT_EQ(app->QIFUseCount("Infantry"), 0);
    EXPECT_EQ(Library::imagesDeleted, 2);
    EXPECT_EQ(Library::alive, before);
    Library stray("Never opened", false);
    app->CloseQIF(&stray); // not open: nothing
}

// A library opened from a record is a master of its own even when another of the same name is
// open; closing its user must count down its own master, not the first of that name.
TEST_F(ApplicationTest, ClosingAUserCountsDownTheMasterItShares) {
    class RecordLibrary : public Library {
    public:
        RecordLibrary(const char* name, const BYTE* record) : Library(name, false) {
            GetApplication()->OpenQIFFromRecord(this, record, 16);
        }
        ~RecordLibrary() override { GetApplication()->CloseQIF(this); }
    };
    Library::imagesDeleted = 0;
    const BYTE record[16] = {};
    Library byName("Blocks");
    QIFBase* first = byName.master;
    {
        RecordLibrary byRecord("Blocks", record);
        EXPECT_NE(byRecord.master, first);
    }
    // The record's master went; the first user's master and its images stay.
    EXPECT_EQ(Library::imagesDeleted, 1);
    EXPECT_EQ(app->QIFUseCount("Blocks"), 2);
    Library again("Blocks");
    EXPECT_EQ(again.master, first);
}

TEST_F(ApplicationTest, TheApplicationEndsWithItsLibrariesAndRegistry) {
    auto* lib = new Library("Artillery");
    RegisterMessage("SomethingUsed");
    app.reset();
    EXPECT_EQ(GetApplication(), nullptr);
    EXPECT_EQ(RegisterMessage("FirstAfterwards"), 67);
    delete lib; // its master went with the Application
    app = std::make_unique<BasicApp>();
}

TEST_F(ApplicationTest, BusyStateAndWaitCursor) {
    HCURSOR hourglass = reinterpret_cast<HCURSOR>(0x1234);
    app->SetWaitCursor(hourglass);
    EXPECT_TRUE(app->IsIdle());
    app->BeginWait();
    EXPECT_FALSE(app->IsIdle());
    EXPECT_EQ(app->CurrentCursor(), hourglass);
    app->EndWait();
    EXPECT_TRUE(app->IsIdle());
    EXPECT_EQ(app->CurrentCursor(), hourglass);
}

TEST_F(ApplicationTest, PumpingStopsAtACloseOrQuitRequestAndLeavesIt) {
    Probe p;
    p.AttachToBus(app.get());
    EXPECT_EQ(p.ProcessPending(), 1);
    PostMessage(nullptr, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.ProcessPending(), 0);
    EXPECT_EQ(platform::PendingMessageCount(), 1u); // back in the queue for the main loop
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    PostQuitMessage(3);
    EXPECT_EQ(app->PumpMessage(), 0);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(ApplicationTest, WaitForFlagPumpsUntilTheFlagOrTheTimeOut) {
    Probe waiter, setter;
    waiter.AttachToBus(app.get());
    setter.AttachToBus(app.get());
    std::int16_t flag = 0;
    EXPECT_EQ(waiter.WaitForFlag(flag, 50), 0); // idle pumping moves the virtual clock

    setter.RegisterNamedHandler("Done", Probe::Handle);
    setter.action = [&](Probe*, BusMessage, ContainerBase*) {
        flag = 1;
        return nullptr;
    };
    // A task waiting in the queue (posted while a drain runs) sets the flag when pumped.
    waiter.RegisterNamedHandler("Kick", Probe::Handle);
    waiter.action = [&](Probe* self, BusMessage, ContainerBase*) {
        self->PostNamedEvent("Done");
        EXPECT_EQ(self->WaitForFlag(flag, 1000), 1);
        return nullptr;
    };
    setter.PostNamedEvent("Kick");
    EXPECT_EQ(flag, 1);
}

TEST_F(ApplicationTest, StringTableTextsAndQuit) {
    EXPECT_EQ(app->LoadResourceString(128), "Click on Finish to go back.");
    EXPECT_EQ(app->LoadResourceString(130), "Click on Finish to end deployment.");
    EXPECT_EQ(app->LoadResourceString(9999), "");
    EXPECT_TRUE(app->IsRunning());
    app->Quit();
    EXPECT_FALSE(app->IsRunning());
}

TEST_F(ApplicationTest, DeliverOperationsWorkOnBusesOnly) {
    Probe plain, receiver;
    receiver.AttachToBus(app.get());
    receiver.RegisterHandler(KEY_UP, Probe::Handle);
    receiver.action = Reply(8);
    ContainerBase* result = nullptr;
    EXPECT_EQ(plain.DeliverSend(KEY_UP, nullptr, &plain, result), 0);
    EXPECT_EQ(app->DeliverSend(KEY_UP, nullptr, &plain, result), 1);
    std::unique_ptr<ContainerBase> owned(result);
    EXPECT_EQ(CountedValue(result), 8);
    EXPECT_EQ(app->DeliverPost(KEY_UP, nullptr, &plain), 1);
    EXPECT_EQ(receiver.calls, 2);
}

} // namespace
