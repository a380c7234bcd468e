#pragma once
// Every file a player keeps (saved games, the registry's file, the connection directory, ...) is
// written beside the one it replaces, as NAME.new, and takes NAME's place only once every write,
// the flush to the disk and the close have succeeded. A full disk, a run cut off or a crash then
// leaves NAME either as it was or whole in its new form, never empty or cut. A write that failed
// removes the file aside; NAME is not touched.
//
// Invariant: NAME is changed by nothing but the one rename at the end of a commit in which every
// earlier step succeeded; after the object is gone no NAME.new of it is left.
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

class WriteAside {
public:
    // Starts NAME.new, empty, beside NAME (written the Windows way or as a path of this system).
    explicit WriteAside(const std::string& name);
    // Without a commit that succeeded the file aside is removed and NAME stays as it was.
    ~WriteAside();
    WriteAside(const WriteAside&) = delete;
    WriteAside& operator=(const WriteAside&) = delete;

    // True while every step so far has succeeded.
    bool Ok() const { return error_.empty(); }
    // Appends the bytes; false on a write that failed or fell short (and every later step fails).
    bool Write(const void* bytes, std::size_t n);
    bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
    // The file aside, for writers that append blocks of their own to it before the commit.
    const std::string& AsideName() const { return aside_; }
    // Refuses the file: the commit will not put it in place.
    void Fail(const std::string& reason);
    // Flushes the file to the disk, closes it, renames it over NAME and flushes the directory.
    // False when any step failed, now or before: NAME is then as it was and the file aside gone.
    bool Commit();
    // Why the file could not be written, as the system says it ("No space left on device").
    const std::string& Error() const { return error_; }

private:
    bool Failed(const char* step);
    void Abandon();

    std::string target_;
    std::string aside_;
    int fd_ = -1;
    bool committed_ = false;
    std::string error_;
};

// A whole file written aside and put in place; false, with the reason, when it was not.
bool WriteFileAside(const std::string& name, const void* bytes, std::size_t n, std::string& error);

// The program's own files that are no player's (an input script's window lists, the audio
// capture): written where they are named, over what was there, with every write and the close
// checked; false with the system's reason ("No space left on device") when any failed.
bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t n, std::string& error);

// The player hears of a file that could not be written once a run for each kind of file: the
// first failure with a given `what` ("The settings could not be saved.") goes to the teller the
// program installs (a box), later ones with the same `what` to the error output only. Without a
// teller a message box tells it. The whole path always goes to the error output.
using WriteFailureTeller =
    std::function<void(const std::string& what, const std::string& file, const std::string& reason)>;
void SetWriteFailureTeller(WriteFailureTeller teller);
void TellWriteFailure(const std::string& what, const std::string& file, const std::string& reason);
// Forgets which failures were told (tests).
void ForgetToldWriteFailures();

} // namespace platform
