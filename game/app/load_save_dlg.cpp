#include "game/app/load_save_dlg.h"

#include "comms/ui/information_dlg.h"
#include "game/app/dialogs/scenario_files.h"
#include "game/app/dialogs/scenario_tables.h"
#include "game/app/saved_game_header.h"
#include "game/app/vh_app.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

bool Opens(const std::string& path) {
    OFSTRUCT info;
    const HFILE file = OpenFile(path.c_str(), &info, OF_READ);
    if (file == HFILE_ERROR) return false;
    _lclose(file);
    return true;
}

// How a saved game of ours whose header cannot be read is listed, after its file's name.
constexpr const char* kDamagedSuffix = " (Damaged)";

std::string KindSuffix(std::int32_t mode) {
    switch (mode) {
    case 0: return frontend::ResourceString(72);
    case 1: return frontend::ResourceString(71);
    case 2: return frontend::ResourceString(87);
    default: return "";
    }
}

} // namespace

LoadSaveDlg::LoadSaveDlg(HWND parent, std::uint16_t saveMode_, std::uint16_t listAll_)
    : Window(Point(0, 0), Dim(0, 0), "", "LoadSaveDlg"), Dialog("Dialog Bitmaps", "Intro", ""), parentWindow(parent),
      saveMode(saveMode_), listAll(listAll_) {}

std::string LoadSaveDlg::Directory() const { return VhApp::SavedGameDirectory(); }

std::string LoadSaveDlg::DataDirectory() const { return frontend::Directory(8); }

std::string LoadSaveDlg::WithExtension(const std::string& name) {
    const std::string ext = saved_game_header::kExtension;
    const auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    if (name.size() >= ext.size() && lower(name.substr(name.size() - ext.size())) == lower(ext)) return name;
    return name + ext;
}

void LoadSaveDlg::SetFileNameText(const std::string& text) {
    writingFileName = true;
    SetItemText(kFileName, text.c_str());
    writingFileName = false;
}

std::string LoadSaveDlg::DeriveFileName(const std::string& text, bool longNames) {
    std::string name(text);
    for (char& c : name)
        if (c == ' ' || c == '.' || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            c = '_';
    if (!longNames && name.size() > 8) name.resize(8);
    return name + saved_game_header::kExtension;
}

std::string LoadSaveDlg::MakeUnique(const std::string& directory, std::string name) {
    const std::size_t ext = std::string(saved_game_header::kExtension).size();
    // Ten digits are all one place can take; after them the name is left to the overwrite question.
    for (char digit = '0'; Opens(directory + "\\" + name) && name.size() > ext && digit <= '9'; ++digit)
        name[name.size() - ext - 1] = digit;
    return name;
}

bool LoadSaveDlg::LongNamesAllowed() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\control\\FileSystem", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return true;
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data, type = 0;
    const LONG read = RegQueryValueExA(key, "Win31FileSystem", nullptr, &type, data, &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return true;
    return (data[0] | data[1] | data[2] | data[3]) == 0;
}

void LoadSaveDlg::OnInit() {
    SetWindowTextA(handle_, frontend::ResourceString(saveMode ? 69 : 70).c_str());
    Dialog::OnInit();
    FillList();
    longNames = LongNamesAllowed() ? 1 : 0;
    if (saveMode) {
        if (!description.empty()) SetItemText(kDescription, description.c_str());
        if (!fileName.empty()) SetFileNameText(fileName);
    }
}

void LoadSaveDlg::FillList() {
    EnableItem(IDOK, 0);
    EnableItem(kDelete, 0);
    count = 0;
    descriptions.clear();
    fileNames.clear();
    paths.clear();
    const std::string own = Directory(), data = DataDirectory();
    ListDirectory(own);
    if (platform::MapPath(data) != platform::MapPath(own)) ListDirectory(data);
    ShowWholeLines();
}

// A description longer than the list is wide is read whole by scrolling the list sideways.
void LoadSaveDlg::ShowWholeLines() {
    HWND list = GetDlgItem(handle_, kList);
    if (!list) return;
    HDC dc = GetDC(list);
    int widest = 0;
    const int rows = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < rows; ++i) {
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length <= 0) continue;
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        if (GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(length), &size)) widest = std::max<int>(widest, size.cx);
    }
    ReleaseDC(list, dc);
    // The row's text starts a few pixels in from the list's edge.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 4), 0);
}

void LoadSaveDlg::ListDirectory(const std::string& directory) {
    const std::uint32_t hash = saved_game_header::VersionHash(frontend::ResourceString(saved_game_header::kVersionStringId));
    for (const std::string& file : frontend::FindFiles(directory, saved_game_header::kExtension)) {
        saved_game_header::Header header;
        std::size_t used = 0;
        std::string error;
        OFSTRUCT info;
        const HFILE handle = OpenFile((directory + "\\" + file).c_str(), &info, OF_READ);
        if (handle == HFILE_ERROR) {
            SendDlgItemMessageA(handle_, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Error"));
            break;
        }
        _lclose(handle);
        std::string shown;
        if (saved_game_header::ReadFile(directory + "\\" + file, hash, header, used, error)) {
            shown = header.saveName + KindSuffix(header.gameMode);
            if (!listAll && header.gameMode != 2) continue;
        } else if (header.hash == hash) {
            // One of ours whose header is damaged: listed under its file's name, so that the
            // player sees it is there and damaged; opening it says what is wrong with it.
            header.saveName = file;
            shown = file + kDamagedSuffix;
        } else {
            // A file of another version is not ours to show.
            continue;
        }
        fileNames.push_back(file);
        descriptions.push_back(header.saveName);
        paths.push_back(directory + "\\" + file);
        SendDlgItemMessageA(handle_, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        ++count;
    }
}

void LoadSaveDlg::Command(std::int16_t itemId, std::int16_t notification) {
    switch (itemId) {
    case kDescription: {
        if (notification != static_cast<std::int16_t>(EN_CHANGE)) return;
        description = GetItemText(kDescription);
        if (description.empty()) {
            EnableItem(IDOK, 0);
            SetFileNameText("");
            return;
        }
        std::string name = DeriveFileName(description, longNames != 0);
        if (!saveMode) {
            // A listed game is opened from its own file, which need not be the name its
            // description gives (the autosaves' files are fixed).
            bool listed = false;
            for (std::size_t i = 0; i < descriptions.size() && !listed; ++i)
                if (descriptions[i] == description) {
                    listed = true;
                    name = fileNames[i];
                }
            EnableItem(IDOK, listed ? 1 : 0);
        } else {
            name = MakeUnique(Directory(), name);
            EnableItem(IDOK, 1);
        }
        SetFileNameText(name);
        return;
    }
    case kFileName:
        // A file name typed by the player can be saved to or opened; Accept says what is wrong.
        if (notification == static_cast<std::int16_t>(EN_CHANGE) && !writingFileName && !GetItemText(kFileName).empty())
            EnableItem(IDOK, 1);
        return;
    case kList: {
        const std::int32_t s = GetListSelection(kList);
        if (s < 0 || s >= count) return;
        if (notification == LBN_SELCHANGE) {
            SetItemText(kDescription, descriptions[static_cast<std::size_t>(s)].c_str());
            SetFileNameText(fileNames[static_cast<std::size_t>(s)]);
            EnableItem(IDOK, 1);
            EnableItem(kDelete, 1);
        } else if (notification == LBN_DBLCLK) {
            if (Accept()) Close(1);
        }
        return;
    }
    case IDOK:
        if (Accept()) Close(1);
        return;
    case kDelete: {
        // Only a listed game is deleted, from the directory it was listed from. One that cannot
        // be is told, and stays listed; one already gone is gone as asked.
        const std::int32_t s = GetListSelection(kList);
        if (s >= 0 && s < count) {
            const std::string listed = platform::MapPath(paths[static_cast<std::size_t>(s)]);
            std::error_code failure;
            if (!std::filesystem::remove(listed, failure) && failure) {
                const std::string why = failure.message() + ".";
                std::fprintf(stderr, "varnhold: The saved game could not be deleted. %s: %s\n", listed.c_str(), why.c_str());
                Refuse({"The saved game could not be deleted.", fileNames[static_cast<std::size_t>(s)], why});
            }
        }
        SendDlgItemMessageA(handle_, kList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetItemText(kDescription, "");
        SendDlgItemMessageA(handle_, kList, LB_RESETCONTENT, 0, 0);
        FillList();
        return;
    }
    case kHelp: return;
    default: Dialog::Command(itemId, notification);
    }
}

bool LoadSaveDlg::Accept() {
    description = GetItemText(kDescription).substr(0, 256);
    fileName = GetItemText(kFileName).substr(0, 256);
    // Nothing to save under or open: the dialog stays.
    if (fileName.empty()) return false;
    // A name is a file of the saved-game directory, never a way into another directory.
    if (fileName.find_first_of("\\/:") != std::string::npos || fileName == "." || fileName == "..") {
        Refuse({"\"" + fileName + "\"", "is no file name: a name may", "not hold \\, / or :."});
        return false;
    }
    if (saveMode) {
        // Load Game lists only ".Vh" files: a save under another name would be lost to the player.
        fileName = WithExtension(fileName);
        path = Directory() + "\\" + fileName;
        if (Opens(path)) {
            InformationDlg question(("Overwrite " + fileName + "?").c_str(), 1);
            return question.Execute("YesNoDlg", kModal, 0, handle_) == 1;
        }
        return true;
    }
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        if (fileNames[i] == fileName) {
            path = paths[i];
            return true;
        }
    // A typed name: the user's directory first, then the data directory; with or without ".Vh".
    for (const std::string& name : {fileName, WithExtension(fileName)})
        for (const std::string& directory : {Directory(), DataDirectory()})
            if (Opens(directory + "\\" + name)) {
                path = directory + "\\" + name;
                return true;
            }
    Refuse({"There is no saved game named", "\"" + fileName + "\"", "among your saved games."});
    return false;
}

void LoadSaveDlg::Refuse(const std::vector<std::string>& lines) {
    // The game's own box, as every other of its messages: the player reads it there, and nothing
    // is written to the error output for a name he typed.
    InformationDlg box(lines.empty() ? "" : lines[0].c_str(), 0);
    for (std::size_t i = 1; i < lines.size(); ++i) box.AddLine(lines[i].c_str());
    box.Execute("MessageBox", kModal, 0, handle_);
}
