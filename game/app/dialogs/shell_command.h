#pragma once
// Starting the program the desktop associates with ".htm" files, for the history and battle
// articles. The command lines are kept here, in order, and started with WinExec (the desktop runs
// the program; a headless run records the request and starts nothing), or handed to a starter
// that a test installs in its place.
#include "platform/process.h"
#include "platform/window.h"

#include <functional>
#include <string>
#include <vector>

namespace frontend {

// The default value of HKEY_CLASSES_ROOT\<key> (at most 255 bytes); empty when missing.
std::string ClassesRootDefault(const std::string& key);
// The program part of a shell command: leading double quotes skipped, cut at the next one.
std::string CommandProgram(const std::string& command);
// The open command's program for ".htm" files; empty when the registry names none.
std::string HtmlOpenProgram();

// Starts the command line; true when the program was started. With a watch, how it ends can be
// looked at later.
bool StartCommand(const std::string& commandLine, platform::ProgramWatch* watch = nullptr);

// The page of a battle in the data directory, named for the battle: the part of the scenario's
// title before " - " (a variant's title goes on after it), in capitals, as "V&U\V&U <TITLE>.htm".
std::string BattlePagePath(const std::string& directory, const std::string& scenarioTitle);
// Shows a web page (a data path, Windows-style) with the desktop's program for ".htm" files. When
// nothing can show it (no such program, it cannot be started, or there is no display), a box
// owned by `owner` tells the player where the page is; false then. A started program is watched
// without holding the player up (a timer looks every 200 ms): when it ends in failure (the
// desktop's opener finds nothing to show pages with), the same box comes then.
bool OpenWebPage(const std::string& path, HWND owner);
// The started programs still watched.
std::size_t OpenersWatched();
// Tests: starts a command line in place of the desktop; true when started, and a watch given may
// be handed the program's end.
using CommandStarter = std::function<bool(const std::string&, platform::ProgramWatch*)>;
void SetCommandStarter(CommandStarter starter);
const std::vector<std::string>& StartedCommands();
void ClearStartedCommands();

} // namespace frontend
