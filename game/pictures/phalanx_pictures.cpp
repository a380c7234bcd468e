// The close-order pictures across two hexes: the phalanx (twenty figures in two ranks, its march,
// wheel, about-face, rout with dropped equipment, combat and return of figures) and the heavy
// infantry, a phalanx that fires volleys and turns its figures' sprites by drill commands.
#include "core/bus.h"
#include "core/events.h"
#include "core/geometry_stream.h"
#include "game/pictures/casualty_generator.h"
#include "game/pictures/flag.h"
#include "game/logic/hex_geometry.h"
#include "game/pictures/hex_directions.h"
#include "game/pictures/phalanx_places.h"
#include "game/pictures/picture_random.h"
#include "game/pictures/unit_pictures.h"
#include "game/pictures/volley_table.h"
#include "landscape/physical/physical_layer.h"

#include <vector>

namespace {

// The top four bits of the command's number are masked off before the comparison, so a command
// that carries flags there still matches its registered name.
bool Is(const LogicalCommandInfo& c, const char* name) {
    return (c.command.Number() & 0x0FFFFFFFu) == RegisterMessage(name);
}

// A list of one frame makes an AddFramesEvent call set a still picture instead of playing a
// sequence.
List<FrameInfo> OneFrame(const char* sequence, std::int32_t frame) {
    List<FrameInfo> l;
    l.AddTail(FrameInfo(sequence, static_cast<std::int16_t>(frame)));
    return l;
}

int Rand() { return PictureRandom(); }

// Index 0 is empty because facings run clockwise from 1 (N) to 8 (NW); the same numbering is used
// by the layouts, the fire rows and the volley tables.
const char* const kFacingNames[9] = {"", "N", "NE", "E", "SE", "S", "SW", "W", "NW"};
const char* const kFireRow[9] = {"", "MN", "MNE", "ME", "MSE", "MS", "MSW", "MW", "MNW"};

// A facing of 0 or above 8 becomes 1, so the result can index a nine-entry table or enter a
// rotation without a range test.
std::uint32_t Compass(std::uint32_t f) { return (f >= 1 && f <= 8) ? f : 1; }

// Each place's sprite layer, by facing N .. NW: the front of the formation is drawn last.
const std::int16_t kPlaceLayers[20][8] = {
    {10, 1, 2, 2, 11, 20, 18, 19},   {9, 3, 2, 4, 12, 18, 18, 17},   {8, 5, 4, 6, 13, 16, 16, 15},
    {7, 7, 6, 8, 14, 14, 14, 13},    {6, 9, 8, 10, 15, 12, 12, 11},  {5, 11, 10, 12, 16, 10, 10, 9},
    {4, 13, 12, 14, 17, 8, 8, 7},    {3, 15, 14, 16, 18, 6, 6, 5},   {2, 17, 16, 18, 19, 4, 4, 3},
    {1, 19, 18, 20, 20, 2, 2, 1},    {20, 2, 1, 1, 1, 19, 17, 20},   {19, 4, 1, 3, 2, 17, 17, 18},
    {18, 6, 3, 5, 3, 15, 15, 16},    {17, 8, 5, 7, 4, 13, 13, 14},   {16, 10, 7, 9, 5, 11, 11, 12},
    {15, 12, 9, 11, 6, 9, 9, 10},    {14, 14, 11, 13, 7, 7, 7, 8},   {13, 16, 13, 15, 8, 5, 5, 6},
    {12, 18, 15, 17, 9, 3, 3, 4},    {11, 20, 17, 19, 10, 1, 1, 2},
};

// The direction the figures that wheel in place turn through, by old and new facing.
std::uint32_t WheelThrough(std::uint32_t from, std::uint32_t to) {
    // The result is a direction to step through on the way round, so a turn from 2 (NE) to 4 (SE)
    // plays 3 (E), as does the turn back. From 1, a turn to 2 goes through 2 and any other target
    // goes through 8. An old facing without a case of its own gives the new facing.
    switch (from) {
    case 1: return to == 2 ? 2 : 8;
    case 2: return to == 4 ? 3 : 2;
    case 4: return to == 2 ? 3 : 4;
    case 5: return to == 6 ? 6 : 4;
    case 6: return to == 8 ? 7 : 6;
    case 8: return to == 6 ? 7 : 8;
    default: return Compass(to);
    }
}

// Integer division drops the half toward zero, so 7 becomes 3 and -7 becomes -3.
Point3D Half(const Point3D& p) { return Point3D(p.x / 2, p.y / 2, p.z / 2); }

// The iterator wants a list it may change, hence the cast; the loop only reads. The copy allows
// indexing and range loops, and an empty list gives an empty vector.
std::vector<short> Hexes(const List<short>& l) {
    std::vector<short> v;
    ListIterator<short> it(const_cast<List<short>*>(&l));
    short h = 0;
    while (it.Next(h)) v.push_back(h);
    return v;
}

} // namespace

// --- PPhalanx ---

Point3D PPhalanx::PlaceOffset(std::int16_t place, std::uint32_t direction) {
    // Directions 1 to 8 map to table columns 0 to 7. A place or direction out of range yields the
    // default point instead of a read past the table, and the height is 0 in every layout.
    if (place < 0 || place >= kPlaces || direction < 1 || direction > 8) return Point3D();
    return Point3D(pictures::kPhalanxPlaces[place][direction - 1][0], pictures::kPhalanxPlaces[place][direction - 1][1], 0);
}

// The figures overlap, so a place needs another drawing layer when the formation faces another
// way: place 0 has layer 10 facing N and 11 facing S. Out of range gives -1.
std::int16_t PPhalanx::PlaceLayer(std::int16_t place, std::uint32_t f) {
    if (place < 0 || place >= kPlaces || f < 1 || f > 8) return -1;
    return kPlaceLayers[place][f - 1];
}

PPhalanx::PPhalanx(const char* artName_, std::int16_t hex, std::uint32_t facing_)
    : VhPhysicalObject(artName_, hex, facing_), firstRegion(hex), secondRegion(kNoRegion) {
    // The second hex is derived from the first and the facing, so the two must be set before this
    // call. It stays kNoRegion when the map has no hex on that side.
    secondRegion = FlankRegion(hex, static_cast<std::int32_t>(facing_));
    // Ten of the twenty figures remain even at a loss of 100 percent, because losses are counted
    // on spriteCount - minFigures.
    minFigures = 10;
    kind = 3;
    kindVariant = 1;
}

// The caller receives a newly allocated picture with this one's art. The heavy infantry overrides
// it, so that a copy made through the base class keeps its own kind.
VhPhysicalObject* PPhalanx::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PPhalanx(artName.c_str(), hex, facing_);
}

std::int16_t PPhalanx::FlankRegion(std::int16_t region, std::int32_t direction) const {
    // A flipped picture looks for its flank on the opposite side, so 2 becomes 6 and 6 becomes 2.
    // Directions 3 and 7 are refused below, since a hex has no side there.
    if (flipped) direction = direction > 4 ? direction - 4 : direction + 4;
    // The layout's sides are the map grid's sides of the same numbers; the neighbour is found by
    // column and row, so that no flank of a hex in row 0 or row 99 lies in the next column over.
    if (region < 0 || (direction != 1 && direction != 2 && direction != 4 && direction != 5 && direction != 6 && direction != 8))
        return kNoRegion;
    // Hex numbers are kept as signed 16-bit values here, so a result above 0x7FFF is treated like
    // a missing neighbour and does not turn into a negative hex.
    const unsigned short next = hex::Step(static_cast<unsigned short>(region), direction);
    return next == hex::NoRegion || next > 0x7FFF ? kNoRegion : static_cast<std::int16_t>(next);
}

// This undoes FlankRegion for the same direction: it finds the first hex when the second is known,
// which TurnToFacing needs when the second hex is the pivot.
std::int16_t PPhalanx::OppositeFlankRegion(std::int16_t region, std::int32_t direction) const {
    return FlankRegion(region, direction > 4 ? direction - 4 : direction + 4);
}

// The second hex's path is the first one's shifted sideways hex by hex, so both have the same
// length and the formation keeps its facing on the way. At the map's edge an entry can be
// kNoRegion.
List<short> PPhalanx::FlankPath(const List<short>& path) const {
    List<short> out;
    for (short r : Hexes(path)) out.AddTail(FlankRegion(r, static_cast<std::int32_t>(facing)));
    return out;
}

// The side on which the flank lies depends on the flag, so the second hex is worked out again
// here. Setting the flag alone would leave the picture on a stale hex.
void PPhalanx::SetFlipped(std::uint16_t flag_) {
    flipped = flag_;
    secondRegion = FlankRegion(firstRegion, static_cast<std::int32_t>(facing));
}

// View 1 shows the picture flipped and other views do not, so changing the view also moves the
// second hex through SetFlipped.
void PPhalanx::SetViewIndex(std::uint16_t v) {
    VhPhysicalObject::SetViewIndex(v);
    SetFlipped(v == 1 ? 1 : 0);
}

// The container is newly allocated for the caller. Its second entry can be kNoRegion when the
// flank falls off the map.
Container<List<short>>* PPhalanx::GetRegions() {
    List<short> l;
    l.AddTail(firstRegion);
    l.AddTail(secondRegion);
    return new Container<List<short>>(l);
}

std::int16_t PPhalanx::DebrisRegion(std::int16_t place) const { return InFirstRegion(place) ? firstRegion : secondRegion; }

// The sprite's own hex is used, not the hex its place belongs to, because a figure may have
// changed places. A figure without a sprite counts as standing in the first hex.
std::int16_t PPhalanx::FigureRegion(std::int16_t figure) {
    VhSprite* s = GetFigureSprite(figure);
    return s ? s->GetHex() : firstRegion;
}

// Figure i starts in place i, and from then on the two numbers are kept apart: sprites and states
// go by figure, offsets and layers by place. The slot tables are filled from slotCount upward, so
// a second call would append twenty more places.
void PPhalanx::SetUpFigures() {
    const FrameInfo first("Standing", static_cast<std::int16_t>(GetSpriteFacing() - 1));
    const std::uint32_t F = Compass(facing);
    for (std::int16_t p = 0; p < kPlaces; ++p) {
        // Nine entries allow indexing by facing 1 to 8 directly; entry 0 is unused. The slot
        // tables keep both arrays after this loop.
        auto* offsets = new Point3D[9];
        auto* layers = new std::int16_t[9]();
        for (std::uint32_t d = 1; d <= 8; ++d) {
            offsets[d] = PlaceOffset(p, d);
            layers[d] = PlaceLayer(p, d);
        }
        slotOffsets[slotCount] = offsets;
        slotFrames[slotCount] = layers;
        ++slotCount;
        // The hex follows the place, while offset and layer follow the facing, so a figure starts
        // at its final spot without a move being queued.
        AddFigure(MakeFigureSprite(InFirstRegion(p) ? firstRegion : secondRegion, offsets[F], first, layers[F], this, p));
    }
    // A fallen front-rank figure's place is taken by the figure behind it.
    delete[] stepUpTable;
    stepUpTable = new std::int16_t[kPlaces];
    // Places 0 to 9 are the front rank and 10 to 19 stand behind them, so place 3 is filled from
    // 13. The rear rank has -1, since nobody stands behind it.
    for (std::int16_t p = 0; p < kPlaces; ++p) stepUpTable[p] = static_cast<std::int16_t>(p < 10 ? p + 10 : -1);
    GetFigureSprite(kPlaces - 1)->EnableAllSounds();
    for (std::int16_t i = 0; i < kPlaces; ++i) places[i] = i;
    delete[] figureStates;
    // The empty parentheses set the states to 0, which means standing; combat sets 1 for a figure
    // that falls, and a return of figures sets 0 again.
    figureStates = new std::uint16_t[kPlaces]();
}

// The two hexes come before the base record, and CheckSaved and Load read in that order; a change
// here has to be made in all three. The cast to unsigned and back keeps a negative hex number
// intact.
void PPhalanx::Save(SuperString& s) {
    s << static_cast<std::uint16_t>(firstRegion) << static_cast<std::uint16_t>(secondRegion);
    VhPhysicalObject::Save(s);
}

// The record is read into locals, so the picture is unchanged whether or not it passes. The chain
// stops at the first failure, and the base record is judged last because it follows the hexes in
// the stream.
bool PPhalanx::CheckSaved(SuperString& s) {
    std::uint16_t a = 0, b = 0;
    s >> a >> b;
    // Its two hexes: the flank hex of a phalanx at the map's edge lies beside the map.
    return !s.Failed() && VhSprite::SavedHexHeld(a, true) && VhSprite::SavedHexHeld(b, true) &&
           VhPhysicalObject::CheckSaved(s);
}

// The hexes wait in locals until the base record has loaded. Storing them earlier would leave a
// failed load with new hexes and old figures.
void PPhalanx::Load(SuperString& s) {
    std::uint16_t a = 0, b = 0;
    s >> a >> b;
    if (s.Failed()) return;
    VhPhysicalObject::Load(s);
    // A refused base record leaves the picture whole as it was.
    if (s.Failed()) return;
    firstRegion = static_cast<std::int16_t>(a);
    secondRegion = static_cast<std::int16_t>(b);
}

// The result points into the walking data and must not be deleted. It is null for a direction or
// place out of range, and when the data, its Phalanx section or the place's record is absent, so
// callers need to allow for null.
const DirectionOffsets* PPhalanx::PhalanxWalk(std::int16_t place, std::uint32_t direction) {
    if (!walkingData || direction < 1 || direction > 8 || place < 0) return nullptr;
    const std::int16_t k = walkingData->SectionIndex("Phalanx");
    FacingOffsets* record = k >= 0 ? walkingData->GetBitmap(place, k) : nullptr;
    return record ? &record->facings[direction] : nullptr;
}

// The flag's queued movement here is LowerFlag. The flag joins the animating list once, since a
// second entry would have it listed twice.
void PPhalanx::RaiseFlagForCommand() {
    if (HasNoFlag() || !flag) return;
    if (auto* f = dynamic_cast<Flag*>(flag)) {
        f->LowerFlag(basePoint, 1);
        if (!animating.Contains(f)) animating.AddTail(f);
    }
}

// Commands are told apart by registered name or by fixed number. The NA forms share the handler of
// the plain form and pass 0 for the animation, so both end in the same state. What is not matched
// goes to the base class.
void PPhalanx::StartCommand(LogicalCommandInfo& command) {
    const std::uint32_t number = command.command.Number() & 0x0FFFFFFFu;
    if (Is(command, "AboutFace")) PlayAboutFace(command, 1);
    else if (Is(command, "AboutFaceNA")) PlayAboutFace(command, 0);
    else if (Is(command, "TerminalRout")) PhalanxRout(command);
    else if (Is(command, "RestoreCohesion")) PhalanxRestore(command);
    else if (Is(command, "CombatAnimate")) PhalanxCombat(command);
    else if (Is(command, "UnitTeleport")) PhalanxTeleport(command);
    else if (Is(command, "UnitInserted")) PhalanxInsert(command);
    else if (number == LOGICAL_OBJECT_MOVED) March(command);
    else if (Is(command, "ChangeFacingNA")) TurnToFacing(command, 0);
    else if (number == CHANGE_UNIT_FACING) TurnToFacing(command, 1);
    else VhPhysicalObject::StartCommand(command);
}

// Each figure is given the path of the hex it stands in, and the formation's two hexes are set to
// the paths' ends at once, while the sprites are still to play their events.
void PPhalanx::March(LogicalCommandInfo& command) {
    flagDropped = 1;
    walkSection = "Phalanx";
    List<short> P1;
    if (const List<short>* given = PayloadValue<List<short>>(command.data)) P1 = *given;
    // Without a path in the command, the march goes straight to the command's region, so the list
    // is not empty from here on.
    if (P1.IsEmpty()) P1.AddTail(command.region);
    // While moves are to be skipped, the path is stored and nothing is played; each stored march
    // uses up one skip. TurnToFacing tests the same counter but leaves it unchanged.
    if (movesToSkip > 0) {
        pendingMoves.AddTail(P1);
        --movesToSkip;
        return;
    }
    List<short> P2 = FlankPath(P1);
    const std::uint32_t L = GetLayoutDirection();
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t q = places[i];
        s->AddTypeEvent(5);
        s->AddTypeEvent(5);
        s->PostSoundCode(10, 3, 0);
        // The sprite's hex decides between the two paths. If both hexes are the same the first
        // path serves everyone. The walk data is looked up by place, so figures keep their spacing
        // on the way.
        WalkFigureAlongPath(q, s, s->GetHex() == secondRegion && secondRegion != firstRegion ? &P2 : &P1, PhalanxWalk(q, L), 0, 0);
    }
    short last = 0;
    // The hexes may change only after the loop above, which compares each sprite with the old
    // second hex. The picture's id moves along with the first hex.
    if (P1.PeekTail(last)) objectId = static_cast<std::uint16_t>(firstRegion = last);
    if (P2.PeekTail(last)) secondRegion = last;
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            f->ChangeRegion(GetHex());
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (s && !animating.Contains(s)) animating.AddTail(s);
    }
}

// On the first rout figures throw down spear, shield and helmet and then run; a later rout skips
// the dropping because routed is set at the end. Art without a StandingR section plays no rout,
// though the flag command has already been queued.
void PPhalanx::PhalanxRout(LogicalCommandInfo& command) {
    RaiseFlagForCommand();
    QIF<Bitmap>* a = GetArt();
    if (!a || !a->HasSection("StandingR")) return;
    List<short> P1;
    if (const List<short>* given = PayloadValue<List<short>>(command.data)) P1 = *given;
    // A rout with nowhere to go is played in the unit's own hexes.
    if (P1.IsEmpty()) P1.AddTail(firstRegion);
    List<short> P2 = FlankPath(P1);
    walkSection = "Phalanx";
    const std::int16_t routN = a->SectionIndex("RoutN");
    // The base now points at the rout sequences. TurnToFacing counts its walking sections from the
    // same base, so later turns use them too.
    if (routN >= 0) sequenceBase = static_cast<std::uint16_t>(routN);
    const std::vector<short> path = Hexes(P1);
    // The path's first entry may be the hex the unit already stands in, so the second one gives
    // the direction when there is one. The helmet is made for this direction.
    const std::uint32_t runDirection = DirectionTo(GetHex(), path.size() > 1 ? path[1] : path[0]);
    const std::uint32_t L = GetLayoutDirection();
    const std::int16_t dropN = a->SectionIndex("DropN");
    // Announcing a new sprite can end with this picture being deleted. The shared flag outlives
    // the object and can be tested before a member is touched again.
    std::shared_ptr<bool> living = pictureAlive;
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t q = places[i];
        const std::int16_t r = s->GetHex();
        s->AddTypeEvent(5);
        s->AddTypeEvent(5);
        if (!routed) {
            if (dropN >= 0) {
                // The drop sections lie side by side in compass order from DropN, so a sprite
                // facing of 3 takes the section two after it.
                const auto section = static_cast<std::int16_t>(dropN + GetSpriteFacing() - 1);
                List<FrameInfo> drop;
                if (const char* name = a->SectionName(section)) {
                    const std::int16_t n = a->ImageCount(section);
                    for (std::int16_t f = 0; f < n; ++f) {
                        drop.AddTail(FrameInfo(name, f));
                        // Every image but the last is shown twice, so three images play as 0, 0,
                        // 1, 1, 2.
                        if (f + 1 < n) drop.AddTail(FrameInfo(name, f));
                    }
                }
                s->AddFramesEvent(r, Point4(Point3D(), 0), drop, -1, 2, 0);
            }
            VhSprite* pieces[3] = {MakeSpear(q), MakeShield(q), MakeHelmet(q, runDirection)};
            // The piece is hidden for this many Notify events and then shown, so spear and shield
            // appear after 5 and the helmet after 15, once the drop is under way.
            static const int kWaits[3] = {5, 5, 15};
            for (int k = 0; k < 3; ++k) {
                VhSprite* d = pieces[k];
                if (!d) continue;
                d->AddTypeEvent(SpriteEvent::HideSprite);
                for (int w = 0; w < kWaits[k]; ++w) d->AddTypeEvent(SpriteEvent::Notify);
                d->AddTypeEvent(SpriteEvent::ShowSprite);
                animating.AddTail(d);
                // Kept with the retired figures, so that the picture deletes the pieces when it goes.
                retired.AddTail(d);
                Container<Sprite*> p(d);
                // Send hands back a reply that belongs to the sender, so it is deleted at once.
                // The container stands on the stack and need last only for the call.
                delete Send(SPRITE_CREATED, &p);
                if (!*living) return;
            }
        }
        s->PostSoundCode(10, static_cast<std::uint16_t>(kind), 0);
        // Here the sprite's hex from before the move picks the path, so firstRegion must not be
        // changed until the loop is done.
        WalkFigureAlongPath(q, s, r == firstRegion ? &P1 : &P2, PhalanxWalk(q, L), 1, routed ? 0 : 1);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    short last = 0;
    if (P1.PeekTail(last)) objectId = static_cast<std::uint16_t>(firstRegion = last);
    if (P2.PeekTail(last)) secondRegion = last;
    flagDropped = 1;
    routed = 1;
}

// The command gives the new loss percentage, and figures return until the fallen count is down to
// what it allows. Without a payload the percentage already held is used.
void PPhalanx::PhalanxRestore(LogicalCommandInfo& command) {
    const short* given = PayloadValue<short>(command.data);
    flagDropped = 1;
    RaiseFlagForCommand();
    std::int16_t v = given ? *given : lossPercent;
    if (v > 100) v = 100;
    if (v < 0) v = 0;
    lossPercent = v;
    // The division rounds down: with 20 figures and a minimum of 10, 35 percent gives 10 * 35 /
    // 100 = 3 fallen. PhalanxCombat uses the same formula, so the two agree on the count.
    const std::int16_t target = static_cast<std::int16_t>((spriteCount - minFigures) * v / 100);
    const FrameInfo F("Standing", static_cast<std::int16_t>(GetSpriteFacing() - 1));
    const std::uint32_t L = GetLayoutDirection();
    std::shared_ptr<bool> living = pictureAlive;
    for (std::int16_t lost = fallenCount; lost > target; --lost) {
        std::int16_t figure = -1;
        // A figure is lost if its sprite is gone or its state is not 0; the lowest such number
        // returns first.
        for (std::int16_t i = 0; i < spriteCount && figure < 0; ++i)
            if (!sprites[i] || figureStates[i] != 0) figure = i;
        std::int16_t place = -1;
        // The free place is searched for separately, since figures that stepped up have left their
        // own places. The lowest place that no present figure holds is taken, and that need not be
        // the one where this figure fell.
        for (std::int16_t q = 0; q < kPlaces && place < 0; ++q) {
            bool held = false;
            for (std::int16_t i = 0; i < spriteCount && !held; ++i) held = IsFigurePresent(i) && places[i] == q;
            if (!held) place = q;
        }
        // A lost figure with no free place to return to (or no figure to return) is skipped.
        if (figure < 0 || place < 0) continue;
        // The body moves from the loose sprites to the retired ones instead of being deleted, so
        // pointers to it stay valid while the figure's entry is reused.
        if (Sprite* body = sprites[figure]) {
            body->Hide();
            looseSprites.Remove(body);
            retired.AddTail(body);
        }
        // Place, sprite and state are complete before the announcement, so a listener finds a
        // whole figure. They also make the next pass count this figure as present and its place as
        // held.
        places[figure] = place;
        VhSprite* s = MakeFigureSprite(DebrisRegion(place), SlotOffset(place, L), F, SlotStartValue(place, L), this, figure);
        sprites[figure] = s;
        figureStates[figure] = 0;
        Container<Sprite*> p(s);
        delete Send(SPRITE_CREATED, &p);
        if (!*living) return;
    }
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        List<FrameInfo> stand;
        stand.AddTail(F);
        // Figures that stayed are put back in the standing pose at their places too, in the hex
        // they are in, so old and returned figures form one order.
        s->AddFramesEvent(s->GetHex(), Point4(SlotOffset(places[i], L), 0), stand, -1, 0, 0);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    fallenCount = target;
}

// Three stages follow one another: each figure picks an adjacent enemy direction, the losses are
// drawn with engaged figures first, and then the figures are animated in order of number.
void PPhalanx::PhalanxCombat(LogicalCommandInfo& command) {
    bool A[9] = {}, B[9] = {};
    if (const List<short>* enemies = PayloadValue<List<short>>(command.data)) {
        // Directions are made relative to the facing, with 1 straight ahead. Facing 4 gives (4 +
        // 7) % 8 = 3, and an enemy in direction 4 turned back by 3 becomes 1, so one preference
        // table serves every facing.
        const auto turn = static_cast<std::uint8_t>((Compass(facing) + 7) % 8);
        for (short e : Hexes(*enemies)) {
            if (HexesAdjacent(firstRegion, e))
                if (const int d = RotateDirectionAnticlockwise(static_cast<DIRECTION>(DirectionTo(firstRegion, e)), turn); d >= 1 && d <= 8)
                    A[d] = true;
            if (HexesAdjacent(secondRegion, e))
                if (const int d = RotateDirectionAnticlockwise(static_cast<DIRECTION>(DirectionTo(secondRegion, e)), turn); d >= 1 && d <= 8)
                    B[d] = true;
        }
    }
    std::vector<std::int16_t> choice(spriteCount, 0);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        // The table holds a rank for each relative direction, and a lower rank wins. Entry 0 is
        // the mark to beat, since choice starts at 0, which stands for no opponent.
        const std::int8_t* pref = CombatPreference(kind, static_cast<std::uint16_t>(i));
        if (!IsFigurePresent(i) || !pref) continue;
        // The two hexes have different neighbours, so a figure chooses among the enemies next to
        // its own hex.
        const bool* M = FigureRegion(i) == firstRegion ? A : B;
        for (int d = 1; d <= 8; ++d)
            if (M[d] && pref[d] < pref[choice[i]]) choice[i] = static_cast<std::int16_t>(d);
    }
    const std::int16_t target = static_cast<std::int16_t>((spriteCount - minFigures) * lossPercent / 100);
    // Only the losses not yet shown are played: 45 percent allows 4 fallen, so with 1 already down
    // the figure is 3. It can be zero or negative, and then no one falls.
    const std::int16_t toLose = static_cast<std::int16_t>(target - fallenCount);

    // The same draws on every peer and both views: the generator is seeded with the unit's hex.
    CasualtyGenerator draws(GetHex());
    std::vector<bool> falls(spriteCount, false);
    for (std::int16_t k = fallenCount; k < target; ++k) {
        // A candidate is present and not yet marked in this combat. With chosenOnly it must also
        // have an opponent.
        auto open = [&](std::int16_t i, bool chosenOnly) { return IsFigurePresent(i) && !falls[i] && (!chosenOnly || choice[i] > 0); };
        int n = 0;
        for (std::int16_t i = 0; i < spriteCount; ++i) n += open(i, true) ? 1 : 0;
        // Figures in contact fall first. Once none of them is left open, the draw widens to the
        // whole formation, whose size is then the sprite count less those already fallen.
        const bool chosenOnly = n > 0;
        const int spread = chosenOnly ? n : spriteCount - k;
        if (spread <= 0) break;
        // Each candidate gets an equal whole share of the hundred. For three candidates w is 33,
        // so a draw of 40 passes the first limit of 33 and fells the second, whose limit is 66; a
        // draw of 99 fells nobody and is repeated.
        const int w = 100 / spread;
        // A draw at or above spread * w passes no figure; such a pass is drawn again, so that
        // the figures that fall are as many as the losses the unit counts (a few draws at most:
        // the gap is under spread in a hundred).
        bool fell = false;
        for (int tries = 0; tries < 100 && !fell; ++tries) {
            const int r = draws.Draw(0, 100);
            int t = w;
            for (std::int16_t i = 0; i < spriteCount && !fell; ++i) {
                if (!open(i, chosenOnly)) continue;
                if (t > r) fell = falls[i] = true;
                t += w;
            }
        }
        if (!fell) break;
    }

    // Both arrays are shared by the calls in the loop below, so what one figure's animation notes
    // about a step-up is there for those after it. The value -1 stands for nothing noted.
    std::vector<std::int16_t> stepUpTime(spriteCount, -1), stepUpFrom(spriteCount, -1);
    // The count starts one below the old total and is raised before use, so the first new casualty
    // has ordinal fallenCount.
    std::int16_t ordinal = static_cast<std::int16_t>(fallenCount - 1);
    const std::int32_t standing = static_cast<std::int32_t>(GetSpriteFacing()) - 1;
    std::shared_ptr<bool> living = pictureAlive;
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        if (!IsFigurePresent(i) || !GetFigureSprite(i)) continue;
        if (falls[i]) {
            // The state is set before the animation is built, but the presence test for this
            // figure has already been made above, so a falling figure still gets its animation.
            figureStates[i] = 1;
            ++ordinal;
        }
        AnimateFigureCombat(i, FigureRegion(i), falls[i] ? 1 : 0, stepUpTime.data(), stepUpFrom.data(), ordinal,
                            OneFrame("Standing", standing), choice[i], toLose, command.region);
        // A companion's announcement may have ended this picture.
        if (!*living) return;
    }
    if (target > fallenCount) fallenCount = target;
}

// The picture jumps to the last hex of the list without walking. Each figure keeps its place and
// goes to the new hex matching its old one.
void PPhalanx::PhalanxTeleport(LogicalCommandInfo& command) {
    flagDropped = 1;
    const List<short>* list = PayloadValue<List<short>>(command.data);
    short to = 0;
    // Without a destination the unit stays where it is; hex 0, the map's first, is a destination.
    if (!list || !list->PeekTail(to)) return;
    const std::int16_t A = to, B = FlankRegion(A, static_cast<std::int32_t>(facing));
    const std::uint32_t L = GetLayoutDirection();
    const auto stand = OneFrame("Standing", static_cast<std::int32_t>(GetSpriteFacing()) - 1);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t q = places[i];
        // The old firstRegion is still needed to sort the figures, which is why the members are
        // set after the loop.
        const std::int16_t g = s->GetHex() == firstRegion ? A : B;
        s->ChangeRegion(g);
        s->AddFramesEvent(g, Point4(SlotOffset(q, L), 0), stand, SlotStartValue(q, L), 0, 0);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    objectId = static_cast<std::uint16_t>(A);
    firstRegion = A;
    secondRegion = B;
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            // The flag is hidden while its hex changes, and no show is queued for it here.
            f->HideFlag();
            f->ChangeRegion(A);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
}

// The payload may bring a new facing; without one the present facing holds. It is set before the
// flank hex and the layout are worked out, as they depend on it.
void PPhalanx::PhalanxInsert(LogicalCommandInfo& command) {
    if (const DIRECTION* d = PayloadValue<DIRECTION>(command.data)) {
        // A facing off the compass would index the place tables out of range.
        if (*d < 1 || *d > 8) return;
        facing = static_cast<std::uint32_t>(*d);
    }
    const std::int16_t A = command.region, B = FlankRegion(A, static_cast<std::int32_t>(facing));
    const std::uint32_t L = GetLayoutDirection();
    const auto stand = OneFrame("Standing", static_cast<std::int32_t>(GetSpriteFacing()) - 1);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t q = places[i];
        // The hex is chosen by place, not by the sprite's present hex as in a teleport, so the
        // result does not depend on where the sprites were before.
        const std::int16_t g = InFirstRegion(q) ? A : B;
        s->ChangeRegion(g);
        s->AddFramesEvent(g, Point4(SlotOffset(q, L), 0), stand, SlotStartValue(q, L), 0, 0);
        // Showing is queued behind the move, so a hidden figure appears when it is already at its
        // place.
        s->AddTypeEvent(SpriteEvent::ShowSprite);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    objectId = static_cast<std::uint16_t>(A);
    firstRegion = A;
    secondRegion = B;
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->ChangeRegion(GetHex());
            // A region change leaves the cloth and the shadow nowhere until their next move, and
            // the raise's hold gives way at once to the show behind it: the lowered flag's moves
            // put all three at the flag point of the new hex first.
            f->LowerFlag(basePoint);
            f->RaiseFlag(basePoint, 0);
            f->ShowFlag();
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
}

// One of the two hexes acts as pivot: figures in it shift to their new places there, and the
// others walk to the hex on the new flank. Hexes and facing are changed after the figures' events
// are queued.
void PPhalanx::TurnToFacing(LogicalCommandInfo& command, std::int16_t animate) {
    const DIRECTION* d = PayloadValue<DIRECTION>(command.data);
    if (!d) return;
    flagDropped = 1;
    if (movesToSkip >= 1) {
        // A turn that comes while marches are being held back is stored and not played. The
        // counter is left alone, as March lowers it.
        pendingFacings.AddTail(*d);
        return;
    }
    const auto N = static_cast<std::uint32_t>(*d);
    // A facing off the compass would index the place tables out of range.
    if (N < 1 || N > 8) return;
    const std::uint32_t LN = LayoutDirectionFor(N);
    std::int16_t A2 = firstRegion, B2 = secondRegion;
    int pivot = 0;
    // The command's region names the hex that stays. If it is the first, a new second hex is found
    // beside it; if the second, the first is found backwards from it; if neither, both hexes
    // remain as they are.
    if (command.region == firstRegion) {
        pivot = 1;
        B2 = FlankRegion(firstRegion, static_cast<std::int32_t>(LN));
    } else if (command.region == secondRegion) {
        pivot = 2;
        A2 = OppositeFlankRegion(secondRegion, static_cast<std::int32_t>(LN));
    }
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            f->ChangeRegion(A2);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
    walkSection = "Phalanx";
    QIF<Bitmap>* a = GetArt();
    ViewLayer* view = VhSprite::GetViewLayer(static_cast<std::int16_t>(viewIndex));
    ViewLandscape* land = view ? view->GetLandscape(0) : nullptr;
    // Without a landscape every hex reports level 1, so the comparison further down finds level
    // ground.
    auto level = [&](short h) -> std::int16_t { return land ? land->HexLevel(h) : 1; };
    // The walking images for a direction, counted from sequenceBase so that a routed unit keeps
    // its rout sequences. The list is empty without art or with a direction off the compass.
    auto sectionFrames = [&](std::uint32_t dir) {
        List<FrameInfo> l;
        const auto section = static_cast<std::int16_t>(sequenceBase + dir - 1);
        if (a && dir >= 1 && dir <= 8)
            if (const char* name = a->SectionName(section))
                for (std::int16_t f = 0; f < a->ImageCount(section); ++f) l.AddTail(FrameInfo(name, f));
        return l;
    };
    // The old layout is taken before the facing changes; it gives the point from which each walk
    // is measured.
    const std::uint32_t oldLayout = GetLayoutDirection();
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t q = places[i];
        const std::int16_t r = s->GetHex();
        const DirectionOffsets* D = PhalanxWalk(q, LN);
        s->AddTypeEvent(5);
        s->AddTypeEvent(5);
        s->PostSoundCode(10, 3, 0);
        std::int16_t endHex = r;
        if ((pivot == 1 && r == A2) || (pivot == 2 && r == B2)) {
            // Figures in the pivot hex move straight to their new places in two seconds, or at
            // once if not animated. The member facing must still hold the old value here.
            turningDirection = WheelThrough(facing, N);
            s->AddFramesEvent(r, Point4(SlotOffset(q, LN), animate ? 2000 : 0), sectionFrames(turningDirection), SlotStartValue(q, LN), 0, 0);
        } else {
            const std::int16_t from = r == firstRegion ? firstRegion : secondRegion;
            const std::int16_t to = r == firstRegion ? A2 : B2;
            endHex = to;
            // Walking needs a step between adjacent hexes and data for it. The walk data is tested
            // because PhalanxWalk may return null.
            if (from != to && D && HexesAdjacent(from, to)) {
                const std::uint32_t step = DirectionTo(from, to);
                turningDirection = step;
                const List<FrameInfo> frames = sectionFrames(step);
                const HillOffsets& H = D->entries[Compass(step)];
                const std::int16_t lf = level(from), lt = level(to);
                // The legs' targets: level ground two, a climb or a descent three.
                struct Leg {
                    Point3D target;
                    std::int16_t relativeTo;
                };
                std::vector<Leg> legs;
                // The set is chosen by height: 0 for level, 1 for a climb, 2 for a descent. From
                // level 1 to level 2 it is 1.
                const int set = lt > lf ? 1 : (lt < lf ? 2 : 0);
                legs.push_back({H.hexes[set].points[0], from});
                if (set == 0) {
                    legs.push_back({D->extra, to});
                } else {
                    legs.push_back({H.hexes[set].points[1], to});
                    legs.push_back({D->extra, to});
                }
                // Durations share two seconds by the legs' lengths on the map.
                std::vector<int> lengths;
                Point3D at = HexPoint(from) + SlotOffset(q, oldLayout);
                int sum = 0;
                for (const Leg& leg : legs) {
                    // Targets are stored relative to different hexes, so each is first turned into
                    // a point on the map. Otherwise the lengths could not be compared.
                    const Point3D next = HexPoint(leg.relativeTo) + leg.target;
                    lengths.push_back(Point3D::Distance(at, next));
                    sum += lengths.back();
                    at = next;
                }
                for (std::size_t k = 0; k < legs.size(); ++k) {
                    // Legs of 30 and 70 take 600 and 1400, so the speed is even along the way. A
                    // walk of no length takes 0, which also avoids dividing by zero.
                    const std::int32_t span = (animate && sum > 0) ? lengths[k] * 2000 / sum : 0;
                    s->AddFramesEvent(to, Point4(legs[k].target, span), frames, SlotStartValue(q, LN), 0, 0);
                }
            } else if (from != to) {
                // No step leads there (a turn of more than one side at once, as an undo makes it,
                // or no walking data): the figure takes its place in the new hex at once, so that
                // it never stands in one hex at a point of another.
                s->ChangeRegion(to);
                s->AddFramesEvent(to, Point4(SlotOffset(q, LN), 0), OneFrame("Standing", static_cast<std::int32_t>(SpriteFacingFor(N)) - 1),
                                  SlotStartValue(q, LN), 0, 0);
            }
        }
        s->PostSoundCode(11, 3, 0);
        // The last event leaves the figure standing in its new sprite facing, in whichever hex it
        // ended.
        s->AddFramesEvent(endHex, Point4(Point3D(), 0), OneFrame("Standing", static_cast<std::int32_t>(SpriteFacingFor(N)) - 1), -1, 2, 0);
    }
    // From here on the picture counts as turned, although the sprites still have their events to
    // play.
    objectId = static_cast<std::uint16_t>(A2);
    firstRegion = A2;
    secondRegion = B2;
    facing = N;
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (s && !animating.Contains(s)) animating.AddTail(s);
    }
}

// No figure changes hex: the formation is turned by renumbering the places, exchanging the hexes
// and reversing the facing. The animation shows each man turning on the spot.
void PPhalanx::PlayAboutFace(LogicalCommandInfo&, std::int16_t animate) {
    if (!HasNoFlag() && flag) {
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->HideFlag();
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    }
    const std::uint32_t N = static_cast<std::uint32_t>(RotateDirectionClockwise(static_cast<DIRECTION>(Compass(facing)), 4));
    List<FrameInfo> frames;
    if (animate) {
        QIF<Bitmap>* a = GetArt();
        const bool own = a && a->HasSection("ABOUTFACE");
        auto d = static_cast<DIRECTION>(Compass(SpriteFacingFor(facing)));
        for (int k = 0; k < 5; ++k) {
            // Five facings of three frames each make 15: from N the sprite goes through NE, E and
            // SE to S. Art without an ABOUTFACE section uses the first image of the sequence named
            // after each facing.
            for (int n = 0; n < 3; ++n) frames.AddTail(own ? FrameInfo("ABOUTFACE", static_cast<std::int16_t>(d - 1)) : FrameInfo(kFacingNames[d], 0));
            d = RotateDirectionClockwise(d, 1);
        }
    }
    frames.AddTail(FrameInfo("Standing", static_cast<std::int16_t>(SpriteFacingFor(N) - 1)));
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        s->PostSoundCode(10, 3, 0);
        s->AddFramesEvent(s->GetHex(), Point4(Point3D(), 0), frames, -1, 2, 0);
        s->PostSoundCode(11, 3, 0);
        // The order is reversed, so 0 becomes 19 and 10 becomes 9. The rear rank is now the front
        // one, and the step-up table, which goes by place, stays valid.
        places[i] = static_cast<std::int16_t>(kPlaces - 1 - places[i]);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    // Seen from the opposite facing, the flank lies on the other side, so the old second hex has
    // to become the first.
    std::swap(firstRegion, secondRegion);
    facing = N;
}

// --- PHeavyInfantry ---

PHeavyInfantry::PHeavyInfantry(const char* artName_, std::int16_t missileKind, std::int16_t hex, std::uint32_t facing_)
    : PPhalanx(artName_, hex, facing_) {
    // The three art entries are handed to each ball by NewBall, and CheckSaved tests a saved
    // ball's frame against them.
    for (int z = 0; z < 3; ++z) ballArt[z] = PMissileUnit::MissileArt(missileKind, static_cast<std::int16_t>(z));
    // This replaces the kind set by the phalanx constructor; it selects the combat preferences and
    // the sound posted in a rout.
    kind = 15;
    kindVariant = 2;
}

PHeavyInfantry::~PHeavyInfantry() {
    auto* home = dynamic_cast<PhysicalLayer*>(GetBus());
    for (std::uint16_t i = 0; i < ballCount; ++i) {
        if (!balls[i]) continue;
        // The layer must drop its pointer before the ball is deleted, or it would hold one to
        // freed memory. When the bus is not a PhysicalLayer, the cast gives null and this is
        // skipped.
        if (home) home->ForgetSprite(balls[i]);
        delete balls[i];
        balls[i] = nullptr;
    }
}

VhPhysicalObject* PHeavyInfantry::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PHeavyInfantry(artName.c_str(), 8, hex, facing_);
}

// The ball starts with the Default frame in the picture's hex and belongs to the caller, which
// keeps it in balls or deletes it.
VhSprite* PHeavyInfantry::NewBall() {
    return new VhSprite(GetHex(), Point3D(), FrameInfo("Default", 0), -1, nullptr, 1, ballArt[0], ballArt[1], ballArt[2], 0);
}

// The balls are made after the figures, one for each, and ball i goes with figure i in a volley
// whatever place that figure holds.
void PHeavyInfantry::SetUpFigures() {
    PPhalanx::SetUpFigures();
    ballCount = kPlaces;
    for (std::uint16_t i = 0; i < ballCount; ++i) {
        balls[i] = NewBall();
        Container<Sprite*> p(balls[i]);
        Post(SPRITE_CREATED, &p);
    }
    balls[ballCount - 1]->EnableAllSounds();
}

// Only the sprites are turned; the member facing is not touched. Facing 1 with an offset of 2
// gives 7, and with -2 it gives 3.
std::uint32_t PHeavyInfantry::SpriteFacingFor(std::uint32_t f) {
    if (turnOffset == 0) return f;
    const auto d = static_cast<DIRECTION>(Compass(f));
    return turnOffset > 0 ? RotateDirectionAnticlockwise(d, static_cast<std::uint8_t>(turnOffset))
                          : RotateDirectionClockwise(d, static_cast<std::uint8_t>(-turnOffset));
}

void PHeavyInfantry::SetRecordFlag(std::uint16_t v) {
    turnOffset = v == 0 ? 2 : 0;
    PPhalanx::SetRecordFlag(v);
}

// The drill commands are tried first and the rest goes to the phalanx. The NA forms need no
// separate handling, because FaceSprites sets a single standing frame either way.
void PHeavyInfantry::StartCommand(LogicalCommandInfo& command) {
    if (Is(command, "CenterFaceSprites")) FaceSprites(0, false);
    else if (Is(command, "AboutFaceSprites")) FaceSprites(0, true);
    else if (Is(command, "RightFaceSprites") || Is(command, "RightFaceSpritesNA")) FaceSprites(2, false);
    else if (Is(command, "LeftFaceSprites") || Is(command, "LeftFaceSpritesNA")) FaceSprites(-2, false);
    else if (Is(command, "MissileFire")) Volley(command);
    else PPhalanx::StartCommand(command);
}

// A finished volley does not reach the base class; other commands do.
void PHeavyInfantry::FinishCommand(LogicalCommandInfo& command) {
    if (Is(command, "MissileFire")) return;
    PPhalanx::FinishCommand(command);
}

void PHeavyInfantry::FaceSprites(std::int16_t offset, bool aboutFace) {
    flagDropped = 1;
    recordFlag = 1;
    turnOffset = offset;
    // The facing is reversed before the standing frame is computed, so the sprites show the new
    // direction. Hexes and places are left as they are.
    if (aboutFace) facing = static_cast<std::uint32_t>(RotateDirectionClockwise(static_cast<DIRECTION>(Compass(facing)), 4));
    const auto stand = OneFrame("Standing", static_cast<std::int32_t>(GetSpriteFacing()) - 1);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        s->AddFramesEvent(s->GetHex(), Point4(Point3D(), 0), stand, -1, 2, 0);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
}

// The figures are split by hex into two groups, each with its own direction and arc to one target.
// One loop queues the shooting and a second one the balls.
void PHeavyInfantry::Volley(LogicalCommandInfo& command) {
    const DIRECTION* dir = PayloadValue<DIRECTION>(command.data);
    // A volley with no direction to fire in plays nothing and is answered at once.
    if (!dir || *dir < 1 || *dir > 8) return;
    const auto d = static_cast<std::uint32_t>(*dir);
    flagDropped = 1;
    if (!HasNoFlag() && flag)
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->RaiseAndHide(basePoint, 1);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    const std::uint32_t f = Compass(facing);
    const auto turn = static_cast<std::uint8_t>(f - 1);
    // The direction relative to the front, with 1 straight ahead. Facing 4 and firing toward 5
    // gives 2.
    const std::uint32_t r = RotateDirectionAnticlockwise(static_cast<DIRECTION>(d), turn);
    std::uint32_t d2 = d;
    // The second hex's figures fire across the front toward the same target; a target behind or
    // to the left has no second direction of its own, so both hexes fire in the first direction.
    if (r == 1 || r == 2 || r == 3 || r == 8) {
        // The starting value of 1 means straight ahead and holds for relative direction 2 at
        // facings other than 1 and 5. With facing 4 and fire toward 5, the second group then fires
        // in direction 4.
        std::uint32_t r2 = 1;
        if (r == 1) r2 = 8;
        else if (r == 3) r2 = 2;
        else if (r == 8) r2 = (f == 1 || f == 5) ? 8 : 7;
        else if (f == 1) r2 = NeighbourHex(firstRegion, 2) == NeighbourHex(secondRegion, 8) ? 8 : 2;
        else if (f == 5) r2 = NeighbourHex(firstRegion, 6) == NeighbourHex(secondRegion, 4) ? 8 : 2;
        d2 = RotateDirectionClockwise(static_cast<DIRECTION>(r2), turn);
    }
    Point3D T = HexPoint(command.region);
    const Point3D P1 = HexPoint(firstRegion), P2 = HexPoint(secondRegion);
    {
        ViewLayer* main = VhSprite::GetViewLayer(0);
        ViewLandscape* l = main ? main->GetLandscape(0) : nullptr;
        if (l && l->IsHexMarked(command.region)) T.y = static_cast<std::int16_t>(T.y - 76);
    }
    T.x = static_cast<std::int16_t>(T.x + kVolley[d].shift);
    target = T;
    // The top of the arc is the midpoint between hex and target plus an offset for the direction.
    // Each group has its own.
    const Point3D apex1 = P1 + Half(T - P1) + kVolley[d].apex;
    const Point3D apex2 = P2 + Half(T - P2) + kVolley[d2].apex;
    // These distances also serve as the flight times below, so a farther target takes longer to
    // reach. The second half, DT, is shared by both groups.
    const std::int32_t D1 = Point3D::Distance(P1, apex1), DT = Point3D::Distance(apex1, T);
    const std::int32_t D2 = Point3D::Distance(P2, apex2);

    auto aim = [](std::uint32_t dd) {
        List<FrameInfo> l;
        l.AddTail(FrameInfo("Standing", static_cast<std::int16_t>(dd - 1)));
        l.AddTail(FrameInfo(kFireRow[dd], 0));
        return l;
    };
    auto fire = [](std::uint32_t dd) {
        List<FrameInfo> l;
        const char* M = kFireRow[dd];
        // Images 0 to 13 play forward, then 9 down to 1 bring the weapon back, which makes 23
        // frames.
        for (int k = 0; k <= 13; ++k) l.AddTail(FrameInfo(M, static_cast<std::int16_t>(k)));
        for (int k = 9; k >= 1; --k) l.AddTail(FrameInfo(M, static_cast<std::int16_t>(k)));
        return l;
    };
    const List<FrameInfo> aimA = aim(d), fireA = fire(d), aimB = aim(d2), fireB = fire(d2);
    const List<FrameInfo> rest = OneFrame("Standing", static_cast<std::int32_t>(GetSpriteFacing()) - 1);
    const std::uint32_t L = GetLayoutDirection();
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t h = s->GetHex();
        const Point3D at = SlotOffset(places[i], L);
        const bool firstGroup = h == firstRegion;
        s->PostSoundCode(25, 0, 0);
        // A random wait of 0 to 9 events keeps the figures from firing in step.
        for (int w = Rand() % 10; w > 0; --w) s->AddTypeEvent(SpriteEvent::Notify);
        s->AddFramesEvent(h, Point4(at + (firstGroup ? kVolley[d].lean : kVolley[d2].lean), 0), firstGroup ? aimA : aimB, -1, 0, 0);
        s->AddFramesEvent(h, Point4(Point3D(), 0), firstGroup ? fireA : fireB, -1, 2, 0);
        s->AddFramesEvent(h, Point4(at, 0), rest, -1, 0, 0);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    const List<FrameInfo> blank = OneFrame("Default", 0);
    List<FrameInfo> wait;
    for (int k = 0; k < 4; ++k) wait.AddTail(FrameInfo("Default", 0));
    const List<FrameInfo> flight = OneFrame("Ball", 0);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        VhSprite* M = GetBall(i);
        if (!s || !M) continue;
        const std::int16_t h = s->GetHex();
        const Point3D at = SlotOffset(places[i], L);
        // Draws of 0 to 20 give a scatter from 10 down to -10. The two draws are separate
        // statements, so their order is fixed.
        const auto ry = static_cast<std::int16_t>(10 - Rand() % 21);
        const auto rx = static_cast<std::int16_t>(10 - Rand() % 21);
        const Point3D R(rx, ry, 0);
        const bool firstGroup = h == firstRegion;
        const Point3D K = muzzleOffsets[firstGroup ? d : d2];
        const Point3D P = firstGroup ? P1 : P2;
        M->AddFramesEvent(h, Point4(Point3D(), 0), blank, -1, 0, 0);
        M->AddFramesEvent(h, Point4(K + at, 0), blank, -1, 0, 0);
        M->AddFramesEvent(h, Point4(Point3D(), 0), wait, -1, 2, 0);
        // Subtracting P turns a map point into one relative to the ball's hex. Half the scatter is
        // applied at the top and the whole at the target, so a scatter of 8 shifts the ball by 4
        // and then by 8.
        M->AddFramesEvent(h, Point4((firstGroup ? apex1 : apex2) - P + Half(R) + K + at, firstGroup ? D1 : D2), flight, -1, 0, 0);
        M->AddFramesEvent(h, Point4(T - P + R + K + at, DT), flight, -1, 0, 0);
        M->AddFramesEvent(h, Point4(Point3D(), 0), blank, -1, 0, 0);
        M->AddFramesEvent(h, Point4(SlotOffset(i, L), 1000), blank, -1, 0, 0);
        if (!animating.Contains(M)) animating.AddTail(M);
    }
}

void PHeavyInfantry::Save(SuperString& s) {
    // The count is written twice, and readers refuse a record where the two differ. Balls, muzzle
    // offsets and the base record follow in the order that CheckSaved and Load expect.
    s << ballCount << target << turnOffset << static_cast<std::uint16_t>(ballCount);
    for (std::uint16_t i = 0; i < ballCount; ++i) {
        VhSprite* b = balls[i];
        // State 0 means no ball and no data after it, 1 a ball that is animating, 2 one at rest.
        // Load uses this to restart the moving ones.
        s << static_cast<std::uint16_t>(!b ? 0 : (animating.Contains(b) ? 1 : 2));
        if (b) b->Save(s);
    }
    for (const Point3D& m : muzzleOffsets) s << m;
    PPhalanx::Save(s);
}

bool PHeavyInfantry::CheckSaved(SuperString& s) {
    std::uint16_t count = 0, entries = 0;
    Point3D savedTarget;
    std::int16_t savedTurn = 0;
    s >> count >> savedTarget >> savedTurn >> entries;
    // The count is tested before the loop, so a damaged record cannot ask for more than twenty
    // balls.
    if (s.Failed() || count > kPlaces || entries != count) return false;
    // Each ball's frame is judged by the balls' art, as the figures' by theirs.
    const QIF<Bitmap>* const libraries[3] = {ballArt[0], ballArt[1], ballArt[2]};
    for (std::uint16_t i = 0; i < entries; ++i) {
        std::uint16_t state = 0;
        s >> state;
        if (s.Failed() || state > 2) return false;
        if (state == 0) continue;
        FrameInfo frame;
        saved_places::Places ball;
        if (!VhSprite::ReadSavedFrame(s, frame, &ball) || !VhSprite::LibrariesHoldFrame(libraries, frame)) return false;
        if (!saved_places::BallPlaceHeld(ball, static_cast<std::int16_t>(viewIndex))) return false;
    }
    Point3D muzzles[9];
    for (Point3D& m : muzzles) s >> m;
    return !s.Failed() && PPhalanx::CheckSaved(s);
}

// Everything is read into locals first and the old balls are replaced after the base record has
// loaded, so a failure on the way leaves them in place.
void PHeavyInfantry::Load(SuperString& s) {
    std::uint16_t count = 0, entries = 0;
    Point3D savedTarget;
    std::int16_t savedTurn = 0;
    s >> count >> savedTarget >> savedTurn >> entries;
    // One ball per figure at most: a larger count is a damaged record.
    if (s.Failed() || count > kPlaces || entries != count) {
        s.SetFailed();
        return;
    }
    std::vector<VhSprite*> loaded(entries, nullptr);
    std::vector<std::uint16_t> states(entries, 0);
    // Balls made so far are deleted and the stream is marked as failed. Entries not yet filled are
    // null, which delete accepts.
    auto discard = [&] {
        for (VhSprite* b : loaded) delete b;
        s.SetFailed();
    };
    for (std::uint16_t i = 0; i < entries; ++i) {
        s >> states[i];
        if (s.Failed() || states[i] > 2) return discard();
        if (states[i] == 0) continue;
        loaded[i] = NewBall();
        loaded[i]->Load(s);
        if (s.Failed()) return discard();
        // Its places are the record's, in this picture's view.
        loaded[i]->PlacedInView(static_cast<std::int16_t>(viewIndex));
    }
    Point3D muzzles[9];
    for (Point3D& m : muzzles) s >> m;
    if (s.Failed()) return discard();
    PPhalanx::Load(s);
    if (s.Failed()) return discard();
    auto* home = dynamic_cast<PhysicalLayer*>(GetBus());
    for (std::uint16_t i = 0; i < ballCount; ++i) {
        if (!balls[i]) continue;
        // A ball has to leave the animating list and the layer before it is deleted, since both
        // hold plain pointers to it.
        animating.Remove(balls[i]);
        if (home) home->ForgetSprite(balls[i]);
        delete balls[i];
        balls[i] = nullptr;
    }
    ballCount = count;
    target = savedTarget;
    turnOffset = savedTurn;
    for (int k = 0; k < 9; ++k) muzzleOffsets[k] = muzzles[k];
    for (std::uint16_t i = 0; i < entries; ++i) {
        balls[i] = loaded[i];
        if (!loaded[i]) continue;
        Container<Sprite*> p(loaded[i]);
        Post(SPRITE_CREATED, &p);
        // Moving balls are listed after the base record has been loaded, so they are added to the
        // list as that load left it.
        if (states[i] == 1) animating.AddTail(loaded[i]);
    }
}
