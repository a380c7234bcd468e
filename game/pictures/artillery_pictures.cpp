// The battery pictures: one piece drawn limbered or unlimbered, turning, limbering and
// unlimbering, the bombardment and the combat shot; the mixed battery draws its first piece
// in the other metal.
#include "core/bus.h"
#include "core/events.h"
#include "game/pictures/flag.h"
#include "game/pictures/picture_random.h"
#include "game/pictures/unit_pictures.h"
#include "landscape/physical/physical_layer.h"

namespace {

// The top four bits of the command's number are masked off before the comparison, so a command is
// recognised whatever those bits hold.
bool Is(const LogicalCommandInfo& c, const char* name) {
    return (c.command.Number() & 0x0FFFFFFFu) == RegisterMessage(name);
}

List<FrameInfo> OneFrame(const char* sequence, std::int32_t frame) {
    List<FrameInfo> l;
    l.AddTail(FrameInfo(sequence, static_cast<std::int16_t>(frame)));
    return l;
}

// Both ends are included: Run(row, 0, 19) gives twenty frames. A last below first gives an empty
// list.
List<FrameInfo> Run(const char* sequence, int first, int last) {
    List<FrameInfo> l;
    for (int f = first; f <= last; ++f) l.AddTail(FrameInfo(sequence, static_cast<std::int16_t>(f)));
    return l;
}

int Rand() { return PictureRandom(); }

// Indexed by direction 1 to 8. Entry 0 only fills the place, so a direction must be checked
// against that range before it picks a row.
const char* const kFireRow[9] = {"", "MN", "MNE", "ME", "MSE", "MS", "MSW", "MW", "MNW"};
// The order full, half, quarter is the order of the three-entry art sets, so the same z indexes a
// suffix here and a bitmap there.
const char* const kSizes[3] = {"", " (Half size)", " (Quarter size)"};

// Directions run from 1 to 8 and wrap past 8: 7 becomes 9 and then 1, 8 becomes 10 and then 2.
std::uint32_t TwoClockwise(std::uint32_t f) {
    f += 2;
    return f > 8 ? f - 8 : f;
}

// Gives the direction a turning piece shows before its final one. It is a neighbour of c, except
// that 3 and 7 answer themselves, so such a turn keeps its present frame until the last step. Only
// one target is tested per case: from 4, a turn to 2 passes through 3 and any other passes through
// 5.
std::uint32_t MarchDirection(std::uint32_t c, std::uint32_t to) {
    switch (c) {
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

// Speed in map points per second, by direction. PlanFlight multiplies the distance by 1000 before
// dividing, which gives milliseconds.
int FlightSpeed(int d) {
    if (d == 1 || d == 5) return 100;
    if (d == 3 || d == 7) return 260;
    return 166;
}

// The two legs of a shot: the first ends 200 ms before the landing.
struct Flight {
    // Milliseconds of the first leg. The last leg is not stored, because both callers give it a
    // fixed 200.
    std::int32_t t2 = 0;
    Point3D mid;
};

// Splits the straight line from one point to the other in proportion to time. A distance of 520 in
// direction 3 takes 520 * 1000 / 260 = 2000 ms, so t2 is 1800 and mid lies nine tenths of the way
// along. A flight of 200 ms or less gets t2 = 0 and mid at the start. The height of from is kept,
// as the share added has z = 0.
Flight PlanFlight(const Point3D& from, const Point3D& to, int direction) {
    Flight f;
    const std::int32_t t = static_cast<std::int32_t>(Point3D::Distance(from, to) * 1000.0 / FlightSpeed(direction));
    f.t2 = t - 200 < 0 ? 0 : t - 200;
    // A target on the battery's own point has no flight to share out: all of it is the last leg.
    if (t <= 0) {
        f.t2 = 0;
        f.mid = from;
        return f;
    }
    // A long flight's time times a wide span passes 32 bits; the share itself never exceeds the span.
    const std::int64_t dx = to.x - from.x, dy = to.y - from.y;
    f.mid = from + Point3D(static_cast<std::int16_t>(dx * f.t2 / t), static_cast<std::int16_t>(dy * f.t2 / t), 0);
    return f;
}

} // namespace

// Fills names[0..2] with the unlimbered art and names[3..5] with the limbered art, by size. A name
// without "Confederate" counts as Union and one without "Iron" as Brass; otherMetal swaps the
// metal after that test. The constructors rely on this layout when they index with z and 3 + z.
void PArtillery::BatteryNames(const std::string& name, bool otherMetal, std::string names[6]) {
    const std::string side = name.find("Confederate") != std::string::npos ? "Confederate " : "Union ";
    bool iron = name.find("Iron") != std::string::npos;
    if (otherMetal) iron = !iron;
    const std::string metal = iron ? "Iron " : "Brass ";
    for (int z = 0; z < 3; ++z) {
        names[z] = side + metal + "Unlimbered Battery" + kSizes[z];
        names[3 + z] = side + metal + "Limbered Battery" + kSizes[z];
    }
}

PArtillery::PArtillery(const char* artName_, std::int16_t artKind_, std::int16_t hex, std::uint32_t facing_)
    : PMissileUnit(artName_, artKind_, hex, facing_) {
    kind = 16;
    minFigures = 1;
    const std::string name = artName_ ? artName_ : "";
    std::string names[6];
    BatteryNames(name, false, names);
    // The base constructor has already made the art for the given name. That set is adopted as one
    // of the two, and new bitmaps are made just for the other state.
    QIF<Bitmap>* own[3] = {GetArt(), halfArt, quarterArt};
    // A name that holds neither word counts as unlimbered. The search is case-sensitive, so
    // "Unlimbered" by itself does not match "Limbered"; the second test settles a name that holds
    // both.
    const bool limberedName = name.find("Limbered") != std::string::npos && name.find("Unlimbered") == std::string::npos;
    for (int z = 0; z < 3; ++z) {
        if (limberedName) {
            limbered[z] = own[z];
            unlimbered[z] = new QIF<Bitmap>(names[z].c_str());
        } else {
            unlimbered[z] = own[z];
            limbered[z] = new QIF<Bitmap>(names[3 + z].c_str());
        }
    }
}

PArtillery::~PArtillery() {
    // One of the two sets is still installed in the inherited fields art, halfArt and quarterArt.
    // Comparing with GetArt() finds which, whatever the last SelectArt chose, and just the other
    // set is deleted here.
    QIF<Bitmap>** unused = GetArt() == limbered[0] ? unlimbered : limbered;
    for (int z = 0; z < 3; ++z) delete unused[z];
}

VhPhysicalObject* PArtillery::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PArtillery(artName.c_str(), 9, hex, facing_);
}

// recordFlag is the state of the piece: 0 is limbered, anything else unlimbered. The three sizes
// change together, and FindSectionBases comes last so that it works on the newly installed art.
void PArtillery::SelectArt() {
    QIF<Bitmap>** set = recordFlag == 0 ? limbered : unlimbered;
    art = set[0];
    halfArt = set[1];
    quarterArt = set[2];
    FindSectionBases();
}

// Chooses by the saved flag and not by recordFlag, since the two may differ. The bitmaps handed
// out still belong to this picture.
void PArtillery::SavedFigureArt(std::int16_t, std::uint16_t savedFlag, std::uint16_t, QIF<Bitmap>* out[3]) {
    QIF<Bitmap>** set = savedFlag == 0 ? limbered : unlimbered;
    for (int z = 0; z < 3; ++z) out[z] = set[z];
}

// Switches the state and the installed art but leaves the existing sprites as they are. Whoever
// calls this must have the figures replaced, at once or when the command finishes, for the new
// state to be seen.
void PArtillery::SetLineFormation(std::uint16_t v) {
    if (v == recordFlag) return;
    recordFlag = v;
    SelectArt();
}

VhSprite* PArtillery::MakeFigureSprite(std::int16_t hex, const Point3D& position, const FrameInfo& frame, std::int16_t value,
                                       PhysicalObject* owner, std::int16_t index) {
    // A limbered figure goes through the inherited maker; an unlimbered one is given its three
    // bitmaps directly.
    VhSprite* s = recordFlag == 0 ? VhPhysicalObject::MakeFigureSprite(hex, position, frame, value, owner, index)
                                  : new VhSprite(hex, position, frame, value, owner, 1, unlimbered[0], unlimbered[1], unlimbered[2], 0);
    if (index == 0) s->EnableAllSounds();
    return s;
}

void PArtillery::SetUpFigures() {
    SelectArt();
    static const Point3D kMuzzle[9] = {{}, {0, 0, 0}, {0, 0, 0}, {0, -20, 0}, {0, -10, 0}, {0, 0, 0}, {-25, -30, 0}, {0, -20, 0}, {0, 0, 0}};
    for (int d = 0; d <= 8; ++d) muzzleOffsets[d] = kMuzzle[d];
    static const std::int16_t kAnchor[8][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    const auto n = static_cast<std::int16_t>(spriteCount);
    Point3D* offsets = NewSlot(kAnchor);
    // The new figure takes the slot with its own number, n being the count before it is added.
    figureSlots[n] = n;
    // Standing frames count from 0 and facings from 1, hence facing - 1: facing 3 shows frame 2.
    AddFigure(MakeFigureSprite(GetHex(), offsets[facing >= 1 && facing <= 8 ? facing : 1],
                               FrameInfo("Standing", static_cast<std::int16_t>(facing - 1)), -1, this, n));
    // The ball starts on the "Default" frame. Bombard and AnimateFigureCombat look it up by figure
    // index, so balls must be added in the same order as figures.
    balls[ballCount] = new VhSprite(GetHex(), Point3D(), FrameInfo("Default", 0), -1, nullptr, 1, ballArt[0], ballArt[1], ballArt[2], 0);
    Container<Sprite*> p(balls[ballCount]);
    Post(SPRITE_CREATED, &p);
    ++ballCount;
    delete[] figureStates;
    // Sized by spriteCount, so both tables are made after AddFigure. The parentheses set the
    // states to zero, while the step-up entries are set to -1 below.
    figureStates = new std::uint16_t[spriteCount]();
    delete[] stepUpTable;
    stepUpTable = new std::int16_t[spriteCount];
    for (std::uint16_t i = 0; i < spriteCount; ++i) stepUpTable[i] = -1;
    if (VhSprite* s = GetFigureSprite(0)) s->EnableAllSounds();
    if (balls[0]) balls[0]->EnableAllSounds();
}

void PArtillery::Load(SuperString& s) {
    VhPhysicalObject::Load(s);
    // A failed load stops here, before art and figures are touched. Otherwise the art must be
    // selected before the figures are rebuilt from it.
    if (s.Failed()) return;
    SelectArt();
    RebuildFiguresAsLoaded();
}

// Builds a new sprite from the present state and facing and puts it in the old one's place. The
// rectangles of both are added to boxes; the caller must send INVALIDATE_VIEW with them. Events
// still queued on the old sprite are lost with it. A soundCode of 0 plays nothing.
void PArtillery::ReplaceFigure(std::int16_t i, List<Box>& boxes, std::int16_t soundCode) {
    const FrameInfo frame("Standing", static_cast<std::int16_t>(facing - 1));
    Sprite* old = sprites[i];
    if (old) boxes.AddTail(old->GetRect());
    VhSprite* fresh = MakeFigureSprite(GetHex(), SlotOffset(figureSlots[i], facing), frame, -1, this, i);
    if (soundCode) fresh->PostSoundCode(static_cast<std::uint32_t>(soundCode), 0, 0);
    if (old) {
        Container<Sprite*> p(old);
        delete SendNamed("SpriteDestroyed", &p);
        // The old sprite is taken out of the layer, the animating list and the loose list before
        // it is deleted; a pointer left in one of them would dangle.
        if (auto* home = dynamic_cast<PhysicalLayer*>(GetBus())) home->ForgetSprite(old);
        animating.Remove(old);
        looseSprites.Remove(old);
        delete old;
    }
    sprites[i] = fresh;
    Container<Sprite*> p(fresh);
    delete Send(SPRITE_CREATED, &p);
    boxes.AddTail(fresh->GetRect());
}

void PArtillery::TurnTo(std::uint32_t to) {
    // While moves are being skipped the turn is just queued: neither facing nor the flag changes,
    // and the direction is not yet checked.
    if (movesToSkip > 0) {
        pendingFacings.AddTail(static_cast<DIRECTION>(to));
        return;
    }
    flagDropped = 1;
    if (to == facing || to < 1 || to > 8) return;
    if (!HasNoFlag() && flag)
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    // Worked out while facing still holds the old direction.
    moveDirection = MarchDirection(facing, to);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* S = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!S) continue;
        S->AddTypeEvent(5);
        S->AddTypeEvent(5);
        S->PostSoundCode(10, static_cast<std::uint16_t>(kind), 0);
        // Two stages are queued: the figure goes to its place for the new facing showing the
        // intermediate direction, then shows the final frame.
        S->AddFramesEvent(GetHex(), Point4(SlotOffset(figureSlots[i], to), 0), OneFrame("Standing", static_cast<std::int32_t>(moveDirection) - 1),
                      -1, 0, 0);
        S->PostSoundCode(11, static_cast<std::uint16_t>(kind), 0);
        S->AddFramesEvent(GetHex(), Point4(Point3D(), 0), OneFrame("Standing", static_cast<std::int32_t>(to) - 1), -1, 2, 0);
        if (!animating.Contains(S)) animating.AddTail(S);
    }
    // Facing changes as soon as the events are queued, not when they have played. A second TurnTo
    // straight after therefore starts from the new direction and adds its events behind the first.
    facing = to;
}

void PArtillery::StartCommand(LogicalCommandInfo& command) {
    const std::uint16_t count = spriteCount;
    if (Is(command, "UnlimberArtillery")) {
        // The art is switched now, but the sprites on the map are not remade until FinishCommand,
        // after the turn.
        SetLineFormation(1);
        const std::uint32_t f = facing;
        // Two quarter turns swing the piece right round, then facing is put back. With facing 3 it
        // turns to 5 and 7; facing returns to 3, and FinishCommand puts the unlimbered piece
        // there.
        TurnTo(TwoClockwise(f));
        TurnTo(TwoClockwise(facing));
        facing = f;
    } else if (Is(command, "LimberArtillery")) {
        SetLineFormation(0);
        // The reverse of unlimbering: the limbered figure first appears facing backwards, then two
        // quarter turns bring it round to where it began. Facing 3 becomes 7, then 1, then 3
        // again.
        facing = facing + 4 > 8 ? facing - 4 : facing + 4;
        for (std::int16_t i = 0; i < count; ++i) {
            if (!IsFigurePresent(i)) continue;
            List<Box> boxes;
            ReplaceFigure(i, boxes, 0);
            Container<List<Box>> p(boxes);
            delete Send(INVALIDATE_VIEW, &p);
        }
        TurnTo(TwoClockwise(facing));
        TurnTo(TwoClockwise(facing));
    } else if (Is(command, "LimberArtilleryNA") || Is(command, "UnlimberArtilleryNA")) {
        // These two commands change the state without a turn: the figures are replaced on the
        // spot, facing is kept, and a sound is posted on the new sprite.
        const bool up = Is(command, "UnlimberArtilleryNA");
        SetLineFormation(up ? 1 : 0);
        for (std::int16_t i = 0; i < count; ++i) {
            if (!IsFigurePresent(i)) continue;
            List<Box> boxes;
            ReplaceFigure(i, boxes, up ? 32 : 31);
            Container<List<Box>> p(boxes);
            delete Send(INVALIDATE_VIEW, &p);
        }
    } else if (Is(command, "MissileFire")) {
        Bombard(command);
    } else if ((command.command.Number() & 0x0FFFFFFFu) == CHANGE_UNIT_FACING ||
               Is(command, "ChangeFacingNA")) {
        // A facing command without a direction in its data is ignored.
        const DIRECTION* d = PayloadValue<DIRECTION>(command.data);
        if (d) TurnTo(static_cast<std::uint32_t>(*d));
    } else {
        VhPhysicalObject::StartCommand(command);
    }
}

void PArtillery::FinishCommand(LogicalCommandInfo& command) {
    // Bombard has queued the whole firing sequence, closing frame included, so the inherited
    // finish is passed over.
    if (Is(command, "MissileFire")) return;
    if (!Is(command, "UnlimberArtillery")) {
        VhPhysicalObject::FinishCommand(command);
        return;
    }
    // Here the sprites take on the unlimbered art that StartCommand selected. The rectangles of
    // the replaced figures are gathered and sent as one redraw.
    List<Box> boxes;
    for (std::int16_t i = 0; i < spriteCount; ++i)
        if (IsFigurePresent(i)) ReplaceFigure(i, boxes, 0);
    Container<List<Box>> p(boxes);
    delete PostAndWait(INVALIDATE_VIEW, &p);
}

void PArtillery::Bombard(LogicalCommandInfo& command) {
    const DIRECTION* dir = PayloadValue<DIRECTION>(command.data);
    // A bombardment without a direction has nothing to aim at: it is answered at once.
    if (!dir || *dir < 1 || *dir > 8) return;
    const int r = static_cast<int>(*dir);
    // A battery fires unlimbered. The referee unlimbers a piece before its fire order, but a fire
    // that reaches the picture first would look for the firing rows in the limbered art: the
    // piece is unlimbered here, without the animation, as the order to come would do.
    if (recordFlag == 0) {
        SetLineFormation(1);
        List<Box> boxes;
        for (std::int16_t i = 0; i < spriteCount; ++i)
            if (IsFigurePresent(i)) ReplaceFigure(i, boxes, 0);
        Container<List<Box>> p(boxes);
        delete Send(INVALIDATE_VIEW, &p);
    }
    flagDropped = 1;
    if (!HasNoFlag() && flag)
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    Point3D T = HexPoint(command.region);
    {
        // A hex the main map marks is shelled higher up the screen.
        ViewLayer* main = VhSprite::GetViewLayer(0);
        ViewLandscape* l = main ? main->GetLandscape(0) : nullptr;
        if (l && l->IsHexMarked(command.region)) T.y = static_cast<std::int16_t>(T.y - 153);
    }
    Point3D P0 = HexPoint(GetHex());
    // The raised flag (singlePiece) lifts the firing point as it lifts a raised target.
    if (singlePiece) P0.y = static_cast<std::int16_t>(P0.y - 153);
    target = T;
    // The flight is planned between hex points; the offset of the figure's own slot is added
    // later, for each ball.
    const Flight flight = PlanFlight(P0, T, r);
    // The firing row follows the direction of fire, the closing frame the battery's own facing, so
    // the piece returns to its facing after the shot.
    const List<FrameInfo> firing = Run(kFireRow[r], 0, 19);
    const List<FrameInfo> closing = OneFrame("Standing", static_cast<std::int32_t>(facing) - 1);
    bool first = true;
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* S = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!S) continue;
        // Just the first figure present sounds the shot, so several pieces do not repeat it.
        if (first) S->PostSoundCode(26, 0, 0);
        first = false;
        S->AddFramesEvent(GetHex(), Point4(Point3D(), 0), firing, -1, 2, 0);
        S->AddFramesEvent(GetHex(), Point4(Point3D(), 0), closing, -1, 2, 0);
        if (!animating.Contains(S)) animating.AddTail(S);
    }
    const List<FrameInfo> blank = OneFrame("Default", 0);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* B = IsFigurePresent(i) ? GetBall(i) : nullptr;
        if (!B) continue;
        const Point3D A = SlotOffset(figureSlots[i], facing);
        const Point3D M = muzzleOffsets[r];
        Point3D s1, s2;
        // s1 scatters a ground burst 20 to 40 points up and 5 to 25 to the left; s2 does the same
        // for an air burst, 50 to 70 points up.
        s1.y = static_cast<std::int16_t>(-20 - Rand() % 21);
        s1.x = static_cast<std::int16_t>(-5 - Rand() % 21);
        s2.y = static_cast<std::int16_t>(-50 - Rand() % 21);
        s2.x = static_cast<std::int16_t>(-5 - Rand() % 21);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(M + A, 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 2, 0);
        // mid and T are map points, while the event takes an offset from the battery's hex, so P0
        // is subtracted and the slot offset A added. The ball stays on its blank frame in flight;
        // what shows is the burst. This leg uses s1 even when an air burst follows.
        B->AddFramesEvent(GetHex(), Point4(flight.mid + s1 + A - P0, flight.t2), blank, -1, 0, 0);
        // Values 31 to 99 out of 0 to 99 give a ground burst, 69 in 100; the others burst in the
        // air.
        const bool ground = Rand() % 100 > 30;
        B->AddFramesEvent(GetHex(), Point4(T + (ground ? s1 : s2) + A - P0, 200), blank, -1, 0, 0);
        B->PostSoundCode(28, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), Run(ground ? "ExplodeGround" : "ExplodeAir", 0, 6), -1, 2, 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 0, 0);
        if (!animating.Contains(B)) animating.AddTail(B);
    }
}

// Queues one figure's part in a combat. An r of 0 means it does not fire: it falls if lost, and
// otherwise nothing is queued. Any other r is a direction relative to the facing; the figure fires
// along it, then falls or returns to its place. A limbered piece goes through the same steps
// without a ball.
void PArtillery::AnimateFigureCombat(std::int16_t f, std::int16_t h, std::int16_t lost, std::int16_t[], std::int16_t[],
                                     std::int16_t, List<FrameInfo> closing, std::int32_t r, std::int16_t, std::int16_t) {
    VhSprite* S = GetFigureSprite(f);
    if (!S) return;
    const Point3D A = SlotOffset(figureSlots[f], facing);
    List<FrameInfo> dropOut;
    FrameInfo death;
    // dropOut stays empty when the figure survives or DeathFrame finds no frame; fall then skips
    // the dying frame but still walks the figure away.
    if (lost && DeathFrame(death)) dropOut.AddTail(death);
    auto fall = [&]() {
        S->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
        if (!dropOut.IsEmpty()) S->AddFramesEvent(GetHex(), Point4(Point3D(), 0), dropOut, 0, 2, 0);
        WalkFigureAway(f, dropOut);
        if (!looseSprites.Contains(S)) looseSprites.AddTail(S);
    };
    if (r == 0) {
        if (!lost) return;
        S->AddFramesEvent(GetHex(), Point4(A, 0), closing, -1, 0, 0);
        fall();
        return;
    }
    // (facing + 7) % 8 equals facing - 1 for facings 1 to 8, so an r of 1 means straight ahead.
    // With facing 3 the rotation is 2, and r = 1 becomes 3.
    int d = static_cast<int>(RotateDirectionClockwise(static_cast<DIRECTION>(r), static_cast<std::uint8_t>((facing + 7) % 8)));
    if (d < 1 || d > 8) return;
    // Straight up or down is moved to a diagonal, on the side where the figure stands. An A.x of 0
    // goes with the negative side: 1 becomes 8 and 5 becomes 6.
    if (d == 5) d = A.x > 0 ? 4 : 6;
    else if (d == 1) d = A.x > 0 ? 2 : 8;
    const Point3D T = HexPoint(NeighbourHex(h, d));
    target = T;
    const Point3D P0 = HexPoint(h);
    if (QIF<Bitmap>* a = GetArt()) {
        // Sections are taken to follow direction order from "CN", or from "N" where the art has no
        // "CN"; a negative index means the name was not found.
        std::int16_t base = a->SectionIndex("CN");
        if (base < 0) base = a->SectionIndex("N");
        if (base >= 0) a->SetCurrentSection(static_cast<std::int16_t>(base + d - 1));
    }
    S->AddTypeEvent(5);
    S->AddTypeEvent(5);
    const Flight flight = PlanFlight(P0, T, d);
    const bool unlimberedNow = recordFlag != 0;
    List<FrameInfo> firing;
    if (unlimberedNow) {
        firing = Run(kFireRow[d], 0, 19);
        S->PostSoundCode(26, 0, 0);
    } else {
        // Twenty standing frames match the length of the firing run, so a limbered piece takes as
        // many frames as one that fires.
        for (int k = 0; k < 20; ++k) firing.AddTail(FrameInfo("Standing", static_cast<std::int16_t>(d - 1)));
    }
    S->AddFramesEvent(GetHex(), Point4(Point3D(), 0), firing, -1, 2, 0);
    S->AddFramesEvent(h, Point4(Point3D(), 0), closing, -1, 2, 0);
    VhSprite* B = unlimberedNow ? GetBall(f) : nullptr;
    if (B) {
        // Scatter of -10 to 10 points each way. Both legs add the same s, so the whole path is
        // shifted without being bent.
        const auto sy = static_cast<std::int16_t>(10 - Rand() % 21);
        const auto sx = static_cast<std::int16_t>(10 - Rand() % 21);
        const Point3D s(sx, sy, 0);
        // The muzzle follows the direction the piece actually fires in.
        const Point3D M = muzzleOffsets[d];
        const List<FrameInfo> burst = Run("ExplodeGround", 0, 6);
        List<FrameInfo> wait;
        // Twelve blank frames hold the ball at the muzzle while the piece begins its firing run.
        for (int k = 0; k < 12; ++k) wait.AddTail(FrameInfo("Default", 0));
        const List<FrameInfo> shot = OneFrame("Cannon", 0);
        const List<FrameInfo> blank = OneFrame("Default", 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(M + A, 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), wait, -1, 2, 0);
        // As in Bombard, map points become offsets from the hex by subtracting P0. Here the ball
        // is drawn in flight, on the "Cannon" frame.
        B->AddFramesEvent(GetHex(), Point4(flight.mid + s + A - P0, flight.t2), shot, -1, 0, 0);
        B->PostSoundCode(28, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(T + s + A - P0, 200), shot, -1, 0, 0);
        // The burst belongs where the shot lands.
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), burst, -1, 2, 0);
        B->AddFramesEvent(GetHex(), Point4(SlotOffset(f, facing), 0), blank, -1, 0, 0);
        if (!animating.Contains(B)) animating.AddTail(B);
    }
    // A lost figure still fires first: its fall is queued behind the shot.
    if (lost) {
        fall();
    } else {
        S->AddFramesEvent(GetHex(), Point4(A, 0), List<FrameInfo>(), -1, 0, 0);
        S->PostSoundCode(16, static_cast<std::uint16_t>(kind), 0);
        S->AddFramesEvent(GetHex(), Point4(Point3D(), 0), closing, -1, 2, 0);
        if (!animating.Contains(S)) animating.AddTail(S);
    }
}

// --- PMixedArtillery ---

PMixedArtillery::PMixedArtillery(const char* artName_, std::int16_t artKind_, std::int16_t hex, std::uint32_t facing_)
    : PArtillery(artName_, artKind_, hex, facing_) {
    std::string names[6];
    // The inherited constructor has made both states in the named metal; these six bitmaps are the
    // same states and sizes in the other one.
    BatteryNames(artName_ ? artName_ : "", true, names);
    for (int z = 0; z < 3; ++z) otherUnlimbered[z] = new QIF<Bitmap>(names[z].c_str());
    for (int z = 0; z < 3; ++z) otherLimbered[z] = new QIF<Bitmap>(names[3 + z].c_str());
}

// The six are never installed in the inherited art fields, so they are deleted whatever the state,
// unlike the base's two sets.
PMixedArtillery::~PMixedArtillery() {
    for (int z = 0; z < 3; ++z) delete otherUnlimbered[z];
    for (int z = 0; z < 3; ++z) delete otherLimbered[z];
}

// Overridden so that the new picture is mixed too; the inherited version would build a battery of
// one metal.
VhPhysicalObject* PMixedArtillery::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PMixedArtillery(artName.c_str(), 9, hex, facing_);
}

// Figure 0 must take the same art here as in MakeFigureSprite, or the first piece would change
// metal on loading.
void PMixedArtillery::SavedFigureArt(std::int16_t figure, std::uint16_t savedFlag, std::uint16_t savedFlag2, QIF<Bitmap>* out[3]) {
    if (figure != 0) return PArtillery::SavedFigureArt(figure, savedFlag, savedFlag2, out);
    QIF<Bitmap>** set = savedFlag == 0 ? otherLimbered : otherUnlimbered;
    for (int z = 0; z < 3; ++z) out[z] = set[z];
}

// SetUpFigures and ReplaceFigure both make sprites through this call, so the first piece keeps its
// metal whenever it is replaced. Figure 0 bypasses the base version and has to enable its sounds
// itself.
VhSprite* PMixedArtillery::MakeFigureSprite(std::int16_t hex, const Point3D& position, const FrameInfo& frame,
                                            std::int16_t value, PhysicalObject* owner, std::int16_t index) {
    if (index != 0) return PArtillery::MakeFigureSprite(hex, position, frame, value, owner, index);
    QIF<Bitmap>** set = recordFlag == 0 ? otherLimbered : otherUnlimbered;
    auto* s = new VhSprite(hex, position, frame, value, owner, 1, set[0], set[1], set[2], 0);
    s->EnableAllSounds();
    return s;
}
