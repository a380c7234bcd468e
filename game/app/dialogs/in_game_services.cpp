/*
 * Runs the in-game dialogs on behalf of the referee, the leaders and the logical layer's bus, and
 * turns how each one ended into a plain answer. Questions that are not about these dialogs are
 * passed to another service object when one was given. Modal dialogs live on the stack, join a bus
 * if there is one, run, and are read before they go out of scope. The two modeless notices are
 * opened by bus events and allocated on the heap, since they outlast the handler that opens them.
 */
#include "game/app/dialogs/in_game_services.h"

#include "game/units/combat.h"

#include "game/app/dialogs/combat_results_dlg.h"
#include "game/app/dialogs/details_dlgs.h"
#include "game/app/dialogs/dialog_support.h"
#include "game/app/dialogs/elite_initiative_dlg.h"
#include "game/app/dialogs/end_of_game_dlg.h"
#include "game/app/dialogs/end_turn_dlg.h"
#include "game/app/dialogs/leader_dialogs.h"
#include "game/app/dialogs/view_unit_dlg.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/units/combat.h"
#include "game/units/leader.h"
#include "game/units/resource_text.h"
#include "platform/dialog.h"
#include "ui/windows/win_app.h"

namespace {
// Execute answers -1 for a dialog it could not show and for one closed while it was being made
// (by "CloseGame"). The latter answers what it was closed with; a missing template (already
// reported in a box) is answered as the player who goes on, so that the battle never waits for
// a dialog that cannot be shown.
int Answer(const Dialog& dialog, const char* templateName, int result) {
    // The dialog comes by reference and the caller's Execute has finished before this body starts,
    // so GetResult sees the value the dialog was closed with.
    if (result >= 0) return result;
    return FindResourceA(InstanceHandle, templateName, RT_DIALOG) ? dialog.GetResult() : 1;
}
} // namespace

// ---- what the application answers itself ----

std::string InGameServices::GetMainTitle() { return rest ? rest->GetMainTitle() : GameAppServices::GetMainTitle(); }
void InGameServices::SetMainTitle(const std::string& caption) {
    if (rest) rest->SetMainTitle(caption);
    else GameAppServices::SetMainTitle(caption);
}
std::string InGameServices::GetSaveName() { return rest ? rest->GetSaveName() : GameAppServices::GetSaveName(); }
int InGameServices::GetGameMode() { return rest ? rest->GetGameMode() : GameAppServices::GetGameMode(); }
bool InGameServices::GetUnitArtName(std::int32_t artIndex, std::string& name) {
    return rest ? rest->GetUnitArtName(artIndex, name) : GameAppServices::GetUnitArtName(artIndex, name);
}
int InGameServices::RunEnumDialog(const std::string& caption, const std::vector<std::string>& lines) {
    return rest ? rest->RunEnumDialog(caption, lines) : GameAppServices::RunEnumDialog(caption, lines);
}
int InGameServices::RunObjectivesDialog() { return rest ? rest->RunObjectivesDialog() : GameAppServices::RunObjectivesDialog(); }
bool InGameServices::RunLeaderControlDialog(std::uint16_t& nation0, std::uint16_t& nation1) {
    return rest ? rest->RunLeaderControlDialog(nation0, nation1) : GameAppServices::RunLeaderControlDialog(nation0, nation1);
}
// The two int arguments are handed on by position. FrontDialogServices takes the first as whether
// this copy decides and the second as whether turn limits are offered, and tests both only against
// zero.
bool InGameServices::RunGameOptionsDialog(bool nation0Computer, int deploymentChoice, int turnLimitChoice, GameOptions& out) {
    return rest ? rest->RunGameOptionsDialog(nation0Computer, deploymentChoice, turnLimitChoice, out)
                : GameAppServices::RunGameOptionsDialog(nation0Computer, deploymentChoice, turnLimitChoice, out);
}
bool InGameServices::RunCampaignMapDialog(std::int32_t battle, const List<short>& choices, std::int32_t& choice) {
    return rest ? rest->RunCampaignMapDialog(battle, choices, choice) : GameAppServices::RunCampaignMapDialog(battle, choices, choice);
}
void InGameServices::RunCampaignResultsDialog(std::int32_t nation, int won, std::int16_t tally0, std::int16_t tally1) {
    // Unlike its neighbours this has no fallback to the base class: without another service the
    // campaign results are skipped.
    if (rest) rest->RunCampaignResultsDialog(nation, won, tally0, tally1);
}

// ---- the in-game dialogs ----

int InGameServices::PressedArmySide(EndTurnDlg* dialog) { return dialog ? dialog->GetDetailsSide() : 0; }

int InGameServices::RunEndTurnDialog(const EndOfGameResults& results, int mode) {
    EndTurnDlg dialog(&results);
    if (layer) dialog.AttachToBus(layer);
    return Answer(dialog, "GameOverviewDlg", dialog.Execute("GameOverviewDlg", mode));
}

// The overview stays open under it; its pressed button chose the side.
void InGameServices::RunArmyDetails(EndTurnDlg* dialog, List<Combat*>& units, List<Leader*>& leaders) {
    // The side and the results are both read from the open overview, so without it, or without its
    // results, there is nothing to list.
    if (!dialog || !dialog->GetResults()) return;
    ArmyDetailsDlg details(dialog->GetDetailsSide(), *dialog->GetResults(), units, leaders);
    if (layer) details.AttachToBus(layer);
    details.Execute("ArmyDetailsDlg", Dialog::kModal);
}

int InGameServices::RunEndOfGameDialog(std::int32_t side, int won, bool& viewField) {
    EndOfGameDlg dialog(side, static_cast<std::int16_t>(won));
    if (layer) dialog.AttachToBus(layer);
    const int r = Answer(dialog, "EndOfGameDlg", dialog.Execute("EndOfGameDlg", Dialog::kApplicationModal));
    // View Field counts only when the dialog ended with a positive result. Its button sets the
    // flag and closes with 1, giving true; a "CloseGame" ends with 0 and gives false even if the
    // flag is set; a missing template answers 1 with the flag still 0, so false again.
    viewField = r > 0 && dialog.ViewFieldChosen() != 0;
    return r;
}

int InGameServices::RunViewBattleFieldDialog(int promptId) {
    ViewBattleFieldDlg dialog(ResourceText(static_cast<std::uint32_t>(promptId)));
    if (layer) dialog.AttachToBus(layer);
    return Answer(dialog, "ViewBattleFieldDlg", dialog.Execute("ViewBattleFieldDlg", Dialog::kApplicationModal, 0, nullptr, 1));
}

std::string InGameServices::RunEliteInitiativeDialog(const std::vector<std::string>& names) {
    // The leaders of the side, by the names the layer lists them under.
    List<Leader*> leaders;
    // Names the layer does not know are dropped. Without a layer the list stays empty and the
    // function returns below, which is why the later AttachToBus needs no null check of its own.
    if (layer)
        for (const std::string& name : names)
            if (Leader* l = layer->FindLeaderByName(name)) leaders.AddTail(l);
    // An empty choice would have nothing to show or answer.
    if (leaders.IsEmpty()) return std::string();
    EliteInitiativeDlg dialog(&leaders);
    dialog.AttachToBus(layer);
    // If the dialog could not run, the first leader found takes the impulse, so the referee still
    // gets a usable name.
    if (dialog.Execute("EliteInitDlg", Dialog::kModal) < 0) return leaders.Head()->value->GetName();
    return dialog.GetSelectedName();
}

int InGameUnitDialogs::ConfirmGroupCommand(const std::string& title, Component& owner) {
    GroupCommandDlg dialog(title);
    if (owner.GetBus()) dialog.AttachToBus(owner.GetBus());
    return Answer(dialog, "GroupCommandConfirm", dialog.Execute("GroupCommandConfirm", Dialog::kModal));
}

void InGameUnitDialogs::ShowUnitDetails(Combat& unit) {
    ViewUnitDlg dialog(&unit);
    if (unit.GetBus()) dialog.AttachToBus(unit.GetBus());
    dialog.Execute("ViewUnit", Dialog::kModal);
}

int InGameUnitDialogs::AskEliteInitiative(const std::string& leaderName, Component& owner) {
    VhEliteInitiativeDlg dialog(leaderName);
    if (owner.GetBus()) dialog.AttachToBus(owner.GetBus());
    // Answer is not used here: a dialog that fails to run counts as no, where Answer would turn a
    // missing template into 1, a yes.
    return dialog.Execute("VhEliteInitDlg", Dialog::kModal) == 1 ? 1 : 0;
}

InGameDialogs::InGameDialogs(VhLogicalLayer* l) : Component("In-game Dialogs"), layer(l) {
    // If the setting cannot be read, the member keeps its initial true and the notice is shown; a
    // stored 0 turns it off.
    std::uint32_t stored = 1;
    if (ingame::ReadSetting("Preferences", "Finish Leader", stored)) showFinishLeader = stored != 0;
}

void InGameDialogs::Connect() {
    RegisterNamedHandler("OverallCombatResults", OnOverallCombatResults);
    RegisterNamedHandler("LeaderAlmostDone", OnLeaderAlmostDone);
    RegisterNamedHandler("ShowFinishLeader", OnShowFinishLeader);
}

ContainerBase* InGameDialogs::OnOverallCombatResults(Component* c, BusMessage, ContainerBase*) {
    auto* self = dynamic_cast<InGameDialogs*>(c);
    if (!self || !self->layer || !self->GetBus()) return nullptr;
    // The dialog gets a pointer to the layer's own combat results, so they have to stay in place
    // while it stands. Once it runs it deletes itself, and this handler must not touch it again.
    auto* dialog = new OverallCombatResultsDlg(&self->layer->GetCombatResults());
    dialog->AttachToBus(self->GetBus());
    if (dialog->Execute("OverallCombatResults", Dialog::kModeless, 1) < 0) {
        // It never ran, so it will neither delete itself nor let the game go on.
        delete dialog;
        self->PostNamedEvent("DoneViewingCombatResults");
    }
    return nullptr;
}

ContainerBase* InGameDialogs::OnLeaderAlmostDone(Component* c, BusMessage, ContainerBase*) {
    auto* self = dynamic_cast<InGameDialogs*>(c);
    // The leader may announce it more than once in an activation: one notice is enough.
    if (!self || !self->showFinishLeader || !self->GetBus() || LeaderAlmostDoneDlg::Standing() > 0) return nullptr;
    auto* dialog = new LeaderAlmostDoneDlg();
    dialog->AttachToBus(self->GetBus());
    // As with the combat results, only a notice that never ran is deleted here; one that runs
    // looks after itself.
    if (dialog->Execute("LeaderAlmostFinished", Dialog::kModeless, 1) < 0) delete dialog;
    return nullptr;
}

ContainerBase* InGameDialogs::OnShowFinishLeader(Component* c, BusMessage, ContainerBase* payload) {
    auto* self = dynamic_cast<InGameDialogs*>(c);
    // An event without a short as payload leaves the choice as it was. The new value holds for
    // this object only and is not written back to the preferences.
    if (const short* show = PayloadValue<short>(payload); self && show) self->showFinishLeader = *show != 0;
    return nullptr;
}
