#pragma once
// The program's own machine code, brought into its address space at once.

namespace platform {

// Maps every page of the program's code and of its constant data that the system holds in
// memory, a call for each part, where running it would take a page fault for each piece first
// reached (a short program reaches a few dozen, each costing tens of microseconds on a virtual
// machine). Nothing is read from disk that is not there already; false when the system cannot do
// it (the pages then fault in as they are reached, as before).
bool BringProgramCodeIn();

} // namespace platform
