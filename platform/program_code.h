#pragma once
// The program's own machine code, brought into its address space at once.

namespace platform {

// Maps every page of the program's code that the system holds in memory, in one call, where
// running it would take a page fault for each piece first reached (a short program reaches a
// few dozen, each costing tens of microseconds on a virtual machine). Nothing is read from disk
// that is not there already; false when the system cannot do it (the code then faults in as it
// runs, as before).
bool BringProgramCodeIn();

} // namespace platform
