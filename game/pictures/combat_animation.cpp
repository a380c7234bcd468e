// A figure's part of an animated combat: the turn to its enemy, two swing cycles, its fall at
// its moment, a rear figure stepping into a fallen comrade's place, rearing horses and the
// companions that run off the field.
#include "core/bus.h"
#include "core/events.h"
#include "game/logic/combat_records.h"
#include "game/pictures/hex_directions.h"
#include "game/pictures/picture_random.h"
#include "game/pictures/unit_pictures.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A companion's commands are the picture's own: they name no unit.
constexpr std::uint16_t kNoUnit = LogicalCommandInfo::kNoObject;

// The three tables share one index, clockwise from north with negative y upward: entry 1 is (20,
// -12) and CNE, entry 6 is (-30, 0) and CW. Reordering one means reordering all three.
const std::int16_t kStepX[8] = {0, 20, 30, 20, 0, -20, -30, -20};
const std::int16_t kStepY[8] = {-10, -12, 0, 12, 10, 12, 0, -12};
// A figure's swings: each half of a cycle lasts kHalf ms, the first starting at kFirstHalf; a
// swing's end takes a jitter of up to kJitterX, kJitterY pixels either way.
constexpr std::int32_t kFirstHalf = 600, kHalf = 1800;
constexpr std::int16_t kJitterX = 10, kJitterY = 5;
const char* const kCombatRow[8] = {"CN", "CNE", "CE", "CSE", "CS", "CSW", "CW", "CNW"};

int Rand() { return PictureRandom(); }

// Appends in the order given and does not clear the list first, so a repeated number shows that
// frame twice in a row.
void FillList(List<FrameInfo>& l, const char* name, std::initializer_list<int> frames) {
    for (int f : frames) l.AddTail(FrameInfo(name, static_cast<std::int16_t>(f)));
}

} // namespace

// Bounds how far a fighting figure strays from its slot, so it must follow any change to the step,
// jitter or timing constants. With the present tables it gives (70, 29).
Point VhPhysicalObject::FightShift() {
    // A swing's end: the step toward the enemy, the lunge (as far again) and the jitter. A fall or
    // a step into a comrade's place moves on from the step by its share of the half cycle since
    // its moment, which is never before the battle's clock started the first half.
    int x = 0, y = 0;
    for (int d = 0; d < 8; ++d) {
        const int sx = std::abs(kStepX[d]), sy = std::abs(kStepY[d]);
        // The last term is the longest share: the first half ends at 600 + 1800 = 2400, so a
        // moment at 0 gives 2400/1800 of a step. For sx = 30 that is 30 + 40 = 70, the same as the
        // lunge's 60 + 10.
        x = std::max({x, 2 * sx + kJitterX, sx + sx * (kFirstHalf + kHalf) / kHalf});
        y = std::max({y, 2 * sy + kJitterY, sy + sy * (kFirstHalf + kHalf) / kHalf});
    }
    return Point(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
}

// Without a main layer or a landscape the result is a default point, so a caller cannot tell that
// case from a real origin there.
Point3D VhPhysicalObject::HexPoint(std::int16_t hex) {
    ViewLayer* main = VhSprite::GetViewLayer(0);
    ViewLandscape* l = main ? main->GetLandscape(0) : nullptr;
    return l ? l->HexOrigin(hex) : Point3D();
}

// The landscape's own answer comes first; the free function serves when no landscape is loaded.
std::int16_t VhPhysicalObject::NeighbourHex(std::int16_t hex, std::int32_t direction) {
    ViewLayer* main = VhSprite::GetViewLayer(0);
    ViewLandscape* l = main ? main->GetLandscape(0) : nullptr;
    return l ? l->HexNeighbour(hex, direction) : HexNeighbour(hex, direction);
}

// Builds the path of a companion that flees in a straight line: the starting hex and up to eight
// more. It holds at least the starting hex, even when the first step is already blocked.
List<short> VhPhysicalObject::RunAwayPath(std::int16_t hex, std::int32_t direction) {
    ViewLayer* main = VhSprite::GetViewLayer(0);
    ViewLandscape* l = main ? main->GetLandscape(0) : nullptr;
    List<short> path;
    path.AddTail(hex);
    std::int16_t at = hex;
    for (int k = 0; k < 8; ++k) {
        const std::int16_t next = NeighbourHex(at, direction);
        // Off the map, or a direction a hex has no side in: the horse stops where it is.
        if (next < 0 || next == at || (l && !l->HexExists(next))) break;
        path.AddTail(next);
        at = next;
    }
    return path;
}

// Creates a companion, offers it to the layers, and gives it its command once it has a bus. The
// container lives on the stack, so it is valid only while the message is being sent.
void VhPhysicalObject::LaunchCompanion(const char* name, const LogicalCommandInfo& command) {
    auto* companion = new PHorse(name, GetHex(), 1, 8, 7);
    Container<VhPhysicalObject*> p(companion);
    // The reply belongs to the sender; it is not read, just freed. Whether the companion was
    // accepted shows in its bus instead.
    delete SendNamed("PhysicalObjectCreated", &p);
    if (!companion->GetBus()) {
        // No layer took it: nothing would ever tick or delete it.
        delete companion;
        return;
    }
    companion->QueueMessage(command);
}

// Adds a rearing sequence in 60 of 100 cases, then returns to the standing frame of the same
// direction. Kinds that cannot rear leave before the draw and use up no random number.
void VhPhysicalObject::QueueRearing(VhSprite* sprite, std::int16_t directionIndex) {
    if (!sprite || !(IsMounted() || kind == 13)) return;
    if (Rand() % 100 >= 60) return;
    QIF<Bitmap>* a = GetArt();
    if (!a || !a->HasSection("RN")) return;
    // Relies on the art keeping its rearing sections together, starting at RN and in the order of
    // kCombatRow.
    const auto section = static_cast<std::int16_t>(a->SectionIndex("RN") + directionIndex);
    a->SetCurrentSection(section);
    const char* name = a->SectionName(section);
    if (!name) return;
    List<FrameInfo> l;
    FillList(l, name, {0, 1, 2, 3, 4, 2});
    l.AddTail(FrameInfo("Standing", directionIndex));
    sprite->AddFramesEvent(GetHex(), Point4(Point3D(), 0), l, -1, 2, 0);
}

// Queues one figure's whole combat on its sprite. The calls for a unit share stepUpTime and
// stepUpFrom, where -1 in stepUpTime means no step: a casualty's call writes the entry of the
// figure that replaces it, and that figure reads it at the start of its own call. The casualty
// must therefore be animated first.
void VhPhysicalObject::AnimateFigureCombat(std::int16_t figure, std::int16_t hex, std::int16_t isCasualty,
                                           std::int16_t stepUpTime[], std::int16_t stepUpFrom[],
                                           std::int16_t casualtyOrdinal, List<FrameInfo> standingFrames,
                                           std::int32_t direction, std::int16_t newCasualties, std::int16_t strikeFirst) {
    const bool mounted = IsMountedKind() != 0;
    VhSprite* sprite = GetFigureSprite(figure);
    if (!sprite) return;
    std::int16_t slot = figureSlots[figure];
    const bool stepPending = stepUpTime[figure] != -1;
    const std::int32_t stepTime = stepUpTime[figure];
    List<FrameInfo> advance, strike, back, casualty;
    std::int32_t deathTime = 0;
    const std::uint32_t F = GetLayoutDirection();
    // A copy of the shared flag outlives the picture, so it can still be read if launching a
    // companion destroys this object.
    std::shared_ptr<bool> living = pictureAlive;

    if (isCasualty) {
        if (mounted) {
            const int r = Rand() % 100;
            const char* horse = kind == 10 ? "Cataphracted Horse" : "Horse";
            if (r < 15) {
                const std::int32_t d = Rand() % 8 + 1;
                LaunchCompanion(horse, LogicalCommandInfo(kNoUnit, new Container<List<short>>(RunAwayPath(hex, d)),
                                                          hex, BusMessage(LOGICAL_OBJECT_MOVED)));
            } else {
                LaunchCompanion(horse, LogicalCommandInfo(kNoUnit,
                                                          new Container<MethodOfDeathStruct>(MethodOfDeathStruct(100, 4, 0xFFFF)), hex,
                                                          BusMessage(static_cast<int>(RegisterMessage("CohesionHit")))));
            }
            // Nothing may touch a member after a launch until the flag is checked; the next test
            // already reads kind.
            if (!*living) return;
        }
        if (kind == 7 && Rand() % 100 < 25) {
            const std::int32_t d = Rand() % 8 + 1;
            LaunchCompanion("Running Chariot", LogicalCommandInfo(kNoUnit,
                                                                  new Container<List<short>>(RunAwayPath(hex, d)), hex,
                                                                  BusMessage(LOGICAL_OBJECT_MOVED)));
            if (!*living) return;
        }
        const int parts = newCasualties > 0 ? newCasualties * 2 : 2;
        // Spreads the falls over 7200 ms, at the middle of equal shares. Three new casualties give
        // parts = 6 and moments 1200, 3600 and 6000. A count of zero or less uses 2, which avoids
        // a division by zero and puts the first fall at 3600.
        deathTime = ((casualtyOrdinal - fallenCount) * 2 + 1) * 7200 / parts;
        FrameInfo death;
        if (DeathFrame(death)) casualty.AddTail(death);
        // Four kinds never close up. For the others the table names the figure that steps in, and
        // it must be a valid index and stand beside the fallen one.
        if (kind != 7 && kind != 13 && kind != 14 && kind != 16 && stepUpTable) {
            const std::int16_t p = stepUpTable[figure];
            if (p >= 0 && p < spriteCount && StandsBeside(p, sprite)) {
                stepUpTime[p] = static_cast<std::int16_t>(deathTime);
                stepUpFrom[p] = figure;
            }
        }
    }

    // Direction 0 means no enemy to turn to: a survivor gets no events, while a casualty stands
    // until its moment and then falls, or is hidden if it has no death frame.
    if (direction == 0) {
        if (!isCasualty) return;
        sprite->AddFramesEvent(hex, Point4(SlotOffset(slot, F), deathTime), standingFrames, -1, 0, 0);
        sprite->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
        if (casualty.IsEmpty()) sprite->AddTypeEvent(SpriteEvent::HideSprite);
        else sprite->AddFramesEvent(hex, Point4(Point3D(), 0), casualty, 0, 2, 0);
        if (!looseSprites.Contains(sprite)) looseSprites.AddTail(sprite);
        return;
    }

    // Directions count from 1, table indices from 0. Adding 7 modulo 8 takes one off the facing
    // without going negative: facing 1 gives no turn, facing 3 gives two steps.
    const auto d = static_cast<std::int16_t>(
        RotateDirectionClockwise(static_cast<DIRECTION>(direction), static_cast<std::uint8_t>((GetSpriteFacing() + 7) % 8)) - 1);
    if (d < 0 || d > 7) return;
    if (QIF<Bitmap>* a = GetArt()) a->SetCurrentSection(static_cast<std::int16_t>(standSection + d));
    const char* seq = kCombatRow[d];
    Point3D lunge;
    // Variants 1 and 3 set a lunge, so their halves move the figure; variants 0 and 2 leave it
    // zero and fight on the spot, apart from the jitter.
    switch (kindVariant) {
    case 0:
        FillList(advance, seq, {0, 1, 2, 3});
        FillList(strike, seq, {4, 5, 6, 7, 8});
        FillList(back, seq, {9, 10, 1, 2, 3});
        break;
    case 1:
        FillList(advance, seq, {0, 1, 2, 3});
        FillList(strike, seq, {0, 1, 2, 3});
        FillList(back, seq, {3, 2, 1, 0});
        lunge = Point3D(kStepX[d], kStepY[d], 0);
        break;
    case 2:
        FillList(advance, seq, {0, 1, 2, 3, 4, 5});
        FillList(strike, seq, {6, 7, 8, 9, 10, 11, 12, 13});
        FillList(back, seq, {14, 15, 16, 17, 18, 19, 0, 1, 2, 3, 4, 5});
        break;
    case 3:
        FillList(advance, seq, {1, 2, 3});
        FillList(strike, seq, {1, 1, 2, 2, 3, 3});
        FillList(back, seq, {3, 3, 2, 2, 1, 1});
        lunge = Point3D(kStepX[d], kStepY[d], 0);
        break;
    default: break;
    }
    const Point3D P(kStepX[d], kStepY[d], 0);
    // Separate statements fix the order of the two draws; as arguments of one call their order
    // would be unspecified. Rand() % 21 runs from 0 to 20, so x lies between 10 and -10.
    auto jitter = [&]() {
        const auto y = static_cast<std::int16_t>(kJitterY - Rand() % (2 * kJitterY + 1));
        const auto x = static_cast<std::int16_t>(kJitterX - Rand() % (2 * kJitterX + 1));
        return Point3D(x, y, 0);
    };

    sprite->AddTypeEvent(5);
    sprite->AddTypeEvent(5);
    // Draws again on each pass, and k = 4 cannot pass, so this adds none to four events to the two
    // above.
    for (int k = 0; Rand() % 5 > k; ++k) sprite->AddTypeEvent(5);
    sprite->PostSoundCode(15, static_cast<std::uint16_t>(kind), static_cast<std::uint16_t>(kindVariant));
    {
        const Point3D J = jitter();
        // Lasts 560 to 640 ms, centred on kFirstHalf, so figures do not move in lockstep.
        sprite->AddFramesEvent(hex, Point4(SlotOffset(slot, F) + P + J, 640 - Rand() % 81), advance, -1, 0, 0);
    }

    std::int32_t carry = 0, t = kFirstHalf;
    bool stepped = false, dead = false;
    // Reads slot by reference, so after a step-up it gives the value of the new place.
    auto frameNumber = [&]() { return SlotStartValue(slot, F); };
    // Queues one half cycle. The sign s is +1 for a strike and -1 for the way back: with a lunge
    // of 30 to the east, the strike ends at 60 from the slot and the way back at 0, before jitter.
    auto half = [&](const List<FrameInfo>& frames, int s) {
        if (dead) return;
        // The test is strict, so a moment on a boundary belongs to the next half: 6000 is not in
        // the half ending at 6000 but in the one from 6000 to 7800, with dt = 1800.
        if (isCasualty && deathTime < t + kHalf) {
            const std::int32_t dt = t + kHalf - deathTime;
            const Point3D at = SlotOffset(slot, F) + P +
                               Point3D(static_cast<std::int16_t>(s * kStepX[d] * dt / kHalf),
                                       static_cast<std::int16_t>(s * kStepY[d] * dt / kHalf), 0);
            sprite->AddFramesEvent(hex, Point4(at, dt), frames, -1, 0, 0);
            sprite->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
            sprite->AddFramesEvent(hex, Point4(Point3D(), 0), casualty, 0, 2, 0);
            dead = true;
            return;
        }
        // The figure first moves relative to its old slot, then takes over the fallen one's, and
        // later offsets start from there. The stepped flag keeps this from happening twice.
        if (stepPending && !stepped && stepTime < t + kHalf) {
            stepped = true;
            const std::int32_t dt = t + kHalf - stepTime;
            const Point3D at = SlotOffset(slot, F) + P +
                               Point3D(static_cast<std::int16_t>(s * kStepX[d] * dt / kHalf),
                                       static_cast<std::int16_t>(s * kStepY[d] * dt / kHalf), 0);
            sprite->AddFramesEvent(hex, Point4(at, dt), frames, frameNumber(), 0, 0);
            const std::int16_t from = stepUpFrom[figure];
            if (from >= 0 && from < spriteCount) {
                figureSlots[figure] = figureSlots[from];
                // The fallen figure gives up its slot, so no two figures hold the same one.
                figureSlots[from] = -1;
                slot = figureSlots[figure];
            }
            // With a short dt the rest of the half gets its own move to the new place: dt = 600
            // leaves 1200 ms.
            if (dt < 800) {
                carry = 0;
                const Point3D to = SlotOffset(slot, F) + P + Point3D(static_cast<std::int16_t>(s * lunge.x),
                                                                      static_cast<std::int16_t>(s * lunge.y), 0);
                sprite->AddFramesEvent(hex, Point4(to, kHalf - dt), frames, frameNumber(), 0, 0);
            } else {
                carry = kHalf - dt;
            }
        } else {
            const Point3D J = jitter();
            const Point3D to = SlotOffset(slot, F) + P +
                               Point3D(static_cast<std::int16_t>(s * lunge.x), static_cast<std::int16_t>(s * lunge.y), 0) + J;
            // Without a carry this lasts 1740 to 1860 ms, centred on kHalf.
            sprite->AddFramesEvent(hex, Point4(to, 1860 + carry - Rand() % 121), frames, frameNumber(), 0, 0);
        }
        t += kHalf;
    };
    // Two cycles make four halves, starting at 600, 2400, 4200 and 6000. Rearing follows the
    // strike in either order, and a fallen figure queues no more of it.
    for (int cycle = 0; cycle < 2 && !dead; ++cycle) {
        if (strikeFirst == 0) {
            half(back, -1);
            half(strike, +1);
            if (!dead) QueueRearing(sprite, d);
        } else {
            half(strike, +1);
            if (!dead) QueueRearing(sprite, d);
            half(back, -1);
        }
    }
    if (isCasualty) {
        if (!dead) {
            // A casualty whose moment lies beyond both cycles falls at their end.
            sprite->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
            sprite->AddFramesEvent(hex, Point4(Point3D(), 0), casualty, 0, 2, 0);
            if (casualty.IsEmpty()) sprite->AddTypeEvent(SpriteEvent::HideSprite);
        }
        if (!looseSprites.Contains(sprite)) looseSprites.AddTail(sprite);
    } else {
        // A survivor goes back to its slot without the step toward the enemy; after a step-up that
        // is the comrade's place.
        sprite->AddFramesEvent(hex, Point4(SlotOffset(slot, F), 0), back, -1, 0, 0);
        sprite->AddFramesEvent(hex, Point4(Point3D(), 0), standingFrames, -1, 2, 0);
        if (!animating.Contains(sprite)) animating.AddTail(sprite);
    }
    sprite->PostSoundCode(16, static_cast<std::uint16_t>(kind), 0);
}
