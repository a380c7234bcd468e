/*
 * Turns a sequence name, a picture number and a zoom into one bitmap pointer and draws it. Changes
 * of zoom, frame or record all end in Resolve, which looks the picture up again, so the pointer
 * follows the fields. Loading goes in stages: ReadRecord checks ranges, LibrariesHoldFrame checks
 * the art, and only then does Apply write the members.
 */
#include "landscape/landscape_sprite.h"

#include "ui/bitmap.h"

#include <string>

LandscapeSprite::LandscapeSprite() : Sprite(0, Point3D(), nullptr, kNoLayer, nullptr, 1) {}

// A zoom outside 0 to 2 becomes 0, so art[zoom] stays inside the array: 3 or -1 gives full size.
LandscapeSprite::LandscapeSprite(std::uint16_t objectId_, const Point3D& position_, const SpriteFrame& first,
                                 std::uint16_t layer_, PhysicalObject* owner_, std::uint32_t drawMode_,
                                 QIF<Bitmap>* full, QIF<Bitmap>* half, QIF<Bitmap>* quarter, std::uint16_t flag_,
                                 int zoom_)
    : Sprite(objectId_, position_, nullptr, layer_, owner_, drawMode_), art{full, half, quarter}, frameInfo(first),
      zoom(static_cast<std::uint16_t>(zoom_ >= 0 && zoom_ < 3 ? zoom_ : 0)), flag(flag_) {
    Resolve();
}

LandscapeSprite::~LandscapeSprite() = default;

void LandscapeSprite::Resolve() {
    frame = nullptr;
    QIF<Bitmap>* library = art[zoom];
    // Art that is absent or not loaded leaves the sprite without a picture and reports nothing;
    // only a miss inside loaded art is reported.
    if (!library || !library->IsLoaded()) return;
    const std::int16_t section = library->SectionIndex(frameInfo.sequence.c_str());
    if (section < 0 || frameInfo.frame < 0 || frameInfo.frame >= library->ImageCount(section)) {
        const std::string frameName = "#" + std::to_string(frameInfo.frame);
        // A null last argument says the whole section is missing; otherwise it names the picture,
        // as "#12" for frame 12.
        ReportArtLookUpMiss(library->GetName(), frameInfo.sequence.c_str(), section < 0 ? nullptr : frameName.c_str());
        return;
    }
    // Only the pointer is kept; the picture is locked while it is drawn.
    frame = library->GetBitmap(frameInfo.frame, section);
    library->UnlockBitmap(frameInfo.frame, section);
}

bool LandscapeSprite::HoldsFrame(const QIF<Bitmap>* library, const std::string& sequence, std::int16_t number) {
    // A library refused as damaged, or none, judges nothing.
    if (!library || library->SectionCount() == 0) return true;
    const std::int16_t section = library->SectionIndex(sequence.c_str());
    // The section is tested first, so ImageCount is not asked about a negative one. Numbers start
    // at 0: with 4 pictures, 3 passes and 4 fails.
    return section >= 0 && number >= 0 && number < library->ImageCount(section);
}

void LandscapeSprite::SetZoom(int z) {
    // Unlike the constructor, a bad zoom here keeps the current one.
    if (z < 0 || z > 2) return;
    zoom = static_cast<std::uint16_t>(z);
    Resolve();
}

void LandscapeSprite::SetFrame(const SpriteFrame& f) {
    frameInfo = f;
    Resolve();
}

Box LandscapeSprite::Draw(Bitmap& target, const Point& origin) {
    if (IsHidden() || !frame) return Box();
    if (!frame->Lock()) return Box();
    const Box touched = Sprite::Draw(target, origin);
    frame->Unlock();
    return touched;
}

void LandscapeSprite::SaveArtNames(SuperString& s) const {
    // A missing library still writes an empty string, since ReadSaved expects three names before
    // the record.
    for (const QIF<Bitmap>* library : art) s << (library ? library->GetName() : std::string());
}

bool LandscapeSprite::ReadRecord(SuperString& s, Saved& r) {
    // The order and widths must match Save field by field. A failed read may leave r half filled,
    // so callers pass a local.
    s >> r.objectId >> r.position.x >> r.position.y >> r.position.z >> r.layer >> r.drawMode >> r.frame.sequence >>
        r.frame.frame >> r.zoom >> r.hidden >> r.ignoresPointer >> r.flag;
    // The drawing modes are plain, keyed and the palette's five remap tables.
    return !s.Failed() && r.zoom <= 2 && r.hidden <= 1 && r.ignoresPointer <= 1 && r.drawMode <= 6;
}

bool LandscapeSprite::ReadSaved(SuperString& s, Saved& saved) {
    Saved r;
    for (std::string& name : r.art) s >> name;
    if (s.Failed() || !ReadRecord(s, r)) return false;
    saved = std::move(r);
    return true;
}

bool LandscapeSprite::LibrariesHoldFrame(const QIF<Bitmap>* const libraries[3], const SpriteFrame& frame) {
    for (int z = 0; z < 3; ++z)
        if (!HoldsFrame(libraries[z], frame.sequence, frame.frame)) return false;
    return true;
}

std::unique_ptr<LandscapeSprite> LandscapeSprite::FromSaved(const Saved& saved) {
    auto sprite = std::make_unique<LandscapeSprite>();
    for (int z = 0; z < 3; ++z) {
        sprite->owned[z].reset(saved.art[z].empty() ? nullptr : new QIF<Bitmap>(saved.art[z].c_str()));
        sprite->art[z] = sprite->owned[z].get();
    }
    const QIF<Bitmap>* const libraries[3] = {sprite->art[0], sprite->art[1], sprite->art[2]};
    // This has to come before Apply, whose Resolve would report a missing frame.
    if (!LibrariesHoldFrame(libraries, saved.frame)) return nullptr;
    sprite->Apply(saved);
    return sprite;
}

void LandscapeSprite::Save(SuperString& s) const {
    s << objectId << position.x << position.y << position.z << layer << static_cast<std::uint32_t>(drawMode)
      << frameInfo.sequence << frameInfo.frame << zoom << hidden << ignoresPointer << flag;
}

void LandscapeSprite::Load(SuperString& s) {
    Saved r;
    const QIF<Bitmap>* const libraries[3] = {art[0], art[1], art[2]};
    if (!ReadRecord(s, r) || !LibrariesHoldFrame(libraries, r.frame)) {
        failed = true;
        frame = nullptr;
        return;
    }
    Apply(r);
}

// Checks nothing itself: the zoom must already be at most 2, as ReadRecord ensures, because
// Resolve indexes art with it.
void LandscapeSprite::Apply(const Saved& r) {
    objectId = r.objectId;
    position = r.position;
    // The record does not hold start, so it is rebuilt from the position.
    start = Point4(position);
    layer = r.layer;
    drawMode = r.drawMode;
    frameInfo = r.frame;
    zoom = r.zoom;
    hidden = r.hidden;
    ignoresPointer = r.ignoresPointer;
    flag = r.flag;
    Resolve();
}
