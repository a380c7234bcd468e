// The whole saved game as the player opens it from Load Game: its checks, then (for a file that
// passes them) its scenario built again and every block read into the battle, the map's and the
// pictures' parts included, and the battle closed. One application on a scratch data directory
// linked to the generated one serves every input. Seeds are real saves of the demo battles. A save
// that is taken but looks a picture up in vain or leaves a figure blank stops the run.
#include "core/assertion.h"
#include "game/app/vh_app.h"
#include "game/pictures/vh_sprite.h"
#include "platform/dialog.h"
#include "tests/fuzz/fuzz_support.h"
#include "ui/art_misses.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

VhApp* MakeApp() {
    fuzz::InstallLinkedData(fuzz::ScratchDirectory() + "/data");
    try {
        auto* app = new VhApp();
        app->RegisterHandlers();
        return app;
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
        // ends: whatever a battle opened and closed leaves behind is then left to the leak checker.
        static VhApp* kept = made;
        std::atexit([] { delete kept; });
        return made;
    }();
    if (!app) return 0;
    const std::string path = fuzz::WriteScratch("data/FUZZ.Vh", data, size);
    // The program's own boxes (a refusal, the main menu shown again) are answered at once.
    for (int k = 0; k < 8; ++k) platform::QueueDialogScript([](HWND dialog) { platform::ClickDlgItem(dialog, 1); });
    try {
        const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
        app->OpenSavedGame(path, "");
        app->DrainTasks();
        app->DrainTasks();
        if (app->BattleLoaded()) {
            // A save that is taken draws every figure from its art: a picture looked for in vain,
            // or a figure given no picture at all, is a fault of the checks that let it in.
            if (ArtLookUpMissCount() != misses || VhSprite::SkippedFigureCount() != skipped) {
                std::fprintf(stderr, "fuzz_saved_whole: a taken save looked for %zu pictures in vain and left %zu figures blank\n",
                             ArtLookUpMissCount() - misses, VhSprite::SkippedFigureCount() - skipped);
                std::abort();
            }
            app->EndBattle();
            app->DrainTasks();
        }
    } catch (const Assertion&) {
        // A report answered by stopping: the program's own way out.
    }
    platform::ClearDialogScripts();
    return 0;
}
