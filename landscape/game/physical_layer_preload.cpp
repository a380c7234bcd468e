// The read-ahead of the unit art of a battle, shown in a wait dialog.
#include "landscape/game/vh_physical_layer.h"

#include "core/application.h"
#include "game/pictures/vh_physical_object.h"
#include "ui/windows/dialog.h"

#include <string>

namespace {
constexpr std::uint32_t kPleaseWaitString = 109;
constexpr std::int16_t kProgressItem = 100;
} // namespace

void VhPhysicalLayer::PreloadArt(const List<short>& typeCodes, Dialog& dialog) {
    Application* app = GetApplication();
    std::string text = app ? app->LoadResourceString(kPleaseWaitString) : std::string();
    dialog.SetItemText(kProgressItem, text.c_str());
    for (const Item<short>* i = typeCodes.Head(); i; i = i->next) {
        text += '.';
        dialog.SetItemText(kProgressItem, text.c_str());
        // A type without a picture (or one not made by this game) has no art to read ahead.
        if (auto* creator = dynamic_cast<VhPhysicalObject*>(Creator(i->value))) creator->PreloadArt();
    }
}
