#pragma once
// The game application over a data directory of links to the generated one (so that nothing of
// the build's is written), for tests that play demo battles in it and save and open them.
#include "tests/ui/ui_fixture.h"

#include "game/app/startup.h"
#include "game/app/vh_app.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/pictures/picture_log.h"
#include "game/units/leader.h"
#include "landscape/game/vh_physical_layer.h"
#include "platform/dialog.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

class BattleAppFixture {
protected:
    void StartApp() {
        uitest::ResetPlatform();
        platform::ClearDialogScripts();
        std::string palette;
        for (const auto& e : std::filesystem::directory_iterator(VH_DATA_DIR)) {
            std::error_code ec;
            std::filesystem::create_symlink(e.path(), data.File(e.path().filename().string()), ec);
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (ext == ".pal") palette = e.path().filename().string();
        }
        uitest::DataDirectory::SetValue("Tolvane", "Varnhold Demo", "Path", data.Data());
        uitest::DataDirectory::SetValue("Tolvane", "Varnhold Demo", "Palette", palette);
        startup::SetInstanceMutexName(("Varnhold test mutex " + std::to_string(::getpid())).c_str());
        MakeApp();
    }
    void StopApp() {
        app.reset();
        if (PictureLogOn()) ClosePictureLog();
        startup::SetInstanceMutexName(nullptr);
        platform::ClearDialogScripts();
        uitest::ResetPlatform();
    }
    void MakeApp() {
        app.reset();
        app = std::make_unique<VhApp>();
        app->RegisterHandlers();
    }
    // The program's loop for `ms` of the virtual clock: the windows' messages and the bus.
    void Pump(int ms) { uitest::RunProgramLoop(*app, ms); }
    Leader* ActiveLeader() const {
        for (Item<Leader*>* i = app->GetLogicalLayer()->GetLeaders().Head(); i; i = i->next)
            if (i->value->IsActive()) return i->value;
        return nullptr;
    }
    // Whether a picture has a command to play or is playing one (saving is grey meanwhile).
    bool PicturesPlay() const {
        for (int view = 0; view < 2; ++view) {
            VhPhysicalLayer* layer = app->GetPhysicalLayer(view);
            if (!layer->MovingPictures().IsEmpty()) return true;
            for (Item<PhysicalObject*>* i = layer->Objects().Head(); i; i = i->next)
                if (!i->value->Commands().IsEmpty()) return true;
        }
        return false;
    }

    uitest::DataDirectory data;
    std::unique_ptr<VhApp> app;
};
