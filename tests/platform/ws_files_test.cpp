#include "platform/file.h"
#include "platform/file_handle.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/write_aside.h"
#include "tests/platform/refused_calls.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vh_ws_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("VARNHOLD_HOME", dir_.c_str(), 1);
        platform::ReloadRegistry();
    }
    void TearDown() override {
        platform::ReloadRegistry();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

using PathMapping = TempHome;

// A file is read back whole and exactly, into either kind of buffer, at every size around the
// reads' and the pages' edges; a file that is missing or a directory is refused with an empty
// buffer, whatever the buffer held before.
TEST_F(PathMapping, AFileIsReadWholeAtEverySize) {
    const std::size_t sizes[] = {0, 1, 4095, 4096, 4097, 8191, 8192, 8193, 65536, 300001};
    for (const std::size_t size : sizes) {
        std::string written(size, '\0');
        for (std::size_t i = 0; i < size; ++i) written[i] = static_cast<char>((i * 131 + size) % 251);
        const fs::path file = dir_ / ("File" + std::to_string(size) + ".Bin");
        std::ofstream(file, std::ios::binary) << written;
        const std::string asked = dir_.string() + "\\file" + std::to_string(size) + ".bin";
        std::string text = "left over";
        ASSERT_TRUE(platform::ReadWholeFile(asked, text)) << size;
        EXPECT_TRUE(text == written) << size << " bytes written, " << text.size() << " read";
        std::vector<std::uint8_t> bytes(3, 7);
        ASSERT_TRUE(platform::ReadWholeFile(asked, bytes)) << size;
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == written) << size;
    }
    fs::create_directories(dir_ / "Folder");
    for (const std::string& refused : {dir_.string() + "\\missing.bin", dir_.string() + "\\folder"}) {
        std::string text = "left over";
        std::vector<std::uint8_t> bytes(3, 7);
        EXPECT_FALSE(platform::ReadWholeFile(refused, text)) << refused;
        EXPECT_FALSE(platform::ReadWholeFile(refused, bytes)) << refused;
        EXPECT_TRUE(text.empty()) << refused;
        EXPECT_TRUE(bytes.empty()) << refused;
    }
}

// A file named exactly as it is on disk is read as well as one found by ignoring case; a stream
// that comes in pieces (a named pipe whose writer pauses between them) is read to its end, not
// only to the end of the first piece, as a short read of a file on disk would mean.
TEST_F(PathMapping, AFileNamedExactlyAndAPipeInPiecesAreReadWhole) {
    std::ofstream(dir_ / "Exact.Name", std::ios::binary) << "exact";
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile((dir_ / "Exact.Name").string(), text));
    EXPECT_EQ(text, "exact");

    const fs::path pipe = dir_ / "Pieces";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const std::string pieces[] = {"first piece;", "second piece;", "third"};
    // A reader that stops early closes the pipe under the writer: a failed check, not a killed test.
    const auto oldPipeAction = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        std::FILE* f = std::fopen(pipe.c_str(), "wb");
        if (!f) return;
        for (const std::string& piece : pieces) {
            std::fwrite(piece.data(), 1, piece.size(), f);
            std::fflush(f);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::fclose(f);
    });
    std::vector<std::uint8_t> bytes;
    const bool read = platform::ReadWholeFile(dir_.string() + "\\pieces", bytes);
    writer.join();
    std::signal(SIGPIPE, oldPipeAction);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), pieces[0] + pieces[1] + pieces[2]);
}

TEST_F(PathMapping, BackslashesAndLetterCaseAreMapped) {
    fs::create_directories(dir_ / "Data" / "Art");
    std::ofstream(dir_ / "Data" / "Art" / "Units.QIF") << "x";
    const std::string want = (dir_ / "Data" / "Art" / "Units.QIF").string();
    EXPECT_EQ(platform::MapPath(dir_.string() + "\\data\\ART\\units.qif"), want);
    EXPECT_EQ(platform::MapPath(dir_.string() + "/Data/Art/Units.QIF"), want);
    // A missing name keeps the rest as written, so it can be created.
    EXPECT_EQ(platform::MapPath(dir_.string() + "\\DATA\\new\\File.txt"), (dir_ / "Data" / "new" / "File.txt").string());
}

TEST_F(PathMapping, FilesOpenThroughTheMapping) {
    std::ofstream(dir_ / "Palette.PAL") << "abcdef";
    OFSTRUCT info;
    const HFILE f = OpenFile((dir_.string() + "\\PALETTE.pal").c_str(), &info, OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    char buf[8] = {};
    EXPECT_EQ(_llseek(f, 2, FILE_BEGIN), 2);
    EXPECT_EQ(_lread(f, buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(platform::FileSize(f), 6);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(OpenFile((dir_.string() + "\\nothere").c_str(), &info, OF_READ), HFILE_ERROR);
}

using Registry = TempHome;

TEST_F(Registry, ValuesPersistInTheHomeFile) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tolvane\\Varnhold Demo", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const char path[] = "C:\\VARNHOLD";
    ASSERT_EQ(RegSetValueExA(k, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path), ERROR_SUCCESS);
    const BYTE bin[] = {0, 1, '=', '%', 0xFF};
    ASSERT_EQ(RegSetValueExA(k, "Odd = name", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_TRUE(fs::exists(dir_ / "registry.txt"));

    platform::ReloadRegistry();
    HKEY a, b, c;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &a), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(a, "TOLVANE", 0, KEY_READ, &b), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(b, "varnhold demo", 0, KEY_READ, &c), ERROR_SUCCESS);
    BYTE buf[128];
    DWORD size = sizeof buf, type = 0;
    ASSERT_EQ(RegQueryValueExA(c, "PATH", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), path);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(c, "odd = name", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof bin);
    EXPECT_EQ(0, std::memcmp(buf, bin, sizeof bin));
    // A buffer too small is refused and left alone.
    BYTE small[4] = {7, 7, 7, 7};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(c, "Path", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof path);
    EXPECT_EQ(small[0], 7);
    EXPECT_EQ(RegQueryValueExA(c, "Palette", nullptr, &type, buf, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(c);
    RegCloseKey(b);
    RegCloseKey(a);
    HKEY none;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tolvane", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
}

// The file calls say why they failed, in the system's words, until another one fails.
TEST_F(PathMapping, AFileCallThatFailedSaysWhy) {
    OFSTRUCT info;
    EXPECT_EQ(OpenFile((dir_ / "none" / "x.dat").c_str(), &info, OF_READWRITE), HFILE_ERROR);
    EXPECT_EQ(platform::LastFileError(), "No such file or directory");
    const HFILE full = OpenFile("/dev/full", &info, OF_WRITE);
    ASSERT_NE(full, HFILE_ERROR);
    const char bytes[3] = {1, 2, 3};
    EXPECT_EQ(_lwrite(full, bytes, sizeof bytes), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(platform::LastFileError(), "No space left on device");
    // Calls that succeed leave it as it was.
    const HFILE file = OpenFile((dir_ / "y.dat").c_str(), &info, OF_CREATE);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lwrite(file, bytes, sizeof bytes), 3u);
    EXPECT_EQ(platform::LastFileError(), "No space left on device");
    EXPECT_EQ(_llseek(file, -5, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(platform::LastFileError(), "Invalid argument");
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(_lclose(full), 0);
    EXPECT_EQ(_lclose(full), HFILE_ERROR);
    EXPECT_EQ(platform::LastFileError(), "Bad file descriptor");

    // A handle keeps the reason of its own call that failed; a file shorter than a read is no
    // failure of the system's, whatever failed before it.
    const FileHandle missing((dir_ / "none" / "x.dat").string(), OF_READWRITE);
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.Error(), "No such file or directory");
    FileHandle device("/dev/full", OF_WRITE);
    EXPECT_FALSE(device.WriteAt(0, bytes, sizeof bytes));
    EXPECT_EQ(device.Error(), "No space left on device");
    EXPECT_TRUE(device.Close());
    FileHandle shortFile((dir_ / "y.dat").string(), OF_READ);
    char four[4];
    EXPECT_FALSE(shortFile.ReadAt(0, four, sizeof four));
    EXPECT_EQ(shortFile.Error(), "");
    EXPECT_FALSE(shortFile.ReadAt(-5, four, 1));
    EXPECT_EQ(shortFile.Error(), "Invalid argument");
}

} // namespace

namespace writeaside {

// The disk refusing a flush cannot be brought about on a real file system, so this test program
// links its flushes through here (-Wl,--wrap=fsync) and a case refuses those it names.
enum class Refuse { nothing, files, directories };
std::atomic<Refuse> refusedFlushes{Refuse::nothing};

} // namespace writeaside

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    const writeaside::Refuse refuse = writeaside::refusedFlushes.load();
    struct stat st{};
    if (refuse != writeaside::Refuse::nothing && ::fstat(fd, &st) == 0 &&
        S_ISDIR(st.st_mode) == (refuse == writeaside::Refuse::directories)) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

namespace refused {

std::atomic<bool> closes{false};
std::atomic<bool> renames{false};
std::string suffix;
int code = 0;

bool Named(const std::string& name) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace refused

extern "C" int __real_close(int fd);
extern "C" int __wrap_close(int fd) {
    if (refused::closes) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[4096];
        const ssize_t n = ::readlink(link, target, sizeof target);
        if (n > 0 && refused::Named(std::string(target, static_cast<std::size_t>(n)))) {
            __real_close(fd);
            errno = refused::code;
            return -1;
        }
    }
    return __real_close(fd);
}

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to) {
    if (refused::renames && refused::Named(from)) {
        errno = refused::code;
        return -1;
    }
    return __real_rename(from, to);
}

namespace writeaside {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using WriteAsideFile = TempHome;

// Each way a write can fail keeps the old file byte for byte, leaves nothing beside it and says
// why; a file size limit stands in for a full disk where no tmpfs can be mounted (the write falls
// short part of the way, then fails).
TEST_F(WriteAsideFile, AFailedWriteKeepsTheOldFileAndLeavesNothingBesideIt) {
    struct Case {
        const char* what;
        std::function<bool(platform::WriteAside&)> write;
        const char* reason;
    } cases[] = {
        {"a write past the file size limit",
         [](platform::WriteAside& f) {
             rlimit old{};
             getrlimit(RLIMIT_FSIZE, &old);
             rlimit small = old;
             small.rlim_cur = 3000;
             const auto previous = std::signal(SIGXFSZ, SIG_IGN);
             setrlimit(RLIMIT_FSIZE, &small);
             const std::string bytes(8000, 'n');
             const bool wrote = f.Write(bytes);
             setrlimit(RLIMIT_FSIZE, &old);
             std::signal(SIGXFSZ, previous);
             return wrote;
         },
         "File too large"},
        {"a file refused by its writer", [](platform::WriteAside& f) { f.Write("new"); f.Fail("refused"); return true; },
         "refused"},
        // Every byte written, but the disk never took them: the old file is all that is sure.
        {"a flush the disk refuses",
         [](platform::WriteAside& f) {
             const bool wrote = f.Write(std::string(8000, 'n'));
             refusedFlushes = Refuse::files;
             return wrote;
         },
         "Input/output error"},
    };
    const fs::path file = dir_ / "kept.dat";
    const std::string old(5000, 'o');
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
        {
            platform::WriteAside f(file.string());
            c.write(f);
            EXPECT_FALSE(f.Commit()) << c.what;
            refusedFlushes = Refuse::nothing;
            EXPECT_EQ(f.Error(), c.reason) << c.what;
            EXPECT_FALSE(f.Write("more")) << c.what << ": a write after a failure";
        }
        EXPECT_TRUE(ReadFile(file) == old) << c.what;
        EXPECT_FALSE(fs::exists(file.string() + ".new")) << c.what;
    }
    // A file in a directory that is not there: nothing is made, and the reason is the system's.
    std::string error;
    EXPECT_FALSE(platform::WriteFileAside((dir_ / "none" / "x.dat").string(), "x", 1, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir_ / "none"));
}

// The last step, the rename, refused (NAME is a directory, which no file may replace): the commit
// fails with the system's reason, the file aside is gone at once, and NAME is as it was.
TEST_F(WriteAsideFile, ARenameTheSystemRefusesLeavesNothingBesideTheName) {
    const fs::path name = dir_ / "taken.dat";
    fs::create_directories(name / "inside");
    {
        platform::WriteAside f(name.string());
        ASSERT_TRUE(f.Write(std::string(3000, 'n')));
        EXPECT_FALSE(f.Commit());
        EXPECT_EQ(f.Error(), "Is a directory");
        EXPECT_FALSE(f.Ok());
        EXPECT_FALSE(fs::exists(name.string() + ".new")) << "the file aside outlived the failed rename";
        EXPECT_FALSE(f.Write("more")) << "a write after the failed commit";
    }
    EXPECT_FALSE(fs::exists(name.string() + ".new")) << "the file aside outlived its writer";
    EXPECT_TRUE(fs::is_directory(name / "inside"));
    std::string error;
    EXPECT_FALSE(platform::WriteFileAside(name.string(), "x", 1, error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(fs::exists(name.string() + ".new"));
}

TEST_F(WriteAsideFile, AWholeFileTakesThePlaceOfTheOldOneAndKeepsItsPermissions) {
    const fs::path file = dir_ / "kept.dat";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // What a run cut off left beside it is no part of the new file.
    std::ofstream(file.string() + ".new") << "left over from a run cut off, and longer than the new file";
    {
        platform::WriteAside f(file.string());
        EXPECT_TRUE(f.Write("new ", 4));
        EXPECT_TRUE(f.Write(std::string("bytes")));
        EXPECT_EQ(ReadFile(file), "old") << "the file changes only at the commit";
        EXPECT_TRUE(f.Commit()) << f.Error();
        EXPECT_TRUE(f.Ok());
    }
    EXPECT_EQ(ReadFile(file), "new bytes");
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A file without any bytes is a file all the same.
    std::string error;
    EXPECT_TRUE(platform::WriteFileAside(file.string(), "", 0, error)) << error;
    EXPECT_EQ(fs::file_size(file), 0u);
    // The new bytes are flushed and in place under the name before the directory is: a directory
    // that cannot be flushed takes nothing back.
    refusedFlushes = Refuse::directories;
    const bool written = platform::WriteFileAside(file.string(), "after", 5, error);
    refusedFlushes = Refuse::nothing;
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(ReadFile(file), "after");
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

// What the program's own files (an input script's lists, the audio capture) are written with:
// whole, over what was there, or false with the system's reason from the open, a write or the
// close.
TEST_F(WriteAsideFile, AWholeFileIsWrittenInPlaceOrFailsWithTheSystemsReason) {
    const fs::path file = dir_ / "own.txt";
    std::ofstream(file) << "longer than what replaces it";
    std::string error;
    EXPECT_TRUE(platform::WriteWholeFile(file.string(), "new", 3, error)) << error;
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_FALSE(platform::WriteWholeFile((file / "under").string(), "x", 1, error));
    EXPECT_EQ(error, "Not a directory");
    // A small file, one a buffer would hold until the close, on a full disk.
    EXPECT_FALSE(platform::WriteWholeFile("/dev/full", "x", 1, error));
    EXPECT_EQ(error, "No space left on device");
    {
        // A close that fails (a disk that takes the bytes and loses them at the end).
        refused::Calls refuse(true, false, "own.txt", EIO);
        EXPECT_FALSE(platform::WriteWholeFile(file.string(), "later", 5, error));
    }
    EXPECT_EQ(error, "Input/output error");
}

// The registry where its file cannot be written whole (a file size limit for a full disk): the
// file keeps what it held, the program hears of it once, the value stays set for the run and
// reaches the file with the next write that goes through.
TEST_F(WriteAsideFile, TheRegistryKeepsItsFileAndTellsOnceWhenAWriteFails) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Kept", 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    const BYTE small[4] = {1, 2, 3, 4};
    ASSERT_EQ(RegSetValueExA(key, "Small", 0, REG_BINARY, small, sizeof small), ERROR_SUCCESS);
    const std::string before = ReadFile(platform::RegistryFile());
    std::vector<std::string> told;
    platform::ForgetToldWriteFailures();
    platform::SetWriteFailureTeller([&](const std::string& what, const std::string& file, const std::string& reason) {
        told.push_back(what + "|" + fs::path(file).filename().string() + "|" + reason);
    });
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = before.size() + 100;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::vector<BYTE> big(2000, 7);
    const LONG first = RegSetValueExA(key, "Big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
    const LONG second = RegSetValueExA(key, "Big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_NE(first, ERROR_SUCCESS);
    EXPECT_NE(second, ERROR_SUCCESS) << "a value not yet in the file is written again, not taken as unchanged";
    EXPECT_EQ(ReadFile(platform::RegistryFile()), before);
    EXPECT_FALSE(fs::exists(platform::RegistryFile() + ".new"));
    EXPECT_EQ(told, std::vector<std::string>{"The settings were not saved.|registry.txt|File too large"});
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Big", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, big.size());
    // With room the next change writes everything, the value that failed too.
    ASSERT_EQ(RegSetValueExA(key, "Small", 0, REG_BINARY, big.data(), 4), ERROR_SUCCESS);
    platform::SetWriteFailureTeller(nullptr);
    RegCloseKey(key);
    platform::ReloadRegistry();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Kept", 0, 0, &key), ERROR_SUCCESS);
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Big", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, big.size());
    RegCloseKey(key);
}

} // namespace writeaside
