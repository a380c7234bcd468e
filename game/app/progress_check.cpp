/*
 * Looks once a second at whether an open battle has gone too long without a step, and if so
 * reports it on stderr and in the picture log and ends the process. OnTick gathers Readings from
 * the application, turns them into a Look and lets StandsStill judge it. The limit, the watched
 * application and the timer id are file-level state, so Arm has to come before Start, which does
 * nothing while the limit is zero.
 */
#include "game/app/progress_check.h"

#include "core/battle_progress.h"
#include "game/app/map_menu_state.h"
#include "game/app/vh_app.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/units/leader.h"
#include "game/pictures/picture_log.h"
#include "platform/modal.h"
#include "platform/timer.h"
#include "ui/windows/dialog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace progress_check {

namespace {

constexpr std::uint16_t kCloseBattle = 211;
constexpr std::uint16_t kFinishLeader = 224;
constexpr int kNetworkGame = 2;

VhApp* watchedApp = nullptr;
std::uint64_t limitMs = 0;
UINT_PTR timer = 0;

// One of the person's leaders is giving orders (Finish Leader is enabled in a computer leader's
// activation too, once a march of his has stopped: the item alone does not tell whose turn it is).
bool PersonsLeaderActive(const VhApp& app) {
    VhLogicalLayer* layer = app.GetLogicalLayer();
    if (!layer) return false;
    for (Item<Leader*>* i = layer->GetLeaders().Head(); i; i = i->next)
        if (i->value && i->value->IsActive() && !i->value->IsAIControlled()) return true;
    return false;
}

Look LookAtTheBattle(const VhApp& app) {
    Readings now;
    // Without a menu state the battle counts as not open, so the look is not watched and the tick
    // only restarts the quiet time.
    const MapMenuState* menu = app.GetMapMenuState();
    now.battleOpen = menu && menu->Enabled(kCloseBattle) == 1;
    now.networkGame = app.GetGameMode() == kNetworkGame;
    now.dialogWaiting = Dialog::WaitingForThePerson() > 0;
    now.modalStanding = !platform::StandingModalWindows().empty();
    now.personsLeaderActive = PersonsLeaderActive(app);
    now.finishLeaderEnabled = menu && menu->Enabled(kFinishLeader) == 1;
    return LookFrom(now, progress::QuietFor());
}

void OnTick(HWND, UINT, UINT_PTR, DWORD) {
    // KillTimer does not remove a WM_TIMER message already in the queue, so a tick can still
    // arrive after Stop; the cleared pointer turns it away.
    if (!watchedApp) return;
    const Look look = LookAtTheBattle(*watchedApp);
    if (!look.watched || look.personAsked) {
        // Whatever the battle does next, it is not late for it before now.
        progress::Step("");
        return;
    }
    if (!StandsStill(look, limitMs)) return;
    const std::string report = Report(look.quietMs, progress::Where(), progress::LastStep());
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    for (const char c : report) {
        if (c != '\n') {
            line += c;
            continue;
        }
        PictureLogLine(line);
        line.clear();
    }
    ClosePictureLog();
    // _Exit runs no destructors or atexit handlers, so stderr has to be flushed and the log closed
    // before it.
    std::_Exit(4);
}

} // namespace

Look LookFrom(const Readings& now, std::uint64_t quietMs) {
    Look look;
    look.watched = now.battleOpen && !now.networkGame;
    look.personAsked = now.dialogWaiting || now.modalStanding || (now.personsLeaderActive && now.finishLeaderEnabled);
    look.quietMs = quietMs;
    return look;
}

// The comparison is strict: with a limit of 30 s, 30000 ms of quiet is still allowed and 30001 ms
// is not.
bool StandsStill(const Look& look, std::uint64_t limit) { return look.watched && !look.personAsked && look.quietMs > limit; }

std::string Report(std::uint64_t quietMs, const std::string& where, const std::string& lastStep) {
    std::string out = "varnhold: the battle stands still: no step for " + std::to_string(quietMs / 1000) +
                      " s, and nobody was asked anything\n";
    if (where.empty()) out += "varnhold: nobody waits for anything\n";
    std::size_t from = 0;
    while (from < where.size()) {
        std::size_t end = where.find('\n', from);
        if (end == std::string::npos) end = where.size();
        out += "varnhold: waits: " + where.substr(from, end - from) + "\n";
        from = end + 1;
    }
    out += "varnhold: the last step: " + (lastStep.empty() ? std::string("none") : lastStep) + "\n";
    return out;
}

unsigned ParseLimit(const char* text, std::string& error) {
    const std::string given = text ? text : "";
    errno = 0;
    char* end = nullptr;
    const unsigned long value = given.empty() ? 0 : std::strtoul(given.c_str(), &end, 10);
    // strtoul accepts a sign and wraps negative numbers, so a leading sign is refused by hand.
    // *end catches trailing text such as "30s", and errno a number too large for unsigned long.
    // Null text is treated as empty and refused.
    if (given.empty() || !end || *end || errno || value < 1 || value > 86400 || given[0] == '-' || given[0] == '+') {
        error = "VARNHOLD_STALL_CHECK is a number of seconds from 1 to 86400, not \"" + given + "\"";
        return 0;
    }
    return static_cast<unsigned>(value);
}

void Arm(unsigned limitSeconds) { limitMs = static_cast<std::uint64_t>(limitSeconds) * 1000; }

void Start(VhApp& app) {
    if (watchedApp || limitMs == 0) return;
    watchedApp = &app;
    // Starts the quiet time afresh, so time spent before the watch began does not count towards
    // the limit.
    progress::Step("");
    timer = SetTimer(nullptr, 0, 1000, OnTick);
}

void Stop() {
    if (timer) KillTimer(nullptr, timer);
    timer = 0;
    watchedApp = nullptr;
}

} // namespace progress_check
