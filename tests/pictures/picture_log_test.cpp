// The pictures' debug log, which the live program's tests read: every line reaches the file, or
// the first write, flush or close that failed is told once with the system's reason and the log
// answers false at its close (the program's exit status then says so).
#include "game/pictures/picture_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

// A close that the disk refuses cannot be brought about on a local file system: this test program
// links its stream closes through here (-Wl,--wrap=fclose), and a case refuses them.
namespace {
std::atomic<bool> refuseCloses{false};
}

extern "C" int __real_fclose(std::FILE* f);
extern "C" int __wrap_fclose(std::FILE* f) {
    const int closed = __real_fclose(f);
    if (!refuseCloses) return closed;
    errno = EIO;
    return EOF;
}

namespace {

namespace fs = std::filesystem;

TEST(PictureLog, EveryLineIsWrittenOrTheFirstFailureIsToldOnce) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("vh_picture_log_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string good = (dir / "pictures.log").string();
    struct Case {
        const char* what;
        std::string path;
        bool opens;
        std::string told;  // the error output: empty for a log written whole
        bool closeRefused = false;
    } cases[] = {
        {"a log written whole", good, true, ""},
        {"a close the disk refuses", good, true, "varnhold: the picture log " + good + " cannot be written: Input/output error\n",
         true},
        {"a full disk", "/dev/full", true, "varnhold: the picture log /dev/full cannot be written: No space left on device\n"},
        {"a directory that is not there", (dir / "none" / "x.log").string(), false,
         "varnhold: the picture log " + (dir / "none" / "x.log").string() + " cannot be written: No such file or directory\n"},
        // A failure is the run's it happened in: the next log starts clean.
        {"a log written whole again", good, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(OpenPictureLog(c.path), c.opens);
        PictureLogLine("make 0x1 0 12 Infantry");
        PictureLogLine("hide 0x2");
        refuseCloses = c.closeRefused;
        const bool whole = ClosePictureLog();
        refuseCloses = false;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(whole, c.told.empty());
        EXPECT_EQ(err, c.told);
        EXPECT_FALSE(PictureLogOn());
        if (c.told.empty()) {
            std::ifstream in(c.path);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            EXPECT_NE(text.find(" make 0x1 0 12 Infantry\n"), std::string::npos) << text;
            EXPECT_NE(text.find(" hide 0x2\n"), std::string::npos) << text;
        } else if (c.opens && c.path != "/dev/full") {
            // A log the disk did not take whole is not left looking whole up to some line.
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
    // No log at all is no failure.
    EXPECT_TRUE(ClosePictureLog());
    fs::remove_all(dir);
}

} // namespace
