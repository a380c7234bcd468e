#include "game/app/dialogs/army_rout_dlg.h"

#include "core/application.h"
#include "core/assertion.h"
#include "core/container.h"
#include "core/message_registry.h"
#include "game/app/dialogs/dialog_event.h"
#include "game/app/dialogs/scenario_tables.h"
#include "platform/msgbox.h"
#include "ui/dialog_controls.h"
#include "ui/font.h"

namespace {

// Own side's factor and the other side's, by the radio's value.
const float kOwnFactor[5] = {0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
const float kOtherFactor[5] = {1.2f, 1.1f, 1.0f, 0.9f, 0.8f};

ContainerBase* OnDialogEventEntry(Component* c, BusMessage, ContainerBase* p) {
    auto* self = dynamic_cast<ArmyRoutDlg*>(c);
    const DialogEvent* event = PayloadValue<DialogEvent>(p);
    if (!self || !event) {
        AssertFail(kBadBusData, "ROUTDLG", 165);
        return nullptr;
    }
    self->OnDialogEvent(*event);
    return nullptr;
}

// The game is being closed under the dialog (in a network game, a player left its set-up): the
// dialog ends as cancelled, with nothing taken.
ContainerBase* OnCloseGameEntry(Component* c, BusMessage, ContainerBase*) {
    auto* self = dynamic_cast<ArmyRoutDlg*>(c);
    if (self && self->IsRunning()) self->Close(0);
    return nullptr;
}

} // namespace

ArmyRoutDlg::ArmyRoutDlg(std::int32_t side_, std::int16_t chooser_, std::int16_t showDeployments_,
                         std::int16_t turnLimitsAvailable_)
    : Window(Point(0, 0), Dim(0, 0), "", "ArmyRoutDlg"), Dialog("Dialog Bitmaps", "Intro", "Background"), side(side_),
      otherSide(side_ == 0 ? 1 : 0), chooser(chooser_), showDeployments(showDeployments_),
      turnLimits(turnLimitsAvailable_ ? 1 : 0), turnLimitsAvailable(turnLimitsAvailable_) {}

ArmyRoutDlg::~ArmyRoutDlg() {
    // Closed here, while the backlog that may be handing to it is still to be found.
    if (running_) Close(0);
}

void ArmyRoutDlg::HookUp() {
    Dialog::HookUp();
    RegisterNamedHandler("CloseGame", &OnCloseGameEntry);
    if (chooser) return;
    // On a joining machine of a network game the host's choices come through the backlog, however
    // early they came; elsewhere they are heard here.
    followsBacklog_ = DialogEventBacklog::Of(*this) != nullptr;
    if (!followsBacklog_) RegisterNamedHandler("DialogEvent", &OnDialogEventEntry);
}

void ArmyRoutDlg::FollowHost(BusMessage event, ContainerBase* payload) {
    if (event.Number() == RegisterMessage("DialogEvent")) OnDialogEventEntry(this, event, payload);
}

LRESULT ArmyRoutDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kFollowMessage) {
        if (running_ && followsBacklog_) FollowBacklog(*this);
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void ArmyRoutDlg::Close(std::int16_t result) {
    if (running_ && followsBacklog_) LeaveBacklog(*this);
    Dialog::Close(result);
}

void ArmyRoutDlg::OnInit() {
    Center();
    SetItemValue(kNovice, 2);
    SetCheck(kDeployments, defaultDeployments);
    SetCheck(kTurnLimits, turnLimits);
    SetCheck(kFogOfWar, fogOfWar);
    for (std::int16_t item : {10, 11, 12, 13, 14, 101, 15, 16, 1}) EnableItem(item, chooser ? 1 : 0);
    if (!showDeployments) ShowWindow(GetDlgItem(handle_, kDeployments), SW_HIDE);
    if (!turnLimitsAvailable) ShowWindow(GetDlgItem(handle_, kTurnLimits), SW_HIDE);
    if (showDeployments) SetItemText(kDeploymentsNote, frontend::ResourceString(134).c_str());
    EnableItem(kTurnLimits, 0);
    // Followed once the window runs: what the backlog hands over may end it.
    if (followsBacklog_) PostMessage(handle_, kFollowMessage, 0, 0);
}

std::string ArmyRoutDlg::TitleText() const {
    return frontend::ResourceString(side == 0 ? 38 : 39) + " " + frontend::ResourceString(270);
}

void ArmyRoutDlg::Refresh() {
    Dialog::Refresh();
    // Our window layer has no system fonts: the title is drawn with the dialogs' own font. The
    // system's text is written from its top; this pen is on the baseline, so the title is put one
    // ascent (the font's height above the baseline) below its row.
    DialogFont* font = SharedDialogFont();
    if (!font) return;
    const std::string text = TitleText();
    const Box r = font->GetTextRect(text.c_str());
    const int x = kTitleCentreX - r.width / 2;
    font->DrawText(*this, Point(static_cast<std::int16_t>(x - r.x), static_cast<std::int16_t>(kTitleY - r.y + font->GetHeight())),
                   text.c_str(), static_cast<std::int16_t>(text.size()));
}

void ArmyRoutDlg::SetCheck(std::int16_t itemId, std::int16_t state) {
    if (auto* box = dynamic_cast<DialogButton*>(GetItemControl(itemId))) box->SetState(state ? 1 : 0);
}

void ArmyRoutDlg::SetFactors(std::int16_t value) {
    if (value < 0 || value > 4) return;
    factors[side] = kOwnFactor[value];
    factors[otherSide] = kOtherFactor[value];
}

void ArmyRoutDlg::PostChoice(std::int16_t controlId, std::int16_t kind, std::int16_t value) {
    if (!chooser) return;
    Container<DialogEvent> payload(DialogEvent(controlId, kind, value));
    PostNamed("DialogEvent", &payload);
}

void ArmyRoutDlg::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == IDCANCEL && wayOutTakesShown && chooser) itemId = IDOK;
    switch (itemId) {
    case kTurnLimits:
        turnLimits = turnLimits ? 0 : 1;
        PostChoice(kTurnLimits, DialogEvent::kCheckBox, turnLimits);
        break;
    case kFogOfWar:
        fogOfWar = fogOfWar ? 0 : 1;
        PostChoice(kFogOfWar, DialogEvent::kCheckBox, fogOfWar);
        break;
    case kDeployments:
        defaultDeployments = defaultDeployments ? 0 : 1;
        PostChoice(kDeployments, DialogEvent::kCheckBox, defaultDeployments);
        break;
    case 10: case 11: case 12: case 13: case 14: {
        const std::int16_t v = GetItemValue(kNovice);
        SetFactors(v);
        PostChoice(kNovice, DialogEvent::kRadioGroup, v);
        break;
    }
    case IDOK:
        if (chooser) {
            Application* app = GetApplication();
            if (app) app->BeginWait();
            ShowWindow(handle_, SW_HIDE);
            Container<DialogEvent> payload(DialogEvent(IDOK, DialogEvent::kPushButton, 1));
            delete PostNamedAndWait("DialogEvent", &payload);
            if (app) app->EndWait();
        }
        break;
    case kHelp: {
        // The help file is named but never shown.
        const std::string help = frontend::Directory(0) + "\\rally.hlp";
        (void)help;
        break;
    }
    default: break;
    }
    Dialog::Command(itemId, notification);
}

void ArmyRoutDlg::OnDialogEvent(const DialogEvent& event) {
    if (!running_) return;
    switch (event.kind) {
    case DialogEvent::kCheckBox: {
        std::int16_t* flag = event.controlId == kTurnLimits   ? &turnLimits
                             : event.controlId == kFogOfWar   ? &fogOfWar
                             : event.controlId == kDeployments ? &defaultDeployments
                                                               : nullptr;
        if (!flag) return;
        *flag = event.value;
        SetCheck(event.controlId, event.value);
        break;
    }
    case DialogEvent::kRadioGroup:
        if (event.controlId != kNovice || event.value < 0 || event.value > 4) return;
        EnableItem(event.controlId, 1);
        SetItemValue(event.controlId, event.value);
        EnableItem(event.controlId, 0);
        Command(static_cast<std::int16_t>(event.controlId + event.value), 0);
        break;
    case DialogEvent::kPushButton:
        if (event.controlId == IDOK) Close(event.value);
        break;
    default: break;
    }
}
