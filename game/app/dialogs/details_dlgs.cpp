/*
 * Shows two end-of-battle dialogs: an army's losses as a totals block above a unit and leader
 * table, and a rich text file in a scrolling pane. For the army dialog the constructor copies one
 * side's figures, OnInit places the window and fills the table from the unit and leader lists, and
 * Refresh paints title and totals straight onto the dialog. Table text always goes in at the
 * control's caret, so the calls that build a line must run in column order. Both dialogs create
 * their control through the same helper and stop setting up if that fails.
 */
#include "game/app/dialogs/details_dlgs.h"

#include "game/app/dialogs/info_dialog_host.h"
#include "game/app/dialogs/rich_text_file.h"
#include "game/units/combat.h"
#include "game/units/leader.h"
#include "platform/richedit.h"
#include "platform/strings.h"
#include "ui/font.h"
#include "ui/windows/win_app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

constexpr DWORD kListStyle = WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;
// Eight points: the character format's height is in twips.
constexpr LONG kLineHeight = 8 * 20;
// In twips, 1440 to the inch, so the first stop is just under two inches in and the others follow
// 405 twips apart. A full line uses all four: name, rating, hits, X, points.
constexpr LONG kTabStops[4] = {2835, 3240, 3645, 4050};

// The loaded string serves as the printf pattern, so it must hold exactly one int conversion, and
// a literal percent sign in it must be doubled.
std::string Formatted(UINT id, int value) {
    char pattern[256] = {};
    LoadString(InstanceHandle, id, pattern, 255);
    char out[320] = {};
    std::snprintf(out, sizeof out, pattern, value);
    return out;
}

// The window class has to be registered before CreateWindowExA can find it. The control comes up
// hidden and editable: the caller shows it and makes it read-only, and must check for null.
HWND MakeRichEdit(HWND parent, int x, int y, int w, int h, int id) {
    platform::RegisterRichEditClass();
    return CreateWindowExA(WS_EX_STATICEDGE, "RichEdit", "", kListStyle, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), InstanceHandle, nullptr);
}

std::string HelpPath() { return InfoHost().GetDirectory(1) + "\\morlan.hlp"; }

} // namespace

// --- army details ---

ArmyDetailsDlg::ArmyDetailsDlg(int detailsSide, const EndOfGameResults& results, List<Combat*>& units_,
                               List<Leader*>& leaders_)
    : Window(Point(0, 0), Dim(100, 100), "", "ArmyDetailsDlg"), Dialog("Dialog Bitmaps", "Army Details", "Background"),
      units(&units_), leaders(&leaders_) {
    // Side 1 is the home army at index 0; every other value picks the visiting army at index 1.
    const int side = detailsSide == 1 ? 0 : 1;
    title = (side == 0 ? results.homeName : results.visitingName) + " Army";
    totalUnitPoints = results.totalPoints[side];
    routingPoints = results.routedPoints[side];
    eliminatedPoints = results.lostPoints[side];
}

// The percentage is cut to a whole number: 1 of 3 points gives 33. Eliminated points above the
// total are capped for it, so 250 of 200 gives 100 while the eliminated line still reads 250.
std::vector<std::string> ArmyDetailsDlg::TotalLines() const {
    const int routing = std::max(0, routingPoints);
    const int eliminated = std::max(0, eliminatedPoints);
    // A negative eliminated count is shown as 0 and counts as 0 in the percentage too.
    const int percent =
        totalUnitPoints > 0 ? static_cast<int>(std::min(eliminated, totalUnitPoints) * 100.0 / totalUnitPoints) : 0;
    // Refresh draws these from top to bottom by index, so the order here is the order on screen;
    // the string ids do not follow it.
    return {Formatted(123, totalUnitPoints), Formatted(125, routing), Formatted(126, eliminated), Formatted(124, percent)};
}

void ArmyDetailsDlg::OnInit() {
    RECT main{}, own{};
    // Without a main window the screen stands in, so that the dialog is not put off it.
    if (HWND mainWindow = InfoHost().GetMainWindow())
        ::GetWindowRect(mainWindow, &main);
    else
        main = RECT{0, 0, platform::GetScreenSize().cx, platform::GetScreenSize().cy};
    ::GetWindowRect(handle_, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    // Centred on the main window where it stands: with its size alone the dialog would be centred
    // on a window at the screen's corner, off centre by as far as a restored frame stands from it.
    MoveWindow(handle_, main.left + (main.right - main.left) / 2 - w / 2, main.top + (main.bottom - main.top) / 2 - h / 2,
               w, h, FALSE);
    listWindow = MakeRichEdit(handle_, 22, 275, 306, 140, kListId);
    if (!listWindow) return;
    FillUnitList();
    ShowWindow(listWindow, SW_SHOW);
    // The background painted again covers the column headings: they are drawn on it anew.
    Refresh();
    Redraw();
}

void ArmyDetailsDlg::AppendChar(char c) { AppendText(std::string(1, c)); }

// Replacing an empty selection inserts at the caret and leaves the caret behind the new text, so
// successive calls append. Moving the selection while the list is being filled would put text in
// the wrong place.
void ArmyDetailsDlg::AppendText(const std::string& text) {
    SendMessageA(listWindow, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// With nothing selected, a character format applies to what is inserted next, so it is set before
// the name. A name running past the first tab stop would push its tab on to the next one and shift
// the columns.
void ArmyDetailsDlg::StartLine(const std::string& name) {
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD;
    cf.dwEffects = CFE_BOLD;
    cf.yHeight = kLineHeight;
    std::strcpy(cf.szFaceName, "MS Sans Serif");
    SendMessageA(listWindow, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    AppendText(name.size() > kNameLength ? name.substr(0, kNameLength) : name);
    AppendChar('\t');
    // The mask is narrowed to bold, so face and size carry over to the rest of the line.
    cf.dwMask = CFM_BOLD;
    cf.dwEffects = 0;
    SendMessageA(listWindow, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

// Points appear only for an eliminated entry, under the third and fourth stops. A unit rated 6
// with 2 hits, worth 5, ends as "6, tab, 2, tab, X, tab, 5"; a surviving one stops after the 2.
void ArmyDetailsDlg::EndLine(int points, bool eliminated) {
    if (eliminated) {
        AppendChar('\t');
        AppendChar('X');
        AppendChar('\t');
        AppendText(std::to_string(points));
    }
    AppendChar('\n');
}

void ArmyDetailsDlg::AddUnitLine(const std::string& name, int moraleRating, int hits, int points, bool eliminated) {
    StartLine(name);
    AppendText(std::to_string(moraleRating));
    AppendChar('\t');
    AppendText(std::to_string(hits));
    EndLine(points, eliminated);
}

// Dashes fill the rating and hits columns, so that X and points line up with those of the units.
void ArmyDetailsDlg::AddLeaderLine(const std::string& name, int points, bool eliminated) {
    StartLine(name);
    AppendChar('-');
    AppendChar('\t');
    AppendChar('-');
    EndLine(points, eliminated);
}

void ArmyDetailsDlg::FillUnitList() {
    for (Item<Combat*>* i = units->Head(); i; i = i->next) {
        Combat* unit = i->value;
        // Units still to arrive are left out; removed ones stay in the list and get the X.
        if (!unit || unit->IsAwaitingArrival()) continue;
        AddUnitLine(unit->GetName(), unit->GetTQ(), unit->GetCohesionHits(), unit->StrengthValue(), unit->IsRemoved() != 0);
    }
    // The set of shown leaders starts empty for each list entry, so a leader reachable from two
    // entries gets a line under both.
    for (Item<Leader*>* i = leaders->Head(); i; i = i->next) {
        // A chain that comes back to a leader it has shown runs in a circle: it ends there.
        std::set<const Leader*> shown;
        for (Leader* l = i->value; l && shown.insert(l).second; l = l->GetSubLeader())
            AddLeaderLine(l->GetName(), l->StrengthValue(), l->IsRemoved() != 0);
    }
    // Tab stops belong to paragraphs, so they are set once all lines exist and are selected.
    // Selecting 0 to 0 afterwards clears the highlight and puts the caret back at the top.
    SendMessageA(listWindow, EM_SETSEL, 0, -1);
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = 4;
    std::copy(std::begin(kTabStops), std::end(kTabStops), pf.rgxTabs);
    SendMessageA(listWindow, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    SendMessageA(listWindow, EM_SETSEL, 0, 0);
    SendMessageA(listWindow, EM_SETREADONLY, 1, 0);
}

// The base class draws first, since its background would cover the title and totals.
void ArmyDetailsDlg::Refresh() {
    Dialog::Refresh();
    // The dialog font stands in for the bold system font, which writes a line from its top; this
    // pen is on the baseline, so each line is put one ascent (the font's height above the
    // baseline) below its row.
    DialogFont font("MS Sans Serif 2", DialogFont::Text::kAsWritten);
    const int ascent = font.GetHeight();
    font.DrawText(*this,
                  Point(static_cast<std::int16_t>(kTitleCentreX - font.GetTextWidth(title.c_str()) / 2),
                        static_cast<std::int16_t>(kTitleY + ascent)),
                  title.c_str(), 3);
    const std::vector<std::string> lines = TotalLines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        font.DrawText(*this, Point(kTotalsX, static_cast<std::int16_t>(kFirstTotalY + kTotalStep * static_cast<int>(i) + ascent)),
                      lines[i].c_str(), 3);
}

// A parent gets WM_DESTROY before its children are destroyed, so the list can still be hidden
// here. The handle is cleared before the base class runs.
LRESULT ArmyDetailsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        if (listWindow && IsWindow(listWindow)) ShowWindow(listWindow, SW_HIDE);
        listWindow = nullptr;
        Dialog::WindowProc(message, wParam, lParam);
        return 0;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

// Item 9 only records the help path and does not reach the base class.
void ArmyDetailsDlg::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == 9) {
        helpPath = HelpPath();
        return;
    }
    Dialog::Command(itemId, notification);
}

// --- battle details ---

BattleDetailsDlg::BattleDetailsDlg(const std::string& filePath_, const std::string& caption_)
    : Window(Point(0, 0), Dim(100, 100), "", "BattleDetailsDlg"), Dialog("Dialog Bitmaps", "Intro", "Background"),
      filePath(filePath_), caption(caption_) {}

void BattleDetailsDlg::OnInit() {
    SetWindowTextA(handle_, caption.c_str());
    if (HWND client = InfoHost().GetMDIClient()) {
        RECT area{}, own{};
        ::GetWindowRect(client, &area);
        ::GetWindowRect(handle_, &own);
        // Both rectangles are in screen coordinates; the dialog goes to the client area's bottom
        // right corner. With a right edge of 1000 and a width of 580, its left is 420.
        const int w = own.right - own.left, h = own.bottom - own.top;
        MoveWindow(handle_, area.right - w, area.bottom - h, w, h, FALSE);
    }
    richEdit = MakeRichEdit(handle_, 10, 10, 550, 315, kTextId);
    if (!richEdit) return;
    ShowWindow(richEdit, SW_SHOW);
    // When the file cannot be streamed in, the pane shows the not-found text instead and the
    // dialog stays open.
    if (!StreamRichTextFile(richEdit, filePath)) SetWindowTextA(richEdit, kFileNotFound);
    SendMessageA(richEdit, EM_SETREADONLY, 1, 0);
}

void BattleDetailsDlg::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == 9) {
        helpPath = HelpPath();
        return;
    }
    Dialog::Command(itemId, notification);
}
