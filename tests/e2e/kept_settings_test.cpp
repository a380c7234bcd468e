// The settings the real program keeps, as a damaged or hand-edited settings file and a person's
// drag give them: a kept commentary size far beyond the screen opens the commentary within the
// screen and costs the program no more memory than an ordinary one; a caption drag of forty steps
// writes the settings file a few times, not at every step, and the place it ended at is in the
// file once the drag is over.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

namespace e2e {
namespace {

class KeptSettings : public RealProgram {
protected:
    void KeepCommentaryAt(int x, int y, int w, int h) const { WriteKeptCommentaryPlacement(root + "/home", x, y, w, h); }
    static std::string Dword(int v) { return RegistryDword(v); }
    static std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
};

// The running commentary of a window list: its frame (depth 0).
const ShownWindow* CommentaryIn(const std::vector<ShownWindow>& windows) {
    for (const ShownWindow& w : windows)
        if (w.depth == 0 && w.text == "Running Commentary") return &w;
    return nullptr;
}

// The most memory any program this test ran held at once, in kilobytes: what the system kept of
// the children waited for (the shell, the timeout and the program below them).
long PeakChildKilobytes() {
    rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    return use.ru_maxrss;
}

// An ordinary run of the program takes tens of megabytes (a few hundred with the sanitizers); a
// commentary 32767 pixels square took more than three gigabytes.
constexpr long kMostKilobytes = 1024L * 1024L;

TEST_F(KeptSettings, AKeptSizeFarBeyondTheScreenOpensTheCommentaryWithinIt) {
    KeepCommentaryAt(40, 50, 32767, 32767);
    WriteScript(std::string(kBothSidesOpen) + "pause 500\nwindows 1-open.txt\nscreenshot 1-open.png\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");
    EXPECT_LT(PeakChildKilobytes(), kMostKilobytes) << "the program took " << PeakChildKilobytes() / 1024 << " MB";

    const std::vector<ShownWindow> windows = ReadWindows(File("1-open.txt"));
    const ShownWindow* c = CommentaryIn(windows);
    ASSERT_NE(c, nullptr) << "no commentary in the battle";
    EXPECT_GE(c->left, 0);
    EXPECT_GE(c->top, 0);
    EXPECT_LE(c->right, 1024);
    EXPECT_LE(c->bottom, 768);
    // Its own size, as a first start gives it: far less than the screen, the map beside it.
    EXPECT_LT(c->right - c->left, 1024 / 2);
    EXPECT_LT(c->bottom - c->top, 768 / 2);
    // What a person sees: its caption (grey: it opens without taking the keys) within the
    // screen's picture, over the map.
    const platform::ScreenImage img = Screenshot("1-open.png");
    ASSERT_GT(img.width, 0);
    std::size_t caption = 0;
    for (int y = c->top + 6; y < c->top + 20; ++y)
        for (int x = c->left + 120; x < c->right - 30; ++x) {
            const std::uint32_t p = img.At(x, y) & 0xFFFFFF;
            caption += p == 0x808080 || p == 0x000080 ? 1 : 0;
        }
    EXPECT_GT(caption, 14u * (c->right - c->left - 150) * 3 / 4) << "no caption shows";

    // The settings keep the size it took, and the next start opens it so.
    const std::string kept = Read("home/registry.txt");
    EXPECT_NE(kept.find("W=4:" + Dword(c->right - c->left) + "\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("H=4:" + Dword(c->bottom - c->top) + "\n"), std::string::npos) << kept;
}

// The settings file's writes (each a new file renamed into its place) between two window lists
// the script writes (also put in place by a rename), told by the system as they happen, in order.
class FileWatch {
public:
    FileWatch(const std::string& root) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) return;
        // The making of each new file too: alike notices in a row are merged into one.
        home_ = inotify_add_watch(fd_, (root + "/home").c_str(), IN_CREATE | IN_MOVED_TO);
        top_ = inotify_add_watch(fd_, root.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~FileWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0 && home_ >= 0 && top_ >= 0; }
    // The names, in order: "registry" for each write of the settings file, the script's window
    // lists by name as each is put in its place.
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                const std::string name = e->len ? std::string(e->name) : std::string();
                if (e->mask & IN_Q_OVERFLOW) out.push_back("overflow");
                else if (e->wd == home_ && (e->mask & IN_MOVED_TO) && name == "registry.txt") out.push_back("registry");
                else if (e->wd == top_ && (e->mask & IN_MOVED_TO)) out.push_back(name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    int fd_;
    int home_ = -1, top_ = -1;
};

TEST_F(KeptSettings, ACaptionDragOfFortyStepsWritesTheSettingsAFewTimes) {
    const int x = 560, y = 380, w = 400, h = 260;
    KeepCommentaryAt(x, y, w, h);
    // By the caption (from 4 pixels in, 20 high), forty steps of the pointer at a hand's pace.
    const int cx = x + 60, cy = y + 4 + 10, steps = 40, sx = -5, sy = -3;
    std::string drag = "press " + At(cx, cy) + "\n";
    for (int i = 1; i <= steps; ++i) drag += "move " + At(cx + i * sx, cy + i * sy) + "\npause 20\n";
    drag += "release " + At(cx + steps * sx, cy + steps * sy) + "\n";
    WriteScript(std::string(kBothSidesOpen) + "pause 500\nwindows 1-before.txt\n" + drag +
                "pause 300\nwindows 2-after.txt\nquit\n");
    FileWatch watch(root);
    ASSERT_TRUE(watch.Ok());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const ShownWindow* before = nullptr;
    const std::vector<ShownWindow> first = ReadWindows(File("1-before.txt")), last = ReadWindows(File("2-after.txt"));
    before = CommentaryIn(first);
    const ShownWindow* after = CommentaryIn(last);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(before->left, x);
    ASSERT_EQ(before->top, y);
    EXPECT_EQ(after->left, x + steps * sx);
    EXPECT_EQ(after->top, y + steps * sy);

    int writes = 0;
    bool between = false, seenEnd = false;
    std::string told;
    for (const std::string& e : watch.Events()) {
        told += e + " ";
        ASSERT_NE(e, "overflow");
        if (e == "1-before.txt") between = true;
        else if (e == "2-after.txt") {
            between = false;
            seenEnd = true;
        } else if (between && e == "registry") ++writes;
    }
    ASSERT_TRUE(seenEnd) << told;
    EXPECT_GE(writes, 1) << "the place it was left at was never written: " << told;
    EXPECT_LE(writes, 3) << told;
    // The script ends the program as a kill would: the place is in the file all the same.
    const std::string kept = Read("home/registry.txt");
    const std::string commentary = kept.substr(kept.find("Placement\\Commentary]"));
    EXPECT_NE(commentary.find("X=4:" + Dword(x + steps * sx) + "\n"), std::string::npos) << commentary;
    EXPECT_NE(commentary.find("Y=4:" + Dword(y + steps * sy) + "\n"), std::string::npos) << commentary;
}

// A person left the commentary large (kept 900 by 600); the frame restored by its own button is
// narrower than that, and the commentary is made to fit inside it. That size is the frame's for
// the moment: the settings still keep the person's, for the next start to open it at.
TEST_F(KeptSettings, ACommentaryMadeToFitTheRestoredFrameKeepsThePersonsSize) {
    KeepCommentaryAt(100, 60, 900, 600);
    WriteScript(std::string(kBothSidesOpen) + "wait-window \"Running Commentary\"\nwindows 1-open.txt\n"
                "click-caption \"Brandy Station - Turn 1\" restore\nwindows 2-restored.txt\nscreenshot 2-restored.png\nquit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const std::vector<ShownWindow> open = ReadWindows(File("1-open.txt"));
    const ShownWindow* opened = CommentaryIn(open);
    ASSERT_NE(opened, nullptr) << "no commentary in the battle";
    EXPECT_EQ(opened->right - opened->left, 900);
    EXPECT_EQ(opened->bottom - opened->top, 600);
    const std::vector<ShownWindow> restored = ReadWindows(File("2-restored.txt"));
    const ShownWindow* frame = nullptr;
    for (const ShownWindow& w : restored)
        if (w.depth == 0 && w.cls == "GenericMDI") frame = &w;
    ASSERT_NE(frame, nullptr) << Read("2-restored.txt");
    ASSERT_LT(frame->right - frame->left, 900) << "the premise: the restored frame is narrower than the commentary";
    const ShownWindow* fitted = CommentaryIn(restored);
    ASSERT_NE(fitted, nullptr);
    EXPECT_LE(fitted->right - fitted->left, frame->right - frame->left) << "the commentary was not made to fit";
    EXPECT_GE(fitted->left, frame->left);
    EXPECT_LE(fitted->right, frame->right);

    const std::string kept = Read("home/registry.txt");
    EXPECT_NE(kept.find("W=4:" + Dword(900) + "\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("H=4:" + Dword(600) + "\n"), std::string::npos) << kept;
}

} // namespace
} // namespace e2e
