/*
 * Turns posts into queued tasks and runs them one at a time, and keeps the deferred work,
 * terminate handlers and shared image libraries of the program. Post and PostAndWait both go
 * through QueueTasks; a drain or a waiting PostAndWait then calls ProcessOneTask, which delivers
 * replies through the shared list of waiters, so nested waits can serve one another. Tasks,
 * handlers and timers hold a component's address, so it has to be forgotten here before it is
 * deleted. Image libraries live by a count that opening raises and CloseQIF lowers.
 */
#include "core/application.h"

#include "core/app_message.h"
#include "core/message_registry.h"
#include "platform/msgbox.h"

#include <memory>

namespace {

Application* theApplication = nullptr;

// Raises the dispatch depth for the life of a drain, also when a handler throws.
struct DrainDepth {
    explicit DrainDepth(std::int16_t& depth_) : depth(depth_) { ++depth; }
    ~DrainDepth() { --depth; }
    std::int16_t& depth;
};

} // namespace

Application* GetApplication() { return theApplication; }

int ShowApplicationMessage(const char* text, const char* caption, unsigned style) {
    if (Application* app = GetApplication()) return app->ShowMessage(text, caption, style);
    return MessageBox(nullptr, text, caption, style);
}

// The pointer is set once the base bus is built, so code run by the base constructor does not yet
// find this object through GetApplication.
Application::Application() : AsynchronousBus("GlobalApp", "GlobalApp") { theApplication = this; }

Application::~Application() {
    DeleteLibraries();
    ClearMessageRegistry();
    if (palette && destroyPalette) destroyPalette(palette);
    palette = nullptr;
    // Tasks still queued are dropped with the queue; their clones go with them.
    taskQueue.Clear();
    // Cleared last, so that the steps above can still reach the Application. The test leaves the
    // pointer alone if another instance has taken it over.
    if (theApplication == this) theApplication = nullptr;
}

std::string& Application::GetDataDirectory(std::int16_t) { return dataDirectory; }

void Application::DispatchMouseEvent(Display*, std::int16_t, Point) {}

void Application::Quit() { running = 0; }

void Application::BeginWait() {
    // A flag and not a count: one EndWait ends the busy state however many BeginWait calls came
    // before it.
    busy = 1;
    SetCursor(waitCursor);
}

void Application::SetPalette(LogicalPalette* palette_, void (*destroy)(LogicalPalette*)) {
    // Setting the palette already held must not destroy it; only the destroy function is replaced
    // then. A palette given with a null destroy function is never deleted here.
    if (palette && destroyPalette && palette != palette_) destroyPalette(palette);
    palette = palette_;
    destroyPalette = destroy;
}

// --- task queue ---

bool Application::QueueTasks(Component* sender, BusMessage event, ContainerBase* payload,
                             const List<ReceiveAllCallback>* listeners, const List<Callback>* calls, Bus* onBus,
                             std::int32_t seq, int mode, CBtask* key) {
    bool any = false;
    auto queue = [&](CBtask&& task) {
        // Each task overwrites the key, so it ends up describing the last one queued. The copy has
        // to be taken before the task is moved into the queue.
        if (key) {
            key->origin = task.origin;
            key->callback = task.callback;
            key->event = task.event;
            key->sequence = task.sequence;
            key->mode = task.mode;
        }
        taskQueue.Enqueue(std::move(task));
        any = true;
    };
    if (listeners) {
        for (Item<ReceiveAllCallback>* i = listeners->Head(); i; i = i->next) {
            const ReceiveAllCallback& r = i->value;
            // A listener may have a handler for one mode only; it is passed over when the handler
            // for this mode is null.
            BusHandler h = mode == CBtask::kPostAndWait ? r.postAndWait : r.post;
            if (!h || !Bus::IsEligible(r, sender, event)) continue;
            auto wrapper = std::make_unique<Container<ReceiveAllData>>(
                ReceiveAllData(onBus, payload ? payload->Clone() : nullptr));
            // The origin is the bus here but the sender for the callbacks below; ForgetTasksFrom
            // and the search for a waiter both compare it. The release hands the wrapper to the
            // task.
            queue(CBtask(onBus, Callback(r.listener, h), event, wrapper.release(), seq, mode));
        }
    }
    if (calls) {
        for (Item<Callback>* i = calls->Head(); i; i = i->next) {
            if (!i->value.object || !i->value.handler) continue;
            queue(CBtask(sender, i->value, event, payload ? payload->Clone() : nullptr, seq, mode));
        }
    }
    return any;
}

void Application::Post(Component* sender, BusMessage event, ContainerBase* payload,
                       const List<ReceiveAllCallback>* listeners, const List<Callback>* calls, Bus* onBus) {
    if (event.Number() == NULL_EVENT) return;
    event = event.WithKind(KIND_POST);
    QueueTasks(sender, event, payload, listeners, calls, onBus, -1, CBtask::kPost, nullptr);
    // Only DrainTasks raises the depth. A post made by a handler that a bare PostAndWait is
    // running therefore drains at once, and may run that wait's remaining tasks too; their replies
    // still reach it through the waiters.
    if (dispatchDepth < 1) DrainTasks();
}

ContainerBase* Application::PostAndWait(Component* sender, BusMessage event, ContainerBase* payload,
                                        const List<ReceiveAllCallback>* listeners, const List<Callback>* calls,
                                        Bus* onBus) {
    std::int32_t seq = ++sequence;
    if (event.Number() == NULL_EVENT) return nullptr;
    event = event.WithKind(KIND_POST_AND_WAIT);
    CBtask key;
    if (!QueueTasks(sender, event, payload, listeners, calls, onBus, seq, CBtask::kPostAndWait, &key)) {
        return nullptr;
    }
    // The loop below ends when the last task has run or the queue is empty. The second condition
    // matters when that last task was dropped by one of the Forget methods: nothing would then set
    // done.
    key.done = 0;
    key.result = nullptr;
    // The list holds the address of a local variable, so the key must be off it before this frame
    // ends.
    waiters.AddTail(&key);
    // The key leaves the waiters however the loop ends; a reply collected before a handler threw
    // is deleted with it.
    struct Unwait {
        List<CBtask*>& waiters;
        CBtask& key;
        bool returned = false;
        ~Unwait() {
            waiters.Remove(&key);
            if (!returned) delete key.result;
        }
    } unwait{waiters, key};
    while (!key.done && !taskQueue.IsEmpty()) ProcessOneTask();
    unwait.returned = true;
    return key.result;
}

void Application::ProcessOneTask() {
    PeekPlatformMessage();
    CBtask task;
    // The task leaves the queue before its handler runs, so the handler can post, drain or forget
    // tasks without touching the one being executed.
    if (!taskQueue.RemoveHead(task)) return;
    if (task.mode == CBtask::kPostAndWait) {
        // Owned here until a waiter takes it; a reply that finds no waiter is deleted at the end
        // of this block.
        std::unique_ptr<ContainerBase> reply(task.Execute());
        for (Item<CBtask*>* w = waiters.Head(); w; w = w->next) {
            CBtask* key = w->value;
            if (key->origin != task.origin || !(key->event == task.event) || key->sequence != task.sequence) continue;
            // A null reply leaves the earlier one in place. With replies A, null and B, A is kept
            // through the null, then deleted when B replaces it, and the caller receives B.
            if (reply) {
                delete key->result;
                key->result = reply.release();
            }
            // Done is set even when the last task gave no reply, otherwise the wait would go on
            // running unrelated tasks until the queue was empty.
            if (*key == task) key->done = 1;
            break;
        }
    } else {
        delete task.Execute();
    }
}

void Application::DrainTasks() {
    DrainDepth depth(dispatchDepth);
    do {
        ProcessOneTask();
    } while (!taskQueue.IsEmpty());
}

void Application::ForgetTasksOf(const Component* component) {
    if (!component) return;
    taskQueue.RemoveIf([component](const CBtask& t) { return t.callback.object == component; });
}

int Application::ForgetTasksFrom(const void* origin, BusMessage spared) {
    if (!origin) return 0;
    // Event 0 as the spared event spares nothing, so every task of that origin goes.
    return taskQueue.RemoveIf([origin, spared](const CBtask& t) {
        return t.origin == origin && (spared.Number() == NULL_EVENT || t.event.Number() != spared.Number());
    });
}

int Application::ForgetTasksTo(const Component* receiver, BusMessage event,
                               const std::function<bool(const ContainerBase*)>& stale) {
    if (!receiver) return 0;
    // The predicate is asked only once receiver and event match. It sees the payload as queued:
    // for a receive-all listener that is the ReceiveAllData wrapper, and for a callback it is null
    // when the post carried no payload.
    return taskQueue.RemoveIf([&](const CBtask& t) {
        return t.callback.object == receiver && t.event.Number() == event.Number() && stale(t.payload);
    });
}

void Application::ForgetComponent(const Component* component) {
    if (!component || component == this) return;
    ForgetTasksOf(component);
    RemoveTerminateHandlersOf(component);
    topLevelWork.RemoveIf([component](const Callback& c) { return c.object == component; });
    for (auto& slot : timers) {
        if (slot.state != TimerCallback::kFree && slot.callback.object == component) RemoveTimer(slot.callback);
    }
}

// --- the top level ---

void Application::LeaveForTopLevel(const Callback& work) {
    if (!work.object || !work.handler || topLevelWork.Contains(work)) return;
    topLevelWork.AddTail(work);
}

void Application::RunTopLevelWork() {
    // A waiter counts as well as the depth, because PostAndWait runs tasks without raising the
    // depth.
    if (dispatchDepth > 0 || !waiters.IsEmpty()) return;
    // One at a time from the head: a piece of work may leave more, or delete the owner of another.
    Callback work;
    // The work is off the list before it is called, so a handler can leave the same work again and
    // this loop will run it.
    while (topLevelWork.RemoveHead(work)) {
        delete work.handler(work.object, BusMessage(NULL_EVENT), nullptr);
    }
}

// --- terminate handlers ---

void Application::AddTerminateHandler(const Callback& callback) { terminateHandlers.AddTail(callback); }

void Application::RemoveTerminateHandler(const Callback& callback) { terminateHandlers.RemoveAll(callback); }

void Application::RemoveTerminateHandlersOf(const Component* component) {
    terminateHandlers.RemoveIf([component](const Callback& c) { return c.object == component; });
}

std::int16_t Application::CanTerminate() {
    // Asked from a copy: a handler may unregister itself or another while answering.
    List<Callback> asked(terminateHandlers);
    std::int16_t answer = 1;
    for (Item<Callback>* i = asked.Head(); i; i = i->next) {
        // An earlier handler may have removed this one, or deleted its component.
        if (!terminateHandlers.Contains(i->value)) continue;
        // Each handler gets a fresh question, so what one writes into it cannot reach the next.
        Container<short> question(0);
        std::unique_ptr<ContainerBase> reply(i->value.handler(i->value.object, BusMessage(CAN_TERMINATE), &question));
        if (!reply) continue;
        const short* value = PayloadValue<short>(reply.get());
        // A reply without a short in it is reported but does not refuse. Replies of 1, 0 and 1
        // give 0, since no later answer lifts a refusal.
        if (!value) Assert(0, kBadBusData, "APP", __LINE__);
        else if (*value == 0) answer = 0;
    }
    return answer;
}

// --- shared image libraries ---

void Application::OpenQIF(QIFBase* user) {
    if (!user) return;
    std::string libraryName = user->GetName();
    for (Item<QIFCount*>* i = imageLibraries.Head(); i; i = i->next) {
        QIFCount* entry = i->value;
        if (entry->library->GetName() == libraryName) {
            user->ShareFrom(entry->library);
            user->SetSharedMaster(entry->library);
            ++entry->count;
            return;
        }
    }
    QIFBase* master = user->Create(libraryName.c_str());
    if (!master) return;
    // A report that stops the program while the master loads (an assertion answered Yes)
    // takes the master with it.
    std::unique_ptr<QIFBase> loading(master);
    OpenQIFLibrary(master);
    loading.release();
    imageLibraries.AddTail(new QIFCount{master, 1});
    user->ShareFrom(master);
    user->SetSharedMaster(master);
    // The entry's own reference is 1 and this user makes it 2; a second user of the name makes it
    // 3. Closing one brings it to 2, and closing the other brings it to 1, where CloseQIF frees
    // the master.
    ++imageLibraries.Tail()->value->count;
}

// The list is not searched by name first, so opening the same name twice gives two entries, each
// with its own master and count.
void Application::OpenQIFFromRecord(QIFBase* user, const BYTE* record, std::size_t recordSize) {
    if (!user) return;
    QIFBase* master = user->Create(user->GetName().c_str());
    if (!master) return;
    std::unique_ptr<QIFBase> loading(master);
    OpenQIFLibraryAt(master, record, recordSize);
    loading.release();
    imageLibraries.AddTail(new QIFCount{master, 1});
    user->ShareFrom(master);
    user->SetSharedMaster(master);
    ++imageLibraries.Tail()->value->count;
}

void Application::CloseQIF(QIFBase* user) {
    if (!user || closingLibraries) return;
    // A master being deleted closes itself through its destructor: not a use.
    for (Item<QIFCount*>* i = imageLibraries.Head(); i; i = i->next) {
        if (i->value->library == user) return;
    }
    // The user counts down the very master it shares: two masters may carry one name (a
    // library opened from a record is never shared by name), and closing one user must not
    // free the images another user still draws.
    QIFBase* master = user->GetSharedMaster();
    if (!master) return;
    // Cleared before counting down, so closing the same user again finds no master and cannot take
    // off a second use.
    user->SetSharedMaster(nullptr);
    for (Item<QIFCount*>* i = imageLibraries.Head(); i; i = i->next) {
        QIFCount* entry = i->value;
        if (entry->library != master) continue;
        if (entry->count > 1) --entry->count;
        if (entry->count <= 1) {
            imageLibraries.RemoveItem(i);
            // Deleting the master brings its destructor back into CloseQIF; the flag makes that
            // call return at once.
            closingLibraries = true;
            entry->library->DeleteImages();
            delete entry->library;
            closingLibraries = false;
            delete entry;
        }
        return;
    }
}

int Application::QIFUseCount(const std::string& libraryName) const {
    for (Item<QIFCount*>* i = imageLibraries.Head(); i; i = i->next) {
        // The entry's own reference is included, so a library with one user reports 2.
        if (i->value->library->GetName() == libraryName) return i->value->count;
    }
    return 0;
}

void Application::DeleteLibraries() {
    // Counts are ignored here: every master goes, whoever still shares it. The flag keeps the
    // destructors from changing the list through CloseQIF.
    closingLibraries = true;
    QIFCount* entry;
    while (imageLibraries.RemoveHead(entry)) {
        entry->library->DeleteImages();
        delete entry->library;
        delete entry;
    }
    closingLibraries = false;
}

bool Application::Check() const {
    if (!taskQueue.Check() || !waiters.Check() || !terminateHandlers.Check() || !topLevelWork.Check()) return false;
    if (dispatchDepth < 0) return false;
    int inUse = 0;
    int smallest = -1;
    for (const auto& slot : timers) {
        // Suspended slots count too, both as in use and for the tick. Slots at rates 10 and 25
        // have intervals of 100 and 40 ms, so the tick must be 40 even while the faster one is
        // suspended.
        if (slot.state == TimerCallback::kFree) continue;
        ++inUse;
        if (smallest < 0 || slot.interval < smallest) smallest = slot.interval;
    }
    if (inUse != slotsInUse) return false;
    return inUse == 0 ? tick == -1 : tick == smallest;
}
