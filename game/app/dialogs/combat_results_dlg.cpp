/*
 * Shows a phase's combats as a list, and one of them in detail on demand. OverallCombatResultsDlg
 * fills its list box in OnInit, keeps the map's highlighted hexes in step with the selection by
 * posting events that carry `highlight`, and runs CombatResultsDlg over a copy of the chosen
 * result. Its Close first posts the event that ends an open detail dialog, then removes the
 * highlight and, for a nonzero result, reports that the player is done. The shared `standing`
 * count rises in OnInit and falls once, in Close or the destructor.
 */
#include "game/app/dialogs/combat_results_dlg.h"

#include "core/events.h"
#include "game/app/dialogs/dialog_support.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "ui/windows/mdi_windows.h"
#include "ui/windows/win_app.h"

#include <cstdio>

namespace {
std::string Number(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

template <class T>
const T* At(const List<T>& list, std::size_t index) {
    std::size_t k = 0;
    for (const Item<T>* i = list.Head(); i; i = i->next, ++k)
        if (k == index) return &i->value;
    return nullptr;
}

// A list shorter than the names reads as 0 beyond its end, so a missing entry means no hits and no
// mark.
std::int16_t ValueAt(const SingleCombatResult& r, int list, std::size_t index) {
    const short* v = At(r.numbers[list], index);
    return v ? *v : 0;
}

RECT WindowBox(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return r;
}
} // namespace

// ---- one combat ----

CombatResultsDlg::CombatResultsDlg(const SingleCombatResult* r)
    : Window(Point(0, 0), Dim(0, 0), "", "CombatResultsDlg"), Dialog("Dialog Bitmaps", "Combat Results", "Background"),
      result(r) {}

void CombatResultsDlg::HookUp() {
    RegisterNamedHandler("OCRDlgClosing", OnOCRDlgClosing);
    Dialog::HookUp();
}

ContainerBase* CombatResultsDlg::OnOCRDlgClosing(Component* c, BusMessage, ContainerBase*) {
    // Ends the detail dialog when the list closes under it; one that is not running is left alone.
    if (auto* self = dynamic_cast<CombatResultsDlg*>(c); self && self->IsRunning()) self->Close(1);
    return nullptr;
}

void CombatResultsDlg::OnInit() {
    // The lower left corner meets the map area's (the frame's MDI client), else the main window's.
    HWND area = nullptr;
    if (Application* app = GetApplication())
        if (auto* frame = dynamic_cast<WindowsMainWindow*>(app->GetMainDisplay())) area = frame->GetClient();
    if (!area || !IsWindow(area)) area = MainWindowHandle;
    if (!area || !IsWindow(area)) return;
    const RECT mine = WindowBox(GetHandle()), target = WindowBox(area);
    const int h = mine.bottom - mine.top;
    // Only the top is computed, as the bottom edges must meet: an area ending at 700 and a dialog
    // 300 high give a top of 400.
    MoveWindow(GetHandle(), target.left, target.bottom - h, mine.right - mine.left, h, FALSE);
}

void CombatResultsDlg::CutLabel(std::string& label, std::string& second,
                                const std::function<int(const std::string&)>& width) {
    second.clear();
    // Words move from the end of the label to the front of the second line, which keeps their
    // order: if only "A B" of "A B C" fits, the lines are "A B" and " C". A blank at position 0 is
    // no place to cut, since the label would be left empty.
    while (width(label) > kLabelWidth) {
        const std::size_t blank = label.rfind(' ');
        if (blank == std::string::npos || blank == 0) break;
        second = label.substr(blank) + second;
        label.erase(blank);
    }
    while (label.size() > 1 && width(label) > kLabelWidth) label.pop_back();
}

std::vector<CombatResultsDlg::Row> CombatResultsDlg::LayoutSide(const SingleCombatResult& r, int side,
                                                                std::int16_t lineHeight,
                                                                const std::function<int(const std::string&)>& width) {
    std::vector<Row> rows;
    const List<std::string>& names = side == 0 ? r.firstNames : r.secondNames;
    std::int16_t y = 100;
    std::size_t k = 0;
    // The lists run in parallel: entry k of each belongs to name k, and adding the side picks the
    // attackers' or defenders' list, so kTotalHits + 1 is list 5, the defenders' total hits.
    for (const Item<std::string>* i = names.Head(); i; i = i->next, ++k) {
        Row row;
        row.label = i->value;
        if (ValueAt(r, kFirstMark + side, k)) row.label = "* " + row.label;
        // Goes in front of the first mark, so a unit with both reads "** * name". Marks are added
        // before the cut so that their width counts.
        if (ValueAt(r, kSecondMark + side, k)) row.label = "** " + row.label;
        CutLabel(row.label, row.secondLine, width);
        row.y = y;
        row.currentHits = ValueAt(r, kCurrentHits + side, k);
        row.totalHits = ValueAt(r, kTotalHits + side, k);
        const std::int16_t rout = ValueAt(r, kToRout + side, k);
        row.toRout = rout < 0 ? static_cast<std::int16_t>(0) : rout;
        // A wrapped label takes two lines: with a line height of 14, a wrapped first row at 100
        // puts the next at 128.
        y = static_cast<std::int16_t>(y + (row.secondLine.empty() ? lineHeight : 2 * lineHeight));
        rows.push_back(row);
    }
    return rows;
}

void CombatResultsDlg::Refresh() {
    Dialog::Refresh();
    if (!result) return;
    ingame::PlainText text;
    const std::int16_t h = text.LineHeight();
    // Measures with the object that also draws, so labels are cut to the width they will really
    // have.
    auto width = [&text](const std::string& s) { return static_cast<int>(text.Width(s)); };
    struct Columns {
        std::int16_t label, second, current, total, rout;
    };
    const Columns columns[2] = {{33, 43, 170, 210, 243}, {305, 315, 430, 470, 505}};
    for (int side = 0; side < 2; ++side) {
        const Columns& c = columns[side];
        for (const Row& row : LayoutSide(*result, side, h, width)) {
            text.Draw(*this, Point(c.label, row.y), row.label);
            if (!row.secondLine.empty())
                text.Draw(*this, Point(c.second, static_cast<std::int16_t>(row.y + h)), row.secondLine);
            text.Draw(*this, Point(c.current, row.y), Number(row.currentHits));
            text.Draw(*this, Point(c.total, row.y), Number(row.totalHits));
            text.Draw(*this, Point(c.rout, row.y), Number(row.toRout));
        }
    }
}

// ---- the phase's list ----

int OverallCombatResultsDlg::standing = 0;

// The list is kept by pointer, not copied, and is read again on each selection, so it must outlive
// the dialog's use of it. A null list gives an empty box.
OverallCombatResultsDlg::OverallCombatResultsDlg(List<SingleCombatResult>* r)
    : Window(Point(0, 0), Dim(0, 0), "", "OverallCombatResultsDlg"),
      Dialog("Dialog Bitmaps", "Overall Combat Results", "Background"), results(r) {}

OverallCombatResultsDlg::~OverallCombatResultsDlg() {
    // Covers a dialog destroyed without a close; the flag stops a second decrement after Close has
    // made its own.
    if (counted) --standing;
    counted = false;
}

void OverallCombatResultsDlg::HookUp() { RegisterNamedHandler("CloseGame", OnCloseGame); }

ContainerBase* OverallCombatResultsDlg::OnCloseGame(Component* c, BusMessage, ContainerBase*) {
    if (auto* self = dynamic_cast<OverallCombatResultsDlg*>(c); self && self->IsRunning()) self->Close(0);
    return nullptr;
}

const SingleCombatResult* OverallCombatResultsDlg::ResultAt(std::int32_t index) const {
    if (!results || index < 0) return nullptr;
    return At(*results, static_cast<std::size_t>(index));
}

// Appends without clearing, attackers' hexes before defenders'; a caller changing the selection
// must empty `highlight` first.
void OverallCombatResultsDlg::AppendHexes(const SingleCombatResult& r) {
    for (int side = 0; side < 2; ++side)
        for (const Item<short>* i = r.numbers[CombatResultsDlg::kHexes + side].Head(); i; i = i->next)
            highlight.AddTail(i->value);
}

void OverallCombatResultsDlg::OnInit() {
    if (!counted) ++standing;
    counted = true;
    const RECT mine = WindowBox(GetHandle());
    const int w = mine.right - mine.left, h = mine.bottom - mine.top;
    const ingame::Placement at = ingame::PlaceWindow("OverallCombatResults", 0, ingame::ScreenSize().height - h);
    MoveWindow(GetHandle(), static_cast<int>(at.x), static_cast<int>(at.y), w, h, FALSE);
    platform::BringIntoFrameView(GetHandle());
    // Set only after the dialog has placed itself, so that its own opening move is not stored as a
    // new position.
    tracking = true;

    const std::int32_t count = results ? results->Count() : 0;
    // Command uses the selected row as the index of the result, so rows must stay in list order:
    // "Battle #1" is row 0 and result 0.
    for (std::int32_t i = 1; i <= count; ++i)
        SendDlgItemMessageA(GetHandle(), 10, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Battle #" + Number(i)).c_str()));
    const SingleCombatResult* first = ResultAt(0);
    if (!first) return;
    AppendHexes(*first);
    Container<List<short>> hexes(highlight);
    Post(HIGHLIGHT_REGION, &hexes);
    // The opening view centres on the last hex, a defender's if the defenders have any, while a
    // later selection centres on the first.
    if (const Item<short>* last = highlight.Tail()) {
        Container<short> centre(last->value);
        delete PostNamedAndWait("Center On Region", &centre);
    }
}

LRESULT OverallCombatResultsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_WINDOWPOSCHANGED && tracking && GetHandle()) {
        const RECT r = WindowBox(GetHandle());
        ingame::StorePlacement("OverallCombatResults", r.left, r.top);
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

void OverallCombatResultsDlg::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == 10 && notification == LBN_SELCHANGE) {
        // The old hexes must be posted before the list is cleared, because the payload tells which
        // ones to unmark.
        Container<List<short>> old(highlight);
        Post(DEHIGHLIGHT_REGION, &old);
        highlight.Clear();
        if (const SingleCombatResult* r = ResultAt(GetListSelection(10))) {
            AppendHexes(*r);
            Container<List<short>> hexes(highlight);
            Post(HIGHLIGHT_REGION, &hexes);
            if (const Item<short>* first = highlight.Head()) {
                Container<short> centre(first->value);
                delete PostNamedAndWait("Center On Region", &centre);
            }
        }
    } else if (itemId == 10 && notification == LBN_DBLCLK) {
        if (const SingleCombatResult* r = ResultAt(GetListSelection(10))) {
            // The detail dialog keeps only a pointer, so this copy gives it data that does not
            // depend on `results` while it is open.
            const SingleCombatResult copy = *r;
            CombatResultsDlg details(&copy);
            // Without the bus the detail dialog could not hear "OCRDlgClosing" and would stay open
            // when the list closes.
            if (GetBus()) details.AttachToBus(GetBus());
            details.Execute("ShowCombatResults", kModal);
        }
    }
    // Escape closes as Close does: with 0 the game would never hear that the player is done.
    if (itemId == 2) itemId = 1;
    Dialog::Command(itemId, notification);
}

void OverallCombatResultsDlg::Close(std::int16_t result) {
    // A second close (the game closed while the Close button's own close was waiting) is ignored.
    if (!IsRunning()) return;
    // From here on, moves of the window are no longer stored.
    tracking = false;
    // Waits, so that the detail dialog has been told to close before this one goes on closing.
    delete PostNamedEventAndWait("OCRDlgClosing");
    Container<List<short>> hexes(highlight);
    delete PostAndWait(DEHIGHLIGHT_REGION, &hexes);
    // A result of 0 means the game itself has closed, so nobody is told to go on.
    if (result != 0) PostNamedEvent("DoneViewingCombatResults");
    Dialog::Close(result);
    if (counted) --standing;
    counted = false;
}
