/*
 * Turns a selection in the objectives list into messages to the map and a painted panel. Command
 * passes the list's selection to Choose, which asks the bus for the holder, rebuilds the highlight
 * list and sends the old and new hexes out. highlight records what the map now shows, so the next
 * choice and RestoreMap know what to take away. holder and current together decide whether
 * PanelLines gives Refresh anything to paint.
 */
#include "game/app/dialogs/objectives_dlg.h"

#include "core/container.h"
#include "core/events.h"
#include "game/app/dialogs/scenario_tables.h"
#include "game/logic/referee/builtin_objectives.h"
#include "platform/msgbox.h"
#include "ui/dialog_controls.h"
#include "ui/font.h"

#include <cstdio>

ObjectivesDlg::ObjectivesDlg(std::int32_t scenarioIndex)
    : Window(Point(0, 0), Dim(0, 0), "", "EnumDialog"), Dialog("Dialog Bitmaps", "Intro", "Background"),
      scenario(scenarioIndex) {}

int ObjectivesDlg::Count() const { return BuiltInObjectiveCount(scenario); }

void ObjectivesDlg::OnInit() {
    // Always the top-left corner, away from the map's centre where the objectives are shown.
    ::SetWindowPos(GetHandle(), nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::SetWindowTextA(GetHandle(), frontend::ResourceString(173).c_str());
    ::ShowWindow(GetDlgItem(GetHandle(), IDCANCEL), SW_HIDE);
    const int n = Count();
    // A battle without objectives ends the dialog at once with result 0.
    if (n == 0) {
        Close(0);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const std::string name = frontend::ResourceString(static_cast<std::uint32_t>(BuiltInObjective(scenario, i).nameId));
        SendDlgItemMessageA(GetHandle(), kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    // This entry comes after the n names, so its index is n: with three objectives it is 3. Choose
    // relies on the list keeping this order.
    const std::string all = frontend::ResourceString(271);
    SendDlgItemMessageA(GetHandle(), kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(all.c_str()));
}

void ObjectivesDlg::SendRegions(int message, const List<short>& hexes) {
    Container<List<short>> payload(hexes);
    // Send hands back a reply that the caller owns; it is not needed here and is freed.
    delete Send(BusMessage(message), &payload);
}

void ObjectivesDlg::Choose(std::int32_t s) {
    // A negative index means no selection. After "All Objectives" current is -1, so choosing that
    // entry again repeats its work.
    if (s < 0 || s == current) return;
    const int n = Count();
    // Copied before highlight is rebuilt, since the old hexes must still be taken off the map
    // below.
    const List<short> kept(highlight);
    // This value stands unless a holder comes back, so an objective with no readable reply is
    // shown the way "All Objectives" is.
    holder = kNoSingleHolder;
    if (s < n) {
        Container<short> index(static_cast<short>(s));
        ContainerBase* reply = SendNamed("GetObjectiveHolder", &index);
        if (const long* h = PayloadValue<long>(reply)) holder = static_cast<std::int32_t>(*h);
        else if (const std::int32_t* h32 = PayloadValue<std::int32_t>(reply)) holder = *h32;
        delete reply;
    }
    if (holder == kNoSingleHolder) {
        delete SendNamedEvent("ZoomOutForRout");
        highlight.Clear();
        current = -1;
        for (int i = 0; i < n; ++i)
            for (const Item<short>* h = BuiltInObjective(scenario, i).hexes.Head(); h; h = h->next) highlight.AddTail(h->value);
    } else {
        const Objective& o = BuiltInObjective(scenario, s);
        points = o.points;
        highlight.Clear();
        for (const Item<short>* h = o.hexes.Head(); h; h = h->next) highlight.AddTail(h->value);
        current = static_cast<std::int16_t>(s);
        delete SendNamedEvent("ZoomInAfterRout");
        if (const Item<short>* first = highlight.Head()) {
            Container<short> centre(first->value);
            delete SendNamed("Center On Region", &centre);
        }
    }
    // Old hexes go dark before new ones light up. With {5, 6} kept and {6, 7} chosen, 6 stays lit;
    // the other order would darken it.
    SendRegions(DEHIGHLIGHT_REGION, kept);
    SendRegions(HIGHLIGHT_REGION, highlight);
    Refresh();
    Redraw();
    ::InvalidateRect(handle_, nullptr, TRUE);
}

void ObjectivesDlg::Command(std::int16_t itemId, std::int16_t notification) {
    if (itemId == kList && notification == LBN_SELCHANGE && running_) Choose(GetListSelection(kList));
    // Escape still reaches the hidden Cancel; the map must not keep the highlight and the zoom.
    if (itemId == IDCANCEL && running_) RestoreMap();
    Dialog::Command(itemId, notification);
}

void ObjectivesDlg::RestoreMap() {
    Container<List<short>> hexes(highlight);
    delete PostAndWait(BusMessage(DEHIGHLIGHT_REGION), &hexes);
    delete PostNamedEventAndWait("ZoomInAfterRout");
}

void ObjectivesDlg::OnOK() {
    RestoreMap();
    Dialog::OnOK();
}

std::vector<std::string> ObjectivesDlg::PanelLines() const {
    // Both tests are needed: before the first choice holder is -1, not 2, and only current shows
    // that nothing is selected.
    if (holder == kNoSingleHolder || current == -1) return {};
    char number[16];
    std::snprintf(number, sizeof number, "%i", static_cast<int>(points));
    const std::uint32_t holderId = holder == 0 ? 38 : holder == 1 ? 39 : 272;
    // The empty string keeps a blank row: Refresh draws nothing for it, but it still takes up an
    // index.
    return {frontend::ResourceString(268), number, "", frontend::ResourceString(269), frontend::ResourceString(holderId)};
}

void ObjectivesDlg::Refresh() {
    Dialog::Refresh();
    const std::vector<std::string> lines = PanelLines();
    if (lines.empty()) return;
    // The dialog font stands in for the system font, which writes a line from its top; this pen
    // is on the baseline, so each line is put one ascent (the font's height above the baseline)
    // below its top. The scenario's texts are shown as written.
    DialogFont font(DialogControl::kFontName, DialogFont::Text::kAsWritten);
    const std::int16_t h = font.GetTextRect("A").height;
    const std::int16_t ascent = font.GetHeight();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const Point pen(kPanelX, static_cast<std::int16_t>(kPanelY + h * static_cast<int>(i) + ascent));
        font.DrawText(*this, pen, lines[i].c_str(), static_cast<std::int16_t>(lines[i].size()));
    }
}
