/*
 * Lets the player pick the next battle on a painted map, and shows how the war ended. CampaignDlg
 * holds the current spot and the spots that may be chosen; a click on one of these moves the spot
 * and enables the finish button, and the choice is read with GetChoice once the dialog has closed
 * with 1. EndOfCampaignDlg fetches its pictures and composes its text in the constructor, so
 * Refresh only draws, and the destructor gives the pictures back.
 */
#include "game/app/dialogs/campaign_dlgs.h"

#include "game/app/dialogs/scenario_tables.h"
#include "ui/bitmap.h"
#include "ui/dialog_controls.h"

#include <cstdio>

namespace {

// Matched to the painted map of the "Campaign Game" library: 0..9 are the battles, 11 and 12
// the ends of the war. Spots 0 and 8 are fought over the same ground.
const Box kSpots[CampaignDlg::kSpotCount] = {
    Box(392, 199, 125, 25), Box(362, 88, 144, 26), Box(89, 208, 237, 26), Box(75, 42, 168, 26),
    Box(160, 267, 159, 25), Box(193, 407, 146, 25), Box(90, 151, 179, 26), Box(201, 336, 168, 25),
    Box(392, 199, 125, 25), Box(73, 236, 250, 25), Box(0, 0, 0, 0), Box(415, 151, 184, 25),
    Box(394, 319, 150, 25),
};

// The left and top edges belong to the box, the right and bottom ones do not: x 392 with width 125
// covers 392 to 516. An empty box therefore contains no point and cannot be clicked.
bool Contains(const Box& b, int x, int y) { return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height; }

constexpr const char* kLibrary = "Campaign Game";

} // namespace

// ---- the campaign map ----

CampaignDlg::CampaignDlg(std::int16_t s, const List<short>& spots)
    : Window(Point(0, 0), Dim(0, 0), "", "CampaignMap"), Dialog(kLibrary, "Dialog", ""), spot(s) {
    // Copied value by value, so the dialog does not need the caller's list afterwards.
    for (const Item<short>* i = spots.Head(); i; i = i->next) reachable.AddTail(i->value);
}

Box CampaignDlg::SpotBox(int s) { return s >= 0 && s < kSpotCount ? kSpots[s] : Box(0, 0, 0, 0); }

bool CampaignDlg::IsReachable(std::int16_t s) const {
    for (const Item<short>* i = reachable.Head(); i; i = i->next)
        if (i->value == s) return true;
    return false;
}

void CampaignDlg::OnInit() {
    Center();
    // The dialog opens on the battle just fought, so unless that spot is itself reachable the
    // player must click a red box before finishing.
    EnableItem(kFinish, IsReachable(spot) ? 1 : 0);
}

void CampaignDlg::Refresh() {
    Dialog::Refresh();
    const Box current = SpotBox(spot);
    // The white frame goes first, so a box that is both current and reachable ends up red. Spots 0
    // and 8 share a box and can meet this way.
    if (current.width > 0 && current.height > 0) FrameRect(current, 255, 255, 255);
    for (const Item<short>* i = reachable.Head(); i; i = i->next) {
        const Box b = SpotBox(i->value);
        if (b.width > 0 && b.height > 0) FrameRect(b, 255, 0, 0);
    }
}

LRESULT CampaignDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (running_ && (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)) {
        // The signed casts keep a coordinate left of or above the client area negative; 65535
        // becomes -1 and misses the boxes.
        const int x = static_cast<std::int16_t>(LOWORD(lParam)), y = static_cast<std::int16_t>(HIWORD(lParam));
        for (const Item<short>* i = reachable.Head(); i; i = i->next) {
            // The first match in list order wins, which decides between spots that share a box.
            if (!Contains(SpotBox(i->value), x, y)) continue;
            spot = i->value;
            Refresh();
            Redraw();
            ::InvalidateRect(handle_, nullptr, TRUE);
            EnableItem(kFinish, 1);
            if (message == WM_LBUTTONDBLCLK) Command(kFinish, 0);
            break;
        }
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void CampaignDlg::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == kFinish) {
        if (running_) Close(1);
        return;
    }
    if (itemId == kHelp) return;
    Dialog::Command(itemId, notification);
}

// ---- the end of the war ----

EndOfCampaignDlg::EndOfCampaignDlg(std::int32_t s, std::uint16_t w)
    : Window(Point(0, 0), Dim(0, 0), "", "CampaignResults"), Dialog(kLibrary, w ? "Victory" : "Defeat", ""),
      side(s), won(w), pictures(kLibrary), font(DialogControl::kFontName, DialogFont::Text::kAsWritten) {
    const char* section = won ? "Victory" : "Defeat";
    const std::int16_t background = pictures.ImageIndexByNames("Background", section);
    const std::int16_t k = pictures.SectionIndex(section);
    // A side other than 0 or 1 has no picture; the lines are still written.
    if (background >= 0 && (side == 0 || side == 1)) {
        // ImageIndexByNames counts through the library and FirstIndex is where the section starts,
        // so their difference is the background's place within the section. The side pictures
        // follow it: background 12, section start 10 and side 1 give frame 4.
        const std::int16_t at = static_cast<std::int16_t>(background - pictures.FirstIndex(k) + 1 + side);
        if (at < pictures.ImageCount(k) && (picture = pictures.GetBitmap(at, k)) != nullptr) {
            pictureSection = k;
            pictureFrame = at;
        }
    }
    const std::int16_t c = pictures.SectionIndex("Canvas");
    if (c >= 0 && pictures.ImageCount(c) > 0 && (canvas = pictures.GetBitmap(0, c)) != nullptr) canvasSection = c;

    // The result is told from the given side's view, so a defeat of side 1 is a victory for side
    // 0: side 1 with won 0 names string 38 as the winner and 39 as the loser.
    const bool unionWon = (side == 0 && won) || (side == 1 && !won);
    const std::string winner = frontend::ResourceString(unionWon ? 38 : 39);
    std::string loser = frontend::ResourceString(unionWon ? 39 : 38);
    if (unionWon) loser += " nation";
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "The %s forces have prevailed. The war is over.", winner.c_str());
    lines.emplace_back(buffer);
    std::snprintf(buffer, sizeof buffer, "The capitol has fallen and the %s is broken.", loser.c_str());
    lines.emplace_back(buffer);
    lines.emplace_back(" - Farewell");
}

EndOfCampaignDlg::~EndOfCampaignDlg() {
    // Uses the frame and section remembered when the picture was fetched, since the lock must be
    // released under the same pair.
    if (picture) pictures.UnlockBitmap(pictureFrame, pictureSection);
    if (canvas) pictures.UnlockBitmap(0, canvasSection);
}

void EndOfCampaignDlg::OnInit() { Center(); }

void EndOfCampaignDlg::Refresh() {
    Dialog::Refresh();
    if (picture) {
        const Point hot = picture->GetHotspot();
        DrawAll(Point(static_cast<std::int16_t>(36 + hot.x), static_cast<std::int16_t>(20 + hot.y)), *picture, 1);
    }
    if (canvas) {
        const Point hot = canvas->GetHotspot();
        DrawAll(Point(static_cast<std::int16_t>(63 + hot.x), static_cast<std::int16_t>(209 + hot.y)), *canvas, 1);
    }
    // The dialog font stands in for the system font of the off-screen context; its pen is the
    // baseline, so each line is put one ascent (the font's height above the baseline) below its
    // top.
    const std::int16_t ascent = font.GetHeight();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With an ascent of 12, the third line has its baseline at 245 + 40 + 12 = 297.
        const Point pen(kTextX, static_cast<std::int16_t>(kFirstLineY + kLineStep * static_cast<int>(i) + ascent));
        font.DrawText(*this, pen, lines[i].c_str(), static_cast<std::int16_t>(lines[i].size()));
    }
}
