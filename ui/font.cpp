/*
 * Draws and measures text by turning character codes into glyph indexes within named sections of
 * an image library. A string passes from DrawText to a per-character method, which hands the index
 * to DrawIndexed; measuring sums widths through Advance and draws nothing. A missing glyph counts
 * as kSpaceWidth on both paths. The library's current section is shared state that DrawIndexed
 * reads, so the right one must be selected before a glyph is drawn. The dialog font adds mnemonics
 * and word wrapping, and an adapter offers it as a TextFace.
 */
#include "ui/font.h"

#include "ui/bitmap.h"
#include "ui/display.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

bool IsLetter(unsigned char c) { return std::isalpha(c) != 0; }
bool IsDigit(unsigned char c) { return std::isdigit(c) != 0; }
// The other printable characters a name may hold ("Rackham's", "Gen. Early (R)"), in section
// "Signs" at code - 33, as the dialog font numbers them.
bool IsSign(unsigned char c) { return c >= 33 && c <= 126 && !IsLetter(c) && !IsDigit(c); }
constexpr const char* kSigns = "Signs";

} // namespace

// --- Font ---

Font::Font(const char* name) : library_(name ? name : "") {}

Font::~Font() = default;

Bitmap* Font::Glyph(std::int16_t section, std::int16_t index) const {
    if (index < 0) return nullptr;
    Bitmap* g = library_.ItemAt(library_.ImageIndex(index, section));
    // A negative size counts as no glyph, so callers can add the width without the pen moving
    // back, and Ascent gets a valid clamp range.
    if (!g || g->GetWidth() < 0 || g->GetHeight() < 0) return nullptr;
    return g;
}

std::int16_t Font::Advance(std::int16_t section, std::int16_t index) const {
    const Bitmap* g = Glyph(section, index);
    return g ? g->GetWidth() : kSpaceWidth;
}

std::int16_t Font::Ascent(std::int16_t section, std::int16_t index) const {
    const Bitmap* g = Glyph(section, index);
    if (!g) return 0;
    // A hot spot at y 12 in a glyph 10 high gives an ascent of 10 and so a descent of 0; one at -3
    // gives 0 and 10.
    return static_cast<std::int16_t>(std::clamp<int>(g->GetHotspot().y, 0, g->GetHeight()));
}

std::int16_t Font::Descent(std::int16_t section, std::int16_t index) const {
    const Bitmap* g = Glyph(section, index);
    if (!g) return 0;
    return static_cast<std::int16_t>(g->GetHeight() - Ascent(section, index));
}

bool Font::DrawIndexed(Bitmap& bitmap, Point& pen, std::int16_t index, std::int16_t count) {
    const std::int16_t section = library_.CurrentSection();
    if (!Glyph(section, index)) return false;
    Bitmap* g = library_.GetBitmap(index, section);
    if (!g) return false;
    if (g->GetWidth() > 0 && g->GetHeight() > 0)
        for (int i = 0; i < count; ++i) bitmap.DrawAll(pen, *g, 1);
    pen.x = static_cast<std::int16_t>(pen.x + g->GetWidth());
    library_.ReleaseBitmap(index, section);
    return true;
}

// Selects the section for the kind of character, which DrawIndexed then reads back as the current
// one. 'a' (97) becomes index 32 of "Alpha", '7' (55) index 7 of "Numeric" and '.' (46) index 13
// of "Signs". The selection stays in force after the call.
void Font::DrawChar(Bitmap& bitmap, Point& pen, char c, std::int16_t count) {
    const unsigned char u = static_cast<unsigned char>(c);
    std::int16_t index;
    if (IsLetter(u)) {
        library_.SelectSection("Alpha");
        index = static_cast<std::int16_t>(u - 65);
    } else if (IsDigit(u)) {
        library_.SelectSection("Numeric");
        index = static_cast<std::int16_t>(u - 48);
    } else if (IsSign(u) && library_.HasSection(kSigns)) {
        library_.SelectSection(kSigns);
        index = static_cast<std::int16_t>(u - 33);
    } else {
        pen.x = static_cast<std::int16_t>(pen.x + kSpaceWidth);
        return;
    }
    if (!DrawIndexed(bitmap, pen, index, count)) pen.x = static_cast<std::int16_t>(pen.x + kSpaceWidth);
}

void Font::DrawText(Bitmap& bitmap, const Point& pen, const char* text, std::int16_t count) {
    if (!text) return;
    Point p = pen;
    for (const char* c = text; *c; ++c) DrawChar(bitmap, p, *c, count);
}

Box Font::GetTextRect(const char* text) {
    const std::int16_t alpha = library_.SectionIndex("Alpha");
    const std::int16_t numeric = library_.SectionIndex("Numeric");
    const std::int16_t signs = library_.SectionIndex(kSigns);
    int width = 0;
    for (const char* c = text ? text : ""; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (IsLetter(u))
            width += Advance(alpha, static_cast<std::int16_t>(std::toupper(u) - 65));
        else if (IsDigit(u))
            width += Advance(numeric, static_cast<std::int16_t>(u - 48));
        else if (IsSign(u) && signs >= 0)
            width += Advance(signs, static_cast<std::int16_t>(u - 33));
        else
            width += kSpaceWidth;
    }
    // The sum is kept in an int and capped here, since the width of a long text could exceed 16
    // bits and turn negative.
    return Box(0, 0, static_cast<std::int16_t>(std::min(width, 32767)),
               static_cast<std::int16_t>(GetHeight() + GetDescent()));
}

// Index 12 is 'M' (77 - 65).
std::int16_t Font::GetHeight() { return Ascent(library_.SectionIndex("Alpha"), 12); }

// Index 41 is 'j' (106 - 65), whose tail stands for the descent of the whole font.
std::int16_t Font::GetDescent() { return Descent(library_.SectionIndex("Alpha"), 41); }

// --- AllCapsFont ---

void AllCapsFont::DrawChar(Bitmap& bitmap, Point& pen, char c, std::int16_t count) {
    Font::DrawChar(bitmap, pen, static_cast<char>(std::toupper(static_cast<unsigned char>(c))), count);
}

// --- DialogFont ---

std::int16_t DialogFont::Section() {
    // Selecting has a lasting effect: after GetHeight or GetDescent, "Alphanumeric" is the current
    // section, and DrawGlyph draws from it.
    library_.SelectSection("Alphanumeric");
    return library_.CurrentSection();
}

// Again 'M', here at 77 - 33; index 73 in GetDescent is 'j', 106 - 33.
std::int16_t DialogFont::GetHeight() { return Ascent(Section(), 44); }

std::int16_t DialogFont::GetDescent() { return Descent(Section(), 73); }

void DialogFont::DrawGlyph(Bitmap& bitmap, Point& pen, char c, std::int16_t count) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The test on u comes first so that codes below 33 never reach DrawIndexed with a negative
    // index.
    if (u < 33 || !DrawIndexed(bitmap, pen, static_cast<std::int16_t>(u - 33), count))
        pen.x = static_cast<std::int16_t>(pen.x + kSpaceWidth);
}

void DialogFont::DrawText(Bitmap& bitmap, const Point& pen, const char* text, std::int16_t count) {
    if (!text) return;
    Point p = pen;
    int start = 0, width = 0;
    bool marked = false;
    for (const char* c = text; *c; ++c) {
        if (*c == '&' && !asWritten_) {
            start = p.x + 1;
            marked = true;
            continue;
        }
        DrawGlyph(bitmap, p, *c, count);
        if (marked) {
            // With the pen at 10 and a mnemonic 7 wide, start is 11, the pen ends at 17 and the
            // underline is 17 - 11 + 1 = 7 wide. One start and width are kept, so a later mnemonic
            // replaces an earlier one.
            width = p.x - start + 1;
            marked = false;
        }
    }
    const Box underline(static_cast<std::int16_t>(start), static_cast<std::int16_t>(p.y + 2),
                        static_cast<std::int16_t>(std::max(0, width)), 1);
    if (count >= 2)
        bitmap.FrameRect(underline, 10, 10, 10);
    else
        bitmap.FrameRect(underline, 150, 150, 150);
}

Box DialogFont::GetTextRect(const char* text) {
    // Remembered because GetHeight and GetDescent below select "Alphanumeric"; the widths use the
    // section current on entry, which is restored before returning.
    const std::int16_t section = library_.CurrentSection();
    int width = 0;
    for (const char* c = text ? text : ""; *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '&' && !asWritten_) continue;
        width += u < 33 ? kSpaceWidth : Advance(section, static_cast<std::int16_t>(u - 33));
    }
    const std::int16_t height = static_cast<std::int16_t>(GetHeight() + GetDescent());
    library_.SetCurrentSection(section);
    return Box(0, 0, static_cast<std::int16_t>(std::min(width, 32767)), height);
}

namespace {

// One word of a wrapped text and the separator that ended it (0 at the end).
struct Word {
    std::string text;
    char separator;
};

// Cuts at each separator without merging runs: "a", two spaces and "b" give "a", an empty word and
// "b", so double spaces keep their width and blank lines their height. Null or empty text gives
// one empty word with separator 0.
std::vector<Word> Words(const char* text) {
    std::vector<Word> words;
    std::string current;
    for (const char* c = text ? text : "";; ++c) {
        if (*c == ' ' || *c == '\n' || *c == 0) {
            words.push_back(Word{current, *c});
            current.clear();
            if (*c == 0) break;
        } else {
            current += *c;
        }
    }
    return words;
}

} // namespace

std::int16_t DialogFont::DrawWrapped(Bitmap& bitmap, const Box& area, const char* text, std::int16_t count) {
    List<Box> one;
    one.AddTail(area);
    return DrawWrappedInBoxes(bitmap, one, text, count);
}

std::int16_t DialogFont::DrawWrappedInBoxes(Bitmap& bitmap, const List<Box>& areas, const char* text,
                                            std::int16_t count) {
    // Called before a word is measured or drawn, because it selects the section that GetTextRect
    // and DrawText then use.
    const std::int16_t descent = GetDescent();
    const int lineStep = GetHeight() + descent + 2;
    const Item<Box>* box = areas.Head();
    if (!box) return descent;
    int x = box->value.x, y = box->value.y;
    for (const Word& word : Words(text)) {
        const int width = GetTextRect(word.text.c_str()).width;
        // A word that ends exactly at the right edge stays: from x 40 in an area spanning 10 to
        // 60, width 20 fits and 21 wraps.
        if (x + width > box->value.x + box->value.width) {
            x = box->value.x;
            y += lineStep;
        }
        // A word below the current area moves on to the next area, or ends the drawing.
        while (box && y > box->value.y + box->value.height) {
            box = box->next;
            if (box) {
                x = box->value.x;
                // y may only grow, so an area that starts higher does not pull the text back up;
                // the loop then tests the same y against its bottom.
                y = std::max<int>(y, box->value.y);
            }
        }
        if (!box) break;
        DrawText(bitmap, Point(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)), word.text.c_str(), count);
        x += width;
        if (word.separator == '\n') {
            x = box->value.x;
            y += lineStep;
        } else if (word.separator == ' ') {
            x += kSpaceWidth;
        }
    }
    return static_cast<std::int16_t>(y + descent);
}

namespace {

class DialogFontFace : public TextFace {
public:
    explicit DialogFontFace(const char* fontName) : font_(fontName) {}
    std::int16_t LineHeight() const override { return font_.GetHeight(); }
    void SetAsWritten(bool asWritten) override {
        font_.SetText(asWritten ? DialogFont::Text::kAsWritten : DialogFont::Text::kMnemonics);
    }
    Dim TextSize(const std::string& text) const override {
        const Box r = font_.GetTextRect(text.c_str());
        return Dim(r.width, r.height);
    }
    Box DrawText(Display& into, const Point& at, const std::string& text, int mode) override {
        if (text.empty()) return Box(at.x, at.y, 0, 0);
        const Box r = font_.GetTextRect(text.c_str());
        font_.DrawText(into, at, text.c_str(), static_cast<std::int16_t>(mode));
        const std::int16_t ascent = font_.GetHeight();
        // The point lies on the baseline, so the box starts one ascent higher: at y 20 with an
        // ascent of 12 its top is 8.
        return Box(at.x, static_cast<std::int16_t>(at.y - ascent), r.width, r.height);
    }

private:
    // The glyph library is read on demand, which the font does through non-const calls.
    mutable DialogFont font_;
};

std::unique_ptr<TextFace> MakeFace(const char* fontName) { return MakeDialogFontFace(fontName); }

} // namespace

std::unique_ptr<TextFace> MakeDialogFontFace(const char* fontName) {
    return std::make_unique<DialogFontFace>(fontName && *fontName ? fontName : "MS Sans Serif 2");
}

void InstallDialogFontFaces() {
    // Installing returns the factory that was set before; if there was one, it goes straight back,
    // so a second call changes nothing.
    TextFaceFactory old = SetTextFaceFactory(&MakeFace);
    if (old) SetTextFaceFactory(old);
}
