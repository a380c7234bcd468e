#include "platform/program_code.h"

#include "platform/virtual_memory.h"

#include <algorithm>
#include <cstdint>
#include <link.h>
#include <sys/mman.h>

namespace platform {
namespace {

#ifdef MADV_POPULATE_READ
bool bringIn(std::uintptr_t first, std::uintptr_t end) {
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_READ) == 0;
}

// Maps every read-only part of the program's own image (its code, its constant data and the
// tables the exceptions unwind by), one call for each run of them that lie page to page; the
// first object listed is the program itself.
int bringReadOnlyPartsIn(dl_phdr_info* info, std::size_t, void* result) {
    bool& ok = *static_cast<bool*>(result);
    std::uintptr_t first = 0, end = 0;  // the run not yet brought in
    bool any = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& part = info->dlpi_phdr[i];
        if (part.p_type != PT_LOAD || part.p_memsz == 0) continue;
        const std::uintptr_t begin = info->dlpi_addr + part.p_vaddr;
        const std::uintptr_t page = begin & ~(kSystemPageSize - 1);
        if (end != 0 && ((part.p_flags & PF_W) || page > ((end + kSystemPageSize - 1) & ~(kSystemPageSize - 1)))) {
            ok = bringIn(first, end) && ok;
            end = 0;
        }
        if (part.p_flags & PF_W) continue;
        if (end == 0) first = page;
        end = std::max(end, begin + part.p_memsz);
        any = true;
    }
    if (end != 0) ok = bringIn(first, end) && ok;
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
