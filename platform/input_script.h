#pragma once
// Scripted input for the headless backend: a text file of steps that a test writes and the real
// program follows (`varnhold --script FILE`, or VARNHOLD_SCRIPT=FILE). While a script runs, the
// headless backend counts as a live input source, so that dialogs wait for it instead of giving
// up; once it has ended (or failed) the backend is idle again: dialogs and message boxes with
// nothing to do give up, and the program, told through SetInputScriptEndHandler, ends.
//
// One step a line; '#' starts a comment line; texts are quoted ("..." with \" and \\ inside);
// points are screen pixels unless said otherwise; every wait has a time-out in milliseconds
// (default 60000) after which the script fails with a message naming the step.
//   wait-window "Caption" [ms]       a visible top-level window with that caption
//   wait-gone "Caption" [ms]         no visible top-level window with that caption
//   wait-no-window "Caption" [ms]    no visible window with that caption, top-level or inside
//                                    one (a map window in the frame)
//   wait-control ID "Text" [ms]      a visible window holds a control of that id and text
//   wait-text ID "Text" [ms]         a visible window holds a control of that id whose text holds
//                                    Text (a chat pane that shows a line)
//   wait-enabled ID [ms]             the front window holding control ID has it enabled
//   wait-menu-enabled ID [ms]        the front menu bar that holds item ID has it enabled
//   pause ms                         lets real time pass (nothing is injected meanwhile)
//   move X Y                         the mouse moves there
//   click X Y | rclick X Y | dclick X Y    left, right or double left click at a screen point
//   press X Y | release X Y          the left button pressed (held until released) or released
//                                    there, the mouse first moved there: with `move` and `pause`
//                                    between them, a drag or a held press
//   press-control ID X Y             the same at pixels into the front visible control ID's
//   move-control ID X Y              rectangle (negative: back from its right or bottom edge)
//   release-control ID X Y
//   wheel X Y N                      the wheel turned N notches (negative: toward the user, down
//                                    the text) with the pointer at a screen point
//   wheel-control ID N               the same over the front visible control ID
//   click-client "Caption" X Y       left click at client pixels of the window of that caption
//   dclick-client "Caption" X Y      the same, double
//   click-control ID                 left click at the centre of the front visible control ID
//   click-list ID "Text"             left click on the row of that text in list box ID, or in the
//                                    dropped list of combo box ID
//   click-menu "Caption" "Item"      left click on an item of an open pop-up menu or of the menu
//                                    bar of the window of that caption ("&Game" or "Game")
//   click-caption "Caption" BUTTON   left click on a caption button (close, minimize, maximize, or
//                                    restore: whichever restores it now) of the window of that
//                                    caption, a map window's too (on its frame's menu bar while
//                                    it is maximised)
//   tap X Y                          a quick click at a screen point, as a display delivers a
//                                    tap (press and release together): the press now, its
//                                    release taken by the program's next look at its input,
//                                    wherever it looks (the press's own handling too)
//   key NAME                         press and release: RETURN ESCAPE TAB SPACE UP DOWN LEFT
//                                    RIGHT HOME END PRIOR NEXT F1..F12 ALT SHIFT CONTROL, A..Z, 0..9
//   key-down NAME | key-up NAME      one half of it
//   type "Text"                      the text's characters (UTF-8), as a keyboard layout types
//                                    them: to the focus window, every printable one
//   menu ID                          chooses the item ID of the front menu bar that holds it, as a
//                                    person would (fails when it is grayed or no menu holds it)
//   menu-until ID STOP "Text" [ms [again-ms [CLOSE "Text"]...]]  chooses menu item ID each time it
//                                    is enabled and its window takes input (again only once it was grayed meanwhile, or after
//                                    again-ms, 30 s unless given, still enabled) until a visible
//                                    window holds control STOP of that text; meanwhile clicks each
//                                    control CLOSE of its text whenever one shows (the same control
//                                    again only after again-ms), to close what a person closes to
//                                    play on
//   wait-menu-anew ID [ms [again-ms [settle-ms]]] [close ID "Text"]... [stop ID "Text" LABEL]...
//                  [stop-caption "Text" LABEL]...
//                                    waits for the person's next turn to act by menu item ID: the
//                                    item enabled, its window taking input, without a break for
//                                    settle-ms (1 s unless given) after the script saw it grayed
//                                    (or no menu holding it) during the step, or for again-ms (30 s
//                                    unless given) when it never did; meanwhile clicks each
//                                    control CLOSE of its text whenever one shows, as menu-until
//                                    does. Once a stop shows first (a visible control STOP of that
//                                    text, or a visible top-level window whose caption holds the
//                                    text), the script goes on after `label LABEL`, further down
//   label NAME                       where a stop goes on (does nothing itself)
//   answer N                         queues N as the answer of the next message box
//   answer-always N                  every box from now on answers N (0: back to the queue)
//   screenshot PATH                  saves the composed screen as PNG once every window is painted
//   windows PATH                     writes the visible windows: one line each, depth-indented:
//                                    id, class, caption/text, screen rectangle, enabled flag
//   menus PATH                       writes the commands of the front menu bar, one a line: id,
//                                    1 when usable, 1 when ticked, text
//   end                              stops here (what follows is not run)
//   quit [STATUS]                    ends the program at once with STATUS (0 unless given)
#include <string>

namespace platform {

// Reads the script; false with `error` when the file cannot be read or a line is not a step.
bool StartInputScript(const std::string& path, std::string& error);
// Whether the script is still running.
bool InputScriptRunning();
// Runs steps until one must wait or has injected input (the program handles it first); called by
// the headless backend each time the pump looks for input. True when it injected anything.
bool StepInputScript();
// After the run: whether every step was done, and what stopped it otherwise.
bool InputScriptSucceeded();
std::string InputScriptError();
// Called once when a running script stops, done or failed (the program ends then).
void SetInputScriptEndHandler(void (*handler)());
// Called as each step is done (a wait met, input injected), with the step's line in the file and
// its verb: a debug log ties what the program did to the moments of the script.
void SetInputScriptStepHook(void (*hook)(int line, const std::string& verb));
// Tests of the script reader itself.
void StopInputScript();

} // namespace platform
