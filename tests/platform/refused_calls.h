#pragma once
// The disk refusing a close or a rename cannot be brought about on a real file system, so the
// platform's window-system test program links its closes and renames through a stand-in
// (-Wl,--wrap=close,--wrap=rename, in ws_files_test.cpp): while `closes` (`renames`) is set, one of
// a file whose name ends with `suffix` fails with `code` (a refused close has closed the file all
// the same, as the system's does).
#include <atomic>
#include <string>

namespace refused {

extern std::atomic<bool> closes;
extern std::atomic<bool> renames;
extern std::string suffix;
extern int code;

// Sets the refusals for a scope.
struct Calls {
    Calls(bool close, bool rename, const std::string& nameEnd, int error) {
        suffix = nameEnd;
        code = error;
        closes = close;
        renames = rename;
    }
    ~Calls() {
        closes = false;
        renames = false;
    }
};

} // namespace refused
