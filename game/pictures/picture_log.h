#pragma once
// The pictures' debug log: off unless the program is started with VARNHOLD_PICTURE_LOG naming a
// file. One line an event, each begun with the milliseconds of the system clock:
//   <ms> make <picture> <view> <hex> <art>  a picture joined its view: the hex it stands in and the
//                                           name of its art (its unit type's), blanks as '_'
//   <ms> queue <picture> <view> <reply> <command>
//                                           a command came in (reply 1: its sender awaits an
//                                           answer); the command's name, or its number
//   <ms> answer <picture> <view>            a command's answer went out (also for one still queued
//                                           when the picture is deleted)
//   <ms> drop <picture> <view>              a command the other view's picture, deleted, lets go
//   <ms> delete <picture> <view>            the picture is gone
//   <ms> draw <sprite> <view> <zoom> <x> <y> <w> <h> <dx> <dy> <picture> <state>
//                                           a figure drawn somewhere new, or in a new state: its
//                                           view, its box in map pixels of that zoom, and where map
//                                           point (0, 0) falls in the window's client area, so that
//                                           the box there is (x + dx, y + dy, w, h); then the
//                                           picture it belongs to and, for one of its figures, 0
//                                           standing, 1 falling or 2 fallen ('-' for a flag, a ball
//                                           or debris)
//   <ms> hide <sprite>                      a figure no longer drawn (hidden or deleted)
//   <ms> audio                              the program's audio capture (VARNHOLD_AUDIO_CAPTURE)
//                                           begins: its first frame is of this moment
//   <ms> script <line> <verb>               a step of the input script (--script) done: its wait
//                                           met, its input injected
//   <ms> closing <n> <wave>...             a battle begins to close: the sound groups held, each
//                                           by the file name of its first wave ('-' for none)
//   <ms> closed <bytes> <blocks> <n> <wave>...
//                                           the battle closed: the blocks in use in every memory
//                                           pool and their bytes ('-' when a pool could not be
//                                           walked), then the sound groups still held, as above
// and the battle's steps and waits as the check that it goes on is told them (core/battle_progress.h):
//   <ms> say <text>                         a line of the running commentary
//   <ms> ai <message> [<unit>]              a computer player heard a message of its activation
//   <ms> leader <name> heard GroupMovementDone <unit>
//   <ms> wait <who>: <what>                 what a computer player or a leader's group command
//                                           waits for now ("nothing": the wait is over)
//   <ms> varnhold: ...                      the check's report of a battle that stood still
// A picture or sprite is named by its address, unique while it lives. Lines are written whole and
// flushed, so the log of a program that ends abruptly is still complete up to that point. Every
// write, flush and the close is checked: the first that fails is told on the error output with
// the system's reason ("varnhold: the picture log FILE cannot be written: No space left on
// device"), the log takes no more lines, and the file (unless a device) is removed: no log cut
// short is left behind. The log is written where it is named, not aside, because it is followed
// while the program runs.
#include <string>

// False (told) when the file cannot be made.
bool OpenPictureLog(const std::string& path);
// False when the log could not be written whole since it was opened (its open, a write, a flush or
// the close failed); true for a log that was never opened.
bool ClosePictureLog();
bool PictureLogOn();
// Writes "<ms> " + text + "\n" when the log is on.
void PictureLogLine(const std::string& text);
// The name of a picture or sprite in the log.
std::string PictureLogName(const void* thing);
