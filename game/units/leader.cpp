/*
 * Holds a leader's state through a battle: orders spent, wounds, death and replacement, and what
 * goes into a saved game. Bus messages come in through the free entry functions, which unpack the
 * payload and pass it to the matching member; the subscription methods choose which entry answers
 * which message. Wound, Eliminate and Load each pull commandsUsed back to commands, because the
 * orders left are found by plain subtraction. Save and Load walk the same fields in the same
 * order, so a change to one needs the same change in the other.
 */
#include "game/units/leader.h"

#include "game/logic/text_of.h"
#include "game/logic/combat_records.h"
#include "game/logic/logical_command.h"
#include "game/logic/stream_fields.h"
#include "game/units/group.h"
#include "game/units/missile_capable.h"
#include "game/units/resource_text.h"
#include "game/units/unit_dialogs.h"

using namespace stream_fields;

namespace {

constexpr const char* Source = "LEADER";

// BusArgs fills in the leader and the typed record; when it fails, the message ends here without a
// reply. The other entries work the same way.
ContainerBase* ActivateLeaderEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    ActivateNextLeaderStruct* record = nullptr;
    if (!BusArgs(c, p, self, record, Source, __LINE__)) return nullptr;
    return self->OnActivateLeader(*record);
}

ContainerBase* ResumeActiveLeaderEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    ActivateNextLeaderStruct* record = nullptr;
    if (!BusArgs(c, p, self, record, Source, __LINE__)) return nullptr;
    return self->OnResumeActiveLeader(*record);
}

ContainerBase* LeaderGaveOrderEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    short* number = nullptr;
    if (!BusArgs(c, p, self, number, Source, __LINE__)) return nullptr;
    return self->OnLeaderGaveOrder(*number);
}

ContainerBase* GetLeaderOrdersLeftEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    short* number = nullptr;
    if (!BusArgs(c, p, self, number, Source, __LINE__)) return nullptr;
    return self->OnGetLeaderOrdersLeft(*number);
}

ContainerBase* EliteInitiativeEntry(Component* c, BusMessage, ContainerBase* p) {
    Leader* self = nullptr;
    short* askedSide = nullptr;
    if (!BusArgs(c, p, self, askedSide, Source, __LINE__)) return nullptr;
    return self->OnEliteInitiative(*askedSide);
}

// Stops at zero: 2 lowered by 3 gives 0, where a bare 16-bit subtraction would wrap to 65535.
std::uint16_t Lowered(std::uint16_t value, std::uint16_t by) { return value > by ? static_cast<std::uint16_t>(value - by) : 0; }

} // namespace

std::uint16_t Leader::almostFinishedDialog = 0;
std::uint16_t Leader::confirmGroupCommands = 0;
std::uint16_t Leader::casualtyTestA = 0;
std::uint16_t Leader::casualtyTestB = 0;

// The mode belongs to MissileCapable and is shared by its whole class, not kept per leader.
void Leader::SetMissileFiringMode(std::uint16_t v) { MissileCapable::missileFiringMode = v; }

Leader::Leader(const LeaderUnitData& data, const char* unitName)
    : VhUnit(data, unitName ? unitName : "Unnamed Leader"), commandRange(data.commandRange), commands(data.commands),
      baseCommands(data.commands), extraRating1(data.extraRating1), extraRating2(data.extraRating2),
      spareValue(data.spare), commandLevel(data.commandLevel), superiorGroup(data.superiorGroup) {
    if (superiorGroup == groupNumber) superiorGroup = -1;
}

Leader::~Leader() {
    // Each fallen leader of the chain owns the older ones behind it.
    delete fallen;
}

// Looks the unit up over the bus, then climbs from its group's leader through the superiors until
// it meets this one. If A leads the unit and B is A's superior, both A and B answer 1. The step
// limit ends the climb when the superiors form a circle.
int Leader::CommandsUnit(std::uint16_t unitNumber) {
    Container<short> asked(static_cast<short>(unitNumber));
    ContainerBase* answer = SendNamed("GetUnitByNum", &asked);
    VhUnit* unit = nullptr;
    ExtractData(answer, unit);
    delete answer;
    if (!unit || !unit->GetGroup()) return 0;
    const Leader* l = unit->GetGroup()->GetLeader();
    int steps = 0;
    for (; l && steps < 0x10000; l = l->GetSuperior(), ++steps)
        if (l == this) return 1;
    return 0;
}

// With 3 commands, all used, a wound of 1 leaves 2 commands and commandsUsed drops to 2, so none
// are left rather than -1. baseCommands stays untouched, and with it the value Eliminate
// announces.
void Leader::Wound(std::uint16_t n) {
    wounded = 1;
    extraRating1 = Lowered(extraRating1, n);
    commands = Lowered(commands, n);
    extraRating2 = Lowered(extraRating2, n);
    commandRange = Lowered(commandRange, n);
    if (commandsUsed > commands) commandsUsed = commands;
}

// The resource text wins over the built-in mark, which only stands in when that text is empty. The
// mark is looked for anywhere in the name, so a replacement that falls in turn is not marked
// twice.
void Leader::MarkAsReplacement() {
    std::string mark = ResourceText(90);
    if (mark.empty()) mark = ReplacementMark;
    const std::string name = GetName();
    if (name.find(mark) == std::string::npos) SetName(name + mark);
}

// The object itself is not removed: it keeps its unit number and carries on as the replacement,
// while a new link takes over the old name and commands. The value comes from baseCommands, so a
// leader who began with 3 counts 6 even when wounds had cut it to 1.
void Leader::Eliminate() {
    Container<EliminateUnitData> record(EliminateUnitData(static_cast<NATION>(side),
                                                          static_cast<std::uint16_t>(2 * baseCommands), -1, GetUnitNum()));
    PostNamed("UnitEliminated", &record);
    Container<LogicalCommandInfo> info(LogicalCommandInfo(GetUnitNum(), nullptr, static_cast<std::int16_t>(GetLocation()),
                                                          RegisterMessage("UnitEliminated")));
    Post(LOGICAL_COMMAND, &info);

    // Only the commands and the name pass to the link, and these are also all that Save writes for
    // it.
    LeaderUnitData keep;
    keep.commands = commands;
    const std::string name = GetName();
    auto* link = new Leader(keep, name.c_str());
    link->isRemoved = 1;
    // The link must take the old head before fallen is overwritten, or the older predecessors
    // would be lost.
    link->fallen = fallen;
    fallen = link;

    commandRange = ReplacementCommandRange;
    commands = ReplacementCommands;
    if (commandsUsed > commands) commandsUsed = commands;
    MarkAsReplacement();
    // OnBeginTurn clears this again.
    finished = 1;
}

void Leader::Connect() {
    VhUnit::Connect();
    RegisterNamedHandler("EliteInitiative", EliteInitiativeEntry);
}

ContainerBase* Leader::OnEliteInitiative(std::int16_t askedSide) {
    // The side is widened with its sign, so -1 compares as 0xFFFFFFFF and not as 65535.
    if (static_cast<std::uint32_t>(static_cast<std::int32_t>(askedSide)) != GetSide()) return nullptr;
    const int answer = GetUnitDialogs().AskEliteInitiative(GetName(), *this);
    return new Container<short>(static_cast<short>(answer == 1 ? 1 : 0));
}

// Clearing first lets this be called again, or after SubscribeActivationOnly, without leaving the
// other mode's handlers behind.
void Leader::SubscribeActivation() {
    UnsubscribeAllActivation();
    RegisterNamedHandler("ActivateLeader", ActivateLeaderEntry);
    RegisterNamedHandler("ResumeActiveLeader", ResumeActiveLeaderEntry);
    RegisterNamedHandler("LeaderGaveOrder", LeaderGaveOrderEntry);
    RegisterNamedHandler("GetLeaderOrdersLeft", GetLeaderOrdersLeftEntry);
    fullSubscription = 1;
}

// Here "ActivateLeader" is bound to the resume entry, so an activation is handled as a resumption.
// Order counting and the orders-left question go unanswered in this mode.
void Leader::SubscribeActivationOnly() {
    UnsubscribeAllActivation();
    RegisterNamedHandler("ActivateLeader", ResumeActiveLeaderEntry);
    RegisterNamedHandler("ResumeActiveLeader", ResumeActiveLeaderEntry);
    fullSubscription = 0;
}

// "ActivateLeader" may be bound to either entry, depending on the mode, so both are taken off. The
// two order messages stay subscribed; UnsubscribeAllActivation removes those as well.
void Leader::UnsubscribeActivation() {
    UnregisterNamedHandler("ActivateLeader", ActivateLeaderEntry);
    UnregisterNamedHandler("ActivateLeader", ResumeActiveLeaderEntry);
    UnregisterNamedHandler("ResumeActiveLeader", ResumeActiveLeaderEntry);
}

void Leader::UnsubscribeAllActivation() {
    UnsubscribeActivation();
    UnregisterNamedHandler("LeaderGaveOrder", LeaderGaveOrderEntry);
    UnregisterNamedHandler("GetLeaderOrdersLeft", GetLeaderOrdersLeftEntry);
}

// A query that holds text matches on the exact name; any other kind goes to the base.
std::int16_t Leader::MatchesQuery(ContainerBase* query) {
    std::string text;
    if (TextOf(query, text)) return text == GetName() ? 1 : 0;
    return VhUnit::MatchesQuery(query);
}

// A record of another unit type fails the cast and gives null.
VhUnit* Leader::CreateFromRecord(VhUnitData& record, const char* unitName) {
    auto* data = dynamic_cast<LeaderUnitData*>(&record);
    return data ? new Leader(*data, unitName) : nullptr;
}


void Leader::Save(SuperString& s) {
    PutU16(s, active);
    PutU16(s, commandsUsed);
    // An inactive leader stores none of these nine values, and Load then leaves its own as they
    // are.
    if (active) {
        for (std::uint16_t v : {finished, groupMoveMode, groupCommandMade, failedGroupCommands, fullGroupMove,
                                static_cast<std::uint16_t>(lastOrderedUnit), attackStep, roadMove, finishedActivation})
            PutU16(s, v);
    }
    PutU16(s, wounded);
    if (wounded) {
        PutU16(s, extraRating1);
        PutU16(s, commands);
        PutU16(s, extraRating2);
        PutU16(s, commandRange);
    }
    // A flag goes before each link and a 0 ends the chain: two predecessors are written as 1,
    // newest, 1, older, 0.
    PutU16(s, fallen ? 1 : 0);
    for (const Leader* link = fallen; link; link = link->fallen) {
        const std::string name = link->GetName();
        PutU16(s, static_cast<std::uint16_t>(name.size()));
        PutText(s, name);
        PutU16(s, link->commands);
        PutU16(s, link->fallen ? 1 : 0);
    }
    PutU16(s, groupCommandsAllowed);
    PutU16(s, ordersAllowed);
    PutU16(s, static_cast<std::uint16_t>(activationUnits.Count()));
    for (Item<unsigned short>* i = activationUnits.Head(); i; i = i->next) PutU16(s, i->value);
    VhUnit::Save(s);
}

// Returns false at the first read that fails. Fields read by then keep their new values, so the
// leader is only usable after a true return.
bool Leader::Load(SuperString& s) {
    if (!ReadU16(s, active) || !ReadU16(s, commandsUsed)) return false;
    if (active) {
        std::uint16_t last = 0;
        if (!ReadU16(s, finished) || !ReadU16(s, groupMoveMode) || !ReadU16(s, groupCommandMade) ||
            !ReadU16(s, failedGroupCommands) || !ReadU16(s, fullGroupMove) || !ReadU16(s, last) ||
            !ReadU16(s, attackStep) || !ReadU16(s, roadMove) || !ReadU16(s, finishedActivation))
            return false;
        lastOrderedUnit = static_cast<std::int16_t>(last);
    }
    // The wounded ratings come before the chain in the stream but must be applied after it, so
    // they wait in locals.
    std::uint16_t woundFlag = 0, rating1 = 0, woundedCommands = 0, rating2 = 0, woundedRange = 0;
    if (!ReadU16(s, woundFlag)) return false;
    if (woundFlag && (!ReadU16(s, rating1) || !ReadU16(s, woundedCommands) || !ReadU16(s, rating2) ||
                      !ReadU16(s, woundedRange)))
        return false;

    std::uint16_t more = 0;
    if (!ReadU16(s, more)) return false;
    // Frees the chain of a leader that is loaded over. The null matters too: on an early return
    // the destructor would otherwise delete the old chain again.
    delete fallen;
    fallen = nullptr;
    // Links are added at the tail because the stream runs newest first; adding at the head, as
    // Eliminate does, would reverse them.
    Leader* tail = nullptr;
    while (more) {
        std::uint16_t length = 0, linkCommands = 0;
        std::string name;
        if (!ReadU16(s, length) || !ReadText(s, length, name) || !ReadU16(s, linkCommands) || !ReadU16(s, more))
            return false;
        LeaderUnitData keep;
        keep.commands = linkCommands;
        auto* link = new Leader(keep, name.c_str());
        link->isRemoved = 1;
        (tail ? tail->fallen : fallen) = link;
        tail = link;
    }
    // The presence of a chain is what shows that this leader is a replacement; no separate flag is
    // stored.
    if (fallen) {
        commandRange = ReplacementCommandRange;
        commands = ReplacementCommands;
        MarkAsReplacement();
    }
    // The saved ratings of a wounded leader are the ones it had, replacement or not: they come
    // after the replacement's so that a replacement that was then wounded keeps its wound.
    wounded = woundFlag;
    // A replacement with 2 commands that then took a wound of 1 is set to 2 above and to 1 here.
    if (wounded) {
        extraRating1 = rating1;
        commands = woundedCommands;
        extraRating2 = rating2;
        commandRange = woundedRange;
    }
    // The orders given never pass the orders the leader has (wounds and replacements hold this
    // too); more would wrap the orders left round to thousands.
    if (commandsUsed > commands) commandsUsed = commands;

    // Each entry takes two bytes, so a count of 10 is accepted only if 20 bytes fit, before the
    // current list is cleared.
    std::uint16_t count = 0;
    if (!ReadU16(s, groupCommandsAllowed) || !ReadU16(s, ordersAllowed) || !ReadU16(s, count) ||
        !Fits(s, 2 * static_cast<std::int64_t>(count)))
        return false;
    activationUnits.Clear();
    for (int k = 0; k < count; ++k) {
        std::uint16_t v = 0;
        if (!ReadU16(s, v)) return false;
        activationUnits.AddTail(v);
    }
    return VhUnit::Load(s);
}

// commandsUsed is not reset here.
ContainerBase* Leader::OnBeginTurn(std::int16_t turn) {
    finished = 0;
    active = 0;
    finishedActivation = 0;
    return VhUnit::OnBeginTurn(turn);
}

std::int32_t Leader::Query(int code) const {
    switch (code) {
    case 14: return commandRange;
    case 15: return commands;
    case 16: return extraRating1;
    case 17: return extraRating2;
    case 18: return commandsUsed;
    // Not capped as in GetCommandsLeft: 40000 orders left read as 40000 here and as 32767 there.
    case 19: return commands - commandsUsed;
    default: return VhUnit::Query(code);
    }
}

// The number picks out the leader meant, and others ignore the message. It travels as signed 16
// bits, so unit 40000 arrives as -25536 and matches only after the cast.
ContainerBase* Leader::OnLeaderGaveOrder(std::int16_t unitNumber) {
    if (static_cast<std::uint16_t>(unitNumber) != GetUnitNum()) return nullptr;
    // Once the commands are used up, further orders are not counted, which keeps commandsUsed
    // within commands.
    if (commandsUsed < commands) ++commandsUsed;
    if (active) ShowStatus(commandsUsed == commands);
    return nullptr;
}

// Only the leader asked for replies, so a null from the others means "not me" and not "no orders
// left".
ContainerBase* Leader::OnGetLeaderOrdersLeft(std::int16_t unitNumber) {
    if (static_cast<std::uint16_t>(unitNumber) != GetUnitNum()) return nullptr;
    return new Container<short>(GetCommandsLeft());
}
