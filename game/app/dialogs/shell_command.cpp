#include "game/app/dialogs/shell_command.h"

#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/window.h"

#include <cctype>
#include <cstdio>
#include <cstring>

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

bool StartCommand(const std::string& commandLine) {
    Started().push_back(commandLine);
    if (Starter()) {
        Starter()(commandLine);
        return true;
    }
    // Without a display the request is only noted: nobody would see the page.
    if (std::strcmp(platform::CurrentBackend().Name(), "headless") == 0) {
        WinExec(commandLine.c_str(), SW_SHOW);
        return false;
    }
    return WinExec(commandLine.c_str(), SW_SHOW) > 31;
}

std::string BattlePagePath(const std::string& directory, const std::string& scenarioTitle) {
    std::string battle = scenarioTitle.substr(0, scenarioTitle.find(" - "));
    for (char& c : battle) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return directory + "\\V&U\\V&U " + battle + ".htm";
}

bool OpenWebPage(const std::string& path, HWND owner) {
    const std::string program = HtmlOpenProgram();
    if (!program.empty() && StartCommand(program + " " + path)) return true;
    const std::string text = (program.empty() ? std::string("No program to show web pages was found.")
                                              : std::string("The web page could not be shown here.")) +
                             "\n\nThe page is:\n" + platform::MapPath(path);
    MessageBox(owner, text.c_str(), "Web Page", MB_OK | MB_ICONINFORMATION);
    return false;
}

void SetCommandStarter(CommandStarter starter) { Starter() = std::move(starter); }
const std::vector<std::string>& StartedCommands() { return Started(); }
void ClearStartedCommands() { Started().clear(); }

} // namespace frontend
