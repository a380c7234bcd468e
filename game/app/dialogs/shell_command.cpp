#include "game/app/dialogs/shell_command.h"

#include "ui/windows/dialog.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace frontend {

namespace {
CommandStarter& Starter() {
    static CommandStarter starter;
    return starter;
}
std::vector<std::string>& Started() {
    static std::vector<std::string> started;
    return started;
}
} // namespace

std::string ClassesRootDefault(const std::string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::string();
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG r = RegQueryValueExA(k, "", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return std::string();
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

std::string CommandProgram(const std::string& command) {
    std::size_t start = 0;
    while (start < command.size() && command[start] == '"') ++start;
    const std::size_t end = command.find('"', start);
    return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string HtmlOpenProgram() {
    const std::string type = ClassesRootDefault(".htm");
    if (type.empty()) return std::string();
    return CommandProgram(ClassesRootDefault(type + "\\shell\\open\\command"));
}

bool StartCommand(const std::string& commandLine, platform::ProgramWatch* watch) {
    Started().push_back(commandLine);
    if (Starter()) return Starter()(commandLine, watch);
    // Without a display the request is only noted: nobody would see the page.
    if (std::strcmp(platform::CurrentBackend().Name(), "headless") == 0) {
        WinExec(commandLine.c_str(), SW_SHOW);
        return false;
    }
    return platform::StartCommandLine(commandLine, watch);
}

namespace {

// The game's own box, in the look of its other dialogs: what went wrong, and where the page is,
// for the person to open it himself.
class WebPageBox : public Dialog {
public:
    static constexpr std::size_t kLines = 6;
    explicit WebPageBox(std::vector<std::string> lines)
        : Window(Point(0, 0), Dim(0, 0), "", "WebPageBox"), Dialog("Dialog Bitmaps", "Intro", "Background"),
          lines_(std::move(lines)) {}
    void OnInit() override {
        Center();
        for (std::size_t i = 0; i < lines_.size(); ++i)
            SetItemText(static_cast<std::int16_t>(kFirstLine + i), lines_[i].c_str());
    }

private:
    static constexpr std::int16_t kFirstLine = 101;
    std::vector<std::string> lines_;
};

void ShowWhereThePageIs(const std::string& path, bool noProgram, HWND owner) {
    std::vector<std::string> lines{noProgram ? "No program to show web pages was found." : "The web page could not be shown here.",
                                   "The page is:"};
    // The path over as many of the box's lines as it needs, each cut after a "/" where it can be:
    // a path has no blanks for a line to break at, and a line longer than the box is cut off.
    constexpr std::size_t kMostPerLine = 52;
    std::string rest = platform::MapPath(path);
    while (rest.size() > kMostPerLine && lines.size() + 1 < WebPageBox::kLines) {
        std::size_t cut = rest.rfind('/', kMostPerLine - 1);
        cut = cut == std::string::npos || cut == 0 ? kMostPerLine : cut + 1;
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
    }
    lines.push_back(rest);
    WebPageBox box(std::move(lines));
    box.Execute("WebPage", Dialog::kModal, 0, owner && IsWindow(owner) ? owner : nullptr);
}

// The openers started and not yet ended: a program that hands the page on (the desktop's opener)
// ends at once when nothing can show it ("no method available"), so its end is looked for on a
// timer while the player goes on; the page's box comes when it failed.
struct Opening {
    platform::ProgramWatch watch;
    std::string path;
    HWND owner;
};
std::vector<Opening>& Openings() {
    static std::vector<Opening> openings;
    return openings;
}
UINT_PTR g_watchTimer = 0;
bool g_inWatchTimer = false;
constexpr UINT kWatchPeriod = 200;

void StopWatching() {
    if (g_watchTimer) KillTimer(nullptr, g_watchTimer);
    g_watchTimer = 0;
}

void OnWatchTimer(HWND, UINT, UINT_PTR, DWORD) {
    // The box pumps messages, so this timer comes again while it stands: one at a time.
    if (g_inWatchTimer) return;
    g_inWatchTimer = true;
    std::vector<Opening> failed;
    auto& openings = Openings();
    for (auto it = openings.begin(); it != openings.end();) {
        const platform::ProgramWatch::State state = it->watch.Poll();
        if (state == platform::ProgramWatch::State::Running) {
            ++it;
            continue;
        }
        if (state == platform::ProgramWatch::State::Failed) failed.push_back(std::move(*it));
        it = openings.erase(it);
    }
    if (openings.empty()) StopWatching();
    for (const Opening& o : failed) ShowWhereThePageIs(o.path, false, o.owner);
    g_inWatchTimer = false;
}

} // namespace

std::string BattlePagePath(const std::string& directory, const std::string& scenarioTitle) {
    std::string battle = scenarioTitle.substr(0, scenarioTitle.find(" - "));
    for (char& c : battle) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return directory + "\\V&U\\V&U " + battle + ".htm";
}

bool OpenWebPage(const std::string& path, HWND owner) {
    const std::string program = HtmlOpenProgram();
    if (program.empty()) {
        ShowWhereThePageIs(path, true, owner);
        return false;
    }
    platform::ProgramWatch watch;
    if (!StartCommand(program + " " + path, &watch)) {
        ShowWhereThePageIs(path, false, owner);
        return false;
    }
    if (watch.Watching()) {
        Openings().push_back(Opening{std::move(watch), path, owner});
        if (!g_watchTimer) g_watchTimer = SetTimer(nullptr, 0, kWatchPeriod, OnWatchTimer);
    }
    return true;
}

std::size_t OpenersWatched() { return Openings().size(); }

void SetCommandStarter(CommandStarter starter) { Starter() = std::move(starter); }
const std::vector<std::string>& StartedCommands() { return Started(); }
void ClearStartedCommands() { Started().clear(); }

} // namespace frontend
