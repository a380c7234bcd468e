// The scenario header that the network set-up reads to name the chosen battle to the other
// machine: its identity and title.
#include "comms/net/vh_connect_net_dlg.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Begin();
    const std::string path = fuzz::WriteScratch("header.scn", data, size);
    std::uint32_t first = 0;
    std::string guid, title;
    VhConnectNetDlg::ReadScenarioHeader(path, &first, &guid, &title);
    return 0;
}
