#pragma once
// Inside the dialog manager (platform only): the records of dialogs and of the standard
// controls, and what the controls' window procedures share. Each control family lives in a file
// of its own (dialog_button, dialog_edit, dialog_list, dialog_combo); the dialogs themselves and
// the dialog manager's calls in dialog.cpp.
#include "platform/dialog.h"
#include "platform/dialog_paint.h"
#include "platform/window.h"

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace platform::controls {

// The system font: dialog units are a quarter of its average width and an eighth of its height.
constexpr int kFontWidth = 7;
constexpr int kFontHeight = 13;
constexpr int kListItemHeight = 13;
// A list's sunken frame and its scroll bar.
constexpr int kListFrame = 2;
constexpr int kScrollWidth = 16;

struct DialogState {
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    int idleTurns = 0;
    WORD defaultId = 0; // DM_SETDEFID's button; 0: none set
};

struct ControlState {
    bool pressed = false;
    WPARAM check = BST_UNCHECKED;
    DWORD madeType = 0;            // a button's BS_ type as it was made (kept if it becomes owner-drawn)
    std::vector<std::string> items;
    std::vector<LPARAM> itemData;  // in step with items
    std::vector<char> rowSelected; // in step with items; the rows chosen in a multiple-selection list
    int selection = -1;
    std::size_t limit = 0;         // an edit's most characters; 0 = no limit
    // Edits: the caret and the other end of the selection, as byte positions (both at the end of
    // the text until the edit is first used); the first pixel shown; what Backspace or Return
    // did as a key press, so that the same key arriving as WM_CHAR is not done twice.
    std::size_t caret = 0;
    std::size_t anchor = 0;
    bool caretSet = false;
    int scroll = 0;
    int typed = 0;
    // Lists: the first row shown; multi-line edits: the first line shown.
    int top = 0;
    // Lists with a horizontal bar (WS_HSCROLL): the width the rows may take, in pixels, and the
    // first pixel shown.
    int extent = 0;
    int left = 0;
    // Combo boxes: the height with the list dropped, the list's window while it exists, whether
    // it is dropped, the row highlighted in it. A dropped list's own record names its combo box.
    int dropHeight = 0;
    HWND list = nullptr;
    bool dropped = false;
    int hot = -1;
    HWND owner = nullptr;
};

struct Manager {
    std::map<HWND, DialogState> dialogs;
    std::map<HWND, ControlState> controls;
    std::deque<platform::DialogScript> scripts;
    unsigned abandoned = 0;
    std::vector<std::string> repeatedIds;  // "caption: id", one for each id a dialog held twice
    bool classesRegistered = false;
};

Manager& M();
ControlState& Control(HWND hwnd);
bool Disabled(HWND hwnd);
// Tells the control's parent with WM_COMMAND.
void Notify(HWND control, WORD code);
bool EqualNoCase(const std::string& a, const char* b);

// The focus moved to a control by the dialog's keys: a control that answers DLGC_HASSETSEL
// (a one-line edit) has its whole text selected.
void FocusFromKeys(HWND control);

// The end of every control's procedure: forgets the control's record with its window.
LRESULT CommonEnd(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DropListProc(HWND, UINT, WPARAM, LPARAM);

// The list messages shared by list boxes and combo boxes; `handled` tells whether op was one.
LRESULT ListMessage(HWND hwnd, ControlState& c, UINT op, WPARAM wParam, LPARAM lParam, bool& handled, bool sorted = false);
// A list window's rows: how many show, whether a scroll bar is needed, keeping the first row
// shown in range and a given row in view, and drawing the bar.
int VisibleRows(HWND hwnd);
bool HasScrollBar(HWND hwnd, const ControlState& c);
// Whether a list shows its horizontal bar: it has the style and rows wider than it.
bool HasHorizontalBar(HWND hwnd, const ControlState& c);
void ClampTop(HWND hwnd, ControlState& c);
void ShowRow(HWND hwnd, ControlState& c, int row);

void PaintScrollBar(platform::detail::Canvas& canvas, const ControlState& c, int rows, RECT bar);
// The same for `count` rows of which `rows` show from `top` on.
void PaintScrollBar(platform::detail::Canvas& canvas, int top, int count, int rows, RECT bar);

} // namespace platform::controls
