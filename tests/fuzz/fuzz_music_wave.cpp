// The music device's wave reader: the second reader of wave files, which MCI's "waveaudio" device
// opens for the music tracks.
#include "platform/mci.h"
#include "tests/fuzz/fuzz_support.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Begin();
    const std::string path = fuzz::WriteScratch("music.wav", data, size);
    PCMWAVEFORMAT format{};
    std::vector<std::uint8_t> samples;
    platform::ReadWave(path, format, samples);
    return 0;
}
