#include "platform/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case; empty when none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The path with its "\\" turned into "/".
std::string WithSlashes(std::string p) {
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

} // namespace

std::string MapPath(const std::string& windowsPath) {
    std::string p = WithSlashes(windowsPath);
    if (p.empty() || Exists(p)) return p;

    std::vector<std::string> parts;
    std::string prefix;
    std::size_t i = 0;
    if (p[0] == '/') {
        prefix = "/";
        i = 1;
    }
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    std::string out = prefix;
    bool lost = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        std::string next = part;
        if (!lost && !part.empty() && part != "." && part != "..") {
            const std::string candidate = out + part;
            if (!Exists(candidate)) {
                std::string match = FindIgnoringCase(out.empty() ? "." : out, part);
                if (match.empty())
                    lost = true;
                else
                    next = match;
            }
        }
        out += next;
        if (k + 1 < parts.size()) out += '/';
    }
    return out;
}

std::string ConfigDirectory() {
    if (const char* home = std::getenv("VARNHOLD_HOME"); home && *home) return home;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/varnhold";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/varnhold";
    return ".varnhold";
}

std::string SavedGameDirectory() {
    if (const char* home = std::getenv("VARNHOLD_HOME"); home && *home) return std::string(home) + "/saves";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/varnhold/saves";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/varnhold/saves";
    return ".varnhold/saves";
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string sofar;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!sofar.empty() && !Exists(sofar)) ::mkdir(sofar.c_str(), 0755);
        }
        if (i < path.size()) sofar += path[i];
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The file's size from the open file, then reads until one gives nothing: a file of a few
// kilobytes takes one read and no copy, where reading it in pieces through a stream took a buffer
// of the C library's, a read a piece and the bytes copied into an ever larger block. The one byte
// more than the size asked for and the growth below read a file that grew meanwhile whole too.
// A regular file's read that gives less than asked has met the file's end: no read more is made
// to hear it again. The name is opened as it is written first (with its "\" turned), and looked
// up ignoring case only when that finds nothing, which spares every file found a status call.
template <class Bytes> bool readAll(const std::string& windowsPath, Bytes& bytes) {
    bytes.clear();
    int fd = ::open(WithSlashes(windowsPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) fd = ::open(MapPath(windowsPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
    const std::size_t size = known && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    bytes.resize(size + 1);
    std::size_t have = 0;
    bool ok = true;
    for (;;) {
        if (have == bytes.size()) bytes.resize(2 * have + 4096);
        const std::size_t asked = bytes.size() - have;
        const ssize_t got = ::read(fd, bytes.data() + have, asked);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        have += static_cast<std::size_t>(got);
        if (regular && static_cast<std::size_t>(got) < asked) break;
    }
    ::close(fd);
    if (ok)
        bytes.resize(have);
    else
        bytes.clear();
    return ok;
}

} // namespace

bool ReadWholeFile(const std::string& windowsPath, std::vector<std::uint8_t>& bytes) { return readAll(windowsPath, bytes); }

bool ReadWholeFile(const std::string& windowsPath, std::string& bytes) { return readAll(windowsPath, bytes); }

} // namespace platform
