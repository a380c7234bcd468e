// Text shown as written: a path or a name ("V&U", "Smith & Sons") drawn whole, every '&' a glyph
// and nothing underlined, by the dialog font set so and by a dialog's static text whose template
// style asks for it (0x80); the other texts keep '&' as the mnemonic mark. Such a static never
// lends its letter to the field after it.
#include "platform/dialog.h"
#include "platform/input.h"
#include "tests/ui/dialog_art.h"
#include "ui/font.h"
#include "ui/text_tile.h"
#include "ui/windows/dialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace uitest;
using datagen::GlyphWidth;

// The same static text twice, as written (101) and as a label (102), and a label as written
// before a field, with a field and OK after it.
const char* const kTemplates = R"(
DIALOG Written 0 0 120 80 0x90C80080
  CLASS "QuorrenDialog"
  CAPTION "Written"
  CONTROL "" 101 0x82 0x50000080 4 4 60 10
  CONTROL "" 102 0x82 0x50000000 4 20 60 10
  CONTROL "&Name:" 103 0x82 0x50000080 4 36 40 8
  CONTROL "" 10 Edit 0x50810080 50 36 40 12
  CONTROL "OK" 1 Button 0x50010001 4 60 30 12
END
)";

constexpr std::uint8_t kPaper = 128;

int WidthOf(const std::string& text, bool asWritten) {
    int w = 0;
    for (unsigned char c : text) w += c == '&' && !asWritten ? 0 : c <= ' ' ? 3 : GlyphWidth(c);
    return w;
}

// The first and one past the last column of row y holding the ink, from x on; -1, -1 when none.
std::pair<int, int> InkExtent(const Bitmap& b, int y, int from, int to) {
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
        if (PixelAt(b, x, y) == kInk) {
            if (first < 0) first = x;
            last = x + 1;
        }
    return {first, last};
}

class Dlg : public Dialog {
public:
    Dlg() : Window(Point(0, 0), Dim(0, 0), "", "Written"), Dialog("Backdrop", "Stone", "") {}
};

class AsWritten : public WinAppTest {
protected:
    void SetUp() override {
        WinAppTest::SetUp();
        InstallDialogArt(data);
        std::string error;
        ASSERT_TRUE(platform::AddDialogResources(kTemplates, &error)) << error;
        MakeApp();
    }
    void TearDown() override {
        platform::ResetDialogResources();
        WinAppTest::TearDown();
    }
};

TEST_F(AsWritten, TheDialogFontDrawsEveryAmpersandOfATextSetAsWritten) {
    struct Case {
        const char* text;
    } cases[] = {{"V&U"}, {"&Exit"}, {"A&&B"}, {"Path&"}};
    const std::uint8_t underline = Nearest(10, 10, 10);
    ASSERT_NE(underline, kPaper);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DialogFont font("MS Sans Serif 2", DialogFont::Text::kAsWritten);
        EXPECT_EQ(font.GetTextRect(c.text).width, WidthOf(c.text, true));
        Bitmap canvas(Dim(80, 40), 1);
        canvas.Fill(kPaper);
        const Point pen(2, 12);
        font.DrawText(canvas, pen, c.text, 3);
        // One glyph after another on the base line, the '&'s among them; no underline.
        const int w = WidthOf(c.text, true);
        EXPECT_EQ(RowOf(canvas, pen.y - 1, kInk, 0, 2 + w + 2), ".." + std::string(static_cast<std::size_t>(w), '#') + "..");
        EXPECT_EQ(RowOf(canvas, pen.y + 2, underline), std::string(80, '.'));
        // Set back to mnemonics, the same font measures the mark as nothing again.
        font.SetText(DialogFont::Text::kMnemonics);
        EXPECT_EQ(font.GetTextRect(c.text).width, WidthOf(c.text, false));
    }
}

TEST_F(AsWritten, AStaticWhoseStyleAsksForItShowsItsTextAsWritten) {
    Dlg dlg;
    ASSERT_EQ(dlg.Execute("Written", Dialog::kModeless), 0);
    const std::string path = "V&U/V&U B.htm";
    dlg.SetItemText(101, path.c_str());
    dlg.SetItemText(102, path.c_str());
    const std::uint8_t underline = Nearest(10, 10, 10);
    struct Case {
        int id;
        bool asWritten;
    } cases[] = {{101, true}, {102, false}, {103, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const TextTile* tile = nullptr;
        for (const Item<TextTile*>* i = dlg.GetTextTiles().Head(); i; i = i->next)
            if (i->value->GetId() == c.id) tile = i->value;
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->IsAsWritten(), c.asWritten);
        const std::string text = tile->GetText();
        const Point at = tile->GetPlace();
        const int baseLine = at.y + datagen::kGlyphAscent;
        // The text's glyphs side by side from the tile's left edge: the '&'s drawn or left out.
        const std::pair<int, int> ink = InkExtent(dlg, baseLine - 1, at.x, at.x + tile->GetWidth());
        EXPECT_EQ(ink.first, at.x);
        EXPECT_EQ(ink.second - ink.first, WidthOf(text, c.asWritten));
        // Underlined only as a label.
        EXPECT_EQ(RowOf(dlg, baseLine + 2, underline, at.x, at.x + tile->GetWidth()).find('#') != std::string::npos,
                  !c.asWritten);
    }
    dlg.Close(0);
}

TEST_F(AsWritten, AStaticShownAsWrittenLendsNoLetterToTheFieldAfterIt) {
    Dlg dlg;
    ASSERT_EQ(dlg.Execute("Written", Dialog::kModeless), 0);
    HWND h = dlg.GetHandle();
    SetFocus(GetDlgItem(h, 1));
    platform::InjectKey(VK_MENU, true);
    platform::PressKey('N');
    platform::InjectKey(VK_MENU, false);
    Drain();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 1) << "Alt+N reached the field after \"&Name:\"";
    dlg.Close(0);
}

} // namespace
