#include "bus_support.h"
#include "core/absent_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using BusTest = AppFixture;

TEST_F(BusTest, IdsCountUpAndAreNeverReused) {
    Bus bus("Test bus");
    Probe a, b;
    a.AttachToBus(&bus);
    EXPECT_EQ(a.GetId(), 0);
    EXPECT_EQ(bus.GetComponent(0), &a);
    a.DetachFromBus();
    EXPECT_EQ(a.GetId(), Component::kNoId);
    EXPECT_EQ(a.GetBus(), nullptr);
    EXPECT_EQ(bus.GetComponent(0), nullptr);
    b.AttachToBus(&bus);
    EXPECT_EQ(b.GetId(), 1);
    a.AttachToBus(&bus);
    EXPECT_EQ(a.GetId(), 2);
    EXPECT_TRUE(bus.Check());
}

// A bus that lives as long as the program gives an id to each unit and picture of every battle
// opened: once all its ids were given, the freed ones are given again, in turn from the oldest,
// skipping those in use (the first and the last id held here) and never the one just freed while
// others wait; only a bus whose every id is in use refuses a component. The program's buses have
// 65535 ids; this one is limited to a few, the rule being the same.
TEST_F(BusTest, OnceEveryIdWasGivenTheFreedOnesAreGivenAgainInTurn) {
    constexpr int kIds = 48;
    constexpr int kLastId = kIds - 1;
    Bus bus("Long-lived bus");
    bus.LimitIds(kIds);
    Probe first, last, passing;
    first.AttachToBus(&bus);
    // Attach and detach until the fresh ids are one short of running out.
    auto passOnce = [&] {
        passing.AttachToBus(&bus);
        const int given = passing.GetId();
        passing.DetachFromBus();
        return given;
    };
    for (int expected = 1; expected < kLastId; ++expected)
        if (passOnce() != expected) FAIL() << "fresh id " << expected;
    last.AttachToBus(&bus);
    ASSERT_EQ(last.GetId(), kLastId);
    ASSERT_EQ(bus.NextId(), static_cast<std::uint32_t>(kIds));
    // The oldest free id, not the one just freed; then the next one up.
    EXPECT_EQ(passOnce(), 1);
    EXPECT_EQ(passOnce(), 2);
    // Round the table: the last id is in use, the first was freed meanwhile.
    first.DetachFromBus();
    for (int expected = 3; expected < kLastId; ++expected)
        if (passOnce() != expected) FAIL() << "freed id " << expected;
    EXPECT_EQ(passOnce(), 0);
    EXPECT_EQ(passOnce(), 1);
    passing.AttachToBus(&bus);
    EXPECT_EQ(bus.GetComponent(2), &passing);
    EXPECT_EQ(bus.GetComponent(static_cast<std::uint16_t>(kLastId)), &last);
    EXPECT_TRUE(bus.Check());

    // Every id in use: the attach is refused through the assertion box and the component stays
    // detached; an id freed is given to the next one.
    std::vector<std::unique_ptr<Probe>> crowd;
    while (bus.Ids().Count() < kIds) {
        crowd.push_back(std::make_unique<Probe>());
        crowd.back()->AttachToBus(&bus);
        ASSERT_NE(crowd.back()->GetId(), Component::kNoId);
    }
    platform::QueueMessageBoxAnswer(IDNO);
    first.AttachToBus(&bus);
    EXPECT_EQ(first.GetBus(), nullptr);
    EXPECT_EQ(first.GetId(), Component::kNoId);
    const std::uint16_t freed = crowd[kIds / 2]->GetId();
    crowd[kIds / 2]->DetachFromBus();
    first.AttachToBus(&bus);
    EXPECT_EQ(first.GetId(), freed);
    EXPECT_EQ(bus.GetComponent(freed), &first);
    EXPECT_TRUE(bus.Check());
}

// The program's buses give every id up to 65534 before any comes back; a test's limit never takes
// back an id given, and a bus's id count stays within 65535.
TEST_F(BusTest, ABusGives65535IdsUnlessATestLimitsIt) {
    Bus bus("Program's bus");
    EXPECT_EQ(bus.IdLimit(), 65535u);
    Probe a, b, c;
    a.AttachToBus(&bus);
    b.AttachToBus(&bus);
    bus.LimitIds(1);
    EXPECT_EQ(bus.IdLimit(), 2u) << "the ids given stay given";
    b.DetachFromBus();
    c.AttachToBus(&bus);
    EXPECT_EQ(c.GetId(), 1) << "the freed id, there being no fresh one";
    platform::QueueMessageBoxAnswer(IDNO);
    b.AttachToBus(&bus);
    EXPECT_EQ(b.GetId(), Component::kNoId);
    EXPECT_TRUE(bus.Check());
}

// A bus that keeps its components' ids beyond a delivery hears each id freed, however its
// component leaves: detached, deleted (only its address is left then) or taken to another bus.
TEST_F(BusTest, ABusHearsEveryIdItFrees) {
    struct Keeper : Bus {
        std::vector<std::pair<Component*, int>> freed;
        void ComponentDetached(Component* c, std::uint16_t formerId) override { freed.emplace_back(c, formerId); }
    };
    Keeper bus;
    Bus other("Other bus");
    Probe stays, leaves, moves;
    auto goes = std::make_unique<Probe>();
    for (Component* c : {static_cast<Component*>(&stays), static_cast<Component*>(&leaves), static_cast<Component*>(goes.get()),
                         static_cast<Component*>(&moves)})
        c->AttachToBus(&bus);
    Component* gone = goes.get();
    leaves.DetachFromBus();
    goes.reset();
    moves.AttachToBus(&other);
    leaves.DetachFromBus(); // detached already: nothing more
    const std::vector<std::pair<Component*, int>> expected = {{&leaves, 1}, {gone, 2}, {&moves, 3}};
    EXPECT_EQ(bus.freed, expected);
}

TEST_F(BusTest, DefaultNames) {
    Component c;
    Bus b;
    AsynchronousBus ab;
    EXPECT_STREQ(c.GetNameText(), "Unnamed Component");
    EXPECT_EQ(b.GetName(), "Unnamed Bus");
    EXPECT_EQ(ab.GetName(), "Unnamed AsynchronousBus");
    EXPECT_EQ(app->GetName(), "GlobalApp");
    EXPECT_EQ(b.GetBus(), &b); // a bus's own bus is itself
}

TEST_F(BusTest, CanTerminateHandlersGoToTheApplication) {
    Bus bus;
    Probe p;
    p.AttachToBus(&bus);
    p.RegisterHandler(CAN_TERMINATE, Probe::Handle);
    EXPECT_EQ(app->TerminateHandlerCount(), 1);
    EXPECT_FALSE(p.IsHandlerRegistered(CAN_TERMINATE, Probe::Handle));
    EXPECT_EQ(bus.CallbacksOf(CAN_TERMINATE), nullptr);
    p.SendEvent(CAN_TERMINATE);
    EXPECT_EQ(p.calls, 0); // not delivered through the bus
    p.DetachFromBus();
    EXPECT_EQ(app->TerminateHandlerCount(), 0);
}

TEST_F(BusTest, AHandlerRegisteredTwiceRunsTwice) {
    Bus bus;
    Probe p;
    p.AttachToBus(&bus);
    p.RegisterHandler(LOGICAL_COMMAND, Probe::Handle);
    p.RegisterHandler(LOGICAL_COMMAND, Probe::Handle);
    p.SendEvent(LOGICAL_COMMAND);
    EXPECT_EQ(p.calls, 2);
    p.UnregisterHandler(LOGICAL_COMMAND, Probe::Handle);
    EXPECT_TRUE(p.IsHandlerRegistered(LOGICAL_COMMAND, Probe::Handle));
    p.SendEvent(LOGICAL_COMMAND);
    EXPECT_EQ(p.calls, 3);
    p.UnregisterHandler(LOGICAL_COMMAND, Probe::Other); // never registered: nothing
    p.UnregisterNamedHandler("NeverSeen", Probe::Handle);
    EXPECT_TRUE(bus.Check());
}

// The bus finds an event's handlers by number however the numbers came: asked before anyone
// registered, registered out of order, far apart, and unregistered again.
TEST_F(BusTest, EachEventNumberReachesOnlyItsOwnHandlers) {
    Bus bus;
    const int numbers[] = {40000, 7, 1200, 65535, 300, 8, 5000};
    std::vector<std::unique_ptr<Probe>> probes;
    Probe sender;
    sender.AttachToBus(&bus);
    for (int n : numbers) {
        sender.SendEvent(n); // nobody yet
        probes.push_back(std::make_unique<Probe>());
        probes.back()->AttachToBus(&bus);
        probes.back()->RegisterHandler(n, Probe::Handle);
    }
    for (int n : numbers) sender.SendEvent(n);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(probes[i]->calls, 1) << numbers[i];
        EXPECT_EQ(probes[i]->lastEvent.Number(), numbers[i]);
    }
    probes[2]->UnregisterHandler(numbers[2], Probe::Handle);
    sender.SendEvent(numbers[2]);
    sender.SendEvent(numbers[3]);
    EXPECT_EQ(probes[2]->calls, 1);
    EXPECT_EQ(probes[3]->calls, 2);
    EXPECT_TRUE(bus.Check());
}

// A send to an event with one callback calls it from the bus's index once a send has found it
// there; every change of the bus's callbacks since must be seen by the next send: one added to
// the event, the one removed, its component detached, one removed while a delivery runs (and
// the event sent again within it), and a listener of every event hooked up.
TEST_F(BusTest, ALoneCallbackFoundOnceStillSeesEveryChange) {
    struct Case {
        const char* what;
        std::function<void(Bus&, Probe& lone, Probe& second, Probe& sender)> change;
        int loneCalls, secondCalls; // from the change on, with one more send
    };
    constexpr int kEvent = 1234, kOther = 1235;
    const Case cases[] = {
        {"a second callback added", [](Bus&, Probe&, Probe& second, Probe&) { second.RegisterHandler(kEvent, Probe::Handle); }, 1, 1},
        {"the callback removed", [](Bus&, Probe& lone, Probe&, Probe&) { lone.UnregisterHandler(kEvent, Probe::Handle); }, 0, 0},
        {"its component detached", [](Bus&, Probe& lone, Probe&, Probe&) { lone.DetachFromBus(); }, 0, 0},
        {"the callback removed by a handler of another event, which sends the event again",
         [](Bus&, Probe& lone, Probe& second, Probe& sender) {
             second.action = [&lone, &sender](Probe*, BusMessage, ContainerBase*) -> ContainerBase* {
                 lone.UnregisterHandler(kEvent, Probe::Handle);
                 sender.SendEvent(kEvent);
                 return nullptr;
             };
             second.RegisterHandler(kOther, Probe::Handle);
             second.RegisterHandler(kOther, Probe::Other); // two callbacks: the delivery keeps a record
             sender.SendEvent(kOther);
         },
         0, 2},
        {"a listener of every event hooked up",
         [](Bus&, Probe&, Probe& second, Probe&) { second.ReceiveAllEvents(Probe::All, Probe::All, Probe::All); }, 1, 1},
    };
    for (const Case& c : cases) {
        Bus bus;
        Probe lone, second, sender;
        lone.AttachToBus(&bus);
        second.AttachToBus(&bus);
        sender.AttachToBus(&bus);
        lone.RegisterHandler(kEvent, Probe::Handle);
        sender.SendEvent(kEvent);
        sender.SendEvent(kEvent); // from the index
        ASSERT_EQ(lone.calls, 1 + 1) << c.what;
        lone.calls = 0;
        c.change(bus, lone, second, sender);
        sender.SendEvent(kEvent);
        EXPECT_EQ(lone.calls, c.loneCalls) << c.what;
        EXPECT_EQ(second.calls, c.secondCalls) << c.what;
        EXPECT_TRUE(bus.Check()) << c.what;
    }
}

// The index of callbacks by number holds room for the numbers asked about and their neighbours,
// not for every number up to the highest: a bus asks about a few hundred of the thousands a
// program hands out. Each number still reaches exactly its own callbacks, at the edges of the
// index's blocks, at the highest number there is, and after a send found it had none.
TEST_F(BusTest, TheIndexHoldsTheNumbersAskedAboutOnly) {
    struct Case {
        const char* what;
        std::vector<int> handled;  // numbers with a callback, registered before any send
        std::vector<int> sent;     // sent in this order, each twice
        std::size_t mostIndexed;
    };
    const Case cases[] = {
        {"one number far above the rest", {5}, {5, 40000}, 128},
        {"both sides of a block's edges", {63, 128}, {63, 64, 127, 128}, 192},
        {"the highest number and the lowest", {0xFFFF}, {0, 0xFFFF}, 128},
        {"numbers the tree has no list for", {}, {1, 2, 3, 9000}, 128},
        {"a bunch of neighbours", {3000, 3001}, {3000, 3001, 3002, 3010, 3020}, 128},
    };
    for (const Case& c : cases) {
        Bus bus;
        Probe target, sender;
        target.AttachToBus(&bus);
        sender.AttachToBus(&bus);
        for (int n : c.handled) target.RegisterHandler(n, Probe::Handle);
        for (int n : c.sent) {
            const int before = target.calls;
            sender.SendEvent(n);
            sender.SendEvent(n);
            const bool handled = std::find(c.handled.begin(), c.handled.end(), n) != c.handled.end();
            EXPECT_EQ(target.calls - before, handled ? 2 : 0) << c.what << ", number " << n;
        }
        EXPECT_LE(bus.IndexedNumbers(), c.mostIndexed) << c.what;
        // A callback added after a send found none is reached by the next send, and so is a
        // listener of every event hooked up then.
        const int late = c.sent.back();
        if (std::find(c.handled.begin(), c.handled.end(), late) == c.handled.end()) {
            Probe listener;
            listener.AttachToBus(&bus);
            listener.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
            sender.SendEvent(late);
            EXPECT_EQ(listener.receiveAllCalls, 1) << c.what << ", a listener of every event";
            listener.DetachFromBus();
            target.RegisterHandler(late, Probe::Other);
            const int before = target.calls;
            sender.SendEvent(late);
            EXPECT_EQ(target.calls - before, 1) << c.what << ", added later";
        }
        EXPECT_TRUE(bus.Check()) << c.what;
    }
}

TEST_F(BusTest, UnhookingFindsARecordWhateverItsDirection) {
    Bus bus;
    Probe p;
    p.AttachToBus(&bus);
    bus.HookUpReceiveAll(&p, Probe::All, Probe::All, Probe::All, 1);
    bus.UnhookReceiveAll(&p, Probe::All, Probe::All, Probe::All);
    EXPECT_TRUE(bus.ReceiveAllList().IsEmpty());
}

TEST_F(BusTest, DetachedComponentsSendNothingAndRegisterNothing) {
    Probe lonely;
    Container<short> payload(1);
    lonely.RegisterHandler(KEY_UP, Probe::Handle);
    lonely.Post(KEY_UP, &payload);
    EXPECT_EQ(lonely.Send(KEY_UP, &payload), nullptr);
    EXPECT_EQ(lonely.PostNamedAndWait("Anything", &payload), nullptr);
    EXPECT_TRUE(lonely.CollectEventFrom(0, KEY_UP).IsEmpty());
    EXPECT_FALSE(lonely.IsHandlerRegistered(KEY_UP, Probe::Handle));
    lonely.BlockRelayedEvent(KEY_UP, 2);
    lonely.DetachFromBus();
    EXPECT_EQ(lonely.calls, 0);
}

TEST_F(BusTest, AttachingAnAttachedComponentMovesIt) {
    Bus first, second;
    Probe p;
    p.AttachToBus(&first);
    p.RegisterHandler(KEY_DOWN, Probe::Handle);
    p.AttachToBus(&second);
    EXPECT_EQ(first.GetComponent(0), nullptr);
    Probe sender;
    sender.AttachToBus(&first);
    sender.SendEvent(KEY_DOWN);
    EXPECT_EQ(p.calls, 0);
    EXPECT_TRUE(first.Check());
    EXPECT_TRUE(second.Check());
}

TEST_F(BusTest, EventsTravelTheTreeOnceAndNeverEcho) {
    // app <- left, app <- right, left <- leaf
    Bus left("left"), right("right"), leaf("leaf");
    left.AttachToBus(app.get());
    right.AttachToBus(app.get());
    leaf.AttachToBus(&left);
    Probe onApp, onLeft, onRight, onLeaf;
    onApp.AttachToBus(app.get());
    onLeft.AttachToBus(&left);
    onRight.AttachToBus(&right);
    onLeaf.AttachToBus(&leaf);
    for (Probe* p : {&onApp, &onLeft, &onRight, &onLeaf}) p->RegisterNamedHandler("Ping", Probe::Handle);

    for (Probe* origin : {&onLeaf, &onRight, &onApp}) {
        for (Probe* p : {&onApp, &onLeft, &onRight, &onLeaf}) p->calls = 0;
        origin->SendNamedEvent("Ping");
        for (Probe* p : {&onApp, &onLeft, &onRight, &onLeaf}) EXPECT_EQ(p->calls, 1) << origin->GetName();
        for (Probe* p : {&onApp, &onLeft, &onRight, &onLeaf}) p->calls = 0;
        origin->PostNamedEvent("Ping");
        for (Probe* p : {&onApp, &onLeft, &onRight, &onLeaf}) EXPECT_EQ(p->calls, 1) << origin->GetName();
    }
    EXPECT_EQ(app->TaskCount(), 0);
}

TEST_F(BusTest, BlockEventOnASubBusStopsItComingDownOnly) {
    Bus sub("sub");
    sub.AttachToBus(app.get());
    Probe top, below;
    top.AttachToBus(app.get());
    below.AttachToBus(&sub);
    top.RegisterNamedHandler("Tick", Probe::Handle);
    below.RegisterNamedHandler("Tick", Probe::Handle);
    sub.BlockNamedEvent("Tick", 0);
    top.SendNamedEvent("Tick");
    EXPECT_EQ(below.calls, 0);
    below.SendNamedEvent("Tick");
    EXPECT_EQ(top.calls, 2); // its own send reached its callback, then this one
    sub.UnblockNamedEvent("Tick", 0);
    top.SendNamedEvent("Tick");
    EXPECT_EQ(below.calls, 2); // its own send plus this one
    EXPECT_NE(sub.GetBlockedEvents(1), nullptr);
    EXPECT_EQ(sub.GetBlockedEvents(2), nullptr);
}

TEST_F(BusTest, BlockRelayedEventByDirection) {
    Bus sub("sub");
    sub.AttachToBus(app.get());
    Probe top, below;
    top.AttachToBus(app.get());
    below.AttachToBus(&sub);
    top.RegisterNamedHandler("Up", Probe::Handle);
    below.RegisterNamedHandler("Up", Probe::Handle);
    // On the sub-bus, the record of direction 0 is the one that carries events up.
    below.BlockRelayedNamedEvent("Up", 0);
    below.SendNamedEvent("Up");
    EXPECT_EQ(top.calls, 0);
    top.SendNamedEvent("Up");
    EXPECT_EQ(below.calls, 2);
    below.UnblockRelayedNamedEvent("Up", 2);
    below.SendNamedEvent("Up");
    EXPECT_EQ(top.calls, 2);
}

TEST_F(BusTest, ADestroyedBusLeavesItsComponentsDetached) {
    auto sub = std::make_unique<Bus>("doomed");
    sub->AttachToBus(app.get());
    auto p = std::make_unique<Probe>();
    auto inner = std::make_unique<Bus>("inner");
    p->AttachToBus(sub.get());
    inner->AttachToBus(sub.get());
    p->RegisterHandler(KEY_UP, Probe::Handle);
    std::uint16_t id = p->GetId();
    sub.reset();
    EXPECT_EQ(p->GetBus(), nullptr);
    EXPECT_EQ(p->GetId(), id); // the stale id stays
    EXPECT_EQ(inner->GetOuterBus(), nullptr);
    EXPECT_TRUE(inner->ReceiveAllList().IsEmpty());
    p.reset();
    inner.reset();
    EXPECT_TRUE(app->Check());
}

TEST_F(BusTest, ABusCannotJoinItsOwnSubtree) {
    Bus a("a"), b("b");
    b.AttachToBus(&a);
    platform::QueueMessageBoxAnswer(IDNO);
    a.AttachToBus(&b);
    EXPECT_EQ(a.GetOuterBus(), nullptr);
    platform::QueueMessageBoxAnswer(IDNO);
    a.AttachToBus(&a);
    EXPECT_EQ(a.GetOuterBus(), nullptr);
}

struct Regiment : Component {
    explicit Regiment(short n) : number(n) {}
    short number;
    std::int16_t MatchesQuery(ContainerBase* query) override {
        const short* wanted = PayloadValue<short>(query);
        return wanted && *wanted == number;
    }
};

TEST_F(BusTest, FindComponentsAsksEachInAttachOrder) {
    Bus bus;
    Regiment a(5), b(6), c(5);
    a.AttachToBus(&bus);
    b.AttachToBus(&bus);
    c.AttachToBus(&bus);
    Container<short> five(5);
    List<short> found = a.FindComponents(&five);
    List<short> expected;
    expected << 0 << 2;
    EXPECT_TRUE(found == expected);
    List<short> among;
    among << 2 << 1;
    List<short> onlyC;
    onlyC << 2;
    EXPECT_TRUE(a.FindComponentsAmong(among, &five) == onlyC);
}

// Random attaching, detaching, registering and sending on a small tree of buses.
TEST_F(BusTest, RandomMixKeepsEveryBusConsistent) {
    Bus sub("sub");
    sub.AttachToBus(app.get());
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < 12; ++i) probes.push_back(std::make_unique<Probe>());
    std::mt19937 rng(5);
    BusHandler handlers[] = {Probe::Handle, Probe::Other};
    for (int step = 0; step < 3000; ++step) {
        Probe& p = *probes[rng() % probes.size()];
        Bus* where = rng() % 2 ? static_cast<Bus*>(app.get()) : &sub;
        int event = 100 + static_cast<int>(rng() % 4);
        switch (rng() % 8) {
        case 0: p.AttachToBus(where); break;
        case 1: p.DetachFromBus(); break;
        case 2: p.RegisterHandler(event, handlers[rng() % 2]); break;
        case 3: p.UnregisterHandler(event, handlers[rng() % 2]); break;
        case 4: p.SendEvent(event); break;
        case 5: p.PostEvent(event); break;
        case 6: p.ReceiveAllEvents(Probe::All, Probe::All, Probe::All); break;
        case 7:
            if (rng() % 20 == 0) probes[rng() % probes.size()] = std::make_unique<Probe>();
            break;
        }
        ASSERT_TRUE(app->Check());
        ASSERT_TRUE(sub.Check());
        ASSERT_TRUE(static_cast<Bus*>(app.get())->Check());
    }
}

// A plain bus without listeners of every event sends to an event's lone callback from a slot the
// event shares with others whose numbers agree in their low bits, negative numbers included. A
// random mix of registering, unregistering, detaching, hooking up and sending such events must
// reach exactly the callbacks registered at that moment, each with the event's number and the
// delivery's kind, and never deliver event 0 however its slot was filled.
TEST_F(BusTest, EventsSharingALoneCallbackSlotReachExactlyTheirOwnCallbacks) {
    const int events[] = {7, 71, 135, -57, 7 + 64 * 4096, 8, 0, 64};
    Bus bus("plain");
    Probe sender("sender"), listener("listener");
    sender.AttachToBus(&bus);
    listener.AttachToBus(&bus);
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < 4; ++i) probes.push_back(std::make_unique<Probe>());
    for (auto& p : probes) p->AttachToBus(&bus);
    // What is registered, in order: the probe, the event and the handler (Handle or Other).
    struct Registered {
        std::size_t probe;
        int event;
        BusHandler handler;
        bool operator==(const Registered&) const = default;
    };
    std::vector<Registered> model;
    bool hookedUp = false;
    const BusHandler handlers[] = {Probe::Handle, Probe::Other};
    std::mt19937 rng(63);
    for (int step = 0; step < 4000; ++step) {
        const std::size_t which = rng() % probes.size();
        Probe& p = *probes[which];
        const int event = events[rng() % std::size(events)];
        const BusHandler handler = handlers[rng() % 2];
        const unsigned action = rng() % 10;
        if (action == 0) {
            p.RegisterHandler(event, handler);
            if (p.GetBus()) model.push_back({which, event, handler});
        } else if (action == 1) {
            p.UnregisterHandler(event, handler);
            auto at = std::find(model.begin(), model.end(), Registered{which, event, handler});
            if (at != model.end()) model.erase(at);
        } else if (action == 2 && rng() % 4 == 0) {
            if (p.GetBus()) {
                p.DetachFromBus();
                std::erase_if(model, [which](const Registered& r) { return r.probe == which; });
            } else {
                p.AttachToBus(&bus);
            }
        } else if (action == 3 && rng() % 8 == 0) {
            if (hookedUp) listener.StopReceivingAllEvents(Probe::All, Probe::All, Probe::All);
            else listener.ReceiveAllEvents(Probe::All, Probe::All, Probe::All);
            hookedUp = !hookedUp;
        } else {
            std::vector<int> before;
            for (auto& q : probes) before.push_back(q->calls);
            const int heardBefore = listener.receiveAllCalls;
            const bool post = action % 2 != 0;
            for (auto& q : probes) q->lastEvent = BusMessage();
            if (post) sender.PostEvent(event);
            else delete sender.SendEvent(event);
            const int kind = post ? KIND_POST : KIND_SEND;
            for (std::size_t i = 0; i < probes.size(); ++i) {
                const auto mine = [&](const Registered& r) { return r.probe == i && r.event == event; };
                const auto expected = event == NULL_EVENT ? 0 : std::count_if(model.begin(), model.end(), mine);
                ASSERT_EQ(probes[i]->calls - before[i], expected)
                    << "step " << step << ", event " << event << ", probe " << i;
                if (expected > 0) {
                    EXPECT_EQ(probes[i]->lastEvent.Number(), event) << "step " << step;
                    EXPECT_EQ(probes[i]->lastEvent.Kind(), kind) << "step " << step;
                }
            }
            EXPECT_EQ(listener.receiveAllCalls - heardBefore, hookedUp && event != NULL_EVENT ? 1 : 0)
                << "step " << step;
        }
        ASSERT_TRUE(bus.Check()) << "step " << step;
    }
}

// The handler entries' casts answer as dynamic_cast does for every kind of object: exactly the
// type asked for, a class derived from it, an unrelated type, null, and a class that holds the
// base twice (no plain way down from either copy).
struct CastLeft : Component {};
struct CastRight : Component {};
struct CastBoth : CastLeft, CastRight {};
struct CastDerived : CastLeft {};

TEST(HandlerCasts, AnswerAsDynamicCast) {
    Container<short> exact(7);
    AbsentPayload derived;
    Container<int> other(7);
    for (ContainerBase* p : std::initializer_list<ContainerBase*>{&exact, &derived, &other, nullptr}) {
        EXPECT_EQ(ExactOrDynamicCast<Container<short>>(p), dynamic_cast<Container<short>*>(p));
        EXPECT_EQ(ExactOrDynamicCast<Container<int>>(p), dynamic_cast<Container<int>*>(p));
        EXPECT_EQ(ExactOrDynamicCast<AbsentPayload>(p), dynamic_cast<AbsentPayload*>(p));
        const ContainerBase* c = p;
        EXPECT_EQ(ExactOrDynamicCast<const Container<short>>(c), dynamic_cast<const Container<short>*>(c));
    }
    EXPECT_EQ(PayloadValue<short>(static_cast<ContainerBase*>(&derived)), derived.Value());
    EXPECT_EQ(PayloadValue<int>(static_cast<ContainerBase*>(&exact)), nullptr);

    CastLeft left;
    CastDerived below;
    CastBoth both;
    Component plain;
    for (Component* r : std::initializer_list<Component*>{&left, &below, static_cast<CastLeft*>(&both),
                                                          static_cast<CastRight*>(&both), &plain, nullptr}) {
        EXPECT_EQ(ExactOrDynamicCast<CastLeft>(r), dynamic_cast<CastLeft*>(r));
        EXPECT_EQ(ExactOrDynamicCast<CastRight>(r), dynamic_cast<CastRight*>(r));
        EXPECT_EQ(ExactOrDynamicCast<CastDerived>(r), dynamic_cast<CastDerived*>(r));
        EXPECT_EQ(ExactOrDynamicCast<CastBoth>(r), dynamic_cast<CastBoth*>(r));
        EXPECT_EQ(ExactOrDynamicCast<Component>(r), dynamic_cast<Component*>(r));
    }
    EXPECT_EQ(ExactOrDynamicCast<CastBoth>(static_cast<Component*>(static_cast<CastRight*>(&both))), &both);
}

} // namespace
