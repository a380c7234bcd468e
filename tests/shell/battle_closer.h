#pragma once
// A close that reaches the game while battle code waits on the bus. The closer hears one named
// message (its trigger) on the bus it is attached to; the chosen time the trigger comes (and, when
// given, only a trigger whose text holds a given piece), its handler sends "CloseGame" to the
// layer, from inside whatever wait delivered the trigger. From then on it notes every message of
// a watched list that still comes: what battle code posted for the battle after its close; and
// everything that components off every bus still say (the closed battle's objects, whose code
// may go on below a wait): no bus would show it.
#include "core/container.h"
#include "core/events.h"
#include "core/message_registry.h"
#include "tests/shell/game_shell.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

class BattleCloser : public Component {
public:
    // Closes the battle on the occurrence-th trigger (counted from 1) whose text payload holds
    // `text` (any trigger when it is empty).
    BattleCloser(GameShell& shell_, std::string trigger_, int occurrence_ = 1, std::string text_ = {})
        : Component("Battle Closer"), shell(shell_), trigger(std::move(trigger_)), occurrence(occurrence_),
          text(std::move(text_)) {}
    ~BattleCloser() override {
        if (listening) Component::SetOffBusListener({});
    }
    // The messages noted after the close; set before the closer is attached.
    void Watch(std::vector<std::string> names) { watched = std::move(names); }
    // What the test notes just before the close (the state of the battle's objects, say).
    std::function<void()> beforeClose;
    void Connect() override {
        RegisterNamedHandler(trigger, Heard);
        for (const std::string& name : watched)
            if (name != trigger) RegisterNamedHandler(name, Heard);
    }

    bool closed = false;
    // Watched messages (the trigger among them) heard after the close, in order, and, marked
    // "off the bus: ", every message a component off every bus said after it.
    std::vector<std::string> heardAfterClose;
    // Closed battles the layer still kept when the closer's handler returned (deleted later, at
    // the top level, if the rule holds).
    int keptAtClose = -1;

private:
    static ContainerBase* Heard(Component* c, BusMessage e, ContainerBase* p) {
        auto* self = dynamic_cast<BattleCloser*>(c);
        if (!self) return nullptr;
        const std::string name = MessageName(static_cast<int>(e.Number()));
        if (self->closed) {
            self->heardAfterClose.push_back(name);
            return nullptr;
        }
        if (name != self->trigger) return nullptr;
        if (!self->text.empty()) {
            const auto* said = PayloadValue<std::string>(p);
            if (!said || said->find(self->text) == std::string::npos) return nullptr;
        }
        if (++self->seen != self->occurrence) return nullptr;
        self->closed = true;
        if (self->beforeClose) self->beforeClose();
        self->ListenOffTheBus();
        self->shell.CloseGame();
        self->keptAtClose = self->shell.Layer().ClosedBattlesKept();
        return nullptr;
    }

    // Closes the battle from a test's own hook (a dialog's), as the trigger would.
  public:
    void CloseNow() {
        closed = true;
        ListenOffTheBus();
        shell.CloseGame();
        keptAtClose = shell.Layer().ClosedBattlesKept();
    }

  private:
    void ListenOffTheBus() {
        listening = true;
        Component::SetOffBusListener([this](const Component&, BusMessage e) {
            const int number = static_cast<int>(e.Number());
            std::string name = MessageName(number);
            if (name.empty()) name = BusEventName(number) ? BusEventName(number) : std::to_string(number);
            heardAfterClose.push_back("off the bus: " + name);
        });
    }

    GameShell& shell;
    std::string trigger;
    int occurrence;
    std::string text;
    int seen = 0;
    bool listening = false;
    std::vector<std::string> watched;
};

} // namespace shell
