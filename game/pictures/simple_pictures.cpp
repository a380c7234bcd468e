// The plain pictures: foot figures without missiles, the companion horse, the leader and the
// supply wagon.
#include "core/bus.h"
#include "core/events.h"
#include "game/pictures/picture_random.h"
#include "game/pictures/unit_pictures.h"

namespace {

// The top four bits of the command number are masked off first, so 0x30000012 compares as 0x12 and
// a command matches its name whatever those bits hold.
bool Is(const LogicalCommandInfo& c, const char* name) {
    return (c.command.Number() & 0x0FFFFFFFu) == RegisterMessage(name);
}

List<FrameInfo> OneFrame(const char* sequence, std::int32_t frame) {
    List<FrameInfo> l;
    l.AddTail(FrameInfo(sequence, static_cast<std::int16_t>(frame)));
    return l;
}

// Keeps an index into the per-direction offsets within 1 to 8; 0 or 9, for example, falls back to
// entry 1.
std::uint32_t Entry(std::uint32_t f) { return (f >= 1 && f <= 8) ? f : 1; }

} // namespace

// --- PInfantry ---

PInfantry::PInfantry(const char* artName_, std::uint32_t kind_, std::uint32_t variant, std::int16_t hex, std::uint32_t facing_)
    : VhPhysicalObject(artName_, hex, facing_) {
    kind = kind_;
    kindVariant = variant;
}

// Only the art name, kind and variant carry over to the new picture; its running state starts from
// the constructor.
VhPhysicalObject* PInfantry::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PInfantry(artName.c_str(), kind, kindVariant, hex, facing_);
}

void PInfantry::SetUpFigures() {
    BuildFootFigures();
    SetUpStepUps8();
}

VhSprite* PInfantry::MakeSpear(std::int16_t slot) {
    // These figures carry no spear to drop.
    if (kindVariant == 2) return nullptr;
    return VhPhysicalObject::MakeSpear(slot);
}

// --- PHorse ---

PHorse::PHorse(const char* artName_, std::int16_t hex, std::uint32_t facing_, std::uint32_t kind_, std::uint16_t delayed)
    : VhPhysicalObject(artName_, hex, facing_), delayedEntry(delayed) {
    minFigures = 0;
    kind = kind_;
}

VhPhysicalObject* PHorse::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PHorse(artName.c_str(), hex, facing_, kind, delayedEntry);
}

void PHorse::SetUpFigures() {
    static const std::int16_t kRow[8][2] = {{0, 11}, {0, 11}, {0, 11}, {0, 11}, {0, 11}, {0, 11}, {0, 11}, {0, 11}};
    // Facings count from 1 and frames from 0, so facing 3 stands in frame 2.
    const FrameInfo first("Standing", static_cast<std::int16_t>(facing - 1));
    Point3D* offsets = NewSlot(kRow);
    auto* s = new VhSprite(GetHex(), offsets[Entry(GetLayoutDirection())], first, 1, this, 1, GetArt(), halfArt, quarterArt, 0);
    // The horse starts out of sight; the ShowSprite events queued by StartCommand bring it out.
    s->Hide();
    figureSlots[0] = 0;
    AddFigure(s);
    delete[] figureStates;
    figureStates = new std::uint16_t[1]();
}

// Puts a wait at the end of the sprite's queue: seven hide events, then one standing frame with a
// random time of 1300 plus a remainder below 1000, so a remainder of 250 gives 1550. Without a
// delayed entry nothing is queued.
void PHorse::QueueDelay() {
    VhSprite* h = GetFigureSprite(0);
    if (!h || !delayedEntry) return;
    for (int k = 0; k < 7; ++k) h->AddTypeEvent(SpriteEvent::HideSprite);
    const Point3D P = SlotOffset(0, GetLayoutDirection());
    h->AddFramesEvent(GetHex(), Point4(P, 1300 + PictureRandom() % 1000), OneFrame("Standing", static_cast<std::int32_t>(facing) - 1),
                  -1, 0, 0);
}

// Events run in the order they are queued, so the delay goes in before anything the base picture
// adds. After a cohesion hit the horse is shown once the base's events are through, while a move
// shows it first.
void PHorse::StartCommand(LogicalCommandInfo& command) {
    VhSprite* h = GetFigureSprite(0);
    if (Is(command, "CohesionHit")) {
        QueueDelay();
        VhPhysicalObject::StartCommand(command);
        if (h) h->AddTypeEvent(SpriteEvent::ShowSprite);
    } else if ((command.command.Number() & 0x0FFFFFFFu) == LOGICAL_OBJECT_MOVED) {
        QueueDelay();
        if (h) h->AddTypeEvent(SpriteEvent::ShowSprite);
        VhPhysicalObject::StartCommand(command);
        // Queued behind the walk, so the horse is seen only while it moves and vanishes on
        // arrival.
        if (h) h->AddTypeEvent(SpriteEvent::HideSprite);
    } else {
        VhPhysicalObject::StartCommand(command);
    }
    // The delay alone must hold the command too: a horse that neither walks nor falls still
    // waits out its entry before the next command.
    if (h && !animating.Contains(h) && !looseSprites.Contains(h) && !h->Events().IsEmpty()) animating.AddTail(h);
}

// --- PLeader ---

PLeader::PLeader(const char* artName_, std::int16_t hex, std::uint32_t facing_, std::int16_t secondKind)
    : VhPhysicalObject(artName_, hex, facing_) {
    minFigures = 0;
    // CreatePicture turns the kind back into this flag, 5 into 1 and 4 into 0, so the two mappings
    // must change together.
    kind = secondKind ? 5 : 4;
    if (QIF<Bitmap>* a = GetArt()) {
        const std::int16_t k = a->SectionIndex("ASN");
        flagSequenceBase = static_cast<std::uint16_t>(k < 0 ? 0 : k);
    }
}

VhPhysicalObject* PLeader::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PLeader(artName.c_str(), hex, facing_, kind == 5 ? 1 : 0);
}

// The waving sequences lie in consecutive sections, one per facing: with a base of 10, facing 3
// takes section 12. All images of that section are listed in order; without art the list is empty.
List<FrameInfo> PLeader::FlagFrames() {
    List<FrameInfo> l;
    QIF<Bitmap>* a = GetArt();
    if (!a) return l;
    const auto section = static_cast<std::int16_t>(flagSequenceBase + facing - 1);
    const char* name = a->SectionName(section);
    // Art without the waving sequences: the leader waves by standing still.
    if (!name) return OneFrame(standingName.c_str(), static_cast<std::int32_t>(facing) - 1);
    a->SetCurrentSection(section);
    for (std::int16_t f = 0; f < a->ImageCount(section); ++f) l.AddTail(FrameInfo(name, f));
    return l;
}

// Handles the commands a single figure plays differently and leaves the rest to the base picture.
// Apart from WoundedLeader, a command matched here does not reach the base.
void PLeader::StartCommand(LogicalCommandInfo& command) {
    VhSprite* L0 = GetFigureSprite(0);
    const Point4 inPlace(Point3D(), 0);
    if (Is(command, "WoundedLeader")) {
        // The sequence bases and the standing name are switched before the standing event is
        // queued below, so that event already names the wounded sequence.
        if (QIF<Bitmap>* a = GetArt()) {
            const std::int16_t flags = a->SectionIndex("ASNWA");
            const std::int16_t walk = a->SectionIndex("NWA");
            // A leader art without the wounded set keeps its sound sequences.
            if (flags >= 0) flagSequenceBase = static_cast<std::uint16_t>(flags);
            if (walk >= 0) sequenceBase = static_cast<std::uint16_t>(walk);
            if (a->HasSection("StandingWA")) standingName = "StandingWA";
        }
        if (L0) {
            L0->AddFramesEvent(GetHex(), inPlace, OneFrame(standingName.c_str(), static_cast<std::int32_t>(facing) - 1), -1, 2, 0);
            // The check keeps the sprite from being listed twice.
            if (!animating.Contains(L0)) animating.AddTail(L0);
        }
        VhPhysicalObject::StartCommand(command);
    } else if (Is(command, "LowerFlags")) {
        flagAnimating = 0;
        if (flag) {
            // RaiseFlags makes the leader's own figure the flag, so only the pointer is cleared;
            // the sprite itself lives on and goes back to standing.
            flag = nullptr;
            if (L0) {
                L0->AddFramesEvent(GetHex(), inPlace, OneFrame(standingName.c_str(), static_cast<std::int32_t>(facing) - 1), -1, 2, 0);
                if (!animating.Contains(L0)) animating.AddTail(L0);
            }
        }
    } else if (Is(command, "RaiseFlags")) {
        if (destroyed || !L0) return;
        flagAnimating = 1;
        flag = L0;
        L0->AddFramesEvent(GetHex(), inPlace, FlagFrames(), -1, 3, 0);
    } else if (Is(command, "TerminalRout") || Is(command, "CohesionHit") || Is(command, "RampageDie") ||
               Is(command, "RampageCohesionHit") || Is(command, "RestoreCohesion") || Is(command, "CombatAnimate")) {
        // A leader is not a body of troops: losses and combat pass it by.
    } else if (Is(command, "UnitEliminated")) {
        Eliminated();
    } else if (Is(command, "UnitTeleport")) {
        Teleport(command);
    } else {
        VhPhysicalObject::StartCommand(command);
    }
}

// The fallen sprite plays its death as a loose sprite, and a fresh one takes its place at index 0.
// This relies on a leader having one figure, since the loop runs over i but the replacement is
// written to 0.
void PLeader::Eliminated() {
    lossPercent = 0;
    fallenCount = static_cast<std::int16_t>(spriteCount);
    deathMethod = 4;
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        if (!IsFigurePresent(i)) continue;
        VhSprite* S = GetFigureSprite(i);
        if (!S) continue;
        figureStates[i] = 1;
        FrameInfo death;
        // With no death frame to show, the body is simply hidden.
        if (!DeathFrame(death)) {
            S->AddTypeEvent(SpriteEvent::HideSprite);
        } else {
            S->PostSoundCode(17, static_cast<std::uint16_t>(kind), 0);
            List<FrameInfo> l;
            l.AddTail(death);
            S->AddFramesEvent(GetHex(), Point4(Point3D(), 0), l, 0, 2, 0);
        }
        if (!looseSprites.Contains(S)) looseSprites.AddTail(S);
        // The fallen body stays until the picture goes (kept with the retired figures).
        retired.AddTail(S);
        auto* fresh = new VhSprite(GetHex(), SlotOffset(0, GetLayoutDirection()),
                                   FrameInfo("Standing", static_cast<std::int16_t>(facing - 1)), 1, this, 1, GetArt(),
                                   halfArt, quarterArt, 0);
        sprites[0] = fresh;
        Container<Sprite*> p(fresh);
        Post(SPRITE_CREATED, &p);
        // The hide, seven notify events and show run in turn, so the replacement appears only
        // after the others have passed through its queue.
        fresh->AddTypeEvent(SpriteEvent::HideSprite);
        for (int k = 0; k < 7; ++k) fresh->AddTypeEvent(SpriteEvent::Notify);
        fresh->AddTypeEvent(SpriteEvent::ShowSprite);
        animating.AddTail(fresh);
        // Undoes the fallen mark set above, because index 0 now belongs to the living replacement.
        figureStates[0] = 0;
        fresh->EnableAllSounds();
    }
}

void PLeader::Teleport(LogicalCommandInfo& command) {
    const List<short>* route = PayloadValue<List<short>>(command.data);
    // The destination is the last hex of the route; N stays 0 when the command carries none.
    short N = 0;
    if (route) route->PeekTail(N);
    const std::uint32_t F = GetLayoutDirection();
    for (std::int16_t i = 0; i < spriteCount; ++i) {
        VhSprite* S = IsFigurePresent(i) ? GetFigureSprite(i) : nullptr;
        if (!S) continue;
        const std::int16_t s = figureSlots[i];
        S->ChangeRegion(N);
        // The target is passed as N because objectId is not changed until after the loop.
        S->AddFramesEvent(N, Point4(SlotOffset(s, F), 0), OneFrame("Standing", static_cast<std::int32_t>(facing) - 1),
                      SlotStartValue(s, F), 0, 0);
        if (!flagAnimating && !animating.Contains(S)) animating.AddTail(S);
    }
    if (N != 0) objectId = static_cast<std::uint16_t>(N);
    flagDropped = 1;
    // A flying flag is queued again behind the standing frame, so the leader goes back to waving
    // once he has arrived.
    if (flagAnimating)
        if (VhSprite* L0 = GetFigureSprite(0)) L0->AddFramesEvent(GetHex(), Point4(SlotOffset(0, F), 0), FlagFrames(), -1, 3, 0);
}

// The name goes ahead of the base record as a 16-bit length and its bytes: "Standing" is written
// as 8 and eight bytes. CheckSaved and Load must read in this same order.
void PLeader::Save(SuperString& s) {
    s << static_cast<std::uint16_t>(standingName.size());
    for (char c : standingName) s << static_cast<std::uint8_t>(c);
    VhPhysicalObject::Save(s);
}

// The sequence's name, checked; false for a record cut short or a name no leader stands in.
static bool ReadStandingName(SuperString& s, std::string& name) {
    std::uint16_t n = 0;
    s >> n;
    // Stopping at the first failed read keeps a damaged length, which can be as high as 65535,
    // from running the loop on past the end of the record.
    for (std::uint16_t k = 0; k < n && !s.Failed(); ++k) {
        std::uint8_t c = 0;
        s >> c;
        name.push_back(static_cast<char>(c));
    }
    return !s.Failed() && (name == "Standing" || name == "StandingWA");
}

// Reads the name into a local, so standingName is untouched. The base check runs only after a good
// name, when the stream stands at the start of the base record.
bool PLeader::CheckSaved(SuperString& s) {
    std::string name;
    return ReadStandingName(s, name) && VhPhysicalObject::CheckSaved(s);
}

void PLeader::Load(SuperString& s) {
    std::uint16_t n = 0;
    s >> n;
    std::string name;
    for (std::uint16_t k = 0; k < n && !s.Failed(); ++k) {
        std::uint8_t c = 0;
        s >> c;
        name.push_back(static_cast<char>(c));
    }
    if (s.Failed()) return;
    // Only the two standing sequences exist; any other name is a damaged record.
    if (name != "Standing" && name != "StandingWA") {
        s.SetFailed();
        return;
    }
    // Set only once the name has been read whole and recognised; a refused record returns above
    // with the old name kept.
    standingName = name;
    VhPhysicalObject::Load(s);
}

// --- PSupplyWagon ---

PSupplyWagon::PSupplyWagon(const char* artName_, std::int16_t hex, std::uint32_t facing_)
    : VhPhysicalObject(artName_, hex, facing_) {
    kind = 14;
}

VhPhysicalObject* PSupplyWagon::CreatePicture(std::int16_t hex, std::uint32_t facing_) {
    return new PSupplyWagon(artName.c_str(), hex, facing_);
}

void PSupplyWagon::SetUpFigures() {
    static const std::int16_t kAnchor[8][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    Point3D* offsets = NewSlot(kAnchor);
    figureSlots[0] = 0;
    // The offset is chosen by the facing itself, where the horse uses the layout direction.
    AddFigure(new VhSprite(GetHex(), offsets[Entry(facing)], FrameInfo("Standing", static_cast<std::int16_t>(facing - 1)), -1,
                           this, 1, GetArt(), halfArt, quarterArt, 0));
    delete[] stepUpTable;
    // The wagon is a single figure, so its per-figure tables are replaced by tables of one entry,
    // the old arrays being freed first.
    stepUpTable = new std::int16_t[1]{-1};
    delete[] figureStates;
    figureStates = new std::uint16_t[1]();
    // VhSprite::HandleSound drops a cue unless the sprite has all sounds on or the code is among
    // those always audible.
    if (VhSprite* s = GetFigureSprite(0)) s->EnableAllSounds();
}
