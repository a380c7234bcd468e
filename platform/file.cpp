/*
 * Carries out the Windows-style file calls with POSIX ones; a handle is the file descriptor
 * itself. Failures pass through one helper, which stores the errno value for the thread and gives
 * back HFILE_ERROR, so LastFileError can explain them afterwards. A success does not clear the
 * stored reason, so it means something only right after a failed call.
 */
#include "platform/file.h"

#include "platform/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Why the last file call of this thread that failed failed (an errno value; 0: none yet).
thread_local int lastError = 0;

// A code of 0 is stored as EIO, because 0 means that nothing has failed yet.
int Failed(int code) {
    lastError = code ? code : EIO;
    return HFILE_ERROR;
}

} // namespace

HFILE OpenFile(const char* path, OFSTRUCT* info, UINT mode) {
    if (!path) return Failed(EINVAL);
    const std::string mapped = platform::MapPath(path);
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->cBytes = sizeof *info;
        // The memset and the size less one keep the name terminated. A mapped name over 127
        // characters is cut here only; the open below uses all of it.
        std::strncpy(info->szPathName, mapped.c_str(), sizeof info->szPathName - 1);
    }
    int flags = O_RDONLY;
    // OF_CREATE outweighs the access bits: the file is emptied and opened for both reading and
    // writing.
    if (mode & OF_CREATE)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == OF_WRITE)
        flags = O_WRONLY;
    else if ((mode & 3) == OF_READWRITE)
        flags = O_RDWR;
    const int fd = ::open(mapped.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        // The record gets the same code whatever the cause; the real errno goes to Failed.
        if (info) info->nErrCode = 2;
        return Failed(errno);
    }
    if (mode & OF_EXIST) {
        ::close(fd);
        // This 0 only says that the file could be opened. It is not a handle to read from or
        // close.
        return 0;
    }
    return fd;
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    const long n = _hread(file, buffer, static_cast<long>(count));
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

// Repeats the read until count bytes have arrived, so a result below count means the file ended. A
// failure part way returns HFILE_ERROR and not the bytes so far, though the file position has
// already moved past them.
long _hread(HFILE file, void* buffer, long count) {
    if (file < 0 || count < 0) return Failed(file < 0 ? EBADF : EINVAL);
    long done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(file, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(errno);
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Goes on after partial writes, so success always returns count. After a failure some of the bytes
// may already be in the file.
UINT _lwrite(HFILE file, const void* buffer, UINT count) {
    if (file < 0) return static_cast<UINT>(Failed(EBADF));
    UINT done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(file, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing and says nothing is a full disk all the same.
        if (n <= 0) return static_cast<UINT>(Failed(n == 0 ? ENOSPC : errno));
        done += static_cast<UINT>(n);
    }
    return done;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    if (file < 0) return Failed(EBADF);
    // Any origin other than FILE_CURRENT and FILE_END counts from the start.
    const int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
    const off_t r = ::lseek(file, offset, whence);
    return r < 0 ? Failed(errno) : static_cast<LONG>(r);
}

HFILE _lclose(HFILE file) {
    if (file < 0) return Failed(EBADF);
    return ::close(file) == 0 ? 0 : Failed(errno);
}

namespace platform {
std::string LastFileError() { return lastError ? std::strerror(lastError) : std::string(); }

long long FileSize(HFILE file) {
    struct stat st;
    if (file < 0) return Failed(EBADF);
    if (::fstat(file, &st) != 0) return Failed(errno);
    return static_cast<long long>(st.st_size);
}
} // namespace platform
