// The firing pictures: the missile unit with its balls, the musket (formations, volleys, fire in
// combat), the shock musket and the mounted musket.
#include "core/bus.h"
#include "core/events.h"
#include "game/logic/combat_records.h"
#include "game/pictures/flag.h"
#include "game/pictures/picture_random.h"
#include "game/pictures/unit_pictures.h"
#include "game/pictures/volley_table.h"
#include "landscape/physical/physical_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A companion's commands are the picture's own: they name no unit.
constexpr std::uint16_t kNoUnit = LogicalCommandInfo::kNoObject;

// Compares the low 28 bits of the command number with the number registered for the name, so
// whatever the top four bits hold does not matter.
bool Is(const LogicalCommandInfo& c, const char* name) {
    return (c.command.Number() & 0x0FFFFFFFu) == RegisterMessage(name);
}

List<FrameInfo> OneFrame(const char* sequence, std::int32_t frame) {
    List<FrameInfo> l;
    l.AddTail(FrameInfo(sequence, static_cast<std::int16_t>(frame)));
    return l;
}

List<FrameInfo> Repeat(const char* sequence, std::int32_t frame, int times) {
    List<FrameInfo> l;
    for (int k = 0; k < times; ++k) l.AddTail(FrameInfo(sequence, static_cast<std::int16_t>(frame)));
    return l;
}

int Rand() { return PictureRandom(); }

// These three tables are indexed by a direction from 1 to 8, clockwise from north. Entry 0 is a
// filler, so a direction must be checked before it is used here. Frames of "Standing" are numbered
// one lower, hence the many "- 1".
const char* const kFacingNames[9] = {"", "N", "NE", "E", "SE", "S", "SW", "W", "NW"};
const char* const kFireRow[9] = {"", "MN", "MNE", "ME", "MSE", "MS", "MSW", "MW", "MNW"};
const char* const kDismountRow[9] = {"", "CDN", "CDNE", "CDE", "CDSE", "CDS", "CDSW", "CDW", "CDNW"};

// Indexed by row and zoom. InitMissileArt puts these two rows at 8 and 9 of missileArtTable, so
// art kinds 8 and 9 select them.
const char* const kBallNames[2][3] = {{"Ball", "Ball (Half size)", "Ball (Quarter size)"},
                                      {"Cannon", "Cannon (Half size)", "Cannon (Quarter size)"}};

Point3D Half(const Point3D& p) { return Point3D(p.x / 2, p.y / 2, p.z / 2); }

void Announce(Component* self, Sprite* s) {
    Container<Sprite*> p(s);
    self->Post(SPRITE_CREATED, &p);
}

} // namespace

// --- PMissileUnit ---

const Point PMissileUnit::kFireStepOffsets[8] = {Point(0, 6),   Point(-13, 8), Point(-20, 0), Point(-13, -8),
                                                 Point(0, -6),  Point(13, -8), Point(20, 0),  Point(13, 8)};

// Gives the largest sideways and up-or-down shift a firing figure can have from its place. The two
// maxima are found apart and may come from different rows: the step offsets alone give (20, 8),
// from (-20, 0) and (-13, 8). The volley leans can only raise that.
Point VhPhysicalObject::FireShift() {
    // A figure firing in a fight steps back; one firing a volley leans.
    int x = 0, y = 0;
    for (const Point& step : PMissileUnit::kFireStepOffsets) {
        x = std::max(x, std::abs(static_cast<int>(step.x)));
        y = std::max(y, std::abs(static_cast<int>(step.y)));
    }
    for (const VolleyRow& row : kVolley) {
        x = std::max(x, std::abs(static_cast<int>(row.lean.x)));
        y = std::max(y, std::abs(static_cast<int>(row.lean.y)));
    }
    return Point(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
}

// The ball libraries are looked up once, here, so the table has to be filled before the picture is
// made. An art kind outside 0 to 9 leaves them null.
PMissileUnit::PMissileUnit(const char* artName_, std::int16_t artKind_, std::int16_t hex, std::uint32_t facing_)
    : VhPhysicalObject(artName_, hex, facing_), artKind(artKind_) {
    for (int z = 0; z < 3; ++z) ballArt[z] = MissileArt(artKind, static_cast<std::int16_t>(z));
}

PMissileUnit::~PMissileUnit() {
    for (std::int16_t i = 0; i < ballCount; ++i) DeleteBall(i);
}

// The layer is told to forget the ball before the delete, or it could be left holding a dead
// pointer. A bus that is not a PhysicalLayer is skipped. Clearing the entry makes a second call
// for the same ball do nothing.
void PMissileUnit::DeleteBall(std::int16_t i) {
    VhSprite* b = balls[i];
    if (!b) return;
    if (auto* home = dynamic_cast<PhysicalLayer*>(GetBus())) home->ForgetSprite(b);
    delete b;
    balls[i] = nullptr;
}

VhPhysicalObject* PMissileUnit::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PMissileUnit(artName.c_str(), 0, hex, facing_);
}

// Fills rows 8 and 9 where they are still empty, so calling it again loads nothing twice.
void PMissileUnit::InitMissileArt() {
    for (int row = 0; row < 2; ++row)
        for (int z = 0; z < 3; ++z)
            if (!missileArtTable[8 + row][z]) missileArtTable[8 + row][z] = new QIF<Bitmap>(kBallNames[row][z]);
}

// Pictures keep plain pointers to these libraries in ballArt, so none of them may use its balls'
// art after this call. The cleared entries let InitMissileArt load again.
void PMissileUnit::ReleaseMissileArt() {
    for (int z = 0; z < 3; ++z)
        for (auto& row : missileArtTable) {
            delete row[z];
            row[z] = nullptr;
        }
}

QIF<Bitmap>* PMissileUnit::MissileArt(std::int16_t row, std::int16_t zoom) {
    if (row < 0 || row > 9 || zoom < 0 || zoom > 2) return nullptr;
    return missileArtTable[row][zoom];
}

// Overwrites the ball pointers without deleting what was there, so the picture must have no balls
// yet, and n must fit the balls array. The balls start out blank and get their flight from Volley
// or AnimateFigureCombat.
void PMissileUnit::CreateBalls(std::int16_t n) {
    ballCount = n;
    for (std::int16_t i = 0; i < n; ++i) {
        balls[i] = new VhSprite(GetHex(), Point3D(), FrameInfo("Default", 0), -1, nullptr, 1, ballArt[0], ballArt[1], ballArt[2], 0);
        Announce(this, balls[i]);
    }
    // All balls of a volley post the shot's sound code, but just this last one has its sounds
    // enabled here, which keeps one volley from sounding once for each ball.
    if (n > 0) balls[n - 1]->EnableAllSounds();
}

// Sets up a unit shown as one figure with one ball and a flag, in place of the rows of men. Flag,
// figure and ball share a lift of 153, and Volley takes the same 153 off the firing point, so
// these numbers must change together.
void PMissileUnit::SetUpSinglePiece() {
    auto* f = new Flag(GetHex(), basePoint, static_cast<std::int32_t>(flagStyle), static_cast<std::int16_t>(viewIndex), 0);
    f->SetLift(153);
    flag = f;
    Announce(this, f);
    minFigures = 1;
    static const std::int16_t kRow[8][2] = {{0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}, {0, 10}};
    Point3D* offsets = NewSlot(kRow);
    auto* s = new VhSprite(GetHex(), offsets[facing >= 1 && facing <= 8 ? facing : 1],
                           FrameInfo("Standing", static_cast<std::int16_t>(facing - 1)), -1, this, 1, GetArt(), halfArt,
                           quarterArt, 0);
    s->SetLift(153);
    AddFigure(s);
    balls[0] = new VhSprite(GetHex(), Point3D(), FrameInfo("Default", 0), -1, nullptr, 1, ballArt[0], ballArt[1], ballArt[2], 0);
    balls[0]->SetLift(153);
    ballCount = 1;
    Announce(this, balls[0]);
    for (int d = 1; d <= 8; ++d) muzzleOffsets[d] = Point3D(0, 10, 0);
    delete[] stepUpTable;
    // A lone figure has nobody behind it: -1 means that no one steps up when it falls.
    stepUpTable = new std::int16_t[1]{-1};
    figureSlots[0] = 0;
    delete[] figureStates;
    figureStates = new std::uint16_t[1]();
    s->EnableAllSounds();
    balls[0]->EnableAllSounds();
}

// --- PMusket ---

PMusket::PMusket(const char* artName_, std::int16_t artKind_, std::int16_t hex, std::uint32_t facing_)
    : PMissileUnit(artName_, artKind_, hex, facing_) {
    kind = 0;
    kindVariant = 2;
}

VhPhysicalObject* PMusket::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PMusket(artName.c_str(), artKind, hex, facing_);
}

void PMusket::SetUpFigures() {
    if (singlePiece) {
        SetUpSinglePiece();
        return;
    }
    BuildFootFigures();
    static const Point3D kMuzzle[9] = {{}, {0, 0, 0}, {41, -5, 0}, {30, 5, 0}, {10, -20, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-10, 20, 0}};
    for (int d = 0; d <= 8; ++d) muzzleOffsets[d] = kMuzzle[d];
    CreateEightBallSprites();
    SetUpStepUps8();
}

void PMusket::Load(SuperString& s) {
    VhPhysicalObject::Load(s);
    // A failed read leaves the fields half filled, so the figures are not rebuilt from them.
    if (s.Failed()) return;
    AfterLoad();
    RebuildFiguresAsLoaded();
}

void PMusket::StartCommand(LogicalCommandInfo& command) {
    if (Is(command, "ColumnFormation")) ChangeFormation(true);
    else if (Is(command, "LineFormation")) ChangeFormation(false);
    else if (Is(command, "MissileFire")) Volley(command);
    else VhPhysicalObject::StartCommand(command);
}

void PMusket::FinishCommand(LogicalCommandInfo& command) {
    // Volley queued everything when the command started, and the base class's finishing work is
    // passed over for a shot.
    if (Is(command, "MissileFire")) return;
    VhPhysicalObject::FinishCommand(command);
}

// Sends the standing figures to their places in the new formation, with the flag lowered and
// hidden meanwhile. The figures keep their slots. recordFlag, 0 for column and 1 for line, is set
// before the layout direction and slot offsets are asked for.
void PMusket::ChangeFormation(bool column) {
    flagDropped = 1;
    recordFlag = column ? 0 : 1;
    if (!HasNoFlag() && flag)
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    const std::uint32_t F = GetLayoutDirection();
    std::vector<VhSprite*> moved;
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t slot = figureSlots[i];
        s->AddTypeEvent(5);
        s->AddTypeEvent(5);
        // A higher step speed gives a shorter walk: 20000 / 40 is 500. The speed must not be 0,
        // even for the kinds below that replace the time.
        std::int32_t time = 20000 / GetStepSpeed();
        List<FrameInfo> walk;
        // These two kinds do not walk: they keep their standing frame and take the new place with
        // a time of 0.
        if (kind == 14 || kind == 16) {
            walk = OneFrame("Standing", static_cast<std::int32_t>(facing) - 1);
            time = 0;
        } else if (QIF<Bitmap>* a = GetArt()) {
            const auto section = static_cast<std::int16_t>(sequenceBase + facing - 1);
            a->SetCurrentSection(section);
            for (std::int16_t f = 0; f < a->ImageCount(section); ++f) walk.AddTail(FrameInfo(kFacingNames[facing], f));
        }
        s->PostSoundCode(10, static_cast<std::uint16_t>(kind), 0);
        s->AddFramesEvent(GetHex(), Point4(SlotOffset(slot, F), time), walk, SlotStartValue(slot, F), 0, 0);
        s->PostSoundCode(11, static_cast<std::uint16_t>(kind), 0);
        s->AddFramesEvent(GetHex(), Point4(Point3D(), 0), OneFrame("Standing", static_cast<std::int32_t>(facing) - 1), -1, 2, 0);
        moved.push_back(s);
    }
    if (HasNoFlag()) flag = nullptr;
    for (VhSprite* s : moved)
        if (!animating.Contains(s)) animating.AddTail(s);
}

void PMusket::Volley(LogicalCommandInfo& command) {
    const DIRECTION* dir = PayloadValue<DIRECTION>(command.data);
    // A volley with no direction to fire in plays nothing and is answered at once.
    if (!dir || *dir < 1 || *dir > 8) return;
    const int d = static_cast<int>(*dir);
    flagDropped = 1;
    if (!HasNoFlag() && flag)
        if (auto* f = dynamic_cast<Flag*>(flag)) {
            f->LowerFlag(basePoint, 1);
            if (!animating.Contains(f)) animating.AddTail(f);
        }
    const bool mountedNow = recordFlag2 != 0;
    target = HexPoint(command.region);
    Point3D S = HexPoint(GetHex());
    // Raises the firing point by the lift that SetUpSinglePiece gave the figure and its ball.
    if (singlePiece) S.y = static_cast<std::int16_t>(S.y - 153);
    const Point3D lean = mountedNow ? Point3D() : kVolley[d].lean;
    target.x = static_cast<std::int16_t>(target.x + kVolley[d].shift);
    // The flight is two straight legs meeting at a high point: halfway to the target, then shifted
    // by the direction's apex. From (100, 200) to (300, 100) the middle is (200, 150) before the
    // shift. Each leg's length is later passed where ChangeFormation passes its time, so a longer
    // leg gets a larger value.
    const Point3D A = S + Half(target - S) + kVolley[d].apex;
    const std::int32_t toApex = Point3D::Distance(S, A);
    const std::int32_t toTarget = Point3D::Distance(A, target);

    const char* M = kFireRow[d];
    List<FrameInfo> aim;
    aim.AddTail(FrameInfo("Standing", static_cast<std::int16_t>(d - 1)));
    aim.AddTail(FrameInfo(M, 0));
    List<FrameInfo> fire;
    // Firing on foot runs through frames 1 to 13 and then back from 9 to 1, 22 frames in all. Kind
    // 7 fires this way even when mounted.
    if (!mountedNow || kind == 7) {
        for (int f = 1; f <= 13; ++f) fire.AddTail(FrameInfo(M, static_cast<std::int16_t>(f)));
        for (int f = 9; f >= 1; --f) fire.AddTail(FrameInfo(M, static_cast<std::int16_t>(f)));
    } else {
        QIF<Bitmap>* a = GetArt();
        const std::int16_t mn = a ? a->SectionIndex("MN") : -1;
        // The north firing section stands for all eight directions here. With fewer than 4 images,
        // or no art at all, frames 0 to 11 are queued; otherwise a sequence of 11 steps that uses
        // no frame above 3.
        const std::int16_t count = a ? a->ImageCount(mn >= 0 ? mn : a->CurrentSection()) : 0;
        if (count < 4) {
            for (int f = 0; f <= 11; ++f) fire.AddTail(FrameInfo(M, static_cast<std::int16_t>(f)));
        } else {
            for (int f : {0, 0, 1, 1, 1, 1, 2, 3, 3, 3, 3}) fire.AddTail(FrameInfo(M, static_cast<std::int16_t>(f)));
        }
    }
    const List<FrameInfo> rest = OneFrame("Standing", static_cast<std::int32_t>(facing) - 1);
    const std::uint32_t F = GetLayoutDirection();
    // Remembers a draw made for each figure in the first loop, since the balls are queued in a
    // second one.
    std::vector<std::int16_t> late(spriteCount, 0);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!s) continue;
        const std::int16_t slot = figureSlots[i];
        late[i] = Rand() % 10 < 5 ? 1 : 0;
        // Puts 0 to 9 Notify events ahead of the aim, with a new count for each figure, so that
        // the queues differ in length and the men do not act in step.
        for (int w = Rand() % 10; w > 0; --w) s->AddTypeEvent(SpriteEvent::Notify);
        s->AddFramesEvent(GetHex(), Point4(lean + SlotOffset(slot, F), 0), aim, -1, 0, 0);
        s->AddFramesEvent(GetHex(), Point4(Point3D(), 0), fire, -1, 2, 0);
        s->AddFramesEvent(GetHex(), Point4(SlotOffset(slot, F), 0), rest, -1, 0, 0);
        if (!animating.Contains(s)) animating.AddTail(s);
    }
    const List<FrameInfo> blank = OneFrame("Default", 0);
    const List<FrameInfo> wait = Repeat("Default", 0, (!mountedNow || kind == 7) ? 4 : 3);
    const List<FrameInfo> flight = OneFrame("Ball", 0);
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        VhSprite* B = GetBall(i);
        if (!s || !B) continue;
        const Point3D P = SlotOffset(figureSlots[i], F);
        const Point3D Md = muzzleOffsets[d];
        // Scatter from -10 to 10 on each axis: a remainder of 0 gives 10 and one of 20 gives -10.
        // Half of it is added at the high point and all of it at the target, so the balls spread
        // as they fly.
        const auto jy = static_cast<std::int16_t>(10 - Rand() % 21);
        const auto jx = static_cast<std::int16_t>(10 - Rand() % 21);
        const Point3D J(jx, jy, 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Md + P, 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Md + P, 0), wait, -1, 2, 0);
        if (late[i]) B->AddTypeEvent(SpriteEvent::Notify);
        // A and target are map points while a ball's place is counted from the unit's hex, so S is
        // taken off again. With A at (200, 150) and S at (100, 200) the ball goes to (100, -50),
        // plus its muzzle, slot and scatter.
        B->AddFramesEvent(GetHex(), Point4(A + Half(J) + Md + P - S, toApex), flight, -1, 0, 0);
        B->PostSoundCode(25, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(target + J + Md + P - S, toTarget), flight, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(SlotOffset(i, F), 1000), blank, -1, 0, 0);
        if (!animating.Contains(B)) animating.AddTail(B);
    }
}

// Queues one figure's part in a fight: step back, fire, then fall or return to its place. The two
// stepUp arrays are shared between the calls for one unit: a casualty marks the man who is to
// replace him, and that man's own call acts on the mark. The casualty's call must therefore come
// before his replacement's.
void PMusket::AnimateFigureCombat(std::int16_t figure, std::int16_t hex, std::int16_t isCasualty, std::int16_t stepUpTime[],
                                  std::int16_t stepUpFrom[], std::int16_t, List<FrameInfo> standingFrames,
                                  std::int32_t direction, std::int16_t, std::int16_t) {
    VhSprite* Fs = GetFigureSprite(figure);
    if (!Fs) return;
    std::int16_t s = figureSlots[figure];
    const bool stepPending = stepUpTime[figure] != -1;
    const bool mountedNow = recordFlag2 != 0;
    List<FrameInfo> casualty;
    // Launching a companion can end with this picture destroyed. The shared copy outlives the
    // picture, so it can still be asked before any member is touched again.
    std::shared_ptr<bool> living = pictureAlive;
    if (isCasualty) {
        const char* suffixless = "Horse";
        if (mountedNow) {
            // In 15 of 100 cases the fallen rider's horse runs off in a random direction from 1 to
            // 8; otherwise a horse companion gets a hit of its own in this hex.
            if (Rand() % 100 < 15) {
                const List<short> path = RunAwayPath(hex, Rand() % 8 + 1);
                LaunchCompanion(suffixless, LogicalCommandInfo(kNoUnit, new Container<List<short>>(path), hex,
                                                               BusMessage(LOGICAL_OBJECT_MOVED)));
            } else {
                LaunchCompanion(suffixless, LogicalCommandInfo(kNoUnit,
                                                               new Container<MethodOfDeathStruct>(MethodOfDeathStruct(100, 4, 0xFFFF)), hex,
                                                               BusMessage(static_cast<int>(RegisterMessage("CohesionHit")))));
            }
            if (!*living) return;
        }
        if (kind == 7 && Rand() % 100 < 25) {
            const List<short> path = RunAwayPath(hex, Rand() % 8 + 1);
            LaunchCompanion("Running Chariot", LogicalCommandInfo(kNoUnit, new Container<List<short>>(path), hex,
                                                                  BusMessage(LOGICAL_OBJECT_MOVED)));
            if (!*living) return;
        }
        FrameInfo death;
        // Without a death frame the list stays empty, and the figure is hidden further down
        // instead of shown fallen.
        if (DeathFrame(death)) casualty.AddTail(death);
        // Marks the man listed behind the casualty: any stepUpTime other than -1 means he is to
        // move up, and stepUpFrom says whose place he takes. The kinds named here do not close
        // their ranks.
        if (kind != 7 && kind != 13 && kind != 14 && kind != 16 && stepUpTable) {
            const std::int16_t p = stepUpTable[figure];
            if (p >= 0 && p < spriteCount) {
                stepUpFrom[p] = figure;
                stepUpTime[p] = 0;
            }
        }
    }
    // Direction 0 means there is nothing to fire at. A casualty then falls on his own place
    // without a shot, and a figure that was not hit gets no events, even if it was marked to step
    // up.
    if (direction == 0) {
        if (!isCasualty) return;
        Fs->AddFramesEvent(GetHex(), Point4(SlotOffset(s, facing), 0), standingFrames, -1, 0, 0);
        Fs->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
        Fs->AddFramesEvent(GetHex(), Point4(Point3D(), 0), casualty, 0, 2, 0);
        if (casualty.IsEmpty()) Fs->AddTypeEvent(SpriteEvent::HideSprite);
        if (!looseSprites.Contains(Fs)) looseSprites.AddTail(Fs);
        return;
    }
    const std::uint32_t FF = GetLayoutDirection();
    // The fight's direction is counted from the unit's facing, with 1 straight ahead, and is
    // turned here into a compass index from 0. Facing 3 with direction 1 turns two steps and gives
    // d0 = 2, which is east.
    int d0 = static_cast<int>(RotateDirectionClockwise(static_cast<DIRECTION>(direction), static_cast<std::uint8_t>((facing + 7) % 8))) - 1;
    if (d0 < 0 || d0 > 7) return;
    const Point3D P = SlotOffset(s, FF);
    // North and south point at a corner between two hexes, where no neighbour lies. The figure
    // then aims to the side it stands on: with x below 1, south becomes southwest (5) and north
    // becomes northwest (7); otherwise they become southeast (3) and northeast (1).
    if (d0 == 4) d0 = P.x < 1 ? 5 : 3;
    else if (d0 == 0) d0 = P.x < 1 ? 7 : 1;
    const int d = d0 + 1;
    Point3D tgt = HexPoint(NeighbourHex(GetHex(), d));
    const Point3D S = HexPoint(GetHex());
    if (QIF<Bitmap>* a = GetArt()) a->SetCurrentSection(static_cast<std::int16_t>(standSection + d0));
    Fs->AddTypeEvent(5);
    Fs->AddTypeEvent(5);
    tgt.x = static_cast<std::int16_t>(tgt.x + kVolley[d].shift);
    target = tgt;
    const Point3D A = S + Half(tgt - S) + kVolley[d].apex;
    const std::int32_t toApex = Point3D::Distance(S, A);
    const std::int32_t toTarget = Point3D::Distance(A, tgt);

    // The walk towards the enemy, listed from its last frame to its first, so the man backs away
    // while still facing him. A missing section gives an empty list.
    List<FrameInfo> stepBack;
    if (QIF<Bitmap>* a = GetArt()) {
        const std::int16_t section = a->SectionIndex(kFacingNames[d]);
        a->SetCurrentSection(section);
        for (std::int16_t f = static_cast<std::int16_t>(a->ImageCount(section) - 1); section >= 0 && f >= 0; --f)
            stepBack.AddTail(FrameInfo(kFacingNames[d], f));
    }
    List<FrameInfo> fire;
    // On foot this is 14 frames forward and 9 back, mounted 12 forward. Ten standing frames
    // follow, so the figure stays where it fired for a while before it returns.
    if (!mountedNow) {
        for (int f = 0; f <= 13; ++f) fire.AddTail(FrameInfo(kFireRow[d], static_cast<std::int16_t>(f)));
        for (int f = 9; f >= 1; --f) fire.AddTail(FrameInfo(kFireRow[d], static_cast<std::int16_t>(f)));
    } else {
        for (int f = 0; f <= 11; ++f) fire.AddTail(FrameInfo(kFireRow[d], static_cast<std::int16_t>(f)));
    }
    for (int k = 0; k < 10; ++k) fire.AddTail(FrameInfo("Standing", static_cast<std::int16_t>(d0)));
    const List<FrameInfo> rest = OneFrame("Standing", static_cast<std::int32_t>(facing) - 1);
    // The step leads away from the enemy: firing east, d0 = 2, gives (-20, 0), to the west.
    // FireShift counts on this table for the widest move.
    const Point& step = kFireStepOffsets[d0];
    Fs->AddFramesEvent(GetHex(), Point4(Point3D(step) + P, 500), stepBack, -1, 0, 0);
    Fs->AddFramesEvent(GetHex(), Point4(Point3D(), 0), fire, -1, 2, 0);
    Fs->AddFramesEvent(GetHex(), Point4(Point3D(), 0), rest, -1, 2, 0);

    if (VhSprite* B = GetBall(figure)) {
        const auto jy = static_cast<std::int16_t>(10 - Rand() % 21);
        const auto jx = static_cast<std::int16_t>(10 - Rand() % 21);
        const Point3D J(jx, jy, 0);
        const Point3D Mr = GetMuzzleOffset(direction);
        const List<FrameInfo> blank = OneFrame("Default", 0);
        const List<FrameInfo> wait = Repeat("Default", 0, mountedNow ? 8 : 9);
        const List<FrameInfo> flight = OneFrame("Ball", 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Mr + P, 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Mr + P, 0), wait, -1, 2, 0);
        B->AddFramesEvent(GetHex(), Point4(A + Half(J) + Mr + P - S, toApex), flight, -1, 0, 0);
        // The shot is heard as a volley's is, from the unit's sounding ball: medium infantry and
        // cavalry fight every shock this way, and a shock the player sees fired must not be silent.
        B->PostSoundCode(25, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(tgt + J + Mr + P - S, toTarget), flight, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(Point3D(), 0), blank, -1, 0, 0);
        B->AddFramesEvent(GetHex(), Point4(SlotOffset(figure, FF), 1000), blank, -1, 0, 0);
        if (!animating.Contains(B)) animating.AddTail(B);
    }
    // The fall is queued behind the shot, so a casualty still fires before he drops. He joins
    // looseSprites and not animating, and the return below is left out for him.
    if (isCasualty) {
        Fs->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
        if (casualty.IsEmpty()) Fs->AddTypeEvent(SpriteEvent::HideSprite);
        else Fs->AddFramesEvent(GetHex(), Point4(Point3D(), 0), casualty, 0, 2, 0);
        if (!looseSprites.Contains(Fs)) looseSprites.AddTail(Fs);
        return;
    }
    if (stepPending) {
        const std::int16_t from = stepUpFrom[figure];
        if (from >= 0 && from < spriteCount) {
            // The replacement takes over the fallen man's slot, whose old entry becomes -1 so that
            // no two figures claim one place. If figure 5 replaces figure 1, which held slot 1,
            // then 5 holds slot 1 and 1 holds none. s must follow, as the remaining events use it.
            figureSlots[figure] = figureSlots[from];
            figureSlots[from] = -1;
            s = figureSlots[figure];
        }
        Fs->AddFramesEvent(GetHex(), Point4(SlotOffset(s, FF), 0), standingFrames, -1, 0, 0);
    }
    // Brings the figure back from its firing step to its slot, which may be the one just taken
    // over. The frame list is empty here; the standing frames come with the event after it.
    Fs->AddFramesEvent(GetHex(), Point4(SlotOffset(s, FF), 0), List<FrameInfo>(), -1, 0, 0);
    Fs->PostSoundCode(16, static_cast<std::uint16_t>(kind), 0);
    Fs->AddFramesEvent(GetHex(), Point4(Point3D(), 0), standingFrames, -1, 2, 0);
    if (!animating.Contains(Fs)) animating.AddTail(Fs);
}

// --- PShockingMusket ---

PShockingMusket::PShockingMusket(const char* artName_, std::int16_t artKind_, std::int16_t hex, std::uint32_t facing_)
    : PMusket(artName_, artKind_, hex, facing_) {}

// Overridden so that a picture made from this one is again a PShockingMusket and not a plain
// PMusket.
VhPhysicalObject* PShockingMusket::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PShockingMusket(artName.c_str(), artKind, hex, facing_);
}

// --- PMountedMusket ---

PMountedMusket::PMountedMusket(const char* artName_, std::int16_t artKind_, std::int16_t hex, std::uint32_t facing_)
    : PMusket(artName_, artKind_, hex, facing_) {
    const std::string name = artName_ ? artName_ : "";
    const std::string side = name.find("Confederate") != std::string::npos ? "Confederate " : "Union ";
    static const char* const kSizes[3] = {"", " (Half size)", " (Quarter size)"};
    QIF<Bitmap>* own[3] = {GetArt(), halfArt, quarterArt};
    // The library named by the picture becomes one of the two sets, and the other is loaded here.
    // "Confederate Cavalry" keeps its own art as mounted and loads "Confederate Medium Infantry"
    // in three sizes for foot. A missing name counts as empty and ends in the other branch.
    if (name.find("Cavalry") != std::string::npos) {
        for (int z = 0; z < 3; ++z) {
            mounted[z] = own[z];
            foot[z] = new QIF<Bitmap>((side + "Medium Infantry" + kSizes[z]).c_str());
        }
    } else {
        for (int z = 0; z < 3; ++z) {
            foot[z] = own[z];
            mounted[z] = new QIF<Bitmap>((std::string("Union Cavalry") + kSizes[z]).c_str());
        }
    }
    kind = 8;
    kindVariant = 0;
    minFigures = 2;
    // A new picture stands on foot until the game mounts it.
    recordFlag2 = 0;
}

PMountedMusket::~PMountedMusket() {
    // Frees the set that is not in use. art, halfArt and quarterArt still refer to the other one,
    // which is left alone, and the check in the loop also spares any library that both sets share.
    QIF<Bitmap>** unused = GetArt() == mounted[0] ? foot : mounted;
    for (int z = 0; z < 3; ++z) {
        if (unused[z] == art || unused[z] == halfArt || unused[z] == quarterArt) continue;
        delete unused[z];
    }
}

VhPhysicalObject* PMountedMusket::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PMountedMusket(artName.c_str(), artKind, hex, facing_);
}

// Section numbers belong to a library, so they are looked up again after each switch.
void PMountedMusket::SelectArt() {
    QIF<Bitmap>** set = recordFlag2 ? mounted : foot;
    art = set[0];
    halfArt = set[1];
    quarterArt = set[2];
    FindSectionBases();
}

// Chooses by the saved flag and not by the current state, so a saved figure can be matched with
// its art without switching the picture.
void PMountedMusket::SavedFigureArt(std::int16_t, std::uint16_t, std::uint16_t savedFlag2, QIF<Bitmap>* out[3]) {
    QIF<Bitmap>** set = savedFlag2 ? mounted : foot;
    for (int z = 0; z < 3; ++z) out[z] = set[z];
}

void PMountedMusket::SetMounted(std::uint16_t v) {
    // Compares mounted or not, not the numbers: going from 1 to 2 changes nothing. Sprites already
    // made are not touched, so callers replace them after the switch.
    if ((v != 0) == (recordFlag2 != 0)) return;
    recordFlag2 = v;
    SelectArt();
}

VhSprite* PMountedMusket::MakeFigureSprite(std::int16_t hex, const Point3D& position, const FrameInfo& frame,
                                           std::int16_t value, PhysicalObject* owner, std::int16_t index) {
    // On foot the sprite is built straight from the foot set and gets no owner, whatever was
    // passed in; mounted figures are left to the base class.
    VhSprite* s = recordFlag2 ? VhPhysicalObject::MakeFigureSprite(hex, position, frame, value, owner, index)
                              : new VhSprite(hex, position, frame, value, nullptr, 1, foot[0], foot[1], foot[2], 0);
    s->EnableAllSounds();
    return s;
}

void PMountedMusket::SetUpFigures() {
    // The set must match recordFlag2 before any figure is built from it. This picture then uses
    // the six-ball and six-place setup where PMusket uses eight.
    SelectArt();
    BuildMountedFigures();
    static const Point3D kMuzzle[9] = {{}, {0, 0, 0}, {10, -10, 0}, {30, -5, 0}, {10, -45, 0}, {0, 0, 0}, {0, -35, 0}, {0, -5, 0}, {-10, 10, 0}};
    for (int d = 0; d <= 8; ++d) muzzleOffsets[d] = kMuzzle[d];
    CreateSixBallSprites();
    SetUpStepUps6();
}

// Puts a new sprite, made from the current art, in figure i's place. The old one is announced as
// destroyed while it still exists, then dropped from the layer and both lists, and deleted last,
// so that none of them keeps a dead pointer. With boxes given, the new sprite's rectangle is added
// for a later redraw.
void PMountedMusket::ReplaceSprite(std::int16_t i, const FrameInfo& first, List<Box>* boxes, bool postCreated) {
    // The rider stands on the place he holds: after a comrade fell it is the place he stepped
    // into, not the one he started on.
    const Point3D own = SlotOffset(figureSlots[i] >= 0 ? figureSlots[i] : i, GetLayoutDirection());
    VhSprite* fresh = MakeFigureSprite(GetHex(), own, first, -1, this, i);
    Sprite* old = sprites[i];
    if (old) {
        Container<Sprite*> p(old);
        delete SendNamed("SpriteDestroyed", &p);
        if (auto* home = dynamic_cast<PhysicalLayer*>(GetBus())) home->ForgetSprite(old);
        animating.Remove(old);
        looseSprites.Remove(old);
        delete old;
    }
    sprites[i] = fresh;
    Container<Sprite*> p(fresh);
    if (postCreated) Post(SPRITE_CREATED, &p);
    else delete Send(SPRITE_CREATED, &p);
    if (boxes) boxes->AddTail(fresh->GetRect());
}

void PMountedMusket::StartCommand(LogicalCommandInfo& command) {
    const std::uint32_t F = GetLayoutDirection();
    const char* cd = kDismountRow[facing >= 1 && facing <= 8 ? facing : 1];
    const List<FrameInfo> rest = OneFrame("Standing", static_cast<std::int32_t>(facing) - 1);
    if (Is(command, "CavalryMount")) {
        // The switch comes first because the mounting frames are played on the new mounted
        // sprites. They are the dismounting row run backwards from 10 to 0, which is why each
        // sprite starts on frame 10.
        SetMounted(1);
        bool first = true;
        for (std::int16_t i = 0; i < spriteCount; ++i) {
            if (!IsFigurePresent(i)) continue;
            ReplaceSprite(i, FrameInfo(cd, 10), nullptr, false);
            delete SendEvent(INVALIDATE_VIEW);
            VhSprite* s = GetFigureSprite(i);
            if (!s) continue;
            if (first) s->PostSoundCode(30, 0, 0);
            first = false;
            for (int w = Rand() % 10; w > 0; --w) s->AddTypeEvent(SpriteEvent::Notify);
            List<FrameInfo> reverse;
            for (int f = 10; f >= 0; --f) reverse.AddTail(FrameInfo(cd, static_cast<std::int16_t>(f)));
            s->AddFramesEvent(GetHex(), Point4(SlotOffset(figureSlots[i], F), 0), OneFrame(cd, 10), -1, 0, 0);
            s->AddFramesEvent(GetHex(), Point4(Point3D(), 0), reverse, -1, 2, 0);
            s->AddFramesEvent(GetHex(), Point4(SlotOffset(figureSlots[i], F), 0), rest, -1, 0, 0);
            if (!animating.Contains(s)) animating.AddTail(s);
        }
        kindVariant = 0;
    } else if (Is(command, "CavalryDismount")) {
        // Here the riders keep their mounted sprites, and the row runs forward from 0 to 10. The
        // change to foot art waits for FinishCommand, as switching now would replace the sprites
        // that play the movement. The sound is posted for the first present figure alone.
        bool first = true;
        for (std::int16_t i = 0; i < spriteCount; ++i) {
            VhSprite* s = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
            if (!s) continue;
            if (first) s->PostSoundCode(29, 0, 0);
            first = false;
            for (int w = Rand() % 10; w > 0; --w) s->AddTypeEvent(SpriteEvent::Notify);
            List<FrameInfo> forward;
            for (int f = 0; f <= 10; ++f) forward.AddTail(FrameInfo(cd, static_cast<std::int16_t>(f)));
            s->AddFramesEvent(GetHex(), Point4(SlotOffset(figureSlots[i], F), 0), rest, -1, 0, 0);
            s->AddFramesEvent(GetHex(), Point4(Point3D(), 0), forward, -1, 2, 0);
            s->AddFramesEvent(GetHex(), Point4(SlotOffset(figureSlots[i], F), 0), OneFrame(cd, 10), -1, 0, 0);
            if (!animating.Contains(s)) animating.AddTail(s);
        }
    } else if (Is(command, "CavalryMountNA") || Is(command, "CavalryDismountNA")) {
        // The same two changes without the movement: sprites are swapped at once for standing
        // ones, and the boxes gathered on the way go out in one redraw request.
        const bool up = Is(command, "CavalryMountNA");
        SetMounted(up ? 1 : 0);
        List<Box> boxes;
        for (std::int16_t i = 0; i < spriteCount; ++i) {
            if (!IsFigurePresent(i)) continue;
            ReplaceSprite(i, FrameInfo("Standing", static_cast<std::int16_t>(facing - 1)), &boxes, false);
            if (VhSprite* s = GetFigureSprite(i); s && !animating.Contains(s)) animating.AddTail(s);
        }
        Container<List<Box>> p(boxes);
        delete PostAndWait(INVALIDATE_VIEW, &p);
        kindVariant = up ? 0 : 2;
    } else {
        PMusket::StartCommand(command);
    }
}

// Completes the dismounting that StartCommand began: now that the movement has been played, the
// foot art is chosen and the figures are replaced by men standing.
void PMountedMusket::FinishCommand(LogicalCommandInfo& command) {
    if (!Is(command, "CavalryDismount")) {
        PMusket::FinishCommand(command);
        return;
    }
    SetMounted(0);
    List<Box> boxes;
    for (std::int16_t i = 0; i < spriteCount; ++i)
        if (IsFigurePresent(i)) ReplaceSprite(i, FrameInfo("Standing", static_cast<std::int16_t>(facing - 1)), &boxes, false);
    // The picture may be gone by the time the wait below ends, so the shared flag is copied first
    // and asked before kindVariant is written.
    std::shared_ptr<bool> living = pictureAlive;
    Container<List<Box>> p(boxes);
    delete PostAndWait(INVALIDATE_VIEW, &p);
    if (!*living) return;
    kindVariant = 2;
}
