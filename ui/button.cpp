/*
 * Turns mouse input and menu messages into changes of one state word, whose enabled and down bits
 * pick the image that Redraw draws. A press saves that word, captures the mouse and follows the
 * pointer until a release, a lost capture or a menu event ends it through StopTracking; a release
 * inside then goes on to Fire. The multi-state form keeps a table of commands, sections and texts
 * and copies one row at a time into the plain button's fields, so that the inherited drawing and
 * mouse code serves every state unchanged.
 */
#include "ui/button.h"

#include "core/application.h"
#include "core/assertion.h"
#include "core/message_registry.h"
#include "ui/main_window.h"
#include "ui/set_text_data.h"

#include <algorithm>

namespace {

constexpr const char* kSource = "BUTTON";

// One instance is made per menu event, so the event is known at compile time and the message
// argument goes unused. The payload carries the command word, which the called method compares
// with the button's own.
template <int Event>
ContainerBase* MenuEventEntry(Component* receiver, BusMessage, ContainerBase* payload) {
    Button* self;
    BusMessage* word;
    if (!BusArgs(receiver, payload, self, word, kSource, __LINE__)) return nullptr;
    switch (Event) {
    case ENABLE_MENU_ITEM: self->Enable(*word); break;
    case DISABLE_MENU_ITEM: self->Disable(*word); break;
    case CHECK_MENU_ITEM: self->Check(*word); break;
    case UNCHECK_MENU_ITEM: self->Uncheck(*word); break;
    default: break;
    }
    return nullptr;
}

// Only the numbers are compared; two words that differ in anything else still count as the same
// command.
bool SameCommand(BusMessage a, BusMessage b) { return a.Number() == b.Number(); }

} // namespace

Button::Button(const char* library, const char* section, BusMessage command, const char* statusText,
               const char* toolTipText, const char* name, std::uint16_t toggle)
    : Tile(Box(), name ? name : "Unnamed button"), command_(command), art_(library),
      toolTip_(toolTipText ? toolTipText : ""), statusText_(statusText ? statusText : ""),
      section_(section ? section : ""), toggle_(toggle) {
    // The picture is fetched only to learn its size and is released again at once. This one image
    // gives the art size for all four; without it artSize_ keeps its default.
    if (Bitmap* up = art_.GetBitmapByName("UpEnabled", section_.c_str())) {
        artSize_ = up->GetSize();
        art_.ReleaseBitmap("UpEnabled", section_.c_str());
    } else {
        // A button without its art would be an invisible, zero-sized hole in its toolbar.
        AssertFail("Missing button art \"UpEnabled\" in section \"" + section_ + "\" of library \"" +
                       std::string(library ? library : "") + "\"",
                   kSource, __LINE__);
    }
}

Button::~Button() {
    if (tracking_ && GetCaptor() == this) ReleaseMouse();
}

void Button::Connect() { RegisterMenuHandlers(); }

void Button::RegisterMenuHandlers() {
    RegisterHandler(ENABLE_MENU_ITEM, &MenuEventEntry<ENABLE_MENU_ITEM>);
    RegisterHandler(DISABLE_MENU_ITEM, &MenuEventEntry<DISABLE_MENU_ITEM>);
    RegisterHandler(CHECK_MENU_ITEM, &MenuEventEntry<CHECK_MENU_ITEM>);
    RegisterHandler(UNCHECK_MENU_ITEM, &MenuEventEntry<UNCHECK_MENU_ITEM>);
}

// Mouse moves are left out here: OnLButtonDown turns them on for the length of a press and
// StopTracking turns them off.
void Button::EnableMouseEvents() {
    EnableMouseEvent(kLeftUp);
    EnableMouseEvent(kLeftDown);
    EnableMouseEvent(kHover);
    EnableMouseEvent(kMouseEnter);
    EnableMouseEvent(kMouseLeave);
}

// Each successful fetch is paired with a release under the same image and section names, so
// section_ must not change between the two.
bool Button::DrawImage(const char* image) {
    Bitmap* b = art_.GetBitmapByName(image, section_.c_str());
    if (!b) return false;
    DrawAll(Point(0, 0), *b, 1);
    art_.ReleaseBitmap(image, section_.c_str());
    return true;
}

void Button::DrawUpEnabled() { DrawImage("UpEnabled"); }
void Button::DrawDownEnabled() { DrawImage("DownEnabled"); }
void Button::DrawUpDisabled() { DrawImage("UpDisabled"); }
void Button::DrawDownDisabled() { DrawImage("DownDisabled"); }

void Button::Redraw() {
    if (IsEnabled()) {
        if (IsDown()) DrawDownEnabled();
        else DrawUpEnabled();
    } else {
        if (IsDown()) DrawDownDisabled();
        else DrawUpDisabled();
    }
    Show();
}

// Replaces the whole word, not just the two bits in use, and neither redraws nor ends a press; the
// caller has to see to both.
void Button::SetStateBits(std::uint16_t state) { state_ = state; }

Dim Button::GetArtSize() const { return artSize_; }

void Button::OnCommand(BusMessage) {}

void Button::Fire() {
    Container<BusMessage> payload(command_);
    PostNamed("Command", &payload);
}

void Button::OnLButtonDown(const Point&) {
    // A plain button that is already down ignores the press, but a toggle that is down accepts it,
    // since that press is what may lift it again.
    if (!IsEnabled() || (!toggle_ && IsDown())) return;
    delete PostNamedEventAndWait("ToolTipKill");
    // The tool-tip's handler may have pumped messages; a Disable heard meanwhile wins.
    if (!IsEnabled()) return;
    tracking_ = 1;
    if (GetCaptor() != this) CaptureMouse();
    EnableMouseEvent(kMouseMove);
    // Saved before the down bit is set: the move, release and capture-loss handlers all need to
    // know how the button stood before the press.
    savedState_ = state_;
    state_ |= kDownBit;
    Redraw();
}

void Button::OnMouseMove(const Point& p) {
    if (!IsEnabled() || !tracking_) return;
    // A toggle that was down before the press stays down wherever the pointer goes; only the
    // release decides whether it comes up.
    if (toggle_ && (savedState_ & kDownBit)) return;
    if (Box(0, 0, GetWidth(), GetHeight()).Contains(p)) state_ |= kDownBit;
    else state_ &= static_cast<std::uint16_t>(~kDownBit);
    Redraw();
}

void Button::StopTracking() {
    if (GetCaptor() == this) ReleaseMouse();
    DisableMouseEvent(kMouseMove);
    tracking_ = 0;
}

// The press ends unclicked: the button shows as it did before it.
void Button::OnCaptureLost() {
    // With no press under way savedState_ is out of date, and restoring it would undo menu events
    // heard since.
    if (!tracking_) return;
    state_ = savedState_;
    StopTracking();
    Redraw();
}

void Button::OnLButtonUp(const Point& p) {
    bool inside = false;
    if (IsEnabled() && tracking_) {
        inside = Box(0, 0, GetWidth(), GetHeight()).Contains(p);
        // A plain button always comes up. A toggle comes up only if it was down before and is
        // released inside: from 0xfffe a first click leaves 0xffff, and a second, having saved
        // 0xffff, gives 0xfffe. A first press released outside was already lifted by the mouse
        // moves.
        if (!toggle_ || ((savedState_ & kDownBit) && inside)) state_ &= static_cast<std::uint16_t>(~kDownBit);
    }
    if (tracking_) {
        StopTracking();
        Container<SetTextData> text(SetTextData(BusMessage(RegisterMessage("Sbar1")).Word(), "Up", 1));
        PostNamed("SetItemText", &text);
    }
    // True only for an enabled button with a press of its own, so a stray release, or one after
    // Disable ended the press, posts no command.
    if (inside) Fire();
    Redraw();
}

// The help shows over the main window's status line, which comes back when it ends; without a
// main window of that kind it is the application's line 1 itself.
void Button::ShowHint(const char* text) {
    Application* app = GetApplication();
    if (!app) return;
    if (auto* main = dynamic_cast<MainWindow*>(app->GetMainDisplay())) main->ShowHint(text);
    else app->SetStatusText(text, 1);
}

void Button::EndHint() {
    Application* app = GetApplication();
    if (!app) return;
    if (auto* main = dynamic_cast<MainWindow*>(app->GetMainDisplay())) main->EndHint();
    else app->SetStatusText("", 1);
}

void Button::OnHover(const Point&) {
    // A button that is down, a latched toggle included, offers no tool-tip.
    if (IsDown() || tracking_) return;
    Container<short> on(1);
    PostNamed("ToolTipEnable", &on);
}

void Button::OnMouseEnter(const Point&) {
    hovered_ = true;
    if (!statusText_.empty())
        ShowHint(statusText_.c_str());
    Container<char*> tip(toolTip_.c_str());
    PostNamed("ToolTipText", &tip);
}

void Button::OnMouseLeave(const Point&) {
    hovered_ = false;
    if (!statusText_.empty())
        EndHint();
    Container<short> off(0);
    PostNamed("ToolTipEnable", &off);
}

std::int16_t Button::Enable(BusMessage event) {
    if (!SameCommand(event, command_)) return 0;
    state_ |= kEnabledBit;
    Redraw();
    return 0;
}

std::int16_t Button::Disable(BusMessage event) {
    if (!SameCommand(event, command_)) return 0;
    // Ending the press here keeps a disabled button from tracking, and the release that follows
    // finds nothing to fire.
    if (tracking_) {
        StopTracking();
        if (!toggle_) state_ &= static_cast<std::uint16_t>(~kDownBit);
    }
    state_ &= static_cast<std::uint16_t>(~kEnabledBit);
    Redraw();
    return 0;
}

std::int16_t Button::Check(BusMessage event) {
    if (!SameCommand(event, command_)) return 0;
    state_ |= kDownBit;
    Redraw();
    return 0;
}

std::int16_t Button::Uncheck(BusMessage event) {
    if (!SameCommand(event, command_)) return 0;
    // Dropping the press first keeps its later moves and release from changing the bit cleared
    // below.
    if (tracking_) StopTracking();
    state_ &= static_cast<std::uint16_t>(~kDownBit);
    Redraw();
    return 0;
}

// --- MultiStateButton ---

MultiStateButton::MultiStateButton(int states, const char* library, const char* section, BusMessage command,
                                   const char* statusText, const char* toolTipText, const char* name)
    : Button(library, section, command, statusText, toolTipText, name, 0),
      // A button of no states would have nothing to step through (and no state to wrap to).
      count_(std::max(1, states)), defaultToolTip_(toolTipText ? toolTipText : ""),
      defaultStatus_(statusText ? statusText : "") {
    // The base constructor has already turned null texts into empty strings, so every state starts
    // as a copy of the button's own fields.
    states_.assign(static_cast<std::size_t>(count_), StateInfo{command, section_, statusText_, toolTip_});
    enabled_.assign(static_cast<std::size_t>(count_), 1);
}

// Only the table changes; even for the current state nothing shows until SetState copies the row.
// Empty texts fall back to the defaults there, but an empty section is used as it is.
void MultiStateButton::SetStateInfo(int index, const char* section, BusMessage command, const char* statusText,
                                    const char* toolTipText) {
    if (index < 0 || index >= count_) return;
    states_[index] = StateInfo{command, section ? section : "", statusText ? statusText : "",
                               toolTipText ? toolTipText : ""};
}

void MultiStateButton::SetState(int index) {
    if (index < 0 || index >= count_) return;
    current_ = index;
    const StateInfo& s = states_[index];
    command_ = s.command;
    // Enabled flags are kept per state: disabling state 2's command while state 0, with another
    // command, is current only clears enabled_[2], and the button greys when SetState(2) arrives
    // here.
    if (enabled_[index]) state_ |= kEnabledBit;
    else state_ &= static_cast<std::uint16_t>(~kEnabledBit);
    toolTip_ = s.toolTip.empty() ? defaultToolTip_ : s.toolTip;
    statusText_ = s.statusText.empty() ? defaultStatus_ : s.statusText;
    section_ = s.section;
    Container<char*> tip(toolTip_.c_str());
    PostNamed("ToolTipText", &tip);
    // The new state's help replaces the old one only while it is shown: elsewhere line 1 belongs
    // to the game's status.
    if (hovered_ && !statusText_.empty())
        ShowHint(statusText_.c_str());
    Redraw();
}

void MultiStateButton::Fire() {
    Container<BusMessage> payload(states_[current_].command);
    PostNamed("Command", &payload);
}

std::int16_t MultiStateButton::Enable(BusMessage event) {
    // The loop runs on after a match because several states may share a command. Button::Enable
    // compares again with command_, so the picture changes only when the current command is meant.
    for (int k = 0; k < count_; ++k)
        if (SameCommand(states_[k].command, event)) {
            enabled_[k] = 1;
            Button::Enable(event);
        }
    return 0;
}

std::int16_t MultiStateButton::Disable(BusMessage event) {
    for (int k = 0; k < count_; ++k)
        if (SameCommand(states_[k].command, event)) {
            enabled_[k] = 0;
            Button::Disable(event);
        }
    return 0;
}

std::int16_t MultiStateButton::Check(BusMessage event) {
    for (int k = 0; k < count_; ++k)
        if (SameCommand(states_[k].command, event)) return Button::Check(event);
    return 0;
}

std::int16_t MultiStateButton::Uncheck(BusMessage event) {
    for (int k = 0; k < count_; ++k)
        if (SameCommand(states_[k].command, event)) return Button::Uncheck(command_);
    return 0;
}

void MultiStateButton::OnCommand(BusMessage event) {
    // Wraps at the end: with three states, state 2 goes to (2 + 1) % 3 = 0. A single state steps
    // to itself.
    if (SameCommand(states_[current_].command, event)) SetState((current_ + 1) % count_);
}
