#include "game/ai/player/vh_ai.h"

#include "core/application.h"
#include "core/battle_progress.h"
#include "core/container.h"
#include "core/events.h"
#include "game/ai/builtin_table.h"
#include "game/ai/player/builtins.h"
#include "game/ai/run_report.h"
#include "game/logic/game_records.h"
#include "game/units/combat.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "platform/path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kSource = "VHAI";

// A test aid, never a player's: with VARNHOLD_TEST_COMPUTER_NEVER_FINISHES set, a computer player
// never ends a leader's activation, so that the check that a battle goes on meets a battle that
// really stands still (docs/app.md).
bool NeverFinishes() {
    static const bool set = [] {
        const char* v = std::getenv("VARNHOLD_TEST_COMPUTER_NEVER_FINISHES");
        return v && *v;
    }();
    return set;
}

ContainerBase* InitEntry(Component* c, BusMessage, ContainerBase* p) {
    VhAI* self;
    Group** group;
    if (!BusArgs(c, p, self, group, kSource, __LINE__)) return nullptr;
    self->InitAILeader(*group);
    self->TellWait("InitAILeader");
    return nullptr;
}

ContainerBase* GiveEntry(Component* c, BusMessage, ContainerBase*) {
    VhAI* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    self->GiveAIOrder();
    self->TellWait("GiveAIOrder");
    return nullptr;
}

ContainerBase* FinishedEntry(Component* c, BusMessage, ContainerBase*) {
    VhAI* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    self->FinishedGivingAIOrders();
    self->TellWait("FinishedGivingAIOrders");
    return nullptr;
}

ContainerBase* GroupMoveDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    VhAI* self;
    short* value;
    if (!BusArgs(c, p, self, value, kSource, __LINE__)) return nullptr;
    self->GroupMoveDone();
    self->TellWait("AIGroupMoveDone " + std::to_string(*value));
    return nullptr;
}

ContainerBase* MovementDoneEntry(Component* c, BusMessage, ContainerBase* p) {
    VhAI* self;
    MoveReturnStruct* result;
    if (!BusArgs(c, p, self, result, kSource, __LINE__)) return nullptr;
    self->UnitOrderDone(result->unit);
    self->TellWait("MovementDone " + std::to_string(result->unit));
    return nullptr;
}

ContainerBase* MissileReturnEntry(Component* c, BusMessage, ContainerBase* p) {
    VhAI* self;
    MissileDebrisStruct* debris;
    if (!BusArgs(c, p, self, debris, kSource, __LINE__)) return nullptr;
    self->UnitOrderDone(debris->wordB);
    self->TellWait("ReturnFromMissileFire " + std::to_string(debris->wordB));
    return nullptr;
}

ContainerBase* MovementEntry(Component* c, BusMessage, ContainerBase*) {
    VhAI* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    self->OnMovement(true);
    self->TellWait("Movement");
    return nullptr;
}

ContainerBase* NoMovementEntry(Component* c, BusMessage, ContainerBase*) {
    VhAI* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    self->OnMovement(false);
    self->TellWait("NoMovement");
    return nullptr;
}

}  // namespace

ContainerBase* VhAIEndOWSegmentEntry(Component* c, BusMessage, ContainerBase*) {
    VhAI* self;
    if (!BusReceiver(c, self, kSource, __LINE__)) return nullptr;
    self->EndOWSegment();
    self->TellWait("EndOWSegment");
    return nullptr;
}

VhAI::VhAI(VhLogicalLandscape* landscape)
    : Component("VhAI"), code_(std::make_unique<Code>()), landscape_(landscape) {
    compiler_ = std::make_unique<Compiler>(*code_);
    interpreter_ = std::make_unique<Interpreter>(*code_, this);
    const std::span<const BuiltInFunction> functions = vhai::BuiltInFunctions();
    RegisterScriptNames(*compiler_, functions);
    for (BuiltInFunction f : functions) interpreter_->AddBuiltIn(f);
    interpreter_->SetStopCheck([this] { return BattleClosed(); });
}

VhAI::~VhAI() {
    StopFinishingTicks();
    progress::Waits(WaitName(), "");
}

void VhAI::DetachFromBus() {
    // Taken off the bus, as a closed battle takes its players, it counts no further: its timer
    // would finish an activation nobody waits for, and hold a timer slot until the top level
    // deletes it.
    StopFinishingTicks();
    Component::DetachFromBus();
}

void VhAI::StopFinishingTicks() {
    if (finishingTicks_ > 0) RemoveTimer(FinishedEntry);
    finishingTicks_ = 0;
}

void VhAI::Connect() {
    battle_.emplace(this);
    RegisterNamedHandler("InitAILeader", InitEntry);
    RegisterNamedHandler("GiveAIOrder", GiveEntry);
    RegisterNamedHandler("FinishedGivingAIOrders", FinishedEntry);
    RegisterNamedHandler("AIGroupMoveDone", GroupMoveDoneEntry);
    BlockRelayedNamedEvent("FinishedGivingAIOrders", 2);
}

int VhAI::CompileScript(const std::string& path) {
    // A script's imports (the shared tactics, the battle's constants) lie beside it in the game's
    // script directory, wherever the program was started from.
    const std::size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) compiler_->SetImportDirectory(path.substr(0, cut));
    const int compiled = compiler_->CompileFile(path.c_str());
    // The player's box only says the script is damaged; whoever mends it needs the place.
    if (!compiled) {
        const std::string file = compiler_->ErrorFile().empty() ? path : compiler_->ErrorFile();
        std::fprintf(stderr, "script: %s:%d: %s\n", platform::MapPath(file).c_str(), compiler_->ErrorLine(),
                     compiler_->ErrorText().c_str());
    }
    interpreter_->RunProgram();
    return compiled;
}

bool VhAI::Report(int block, int result) {
    if (result > 0) return true;
    // A run its battle's close stopped found nothing wrong with the script.
    if (BattleClosed()) return false;
    bool& seen = reported_[block][result < 0 ? 0 : 1];
    if (seen) return false;
    seen = true;
    ++reportsShown_;
    return ReportBlockRun(static_cast<ScriptBlock>(block), result);
}

bool VhAI::RunConditions() {
    return Report(static_cast<int>(ScriptBlock::Conditions), interpreter_->RunConditions());
}

bool VhAI::RunOrders() {
    RunConditions();
    if (BattleClosed()) return false;
    std::string name = group_ ? group_->GetName() : std::string();
    int result = interpreter_->RunOrders(name);
    if (result < 0) {
        // Script names cannot hold spaces; scripts write a group's spaces as underscores.
        std::replace(name.begin(), name.end(), ' ', '_');
        result = interpreter_->RunOrders(name);
    }
    return Report(static_cast<int>(ScriptBlock::Orders), result);
}

bool VhAI::RunExceptions() {
    return Report(static_cast<int>(ScriptBlock::Exceptions), interpreter_->RunExceptions());
}

bool VhAI::RunGroupExceptions(const std::string& name) {
    return Report(static_cast<int>(ScriptBlock::Exceptions), interpreter_->RunGroupExceptions(name));
}

VhUnit* VhAI::FindUnit(std::int32_t number) const {
    if (number == -1) number = groupUnit_;
    if (number < 0 || number > 0xFFFF) return nullptr;
    if (units_)
        for (Item<Combat*>* i = units_->Head(); i; i = i->next)
            if (i->value && i->value->GetUnitNum() == number) return i->value;
    if (leaders_)
        for (Item<Leader*>* i = leaders_->Head(); i; i = i->next)
            if (i->value && i->value->GetUnitNum() == number) return i->value;
    return nullptr;
}

Group* VhAI::FindGroup(std::int32_t number) const {
    if (!groups_) return nullptr;
    for (Item<Group*>* i = groups_->Head(); i; i = i->next)
        if (i->value && i->value->GetNumber() == number) return i->value;
    return nullptr;
}

// ---- script lists ----

std::int32_t VhAI::NewList() {
    // Every slot below firstFree_ is taken: a run of new lists does not walk them all again.
    for (std::size_t i = firstFree_; i < lists_.size(); ++i)
        if (!lists_[i]) {
            lists_[i] = std::make_unique<ScriptList>();
            firstFree_ = i + 1;
            return static_cast<std::int32_t>(i);
        }
    lists_.push_back(std::make_unique<ScriptList>());
    firstFree_ = lists_.size();
    return static_cast<std::int32_t>(lists_.size() - 1);
}

std::vector<short>* VhAI::ListAt(std::int32_t handle) {
    if (handle < 0 || handle >= static_cast<std::int32_t>(lists_.size()) || !lists_[static_cast<std::size_t>(handle)])
        return nullptr;
    return &lists_[static_cast<std::size_t>(handle)]->values;
}

std::size_t* VhAI::CursorAt(std::int32_t handle) {
    if (!ListAt(handle)) return nullptr;
    return &lists_[static_cast<std::size_t>(handle)]->cursor;
}

bool VhAI::ReleaseList(std::int32_t handle) {
    if (!ListAt(handle)) return false;
    lists_[static_cast<std::size_t>(handle)].reset();
    firstFree_ = std::min(firstFree_, static_cast<std::size_t>(handle));
    return true;
}

void VhAI::ReleaseAllLists() {
    lists_.clear();
    firstFree_ = 0;
}

// ---- the group cursor ----

void VhAI::GroupReset() {
    // The walk goes over the units as they stand now. A script or the final charges order each
    // unit the cursor reaches, and an order may take a unit out of the group (eliminated, pursued
    // off the map): counted along the living list, the cursor would then pass over the unit after
    // it.
    groupUnits_ = group_ ? group_->UnitsNow() : std::vector<VhUnit*>();
    groupIndex_ = 0;
    groupUnit_ = -1;
}

std::int32_t VhAI::GroupNext() {
    // A unit no longer in the group is passed over.
    while (groupIndex_ < groupUnits_.size() && !group_->Holds(groupUnits_[groupIndex_])) ++groupIndex_;
    if (groupIndex_ >= groupUnits_.size()) {
        groupUnit_ = -1;
        return -1;
    }
    groupUnit_ = groupUnits_[groupIndex_++]->GetUnitNum();
    return groupUnit_;
}

std::int32_t VhAI::GroupPrevious() {
    // The unit still in the group before the one last delivered; at the head nothing is before it.
    std::size_t before = groupIndex_ < 2 ? 0 : groupIndex_ - 1;
    while (before > 0 && !group_->Holds(groupUnits_[before - 1])) --before;
    if (before == 0) {
        groupIndex_ = 0;
        groupUnit_ = -1;
        return -1;
    }
    groupIndex_ = before;
    groupUnit_ = groupUnits_[before - 1]->GetUnitNum();
    return groupUnit_;
}

std::int32_t VhAI::GroupSize() const { return group_ ? group_->GetUnits().Count() : 0; }

// ---- bookkeeping of orders ----

void VhAI::CountCommand(std::uint16_t unit) {
    if (static_cast<std::int16_t>(unit) != lastOrdered_) --commandsLeft_;
    lastOrdered_ = static_cast<std::int16_t>(unit);
    ++ordersThisStep_;
}

void VhAI::WaitForFire(std::uint16_t unit, std::int16_t resume) {
    if (!waitingForFire_) RegisterNamedHandler("EndOWSegment", VhAIEndOWSegmentEntry);
    waitingForFire_ = 1;
    movingUnit_ = unit;
    resume_ = resume;
    ++ordersThisStep_;
}

// ---- the order cycle ----

void VhAI::AddTemporaryHandlers() {
    if (temporaryHandlers_) return;
    RegisterNamedHandler("MovementDone", MovementDoneEntry);
    RegisterNamedHandler("ReturnFromMissileFire", MissileReturnEntry);
    RegisterNamedHandler("Movement", MovementEntry);
    RegisterNamedHandler("NoMovement", NoMovementEntry);
    temporaryHandlers_ = true;
}

void VhAI::RemoveTemporaryHandlers() {
    if (!temporaryHandlers_) return;
    UnregisterNamedHandler("MovementDone", MovementDoneEntry);
    UnregisterNamedHandler("ReturnFromMissileFire", MissileReturnEntry);
    UnregisterNamedHandler("Movement", MovementEntry);
    UnregisterNamedHandler("NoMovement", NoMovementEntry);
    temporaryHandlers_ = false;
}

void VhAI::PostFinished() {
    finishedPosted_ = 1;
    PostNamedEvent("FinishedGivingAIOrders");
}

void VhAI::InitAILeader(Group* group) {
    if (Application* app = GetApplication()) app->BeginWait();
    waitingForFire_ = 0;
    movingUnit_ = 0xFFFF;
    group_ = group;
    finishedPosted_ = 0;
    GroupReset();
    leader_ = nullptr;
    if (leaders_ && group)
        for (Item<Leader*>* i = leaders_->Head(); i; i = i->next)
            if (i->value && i->value->GetGroupNumber() == group->GetNumber()) leader_ = i->value;
    AddTemporaryHandlers();
    pending_.clear();
    done_.clear();
    if (const std::int32_t turn = CurrentTurn(); turn != restoredTurn_) {
        restoredTurn_ = turn;
        restored_.clear();
    }
    steps_ = 0;
    leaderNumber_ = leader_ ? leader_->GetUnitNum() : NoUnit;
    // Without a leader there is no one to give orders: the activation ends at the first step.
    commandsLeft_ = leader_ ? leader_->GetCommandsLeft() : 0;
    groupCommand_ = 0;
    lastOrdered_ = -1;
    std::uint16_t sub = 0;
    if (leader_ && leader_->GetCommandLevel() == 2 && commandsLeft_ != 0 && leader_->ChooseSubLeader(sub)) {
        HandOverTo(sub);
        return;
    }
    GroupReset();
    PostNamedEvent("GiveAIOrder");
    leaderFinished_ = 0;
}

std::int32_t VhAI::CurrentTurn() {
    ContainerBase* answer = SendNamedEvent("GetTurnNum");
    const short* turn = PayloadValue<short>(answer);
    const std::int32_t result = turn ? *turn : -1;
    delete answer;
    return result;
}

bool VhAI::MoraleRestoredThisTurn(std::uint16_t unit) const {
    return std::find(restored_.begin(), restored_.end(), unit) != restored_.end();
}

void VhAI::NoteMoraleRestored(std::uint16_t unit) {
    if (!MoraleRestoredThisTurn(unit)) restored_.push_back(unit);
}

void VhAI::HandOverTo(std::uint16_t subLeader) {
    vhai::GiveAutomaticOrders(*this);
    if (BattleClosed()) return;
    --commandsLeft_;
    ++ordersThisStep_;
    Container<unsigned short> number(subLeader);
    delete SendNamed("DoSelectSubLeader", &number);
    finalCharge_ = 0;
    // The activation now belongs to the sub-leader: further steps would order for this leader
    // after its orders phase was announced over.
    leaderFinished_ = 1;
    PostFinished();
}

std::string VhAI::WaitText() const {
    if (!temporaryHandlers_) return std::string();
    std::string who = leader_ ? leader_->GetName() : std::string("no leader");
    std::string text = who + " (step " + std::to_string(steps_) + ", " + std::to_string(commandsLeft_) + " commands left" +
                       (leaderFinished_ ? ", finished" : "") + ") waits for";
    std::string what;
    const auto add = [&what](const std::string& part) { what += (what.empty() ? " " : ", ") + part; };
    if (interpreter_->IsRunning()) add("its script's run");
    if (!pending_.empty()) {
        std::string units;
        for (std::uint16_t u : pending_) units += " " + std::to_string(u);
        add("the replies of units" + units);
    }
    if (groupCommand_) add("its group command (\"AIGroupMoveDone\")");
    if (animation_) add("the pictures to stop (\"NoMovement\")");
    if (waitingForFire_) add("the opportunity fire against unit " + std::to_string(movingUnit_) + " (\"EndOWSegment\")");
    if (finishingTicks_ > 0) add("the finishing tick " + std::to_string(finishingTicks_) + " of 3");
    else if (finishedPosted_) add("\"FinishedGivingAIOrders\"");
    if (what.empty()) add("its next step (\"GiveAIOrder\")");
    return text + what;
}

std::string VhAI::WaitName() const { return "computer player #" + std::to_string(GetSerial()); }

void VhAI::TellWait(const std::string& heard) {
    // A closed battle's player waits for nothing any more, whatever its state says.
    if (BattleClosed()) {
        progress::Waits(WaitName(), "");
        return;
    }
    if (!heard.empty()) progress::Step("ai " + heard);
    progress::Waits(WaitName(), WaitText());
}

void VhAI::GiveAIOrder() {
    // Another computer player's step, or one left over from an ended activation.
    if (!temporaryHandlers_) return;
    if (commandsLeft_ <= 0 || leaderFinished_) {
        if (pending_.empty() && !groupCommand_ && !finishedPosted_ && !animation_) PostFinished();
        return;
    }
    // A step that arrives while the script is still running (a built-in waited on the bus, and
    // the end of an opportunity-fire segment asked for the next step meanwhile) must not start a
    // second run inside the first: the run would be refused and reported as a failed block, and
    // the running script's lists would be released under it. The running step asks for the
    // next step itself when it returns, or the end of the segment it left running does, so this
    // one is given then.
    if (interpreter_->IsRunning()) return;
    ReleaseAllLists();
    ordersThisStep_ = 0;
    ++steps_;
    const bool ran = RunOrders();
    if (BattleClosed()) return;
    // A missing or failing Orders table, or a step that gave no order and did not finish the
    // leader, would repeat the same step forever: the leader is finished instead.
    if (!ran || ordersThisStep_ == 0 || steps_ >= MAX_STEPS_PER_ACTIVATION) leaderFinished_ = 1;
    if (!waitingForFire_) PostNamedEvent("GiveAIOrder");
}

void VhAI::UnitOrderDone(std::uint16_t unit) {
    if (pending_.empty() || !temporaryHandlers_) return;
    auto it = std::find(pending_.begin(), pending_.end(), unit);
    if (it != pending_.end()) pending_.erase(it);
    done_.push_back(unit);
    if (pending_.empty() && !waitingForFire_ && !finishedPosted_ && !animation_) PostFinished();
}

void VhAI::EndOWSegment() {
    UnregisterNamedHandler("EndOWSegment", VhAIEndOWSegmentEntry);
    waitingForFire_ = 0;
    if (resume_ != -1) {
        VhUnit* u = FindUnit(movingUnit_);
        if (u && !u->IsRouted() && !u->IsRemoved()) vhai::IssueMoveToward(*this, resume_, movingUnit_);
        if (BattleClosed()) return;
    }
    if (!waitingForFire_) PostNamedEvent("GiveAIOrder");
}

void VhAI::OnMovement(bool moving) {
    animation_ = moving ? 1 : 0;
    if (moving) return;
    if (pending_.empty() && !groupCommand_ && !finishedPosted_) PostFinished();
}

void VhAI::GroupMoveDone() {
    groupCommand_ = 0;
    if (!finishedPosted_ && !animation_) PostFinished();
}

void VhAI::FinishedGivingAIOrders() {
    // Every computer player on the bus hears the message; only one that is running an
    // activation may end it, or a second player would end a phase it never began.
    if (!temporaryHandlers_ || NeverFinishes()) return;
    if (finishingTicks_ < 3) {
        if (finishingTicks_ == 0) AddTimer(FinishedEntry, 1);
        ++finishingTicks_;
        return;
    }
    StopFinishingTicks();
    if (!pending_.empty() || waitingForFire_ || groupCommand_ || animation_) {
        finishedPosted_ = 0;
        return;
    }
    RemoveTemporaryHandlers();
    if (leader_ && units_) {
        for (std::uint16_t n : done_) {
            VhUnit* u = FindUnit(n);
            if (u && !u->IsHostileTo(leader_->GetSide())) u->SetUsedThisTurn(1);
        }
    }
    if (finalCharge_ == 0) finalCharge_ = 1;
    else vhai::ChargeAdjacentEnemies(*this);
    if (BattleClosed()) {
        if (Application* app = GetApplication()) app->EndWait();
        return;
    }
    PostNamedEvent("EndOrdersPhase");
    for (int word : {220, 221, 235, 196, 195}) {
        Container<BusMessage> command{BusMessage(word)};
        Post(DISABLE_MENU_ITEM, &command);
    }
    if (Application* app = GetApplication()) app->EndWait();
}
