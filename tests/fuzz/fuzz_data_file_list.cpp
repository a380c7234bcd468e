// The data-file list "qifdemo.hed": records of library headers that the application reads at
// start and opens through the libraries they name. One application on a scratch copy of the
// generated data directory (its files linked, not copied) serves every input; each input is the
// list, read again as the application reads it.
#include "core/assertion.h"
#include "game/app/vh_app.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <string>

namespace {

VhApp* MakeApp() {
    fuzz::InstallLinkedData(fuzz::ScratchDirectory() + "/data", {VhApp::kDataFileList});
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
    static VhApp* app = [] {
        VhApp* made = MakeApp();
        // Deleted at the end of the process, as the program deletes its application when it
        // ends: what it leaves behind is then left to the leak checker.
        static VhApp* kept = made;
        std::atexit([] { delete kept; });
        return made;
    }();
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
