#pragma once
// ArmyRoutDlg ("ArmyRoutDlg", "Game Options"): difficulty, fog of war and turn limits before a
// battle. In a network game one copy chooses and the peer's copy watches: the chooser posts each
// change as "DialogEvent", which the network relay forwards, and the watching copy (its controls
// disabled) applies it and closes with the chooser's OK. On one machine the posts reach no
// dialog and change nothing. On a joining machine the watching copy takes the host's choices from
// the machine's backlog (dialog_event_backlog.h), which keeps those that came before it opened.
// In a network game either copy ends with 1 only by the chooser's OK; Escape or the close box end
// it with 0 (the player leaves the game), as does "CloseGame" (the game closed under it), and the
// caller takes nothing of it then. On one machine (`TakeShownOnEveryWayOut`) the dialog, which has
// no Cancel, ends as OK however the person ends it, with the options it shows; only the game
// closed under it ends it with 0.
#include "game/app/dialogs/dialog_event_backlog.h"
#include "ui/windows/dialog.h"

#include <cstdint>

struct DialogEvent;

class ArmyRoutDlg : public Dialog, public HostMirror {
public:
    enum : std::int16_t {
        kHelp = 9, kNovice = 10, kDifficult = 14, kTurnLimits = 15, kFogOfWar = 16, kDeployments = 101,
        kDeploymentsNote = 102
    };

    // The title's centre and row.
    static constexpr int kTitleCentreX = 157, kTitleY = 20;

    ArmyRoutDlg(std::int32_t side, std::int16_t chooser, std::int16_t showDeployments, std::int16_t turnLimitsAvailable);
    ~ArmyRoutDlg() override;

    void HookUp() override;
    void OnInit() override;
    void Refresh() override;
    void Command(std::int16_t itemId, std::int16_t notification) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Close(std::int16_t result) override;
    void OnDialogEvent(const DialogEvent& event);
    void FollowHost(BusMessage event, ContainerBase* payload) override;
    // Escape, the close box and Alt+F4 end the dialog as its OK does (a battle on one machine).
    void TakeShownOnEveryWayOut() { wayOutTakesShown = true; }

    float GetDifficultyFactor(std::int32_t which) const { return which == 0 || which == 1 ? factors[which] : 1.0f; }
    std::int16_t GetDefaultDeployments() const { return defaultDeployments; }
    std::int16_t GetTurnLimits() const { return turnLimits; }
    std::int16_t GetFogOfWar() const { return fogOfWar; }
    // The title drawn over the radios: the own side's name and "Difficulty Level".
    std::string TitleText() const;

private:
    void SetFactors(std::int16_t value);
    void PostChoice(std::int16_t controlId, std::int16_t kind, std::int16_t value);
    void SetCheck(std::int16_t itemId, std::int16_t state);

    std::int32_t side;
    std::int32_t otherSide;
    std::int16_t chooser;
    std::int16_t showDeployments;
    float factors[2] = {1.0f, 1.0f};
    std::int16_t defaultDeployments = 1;
    std::int16_t turnLimits;
    std::int16_t turnLimitsAvailable;
    std::int16_t fogOfWar = 1;
    bool followsBacklog_ = false;
    bool wayOutTakesShown = false;
};
