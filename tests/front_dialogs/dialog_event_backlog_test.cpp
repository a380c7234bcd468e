// The joining machine's backlog of the host's choices in the set-up's mirrored dialogs: each copy
// takes its own dialog's messages, from one OK of the host's to the next, whether they came before
// it opened, while it was being handed the earlier ones, or after; each once and in the order they
// came. Then the game options' watching copy on the program's own bus, run from a bus task as the
// logical layer runs it: it ends with the host's choices and OK however early they came.
#include "game/app/dialogs/army_rout_dlg.h"
#include "game/app/dialogs/dialog_event_backlog.h"
#include "game/app/dialogs/front_dialog_services.h"
#include "core/bus.h"
#include "tests/front_dialogs/front_fixture.h"

#include <functional>
#include <memory>

namespace {

using namespace fronttest;

// A copy of a mirrored dialog: notes what it is handed; the host's OK ends it, as it ends a copy.
class Copy : public HostMirror {
public:
    explicit Copy(DialogEventBacklog*& backlog_) : backlog(backlog_) {}
    void FollowHost(BusMessage event, ContainerBase* payload) override {
        std::string what;
        if (const DialogEvent* e = PayloadValue<DialogEvent>(payload))
            what = std::to_string(e->controlId) + "/" + std::to_string(e->kind) + "/" + std::to_string(e->value);
        else if (const short* page = PayloadValue<short>(payload))
            what = "page " + std::to_string(*page);
        if (event.Number() != RegisterMessage(PayloadValue<short>(payload) ? "ShowPage" : "DialogEvent")) what += "?";
        took.push_back(what);
        if (onTake) onTake(what);
        if (what == "1/4/1" && backlog) backlog->Unfollow(*this);
    }
    std::vector<std::string> took;
    std::function<void(const std::string&)> onTake;
    DialogEventBacklog*& backlog;
};

// Posts the host's messages on the machine's bus, as the connection does when they arrive.
class Host : public Component {
public:
    Host() : Component("Host's connection") {}
    void Connect() override {}
    void Choice(std::int16_t item, std::int16_t kind, std::int16_t value) {
        Container<DialogEvent> e(DialogEvent(item, kind, value));
        PostNamed("DialogEvent", &e);
    }
    void Page(short page) {
        Container<short> p(page);
        delete SendNamed("ShowPage", &p);
    }
};

class Backlog : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDialogEventType();
        TypeInfo<short>::Register();
        backlog = owned.get();
        owned->AttachToBus(&bus);
        host.AttachToBus(&bus);
        for (auto& c : copies) c = std::make_unique<Copy>(backlog);
    }
    void TearDown() override {
        host.DetachFromBus();
        if (owned) owned->DetachFromBus();
    }
    void Follow(int copy) { backlog->Follow(*copies[copy]); }
    void Unfollow(int copy) { backlog->Unfollow(*copies[copy]); }

    Bus bus{"Joining machine"};
    Host host;
    std::unique_ptr<DialogEventBacklog> owned = std::make_unique<DialogEventBacklog>();
    DialogEventBacklog* backlog = nullptr;
    std::unique_ptr<Copy> copies[2];
};

using Strings = std::vector<std::string>;

// Steps: the host's choices ("539/0/1"), pages ("page 2") and OKs ("1/4/1"); a copy following
// ("follow 0") or gone without the host's OK ("gone 0": it gave up); a copy closed before it
// followed ("pass").
TEST_F(Backlog, EachCopyTakesItsOwnDialogsMessagesOnceInOrder) {
    struct Case {
        const char* what;
        Strings steps;
        Strings first, second;  // what each copy took
    } cases[] = {
        {"all of the first dialog, OK included, before its copy", {"page 1", "539/0/1", "539/2/0", "1/4/1", "follow 0"},
         {"page 1", "539/0/1", "539/2/0", "1/4/1"}, {}},
        {"some before the copy, the rest after", {"539/0/1", "follow 0", "540/0/1", "1/4/1"},
         {"539/0/1", "540/0/1", "1/4/1"}, {}},
        {"the same box chosen before and after: the later comes last", {"539/0/1", "follow 0", "539/0/0", "1/4/1"},
         {"539/0/1", "539/0/0", "1/4/1"}, {}},
        {"both dialogs before either copy", {"539/0/1", "1/4/1", "16/0/0", "10/3/4", "1/4/1", "follow 0", "follow 1"},
         {"539/0/1", "1/4/1"}, {"16/0/0", "10/3/4", "1/4/1"}},
        {"the second dialog's while the first copy is still to come",
         {"1/4/1", "16/0/0", "follow 0", "10/3/1", "follow 1", "1/4/1"}, {"1/4/1"}, {"16/0/0", "10/3/1", "1/4/1"}},
        {"the second dialog's after the first copy ended, before the second", {"follow 0", "1/4/1", "16/0/1", "follow 1", "1/4/1"},
         {"1/4/1"}, {"16/0/1", "1/4/1"}},
        {"a copy gone without the OK takes nothing more; its dialog's rest is dropped",
         {"follow 0", "539/0/1", "gone 0", "539/0/0", "1/4/1", "16/0/0", "follow 1", "1/4/1"}, {"539/0/1"},
         {"16/0/0", "1/4/1"}},
        {"a copy that gave up before the host's first message: the next dialog's go to the next copy",
         {"follow 0", "gone 0", "follow 1", "539/0/1", "1/4/1", "16/0/0", "1/4/1"}, {}, {"16/0/0", "1/4/1"}},
        {"a copy closed before it followed passes its dialog by: what came of it and what comes reach no copy",
         {"539/0/1", "page 2", "pass", "540/0/1", "1/4/1", "16/0/0", "follow 1", "1/4/1"}, {}, {"16/0/0", "1/4/1"}},
        {"a copy passed by with the next dialog's already kept: the next copy takes them",
         {"539/0/1", "1/4/1", "16/0/0", "pass", "10/3/2", "follow 1", "1/4/1"}, {}, {"16/0/0", "10/3/2", "1/4/1"}},
        {"nothing of a dialog ends but its OK: a push of another item does not", {"10/4/1", "1/0/1", "follow 0", "1/4/0"},
         {"10/4/1", "1/0/1", "1/4/0"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        owned = std::make_unique<DialogEventBacklog>();
        SetUp();
        for (const std::string& s : c.steps) {
            if (s.rfind("follow ", 0) == 0) {
                Follow(s.back() - '0');
            } else if (s == "pass") {
                backlog->PassBy();
            } else if (s.rfind("gone ", 0) == 0) {
                Unfollow(s.back() - '0');
            } else if (s.rfind("page ", 0) == 0) {
                host.Page(static_cast<short>(std::stoi(s.substr(5))));
            } else {
                int id = 0, kind = 0, value = 0;
                ASSERT_EQ(std::sscanf(s.c_str(), "%d/%d/%d", &id, &kind, &value), 3) << s;
                host.Choice(static_cast<std::int16_t>(id), static_cast<std::int16_t>(kind), static_cast<std::int16_t>(value));
            }
        }
        EXPECT_EQ(copies[0]->took, c.first);
        EXPECT_EQ(copies[1]->took, c.second);
        EXPECT_EQ(backlog->KeptCount(), 0u) << "left for no copy";
    }
}

// What arrives while a copy is being handed the kept messages (taking one runs the bus: the OK's
// records) waits behind the rest; a copy or a backlog that goes meanwhile (its player closed it; the
// game closed) is handed nothing more.
TEST_F(Backlog, WhatArrivesWhileACopyIsHandedTheKeptWaitsBehindThem) {
    host.Choice(539, 0, 1);
    host.Choice(540, 0, 1);
    copies[0]->onTake = [&](const std::string& what) {
        if (what == "539/0/1") {
            host.Choice(541, 0, 1);
            host.Choice(1, 4, 1);
        }
    };
    Follow(0);
    EXPECT_EQ(copies[0]->took, (Strings{"539/0/1", "540/0/1", "541/0/1", "1/4/1"}));

    // The copy goes (its player closed it) while the first of two is taken: it takes nothing more,
    // and the next copy takes the next dialog's alone.
    TearDown();
    owned = std::make_unique<DialogEventBacklog>();
    SetUp();
    host.Choice(539, 0, 1);
    host.Choice(540, 0, 1);
    host.Choice(1, 4, 1);
    host.Choice(16, 0, 0);
    copies[0]->onTake = [&](const std::string&) { Unfollow(0); };
    Follow(0);
    Follow(1);
    EXPECT_EQ(copies[0]->took, (Strings{"539/0/1"}));
    EXPECT_EQ(copies[1]->took, (Strings{"16/0/0"}));

    // The game ends while the first of two is taken.
    TearDown();
    owned = std::make_unique<DialogEventBacklog>();
    SetUp();
    host.Choice(539, 0, 1);
    host.Choice(540, 0, 1);
    copies[0]->onTake = [&](const std::string&) {
        owned->DetachFromBus();
        owned.reset();
        backlog = nullptr;
    };
    Follow(0);  // through the pointer taken before it went
    EXPECT_EQ(copies[0]->took, (Strings{"539/0/1"}));
}

// The copies find the backlog on their own bus or on a bus outside it; on a machine without one
// (one machine's game, the host) there is none.
TEST_F(Backlog, IsFoundOnTheCopysBusOrOutsideIt) {
    Host onTheBus, inside, elsewhere;
    Bus inner("Inner bus"), other("Other machine");
    inner.AttachToBus(&bus);
    onTheBus.AttachToBus(&bus);
    inside.AttachToBus(&inner);
    elsewhere.AttachToBus(&other);
    EXPECT_EQ(DialogEventBacklog::Of(onTheBus), backlog);
    EXPECT_EQ(DialogEventBacklog::Of(inside), backlog);
    EXPECT_EQ(DialogEventBacklog::Of(elsewhere), nullptr);
    Host detached;
    EXPECT_EQ(DialogEventBacklog::Of(detached), nullptr);
    for (Component* c : std::initializer_list<Component*>{&onTheBus, &inside, &elsewhere}) c->DetachFromBus();
    inner.DetachFromBus();
}

// The game options' watching copy on a joining machine, run from a bus task as the logical layer
// runs it, with the host's choices and OK posted before it opens, while it is being opened (queued
// behind the task that opens it), or once it is open: it ends with the host's OK and the host's
// last choices, whenever they came. (A copy that opened after the host's OK used to wait for ever.)
class JoiningOptions : public FrontDialogTest {
protected:
    // Opens the watching copy from a task of the application's bus.
    class Opener : public Component {
    public:
        Opener() : Component("Opener") {}
        void Connect() override { RegisterNamedHandler("OpenWatchingOptions", &Open); }
        std::function<void()> open;

    private:
        static ContainerBase* Open(Component* c, BusMessage, ContainerBase*) {
            static_cast<Opener*>(c)->open();
            return nullptr;
        }
    };
};

TEST_F(JoiningOptions, EndWithTheHostsChoicesAndOkHoweverEarlyTheyCame) {
    using Event = std::array<std::int16_t, 3>;
    using Events = std::vector<Event>;
    struct Case {
        const char* what;
        Events before, whileOpening, once;
        std::int16_t fog;
        float own, other;
    } cases[] = {
        {"all before it opens", {{16, 0, 0}, {10, 3, 4}, {1, 4, 1}}, {}, {}, 0, 1.2f, 0.8f},
        {"the OK while it is being opened", {{16, 0, 0}}, {{10, 3, 0}, {1, 4, 1}}, {}, 0, 0.8f, 1.2f},
        {"a choice before, changed and the OK once it is open", {{10, 3, 0}}, {}, {{10, 3, 4}, {1, 4, 1}}, 1, 1.2f, 0.8f},
        {"a choice changed while it opens and again once open", {}, {{10, 3, 1}}, {{10, 3, 3}, {1, 4, 1}}, 1, 1.1f, 0.9f},
        {"all once it is open", {}, {}, {{16, 0, 0}, {1, 4, 1}}, 0, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogEventBacklog backlog;
        backlog.AttachToBus(app.get());
        Opener opener;
        opener.AttachToBus(app.get());
        auto post = [&](const Events& events) {
            for (const Event& e : events) {
                Container<DialogEvent> payload(DialogEvent(e[0], e[1], e[2]));
                recorder.PostNamed("DialogEvent", &payload);
            }
        };
        post(c.before);
        Drain();
        if (!c.once.empty()) platform::QueueDialogScript([&](HWND) { post(c.once); });
        bool ended = false;
        GameAppServices::GameOptions out;
        opener.open = [&] {
            post(c.whileOpening);
            FrontDialogServices services(app.get());
            ended = services.RunGameOptionsDialog(false, 0, 0, out);
        };
        delete opener.PostNamedEventAndWait("OpenWatchingOptions");
        EXPECT_TRUE(ended) << "the copy did not end with the host's OK";
        EXPECT_EQ(platform::AbandonedDialogCount(), 0u) << "it gave up waiting";
        EXPECT_EQ(out.fogOfWar, c.fog);
        EXPECT_FLOAT_EQ(out.difficulty0, c.own);
        EXPECT_FLOAT_EQ(out.difficulty1, c.other);
        EXPECT_EQ(platform::PendingDialogScripts(), 0u);
        platform::ClearDialogScripts();
        platform::ResetAbandonedDialogs();
        opener.DetachFromBus();
        backlog.DetachFromBus();
    }
}

} // namespace

// A watching copy of the options closed by its player at once, before it followed (Escape, as on
// any dialog), passes its dialog by: the host's choices and OK of that dialog, come before it or
// after, reach no later copy, which takes its own dialog's alone.
TEST_F(JoiningOptions, ACopyClosedBeforeItFollowedLeavesItsDialogsChoicesBehind) {
    DialogEventBacklog backlog;
    backlog.AttachToBus(app.get());
    auto post = [&](std::array<std::int16_t, 3> e) {
        Container<DialogEvent> payload(DialogEvent(e[0], e[1], e[2]));
        recorder.PostNamed("DialogEvent", &payload);
    };
    post({10, 3, 0});
    Drain();
    platform::QueueDialogScript([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); });
    GameAppServices::GameOptions out;
    FrontDialogServices services(app.get());
    EXPECT_FALSE(services.RunGameOptionsDialog(false, 0, 0, out));
    // The rest of the passed dialog, then the next one's.
    for (const std::array<std::int16_t, 3>& e : {std::array<std::int16_t, 3>{16, 0, 0}, {1, 4, 1}, {10, 3, 3}, {1, 4, 1}})
        post(e);
    Drain();
    EXPECT_TRUE(services.RunGameOptionsDialog(false, 0, 0, out)) << "the next copy did not end with its own OK";
    EXPECT_EQ(platform::AbandonedDialogCount(), 0u);
    EXPECT_EQ(out.fogOfWar, 1);
    EXPECT_FLOAT_EQ(out.difficulty0, 1.1f);
    EXPECT_FLOAT_EQ(out.difficulty1, 0.9f);
    EXPECT_EQ(backlog.KeptCount(), 0u);
    platform::ClearDialogScripts();
    platform::ResetAbandonedDialogs();
    backlog.DetachFromBus();
}
