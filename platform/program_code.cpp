#include "platform/program_code.h"

#include "platform/virtual_memory.h"

#include <cstdint>
#include <sys/mman.h>

// The linker's marks of the start of the program's image and of the end of its code.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace platform {

bool BringProgramCodeIn() {
#ifdef MADV_POPULATE_READ
    const auto first = reinterpret_cast<std::uintptr_t>(__executable_start) & ~(kSystemPageSize - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(etext);
    if (end <= first) return false;
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_READ) == 0;
#else
    return false;
#endif
}

} // namespace platform
