/*
 * Chooses the script a computer side will run and builds the player that runs it. A draw reads the
 * previous one from the registry, steps past a repeat and writes the new one back. Building goes
 * through the installed factory, which is not owned here, in a fixed order: create, attach to the
 * bus, hand over the lists, compile. A script that does not compile is followed by "GameEnded".
 */
#include "game/logic/referee/computer_player.h"

#include "core/application.h"
#include "core/container.h"
#include "game/logic/game_random.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "platform/msgbox.h"
#include "platform/registry.h"

#include <cstdint>

namespace {

ComputerPlayerFactory* installed = nullptr;

constexpr int ScriptDamaged = 674;
constexpr int ScriptDirectoryKind = 6;
constexpr const char* LastScriptValue = "Last AI";

// The player's preferences key, each step made when missing; null when the settings refuse it.
HKEY OpenPreferences() {
    HKEY software = nullptr, publisher = nullptr, product = nullptr, preferences = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE", 0, KEY_READ, &software) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &software, nullptr) != ERROR_SUCCESS)
        return nullptr;
    // RegCreateKeyExA opens a key that already exists, so one call serves the first run and later
    // ones; the && stops the descent at the first refusal.
    if (RegCreateKeyExA(software, "Tolvane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &publisher, nullptr) == ERROR_SUCCESS &&
        RegCreateKeyExA(publisher, "Varnhold Demo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &product, nullptr) == ERROR_SUCCESS)
        RegCreateKeyExA(product, "Preferences", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &preferences, nullptr);
    // Open subkeys do not depend on their parents' handles, so the parents close here and the
    // caller closes only the result.
    if (product) RegCloseKey(product);
    if (publisher) RegCloseKey(publisher);
    RegCloseKey(software);
    return preferences;
}

// The 32-bit value as it was stored; 0 when there is none, or it is no 32-bit value.
std::uint32_t ReadLastScript(HKEY key) {
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes, type = REG_NONE;
    if (!key || RegQueryValueExA(key, LastScriptValue, nullptr, &type, bytes, &size) != ERROR_SUCCESS || size != sizeof bytes ||
        type != REG_DWORD)
        return 0;
    // Assembled lowest byte first, to mirror the write in DrawComputerScript: 02 00 00 00 reads as
    // 2.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

ComputerPlayerFactory::~ComputerPlayerFactory() = default;

ComputerPlayerFactory* GetComputerPlayerFactory() { return installed; }
void SetComputerPlayerFactory(ComputerPlayerFactory* factory) { installed = factory; }

int DrawComputerScript(int count) {
    // Also keeps the modulo below from dividing by zero.
    if (count <= 0) return 0;
    HKEY key = OpenPreferences();
    // The stored draw is only ever compared with this one: whatever the settings hold, the draw
    // names a script of this side.
    const std::uint32_t last = ReadLastScript(key);
    int drawn = GameRandom() % count;
    // With count 3 and a last draw of 2, another 2 becomes (2 + 1) % 3 = 0; with count 1 the step
    // lands on 0 again.
    if (static_cast<std::uint32_t>(drawn) == last) drawn = (drawn + 1) % count;
    if (key) {
        const std::uint32_t v = static_cast<std::uint32_t>(drawn);
        const BYTE bytes[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
        RegSetValueExA(key, LastScriptValue, 0, REG_DWORD, bytes, sizeof bytes);
        RegCloseKey(key);
    }
    return drawn;
}

void VhLogicalLayer::CreateComputerPlayer(bool homeSide) {
    ComputerPlayerFactory* factory = GetComputerPlayerFactory();
    if (!factory) return;
    Component*& slot = homeSide ? computerPlayerA : computerPlayerB;
    // A second initialisation without "CloseGame" replaces the player instead of losing it.
    delete slot;
    // Cleared before Create, so a refusal leaves null here and not a deleted player.
    slot = nullptr;
    Component* player = factory->Create(landscape);
    if (!player) return;
    slot = player;
    player->AttachToBus(this);
    // The lists go in before compiling because CompileScript already runs the script's top-level
    // code.
    factory->SetLists(player, &combatUnits, &leaders, &groups);
    Application* app = GetApplication();
    const std::string directory = app ? app->GetDataDirectory(ScriptDirectoryKind) : std::string();
    // A player whose script fails stays in its slot, still owned by the layer.
    if (factory->CompileScript(player, directory + "\\" + scriptName)) return;
    if (app) {
        const std::string text = app->LoadResourceString(ScriptDamaged);
        const std::string caption = app->LoadResourceString(scenario_message::ProductName);
        app->ShowMessage(text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
    }
    Container<short> ended(0);
    delete PostNamedAndWait("GameEnded", &ended);
}
