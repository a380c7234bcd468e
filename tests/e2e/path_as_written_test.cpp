// A path in a box is shown as written, in the real program headless with an input script: About
// This Battle, with no program there to show the page, tells where the page is in the game's own
// box, and the path's "V&U" shows its '&' with nothing underlined (it showed "VU" with the U
// underlined, as a label's mnemonic). Read from the picture: the underline of a mnemonic is a row
// of the darkest ink, a row below the letters, which no text of the box may have.
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>

namespace e2e {
namespace {

class PathAsWritten : public RealProgram {};

// The darkest ink: the underline's colour (the letters are a dark brown, the box's paper light).
bool Darkest(std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r < 40 && g < 40 && b < 40;
}

// The longest run of the darkest ink along one row of the rectangle.
int LongestDarkRun(const platform::ScreenImage& img, int y, int left, int right) {
    int longest = 0, run = 0;
    for (int x = left; x < right; ++x) {
        run = Darkest(img.At(x, y)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST_F(PathAsWritten, AboutThisBattleWithoutABrowserShowsThePageAsWritten) {
    WriteScript(BattleOpening()
                    .BothSidesThePersons()
                    .Then("pause 1000\nmenu 236\nwait-window \"Web Page\"\npause 500\nscreenshot 1-page.png\nwindows 1-page.txt\n"
                          "click-control 1\nwait-gone \"Web Page\"\nquit\n")
                    .Script());
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 400), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt").find("input script"), std::string::npos) << Read("err.txt");

    const std::vector<ShownWindow> windows = ReadWindows(File("1-page.txt"));
    const ShownWindow* box = Find(windows, "Web Page");
    ASSERT_NE(box, nullptr);
    const ShownWindow* ok = nullptr;
    for (const ShownWindow& w : windows)
        if (w.depth == 1 && w.id == 1 && w.text == "OK") ok = &w;
    ASSERT_NE(ok, nullptr);
    const platform::ScreenImage picture = Screenshot("1-page.png");
    ASSERT_GT(picture.width, 0);
    // The lines of text lie between the caption and the OK button, inside the borders.
    const int top = box->top + 4 + 20, bottom = ok->top - 2, left = box->left + 6, right = box->right - 6;
    ASSERT_LT(top, bottom);
    int inked = 0;
    for (int y = top; y < bottom; ++y) {
        const int run = LongestDarkRun(picture, y, left, right);
        EXPECT_LT(run, 3) << "an underline at row " << y - box->top << " of the box";
        for (int x = left; x < right; ++x) inked += (picture.At(x, y) & 0xFFFFFF) != (picture.At(left, top) & 0xFFFFFF);
    }
    EXPECT_GT(inked, 500) << "no text in the box";
}

} // namespace
} // namespace e2e
