#pragma once
// LoadSaveDlg ("LoadSaveDlg"): the program's own chooser of saved games. Lists the ".Vh" files of
// the user's saved-game directory, then those of the data directory, whose version hash is this
// program's, with their descriptions and kinds; the description typed gives the file name. Saves
// always go to the user's directory. Save mode proposes a name no file has yet, gives a typed file
// name the ".Vh" the list needs, and asks before an existing file is overwritten; load mode takes
// a listed description, or a file name typed in the file name field (a box says when no such file
// is there).
//
// Invariant: the descriptions, file names and paths hold one entry per listed game, in the list
// box's order; count is their size.
#include "ui/windows/dialog.h"

#include <cstdint>
#include <string>
#include <vector>

class LoadSaveDlg : public Dialog {
public:
    enum : std::int16_t { kDescription = 10, kList = 11, kFileName = 12, kDelete = 13, kHelp = 9 };

    LoadSaveDlg(HWND parent, std::uint16_t saveMode, std::uint16_t listAll);

    const std::string& GetDescription() const { return description; }
    const std::string& GetFileName() const { return fileName; }
    // After OK: the whole path of the file to save to or to open.
    const std::string& GetPath() const { return path; }
    // Save mode only: what the edits show when the dialog opens.
    void SetDescription(const std::string& text) { if (saveMode) description = text; }
    void SetFileName(const std::string& text) { if (saveMode) fileName = text; }

    void OnInit() override;
    void Command(std::int16_t itemId, std::int16_t notification) override;

    const std::vector<std::string>& GetDescriptions() const { return descriptions; }
    const std::vector<std::string>& GetFileNames() const { return fileNames; }
    std::int16_t GetCount() const { return count; }

    // The file name a description gives: every blank and character a file name cannot hold
    // becomes "_", cut to 8 characters without long names, then ".Vh".
    static std::string DeriveFileName(const std::string& description, bool longNames);
    // The name with ".Vh" added unless it already ends so (in any letter case).
    static std::string WithExtension(const std::string& name);
    // While directory + "\" + name opens, the character before ".Vh" becomes 0, 1, ... 9.
    static std::string MakeUnique(const std::string& directory, std::string name);
    // "Win31FileSystem" under the machine's file-system key: long names unless it is set non-zero.
    static bool LongNamesAllowed();

private:
    void FillList();
    bool Accept();
    // A box of the game's own ("MessageBox") with the lines, over this dialog.
    void Refuse(const std::vector<std::string>& lines);
    // The user's saved-game directory; the data directory, whose saves are listed too.
    std::string Directory() const;
    std::string DataDirectory() const;
    void ShowWholeLines();
    void ListDirectory(const std::string& directory);
    void SetFileNameText(const std::string& text);

    HWND parentWindow = nullptr;
    std::uint16_t saveMode = 0;
    std::uint16_t listAll = 1;
    std::string description;
    std::string fileName;
    std::string path;
    // Set while the dialog itself writes the file name, which is no name typed.
    bool writingFileName = false;
    std::uint16_t longNames = 1;
    std::vector<std::string> descriptions;
    std::vector<std::string> fileNames;
    std::vector<std::string> paths;
    std::int16_t count = 0;
};
