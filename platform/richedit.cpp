/*
 * Implements the "RichEdit" window class: styled text that can be typed, streamed in, searched,
 * formatted, wrapped and scrolled. Each control has one RichEditState, made at WM_NCCREATE, looked
 * up by window handle for the messages that follow, and dropped at WM_NCDESTROY. The window
 * procedure turns messages into changes of the selection and the text; edits go through Replace,
 * and Changed then copies the text to the window and asks for a repaint. Painting and scrolling
 * both measure paragraphs with LayOutParagraph, so the last scroll position matches what is drawn.
 * The class has to be registered before a control is created; the functions at the end let other
 * code inspect one.
 */
#include "platform/richedit.h"

#include "platform/control_scroll_bar.h"
#include "platform/dialog_paint.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/richedit_rtf.h"
#include "platform/window_record.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

using platform::RichEditFormat;
using platform::RichEditRun;

// Tab stops in twips, measured from the left margin. Equal lists share one entry in
// paragraphFormats, found through operator==.
struct ParagraphFormat {
    std::vector<LONG> tabs;
    bool operator==(const ParagraphFormat& o) const { return tabs == o.tabs; }
};

// The text and its formatting, held as parallel arrays: entry i of formatOf and paragraphOf
// belongs to text[i], so the three must grow and shrink together. Line ends are stored as "\r\n"
// and count as two characters in offsets, lengths and the limit. Check spells out these rules.
struct RichEditState {
    std::string text;
    std::vector<std::uint16_t> formatOf;     // one per character
    std::vector<std::uint16_t> paragraphOf;  // one per character; the paragraph's format
    // Entry 0 is the default format. It exists from the start, so index 0 is valid before anything
    // is interned.
    std::vector<RichEditFormat> formats{RichEditFormat()};
    std::vector<ParagraphFormat> paragraphFormats{ParagraphFormat()};
    // The format index that the next typed or replaced text takes. It can differ from the
    // neighbouring characters after a format was set on a bare caret.
    std::uint16_t insertion = 0;
    std::uint16_t emptyParagraph = 0;  // the format of a text without characters
    LONG selStart = 0;
    LONG selEnd = 0;
    // The most characters Replace lets the text grow to. Text already longer than a newly set
    // limit stays.
    LONG limit = platform::kRichEditDefaultLimit;
    LONG firstVisibleLine = 0;

    LONG Length() const { return static_cast<LONG>(text.size()); }

    // Format tables only grow; a control's life sees few distinct formats, and past 65535 the
    // last entry is reused rather than overflowing the index.
    std::uint16_t Intern(const RichEditFormat& f) {
        // An equal format answers its existing index, so formatting text back and forth between
        // two styles adds no new entries.
        for (std::size_t i = 0; i < formats.size(); ++i)
            if (formats[i] == f) return static_cast<std::uint16_t>(i);
        if (formats.size() >= 0xFFFF) return static_cast<std::uint16_t>(formats.size() - 1);
        formats.push_back(f);
        return static_cast<std::uint16_t>(formats.size() - 1);
    }
    std::uint16_t InternParagraph(const ParagraphFormat& p) {
        for (std::size_t i = 0; i < paragraphFormats.size(); ++i)
            if (paragraphFormats[i] == p) return static_cast<std::uint16_t>(i);
        if (paragraphFormats.size() >= 0xFFFF) return static_cast<std::uint16_t>(paragraphFormats.size() - 1);
        paragraphFormats.push_back(p);
        return static_cast<std::uint16_t>(paragraphFormats.size() - 1);
    }

    // Brings a requested range into 0..Length() with from <= to. With 10 characters, (0, -1)
    // becomes (0, 10), (20, 3) becomes (3, 10), and (-1, 4) becomes the caret (10, 10).
    void Clamp(LONG& from, LONG& to) const {
        const LONG n = Length();
        if (from < 0) {  // (-1, x) removes the selection: the caret goes to the end of it
            from = to = n;
            return;
        }
        if (to < 0 || to > n) to = n;
        if (from > n) from = n;
        if (from > to) std::swap(from, to);
    }

    // The format that typing at an offset continues: that of the character before it, or of the
    // first character at offset 0. An empty text has no neighbour, so the insertion format stays.
    std::uint16_t FormatBefore(LONG at) const {
        if (text.empty()) return insertion;
        if (at > 0) return formatOf[static_cast<std::size_t>(at - 1)];
        return formatOf[0];
    }

    bool InsideLineEnd(LONG at) const {
        return at > 0 && at < Length() && text[static_cast<std::size_t>(at - 1)] == '\r' &&
               text[static_cast<std::size_t>(at)] == '\n';
    }

    // Sets the selection without splitting a "\r\n". In "a\r\nb", the caret (2, 2) moves on to (3,
    // 3), while the range (2, 4) widens to (1, 4) and (0, 2) to (0, 3).
    void SetSelection(LONG from, LONG to) {
        Clamp(from, to);
        // A paragraph end is selected whole or not at all.
        if (from == to && InsideLineEnd(from)) {
            from = to = from + 1;
        } else {
            if (InsideLineEnd(from)) --from;
            if (InsideLineEnd(to)) ++to;
        }
        // An unchanged selection must return here: a format set on the bare caret lives in
        // insertion alone, and recomputing it would lose that choice before the next character is
        // typed.
        if (from == selStart && to == selEnd) return;
        selStart = from;
        selEnd = to;
        insertion = FormatBefore(from);
    }

    // The paragraph format at an offset, which must not be negative. The end of the text has no
    // character of its own and answers for the last one; an empty text answers emptyParagraph.
    std::uint16_t ParagraphAt(LONG at) const {
        if (text.empty()) return emptyParagraph;
        if (at >= Length()) at = Length() - 1;
        return paragraphOf[static_cast<std::size_t>(at)];
    }

    // Replaces the selection with pieces of text, each of its own format; line ends become
    // "\r\n"; what passes the limit is dropped. Answers the characters inserted.
    LONG Replace(const std::vector<std::pair<std::string, std::uint16_t>>& pieces) {
        // Read before the erase: if the selection covers the whole text, nothing would be left
        // afterwards to take the paragraph format from.
        const std::uint16_t paragraph = ParagraphAt(selStart);
        text.erase(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selEnd - selStart));
        formatOf.erase(formatOf.begin() + selStart, formatOf.begin() + selEnd);
        paragraphOf.erase(paragraphOf.begin() + selStart, paragraphOf.begin() + selEnd);
        std::string add;
        std::vector<std::uint16_t> addFormats;
        for (const auto& [piece, format] : pieces) {
            for (std::size_t i = 0; i < piece.size(); ++i) {
                const char c = piece[i];
                if (c == '\r' || c == '\n') {
                    // "\r\n", a lone "\r" and a lone "\n" each become one pair, so "a\nb" goes in
                    // as four characters. Both halves get a format entry, which keeps the arrays
                    // equally long.
                    if (c == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
                    add += "\r\n";
                    addFormats.insert(addFormats.end(), 2, format);
                } else {
                    add += c;
                    addFormats.push_back(format);
                }
            }
        }
        // Measured after the erase, so the characters being replaced make room for the new ones. A
        // text at or over the limit gives 0, and then the call only deletes.
        std::size_t room = limit > Length() ? static_cast<std::size_t>(limit - Length()) : 0;
        if (add.size() > room) {
            // Never keep half of a paragraph end.
            if (room > 0 && add[room - 1] == '\r') --room;
            // Cut together with addFormats. With room for 3 and "ab\r\ncd" to add, the third
            // character is the "\r", so room drops to 2 and "ab" goes in.
            add.resize(room);
            addFormats.resize(room);
        }
        text.insert(static_cast<std::size_t>(selStart), add);
        formatOf.insert(formatOf.begin() + selStart, addFormats.begin(), addFormats.end());
        paragraphOf.insert(paragraphOf.begin() + selStart, add.size(), paragraph);
        // Leaves a bare caret behind the new text. The insertion format is untouched, so typing
        // goes on in the same style.
        selStart = selEnd = selStart + static_cast<LONG>(add.size());
        return static_cast<LONG>(add.size());
    }

    // Replaces the selection in the insertion format; an empty string simply deletes it.
    LONG ReplaceWith(const std::string& s) { return Replace({{s, insertion}}); }

    // Counts the line ends before an offset, so a line here is a paragraph and not a wrapped row.
    // It scans from the start of the text, so its cost grows with the offset.
    LONG LineOf(LONG at) const {
        LONG line = 0;
        for (LONG i = 0; i < at && i < Length(); ++i)
            if (text[static_cast<std::size_t>(i)] == '\n') ++line;
        return line;
    }
    // An empty text has one line, and "a\r\n" has two, the second of them empty.
    LONG LineCount() const { return LineOf(Length()) + 1; }

    // Tells whether the state keeps its rules: arrays as long as the text, indexes inside their
    // tables, line ends in whole pairs, and an ordered selection within the text.
    bool Check() const {
        if (formatOf.size() != text.size() || paragraphOf.size() != text.size()) return false;
        for (std::uint16_t f : formatOf)
            if (f >= formats.size()) return false;
        for (std::uint16_t p : paragraphOf)
            if (p >= paragraphFormats.size()) return false;
        if (insertion >= formats.size() || emptyParagraph >= paragraphFormats.size()) return false;
        // No half paragraph ends.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return false;
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        }
        return 0 <= selStart && selStart <= selEnd && selEnd <= Length();
    }
};

// The map owns the states. An entry lasts from WM_NCCREATE to WM_NCDESTROY, so a pointer from
// StateOf must not be kept past the control's life.
std::map<HWND, std::unique_ptr<RichEditState>>& States() {
    // Never destroyed, as the window system's records: see WS() in window.cpp.
    static auto& states = *new std::map<HWND, std::unique_ptr<RichEditState>>;
    return states;
}

// Null for a window that has no state. It uses find rather than operator[], so asking about a
// foreign window adds no entry.
RichEditState* StateOf(HWND hwnd) {
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : it->second.get();
}

// Asked for typed characters only; EM_REPLACESEL, WM_SETTEXT and EM_STREAMIN change a read-only
// control too.
bool ReadOnly(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & ES_READONLY) != 0; }

// The window's own title mirrors the text, so that the plain window calls see it too.
void Changed(HWND hwnd, RichEditState& s) {
    // The title is a second copy of the text, so code that edits the text has to call this
    // afterwards or the two drift apart.
    hwnd->title = s.text;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Takes over just the fields named in dwMask; the others keep what the format had. That lets one
// call make a mixed selection bold without levelling its fonts or colours.
void ApplyCharFormat(RichEditFormat& f, const CHARFORMATA& cf) {
    if (cf.dwMask & CFM_BOLD) f.bold = (cf.dwEffects & CFE_BOLD) != 0;
    if (cf.dwMask & CFM_ITALIC) f.italic = (cf.dwEffects & CFE_ITALIC) != 0;
    if (cf.dwMask & CFM_UNDERLINE) f.underline = (cf.dwEffects & CFE_UNDERLINE) != 0;
    if (cf.dwMask & CFM_SIZE) f.height = cf.yHeight;
    // strnlen bounds the read, because a name that fills szFaceName has no terminating zero.
    if (cf.dwMask & CFM_FACE) f.face.assign(cf.szFaceName, strnlen(cf.szFaceName, LF_FACESIZE));
    if (cf.dwMask & CFM_COLOR) {
        f.autoColour = (cf.dwEffects & CFE_AUTOCOLOR) != 0;
        // Automatic colour stores 0, so whatever the caller left in crTextColor is not kept.
        f.colour = f.autoColour ? 0 : cf.crTextColor;
    }
}

// Reports a whole format, with the mask naming each field it fills.
void FillCharFormat(const RichEditFormat& f, CHARFORMATA& cf) {
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_FACE | CFM_COLOR;
    cf.dwEffects = (f.bold ? CFE_BOLD : 0) | (f.italic ? CFE_ITALIC : 0) | (f.underline ? CFE_UNDERLINE : 0) |
                   (f.autoColour ? CFE_AUTOCOLOR : 0);
    cf.yHeight = f.height;
    cf.yOffset = 0;
    cf.crTextColor = f.colour;
    std::memset(cf.szFaceName, 0, sizeof cf.szFaceName);
    // One byte less than the array is copied, so the zeros set above always leave the name
    // terminated.
    std::memcpy(cf.szFaceName, f.face.data(), std::min<std::size_t>(f.face.size(), LF_FACESIZE - 1));
}

// Applies a change to the whole text, to the selection or to the default format, and answers 1, or
// 0 without a format. SCF_ALL is tested first, so it wins when both flags are set.
LRESULT SetCharFormat(RichEditState& s, WPARAM which, const CHARFORMATA* cf) {
    if (!cf) return 0;
    if (which & SCF_ALL) {
        for (auto& index : s.formatOf) {
            // A copy, not a reference: Intern may append to formats, which can move its entries.
            // The reference to the index stays valid because formatOf itself does not grow here.
            RichEditFormat f = s.formats[index];
            ApplyCharFormat(f, *cf);
            index = s.Intern(f);
        }
        // The insertion format changes too, so what is typed next matches the text just formatted.
        RichEditFormat f = s.formats[s.insertion];
        ApplyCharFormat(f, *cf);
        s.insertion = s.Intern(f);
        return 1;
    }
    if (which & SCF_SELECTION) {
        if (s.selStart == s.selEnd) {
            // A bare caret has no characters to format, so the change waits in insertion for the
            // next text. Moving the caret replaces it.
            RichEditFormat f = s.formats[s.insertion];
            ApplyCharFormat(f, *cf);
            s.insertion = s.Intern(f);
            return 1;
        }
        // Done character by character, as each may start from a different format and has to keep
        // the fields the mask leaves out.
        for (LONG i = s.selStart; i < s.selEnd; ++i) {
            auto& index = s.formatOf[static_cast<std::size_t>(i)];
            RichEditFormat f = s.formats[index];
            ApplyCharFormat(f, *cf);
            index = s.Intern(f);
        }
        return 1;
    }
    // The default format: what an empty control's text takes.
    RichEditFormat f = s.formats[0];
    ApplyCharFormat(f, *cf);
    // Rewritten in place rather than interned, so characters and an insertion format that still
    // use index 0 change along with it.
    s.formats[0] = f;
    return 1;
}

LRESULT SetParaFormat(RichEditState& s, const PARAFORMAT* pf) {
    // A request without tab stops is accepted and changes nothing; a null one answers 0.
    if (!pf || !(pf->dwMask & PFM_TABSTOPS)) return pf ? 1 : 0;
    ParagraphFormat p;
    // The clamp keeps the read inside rgxTabs, and also bounds what EM_GETPARAFORMAT later copies
    // back into a caller's array of the same size.
    const int count = std::clamp<int>(pf->cTabCount, 0, MAX_TAB_STOPS);
    p.tabs.assign(pf->rgxTabs, pf->rgxTabs + count);
    const std::uint16_t index = s.InternParagraph(p);
    if (s.text.empty()) {
        s.emptyParagraph = index;
        return 1;
    }
    // Every paragraph the selection touches, whole.
    LONG from = std::min(s.selStart, s.Length() - 1);
    // Makes the range at least one character long, so a bare caret still finds its paragraph. In
    // "a\r\nb", caret 0 starts as 0..1 and grows to 0..3, while caret 4 gives 3..4. A range that
    // ends right behind a line end does not spill into the next paragraph.
    LONG to = std::max(s.selEnd, from + 1);
    while (from > 0 && s.text[static_cast<std::size_t>(from - 1)] != '\n') --from;
    while (to < s.Length() && s.text[static_cast<std::size_t>(to - 1)] != '\n') ++to;
    for (LONG i = from; i < to; ++i) s.paragraphOf[static_cast<std::size_t>(i)] = index;
    return 1;
}

// Reads everything from the callback first and touches the text only afterwards, so input that is
// too long or damaged leaves the control as it was. Answers the characters inserted, line ends
// counted as two.
LRESULT StreamIn(HWND hwnd, RichEditState& s, WPARAM kind, EDITSTREAM* stream) {
    if (!stream || !stream->pfnCallback) return 0;
    stream->dwError = 0;
    std::string input;
    BYTE buffer[4096];
    for (;;) {
        LONG got = 0;
        const DWORD answer = stream->pfnCallback(stream->dwCookie, buffer, static_cast<LONG>(sizeof buffer), &got);
        if (answer != 0) {
            // The error is kept for the caller, but what arrived before it is still processed
            // below.
            stream->dwError = answer;
            break;
        }
        if (got <= 0) break;
        // The count comes from the callback; the upper bound keeps the read inside the buffer
        // whatever it claims.
        input.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(std::min<LONG>(got, sizeof buffer)));
        // Checked after each block, so a callback that never ends cannot fill the memory.
        if (input.size() > platform::kRichEditStreamBound) {
            stream->dwError = kStreamErrorTooLong;
            return 0;
        }
    }
    std::vector<std::pair<std::string, std::uint16_t>> pieces;
    if ((kind & 0xFF) == SF_RTF) {
        std::vector<RichEditRun> runs;
        std::string error;
        // The reader starts from the insertion format. Its runs are interned only once the whole
        // input has been read well.
        if (!platform::ReadRtf(input, s.formats[s.insertion], runs, error)) {
            stream->dwError = kStreamErrorDamaged;
            return 0;
        }
        for (const RichEditRun& r : runs) pieces.emplace_back(r.text, s.Intern(r.format));
    } else {
        pieces.emplace_back(input, s.insertion);
    }
    if (!(kind & SFF_SELECTION)) {
        // Without SFF_SELECTION the stream replaces the whole text, so all of it is selected
        // first.
        s.selStart = 0;
        s.selEnd = s.Length();
    }
    const LONG start = s.selStart;
    const LONG n = s.Replace(pieces);
    s.selStart = s.selEnd = (kind & SFF_SELECTION) ? start + n : 0;
    // Set directly, because SetSelection returns early when the selection is already where it
    // should be, as it is after Replace, and insertion would keep its old format.
    s.insertion = s.FormatBefore(s.selStart);
    Changed(hwnd, s);
    return n;
}

// Finds the first exact match, case included, that lies wholly inside the range, and answers its
// offset in the whole text or -1. In "abcabc", searching "abc" from 1 to -1 looks through "bcabc",
// finds it at 2 and answers 3.
LRESULT FindText(const RichEditState& s, const FINDTEXTA* find) {
    if (!find || !find->lpstrText || !*find->lpstrText) return -1;
    LONG from = find->chrg.cpMin, to = find->chrg.cpMax;
    if (from < 0) from = 0;
    if (to < 0 || to > s.Length()) to = s.Length();
    if (from >= to) return -1;
    const std::string_view window(s.text.data() + from, static_cast<std::size_t>(to - from));
    const std::size_t at = window.find(find->lpstrText);
    return at == std::string_view::npos ? -1 : from + static_cast<LRESULT>(at);
}

// --- painting ---
// The text in the system font on white, paragraph by paragraph from the first visible one, words
// wrapped at the right edge, tabs to the paragraph's stops (every half inch past the last one);
// bold is drawn twice a pixel apart, underline as a rule under the word. A vertical scroll bar
// (WS_VSCROLL) scrolls by paragraphs: its arrows by one, its track by a box full.
constexpr int kRichMargin = 2;
constexpr int kRichBarWidth = 16;
// 1440 twips make an inch, which at 96 pixels an inch is 15 twips a pixel. A stop at 720 twips
// thus lies 48 pixels from the margin.
constexpr int kTwipsPerPixel = 15;
constexpr int kDefaultTabPixels = 48;

// The nearest of the twenty colours every palette keeps.
BYTE InkOf(const RichEditFormat& f) {
    if (f.autoColour) return platform::detail::kInkBlack;
    static const struct {
        BYTE index, r, g, b;
    } kSystem[] = {{0, 0, 0, 0},         {1, 128, 0, 0},       {2, 0, 128, 0},       {3, 128, 128, 0},
                   {4, 0, 0, 128},       {5, 128, 0, 128},     {6, 0, 128, 128},     {7, 192, 192, 192},
                   {8, 192, 220, 192},   {9, 166, 202, 240},   {246, 255, 251, 240}, {247, 160, 160, 164},
                   {248, 128, 128, 128}, {249, 255, 0, 0},     {250, 0, 255, 0},     {251, 255, 255, 0},
                   {252, 0, 0, 255},     {253, 255, 0, 255},   {254, 0, 255, 255},   {255, 255, 255, 255}};
    // Compares squared distances in red, green and blue. RGB(200, 0, 0) is 72 from the dark red
    // and 55 from the bright one, so it gets index 249. On a tie the earlier entry stays.
    const int r = GetRValue(f.colour), g = GetGValue(f.colour), b = GetBValue(f.colour);
    BYTE best = 0;
    int bestDistance = 1 << 30;
    for (const auto& c : kSystem) {
        const int d = (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
        if (d < bestDistance) {
            bestDistance = d;
            best = c.index;
        }
    }
    return best;
}

bool HasBar(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_VSCROLL) != 0; }

// Where the characters from `at` on start: the offset of the paragraph `line` (0 from the first).
std::size_t ParagraphStart(const RichEditState& s, LONG line) {
    // Walks over one "\n" for each paragraph skipped. In "a\r\nb" paragraph 1 starts at 3; a
    // number past the last paragraph answers the text's length.
    std::size_t at = 0;
    for (LONG n = 0; n < line; ++n) {
        const std::size_t end = s.text.find('\n', at);
        if (end == std::string::npos) return s.text.size();
        at = end + 1;
    }
    return at;
}

// The first stop strictly right of x, so a tab always moves on. Stops are expected in ascending
// order. With stops at 720 and 1440 twips they lie at pixels 50 and 98: x = 50 goes to 98, and x =
// 98 goes on to 146 by the default step.
int NextTab(const ParagraphFormat& p, int x) {
    for (LONG stop : p.tabs) {
        const int at = kRichMargin + static_cast<int>(stop / kTwipsPerPixel);
        if (at > x) return at;
    }
    const int last = p.tabs.empty() ? kRichMargin : kRichMargin + static_cast<int>(p.tabs.back() / kTwipsPerPixel);
    return x < last ? last : last + ((x - last) / kDefaultTabPixels + 1) * kDefaultTabPixels;
}

// Lays the paragraph's characters from `from` to `end` out in rows between the left margin and
// `right`: each word (characters of one format up to a space or a tab; a space stands alone)
// goes to `draw` with its place, spaces excepted; a word that does not fit starts a new row.
// Answers the rows used (at least one). Painting and scrolling share it, so that they agree.
template <class Draw>
int LayOutParagraph(const RichEditState& s, std::size_t from, std::size_t end, const ParagraphFormat& paragraph, int right,
                    Draw&& draw) {
    int x = kRichMargin, row = 0;
    for (std::size_t i = from; i < end;) {
        const char c = s.text[i];
        if (c == '\t') {
            // A tab never starts a row itself; if it passes the right edge, the word behind it
            // wraps.
            x = NextTab(paragraph, x);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // A change of format ends a word as well, because each piece is measured and drawn in a
        // single format. A row may therefore break inside a word that is partly bold.
        if (c != ' ')
            while (j < end && s.text[j] != ' ' && s.text[j] != '\t' && s.formatOf[j] == s.formatOf[i]) ++j;
        const std::string_view word(s.text.data() + i, j - i);
        const RichEditFormat& f = s.formats[s.formatOf[i]];
        // Bold text is drawn a second time one pixel to the right, so it needs that pixel in its
        // width.
        const int width = platform::detail::SystemTextWidth(word) + (f.bold ? 1 : 0);
        // A word already at the left margin stays there even when it is too wide, or it would
        // leave an empty row above it. Spaces may run past the edge. With right = 100, a word 30
        // wide at x = 80 would reach 110 and goes to the next row.
        if (x + width > right && x > kRichMargin && c != ' ') {
            ++row;
            x = kRichMargin;
        }
        if (c != ' ') draw(x, row, word, f, width);
        x += width;
        i = j;
    }
    return row + 1;
}

// PaintRichEdit works out the same edge from its canvas. The two must stay alike, or the rows
// counted for scrolling differ from the rows painted.
int RightEdge(HWND hwnd, int width) { return width - kRichMargin - (HasBar(hwnd) ? kRichBarWidth : 0); }

// The rows paragraph `line` takes in a control `width` pixels wide.
int RowsOf(HWND hwnd, const RichEditState& s, LONG line, int width) {
    const std::size_t from = ParagraphStart(s, line);
    std::size_t end = s.text.find('\r', from);
    if (end == std::string::npos) end = s.text.size();
    // An empty last paragraph starts at the text's length, where paragraphOf has no entry;
    // ParagraphAt then supplies the format.
    const ParagraphFormat& paragraph =
        s.paragraphFormats[from < s.text.size() ? s.paragraphOf[from] : s.ParagraphAt(static_cast<LONG>(from))];
    return LayOutParagraph(s, from, end, paragraph, RightEdge(hwnd, width), [](int, int, std::string_view, const RichEditFormat&, int) {});
}

platform::controls::BarGeometry BarOf(HWND hwnd, const RichEditState& s);
LONG LastTop(HWND hwnd, const RichEditState& s);

void PaintRichEdit(HWND hwnd, const RichEditState& s) {
    using namespace platform::detail;
    Canvas canvas(hwnd);
    if (!canvas.Ok()) return;
    const int w = canvas.Width(), h = canvas.Height();
    const bool bar = HasBar(hwnd);
    const int right = w - kRichMargin - (bar ? kRichBarWidth : 0);
    // At least 1, so that y advances and the loop ends.
    const int lineHeight = std::max(1, SystemLineHeight());
    canvas.Fill(RECT{0, 0, w, h}, kInkWhite);
    int y = kRichMargin;
    std::size_t i = ParagraphStart(s, s.firstVisibleLine);
    while (y < h) {
        std::size_t end = s.text.find('\r', i);
        if (end == std::string::npos) end = s.text.size();
        const ParagraphFormat& paragraph =
            s.paragraphFormats[i < s.text.size() ? s.paragraphOf[i] : s.ParagraphAt(static_cast<LONG>(i))];
        const int top = y;
        const int rows = LayOutParagraph(s, i, end, paragraph, right,
                                         [&](int x, int row, std::string_view word, const RichEditFormat& f, int width) {
                                             const int at = top + row * lineHeight;
                                             // Rows below the box are not drawn, but the layout
                                             // still runs to the paragraph's end and counts them.
                                             if (at >= h) return;
                                             const BYTE ink = InkOf(f);
                                             constexpr UINT kFlags = DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
                                             canvas.Text(RECT{x, at, x + width + 8, at + lineHeight}, word, kFlags, ink);
                                             if (f.bold) canvas.Text(RECT{x + 1, at, x + width + 9, at + lineHeight}, word, kFlags, ink);
                                             if (f.underline)
                                                 canvas.Fill(RECT{x, at + lineHeight - 2, x + width, at + lineHeight - 1}, ink);
                                         });
        // Moves to the paragraph's last row; the step to the next paragraph follows only if there
        // is one.
        y += (rows - 1) * lineHeight;
        if (end >= s.text.size()) break;
        // Skips the "\r\n". After a final line end this is the text's length, and the loop runs
        // once more for the empty last paragraph.
        i = end + 2;
        y += lineHeight;
    }
    // Text never runs over the margins or under the bar.
    canvas.Fill(RECT{right, 0, w, h}, kInkWhite);
    canvas.Fill(RECT{0, h - kRichMargin, w, h}, kInkWhite);
    // Painted after the right strip is blanked, which would otherwise wipe it out. The border
    // comes last, over everything.
    if (bar) PaintBar(canvas, BarOf(hwnd, s));
    canvas.Sunken(RECT{0, 0, w, h});
}

// The first paragraph from which the rest of the text fills the view, counting the rows each
// paragraph wraps to: scrolled further, the view would show less than a view of text (at worst
// nothing), so no scroll goes past it.
LONG LastTop(HWND hwnd, const RichEditState& s) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int lineHeight = std::max(1, platform::detail::SystemLineHeight());
    // The whole rows that fit between the margins: a box 100 pixels high with rows of 16 has (100
    // - 4) / 16 = 6.
    const int capacity = std::max(1, (client.bottom - client.top - 2 * kRichMargin) / lineHeight);
    const int width = client.right - client.left;
    LONG top = std::max<LONG>(0, s.LineCount() - 1);
    // Goes up from the last paragraph while the rows still fit. With room for 6 and ten
    // paragraphs, the last ones taking 2, 3 and 2 rows, the sums are 2, 5 and 7, so the answer is
    // paragraph 8. A last paragraph taller than the box is still a valid top.
    for (int rows = RowsOf(hwnd, s, top, width); top > 0;) {
        rows += RowsOf(hwnd, s, top - 1, width);
        if (rows > capacity) break;
        --top;
    }
    return top;
}

// One less than the rows in the box, so a page step keeps some of the old view, and at least 1 so
// that it moves at all.
LONG PageLines(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return std::max<LONG>(1, (client.bottom - client.top) / std::max(1, platform::detail::SystemLineHeight()) - 1);
}

// Shows the text from a paragraph on, never past the last top; answers whether the view moved.
bool ScrollTo(HWND hwnd, RichEditState& s, LONG line) {
    // Callers may ask for positions outside the text: VK_END passes the line count and ScrollBy
    // may go below 0.
    const LONG to = std::clamp<LONG>(line, 0, LastTop(hwnd, s));
    if (to == s.firstVisibleLine) return false;
    s.firstVisibleLine = to;
    InvalidateRect(hwnd, nullptr, FALSE);
    return true;
}

bool ScrollBy(HWND hwnd, RichEditState& s, LONG lines) { return ScrollTo(hwnd, s, s.firstVisibleLine + lines); }

// The bar, in paragraphs: a paragraph an arrow, a view's rows a page; its length runs to the
// last top and the paragraphs shown from there.
platform::controls::BarGeometry BarOf(HWND hwnd, const RichEditState& s) {
    RECT client{};
    GetClientRect(hwnd, &client);
    platform::controls::BarGeometry g;
    g.bar = RECT{client.right - kRichBarWidth, 0, client.right, client.bottom};
    const LONG last = LastTop(hwnd, s);
    g.shown = static_cast<int>(std::max<LONG>(1, s.LineCount() - last));
    // With ten paragraphs and last top 8, shown is 2 and total 10, so position runs from 0 to 8.
    g.total = static_cast<int>(last) + g.shown;
    // firstVisibleLine is brought back in range only when painting, so after text was deleted it
    // may still lie past the last top.
    g.position = static_cast<int>(std::min(s.firstVisibleLine, last));
    g.page = static_cast<int>(PageLines(hwnd));
    return g;
}

// Both functions keep the window handle and look the state up at each call, since a stored state
// pointer would dangle once the control is destroyed. Without a state the geometry is empty and a
// scroll does nothing.
platform::controls::BarOwner BarOwnerOf(HWND hwnd) {
    return platform::controls::BarOwner{[hwnd] {
                                            const RichEditState* s = StateOf(hwnd);
                                            return s ? BarOf(hwnd, *s) : platform::controls::BarGeometry{};
                                        },
                                        [hwnd](int line) {
                                            if (RichEditState* s = StateOf(hwnd)) ScrollTo(hwnd, *s, line);
                                        }};
}

// The window procedure. Messages that come while the window has no state go to the default
// handling.
LRESULT CALLBACK_RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        States()[hwnd] = std::make_unique<RichEditState>();
        // The title starts empty, like the new state; the creation text is put in at WM_CREATE,
        // where Replace turns its line ends into pairs and applies the limit.
        hwnd->title.clear();
        return TRUE;
    }
    if (message == WM_NCDESTROY) {
        // Ended before the state goes away, as a press in progress works on this control's bar.
        platform::controls::EndBarPress(hwnd);
        States().erase(hwnd);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    RichEditState* s = StateOf(hwnd);
    if (!s) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (cs && cs->lpszName && *cs->lpszName) {
            s->ReplaceWith(cs->lpszName);
            s->SetSelection(0, 0);
            Changed(hwnd, *s);
        }
        return 0;
    }
    case WM_SETTEXT:
        // The fields are set directly because SetSelection would reset the insertion format, which
        // the new text is to take.
        s->selStart = 0;
        s->selEnd = s->Length();
        s->ReplaceWith(lParam ? reinterpret_cast<const char*>(lParam) : "");
        s->SetSelection(0, 0);
        Changed(hwnd, *s);
        return TRUE;
    case WM_GETTEXTLENGTH: return s->Length();
    case WM_GETTEXT: return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CHAR: {
        if (ReadOnly(hwnd) || (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_DISABLED)) return 0;
        const char c = static_cast<char>(wParam);
        // A bare caret first selects what lies before it, then the empty replacement deletes the
        // selection. In "a\r\nb" with the caret at 3, both halves of the line end go. At offset 0
        // nothing is selected and nothing changes.
        if (wParam == 8) {  // backspace
            if (s->selStart == s->selEnd && s->selStart > 0) {
                LONG from = s->selStart - 1;
                if (from > 0 && s->text[static_cast<std::size_t>(from)] == '\n' &&
                    s->text[static_cast<std::size_t>(from - 1)] == '\r')
                    --from;
                s->selStart = from;
            }
            s->ReplaceWith("");
        } else if (c == '\r' || c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 32) {
            // A return is passed on as one character; Replace makes the pair of it.
            s->ReplaceWith(std::string(1, c));
        } else {
            return 0;
        }
        Changed(hwnd, *s);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        // Text taken away from the end, or a wider window, never leaves the view past the end;
        // looked at once a picture rather than at every character typed in.
        s->firstVisibleLine = std::min(s->firstVisibleLine, LastTop(hwnd, *s));
        PaintRichEdit(hwnd, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // A click anywhere, the bar included, gives it the keys that scroll it.
        SetFocus(hwnd);
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (HasBar(hwnd)) platform::controls::PressBar(hwnd, BarOwnerOf(hwnd), POINT{x, y});
        return 0;
    }
    case WM_MOUSEMOVE:
        platform::controls::BarMouseMove(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
        return 0;
    case WM_LBUTTONUP:
        platform::controls::BarRelease(hwnd);
        return 0;
    case WM_TIMER:
        // Timers that do not belong to the bar go on to the default handling.
        if (platform::controls::BarTimer(hwnd, static_cast<UINT_PTR>(wParam))) return 0;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        platform::controls::EndBarPress(hwnd);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_MOUSEWHEEL: {
        // Three paragraphs a notch, as the desktop's default for lines.
        const int notches = static_cast<std::int16_t>(HIWORD(wParam)) / WHEEL_DELTA;
        // With a single paragraph there is nothing to scroll through, so the message is passed on.
        // A longer text keeps the wheel even at its ends.
        if (!ScrollBy(hwnd, *s, -3 * notches) && s->LineCount() <= 1) return DefWindowProcA(hwnd, message, wParam, lParam);
        return 0;
    }
    case WM_KEYDOWN:
        // The text is read, not walked with a caret: the keys move the view.
        switch (wParam) {
        case VK_UP: ScrollBy(hwnd, *s, -1); return 0;
        case VK_DOWN: ScrollBy(hwnd, *s, 1); return 0;
        case VK_PRIOR: ScrollBy(hwnd, *s, -PageLines(hwnd)); return 0;
        case VK_NEXT: ScrollBy(hwnd, *s, PageLines(hwnd)); return 0;
        case VK_HOME: ScrollTo(hwnd, *s, 0); return 0;
        case VK_END: ScrollTo(hwnd, *s, s->LineCount()); return 0;
        default: return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return 0;
    case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s->selStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s->selEnd);
        // Packs both ends into 16 bits each: selection 3 to 7 answers 0x00070003. Offsets over
        // 65535 do not fit there, and the pointers above give them in full.
        return static_cast<LRESULT>((static_cast<DWORD>(s->selEnd) << 16) | (static_cast<DWORD>(s->selStart) & 0xFFFF));
    case EM_SETSEL:
        // The casts keep the sign, so that -1 reaches Clamp as a negative number: (0, -1) selects
        // the whole text.
        s->SetSelection(static_cast<LONG>(static_cast<std::intptr_t>(wParam)), static_cast<LONG>(lParam));
        return 0;
    case EM_EXGETSEL:
        if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) *r = CHARRANGE{s->selStart, s->selEnd};
        return 0;
    case EM_EXSETSEL:
        if (const auto* r = reinterpret_cast<const CHARRANGE*>(lParam)) s->SetSelection(r->cpMin, r->cpMax);
        return s->selEnd;
    case EM_REPLACESEL:
        s->ReplaceWith(lParam ? reinterpret_cast<const char*>(lParam) : "");
        Changed(hwnd, *s);
        return 0;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
        // The two messages carry the limit in different parameters. Zero or less brings the
        // default back.
        const LONG want = static_cast<LONG>(message == EM_LIMITTEXT ? static_cast<LPARAM>(wParam) : lParam);
        s->limit = want <= 0 ? platform::kRichEditDefaultLimit : want;
        return 0;
    }
    case EM_GETLIMITTEXT: return s->limit;
    case EM_SETREADONLY: {
        LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
        style = wParam ? (style | ES_READONLY) : (style & ~static_cast<LONG_PTR>(ES_READONLY));
        SetWindowLongPtrA(hwnd, GWL_STYLE, style);
        return TRUE;
    }
    case EM_SETCHARFORMAT: {
        const LRESULT r = SetCharFormat(*s, wParam, reinterpret_cast<const CHARFORMATA*>(lParam));
        Changed(hwnd, *s);
        return r;
    }
    case EM_GETCHARFORMAT: {
        auto* cf = reinterpret_cast<CHARFORMATA*>(lParam);
        if (!cf) return 0;
        // A range answers for its first character, a bare caret for what would be typed next.
        const std::uint16_t index = wParam == SCF_DEFAULT ? 0
                                    : (s->selStart == s->selEnd ? s->insertion
                                                                : s->formatOf[static_cast<std::size_t>(s->selStart)]);
        FillCharFormat(s->formats[index], *cf);
        return static_cast<LRESULT>(cf->dwMask);
    }
    case EM_SETPARAFORMAT: return SetParaFormat(*s, reinterpret_cast<const PARAFORMAT*>(lParam));
    case EM_GETPARAFORMAT: {
        auto* pf = reinterpret_cast<PARAFORMAT*>(lParam);
        if (!pf) return 0;
        const ParagraphFormat& p = s->paragraphFormats[s->ParagraphAt(s->selStart)];
        pf->dwMask = PFM_TABSTOPS;
        pf->cTabCount = static_cast<std::int16_t>(p.tabs.size());
        // Fits the caller's array because SetParaFormat, which fills the lists, holds them to
        // MAX_TAB_STOPS.
        std::copy(p.tabs.begin(), p.tabs.end(), pf->rgxTabs);
        return static_cast<LRESULT>(pf->dwMask);
    }
    case EM_STREAMIN: return StreamIn(hwnd, *s, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_FINDTEXT: return FindText(*s, reinterpret_cast<const FINDTEXTA*>(lParam));
    case EM_GETTEXTRANGE: {
        auto* range = reinterpret_cast<TEXTRANGEA*>(lParam);
        if (!range || !range->lpstrText) return 0;
        LONG from = range->chrg.cpMin, to = range->chrg.cpMax;
        if (from < 0) from = 0;
        if (to < 0 || to > s->Length()) to = s->Length();
        if (from > to) from = to;
        // The caller's buffer needs room for the range and a closing zero. An end of -1 means the
        // end of the text, and a start behind the end gives an empty string.
        std::memcpy(range->lpstrText, s->text.data() + from, static_cast<std::size_t>(to - from));
        range->lpstrText[to - from] = 0;
        return to - from;
    }
    case EM_GETLINECOUNT: return s->LineCount();
    // Bounded as painting will bound it, so the answer is right even before the next repaint.
    case EM_GETFIRSTVISIBLELINE: return std::min(s->firstVisibleLine, LastTop(hwnd, *s));
    case EM_SCROLLCARET: {
        // The caret's paragraph is brought wholly into view (its top row when it is taller than
        // the box), counting the rows each paragraph wraps to as it is painted.
        RECT client{};
        GetClientRect(hwnd, &client);
        const int lineHeight = std::max(1, platform::detail::SystemLineHeight());
        const int capacity = std::max(1, (client.bottom - client.top - 2 * kRichMargin) / lineHeight);
        const LONG line = s->LineOf(s->selEnd);
        LONG top = line;
        for (int rows = RowsOf(hwnd, *s, line, client.right - client.left); top > 0;) {
            rows += RowsOf(hwnd, *s, top - 1, client.right - client.left);
            if (rows > capacity) break;
            --top;
        }
        if (line < s->firstVisibleLine) s->firstVisibleLine = line;
        else if (top > s->firstVisibleLine) s->firstVisibleLine = top;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace platform {

bool RegisterRichEditClass() {
    WNDCLASSA probe;
    // A class already registered under this name stays, so calling this again does no harm.
    if (GetClassInfoA(nullptr, "RichEdit", &probe)) return true;
    WNDCLASSA wc{};
    // Quick second clicks then arrive as WM_LBUTTONDBLCLK, which the procedure treats like a first
    // one, so fast clicking on the bar loses no step.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &CALLBACK_RichEditProc;
    wc.lpszClassName = "RichEdit";
    return RegisterClassA(&wc) != 0;
}

// Joins neighbouring characters of equal format into runs. A window without a state, like an empty
// text, gives none.
std::vector<RichEditRun> RichEditRuns(HWND control) {
    std::vector<RichEditRun> runs;
    const RichEditState* s = IsWindow(control) ? StateOf(control) : nullptr;
    if (!s) return runs;
    for (std::size_t i = 0; i < s->text.size(); ++i) {
        // The formats are compared, not their indexes: rewriting the default entry can make two
        // entries equal.
        const RichEditFormat& f = s->formats[s->formatOf[i]];
        if (runs.empty() || !(runs.back().format == f))
            runs.push_back(RichEditRun{std::string(), f});
        runs.back().text += s->text[i];
    }
    return runs;
}

// False also for a window that is gone or is no such control.
bool RichEditCheck(HWND control) {
    const RichEditState* s = IsWindow(control) ? StateOf(control) : nullptr;
    return s && s->Check();
}

// The tab stops in twips at an offset; one at or past the end answers for the last character's
// paragraph.
std::vector<LONG> RichEditTabStops(HWND control, LONG position) {
    const RichEditState* s = IsWindow(control) ? StateOf(control) : nullptr;
    if (!s) return {};
    return s->paragraphFormats[s->ParagraphAt(position)].tabs;
}

} // namespace platform
