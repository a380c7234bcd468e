// The base commands of a unit picture: each turns one command into sprite events on the figures,
// the flag and debris. Sprites put into `animating` hold the command at the head of the queue;
// falling figures go to `looseSprites` and let the next command start.
#include "core/bus.h"
#include "game/logic/combat_records.h"
#include "game/pictures/casualty_generator.h"
#include "game/pictures/flag.h"
#include "game/pictures/hex_directions.h"
#include "game/pictures/picture_random.h"
#include "game/pictures/vh_physical_object.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A figure slot's walking offsets; a kind or slot the walking data lacks is reported, and the
// figure then walks without offsets.
FacingOffsets* WalkRecord(QIF<FacingOffsets>& data, const std::string& section, std::int16_t slot) {
    // An empty section is no miss: it returns null without a report. Otherwise a missing section
    // is reported without a frame, and a slot past the section's images with a frame such as "#7".
    if (section.empty()) return nullptr;
    const std::int16_t k = data.SectionIndex(section.c_str());
    if (k < 0 || slot < 0 || slot >= data.ImageCount(k)) {
        const std::string frame = "#" + std::to_string(slot);
        ReportArtLookUpMiss(data.GetName(), section.c_str(), k < 0 ? nullptr : frame.c_str());
        return nullptr;
    }
    return data.GetBitmap(slot, k);
}

// Compares the low 28 bits only, so whatever the top four bits of a command number hold does not
// affect the match.
bool Is(const LogicalCommandInfo& c, const char* name) {
    return (c.command.Number() & 0x0FFFFFFFu) == RegisterMessage(name);
}

// Zero offset and zero duration, for events that play where the figure already is.
const Point4 kInPlace(Point3D(0, 0, 0), 0);

// Frames count from 0 while facings count from 1, so callers pass facing - 1: facing 3 (E) shows
// frame 2 of "Standing".
List<FrameInfo> OneFrame(const char* sequence, std::int32_t frame) {
    List<FrameInfo> l;
    l.AddTail(FrameInfo(sequence, static_cast<std::int16_t>(frame)));
    return l;
}

// The facing a figure passes through while it turns from one facing to another.
std::uint32_t PassedThrough(std::uint32_t from, std::uint32_t to) {
    // Between neighbours the result is the target itself (5 to 6 gives 6). A turn across E or W
    // gives the facing between: 2 to 4 gives 3, 8 to 6 gives 7. Other targets take the second
    // value of the case, so 1 to 5 gives 8, while a figure facing 3 or 7 passes through its own
    // facing.
    switch (from) {
    case 1: return to == 2 ? 2 : 8;
    case 2: return to == 4 ? 3 : 1;
    case 3: return 3;
    case 4: return to == 2 ? 3 : 5;
    case 5: return to == 6 ? 6 : 4;
    case 6: return to == 8 ? 7 : 5;
    case 7: return 7;
    case 8: return to == 6 ? 7 : 1;
    default: return to;
    }
}

// Combat preference rows: per figure, by direction relative to the unit's front (0-8); the
// lowest value below 9 among the engaged directions wins.
using PreferenceRow = std::int8_t[9];
// Column 0 is 9 in these tables, so "no direction" can't win. Row 0 with directions 1 and 8
// engaged compares 3 with 2 and picks 8; with only direction 4 engaged it finds 9 and picks
// nothing.
const PreferenceRow kPrefsPhalanx[20] = {
    {9, 3, 4, 9, 9, 9, 9, 1, 2}, {9, 1, 3, 9, 9, 9, 9, 9, 2}, {9, 1, 3, 9, 9, 9, 9, 9, 2}, {9, 1, 2, 9, 9, 9, 9, 9, 3},
    {9, 2, 1, 9, 9, 9, 9, 9, 3}, {9, 2, 3, 9, 9, 9, 9, 9, 1}, {9, 1, 3, 9, 9, 9, 9, 9, 2}, {9, 1, 3, 9, 9, 9, 9, 9, 2},
    {9, 1, 2, 9, 9, 9, 9, 9, 3}, {9, 3, 2, 1, 9, 9, 9, 9, 4}, {9, 5, 6, 9, 9, 3, 2, 1, 4}, {9, 4, 5, 9, 9, 1, 2, 9, 3},
    {9, 4, 5, 9, 3, 1, 2, 9, 6}, {9, 4, 3, 9, 2, 1, 9, 9, 5}, {9, 4, 3, 9, 2, 1, 9, 9, 5}, {9, 4, 5, 9, 9, 2, 1, 9, 3},
    {9, 4, 5, 9, 9, 1, 2, 9, 3}, {9, 4, 6, 9, 3, 1, 2, 9, 5}, {9, 3, 4, 9, 2, 1, 9, 9, 6}, {9, 5, 4, 1, 3, 2, 9, 9, 6}};
// The last three rows hold no 9 outside column 0, so those figures find an opponent whichever
// direction is engaged.
const PreferenceRow kPrefsMounted[6] = {{9, 3, 4, 5, 9, 9, 9, 2, 1}, {9, 1, 2, 4, 9, 9, 9, 5, 3}, {9, 3, 1, 2, 9, 9, 9, 5, 4},
                                        {9, 6, 8, 7, 5, 3, 1, 2, 4}, {9, 8, 6, 4, 2, 1, 3, 5, 7}, {9, 6, 4, 2, 1, 3, 5, 7, 8}};
const PreferenceRow kPrefsThree[3] = {{9, 1, 6, 9, 9, 5, 4, 2, 3}, {9, 1, 3, 2, 4, 5, 9, 9, 6}, {9, 1, 2, 4, 9, 9, 9, 5, 3}};
const PreferenceRow kPrefsOther[8] = {{9, 3, 4, 9, 9, 9, 9, 1, 2}, {9, 1, 3, 9, 9, 9, 9, 9, 2}, {9, 1, 2, 9, 9, 9, 9, 9, 3},
                                      {9, 3, 2, 1, 9, 9, 9, 9, 4}, {9, 4, 5, 9, 9, 9, 2, 1, 3}, {9, 4, 5, 9, 9, 1, 2, 9, 3},
                                      {9, 4, 3, 9, 2, 1, 9, 9, 5}, {9, 4, 3, 1, 2, 9, 9, 9, 5}};

// The preference row of a figure; null for a figure beyond its kind's table.
const std::int8_t* PreferenceFor(std::uint32_t kind, std::uint16_t figure) {
    // The bound of each test must match the length of its table. Kinds not named here share the
    // eight rows of kPrefsOther.
    if (kind == 3 || kind == 15) return figure < 20 ? kPrefsPhalanx[figure] : nullptr;
    if (kind >= 8 && kind <= 12) return figure < 6 ? kPrefsMounted[figure] : nullptr;
    if (kind == 7 || kind == 13) return figure < 3 ? kPrefsThree[figure] : nullptr;
    return figure < 8 ? kPrefsOther[figure] : nullptr;
}

// Indexed by facing, 1 to 8; entry 0 only fills the place of the missing facing. ChangeFacing uses
// these names as the sequence names of the turning frames.
const char* const kFacingNames[9] = {"", "N", "NE", "E", "SE", "S", "SW", "W", "NW"};

} // namespace

// Null means the kind has no section here, as with 5, 7 or 11. MoveAlongRoute then keeps the
// walkSection already set, and WalkFigureAway falls back to it.
const char* VhPhysicalObject::WalkSectionOf(std::uint32_t kind) {
    if (kind <= 2) return "Foot";
    if (kind == 3 || kind == 15) return "Phalanx";
    if (kind == 4) return "Leader";
    if (kind >= 8 && kind <= 10) return "Mounted";
    if (kind == 14 || kind == 16) return "Supply";
    return nullptr;
}

// Gives code outside this file the same lookup that CombatDirections uses. The caller must expect
// null for a figure beyond its kind's table.
const std::int8_t* CombatPreference(std::uint32_t kind, std::uint16_t figure) { return PreferenceFor(kind, figure); }

namespace {

// How many figures should be down in all, not how many more must fall; callers compare it with
// fallenCount. The loss applies only to figures above the minimum and rounds down: 20 figures with
// a minimum of 4 and a loss of 50 give 16 * 50 / 100 = 8. At 100 percent 16 fall and 4 stay. A
// minimum above the figure count gives 0.
std::int16_t CasualtyTarget(std::uint16_t figureCount, std::int16_t minFigures, std::int16_t loss) {
    const int t = (static_cast<int>(figureCount) - minFigures) * loss / 100;
    return static_cast<std::int16_t>(t < 0 ? 0 : t);
}

} // namespace

// Matches the command by name or number and runs the first branch that fits; an unknown command
// does nothing. Several branches only record state, such as lossPercent and deathMethod, which a
// later command reads to decide how many figures fall and how. Branches that announce a sprite
// check afterwards that the picture still exists.
void VhPhysicalObject::StartCommand(LogicalCommandInfo& command) {
    // Null when the unit has no flag, none has been made, or the object is not a Flag. The
    // branches below test it before each direct use.
    Flag* theFlag = (!HasNoFlag() && flag) ? dynamic_cast<Flag*>(flag) : nullptr;
    // The flag enters `animating` at most once, so several flag commands can't list it twice.
    auto lowerFlag = [&](std::int16_t hide) {
        if (!theFlag) return;
        theFlag->LowerFlag(basePoint, hide);
        if (!animating.Contains(theFlag)) animating.AddTail(theFlag);
    };
    // State 0 is a standing figure; 1 is set when it is picked to fall. The index is not checked,
    // so callers must keep it below spriteCount.
    auto upright = [&](std::uint16_t i) { return figureStates && figureStates[i] == 0 && GetFigureSprite(static_cast<std::int16_t>(i)); };
    auto slotAt = [&](std::int16_t slot, std::uint32_t entry) { return SlotOffset(slot, entry); };
    auto startValue = [&](std::int16_t slot, std::uint32_t entry) { return SlotStartValue(slot, entry); };
    auto addAnimating = [&](Sprite* s) {
        if (s && !animating.Contains(s)) animating.AddTail(s);
    };
    // Reads `facing` when called, so a branch that changes the facing must do so before asking for
    // the standing frame.
    auto standing = [&]() { return OneFrame("Standing", static_cast<std::int32_t>(facing) - 1); };

    if (Is(command, "ChangeFacingNA")) {
        ChangeFacing(command, 0);
    } else if (Is(command, "EndOfTurn")) {
        // The flag comes back down only if it was dropped during the turn and the unit was not
        // destroyed. The mark is cleared in either case.
        if (flagDropped && theFlag && destroyed == 0) lowerFlag(0);
        flagDropped = 0;
    } else if (Is(command, "DropFlags")) {
        flagAnimating = 0;
        if (theFlag) {
            flagDropped = 1;
            lowerFlag(1);
        } else if (HasNoFlag()) {
            // In a unit without a flag, figure 0 is put back to its standing frame instead.
            flag = nullptr;
            if (VhSprite* bearer = GetFigureSprite(0)) {
                bearer->AddFramesEvent(GetHex(), kInPlace, standing(), -1, 2, 0);
                addAnimating(bearer);
            }
        }
    } else if (Is(command, "LowerFlags")) {
        // Passes on whether the flag is dropped at this moment, so a dropped flag gets the same
        // argument as in DropFlags.
        flagAnimating = 0;
        lowerFlag(flagDropped ? 1 : 0);
    } else if (Is(command, "RaiseFlags") || Is(command, "RaiseGrayFlags")) {
        // A routed unit leaves before flagAnimating is set, so its state stays as the rout left
        // it.
        if (routed) return;
        flagAnimating = 1;
        if (theFlag && theFlag->RaiseFlag(basePoint, Is(command, "RaiseGrayFlags") ? 1 : 0)) addAnimating(theFlag);
    } else if (Is(command, "TerminalRout")) {
        Rout(command);
    } else if (Is(command, "CohesionHit")) {
        // The order of the exits matters. The method is always stored; -1 then stops before the
        // loss changes. Method 1 records the loss and the destroyed mark but picks no casualties,
        // which leaves them to a combat command reading lossPercent. Other methods drop figures at
        // once.
        const MethodOfDeathStruct* hit = PayloadValue<MethodOfDeathStruct>(command.data);
        if (!hit) return;
        deathMethod = hit->method;
        if (static_cast<std::int32_t>(hit->method) == -1) return;
        const std::int16_t percent = static_cast<std::int16_t>(hit->first > 100 ? 100 : hit->first);
        if (percent == 100) destroyed = 1;
        lossPercent = percent;
        if (hit->method == 1) return;
        ChooseCasualties();
    } else if (Is(command, "RampageDie")) {
        // Takes figures in index order without any draw, unlike ChooseCasualties. With 8 as the
        // target and 2 already fallen, it looks at figures 2 to 7 and skips those not upright.
        const std::int16_t target = CasualtyTarget(spriteCount, minFigures, lossPercent);
        for (std::int16_t i = fallenCount; i < target && i < spriteCount; ++i) {
            if (!upright(static_cast<std::uint16_t>(i))) continue;
            figureStates[i] = 1;
            VhSprite* s = GetFigureSprite(i);
            // These events are put on the sprite ahead of those of its fall.
            for (int k = 0; k < 8; ++k) s->AddTypeEvent(5);
            FallFigure(i, 1);
        }
        // Only ever raises the count, so a smaller loss does not bring figures back; that is left
        // to RestoreCohesion.
        if (target > fallenCount) fallenCount = target;
    } else if (Is(command, "RampageCohesionHit")) {
        // Records the loss, held between 0 and 100, without dropping a figure; RampageDie reads it
        // later. The method set here must not be 0, or DeathFrame would refuse a death picture.
        const RampageCohesionHitStruct* hit = PayloadValue<RampageCohesionHitStruct>(command.data);
        if (!hit) return;
        lossPercent = static_cast<std::int16_t>(hit->value > 100 ? 100 : (hit->value < 0 ? 0 : hit->value));
        if (lossPercent == 100) destroyed = 1;
        deathMethod = 3;
    } else if (Is(command, "UnitEliminated")) {
        const short* show = PayloadValue<short>(command.data);
        // A command without a payload shows the deaths; only an explicit 0 hides the figures
        // instead.
        const bool showDeaths = !show || *show != 0;
        if (theFlag) {
            // The flag is announced as destroyed while it still exists, since receivers get its
            // pointer. A receiver may end this picture, so the shared mark is copied first and
            // checked before any member is touched again.
            Container<Sprite*> p(theFlag);
            std::shared_ptr<bool> living = pictureAlive;
            delete SendNamed("SpriteDestroyed", &p);
            if (!*living) return;
            // The flag must leave `animating` before it is deleted, or the list would keep a
            // dangling pointer.
            animating.Remove(theFlag);
            delete theFlag;
            flag = nullptr;
        }
        lossPercent = 0;
        // The counters and the method are set before the loop, because FallFigure reaches
        // DeathFrame, which reads deathMethod.
        fallenCount = static_cast<std::int16_t>(spriteCount);
        deathMethod = 4;
        for (std::uint16_t i = 0; i < spriteCount; ++i) {
            if (!upright(i)) continue;
            figureStates[i] = 1;
            FallFigure(static_cast<std::int16_t>(i), showDeaths ? 1 : 0);
        }
    } else if (Is(command, "UnitRemoved")) {
        if (theFlag) {
            theFlag->AddTypeEvent(SpriteEvent::HideSprite);
            addAnimating(theFlag);
        }
        // The figures are hidden but keep state 0 and their slots, so UnitInserted can show the
        // same ones again.
        for (std::uint16_t i = 0; i < spriteCount; ++i) {
            if (!upright(i)) continue;
            VhSprite* s = GetFigureSprite(static_cast<std::int16_t>(i));
            s->AddTypeEvent(SpriteEvent::HideSprite);
            addAnimating(s);
        }
    } else if (Is(command, "UnitInserted")) {
        // The facing is stored before the loop because the standing frame below is built from it.
        // Without a payload the unit keeps the facing it had.
        if (const DIRECTION* d = PayloadValue<DIRECTION>(command.data)) facing = static_cast<std::uint32_t>(*d);
        objectId = static_cast<std::uint16_t>(command.region);
        const std::uint32_t F = GetLayoutDirection();
        for (std::uint16_t i = 0; i < spriteCount; ++i) {
            if (!upright(i)) continue;
            VhSprite* s = GetFigureSprite(static_cast<std::int16_t>(i));
            const std::int16_t slot = figureSlots[i];
            // Each sprite is moved to the region and given its place before it is shown, so it
            // does not appear at its former position.
            s->ChangeRegion(GetHex());
            s->AddFramesEvent(GetHex(), Point4(slotAt(slot, F), 0), standing(), startValue(slot, F), 0, 0);
            s->AddTypeEvent(SpriteEvent::ShowSprite);
            addAnimating(s);
        }
        if (theFlag) {
            theFlag->ChangeRegion(GetHex());
            theFlag->LowerFlag(basePoint);
            theFlag->AddTypeEvent(SpriteEvent::ShowSprite);
            addAnimating(theFlag);
        }
    } else if (Is(command, "RestoreCohesion")) {
        // The flag is dropped first; then figures return until no more than the target are down,
        // and finally the whole unit is put back into place.
        flagDropped = 1;
        lowerFlag(1);
        const short* percent = PayloadValue<short>(command.data);
        // Without a payload the present loss stands; otherwise the value is held between 0 and
        // 100.
        lossPercent = static_cast<std::int16_t>(!percent ? lossPercent : (*percent > 100 ? 100 : (*percent < 0 ? 0 : *percent)));
        const std::int16_t target = CasualtyTarget(spriteCount, minFigures, lossPercent);
        const std::uint32_t F = GetLayoutDirection();
        std::shared_ptr<bool> living = pictureAlive;
        // Each pass accounts for one figure. With 20 figures, a minimum of 4 and a loss falling
        // from 50 to 25 percent, the target drops from 8 to 4 and the loop runs four times.
        while (fallenCount > target) {
            // A body the landscape did not take stays with its figure until the figure returns.
            std::int16_t figure = -1;
            // The first figure without a sprite, or one in state 2, is the one to return.
            for (std::int16_t i = 0; i < spriteCount && figure < 0; ++i)
                if (!sprites[i] || figureStates[i] == 2) figure = i;
            // A slot counts as held only if an upright figure has it, so a number left behind by a
            // fallen figure does not block the slot.
            std::int16_t freeSlot = -1;
            for (std::int16_t slot = 0; slot < slotCount && freeSlot < 0; ++slot) {
                bool held = false;
                for (std::uint16_t i = 0; i < spriteCount && !held; ++i) held = upright(i) && figureSlots[i] == slot;
                if (!held) freeSlot = slot;
            }
            if (figure >= 0 && freeSlot >= 0) {
                // The old body is hidden and moved from the loose to the retired sprites rather
                // than deleted here. This must come before its pointer in `sprites` is overwritten
                // below.
                if (Sprite* body = sprites[figure]) {
                    body->Hide();
                    looseSprites.Remove(body);
                    retired.AddTail(body);
                }
                figureSlots[figure] = freeSlot;
                VhSprite* s = MakeFigureSprite(GetHex(), slotAt(freeSlot, F), FrameInfo("Standing", static_cast<std::int16_t>(facing - 1)),
                                               startValue(freeSlot, F), this, figure);
                // Sprite, slot and state are complete before the announcement, so a receiver finds
                // a whole figure. State 0 also makes the next pass treat the slot as taken.
                sprites[figure] = s;
                figureStates[figure] = 0;
                Container<Sprite*> p(s);
                delete Send(SPRITE_CREATED, &p);
                if (!*living) return;
            }
            // Counts down even when no figure or slot was found; otherwise the loop would not end.
            --fallenCount;
        }
        for (std::uint16_t i = 0; i < spriteCount; ++i) {
            if (!upright(i)) continue;
            VhSprite* s = GetFigureSprite(static_cast<std::int16_t>(i));
            const std::int16_t slot = figureSlots[i];
            s->AddFramesEvent(GetHex(), Point4(slotAt(slot, F), 0), standing(), -1, 0, 0);
            addAnimating(s);
        }
        fallenCount = target;
    } else if (Is(command, "CombatAnimate")) {
        CombatWithAnimation(command);
    } else if (Is(command, "CombatDontAnimate")) {
        CombatWithoutAnimation(command);
    } else if (Is(command, "UnitTeleport")) {
        const List<short>* list = PayloadValue<List<short>>(command.data);
        short to = 0;
        // Without a destination the unit stays where it is.
        if (!list || !list->PeekTail(to)) return;
        // Only the last hex of the list matters; the ones before it are not visited.
        const std::uint32_t F = GetLayoutDirection();
        for (std::uint16_t i = 0; i < spriteCount; ++i) {
            if (!upright(i)) continue;
            VhSprite* s = GetFigureSprite(static_cast<std::int16_t>(i));
            const std::int16_t slot = figureSlots[i];
            // The destination is passed explicitly because objectId still names the old hex during
            // this loop.
            s->ChangeRegion(to);
            s->AddFramesEvent(to, Point4(slotAt(slot, F), 0), standing(), startValue(slot, F), 0, 0);
            addAnimating(s);
        }
        objectId = static_cast<std::uint16_t>(to);
        flagDropped = 1;
        lowerFlag(1);
        if (theFlag) theFlag->ChangeRegion(to);
    } else if (Is(command, "HideAllSprites")) {
        HideSprites(1);
    } else if (Is(command, "ShowAllSprites")) {
        HideSprites(0);
    } else if ((command.command.Number() & 0x0FFFFFFFu) == LOGICAL_OBJECT_MOVED) {
        // This and the next command are known by number rather than by name, with the same 28-bit
        // mask as in Is.
        MoveAlongRoute(command);
    } else if ((command.command.Number() & 0x0FFFFFFFu) == CHANGE_UNIT_FACING) {
        ChangeFacing(command, 1);
    }
}

// Works in two steps: first it marks enough upright figures to reach the target, then it lets them
// fall in index order. Marking first keeps figureStates unchanged while the draws are made.
void VhPhysicalObject::ChooseCasualties() {
    const std::int16_t target = CasualtyTarget(spriteCount, minFigures, lossPercent);
    if (fallenCount >= target) return;
    // Whole-number division: 20 figures give a chance of 5 in 100, a single figure 100, and more
    // than 100 figures give 0.
    const std::int16_t chance = static_cast<std::int16_t>(spriteCount ? 100 / spriteCount : 0);
    // No draw can be below a chance of 0: the scan would never end.
    if (chance <= 0) return;
    // Built anew from the unit's hex for each call, and shared by all the draws of that call.
    CasualtyGenerator draws(GetHex());
    std::vector<bool> chosen(spriteCount, false);
    // Also leaves out figures already marked in this call, so no figure is counted twice.
    auto upright = [&](std::uint16_t i) { return figureStates && figureStates[i] == 0 && !chosen[i]; };
    for (std::int16_t c = fallenCount; c < target; ++c) {
        bool any = false;
        for (std::uint16_t i = 0; i < spriteCount; ++i) any = any || upright(i);
        // No figure left to choose: the scan would never stop.
        if (!any) break;
        // For each casualty the scan starts again at figure 0 and goes round until a draw
        // succeeds. Low indices therefore get their chance first.
        for (std::uint16_t i = 0;; i = static_cast<std::uint16_t>((i + 1) % spriteCount)) {
            if (!upright(i)) continue;
            if (draws.Draw(0, 100) < chance) {
                chosen[i] = true;
                break;
            }
        }
    }
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        if (!chosen[i]) continue;
        // Giving up the slot marks the place as empty; SlotOffset and SlotStartValue answer -1
        // with their defaults.
        figureStates[i] = 1;
        figureSlots[i] = -1;
        FallFigure(static_cast<std::int16_t>(i), 1);
    }
    fallenCount = target;
}


// A unit can stand across two hexes, and a figure may only take the place of one that fell in its
// own hex. A missing sprite on either side counts as not beside.
bool VhPhysicalObject::StandsBeside(std::int16_t figure, const VhSprite* fallen) {
    const VhSprite* s = GetFigureSprite(figure);
    return s && fallen && s->GetHex() == fallen->GetHex();
}

// Entries run from 0 to 8. A bad slot, such as the -1 of a fallen figure, gives the zero offset
// instead of reading outside the tables.
Point3D VhPhysicalObject::SlotOffset(std::int16_t slot, std::uint32_t entry) const {
    if (slot < 0 || slot >= slotCount || entry > 8 || !slotOffsets[slot]) return Point3D();
    return slotOffsets[slot][entry];
}

// Same range rules as SlotOffset, but the fallback is -1, the value other callers pass when they
// have no start value of their own.
std::int16_t VhPhysicalObject::SlotStartValue(std::int16_t slot, std::uint32_t entry) const {
    if (slot < 0 || slot >= slotCount || entry > 8 || !slotFrames[slot]) return -1;
    return slotFrames[slot][entry];
}

// Picks one image of the "General" section at random: with 12 images a draw of 30 gives image 6.
// It returns false and leaves the frame untouched if there is no art, no death method, or no image
// in that section. The test for an empty section also keeps the remainder from dividing by zero.
bool VhPhysicalObject::DeathFrame(FrameInfo& frame) {
    QIF<Bitmap>* a = GetArt();
    if (!a || deathMethod == 0) return false;
    const std::int16_t section = a->SectionIndex("General");
    if (section < 0) return false;
    const std::int16_t count = a->ImageCount(section);
    if (count <= 0) return false;
    frame = FrameInfo("General", static_cast<std::int16_t>(PictureRandom() % static_cast<std::uint32_t>(count)));
    return true;
}

// Shows a death picture, or hides the sprite if none is wanted or found. It does not change
// figureStates, slots or fallenCount; the caller must do that. With deathCue false the picture is
// shown without the sound code, as CombatWithoutAnimation asks.
void VhPhysicalObject::FallFigure(std::int16_t i, std::int16_t showDeath, bool deathCue) {
    VhSprite* s = GetFigureSprite(i);
    if (!s) return;
    FrameInfo death;
    if (showDeath && DeathFrame(death)) {
        if (deathCue) s->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
        List<FrameInfo> l;
        l.AddTail(death);
        s->AddFramesEvent(GetHex(), kInPlace, l, 0, 2, 0);
    } else {
        s->AddTypeEvent(SpriteEvent::HideSprite);
    }
    // The list is checked first so that a sprite enters it only once.
    if (!looseSprites.Contains(s)) looseSprites.AddTail(s);
}

void VhPhysicalObject::ChangeFacing(LogicalCommandInfo& command, std::int16_t animate) {
    const DIRECTION* d = PayloadValue<DIRECTION>(command.data);
    if (!d) return;
    // While moves are being skipped the turn is put off too: it is only stored, and the facing
    // stays as it is.
    if (movesToSkip > 0) {
        pendingFacings.AddTail(*d);
        return;
    }
    flagDropped = 1;
    const auto to = static_cast<std::uint32_t>(*d);
    // A facing off the compass would index the slot tables out of range.
    if (to == facing || to < 1 || to > 8) return;
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
    // `facing` keeps the old value until every figure has its events, so the layout has to be
    // asked for with the new facing explicitly.
    const std::uint32_t from = facing;
    const std::uint32_t entry = LayoutDirectionFor(to);
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(static_cast<std::int16_t>(i)) ? GetFigureSprite(static_cast<std::int16_t>(i)) : nullptr;
        if (!s) continue;
        const std::int16_t slot = figureSlots[i];
        s->AddTypeEvent(5);
        s->AddTypeEvent(5);
        // Every figure gets the same value, since it depends only on the two facings.
        moveDirection = PassedThrough(from, to);
        const bool single = kind == 14 || kind == 16;
        std::int32_t duration = 0;
        // A turn through E or W takes two and a half times as long: at a step speed of 100 it
        // lasts 500 instead of 200. Kinds 14 and 16 and turns without animation last 0. The step
        // speed must not be 0.
        if (animate && !single) duration = ((moveDirection == 3 || moveDirection == 7) ? 50000 : 20000) / GetStepSpeed();
        List<FrameInfo> frames;
        if (single) {
            frames.AddTail(FrameInfo("Standing", static_cast<std::int16_t>(moveDirection - 1)));
        } else if (QIF<Bitmap>* a = GetArt()) {
            // The sections of the eight facings follow one another from sequenceBase: a base of 4
            // and direction 3 give section 6.
            const auto section = static_cast<std::int16_t>(sequenceBase + moveDirection - 1);
            for (std::int16_t f = 0; f < a->ImageCount(section); ++f) frames.AddTail(FrameInfo(kFacingNames[moveDirection], f));
        }
        s->PostSoundCode(10, static_cast<std::uint16_t>(kind), 0);
        // The first event carries the figure to its place in the new layout while it turns; the
        // second, with no duration, leaves it there in the standing frame of the new facing.
        s->AddFramesEvent(GetHex(), Point4(SlotOffset(slot, entry), duration), frames, SlotStartValue(slot, entry), 0, 0);
        s->AddFramesEvent(GetHex(), Point4(SlotOffset(slot, entry), 0), OneFrame("Standing", static_cast<std::int32_t>(to) - 1),
                      SlotStartValue(slot, entry), 0, 0);
        s->PostSoundCode(11, static_cast<std::uint16_t>(kind), 0);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    facing = to;
    if (HasNoFlag()) flag = nullptr;
}

// Each figure gets its whole walk queued here, while the unit itself counts as standing on the
// last hex of the route from the start.
void VhPhysicalObject::MoveAlongRoute(LogicalCommandInfo& command) {
    List<short> route;
    if (const List<short>* given = PayloadValue<List<short>>(command.data)) route = *given;
    // A command without a route means a single step to its region.
    if (route.IsEmpty()) route.AddTail(command.region);
    // With movesToSkip at 2 the next two moves are only stored and the third is played. The unit's
    // hex does not change for a stored move.
    if (movesToSkip > 0) {
        pendingMoves.AddTail(route);
        --movesToSkip;
        return;
    }
    short last = GetHex();
    route.PeekTail(last);
    objectId = static_cast<std::uint16_t>(last);
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            f->ChangeRegion(last);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
    if (const char* section = WalkSectionOf(kind)) walkSection = section;
    const std::uint32_t entry = GetLayoutDirection();
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(static_cast<std::int16_t>(i)) ? GetFigureSprite(static_cast<std::int16_t>(i)) : nullptr;
        if (!s) continue;
        const std::int16_t slot = figureSlots[i];
        const DirectionOffsets* offsets = nullptr;
        // The bound on the entry protects the index into `facings`. Without a record the offsets
        // stay null and the figure still walks.
        if (walkingData && !walkSection.empty() && entry <= 8) {
            FacingOffsets* record = WalkRecord(*walkingData, walkSection, slot);
            if (record) offsets = &record->facings[entry];
        }
        s->AddTypeEvent(5);
        s->AddTypeEvent(5);
        s->PostSoundCode(10, static_cast<std::uint16_t>(kind), 0);
        WalkFigureAlongPath(slot, s, &route, offsets, 0, 0);
    }
    flagDropped = 1;
    if (HasNoFlag()) flag = nullptr;
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(static_cast<std::int16_t>(i)) ? GetFigureSprite(static_cast<std::int16_t>(i)) : nullptr;
        if (s && !animating.Contains(s)) animating.AddTail(s);
    }
}

// Sends one figure out of the unit to its rear and hides it at the end. The opposite facing is
// (facing + 3) % 8 + 1: facing 1 gives 5, and facing 6 gives 2.
void VhPhysicalObject::WalkFigureAway(std::int16_t figure, const List<FrameInfo>& frames) {
    VhSprite* S = GetFigureSprite(figure);
    if (!S) return;
    const std::int16_t slot = figureSlots[figure];
    // Away from the unit is to its rear.
    const auto away = static_cast<std::uint32_t>((facing + 3) % 8 + 1);
    const DirectionOffsets* offsets = nullptr;
    const char* section = WalkSectionOf(kind);
    const std::uint32_t entry = GetLayoutDirection();
    if (walkingData && entry >= 1 && entry <= 8) {
        // Entry 0 is refused here, so the record always belongs to a real facing. A kind without
        // its own section uses the walkSection last set.
        FacingOffsets* record = WalkRecord(*walkingData, section ? std::string(section) : walkSection, slot);
        if (record) offsets = &record->facings[entry];
    }
    // A step straight back goes, as every march does, by the neighbour on the figure's side.
    std::uint32_t step = away;
    // Only N and S are changed. A figure left of the centre (negative x) that goes away to 5 steps
    // to 6, one on the right to 4.
    if (offsets && (away == 1 || away == 5)) {
        const bool left = offsets->extra.x < 0;
        step = away == 1 ? (left ? 8 : 2) : (left ? 6 : 4);
    }
    std::int16_t to = NeighbourHex(GetHex(), static_cast<std::int32_t>(step));
    ViewLayer* view = VhSprite::GetViewLayer(static_cast<std::int16_t>(viewIndex));
    ViewLandscape* land = view ? view->GetLandscape(0) : nullptr;
    // At the map's edge the figure walks off inside its own hex.
    if (to < 0 || to == GetHex() || (land && !land->HexExists(to))) to = GetHex();
    // The offsets are those of the straight direction `away`, even if the hex was reached by the
    // neighbouring `step`. Two events play the two points of the first hex in turn.
    if (offsets) {
        const HexOffsets& level = offsets->entries[away].hexes[0];
        S->AddFramesEvent(to, Point4(level.points[0], level.values[0]), frames, -1, 0, 0);
        S->AddFramesEvent(to, Point4(level.points[1], level.values[1]), frames, -1, 0, 0);
    } else {
        // Without walking data the frames play once at the hex's zero offset with a fixed
        // duration.
        S->AddFramesEvent(to, Point4(Point3D(), 1000), frames, -1, 0, 0);
    }
    // It has left the unit: nothing of it stays on the field.
    S->AddTypeEvent(SpriteEvent::HideSprite);
}

// Sends the unit along its route in disorder. The first rout also plays the drop frames and
// scatters spear, shield and helmet; a later one only walks the figures on.
void VhPhysicalObject::Rout(LogicalCommandInfo& command) {
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
    QIF<Bitmap>* a = GetArt();
    // The flag is already lowered at this point, but without rout pictures neither the position
    // nor the routed mark changes.
    if (!a || !a->HasSection("StandingR")) return;
    List<short> route;
    if (const List<short>* given = PayloadValue<List<short>>(command.data)) route = *given;
    // A rout with nowhere to go is played in the unit's own hex.
    if (route.IsEmpty()) route.AddTail(GetHex());
    // Names sections for kinds that WalkSectionOf lacks, such as 7 and 11 to 13. A kind in no
    // range, such as 6, keeps the present walkSection.
    static const struct {
        std::uint32_t lo, hi;
        const char* section;
    } kRoutSections[] = {{0, 2, "Foot"},      {3, 3, "Phalanx"},      {15, 15, "Phalanx"}, {4, 5, "Leader"},
                         {7, 7, "Chariot"},   {8, 10, "Mounted"},     {11, 11, "Companion"}, {12, 12, "Thessalian"},
                         {13, 13, "Elephant"}, {14, 14, "Supply"},    {16, 16, "Supply"}};
    for (const auto& r : kRoutSections)
        if (kind >= r.lo && kind <= r.hi) walkSection = r.section;
    // From here on the frames chosen through sequenceBase come from the rout sections; without
    // them the base stays as it was.
    const std::int16_t routN = a->SectionIndex("RoutN");
    if (routN >= 0) sequenceBase = static_cast<std::uint16_t>(routN);

    std::uint32_t firstStep = facing;
    {
        ListIterator<short> it(&route);
        // The direction needs two hexes; a route with only one leaves the unit's facing as the
        // direction for the helmet.
        short from = 0, to = 0;
        if (it.Next(from) && it.Next(to)) firstStep = DirectionTo(from, to);
    }
    const std::uint32_t entry = GetLayoutDirection();
    const std::int16_t dropN = a->SectionIndex("DropN");
    std::shared_ptr<bool> living = pictureAlive;
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(static_cast<std::int16_t>(i)) ? GetFigureSprite(static_cast<std::int16_t>(i)) : nullptr;
        if (!s) continue;
        const std::int16_t slot = figureSlots[i];
        s->AddTypeEvent(5);
        s->AddTypeEvent(5);
        if (!routed) {
            if (dropN >= 0) {
                // The drop sections are ordered by facing like the walking ones, so facing 3 uses
                // the third section from "DropN".
                const auto section = static_cast<std::int16_t>(dropN + facing - 1);
                List<FrameInfo> drop;
                if (const char* name = a->SectionName(section)) {
                    const std::int16_t n = a->ImageCount(section);
                    for (std::int16_t f = 0; f < n; ++f) {
                        // Each frame but the last is entered twice, which slows the drop: three
                        // frames become 0, 0, 1, 1, 2.
                        drop.AddTail(FrameInfo(name, f));
                        if (f + 1 < n) drop.AddTail(FrameInfo(name, f));
                    }
                }
                s->AddFramesEvent(GetHex(), kInPlace, drop, -1, 2, 0);
            }
            // Any of the three may be null, and the loop below passes over it.
            VhSprite* debris[3] = {MakeSpear(slot), MakeShield(slot), MakeHelmet(slot, firstStep)};
            static const int kWaits[3] = {5, 6, 15};
            for (int k = 0; k < 3; ++k) {
                VhSprite* d = debris[k];
                if (!d) continue;
                // The piece is hidden first and shown only after its waiting events, 5 for the
                // spear, 6 for the shield and 15 for the helmet, so the three don't appear
                // together.
                d->AddTypeEvent(SpriteEvent::HideSprite);
                for (int w = 0; w < kWaits[k]; ++w) d->AddTypeEvent(SpriteEvent::Notify);
                d->AddTypeEvent(SpriteEvent::ShowSprite);
                animating.AddTail(d);
                // Kept with the retired figures, so that the picture deletes the debris when it goes.
                retired.AddTail(d);
                // The piece is in both lists before it is announced. A receiver may end the
                // picture, so the mark is checked before the loop goes on.
                Container<Sprite*> p(d);
                delete Send(SPRITE_CREATED, &p);
                if (!*living) return;
            }
        }
        const DirectionOffsets* offsets = nullptr;
        if (walkingData && entry <= 8) {
            FacingOffsets* record = WalkRecord(*walkingData, walkSection, slot);
            if (record) offsets = &record->facings[entry];
        }
        s->PostSoundCode(10, static_cast<std::uint16_t>(kind), 0);
        // The last argument is 1 only for the first rout, the one in which the figures also drop
        // their arms.
        WalkFigureAlongPath(slot, s, &route, offsets, 1, routed ? 0 : 1);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    // The unit's hex changes only after the loop, because the drop events above ask for the hex it
    // is leaving.
    short last = GetHex();
    route.PeekTail(last);
    objectId = static_cast<std::uint16_t>(last);
    flagDropped = 1;
    // Set after the loop, so that every figure of the first rout drops its arms and not just the
    // first one. It also makes StartCommand ignore later orders to raise the flag.
    routed = 1;
}

// For each figure, the direction it fights in relative to the unit's front, or 0 if none of the
// engaged directions suits it.
std::vector<std::int16_t> VhPhysicalObject::CombatDirections(const List<short>* enemies) {
    bool engaged[9] = {};
    if (enemies) {
        ListIterator<short> it(const_cast<List<short>*>(enemies));
        short enemy = 0;
        while (it.Next(enemy)) {
            // Enemies that are not next to the unit's hex are ignored.
            if (!HexesAdjacent(GetHex(), enemy)) continue;
            // Turning back by facing - 1 steps makes the front direction 1: with facing 3 the
            // rotation is (3 + 7) % 8 = 2, so an enemy in direction 3 becomes 1.
            const auto d = RotateDirectionAnticlockwise(static_cast<DIRECTION>(DirectionTo(GetHex(), enemy)),
                                                        static_cast<std::uint8_t>((facing + 7) % 8));
            if (d >= 0 && d <= 8) engaged[d] = true;
        }
    }
    // Enemies on both sides of the front count as one straight ahead. Other engaged directions are
    // kept.
    if (engaged[2] && engaged[8]) {
        engaged[2] = engaged[8] = false;
        engaged[1] = true;
    }
    std::vector<std::int16_t> result(spriteCount, 0);
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        const std::int8_t* row = PreferenceFor(kind, i);
        if (!row) continue;
        // Starting at 9 with a strict comparison means an entry of 9 can never be chosen, and the
        // result stays 0.
        int best = 9;
        for (int d = 0; d <= 8; ++d) {
            if (engaged[d] && row[d] < best) {
                best = row[d];
                result[i] = static_cast<std::int16_t>(d);
            }
        }
    }
    return result;
}

// Like ChooseCasualties, but prefers figures with an opponent: one with direction 0 can be picked
// only after the scan has gone once round the unit. It only marks figures; states, slots and
// fallenCount are left to the caller.
std::vector<bool> VhPhysicalObject::ChooseCombatCasualties(const std::vector<std::int16_t>& directions, std::int16_t target) {
    std::vector<bool> chosen(spriteCount, false);
    // Above 100 figures the chance is 0, and the loop condition then ends the choice before a scan
    // that could never succeed.
    const std::int16_t chance = static_cast<std::int16_t>(spriteCount ? 100 / spriteCount : 0);
    CasualtyGenerator draws(GetHex());
    auto open = [&](std::uint16_t i) { return figureStates && figureStates[i] == 0 && !chosen[i]; };
    for (std::int16_t c = fallenCount; c < target && chance > 0; ++c) {
        bool any = false;
        for (std::uint16_t i = 0; i < spriteCount; ++i) any = any || open(i);
        // No figure left to choose: the scan would never stop.
        if (!any) break;
        // Reset for every casualty, so each one is first looked for among the engaged figures.
        bool wrapped = false;
        for (std::uint16_t i = 0;; ++i) {
            if (i == spriteCount) {
                i = 0;
                wrapped = true;
            }
            if (!open(i)) continue;
            // The draw stands before the test of the direction, so it is used up for unengaged
            // figures too. Swapping the two would change the numbers that all later figures get.
            if (draws.Draw(0, 100) < chance && directions[i] != 0) {
                chosen[i] = true;
                break;
            }
            // A second draw follows when the first did not decide. After the first round any open
            // figure can fall here, which lets the scan end even if nobody is engaged.
            if (draws.Draw(0, 100) < chance && wrapped) {
                chosen[i] = true;
                break;
            }
        }
    }
    return chosen;
}

// Lets the casualties fall at once and moves figures up into their places, all in one pass over
// the unit.
void VhPhysicalObject::CombatWithoutAnimation(LogicalCommandInfo& command) {
    const std::vector<std::int16_t> directions = CombatDirections(PayloadValue<List<short>>(command.data));
    const std::int16_t target = CasualtyTarget(spriteCount, minFigures, lossPercent);
    const std::vector<bool> chosen = ChooseCombatCasualties(directions, target);
    std::vector<std::int16_t> replaces(spriteCount, -1);
    const std::uint32_t F = GetLayoutDirection();
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = GetFigureSprite(static_cast<std::int16_t>(i));
        if (!s || !figureStates || figureStates[i] != 0) continue;
        // `replaces` names the fallen figure whose place this one takes. A figure that is itself a
        // casualty does not step up but falls in the branch below.
        if (!chosen[i] && replaces[i] >= 0) {
            // The slot is read before it is cleared. If figure 9 steps up for figure 4 in slot 4,
            // figure 4 ends with -1 and figure 9 with 4.
            const std::int16_t slot = figureSlots[replaces[i]];
            figureSlots[replaces[i]] = -1;
            figureSlots[i] = slot;
            // The figure steps up within its own hex (a unit across two hexes has two).
            s->AddFramesEvent(s->GetHex(), Point4(SlotOffset(slot, F), 0), OneFrame("Standing", static_cast<std::int32_t>(facing) - 1), -1, 0, 0);
            if (!animating.Contains(s)) animating.AddTail(s);
        } else if (chosen[i]) {
            figureStates[i] = 1;
            // Kinds 7, 13, 14 and 16 never close up. For the others the table names the figure
            // behind, which must exist and stand in the same hex.
            if (kind != 7 && kind != 13 && kind != 14 && kind != 16 && stepUpTable && stepUpTable[i] >= 0 &&
                stepUpTable[i] < spriteCount && StandsBeside(stepUpTable[i], s))
                replaces[stepUpTable[i]] = static_cast<std::int16_t>(i);
            FallFigure(static_cast<std::int16_t>(i), 1, false);
        }
    }
    if (target > fallenCount) fallenCount = target;
}

// Picks the casualties as CombatWithoutAnimation does, but leaves each figure's part, the falls
// and the stepping up included, to AnimateFigureCombat.
void VhPhysicalObject::CombatWithAnimation(LogicalCommandInfo& command) {
    const std::vector<std::int16_t> directions = CombatDirections(PayloadValue<List<short>>(command.data));
    const std::int16_t target = CasualtyTarget(spriteCount, minFigures, lossPercent);
    const std::int16_t newCasualties = static_cast<std::int16_t>(target > fallenCount ? target - fallenCount : 0);
    const std::vector<bool> chosen = ChooseCombatCasualties(directions, target);
    // Both arrays are shared by the calls for all figures, with -1 as the starting value of each
    // entry.
    std::vector<std::int16_t> stepUpTime(spriteCount, -1), stepUpFrom(spriteCount, -1);
    // Starts one low because it is raised before use: with 3 already fallen, the first new
    // casualty gets number 3 and the next 4.
    std::int16_t ordinal = static_cast<std::int16_t>(fallenCount - 1);
    std::shared_ptr<bool> living = pictureAlive;
    for (std::uint16_t i = 0; i < spriteCount; ++i) {
        if (!IsFigurePresent(static_cast<std::int16_t>(i)) || !GetFigureSprite(static_cast<std::int16_t>(i))) continue;
        if (chosen[i]) {
            // The state is set before the call, so the figure already counts as fallen while its
            // combat is being set up.
            figureStates[i] = 1;
            ++ordinal;
        }
        AnimateFigureCombat(static_cast<std::int16_t>(i), GetHex(), chosen[i] ? 1 : 0, stepUpTime.data(), stepUpFrom.data(),
                            ordinal, OneFrame("Standing", static_cast<std::int32_t>(facing) - 1), directions[i],
                            newCasualties, command.region);
        // A companion's announcement may have ended this picture.
        if (!*living) return;
    }
    if (target > fallenCount) fallenCount = target;
}
