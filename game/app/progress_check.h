#pragma once
// The check that a battle goes on, for the soaks and the end-to-end battles: with
// VARNHOLD_STALL_CHECK=SECONDS, a battle on one machine that takes no step for that long while
// nobody asks the person anything is reported on the error output, with what each participant
// waits for and the last step it took, and the program ends with status 4.
//
// A step is anything core/battle_progress.h is told: a command handed to a picture or played out,
// a commentary line, a reply a computer player hears. The person is asked while any dialog of the
// game stands that waits for him, whatever its mode (the battlefield view's bar leaves the map
// working under it), while a box or another modal window stands, while one of his leaders gives
// orders with Finish Leader enabled, and while no battle is open; the quiet time counts from the
// last step or the last look at which he was asked. A network game is not watched: its battle
// waits for the other machine.
//
// The check looks once a second on the program's own thread, from whatever message loop runs, so
// that what it reads of the windows and the battle holds still while it reads.
#include <cstdint>
#include <string>

class VhApp;

namespace progress_check {

struct Look {
    bool watched = false;      // a battle is open on this machine alone
    bool personAsked = false;
    std::uint64_t quietMs = 0; // since the last step
};

// What the check reads of the program at a look.
struct Readings {
    bool battleOpen = false;           // Close Battle is enabled
    bool networkGame = false;
    bool dialogWaiting = false;        // a dialog of the game waits for the person (Dialog::WaitingForThePerson)
    bool modalStanding = false;        // a box, or another modal window of the window system
    bool personsLeaderActive = false;  // one of the person's leaders gives orders
    bool finishLeaderEnabled = false;
};
Look LookFrom(const Readings& now, std::uint64_t quietMs);

// Whether a battle seen so has stood still for longer than the limit.
bool StandsStill(const Look& look, std::uint64_t limitMs);

// The lines that report a battle that stands still.
std::string Report(std::uint64_t quietMs, const std::string& where, const std::string& lastStep);

// The limit in seconds that VARNHOLD_STALL_CHECK holds: a whole number from 1 to 86400; 0 and a
// message for anything else.
unsigned ParseLimit(const char* text, std::string& error);

// Sets the limit (from the program's start-up); without one no check is made.
void Arm(unsigned limitSeconds);
// Watches the application's battles from now until Stop, when armed.
void Start(VhApp& app);
void Stop();

} // namespace progress_check
