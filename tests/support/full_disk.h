#pragma once
// A directory on a small file system of its own, filled as far as a test asks: a tmpfs mounted
// over it in a private mount namespace of the calling thread (a program the test starts from it
// inherits the namespace), holding a copy of what the directory held. Nothing of it is seen
// outside the test process, and it is gone with the process. Mounting needs root; Why() says why
// it could not be made, for the test to skip.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

class FullDisk {
public:
    explicit FullDisk(const std::string& directory, const std::string& size = "400k") : dir_(directory) {
        filler_ = dir_ + "/filler";
        if (::geteuid() != 0) {
            why_ = "a tmpfs can only be mounted by root";
            return;
        }
        namespace fs = std::filesystem;
        const std::string kept = dir_ + ".kept-" + std::to_string(::getpid());
        std::error_code ec;
        fs::remove_all(kept, ec);
        fs::copy(dir_, kept, fs::copy_options::recursive, ec);
        if (ec) {
            why_ = "the directory could not be copied: " + ec.message();
            return;
        }
        // Private first: a mount under a shared one would show in the namespace it came from.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            why_ = std::string("no tmpfs could be mounted: ") + std::strerror(errno);
            fs::remove_all(kept, ec);
            return;
        }
        mounted_ = true;
        fs::copy(kept, dir_, fs::copy_options::recursive, ec);
        fs::remove_all(kept, ec);
        if (ec) why_ = "the directory could not be copied back: " + ec.message();
    }
    ~FullDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const std::string& Why() const { return why_; }

    // Fills the file system until no more than `room` bytes are left (whole pages of it: a tmpfs
    // gives room by the page), 0 for none at all. False when the filler could not be written.
    bool Fill(std::size_t room = 0) {
        Free();
        std::FILE* f = std::fopen(filler_.c_str(), "wb");
        if (!f) return false;
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::vector<char> page(4096, 'x');
        while (std::fwrite(page.data(), 1, page.size(), f) == page.size()) {}
        std::clearerr(f);
        while (std::fwrite(page.data(), 1, 1, f) == 1) {}
        std::fclose(f);
        if (room == 0) return true;
        std::error_code ec;
        const auto full = std::filesystem::file_size(filler_, ec);
        if (ec) return false;
        const std::size_t give = room / 4096 * 4096;
        std::filesystem::resize_file(filler_, full > give ? full - give : 0, ec);
        return !ec;
    }
    // Room again.
    void Free() {
        std::error_code ec;
        std::filesystem::remove(filler_, ec);
    }
    // The file system read-only (as a disk mounted so, or one the system took back after an
    // error), or writable again; false when the remount failed.
    bool ReadOnly(bool on) {
        if (!mounted_) return false;
        return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), nullptr) == 0;
    }

private:
    std::string dir_;
    std::string filler_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace testsupport
