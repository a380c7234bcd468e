/*
 * Builds menus as trees of heap records, from calls or from resource texts, and turns popup
 * choices and key presses into WM_COMMAND. One shared state holds the live handles, the registered
 * texts and accelerator tables, and the scripted popup choices. Texts must be registered before
 * they can be loaded: registering parses a menu text once as a trial, and each load parses it
 * again into a fresh menu. Edits to a menu are reported through MenuChanged and its end through
 * MenuDestroyed. Handles are raw pointers, so the menu calls look them up in the live set before
 * reading through them.
 */
#include "platform/menu.h"
#include "platform/dialog.h"
#include "platform/menu_record.h"
#include "platform/program_menus.h"

#include "platform/input.h"
#include "platform/screen.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <cstdlib>

// Defined outside the unnamed namespace because the header declares it and HACCEL points to it.
// The order of entries counts: TranslateAcceleratorA acts on the first one that matches.
struct AcceleratorRecord {
    std::vector<ACCEL> entries;
};

namespace {

// The keys of both maps are lower-cased names, which makes loading by name ignore case. The
// accelerator records are owned here and handed out as raw pointers, so an HACCEL is good until
// its name is registered again.
struct Menus {
    std::set<HMENU> live;
    std::map<std::string, std::string> resources;
    std::map<std::string, std::unique_ptr<AcceleratorRecord>> accelerators;
    std::deque<UINT> choices;
    HMENU lastPopup = nullptr;
    POINT lastPoint{0, 0};
};

// Created on first use, so registration works however early it is called.
Menus& M() {
    static Menus m;
    return m;
}

// Compares the handle with the set and never reads through it, so a null or destroyed handle is
// refused without touching freed memory.
bool Live(HMENU m) { return m && M().live.count(m); }

// The record belongs to whoever asked for it until it is appended to another menu as a popup; from
// then on DestroyMenu on the parent frees it too.
HMENU NewMenu(bool popup) {
    auto* m = new MenuRecord;
    m->popup = popup;
    M().live.insert(m);
    return m;
}

// The item by command (searching popups too) or by position.
MenuItemRecord* Find(HMENU menu, UINT item, UINT flags) {
    // This check also covers the recursion: a popup destroyed on its own while still listed in its
    // parent is passed over.
    if (!Live(menu)) return nullptr;
    if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (auto& it : menu->items) {
        // By command the search goes depth first in item order and the first match wins. Popups
        // and separators never match an id themselves, so they can be reached by position only.
        // The pointer returned goes into the items vector and is void once an item is added or
        // removed.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) return &it;
        if (it.flags & MF_POPUP)
            if (MenuItemRecord* inner = Find(it.popup, item, flags)) return inner;
    }
    return nullptr;
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 may have.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A small tokenizer for menu resource texts.
struct Tokens {
    // A reference, not a copy: the string must outlive the tokenizer.
    const std::string& s;
    std::size_t p = 0;
    bool ok = true;
    // Commas count as white space. A quoted token keeps its opening quote, so the label
    // "SEPARATOR" in quotes differs from the bare keyword, and an empty label is still one
    // character long, unlike the empty string that means end of text. A quote left open clears ok.
    std::string Next() {
        while (p < s.size() && (std::isspace(static_cast<unsigned char>(s[p])) || s[p] == ',')) ++p;
        if (p >= s.size()) return {};
        if (s[p] == '"') {
            std::string out = "\"";
            ++p;
            while (p < s.size() && s[p] != '"') {
                // Backslash and t, two characters in the text, become one tab, which sets the key
                // text apart from the label.
                if (s[p] == '\\' && p + 1 < s.size() && s[p + 1] == 't') {
                    out += '\t';
                    p += 2;
                    continue;
                }
                out += s[p++];
            }
            if (p >= s.size()) ok = false;
            ++p;
            return out;
        }
        std::string out;
        while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p])) && s[p] != ',') out += s[p++];
        return out;
    }
    // Puts back both the position and ok, so looking ahead at a bad token does not fail the parse
    // before that token is really read.
    std::string Peek() {
        const std::size_t at = p;
        const bool was = ok;
        std::string t = Next();
        p = at;
        ok = was;
        return t;
    }
};

// All bits set stands for "not an option"; no single flag has that value. The end of the text
// gives it too, which ends the loops that collect options.
UINT Option(const std::string& t) {
    if (t == "CHECKED") return MF_CHECKED;
    if (t == "GRAYED") return MF_GRAYED;
    if (t == "INACTIVE") return MF_DISABLED;
    if (t == "MENUBREAK") return MF_MENUBREAK;
    if (t == "MENUBARBREAK") return MF_MENUBARBREAK;
    return 0xFFFFFFFFu;
}

// Looks at the first character only, which is enough to refuse a word or a minus sign where an id
// is due.
bool IsNumber(const std::string& t) {
    return !t.empty() && std::isdigit(static_cast<unsigned char>(t[0]));
}

// Reads from BEGIN to its matching END, calling itself for each POPUP, so nested blocks pair up.
// On false the menu may be partly filled; the caller that created it destroys it.
bool ParseBlock(Tokens& tk, HMENU menu) {
    if (tk.Next() != "BEGIN") return false;
    for (;;) {
        const std::string t = tk.Next();
        if (!tk.ok || t.empty()) return false;
        if (t == "END") return true;
        if (t == "MENUITEM") {
            std::string label = tk.Next();
            if (label == "SEPARATOR") {
                AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            if (label.empty() || label[0] != '"') return false;
            const std::string id = tk.Next();
            if (!IsNumber(id)) return false;
            UINT flags = MF_STRING;
            while (Option(tk.Peek()) != 0xFFFFFFFFu) flags |= Option(tk.Next());
            // Base 0 lets an id be written in decimal or as 0x hex: 0x101 and 257 are the same
            // command. The + 1 skips the quote mark kept by the tokenizer.
            AppendMenuA(menu, flags, std::strtoul(id.c_str(), nullptr, 0), label.c_str() + 1);
        } else if (t == "POPUP") {
            const std::string label = tk.Next();
            if (label.empty() || label[0] != '"') return false;
            UINT flags = MF_POPUP;
            while (Option(tk.Peek()) != 0xFFFFFFFFu) flags |= Option(tk.Next());
            HMENU sub = CreatePopupMenu();
            // The popup is not yet attached to its parent here, so a failure has to destroy it on
            // the spot; the caller's clean-up of the parent would not reach it.
            if (!ParseBlock(tk, sub)) {
                DestroyMenu(sub);
                return false;
            }
            AppendMenuA(menu, flags, reinterpret_cast<UINT_PTR>(sub), label.c_str() + 1);
        } else {
            return false;
        }
    }
}

HMENU Parse(const std::string& text) {
    Tokens tk{text};
    HMENU bar = CreateMenu();
    // The resource is the body of a menu bar: its popups and items, with or without BEGIN/END.
    std::string wrapped = text;
    // A text starting with POPUP or MENUITEM gets a block put around it, so ParseBlock has one
    // form to read.
    if (Lower(tk.Peek()) != "begin") wrapped = "BEGIN\n" + text + "\nEND\n";
    Tokens body{wrapped};
    // Anything left after the closing END fails the whole text.
    if (!ParseBlock(body, bar) || !body.Next().empty()) {
        DestroyMenu(bar);
        return nullptr;
    }
    return bar;
}

} // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

// Popups go first, then this record. MenuDestroyed is told while the record can still be read, and
// the handle leaves the live set before the memory is freed. A second call on the same handle
// returns FALSE.
BOOL DestroyMenu(HMENU menu) {
    if (!Live(menu)) return FALSE;
    for (auto& it : menu->items)
        if (it.flags & MF_POPUP) DestroyMenu(it.popup);
    platform::detail::MenuDestroyed(menu);
    M().live.erase(menu);
    delete menu;
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return Live(menu) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* data) {
    if (!Live(menu)) return FALSE;
    MenuItemRecord it;
    // Only flags that describe an item are stored; call flags such as MF_BYPOSITION are dropped.
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_BITMAP | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR);
    if (flags & MF_POPUP) {
        it.popup = reinterpret_cast<HMENU>(id);
        if (!Live(it.popup)) return FALSE;
    } else if (!(flags & MF_SEPARATOR)) {
        // Ids are kept to 16 bits, as WM_COMMAND carries them in its low word: 0x12345 is stored
        // as 0x2345.
        it.id = static_cast<UINT>(id & 0xFFFF);
    }
    if (flags & MF_BITMAP)
        it.bitmap = data;
    else if (data && !(flags & MF_SEPARATOR))
        it.text = data;
    menu->items.push_back(std::move(it));
    platform::detail::MenuChanged(menu);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
    if (!Live(menu)) return FALSE;
    auto& items = menu->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // By command this looks at the menu's own items and not inside popups, unlike DeleteMenu.
        const bool hit = (flags & MF_BYPOSITION) ? i == item
                                                 : !(items[i].flags & (MF_POPUP | MF_SEPARATOR)) && items[i].id == item;
        if (hit) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            platform::detail::MenuChanged(menu);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
    if (!Live(menu)) return FALSE;
    auto& items = menu->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool hit = (flags & MF_BYPOSITION) ? i == item
                                                 : !(items[i].flags & (MF_POPUP | MF_SEPARATOR)) && items[i].id == item;
        if (hit) {
            // The popup is destroyed while its item still holds the handle; erasing first would
            // lose it.
            if (items[i].flags & MF_POPUP) DestroyMenu(items[i].popup);
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            platform::detail::MenuChanged(menu);
            return TRUE;
        }
        // Find is asked first because DeleteMenu should descend only into a popup that has the
        // command; otherwise the loop goes on to the next item.
        if (!(flags & MF_BYPOSITION) && (items[i].flags & MF_POPUP) && Find(items[i].popup, item, flags))
            return DeleteMenu(items[i].popup, item, flags);
    }
    return FALSE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItemRecord* it = Find(menu, item, flags);
    if (!it) return 0xFFFFFFFFu;
    const DWORD old = it->flags & MF_CHECKED;
    // Only the check bit changes. MF_UNCHECKED is 0, so leaving MF_CHECKED out of the flags clears
    // the mark.
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    platform::detail::MenuChanged(menu);
    return old;
}

// Replaces both the grey and the disabled bit, so MF_ENABLED (0) clears them. Returns the old two
// bits: 0 means the item was enabled, -1 that it was not found.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuItemRecord* it = Find(menu, item, flags);
    if (!it) return -1;
    const UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    platform::detail::MenuChanged(menu);
    return static_cast<BOOL>(old);
}

int GetMenuItemCount(HMENU menu) { return Live(menu) ? static_cast<int>(menu->items.size()) : -1; }

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItemRecord* it = Find(menu, item, flags);
    if (!it) return 0xFFFFFFFFu;
    // The mask keeps item flags out of the count's bits: an unmarked popup with three items gives
    // 0x310.
    if (it->flags & MF_POPUP) return (static_cast<UINT>(it->popup->items.size()) << 8) | (it->flags & 0xFF);
    return it->flags;
}

UINT GetMenuItemID(HMENU menu, int position) {
    if (!Live(menu) || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) return 0xFFFFFFFFu;
    const auto& it = menu->items[static_cast<std::size_t>(position)];
    if (it.flags & MF_POPUP) return 0xFFFFFFFFu;
    return it.id;
}

// Without a buffer, or with no room, the full length is returned. Otherwise at most size - 1
// characters are copied and a zero added: "&Preferences" into 5 bytes gives "&Pre" and returns 4.
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
    MenuItemRecord* it = Find(menu, item, flags);
    if (!it) return 0;
    const int n = static_cast<int>(it->text.size());
    if (!buffer || size <= 0) return n;
    const int c = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, it->text.data(), static_cast<std::size_t>(c));
    buffer[c] = 0;
    return c;
}

HMENU GetSubMenu(HMENU menu, int position) {
    if (!Live(menu) || position < 0 || static_cast<std::size_t>(position) >= menu->items.size()) return nullptr;
    const auto& it = menu->items[static_cast<std::size_t>(position)];
    return (it.flags & MF_POPUP) ? it.popup : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    platform::detail::MenuChanged(GetMenu(hwnd));
    return TRUE;
}

// A scripted choice comes before a live backend, and one is used up per call, even if it then
// proves invalid. With neither, the result is 0, as if the menu was dismissed.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    Menus& m = M();
    if (!Live(menu)) return FALSE;
    m.lastPopup = menu;
    m.lastPoint = POINT{x, y};
    UINT choice = 0;
    if (!m.choices.empty()) {
        choice = m.choices.front();
        m.choices.pop_front();
    } else if (platform::CurrentBackend().Live()) {
        // A person is there: the menu is drawn and chosen from with mouse or keys.
        choice = platform::detail::RunPopupMenu(menu, x, y, owner);
    }
    // Only an enabled command of this menu can be chosen.
    if (choice) {
        // Looked up again after the menu has run: if the menu was destroyed meanwhile, Find
        // returns null and the choice is dropped.
        MenuItemRecord* it = Find(menu, choice, MF_BYCOMMAND);
        if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) choice = 0;
    }
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
    // Posted, not sent, so the owner handles the command after this call has returned.
    if (choice && IsWindow(owner)) PostMessage(owner, WM_COMMAND, choice, 0);
    return TRUE;
}

// Every call builds a new menu, which the caller owns. An integer resource name is refused since
// it is no pointer to text.
HMENU LoadMenuA(HINSTANCE, const char* name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = M().resources.find(Lower(name));
    if (it == M().resources.end()) return nullptr;
    return Parse(it->second);
}

// Unlike LoadMenuA this hands out the shared record, which the caller must not delete.
HACCEL LoadAcceleratorsA(HINSTANCE, const char* name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = M().accelerators.find(Lower(name));
    return it == M().accelerators.end() ? nullptr : it->second.get();
}

// Returns 1 when the key is used up and 0 when the caller should go on to translate and dispatch
// it.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, MSG* msg) {
    if (!table || !msg || !IsWindow(hwnd)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    // A window that a dialog or box holds takes no command by its keys, as it takes none by its
    // menu or a click: the key goes on to the window that has the input (the question standing),
    // which a command of the window beneath would otherwise overlay or pass. Only a key marked
    // for it acts then: one that shows a window a person uses beside the question (the chat).
    HWND top = hwnd;
    while (GetParent(top) && (GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
    const bool held = !IsWindowEnabled(hwnd) || !IsWindowEnabled(top);
    const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : table->entries) {
        if (!(a.fVirt & FVIRTKEY)) continue;
        if (a.key != msg->wParam) continue;
        // Modifiers must match exactly: an entry for Ctrl+Q does not fire while Shift is down as
        // well.
        if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != control || ((a.fVirt & FALT) != 0) != alt)
            continue;
        if (held && !(a.fVirt & FWHILEHELD)) return 0;
        // The key of a grey menu command does nothing, as choosing the command would not.
        if (MenuItemRecord* item = Find(GetMenu(top), a.cmd, MF_BYCOMMAND))
            if (item->flags & (MF_GRAYED | MF_DISABLED)) return 1;
        // The 1 in the high word marks an accelerator: command 257 is sent as 0x00010101.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

extern const char vhMenusText[];

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// "Ctrl+Shift+Q" and friends; false for a key this table cannot name.
bool ParseAccelerator(const std::string& keys, BYTE& fVirt, WORD& key) {
    fVirt = FVIRTKEY;
    std::string rest = keys;
    for (;;) {
        const std::size_t plus = rest.find('+');
        // A plus sign at the very end is not a separator, so the loop stops there and the rest is
        // taken as the key.
        if (plus == std::string::npos || plus + 1 >= rest.size()) break;
        const std::string mod = Lower(rest.substr(0, plus));
        if (mod == "ctrl") fVirt |= FCONTROL;
        else if (mod == "shift") fVirt |= FSHIFT;
        else if (mod == "alt") fVirt |= FALT;
        else return false;
        rest = rest.substr(plus + 1);
    }
    const std::string k = Lower(rest);
    if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]))) {
        // Virtual-key codes of letters and digits are their upper-case ASCII codes.
        key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(k[0])));
        return true;
    }
    // A lone "f" was taken as a letter above. F5 gives 0x70 + 5 - 1 = 0x74; text after the f that
    // is no number reads as 0 and is refused.
    if (k.size() >= 2 && k[0] == 'f') {
        const int n = std::atoi(k.c_str() + 1);
        if (n < 1 || n > 12) return false;
        key = static_cast<WORD>(0x70 + n - 1);
        return true;
    }
    static const std::map<std::string, WORD> named = {{"enter", 0x0D}, {"escape", 0x1B}, {"tab", 0x09}, {"space", 0x20}};
    auto it = named.find(k);
    if (it == named.end()) return false;
    key = it->second;
    return true;
}

} // namespace

namespace platform {

// Splits the text at its heading lines, checks every section, then registers. Blank lines and
// those starting with # are skipped but still counted, so line numbers in errors match the text.
bool RegisterMenuText(const std::string& text, std::string& error) {
    struct Section {
        bool menu;
        std::string name;
        std::string body;
        int line;
    };
    std::vector<Section> sections;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.rfind("MENU ", 0) == 0 || t.rfind("ACCELERATORS ", 0) == 0) {
            // The first letter is enough here, as one of the two headings has already matched; 5
            // and 13 are their lengths including the space.
            const bool menu = t[0] == 'M';
            sections.push_back(Section{menu, Trim(t.substr(menu ? 5 : 13)), std::string(), number});
            continue;
        }
        if (sections.empty()) {
            error = "line " + std::to_string(number) + ": outside any MENU or ACCELERATORS";
            return false;
        }
        sections.back().body += line + "\n";
    }
    // Everything is checked before anything is registered.
    std::vector<std::pair<std::string, std::vector<ACCEL>>> tables;
    for (const Section& sec : sections) {
        if (sec.menu) {
            // The menu is built only to prove that it parses, then destroyed; what gets stored is
            // the text.
            HMENU probe = Parse(sec.body);
            if (!probe) {
                error = "menu " + sec.name + " (line " + std::to_string(sec.line) + ") does not parse";
                return false;
            }
            DestroyMenu(probe);
            continue;
        }
        std::vector<ACCEL> table;
        std::istringstream body(sec.body);
        std::string entry;
        while (std::getline(body, entry)) {
            std::istringstream words(Trim(entry));
            std::string keys;
            // Wider than a WORD, so that 70000 is refused by the range check and not cut down to
            // 4464.
            long id = -1;
            if (!(words >> keys)) continue;
            BYTE fVirt = 0;
            WORD key = 0;
            std::string mark, more;
            // A command that is no number is refused, not read as 0 (what a failed read leaves).
            const bool numbered = static_cast<bool>(words >> id);
            const bool marked = numbered && static_cast<bool>(words >> mark);
            // Ids are decimal here: 0x101 reads as 0 with "x101" left over as the mark, and is
            // refused. A word after the mark is refused too.
            if (!numbered || id < 0 || id > 0xFFFF || !ParseAccelerator(keys, fVirt, key) ||
                (marked && mark != "while-held") || static_cast<bool>(words >> more)) {
                error = "accelerators " + sec.name + ": not an entry: " + Trim(entry);
                return false;
            }
            if (marked) fVirt |= FWHILEHELD;
            table.push_back(ACCEL{fVirt, key, static_cast<WORD>(id)});
        }
        tables.emplace_back(sec.name, table);
    }
    // A name already registered keeps its first content, be it from an earlier call or from higher
    // up in this text. This also keeps accelerator handles already given out valid.
    for (const Section& sec : sections)
        if (sec.menu && !M().resources.count(Lower(sec.name))) M().resources[Lower(sec.name)] = sec.body;
    for (auto& [name, table] : tables)
        if (!M().accelerators.count(Lower(name))) RegisterAcceleratorResource(name.c_str(), table);
    return true;
}

bool RegisterProgramMenus(std::string& error) { return RegisterMenuText(vhMenusText, error); }

// Replaces a text of the same name, where RegisterMenuText keeps the old one. Menus already loaded
// from it are separate and do not change.
bool RegisterMenuResource(const char* name, const std::string& text) {
    HMENU probe = Parse(text);
    if (!probe) return false;
    DestroyMenu(probe);
    M().resources[Lower(name)] = text;
    return true;
}

// Replacing a name frees its old record, so an HACCEL loaded from it earlier must no longer be
// used.
void RegisterAcceleratorResource(const char* name, const std::vector<ACCEL>& table) {
    auto rec = std::make_unique<AcceleratorRecord>();
    rec->entries = table;
    M().accelerators[Lower(name)] = std::move(rec);
}

// The id is not checked here but when a popup is tracked; one that is missing from that menu, or
// grey there, counts as a dismissal.
void QueuePopupMenuChoice(UINT id) { M().choices.push_back(id); }
HMENU LastPopupMenu() { return M().lastPopup; }
POINT LastPopupPoint() { return M().lastPoint; }

} // namespace platform
