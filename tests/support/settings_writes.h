#pragma once
// How many times the settings file was written, as the system tells it: each write is a whole new
// file made beside it and renamed into its place, so each is one rename onto "registry.txt" in the
// configuration directory. Counted from the watch's start; no timing involved (the system queues
// the notice before the rename returns). The making of each new file is watched too: the system
// merges a notice with the one queued just before it when the two are alike, and two renames in a
// row would otherwise be told as one.
#include "platform/registry.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace testsupport {

class SettingsFileWrites {
public:
    SettingsFileWrites() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const std::string file = platform::RegistryFile();
        const std::string dir = file.substr(0, file.find_last_of('/'));
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~SettingsFileWrites() {
        if (fd_ >= 0) ::close(fd_);
    }
    SettingsFileWrites(const SettingsFileWrites&) = delete;
    SettingsFileWrites& operator=(const SettingsFileWrites&) = delete;

    bool Ok() const { return fd_ >= 0 && watch_ >= 0; }
    // The writes since the watch started (or since the last call).
    int Count() {
        int n = 0;
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (char* p = buffer; p < buffer + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if ((e->mask & IN_MOVED_TO) && e->len && std::strcmp(e->name, "registry.txt") == 0) ++n;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    }

private:
    int fd_;
    int watch_ = -1;
};

} // namespace testsupport
