/*
 * Checks how events travel from a sending component to the listener records and callbacks on its
 * bus, and who owns payloads and replies on the way. Tests on a plain Bus see receivers called
 * directly. Those on app, the application bus, see posts become queued tasks with cloned payloads,
 * which a post from outside any handler runs before it returns. Probes count and log their calls,
 * and an action set on a probe supplies its reply or changes the bus in mid-delivery. Comparing
 * Counted::live before and after shows whether each clone and reply was deleted.
 */
#include "bus_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace {

using DeliveryTest = AppFixture;

TEST_F(DeliveryTest, ListenersFirstInHookUpOrderThenCallbacksInRegistrationOrder) {
    std::vector<std::string> log;
    Bus bus;
    Probe a("a", &log), b("b", &log), c("c", &log), sender("sender", &log);
    // The probes attach as a, b, c, but hook up as b, a and register as c, a. The log can
    // therefore tell these orders apart, and attach order turns out not to matter.
    for (Probe* p : {&a, &b, &c, &sender}) p->AttachToBus(&bus);
    c.RegisterHandler(KEY_UP, Probe::Handle);
    a.RegisterHandler(KEY_UP, Probe::Handle);
    b.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    a.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    sender.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    sender.SendEvent(KEY_UP);
    EXPECT_EQ(log, (std::vector<std::string>{"b/all", "a/all", "c", "a"}));
}

TEST_F(DeliveryTest, TheSenderGetsItsOwnEventThroughACallbackButNotItsRecord) {
    Bus bus;
    Probe self;
    self.AttachToBus(&bus);
    self.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    self.RegisterHandler(KEY_DOWN, Probe::Handle);
    self.SendEvent(KEY_DOWN);
    // calls counts record calls and callback calls alike, while receiveAllCalls counts records
    // alone. One and zero together show that the single call came through the callback.
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(self.receiveAllCalls, 0);
}

// A null answer does not wipe out an earlier reply: 7 then null gives 7. A later reply replaces
// the one before: 7 then 8 gives 8, and the 7 must be deleted by the bus because the caller gets
// no pointer to it.
TEST_F(DeliveryTest, SendKeepsTheLastNonNullResultAndDeletesTheOthers) {
    struct Case {
        int first, second; // -1: the handler answers null
        int expected;
    } cases[] = {{7, -1, 7}, {7, 8, 8}, {-1, -1, -1}, {-1, 9, 9}};
    for (const auto& c : cases) {
        Bus bus;
        Probe a, b, sender;
        for (Probe* p : {&a, &b, &sender}) p->AttachToBus(&bus);
        a.RegisterHandler(KEY_UP, Probe::Handle);
        b.RegisterHandler(KEY_UP, Probe::Handle);
        if (c.first >= 0) a.action = Reply(c.first);
        if (c.second >= 0) b.action = Reply(c.second);
        // Sampled before the send, so a correct send raises the count by one at most, even in the
        // row where both handlers make a reply.
        int live = Counted::live;
        std::unique_ptr<ContainerBase> r(sender.SendEvent(KEY_UP));
        EXPECT_EQ(r ? CountedValue(r.get()) : -1, c.expected);
        EXPECT_EQ(Counted::live, live + (r ? 1 : 0)); // the replaced result is gone
    }
}

TEST_F(DeliveryTest, CallbacksSeeTheCallersPayloadListenersTheirOwnClone) {
    Bus bus;
    Probe callback, listener, sender;
    for (Probe* p : {&callback, &listener, &sender}) p->AttachToBus(&bus);
    callback.RegisterHandler(KEY_UP, Probe::Handle);
    // Keeps the probe from deleting its clone, so the pointer and value can still be examined
    // after the send. The test then has to delete the clone itself at the end.
    listener.deleteInner = false;
    listener.ReceiveAllEvents(nullptr, nullptr, Probe::All);
    std::unique_ptr<ContainerBase> payload(MakeCounted(42));
    // Taken after the payload was made, so the payload is already in the count and the one extra
    // object afterwards is the listener's clone.
    int live = Counted::live;
    delete sender.Send(KEY_UP, payload.get());
    EXPECT_EQ(callback.lastPayload, payload.get());
    EXPECT_NE(listener.lastPayload, payload.get());
    EXPECT_EQ(listener.lastValue, 42);
    EXPECT_EQ(Counted::live, live + 1); // the listener's clone is the listener's to delete
    delete listener.lastPayload;
}

TEST_F(DeliveryTest, EachQueuedReceiverHasItsOwnCloneAndTheCallerKeepsItsPayload) {
    Probe a, b, sender;
    for (Probe* p : {&a, &b, &sender}) p->AttachToBus(app.get());
    a.RegisterHandler(KEY_UP, Probe::Handle);
    b.RegisterHandler(KEY_UP, Probe::Handle);
    b.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    int live = Counted::live;
    std::unique_ptr<ContainerBase> payload(MakeCounted(5));
    // Zero means no sample taken yet. b's action runs twice, for its record and for its callback,
    // and only the first run sees all the tasks still holding their clones.
    int peak = 0;
    // b's record runs first: by then every task, with its own clone, is queued.
    b.action = [&](Probe*, BusMessage, ContainerBase* p) {
        if (peak == 0) peak = Counted::live;
        EXPECT_NE(p, payload.get());
        return nullptr;
    };
    sender.Post(KEY_UP, payload.get());
    // live was read before the payload existed, hence the 1 for the caller's object. The 3 are the
    // clones for b's record, a's callback and b's callback.
    EXPECT_EQ(peak, live + 1 + 3); // the caller's and three clones
    EXPECT_EQ(b.lastValue, 5);
    payload.reset();
    EXPECT_EQ(Counted::live, live);
}

TEST_F(DeliveryTest, PostsFromOutsideRunAtOncePostsFromAHandlerRunAfterIt) {
    std::vector<std::string> log;
    Probe first("first", &log), second("second", &log), sender("sender", &log);
    for (Probe* p : {&first, &second, &sender}) p->AttachToBus(app.get());
    first.RegisterNamedHandler("Start", Probe::Handle);
    second.RegisterNamedHandler("Follow", Probe::Handle);
    // This handler runs while the queue is being worked through, so its own post only adds a task.
    // "first done" is therefore logged before "second", whereas the outer post below returns after
    // both have run.
    first.action = [&](Probe* self, BusMessage, ContainerBase*) {
        self->PostNamedEvent("Follow");
        log.push_back("first done");
        return nullptr;
    };
    sender.PostNamedEvent("Start");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first done", "second"}));
    EXPECT_EQ(app->TaskCount(), 0);
    EXPECT_EQ(app->DispatchDepth(), 0);
}

// The receivers of a post are fixed when it is made. Since the posting handler is itself running
// from the queue, the "Then" task is still waiting when the registrations change, and neither
// change affects it.
TEST_F(DeliveryTest, QueuedTasksCarryTheCallbacksAsTheyStoodWhenPosting) {
    std::vector<std::string> log;
    Probe trigger("trigger", &log), late("late", &log), leaving("leaving", &log);
    for (Probe* p : {&trigger, &late, &leaving}) p->AttachToBus(app.get());
    trigger.RegisterNamedHandler("Go", Probe::Handle);
    leaving.RegisterNamedHandler("Then", Probe::Handle);
    trigger.action = [&](Probe* self, BusMessage, ContainerBase*) {
        self->PostNamedEvent("Then");                           // queued for "leaving"
        late.RegisterNamedHandler("Then", Probe::Handle);       // too late for it
        leaving.UnregisterNamedHandler("Then", Probe::Handle);  // its task still runs
        return nullptr;
    };
    trigger.PostNamedEvent("Go");
    EXPECT_EQ(log, (std::vector<std::string>{"trigger", "leaving"}));
}

TEST_F(DeliveryTest, ATaskForADetachedOrDeletedComponentIsDropped) {
    // Held by pointer so that the killer's action can destroy it while tasks addressed to it are
    // still queued.
    auto victim = std::make_unique<Probe>("victim");
    Probe detached("detached"), killer("killer"), sender("sender");
    for (Probe* p : {victim.get(), &detached, &killer, &sender}) p->AttachToBus(app.get());
    // Queued in this order: killer's record, victim's record, victim's and detached's callbacks.
    killer.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    victim->ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    victim->RegisterNamedHandler("Strike", Probe::Handle);
    detached.RegisterNamedHandler("Strike", Probe::Handle);
    // The killer registers no callback, so its record's task is its only one and runs first. The
    // three tasks behind it then find their receiver deleted or off the bus, and must be dropped
    // without touching it.
    killer.action = [&](Probe*, BusMessage, ContainerBase*) {
        victim.reset();
        detached.DetachFromBus();
        return nullptr;
    };
    // Counted before the payload is made, so once the payload is reset as well, the number must
    // return to exactly this value.
    int live = Counted::live;
    std::unique_ptr<ContainerBase> payload(MakeCounted(1));
    sender.PostNamed("Strike", payload.get());
    EXPECT_EQ(killer.calls, 1);
    EXPECT_EQ(detached.calls, 0);
    payload.reset();
    EXPECT_EQ(Counted::live, live); // the dropped tasks' clones, the listener's included, are gone
    EXPECT_EQ(app->TaskCount(), 0);
    EXPECT_TRUE(app->Check());
}

// What a sender said before it went can be taken back: its queued tasks (its callbacks' and, for
// a bus, its listeners') are dropped with their clones, but those of a spared event, and the
// tasks of other senders stay and run in order.
TEST_F(DeliveryTest, TheTasksASenderQueuedAreForgottenButThoseOfASparedEvent) {
    std::vector<std::string> log;
    Probe gone("gone", &log), other("other", &log), receiver("receiver", &log), trigger("trigger");
    for (Probe* p : {&gone, &other, &receiver, &trigger}) p->AttachToBus(app.get());
    receiver.RegisterNamedHandler("Said", Probe::Handle);
    receiver.RegisterNamedHandler("Spared", Probe::Other);
    trigger.RegisterNamedHandler("Go", Probe::Handle);
    // No valid count is negative, so a -1 left at the end would show that the action did not run.
    int dropped = -1;
    int live = Counted::live;
    trigger.action = [&](Probe*, BusMessage, ContainerBase*) {
        std::unique_ptr<ContainerBase> payload(MakeCounted(3));
        gone.PostNamed("Said", payload.get());
        gone.PostNamed("Spared", payload.get());
        other.PostNamed("Said", payload.get());
        gone.PostNamed("Said", payload.get());
        // Four tasks are waiting: Said and Spared from gone, Said from other, and Said from gone
        // again. The first and the last are dropped, giving 2. Spared stays because it is the
        // excepted event and other's Said because of its sender, so the log reads
        // "receiver/other", then "receiver".
        dropped = app->ForgetTasksFrom(&gone, BusMessage(RegisterMessage("Spared")));
        return nullptr;
    };
    trigger.PostNamedEvent("Go");
    EXPECT_EQ(dropped, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"receiver/other", "receiver"}));
    EXPECT_EQ(Counted::live, live) << "a dropped task's clone lives on";
    EXPECT_EQ(app->ForgetTasksFrom(nullptr), 0);
    EXPECT_TRUE(app->Check());
}

// A component off every bus says things that go nowhere; the off-bus listener hears each of them
// (every form of delivery), and nothing said on a bus.
TEST_F(DeliveryTest, TheOffBusListenerHearsWhatAComponentOffEveryBusSays) {
    std::vector<std::string> heard;
    // Whatever this test does, no later test hears through it.
    struct Unset {
        ~Unset() { Component::SetOffBusListener({}); }
    } unset;
    Component::SetOffBusListener([&](const Component& sender, BusMessage e) {
        heard.push_back(sender.GetName() + " " + MessageName(static_cast<int>(e.Number())));
    });
    Probe off("off"), on("on"), receiver("receiver");
    on.AttachToBus(app.get());
    receiver.AttachToBus(app.get());
    receiver.RegisterNamedHandler("Heard", Probe::Handle);
    on.PostNamedEvent("Heard");
    delete on.SendNamedEvent("Heard");
    EXPECT_TRUE(heard.empty());
    // One call from the post and one from the send. The count is still 2 at the end, which shows
    // that nothing said off the bus reached the receiver, not even the calls that name its id.
    EXPECT_EQ(receiver.calls, 2);
    // The payload is a local object, so none of the calls below may take ownership of it or delete
    // it.
    Container<short> p(1);
    List<short> ids;
    ids.AddTail(static_cast<short>(receiver.GetId()));
    off.PostNamed("Post", &p);
    delete off.PostNamedAndWait("PostAndWait", &p);
    delete off.SendNamed("Send", &p);
    off.PostNamedTo(receiver.GetId(), "PostTo", &p);
    off.PostNamedToAll(ids, "PostToAll", &p);
    List<VectorBusResponse> one = off.CollectNamedFrom(receiver.GetId(), "CollectFrom", &p);
    List<VectorBusResponse> all = off.CollectNamedFromAll(ids, "CollectFromAll", &p);
    EXPECT_TRUE(one.IsEmpty());
    EXPECT_TRUE(all.IsEmpty());
    EXPECT_EQ(heard, (std::vector<std::string>{"off Post", "off PostAndWait", "off Send", "off PostTo", "off PostToAll",
                                               "off CollectFrom", "off CollectFromAll"}));
    // Taken off its bus, a component is heard there too; without a listener nothing is.
    on.DetachFromBus();
    on.PostNamedEvent("Heard");
    EXPECT_EQ(heard.back(), "on Heard");
    Component::SetOffBusListener({});
    off.PostNamed("Post", &p);
    // Seven forms of delivery plus the post made after detaching give 8. The last post adds
    // nothing because the listener was cleared before it.
    EXPECT_EQ(heard.size(), 8u);
    EXPECT_EQ(receiver.calls, 2);
}

TEST_F(DeliveryTest, SynchronousDeliverySurvivesHandlersThatChangeTheBus) {
    std::vector<std::string> log;
    Bus bus;
    auto a = std::make_unique<Probe>("a", &log);
    auto b = std::make_unique<Probe>("b", &log);
    auto c = std::make_unique<Probe>("c", &log);
    Probe newcomer("newcomer", &log), sender("sender", &log);
    for (Probe* p : {a.get(), b.get(), c.get(), &newcomer, &sender}) p->AttachToBus(&bus);
    for (Probe* p : {a.get(), b.get(), c.get()}) p->RegisterHandler(KEY_UP, Probe::Handle);
    // One handler makes three kinds of change while the bus is still going through the receivers
    // of the event: it removes its own entry, destroys a component whose turn has not come, and
    // adds an entry at the end.
    a->action = [&](Probe* self, BusMessage, ContainerBase*) {
        self->UnregisterHandler(KEY_UP, Probe::Handle); // itself
        b.reset();                                       // a later receiver, deleted
        newcomer.RegisterHandler(KEY_UP, Probe::Handle); // gets the next event
        return nullptr;
    };
    sender.SendEvent(KEY_UP);
    // b was deleted before its turn and is skipped, while c behind it is still reached. The
    // newcomer registered during this event and so has to wait for the next one.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(bus.Check());
    log.clear();
    sender.SendEvent(KEY_UP);
    // a has unregistered and b is gone, so the remaining registrations run in their order: c, then
    // newcomer.
    EXPECT_EQ(log, (std::vector<std::string>{"c", "newcomer"}));
}

TEST_F(DeliveryTest, AHandlerMayDeleteTheBusItIsCalledOn) {
    auto bus = std::make_unique<Bus>("short-lived");
    auto a = std::make_unique<Probe>("a");
    Probe b("b");
    a->AttachToBus(bus.get());
    b.AttachToBus(bus.get());
    a->RegisterHandler(KEY_UP, Probe::Handle);
    b.RegisterHandler(KEY_UP, Probe::Handle);
    b.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    // Once this returns, the bus that is delivering no longer exists. Delivery must then stop
    // without using the bus's own data, and must still hand the reply of 3 back to the caller.
    a->action = [&](Probe*, BusMessage, ContainerBase*) {
        bus.reset();
        return MakeCounted(3);
    };
    Probe sender;
    sender.AttachToBus(bus.get());
    std::unique_ptr<ContainerBase> r(bus->Send(&sender, KEY_UP, nullptr));
    EXPECT_EQ(CountedValue(r.get()), 3);
    EXPECT_EQ(b.calls, 1); // its record ran before; its callback never does
    // Destroying a bus detaches its components, so b is left with a null bus and no pointer to the
    // freed one.
    EXPECT_EQ(b.GetBus(), nullptr);
}

// A message with a single callback takes a shorter way through the bus; its callback may change
// the bus as any other may.
TEST_F(DeliveryTest, ALoneCallbackMayChangeOrDeleteTheBusItIsCalledOn) {
    struct Case {
        const char* what;
        bool deleteBus;
        bool unregisterItself;
        bool registerNewcomer;
    };
    for (const Case& k : {Case{"deletes the bus", true, false, false}, Case{"unregisters itself", false, true, false},
                          Case{"adds a second callback", false, false, true},
                          Case{"swaps itself for another", false, true, true}}) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> log;
        auto bus = std::make_unique<Bus>("lone");
        Probe lone("lone", &log), newcomer("newcomer", &log), sender("sender", &log);
        for (Probe* p : {&lone, &newcomer, &sender}) p->AttachToBus(bus.get());
        lone.RegisterHandler(KEY_UP, Probe::Handle);
        // The changes are applied in a fixed order, with the bus deleted last, because the
        // registration calls need it alive. The reply is made after that and must still reach the
        // sender.
        lone.action = [&](Probe* self, BusMessage, ContainerBase*) {
            if (k.unregisterItself) self->UnregisterHandler(KEY_UP, Probe::Handle);
            if (k.registerNewcomer) newcomer.RegisterHandler(KEY_UP, Probe::Handle);
            if (k.deleteBus) bus.reset();
            return MakeCounted(5);
        };
        std::unique_ptr<ContainerBase> r(sender.Send(KEY_UP, nullptr));
        EXPECT_EQ(CountedValue(r.get()), 5);
        // Whatever the callback changed, the current event goes to it alone. A newcomer registered
        // during the call is not added to this delivery.
        EXPECT_EQ(log, (std::vector<std::string>{"lone"}));
        if (k.deleteBus) {
            EXPECT_EQ(lone.GetBus(), nullptr);
            // The bus is gone, so the checks and the second send below have nothing to run on.
            continue;
        }
        EXPECT_TRUE(bus->Check());
        EXPECT_EQ(bus->IsRegistered(&lone, KEY_UP, Probe::Handle), !k.unregisterItself);
        log.clear();
        // Without its action the probe only logs, so the second send shows the registrations as
        // the first one left them and does not change them again.
        lone.action = nullptr;
        r.reset(sender.Send(KEY_UP, nullptr));
        // The receivers expected next follow from the case: nobody after unregistering, lone then
        // newcomer after adding, and newcomer alone after swapping.
        std::vector<std::string> next;
        if (!k.unregisterItself) next.push_back("lone");
        if (k.registerNewcomer) next.push_back("newcomer");
        EXPECT_EQ(log, next);
        EXPECT_TRUE(bus->Check());
    }
}

// A post to a single callback deletes what the callback returns.
TEST_F(DeliveryTest, APostToALoneCallbackDeletesItsResult) {
    Bus bus("lone");
    Probe lone("lone"), sender("sender");
    lone.AttachToBus(&bus);
    sender.AttachToBus(&bus);
    lone.RegisterHandler(KEY_UP, Probe::Handle);
    int alive = 0;
    // Counts its own live objects through a pointer to the test's local variable. The destructor
    // is virtual, so deleting the object through a base pointer lowers the count too.
    struct Tracked : Container<short> {
        explicit Tracked(int* n) : Container<short>(short{1}), count(n) { ++*count; }
        ~Tracked() override { --*count; }
        int* count;
    };
    lone.action = [&](Probe*, BusMessage, ContainerBase*) { return new Tracked(&alive); };
    bus.Post(&sender, KEY_UP, nullptr);
    // Needed beside the zero count below, which would also hold if the callback had not run and no
    // result had been made.
    EXPECT_EQ(lone.calls, 1);
    EXPECT_EQ(alive, 0);
}

// With no receiver there is no task to wait for, so the call must return null at once and not
// hang. Both calls still use up a sequence number, the one for event zero included, hence before +
// 2.
TEST_F(DeliveryTest, PostAndWaitWithoutReceiversReturnsNullAndCountsASequence) {
    Probe sender;
    sender.AttachToBus(app.get());
    std::int32_t before = app->SequenceNumber();
    EXPECT_EQ(sender.PostNamedEventAndWait("NobodyListens"), nullptr);
    EXPECT_EQ(sender.PostEventAndWait(NULL_EVENT), nullptr);
    EXPECT_EQ(app->SequenceNumber(), before + 2);
}

TEST_F(DeliveryTest, PostAndWaitReturnsTheReplyOfItsOwnTasks) {
    Probe a, b, sender;
    for (Probe* p : {&a, &b, &sender}) p->AttachToBus(app.get());
    a.RegisterNamedHandler("Ask", Probe::Handle);
    b.RegisterNamedHandler("Ask", Probe::Handle);
    a.action = Reply(1);
    b.action = Reply(2);
    std::unique_ptr<ContainerBase> r(sender.PostNamedEventAndWait("Ask"));
    // Both tasks belong to the same wait, a answering 1 and then b answering 2. The later reply is
    // the one returned, as with a send.
    EXPECT_EQ(CountedValue(r.get()), 2);
    EXPECT_EQ(a.lastEvent.Kind(), KIND_POST_AND_WAIT);
    // The finished wait has removed its own entry, so none is left behind to receive a reply.
    EXPECT_EQ(app->WaiterCount(), 0);
}

TEST_F(DeliveryTest, NestedPostAndWaitKeepsRepliesApart) {
    std::vector<std::string> log;
    Probe outer("outer", &log), inner("inner", &log), bystander("bystander", &log), sender("sender", &log);
    for (Probe* p : {&outer, &inner, &bystander, &sender}) p->AttachToBus(app.get());
    outer.RegisterNamedHandler("Outer", Probe::Handle);
    bystander.RegisterNamedHandler("Outer", Probe::Handle);
    inner.RegisterNamedHandler("Inner", Probe::Handle);
    inner.action = Reply(20);
    bystander.action = Reply(10);
    int innerAnswer = -1;
    // The queue holds the tasks for outer and bystander when this starts, and the nested post puts
    // inner's task behind them. The nested wait therefore runs bystander first, whose 10 is kept
    // for the outer wait, and then inner, whose 20 ends the nested one. This handler returns null
    // and so does not replace the 10.
    outer.action = [&](Probe* self, BusMessage, ContainerBase*) {
        // This wait runs the bystander's task of the outer wait too; its reply must still go out.
        std::unique_ptr<ContainerBase> r(self->PostNamedEventAndWait("Inner"));
        innerAnswer = CountedValue(r.get());
        return nullptr;
    };
    std::unique_ptr<ContainerBase> r(sender.PostNamedEventAndWait("Outer"));
    EXPECT_EQ(innerAnswer, 20);
    EXPECT_EQ(CountedValue(r.get()), 10);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "bystander", "inner"}));
    EXPECT_EQ(app->WaiterCount(), 0);
}

TEST_F(DeliveryTest, CollectingSendsAnswerPerComponent) {
    Probe a, b, silent, sender;
    for (Probe* p : {&a, &b, &silent, &sender}) p->AttachToBus(app.get());
    a.RegisterNamedHandler("Count", Probe::Handle);
    b.RegisterNamedHandler("Count", Probe::Handle);
    silent.RegisterNamedHandler("Count", Probe::Handle);
    a.action = Reply(1);
    b.action = Reply(2);
    List<short> ids;
    // The ids are listed as b, a, silent although a registered first. The replies follow the order
    // of this list, not the order of registration.
    ids << b.GetId() << a.GetId() << silent.GetId();
    List<VectorBusResponse> replies = sender.CollectNamedEventFromAll(ids, "Count");
    // silent was asked but answered null, so it has no entry and three ids give two replies. The
    // assertion also ends the test before Head and Tail are followed on a list that is too short.
    ASSERT_EQ(replies.Count(), 2);
    EXPECT_EQ(replies.Head()->value.id, b.GetId());
    EXPECT_EQ(CountedValue(replies.Head()->value.result), 2);
    EXPECT_EQ(CountedValue(replies.Tail()->value.result), 1);
    // The replies in the list belong to the caller, who has to delete them as well as the list.
    DeleteResponses(replies);
    // The sender has no handler for "Count", so asking it gives an empty list and no entry with a
    // null result.
    EXPECT_TRUE(sender.CollectNamedEventFrom(sender.GetId(), "Count").IsEmpty());
    EXPECT_EQ(silent.lastEvent.Kind(), KIND_POST_AND_WAIT);
}

// A component replaced in place: its first handler deletes it and makes another component at
// its address, with the same handlers.
struct ReplacedInPlace {
    // These are static because Replace is registered as a plain function and carries no state of
    // its own. The test must set all three before calling Make.
    static inline unsigned char* place = nullptr;
    static inline std::vector<std::string>* log = nullptr;
    static inline Bus* bus = nullptr;
    // Builds the probe in the given storage with placement new, so it must be ended by an explicit
    // destructor call and not by delete. Replace is registered before Other, so the component is
    // destroyed while its second handler is still to be asked.
    static Probe* Make(const char* name) {
        auto* p = new (place) Probe(name, log);
        p->AttachToBus(bus);
        p->RegisterNamedHandler("Count", Replace);
        p->RegisterNamedHandler("Count", Probe::Other);
        return p;
    }
    // Logs the name first, because c refers to a destroyed object after the destructor call. What
    // follows relies on the static members alone.
    static ContainerBase* Replace(Component* c, BusMessage, ContainerBase*) {
        log->push_back(c->GetName());
        static_cast<Probe*>(c)->~Probe();
        Make("second");
        return nullptr;
    }
};

// A collecting send asks a component's handlers one after another, each a post-and-wait that
// runs the queue: once a reply has deleted the component, a component made later at its address
// is not the one asked, and hears nothing of it.
TEST_F(DeliveryTest, ACollectingSendAsksNoComponentMadeWhereAnEarlierReplyDeletedItsReceiver) {
    std::vector<std::string> log;
    alignas(Probe) unsigned char place[sizeof(Probe)];
    ReplacedInPlace::place = place;
    ReplacedInPlace::log = &log;
    ReplacedInPlace::bus = app.get();
    Probe sender;
    sender.AttachToBus(app.get());
    const Probe* first = ReplacedInPlace::Make("first");
    // Read before the collecting send, since that send destroys the first component and its serial
    // could not be read afterwards.
    const std::uint64_t firstSerial = first->GetSerial();
    List<VectorBusResponse> replies = sender.CollectNamedEventFrom(first->GetId(), "Count");
    DeleteResponses(replies);
    // The storage now holds a different object, so the pointer to it is obtained afresh from the
    // array and first is not used again.
    auto* second = std::launder(reinterpret_cast<Probe*>(place));
    // Address and handlers are the same for both components, and the serial is what tells them
    // apart. Asking by address alone would go on to call Other on the second component, and its
    // calls would no longer be 0.
    EXPECT_NE(second->GetSerial(), firstSerial);
    EXPECT_EQ(log, std::vector<std::string>{"first"}) << "the second component was asked in the first one's place";
    EXPECT_EQ(second->calls, 0);
    // The storage is a local array, so the probe has to be destroyed by hand, and this must happen
    // while the bus it is attached to still exists.
    second->~Probe();
}

TEST_F(DeliveryTest, PlainBusTargetedPostsPassTheWordUnchanged) {
    Bus bus;
    Probe a, b, sender;
    for (Probe* p : {&a, &b, &sender}) p->AttachToBus(&bus);
    a.RegisterHandler(KEY_UP, Probe::Handle);
    b.RegisterHandler(KEY_UP, Probe::Handle);
    sender.PostEventTo(b.GetId(), KEY_UP);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);
    // A targeted post on a plain bus adds no kind to the event word, while the untargeted post at
    // the end arrives marked KIND_POST.
    EXPECT_EQ(b.lastEvent.Kind(), KIND_NONE);
    List<short> both;
    both << a.GetId() << b.GetId();
    sender.PostEventToAll(both, KEY_UP);
    // b has one call from the first post, and the post to both adds one for each: 1 + 2 = 3.
    EXPECT_EQ(a.calls + b.calls, 3);
    sender.PostEvent(KEY_UP);
    EXPECT_EQ(a.lastEvent.Kind(), KIND_POST);
}

TEST_F(DeliveryTest, EventZeroIsNeverDelivered) {
    Bus bus;
    Probe p, sender;
    p.AttachToBus(&bus);
    sender.AttachToBus(app.get());
    Probe q;
    q.AttachToBus(app.get());
    // Each bus gets a receiver that both registers for event zero itself and listens to
    // everything, so the silence below is not due to a lack of takers.
    for (Probe* r : {&p, &q}) {
        r->RegisterHandler(NULL_EVENT, Probe::Handle);
        r->ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
    }
    Probe plainSender;
    plainSender.AttachToBus(&bus);
    for (Probe* s : {&plainSender, &sender}) {
        s->PostEvent(NULL_EVENT);
        delete s->SendEvent(NULL_EVENT);
        delete s->PostEventAndWait(NULL_EVENT);
        // Each sender addresses both receivers, one on its own bus and one on the other, so event
        // zero is tried within a bus and across the two.
        s->PostEventTo(p.GetId(), NULL_EVENT);
        s->PostEventTo(q.GetId(), NULL_EVENT);
        EXPECT_TRUE(s->CollectEventFrom(q.GetId(), NULL_EVENT).IsEmpty());
    }
    EXPECT_EQ(p.calls + q.calls, 0);
}

TEST_F(DeliveryTest, PostsOnASubBusReachTheApplicationBus) {
    AsynchronousBus layer("layer");
    // The layer is a bus and also a component on the application bus, and this link is what
    // carries unit's posts up to top.
    layer.AttachToBus(app.get());
    Probe unit, top;
    unit.AttachToBus(&layer);
    top.AttachToBus(app.get());
    top.RegisterNamedHandler("UnitMovement", Probe::Handle);
    std::unique_ptr<ContainerBase> payload(MakeCounted(77));
    unit.PostNamed("UnitMovement", payload.get());
    EXPECT_EQ(top.lastValue, 77);
    EXPECT_EQ(top.lastEvent.Kind(), KIND_POST);
    // Set only now, so the first post went unanswered. The post-and-wait below shows that a reply
    // also finds its way back from the application bus to a sender on the layer.
    top.action = Reply(4);
    std::unique_ptr<ContainerBase> r(unit.PostNamedAndWait("UnitMovement", payload.get()));
    EXPECT_EQ(CountedValue(r.get()), 4);
}

// A handler entry of the usual form: checks its receiver and payload, then calls the method.
struct Marcher : Component {
    int moved = 0;
    ContainerBase* Move(const Counted& c) {
        moved += c.value;
        return nullptr;
    }
    // Static, so that it can be registered as a plain function. self and value are unset until
    // BusArgs returns true, so they must not be read before that. The name and number passed to it
    // come back in the message box caption.
    static ContainerBase* MoveEntry(Component* c, BusMessage, ContainerBase* p) {
        Marcher* self;
        Counted* value;
        if (!BusArgs(c, p, self, value, "MARCH", 12)) return nullptr;
        return self->Move(*value);
    }
};

TEST_F(DeliveryTest, AWrongPayloadGoesToTheAssertionBoxAndTheMethodNeverRuns) {
    Marcher m;
    Probe sender;
    m.AttachToBus(app.get());
    sender.AttachToBus(app.get());
    m.RegisterNamedHandler("March", Marcher::MoveEntry);
    Container<short> wrong(3);
    // Answers are queued before the call that raises the box. No lets the program go on: the entry
    // returns null and Move is skipped. Yes makes the assertion throw, as the next two calls show.
    platform::QueueMessageBoxAnswer(IDNO);
    sender.SendNamed("March", &wrong);
    EXPECT_EQ(m.moved, 0);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_EQ(platform::ShownMessageBox(0).caption, "Failure in MARCH at line 12.");
    EXPECT_EQ(platform::ShownMessageBox(0).text, "Bad data passed in bus message to function  Abort?");
    platform::QueueMessageBoxAnswer(IDYES);
    EXPECT_THROW(sender.SendNamed("March", &wrong), Assertion);
    platform::QueueMessageBoxAnswer(IDYES);
    EXPECT_THROW(sender.PostNamed("March", &wrong), Assertion);
    // The exception passed through the running of the queue, and the depth must still come back to
    // 0. Were it left higher, later posts would be taken for posts from inside a handler and would
    // only be queued.
    EXPECT_EQ(app->DispatchDepth(), 0); // the drain unwound
    std::unique_ptr<ContainerBase> right(MakeCounted(4));
    sender.SendNamed("March", right.get());
    // The total is exactly 4, so none of the three wrong payloads was added, and the handler still
    // works after the assertions.
    EXPECT_EQ(m.moved, 4);
}

} // namespace
