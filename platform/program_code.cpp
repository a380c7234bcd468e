#include "platform/program_code.h"

#include "platform/virtual_memory.h"

#include <cstdint>
#include <link.h>
#include <sys/mman.h>

namespace platform {
namespace {

#ifdef MADV_POPULATE_READ
// Maps every read-only part of the program's own image (its code, its constant data and the
// tables the exceptions unwind by); the first object listed is the program itself.
int bringReadOnlyPartsIn(dl_phdr_info* info, std::size_t, void* result) {
    bool& ok = *static_cast<bool*>(result);
    bool any = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& part = info->dlpi_phdr[i];
        if (part.p_type != PT_LOAD || (part.p_flags & PF_W) || part.p_memsz == 0) continue;
        const std::uintptr_t begin = info->dlpi_addr + part.p_vaddr;
        const std::uintptr_t first = begin & ~(kSystemPageSize - 1);
        any = true;
        if (madvise(reinterpret_cast<void*>(first), begin + part.p_memsz - first, MADV_POPULATE_READ) != 0) ok = false;
    }
    if (!any) ok = false;
    return 1;
}
#endif

} // namespace

bool BringProgramCodeIn() {
#ifdef MADV_POPULATE_READ
    bool ok = true;
    dl_iterate_phdr(bringReadOnlyPartsIn, &ok);
    return ok;
#else
    return false;
#endif
}

} // namespace platform
