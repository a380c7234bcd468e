/*
 * Keeps window positions and preferences as DWORD values in the current user's registry, and draws
 * plain text with the dialog font. The placement and preference functions go through OpenKey,
 * which makes a missing key, and each function that gets a key closes it before returning.
 */
#include "game/app/dialogs/dialog_support.h"

#include "platform/dialog.h"
#include "platform/registry.h"
#include "ui/bitmap.h"

namespace ingame {

namespace {
constexpr const char* kRoot = "SOFTWARE\\Tolvane\\Varnhold Demo";

// The key opened or made; `existed` tells which.
HKEY OpenKey(const std::string& subKey, bool& existed) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey(subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return nullptr;
    // 2 is REG_OPENED_EXISTING_KEY; a key made by this call reports 1. On failure existed keeps
    // the value the caller gave it.
    existed = disposition == 2;
    return key;
}

bool ReadDword(HKEY key, const char* name, std::uint32_t& value) {
    // size goes in as the buffer's room and comes back as the value's length: longer data fails
    // the call, shorter data fails the test, and value is then untouched.
    DWORD type = 0, size = 4;
    BYTE bytes[4] = {};
    if (RegQueryValueExA(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || size != 4) return false;
    // The lowest byte comes first: 2C 01 00 00 gives 0x12C, which is 300.
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
            (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

void WriteDword(HKEY key, const char* name, std::uint32_t value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF),
                           static_cast<BYTE>((value >> 16) & 0xFF), static_cast<BYTE>(value >> 24)};
    RegSetValueExA(key, name, 0, REG_DWORD, bytes, 4);
}
} // namespace

std::string SettingsKey(const std::string& subKey) { return std::string(kRoot) + "\\" + subKey; }

Dim ScreenSize() {
    return Dim(static_cast<std::int16_t>(GetSystemMetrics(SM_CXSCREEN)), static_cast<std::int16_t>(GetSystemMetrics(SM_CYSCREEN)));
}

Placement PlaceWindow(const std::string& window, std::int32_t defaultX, std::int32_t defaultY) {
    const Dim screen = ScreenSize();
    Placement p;
    // The screen's size stands for "nothing stored": on a 1024 by 768 screen p starts at (1024,
    // 768), which meets the test for the default below unless the key supplies a smaller value.
    p.x = static_cast<std::uint32_t>(screen.width);
    p.y = static_cast<std::uint32_t>(screen.height);
    // The key and its values, when made, go to the settings file in one write.
    const platform::RegistryWriteHold together = platform::HoldRegistryWrites();
    bool existed = false;
    HKEY key = OpenKey("Placement\\" + window, existed);
    if (key && existed) {
        std::uint32_t v = 0;
        if (ReadDword(key, "X", v)) p.x = v;
        if (ReadDword(key, "Y", v)) p.y = v;
    }
    // A stored -10 reads as 4294967286 and so counts as past the edge, but both values must do so:
    // (-10, 50) is kept, (-10, -10) gives way to the default.
    if (p.x >= static_cast<std::uint32_t>(screen.width) && p.y >= static_cast<std::uint32_t>(screen.height)) {
        p.x = static_cast<std::uint32_t>(defaultX);
        p.y = static_cast<std::uint32_t>(defaultY);
        if (key) {
            WriteDword(key, "X", p.x);
            WriteDword(key, "Y", p.y);
        }
        p.stored = true;
    }
    if (key) RegCloseKey(key);
    return p;
}

void StorePlacement(const std::string& window, std::int32_t x, std::int32_t y) {
    // The hold lasts until the function returns, so it covers the key's making and both values.
    const platform::RegistryWriteHold together = platform::HoldRegistryWrites();
    bool existed = false;
    if (HKEY key = OpenKey("Placement\\" + window, existed)) {
        WriteDword(key, "X", static_cast<std::uint32_t>(x));
        WriteDword(key, "Y", static_cast<std::uint32_t>(y));
        RegCloseKey(key);
    }
}

void StorePreference(const char* name, std::uint32_t value) {
    bool existed = false;
    if (HKEY key = OpenKey("Preferences", existed)) {
        WriteDword(key, name, value);
        RegCloseKey(key);
    }
}

// value is written only when the result is true, so a caller can put its default there beforehand.
// Asking for a missing key does not make it.
bool ReadSetting(const std::string& subKey, const char* name, std::uint32_t& value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKey(subKey).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    const bool got = ReadDword(key, name, value);
    RegCloseKey(key);
    return got;
}

PlainText::PlainText() : font_("MS Sans Serif 2", DialogFont::Text::kAsWritten) {}

std::int16_t PlainText::LineHeight() { return font_.GetTextRect("A").height; }

std::int16_t PlainText::Width(const std::string& text) { return font_.GetTextWidth(text.c_str()); }

// With a font height of 12, text asked for at y = 40 is drawn with the pen at y = 52.
void PlainText::Draw(Bitmap& into, Point topLeft, const std::string& text) {
    // The font's pen stands on the base line.
    const Point pen(topLeft.x, static_cast<std::int16_t>(topLeft.y + font_.GetHeight()));
    font_.DrawText(into, pen, text.c_str(), 3);
}

} // namespace ingame
