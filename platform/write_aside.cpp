/*
 * Writes files whole, checking each step, and reports those that could not be written. In the
 * class every failure takes one path that keeps the first reason, closes the descriptor and
 * removes the file aside, so a caller may chain writes and look only at the result of the commit.
 * WriteFileAside wraps that sequence, while WriteWholeFile writes straight over the named file.
 * Reporting is a separate call for the caller to make, and its record of what was told is shared
 * by the whole program under one mutex.
 */
#include "platform/write_aside.h"

#include "platform/msgbox.h"
#include "platform/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace platform {

namespace {

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
// directory in each case.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

struct Told {
    std::mutex lock;
    WriteFailureTeller teller;
    std::set<std::string> told;
};

Told& TheTold() {
    static Told t;
    return t;
}

} // namespace

// target_ is declared before aside_ and so is ready when aside_ is built from it. Both names lie
// in one directory, which keeps the final rename within one file system.
WriteAside::WriteAside(const std::string& name) : target_(MapPath(name)), aside_(target_ + ".new") {
    // A file aside that a run cut off left behind is no file of anyone's.
    ::unlink(aside_.c_str());
    // The new file takes over the permission bits of the one it replaces, less what the umask
    // removes; a first file asks for 0644.
    mode_t mode = 0644;
    struct stat old;
    if (::stat(target_.c_str(), &old) == 0) mode = old.st_mode & 07777;
    fd_ = ::open(aside_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd_ < 0) Failed("create");
}

WriteAside::~WriteAside() {
    if (!committed_) Abandon();
}

bool WriteAside::Failed(const char* step) {
    // errno is read before anything else here can change it.
    const int code = errno;
    if (error_.empty()) error_ = code ? std::strerror(code) : std::string("the ") + step + " failed";
    Abandon();
    return false;
}

void WriteAside::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_) ::unlink(aside_.c_str());
}

void WriteAside::Fail(const std::string& reason) {
    // Ok() judges by an empty error_, so an empty reason has to be replaced by some text.
    if (error_.empty()) error_ = reason.empty() ? "it was refused" : reason;
    Abandon();
}

bool WriteAside::Write(const void* bytes, std::size_t n) {
    if (!Ok()) return false;
    const auto* p = static_cast<const char*>(bytes);
    // One write may take only part of the bytes, so the loop goes on from where it ended. An
    // interrupted call took nothing and is repeated.
    while (n > 0) {
        const ssize_t wrote = ::write(fd_, p, n);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that takes nothing and says nothing is a full disk all the same.
            if (wrote == 0) errno = ENOSPC;
            return Failed("write");
        }
        p += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool WriteAside::Commit() {
    if (!Ok()) return false;
    errno = 0;
    // The bytes must reach the disk before the rename, or a crash could leave the name pointing at
    // incomplete contents.
    if (::fsync(fd_) != 0) return Failed("flush");
    const int fd = fd_;
    // The descriptor is given up before the close, so that Abandon after a failed close does not
    // close the same number again, which another thread may hold by then.
    fd_ = -1;
    if (::close(fd) != 0) return Failed("close");
    if (std::rename(aside_.c_str(), target_.c_str()) != 0) return Failed("rename");
    committed_ = true;
    // The rename itself lives in the directory: without its flush a crash may bring back the old
    // name. The new bytes are in place either way, so a directory that cannot be flushed is no
    // failure of the file.
    const int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileAside(const std::string& name, const void* bytes, std::size_t n, std::string& error) {
    WriteAside file(name);
    const bool written = file.Write(bytes, n) && file.Commit();
    error = file.Error();
    return written;
}

bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t n, std::string& error) {
    // The path is used as given, without MapPath, and the old contents are gone from this moment,
    // even if a later write fails.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const auto* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t wrote = ::write(fd, p, n);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that takes nothing and says nothing is a full disk all the same.
            error = std::strerror(wrote == 0 ? ENOSPC : errno);
            ::close(fd);
            return false;
        }
        p += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
    // Some file systems report a failed write only at the close.
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void SetWriteFailureTeller(WriteFailureTeller teller) {
    Told& t = TheTold();
    std::lock_guard<std::mutex> g(t.lock);
    t.teller = std::move(teller);
}

void TellWriteFailure(const std::string& what, const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "varnhold: %s %s: %s\n", what.c_str(), MapPath(file).c_str(), reason.c_str());
    WriteFailureTeller teller;
    {
        Told& t = TheTold();
        std::lock_guard<std::mutex> g(t.lock);
        // insert reports false for a `what` already in the set, so a repeat ends here after its
        // line on the error output.
        if (!t.told.insert(what).second) return;
        // The teller is copied under the lock and called after it is released, so it may call back
        // into these functions without deadlock.
        teller = t.teller;
    }
    if (teller) {
        teller(what, file, reason);
        return;
    }
    const std::string shown = MapPath(file);
    const std::size_t slash = shown.find_last_of('/');
    const std::string text = what + "\n" + (slash == std::string::npos ? shown : shown.substr(slash + 1)) + "\n" + reason;
    MessageBox(nullptr, text.c_str(), "Varnhold", MB_OK | MB_ICONEXCLAMATION);
}

void ForgetToldWriteFailures() {
    Told& t = TheTold();
    std::lock_guard<std::mutex> g(t.lock);
    // The installed teller stays.
    t.told.clear();
}

} // namespace platform
