#pragma once
// How the program ends when no person is asked: a signal (SIGTERM from a desktop's logout or
// `kill`, SIGHUP when its terminal goes, SIGINT from Ctrl+C) or the display going away. The
// exit question is for the person's own Exit and the window's close; these end the program
// promptly through its own exit path (every loop of the user-interface thread sees WM_QUIT), so
// that what that path keeps is kept. Should the program not have ended twenty seconds later (a
// loop that never looks at its queue), it is ended outright: it never lingers, holding its
// single-instance lock.
#include "platform/wintypes.h"

namespace platform {

// Starts watching for the three signals. Called at the very start of the program, before any
// other thread exists: the signals are blocked in every thread and taken by a watcher of ours.
void WatchEndSignals();
// Asks the program to end (from any thread); `why`, when given, goes on the error output.
void RequestProgramEnd(const char* why);
// Whether an end was asked for.
bool ProgramEndRequested();
// The signal that asked for the end; 0 when none did (the display gone, a script over, no end).
int ProgramEndSignal();

} // namespace platform
