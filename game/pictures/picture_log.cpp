#include "game/pictures/picture_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex logLock;
std::FILE* logFile = nullptr;  // under logLock
std::string logPath;           // under logLock
bool logFailed = false;        // under logLock: a write, a flush or the close failed since the open
bool logClosing = false;       // under logLock: the log this program wrote is being closed
std::atomic<bool> logOn{false};

// Under the lock: the first failure is told at once, with the system's reason, so that it is seen
// also when the program is cut off; nothing more is written to the log.
void FailLocked(int code) {
    if (!logFailed)
        std::fprintf(stderr, "varnhold: the picture log %s cannot be written: %s\n", logPath.c_str(),
                     std::strerror(code ? code : EIO));
    logFailed = true;
    logOn = false;
    const bool wrote = logFile != nullptr || logClosing;
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
    // The log is read while the program runs, so it is written where it is named; one the disk
    // cut short is taken away rather than left looking whole up to some line. A device (or a
    // pipe) stays.
    struct stat st{};
    if (wrote && ::stat(logPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(logPath.c_str());
}

} // namespace

bool OpenPictureLog(const std::string& path) {
    ClosePictureLog();
    std::lock_guard<std::mutex> g(logLock);
    logPath = path;
    logFailed = false;
    logFile = std::fopen(path.c_str(), "w");
    if (!logFile) {
        FailLocked(errno);
        return false;
    }
    logOn = true;
    return true;
}

bool ClosePictureLog() {
    std::lock_guard<std::mutex> g(logLock);
    logOn = false;
    if (std::FILE* f = logFile) {
        logFile = nullptr;
        if (std::fclose(f) != 0) {
            logClosing = true;
            FailLocked(errno);
            logClosing = false;
        }
    }
    return !logFailed;
}

bool PictureLogOn() { return logOn; }

void PictureLogLine(const std::string& text) {
    if (!logOn) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::lock_guard<std::mutex> g(logLock);
    if (!logFile) return;
    if (std::fprintf(logFile, "%lld %s\n", static_cast<long long>(ms), text.c_str()) < 0 || std::fflush(logFile) != 0)
        FailLocked(errno);
}

std::string PictureLogName(const void* thing) {
    char name[32];
    std::snprintf(name, sizeof name, "%p", thing);
    return name;
}
