/*
 * Carries mouse events, menu events and dirty rectangles through a tree of displays. Each drawing
 * call runs in Bitmap first, and the rectangle it returns, unless empty, goes to RectChanged for
 * this display and to InvalidateChildren for those below. Mouse events travel the other way in
 * effect: the deepest display under the point is asked first, and one that declines passes the
 * event back to its parent. The layout object holds the children's constraints next to the child
 * list, so both are updated together when a child comes or goes.
 */
#include "ui/display.h"

#include "core/absent_payload.h"
#include "core/application.h"
#include "core/assertion.h"
#include "core/events.h"
#include "ui/menu.h"

// Tries the payload types in turn and leaves id untouched when it returns false. The 28-bit mask
// is followed by a cast to 16 bits, so a word of 0x20010005 becomes 0x00010005 and then id 5.
bool MenuEventItemId(ContainerBase* payload, std::uint16_t& id) {
    // A menu event without an id names no item; it must not change item 0.
    if (PayloadAbsent(payload)) return false;
    if (const BusMessage* m = PayloadValue<BusMessage>(payload)) {
        id = static_cast<std::uint16_t>(m->Word() & 0x0FFFFFFFu);
        return true;
    }
    if (const long* l = PayloadValue<long>(payload)) {
        id = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*l) & 0x0FFFFFFFu);
        return true;
    }
    if (const int* i = PayloadValue<int>(payload)) {
        id = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*i) & 0x0FFFFFFFu);
        return true;
    }
    if (const short* s = PayloadValue<short>(payload)) {
        // Sign does not survive the cast: a short of -1 names item 65535.
        id = static_cast<std::uint16_t>(*s);
        return true;
    }
    return false;
}

namespace {

// The event is a template argument, so each registered function knows its own event and need not
// look at the message it is passed.
template <int Event>
ContainerBase* MenuEventEntry(Component* receiver, BusMessage, ContainerBase* payload) {
    auto* self = dynamic_cast<Display*>(receiver);
    std::uint16_t id = 0;
    if (!self || !MenuEventItemId(payload, id)) {
        Assert(0, kBadBusData, "DISPLAY", __LINE__);
        return nullptr;
    }
    Menu* menu = self->GetMenu();
    // A display without a menu ignores the event quietly, whereas a wrong receiver or payload is
    // asserted above.
    if (!menu) return nullptr;
    switch (Event) {
    case ENABLE_MENU_ITEM: menu->Enable(id, 1); break;
    case DISABLE_MENU_ITEM: menu->Disable(id); break;
    case CHECK_MENU_ITEM: menu->Check(id, 1); break;
    case UNCHECK_MENU_ITEM: menu->Uncheck(id); break;
    default: break;
    }
    return nullptr;
}

} // namespace

Display::Display(const Dim& size, const char* name) : Bitmap(size, Bitmap::Plain), Component(name, "Unnamed Display") {
    Init();
}

Display::Display(const Dim& size, const char* name, const char* defaultName)
    : Bitmap(size, Bitmap::Plain), Component(name, defaultName) {
    Init();
}

// Runs in the constructor body, when the Bitmap base is already built and GetSize can answer.
void Display::Init() { layout_ = new TLayoutWindow(this, GetSize()); }

Display::~Display() {
    // Children go first because RemoveChild still uses layout_, which is therefore deleted last.
    // The application is told to forget this display before its memory goes.
    DetachChildren();
    delete menu_;
    menu_ = nullptr;
    if (Application* app = GetApplication()) app->ForgetMouseTile(this);
    delete layout_;
}

void Display::DetachChildren() {
    // Restarts from the head each time, since Detach may take the child's item out of the list and
    // a saved position would be stale.
    while (!children_.IsEmpty()) {
        Display* child = children_.Head()->value;
        child->Detach();
        // A child that does not take itself out is let go here.
        if (children_.Head() && children_.Head()->value == child) RemoveChild(child);
    }
}

// --- drawing with propagation ---

Box Display::Fill(unsigned char colour) {
    const Box b = Bitmap::Fill(colour);
    // An empty result means no pixels were touched, and nothing is reported; the other drawing
    // calls below follow the same pattern.
    if (b.width > 0 && b.height > 0) {
        RectChanged(b);
        InvalidateChildren(b);
    }
    return b;
}

Box Display::Draw(const Point& at, Bitmap& source, const Box& sourceRect, int mode) {
    const Box b = Bitmap::Draw(at, source, sourceRect, mode);
    if (b.width > 0 && b.height > 0) {
        RectChanged(b);
        InvalidateChildren(b);
    }
    return b;
}

Box Display::FrameRect(const Box& rect, short r, short g, short b) {
    const Box box = Bitmap::FrameRect(rect, r, g, b);
    if (box.width > 0 && box.height > 0) {
        RectChanged(box);
        InvalidateChildren(box);
    }
    return box;
}

Box Display::MarkChanged(const Box& rect) {
    const Box b = Bitmap::MarkChanged(rect);
    if (b.width > 0 && b.height > 0) {
        RectChanged(b);
        InvalidateChildren(b);
    }
    return b;
}

void Display::Resize(const Dim& size) {
    // Old rectangles could lie outside a smaller bitmap, so they are dropped before the size
    // changes.
    Validate();
    Invalidate(Box(0, 0, size.width, size.height));
    Bitmap::Resize(size);
    // Comes after Bitmap::Resize because GetSize reports the bitmap's current size.
    layout_->SetSize(GetSize());
}

// --- mouse ---

void Display::OnMouseMove(const Point&) {}
void Display::OnLButtonDown(const Point&) {}
void Display::OnLButtonUp(const Point&) {}
void Display::OnLButtonDblClk(const Point&) {}
void Display::OnHover(const Point&) {}
void Display::OnMouseEnter(const Point&) {}
void Display::OnMouseLeave(const Point&) {}
void Display::OnCaptureLost() {}
void Display::PrepareContextMenu(const Point&) {}

void Display::CallHandler(int kind, const Point& p) {
    switch (kind) {
    case kMouseMove: OnMouseMove(p); break;
    case kLeftDown: OnLButtonDown(p); break;
    case kLeftUp: OnLButtonUp(p); break;
    case kLeftDoubleClick: OnLButtonDblClk(p); break;
    case kHover: OnHover(p); break;
    case kMouseEnter: OnMouseEnter(p); break;
    case kMouseLeave: OnMouseLeave(p); break;
    default: break;
    }
}

void Display::EnableMouseEvent(int kind) {
    // The range test guards the array index; kinds outside 0..6 are ignored.
    if (kind >= 0 && kind < kMouseKinds) mouseFlags_[kind] = 1;
}
void Display::DisableMouseEvent(int kind) {
    if (kind >= 0 && kind < kMouseKinds) mouseFlags_[kind] = 0;
}
void Display::DisableAllMouseEvents() {
    for (auto& f : mouseFlags_) f = 0;
}
bool Display::MouseEventEnabled(int kind) const { return kind >= 0 && kind < kMouseKinds && mouseFlags_[kind] != 0; }

std::int16_t Display::DispatchMouseEvent(int kind, const Point& p) {
    // A captor equal to this display falls through to the normal search; sending it to itself
    // would recurse without end.
    if (captor_ && captor_ != this) {
        // The captor gets the point in its own coordinates, through every display between.
        Point q = p;
        // For p (30, 40), a captor at (5, 5) inside a child at (10, 20) gets (15, 15). The point
        // may fall outside the captor, as no bounds are tested here.
        for (Display* d = captor_; d && d != this; d = d->GetParentDisplay()) q -= d->GetPosition();
        return captor_->DispatchMouseEvent(kind, q);
    }
    bool claimed = false;
    for (Item<Display*>* i = children_.Head(); i; i = i->next) {
        Display* child = i->value;
        if (!child->GetRect().Contains(p)) continue;
        claimed = true;
        if (child->DispatchMouseEvent(kind, p - child->GetPosition())) return 1;
        // Only the first child holding the point is asked. If it declines, later siblings under
        // the same point are skipped and this display gets its turn.
        break;
    }
    // Only a display with no child under the point registers as the mouse tile, so parents do not
    // replace it on the way back. This precedes the flag test and happens even when its own move
    // handler is disabled.
    if (!claimed && kind == kMouseMove) {
        if (Application* app = GetApplication()) app->SetMouseTile(this, p, static_cast<std::int16_t>(hoverDelay_));
    }
    // A disabled kind returns 0, which lets the parent try its own handler.
    if (kind >= 0 && kind < kMouseKinds && mouseFlags_[kind]) {
        CallHandler(kind, p);
        return 1;
    }
    return 0;
}

Display* Display::FindContextMenuDisplay(const Point& p) {
    for (Item<Display*>* i = children_.Head(); i; i = i->next) {
        Display* child = i->value;
        if (!child->GetRect().Contains(p)) continue;
        Display* found = child->FindContextMenuDisplay(p - child->GetPosition());
        // The child has run PrepareContextMenu by now, so a menu made there on demand is found.
        // Without one the search falls back to this display, whose own menu the caller still has
        // to test for null.
        if (found && found->GetContextMenu()) return found;
        break;
    }
    PrepareContextMenu(p);
    return this;
}

void Display::CaptureMouse() {
    Assert(captor_ == nullptr, "Mouse has already been captured", "DISPLAY", __LINE__);
    SetCaptor(this);
}

void Display::ReleaseMouse() {
    Assert(captor_ == this, "Invalid attempt to release the mouse", "DISPLAY", __LINE__);
    ClearCaptor();
}

// Records the captor in this display alone; a dispatch that starts higher up sees it only if that
// display's captor_ is set as well.
void Display::SetCaptor(Display* captor) { captor_ = captor; }
void Display::ClearCaptor() { captor_ = nullptr; }

// --- menus ---

void Display::RegisterMenuHandlers() {
    // The constructors do not call this, so menu events reach the menu only after a separate call.
    RegisterHandler(ENABLE_MENU_ITEM, &MenuEventEntry<ENABLE_MENU_ITEM>);
    RegisterHandler(DISABLE_MENU_ITEM, &MenuEventEntry<DISABLE_MENU_ITEM>);
    RegisterHandler(CHECK_MENU_ITEM, &MenuEventEntry<CHECK_MENU_ITEM>);
    RegisterHandler(UNCHECK_MENU_ITEM, &MenuEventEntry<UNCHECK_MENU_ITEM>);
}

void Display::SetMenu(Menu* menu) {
    // Setting the current menu again must not delete it. Any other value, null included, deletes
    // the old menu and takes ownership of the new one.
    if (menu == menu_) return;
    delete menu_;
    menu_ = menu;
}

void Display::SetMenuFrom(const char* source) { SetMenu(MakeMenu(source)); }

Menu* Display::GetContextMenu() { return menu_ ? menu_->GetPopup(0) : nullptr; }

Display* Display::GetRoot() { return this; }

std::int16_t Display::IsSame(const Display* other) const { return other == this ? 1 : 0; }

Display* Display::GetParentDisplay() const { return nullptr; }

void Display::Detach() {}

void Display::MoveResize(const Box& box) {
    // Assigned before Resize, which is virtual, so an override already sees the new position.
    position_ = box.Origin();
    Resize(box.Size());
}

// --- invalidation ---

void Display::InvalidateTree(const Box& box) {
    Invalidate(box);
    InvalidateChildren(box);
}

void Display::InvalidateRect(const Box& box) { Invalidate(box); }

// Marks this display only; carrying the rectangle further up is left to overrides.
void Display::RectChanged(const Box& box) { Invalidate(box); }

void Display::Invalidate(const Box& box) {
    if (box.width <= 0 || box.height <= 0) return;
    Box b = box;
    // Clips b to the display in place; a box wholly outside leaves nothing to list.
    if (!Box(0, 0, GetWidth(), GetHeight()).Clip(b) || b.width <= 0 || b.height <= 0) return;
    for (Item<Box>* i = dirty_.Head(); i;) {
        // Saved before RemoveItem takes the current item out of the list.
        Item<Box>* next = i->next;
        if (i->value.Overlaps(b)) {
            // The merged box is tested against later items only. With (20, 20, 5, 5) and then (0,
            // 0, 10, 30) listed, adding (5, 0, 20, 5) misses the first, joins the second as (0, 0,
            // 25, 30), and leaves the first listed although now covered.
            b = b | i->value;
            dirty_.RemoveItem(i);
        }
        i = next;
    }
    dirty_.AddTail(b);
}

void Display::InvalidateChildren(const Box& box) {
    for (Item<Display*>* i = children_.Head(); i; i = i->next) {
        Display* child = i->value;
        // Shifts the box into the child's coordinates: (10, 10, 20, 20) for a child at (15, 5)
        // becomes (-5, 5, 20, 20), and Invalidate cuts off the part left of 0.
        const Box local = box - child->GetPosition();
        child->Invalidate(local);
        child->InvalidateChildren(local);
    }
}

void Display::Validate() { dirty_.Clear(); }

void Display::Redraw() {
    layout_->RedrawChildren();
    // Comes last, so rectangles added while the children redraw are cleared too.
    Validate();
}

// --- children ---

void Display::AddChild(Display* child, const LayoutConstraints& constraints) {
    // Null and already attached children are ignored, which keeps the list free of duplicates; the
    // constraints of an attached child stay as they were.
    if (!child || children_.Contains(child)) return;
    layout_->SetChildConstraints(child, constraints);
    children_.AddTail(child);
}

void Display::RemoveChild(Display* child) {
    layout_->RemoveChild(child);
    children_.Remove(child);
    // Otherwise the next mouse event would be sent to a child that has left.
    if (captor_ == child) captor_ = nullptr;
}

bool Display::GetChildConstraints(const Display* child, LayoutConstraints& out) const {
    return layout_->GetChildConstraints(child, out);
}

void Display::SetChildConstraints(Display* child, const LayoutConstraints& constraints) {
    layout_->SetChildConstraints(child, constraints);
    // Applies the new constraints at once, whereas AddChild makes no Layout call of its own.
    layout_->Layout();
}

bool Display::Check() const {
    for (Item<Box>* i = dirty_.Head(); i; i = i->next) {
        const Box& b = i->value;
        // Touching the far edge is allowed: x 90 with width 10 passes in a display 100 wide.
        // Overlapping rectangles are not an error here.
        if (b.width < 1 || b.height < 1 || b.x < 0 || b.y < 0 || b.x + b.width > GetWidth() || b.y + b.height > GetHeight())
            return false;
    }
    for (Item<Display*>* i = children_.Head(); i; i = i->next)
        for (Item<Display*>* j = i->next; j; j = j->next)
            if (i->value == j->value) return false;
    return true;
}
