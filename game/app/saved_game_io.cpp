// Saving and opening games: the application writes the header, the map-window blocks and the
// running commentary's block, then every component appends its own block on "SaveGame"; opening
// reads the header and the commentary back, reloads the scenario and lets every component read
// its block on "LoadGame". The autosave is the same writer under a fixed file name per game mode.
#include "game/app/vh_app.h"

#include "comms/ui/information_dlg.h"
#include "game/app/dialogs/commentary_dlg.h"
#include "game/app/dialogs/scenario_tables.h"
#include "game/app/load_save_dlg.h"
#include "game/app/saved_game_check.h"
#include "game/app/saved_game_header.h"
#include "game/logic/referee/campaign_game.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "core/super_string.h"
#include "landscape/game/vh_physical_layer.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "platform/write_aside.h"

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kSource = "VHAPP";
// The status bar's first line, where the battle's own news ("Now starting battle...") shows.
constexpr std::int16_t kStatusPane = 1;

VhApp* Self(Component* receiver) {
    VhApp* self = nullptr;
    return BusReceiver(receiver, self, kSource, __LINE__) ? self : nullptr;
}

} // namespace

std::uint32_t VhApp::SavedGameHash() {
    return saved_game_header::VersionHash(LoadResourceString(saved_game_header::kVersionStringId));
}

std::string VhApp::SavedGameDirectory() {
    const std::string directory = platform::SavedGameDirectory();
    platform::MakeDirectories(directory);
    return directory;
}

void VhApp::ShowSavedGameFault(const char* what, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "varnhold: %s %s: %s\n", what, platform::MapPath(path).c_str(), reason.c_str());
    ShowFileFaultBox(what, path, reason);
}

void VhApp::ShowFileFaultBox(const char* what, const std::string& path, const std::string& reason) {
    // The box has room for three short lines: what failed, the file's name and why.
    const std::string shown = platform::MapPath(path);
    const std::size_t slash = shown.find_last_of('/');
    InformationDlg box(what, 0);
    box.AddLine(slash == std::string::npos ? shown.c_str() : shown.c_str() + slash + 1);
    box.AddLine(reason.c_str());
    box.Execute("MessageBox", Dialog::kModal, 0, MainWindowHandle);
}

bool VhApp::SaveGame() {
    SetStatusText(("Saving game \"" + saveName + "\"...").c_str(), kStatusPane);
    saved_game_header::Header header;
    header.hash = SavedGameHash();
    header.saveName = saveName;
    header.scenarioIndex = scenarioIndex;
    header.scenarioName = scenarioName;
    header.gameMode = gameMode;
    header.headerWord = logicalLayer ? logicalLayer->GetHeaderWord() : 0;
    std::vector<std::uint8_t> bytes = saved_game_header::Encode(header);
    // The two physical layers' map-window blocks: each window's place and view.
    for (int view = 0; view < 2; ++view) {
        SuperString windows(4096);
        if (VhPhysicalLayer* layer = GetPhysicalLayer(view)) layer->SaveMapWindows(windows);
        else windows << std::uint16_t{0};
        std::vector<std::uint8_t> block(static_cast<std::size_t>(windows.Length()));
        if (!block.empty()) windows.Read(block.data(), windows.Length());
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    // The running commentary's last lines; an empty one (or none) is a zero count.
    {
        SuperString kept(40000);
        if (commentary) commentary->Save(kept);
        else kept << std::int16_t{0};
        std::vector<std::uint8_t> block(static_cast<std::size_t>(kept.Length()));
        if (!block.empty()) kept.Read(block.data(), kept.Length());
        bytes.insert(bytes.end(), block.begin(), block.end());
    }

    // The whole save is written beside the old one and takes its place only once every block is
    // in it, read back whole and flushed: a save that fails half-way (a full disk, the program
    // killed) leaves the previous save as it was.
    std::string reason;
    platform::WriteAside file(savePath);
    if (file.Write(bytes.data(), bytes.size())) {
        const std::string aside = file.AsideName();
        Container<std::string> path(aside);
        // Each component appends its block; one that fails replies with the reason (a block
        // that failed before writing anything would not show in the read-back). Whether the
        // file holds a whole saved game is then judged by reading it back as a load would.
        std::unique_ptr<ContainerBase> failure(PostNamedAndWait("SaveGame", &path));
        bool whole = true;
        if (const std::string* why = PayloadValue<std::string>(failure.get())) {
            whole = false;
            reason = *why;
        }
        std::vector<std::uint8_t> check;
        saved_game_check::Layout layout;
        whole = whole && saved_game_check::ReadFile(aside, check, reason) &&
                saved_game_check::CheckFile(check, header.hash, layout, reason, BattleLoaded());
        if (whole) {
            VhPhysicalLayer* const layers[2] = {GetPhysicalLayer(0), GetPhysicalLayer(1)};
            whole = saved_game_check::CheckBattle(check, layout, logicalLayer, layers, reason);
        }
        if (!whole) file.Fail(reason);
        else if (!file.Commit()) reason = file.Error() + ".";
    } else {
        reason = file.Error() + ".";
    }
    if (!file.Ok()) {
        SetStatusText("", kStatusPane);
        // A save the player asked for is always answered; an autosave that fails every turn is
        // told once a run.
        if (autoSaving)
            platform::TellWriteFailure("The game could not be saved.", savePath, reason);
        else
            ShowSavedGameFault("The game could not be saved.", savePath, reason);
        return false;
    }
    SetStatusText(("Saved \"" + saveName + "\" successfully.").c_str(), kStatusPane);
    return true;
}

bool VhApp::OpenSavedGame(const std::string& path, const std::string& description) {
    // The whole file is checked before anything of it is taken: a damaged save is refused with
    // one box, and the player stays where he was.
    std::vector<std::uint8_t> bytes;
    saved_game_check::Layout layout;
    std::string error;
    if (!saved_game_check::ReadFile(path, bytes, error) ||
        !saved_game_check::CheckFile(bytes, SavedGameHash(), layout, error)) {
        ShowSavedGameFault("The saved game could not be opened.", path, error);
        PostNamedEvent("ShowMainDlg");
        return false;
    }
    const saved_game_header::Header& header = layout.header;
    RestoreCommentary(bytes, layout);
    savePath = path;
    saveName = description.empty() ? header.saveName : description;
    scenarioIndex = header.scenarioIndex;
    scenarioName = header.scenarioName;
    gameMode = header.gameMode;
    if (logicalLayer) logicalLayer->SetHeaderWord(header.headerWord);
    if (gameMode == 2) {
        Container<std::string> file(path);
        PostNamed("LoadNetworkGame", &file);
        return true;
    }
    if (gameMode == 1) {
        delete campaign;
        campaign = new CampaignGame();
        campaign->AttachToBus(this);
    }
    openingSavedGame = 1;
    LoadScenario();
    return true;
}

void VhApp::RestoreCommentary(const std::vector<std::uint8_t>& bytes, const saved_game_check::Layout& layout) {
    if (!commentary) return;
    // A save from before the block was kept restores nothing: a zero count clears what an
    // earlier opening left.
    SuperString block(40000);
    if (layout.commentary.start)
        block.Write(&bytes[layout.commentary.start], static_cast<std::int32_t>(layout.commentary.end - layout.commentary.start));
    else
        block << std::int16_t{0};
    std::string error;
    commentary->Load(block, error);
}

bool VhApp::BattleLoaded() const { return logicalLayer && logicalLayer->GetGameControl(); }

bool VhApp::CheckSavedGameAgainstBattle() {
    std::vector<std::uint8_t> bytes;
    saved_game_check::Layout layout;
    std::string error;
    VhPhysicalLayer* const layers[2] = {GetPhysicalLayer(0), GetPhysicalLayer(1)};
    if (saved_game_check::ReadFile(savePath, bytes, error) &&
        saved_game_check::CheckFile(bytes, SavedGameHash(), layout, error) &&
        saved_game_check::CheckBattle(bytes, layout, logicalLayer, layers, error))
        return true;
    ShowSavedGameFault("The saved game could not be opened.", savePath, error);
    // Nor do its commentary lines wait for the next battle's window.
    RestoreCommentary({}, saved_game_check::Layout());
    return false;
}

bool VhApp::AutoSave(const std::string& text) {
    if (!preferenceRecord.autoSave && gameMode != 2) return false;
    const char* file = saved_game_header::AutosaveFile(gameMode);
    if (!*file) return false;
    const std::string keptPath = savePath, keptName = saveName;
    savePath = SavedGameDirectory() + file;
    saveName = LoadResourceString(saved_game_header::AutosavePrefixId(gameMode));
    if (scenarioIndex != 10) {
        const std::uint32_t titleId = frontend::ScenarioTitleId(scenarioIndex);
        if (titleId) saveName += LoadResourceString(titleId) + "; ";
    }
    saveName += text;
    autoSaving = true;
    const bool saved = SaveGame();
    autoSaving = false;
    savePath = keptPath;
    saveName = keptName;
    return saved;
}

void VhApp::SaveGameAs() {
    LoadSaveDlg dialog(MainWindowHandle, 1, 1);
    if (dialog.Execute("LoadSaveDlg", Dialog::kModal, 0, MainWindowHandle) <= 0) return;
    savePath = dialog.GetPath();
    saveName = dialog.GetDescription();
    if (SaveGame()) TellSaved();
    PostNamedEvent("UpdateMainCaption");
}

void VhApp::TellSaved() {
    // The status line is taken by the next hex the pointer passes over; the running commentary
    // keeps the news where the player reads what happened.
    Container<std::string> line("Saved \"" + saveName + "\" successfully.");
    delete SendNamed("AddCommentaryLocal", &line);
}

void VhApp::OpenGame() {
    LoadSaveDlg dialog(MainWindowHandle, 0, 1);
    if (dialog.Execute("LoadSaveDlg", Dialog::kModal, 0, MainWindowHandle) <= 0) {
        PostNamedEvent("ShowMainDlg");
        return;
    }
    OpenSavedGame(dialog.GetPath(), dialog.GetDescription());
}

ContainerBase* VhApp::OnGameSaveMenu(Component* receiver, BusMessage, ContainerBase*) {
    if (VhApp* self = Self(receiver)) {
        if (self->savePath.empty())
            self->SaveGameAs();
        else if (self->SaveGame())
            self->TellSaved();
    }
    return nullptr;
}

ContainerBase* VhApp::OnGameSaveAsMenu(Component* receiver, BusMessage, ContainerBase*) {
    if (VhApp* self = Self(receiver)) self->SaveGameAs();
    return nullptr;
}

ContainerBase* VhApp::OnOpenGame(Component* receiver, BusMessage, ContainerBase*) {
    if (VhApp* self = Self(receiver)) self->OpenGame();
    return nullptr;
}

ContainerBase* VhApp::OnAutoSaveGame(Component* receiver, BusMessage, ContainerBase* payload) {
    VhApp* self = nullptr;
    std::string* text = nullptr;
    if (BusArgs(receiver, payload, self, text, kSource, __LINE__)) self->AutoSave(*text);
    return nullptr;
}

bool VhApp::OpenSavedMapWindows() {
    saved_game_header::Header header;
    std::size_t used = 0;
    std::string error;
    if (savePath.empty() || !saved_game_header::ReadFile(savePath, SavedGameHash(), header, used, error)) return false;
    OFSTRUCT info;
    const HFILE file = OpenFile(savePath.c_str(), &info, OF_READ);
    if (file == HFILE_ERROR) return false;
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const UINT got = _lread(file, chunk, sizeof chunk);
        if (got == static_cast<UINT>(HFILE_ERROR) || got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    _lclose(file);
    if (used > bytes.size()) return false;
    SuperString in(static_cast<std::int32_t>(bytes.size() - used) + 1);
    if (bytes.size() > used) in.Write(&bytes[used], static_cast<std::int32_t>(bytes.size() - used));
    bool any = false;
    for (int view = 0; view < 2; ++view) {
        VhPhysicalLayer* layer = GetPhysicalLayer(view);
        if (!layer) return any;
        const int before = layer->Viewports().Count();
        if (!layer->OpenMapWindows(in)) return any || layer->Viewports().Count() > before;
        any = any || layer->Viewports().Count() > before;
    }
    return any;
}
