/*
 * Runs a flag as three sprites acting as one, on art and frame lists held in a single shared set,
 * flagArt. InitFlagArt must come before a flag is built, because the constructor takes the library
 * pointers as they are at that moment. Events, ticks, drawing and saved data enter through the
 * Flag, which hands them to its VhSprite base for the stem and to the cloth and shadow it owns.
 * Raising queues copies of the shared cycles at the raised offsets; lowering queues single still
 * frames at the lowered ones.
 */
#include "game/pictures/flag.h"

#include "game/pictures/picture_random.h"

#include <string>

namespace {

const char* const kFlagLibraries[3] = {"Activation Unit Flags", "Activation Unit Flags (Half size)",
                                       "Activation Unit Flags (Quarter size)"};

// Lists are indexed [side][variant]. InitFlagArt gives both variants of a side the same frames, so
// the variant picks a list without changing the picture.
struct FlagArt {
    QIF<Bitmap>* art[3] = {nullptr, nullptr, nullptr};
    List<FrameInfo> shadowList;
    List<FrameInfo> cloth[2][2];
    List<FrameInfo> grey[2][2];
};

FlagArt* flagArt = nullptr;

const List<FrameInfo>& EmptyList() {
    static const List<FrameInfo> empty;
    return empty;
}

// 1 stays 1 and anything else, such as 2 or -1, becomes 0, so the result can index the two-entry
// tables.
std::int32_t CheckedIndex(std::int32_t v) { return v == 1 ? 1 : 0; }

QIF<Bitmap>* ArtAt(int z) { return flagArt ? flagArt->art[z] : nullptr; }

// Moves the head of a list to its tail.
void Turn(List<FrameInfo>& list) {
    FrameInfo f;
    if (list.RemoveHead(f)) list.AddTail(f);
}

const FrameInfo kStem("Stem", 0);

} // namespace

// Stand 1 puts cloth and shadow 67 higher than stand 0: -94 becomes -161, and 23 becomes -44.
// Raising lifts the cloth by 12 in either stand.
const Point3D Flag::kClothRaised[2] = {Point3D(0, -94, 0), Point3D(0, -161, 0)};
const Point3D Flag::kClothLowered[2] = {Point3D(0, -82, 0), Point3D(0, -149, 0)};
const Point3D Flag::kShadowRaised[2] = {Point3D(34, 23, 0), Point3D(34, -44, 0)};
const Point3D Flag::kShadowLowered[2] = {Point3D(31, 19, 0), Point3D(31, -48, 0)};

std::int16_t Flag::GetFlagAnimation() { return 1; }

void Flag::InitFlagArt() {
    FreeFlagArt();
    flagArt = new FlagArt;
    for (int z = 0; z < 3; ++z) flagArt->art[z] = new QIF<Bitmap>(kFlagLibraries[z]);
    QIF<Bitmap>* full = flagArt->art[0];
    full->SelectSection("Shadow");
    // The shadow's frame count sets the length of the cloth and grey lists too, so those sections
    // are expected to hold frames 0 to n - 1. Without a Shadow section n is 0 and the lists stay
    // empty.
    const std::int16_t n = full->HasSection("Shadow") ? full->ImageCount() : 0;
    static const char* const kCloth[2] = {"union", "confederate"};
    static const char* const kGrey[2] = {"union dis", "confederate dis"};
    for (std::int16_t i = 0; i < n; ++i) {
        flagArt->shadowList.AddTail(FrameInfo("Shadow", i));
        for (int s = 0; s < 2; ++s)
            for (int v = 0; v < 2; ++v) {
                flagArt->cloth[s][v].AddTail(FrameInfo(kCloth[s], i));
                flagArt->grey[s][v].AddTail(FrameInfo(kGrey[s], i));
            }
    }
}

void Flag::FreeFlagArt() {
    if (!flagArt) return;
    for (QIF<Bitmap>* a : flagArt->art) delete a;
    delete flagArt;
    // Cleared so that ArtAt gives null and the frame lists read as empty again, and a second call
    // does nothing.
    flagArt = nullptr;
}

const List<FrameInfo>& Flag::ShadowFrames() { return flagArt ? flagArt->shadowList : EmptyList(); }

const List<FrameInfo>& Flag::ClothFrames(std::int32_t side_, std::int16_t variant_, bool grey) {
    if (!flagArt) return EmptyList();
    const int s = CheckedIndex(side_), v = variant_ != 0 ? 1 : 0;
    return grey ? flagArt->grey[s][v] : flagArt->cloth[s][v];
}

FrameInfo Flag::FirstOf(const List<FrameInfo>& list) const {
    FrameInfo f;
    list.PeekHead(f);
    return f;
}

List<FrameInfo> Flag::StemList() const {
    List<FrameInfo> l;
    l.AddTail(kStem);
    return l;
}

Flag::Flag(std::int16_t hex, const Point3D& position_, std::int32_t side_, std::int16_t variant_, std::int16_t stand_)
    : VhSprite(hex, position_, kStem, -1, nullptr, 1, ArtAt(0), ArtAt(1), ArtAt(2), 0), side(CheckedIndex(side_)),
      stand(static_cast<std::int16_t>(CheckedIndex(stand_))), variant(variant_ != 0 ? 1 : 0) {
    // side, stand and variant are already set here. In stand 0 a flag at (100, 200) gets its cloth
    // at (100, 118) and its shadow at (131, 219).
    cloth = new VhSprite(hex, position_ + kClothLowered[stand], FirstOf(ClothFrames(side, variant, false)), -1, nullptr,
                         1, ArtAt(0), ArtAt(1), ArtAt(2), 0);
    shadow = new VhSprite(hex, position_ + kShadowLowered[stand], FirstOf(ShadowFrames()), -1, nullptr, 1, ArtAt(0),
                          ArtAt(1), ArtAt(2), 0);
    SetIgnoresPointer(1);
    cloth->SetIgnoresPointer(1);
    shadow->SetIgnoresPointer(1);
}

Flag::~Flag() {
    delete cloth;
    delete shadow;
}

void Flag::LowerFlag(const Point3D& position_) {
    List<FrameInfo> clothFirst, shadowFirst;
    clothFirst.AddTail(FirstOf(ClothFrames(side, variant, false)));
    shadowFirst.AddTail(FirstOf(ShadowFrames()));
    cloth->AddFramesEvent(-1, Point4(position_ + kClothLowered[stand], 0), clothFirst, -1, SpriteEvent::Move, 0);
    shadow->AddFramesEvent(-1, Point4(position_ + kShadowLowered[stand], 0), shadowFirst, -1, SpriteEvent::Move, 0);
    // The base version is named outright: the Flag's own AddFramesEvent goes to PostEvent, which
    // would queue the cloth and shadow again at their raised offsets.
    VhSprite::AddFramesEvent(-1, Point4(position_, 0), StemList(), -1, SpriteEvent::Move, 0);
}

void Flag::LowerFlag(const Point3D& position_, std::int16_t hide) {
    LowerFlag(position_);
    if (hide) HideFlag();
}

std::int16_t Flag::RaiseFlag(const Point3D& position_, std::int16_t grey) {
    ShowFlag();
    if (!GetFlagAnimation()) return 0;
    List<FrameInfo> clothCopy(ClothFrames(side, variant, grey != 0));
    // Copied before the loop turns the shared list, so this shadow starts where earlier raises
    // left the cycle and the turns below first show in the next raise.
    List<FrameInfo> shadowCopy(ShadowFrames());
    // Each raise starts the cloth at a random phase and leaves the shared shadow cycle turned,
    // so that flags raised together do not wave in step.
    for (int i = 0;; ++i) {
        // A new r is drawn on each pass, and the loop goes on while r is above i. With 4 frames,
        // draws of 3 and then 1 give one turn: 3 > 0 turns, 1 <= 1 stops. As r stays below m there
        // are at most m - 1 turns, and an empty list stops at once.
        const int m = clothCopy.Count();
        const int r = m > 0 ? PictureRandom() % m : 0;
        if (r <= i) break;
        Turn(clothCopy);
        if (flagArt) Turn(flagArt->shadowList);
    }
    cloth->AddFramesEvent(-1, Point4(position_ + kClothRaised[stand], 0), clothCopy, -1, SpriteEvent::Hold, 0);
    shadow->AddFramesEvent(-1, Point4(position_ + kShadowRaised[stand], 0), shadowCopy, -1, SpriteEvent::Hold, 0);
    VhSprite::AddFramesEvent(-1, Point4(position_, 0), StemList(), -1, SpriteEvent::Move, 0);
    return 0;
}

// The sequence name is ignored: the parts play their own frames, the cloth in its ungreyed look,
// and both stand at the raised offsets.
void Flag::PostEvent(std::int16_t hex, const Point4& target, const char*, std::int16_t value, std::uint16_t type,
                     std::uint16_t repeat) {
    VhSprite::AddFramesEvent(hex, target, StemList(), value, type, repeat);
    cloth->AddFramesEvent(hex, target + Point4(kClothRaised[stand], 0), ClothFrames(side, variant, false), value, type,
                      repeat);
    shadow->AddFramesEvent(hex, target + Point4(kShadowRaised[stand], 0), ShadowFrames(), value, type, repeat);
}

void Flag::AddFramesEvent(std::int16_t hex, const Point4& target, const List<FrameInfo>&, std::int16_t value,
                      std::uint16_t type, std::uint16_t repeat) {
    PostEvent(hex, target, nullptr, value, type, repeat);
}

void Flag::AddTypeEvent(std::uint16_t type) {
    VhSprite::AddTypeEvent(type);
    cloth->AddTypeEvent(type);
    shadow->AddTypeEvent(type);
}

std::int16_t Flag::Tick(std::int32_t now, List<Box>* dirty) {
    // All three are ticked before the results are joined; a direct || chain would stop at the
    // first busy part and leave the rest without their tick.
    const std::int16_t a = cloth->Tick(now, dirty);
    const std::int16_t b = VhSprite::Tick(now, dirty);
    const std::int16_t c = shadow->Tick(now, dirty);
    return (a || b || c) ? 1 : 0;
}

namespace {
// An empty box is left out, so a part with nothing to show does not stretch the result towards its
// coordinates.
Box Union(const Box& a, const Box& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return a | b;
}
} // namespace

Box Flag::GetBounds() const {
    if (hidden) return Box();
    return Union(Union(VhSprite::GetBounds(), cloth->GetBounds()), shadow->GetBounds());
}

Box Flag::GetBoundsAtZoom(std::int16_t zoom) const {
    if (hidden) return Box();
    return Union(Union(VhSprite::GetBoundsAtZoom(zoom), cloth->GetBoundsAtZoom(zoom)), shadow->GetBoundsAtZoom(zoom));
}

Box Flag::DrawAtZoom(Bitmap& surface, const Point& origin, std::int16_t zoom) {
    if (hidden) return Box();
    // Separate statements fix the drawing order as stem, cloth, shadow; calls nested as Union
    // arguments would have no set order.
    const Box own = VhSprite::DrawAtZoom(surface, origin, zoom);
    const Box c = cloth->DrawAtZoom(surface, origin, zoom);
    const Box s = shadow->DrawAtZoom(surface, origin, zoom);
    return Union(Union(own, c), s);
}

std::int16_t Flag::HitTest(const Point& point) const {
    return (VhSprite::HitTest(point) || cloth->HitTest(point) || shadow->HitTest(point)) ? 1 : 0;
}

std::int16_t Flag::HitTestAtZoom(const Point& point, std::int16_t zoom) const {
    return (VhSprite::HitTestAtZoom(point, zoom) || cloth->HitTestAtZoom(point, zoom) ||
            shadow->HitTestAtZoom(point, zoom))
               ? 1
               : 0;
}

// The order stem, cloth, shadow is the record's format: Load and CheckSaved read the parts in the
// same order, so all three must change together.
void Flag::Save(SuperString& s) const {
    VhSprite::Save(s);
    cloth->Save(s);
    shadow->Save(s);
}

void Flag::Load(SuperString& s) {
    VhSprite::Load(s);
    cloth->Load(s);
    shadow->Load(s);
}

bool Flag::CheckSaved(SuperString& s, std::int16_t view, const Point3D& basePoint, bool* hidden) {
    const QIF<Bitmap>* const libraries[3] = {ArtAt(0), ArtAt(1), ArtAt(2)};
    // The stem, the cloth and the shadow, each lowered or raised at the unit's shift in its hex
    // (the program makes every flag in the first stand).
    const Point3D lowered[3] = {Point3D(), kClothLowered[0], kShadowLowered[0]};
    const Point3D raised[3] = {Point3D(), kClothRaised[0], kShadowRaised[0]};
    for (int part = 0; part < 3; ++part) {
        FrameInfo frame;
        saved_places::Places places;
        // The first bad part ends the reading and leaves s partway through the record. The hidden
        // answer is written once the stem passes, so it can be set even when a later part makes
        // the result false.
        if (!ReadSavedFrame(s, frame, &places) || !LibrariesHoldFrame(libraries, frame)) return false;
        if (!saved_places::FlagPartPlaceHeld(places, view, basePoint, lowered[part], raised[part])) return false;
        // The stem hides the whole flag.
        if (part == 0 && hidden) *hidden = places.hidden != 0;
    }
    return true;
}

void Flag::MoveToCombatView() {
    VhSprite::MoveToCombatView();
    cloth->MoveToCombatView();
    shadow->MoveToCombatView();
}

void Flag::ChangeRegion(std::int16_t hex) {
    cloth->ChangeRegion(hex);
    shadow->ChangeRegion(hex);
    VhSprite::ChangeRegion(hex);
}

void Flag::SetLift(std::int16_t h) {
    cloth->SetLift(h);
    shadow->SetLift(h);
    VhSprite::SetLift(h);
}

void Flag::PostSoundCode1(std::uint32_t code, std::uint16_t first) { PostSoundCode(code, first, 0); }
