// Starting another program from a command line: split the way Windows splits one, then handed to
// the backend, which runs it (the real display) or only records it (headless).
#include "platform/path.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/screen.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::mutex& RecordLock() {
    static std::mutex lock;
    return lock;
}
std::vector<ProgramRequest>& Recorded() {
    static std::vector<ProgramRequest> recorded;
    return recorded;
}

} // namespace

bool SplitCommandLine(const std::string& line, ProgramRequest& request) {
    request = ProgramRequest{};
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    std::size_t rest = std::string::npos;
    if (start < line.size() && line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        request.program = line.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
        rest = close == std::string::npos ? line.size() : close + 1;
    } else {
        std::size_t end = start;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        request.program = line.substr(start, end - start);
        rest = end;
        // When the first word names no program, a longer part of the line ended by a blank may:
        // a program in a directory with blanks in its name. The shortest such part is taken.
        if (FindProgram(MapPath(request.program)).empty()) {
            for (std::size_t blank = line.find_first_of(" \t", end + 1); end < line.size();
                 blank = line.find_first_of(" \t", blank + 1)) {
                const std::size_t stop = blank == std::string::npos ? line.size() : blank;
                if (!IsBlank(line[stop - 1]) && IsExecutableFile(MapPath(line.substr(start, stop - start)))) {
                    request.program = line.substr(start, stop - start);
                    rest = stop;
                    break;
                }
                if (blank == std::string::npos) break;
            }
        }
    }
    if (Trimmed(request.program).empty()) {
        request.program.clear();
        return false;
    }
    if (request.program.find('\\') != std::string::npos) request.program = MapPath(request.program);
    const std::string argument = Trimmed(line.substr(std::min(rest, line.size())));
    if (!argument.empty())
        request.arguments.push_back(argument.find('\\') != std::string::npos ? MapPath(argument) : argument);
    return true;
}

std::string FindProgram(const std::string& name) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t b = 0; b <= dirs.size();) {
        std::size_t e = dirs.find(':', b);
        if (e == std::string::npos) e = dirs.size();
        const std::string dir = e > b ? dirs.substr(b, e - b) : ".";
        if (IsExecutableFile(dir + "/" + name)) return dir + "/" + name;
        b = e + 1;
    }
    return std::string();
}

namespace {

// What the watcher writes: one byte.
constexpr char kEndedWell = 'D';
constexpr char kFailed = 'F';
constexpr char kStillRunning = 'R';

void SleepMilliseconds(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) < 0 && errno == EINTR) {
    }
}

// The watcher, in a child of its own: starts the program, waits for its end (looking every
// 100 ms, for kProgramWatchSeconds at most) and writes what became of it to `out` (fd 3). Only
// calls that are safe in a child of a threaded process.
[[noreturn]] void Watch(char* const* argv) {
    const pid_t program = ::fork();
    if (program < 0) {
        const char b = kFailed;
        (void)!::write(3, &b, 1);
        ::_exit(0);
    }
    if (program == 0) {
        ::closefrom(3);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    char outcome = kStillRunning;
    for (int step = 0; step < kProgramWatchSeconds * 10; ++step) {
        int status = 0;
        const pid_t got = ::waitpid(program, &status, WNOHANG);
        if (got == program) {
            outcome = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kEndedWell : kFailed;
            break;
        }
        if (got < 0 && errno != EINTR) {
            outcome = kEndedWell;  // nothing left to wait for: nothing to report
            break;
        }
        SleepMilliseconds(100);
    }
    (void)!::write(3, &outcome, 1);
    ::_exit(0);
}

} // namespace

ProgramWatch::ProgramWatch(ProgramWatch&& other) noexcept : fd_(other.fd_), state_(other.state_) {
    other.fd_ = -1;
    other.state_ = State::Running;
}

ProgramWatch& ProgramWatch::operator=(ProgramWatch&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        state_ = other.state_;
        other.fd_ = -1;
        other.state_ = State::Running;
    }
    return *this;
}

ProgramWatch::~ProgramWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void ProgramWatch::Adopt(int readFd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = readFd;
    state_ = State::Running;
}

ProgramWatch::State ProgramWatch::Take(bool wait, int milliseconds) {
    if (fd_ < 0) return state_;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, wait ? milliseconds : 0)) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return state_;
    char b = 0;
    ssize_t got;
    while ((got = ::read(fd_, &b, 1)) < 0 && errno == EINTR) {
    }
    // A watcher that ended without a word (killed) tells nothing against the program.
    state_ = got == 1 && b == kFailed ? State::Failed : State::Done;
    ::close(fd_);
    fd_ = -1;
    return state_;
}

ProgramWatch::State ProgramWatch::Poll() { return Take(false, 0); }
ProgramWatch::State ProgramWatch::Wait(int milliseconds) { return Take(true, milliseconds); }

bool StartDetached(const ProgramRequest& request, ProgramWatch* watch) {
    const std::string program = FindProgram(request.program);
    if (program.empty()) return false;
    // Everything the child needs is made before the fork: between fork and exec only calls that
    // are safe in a child of a threaded process are made.
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (watch && ::pipe2(pipeEnds, O_CLOEXEC) < 0) return false;

    const pid_t child = ::fork();
    if (child < 0) {
        if (watch) ::close(pipeEnds[0]), ::close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        // The middle process starts the program (or its watcher) in a session of its own and
        // ends at once, so neither is anybody's child here: nothing is left to be waited for, and
        // the program outlives the game.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGCHLD, SIG_DFL);
        if (watch) {
            // The game's open files (its single-instance lock among them) stay the game's: the
            // watcher keeps only the pipe's writing end, as fd 3.
            if (pipeEnds[1] != 3 && ::dup2(pipeEnds[1], 3) < 0) ::_exit(1);
            ::closefrom(4);
            Watch(argv.data());
        }
        ::closefrom(3);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (watch) ::close(pipeEnds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (watch) {
        if (started)
            watch->Adopt(pipeEnds[0]);
        else
            ::close(pipeEnds[0]);
    }
    return started;
}

bool StartCommandLine(const std::string& commandLine, ProgramWatch* watch) {
    ProgramRequest request;
    if (!SplitCommandLine(commandLine, request)) return false;
    return CurrentBackend().StartProgram(commandLine, request, watch);
}

bool Backend::StartProgram(const std::string& commandLine, const ProgramRequest& request, ProgramWatch*) {
    {
        std::lock_guard<std::mutex> g(RecordLock());
        Recorded().push_back(request);
    }
    // Without a desktop the request is only noted, where a person (or a test) can read it.
    std::string words = "'" + request.program + "'";
    for (const std::string& a : request.arguments) words += " '" + a + "'";
    std::fprintf(stderr, "shell: %s\nshell: not started without a display: %s\n", commandLine.c_str(), words.c_str());
    return true;
}

const std::vector<ProgramRequest>& RecordedProgramRequests() { return Recorded(); }

void ClearRecordedProgramRequests() {
    std::lock_guard<std::mutex> g(RecordLock());
    Recorded().clear();
}

} // namespace platform

UINT WinExec(const char* commandLine, UINT) {
    const std::string line = commandLine ? commandLine : "";
    platform::ProgramRequest request;
    if (!platform::SplitCommandLine(line, request)) return static_cast<UINT>(ERROR_FILE_NOT_FOUND);
    return platform::CurrentBackend().StartProgram(line, request, nullptr) ? 33u : static_cast<UINT>(ERROR_FILE_NOT_FOUND);
}
