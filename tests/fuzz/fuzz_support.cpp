/*
 * Gives the fuzz targets a fixed setting to run in: a virtual clock, message boxes that answer
 * themselves, and a scratch directory of the process's own. A target calls Begin at the start of
 * each input, then writes the input to a scratch file for the reader under test to open by path.
 * The scratch directory is one shared object, made on first use, and the installed data's registry
 * home points into it. Generated data comes from the directory named by VH_FUZZ_DATA; without that
 * variable no data files are copied or linked.
 */
#include "tests/fuzz/fuzz_support.h"

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/window.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fuzz {

namespace {

// Owns the directory: made by the constructor, removed with all its contents at normal process
// exit. The path stays empty if mkdtemp fails, and the destructor then removes nothing.
struct Scratch {
    std::string path;
    Scratch() {
        // Memory-backed where there is such a place: the targets write a file for every input.
        std::error_code error;
        const std::string where = std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
                                      ? std::string("/dev/shm")
                                      : std::filesystem::temp_directory_path().string();
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string.
        std::string base = where + "/vh-fuzz-XXXXXX";
        if (char* made = mkdtemp(base.data())) path = made;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

// The static's initializer runs the set-up once per process; only the list of shown boxes is
// cleared on every call, so it does not grow from input to input.
void Begin() {
    static const bool done = [] {
        platform::UseVirtualClock(1000);
        platform::ResetWindowSystem();
        // Every box takes the answer that gives up without ending the program, unprinted: a
        // refusal is the expected outcome of most inputs.
        platform::SetMessageBoxPresenter([](const char*, const char*, UINT type) {
            // The low four bits hold the button set; icon flags lie above them, so MB_YESNO with
            // MB_ICONERROR, 0x14, still gives 4.
            switch (type & 0x0F) {
            case MB_OKCANCEL: return IDCANCEL;
            case MB_ABORTRETRYIGNORE: return IDIGNORE;
            case MB_YESNOCANCEL: return IDCANCEL;
            case MB_YESNO: return IDNO;
            case MB_RETRYCANCEL: return IDCANCEL;
            default: return IDOK;
            }
        });
        return true;
    }();
    static_cast<void>(done);
    platform::ClearShownMessageBoxes();
}

const std::string& ScratchDirectory() {
    static Scratch scratch;
    return scratch.path;
}

// Replaces what an earlier input left under that name. Subdirectories in the name must already
// exist. The stream closes on return, so the caller can open the path at once.
std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchDirectory() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace fuzz

namespace fuzz {

void CopyDataFiles(const std::string& suffix, const std::string& directory) {
    const char* data = std::getenv("VH_FUZZ_DATA");
    if (!data || !*data) return;
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = lower(suffix);
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(data, error)) {
        const std::string name = lower(e.path().filename().string());
        // The length test comes first because the subtraction is unsigned. For ".map",
        // "crossing.map" is compared from position 12 - 4 = 8.
        if (!e.is_regular_file() || name.size() < want.size() || name.compare(name.size() - want.size(), want.size(), want) != 0)
            continue;
        std::filesystem::copy_file(e.path(), std::filesystem::path(directory) / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
}

} // namespace fuzz

namespace fuzz {

std::string InstallLinkedData(const std::string& directory, const std::vector<std::string>& except) {
    namespace fs = std::filesystem;
    fs::create_directories(directory);
    std::error_code error;
    std::string palette;
    if (const char* generated = std::getenv("VH_FUZZ_DATA"); generated && *generated) {
        for (const auto& e : fs::directory_iterator(generated, error)) {
            const std::string name = e.path().filename().string();
            bool skip = false;
            // Exceptions match by exact name, case included, unlike the palette's extension below.
            for (const std::string& x : except) skip = skip || x == name;
            if (skip) continue;
            fs::create_symlink(e.path(), fs::path(directory) / name, error);
            std::string extension = e.path().extension().string();
            for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (extension == ".pal") palette = name;
        }
    }
    ::setenv("VARNHOLD_HOME", ScratchDirectory().c_str(), 1);
    // Reloaded after the home is set, so that the values below go into the scratch registry.
    platform::ReloadRegistry();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tolvane\\Varnhold Demo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory.c_str()),
                       static_cast<DWORD>(directory.size() + 1));
        RegSetValueExA(key, "Palette", 0, REG_SZ, reinterpret_cast<const BYTE*>(palette.c_str()),
                       static_cast<DWORD>(palette.size() + 1));
        RegCloseKey(key);
    }
    return directory;
}

} // namespace fuzz
