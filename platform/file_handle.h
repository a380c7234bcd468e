#pragma once
// A file opened with OpenFile for the life of a scope, with whole reads and writes at an offset;
// closed on every way out, so a refused or damaged file never leaves a handle behind.
#include "platform/file.h"

#include <string>

class FileHandle {
public:
    FileHandle(const std::string& name, UINT mode) {
        OFSTRUCT info{};
        handle = OpenFile(name.c_str(), &info, mode);
        if (handle == HFILE_ERROR) error = platform::LastFileError();
    }
    ~FileHandle() {
        if (handle != HFILE_ERROR) _lclose(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HFILE Get() const { return handle; }
    bool Ok() const { return handle != HFILE_ERROR; }
    // True when all n bytes were written (read) at that offset.
    bool WriteAt(LONG at, const void* bytes, UINT n) const {
        if (_llseek(handle, at, FILE_BEGIN) == at && _lwrite(handle, bytes, n) == n) return true;
        error = platform::LastFileError();
        return false;
    }
    bool ReadAt(LONG at, void* bytes, UINT n) const {
        if (_llseek(handle, at, FILE_BEGIN) != at) {
            error = platform::LastFileError();
            return false;
        }
        const UINT got = _lread(handle, bytes, n);
        if (got == n) return true;
        // A file that ends sooner is no failure of the system's.
        error = got == static_cast<UINT>(HFILE_ERROR) ? platform::LastFileError() : std::string();
        return false;
    }
    // The file's size, with the position put at its end; HFILE_ERROR when the seek failed.
    LONG SeekEnd() const {
        const LONG end = _llseek(handle, 0, FILE_END);
        if (end == HFILE_ERROR) error = platform::LastFileError();
        return end;
    }
    // For a caller that answers false on a failed call: hands the reason (Error()) to `reason`
    // when one is asked for, and answers false.
    bool Failed(std::string* reason) const {
        if (reason) *reason = error;
        return false;
    }
    // Closes it now: false when the close failed (a write the system took but could not keep).
    bool Close() {
        const HFILE h = handle;
        handle = HFILE_ERROR;
        if (h != HFILE_ERROR && _lclose(h) == 0) return true;
        error = h == HFILE_ERROR ? std::string() : platform::LastFileError();
        return false;
    }
    // Why the open or the last call that failed failed, as the system says it ("No space left on
    // device"); empty when no call of the system's failed (a file shorter than the read).
    const std::string& Error() const { return error; }

private:
    HFILE handle = HFILE_ERROR;
    mutable std::string error;
};
