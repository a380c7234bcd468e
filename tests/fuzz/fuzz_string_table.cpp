// The program's texts: the string table's source form, and the menus and accelerator tables.
// The first byte chooses the reader.
#include "platform/program_menus.h"
#include "platform/strings.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Begin();
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        std::string error;
        platform::RegisterMenuText(text, error);
    } else {
        // The reader takes a C string: the text ends at its first zero, as a compiled-in one would.
        platform::ParseStringTable(text.c_str());
    }
    return 0;
}
