/*
 * Bus messages enter through free entry functions, which unpack the receiver and the payload and
 * pass them to a member of the layer. A creation goes from type code to creator to new picture,
 * whose bus id is filed under its unit number; later commands find the picture through that same
 * table. Announced sprites stand back to front in one list, and hit tests walk it from the tail.
 * The first animating picture starts the timer and the last to leave stops it. Posting and
 * deleting may run queued work, so teardown takes a pointer out of its list before deleting what
 * it points to.
 */
#include "landscape/physical/physical_layer.h"

#include "core/application.h"
#include "core/assertion.h"
#include "ui/main_window.h"

#include <string>

namespace {

// Raised by the constructor, lowered by the destructor; the drop to 0 empties the creator
// registry, so a layer made after that needs its creators registered again.
short liveLayers = 0;

// The creator registry lives for the whole process; its creators go with the last layer.
List<short>& TypeCodes() {
    // Built on first use, so that a creator may be registered during static initialization,
    // whatever the order of the source files.
    static List<short> codes;
    return codes;
}
DynArray<PhysicalObject*>& CreatorTable() {
    static DynArray<PhysicalObject*> table(10);
    return table;
}

// The entries read self and value only after a true answer; on false they answer null and leave
// the layer alone. T follows from the caller's pointer: a short* makes the expected payload a
// short.
template <class T>
bool LayerArgs(Component* c, ContainerBase* p, PhysicalLayer*& self, T*& value, int line) {
    return BusArgs(c, p, self, value, "PHYSICAL", line);
}

ContainerBase* CreatePictureEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    LogicalCommandInfo* command;
    if (!LayerArgs(c, p, self, command, 152)) return nullptr;
    return self->CreatePicture(*command);
}

ContainerBase* DeliverCommandEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    LogicalCommandInfo* command;
    if (!LayerArgs(c, p, self, command, 171)) return nullptr;
    return self->DeliverCommand(*command);
}

ContainerBase* AddSpriteEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    Sprite** sprite;
    // The payload holds a pointer, so the value is a pointer to that pointer. The payload can have
    // the right shape and still carry a null sprite, hence the second test.
    if (!LayerArgs(c, p, self, sprite, 190) || !*sprite) return nullptr;
    return self->AddSprite(*sprite);
}

ContainerBase* RemoveSpriteEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    Sprite** sprite;
    if (!LayerArgs(c, p, self, sprite, 228) || !*sprite) return nullptr;
    return self->RemoveSprite(*sprite);
}

ContainerBase* DisableSpriteEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    Sprite** sprite;
    if (!LayerArgs(c, p, self, sprite, 249) || !*sprite) return nullptr;
    self->DisableSprite(*sprite);
    return nullptr;
}

ContainerBase* EnableSpriteEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    Sprite** sprite;
    if (!LayerArgs(c, p, self, sprite, 266) || !*sprite) return nullptr;
    self->EnableSprite(*sprite);
    return nullptr;
}

ContainerBase* ActivateObjectEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    short* id;
    if (!LayerArgs(c, p, self, id, 284)) return nullptr;
    return self->ActivateObject(*id);
}

ContainerBase* DeactivateObjectEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    short* id;
    if (!LayerArgs(c, p, self, id, 307)) return nullptr;
    return self->DeactivateObject(*id);
}

// Not among the handlers of Connect: StartAnimationTimer hands it to AddTimer, and
// StopAnimationTimer names the same function to take it away.
ContainerBase* AnimationTickEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    long* time;
    if (!LayerArgs(c, p, self, time, 333)) return nullptr;
    return self->AnimationTick(*time);
}

ContainerBase* RemoveViewportEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    ChildWindow** window;
    if (!LayerArgs(c, p, self, window, 339)) return nullptr;
    return self->RemoveViewport(*window);
}

ContainerBase* PointSelectedEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    Point* point;
    if (!LayerArgs(c, p, self, point, 355)) return nullptr;
    return self->PointSelected(*point);
}

ContainerBase* PointFlybyEntry(Component* c, BusMessage, ContainerBase* p) {
    PhysicalLayer* self;
    Point* point;
    if (!LayerArgs(c, p, self, point, 375)) return nullptr;
    return self->PointFlyby(*point);
}

ContainerBase* CloseEntry(Component* c, BusMessage, ContainerBase*) {
    PhysicalLayer* self;
    // A close carries no payload to unpack, so only the receiver is resolved.
    if (!BusReceiver(c, self, "PHYSICAL", __LINE__)) return nullptr;
    return self->Close();
}

} // namespace

PhysicalLayer::PhysicalLayer(const char* name) : AsynchronousBus(name, kDefaultName) { ++liveLayers; }

// The pictures must go while the bus part of the layer still exists: each one's destructor calls
// ForgetObject and then detaches. By now the subclass part is gone, so those virtual calls reach
// the versions of this class.
PhysicalLayer::~PhysicalLayer() {
    StopAnimationTimer();
    DeleteObjectsAndViewports();
    if (--liveLayers == 0) {
        List<short>& codes = TypeCodes();
        DynArray<PhysicalObject*>& table = CreatorTable();
        // Addresses already freed, kept for comparison only. With one creator under codes 3 and 7,
        // code 3 deletes it and code 7 finds it here and skips it.
        List<PhysicalObject*> deleted;
        short code = 0;
        while (codes.RemoveHead(code)) {
            PhysicalObject* creator = table[code];
            table[code] = nullptr;
            // One prototype registered under two codes is deleted once.
            if (!creator || deleted.Contains(creator)) continue;
            deleted.AddTail(creator);
            delete creator;
        }
    }
}

void PhysicalLayer::Connect() {
    AsynchronousBus::Connect();
    RegisterHandler(LOGICAL_UNIT_CREATED, CreatePictureEntry);
    RegisterHandler(SPRITE_CREATED, AddSpriteEntry);
    RegisterNamedHandler("SpriteDestroyed", RemoveSpriteEntry);
    RegisterHandler(SPRITE_DISABLED, DisableSpriteEntry);
    RegisterHandler(SPRITE_ENABLED, EnableSpriteEntry);
    RegisterHandler(PHYSICAL_OBJECT_ACTIVATED, ActivateObjectEntry);
    RegisterHandler(PHYSICAL_OBJECT_DEACTIVATED, DeactivateObjectEntry);
    RegisterHandler(VIEWPORT_DESTROYED, RemoveViewportEntry);
    RegisterHandler(POINT_SELECTED, PointSelectedEntry);
    RegisterHandler(POINT_FLYBY, PointFlybyEntry);
    RegisterNamedHandler("CloseGame", CloseEntry);
    RegisterOuterHandler(LOGICAL_COMMAND, DeliverCommandEntry);

    // The command reaches the layer only through its outer-bus handler.
    BlockEvent(LOGICAL_COMMAND, 0);
    for (BusMessage e : {BusMessage(SPRITE_CREATED), BusMessage(RegisterMessage("SpriteDestroyed")),
                         BusMessage(SPRITE_DISABLED), BusMessage(SPRITE_ENABLED),
                         BusMessage(PHYSICAL_OBJECT_ACTIVATED), BusMessage(PHYSICAL_OBJECT_DEACTIVATED)})
        BlockRelayedEvent(e, 2);
    for (BusMessage e : {BusMessage(VIEWPORT_DESTROYED), BusMessage(POINT_SELECTED), BusMessage(POINT_FLYBY),
                         BusMessage(RegisterMessage("Get Region Location")), BusMessage(FIND_REGION),
                         BusMessage(INVALIDATE_LANDSCAPE), BusMessage(INVALIDATE_VIEW)})
        BlockRelayedEvent(e, 0);
}

// Names the same entry functions that Connect registered, so it has an effect only after Connect.
void PhysicalLayer::DropPointHandlers() {
    UnregisterHandler(POINT_SELECTED, PointSelectedEntry);
    UnregisterHandler(POINT_FLYBY, PointFlybyEntry);
}

// --- creators ---

void PhysicalLayer::RegisterCreator(short typeCode, PhysicalObject* creator) {
    // The code is used directly as a table index, so a negative one must be stopped before it gets
    // there.
    if (typeCode < 0) {
        AssertFail("Picture type code " + std::to_string(typeCode) + " cannot be registered", "PHYSICAL", __LINE__);
        return;
    }
    List<short>& codes = TypeCodes();
    // Each code once in the list, so that the last layer deletes each creator once.
    if (!codes.Contains(typeCode)) codes.AddTail(typeCode);
    CreatorTable()[typeCode] = creator;
}

PhysicalObject* PhysicalLayer::Creator(short typeCode) {
    // The list is asked before the table, since a slot between registered codes has never been
    // filled here. With codes 2 and 5 registered, code 3 answers null without its slot being read.
    if (typeCode < 0 || !TypeCodes().Contains(typeCode)) return nullptr;
    return CreatorTable()[typeCode];
}

const List<short>& PhysicalLayer::RegisteredTypeCodes() { return TypeCodes(); }

short PhysicalLayer::LiveLayerCount() { return liveLayers; }

// --- objects and commands ---

ContainerBase* PhysicalLayer::CreatePicture(const LogicalCommandInfo& command) {
    // A picture of no unit could never be sent a command.
    if (command.object == LogicalCommandInfo::kNoObject) return nullptr;
    // Until a picture is made the unit names none, not one an earlier creation of it made.
    SetPictureId(command.object, kNoId);
    // A pointer, not a copy: it is read again after CreateInstance, so the command's data must
    // stay alive through the whole call.
    const short* code = PayloadValue<short>(command.data);
    PhysicalObject* creator = code ? Creator(*code) : nullptr;
    if (!creator) {
        AssertFail("No picture is registered for type code " + (code ? std::to_string(*code) : std::string("(none)")),
                   "PHYSICAL", __LINE__);
        return nullptr;
    }
    PhysicalObject* object = creator->CreateInstance(static_cast<std::uint16_t>(command.region));
    if (!object) return nullptr;
    // Listed before it joins the bus, because ActivateObject refuses a picture that is not in the
    // list. The unit's entry comes last, as the id to file is read once the picture is attached.
    objects.AddTail(object);
    object->SetTypeCode(static_cast<std::uint16_t>(*code));
    object->AttachToBus(this);
    SetPictureId(command.object, object->GetId());
    return nullptr;
}

std::uint16_t PhysicalLayer::PictureIdOf(std::uint16_t objectNumber) const {
    // Entries from idTableFilled on hold nothing meaningful and are not read: with 3 filled, unit
    // 5 simply has no picture.
    return objectNumber < idTableFilled ? idTable[objectNumber] : kNoId;
}

void PhysicalLayer::SetPictureId(std::uint16_t objectNumber, std::uint16_t pictureId) {
    // The filled part has no gaps. With 2 entries filled, filing picture 9 for unit 5 sets entries
    // 2, 3 and 4 to kNoId, raises the count to 6 and then writes entry 5. Filing kNoId past the
    // end changes nothing, since PictureIdOf already answers that there.
    if (objectNumber >= idTableFilled) {
        if (pictureId == kNoId) return;
        for (int k = idTableFilled; k < objectNumber; ++k) idTable[k] = kNoId;
        idTableFilled = objectNumber + 1;
    }
    idTable[objectNumber] = pictureId;
}

void PhysicalLayer::ComponentDetached(Component* component, std::uint16_t formerId) {
    AsynchronousBus::ComponentDetached(component, formerId);
    for (int k = 0; k < idTableFilled; ++k)
        if (idTable[k] == formerId) idTable[k] = kNoId;
    if (Application* app = GetApplication()) {
        // Ids travel as signed shorts, so they are cast back before comparing: picture 40000 is
        // posted as -25536 and would otherwise not match.
        auto names = [formerId](const ContainerBase* payload) {
            const short* named = PayloadValue<short>(payload);
            return named && static_cast<std::uint16_t>(*named) == formerId;
        };
        for (BusMessage notice : {BusMessage(PHYSICAL_OBJECT_ACTIVATED), BusMessage(PHYSICAL_OBJECT_DEACTIVATED)})
            app->ForgetTasksTo(this, notice, names);
    }
}

std::vector<PhysicalLayer::PictureRef> PhysicalLayer::PicturesNow() const {
    std::vector<PictureRef> now;
    now.reserve(static_cast<std::size_t>(objects.Count()));
    // Copies instead of a walk over the live list: a delivery may remove items, and a walk
    // standing on one of them would be lost. StillHere checks each copy before use.
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next) now.push_back({i->value, i->value->GetSerial()});
    return now;
}

PhysicalObject* PhysicalLayer::StillHere(const PictureRef& picture) const {
    // Only a picture of the list is alive: its serial may be read then.
    if (!objects.Contains(picture.object) || picture.object->GetSerial() != picture.serial) return nullptr;
    return picture.object;
}

ContainerBase* PhysicalLayer::DeliverCommand(const LogicalCommandInfo& command) {
    // Two cases end at the reply below: the unit has no entry, or the id leads to no
    // PhysicalObject on the bus. A reply number of 0 means that no reply is asked for, and nothing
    // is posted.
    const std::uint16_t picture = PictureIdOf(command.object);
    if (picture != kNoId && dynamic_cast<PhysicalObject*>(GetComponent(picture))) {
        Container<LogicalCommandInfo> copy(command);
        // The picture queues the command and plays it on later ticks, so these responses carry no
        // result; they are deleted here because the caller owns them.
        List<VectorBusResponse> replies = CollectFrom(picture, LOGICAL_COMMAND, &copy);
        DeleteResponses(replies);
        return nullptr;
    }
    // No picture will play it; whoever waits for its reply must not wait forever.
    if (command.reply.Number() != 0) Post(command.reply, command.replyData);
    return nullptr;
}

ContainerBase* PhysicalLayer::ActivateObject(short componentId) {
    auto* object = dynamic_cast<PhysicalObject*>(GetComponent(static_cast<std::uint16_t>(componentId)));
    // An id that names no object of this layer (one let go at a close, still on the bus until it
    // is deleted, included) must not start a timer that nothing would stop.
    if (!object || !objects.Contains(object) || animating.Contains(object)) return nullptr;
    // Tested before the picture is added: the other way round the list would never be empty here
    // and the timer would never start.
    if (animating.IsEmpty()) StartAnimationTimer();
    animating.AddTail(object);
    return nullptr;
}

ContainerBase* PhysicalLayer::DeactivateObject(short componentId) {
    // An id that no longer names a picture removes nothing, and the timer then stops only if the
    // list is empty anyway.
    auto* object = dynamic_cast<PhysicalObject*>(GetComponent(static_cast<std::uint16_t>(componentId)));
    if (object) animating.Remove(object);
    if (animating.IsEmpty()) StopAnimationTimer();
    return nullptr;
}

ContainerBase* PhysicalLayer::AnimationTick(long) { return nullptr; }

void PhysicalLayer::StartAnimationTimer(int ticksPerSecond) {
    // A running timer keeps its rate: asking for 5 ticks while it runs at 10 changes nothing, so a
    // caller that wants another rate must stop it first.
    if (timerRunning) return;
    // When AddTimer answers 0 the flag stays false, so StopAnimationTimer does not try to remove a
    // timer that was never added.
    timerRunning = AddTimer(AnimationTickEntry, ticksPerSecond) != 0;
}

void PhysicalLayer::StopAnimationTimer() {
    if (!timerRunning) return;
    RemoveTimer(AnimationTickEntry);
    timerRunning = false;
}

// Runs from the picture's destructor before its sprites are deleted, so they can still be asked
// for one by one.
void PhysicalLayer::ForgetObject(PhysicalObject* object) {
    objects.RemoveAll(object);
    // A picture let go may be deleted by someone else before its turn comes; left in this list, it
    // would be deleted a second time.
    picturesLetGo.RemoveAll(object);
    if (animating.RemoveAll(object) > 0 && animating.IsEmpty()) StopAnimationTimer();
    for (std::uint16_t i = 0; i < object->GetSpriteCount(); ++i) {
        if (Sprite* s = object->GetSprite(i)) ForgetSprite(s);
    }
}

void PhysicalLayer::ForgetSprite(Sprite* sprite) {
    // Its creation, enabling or disabling may still be queued (posted while a delivery ran, and
    // the sprite taken away by a later task that ran first: an arrow added and removed in one
    // turn of the queue): delivered after this, it would file a deleted sprite to be drawn.
    if (Application* app = GetApplication()) {
        // The predicate compares the pointer and does not look into the sprite.
        auto names = [sprite](const ContainerBase* payload) {
            Sprite* const* named = PayloadValue<Sprite*>(payload);
            return named && *named == sprite;
        };
        for (BusMessage notice : {BusMessage(SPRITE_CREATED), BusMessage(SPRITE_ENABLED), BusMessage(SPRITE_DISABLED)})
            app->ForgetTasksTo(this, notice, names);
    }
    // Pictures deleted by the layer's own destructor come through here as well, so a subclass that
    // frees the grid must also set cells to null. A null row is allowed and skipped; any other
    // must hold gridSize.width lists.
    if (cells) {
        for (int row = 0; row < gridSize.height; ++row) {
            if (!cells[row]) continue;
            for (int column = 0; column < gridSize.width; ++column) cells[row][column].RemoveAll(sprite);
        }
    }
    sprites.RemoveAll(sprite);
    disabled.RemoveAll(sprite);
}

void PhysicalLayer::DeleteObjectsAndViewports() {
    DeleteViewports();
    LetPicturesGo();
    DeletePicturesLetGo();
}

void PhysicalLayer::DeleteViewports() {
    // Each viewport leaves the list before it is deleted, so a notice about its window finds no
    // match in RemoveViewport and cannot delete it again.
    Viewport* viewport = nullptr;
    while (viewports.RemoveHead(viewport)) delete viewport;
}

void PhysicalLayer::LetPicturesGo() {
    PhysicalObject* object = nullptr;
    while (objects.RemoveHead(object)) picturesLetGo.AddTail(object);
    // From here on a command for one of these units is answered at once by DeliverCommand, though
    // the pictures may still be on the bus.
    for (int k = 0; k < idTableFilled; ++k) idTable[k] = kNoId;
    // Returning early leaves no timer behind, since it runs only while this list has entries.
    if (animating.IsEmpty()) return;
    animating.Clear();
    StopAnimationTimer();
}

void PhysicalLayer::DeletePicturesLetGo() {
    // The list is asked afresh each time round. With A and B let go, deleting A may run a nested
    // close that deletes B; the outer loop then finds the list empty and ends.
    PhysicalObject* object = nullptr;
    while (picturesLetGo.RemoveHead(object)) delete object;
}

ContainerBase* PhysicalLayer::Close() {
    // Only the pointers are dropped: the sprites belong to their pictures and are deleted with
    // them further down.
    sprites.Clear();
    disabled.Clear();
    animating.Clear();
    StopAnimationTimer();
    // The next battle's first hover is told, even over the region this one's last was.
    lastFlybyId = -1;
    // Last: the deletions' waits may begin the next battle, whose pictures, sprites and
    // viewports stay.
    DeleteObjectsAndViewports();
    return nullptr;
}

void PhysicalLayer::AddViewport(Viewport* viewport) {
    // A viewport listed twice would be deleted twice by DeleteViewports.
    if (viewport && !viewports.Contains(viewport)) viewports.AddTail(viewport);
}

ContainerBase* PhysicalLayer::RemoveViewport(ChildWindow* window) {
    // The notice comes after the native window is gone, and the layer may have deleted its
    // viewports (and with them their windows) meanwhile, when the game closed: the window named
    // is only compared with the windows of the viewports still here, never looked into.
    for (Item<Viewport*>* i = viewports.Head(); i; i = i->next) {
        Component* own = i->value->GetWindow();
        if (own && dynamic_cast<ChildWindow*>(own) == window) {
            // Saved before its item leaves the list; the loop must end here too, since i can no
            // longer be used to step on.
            Viewport* found = i->value;
            viewports.RemoveItem(i);
            delete found;
            break;
        }
    }
    return nullptr;
}

// --- sprites ---

void PhysicalLayer::InsertInDrawingOrder(List<Sprite*>& list, Sprite* sprite) {
    Sprite* first = nullptr;
    if (!list.PeekHead(first)) {
        list.AddTail(sprite);
        return;
    }
    // The walk below inserts behind an item it has already passed, so a place before the head
    // needs a case of its own.
    if (first->IsInFrontOf(*sprite)) {
        list.AddHead(sprite);
        return;
    }
    // With ranks 1, 3, 3, 5 from back to front, a new 3 passes 1 and both 3s, because a tie is not
    // in front, and goes in before the 5. The first NextItem steps over the head, which was
    // compared above.
    ListIterator<Sprite*> walk(&list);
    Item<Sprite*>* last = nullptr;
    walk.NextItem(last);
    for (;;) {
        Item<Sprite*>* next = nullptr;
        // At the end of the walk the peek answers the item returned last.
        if (!walk.PeekItem(next) || next == last) {
            list.AddTail(sprite);
            return;
        }
        if (next->value->IsInFrontOf(*sprite)) {
            walk.Insert(sprite);
            return;
        }
        walk.NextItem(last);
    }
}

ContainerBase* PhysicalLayer::AddSprite(Sprite* sprite) {
    sprite->SetRedraw(0);
    // Announced twice, a sprite would be drawn twice and outlive its first removal here.
    if (sprites.Contains(sprite)) return nullptr;
    InsertInDrawingOrder(sprites, sprite);
    return nullptr;
}

ContainerBase* PhysicalLayer::RemoveSprite(Sprite* sprite) {
    // Forgotten before the view is invalidated, so that a redraw during the wait no longer finds
    // the sprite in the layer's lists. The sprite itself must still exist, as its rectangle is
    // read next.
    ForgetSprite(sprite);
    Container<Box> where(sprite->GetRect());
    delete PostAndWait(INVALIDATE_VIEW, &where);
    return nullptr;
}

void PhysicalLayer::DisableSprite(Sprite* sprite) {
    // Moved from one list to the other before the wait below, so that work run during it sees the
    // sprite in exactly one of them.
    sprites.RemoveAll(sprite);
    if (!disabled.Contains(sprite)) disabled.AddTail(sprite);
    Container<Box> where(sprite->GetRect());
    delete PostAndWait(INVALIDATE_VIEW, &where);
}

void PhysicalLayer::EnableSprite(Sprite* sprite) {
    disabled.RemoveAll(sprite);
    // A virtual call, so a subclass that files sprites in its own way does so for an enabled one
    // too. Leaving the disabled list first keeps the sprite from being in both.
    AddSprite(sprite);
    Container<Box> where(sprite->GetRect());
    delete PostAndWait(INVALIDATE_VIEW, &where);
}

Sprite* PhysicalLayer::SpriteAt(const Point& point) const {
    // Sprites nearer the front stand later in the list, so the first hit from the tail is the one
    // seen on top. Disabled sprites are in another list and cannot be hit.
    for (Item<Sprite*>* i = sprites.Tail(); i; i = i->prev) {
        if (i->value->HitTest(point)) return i->value;
    }
    return nullptr;
}

short PhysicalLayer::HitTest(const Point& point) const {
    Sprite* s = SpriteAt(point);
    // Object ids above 32767 come out negative, 40000 as -25536, so callers must compare with
    // exactly -1 and not test for less than zero.
    return s ? static_cast<short>(s->GetObjectId()) : static_cast<short>(-1);
}

PhysicalObject* PhysicalLayer::ObjectAt(const Point& point) const {
    const short hit = HitTest(point);
    if (hit == -1) return nullptr;
    for (Item<PhysicalObject*>* i = objects.Head(); i; i = i->next) {
        // The cast undoes the narrowing in HitTest, so that large ids match again.
        if (i->value->GetObjectId() == static_cast<std::uint16_t>(hit)) return i->value;
    }
    return nullptr;
}

short PhysicalLayer::RegionAt(const Point& point) {
    short region = HitTest(point);
    if (region == -1) {
        Container<Point> where(point);
        // Asked only when no sprite is hit. A reply without a short in it leaves the region at -1,
        // and the value is copied out before the reply is deleted.
        ContainerBase* reply = PostAndWait(FIND_REGION, &where);
        if (const short* found = PayloadValue<short>(reply)) region = *found;
        delete reply;
    }
    return region;
}

ContainerBase* PhysicalLayer::PointSelected(const Point& point) {
    const short found = RegionAt(point);
    if (found == -1) {
        if (Application* app = GetApplication()) app->Beep();
        return nullptr;
    }
    Container<short> region(found);
    Post(REGION_SELECTED, &region);
    return nullptr;
}

ContainerBase* PhysicalLayer::PointFlyby(const Point& point) {
    const short found = RegionAt(point);
    // Leaving all regions does not reset the last one: hovering over 4, 4, nothing, 4 and 7 posts
    // only 4 and 7.
    if (found == -1 || found == lastFlybyId) return nullptr;
    // Set before the post, so that a hover handled while it runs is compared with the new region.
    lastFlybyId = found;
    Container<short> region(found);
    Post(REGION_FLYBY, &region);
    return nullptr;
}

// Meant to be asked between operations, not inside one: ActivateObject, for example, starts the
// timer just before it adds the picture, and the last test fails in between.
bool PhysicalLayer::Check() const {
    for (Item<Sprite*>* i = sprites.Head(); i; i = i->next) {
        if (disabled.Contains(i->value)) return false;
    }
    for (Item<PhysicalObject*>* i = animating.Head(); i; i = i->next) {
        if (!objects.Contains(i->value)) return false;
        for (Item<PhysicalObject*>* j = i->next; j; j = j->next)
            if (j->value == i->value) return false;
    }
    for (int k = 0; k < idTableFilled; ++k) {
        const std::uint16_t picture = idTable[k];
        if (picture == kNoId) continue;
        auto* object = dynamic_cast<PhysicalObject*>(GetComponent(picture));
        if (!object || !objects.Contains(object)) return false;
    }
    return timerRunning == !animating.IsEmpty();
}

bool PhysicalLayer::CheckDrawingOrder() const {
    // Compares every pair and not just neighbours, 6 comparisons for 4 sprites, so the answer does
    // not depend on the order being transitive.
    for (Item<Sprite*>* i = sprites.Head(); i; i = i->next) {
        for (Item<Sprite*>* j = i->next; j; j = j->next)
            if (i->value->IsInFrontOf(*j->value)) return false;
    }
    return true;
}
