/*
 * Holds a menu as a list of owned items and finds, changes and removes them by id. Labels are
 * turned into message names, and registering a name gives the id, so the calls that take a name
 * only convert it and go on to the id form. Appending passes through Append, which puts the item
 * in the model. State changes and queries share one search that also enters submenus. A prefix
 * travels down from a menu to its items and their submenus, which changes names and ids.
 */
#include "ui/menu.h"

#include "core/message_registry.h"
#include "ui/qif.h"

#include <cctype>

std::uint16_t MenuNameId(const std::string& name) { return RegisterMessage(name); }

// --- items ---

std::string MenuItem::MakeMessageName(const std::string& label) {
    // Without a tab, find gives npos and the whole label is used. "Save &as...\tF12" is cut to
    // "Save &as..." and ends as "SaveAs".
    const std::string text = label.substr(0, label.find('\t'));
    std::string out;
    bool upperNext = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An ampersand in front is upper-cased too and then dropped, so the letter after it
        // keeps its case.
        if (i == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == '&' || c == '.') continue;
        if (c == ' ') {
            if (i + 1 < text.size() && text[i + 1] == '&') ++i;
            upperNext = true;
            continue;
        }
        if (upperNext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Reached only for a character that is kept, so a dropped one leaves the upper-casing due:
        // "a .b" gives "AB".
        upperNext = false;
        out += c;
    }
    return out;
}

// Copies just the MenuItem part, which is enough for markers; the subclasses with more fields
// override it.
MenuItem* MenuItem::Clone() const { return new MenuItem(*this); }
void MenuItem::SetPrefix(const std::string&) {}

// The base starts with id 0 because the id comes from the name, which SetName registers.
TextItem::TextItem(const std::string& label, const std::string& name, std::uint16_t state)
    : MenuItem(0, state), label_(label) {
    SetName(name.empty() ? MakeMessageName(label) : name);
}

TextItem::TextItem(const std::string& label, std::uint16_t state) : MenuItem(0, state), label_(label) {
    SetName(MakeMessageName(label));
}

// Name and id change together here, so the id always matches the current name.
void TextItem::SetName(const std::string& name) {
    name_ = name;
    id_ = MenuNameId(name_);
}

MenuItem* TextItem::Clone() const { return new TextItem(*this); }

// The prefix goes before the present name, prefixes included, so calls add up: "Open" given "File"
// twice becomes "FileFileOpen".
void TextItem::SetPrefix(const std::string& prefix) { SetName(prefix + name_); }

// Takes ownership of the submenu; the overload below clones it, so the caller keeps its own.
PopupItem::PopupItem(Menu* submenu, const std::string& label, std::uint16_t state)
    : TextItem(label, state), submenu_(submenu) {}

PopupItem::PopupItem(const Menu& submenu, const std::string& label, std::uint16_t state)
    : TextItem(label, state), submenu_(submenu.Clone()) {}

// The submenu is cloned because each popup deletes its own; a shared pointer would be deleted
// twice.
PopupItem::PopupItem(const PopupItem& other) : TextItem(other), submenu_(other.submenu_ ? other.submenu_->Clone() : nullptr) {}

PopupItem::~PopupItem() { delete submenu_; }

MenuItem* PopupItem::Clone() const { return new PopupItem(*this); }

// The popup's own name and id stay as they are; only the submenu takes the prefix, joined in front
// of the one it has.
void PopupItem::SetPrefix(const std::string& prefix) {
    if (submenu_) submenu_->SetPrefix(prefix + submenu_->GetPrefix());
}

// Hides the id registered for the popup's name, so a search by that name's id does not match the
// popup itself.
UINT_PTR PopupItem::GetId() const { return submenu_ ? submenu_->GetNativeHandle() : 0; }

BitmapItem::BitmapItem(const char* library, const char* section, const char* image, const std::string& name,
                       std::uint16_t state)
    : MenuItem(MenuNameId(name), state), libraryName_(library ? library : ""), sectionName_(section ? section : ""),
      imageName_(image ? image : ""), name_(name) {
    Open(section, image);
}

BitmapItem::BitmapItem(const char* library, const char* image, const std::string& name, std::uint16_t state)
    : MenuItem(MenuNameId(name), state), libraryName_(library ? library : ""), imageName_(image ? image : ""),
      name_(name) {
    Open(nullptr, image);
}

// Opens the library again instead of copying the pointers, since each item unlocks its picture and
// deletes its library when destroyed.
BitmapItem::BitmapItem(const BitmapItem& other)
    : MenuItem(other), libraryName_(other.libraryName_), sectionName_(other.sectionName_),
      imageName_(other.imageName_), name_(other.name_) {
    Open(sectionName_.empty() ? nullptr : sectionName_.c_str(), imageName_.c_str());
}

// The section has to be selected before the picture is fetched; a null or empty one skips that
// step.
void BitmapItem::Open(const char* section, const char* image) {
    library_ = new QIF<Bitmap>(libraryName_.c_str());
    if (section && *section) library_->SelectSection(section);
    picture_ = library_->GetBitmapInSection(image);
}

BitmapItem::~BitmapItem() {
    // The picture is unlocked while the library it came from still exists.
    if (picture_) picture_->Unlock();
    delete library_;
}

MenuItem* BitmapItem::Clone() const { return new BitmapItem(*this); }

void BitmapItem::SetPrefix(const std::string& prefix) {
    name_ = prefix + name_;
    id_ = MenuNameId(name_);
}

const char* BitmapItem::GetLabel() const { return imageName_.c_str(); }

// --- menu ---

Menu::Menu() = default;

// The prefix is copied without being applied, as the cloned items already carry their full names.
// Only the model is copied here.
Menu::Menu(const Menu& other) : prefix_(other.prefix_) {
    for (MenuItem* item : other.items_) items_.push_back(item->Clone());
}

Menu::~Menu() { DeleteItems(); }

void Menu::DeleteItems() {
    for (MenuItem* item : items_) delete item;
    items_.clear();
}

MenuItem* Menu::ItemAt(int index) const {
    return index >= 0 && index < ItemCount() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The name is used as given, without the menu's prefix, unlike in AppendText.
void Menu::AppendItem(const std::string& label, const std::string& name, std::uint16_t state) {
    Append(new TextItem(label, name, state));
}

std::uint16_t Menu::AppendText(const std::string& label, std::uint16_t state) {
    // Prefix and label are joined before conversion, so only the first character of the whole is
    // upper-cased: prefix "File" with "&Open..." gives "FileOpen", but with "save as" it gives
    // "FilesaveAs".
    auto* item = new TextItem(label, MenuItem::MakeMessageName(prefix_ + label), state);
    const auto id = static_cast<std::uint16_t>(item->GetId());
    Append(item);
    return id;
}

void Menu::AppendCopy(const MenuItem& item) { Append(item.Clone()); }

// Takes ownership of the item; null is ignored.
void Menu::Append(MenuItem* item) {
    if (item) AddToModel(item);
}

void Menu::AppendPopupCopy(const std::string& label, const Menu& submenu) { AppendPopup(label, submenu.Clone()); }

void Menu::AppendPopup(const std::string& label, Menu* submenu) {
    if (!submenu) return;
    // Done before the popup is appended, so that Append receives a submenu with its final names.
    // In a menu with prefix "File", the label "&Recent" gives the submenu the prefix "FileRecent".
    submenu->SetPrefix(MenuItem::MakeMessageName(prefix_ + label));
    Append(new PopupItem(submenu, label, 0));
}

void Menu::AppendBitmap(const char* library, const char* section, const char* image, const std::string& name,
                        std::uint16_t state) {
    Append(new BitmapItem(library, section, image, name, state));
}

void Menu::AppendBitmap(const char* library, const char* image, const std::string& name, std::uint16_t state) {
    Append(new BitmapItem(library, image, name, state));
}

// Markers use their marker code as id, so all separators share id 1 and a search for it finds the
// first one.
void Menu::AppendSeparator() { Append(new MenuItem(MenuItem::kSeparator, 0)); }
void Menu::AppendColumnBreak() { Append(new MenuItem(MenuItem::kColumnBreak, 0)); }
void Menu::AppendBarColumnBreak() { Append(new MenuItem(MenuItem::kBarColumnBreak, 0)); }

// Removes at most one item: the first match at this level, or else the first one found inside the
// popups, in item order.
bool Menu::RemoveFromModel(UINT_PTR id) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if ((*it)->GetId() != id) continue;
        delete *it;
        items_.erase(it);
        // Erasing invalidates the iterator, so the loop must end here.
        return true;
    }
    // Commands inside popups go too, as the native menu finds them there.
    for (MenuItem* item : items_)
        if (auto* popup = dynamic_cast<PopupItem*>(item); popup && popup->GetSubmenu())
            if (popup->GetSubmenu()->RemoveFromModel(id)) return true;
    return false;
}

// Items of this level win over those in popups when an id occurs twice; popups are then searched
// depth first.
MenuItem* Menu::FindDeep(UINT_PTR id) const {
    if (MenuItem* item = FindItem(id)) return item;
    for (MenuItem* item : items_)
        if (auto* popup = dynamic_cast<PopupItem*>(item); popup && popup->GetSubmenu())
            if (MenuItem* inner = popup->GetSubmenu()->FindDeep(id)) return inner;
    return nullptr;
}

void Menu::RemoveItem(const std::string& name) { RemoveItem(MenuNameId(name)); }
void Menu::RemoveItem(std::uint16_t id) { RemoveFromModel(id); }

// Other bits stay: checked (1) with bits 6 added gives 7. An unknown id is ignored.
void Menu::SetBits(UINT_PTR id, std::uint16_t bits) {
    if (MenuItem* item = FindDeep(id)) item->SetState(static_cast<std::uint16_t>(item->GetState() | bits));
}
void Menu::ClearBits(UINT_PTR id, std::uint16_t bits) {
    if (MenuItem* item = FindDeep(id)) item->SetState(static_cast<std::uint16_t>(item->GetState() & ~bits));
}
void Menu::SetWord(UINT_PTR id, std::uint16_t word) {
    if (MenuItem* item = FindDeep(id)) item->SetState(word);
}

void Menu::Check(const std::string& name, int on) { Check(MenuNameId(name), on); }
void Menu::Check(std::uint16_t id, int on) {
    if (on)
        SetBits(id, MenuItem::kChecked);
    else
        Uncheck(id);
}
void Menu::Uncheck(const std::string& name) { Uncheck(MenuNameId(name)); }
// Writes the whole word, as Ungrey and Enable do, so a checked and greyed item (5) goes to 0 and
// loses both states.
void Menu::Uncheck(std::uint16_t id) { SetWord(id, 0); }
void Menu::Grey(const std::string& name, int on) { Grey(MenuNameId(name), on); }
void Menu::Grey(std::uint16_t id, int on) {
    if (on)
        SetBits(id, MenuItem::kGreyed | MenuItem::kDisabled);
    else
        Ungrey(id);
}
void Menu::Ungrey(const std::string& name) { Ungrey(MenuNameId(name)); }
void Menu::Ungrey(std::uint16_t id) { SetWord(id, 0); }
void Menu::Enable(const std::string& name, int on) { Enable(MenuNameId(name), on); }
void Menu::Enable(std::uint16_t id, int on) {
    if (on)
        SetWord(id, 0);
    else
        Disable(id);
}
void Menu::Disable(const std::string& name) { Disable(MenuNameId(name)); }
void Menu::Disable(std::uint16_t id) { SetBits(id, MenuItem::kDisabled); }

// All the given bits must be set. An id that is not found gives false.
bool Menu::HasBits(UINT_PTR id, std::uint16_t bits) const {
    const MenuItem* item = FindDeep(id);
    return item && (item->GetState() & bits) == bits;
}
// Not the negation of HasBits: for an id that is not found both are false, so an absent item is
// neither checked nor unchecked.
bool Menu::Lacks(UINT_PTR id, std::uint16_t bits) const {
    const MenuItem* item = FindDeep(id);
    return item && (item->GetState() & bits) == 0;
}

bool Menu::IsChecked(const std::string& name) const { return IsChecked(MenuNameId(name)); }
bool Menu::IsUnchecked(const std::string& name) const { return IsUnchecked(MenuNameId(name)); }
bool Menu::IsGreyed(const std::string& name) const { return IsGreyed(MenuNameId(name)); }
bool Menu::IsNotGreyed(const std::string& name) const { return IsNotGreyed(MenuNameId(name)); }
bool Menu::IsEnabled(const std::string& name) const { return IsEnabled(MenuNameId(name)); }
bool Menu::IsDisabled(const std::string& name) const { return IsDisabled(MenuNameId(name)); }

// Stays at this level; a popup is compared by its submenu's native handle.
MenuItem* Menu::FindItem(UINT_PTR id) const {
    for (MenuItem* item : items_)
        if (item->GetId() == id) return item;
    return nullptr;
}

Menu* Menu::GetPopup(int index) const {
    // ItemAt gives null for a bad index and dynamic_cast passes null on, so a bad index and an
    // item that is no popup both end as null.
    auto* popup = dynamic_cast<PopupItem*>(ItemAt(index));
    return popup ? popup->GetSubmenu() : nullptr;
}

Menu* Menu::FindPopup(const std::string& text) const {
    for (MenuItem* item : items_) {
        auto* popup = dynamic_cast<PopupItem*>(item);
        // The label is compared, not the stored message name, so the menu's prefix plays no part:
        // "&Recent" is found as "Recent".
        if (popup && MenuItem::MakeMessageName(popup->GetLabel()) == text) return popup->GetSubmenu();
    }
    return nullptr;
}

void Menu::SetPrefix(const std::string& prefix) {
    for (MenuItem* item : items_) item->SetPrefix(prefix);
    prefix_ = prefix;
    // Comes last so that the native menu is built from the new ids; submenus have already rebuilt
    // themselves through their popup items.
    Rebuild();
}
