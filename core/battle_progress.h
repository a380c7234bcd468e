#pragma once
// How the battle is going, as the check that it goes on sees it. Battle code tells each step it
// takes (a command handed to a picture, a commentary line, a dialog shown, a reply heard) and
// what it waits for now; the check (game/app/progress_check.h) reports a battle that takes no
// step for a while though nobody waits for the person, and says where each participant stood.
// Every step and wait is also a line of the picture log when that is on.
//
// Called from the program's thread; Quiet and Where may be read from another.
#include <cstdint>
#include <string>
#include <string_view>

namespace progress {

// A step: the battle went on. `line` (when not empty) goes to the log and is the last step told.
void Step(std::string_view line);
// A step too small to tell (a picture's command queued or played out).
void Touch();
// What `who` waits for now; an empty `what` takes the wait away. Told only when it changes.
void Waits(std::string_view who, std::string_view what);
// Every standing wait, one "who: what" a line, in the order first told.
std::string Where();
// The last step's line and how long ago it was taken, in milliseconds of the steady clock.
std::string LastStep();
std::uint64_t QuietFor();
// Forgets every wait and the last step (a battle closed or opened).
void Reset();

// Where the lines go (the picture log); none by default.
void SetLog(void (*line)(const std::string&));

} // namespace progress
