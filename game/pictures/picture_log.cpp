#include "game/pictures/picture_log.h"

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
std::atomic<bool> logOn{false};

// Under the lock: the first failure is told at once, with the system's reason, so that it is seen
// also when the program is cut off; nothing more is written to the log.
void FailLocked(int code) {
    if (!logFailed)
        std::fprintf(stderr, "varnhold: the picture log %s cannot be written: %s\n", logPath.c_str(),
                     std::strerror(code ? code : EIO));
    logFailed = true;
    logOn = false;
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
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
        if (std::fclose(f) != 0) FailLocked(errno);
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
