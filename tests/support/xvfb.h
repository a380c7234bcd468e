#pragma once
// A virtual X server of the test's own, for the tests that run the SDL backend: DISPLAY pointed
// at it, stopped at the end. The server picks a free display number itself and writes it once it
// is ready, so that test programs started side by side never share one; it never resets when its
// last client leaves, since a connection made while it resets is refused.
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

class Xvfb {
public:
    Xvfb() {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 3);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The number, whole once its line has ended (ten seconds at most).
        std::string number;
        pollfd p{out[0], POLLIN, 0};
        while (pid_ && ::poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (::read(out[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(out[0]);
        if (number.empty()) {
            Stop();
            return;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~Xvfb() { Stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool Running() const { return pid_ != 0; }

private:
    void Stop() {
        if (pid_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
    pid_t pid_ = 0;
};

} // namespace testsupport
