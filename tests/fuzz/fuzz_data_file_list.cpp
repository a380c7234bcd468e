// The data-file list "qifdemo.hed": records of library headers that the application reads at
// start and opens through the libraries they name. One application on a scratch copy of the
// generated data directory (its files linked, not copied) serves every input; each input is the
// list, read again as the application reads it.
#include "core/assertion.h"
#include "game/app/vh_app.h"
#include "platform/registry.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

VhApp* MakeApp() {
    const std::string home = fuzz::ScratchDirectory();
    const std::string data = home + "/data";
    fs::create_directories(data);
    std::error_code error;
    std::string palette;
    if (const char* generated = std::getenv("VH_FUZZ_DATA"); generated && *generated) {
        for (const auto& e : fs::directory_iterator(generated, error)) {
            if (!e.is_regular_file()) continue;
            const std::string name = e.path().filename().string();
            if (name == VhApp::kDataFileList) continue;
            fs::create_symlink(e.path(), fs::path(data) / name, error);
            if (e.path().extension() == ".PAL" || e.path().extension() == ".pal") palette = name;
        }
    }
    ::setenv("VARNHOLD_HOME", home.c_str(), 1);
    platform::ReloadRegistry();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tolvane\\Varnhold Demo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1));
        RegSetValueExA(key, "Palette", 0, REG_SZ, reinterpret_cast<const BYTE*>(palette.c_str()),
                       static_cast<DWORD>(palette.size() + 1));
        RegCloseKey(key);
    }
    // The construction reads an empty list: nothing to open yet.
    fuzz::WriteScratch(std::string("data/") + VhApp::kDataFileList, nullptr, 0);
    try {
        return new VhApp();
    } catch (const Assertion&) {
        return nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Begin();
    static VhApp* app = MakeApp();
    if (!app) return 0;
    fuzz::WriteScratch(std::string("data/") + VhApp::kDataFileList, data, size);
    try {
        app->ReadDataFileList();
    } catch (const Assertion&) {
        // A report answered by stopping: the program's own way out.
    }
    app->ReleasePreloadedLibraries();
    return 0;
}
