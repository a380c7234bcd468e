#include "platform/input_script.h"
#include "platform/menu.h"
#include "platform/idle.h"

#include "platform/caption.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/menu.h"
#include "platform/message_queue.h"
#include "platform/msgbox.h"
#include "platform/screen.h"
#include "platform/window_record.h"
#include "platform/write_aside.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace platform {
namespace {

struct Step {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;  // texts unquoted
    std::string Arg(std::size_t i) const { return i < args.size() ? args[i] : std::string(); }
    long Number(std::size_t i, long fallback = 0) const {
        if (i >= args.size()) return fallback;
        return std::strtol(args[i].c_str(), nullptr, 0);
    }
};

struct ScriptState {
    std::vector<Step> steps;
    std::size_t next = 0;
    bool running = false;
    bool failed = false;
    bool busy = false;
    std::string error;
    DWORD stepStart = 0;
    bool stepStarted = false;
    // menu-until: when it last chose its item, and whether the item was grayed since; the last
    // control it clicked to close a window, and when.
    DWORD lastChoice = 0;
    bool chosen = false;
    bool grayedSinceChoice = false;
    HWND lastClosed = nullptr;
    std::string lastClosedWindow;
    DWORD lastCloseClick = 0;
    // wait-menu-anew: whether the item was seen grayed since the step began, and since when it
    // has been seen enabled without a break.
    bool grayedSeen = false;
    bool enabledSeen = false;
    DWORD enabledSince = 0;
    // A tap: its move made, and its release waiting to be taken as a display's next event is.
    bool tapMoved = false;
    bool releaseWaiting = false;
    POINT releaseAt{0, 0};
};

ScriptState& S() {
    static ScriptState s;
    return s;
}

// Generous: a wait ends as soon as its condition holds, and a slow machine (a sanitizer build on
// two loaded cores) takes many times longer to open a window than a fast one.
constexpr long kDefaultTimeout = 60000;

// Splits a line into words; a quoted text is one word.
bool Split(const std::string& line, std::vector<std::string>& words) {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    w += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    w += line[i++];
                }
            }
            if (!closed) return false;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        words.push_back(w);
    }
    return true;
}

// Steps and how many arguments each needs at least and at most.
const std::map<std::string, std::pair<int, int>>& Verbs() {
    static const std::map<std::string, std::pair<int, int>> v = {
        {"wait-window", {1, 2}}, {"wait-gone", {1, 2}},   {"wait-control", {2, 3}}, {"wait-text", {2, 3}}, {"wait-enabled", {1, 2}},
        {"pause", {1, 1}},       {"move", {2, 2}},        {"click", {2, 2}},        {"rclick", {2, 2}},
        {"dclick", {2, 2}},      {"click-client", {3, 3}}, {"dclick-client", {3, 3}}, {"click-control", {1, 1}},
        {"click-menu", {2, 2}},  {"click-list", {2, 2}},  {"wheel", {3, 3}},        {"wheel-control", {2, 2}},
        {"key", {1, 1}},         {"type", {1, 1}},        {"key-down", {1, 1}},    {"key-up", {1, 1}},       {"answer", {1, 1}},
        {"answer-always", {1, 1}}, {"wait-no-window", {1, 2}},
        {"screenshot", {1, 1}},  {"windows", {1, 1}},     {"menus", {1, 1}},     {"end", {0, 0}},          {"quit", {0, 1}},
        {"menu", {1, 1}},        {"wait-menu-enabled", {1, 2}}, {"menu-until", {3, 1000}},
        {"press", {2, 2}},       {"release", {2, 2}},     {"press-control", {3, 3}}, {"move-control", {3, 3}},
        {"release-control", {3, 3}}, {"click-caption", {2, 2}}, {"tap", {2, 2}},
        {"wait-menu-anew", {1, 1000}}, {"label", {1, 1}},
    };
    return v;
}

int KeyCode(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name[0];
    if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) return VK_F1 + n - 1;
    }
    static const std::map<std::string, int> names = {
        {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"TAB", VK_TAB},   {"SPACE", VK_SPACE},
        {"UP", VK_UP},         {"DOWN", VK_DOWN},    {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT}, {"HOME", VK_HOME},
        {"END", VK_END},       {"PRIOR", VK_PRIOR},  {"NEXT", VK_NEXT},     {"ALT", VK_MENU},  {"SHIFT", VK_SHIFT},
        {"CONTROL", VK_CONTROL}, {"BACK", VK_BACK},  {"DELETE", VK_DELETE},
    };
    auto it = names.find(name);
    return it == names.end() ? 0 : it->second;
}

std::string TitleOf(HWND w) { return w->title; }

bool Visible(HWND w) {
    for (HWND p = w; p; p = p->parent)
        if (!(p->style & WS_VISIBLE)) return false;
    return true;
}

HWND WindowCalled(const std::string& caption) {
    for (HWND w : detail::TopLevel())
        if (Visible(w) && TitleOf(w) == caption) return w;
    return nullptr;
}

HWND FindControl(HWND w, long id, const std::string* text, bool within = false) {
    for (HWND c : w->children) {
        if (!Visible(c)) continue;
        if (static_cast<long>(static_cast<int>(c->id)) == id &&
            (!text || (within ? c->title.find(*text) != std::string::npos : c->title == *text)))
            return c;
        if (HWND d = FindControl(c, id, text, within)) return d;
    }
    return nullptr;
}

HWND TopLevelOf(HWND w) {
    while (w->parent) w = w->parent;
    return w;
}

// The front visible control of that id among the top-level windows.
HWND FrontControl(long id, const std::string* text, bool within = false) {
    for (HWND w : detail::TopLevel()) {
        if (!Visible(w)) continue;
        if (HWND c = FindControl(w, id, text, within)) return c;
    }
    return nullptr;
}

// Where a window shows (a minimised one as its bar).
RECT ScreenRect(HWND w) { return ShownWindowRect(w); }

// A visible window of that caption: a top-level one first, else one inside them (a map window).
HWND AnyWindowCalled(HWND under, const std::string& caption) {
    for (HWND c : under->children) {
        if (!Visible(c)) continue;
        if (TitleOf(c) == caption) return c;
        if (HWND d = AnyWindowCalled(c, caption)) return d;
    }
    return nullptr;
}
HWND AnyWindowCalled(const std::string& caption) {
    if (HWND w = WindowCalled(caption)) return w;
    for (HWND w : detail::TopLevel())
        if (Visible(w))
            if (HWND d = AnyWindowCalled(w, caption)) return d;
    return nullptr;
}

// A caption button by its name; "restore" is whichever of the two restores the window now.
CaptionButton CaptionButtonCalled(HWND w, const std::string& name) {
    if (name == "close") return CaptionButton::Close;
    if (name == "minimize") return CaptionButton::Minimize;
    if (name == "maximize") return CaptionButton::Maximize;
    if (name == "restore")
        for (CaptionButton b : {CaptionButton::Minimize, CaptionButton::Maximize})
            if (CaptionButtonCommand(w, b) == SC_RESTORE) return b;
    return CaptionButton::None;
}

void DumpWindow(std::ostream& out, HWND w, int depth) {
    if (!Visible(w)) return;
    const RECT r = ScreenRect(w);
    std::string title = w->title;
    for (char& c : title)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << static_cast<int>(w->id) << '\t'
        << (w->cls ? w->cls->name : std::string()) << '\t' << '"' << title << '"' << '\t' << r.left << ' ' << r.top
        << ' ' << r.right << ' ' << r.bottom << '\t' << ((w->style & WS_DISABLED) ? 0 : 1) << '\n';
    for (HWND c : w->children) DumpWindow(out, c, depth + 1);
}

// Every command of a menu and its popups, one a line: id, 1 when usable, 1 when ticked, text.
void DumpMenu(std::ostream& out, HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            DumpMenu(out, sub);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == 0xFFFFFFFFu) continue;
        const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        char text[128] = {};
        GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
        out << id << '\t' << ((state & (MF_GRAYED | MF_DISABLED)) ? 0 : 1) << '\t' << ((state & MF_CHECKED) ? 1 : 0)
            << '\t' << text << '\n';
    }
}

// A file the script asked for is written whole, or the step fails with the system's reason. A
// regular file (or a new one) is written aside and renamed into place, so that whoever waits for
// it (a test, the other machine's script) never reads it half written; anything else (a device or
// a pipe: /dev/stdout) is written where it is.
bool WriteStepFile(const std::string& path, const std::function<bool(const std::string&, std::string&)>& write,
                   std::string& error) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return write(path, error);
    const std::string aside = path + ".part";
    if (!write(aside, error)) {
        std::remove(aside.c_str());
        return false;
    }
    if (std::rename(aside.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(aside.c_str());
        return false;
    }
    return true;
}

void Click(MouseButton button, POINT p, int times) {
    InjectMouseMove(p.x, p.y);
    for (int i = 0; i < times; ++i) {
        InjectMouseButton(button, true, p.x, p.y);
        InjectMouseButton(button, false, p.x, p.y);
    }
}

// The front window whose menu bar holds the item, and the item's state there (0xFFFFFFFF: none).
HWND MenuHolder(UINT id, UINT& state) {
    state = 0xFFFFFFFFu;
    for (HWND w : detail::TopLevel()) {
        if (!Visible(w) || !GetMenu(w)) continue;
        state = GetMenuState(GetMenu(w), id, MF_BYCOMMAND);
        if (state != 0xFFFFFFFFu) return w;
    }
    return nullptr;
}

// wait-menu-anew's words: the item, up to three whiles, then its clauses, each a keyword and
// its words: "close ID Text", "stop ID Text LABEL", "stop-caption Text LABEL".
struct MenuWait {
    long timeout = kDefaultTimeout;
    long again = 30000;
    long settle = 1000;
    std::vector<std::pair<long, std::string>> closes;
    struct Stop {
        bool caption = false;  // a top-level window's caption holding the text, not a control
        long id = 0;
        std::string text, label;
    };
    std::vector<Stop> stops;
};

bool IsNumber(const std::string& word) {
    if (word.empty()) return false;
    char* end = nullptr;
    std::strtol(word.c_str(), &end, 0);
    return end && *end == '\0';
}

bool ReadMenuWait(const std::vector<std::string>& args, MenuWait& m) {
    if (args.empty() || !IsNumber(args[0])) return false;
    std::size_t k = 1;
    long* const whiles[] = {&m.timeout, &m.again, &m.settle};
    for (long* w : whiles) {
        if (k >= args.size() || !IsNumber(args[k])) break;
        *w = std::strtol(args[k++].c_str(), nullptr, 0);
    }
    while (k < args.size()) {
        const std::string& word = args[k];
        if (word == "close" && k + 2 < args.size() && IsNumber(args[k + 1])) {
            m.closes.emplace_back(std::strtol(args[k + 1].c_str(), nullptr, 0), args[k + 2]);
            k += 3;
        } else if (word == "stop" && k + 3 < args.size() && IsNumber(args[k + 1])) {
            m.stops.push_back({false, std::strtol(args[k + 1].c_str(), nullptr, 0), args[k + 2], args[k + 3]});
            k += 4;
        } else if (word == "stop-caption" && k + 2 < args.size()) {
            m.stops.push_back({true, 0, args[k + 1], args[k + 2]});
            k += 3;
        } else {
            return false;
        }
    }
    return true;
}

// A visible top-level window whose caption holds the text.
bool CaptionHolds(const std::string& text) {
    for (HWND w : detail::TopLevel())
        if (Visible(w) && TitleOf(w).find(text) != std::string::npos) return true;
    return false;
}

// What the program does once the script has stopped, done or failed.
void (*&EndHandler())() {
    static void (*handler)() = nullptr;
    return handler;
}

void (*&StepHook())(int, const std::string&) {
    static void (*hook)(int, const std::string&) = nullptr;
    return hook;
}

void Fail(ScriptState& s, const Step& step, const std::string& why) {
    s.failed = true;
    s.running = false;
    s.error = "line " + std::to_string(step.line) + " (" + step.verb + "): " + why;
    std::fprintf(stderr, "input script: %s\n", s.error.c_str());
}

// Clicks the first of the named controls (id and text) that shows, to close the window a person
// closes to play on; the same control again only after `again` ms, so that a window slow to go is
// not clicked through to what lies beneath. A handle may be given again to the next window: "the
// same" is the same handle in a window of the same caption, and one gone meanwhile is forgotten.
// True when it clicked.
bool CloseNamed(ScriptState& s, const std::vector<std::pair<long, std::string>>& closes, DWORD now, DWORD again) {
    if (s.lastClosed && (!IsWindow(s.lastClosed) || !Visible(s.lastClosed))) s.lastClosed = nullptr;
    for (const auto& [id, text] : closes) {
        HWND c = FrontControl(id, &text);
        if (!c) continue;
        const std::string window = TitleOf(TopLevelOf(c));
        if (c == s.lastClosed && window == s.lastClosedWindow && now - s.lastCloseClick < again) continue;
        s.lastClosed = c;
        s.lastClosedWindow = window;
        s.lastCloseClick = now;
        const RECT r = ScreenRect(c);
        Click(MouseButton::Left, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 1);
        return true;
    }
    return false;
}

// Injected: the step is done and injected input, which the program takes before the next step;
// InjectedAndWaits: it injected input and stays the current step.
enum class Outcome { Done, Wait, Injected, InjectedAndWaits };

// A quick click, as a display delivers a tap: the pointer moved there first (the program reads
// the move), then the press with its release already waiting, taken by the program's next look at
// its input, wherever that look is made (what the press's window does on being activated may
// look) once the messages made before it have been read.
Outcome Tap(ScriptState& s, POINT p) {
    if (!s.tapMoved) {
        InjectMouseMove(p.x, p.y);
        s.tapMoved = true;
        return Outcome::InjectedAndWaits;
    }
    s.tapMoved = false;
    s.releaseWaiting = true;
    s.releaseAt = p;
    InjectMouseButton(MouseButton::Left, true, p.x, p.y);
    return Outcome::Injected;
}

// The tap's release, when the program has read what came before it.
bool TakeWaitingRelease(ScriptState& s) {
    if (!s.releaseWaiting || InputMessageWaiting()) return false;
    s.releaseWaiting = false;
    InjectMouseButton(MouseButton::Left, false, s.releaseAt.x, s.releaseAt.y);
    return true;
}

Outcome Run(ScriptState& s, const Step& st) {
    const std::string& v = st.verb;
    const DWORD now = GetTickCount();
    if (!s.stepStarted) {
        s.stepStarted = true;
        s.stepStart = now;
        s.chosen = false;
        s.grayedSeen = false;
        s.enabledSeen = false;
    }
    const DWORD elapsed = now - s.stepStart;
    auto waitFor = [&](bool met, long timeout, const std::string& what) {
        if (met) return Outcome::Done;
        if (static_cast<long>(elapsed) > timeout) {
            Fail(s, st, "timed out waiting for " + what);
            return Outcome::Done;
        }
        return Outcome::Wait;
    };
    if (v == "wait-window")
        return waitFor(WindowCalled(st.Arg(0)) != nullptr, st.Number(1, kDefaultTimeout), "\"" + st.Arg(0) + "\"");
    if (v == "wait-gone")
        return waitFor(WindowCalled(st.Arg(0)) == nullptr, st.Number(1, kDefaultTimeout), "\"" + st.Arg(0) + "\" to close");
    if (v == "wait-no-window")
        return waitFor(AnyWindowCalled(st.Arg(0)) == nullptr, st.Number(1, kDefaultTimeout),
                       "every \"" + st.Arg(0) + "\" to close");
    if (v == "wait-control") {
        const std::string text = st.Arg(1);
        return waitFor(FrontControl(st.Number(0), &text) != nullptr, st.Number(2, kDefaultTimeout),
                       "control " + st.Arg(0) + " \"" + text + "\"");
    }
    if (v == "wait-text") {
        const std::string text = st.Arg(1);
        return waitFor(FrontControl(st.Number(0), &text, true) != nullptr, st.Number(2, kDefaultTimeout),
                       "control " + st.Arg(0) + " holding \"" + text + "\"");
    }
    if (v == "wait-enabled") {
        HWND c = FrontControl(st.Number(0), nullptr);
        return waitFor(c && !(c->style & WS_DISABLED), st.Number(1, kDefaultTimeout), "control " + st.Arg(0) + " enabled");
    }
    if (v == "wait-menu-enabled") {
        // The front window whose menu bar holds the item, as the "menu" step finds it.
        const UINT id = static_cast<UINT>(st.Number(0));
        bool enabled = false;
        for (HWND w : detail::TopLevel()) {
            if (!Visible(w) || !GetMenu(w)) continue;
            const UINT state = GetMenuState(GetMenu(w), id, MF_BYCOMMAND);
            if (state == 0xFFFFFFFFu) continue;
            enabled = !(state & (MF_GRAYED | MF_DISABLED));
            break;
        }
        return waitFor(enabled, st.Number(1, kDefaultTimeout), "menu item " + st.Arg(0) + " enabled");
    }
    if (v == "menu-until") {
        // Plays on by one menu item as long as it takes: the item is chosen whenever it is
        // enabled, until the control that ends the run shows. After a choice the item is chosen
        // again only once it has been grayed meanwhile (the program took the choice), or after a
        // long while in which it stayed enabled (it was enabled again before the script looked). Never
        // sooner: a program slow to take the command would be given it twice.
        const std::string text = st.Arg(2);
        if (FrontControl(st.Number(1), &text)) return Outcome::Done;
        if (static_cast<long>(elapsed) > st.Number(3, kDefaultTimeout)) {
            Fail(s, st, "timed out waiting for control " + st.Arg(1) + " \"" + text + "\"");
            return Outcome::Done;
        }
        // A script whose program takes the command within a few seconds (an ordinary build, no
        // sanitizer) may give a shorter while: a leader activated right after the last one keeps the
        // item enabled, and would otherwise cost the whole wait.
        const DWORD stillEnabled = static_cast<DWORD>(st.Number(4, 30000));
        // The windows a person closes to play on (a turn's overview, a combat's results): each
        // control named after the while.
        std::vector<std::pair<long, std::string>> closes;
        for (std::size_t k = 5; k + 1 < st.args.size(); k += 2) closes.emplace_back(st.Number(k), st.Arg(k + 1));
        if (CloseNamed(s, closes, now, stillEnabled)) return Outcome::InjectedAndWaits;
        UINT state = 0;
        HWND w = MenuHolder(static_cast<UINT>(st.Number(0)), state);
        // A window a modal dialog holds takes no menu choice from a person: the step waits for
        // the dialog to go (or to be closed above), the item neither chosen nor counted as grayed.
        if (w && !IsWindowEnabled(w)) return Outcome::Wait;
        const bool enabled = w && !(state & (MF_GRAYED | MF_DISABLED));
        if (!enabled) {
            s.grayedSinceChoice = true;
            return Outcome::Wait;
        }
        if (s.chosen && !s.grayedSinceChoice && now - s.lastChoice < stillEnabled) return Outcome::Wait;
        s.chosen = true;
        s.grayedSinceChoice = false;
        s.lastChoice = now;
        PostMessage(w, WM_COMMAND, static_cast<WPARAM>(st.Number(0)), 0);
        // Stays the current step: it waits, and the program takes the command meanwhile.
        return Outcome::Wait;
    }
    if (v == "wait-menu-anew") {
        // The person's next turn to act: the item enabled again after the choice that ended the
        // last one, and left so while the screen settles. The program enables it for a moment
        // before what the new state starts moves (a leader's flags go up), so an enabling counts
        // once it held for the settling while every time the script looked; one the script never
        // saw grayed (the program took the last choice and enabled it again between two looks)
        // only after the longer while. What shows first of the stops takes the script on after
        // its label; the windows to close are closed as they show, as menu-until does.
        MenuWait m;
        ReadMenuWait(st.args, m);
        for (const MenuWait::Stop& stop : m.stops) {
            const bool shown = stop.caption ? CaptionHolds(stop.text) : FrontControl(stop.id, &stop.text) != nullptr;
            if (!shown) continue;
            for (std::size_t k = s.next + 1; k < s.steps.size(); ++k)
                if (s.steps[k].verb == "label" && s.steps[k].Arg(0) == stop.label) {
                    s.next = k;
                    break;
                }
            return Outcome::Done;
        }
        if (static_cast<long>(elapsed) > m.timeout) {
            Fail(s, st, "timed out waiting for menu item " + st.Arg(0) + " enabled anew");
            return Outcome::Done;
        }
        if (CloseNamed(s, m.closes, now, static_cast<DWORD>(m.again))) {
            s.enabledSeen = false;
            return Outcome::InjectedAndWaits;
        }
        // No menu holding the item (the battle closed, another loading) counts as grayed; a
        // window a modal dialog holds takes no choice, whatever its item shows.
        UINT state = 0;
        HWND w = MenuHolder(static_cast<UINT>(st.Number(0)), state);
        const bool grayed = !w || (state & (MF_GRAYED | MF_DISABLED));
        s.grayedSeen = s.grayedSeen || grayed;
        if (grayed || !IsWindowEnabled(w)) {
            s.enabledSeen = false;
            return Outcome::Wait;
        }
        if (!s.enabledSeen) {
            s.enabledSeen = true;
            s.enabledSince = now;
        }
        const long held = static_cast<long>(now - s.enabledSince);
        return held >= (s.grayedSeen ? m.settle : m.again) ? Outcome::Done : Outcome::Wait;
    }
    if (v == "label") return Outcome::Done;
    if (v == "pause") return static_cast<long>(elapsed) >= st.Number(0) ? Outcome::Done : Outcome::Wait;
    if (v == "move") {
        InjectMouseMove(static_cast<int>(st.Number(0)), static_cast<int>(st.Number(1)));
        return Outcome::Injected;
    }
    if (v == "click" || v == "rclick" || v == "dclick") {
        const POINT p{static_cast<LONG>(st.Number(0)), static_cast<LONG>(st.Number(1))};
        Click(v == "rclick" ? MouseButton::Right : MouseButton::Left, p, v == "dclick" ? 2 : 1);
        return Outcome::Injected;
    }
    if (v == "press" || v == "release") {
        const int x = static_cast<int>(st.Number(0)), y = static_cast<int>(st.Number(1));
        InjectMouseMove(x, y);
        InjectMouseButton(MouseButton::Left, v == "press", x, y);
        return Outcome::Injected;
    }
    if (v == "press-control" || v == "move-control" || v == "release-control") {
        HWND c = FrontControl(st.Number(0), nullptr);
        if (!c) {
            Fail(s, st, "no visible control " + st.Arg(0));
            return Outcome::Done;
        }
        // Pixels into the control's rectangle; negative ones count back from its right or bottom.
        const RECT r = ScreenRect(c);
        const long dx = st.Number(1), dy = st.Number(2);
        const int x = static_cast<int>(dx < 0 ? r.right + dx : r.left + dx), y = static_cast<int>(dy < 0 ? r.bottom + dy : r.top + dy);
        InjectMouseMove(x, y);
        if (v != "move-control") InjectMouseButton(MouseButton::Left, v == "press-control", x, y);
        return Outcome::Injected;
    }
    if (v == "wheel") {
        const int x = static_cast<int>(st.Number(0)), y = static_cast<int>(st.Number(1));
        InjectMouseMove(x, y);
        InjectMouseWheel(static_cast<int>(st.Number(2)) * WHEEL_DELTA, x, y);
        return Outcome::Injected;
    }
    if (v == "click-client" || v == "dclick-client") {
        HWND w = WindowCalled(st.Arg(0));
        if (!w) {
            Fail(s, st, "no window \"" + st.Arg(0) + "\"");
            return Outcome::Done;
        }
        POINT p{static_cast<LONG>(st.Number(1)), static_cast<LONG>(st.Number(2))};
        ClientToScreen(w, &p);
        Click(MouseButton::Left, p, v == "dclick-client" ? 2 : 1);
        return Outcome::Injected;
    }
    if (v == "click-caption") {
        HWND w = AnyWindowCalled(st.Arg(0));
        const CaptionButton b = w ? CaptionButtonCalled(w, st.Arg(1)) : CaptionButton::None;
        const RECT r = b != CaptionButton::None ? CaptionButtonRect(w, b) : RECT{};
        if (r.left >= r.right) {
            Fail(s, st, "no " + st.Arg(1) + " button shown for \"" + st.Arg(0) + "\"");
            return Outcome::Done;
        }
        Click(MouseButton::Left, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 1);
        return Outcome::Injected;
    }
    if (v == "tap") return Tap(s, POINT{static_cast<LONG>(st.Number(0)), static_cast<LONG>(st.Number(1))});
    if (v == "click-control") {
        HWND c = FrontControl(st.Number(0), nullptr);
        if (!c) {
            Fail(s, st, "no visible control " + st.Arg(0));
            return Outcome::Done;
        }
        const RECT r = ScreenRect(c);
        Click(MouseButton::Left, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 1);
        return Outcome::Injected;
    }
    if (v == "wheel-control") {
        HWND c = FrontControl(st.Number(0), nullptr);
        if (!c) {
            Fail(s, st, "no visible control " + st.Arg(0));
            return Outcome::Done;
        }
        const RECT r = ScreenRect(c);
        // Left of the middle: clear of a scroll bar at the right edge.
        const int x = r.left + (r.right - r.left) / 3, y = (r.top + r.bottom) / 2;
        InjectMouseMove(x, y);
        InjectMouseWheel(static_cast<int>(st.Number(1)) * WHEEL_DELTA, x, y);
        return Outcome::Injected;
    }
    if (v == "click-list") {
        HWND c = FrontControl(st.Number(0), nullptr);
        POINT p{0, 0};
        if (!c || !ListItemScreenPoint(c, st.Arg(1), p)) {
            Fail(s, st, "no row \"" + st.Arg(1) + "\" shown in the list of control " + st.Arg(0));
            return Outcome::Done;
        }
        Click(MouseButton::Left, p, 1);
        return Outcome::Injected;
    }
    if (v == "click-menu") {
        HWND w = WindowCalled(st.Arg(0));
        POINT p{0, 0};
        if (!w || !MenuItemScreenPoint(w, st.Arg(1), p)) {
            Fail(s, st, "no menu item \"" + st.Arg(1) + "\" shown for \"" + st.Arg(0) + "\"");
            return Outcome::Done;
        }
        Click(MouseButton::Left, p, 1);
        return Outcome::Injected;
    }
    if (v == "key" || v == "key-down" || v == "key-up") {
        const int vk = KeyCode(st.Arg(0));
        if (!vk) {
            Fail(s, st, "unknown key " + st.Arg(0));
            return Outcome::Done;
        }
        if (v != "key-up") InjectKey(vk, true);
        if (v != "key-down") InjectKey(vk, false);
        return Outcome::Injected;
    }
    if (v == "type") {
        InjectText(st.Arg(0));
        return Outcome::Injected;
    }
    if (v == "menu") {
        // The front window whose menu bar holds the item; a grayed item cannot be chosen.
        const UINT id = static_cast<UINT>(st.Number(0));
        for (HWND w : detail::TopLevel()) {
            if (!Visible(w) || !GetMenu(w)) continue;
            const UINT state = GetMenuState(GetMenu(w), id, MF_BYCOMMAND);
            if (state == 0xFFFFFFFFu) continue;
            if (state & (MF_GRAYED | MF_DISABLED)) {
                Fail(s, st, "menu item " + st.Arg(0) + " is grayed");
                return Outcome::Done;
            }
            PostMessage(w, WM_COMMAND, id, 0);
            return Outcome::Injected;
        }
        Fail(s, st, "no menu holds item " + st.Arg(0));
        return Outcome::Done;
    }
    if (v == "answer") {
        QueueMessageBoxAnswer(static_cast<int>(st.Number(0)));
        return Outcome::Done;
    }
    if (v == "answer-always") {
        const int answer = static_cast<int>(st.Number(0));
        if (answer == 0) {
            SetMessageBoxPresenter({});
        } else {
            SetMessageBoxPresenter([answer](const char* text, const char* caption, UINT) {
                std::fprintf(stderr, "[message box] %s: %s -> %d\n", caption, text, answer);
                return answer;
            });
        }
        return Outcome::Done;
    }
    if (v == "menus" || v == "windows") {
        std::ostringstream out;
        if (v == "menus") {
            // The menu bar of the front window that has one, as the "menu" step would use it.
            for (HWND w : detail::TopLevel())
                if (Visible(w) && GetMenu(w)) {
                    DumpMenu(out, GetMenu(w));
                    break;
                }
        } else {
            // What the program has still to paint would be missing from the list's windows.
            if (WindowWaitingForPaint() && static_cast<long>(elapsed) < kDefaultTimeout) return Outcome::Wait;
            for (HWND w : detail::TopLevel()) DumpWindow(out, w, 0);
        }
        const std::string text = out.str();
        std::string why;
        if (!WriteStepFile(st.Arg(0), [&text](const std::string& to, std::string& error) {
                return WriteWholeFile(to, text.data(), text.size(), error);
            }, why))
            Fail(s, st, "cannot write " + st.Arg(0) + ": " + why);
        return Outcome::Done;
    }
    if (v == "screenshot") {
        // What the program has still to paint would be missing from the picture.
        if (WindowWaitingForPaint() && static_cast<long>(elapsed) < kDefaultTimeout) return Outcome::Wait;
        std::string why;
        if (!WriteStepFile(st.Arg(0), [](const std::string& to, std::string& error) {
                errno = 0;
                if (SaveScreenPNG(to)) return true;
                error = errno ? std::strerror(errno) : "the picture could not be made";
                return false;
            }, why))
            Fail(s, st, "cannot write " + st.Arg(0) + ": " + why);
        return Outcome::Done;
    }
    if (v == "quit") {
        // The program is left as a killed one would be, without its exit questions or the
        // teardown of whatever it was doing; only what it printed is kept.
        std::fflush(nullptr);
        std::_Exit(static_cast<int>(st.Number(0, 0)));
    }
    // "end"
    s.next = s.steps.size();
    return Outcome::Done;
}

} // namespace

bool StartInputScript(const std::string& path, std::string& error) {
    ScriptState& s = S();
    s = ScriptState();
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the input script " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> words;
        if (!Split(line, words)) {
            error = path + ":" + std::to_string(number) + ": a text is not closed";
            return false;
        }
        if (words.empty() || words[0][0] == '#') continue;
        auto it = Verbs().find(words[0]);
        const int count = static_cast<int>(words.size()) - 1;
        // menu-until's controls to close come in pairs (an id and its text) after the while.
        const bool unpaired = it != Verbs().end() && it->first == "menu-until" && count > 5 && (count - 5) % 2 != 0;
        MenuWait wait;
        const bool unread = it != Verbs().end() && it->first == "wait-menu-anew" &&
                            !ReadMenuWait(std::vector<std::string>(words.begin() + 1, words.end()), wait);
        if (it == Verbs().end() || count < it->second.first || count > it->second.second || unpaired || unread) {
            error = path + ":" + std::to_string(number) + ": not a step: " + line;
            return false;
        }
        Step step;
        step.line = number;
        step.verb = words[0];
        step.args.assign(words.begin() + 1, words.end());
        s.steps.push_back(step);
    }
    // A stop goes on after a label further down.
    for (std::size_t k = 0; k < s.steps.size(); ++k) {
        MenuWait wait;
        if (s.steps[k].verb != "wait-menu-anew" || !ReadMenuWait(s.steps[k].args, wait)) continue;
        for (const MenuWait::Stop& stop : wait.stops) {
            bool found = false;
            for (std::size_t j = k + 1; j < s.steps.size() && !found; ++j)
                found = s.steps[j].verb == "label" && s.steps[j].Arg(0) == stop.label;
            if (!found) {
                error = path + ":" + std::to_string(s.steps[k].line) + ": no label " + stop.label + " after the step";
                s = ScriptState();
                return false;
            }
        }
    }
    s.running = !s.steps.empty();
    return true;
}

bool InputScriptRunning() { return S().running; }

void SetInputScriptEndHandler(void (*handler)()) { EndHandler() = handler; }

void SetInputScriptStepHook(void (*hook)(int line, const std::string& verb)) { StepHook() = hook; }

bool StepInputScript() {
    ScriptState& s = S();
    // A waiting release comes before any step, and is taken inside a step too (a look at the
    // input made while the press is handled).
    if (s.releaseWaiting) return TakeWaitingRelease(s);
    if (!s.running || s.busy) return false;
    s.busy = true;
    bool injected = false;
    while (s.running && s.next < s.steps.size()) {
        const Step& step = s.steps[s.next];
        const Outcome o = Run(s, step);
        if (o == Outcome::Wait) break;
        if (o == Outcome::InjectedAndWaits) {
            injected = true;
            break;
        }
        if (StepHook() && !s.failed) StepHook()(step.line, step.verb);
        ++s.next;
        s.stepStarted = false;
        if (o == Outcome::Injected) {
            injected = true;
            break;
        }
    }
    if (s.next >= s.steps.size()) s.running = false;
    s.busy = false;
    if (!s.running && EndHandler()) EndHandler()();
    return injected;
}

bool InputScriptSucceeded() { return !S().failed && S().next >= S().steps.size(); }
std::string InputScriptError() {
    const ScriptState& s = S();
    if (!s.error.empty()) return s.error;
    if (s.next < s.steps.size()) return "ended at line " + std::to_string(s.steps[s.next].line) + " (" + s.steps[s.next].verb + ")";
    return {};
}

void StopInputScript() { S() = ScriptState(); }

} // namespace platform
