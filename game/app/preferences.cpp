/*
 * Loads and stores a PreferenceRecord as DWORD values in one registry key under the current user.
 * Read and Write both reach the key through OpenPreferences, which makes missing levels, and both
 * hold registry writes while they run. Read also fills in the defaults when it finds a first
 * start, before it reads the fields. Values have 32 bits and fields 16, so reading keeps the low
 * half and writing extends its sign.
 */
#include "game/app/preferences.h"

#include "platform/registry.h"

#include <cstring>

namespace preferences {
namespace {

// The Preferences key, made when missing; null when the registry refused it.
HKEY OpenPreferences(DWORD access) {
    // All four start null so that the clean-up below can tell which levels were opened.
    HKEY software = nullptr, publisher = nullptr, product = nullptr, prefs = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE", 0, KEY_READ, &software) != ERROR_SUCCESS) {
        // A fresh registry has no SOFTWARE key yet: make it, as the installer would have.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &software,
                            nullptr) != ERROR_SUCCESS)
            return nullptr;
    }
    // Each level needs its parent's handle, so the chain stops at the first refusal and prefs
    // stays null. The requested access applies from this level down; SOFTWARE is opened for
    // reading when it exists.
    if (RegCreateKeyExA(software, kPublisher, 0, nullptr, 0, access, nullptr, &publisher, nullptr) == ERROR_SUCCESS &&
        RegCreateKeyExA(publisher, kProduct, 0, nullptr, 0, access, nullptr, &product, nullptr) == ERROR_SUCCESS)
        RegCreateKeyExA(product, kKey, 0, nullptr, 0, access, nullptr, &prefs, nullptr);
    // An open key does not depend on its parents' handles, so these can be closed here. The caller
    // owns prefs and must close it.
    if (product) RegCloseKey(product);
    if (publisher) RegCloseKey(publisher);
    RegCloseKey(software);
    return prefs;
}

// REG_DWORD data is little-endian, so the bytes are laid out by hand: 5000 (0x1388) is stored as
// 88 13 00 00.
void SetDword(HKEY key, const char* name, std::int32_t value) {
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    const BYTE bytes[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                           static_cast<BYTE>(v >> 24)};
    RegSetValueExA(key, name, 0, REG_DWORD, bytes, sizeof bytes);
}

// Written back sign-extended, as the 16-bit field was read from the low half.
void SetField(HKEY key, const char* name, std::uint16_t field) {
    // A field of 0xFFFF is stored as FFFFFFFF and 5000 as 00001388; the low half read back gives
    // the same field in both cases.
    SetDword(key, name, static_cast<std::int16_t>(field));
}

// The value's 32 bits into the buffer; a failed query leaves the buffer as it was.
bool Query(HKEY key, const char* name, std::uint32_t& buffer) {
    BYTE bytes[4];
    DWORD size = sizeof bytes;
    DWORD type = REG_NONE;
    // A value longer than four bytes makes the query itself fail, and a shorter one is caught by
    // the size test. A null key counts as a failed query.
    if (!key || RegQueryValueExA(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || size != 4) return false;
    buffer = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
             static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

void WriteFirstStartDefaults(HKEY key) {
    // "Ambient Sound", "Music" and "Show Intro Video" get 1 here and 0 at the end of the function.
    // The last write wins, so those later calls must stay after this loop.
    for (const char* name : {"Movement Animation", "Combat Animation", "Sound", "Ambient Sound", "Music",
                             "Finish Leader", "Group Move Confirm", "Overall Combat Results", "Show Intro Video",
                             "Auto Save"})
        SetDword(key, name, 1);
    SetDword(key, "Volume", 5000);
    SetDword(key, "Music Volume", 5000);
    SetDword(key, "Sparse Trees", 0);
    SetDword(key, "Last A/I Type", 0);
    // The first start keeps the extras quiet.
    SetDword(key, "Ambient Sound", 0);
    SetDword(key, "Music", 0);
    SetDword(key, "Show Intro Video", 0);
}

} // namespace

void Read(PreferenceRecord& record) {
    // A first start makes the keys and writes the defaults: one write of the settings file.
    const platform::RegistryWriteHold together = platform::HoldRegistryWrites();
    HKEY key = OpenPreferences(KEY_ALL_ACCESS);
    std::uint32_t buffer = 0;
    // This one value stands for the whole set: when it cannot be read, the defaults overwrite the
    // other values as well, even ones already there.
    if (key && !Query(key, "Movement Animation", buffer)) WriteFirstStartDefaults(key);
    if (key) {
        struct Field {
            const char* name;
            std::uint16_t PreferenceRecord::*field;
        };
        static constexpr Field kOrder[] = {
            {"Movement Animation", &PreferenceRecord::movementAnimation},
            {"Combat Animation", &PreferenceRecord::combatAnimation},
            {"Sound", &PreferenceRecord::sound},
            {"Ambient Sound", &PreferenceRecord::ambientSound},
            {"Music", &PreferenceRecord::music},
            {"Sparse Trees", &PreferenceRecord::sparseTrees},
            {"Finish Leader", &PreferenceRecord::finishLeader},
            {"Group Move Confirm", &PreferenceRecord::groupMoveConfirm},
            {"Overall Combat Results", &PreferenceRecord::overallCombatResults},
            {"Show Intro Video", &PreferenceRecord::showIntroVideo},
            {"Auto Save", &PreferenceRecord::autoSave},
            {"Volume", &PreferenceRecord::volume},
            {"Music Volume", &PreferenceRecord::musicVolume},
        };
        for (const Field& f : kOrder) {
            // The buffer is shared by all turns, so a field whose value is missing takes the last
            // value read before it: without "Music Volume", musicVolume gets the number of
            // "Volume". The order of the table therefore affects the result.
            Query(key, f.name, buffer);
            record.*f.field = static_cast<std::uint16_t>(buffer & 0xFFFF);
        }
        RegCloseKey(key);
    }
    // These two have no registry value and are cleared even when the key could not be opened; the
    // other fields then keep what the caller put in them.
    record.casualtyTestA = 0;
    record.casualtyTestB = 0;
}

void Write(const PreferenceRecord& record) {
    // Declared before the key is opened, so the hold covers the making of missing keys as well as
    // the values, and ends when the function returns.
    const platform::RegistryWriteHold together = platform::HoldRegistryWrites();
    // Write access is enough, as nothing is queried here.
    HKEY key = OpenPreferences(KEY_WRITE);
    // Without a key nothing is stored, and the caller is not told.
    if (!key) return;
    SetField(key, "Movement Animation", record.movementAnimation);
    SetField(key, "Combat Animation", record.combatAnimation);
    SetField(key, "Sound", record.sound);
    SetField(key, "Ambient Sound", record.ambientSound);
    SetField(key, "Music", record.music);
    SetField(key, "Sparse Trees", record.sparseTrees);
    SetField(key, "Finish Leader", record.finishLeader);
    SetField(key, "Group Move Confirm", record.groupMoveConfirm);
    SetField(key, "Overall Combat Results", record.overallCombatResults);
    SetField(key, "Auto Save", record.autoSave);
    SetField(key, "Show Intro Video", record.showIntroVideo);
    SetField(key, "Volume", record.volume);
    SetField(key, "Music Volume", record.musicVolume);
    RegCloseKey(key);
}

} // namespace preferences
