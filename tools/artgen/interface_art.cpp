// The interface's art: one style throughout, walnut and brass on parchment. Dialogs are
// parchment, push buttons brass plates, the big buttons of the front end carved stone, the
// frame around the maps dark walnut.
#include "tools/artgen/art_set.h"
#include "tools/artgen/draw.h"
#include "tools/artgen/fonts.h"
#include "tools/artgen/palette.h"

#include <array>
#include <cmath>

namespace artgen {

namespace {

using datagen::ImageSpec;
using datagen::LibrarySpec;
using datagen::SectionSpec;
using draw::Colour;

// The drawing functions below take their shades from these by Scaled and Mixed, so a change to one
// of them moves the rims, faces and highlights built on it together. Channels run from 0 to 255;
// code that hands them to cairo directly divides by 255.
const Colour kParchment{226, 210, 168};
const Colour kInk{58, 40, 22};
const Colour kBrass{188, 150, 72};
const Colour kWalnut{92, 62, 36};
const Colour kStone{150, 146, 136};
const Colour kUnionBlue{40, 58, 128};
const Colour kConfederateGrey{132, 130, 124};

// 32-bit FNV-1a over the bytes of the name: the same name gives the same seed from run to run,
// while tiles of one colour but different names get grain of their own. The unsigned
// multiplication wraps by definition, and reading the string as unsigned char keeps a byte above
// 127 from being sign-extended.
std::uint32_t Seed(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

ImageSpec ParchmentTile(const std::string& name, int w, int h, std::uint32_t seed, const Colour& base) {
    Canvas c(w, h);
    draw::Parchment(c, seed, base);
    return c.Take(name, 1, 0, 0, true);
}

// A brass push button: a rounded plate with a darker rim.
ImageSpec Plate(const std::string& name, int w, int h, const Colour& face, bool pressed, bool disabled) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    const Colour f = disabled ? face.Mixed({150, 146, 140}, 0.7) : face;
    // The ink fills the canvas first and the bevel starts one pixel in, so what shows round it is
    // a rim one pixel wide.
    draw::Set(cr, kInk);
    cairo_paint(cr);
    draw::Bevel(cr, 1, 1, w - 2, h - 2, f, pressed, 2);
    // A fine engraved line inside the bevel.
    draw::Set(cr, f.Scaled(pressed ? 0.8 : 0.7), 0.8);
    cairo_set_line_width(cr, 1);
    // Half-pixel corners put a one-pixel line on pixel centres, so it stays sharp instead of
    // smearing over two rows. At width 86 it runs from 4.5 to 81.5, leaving four pixels free on
    // both sides.
    cairo_rectangle(cr, 4.5, 4.5, w - 9, h - 9);
    cairo_stroke(cr);
    return c.Take(name, 1, 0, 0, true);
}

ImageSpec StonePlate(const std::string& name, int w, int h, bool pressed, bool disabled) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    draw::Set(cr, {40, 38, 34});
    cairo_paint(cr);
    const Colour face = disabled ? kStone.Scaled(0.75) : kStone;
    draw::Bevel(cr, 1, 1, w - 2, h - 2, face, pressed, 3);
    Noise n(Seed(name) + (pressed ? 7u : 0u) + (disabled ? 13u : 0u));
    // One speck for about 30 square pixels: a 190 by 28 plate gets 177. The ranges stop short of
    // the plate's sides, which keeps the 1.2-pixel specks off the rim.
    for (int i = 0; i < w * h / 30; ++i) {
        draw::Set(cr, face.Scaled(n.Range(0.85, 1.12)), 0.6);
        cairo_rectangle(cr, n.Range(4, w - 5), n.Range(4, h - 5), 1.2, 1.2);
        cairo_fill(cr);
    }
    // The stone carries no crack or mark of its own: beside a caption any stroke reads as a letter.
    return c.Take(name, 1, 0, 0, true);
}

ImageSpec Box(const std::string& name, int size, bool pressed, bool round) {
    Canvas c(size, size);
    cairo_t* cr = c.cr();
    const double m = size / 2.0;
    // The disc leaves the corners of its canvas unpainted and is taken as type 4, like the check
    // marks and the font glyphs; the square covers its whole canvas and is taken as type 1.
    if (round) {
        draw::Set(cr, kInk);
        cairo_arc(cr, m, m, m - 0.5, 0, 2 * M_PI);
        cairo_fill(cr);
        draw::Set(cr, pressed ? kParchment.Scaled(0.8) : kParchment.Scaled(1.06));
        cairo_arc(cr, m, m, m - 2, 0, 2 * M_PI);
        cairo_fill(cr);
    } else {
        draw::Set(cr, kInk);
        cairo_paint(cr);
        draw::Set(cr, pressed ? kParchment.Scaled(0.8) : kParchment.Scaled(1.06));
        cairo_rectangle(cr, 2, 2, size - 4, size - 4);
        cairo_fill(cr);
    }
    return c.Take(name, round ? 4 : 1, 0, 0);
}

// The mark of a checked box or radio: as large as the box, so that it sits where the box is.
ImageSpec Check(const std::string& name, int size, bool round) {
    Canvas c(size, size);
    cairo_t* cr = c.cr();
    draw::Set(cr, {120, 20, 20});
    const double m = size / 2.0;
    if (round) {
        cairo_arc(cr, m, m, size * 0.22, 0, 2 * M_PI);
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 2.0);
        // The tick is given in fractions of the box: at size 13 it runs from (2.9, 6.5) down to
        // (5.5, 9.6) and up to (10.4, 3.1), within the two-pixel frame.
        cairo_move_to(cr, size * 0.22, size * 0.5);
        cairo_line_to(cr, size * 0.42, size * 0.74);
        cairo_line_to(cr, size * 0.8, size * 0.24);
        cairo_stroke(cr);
    }
    return c.Take(name, 4, 0, 0);
}

LibrarySpec DialogButtons() {
    LibrarySpec lib;
    lib.title = "DialogButtons";
    // Up comes before Down in each section and a third picture, where there is one, follows. The
    // 13s of Box and Check have to change together, since the mark is placed in fractions of its
    // own canvas.
    lib.sections.push_back({"Pushbutton", {Plate("Up", 86, 22, kBrass, false, false), Plate("Down", 86, 22, kBrass, true, false)}});
    lib.sections.push_back({"CheckBox", {Box("Up", 13, false, false), Box("Down", 13, true, false), Check("Check", 13, false)}});
    lib.sections.push_back({"Radio", {Box("Up", 13, false, true), Box("Down", 13, true, true), Check("Check", 13, true)}});
    lib.sections.push_back({"Big Pushbutton", {Plate("Up", 190, 28, kBrass, false, false), Plate("Down", 190, 28, kBrass, true, false)}});
    lib.sections.push_back({"Big Stone Pushbutton",
                            {StonePlate("Up", 190, 28, false, false), StonePlate("Down", 190, 28, true, false),
                             StonePlate("Disabled", 190, 28, false, true)}});
    return lib;
}

// The theatre of war: Virginia, Maryland and Pennsylvania in the painted style of the dialogs,
// each battle's field marked where the scenario dialog's hot spots lie.
struct Place {
    double x, y;  // 0..1 of the map
};

void TheatreMap(cairo_t* cr, int w, int h, std::uint32_t seed) {
    const Colour land = kParchment.Mixed({190, 196, 140}, 0.35);
    // Two maps of different size use this, 460 by 481 and 640 by 480. Coast, rivers and the zone
    // of the hills are fractions of w and h and so keep their places; the seed moves the hills and
    // the roads. Layers are painted from the ground up, later ones covering earlier ones.
    draw::Set(cr, land);
    cairo_paint(cr);
    Noise n(seed);
    // Hills: soft darker blotches toward the west (the mountains).
    for (int i = 0; i < 60; ++i) {
        // At a width of 460 the centres stay within the first 161 pixels. The low opacity lets
        // overlapping blotches add up to darker ridges.
        const double x = n.Range(0, w * 0.35), y = n.Range(0, h), r = n.Range(8, 26);
        draw::Set(cr, land.Scaled(0.88), 0.35);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    // The bay and the ocean at the east.
    draw::Set(cr, {120, 158, 188});
    // The path follows the shoreline from the top right corner to 0.86 of the width at the bottom,
    // then returns along the map's edges, so the fill covers what lies east of the curve.
    cairo_move_to(cr, w, 0);
    cairo_curve_to(cr, w * 0.92, h * 0.3, w * 0.8, h * 0.5, w * 0.86, h);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Rivers, west to east.
    cairo_set_line_width(cr, 2.2);
    draw::Set(cr, {70, 110, 160});
    // Each row holds start, two control points and end as x, y pairs in fractions of the map. The
    // ends at 0.88 and 0.9 lie just beyond the shoreline, so the rivers reach the water without a
    // gap.
    const double rivers[4][8] = {{0.05, 0.18, 0.3, 0.22, 0.55, 0.3, 0.9, 0.35},
                                 {0.1, 0.5, 0.35, 0.45, 0.6, 0.55, 0.88, 0.55},
                                 {0.2, 0.72, 0.45, 0.68, 0.65, 0.75, 0.88, 0.8},
                                 {0.25, 0.92, 0.5, 0.88, 0.7, 0.9, 0.88, 0.95}};
    for (const auto& r : rivers) {
        cairo_move_to(cr, r[0] * w, r[1] * h);
        cairo_curve_to(cr, r[2] * w, r[3] * h, r[4] * w, r[5] * h, r[6] * w, r[7] * h);
        cairo_stroke(cr);
    }
    // Roads.
    cairo_set_line_width(cr, 1.0);
    draw::Set(cr, {150, 110, 70}, 0.6);
    for (int i = 0; i < 5; ++i) {
        // Roads run roughly north to south, gently bending.
        const double x0 = n.Range(0.1, 0.8) * w, x1 = x0 + n.Range(-0.15, 0.15) * w;
        // The foot may lie up to 0.15 of the width from the head, so it can fall slightly outside
        // the west edge, where cairo clips it. The bends of up to 30 pixels do not scale with the
        // map.
        cairo_move_to(cr, x0, 0);
        cairo_curve_to(cr, x0 + n.Range(-30, 30), h * 0.35, x1 + n.Range(-30, 30), h * 0.65, x1, h);
        cairo_stroke(cr);
    }
    // A border of the map.
    draw::Set(cr, kInk);
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, 1.5, 1.5, w - 3, h - 3);
    cairo_stroke(cr);
}

void Spot(cairo_t* cr, double x, double y, double w, double h, const std::string& label) {
    // The plate sits inside the place's click box, a few pixels in from its top and bottom and
    // only as wide as its name: boxes of neighbouring places nearly touch, their plates do not.
    const double size = std::min(13.0, h * 0.55);
    // Font and size must be set before measuring, since cairo_text_extents uses the current font.
    // The size comes from the height before the inset: a box 25 high gives min(13, 13.75) = 13.
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    // For a height of 25 the inset is 3 and the plate 19 high. x, y, w and h are copies, so
    // shrinking them here does not touch the caller's box.
    const double inset = std::min(3.0, h * 0.12);
    y += inset;
    h -= 2 * inset;
    // Room for the sabres (1.1 h), the name and a margin (0.5 h), but never more than the click
    // box. With h 19 and a name 80 wide it is ceil(110.4) = 111.
    w = std::min(w, std::ceil(h * 1.1 + e.x_advance + h * 0.5));
    draw::Set(cr, kParchment.Scaled(1.08), 0.85);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    draw::Set(cr, kInk);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    // Crossed sabres.
    const double cx = x + h * 0.55, cy = y + h / 2, r = h * 0.32;
    draw::Set(cr, {150, 20, 20});
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, cx - r, cy - r);
    cairo_line_to(cr, cx + r, cy + r);
    cairo_move_to(cr, cx + r, cy - r);
    cairo_line_to(cr, cx - r, cy + r);
    cairo_stroke(cr);
    draw::Text(cr, label, x + h * 1.1, y + h / 2 + size * 0.36, size, kInk, true, true);
}

ImageSpec ScenarioMap() {
    constexpr int w = 460, h = 481;
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    TheatreMap(cr, w, h, 17);
    // The battles' banners, where the scenario dialog finds its hot spots (in scenario order),
    // each with its title written down the cloth.
    static const int banners[10][4] = {{114, 47, 18, 127}, {43, 47, 25, 120}, {190, 50, 74, 123}, {330, 50, 38, 115},
                                       {303, 47, 21, 130}, {405, 47, 21, 129}, {276, 41, 21, 138}, {378, 38, 23, 144},
                                       {83, 47, 23, 125},  {140, 61, 39, 114}};
    // Rows of banners are x, y, width and height in pixels and share their index with the titles:
    // row 3 belongs to "Gettysburg". Reordering one list alone would put names on the wrong hot
    // spots, and the loop needs ten entries in both.
    const std::vector<std::string>& titles = ScenarioTitles();
    for (int i = 0; i < 10; ++i) {
        const double x = banners[i][0], y = banners[i][1], bw = banners[i][2], bh = banners[i][3];
        const Colour cloth = i % 2 ? Colour{150, 36, 32} : Colour{36, 52, 118};
        // The shadow is a plain rectangle shifted by 3, painted first so that the cloth covers
        // most of it; it shows at the right, below and in the notch.
        draw::Set(cr, {40, 26, 14}, 0.5);
        cairo_rectangle(cr, x + 3, y + 3, bw, bh);
        cairo_fill(cr);
        draw::Set(cr, cloth);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + bw, y);
        cairo_line_to(cr, x + bw, y + bh);
        cairo_line_to(cr, x + bw / 2, y + bh - std::min(10.0, bw / 2));
        cairo_line_to(cr, x, y + bh);
        cairo_close_path(cr);
        cairo_fill(cr);
        draw::Set(cr, kBrass);
        cairo_rectangle(cr, x - 2, y - 3, bw + 4, 3);
        cairo_fill(cr);
        // From here the origin is the banner's centre, lifted 4 pixels because of the notch, and a
        // quarter turn makes the text read downwards. Without the save and restore the turn would
        // carry over to the next banner.
        cairo_save(cr);
        cairo_translate(cr, x + bw / 2, y + (bh - 8) / 2);
        cairo_rotate(cr, M_PI / 2);
        // A long title is set smaller so that it stays on the cloth above the swallowtail.
        const std::string& title = titles[static_cast<std::size_t>(i)];
        double size = std::min(12.0, bw * 0.62);
        cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, title.c_str(), &e);
        // The length left for the title, less the notch and 12 for margins: the first banner has
        // 127 - 9 - 12 = 106. Width grows about in step with size, so a title 130 wide at 11.16 is
        // set at 11.16 * 106 / 130 = 9.1.
        const double room = bh - std::min(10.0, bw / 2) - 12;
        if (e.width > room) size *= room / e.width;
        draw::Text(cr, title, 0, 0, size, {250, 240, 210}, true, true, true);
        cairo_restore(cr);
    }
    // The frame of the text area under the banners.
    draw::Set(cr, kParchment.Scaled(1.05), 0.85);
    cairo_rectangle(cr, 38, 206, 386, 262);
    cairo_fill(cr);
    draw::Set(cr, kInk);
    cairo_set_line_width(cr, 1.5);
    cairo_rectangle(cr, 38.5, 206.5, 385, 261);
    cairo_stroke(cr);
    return c.Take("Background", 1, 0, 0, true);
}

LibrarySpec DialogBitmaps() {
    LibrarySpec lib;
    lib.title = "Dialog Bitmaps";
    const struct {
        const char* section;
        Colour base;
    } plain[] = {{"End of Game", kParchment.Scaled(0.97)}, {"Combat Results", kParchment},
                 {"Overall Combat Results", kParchment.Scaled(0.98)}, {"Intro", kParchment},
                 {"Start Game", Colour{70, 84, 60}}, {"Custom Scenario", kParchment.Scaled(0.96)},
                 {"Army Details", kParchment}, {"Unit Overview", kParchment.Scaled(1.02)}, {"Chat", kParchment}};
    // One 96 by 96 tile per section, seeded from its name: sections that share plain parchment,
    // such as "Combat Results" and "Intro", still differ in grain.
    for (const auto& p : plain)
        lib.sections.push_back({p.section, {ParchmentTile("Background", 96, 96, Seed(p.section), p.base)}});
    lib.sections.push_back({"Scenario Map", {ScenarioMap()}});
    return lib;
}

// A battle scene for the end of a game: the winner's flag raised over the field, or the
// loser's lowered among smoke.
ImageSpec Scene(const std::string& name, int w, int h, bool victory, bool unionSide, const std::string& contest) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h * 0.6);
    if (victory) {
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.45, 0.62, 0.82);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.93, 0.86, 0.66);
    } else {
        cairo_pattern_add_color_stop_rgb(sky, 0, 0.28, 0.26, 0.30);
        cairo_pattern_add_color_stop_rgb(sky, 1, 0.70, 0.48, 0.32);
    }
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // Hills.
    draw::Set(cr, victory ? Colour{96, 128, 56} : Colour{76, 84, 48});
    cairo_move_to(cr, 0, h * 0.62);
    cairo_curve_to(cr, w * 0.3, h * 0.5, w * 0.6, h * 0.7, w, h * 0.58);
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    cairo_fill(cr);
    draw::Set(cr, victory ? Colour{70, 104, 40} : Colour{58, 64, 36});
    cairo_move_to(cr, 0, h * 0.78);
    cairo_curve_to(cr, w * 0.4, h * 0.7, w * 0.7, h * 0.86, w, h * 0.76);
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Smoke.
    Noise n(Seed(name) + (victory ? 1u : 2u) + (unionSide ? 4u : 8u));
    for (int i = 0; i < (victory ? 6 : 14); ++i) {
        draw::Set(cr, {230, 228, 222}, victory ? 0.35 : 0.55);
        cairo_arc(cr, n.Range(0, w), n.Range(h * 0.45, h * 0.8), n.Range(8, 22), 0, 2 * M_PI);
        cairo_fill(cr);
    }
    // The flag: raised high in victory, low and torn in defeat.
    const double fx = w * 0.5, fy = victory ? h * 0.3 : h * 0.5;
    draw::Flag(cr, fx, fy, w * 0.22, h * 0.16, unionSide, 0.2, !victory);
    // A line of soldiers.
    const Colour coat = unionSide ? kUnionBlue : kConfederateGrey;
    // Figures are drawn in units of their own, 21 from cap to feet, and scaled by h / 110: about
    // 64 pixels tall in a picture 336 high, 35 in one 184 high. The save and restore in the loop
    // keep shifts and scales from piling up.
    const double k = h / 110.0;
    for (int i = 0; i < 9; ++i) {
        cairo_save(cr);
        cairo_translate(cr, w * (0.12 + i * 0.09), h * 0.9);
        cairo_scale(cr, k, k);
        draw::Set(cr, coat);
        cairo_rectangle(cr, -2.5, -14, 5, 9);
        cairo_fill(cr);
        draw::Set(cr, unionSide ? Colour{104, 130, 184} : Colour{150, 128, 92});
        cairo_rectangle(cr, -2.5, -5, 2, 6);
        cairo_rectangle(cr, 0.5, -5, 2, 6);
        cairo_fill(cr);
        draw::Set(cr, {226, 180, 140});
        cairo_arc(cr, 0, -16.5, 2.2, 0, 2 * M_PI);
        cairo_fill(cr);
        draw::Set(cr, unionSide ? Colour{30, 38, 84} : Colour{110, 92, 66});
        cairo_rectangle(cr, -2.4, -20, 4.8, 2.2);
        cairo_fill(cr);
        draw::Set(cr, {60, 50, 40});
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, 3, -4);
        cairo_line_to(cr, victory ? 5 : 8, victory ? -24 : -8);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    // The result in words on a banner across the top: the picture is all the dialog shows.
    const double bw = w * 0.86, bh = h * 0.2, bx = (w - bw) / 2, by = h * 0.07;
    // Sizes follow the picture: at 440 by 336 the banner is 378 by 67 and starts 31 in. The
    // heading and the sentence are placed in fractions of its height and move with it.
    draw::Set(cr, victory ? Colour{236, 222, 180} : Colour{200, 186, 160});
    cairo_rectangle(cr, bx, by, bw, bh);
    cairo_fill(cr);
    draw::Set(cr, victory ? Colour{150, 30, 30} : kInk);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, bx + 3, by + 3, bw - 6, bh - 6);
    cairo_stroke(cr);
    const std::string army = unionSide ? "The Union army" : "The Confederate army";
    draw::Text(cr, victory ? "VICTORY" : "DEFEAT", w / 2.0, by + bh * 0.38, bh * 0.42, victory ? Colour{150, 30, 30} : kInk,
               true, true, true);
    draw::Text(cr, army + (victory ? " has won the " : " has lost the ") + contest, w / 2.0, by + bh * 0.78, bh * 0.17,
               kInk, true, true, true);
    draw::Set(cr, kInk);
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, 1.5, 1.5, w - 3, h - 3);
    cairo_stroke(cr);
    return c.Take(name, 1, 0, 0, true);
}

LibrarySpec EndOfGameBitmaps() {
    LibrarySpec lib;
    lib.title = "End Of Game Bitmaps";
    // Victory and defeat are told from the point of view of the army in the picture: "Side 0" is
    // the Union and "Side 1" the Confederacy, in both sections. A change of that order has to be
    // made in CampaignGame as well.
    for (bool victory : {true, false}) {
        SectionSpec s;
        s.name = victory ? "Victory" : "Defeat";
        s.images.push_back(ParchmentTile("Background", 96, 96, Seed(s.name), kParchment));
        s.images.push_back(Scene("Side 0", 440, 336, victory, true, "battle"));
        s.images.push_back(Scene("Side 1", 440, 336, victory, false, "battle"));
        lib.sections.push_back(std::move(s));
    }
    return lib;
}

LibrarySpec CampaignGame() {
    LibrarySpec lib;
    lib.title = "Campaign Game";
    {
        constexpr int w = 640, h = 480;
        Canvas c(w, h);
        cairo_t* cr = c.cr();
        TheatreMap(cr, w, h, 29);
        // The campaign's places, where the campaign dialog finds them.
        static const int boxes[13][4] = {{392, 199, 125, 25}, {362, 88, 144, 26}, {89, 208, 237, 26},
                                         {75, 42, 168, 26},   {160, 267, 159, 25}, {193, 407, 146, 25},
                                         {90, 151, 179, 26},  {201, 336, 168, 25}, {392, 199, 125, 25},
                                         {73, 236, 250, 25},  {0, 0, 0, 0},        {415, 151, 184, 25},
                                         {394, 319, 150, 25}};
        // Rows 0 to 9 of boxes follow the scenario titles; 11 and 12 are places beyond that list
        // and get their labels in the loop, where the test i < 10 keeps the index within the
        // titles.
        const std::vector<std::string>& titles = ScenarioTitles();
        for (int i = 0; i < 13; ++i) {
            // Row 10 has no box. Row 8 repeats the box of row 0, as both Bull Run battles share
            // one place, and drawing it again would lay a second name over the first. That is also
            // why row 0 is labelled "Manassas" and not with a battle's title.
            if (boxes[i][2] == 0 || i == 8) continue;
            std::string label = i < 10 ? titles[static_cast<std::size_t>(i)] : i == 11 ? "Washington" : "Richmond";
            if (i == 0) label = "Manassas";
            Spot(cr, boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], label);
        }
        lib.sections.push_back({"Dialog", {c.Take("Background", 1, 0, 0, true)}});
    }
    for (bool victory : {true, false}) {
        SectionSpec s;
        s.name = victory ? "Victory" : "Defeat";
        // The sections have the same names as those of EndOfGameBitmaps; the added 3 changes the
        // seed so that the parchment differs.
        s.images.push_back(ParchmentTile("Background", 96, 96, Seed(s.name) + 3, kParchment));
        s.images.push_back(Scene("Side 0", 440, 184, victory, true, "campaign"));
        s.images.push_back(Scene("Side 1", 440, 184, victory, false, "campaign"));
        lib.sections.push_back(std::move(s));
    }
    lib.sections.push_back({"Canvas", {ParchmentTile("Canvas", 390, 90, 91, kParchment.Scaled(1.04))}});
    return lib;
}

ImageSpec Logo(bool developer) {
    constexpr int w = 220, h = 110;
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    // Both logos share size, frame and brass; the flag picks ground colour and emblem. The
    // emblem's heights are pixels of this 220 by 110 canvas and do not follow h.
    draw::Set(cr, developer ? Colour{30, 34, 52} : Colour{48, 26, 20});
    cairo_paint(cr);
    draw::Set(cr, kBrass);
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, 6, 6, w - 12, h - 12);
    cairo_stroke(cr);
    if (developer) {
        // A crossed pair of rifles under a star.
        cairo_set_line_width(cr, 4);
        cairo_move_to(cr, w / 2.0 - 40, 78);
        cairo_line_to(cr, w / 2.0 + 40, 30);
        cairo_move_to(cr, w / 2.0 + 40, 78);
        cairo_line_to(cr, w / 2.0 - 40, 30);
        cairo_stroke(cr);
        draw::Text(cr, "VARNHOLD WORKS", w / 2.0, 92, 15, kBrass.Scaled(1.2), true, true, true);
    } else {
        cairo_arc(cr, w / 2.0, 44, 22, 0, 2 * M_PI);
        cairo_stroke(cr);
        draw::Text(cr, "T", w / 2.0, 44, 30, kBrass.Scaled(1.2), true, true, true);
        draw::Text(cr, "TOLVANE", w / 2.0, 88, 18, kBrass.Scaled(1.2), true, true, true);
    }
    return c.Take("Logo", 1, 0, 0, true);
}

LibrarySpec CompanyLogos() {
    LibrarySpec lib;
    lib.title = "Company Logos";
    lib.sections.push_back({"Tolvane", {Logo(false)}});
    lib.sections.push_back({"Varnhold Works", {Logo(true)}});
    return lib;
}

// --- the frame: background, status bar, toolbar ---

LibrarySpec FrameBlocks() {
    LibrarySpec lib;
    lib.title = "Blocks for the background";
    SectionSpec s;
    s.name = "Blocks";
    for (int i = 0; i < 2; ++i) {
        Canvas c(64, 64);
        cairo_t* cr = c.cr();
        draw::Set(cr, kWalnut.Scaled(0.8));
        cairo_paint(cr);
        // Wood grain that wraps at the edges.
        Noise n(41u + static_cast<std::uint32_t>(i));
        cairo_set_line_width(cr, 1);
        for (int k = 0; k < 22; ++k) {
            const double y = n.Range(0, 64), a = n.Range(1, 3), ph = n.Range(0, 6.28);
            // Height, amplitude, phase and colour are settled once for a line, before its three
            // copies, which must match for the pattern to join.
            draw::Set(cr, kWalnut.Scaled(n.Range(0.6, 1.05)), 0.7);
            // The copies lie one tile above, in place and one tile below. A line at 63 with
            // amplitude 3 reaches 66, and its upper copy shows the missing part at 2, so stacked
            // blocks join.
            for (int dy = -1; dy <= 1; ++dy) {
                cairo_move_to(cr, 0, y + dy * 64 + a * std::sin(ph));
                // The wave has a period of 64, so its height at x 64 equals that at x 0 and the
                // line carries on into the same block set to the right.
                for (int x = 4; x <= 64; x += 4) cairo_line_to(cr, x, y + dy * 64 + a * std::sin(ph + x * 2 * M_PI / 64));
                cairo_stroke(cr);
            }
        }
        s.images.push_back(c.Take("Block #" + std::to_string(i + 1), 1, 0, 0, true));
    }
    lib.sections.push_back(std::move(s));
    return lib;
}

ImageSpec BarPiece(const std::string& name, int w, int h, int kind) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    const Colour top = kWalnut.Scaled(1.2), bottom = kWalnut.Scaled(0.7);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    draw::Set(cr, kBrass);
    cairo_set_line_width(cr, 1);
    if (kind == 1) {  // left cap
        // The frame is as wide as the canvas but starts 2.5 in, so its right side falls outside
        // and is clipped: the cap stays open towards the bar.
        cairo_rectangle(cr, 2.5, 2.5, w, h - 5);
        cairo_stroke(cr);
    } else if (kind == 2) {  // right cap
        // Mirror of the left cap: starting at -1 puts the left side off the canvas. At width 12
        // the visible side is at 8.5.
        cairo_rectangle(cr, -1, 2.5, w - 2.5, h - 5);
        cairo_stroke(cr);
    } else if (kind == 3) {  // separator
        draw::Set(cr, kWalnut.Scaled(0.4));
        cairo_rectangle(cr, w / 2.0 - 1, 2, 2, h - 4);
        cairo_fill(cr);
    } else {
        // Kind 0, and any other value: two brass lines from edge to edge, so pieces laid side by
        // side give an unbroken bar.
        cairo_move_to(cr, 0, 3);
        cairo_line_to(cr, w, 3);
        cairo_move_to(cr, 0, h - 3);
        cairo_line_to(cr, w, h - 3);
        cairo_stroke(cr);
    }
    return c.Take(name, 1, 0, 0, true);
}

LibrarySpec StatusBar() {
    LibrarySpec lib;
    lib.title = "Status Bar";
    // Tall enough for the bar's two lines of bold system text from its text origin (20, 11), with
    // the frame's rim below the second.
    constexpr int kHeight = 42;
    lib.sections.push_back({"sbArt", {BarPiece("left", 20, kHeight, 1), BarPiece("right", 12, kHeight, 2),
                                       BarPiece("center", 8, kHeight, 0), BarPiece("separator", 4, kHeight, 3)}});
    return lib;
}

// The toolbar's icons, drawn on a 24 x 24 plate.
void Icon(cairo_t* cr, const std::string& command, double s, const Colour& ink) {
    draw::Set(cr, ink);
    cairo_set_line_width(cr, s / 12);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double m = s / 2;
    auto arrow = [&](double x0, double y0, double x1, double y1) {
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
        // The head is a filled triangle with sides 0.2 s long, swept back 0.5 radians to either
        // side of the shaft. atan2 gives the shaft's direction in any quadrant, vertical arrows
        // included.
        const double a = std::atan2(y1 - y0, x1 - x0), l = s * 0.2;
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x1 - l * std::cos(a - 0.5), y1 - l * std::sin(a - 0.5));
        cairo_line_to(cr, x1 - l * std::cos(a + 0.5), y1 - l * std::sin(a + 0.5));
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    auto curved = [&](bool clockwise) {
        cairo_arc(cr, m, m, s * 0.28, clockwise ? M_PI : 0, clockwise ? 1.9 * M_PI : -0.9 * M_PI);
        cairo_stroke(cr);
        // The dot marks the arc's end and is tied to it by the angles alone, so 1.9 and -0.9 must
        // change here and in cairo_arc together.
        const double ex = clockwise ? m + s * 0.28 * std::cos(1.9 * M_PI) : m + s * 0.28 * std::cos(-0.9 * M_PI);
        const double ey = clockwise ? m + s * 0.28 * std::sin(1.9 * M_PI) : m + s * 0.28 * std::sin(-0.9 * M_PI);
        cairo_arc(cr, ex, ey, s * 0.09, 0, 2 * M_PI);
        cairo_fill(cr);
    };
    auto hex = [&](double r) {
        // Corners at 30, 90, 150 degrees and so on give a hexagon with a point at top and bottom,
        // flattened to 0.8 in height. The path is just built here; the caller strokes it.
        for (int k = 0; k < 6; ++k) {
            const double a = M_PI / 6 + k * M_PI / 3;
            if (k == 0) cairo_move_to(cr, m + r * std::cos(a), m + r * std::sin(a) * 0.8);
            else cairo_line_to(cr, m + r * std::cos(a), m + r * std::sin(a) * 0.8);
        }
        cairo_close_path(cr);
    };
    // The icon is chosen by the exact, case-sensitive command name. A name that matches nothing
    // reaches the last branch and gets its first two letters, so a new command has a button before
    // it has a drawing.
    if (command == "CloseBattle") {
        arrow(s * 0.7, m, s * 0.22, m);
        cairo_rectangle(cr, s * 0.62, s * 0.25, s * 0.14, s * 0.5);
        cairo_stroke(cr);
    } else if (command == "FinishLeader") {
        cairo_move_to(cr, s * 0.3, s * 0.25);
        cairo_line_to(cr, s * 0.3, s * 0.78);
        cairo_stroke(cr);
        cairo_rectangle(cr, s * 0.32, s * 0.25, s * 0.4, s * 0.24);
        cairo_fill(cr);
    } else if (command == "CenterOnLeader") {
        cairo_arc(cr, m, m, s * 0.26, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_arc(cr, m, m, s * 0.07, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, m, s * 0.1);
        cairo_line_to(cr, m, s * 0.3);
        cairo_move_to(cr, m, s * 0.7);
        cairo_line_to(cr, m, s * 0.9);
        cairo_move_to(cr, s * 0.1, m);
        cairo_line_to(cr, s * 0.3, m);
        cairo_move_to(cr, s * 0.7, m);
        cairo_line_to(cr, s * 0.9, m);
        cairo_stroke(cr);
    } else if (command == "GroupMove") {
        arrow(s * 0.2, s * 0.35, s * 0.8, s * 0.35);
        arrow(s * 0.2, s * 0.65, s * 0.8, s * 0.65);
    } else if (command == "GroupAttack") {
        arrow(s * 0.2, s * 0.8, s * 0.8, s * 0.2);
        arrow(s * 0.2, s * 0.2, s * 0.8, s * 0.8);
    } else if (command == "RotateLeft") {
        curved(false);
    } else if (command == "RotateRight") {
        curved(true);
    } else if (command == "AboutFace") {
        arrow(s * 0.35, s * 0.2, s * 0.35, s * 0.8);
        arrow(s * 0.65, s * 0.8, s * 0.65, s * 0.2);
    } else if (command == "BackwardMovement") {
        arrow(s * 0.75, m, s * 0.2, m);
    } else if (command == "MissileVolley") {
        cairo_move_to(cr, s * 0.15, s * 0.7);
        cairo_line_to(cr, s * 0.6, s * 0.4);
        cairo_stroke(cr);
        for (int k = 0; k < 3; ++k) {
            cairo_arc(cr, s * (0.7 + 0.08 * k), s * (0.3 - 0.05 * k), s * (0.07 + 0.02 * k), 0, 2 * M_PI);
            cairo_stroke(cr);
        }
    } else if (command == "RestoreCohesion") {
        cairo_rectangle(cr, m - s * 0.08, s * 0.2, s * 0.16, s * 0.6);
        cairo_rectangle(cr, s * 0.2, m - s * 0.08, s * 0.6, s * 0.16);
        // Both bars go into one fill. Where they cross, cairo's default winding rule still counts
        // the area as inside, so the cross has no hole.
        cairo_fill(cr);
    } else if (command == "Rally") {
        cairo_move_to(cr, s * 0.3, s * 0.15);
        cairo_line_to(cr, s * 0.3, s * 0.85);
        cairo_stroke(cr);
        cairo_move_to(cr, s * 0.32, s * 0.17);
        cairo_line_to(cr, s * 0.8, s * 0.3);
        cairo_line_to(cr, s * 0.32, s * 0.45);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (command == "ViewDetails") {
        cairo_arc(cr, s * 0.42, s * 0.42, s * 0.2, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, s * 0.56, s * 0.56);
        cairo_line_to(cr, s * 0.82, s * 0.82);
        cairo_stroke(cr);
    } else if (command == "OpenMap" || command == "ShowOverview" || command == "HideOverview") {
        cairo_rectangle(cr, s * 0.18, s * 0.22, s * 0.64, s * 0.56);
        cairo_stroke(cr);
        cairo_move_to(cr, s * 0.25, s * 0.65);
        cairo_curve_to(cr, s * 0.4, s * 0.3, s * 0.6, s * 0.7, s * 0.75, s * 0.35);
        cairo_stroke(cr);
        if (command == "HideOverview") {
            cairo_move_to(cr, s * 0.15, s * 0.85);
            cairo_line_to(cr, s * 0.85, s * 0.15);
            cairo_stroke(cr);
        }
    } else if (command == "ShowHexGrid" || command == "HideHexGrid") {
        hex(s * 0.32);
        cairo_stroke(cr);
        if (command == "HideHexGrid") {
            cairo_move_to(cr, s * 0.15, s * 0.85);
            cairo_line_to(cr, s * 0.85, s * 0.15);
            cairo_stroke(cr);
        }
    } else if (command == "ReverseView") {
        arrow(s * 0.2, s * 0.35, s * 0.8, s * 0.35);
        arrow(s * 0.8, s * 0.65, s * 0.2, s * 0.65);
    } else if (command == "ZoomIn" || command == "ZoomOut" || command == "Normal") {
        cairo_arc(cr, s * 0.42, s * 0.42, s * 0.22, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, s * 0.58, s * 0.58);
        cairo_line_to(cr, s * 0.85, s * 0.85);
        cairo_stroke(cr);
        // The bar of the minus sign is left in the path unstroked: ZoomOut uses it as it is,
        // ZoomIn adds the upright to make a plus.
        cairo_move_to(cr, s * 0.3, s * 0.42);
        cairo_line_to(cr, s * 0.54, s * 0.42);
        if (command == "ZoomIn") {
            cairo_move_to(cr, s * 0.42, s * 0.3);
            cairo_line_to(cr, s * 0.42, s * 0.54);
        }
        if (command == "Normal") {
            // Normal drops the pending bar and fills a dot instead. cairo_fill clears the path, so
            // the shared stroke below has nothing to draw.
            cairo_new_path(cr);
            cairo_arc(cr, s * 0.42, s * 0.42, s * 0.06, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        cairo_stroke(cr);
    } else if (command == "Undo") {
        // The angles fall from 0 to -pi, which takes the arc over the top from right to left. It
        // ends at x 0.25 s, on the shaft of the arrow that points down.
        cairo_arc_negative(cr, m, s * 0.55, s * 0.25, 0, -M_PI);
        cairo_stroke(cr);
        arrow(s * 0.25, s * 0.45, s * 0.25, s * 0.62);
    } else if (command == "FormLeft" || command == "FormRight") {
        const bool left = command == "FormLeft";
        for (int k = 0; k < 4; ++k) {
            cairo_rectangle(cr, s * (0.2 + 0.15 * k), s * 0.3, s * 0.1, s * 0.12);
            cairo_fill(cr);
        }
        arrow(left ? s * 0.7 : s * 0.3, s * 0.62, left ? s * 0.25 : s * 0.75, s * 0.62);
    } else if (command == "Mount") {
        // A horse's head.
        cairo_move_to(cr, s * 0.3, s * 0.85);
        cairo_line_to(cr, s * 0.35, s * 0.4);
        cairo_line_to(cr, s * 0.55, s * 0.15);
        cairo_line_to(cr, s * 0.8, s * 0.5);
        cairo_line_to(cr, s * 0.7, s * 0.6);
        cairo_line_to(cr, s * 0.55, s * 0.48);
        cairo_line_to(cr, s * 0.6, s * 0.85);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (command == "Limber") {
        cairo_arc(cr, s * 0.35, s * 0.65, s * 0.18, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, s * 0.35, s * 0.6);
        cairo_line_to(cr, s * 0.85, s * 0.35);
        cairo_stroke(cr);
    } else {
        draw::Text(cr, command.substr(0, 2), m, m, s * 0.4, ink, true, false, true);
    }
}

SectionSpec ToolButton(const std::string& command) {
    SectionSpec s;
    s.name = command;
    constexpr int w = 24, h = 24;
    for (int k = 0; k < 4; ++k) {
        // k counts through the states: the low bit is pressed, 2 and above disabled. The names
        // further down follow the same order, so k = 3 is "DownDisabled".
        const bool down = k % 2 == 1, disabled = k >= 2;
        Canvas c(w, h);
        cairo_t* cr = c.cr();
        draw::Set(cr, kInk);
        cairo_paint(cr);
        draw::Bevel(cr, 1, 1, w - 2, h - 2, disabled ? kBrass.Mixed({140, 136, 128}, 0.7) : kBrass, down, 2);
        cairo_save(cr);
        // A pressed button's icon moves one pixel right and down. The next shift adds a margin of
        // 2, which centres a 20-pixel icon in the 24-pixel plate.
        if (down) cairo_translate(cr, 1, 1);
        cairo_translate(cr, 2, 2);
        Icon(cr, command, 20, disabled ? Colour{118, 112, 100} : kInk);
        cairo_restore(cr);
        static const char* const names[4] = {"UpEnabled", "DownEnabled", "UpDisabled", "DownDisabled"};
        s.images.push_back(c.Take(names[k], 1, 0, 0, false));
    }
    return s;
}

LibrarySpec Buttons(int n, const std::vector<std::string>& commands) {
    LibrarySpec lib;
    lib.title = "Buttons " + std::to_string(n);
    // The bar pieces exist in library 1 alone and come first, so its command sections start at
    // index 1, those of the other libraries at 0.
    if (n == 1) lib.sections.push_back({"Bar", {BarPiece("Mirror #1", 8, 30, 0), BarPiece("Mirror #2", 8, 30, 0)}});
    for (const std::string& c : commands) lib.sections.push_back(ToolButton(c));
    return lib;
}

// --- scroll bars, slider, spinner ---

ImageSpec ArrowPiece(const std::string& name, int w, int h, int direction, bool pressed) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    draw::Bevel(cr, 0, 0, w, h, kBrass, pressed, 1.5);
    draw::Set(cr, kInk);
    // The shorter side sets the arrow's size: 4.48 for a scroll bar's 16 by 16 end, 2.52 for the
    // spinner's 12 by 9. A pressed arrow shifts by half a pixel.
    const double cx = w / 2.0 + (pressed ? 0.5 : 0), cy = h / 2.0 + (pressed ? 0.5 : 0), r = std::min(w, h) * 0.28;
    const double a = direction * M_PI / 2;  // 0 up, 1 right, 2 down, 3 left
    // Angles are measured clockwise from straight up, so direction 1 puts the tip at (cx + r, cy).
    // The other corners lie 2.3 radians, about 132 degrees, to either side of the tip.
    cairo_move_to(cr, cx + r * std::sin(a), cy - r * std::cos(a));
    cairo_line_to(cr, cx + r * std::sin(a + 2.3), cy - r * std::cos(a + 2.3));
    cairo_line_to(cr, cx + r * std::sin(a - 2.3), cy - r * std::cos(a - 2.3));
    cairo_close_path(cr);
    cairo_fill(cr);
    return c.Take(name, 1, 0, 0);
}

ImageSpec Track(const std::string& name, int w, int h, bool vertical) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    draw::Set(cr, kWalnut.Scaled(0.75));
    cairo_paint(cr);
    draw::Set(cr, kWalnut.Scaled(0.5));
    // The dark lines follow the two long sides; the ends stay plain, so that pieces set end to end
    // show no seam.
    if (vertical) {
        cairo_rectangle(cr, 0, 0, 1, h);
        cairo_rectangle(cr, w - 1, 0, 1, h);
    } else {
        cairo_rectangle(cr, 0, 0, w, 1);
        cairo_rectangle(cr, 0, h - 1, w, 1);
    }
    cairo_fill(cr);
    return c.Take(name, 1, 0, 0);
}

ImageSpec Thumb(const std::string& name, int w, int h) {
    Canvas c(w, h);
    draw::Bevel(c.cr(), 0, 0, w, h, kBrass.Scaled(0.95), false, 1);
    return c.Take(name, 1, 0, 0);
}

SectionSpec ScrollSection(bool vertical) {
    const int thick = 16, end = 16;
    // Sizes are written as along and across the bar and turned into width and height here: sz(3,
    // 16) is 3 by 16 for a horizontal bar and 16 by 3 for a vertical one.
    auto sz = [&](int along, int across) { return vertical ? std::array<int, 2>{across, along} : std::array<int, 2>{along, across}; };
    const std::string f = vertical ? "Top" : "Left", g = vertical ? "Bottom" : "Right";
    SectionSpec s;
    s.name = vertical ? "Vertical" : "Horizontal";
    auto a = sz(end, thick);
    const int first = vertical ? 0 : 3, second = vertical ? 2 : 1;
    s.images.push_back(ArrowPiece(f + " end up", a[0], a[1], first, false));
    s.images.push_back(ArrowPiece(f + " end down", a[0], a[1], first, true));
    s.images.push_back(ArrowPiece(g + " end up", a[0], a[1], second, false));
    s.images.push_back(ArrowPiece(g + " end down", a[0], a[1], second, true));
    auto t = sz(3, thick);
    s.images.push_back(Track(f + " track", t[0], t[1], vertical));
    auto sl = sz(16, thick);
    s.images.push_back(Track("Slot", sl[0], sl[1], vertical));
    s.images.push_back(Track(g + " track", t[0], t[1], vertical));
    auto te = sz(3, 12), tm = sz(8, 12);
    s.images.push_back(Thumb(f + " thumb", te[0], te[1]));
    s.images.push_back(Thumb("Thumb mid", tm[0], tm[1]));
    s.images.push_back(Thumb(g + " thumb", te[0], te[1]));
    return s;
}

LibrarySpec ScrollBars() {
    LibrarySpec lib;
    lib.title = "Scroll Bars";
    lib.sections.push_back(ScrollSection(false));
    lib.sections.push_back(ScrollSection(true));
    return lib;
}

LibrarySpec Slider() {
    LibrarySpec lib;
    lib.title = "Slider";
    auto groove = [](const std::string& name, int w, int end) {
        Canvas c(w, 12);
        cairo_t* cr = c.cr();
        draw::Set(cr, kParchment);
        cairo_paint(cr);
        draw::Set(cr, kWalnut.Scaled(0.6));
        // An end of 1 closes the groove on the left, 2 on the right, and 0 runs it through. A left
        // piece 4 wide has the groove from 2 to 4, so it meets the middle piece's without a gap.
        const double x0 = end == 1 ? 2 : 0, x1 = end == 2 ? w - 2 : w;
        cairo_rectangle(cr, x0, 4, x1 - x0, 4);
        cairo_fill(cr);
        return c.Take(name, 1, 0, 0);
    };
    Canvas t(8, 12);
    draw::Bevel(t.cr(), 0, 0, 8, 12, kBrass, false, 1.5);
    lib.sections.push_back({"Horizontal", {groove("TrackMiddle", 8, 0), groove("TrackLeft", 4, 1), groove("TrackRight", 4, 2),
                                           t.Take("Thumb", 1, 0, 0)}});
    return lib;
}

LibrarySpec Spinner() {
    LibrarySpec lib;
    lib.title = "Spinner";
    // In the names "up" and "down" mean released and pressed, as on the scroll bars; where the
    // arrow points is set by the direction, 0 for the top end and 2 for the bottom one.
    lib.sections.push_back({"Vertical", {ArrowPiece("Top end up", 12, 9, 0, false), ArrowPiece("Top end down", 12, 9, 0, true),
                                         ArrowPiece("Bottom end up", 12, 9, 2, false),
                                         ArrowPiece("Bottom end down", 12, 9, 2, true)}});
    return lib;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. ScenarioMap and CampaignGame index it by position, 0 to 9: adding, removing or moving
// a title means changing their tables too.
const std::vector<std::string>& ScenarioTitles() {
    static const std::vector<std::string> titles = {"1st Bull Run",  "Antietem",   "Brandy Station", "Gettysburg",
                                                    "Wilderness",    "Five Forks", "Cedar Creek",    "Gaines Mill",
                                                    "2nd Bull Run",  "Cedar Mountain"};
    return titles;
}

// Nothing is drawn here: each job gets a file name, a library title and a function that builds the
// library when called. The builder sets the title again for itself, so a rename touches both
// places.
void AddInterfaceJobs(std::vector<LibraryJob>& jobs) {
    // The partly covered pixels of a glyph (a thin stroke's other half) are drawn well darker than
    // the stone and parchment under the text: a pale edge vanishes there, and "o" reads as "c".
    const GlyphStyle dialogFont{"DejaVuSans.ttf", 10, Nearest(kInk.r, kInk.g, kInk.b),
                                Nearest(104, 86, 62), 0, 0};
    // Nearest turns an RGB colour into the one-byte palette index the style stores. This font has
    // a shadow, and one extra pixel on each advance gives it room; the dialog font above has 0 for
    // both.
    const GlyphStyle chiseled{"DejaVuSerif-Bold.ttf", 15, Nearest(236, 206, 120), Nearest(180, 150, 80),
                              Nearest(40, 26, 12), 1};
    // The style is captured by value because the local is gone once this function returns.
    jobs.push_back({"DLGFONT.QIF", "MS Sans Serif 2", [dialogFont] { return DialogFontLibrary("MS Sans Serif 2", dialogFont); }});
    jobs.push_back({"CHISEL.QIF", "Chiseled Text", [chiseled] { return TitleFontLibrary("Chiseled Text", chiseled); }});
    jobs.push_back({"DLGBUTT.QIF", "DialogButtons", DialogButtons});
    jobs.push_back({"DLGBMPS.QIF", "Dialog Bitmaps", DialogBitmaps});
    jobs.push_back({"ENDGAME.QIF", "End Of Game Bitmaps", EndOfGameBitmaps});
    jobs.push_back({"CAMPAIGN.QIF", "Campaign Game", CampaignGame});
    jobs.push_back({"LOGOS.QIF", "Company Logos", CompanyLogos});
    jobs.push_back({"BLOCKS.QIF", "Blocks for the background", FrameBlocks});
    jobs.push_back({"STATUS.QIF", "Status Bar", StatusBar});
    // The commands become sections in the order given, and their spelling has to match the
    // comparisons in Icon, or the button falls back to letters.
    jobs.push_back({"BUTTONS1.QIF", "Buttons 1", [] {
                        return Buttons(1, {"CloseBattle", "FinishLeader", "CenterOnLeader", "GroupMove", "GroupAttack",
                                           "RotateLeft", "RotateRight", "AboutFace", "BackwardMovement", "MissileVolley"});
                    }});
    jobs.push_back({"BUTTONS2.QIF", "Buttons 2", [] {
                        return Buttons(2, {"RestoreCohesion", "Rally", "ViewDetails", "OpenMap", "HideOverview",
                                           "ShowOverview", "ShowHexGrid", "HideHexGrid"});
                    }});
    jobs.push_back({"BUTTONS3.QIF", "Buttons 3", [] { return Buttons(3, {"ReverseView", "ZoomIn", "Normal", "ZoomOut", "Undo"}); }});
    jobs.push_back({"BUTTONS4.QIF", "Buttons 4", [] { return Buttons(4, {"FormLeft", "FormRight", "Mount", "Limber"}); }});
    jobs.push_back({"SCROLL.QIF", "Scroll Bars", ScrollBars});
    jobs.push_back({"SLIDER.QIF", "Slider", Slider});
    jobs.push_back({"SPINNER.QIF", "Spinner", Spinner});
}

} // namespace artgen
