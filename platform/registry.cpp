#include "platform/registry.h"

#include "platform/path.h"
#include "platform/write_aside.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

struct RegistryKeyRecord {
    std::string path;  // "ROOT\a\b", as first written
    bool root = false;
};

namespace {

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};
struct Key {
    std::string path;
    std::map<std::string, Value> values;  // by lower-case name
    bool desktop = false;                 // told by the desktop, never written to the file
};

struct Store {
    std::mutex lock;
    bool loaded = false;
    bool desktopFileTypes = false;
    bool unsaved = false;  // the file lacks a change that a write failed to put in it
    std::string untold;    // why the last write failed, until it is told
    int holds = 0;         // holds of the writes now kept
    bool held = false;     // a change that a hold kept from the file
    bool exitWrite = false;  // the write at the program's exit is arranged
    std::map<std::string, Key> keys;  // by lower-case path
};

Store& TheStore() {
    static Store s;
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c == '=' || c == '[' || c == ']' || c < 0x20 || c >= 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexDigit(s[i + 1]);
            const int lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

void AddDesktopKey(Store& st, const std::string& path, const std::string& text) {
    Key& k = st.keys[Lower(path)];
    k.path = path;
    k.desktop = true;
    Value v;
    v.type = REG_SZ;
    v.bytes.assign(text.begin(), text.end());
    v.bytes.push_back(0);
    k.values[""] = std::move(v);
}

// Web pages open with the desktop's own opener, unless the registry file names another program.
void AddDesktopFileTypes(Store& st) {
    if (st.keys.count(Lower("HKEY_CLASSES_ROOT\\.htm"))) return;
    AddDesktopKey(st, "HKEY_CLASSES_ROOT\\.htm", "htmlfile");
    if (st.keys.count(Lower("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command"))) return;
    AddDesktopKey(st, "HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command", "\"xdg-open\" \"%1\"");
}

void Load(Store& st) {
    if (st.loaded) return;
    st.loaded = true;
    st.unsaved = false;
    st.keys.clear();
    std::ifstream in(platform::RegistryFile());
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string path = Unescape(line.substr(1, line.size() - 2));
            Key& k = st.keys[Lower(path)];
            k.path = path;
            current = &k;
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::size_t colon = line.find(':', eq == std::string::npos ? 0 : eq);
        if (!current || eq == std::string::npos || colon == std::string::npos) continue;
        Value v;
        v.name = Unescape(line.substr(0, eq));
        v.type = static_cast<DWORD>(std::strtoul(line.substr(eq + 1, colon - eq - 1).c_str(), nullptr, 10));
        const std::string hex = line.substr(colon + 1);
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) break;
            v.bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
        }
        current->values[Lower(v.name)] = std::move(v);
    }
    if (st.desktopFileTypes) AddDesktopFileTypes(st);
}

bool Save(Store& st) {
    const std::string dir = platform::ConfigDirectory();
    platform::MakeDirectories(dir);
    const std::string file = platform::RegistryFile();
    std::string text;
    for (const auto& [lk, key] : st.keys) {
        if (key.desktop) continue;
        text += '[' + Escape(key.path) + "]\n";
        for (const auto& [ln, v] : key.values) {
            text += Escape(v.name) + '=' + std::to_string(v.type) + ':';
            for (BYTE b : v.bytes) {
                char buf[3];
                std::snprintf(buf, sizeof buf, "%02x", b);
                text += buf;
            }
            text += '\n';
        }
    }
    // Another process may write this file at the same moment (the battle runner beside the game,
    // or copies run with one configuration directory): they share its one file aside, so each
    // takes the directory's lock for its write, or one would remove or rename the other's.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
        while (::flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    std::string error;
    const bool written = platform::WriteFileAside(file, text.data(), text.size(), error);
    if (dirFd >= 0) ::close(dirFd);
    if (written) {
        st.unsaved = false;
        return true;
    }
    // The file keeps what it held; the values stay set for this run and go to the file with the
    // next write that succeeds.
    st.unsaved = true;
    st.untold = error;
    return false;
}

// The file written now, or once the holds are let go.
bool Commit(Store& st) {
    if (st.holds > 0) {
        st.held = true;
        return true;
    }
    st.held = false;
    return Save(st);
}

// A write that failed is told once the store's lock is let go: the box runs the message loop, in
// which a window may set a value of its own.
void TellUntold(Store& st, std::unique_lock<std::mutex>& g) {
    const std::string reason = std::move(st.untold);
    st.untold.clear();
    g.unlock();
    if (!reason.empty()) platform::TellWriteFailure("The settings were not saved.", platform::RegistryFile(), reason);
}

std::string Join(HKEY parent, const char* sub) {
    std::string path = parent->path;
    if (sub && *sub) {
        std::string s = sub;
        while (!s.empty() && s.front() == '\\') s.erase(s.begin());
        while (!s.empty() && s.back() == '\\') s.pop_back();
        if (!s.empty()) path += "\\" + s;
    }
    return path;
}

} // namespace

HKEY RegistryRoot(int which) {
    static RegistryKeyRecord roots[3] = {{"HKEY_CLASSES_ROOT", true},
                                         {"HKEY_CURRENT_USER", true},
                                         {"HKEY_LOCAL_MACHINE", true}};
    return &roots[which < 0 || which > 2 ? 0 : which];
}

LONG RegOpenKeyExA(HKEY parent, const char* subKey, DWORD, DWORD, HKEY* result) {
    if (!parent || !result) return ERROR_INVALID_HANDLE;
    Store& st = TheStore();
    std::lock_guard<std::mutex> g(st.lock);
    Load(st);
    const std::string path = Join(parent, subKey);
    // Every key on the way exists implicitly once a key below it does.
    const std::string lower = Lower(path);
    bool found = false;
    for (const auto& [lk, k] : st.keys)
        if (lk == lower || lk.compare(0, lower.size() + 1, lower + "\\") == 0) {
            found = true;
            break;
        }
    if (!found) {
        *result = nullptr;
        return ERROR_FILE_NOT_FOUND;
    }
    *result = new RegistryKeyRecord{path, false};
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY parent, const char* subKey, DWORD, char*, DWORD, DWORD, void*, HKEY* result,
                     DWORD* disposition) {
    if (!parent || !result) return ERROR_INVALID_HANDLE;
    Store& st = TheStore();
    std::unique_lock<std::mutex> g(st.lock);
    Load(st);
    const std::string path = Join(parent, subKey);
    auto it = st.keys.find(Lower(path));
    if (disposition) *disposition = it == st.keys.end() ? 1 : 2;
    if (it == st.keys.end()) {
        Key& k = st.keys[Lower(path)];
        k.path = path;
        Commit(st);
    }
    *result = new RegistryKeyRecord{path, false};
    TellUntold(st, g);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (!key) return ERROR_INVALID_HANDLE;
    if (!key->root) delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (!key) return ERROR_INVALID_HANDLE;
    Store& st = TheStore();
    std::lock_guard<std::mutex> g(st.lock);
    Load(st);
    auto k = st.keys.find(Lower(key->path));
    if (k == st.keys.end()) return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(Lower(name ? name : ""));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->second.type;
    const DWORD need = static_cast<DWORD>(v->second.bytes.size());
    if (data) {
        if (!size || *size < need) {
            if (size) *size = need;
            return ERROR_MORE_DATA;
        }
        if (need) std::memcpy(data, v->second.bytes.data(), need);
    }
    if (size) *size = need;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!key || (size && !data)) return ERROR_INVALID_HANDLE;
    Store& st = TheStore();
    std::unique_lock<std::mutex> g(st.lock);
    Load(st);
    Key& k = st.keys[Lower(key->path)];
    if (k.path.empty()) k.path = key->path;
    // The same value again changes nothing: the file is not written for it, so that a program
    // that only repeats what is stored never touches the file (nor fails on a full disk).
    if (!k.desktop && !st.unsaved) {
        const auto same = k.values.find(Lower(name ? name : ""));
        if (same != k.values.end() && same->second.name == (name ? name : "") && same->second.type == type &&
            same->second.bytes.size() == size && (size == 0 || std::memcmp(same->second.bytes.data(), data, size) == 0))
            return ERROR_SUCCESS;
    }
    // A value of the program's own makes the key its own: written to the file from now on.
    if (k.desktop) {
        k.desktop = false;
        k.values.clear();
    }
    Value v;
    v.name = name ? name : "";
    v.type = type;
    v.bytes.assign(data, data + size);
    k.values[Lower(v.name)] = std::move(v);
    const bool saved = Commit(st);
    TellUntold(st, g);
    return saved ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteValueA(HKEY key, const char* name) {
    if (!key) return ERROR_INVALID_HANDLE;
    Store& st = TheStore();
    std::unique_lock<std::mutex> g(st.lock);
    Load(st);
    auto k = st.keys.find(Lower(key->path));
    if (k == st.keys.end() || k->second.values.erase(Lower(name ? name : "")) == 0) return ERROR_FILE_NOT_FOUND;
    Commit(st);
    TellUntold(st, g);
    return ERROR_SUCCESS;
}

namespace platform {
std::string RegistryFile() { return ConfigDirectory() + "/registry.txt"; }

void UseDesktopFileTypes(bool use) {
    Store& st = TheStore();
    std::lock_guard<std::mutex> g(st.lock);
    st.desktopFileTypes = use;
    if (!st.loaded) return;
    if (use) {
        AddDesktopFileTypes(st);
        return;
    }
    for (auto it = st.keys.begin(); it != st.keys.end();) it = it->second.desktop ? st.keys.erase(it) : std::next(it);
}

void ReloadRegistry() {
    Store& st = TheStore();
    std::lock_guard<std::mutex> g(st.lock);
    st.loaded = false;
    st.held = false;
    st.keys.clear();
}

namespace {

void LetGo(Store& st) {
    std::unique_lock<std::mutex> g(st.lock);
    if (st.holds > 0) --st.holds;
    if (st.holds == 0 && st.held && st.loaded) {
        st.held = false;
        Save(st);
    }
    TellUntold(st, g);
}

// No box can be shown any more: a failure goes to the error output alone.
void WriteHeldAtExit() {
    Store& st = TheStore();
    std::lock_guard<std::mutex> g(st.lock);
    if (!st.held || !st.loaded) return;
    st.held = false;
    if (!Save(st))
        std::fprintf(stderr, "varnhold: The settings were not saved. %s: %s\n", MapPath(RegistryFile()).c_str(),
                     st.untold.c_str());
    st.untold.clear();
}

} // namespace

RegistryWriteHold HoldRegistryWrites() {
    Store& st = TheStore();
    {
        std::lock_guard<std::mutex> g(st.lock);
        ++st.holds;
        if (!st.exitWrite) {
            st.exitWrite = true;
            std::atexit(WriteHeldAtExit);
        }
    }
    return RegistryWriteHold(&st, [](void* store) { LetGo(*static_cast<Store*>(store)); });
}

void FlushRegistry() {
    Store& st = TheStore();
    std::unique_lock<std::mutex> g(st.lock);
    if (st.held && st.loaded) {
        st.held = false;
        Save(st);
    }
    TellUntold(st, g);
}
} // namespace platform
