#include "game/pictures/saved_places.h"

#include "game/pictures/hex_directions.h"
#include "game/pictures/vh_sprite.h"

#include <algorithm>
#include <cstdlib>

namespace saved_places {

namespace {

// The landscapes of a view's three zooms; false when the view has none yet.
bool Landscapes(std::int16_t view, ViewLandscape* land[3]) {
    ViewLayer* layer = VhSprite::GetViewLayer(view);
    for (std::int16_t z = 0; z < 3; ++z) {
        land[z] = layer ? layer->GetLandscape(z) : nullptr;
        if (!land[z]) return false;
    }
    return true;
}

// The program keeps a sprite's position equal to its full-size place.
bool PositionKept(const Places& p) {
    return p.position.x == p.pos[0].x && p.position.y == p.pos[0].y && p.position.z == 0;
}

// Whether the smaller zooms' places are the full-size offset from the hex's place, halved and
// quartered, within `slack` pixels (0: exactly).
bool ZoomsAgree(const Places& p, const Point3D origin[3], int slack) {
    const int dx = p.pos[0].x - origin[0].x, dy = p.pos[0].y - origin[0].y;
    for (int z = 1; z < 3; ++z) {
        const int d = z == 1 ? 2 : 4;
        if (std::abs(p.pos[z].x - (origin[z].x + dx / d)) > slack || std::abs(p.pos[z].y - (origin[z].y + dy / d)) > slack)
            return false;
    }
    return true;
}

// The place of a hex at each zoom: its block's, or (0,0) for a hex without one, as the program
// places a sprite there.
void Origins(ViewLandscape* const land[3], std::int16_t hex, Point3D origin[3]) {
    for (int z = 0; z < 3; ++z) origin[z] = land[z]->HexOrigin(hex);
}

// The first word on a saved place: refused (its sprite's position is not its full-size place),
// taken as it stands (never placed, or no view yet to hold it to), or to be held to the origins
// of its hex at each zoom, which this fills in with the view's landscapes.
enum class Start { Refused, Taken, Held };

Start Begin(const Places& p, std::int16_t view, ViewLandscape* land[3], Point3D origin[3]) {
    if (!PositionKept(p)) return Start::Refused;
    if (Unplaced(p) || !Landscapes(view, land)) return Start::Taken;
    Origins(land, static_cast<std::int16_t>(p.hex), origin);
    return Start::Held;
}

} // namespace

void Reach::Hold(int x, int y) {
    left = std::max(left, -x);
    right = std::max(right, x);
    up = std::max(up, -y);
    down = std::max(down, y);
}

void Reach::Widen(int x, int y) {
    left += x;
    right += x;
    up += y;
    down += y;
}

bool Unplaced(const Places& p) {
    return std::all_of(p.pos, p.pos + 3, [](const Point& at) { return at.x == 0 && at.y == 0; });
}

bool FigurePlaceHeld(const Places& p, std::int16_t view, const Reach& reach) {
    ViewLandscape* land[3];
    Point3D origin[3];
    const Start start = Begin(p, view, land, origin);
    if (start != Start::Held) return start == Start::Taken;
    const auto hex = static_cast<std::int16_t>(p.hex);
    if (!ZoomsAgree(p, origin, kZoomSlack)) return false;
    // The box of the places of its hex and, for a hex of the map, of its neighbours on the map:
    // a figure on its way to or from one of them is placed from the hex it left.
    int left = origin[0].x, right = origin[0].x, top = origin[0].y, bottom = origin[0].y;
    if (hex >= 0 && land[0]->HexExists(hex))
        for (const int d : {2, 3, 4, 6, 7, 8}) {
            const std::int16_t next = HexNeighbour(hex, d);
            if (next < 0 || !land[0]->HexExists(next)) continue;
            const Point3D at = land[0]->HexOrigin(next);
            left = std::min<int>(left, at.x);
            right = std::max<int>(right, at.x);
            top = std::min<int>(top, at.y);
            bottom = std::max<int>(bottom, at.y);
        }
    const int x = p.pos[0].x, y = p.pos[0].y;
    return x >= left - reach.left && x <= right + reach.right && y >= top - reach.up && y <= bottom + reach.down;
}

bool FlagPartPlaceHeld(const Places& p, std::int16_t view, const Point3D& basePoint, const Point3D& lowered,
                       const Point3D& raised) {
    ViewLandscape* land[3];
    Point3D origin[3];
    const Start start = Begin(p, view, land, origin);
    if (start != Start::Held) return start == Start::Taken;
    for (const Point3D& stance : {lowered, raised}) {
        const int x = basePoint.x + stance.x, y = basePoint.y + stance.y;
        bool all = true;
        for (int z = 0; z < 3 && all; ++z) {
            const int d = z == 0 ? 1 : (z == 1 ? 2 : 4);
            all = p.pos[z].x == origin[z].x + x / d && p.pos[z].y == origin[z].y + y / d;
        }
        if (all) return true;
    }
    return false;
}

bool BallPlaceHeld(const Places& p, std::int16_t view) {
    ViewLandscape* land[3];
    Point3D origin[3];
    const Start start = Begin(p, view, land, origin);
    if (start != Start::Held) return start == Start::Taken;
    return ZoomsAgree(p, origin, kZoomSlack);
}

} // namespace saved_places
