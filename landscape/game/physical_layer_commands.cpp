// The logical side's commands as the pictures of this view take them: facings turned, plain
// forms while nothing is watched, shots on a shown view only, combats fanned out, flags raised
// and dropped, the end of a turn told to every picture. Only the pictures of one view answer
// commands; a command no picture of this layer plays is answered here when this layer is that
// view.
#include "landscape/game/vh_physical_layer.h"

#include "core/message_registry.h"
#include "game/logic/combat_records.h"
#include "game/units/combat.h"
#include "game/units/vh_unit.h"

namespace {

constexpr const char* kSource = "VHPHYS";

void Discard(List<VectorBusResponse> replies) { DeleteResponses(replies); }

std::uint32_t Number(BusMessage e) { return e.Number() & 0x0FFFFFFF; }

std::uint32_t Id(const char* name) { return RegisterMessage(name) & 0x0FFFFFFF; }

} // namespace

bool VhPhysicalLayer::AnswersForItsView() const { return (GetActiveViewMode() == 4) == IsCombatView(); }

void VhPhysicalLayer::AnswerUnplayed(const LogicalCommandInfo& command) {
    // Whoever waits for its reply must not wait for ever, nor hear it from both layers.
    if (command.reply.Number() != 0 && AnswersForItsView()) Post(command.reply, command.replyData);
}

void VhPhysicalLayer::PostToPicture(std::uint16_t picture, const LogicalCommandInfo& command) {
    if (picture == kNoId || !dynamic_cast<PhysicalObject*>(GetComponent(picture))) {
        AnswerUnplayed(command);
        return;
    }
    Container<LogicalCommandInfo> copy(command);
    List<VectorBusResponse> replies = CollectFrom(picture, LOGICAL_COMMAND, &copy);
    DeleteResponses(replies);
}

bool VhPhysicalLayer::AnimationWatched(bool walking) const {
    if (viewports.IsEmpty()) return false;
    return walking ? walkingAnimationOff == 0 : combatAnimationOff == 0;
}

void VhPhysicalLayer::InOrder(std::function<void()> delivery) {
    if (delivering) {
        waitingDeliveries.push_back(std::move(delivery));
        return;
    }
    const std::shared_ptr<bool> living = layerAlive;
    delivering = true;
    delivery();
    // A battle closed under the delivery's waits took the commands still waiting with it (the
    // close empties the queue and lets the next battle's commands be handed over by frames of
    // their own): this frame finds nothing more to hand over.
    if (!*living) return;
    while (!waitingDeliveries.empty()) {
        const std::function<void()> next = std::move(waitingDeliveries.front());
        waitingDeliveries.pop_front();
        next();
        if (!*living) return;
    }
    delivering = false;
}

ContainerBase* VhPhysicalLayer::DeliverCommand(const LogicalCommandInfo& command) {
    InOrder([this, command] { DeliverNow(command); });
    return nullptr;
}

ContainerBase* VhPhysicalLayer::DeliverNow(const LogicalCommandInfo& command) {
    const std::uint32_t battle = battlesClosed;
    LogicalCommandInfo copy(command);
    const std::uint32_t number = Number(command.command);
    if (number == LOGICAL_OBJECT_MOVED || number == Id("UnitTeleport"))
        if (const List<short>* path = PayloadValue<List<short>>(command.data))
            if (path->Head()) MoveMark(path->Head()->value, path->Tail()->value);
    if (number == Id("CohesionHit") && rampagePending) {
        // Held back while a rampage is pending; the held commands go with a loaded game.
        heldBackCommands.AddTail(copy);
        return nullptr;
    }
    if (number == Id("ElephantRampage")) {
        Rampage(command);
        // The unit's number may name the next battle's picture by now.
        if (battlesClosed != battle) return nullptr;
    }
    if (number == CHANGE_UNIT_FACING || number == Id("ChangeFacingNA")) {
        if (const DIRECTION* d = PayloadValue<DIRECTION>(command.data)) {
            const auto turned = static_cast<DIRECTION>(TurnDirection(static_cast<std::uint32_t>(*d), IsCombatView() ? -2 : 2));
            delete copy.data;
            copy.data = new Container<DIRECTION>(turned);
        }
    }
    if (number == Id("MissileFire")) {
        short heading = -1;
        const bool shown = ViewFlagShown();
        if (!shown || !ExtractData(command.data, heading) || heading < 0 || heading > 23) {
            // Nothing to watch, or a heading no direction stands for: the shot is not shown,
            // but the reply still comes.
            AnswerUnplayed(command);
            return nullptr;
        }
        std::uint32_t direction = 3;
        if (heading >= 1 && heading <= 4) direction = 4;
        else if (heading >= 5 && heading <= 7) direction = 5;
        else if (heading >= 8 && heading <= 10) direction = 6;
        else if (heading >= 11 && heading <= 13) direction = 7;
        else if (heading >= 14 && heading <= 16) direction = 8;
        else if (heading >= 17 && heading <= 19) direction = 1;
        else if (heading >= 20 && heading <= 22) direction = 2;
        if (IsCombatView()) direction = TurnDirection(direction, 4);
        delete copy.data;
        copy.data = new Container<DIRECTION>(static_cast<DIRECTION>(direction));
    }
    if (!AnimationWatched(true)) {
        const struct {
            std::uint32_t from;
            const char* to;
        } plain[] = {{LOGICAL_OBJECT_MOVED, "UnitTeleport"},
                     {CHANGE_UNIT_FACING, "ChangeFacingNA"},
                     {Id("AboutFace"), "AboutFaceNA"},
                     {Id("TerminalRout"), "UnitEliminated"},
                     {Id("CavalryDismount"), "CavalryDismountNA"},
                     {Id("CavalryMount"), "CavalryMountNA"},
                     {Id("LimberArtillery"), "LimberArtilleryNA"},
                     {Id("UnlimberArtillery"), "UnlimberArtilleryNA"}};
        for (const auto& p : plain)
            if (number == p.from) copy.command = BusMessage(RegisterMessage(p.to));
    }
    const std::uint32_t delivered = Number(copy.command);
    if (delivered == Id("TerminalRout") || delivered == Id("UnitEliminated") || delivered == Id("UnitRemoved") ||
        delivered == Id("HideAllSprites"))
        EraseMark(command.region);
    if (delivered == Id("UnitInserted") || delivered == Id("ShowAllSprites"))
        if (VhUnit* const* unit = PayloadValue<VhUnit*>(command.data))
            if (*unit) {
                RecordUnit(command.region, (*unit)->GetSide());
                // The picture learns the facing it arrives with, not the unit: a two-hex column
                // stands across its march, so its figures face two steps round from the unit.
                auto f = (*unit)->VhUnit::GetFacing();
                const Combat* fighter = AsCombat(static_cast<const VhUnit*>(*unit));
                if (fighter && !fighter->IsInLine() && fighter->IsTwoHex()) f = TurnDirection(f, 2);
                f = TurnDirection(f, IsCombatView() ? -2 : 2);
                delete copy.data;
                copy.data = new Container<DIRECTION>(static_cast<DIRECTION>(f));
            }
    PostToPicture(PictureIdOf(command.object), copy);
    return nullptr;
}

void VhPhysicalLayer::UnitCombat(const LogicalCommandInfo& command) {
    InOrder([this, command] { UnitCombatNow(command); });
}

void VhPhysicalLayer::UnitCombatNow(const LogicalCommandInfo& command) {
    const CombatInfo* info = PayloadValue<CombatInfo>(command.data);
    if (!info) {
        Assert(0, kBadBusData, kSource, __LINE__);
        return;
    }
    // Every hand-over waits, and the battle may be closed meanwhile. From then on nothing more is
    // handed to a picture (a unit's number, or a picture's id found before, may name the next
    // battle's picture by then), and the combat's reply, which nobody awaits, is not posted.
    const std::uint32_t battle = battlesClosed;
    const auto closed = [&] { return battlesClosed != battle; };
    const auto handOver = [&](std::uint16_t picture, const LogicalCommandInfo& c) {
        if (closed()) return;
        Container<LogicalCommandInfo> payload(c);
        Discard(CollectFrom(picture, LOGICAL_COMMAND, &payload));
    };
    // A loss names its unit in its last field; the first is the percentage the picture shows.
    for (Item<MethodOfDeathStruct>* i = info->deaths.Head(); i; i = i->next) {
        if (closed()) return;
        LogicalCommandInfo hit(i->value.second, new Container<MethodOfDeathStruct>(i->value), 0,
                               BusMessage(RegisterMessage("CohesionHit")));
        DeliverNow(hit);
    }
    List<std::uint16_t> attackers, defenders;
    for (Item<short>* i = info->first.Head(); i; i = i->next) {
        const std::uint16_t pictureId = PictureIdOf(static_cast<std::uint16_t>(i->value));
        if (pictureId != kNoId) attackers.AddTail(pictureId);
    }
    for (Item<short>* i = info->second.Head(); i; i = i->next) {
        const std::uint16_t pictureId = PictureIdOf(static_cast<std::uint16_t>(i->value));
        if (pictureId != kNoId) defenders.AddTail(pictureId);
    }
    const auto regionsOf = [&](const List<std::uint16_t>& pictures) {
        List<short> regions;
        for (Item<std::uint16_t>* i = pictures.Head(); i; i = i->next) {
            if (closed()) break;
            List<VectorBusResponse> replies = CollectNamedEventFrom(i->value, "GetRegions");
            for (Item<VectorBusResponse>* r = replies.Head(); r; r = r->next)
                if (const List<short>* list = PayloadValue<List<short>>(r->value.result))
                    for (Item<short>* h = list->Head(); h; h = h->next) regions.AddTail(h->value);
            DeleteResponses(replies);
        }
        return regions;
    };
    const List<short> attackerRegions = regionsOf(attackers);
    const List<short> defenderRegions = regionsOf(defenders);
    const BusMessage word(RegisterMessage(AnimationWatched(false) ? "CombatAnimate" : "CombatDontAnimate"));
    const std::int16_t active = GetActiveViewMode();
    bool replied = command.reply.Number() == 0;
    if (active == static_cast<std::int16_t>(view & 4) && !attackers.IsEmpty()) {
        std::uint16_t first = 0;
        attackers.RemoveHead(first);
        LogicalCommandInfo lead(first, new Container<List<short>>(defenderRegions), 0, word, command.reply,
                                command.replyData ? command.replyData->Clone() : new Container<short>(0));
        lead.object = first;
        handOver(first, lead);
        replied = true;
    }
    for (Item<std::uint16_t>* i = attackers.Head(); i; i = i->next)
        handOver(i->value, LogicalCommandInfo(i->value, new Container<List<short>>(defenderRegions), 0, word));
    for (Item<std::uint16_t>* i = defenders.Head(); i; i = i->next)
        handOver(i->value, LogicalCommandInfo(i->value, new Container<List<short>>(attackerRegions), 1, word));
    // With neither view shown (or no attacker picture) no picture answers: the main map's layer
    // answers for them, once, so that the combat's sender does not wait for ever.
    if (!replied && !closed() && !IsCombatView() && (active == -1 || attackers.IsEmpty())) Post(command.reply, command.replyData);
}

void VhPhysicalLayer::RaiseFlags(const List<unsigned short>& gray, const List<unsigned short>& units) {
    InOrder([this, gray, units] { RaiseFlagsNow(gray, units); });
}

void VhPhysicalLayer::RaiseFlagsNow(const List<unsigned short>& gray, const List<unsigned short>& units) {
    // Each hand-over waits, and the battle may be closed meanwhile (the close forgets the flags
    // raised): the units' numbers may then name the next battle's pictures, which raise no flag of
    // the closed battle.
    // The flags raised are lowered from the list as it stands now: the pictures that raise flags
    // while one is lowered (the next battle's, when a lowering's wait ran its start) are not this
    // walk's to lower, nor is a picture that took the id of one gone meanwhile.
    const std::uint32_t battle = battlesClosed;
    std::vector<PictureRef> raised;
    for (Item<unsigned short>* i = raisedFlagPictures.Head(); i; i = i->next)
        if (auto* picture = dynamic_cast<PhysicalObject*>(GetComponent(i->value)); picture && objects.Contains(picture))
            raised.push_back({picture, picture->GetSerial()});
    raisedFlagPictures.Clear();
    for (const PictureRef& ref : raised) {
        if (battlesClosed != battle) return;
        PhysicalObject* picture = StillHere(ref);
        if (!picture) continue;
        const std::uint16_t pictureId = picture->GetId();
        LogicalCommandInfo lower(pictureId, nullptr, 0, BusMessage(RegisterMessage("LowerFlags")), BusMessage(),
                                 new Container<short>(0));
        Container<LogicalCommandInfo> payload(lower);
        Discard(CollectFrom(pictureId, LOGICAL_COMMAND, &payload));
    }
    for (Item<unsigned short>* i = units.Head(); i; i = i->next) {
        if (battlesClosed != battle) return;
        const std::uint16_t pictureId = PictureIdOf(i->value);
        if (pictureId == kNoId) continue;
        raisedFlagPictures.AddTail(pictureId);
        LogicalCommandInfo raise(pictureId, nullptr, 0, BusMessage(RegisterMessage(gray.Contains(i->value) ? "RaiseGrayFlags" : "RaiseFlags")),
                                 BusMessage(), new Container<short>(0));
        Container<LogicalCommandInfo> payload(raise);
        Discard(CollectFrom(pictureId, LOGICAL_COMMAND, &payload));
    }
}

void VhPhysicalLayer::UnitReplenished(std::uint16_t unit) {
    InOrder([this, unit] { UnitReplenishedNow(unit); });
}

void VhPhysicalLayer::UnitReplenishedNow(std::uint16_t unit) {
    const std::uint16_t pictureId = PictureIdOf(unit);
    if (pictureId == kNoId) return;
    LogicalCommandInfo drop(pictureId, new Container<short>(0), 0, BusMessage(RegisterMessage("DropFlags")), BusMessage(),
                            new Container<short>(0));
    Container<LogicalCommandInfo> payload(drop);
    Discard(CollectFrom(pictureId, LOGICAL_COMMAND, &payload));
}

void VhPhysicalLayer::EndOfTurn() {
    InOrder([this] { EndOfTurnNow(); });
}

void VhPhysicalLayer::EndOfTurnNow() {
    Container<LogicalCommandInfo> payload(LogicalCommandInfo(LogicalCommandInfo::kNoObject, new Container<short>(0), 0,
                                                             BusMessage(RegisterMessage("EndOfTurn")), BusMessage(),
                                                             new Container<short>(0)));
    // Every delivery runs the task queue: the pictures of the turn that ended are told, each
    // while it is still here, and none once their battle is closed.
    const std::uint32_t battle = battlesClosed;
    for (const PictureRef& told : PicturesNow()) {
        if (battlesClosed != battle) return;
        if (PhysicalObject* picture = StillHere(told)) Discard(CollectFrom(picture->GetId(), LOGICAL_COMMAND, &payload));
    }
}
