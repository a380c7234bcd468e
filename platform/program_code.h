#pragma once
// The program's own machine code and constant data, brought into its address space at once.

namespace platform {

// Maps every page of the program's code and of its constant data, one call for each run of them
// that lie page to page, where running it would take a page fault for each piece first reached
// (a short program reaches a few dozen, each costing tens of microseconds on a virtual machine). The program's file is most often in the system's cache already, having just been
// started; false when the system cannot do it (the pages then fault in as they are reached, as
// before).
bool BringProgramCodeIn();

} // namespace platform
